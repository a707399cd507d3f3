/*
 * Keeps the user's server folders in the settings, reads and writes server lists as text files,
 * and adds addresses to a folder on a background thread. A folder is a numbered slot with a group
 * of its own and a "Servers" group below it. Both levels work alike: "Count" is the end of the
 * numbers in use, a deleted item leaves a gap, and the next new item fills the first gap. GameType
 * 0 marks a free folder slot, an empty address a free entry. Code that changes a folder's query
 * setting or its slot must also drop the cached query flag.
 */
#include "shell/folderstore.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

#include "core/addresshelpers.h"
#include "core/game.h"
#include "core/recordhelpers.h"
#include "core/records.h"
#include "core/settings.h"
#include "platform/filewriter.h"
#include "platform/msgbox.h"
#include "platform/paths.h"
#include "shell/commandservice.h"

namespace {

// A line of an import file is read in pieces of this many characters.
constexpr size_t kImportPiece = 255;
// folder_ClearEntry deletes the values with these suffixes. A value that folder_WriteEntry gains
// needs its suffix here, or it outlives its entry.
constexpr const char* kEntryValueSuffixes[] = {"-Hostname", "-Comments", "-Region", "-QueryAsLAN"};

// Slots and entries are numbered in lower-case hex without padding: 10 is "a", 26 is "1a".
std::string Hex(DWORD value) {
  char text[16];
  std::snprintf(text, sizeof(text), "%x", value);
  return text;
}

// The store's own form of a group name, as its entries carry it.
std::string Normalised(const std::string& group) {
  std::string out;
  // Only ASCII letters change, whatever the locale.
  for (char c : group) out += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return out;
}

bool KeepsQueryAsLan(DWORD game) { return game_HasFact(game, GAME_FACT_KEEPS_QUERY_AS_LAN) != 0; }

// An empty text is kept as no value at all, which also removes what an earlier server left under
// the same id.
void SetOrDelete(CSettingsFramework* settings, const std::string& group, const std::string& id,
                 const std::string& text) {
  if (text.empty()) settings->Delete(group.c_str(), id.c_str());
  else settings->SetString(group.c_str(), id.c_str(), text.c_str());
}

void ReportFileError(HWND owner, const char* verb, const char* path) {
  // Taken first because the calls below may change errno; it is put back at the end for the
  // caller.
  const int error = errno;
  char text[1400];
  std::snprintf(text, sizeof(text), "The file \"%s\" could not be %s: %s", path ? path : "", verb,
                std::strerror(error));
  app_MessageBox(owner, text, APP_PRODUCT_NAME, MB_OK | MB_ICONSTOP);
  errno = error;
}

}  // namespace

std::string folder_Group(DWORD slot) { return "Folders\\" + Hex(slot); }
std::string folder_ServersGroup(DWORD slot) { return folder_Group(slot) + "\\Servers"; }

// ---- folders ------------------------------------------------------------------------

DWORD folder_Create(CSettingsFramework* settings, DWORD game, const char* name) {
  // Game 0 is refused because a folder stored with it would look like a free slot.
  if (!settings || game == 0 || !name) return FOLDER_NONE;
  const DWORD count = settings->GetDword("Folders", "Count", 0, 1);
  // Starts as "append" and changes when a gap is found. With Count 3 and slot 1 free the folder
  // goes to slot 1 and Count stays 3; with no gap it goes to slot 3 and Count becomes 4.
  DWORD slot = count;
  for (DWORD each = 0; each < count; ++each) {
    if (settings->GetInt(folder_Group(each).c_str(), "GameType", 0, 0) == 0) {
      slot = each;
      break;
    }
  }
  const std::string group = folder_Group(slot);
  settings->SetInt(group.c_str(), "GameType", static_cast<int>(game));
  settings->SetString(group.c_str(), "Name", name);
  if (slot == count) settings->SetDword("Folders", "Count", count + 1);
  folder_InvalidateQueryFlag(FOLDER_CODE_BASE | slot);
  return slot;
}

int folder_Delete(CSettingsFramework* settings, DWORD slot) {
  if (!settings) return 0;
  // Entries carry their group in lower case, so the names to compare with need the same form.
  const std::string folder = Normalised(folder_Group(slot));
  const std::string servers = Normalised(folder_ServersGroup(slot));
  // The matches are collected first, because deleting during the walk could shift the positions it
  // counts by.
  std::vector<CSettingsEntry> doomed;
  CSettingsEntry entry;
  for (int position = 0; settings->GetEntryAt(position, &entry); ++position)
    if (entry.group == folder || entry.group == servers) doomed.push_back(entry);
  // The "Count" of "Folders" is left alone, so later folders keep their slots. With its GameType
  // gone this slot reads as free, and folder_Create can take it.
  int removed = 0;
  for (const CSettingsEntry& each : doomed) removed += settings->Delete(each.group.c_str(), each.id.c_str());
  // Without this a folder made later in the slot would take the old flag.
  folder_InvalidateQueryFlag(FOLDER_CODE_BASE | slot);
  return removed;
}

int folder_ToggleQuery(CSettingsFramework* settings, DWORD code) {
  if (!settings || !folder_IsUserFolder(code)) return 0;
  const int flag = folder_GetQueryFlag(code) == 1 ? 0 : 1;
  settings->SetBool(folder_Group(folder_SlotOf(code)).c_str(), "Query", flag);
  // Comes after the write; a flag read again before it could be cached with the old value.
  folder_InvalidateQueryFlag(code);
  return flag;
}

std::vector<CFolderName> folder_ListForGame(CSettingsFramework* settings, DWORD game) {
  std::vector<CFolderName> folders;
  if (!settings) return folders;
  const DWORD count = settings->GetDword("Folders", "Count", 0, 0);
  for (DWORD slot = 0; slot < count; ++slot) {
    const std::string group = folder_Group(slot);
    // A free slot reads as 0 and so is passed over for any real game.
    if (settings->GetInt(group.c_str(), "GameType", 0, 0) != static_cast<int>(game)) continue;
    CFolderName folder;
    folder.slot = slot;
    settings->GetString(group.c_str(), "Name", &folder.name, "", 0);
    folders.push_back(folder);
  }
  return folders;
}

// ---- entries ------------------------------------------------------------------------

CFolderEntry folder_EntryOfServer(CServerRecord* server) {
  CFolderEntry entry;
  if (!server) return entry;
  srv_GetAddressKey(server, &entry.address);
  srv_GetText(server, SRV_TEXT_HOSTNAME, &entry.hostName);
  srv_GetText(server, SRV_TEXT_COMMENTS, &entry.comments);
  entry.region = server->regionId.load();
  // A server loaded with the flag keeps it; one found on the LAN takes it.
  entry.queryAsLan = server->queryAsLan.load() || server->lanFlag.load() ? 1 : 0;
  return entry;
}

// Only picks the number and writes nothing. An address that is missing reads as empty too and
// counts as free. With Count 2 and both entries in use it returns 2 and sets *appended to 1.
DWORD folder_ChooseEntrySlot(CSettingsFramework* settings, DWORD slot, int* appended) {
  const std::string group = folder_ServersGroup(slot);
  const DWORD count = settings->GetDword(group.c_str(), "Count", 0, 0);
  for (DWORD entry = 0; entry < count; ++entry) {
    std::string address;
    settings->GetString(group.c_str(), Hex(entry).c_str(), &address, "", 0);
    if (!address.empty()) continue;
    if (appended) *appended = 0;
    return entry;
  }
  if (appended) *appended = 1;
  return count;
}

void folder_WriteEntry(CSettingsFramework* settings, DWORD slot, DWORD entry, const CFolderEntry& values,
                       DWORD game) {
  if (!settings) return;
  const std::string group = folder_ServersGroup(slot);
  const std::string id = Hex(entry);
  settings->SetString(group.c_str(), id.c_str(), values.address.c_str());
  // From here on, a value that does not apply is deleted rather than skipped, since a reused entry
  // may still hold one from before.
  SetOrDelete(settings, group, id + "-Hostname", values.hostName);
  SetOrDelete(settings, group, id + "-Comments", values.comments);
  if (values.region != 0) settings->SetInt(group.c_str(), (id + "-Region").c_str(), values.region);
  else settings->Delete(group.c_str(), (id + "-Region").c_str());
  if (KeepsQueryAsLan(game) && values.queryAsLan)
    settings->SetBool(group.c_str(), (id + "-QueryAsLAN").c_str(), 1);
  else settings->Delete(group.c_str(), (id + "-QueryAsLAN").c_str());
  const DWORD count = settings->GetDword(group.c_str(), "Count", 0, 0);
  // Count grows only when the entry lies beyond it. Writing entry 5 with Count 3 makes it 6, and
  // entries 3 and 4 then read as free.
  if (entry >= count) settings->SetDword(group.c_str(), "Count", entry + 1);
}

void folder_ClearEntry(CSettingsFramework* settings, DWORD slot, DWORD entry) {
  if (!settings) return;
  const std::string group = folder_ServersGroup(slot);
  const std::string id = Hex(entry);
  // The empty address marks the entry free; Count stays.
  if (settings->Exists(group.c_str(), id.c_str())) settings->SetString(group.c_str(), id.c_str(), "");
  for (const char* suffix : kEntryValueSuffixes) settings->Delete(group.c_str(), (id + suffix).c_str());
}

DWORD folder_AddEntry(CSettingsFramework* settings, DWORD slot, const CFolderEntry& values, DWORD game) {
  const DWORD entry = folder_ChooseEntrySlot(settings, slot, nullptr);
  folder_WriteEntry(settings, slot, entry, values, game);
  return entry;
}

// ---- import and export --------------------------------------------------------------

int folder_ExportServers(const char* path, const std::vector<CServerRecord*>& servers, HWND owner) {
  std::string text;
  for (CServerRecord* server : servers) {
    if (!server) continue;
    std::string host;
    srv_GetText(server, SRV_TEXT_HOSTNAME, &host);
    // A server without a host name is written by its IP text.
    if (host.empty()) srv_GetText(server, SRV_TEXT_IPTEXT, &host);
    text += host + ":" + std::to_string(server->queryPort.load()) + "\n";
  }
  if (!path || filewriter_Replace(path_ToNative(path), text, 0644) != 0) {
    // No system call has failed in this case, so errno is set to give the message a reason.
    if (!path) errno = EINVAL;
    ReportFileError(owner, "written", path);
    return -1;
  }
  return 0;
}

int folder_ReadImportFile(const char* path, std::vector<std::string>* lines, HWND owner) {
  const int fd = path ? path_OpenRegularFile(path_ToNative(path)) : -1;
  FILE* file = fd >= 0 ? fdopen(fd, "rb") : nullptr;
  if (!file) {
    // If fdopen fails, the descriptor is still ours to close; once it succeeds, fclose closes
    // both.
    if (fd >= 0) close(fd);
    if (!path) errno = EINVAL;
    ReportFileError(owner, "opened", path);
    return -1;
  }
  char piece[kImportPiece + 1];
  // fgets stops after 255 characters, so a longer line arrives as several, each stored on its own:
  // 600 characters give 255, 255 and 90. A line of exactly 255 leaves a lone LF for the next read,
  // which is stripped to nothing and skipped.
  while (std::fgets(piece, sizeof(piece), file)) {
    std::string line = piece;
    // One trailing control character goes: the LF, or a lone CR.
    if (!line.empty() && static_cast<unsigned char>(line.back()) < 0x20) line.pop_back();
    // The CR of a CR LF line.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) lines->push_back(line);
  }
  std::fclose(file);
  return 0;
}

// ---- the address worker -------------------------------------------------------------

namespace {

struct CAddressBatch {
  std::vector<std::string> lines;
  DWORD code = 0;
  FolderAddFunction add = nullptr;
};

// One thread works through the batches in order. m_lock guards all the members; the thread starts
// with the first batch and then sleeps between batches until Stop ends it.
class CAddressWorker {
 public:
  // Destroying a std::thread that is still joinable ends the program, so the worker is stopped
  // first.
  ~CAddressWorker() { Stop(); }
  void Queue(CAddressBatch batch) {
    std::lock_guard<std::mutex> guard(m_lock);
    // A batch that arrives while Stop is joining the thread is dropped.
    if (m_stopping) return;
    m_batches.push_back(std::move(batch));
    // Stop moves the thread out of the member, so the first batch after a stop starts a new one.
    if (!m_thread.joinable()) m_thread = std::thread(&CAddressWorker::Run, this);
    m_wake.notify_all();
  }
  void Wait() {
    std::unique_lock<std::mutex> guard(m_lock);
    // An empty queue is not enough: the last batch has left it while its lines are still being
    // added.
    m_idle.wait(guard, [this] { return m_batches.empty() && !m_busy; });
  }
  void Stop() {
    std::thread thread;
    {
      std::lock_guard<std::mutex> guard(m_lock);
      m_stopping = true;
      m_batches.clear();
      m_wake.notify_all();
      // Taken out under the lock but joined outside it. Run needs the lock to see m_stopping, so
      // joining while holding it would deadlock.
      thread = std::move(m_thread);
    }
    if (thread.joinable()) thread.join();
    std::lock_guard<std::mutex> guard(m_lock);
    // Reset after the join, so that the worker can be used again.
    m_stopping = false;
    m_idle.notify_all();
  }

 private:
  void Run() {
    std::unique_lock<std::mutex> guard(m_lock);
    for (;;) {
      m_wake.wait(guard, [this] { return m_stopping || !m_batches.empty(); });
      if (m_stopping) return;
      CAddressBatch batch = std::move(m_batches.front());
      m_batches.pop_front();
      // Set under the same lock as the pop, so Wait cannot find an empty queue and an idle worker
      // in between.
      m_busy = true;
      for (const std::string& line : batch.lines) {
        // Checked between lines: a stop lets the current address finish and drops the others.
        if (m_stopping) break;
        // The add function runs without the lock, so Queue and Stop need not wait for it to get
        // in, and it may queue addresses itself.
        guard.unlock();
        (batch.add ? batch.add : &srv_AddAddressToFolder)(line.c_str(), batch.code);
        guard.lock();
      }
      m_busy = false;
      if (m_batches.empty()) m_idle.notify_all();
    }
  }

  std::mutex m_lock;
  std::condition_variable m_wake;
  std::condition_variable m_idle;
  std::deque<CAddressBatch> m_batches;
  std::thread m_thread;
  bool m_busy = false;
  bool m_stopping = false;
};

CAddressWorker g_addressWorker;

}  // namespace

void folder_QueueAddresses(std::vector<std::string> lines, DWORD code, FolderAddFunction add) {
  if (lines.empty()) return;
  CAddressBatch batch;
  batch.lines = std::move(lines);
  batch.code = code;
  batch.add = add;
  g_addressWorker.Queue(std::move(batch));
}

// Must not be called from an add function: the batch running it keeps the worker busy, so the wait
// would never end.
void folder_WaitForAddresses() { g_addressWorker.Wait(); }

// Waits for the address in progress and discards what is queued. Must not be called from an add
// function either, as the thread would join itself.
void folder_StopAddressWorker() { g_addressWorker.Stop(); }
