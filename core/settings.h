#pragma once
// The settings store: typed values addressed by a group path and an id
// ("Settings\Network", "ConcurrentQueries"), kept in memory and written to
// Settings.xml by a saver thread once the last change is 5 s old.  Values that
// older versions kept in the registry are taken over on first read.
//
// Keys match without regard to case: the group loses every "Settings\",
// both parts are lower-cased and joined by a dot ("network.concurrentqueries").
// Any thread may call the getters and setters.
#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "platform/sync.h"
#include "platform/types.h"
#include "platform/waitgate.h"

enum {
  SETTINGS_TYPE_BOOL = 0,
  SETTINGS_TYPE_STRING = 1,
  SETTINGS_TYPE_DWORD = 2,
  SETTINGS_TYPE_INT = 3,
};

struct CSettingsEntry {
  int type = SETTINGS_TYPE_INT;
  std::string group;  // normalised: "Settings\" removed, lower-case
  std::string id;     // as the first writer passed it
  int boolValue = 0;
  DWORD dwordValue = 0;
  std::string stringValue;
  int intValue = 0;
};

// A window's placement as the window side reads and applies it: eleven
// 32-bit numbers, stored little-endian in this order (44 bytes).
struct WINDOWPLACEMENT {
  int32_t length = 44;
  int32_t flags = 0;
  int32_t showCmd = 0;
  int32_t minX = 0, minY = 0;  // minimised position
  int32_t maxX = 0, maxY = 0;  // maximised position
  int32_t normalLeft = 0, normalTop = 0, normalRight = 0, normalBottom = 0;
};
static_assert(sizeof(WINDOWPLACEMENT) == 44, "the stored placement record is 44 bytes");

enum { SW_SHOWNORMAL = 1, SW_SHOWMAXIMIZED = 3, SW_RESTORE = 9 };

class CSettingsFramework {
 public:
  CSettingsFramework();  // starts the saver thread
  ~CSettingsFramework();  // stops it; its last pass writes pending changes
  CSettingsFramework(const CSettingsFramework&) = delete;
  CSettingsFramework& operator=(const CSettingsFramework&) = delete;

  // Getters: the stored value of the getter's type; a value of another type
  // gives the default.  An absent value comes from the legacy registry key,
  // else the default, and is stored when storeDefault is 1.  The legacy
  // registry value is deleted by every getter.
  BOOL GetBool(const char* group, const char* id, int defaultValue, int storeDefault);
  DWORD GetDword(const char* group, const char* id, DWORD defaultValue, int storeDefault);
  int GetInt(const char* group, const char* id, int defaultValue, int storeDefault);
  // 1 when a stored or legacy string was copied to output; else 0 and output
  // receives defaultText (a null default leaves output as it was).
  int GetString(const char* group, const char* id, std::string* output, const char* defaultText, int storeDefault);

  // Setters never convert: a key holding another type keeps its value.
  void SetBool(const char* group, const char* id, int value);  // stores 0 or 1
  void SetDword(const char* group, const char* id, DWORD value);
  void SetInt(const char* group, const char* id, int value);
  void SetString(const char* group, const char* id, const char* text);
  void SetStringFromCString(const char* group, const char* id, const std::string* text);

  int Delete(const char* group, const char* id);  // 1 when it existed
  // Stored, or present under the legacy registry key; changes nothing.
  int Exists(const char* group, const char* id);

  // Stores the placement as Base64 text; null placement (no window):
  // nothing.  A maximised placement is kept with flags 0; any other is kept
  // with the show command SW_SHOWNORMAL.
  void SaveWindowPlacement(const char* group, const char* id, const WINDOWPLACEMENT* placement);
  // Fills placement with what the window should apply (show command
  // SW_RESTORE); *maximize (may be null) tells the caller to maximise the
  // window afterwards.  1 when a stored placement decoded to 44 bytes.
  int RestoreWindowPlacement(const char* group, const char* id, WINDOWPLACEMENT* placement, int* maximize);

  void SetPath(const char* path);
  // 1: load on a worker thread; anything else: load on the calling thread.
  void StartLoad(int onWorker);
  // The next save writes to newPath and the store keeps that path.
  void MoveTo(const char* newPath);

  int GetEntryCount();
  int GetEntryAt(int position, CSettingsEntry* out);

  // Writes the table now (the saver calls it); 0 on success, -1 when the
  // file could not be written, in which case the changes stay pending.
  int SaveFile();
  void LoadFile();

  // Blocks until the saver has taken its step after every change and clock
  // move (gate_WakeAll) so far: tests that drive the saver with their own
  // clock wait for this instead of sleeping.
  int WaitForSaver();

 private:
  void LockData();
  void UnlockData();
  void LockState();
  void UnlockState();
  CSettingsEntry* FindEntry(const std::string& key);
  void AddEntry(const std::string& key, CSettingsEntry* entry);
  void MarkModified();
  // The saver thread's own state between its steps.
  struct SaverState {
    int pending = 0;
    int backingOff = 0;
    uint32_t failedAt = 0;
  };
  int SaverStep(SaverState* state, uint32_t now, uint32_t* deadline);
  void SaverThread();

  int StoreLocked(const std::string& key, const char* group, const char* id, const CSettingsEntry& value,
                  int onlyWhenAbsent);
  void Store(const char* group, const char* id, const CSettingsEntry& value);
  using LegacyReader = CSettingsEntry (*)(const char* subkey, const char* name, const CSettingsEntry& fallback);
  CSettingsEntry GetValue(const char* group, const char* id, const CSettingsEntry& fallback, int storeDefault,
                          LegacyReader readLegacy);
  int FailSave(int tookRelocation, const std::string& target);

  // Guarded by the data lock.
  std::string m_path;
  std::vector<CSettingsEntry*> m_entries;
  std::unordered_map<std::string, CSettingsEntry*> m_keyMap;

  // Guarded by the state lock.
  int m_dirty = 0;
  int m_relocate = 0;
  std::string m_relocationPath;
  uint32_t m_lastChange = 0;  // timeGetTime() of the last change

  std::atomic<int> m_loaded{0};
  std::atomic<int> m_saverRunning{0};
  CWaitGate m_saverGate;  // woken by changes, the relocation and the load

  SyncHandle m_dataLock;
  SyncHandle m_stateLock;
  std::thread m_saver;
  std::thread m_loader;
  SyncHandle m_loaderLock;  // guards m_loader
  SyncHandle m_saveLock;    // one save at a time, so files are written in snapshot order
};

extern CSettingsFramework* g_pSettingsFramework;
