/*
 * Downloads the server list from a master server and reads back the masters' answers to submitted
 * servers. A download rotates through the configured masters, does a hello, challenge and answer
 * exchange, then streams tab-separated lines through a line reader, which hands each complete line
 * to the list or the submit parser according to the job's submitFlag. List lines become shared
 * server records; submit lines become address entries that are later matched to the submitted
 * records. The job carries progress, the stop reason and the results, while settings supply hosts,
 * port, limits and the challenge format. The install function must run to register the download
 * and result handlers.
 */
#include "query/masterclient.h"

#include <poll.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "core/fileutil.h"
#include "core/game.h"
#include "core/md5.h"
#include "core/records.h"
#include "core/serverregistry.h"
#include "core/serverset.h"
#include "core/settings.h"
#include "platform/clock.h"
#include "platform/paths.h"
#include "query/jobevents.h"
#include "query/netsocket.h"
#include "query/queryworker.h"
#include "query/refreshjob.h"
#include "query/stopflags.h"

namespace {

// Masters tried per download; with fewer hosts than this the rotation comes back to the same ones.
constexpr int kAttempts = 3;
constexpr int kSendAttempts = 8;
constexpr int kSendPauseMs = 100;
constexpr int kChallengeWaits = 8;
constexpr int kHeaderWaits = 5;
constexpr int kChunkWaits = 5;
constexpr int kChunkSize = 512;
constexpr int kChunksBetweenPauses = 11;
constexpr int kProgressSteps = 180;
// Bounds the settings reads when the stored count is absurdly large.
constexpr int kMaxMasters = 256;
// The longest a single poll lasts, and so roughly how late a stop request can be noticed while
// waiting for list data.
constexpr int kStopSliceMs = 100;
constexpr size_t kFormatMax = 256;
constexpr int kChallengeBytes = 16;

// Tree item kinds (the top four bits of a tree item code).
constexpr DWORD KIND_INTERNET = 0x2;
constexpr DWORD KIND_MODIFICATIONS = 0x4;
constexpr DWORD KIND_MODIFICATION = 0x5;
constexpr DWORD KIND_STANDARD = 0x6;
constexpr DWORD KIND_GAMETYPES = 0x7;
constexpr DWORD KIND_USER_FOLDER = 0xE;
constexpr DWORD kIndexBits = 0x0FFFFFFF;

// The four headers differ only in their second byte: FE for the hello, FC for the challenge, FD
// for the answer and FB for the list.
const BYTE kHello[4] = {0xFE, 0xFE, 0xFE, 0xFF};
const BYTE kChallengeHeader[4] = {0xFE, 0xFC, 0xFE, 0xFF};
const BYTE kAnswerHeader[4] = {0xFE, 0xFD, 0xFE, 0xFF};
const BYTE kListHeader[4] = {0xFE, 0xFB, 0xFE, 0xFF};
// Goes into byte 21 of the answer and announces that a length and a filter path come after the 24
// bytes.
constexpr BYTE kFilterPathFollows = 0x80;

// ---- small helpers ---------------------------------------------------------------------

bool Stopping(const CRefreshJob* job) { return job->stopRequested.load() != 0 || g_shutdown.load() != 0; }

// Jobs without an owner run silently: submit jobs clear the owner and master_ReadListBytes passes
// null.
void Post(void* owner, int code, int value, CRefreshJob* job) {
  if (owner != nullptr) query_PostEvent(code, value, job);
}

// The reset makes repeated calls harmless. Without it the second call could close a descriptor
// number that the system has meanwhile given to something else.
void CloseSocket(int* fd) {
  if (*fd >= 0) close(*fd);
  *fd = SV_INVALID_SOCKET;
}

// Written byte by byte so that the wire order does not depend on the host: 10 becomes 0A 00 00 00.
void PutLe32(BYTE* out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out[i] = static_cast<BYTE>(value >> (8 * i));
}

// Each byte is widened to unsigned before the shift, since a byte of 80 or more shifted by 24
// would not fit a signed int. 10 27 00 00 reads as 10000.
uint32_t GetLe32(const BYTE* in) {
  uint32_t value = 0;
  for (int i = 0; i < 4; ++i) value |= static_cast<uint32_t>(in[i]) << (8 * i);
  return value;
}

// A partial send counts as a failure, because the master could not make sense of a truncated
// message.
bool SendAll(int fd, const void* data, int length) {
  return net_sp_Send(fd, data, length, kSendAttempts, kSendPauseMs) == length;
}

// Lower case without leading zeros, the form used in the settings names of folders and slots.
std::string Hex(DWORD value) {
  char text[16];
  std::snprintf(text, sizeof(text), "%x", value);
  return text;
}

// Empty fields are kept so that the numbering holds: "a", tab, tab, "b" gives three fields, the
// second one empty. An empty line still gives one empty field.
std::vector<std::string> SplitFields(const char* line) {
  std::vector<std::string> fields;
  const char* start = line;
  for (const char* c = line;; ++c) {
    if (*c != '\t' && *c != '\0') continue;
    fields.emplace_back(start, static_cast<size_t>(c - start));
    if (*c == '\0') break;
    start = c + 1;
  }
  return fields;
}

// Field n (numbered from 1); empty when the line has fewer fields.
const std::string& Field(const std::vector<std::string>& fields, size_t n) {
  static const std::string kEmpty;
  return n >= 1 && n <= fields.size() ? fields[n - 1] : kEmpty;
}

// An absent or non-numeric field reads as 0. Values outside the int range are clamped, so callers
// can cast the result to int32_t without wrapping.
long FieldNumber(const std::vector<std::string>& fields, size_t n) {
  const std::string& text = Field(fields, n);
  long value = std::strtol(text.c_str(), nullptr, 10);
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return value;
}

// For 32-bit ids, where the clamping in FieldNumber would do harm: 3000000000 is kept here but
// would become INT_MAX there.
uint32_t FieldUnsigned(const std::vector<std::string>& fields, size_t n) {
  return static_cast<uint32_t>(std::strtoul(Field(fields, n).c_str(), nullptr, 10));
}

// The region of a line: field 8 replaces field 4 when present.
int LineRegion(const std::vector<std::string>& fields) {
  // Presence is decided by the field count, not the content, so a line with eight fields whose
  // eighth is empty has region 0 even if field 4 holds a number.
  return static_cast<int>(fields.size() >= 8 ? FieldNumber(fields, 8) : FieldNumber(fields, 4));
}

// The wire's game type id counts only when it names a game; anything else
// would index the per-game tables out of range.
int LineGameType(const std::vector<std::string>& fields, int jobGame) {
  const long game = FieldNumber(fields, 9);
  return game >= 1 && game <= static_cast<long>(GAME_MAX_ID) ? static_cast<int>(game) : jobGame;
}

// ---- settings ------------------------------------------------------------------------------

CSettingsFramework* Store() { return g_pSettingsFramework; }

// A number stored as a dword or as an int.
int ReadNumber(const char* id, int defaultValue) {
  CSettingsFramework* store = Store();
  if (store == nullptr) return defaultValue;
  // The dword FFFFFFFF doubles as the "not stored" mark, so a stored dword of that value falls
  // through to the int read as well.
  constexpr DWORD kUnset = 0xFFFFFFFFu;
  const DWORD value = store->GetDword(MASTER_SETTINGS_GROUP, id, kUnset, 0);
  if (value != kUnset) return value > static_cast<DWORD>(INT_MAX) ? INT_MAX : static_cast<int>(value);
  return store->GetInt(MASTER_SETTINGS_GROUP, id, defaultValue, 0);
}

// Without a settings store the default text is returned.
std::string ReadText(const char* id, const char* defaultText) {
  std::string text = defaultText;
  if (CSettingsFramework* store = Store()) store->GetString(MASTER_SETTINGS_GROUP, id, &text, defaultText, 0);
  return text;
}

// The host list can shrink between downloads, so an index past its end restarts at 0. With no
// hosts the result is also 0.
int ReadCurrent(int hostCount) {
  const int current = ReadNumber("Current", 0);
  return current < 0 || current >= hostCount ? 0 : current;
}

// Setters keep a value of another type, so a "Current" taken over as a
// dword would never move on.
void StoreCurrent(int index) {
  CSettingsFramework* store = Store();
  if (store == nullptr) return;
  if (store->GetDword(MASTER_SETTINGS_GROUP, "Current", 0xFFFFFFFFu, 0) != 0xFFFFFFFFu)
    store->Delete(MASTER_SETTINGS_GROUP, "Current");
  store->SetInt(MASTER_SETTINGS_GROUP, "Current", index);
}

// The first host has a fallback setting of its own; all the others share one.
std::string ReadFallback(int index) { return ReadText(index == 0 ? "Fallback1" : "FallbackOther", ""); }

// Only servers in a user folder have a stored region. For item E0000012 and slot 3 the group is
// "Folders\12\Servers" and the name "3-Region". Other records are left alone.
void StoreFolderRegion(CServerRecord* record, int region) {
  const DWORD item = record->treeItemCode.load();
  const DWORD slot = record->folderSlot.load();
  if ((item >> 28) != KIND_USER_FOLDER || slot == SRV_NO_FOLDER) return;
  CSettingsFramework* store = Store();
  if (store == nullptr) return;
  const std::string group = "Folders\\" + Hex(item & kIndexBits) + "\\Servers";
  store->SetInt(group.c_str(), (Hex(slot) + "-Region").c_str(), region);
}

// ---- the challenge text ----------------------------------------------------------------

bool IsFlag(char c) { return c == '-' || c == '0' || c == ' ' || c == '+' || c == '#'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
// The test for zero is needed because strchr also finds the terminator of its search string.
// Length modifiers, "*", "s" and "n" are refused, so a directive can only consume the one value
// passed to it.
bool IsConversion(char c) { return c != '\0' && std::strchr("diuxXoc", c) != nullptr; }

// Copies up to two digits of a width or precision; false for more.
bool TakeDigits(const char* format, size_t length, size_t* i, std::string* directive) {
  // The limit of two digits keeps one piece at 99 characters or a little more, which is what lets
  // the caller use a fixed buffer.
  int digits = 0;
  while (*i < length && IsDigit(format[*i])) {
    if (++digits > 2) return false;
    directive->push_back(format[(*i)++]);
  }
  return true;
}

// The format comes from the settings file, so it is checked piece by piece
// and never handed to printf whole.
bool FormatChallenge(const char* format, const BYTE challenge[kChallengeBytes], std::string* out) {
  // Looks at one byte more than allowed, which is enough to tell a format of exactly 256
  // characters from a longer one without scanning all of it.
  const size_t length = strnlen(format, kFormatMax + 1);
  if (length > kFormatMax) return false;
  // Index of the next challenge byte. Each directive uses one, so a seventeenth directive fails
  // the format, while a format with fewer than sixteen ignores the remaining bytes.
  int next = 0;
  for (size_t i = 0; i < length;) {
    if (format[i] != '%') {
      out->push_back(format[i++]);
      continue;
    }
    if (i + 1 < length && format[i + 1] == '%') {
      out->push_back('%');
      i += 2;
      continue;
    }
    // The directive is rebuilt from checked characters only, then run by itself on one byte:
    // "%02x" with the byte 0A appends "0a". On failure *out may already hold part of the text, so
    // the caller has to clear it.
    std::string directive = "%";
    for (++i; i < length && IsFlag(format[i]); ++i) directive.push_back(format[i]);
    if (!TakeDigits(format, length, &i, &directive)) return false;
    if (i < length && format[i] == '.') {
      directive.push_back(format[i++]);
      if (!TakeDigits(format, length, &i, &directive)) return false;
    }
    if (i >= length || !IsConversion(format[i]) || next >= kChallengeBytes) return false;
    const char conversion = format[i++];
    directive.push_back(conversion);
    const unsigned value = challenge[next++];
    char piece[128];
    // widths and precisions have at most two digits, so a piece fits
    const int written = (conversion == 'd' || conversion == 'i' || conversion == 'c')
                            ? std::snprintf(piece, sizeof(piece), directive.c_str(), static_cast<int>(value))
                            : std::snprintf(piece, sizeof(piece), directive.c_str(), value);
    // counted, not read up to a zero: %c of the byte 0 writes a zero byte
    if (written > 0) out->append(piece, std::min(static_cast<size_t>(written), sizeof(piece) - 1));
  }
  return true;
}

// ---- the exchange ------------------------------------------------------------------------

// The answer to the challenge; 0 when it was sent, else the stopped value.
int SendAnswer(CRefreshJob* job, int fd, const BYTE challenge[kChallengeBytes]) {
  // The path is built first because byte 21 of the answer has to say whether it follows.
  const std::string path = master_BuildFilterPath(job);
  // Layout of the 24 bytes: header in 0 to 3, digest in 4 to 19, path flag in 21, low byte of the
  // game type in 22. Bytes 20 and 23 stay zero.
  BYTE answer[24] = {};
  std::memcpy(answer, kAnswerHeader, 4);
  master_ChallengeDigest(challenge, answer + 4);
  answer[21] = path.empty() ? 0 : kFilterPathFollows;
  answer[22] = static_cast<BYTE>(job->gameType.load() & 0xFF);
  if (!SendAll(fd, answer, sizeof(answer))) return JOBSTOP_EXCHANGE_BROKEN;
  if (path.empty()) return JOBSTOP_NONE;
  // Four bytes of length, the path and a terminating zero. The length counts the zero but not
  // itself: a path of 9 characters is announced as 10 and sent as 14 bytes.
  std::vector<BYTE> message(4 + path.size() + 1, 0);
  PutLe32(message.data(), static_cast<uint32_t>(path.size() + 1));
  std::memcpy(message.data() + 4, path.data(), path.size());
  if (!SendAll(fd, message.data(), static_cast<int>(message.size()))) return JOBSTOP_EXCHANGE_BROKEN;
  return JOBSTOP_NONE;
}

// Hello, challenge, answer, list header and count.  Returns the stopped
// value of the attempt (0 when the list follows).
int Handshake(CRefreshJob* job, void* owner, int fd, uint32_t* count) {
  // Four header bytes followed by the 16 challenge bytes that SendAnswer digests.
  BYTE challenge[20];
  if (!SendAll(fd, kHello, sizeof(kHello)) ||
      net_sp_RecvExact(fd, challenge, sizeof(challenge), kChallengeWaits, nullptr) != sizeof(challenge) ||
      std::memcmp(challenge, kChallengeHeader, 4) != 0) {
    Post(owner, JOBEVENT_MASTER_BROKE_EXCHANGE, 0, job);
    return JOBSTOP_EXCHANGE_BROKEN;
  }
  if (SendAnswer(job, fd, challenge + 4) != JOBSTOP_NONE) {
    Post(owner, JOBEVENT_MASTER_BROKE_EXCHANGE, 0, job);
    return JOBSTOP_EXCHANGE_BROKEN;
  }
  Post(owner, JOBEVENT_MASTER_REQUESTED, 0, job);
  BYTE header[4];
  if (net_sp_RecvExact(fd, header, sizeof(header), kHeaderWaits, nullptr) != sizeof(header) ||
      std::memcmp(header, kListHeader, 4) != 0) {
    Post(owner, JOBEVENT_MASTER_BROKE_EXCHANGE, 0, job);
    return JOBSTOP_EXCHANGE_BROKEN;
  }
  BYTE number[4];
  // A missing count has its own stop reason and posts no event, unlike the broken steps before it.
  if (net_sp_RecvExact(fd, number, sizeof(number), kHeaderWaits, nullptr) != sizeof(number))
    return JOBSTOP_COUNT_MISSING;
  *count = GetLe32(number);
  return JOBSTOP_NONE;
}

// A fresh, empty list file of the job's own, made exclusively: two jobs that
// were handed the same name never share a file.
void RenewListFile(CRefreshJob* job) {
  std::string folder;
  // The previous file is removed before its replacement is made, and the new one goes into the
  // same folder when that works. Otherwise the default temporary folder is used; if that fails
  // too, listFile ends up empty.
  if (!job->listFile.empty()) {
    const std::string old = path_ToNative(job->listFile);
    unlink(old.c_str());
    const size_t slash = old.rfind('/');
    if (slash != std::string::npos) folder = old.substr(0, slash + 1);
  }
  std::string path = folder.empty() ? std::string() : util_CreateTempFileIn(folder, "SVL");
  if (path.empty()) {
    if (char* made = util_CreateTempFile("SVL")) {
      path = made;
      std::free(made);
    }
  }
  job->listFile = path;
}

// Neither value can be mistaken for data, which is reported as a positive byte count.
enum { CHUNK_END = 0, CHUNK_STOPPED = -1 };

// Up to kChunkSize bytes as they arrive; CHUNK_END after kChunkWaits seconds
// without data, when the master closes or on an error.  The wait is cut into
// short slices so that a stop is seen at once.
int ReadChunk(CRefreshJob* job, int fd, char* buffer) {
  // Counts only slices that passed without data, and starts afresh with each call: 50 empty slices
  // of 100 ms make the 5 seconds. A master that keeps sending slowly is therefore not cut off.
  int silentMs = 0;
  for (;;) {
    if (Stopping(job)) return CHUNK_STOPPED;
    pollfd wait{fd, POLLIN, 0};
    const int ready = poll(&wait, 1, kStopSliceMs);
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) return CHUNK_END;
    if (ready == 0) {
      silentMs += kStopSliceMs;
      if (silentMs >= kChunkWaits * 1000) return CHUNK_END;
      continue;
    }
    const ssize_t got = recv(fd, buffer, kChunkSize, 0);
    if (got < 0 && errno == EINTR) continue;
    return got > 0 ? static_cast<int>(got) : CHUNK_END;
  }
}

// Cuts the stream into lines.  A line that does not fit the buffer (with its
// CR and terminating zero) is dropped up to its LF.  Once `limit` lines were
// taken, the next one cuts the list: it and everything after it are dropped.
class LineReader {
 public:
  // The step is used as a divisor and must be at least 1; both places that create a reader see to
  // that.
  LineReader(CRefreshJob* job, void* owner, int step, int limit)
      : m_job(job), m_owner(owner), m_step(step), m_limit(limit) {}
  int Lines() const { return m_lines; }
  bool Cut() const { return m_cut; }

  // State is kept between calls, so a line may be spread over several chunks. Only an LF completes
  // a line, so bytes after the last LF are not parsed.
  void Feed(const char* bytes, int length) {
    for (int i = 0; i < length && !m_cut; ++i) {
      const char c = bytes[i];
      if (c == '\n') {
        if (!m_dropping) EndLine();
        m_used = 0;
        m_dropping = false;
      } else if (!m_dropping) {
        // Keeps one byte free for the terminating zero that EndLine writes. From here to the next
        // LF the rest of the line is skipped, so its tail is not taken for a new line.
        if (m_used >= MASTER_LINE_BUFFER - 1) {
          m_dropping = true;
          m_used = 0;
        } else {
          m_line[m_used++] = c;
        }
      }
    }
  }

 private:
  void EndLine() {
    // Strips one CR, so both CRLF and LF endings work. Lines that are empty afterwards count
    // neither as lines nor towards the limit.
    if (m_used > 0 && m_line[m_used - 1] == '\r') --m_used;
    if (m_used == 0) return;
    m_line[m_used] = '\0';
    // Checked before parsing, so a list of exactly the limit is not reported as cut. With a limit
    // of 2, the third non-empty line sets the flag and Lines() stays at 2.
    if (m_lines >= m_limit) {
      m_cut = true;
      return;
    }
    if (m_job->submitFlag.load())
      master_ParseSubmitLine(m_job, m_line);
    else
      master_ParseListLine(m_job, m_line);
    // Lines that the parser rejects are counted too, since the progress follows the lines
    // received, not the records made.
    ++m_job->finished;
    if (++m_lines % m_step == 0) Post(m_owner, JOBEVENT_MASTER_LIST_PROGRESS, m_lines, m_job);
  }

  CRefreshJob* m_job;
  void* m_owner;
  int m_step;
  int m_limit;
  int m_lines = 0;
  bool m_cut = false;
  // Bytes of the current line gathered so far; at most MASTER_LINE_BUFFER - 1.
  int m_used = 0;
  // Set while the rest of an overlong line is being skipped.
  bool m_dropping = false;
  char m_line[MASTER_LINE_BUFFER];
};

// Reads the announced list; returns the lines read.  *cut tells whether the
// list was cut at the limit (nothing after it was read).
int ReadList(CRefreshJob* job, void* owner, int fd, uint32_t announced, bool* cut) {
  // the count only sizes the progress; a huge one must not overflow the totals
  const int count = announced > static_cast<uint32_t>(INT_MAX / 3) ? INT_MAX / 3 : static_cast<int>(announced);
  // The totals are set before the event is posted, so whoever handles it finds them in place.
  job->total = count;
  job->taskbarTotal = count * (job->pingFlag.load() ? 3 : 2);
  Post(owner, JOBEVENT_MASTER_LIST_BEGINS, count, job);
  RenewListFile(job);

  // Spreads the progress events over the list: 1000 announced lines give 1000 / 180 = 5, one event
  // per five lines. Up to 180 lines each line posts one. The result is never 0.
  const int step = count > kProgressSteps ? count / kProgressSteps : 1;
  std::unique_ptr<LineReader> reader(new (std::nothrow) LineReader(job, owner, step, master_ReadListLimit()));
  // Without memory for the reader nothing is read, and *cut keeps the value the caller gave it.
  if (!reader) return 0;
  char chunk[kChunkSize];
  for (int chunks = 1;; ++chunks) {
    // While the job is paused nothing is taken from the socket. The stop test is part of the
    // condition so that a paused job can still be ended.
    job->gate->WaitWhile([job] { return job->paused.load() && !Stopping(job); });
    const int got = ReadChunk(job, fd, chunk);
    if (got == CHUNK_STOPPED) {
      Post(owner, JOBEVENT_MASTER_STOPPED, 0, job);
      job->stopped = JOBSTOP_STOPPED;
      break;
    }
    if (got == CHUNK_END) break;
    reader->Feed(chunk, got);
    // The rest of the stream is left unread; the caller closes the connection.
    if (reader->Cut()) break;
    if (chunks % kChunksBetweenPauses == 0) Sleep(1);
  }
  *cut = reader->Cut();
  return reader->Lines();
}

CServerRecord* FindOrCreateMusic(CRefreshJob* job, const std::vector<std::string>& fields) {
  const int game = job->gameType.load();
  const std::string& ip = Field(fields, 1);
  const std::string& port = Field(fields, 2);
  const std::string& path = Field(fields, 9);
  if (CServerRecord* known = srv_FindServer(game, ip + ":" + port + "/" + path)) return known;
  const std::string& name = Field(fields, 3);
  const std::string key = ip + ":" + port;
  CServerRecord* record =
      srv_Create(name.empty() ? nullptr : name.c_str(), path.c_str(), key.c_str(), Field(fields, 4).c_str(),
                 Field(fields, 5).c_str(), nullptr, job->treeItemCode.load(), SRV_NO_FOLDER, game);
  if (record == nullptr) return nullptr;
  record->discoveryGameType = game;
  record->currentPlayers = static_cast<int32_t>(FieldNumber(fields, 7));
  record->maxPlayers = static_cast<int32_t>(FieldNumber(fields, 8));
  record->bitRate = static_cast<int32_t>(FieldNumber(fields, 6));
  record->ipFlag = 1;
  record->answerCount = 1;
  // a stream is registered under host, port and path; without the host the
  // next list would not find it again
  srv_SetText(record, SRV_TEXT_HOSTNAME, ip.c_str());
  srv_RegisterServer(game, record, 1);
  return record;
}

// Chooses the tree item for a new record. When grouping by modification is on and the job's item
// is of a grouped kind, modification 123 hex gives 50000123 and no modification gives 6 in the top
// bits with the game below. In every other case the record gets the job's own item.
DWORD NewRecordItem(const CRefreshJob* job, int game, uint32_t modification) {
  const DWORD item = job->treeItemCode.load();
  const DWORD kind = item >> 28;
  const bool grouped = kind == KIND_INTERNET || kind == KIND_MODIFICATIONS || kind == KIND_GAMETYPES;
  if (!grouped || job->groupByModification.load() != 1) return item;
  if (modification != 0) return (KIND_MODIFICATION << 28) | (modification & kIndexBits);
  return (KIND_STANDARD << 28) | static_cast<DWORD>(game);
}

// Returns the record under which the address is registered, creating it if needed. The game may
// come from the line, so it can differ from the job's; the job's game is kept as
// discoveryGameType.
CServerRecord* FindOrCreateServer(CRefreshJob* job, const std::vector<std::string>& fields) {
  const int game = LineGameType(fields, job->gameType.load());
  const std::string key = Field(fields, 1) + ":" + Field(fields, 2);
  if (CServerRecord* known = srv_FindServer(game, key)) return known;
  const uint32_t modification = FieldUnsigned(fields, 5);
  CServerRecord* record = srv_Create(nullptr, nullptr, key.c_str(), nullptr, nullptr, nullptr,
                                     NewRecordItem(job, game, modification), SRV_NO_FOLDER, game);
  if (record == nullptr) return nullptr;
  record->discoveryGameType = job->gameType.load();
  srv_RegisterServer(game, record, 1);
  // another thread may have registered the address meanwhile; everyone must
  // share that record
  CServerRecord* registered = srv_FindServer(game, key);
  // The other thread's record won, so ours is withdrawn from the sets and the caller continues
  // with the registered one. Returning ours would leave two records for one server.
  if (registered != nullptr && registered != record) {
    if (CViewFramework* store = g_pViewFramework) store->RemoveFromAllSets(record);
    return registered;
  }
  return record;
}

// ---- the submit result -----------------------------------------------------------------------

int ReplyRegion(const CRefreshJob* job, const char* ipText) {
  // Matches by address text alone, ignoring case and port, and skips replies with region 0. The
  // first remaining match decides.
  for (const CServerAddressEntry* reply : job->listEntries)
    if (reply->value1 != 0 && strncasecmp(reply->ipText, ipText, sizeof(reply->ipText)) == 0) return reply->value1;
  return 0;
}

// Carries the regions from the master's replies back to the submitted servers, which are looked up
// anew by address and query port because they may no longer be registered. A server without a
// reply gets region 0 on its record, but its stored folder region is left as it was.
void ApplySubmitResult(CSubmitServers* submit) {
  CRefreshJob* job = submit->job;
  for (const CServerAddressEntry* entry : submit->entries) {
    char key[64];
    std::snprintf(key, sizeof(key), "%s:%u", entry->ipText, static_cast<unsigned>(entry->queryPort));
    CServerRecord* record = srv_FindServerByAddress(entry->gameType, key);
    if (record == nullptr) continue;
    const int region = ReplyRegion(job, entry->ipText);
    record->regionId = region;
    if (region != 0) StoreFolderRegion(record, region);
    if (job->serverCallback != nullptr) job->serverCallback(record, job->callbackContext);
  }
}

}  // namespace

// ---- settings and the challenge ------------------------------------------------------------

std::vector<std::string> master_ReadHosts() {
  // Empty entries are skipped and the list closes up: with "master2" empty, "master3" gets index
  // 1. "Current" counts in this shortened list. The defaults are used only if no configured host
  // remains, and as settings can blank them as well, the result may be empty.
  std::vector<std::string> hosts;
  int count = ReadNumber("Count", 0);
  if (count > kMaxMasters) count = kMaxMasters;
  for (int i = 1; i <= count; ++i) {
    const std::string id = "master" + std::to_string(i);
    std::string host = ReadText(id.c_str(), "");
    if (!host.empty()) hosts.push_back(host);
  }
  if (!hosts.empty()) return hosts;
  for (int i = 0; i < MASTER_DEFAULT_COUNT; ++i) {
    const std::string id = "DefaultMaster" + std::to_string(i + 1);
    std::string host = ReadText(id.c_str(), MASTER_DEFAULT_HOSTS[i]);
    if (!host.empty()) hosts.push_back(host);
  }
  return hosts;
}

// A port outside 1 to 65535 gives the default port.
int master_ReadPort() {
  const int port = ReadNumber("Port", MASTER_DEFAULT_PORT);
  return port >= 1 && port <= 65535 ? port : MASTER_DEFAULT_PORT;
}

// A limit below 1 gives the default, so at least one line can always be taken.
int master_ReadListLimit() {
  const int limit = ReadNumber("ListLimit", MASTER_DEFAULT_LIST_LIMIT);
  return limit >= 1 ? limit : MASTER_DEFAULT_LIST_LIMIT;
}

std::string master_ChallengeText(const char* format, const BYTE challenge[16]) {
  std::string text;
  if (format != nullptr && FormatChallenge(format, challenge, &text)) return text;
  // A rejected format may have left part of its output behind, which must not end up in front of
  // the default text.
  text.clear();
  FormatChallenge(MASTER_DEFAULT_CHALLENGE_FORMAT, challenge, &text);
  return text;
}

// The MD5 is taken over the formatted text, not the raw challenge bytes. The text's own size is
// used because "%c" can put zero bytes into it.
void master_ChallengeDigest(const BYTE challenge[16], BYTE digest[16]) {
  const std::string format = ReadText("ChallengeFormat", MASTER_DEFAULT_CHALLENGE_FORMAT);
  const std::string text = master_ChallengeText(format.c_str(), challenge);
  MD5Context context;
  md5_Init(&context);
  md5_Update(&context, reinterpret_cast<const uint8_t*>(text.data()), static_cast<int>(text.size()));
  md5_Final(&context, digest);
}

// Joins the filters into one slash-separated path, for example "/rloc/1,2/region/3/". Region
// locations share one comma-separated element, while the other filters repeat their keyword for
// each value. No filters give an empty path, and then no path message is sent.
std::string master_BuildFilterPath(const CRefreshJob* job) {
  if (job == nullptr) return std::string();
  const CMasterFilters& f = job->filters;
  // Keeps the index into regionIds between 0 and 15 whatever count the job holds.
  const int regions = f.regionCount < 0 ? 0 : (f.regionCount > 16 ? 16 : f.regionCount);
  std::string path;
  if (!f.regionLocations.empty()) {
    path += "/rloc/";
    for (size_t i = 0; i < f.regionLocations.size(); ++i)
      path += (i ? "," : "") + std::to_string(f.regionLocations[i]);
  }
  for (int i = 0; i < regions; ++i) path += "/region/" + std::to_string(f.regionIds[i]);
  for (const std::string& address : f.addresses) path += "/ip/" + address;
  for (const std::string& key : f.includeModifications) path += "/modification/" + key;
  for (const std::string& key : f.excludeModifications) path += "/-modification/" + key;
  for (uint32_t id : f.excludeFilters) path += "/-ssf/" + std::to_string(id);
  for (uint32_t id : f.includeFilters) path += "/ssf/" + std::to_string(id);
  // Comes before the password filter, so that filter is sent only along with at least one other.
  if (path.empty()) return path;
  if (f.passwordFilter) path += "/password_protected/" + std::to_string(f.passwordProtected ? 1 : 0);
  return path + "/";
}

// ---- the download --------------------------------------------------------------------------

void master_DownloadList(CRefreshJob* job) {
  if (job == nullptr) return;
  void* owner = job->owner.load();
  const std::vector<std::string> hosts = master_ReadHosts();
  const int port = master_ReadPort();
  const int hostCount = static_cast<int>(hosts.size());
  int index = ReadCurrent(hostCount);
  int fd = SV_INVALID_SOCKET;
  bool connected = false;
  bool succeeded = false;
  bool stopSeen = false;
  uint32_t count = 0;
  // An empty host list skips the loop, which also keeps the modulo below from dividing by zero.
  for (int attempt = 0; attempt < kAttempts && !succeeded && hostCount > 0; ++attempt) {
    if (Stopping(job)) {
      stopSeen = true;
      break;
    }
    Post(owner, JOBEVENT_MASTER_CONNECTING, index, job);
    // Moves on before connecting and stores the new index at once, so the next download starts
    // with another master even if this one succeeds. With two hosts and "Current" at 0 the order
    // is 1, 0, 1.
    index = (index + 1) % hostCount;
    StoreCurrent(index);
    CloseSocket(&fd);
    // Clears the reason left by the previous attempt; a later success must not end with an old
    // failure.
    job->stopped = JOBSTOP_NONE;
    const std::string fallback = ReadFallback(index);
    fd = net_sp_ConnectFromBestInterface(hosts[static_cast<size_t>(index)].c_str(), port, nullptr,
                                         fallback.empty() ? nullptr : fallback.c_str());
    if (fd < 0) {
      job->stopped = JOBSTOP_CONNECT_FAILED;
      continue;
    }
    connected = true;
    Post(owner, JOBEVENT_MASTER_CONNECTED, 0, job);
    const int result = Handshake(job, owner, fd, &count);
    job->stopped = result;
    succeeded = result == JOBSTOP_NONE;
  }
  int lines = 0;
  bool cut = false;
  if (succeeded) lines = ReadList(job, owner, fd, count, &cut);
  CloseSocket(&fd);
  if (stopSeen) {
    job->stopped = JOBSTOP_STOPPED;
  } else if (!connected) {
    // Still unset here only when there was no host to try.
    if (job->stopped.load() == JOBSTOP_NONE) job->stopped = JOBSTOP_CONNECT_FAILED;
    Post(owner, JOBEVENT_MASTER_UNREACHABLE, 0, job);
  } else if (job->stopped.load() == JOBSTOP_NONE) {
    Post(owner, JOBEVENT_MASTER_LIST_PROGRESS, lines, job);
    Post(owner, JOBEVENT_MASTER_LIST_DONE, cut ? lines : 0, job);
  }
  // Set last, after the results and the stop reason are in place. LIST_RETRIEVED is also set when
  // no list came, so job->stopped has to be read to tell the two apart.
  job->state = job->stopRequested.load() ? JOBSTATE_DONE : JOBSTATE_LIST_RETRIEVED;
}

// ---- list lines ----------------------------------------------------------------------------

CServerRecord* master_ParseListLine(CRefreshJob* job, const char* line) {
  if (job == nullptr || line == nullptr) return nullptr;
  const std::vector<std::string> fields = SplitFields(line);
  // Address and port form the lookup key, so a line lacking either is dropped.
  if (Field(fields, 1).empty() || Field(fields, 2).empty()) return nullptr;
  CServerRecord* record = nullptr;
  if (job->gameType.load() == GAME_MUSIC) {
    record = FindOrCreateMusic(job, fields);
  } else {
    record = FindOrCreateServer(job, fields);
    if (record == nullptr) return nullptr;
    const int region = LineRegion(fields);
    // A region already known is kept; the line only fills in a missing one. The modification and
    // the query flag below are overwritten by each new line.
    if (record->regionId.load() == 0 && region != 0) {
      record->regionId = region;
      StoreFolderRegion(record, region);
    }
    record->modificationId = static_cast<int32_t>(FieldUnsigned(fields, 5));
    record->alternativeQuery = FieldNumber(fields, 7) != 0 ? 1 : 0;
  }
  if (record == nullptr) return nullptr;
  if (job->serverCallback != nullptr) job->serverCallback(record, job->callbackContext);
  job->AddServer(record);
  return record;
}

// Runs bytes from memory through the same reader as a download, in chunks of the same size but
// without events, pauses or a list file. Returns the number of lines, with a limit below 1 treated
// as 1.
int master_ReadListBytes(CRefreshJob* job, const char* bytes, int length, int limit, bool* cut) {
  if (job == nullptr || bytes == nullptr || length < 0) return 0;
  std::unique_ptr<LineReader> reader(new (std::nothrow) LineReader(job, nullptr, 1, limit >= 1 ? limit : 1));
  if (!reader) return 0;
  for (int at = 0; at < length && !reader->Cut(); at += kChunkSize)
    reader->Feed(bytes + at, std::min(kChunkSize, length - at));
  if (cut != nullptr) *cut = reader->Cut();
  return reader->Lines();
}

// On success the entry stays in the job's listEntries, so the returned pointer is not the caller's
// to free.
CServerAddressEntry* master_ParseSubmitLine(CRefreshJob* job, const char* line) {
  if (job == nullptr || line == nullptr) return nullptr;
  const std::vector<std::string> fields = SplitFields(line);
  if (Field(fields, 1).empty() || Field(fields, 2).empty()) return nullptr;
  const long port = FieldNumber(fields, 2);
  CServerAddressEntry* entry =
      srv_NewAddressEntry(Field(fields, 1).c_str(), static_cast<uint16_t>(port < 0 ? 0 : port), 0);
  if (entry == nullptr) return nullptr;
  entry->value1 = LineRegion(fields);
  // Here field 5 is stored as a clamped signed number, not through FieldUnsigned as for list
  // lines.
  entry->value2 = static_cast<int32_t>(FieldNumber(fields, 5));
  entry->flag = FieldNumber(fields, 7) != 0 ? 1 : 0;
  entry->gameType = LineGameType(fields, job->gameType.load());
  // Until the list has accepted the entry nobody else holds it, so it is deleted here if the list
  // cannot grow.
  try {
    job->listEntries.push_back(entry);
  } catch (...) {
    delete entry;
    return nullptr;
  }
  return entry;
}

// ---- submit ------------------------------------------------------------------------------------

int master_SubmitServers(CRefreshJob* job, const std::vector<CServerRecord*>* servers) {
  if (job == nullptr || servers == nullptr) return 0;
  // From here on the job is consumed: it is freed when the submit cannot start, and otherwise
  // belongs to the thread.
  CSubmitServers* submit = new (std::nothrow) CSubmitServers;
  if (submit == nullptr) {
    refresh_FreeJob(job);
    return 0;
  }
  submit->job = job;
  // Turns the job into a silent submit: no owner means no events, submitFlag makes the line reader
  // use master_ParseSubmitLine, and game type 0 is what reply lines without a valid type get.
  job->state = JOBSTATE_BUILDING;
  job->gameType = 0;
  job->owner = nullptr;
  job->pingFlag = 0;
  job->submitFlag = 1;
  if (char* made = util_CreateTempFile("SVL")) {
    job->listFile = made;
    std::free(made);
  }
  for (CServerRecord* server : *servers) {
    if (server == nullptr) continue;
    std::string ip;
    srv_GetText(server, SRV_TEXT_IPTEXT, &ip);
    CServerAddressEntry* entry =
        srv_NewAddressEntry(ip.c_str(), static_cast<uint16_t>(server->queryPort.load() & 0xFFFF), 0);
    if (entry == nullptr) continue;
    entry->gameType = server->gameType.load();
    // The address goes into the filters, where it becomes an "/ip/" element of the path, and the
    // entry remembers the server for matching the reply. An entry that could not be stored is
    // deleted at once.
    try {
      job->filters.addresses.push_back(ip);
      submit->entries.push_back(entry);
    } catch (...) {
      delete entry;
    }
  }
  // Once the thread has started, submit and the job must not be touched here any more, as the
  // thread may already be done with them.
  if (query_StartThread([submit] { master_SubmitServersThread(submit); })) return 1;
  for (CServerAddressEntry* entry : submit->entries) delete entry;
  refresh_FreeJob(job);
  delete submit;
  return 0;
}

void master_InstallClient() {
  master_SetDownloadFunction(master_DownloadList);
  master_SetSubmitResultFunction(ApplySubmitResult);
}
