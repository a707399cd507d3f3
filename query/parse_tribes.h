#pragma once
// Binary info and ping replies of Starsiege: Tribes (game type 17).
struct CServerReply;

// Owns the reply and frees it on every path but a null reply.  0 when a
// record was updated, -1 when the reply was dropped (shut-down, 2 bytes or
// fewer, no record for a non-LAN sender).
int query_ParseTribesReply(CServerReply* reply);
