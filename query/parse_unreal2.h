#pragma once
// Binary replies of the Unreal Engine 2 query protocol: server info, rules
// and players, each a datagram of its own behind the same 5-byte head.
struct CServerReply;

// Owns the reply and frees it on every path but a null reply.  0 when a
// record was updated, -1 when the reply was dropped (shut-down, a head that
// does not match, no record and no game type, no record for a non-LAN
// sender).
int query_ParseUnreal2Reply(CServerReply* reply);
