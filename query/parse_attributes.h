#pragma once
// Attribute-list replies (game type 123): parallel lists of attribute names
// and values carrying the server's settings and its players.
struct CServerReply;

// 0 when the record was updated, -1 when the reply was dropped.  Frees the
// reply on every path but a null reply.
int query_ParseAttributeReply(CServerReply* reply);
