#pragma once
// Replies of the backslash key/value protocol ("\status\" and its relatives):
// "\key\value\key\value...", players and teams as keys with a numeric suffix
// ("player_3", "ping_3", "team_t1").  Replies split over several datagrams
// are joined before the parser sees them.  The same parser reads the one-line
// reply of America's Army ("armyops <port> <name> <players>/<max>").
//
// The first query scratch value of the record receives the "queryid" value as
// the bit pattern of a single-precision float; the second is 1 once a reply
// carried the "final" key.
struct CServerReply;

// Owns the reply and frees it on every path (a null reply is ignored).
// 0 when a record was updated, -1 when the reply was dropped (shut-down, no
// record and no LAN source, a LAN reply that names no game).
int query_ParseGameSpyReply(CServerReply* reply);
