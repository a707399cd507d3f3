#pragma once
// Replies of the GameSpy second and third query protocols, with the binary
// LAN answer of Star Wars Battlefront that arrives through the same entry.
struct CServerReply;

// Reads one reply into its record.  0 when a record was updated, -1 when the
// reply was dropped (null, shut-down, an unknown header, no record and not
// from LAN discovery).  An "EYE1" reply goes on to query_ParseAseReply and
// its result is returned.  The reply is freed on every path but a null reply.
int query_ParseGameSpy2Reply(CServerReply* reply);
