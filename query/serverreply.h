#pragma once
// Received replies: the record a receiver hands to a reply parser, the
// reassembly of replies that servers split over several datagrams, the
// unpacking of compressed replies and the dispatch to the parser that the
// server's game type selects.
//
// Threads: the reassembly state belongs to one query context and is touched
// only by that context's worker.  A CServerReply belongs to exactly one
// thread at a time; a parser owns the reply it is given and frees it on every
// path (CServerReply::Delete(1) or query_DropReply).
#include <netinet/in.h>

#include <cstdint>
#include <string>

#include "platform/types.h"

struct CServerRecord;

// A reply never holds more than this (a reassembled reply stays below 8191
// bytes, an inflated one below 32768).
constexpr int REPLY_DATA_SIZE = 32768;
// A joined or two-packet reply is cut below this.
constexpr int REPLY_JOINED_MAX = 8190;
// A single datagram as the receive loop reads it.
constexpr int REPLY_DATAGRAM_MAX = 8192;

struct CServerReply {
  // The data buffer is allocated with the given capacity (null, capacity 0,
  // when memory runs out); receivers size it to what arrived, so a read past
  // the received bytes is a read past the allocation.
  explicit CServerReply(int capacity = REPLY_DATA_SIZE);
  ~CServerReply();
  CServerReply(const CServerReply&) = delete;
  CServerReply& operator=(const CServerReply&) = delete;

  BYTE* data = nullptr;      // capacity bytes on the heap
  int32_t capacity = 0;
  int32_t length = 0;        // valid bytes of data (never above capacity)
  uint32_t receiveTime = 0;  // timeGetTime() at reception
  std::string senderText;    // "a.b.c.d:port" (IPX form for IPX datagrams)
  int32_t lanSource = 0;     // 1: from LAN discovery; only such a reply may create a record
  BYTE ipFlag = 1;           // 1 received over IP, 0 over IPX
  uint32_t ownerValue = 0;   // the LAN listener stores its socket's value here
  BYTE ipxSockAddr[14] = {};
  sockaddr_in ipSockAddr{};
  CServerRecord* server = nullptr;  // the queried record; null for LAN datagrams

  // Frees the sender text; with bit 0 of flag set also deletes the reply.
  void Delete(int flag);
};

// A new reply with every field cleared and room for capacity bytes; null
// when memory runs out or capacity is not 1..REPLY_DATA_SIZE.
CServerReply* query_NewReply(int capacity = REPLY_DATA_SIZE);
// A new reply holding a copy of the bytes (length 0..REPLY_DATA_SIZE), with
// one spare zero byte after them; null when memory runs out.
CServerReply* query_NewReplyFrom(const BYTE* bytes, int length);
// "a.b.c.d:port" of an IPv4 socket address; empty for null.
std::string query_SenderText(const sockaddr_in* address);
// Frees the reply (null is harmless) and returns -1, the "dropped" result of
// every parser: `return query_DropReply(reply);`.
int query_DropReply(CServerReply* reply);

// ---- reassembly ----------------------------------------------------------------

constexpr int REPLY_STORE_SIZE = 16384;  // holds at most REPLY_STORE_SIZE - 1 bytes
constexpr int REPLY_MAX_PARTS = 10;      // parts 0..9; a higher number is stored as 9

// The two split forms of the Half-Life engine family: the Half-Life one
// numbers its parts in one byte (part << 4 | count), the Source one in two
// and may compress the whole reply.  Their parts go in slots 0..count-1.
enum ReplySplitForm { REPLY_SPLIT_NONE = 0, REPLY_SPLIT_HALFLIFE = 1, REPLY_SPLIT_SOURCE = 2 };

// The reassembly state of one query context.  Clear it (Reset) when the
// context is made or re-used for a second query.
struct CReplyAssembly {
  BYTE buffer[REPLY_STORE_SIZE];
  uint16_t partLength[REPLY_MAX_PARTS];  // 0: the part is missing
  uint16_t partOffset[REPLY_MAX_PARTS];
  uint16_t storedBytes;
  int32_t expectedParts;  // 0 while unknown; never above REPLY_MAX_PARTS - 1
                          // (Half-Life and Source: the part count, at most REPLY_MAX_PARTS)
  int32_t compressed;     // a part said the reply is compressed (types 123, Source)
  int32_t splitForm;      // Half-Life and Source: REPLY_SPLIT_* of the parts held
  uint32_t splitId;       // Half-Life and Source: the id of the reply being assembled

  CReplyAssembly() { Reset(); }
  void Reset();
};

// The state of one receive call (query_ReceiveReplies): make a fresh one for
// each call.
struct CReceiveCall {
  int32_t partNumber = 1;       // running part number of type 69 player replies
  int32_t pendingDispatch = 0;  // a partial reply waits to be dispatched (type 24)
  int32_t lastPartSeen = 0;     // a datagram carried the "final" key
  int32_t lastPartNumber = 0;   // part number of the latest backslash datagram
  uint32_t gameVersion = 0;     // "gamever" of the latest backslash datagram
  int32_t dispatchDone = 0;     // nothing more is dispatched in this call
};

// What the receive loop does after handing a datagram over.
enum ReplyAction {
  REPLY_HELD = 0,              // stored as a part or ignored: go on receiving
  REPLY_DISPATCHED = 1,        // a complete reply went to its parser: the call ends
  REPLY_DISPATCHED_GO_ON = 2,  // dispatched alone, the call keeps waiting (type 69)
  REPLY_CHALLENGE = 3,         // *challenge was set; the call ends without dispatch
  REPLY_RETRY_CHALLENGE = 4,   // *challenge was set; the call ends and the worker sends
                               // the same request again with it (server's partial flag 1)
  REPLY_DROPPED = 5,           // a complete reply could not be unpacked and was dropped:
                               // the call ends as unanswered
};

// Applies the reassembly rules of the server's game type to one datagram
// from the server and dispatches a completed reply.  mode is the query mode
// of the exchange; challenge is the worker's challenge value (in/out).
// Reads only inside length; never stores outside the part table.
ReplyAction query_HandleDatagram(CReplyAssembly* assembly, CReceiveCall* call, CServerRecord* server, int mode,
                                 const BYTE* data, int length, const sockaddr_in* sender, uint32_t receiveTime,
                                 int32_t* challenge);

// The receive loop calls this after each empty wait (nothing readable).  Once
// passCounter exceeds attempts it turns the parts held so far into a pending
// partial reply: for type 24 when the reply's "gamever" is 1..451, no last
// part came and the latest part had a number of 1 or more; for the Half-Life
// split form when its first part is there.  Returns 1 when a dispatch is now
// pending (call->pendingDispatch), else 0.
int query_CheckPartialReply(CReplyAssembly* assembly, CReceiveCall* call, CServerRecord* server,
                            int passCounter, int attempts);
// Dispatches the pending partial reply (skipping the test for missing
// parts); REPLY_DISPATCHED, or REPLY_HELD when none was pending.
ReplyAction query_DispatchPendingReply(CReplyAssembly* assembly, CReceiveCall* call, CServerRecord* server,
                                       const sockaddr_in* sender, uint32_t receiveTime);

// Split information of one datagram.  Returns 1 when the datagram carries
// split information (see the families in serverreply.cpp); every out-value
// is cleared first; a datagram shorter than 2 bytes gives 0.
int game_GetSplitPacketInfo(DWORD gameType, const BYTE* data, int length, int* partNumber, int* lastPart,
                            int* kind, uint32_t* gameVersion, int* partCount);

// ---- unpacking ------------------------------------------------------------------

constexpr int REPLY_KEYSTREAM_SIZE = 8192;

// XORs data with the keystream built from key and table (REPLY_KEYSTREAM_SIZE
// bytes); returns the length, -1 for a missing buffer, key or table or a
// length below 1.
int game_ApplyKeystream(BYTE* data, int length, const char* key, const BYTE* table);
// Removes the scrambling of a game type 123 reply in place (the keystream,
// then every byte from the second on XORed with the one before it); returns
// the length, -1 for a missing buffer, key or table or a length below 1.
int game_DescrambleReply(BYTE* data, int length, const char* key, const BYTE* table);
// One-shot zlib inflate of the whole input; the inflated length, or -1 for
// bad arguments, a failed initialisation or a stream that did not end.
int query_InflateReply(const BYTE* input, int length, BYTE* output, int capacity);
// Unpacks a compressed Source reply: the unpacked size (32 bits), its CRC32
// (32 bits, both least significant byte first), then one bzip2 stream.  The
// unpacked length, or -1 for bad arguments, a size above capacity, a stream
// that is broken or does not end, or a size or CRC32 that does not match.
int query_UnpackSourceReply(const BYTE* input, int length, BYTE* output, int capacity);

// The key and table of the game type 123 servers.  The program carries none
// of its own: until they are installed, descrambling leaves a reply as it is
// and only the inflate runs.  The pointers must stay valid while installed.
void game_SetReplyKeystream(const char* key, const BYTE* table);

// ---- dispatch ----------------------------------------------------------------------

using ReplyParserFunction = int (*)(CServerReply* reply);

// The parser for a game type (lanQuery: the server's LAN or query-as-LAN
// flag).  Never null: families whose parser is not built yet get a parser
// that drops the reply.
ReplyParserFunction query_GetReplyParser(DWORD gameType, int lanQuery);
// Hands the reply to its parser (which owns and frees it) and returns the
// parser's result; a type 22 reply beginning with 0xFF goes to the Quake
// 2/3 parser.  Null reply: -1.
int query_DispatchReply(CServerReply* reply, DWORD gameType, int lanQuery);

// Replaces the table for every reply that query_HandleDatagram completes
// (null restores it).  The hook owns the reply like a parser.  For tests and
// benchmarks that look at the reassembled bytes.
using ReplyDispatchHook = int (*)(CServerReply* reply, DWORD gameType);
void query_SetDispatchHook(ReplyDispatchHook hook);

// The parsers (one file per protocol family).
int query_ParseQuake3Reply(CServerReply* reply);
