#pragma once
// Session-enumeration answers of DirectPlay game servers.  The answer is
// plain bytes over UDP (or IPX on the LAN), so it is read here even though
// no DirectPlay layer exists on this platform.
struct CServerRecord;
struct CServerReply;

// 0 when the record was updated, -1 when the reply was dropped.  Frees the
// reply on every path but a null reply.
int query_ParseDirectPlayReply(CServerReply* reply);

// The record of a session answer: the reply's server, else the one
// registered for gameType under the sender text, else a new record for the
// sender whatever the reply's LAN flag (session answers come from hosts that
// were never listed), as long as the LAN record cap allows one more.
// zeroPings: the new record's ping and average ping start at 0 instead of
// unknown.  Null when there is none.
CServerRecord* query_BindSessionRecord(CServerReply* reply, int gameType, bool zeroPings);
