#pragma once
// Binary "infoResponse" / "infoExResponse" replies of the Doom 3 engine
// family (Doom 3 and its expansion, Quake 4, Prey, Enemy Territory: Quake
// Wars, Wolfenstein).
struct CServerReply;

// Owns the reply and frees it on every path but a null reply.  0 when a
// record was updated, -1 when the reply was dropped (shut-down, not one of
// the two headers, no game recognised, no record for a non-LAN sender).
int query_ParseDoom3Reply(CServerReply* reply);
