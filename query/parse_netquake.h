#pragma once
// Control replies of the NetQuake protocol: server info, player info and
// rule info, each answering one request of the query.
struct CServerReply;

// Owns the reply and frees it on every path but a null reply.  0 when the
// reply was handled, and also for a player or rule reply of an unknown
// server and for a reply code this parser does not read (nothing changes);
// -1 when it was dropped (shut-down, not a NetQuake reply, a server-info
// reply of an unknown server without the LAN source flag).
int query_ParseNetQuakeReply(CServerReply* reply);
