#pragma once
// The reply handling every reply parser shares, written once.  A parser runs
// these steps around its own decoding:
//
//   if (query_ReplyIgnored(reply)) return -1;                  // null / shut-down
//   CServerRecord* record = query_BindReplyRecord(reply, gameType);
//   if (!record) return query_DropReply(reply);
//   query_NoteAnswer(record, reply);
//   ... decode, set rules under the rules lock ...
//   srv_ClearPlayersSeen(record); ... srv_UpdatePlayer ...; srv_PurgeUnseenPlayers(record);
//   query_AfterPlayers(record, reply);
//   return query_FinishReply(record, reply);                   // frees the reply, 0
//
// Parsers run on the query worker of their server or on the thread of one
// LAN datagram; several run at once for different servers (and, for LAN
// datagrams, for the same server).  Record scalars are atomics; texts go
// through srv_SetText and its wrappers.
#include <atomic>
#include <cstdint>

#include "platform/types.h"

struct CServerRecord;
struct CServerReply;

// "ZeroPingPlayersAreBots": a player with ping 0 counts as a bot.  Set by the
// settings side; parsers only read it.
extern std::atomic<int> g_zeroPingPlayersAreBots;

// Folder code and set id of the LAN servers of a game: game type | this.
constexpr DWORD REPLY_LAN_FOLDER = 0x90000000;

// Step 1.  true when the parser must stop at once: a null reply (nothing to
// free) or the program shutting down (the reply is freed).  The parser then
// returns -1.
bool query_ReplyIgnored(CServerReply* reply);

// Step 2.  The record the reply is for: the reply's server, else the one
// registered under the sender text for gameType, else, for a reply from LAN
// discovery while the LAN record cap allows, a new record (address key =
// sender text, LAN folder of gameType, ping and average ping 0, discovery
// game type = gameType, IP flag from the reply), registered for gameType.
// Null when there is none: the parser drops the reply.
CServerRecord* query_BindReplyRecord(CServerReply* reply, int gameType);

// Step 3.  Answer bookkeeping: clock stamp; on the first datagram of a query
// (answer count 0) the count becomes 1 and the IP flag, the address and
// (for LAN replies) the LAN flag are taken from the reply, else the count is
// raised; then last reply time, update-in-progress, info-received and the
// LAN miss counter.
void query_NoteAnswer(CServerRecord* record, CServerReply* reply);

// Step 5, after the players were stored and purged: update-in-progress 0,
// the ping from the reply (IPX servers only) and the friends engine's check.
void query_AfterPlayers(CServerRecord* record, CServerReply* reply);

// Steps 6 to 8: the modification id, for LAN replies the LAN set and the
// server list's changed set, then the reply is freed.  Returns 0.
int query_FinishReply(CServerRecord* record, CServerReply* reply);

// 1 when a player with this ping counts as a bot for the game type (ping 0
// with g_zeroPingPlayersAreBots set, or always on game type 119).
int query_PlayerIsBot(int gameType, int ping);

// ---- the LAN record cap ------------------------------------------------------------
// Spoofed datagrams must not grow memory without bound: each LAN refresh may
// create at most a bounded number of records.  The LAN broadcast resets the
// cap at the start of each run; every parser that creates a record for an
// unknown LAN sender takes one slot first.

constexpr int REPLY_LAN_RECORD_CAP = 256;

// Allows `cap` more new LAN records (negative: 0).
void query_ResetLanRecordCap(int cap = REPLY_LAN_RECORD_CAP);
// Takes one slot; 1 when a record may be created, 0 when the cap is used up.
int query_TakeLanRecordSlot();
// Slots left (tests and the status text).
int query_LanRecordSlotsLeft();
