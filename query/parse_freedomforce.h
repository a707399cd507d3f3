#pragma once
// The session-enumeration answer of Freedom Force (game type 50).
struct CServerReply;

// 0 when the record was updated, -1 when the reply was dropped.  Frees the
// reply on every path but a null reply.
int query_ParseFreedomForceReply(CServerReply* reply);
