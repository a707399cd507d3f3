#include "query/serverreply.h"

#include <arpa/inet.h>
#include <bzlib.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "core/game.h"
#include "core/records.h"
#include "core/strutil.h"
#include "query/bytereader.h"
#include "query/parse_ase.h"
#include "query/parse_attributes.h"
#include "query/parse_directplay.h"
#include "query/parse_doom3.h"
#include "query/parse_freedomforce.h"
#include "query/parse_gamespy.h"
#include "query/parse_gamespy2.h"
#include "query/parse_halflife.h"
#include "query/parse_netquake.h"
#include "query/parse_redstorm.h"
#include "query/parse_tribes.h"
#include "query/parse_tribes2.h"
#include "query/parse_unreal2.h"

// ---- the reply record -------------------------------------------------------------

CServerReply::CServerReply(int capacity) {
  if (capacity > 0) data = new (std::nothrow) BYTE[static_cast<size_t>(capacity)];
  if (data != nullptr) {
    this->capacity = capacity;
    data[0] = 0;
  }
}

CServerReply::~CServerReply() { delete[] data; }

void CServerReply::Delete(int flag) {
  std::string().swap(senderText);
  if (flag & 1) delete this;
}

CServerReply* query_NewReply(int capacity) {
  if (capacity < 1 || capacity > REPLY_DATA_SIZE) return nullptr;
  CServerReply* reply = new (std::nothrow) CServerReply(capacity);
  if (reply != nullptr && reply->data == nullptr) {
    delete reply;
    return nullptr;
  }
  return reply;
}

CServerReply* query_NewReplyFrom(const BYTE* bytes, int length) {
  if (length < 0 || length > REPLY_DATA_SIZE || (bytes == nullptr && length > 0)) return nullptr;
  CServerReply* reply = query_NewReply(length < REPLY_DATA_SIZE ? length + 1 : REPLY_DATA_SIZE);
  if (reply == nullptr) return nullptr;
  if (length > 0) memcpy(reply->data, bytes, static_cast<size_t>(length));
  if (length < reply->capacity) reply->data[length] = 0;
  reply->length = length;
  return reply;
}

int query_DropReply(CServerReply* reply) {
  if (reply != nullptr) reply->Delete(1);
  return -1;
}

std::string query_SenderText(const sockaddr_in* address) {
  if (address == nullptr) return std::string();
  const BYTE* ip = reinterpret_cast<const BYTE*>(&address->sin_addr.s_addr);
  char text[32];
  snprintf(text, sizeof text, "%d.%d.%d.%d:%d", ip[0], ip[1], ip[2], ip[3], ntohs(address->sin_port));
  return text;
}

// ---- split information -----------------------------------------------------------

namespace {

bool IsGameSpy3Split(DWORD type) { return game_HasFact(type, GAME_FACT_GAMESPY3_SPLITS) != 0; }

// The split form of a game whose replies come in the 0xFE form, by its
// engine's reply family.
ReplySplitForm ValveEngineForm(DWORD type) {
  if (game_HasFact(type, GAME_FACT_TWO_PACKET_REPLIES) == 0) return REPLY_SPLIT_NONE;
  return game_GetReplyFamily(type, 0) == GAME_REPLY_SOURCE ? REPLY_SPLIT_SOURCE : REPLY_SPLIT_HALFLIFE;
}

// These texts, backslash included, belong to a value (old servers write
// "\ time remaining\" and the like into their values).
const char* const kInText[] = {" time remaining\\", " team scores\\", " team names\\"};

// The length of the in-value text after the backslash at the position, 0
// when the backslash separates.
int InTextAfter(const ByteReader& r, int position) {
  for (const char* text : kInText)
    if (r.startsWith(text, true, position + 1 - r.pos())) return static_cast<int>(strlen(text));
  return 0;
}

// Reads the text from the position up to the next separating backslash (or
// the end); the position rests on that backslash.
void ReadBackslashField(ByteReader& r, std::string& out, size_t limit) {
  out.clear();
  std::string piece;
  for (;;) {
    const int stop = r.until("\\", piece);
    out.append(piece, 0, limit > out.size() ? limit - out.size() : 0);
    if (stop < 0) return;
    const int inText = InTextAfter(r, r.pos());
    if (inText == 0) return;
    piece = r.textAt(r.pos(), inText + 1);
    out.append(piece, 0, limit > out.size() ? limit - out.size() : 0);
    r.skip(inText + 1);
  }
}

uint32_t ParseUnsigned(const std::string& text, size_t from, size_t* end) {
  uint64_t value = 0;
  size_t i = from;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + static_cast<unsigned>(text[i] - '0');
    if (value > 0xFFFFFFFFu) value = 0xFFFFFFFFu;
  }
  if (end != nullptr) *end = i;
  return static_cast<uint32_t>(value);
}

int GetBackslashSplitInfo(const BYTE* data, int length, int* partNumber, int* lastPart, int* kind,
                          uint32_t* gameVersion) {
  ByteReader r(data, length);
  int found = 0;
  std::string key, value;
  while (!r.atEnd()) {
    uint8_t c;
    r.peek(c);
    if (c != '\\') {
      ReadBackslashField(r, key, SIZE_MAX);  // text before the first key
      continue;
    }
    r.skip(1);
    ReadBackslashField(r, key, 62);
    if (!r.skip(1)) {
      // a key at the very end without a value
      if (str_Equal(key.c_str(), "final", 0)) *lastPart = 1;
      break;
    }
    ReadBackslashField(r, value, 255);
    if (str_Equal(key.c_str(), "final", 0)) {
      *lastPart = 1;
    } else if (str_Equal(key.c_str(), "gamever", 0)) {
      *gameVersion = ParseUnsigned(value, 0, nullptr);
    } else if (str_Equal(key.c_str(), "queryid", 0)) {
      size_t end = 0;
      *kind = static_cast<int>(ParseUnsigned(value, 0, &end) & 0x7FFFFFFF);
      *partNumber = (end < value.size() && value[end] == '.')
                        ? static_cast<int>(ParseUnsigned(value, end + 1, nullptr) & 0x7FFFFFFF)
                        : 0;
      found = 1;
    }
  }
  return found;
}

}  // namespace


int game_GetSplitPacketInfo(DWORD gameType, const BYTE* data, int length, int* partNumber, int* lastPart,
                            int* kind, uint32_t* gameVersion, int* partCount) {
  int part = 0, last = 0, kindValue = 0, count = 0;
  uint32_t version = 0;
  int result = 0;
  ByteReader r(data, length);
  if (r.size() >= 2) {
    if (IsGameSpy3Split(gameType)) {
      uint8_t index, kindByte;
      if (r.at(0) == 0 && r.startsWith("\x5D\xAC\x81", true, 1) && r.startsWith("splitnum", true, 5) &&
          r.seek(14) && r.u8(index) && r.u8(kindByte)) {
        part = (index & 0x7F) + 1;
        last = (index & 0x80) ? 1 : 0;
        kindValue = kindByte;
        result = 1;
      }
    } else if (gameType == GAME_AMERICASARMY3) {
      uint8_t kindByte;
      if (r.startsWith("J5", true) && r.seek(5) && r.u8(kindByte)) {
        kindValue = kindByte;
        uint16_t number = 0, total = 0;
        if (kindByte == 3 && r.seek(10) && r.u16(number) && r.u16(total)) {
          part = number;
          count = total;
          last = (number + 1 == total) ? 1 : 0;
        } else {
          last = 1;
        }
        result = 1;
      }
    } else if (r.at(0) == '\\') {
      result = GetBackslashSplitInfo(data, length, &part, &last, &kindValue, &version);
    }
  }
  if (partNumber) *partNumber = part;
  if (lastPart) *lastPart = last;
  if (kind) *kind = kindValue;
  if (gameVersion) *gameVersion = version;
  if (partCount) *partCount = count;
  return result;
}

// ---- the part store ----------------------------------------------------------------

void CReplyAssembly::Reset() {
  memset(partLength, 0, sizeof partLength);
  memset(partOffset, 0, sizeof partOffset);
  storedBytes = 0;
  expectedParts = 0;
  compressed = 0;
  splitForm = REPLY_SPLIT_NONE;
  splitId = 0;
}

namespace {

// Part numbers and counts come from the wire: a higher one shares the last
// slot, so nothing ever indexes past the table.
int PartSlot(int64_t number) {
  if (number < 0) return 0;
  return number > REPLY_MAX_PARTS - 1 ? REPLY_MAX_PARTS - 1 : static_cast<int>(number);
}

void StorePart(CReplyAssembly* a, int slot, const BYTE* bytes, int length, int extraZeros) {
  const int space = REPLY_STORE_SIZE - 1 - a->storedBytes;
  int take = std::min(length > 0 ? length : 0, space);
  const int zeros = std::min(extraZeros, space - take);
  a->partOffset[slot] = a->storedBytes;
  if (take > 0) memcpy(a->buffer + a->storedBytes, bytes, static_cast<size_t>(take));
  if (zeros > 0) memset(a->buffer + a->storedBytes + take, 0, static_cast<size_t>(zeros));
  a->partLength[slot] = static_cast<uint16_t>(take + zeros);
  a->storedBytes = static_cast<uint16_t>(a->storedBytes + take + zeros);
}

bool PartsComplete(const CReplyAssembly* a) {
  if (a->expectedParts <= 0) return false;
  for (int p = 1; p < a->expectedParts; ++p)
    if (a->partLength[p] == 0) return false;
  return true;
}

int PartSkip(DWORD type) {
  if (type == GAME_UNREAL2XMP) return 13;
  if (type == GAME_REDORCHESTRA || type == GAME_KILLINGFLOOR) return 5;
  return 0;
}

// Joins parts 1..expected in order into out (below REPLY_JOINED_MAX + 1
// bytes, zero-terminated); returns the joined length.
int JoinParts(const CReplyAssembly* a, DWORD type, BYTE* out) {
  int n = 0;
  bool first = true;
  const int expected = std::max(1, std::min<int>(a->expectedParts, REPLY_MAX_PARTS - 1));
  for (int p = 1; p <= expected; ++p) {
    int length = a->partLength[p];
    if (length == 0) continue;
    const BYTE* bytes = a->buffer + a->partOffset[p];
    if (!first) {
      const int skip = std::min(PartSkip(type), length);
      bytes += skip;
      length -= skip;
      if (type == GAME_UNREAL2XMP) {
        const int zeros = std::min(8, REPLY_JOINED_MAX - n);
        memset(out + n, 0, static_cast<size_t>(zeros));
        n += zeros;
      }
    }
    first = false;
    const int take = std::min(length, REPLY_JOINED_MAX - n);
    if (take > 0) memcpy(out + n, bytes, static_cast<size_t>(take));
    n += take;
  }
  out[n] = 0;
  return n;
}

// ---- unpacking ---------------------------------------------------------------------

std::atomic<const char*> g_replyKey{nullptr};
std::atomic<ReplyDispatchHook> g_dispatchHook{nullptr};

int Dispatch(CServerReply* reply, DWORD type, int lanQuery) {
  ReplyDispatchHook hook = g_dispatchHook.load();
  if (hook != nullptr) return hook(reply, type);
  return query_DispatchReply(reply, type, lanQuery);
}
std::atomic<const BYTE*> g_replyTable{nullptr};

}  // namespace

void query_SetDispatchHook(ReplyDispatchHook hook) { g_dispatchHook = hook; }

void game_SetReplyKeystream(const char* key, const BYTE* table) {
  g_replyKey = key;
  g_replyTable = table;
}

int game_ApplyKeystream(BYTE* data, int length, const char* key, const BYTE* table) {
  if (data == nullptr || key == nullptr || table == nullptr || length < 1) return -1;
  // the key's length counts its terminating zero
  const size_t keyLength = strlen(key) + 1;
  BYTE block[128];
  for (size_t n = 0; n < sizeof block; ++n) block[n] = static_cast<BYTE>(key[n % keyLength]) ^ table[n];
  static thread_local BYTE stream[REPLY_KEYSTREAM_SIZE];
  for (int n = 0; n < REPLY_KEYSTREAM_SIZE; ++n) stream[n] = block[n % 128] ^ table[n];
  for (int n = 0; n < length; ++n) data[n] ^= stream[n % REPLY_KEYSTREAM_SIZE];
  return length;
}

int game_DescrambleReply(BYTE* data, int length, const char* key, const BYTE* table) {
  if (game_ApplyKeystream(data, length, key, table) < 0) return -1;
  BYTE previous = data[0];
  for (int n = 1; n < length; ++n) {
    const BYTE current = data[n];
    data[n] ^= previous;
    previous = current;
  }
  return length;
}

int query_UnpackSourceReply(const BYTE* input, int length, BYTE* output, int capacity) {
  ByteReader r(input, length);
  uint32_t size = 0, crc = 0;
  if (input == nullptr || output == nullptr || capacity < 1 || !r.u32(size) || !r.u32(crc)) return -1;
  if (size > static_cast<uint32_t>(capacity)) return -1;
  unsigned int produced = size;
  // BZ2 takes non-const input; it only reads it
  char* source = reinterpret_cast<char*>(const_cast<BYTE*>(r.dataAt(r.pos())));
  if (BZ2_bzBuffToBuffDecompress(reinterpret_cast<char*>(output), &produced, source,
                                 static_cast<unsigned int>(r.remaining()), 0, 0) != BZ_OK)
    return -1;
  if (produced != size || crc32(0L, output, produced) != crc) return -1;
  return static_cast<int>(produced);
}

int query_InflateReply(const BYTE* input, int length, BYTE* output, int capacity) {
  if (input == nullptr || output == nullptr || length < 1 || capacity < 1) return -1;
  z_stream stream{};
  stream.next_in = const_cast<Bytef*>(input);
  stream.avail_in = static_cast<uInt>(length);
  stream.next_out = output;
  stream.avail_out = static_cast<uInt>(capacity);
  if (inflateInit(&stream) != Z_OK) return -1;
  const int status = inflate(&stream, Z_FINISH);
  const uLong produced = stream.total_out;
  inflateEnd(&stream);
  return status == Z_STREAM_END ? static_cast<int>(produced) : -1;
}

// ---- building and dispatching ------------------------------------------------------

namespace {

// Fills in the receive fields of a reply made from the server's bytes and
// hands it to the parser; the parser's result (-1 for a null reply).
int DispatchRecord(CServerReply* reply, CServerRecord* server, const sockaddr_in* sender, uint32_t receiveTime) {
  if (reply == nullptr) return -1;
  reply->ipFlag = 1;
  if (sender != nullptr) reply->ipSockAddr = *sender;
  reply->receiveTime = receiveTime;
  reply->lanSource = 0;
  reply->server = server;
  reply->senderText = query_SenderText(sender);
  const int lanQuery = server != nullptr && (server->lanFlag.load() || server->queryAsLan.load()) ? 1 : 0;
  const DWORD type = server != nullptr ? static_cast<DWORD>(server->gameType.load()) : 0;
  return Dispatch(reply, type, lanQuery);
}

// Makes the reply record of a complete reply (bytes, length) and hands it to
// the parser; returns the parser's result (-1 also when memory runs out).
int DispatchBytes(BYTE* bytes, int length, int compressed, CServerRecord* server, const sockaddr_in* sender,
                  uint32_t receiveTime) {
  CServerReply* reply = nullptr;
  if (compressed && length > 0) {
    const char* key = g_replyKey.load();
    const BYTE* table = g_replyTable.load();
    if (key != nullptr && table != nullptr) game_DescrambleReply(bytes, length, key, table);
    CServerReply* inflated = query_NewReply(REPLY_DATA_SIZE);
    if (inflated != nullptr) {
      int size = query_InflateReply(bytes, length, inflated->data, REPLY_DATA_SIZE);
      if (size > REPLY_DATA_SIZE - 1) size = REPLY_DATA_SIZE - 2;
      if (size > 0) {
        inflated->length = size;
        inflated->data[size] = 0;
        reply = inflated;
      } else {
        inflated->Delete(1);
      }
    }
  }
  if (reply == nullptr) reply = query_NewReplyFrom(bytes, length);
  return DispatchRecord(reply, server, sender, receiveTime);
}

void DispatchDatagram(const BYTE* data, int length, CServerRecord* server, const sockaddr_in* sender,
                      uint32_t receiveTime, CReceiveCall* call) {
  if (server->gameType.load() == static_cast<int32_t>(GAME_KINGPIN) && length > 0 && data[0] == 0xFF)
    call->dispatchDone = 1;
  // a copy, so the receive buffer is never handed on (the parser owns its reply)
  DispatchRecord(query_NewReplyFrom(data, length), server, sender, receiveTime);
}

void DispatchParts(CReplyAssembly* a, CServerRecord* server, const sockaddr_in* sender, uint32_t receiveTime) {
  static thread_local BYTE joined[REPLY_JOINED_MAX + 1];
  const DWORD type = static_cast<DWORD>(server->gameType.load());
  const int length = JoinParts(a, type, joined);
  const int compressed = a->compressed;
  a->Reset();
  DispatchBytes(joined, length, compressed, server, sender, receiveTime);
}

int32_t DecimalAt(const BYTE* data, int length, int position) {
  ByteReader r(data, length);
  std::string digits;
  if (!r.seek(position)) return 0;
  r.until("", digits, 16);  // bounded by the reader; the number ends at the first non-digit
  return static_cast<int32_t>(strtol(digits.c_str(), nullptr, 10));
}

ReplyAction HandleUnreal2Players(CReplyAssembly* a, CReceiveCall* call, CServerRecord* server,
                                 const BYTE* data, int length, const sockaddr_in* sender, uint32_t time) {
  ByteReader r(data, length);
  if (r.at(0) == 0x80 && r.at(4) == 2 && length == 5) return REPLY_HELD;
  if (r.at(0) == 0x80 && r.at(4) == 1) {
    DispatchDatagram(data, length, server, sender, time, call);
    return REPLY_DISPATCHED_GO_ON;
  }
  const int players = server->currentPlayers.load();
  const int perDatagram = r.at(0) == 0x80 ? 16 : 6;
  const int64_t expected = players <= 0 ? 1 : (static_cast<int64_t>(players) + perDatagram - 1) / perDatagram;
  a->expectedParts = std::max(1, PartSlot(expected));
  const int slot = PartSlot(call->partNumber);
  if (call->partNumber < REPLY_MAX_PARTS) ++call->partNumber;
  StorePart(a, slot, data, length, 0);
  if (slot < a->expectedParts) return REPLY_HELD;
  DispatchParts(a, server, sender, time);
  return REPLY_DISPATCHED;
}

ReplyAction HandleGameSpy3(CReplyAssembly* a, CReceiveCall* call, CServerRecord* server, int mode,
                           const BYTE* data, int length, const sockaddr_in* sender, uint32_t time,
                           int32_t* challenge) {
  ByteReader r(data, length);
  if (mode == GAME_QUERY_CHALLENGE && r.startsWith("\x09\xF9\xA0", true)) {
    if (challenge != nullptr) *challenge = DecimalAt(data, length, 5);
    return REPLY_CHALLENGE;
  }
  int part, last, kind, count;
  uint32_t version;
  const DWORD type = static_cast<DWORD>(server->gameType.load());
  if (!game_GetSplitPacketInfo(type, data, length, &part, &last, &kind, &version, &count)) {
    DispatchDatagram(data, length, server, sender, time, call);
    return REPLY_DISPATCHED;
  }
  int header = 0;
  if (kind == 1) {
    header = 16;
  } else if (kind > 1) {
    // the field name with its zero, then one byte (the first entry's number)
    std::string name;
    r.seek(std::min(16, length));
    r.cstr(name);
    header = r.pos() + 1;
  }
  header = std::min(header, length);
  int zeros = 0;
  if (kind == 0 && !(length >= 2 && r.at(length - 1) == 0 && r.at(length - 2) == 0)) zeros = 2;
  const int slot = PartSlot(part);
  StorePart(a, slot, data + header, length - header, zeros);
  if (last) a->expectedParts = std::max(1, slot);
  if (!PartsComplete(a)) return REPLY_HELD;
  DispatchParts(a, server, sender, time);
  server->splitId = 0;
  return REPLY_DISPATCHED;
}

ReplyAction HandleAttributeList(CReplyAssembly* a, CReceiveCall* call, CServerRecord* server, const BYTE* data,
                                int length, const sockaddr_in* sender, uint32_t time) {
  int part, last, kind, count;
  uint32_t version;
  if (!game_GetSplitPacketInfo(GAME_AMERICASARMY3, data, length, &part, &last, &kind, &version, &count)) {
    DispatchDatagram(data, length, server, sender, time, call);
    return REPLY_DISPATCHED;
  }
  const int header = std::min(part == 0 && count == 0 ? 10 : 14, length);
  if (kind == 2 || kind == 3) a->compressed = 1;
  StorePart(a, PartSlot(static_cast<int64_t>(part) + 1), data + header, length - header, 0);
  a->expectedParts = std::max(1, PartSlot(static_cast<int64_t>(count) + 1));
  if (!PartsComplete(a)) return REPLY_HELD;
  DispatchParts(a, server, sender, time);
  server->splitId = 0;
  return REPLY_DISPATCHED;
}

ReplyAction HandleBackslash(CReplyAssembly* a, CReceiveCall* call, CServerRecord* server, const BYTE* data,
                            int length, const sockaddr_in* sender, uint32_t time) {
  int part, last, queryId, count;
  uint32_t version;
  const DWORD type = static_cast<DWORD>(server->gameType.load());
  const int found = game_GetSplitPacketInfo(type, data, length, &part, &last, &queryId, &version, &count);
  ByteReader r(data, length);
  if (type == GAME_KINGPIN && r.startsWith("\\final\\\\queryid\\", true)) last = 0;
  if (version != 0) call->gameVersion = version;
  // Without a query id nothing tells the parts apart; a part 0 cannot be
  // counted up to.  Either is a reply of its own.
  if (!found || (last && part == 0)) {
    DispatchDatagram(data, length, server, sender, time, call);
    return REPLY_DISPATCHED;
  }
  if (queryId != server->splitId.load() && server->splitId.load() != 0 && part == 1) a->Reset();
  server->splitId = queryId;
  call->lastPartNumber = part;
  const int slot = PartSlot(part);
  StorePart(a, slot, data, length, 0);
  if (last) {
    call->lastPartSeen = 1;
    a->expectedParts = std::max(1, slot);
    server->partial = 0;
  }
  if (!PartsComplete(a)) return REPLY_HELD;
  DispatchParts(a, server, sender, time);
  server->splitId = 0;
  return REPLY_DISPATCHED;
}

// ---- Half-Life and Source split replies --------------------------------------------
//
// A split datagram: FE FF FF FF, the reply's 32-bit id, then
//   Half-Life form: one byte, the part number (from 0) in the high nibble
//                   and the part count in the low one; the data at 9;
//   Source form:    the part count, the part number (from 0), on newer
//                   engines a 16-bit part size; then the data.  The id's
//                   high bit marks a compressed reply.
// The first part's data begins with the FF FF FF FF of an unsplit reply (a
// compressed one's with the unpacked size and CRC32 before the bzip2 data),
// so the joined data is dispatched as if it had come in one datagram.

constexpr int kSplitIdAt = 4;
constexpr int kHalfLifeSplitHeader = 9;
constexpr int kSourceSplitHeader = 10;  // without the part size
constexpr int kSourceSizeField = 2;
constexpr uint32_t kCompressedId = 0x80000000u;
constexpr int kUnpackedHeader = 8;      // unpacked size and CRC32

struct SplitPart {
  ReplySplitForm form = REPLY_SPLIT_NONE;
  uint32_t id = 0;
  int number = 0;
  int count = 0;
  int header = 0;
};

bool IsSplitDatagram(const ByteReader& r) {
  return r.size() > kHalfLifeSplitHeader && r.startsWith("\xFE\xFF\xFF\xFF");
}

// Source-engine servers may answer in the Half-Life form too: its packet
// bytes 0x02 and 0x12, the first followed at once by FF FF FF FF.
bool InHalfLifeForm(const ByteReader& r, ReplySplitForm engine) {
  const int packet = r.at(8);
  return engine == REPLY_SPLIT_HALFLIFE || packet == 0x12 ||
         (packet == 0x02 && r.startsWith("\xFF\xFF\xFF\xFF", true, 9));
}

SplitPart ReadSplitPart(const ByteReader& r, ReplySplitForm engine) {
  SplitPart p;
  ByteReader id = r.sub(kSplitIdAt, 4);
  id.u32(p.id);
  const int packet = r.at(8);
  if (InHalfLifeForm(r, engine)) {
    p.form = REPLY_SPLIT_HALFLIFE;
    p.number = packet >> 4;
    p.count = packet & 0x0F;
    p.header = kHalfLifeSplitHeader;
  } else if (r.size() > kSourceSplitHeader) {
    p.form = REPLY_SPLIT_SOURCE;
    p.count = packet;
    p.number = r.at(9);
    p.header = kSourceSplitHeader;
  }
  return p;
}

// Keeps a part whole or not at all: a cut part would invent rules.
bool StoreWholePart(CReplyAssembly* a, int slot, const BYTE* bytes, int length) {
  if (length < 1 || length > REPLY_STORE_SIZE - 1 - a->storedBytes) return false;
  StorePart(a, slot, bytes, length, 0);
  return true;
}

bool ValvePartsComplete(const CReplyAssembly* a) {
  for (int p = 0; p < a->expectedParts; ++p)
    if (a->partLength[p] == 0) return false;
  return a->expectedParts > 0;
}

// Bytes before the data in every stored Source part: the part size field of
// the newer engines, told by where the first part's own header stands.
// -1 when the first part fits neither.
int SourceSizeField(const CReplyAssembly* a) {
  ByteReader first(a->buffer + a->partOffset[0], a->partLength[0]);
  for (int field : {0, kSourceSizeField}) {
    const bool fits = a->compressed ? first.startsWith("BZh", true, field + kUnpackedHeader)
                                    : (first.startsWith("\xFF\xFF\xFF\xFF", true, field) && first.at(field + 4) != 0xFF);
    if (fits) return field;
  }
  return -1;
}

// Joins the parts held, in part order, without their headers; the joined
// length, or -1 when the Source parts cannot be framed.
int JoinSplitParts(const CReplyAssembly* a, BYTE* out) {
  const int skip = a->splitForm == REPLY_SPLIT_SOURCE ? SourceSizeField(a) : 0;
  if (skip < 0) return -1;
  int n = 0;
  for (int p = 0; p < a->expectedParts && p < REPLY_MAX_PARTS; ++p) {
    const int length = a->partLength[p] - skip;
    if (a->partLength[p] == 0 || length <= 0) continue;
    memcpy(out + n, a->buffer + a->partOffset[p] + skip, static_cast<size_t>(length));
    n += length;
  }
  return n;
}

// Dispatches the joined parts (unpacked first when compressed) and empties
// the store; REPLY_DROPPED when they cannot be framed or unpacked.
ReplyAction DispatchSplitParts(CReplyAssembly* a, CServerRecord* server, const sockaddr_in* sender, uint32_t time) {
  std::unique_ptr<BYTE[]> joined(new (std::nothrow) BYTE[REPLY_STORE_SIZE]);
  const int length = joined ? JoinSplitParts(a, joined.get()) : -1;
  const int compressed = a->compressed;
  a->Reset();
  if (length < 0) return REPLY_DROPPED;
  if (!compressed) {
    DispatchBytes(joined.get(), length, 0, server, sender, time);
    return REPLY_DISPATCHED;
  }
  CServerReply* reply = query_NewReply(REPLY_DATA_SIZE);
  const int size =
      reply != nullptr ? query_UnpackSourceReply(joined.get(), length, reply->data, REPLY_DATA_SIZE - 1) : -1;
  if (size < 0) {
    query_DropReply(reply);
    return REPLY_DROPPED;
  }
  reply->length = size;
  reply->data[size] = 0;
  DispatchRecord(reply, server, sender, time);
  return REPLY_DISPATCHED;
}

// Parts are kept by reply id in slots 0..count-1 whatever order they come
// in; a part of another reply starts the store afresh.
ReplyAction HandleSplitPart(CReplyAssembly* a, CServerRecord* server, ReplySplitForm engine, const BYTE* data,
                            int length, const sockaddr_in* sender, uint32_t time) {
  ByteReader r(data, length);
  const SplitPart p = ReadSplitPart(r, engine);
  // no part of any reply, or one of more parts than the store has slots: dropped
  if (p.form == REPLY_SPLIT_NONE || p.number >= p.count || p.count > REPLY_MAX_PARTS) return REPLY_HELD;
  if (a->splitForm != p.form || a->splitId != p.id || a->expectedParts != p.count) {
    a->Reset();
    a->splitForm = p.form;
    a->splitId = p.id;
    a->expectedParts = p.count;
    a->compressed = p.form == REPLY_SPLIT_SOURCE && (p.id & kCompressedId) != 0 ? 1 : 0;
  }
  if (a->partLength[p.number] != 0) return REPLY_HELD;  // a repeated part
  if (!StoreWholePart(a, p.number, data + p.header, length - p.header)) {
    a->Reset();
    return REPLY_HELD;
  }
  if (!ValvePartsComplete(a)) return REPLY_HELD;
  return DispatchSplitParts(a, server, sender, time);
}

ReplyAction HandleValve(CReplyAssembly* a, CReceiveCall* call, CServerRecord* server, ReplySplitForm engine,
                        int mode, const BYTE* data, int length, const sockaddr_in* sender, uint32_t time,
                        int32_t* challenge) {
  ByteReader r(data, length);
  if (IsSplitDatagram(r)) return HandleSplitPart(a, server, engine, data, length, sender, time);
  if (length >= 9 && r.at(0) == 0xFF && r.at(4) == 'A') {
    int32_t value = 0;
    r.seek(5);
    r.s32(value);
    if (challenge != nullptr) *challenge = value;
    if (mode == GAME_QUERY_CHALLENGE) return REPLY_CHALLENGE;
    server->partial = 1;
    return REPLY_RETRY_CHALLENGE;
  }
  DispatchDatagram(data, length, server, sender, time, call);
  return REPLY_DISPATCHED;
}

}  // namespace

ReplyAction query_HandleDatagram(CReplyAssembly* assembly, CReceiveCall* call, CServerRecord* server, int mode,
                                 const BYTE* data, int length, const sockaddr_in* sender, uint32_t receiveTime,
                                 int32_t* challenge) {
  if (assembly == nullptr || call == nullptr || server == nullptr || (data == nullptr && length > 0)) return REPLY_HELD;
  if (length < 0) length = 0;
  if (length > REPLY_DATAGRAM_MAX) length = REPLY_DATAGRAM_MAX;
  if (call->dispatchDone) return REPLY_HELD;
  const DWORD type = static_cast<DWORD>(server->gameType.load());
  if (type == GAME_UNREAL2XMP && mode == GAME_QUERY_PLAYERS)
    return HandleUnreal2Players(assembly, call, server, data, length, sender, receiveTime);
  if (IsGameSpy3Split(type))
    return HandleGameSpy3(assembly, call, server, mode, data, length, sender, receiveTime, challenge);
  if (type == GAME_AMERICASARMY3) return HandleAttributeList(assembly, call, server, data, length, sender, receiveTime);
  if (game_UsesBackslashProtocol(type)) return HandleBackslash(assembly, call, server, data, length, sender, receiveTime);
  const ReplySplitForm engine = ValveEngineForm(type);
  if (engine != REPLY_SPLIT_NONE)
    return HandleValve(assembly, call, server, engine, mode, data, length, sender, receiveTime, challenge);
  DispatchDatagram(data, length, server, sender, receiveTime, call);
  return REPLY_DISPATCHED;
}

int query_CheckPartialReply(CReplyAssembly* assembly, CReceiveCall* call, CServerRecord* server, int passCounter,
                            int attempts) {
  if (assembly == nullptr || call == nullptr || server == nullptr) return 0;
  // the Half-Life form's first part waits for its second only while the waits last
  if (assembly->splitForm == REPLY_SPLIT_HALFLIFE && assembly->partLength[0] != 0 && passCounter > attempts) {
    server->partial = 1;
    call->pendingDispatch = 1;
    return 1;
  }
  if (server->gameType.load() != static_cast<int32_t>(GAME_UNREALTOURNAMENT)) return 0;
  if (call->gameVersion < 1 || call->gameVersion > 451 || call->lastPartSeen) return 0;
  if (passCounter <= attempts || call->lastPartNumber < 1) return 0;
  assembly->expectedParts = std::max(1, PartSlot(call->lastPartNumber));
  server->partial = 1;
  call->pendingDispatch = 1;
  return 1;
}

ReplyAction query_DispatchPendingReply(CReplyAssembly* assembly, CReceiveCall* call, CServerRecord* server,
                                       const sockaddr_in* sender, uint32_t receiveTime) {
  if (assembly == nullptr || call == nullptr || server == nullptr || !call->pendingDispatch) return REPLY_HELD;
  call->pendingDispatch = 0;
  if (assembly->splitForm != REPLY_SPLIT_NONE) return DispatchSplitParts(assembly, server, sender, receiveTime);
  DispatchParts(assembly, server, sender, receiveTime);
  server->splitId = 0;
  return REPLY_DISPATCHED;
}

// ---- the parser table -----------------------------------------------------------------

namespace {

// Families whose parser is not built yet: the reply is dropped.
int DropUnparsed(CServerReply* reply) { return query_DropReply(reply); }

struct FamilyParser {
  GameReplyFamily family;
  ReplyParserFunction parser;  // null: not built yet
};

// One row per reply family.
const FamilyParser kFamilyParsers[] = {
    {GAME_REPLY_NETQUAKE, query_ParseNetQuakeReply},
    {GAME_REPLY_QUAKE, query_ParseQuake3Reply},
    {GAME_REPLY_GAMESPY1, query_ParseGameSpyReply},
    {GAME_REPLY_HALFLIFE, query_ParseHalfLifeReply},
    {GAME_REPLY_SOURCE, query_ParseSourceReply},
    {GAME_REPLY_DOOM3, query_ParseDoom3Reply},
    {GAME_REPLY_UNREAL2, query_ParseUnreal2Reply},
    {GAME_REPLY_GAMESPY2, query_ParseGameSpy2Reply},
    {GAME_REPLY_ASE, query_ParseAseReply},
    {GAME_REPLY_DIRECTPLAY, query_ParseDirectPlayReply},
    {GAME_REPLY_REDSTORM, query_ParseRedStormReply},
    {GAME_REPLY_ATTRIBUTES, query_ParseAttributeReply},
    // Music streams are probed over HTTP; a stray datagram for one is read
    // as NetQuake-style, like every id the table does not know.
    {GAME_REPLY_STREAM, query_ParseNetQuakeReply},
};

struct GameParser {
  DWORD game;
  ReplyParserFunction parser;  // null: not built yet
};

// The games with a format of their own (GAME_REPLY_OWN).
const GameParser kOwnParsers[] = {
    {GAME_TRIBES, query_ParseTribesReply},
    {GAME_RAINBOWSIX, query_ParseRainbowSixReply},
    {GAME_TRIBES2, query_ParseTribes2Reply},
    {GAME_FREEDOMFORCE, query_ParseFreedomForceReply},
};

}  // namespace

ReplyParserFunction query_GetReplyParser(DWORD gameType, int lanQuery) {
  const GameReplyFamily family = game_GetReplyFamily(gameType, lanQuery);
  ReplyParserFunction parser = nullptr;
  if (family == GAME_REPLY_OWN) {
    for (const GameParser& row : kOwnParsers)
      if (row.game == gameType) parser = row.parser;
  } else {
    for (const FamilyParser& row : kFamilyParsers)
      if (row.family == family) parser = row.parser;
  }
  return parser != nullptr ? parser : DropUnparsed;
}

int query_DispatchReply(CServerReply* reply, DWORD gameType, int lanQuery) {
  if (reply == nullptr) return -1;
  if (gameType == GAME_KINGPIN && reply->length > 0 && reply->data[0] == 0xFF) return query_ParseQuake3Reply(reply);
  return query_GetReplyParser(gameType, lanQuery)(reply);
}
