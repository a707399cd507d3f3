#pragma once
// Replies of the ASE query protocol ("EYE1"), answered by Far Cry and
// Painkiller servers.  Painkiller servers answer the GameSpy 2 query with an
// "EYE1" reply as well; that parser hands such replies on to this one.
struct CServerRecord;
struct CServerReply;

// Reads one "EYE1" reply into its record.  0 when a record was updated, -1
// when the reply was dropped (null, shut-down, no "EYE1", a game name other
// than Far Cry's or Painkiller's, no record and not from LAN discovery).  The
// reply is freed on every path but a null reply.
int query_ParseAseReply(CServerReply* reply);

// Answer bookkeeping of the binary families (ASE, GameSpy 2 and 3): the
// common steps, and on the first datagram of a query the record also takes
// the game the reply names and the IP socket address of the sender, even for
// a record last reached over IPX (these games answer over IP only).
void query_NoteBinaryAnswer(CServerRecord* record, CServerReply* reply, int gameType);
