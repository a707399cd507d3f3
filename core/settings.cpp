/*
 * Keeps a table of typed settings in memory, fills it from an XML file and writes it back from a
 * background thread. Setters and getters reach entries through a lower-case "group.id" key; a
 * getter that finds no entry tries the legacy registry, then the caller's default. A real change
 * only marks the table dirty and wakes the saver, which writes a snapshot once changes have
 * paused, and not before the load has finished. The data lock guards the entries and the path, the
 * state lock guards the dirty and relocation flags, and the save lock lets one save run at a time.
 */
#include "core/settings.h"

#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/fileutil.h"
#include "core/registry.h"
#include "core/strutil.h"
#include "core/xml.h"
#include "platform/clock.h"
#include "platform/filewriter.h"
#include "platform/paths.h"

CSettingsFramework* g_pSettingsFramework = nullptr;

namespace {

// Both the pause after the last change before a save and the delay before a failed relocation is
// tried again.
constexpr int32_t kQuietPeriodMs = 5000;
// The 11 fields listed in PlacementField at 4 bytes each.
constexpr int kPlacementBytes = 44;
// Base64 turns 44 bytes into 60 characters, so an encoded placement fits with room to spare.
constexpr int kPlacementBuffer = 132;
// Legacy bool values that are absent read as this from the 4-byte reader.
constexpr int kLegacyAbsent = 9999;
// The file holds encoded passwords: it is for the user alone.
constexpr mode_t kSettingsFileMode = 0600;

const char* OrEmpty(const char* text) { return text ? text : ""; }

// Removes every "Settings\" (one left-to-right pass, case-sensitive), then
// lower-cases, so "Settings\Network" and "network" are one group.
std::string NormaliseGroup(const char* group) {
  static const char kPrefix[] = "Settings\\";
  const size_t prefixLength = sizeof(kPrefix) - 1;
  std::string text = OrEmpty(group);
  std::string result;
  size_t start = 0;
  // Text already copied is not searched again: "Settings\Settings\Net" ends as "net", but
  // "SettSettings\ings\X" ends as "settings\x", because the prefix formed by the removal is not
  // looked at.
  for (size_t found; (found = text.find(kPrefix, start)) != std::string::npos; start = found + prefixLength)
    result.append(text, start, found - start);
  result.append(text, start, std::string::npos);
  str_ToLower(result);
  return result;
}

// For example, group "Settings\Network" with id "Port" gives "network.port". Null arguments count
// as empty text.
std::string MakeKey(const char* group, const char* id) {
  std::string lowerId = OrEmpty(id);
  str_ToLower(lowerId);
  return NormaliseGroup(group) + "." + lowerId;
}

// Compares only the field that a's type selects, so the caller must first make sure that both
// types are equal, as StoreLocked does.
bool SameValue(const CSettingsEntry& a, const CSettingsEntry& b) {
  switch (a.type) {
    case SETTINGS_TYPE_BOOL: return a.boolValue == b.boolValue;
    case SETTINGS_TYPE_STRING: return a.stringValue == b.stringValue;
    case SETTINGS_TYPE_DWORD: return a.dwordValue == b.dwordValue;
    default: return a.intValue == b.intValue;
  }
}

// Type, group and id are left alone, so the target keeps its identity and only its value changes.
void CopyValue(CSettingsEntry* to, const CSettingsEntry& from) {
  to->boolValue = from.boolValue;
  to->dwordValue = from.dwordValue;
  to->stringValue = from.stringValue;
  to->intValue = from.intValue;
}

CSettingsEntry BoolValue(int value) {
  CSettingsEntry entry;
  entry.type = SETTINGS_TYPE_BOOL;
  // Reducing non-zero values to 1 matters later: SameValue compares the numbers directly and
  // ValueText writes TRUE only for exactly 1.
  entry.boolValue = value ? 1 : 0;
  return entry;
}

CSettingsEntry DwordValue(DWORD value) {
  CSettingsEntry entry;
  entry.type = SETTINGS_TYPE_DWORD;
  entry.dwordValue = value;
  return entry;
}

CSettingsEntry IntValue(int value) {
  CSettingsEntry entry;
  entry.type = SETTINGS_TYPE_INT;
  entry.intValue = value;
  return entry;
}

CSettingsEntry StringValue(const char* text) {
  CSettingsEntry entry;
  entry.type = SETTINGS_TYPE_STRING;
  entry.stringValue = OrEmpty(text);
  return entry;
}

// Takes its argument by value, so the caller's string stays unescaped.
std::string Escaped(std::string text) {
  xml_Escape(&text);
  return text;
}

std::string ValueText(const CSettingsEntry& entry, const char** typeName) {
  char number[16];
  switch (entry.type) {
    case SETTINGS_TYPE_BOOL:
      *typeName = "bool";
      return entry.boolValue == 1 ? "TRUE" : "FALSE";
    case SETTINGS_TYPE_STRING:
      // String values carry one escaping more than the other texts; readers
      // of the file rely on it.
      *typeName = "string";
      return Escaped(Escaped(entry.stringValue));
    case SETTINGS_TYPE_DWORD:
      *typeName = "dword";
      snprintf(number, sizeof(number), "%u", entry.dwordValue);
      return number;
    default:
      *typeName = "int";
      snprintf(number, sizeof(number), "%d", entry.intValue);
      return number;
  }
}

// Entries appear in table order, which is the order they were added, so an unchanged table always
// gives the same text.
std::string FormatFile(const std::vector<CSettingsEntry>& entries) {
  std::string text =
      "<?xml version=\"1.0\"?>\r\n"
      "<!DOCTYPE sorvenix-data>\r\n"
      "<sorvenix-data>\r\n"
      "\t<settings>\r\n";
  for (const CSettingsEntry& entry : entries) {
    const char* typeName = "int";
    std::string value = ValueText(entry, &typeName);
    text += "\t\t<setting group=\"" + Escaped(entry.group) + "\" id=\"" + Escaped(entry.id) + "\" type=\"" +
            typeName + "\">\r\n";
    text += "\t\t\t<value>" + value + "</value>\r\n";
    text += "\t\t</setting>\r\n";
  }
  text += "\t</settings>\r\n</sorvenix-data>\r\n";
  return text;
}

// A missing child and a child without a value both read as empty text, which LoadFile relies on to
// skip a setting without an id and to treat one without a type as an int.
std::string ChildText(CXmlNode* node, const char* name) {
  CXmlNode* child = xml_FindChild(node, name, nullptr);
  return child && child->value ? child->value : "";
}

// Writes the lowest byte first whatever the byte order of the machine: 3 becomes 03 00 00 00 and
// -1 becomes FF FF FF FF. The unsigned copy keeps the shifts well defined for negative values.
void PutLe32(BYTE* out, int32_t value) {
  uint32_t bits = static_cast<uint32_t>(value);
  for (int i = 0; i < 4; i++) out[i] = static_cast<BYTE>(bits >> (8 * i));
}

int32_t GetLe32(const BYTE* in) {
  uint32_t bits = 0;
  // Each byte is widened to unsigned before the shift; as a plain int, a top byte of 0x80 or more
  // would be shifted into the sign bit.
  for (int i = 0; i < 4; i++) bits |= static_cast<uint32_t>(in[i]) << (8 * i);
  return static_cast<int32_t>(bits);
}

// The index must be 0 to 10. The order of this list is the layout of saved placements, so
// reordering it would make existing ones restore into the wrong fields.
int32_t* PlacementField(WINDOWPLACEMENT* placement, int index) {
  int32_t* fields[] = {&placement->length,     &placement->flags,     &placement->showCmd,
                       &placement->minX,       &placement->minY,      &placement->maxX,
                       &placement->maxY,       &placement->normalLeft, &placement->normalTop,
                       &placement->normalRight, &placement->normalBottom};
  return fields[index];
}

}  // namespace

CSettingsFramework::CSettingsFramework()
    : m_dataLock(sync_CreateMutex()),
      m_stateLock(sync_CreateMutex()),
      m_loaderLock(sync_CreateMutex()),
      m_saveLock(sync_CreateMutex()) {
  // Started in the body, after the initialisers have created the locks that the saver takes at
  // once.
  m_saver = std::thread(&CSettingsFramework::SaverThread, this);
}

CSettingsFramework::~CSettingsFramework() {
  {
    SyncGuard guard(m_loaderLock);
    // The load must end before the saver is stopped: the saver's last save is skipped while
    // m_loaded is 0, and changes still pending would be lost.
    if (m_loader.joinable()) m_loader.join();
  }
  m_saverGate.SetStopped(1);
  // The saver may write the file one last time before it ends, so the entries and locks are
  // released only after this join.
  if (m_saver.joinable()) m_saver.join();
  LockData();
  m_keyMap.clear();
  for (CSettingsEntry* entry : m_entries) delete entry;
  m_entries.clear();
  UnlockData();
  sync_CloseHandle(m_saveLock);
  sync_CloseHandle(m_loaderLock);
  sync_CloseHandle(m_stateLock);
  sync_CloseHandle(m_dataLock);
}

void CSettingsFramework::LockData() { sync_Lock(m_dataLock); }
void CSettingsFramework::UnlockData() { sync_Unlock(m_dataLock); }
void CSettingsFramework::LockState() { sync_Lock(m_stateLock); }
void CSettingsFramework::UnlockState() { sync_Unlock(m_stateLock); }

// The caller holds the data lock, and the pointer is good only while it does, because Delete frees
// entries under that lock.
CSettingsEntry* CSettingsFramework::FindEntry(const std::string& key) {
  auto found = m_keyMap.find(key);
  return found == m_keyMap.end() ? nullptr : found->second;
}

// The table takes ownership of the entry. The key must not be in use yet, or the older entry would
// stay in the list and be saved but no longer be found by key; both callers look the key up first.
void CSettingsFramework::AddEntry(const std::string& key, CSettingsEntry* entry) {
  m_entries.push_back(entry);
  m_keyMap[key] = entry;
}

void CSettingsFramework::MarkModified() {
  LockState();
  m_dirty = 1;
  // Each change restarts the quiet period, so a burst of changes ends in one write rather than one
  // for each.
  m_lastChange = timeGetTime();
  UnlockState();
  m_saverGate.Wake();
}

// Caller holds the data lock.  Returns 1 when the table changed.
int CSettingsFramework::StoreLocked(const std::string& key, const char* group, const char* id,
                                    const CSettingsEntry& value, int onlyWhenAbsent) {
  CSettingsEntry* entry = FindEntry(key);
  if (entry) {
    // The first store fixes an entry's type: a later set of another type changes nothing. An equal
    // value also returns 0, so setting the same value again causes no save.
    if (onlyWhenAbsent || entry->type != value.type || SameValue(*entry, value)) return 0;
    CopyValue(entry, value);
    return 1;
  }
  entry = new CSettingsEntry(value);
  entry->group = NormaliseGroup(group);
  // The id keeps the caller's spelling for the file; only the key is lower-cased.
  entry->id = OrEmpty(id);
  AddEntry(key, entry);
  return 1;
}

void CSettingsFramework::Store(const char* group, const char* id, const CSettingsEntry& value) {
  std::string key = MakeKey(group, id);
  LockData();
  int changed = StoreLocked(key, group, id, value, 0);
  UnlockData();
  // Called after the data lock is released, so the state lock is not taken inside it.
  if (changed) MarkModified();
}

void CSettingsFramework::SetBool(const char* group, const char* id, int value) { Store(group, id, BoolValue(value)); }
void CSettingsFramework::SetDword(const char* group, const char* id, DWORD value) {
  Store(group, id, DwordValue(value));
}
void CSettingsFramework::SetInt(const char* group, const char* id, int value) { Store(group, id, IntValue(value)); }
void CSettingsFramework::SetString(const char* group, const char* id, const char* text) {
  Store(group, id, StringValue(text));
}

// Null text leaves the setting as it is, whereas SetString with null stores empty text.
void CSettingsFramework::SetStringFromCString(const char* group, const char* id, const std::string* text) {
  if (text) SetString(group, id, text->c_str());
}

// The scalar getters: look up under the data lock and return the stored
// value when it has the fallback's type, the fallback when the key holds
// another type; when the key is absent, what readLegacy makes of the legacy
// registry value (or the default), stored with the flag 1 unless another
// thread stored the key meanwhile.  The legacy value is deleted in every case
// so it is never taken over twice.
CSettingsEntry CSettingsFramework::GetValue(const char* group, const char* id, const CSettingsEntry& fallback,
                                            int storeDefault, LegacyReader readLegacy) {
  std::string key = MakeKey(group, id);
  // The legacy registry is asked with the group as the caller wrote it, since normalising would
  // strip the "Settings\" part and change its case.
  const char* subkey = OrEmpty(group);
  const char* name = OrEmpty(id);
  CSettingsEntry result = fallback;
  int changed = 0;
  LockData();
  CSettingsEntry* entry = FindEntry(key);
  if (entry) {
    if (entry->type == fallback.type) CopyValue(&result, *entry);
  } else {
    result = readLegacy(subkey, name, fallback);
    // a bool is stored as 0 or 1 whatever default the caller passed
    const CSettingsEntry stored = result.type == SETTINGS_TYPE_BOOL ? BoolValue(result.boolValue) : result;
    if (storeDefault == 1) changed = StoreLocked(key, group, id, stored, 1);
  }
  UnlockData();
  reg_DeleteValue(subkey, name, 0);
  if (changed) MarkModified();
  return result;
}

BOOL CSettingsFramework::GetBool(const char* group, const char* id, int defaultValue, int storeDefault) {
  // Legacy bools were kept as text, or as 4 bytes where kLegacyAbsent means none.
  auto legacy = [](const char* subkey, const char* name, const CSettingsEntry& fallback) {
    // A text value of 3 gives 1 and a text value of 0 gives 0. When the text reader yields -1 the
    // 4-byte value is tried, and kLegacyAbsent or a negative number there leads to the fallback.
    int value = reg_ReadIntString(subkey, name, -1);
    if (value == -1) value = reg_ReadDword(subkey, name, kLegacyAbsent);
    if (value == kLegacyAbsent || value < 0) return fallback;
    return BoolValue(value > 0 ? 1 : 0);
  };
  CSettingsEntry fallback = BoolValue(0);
  // Assigned directly rather than through BoolValue, so the caller gets its default back
  // unchanged: with a default of -1 an absent key returns -1, although the table then stores 1 if
  // storeDefault is 1.
  fallback.boolValue = defaultValue;
  return GetValue(group, id, fallback, storeDefault, legacy).boolValue;
}

DWORD CSettingsFramework::GetDword(const char* group, const char* id, DWORD defaultValue, int storeDefault) {
  auto legacy = [](const char* subkey, const char* name, const CSettingsEntry& fallback) {
    // The casts to int and back keep all 32 bits, so a default such as 0xFFFFFFFF survives the
    // signed reader.
    return DwordValue(static_cast<DWORD>(reg_ReadDword(subkey, name, static_cast<int>(fallback.dwordValue))));
  };
  return GetValue(group, id, DwordValue(defaultValue), storeDefault, legacy).dwordValue;
}

int CSettingsFramework::GetInt(const char* group, const char* id, int defaultValue, int storeDefault) {
  auto legacy = [](const char* subkey, const char* name, const CSettingsEntry& fallback) {
    return IntValue(reg_ReadIntString(subkey, name, fallback.intValue));
  };
  return GetValue(group, id, IntValue(defaultValue), storeDefault, legacy).intValue;
}

// Returns 1 only when the text came from the table or the legacy registry, 0 when it is the
// default. An entry of another type yields the default and is not replaced.
int CSettingsFramework::GetString(const char* group, const char* id, std::string* output, const char* defaultText,
                                  int storeDefault) {
  std::string key = MakeKey(group, id);
  const char* subkey = OrEmpty(group);
  const char* name = OrEmpty(id);
  // Starts from the caller's text, so with no value found and a null default *output keeps its
  // content; with storeDefault 1 and no entry, that content is what gets stored.
  std::string text = output ? *output : std::string();
  int result = 0;
  int changed = 0;
  LockData();
  CSettingsEntry* entry = FindEntry(key);
  if (entry && entry->type == SETTINGS_TYPE_STRING) {
    text = entry->stringValue;
    result = 1;
  } else if (!entry) {
    char* legacy = reg_ReadString(subkey, name, nullptr);
    if (legacy) {
      text = legacy;
      result = 1;
      free(legacy);
    }
  }
  if (!result && defaultText) text = defaultText;
  if (!entry && storeDefault == 1) changed = StoreLocked(key, group, id, StringValue(text.c_str()), 1);
  UnlockData();
  if (output) *output = text;
  reg_DeleteValue(subkey, name, 0);
  if (changed) MarkModified();
  return result;
}

int CSettingsFramework::Delete(const char* group, const char* id) {
  if (!id) return 0;
  std::string key = MakeKey(group, id);
  int existed = 0;
  LockData();
  auto found = m_keyMap.find(key);
  if (found != m_keyMap.end()) {
    CSettingsEntry* entry = found->second;
    m_keyMap.erase(found);
    // The map gives the entry but not its place in the list, hence the search. Erasing moves later
    // entries down by one, so positions passed to GetEntryAt shift after a delete.
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
      if (*it != entry) continue;
      m_entries.erase(it);
      break;
    }
    delete entry;
    existed = 1;
  }
  UnlockData();
  if (existed) MarkModified();
  return existed;
}

int CSettingsFramework::Exists(const char* group, const char* id) {
  std::string key = MakeKey(group, id);
  LockData();
  int exists = FindEntry(key) ? 1 : 0;
  UnlockData();
  if (exists) return 1;
  // A value still waiting in the legacy registry counts as existing. It is only read here; a
  // getter is what takes it over and deletes it.
  char* legacy = reg_ReadString(OrEmpty(group), OrEmpty(id), nullptr);
  if (!legacy) return 0;
  free(legacy);
  return 1;
}

void CSettingsFramework::SaveWindowPlacement(const char* group, const char* id, const WINDOWPLACEMENT* placement) {
  if (!placement) return;
  // The adjustments are made on a copy, so the caller's placement stays as it was.
  WINDOWPLACEMENT stored = *placement;
  // A maximised window keeps its maximised state but not the "restore to
  // maximised" flag; any other state is restored as a normal window.
  if (stored.showCmd == SW_SHOWMAXIMIZED)
    stored.flags = 0;
  else
    stored.showCmd = SW_SHOWNORMAL;
  BYTE bytes[kPlacementBytes];
  for (int i = 0; i < 11; i++) PutLe32(bytes + 4 * i, *PlacementField(&stored, i));
  // One byte longer than the size given to the encoder, so the terminator fits even at the full
  // 132 characters.
  char text[kPlacementBuffer + 1] = {};
  int size = kPlacementBuffer;
  int length = util_Base64Encode(bytes, kPlacementBytes, text, &size);
  // A failed encoding leaves the previously stored placement in place.
  if (length <= 0 || length > kPlacementBuffer) return;
  text[length] = 0;
  Store(group, id, StringValue(text));
}

// Returns 0 with both outputs untouched when the key is absent, holds another type or does not
// decode to exactly 44 bytes. The legacy registry is not asked.
int CSettingsFramework::RestoreWindowPlacement(const char* group, const char* id, WINDOWPLACEMENT* placement,
                                               int* maximize) {
  if (!placement) return 0;
  std::string key = MakeKey(group, id);
  std::string text;
  LockData();
  CSettingsEntry* entry = FindEntry(key);
  int found = entry && entry->type == SETTINGS_TYPE_STRING;
  if (found) text = entry->stringValue;
  UnlockData();
  if (!found) return 0;
  BYTE bytes[kPlacementBuffer];
  if (util_Base64Decode(text.c_str(), bytes, kPlacementBuffer) != kPlacementBytes) return 0;
  WINDOWPLACEMENT decoded;
  for (int i = 0; i < 11; i++) *PlacementField(&decoded, i) = GetLe32(bytes + 4 * i);
  int maximized = decoded.showCmd == SW_SHOWMAXIMIZED;
  if (maximized) decoded.flags = 0;
  // The show command always becomes a plain restore; a saved maximised state is reported through
  // *maximize instead, so the caller has to apply it.
  decoded.showCmd = SW_RESTORE;
  *placement = decoded;
  if (maximize) *maximize = maximized;
  return 1;
}

void CSettingsFramework::SetPath(const char* path) {
  if (!path) return;
  LockData();
  m_path = path;
  UnlockData();
}

void CSettingsFramework::StartLoad(int onWorker) {
  if (onWorker != 1) {
    LoadFile();
    return;
  }
  SyncGuard guard(m_loaderLock);
  // Assigning to a thread object that is still joinable ends the program, so an earlier load is
  // waited for first. LoadFile does not take the loader lock, so waiting while holding it cannot
  // deadlock.
  if (m_loader.joinable()) m_loader.join();
  m_loader = std::thread(&CSettingsFramework::LoadFile, this);
}

// Only records the request: the saver writes the file at the new path, and SaveFile switches
// m_path after that succeeds. A second call before the saver picks up the first replaces it.
void CSettingsFramework::MoveTo(const char* newPath) {
  if (!newPath) return;
  LockState();
  m_relocationPath = newPath;
  m_relocate = 1;
  UnlockState();
  m_saverGate.Wake();
}

int CSettingsFramework::GetEntryCount() {
  LockData();
  int count = static_cast<int>(m_entries.size());
  UnlockData();
  return count;
}

int CSettingsFramework::GetEntryAt(int position, CSettingsEntry* out) {
  LockData();
  int ok = position >= 0 && position < static_cast<int>(m_entries.size());
  // Hands out a copy, because the entry itself may be changed or freed once the lock is released.
  // A null out just tests the position.
  if (ok && out) *out = *m_entries[static_cast<size_t>(position)];
  UnlockData();
  return ok;
}

void CSettingsFramework::LoadFile() {
  // Held for the whole load, so other threads see the table either before the load or complete,
  // not half filled.
  LockData();
  CXmlDocument* document = xml_LoadFile(path_ToNative(m_path).c_str(), 0);
  CXmlNode* root = document ? xml_FindTopNode(document, "sorvenix-data") : nullptr;
  CXmlNode* settings = root ? xml_FindChild(root, "settings", nullptr) : nullptr;
  int position = -1;
  while (CXmlNode* node = settings ? xml_FindChild(settings, "setting", &position) : nullptr) {
    std::string group = ChildText(node, "group");
    std::string id = ChildText(node, "id");
    std::string value = ChildText(node, "value");
    std::string type = ChildText(node, "type");
    xml_Unescape(&group);
    xml_Unescape(&id);
    xml_Unescape(&value);
    if (id.empty()) continue;
    // StoreLocked has already stripped "Settings\" from the groups it stores, so for those
    // lower-casing alone gives the same key as MakeKey.
    std::string key = group + "." + id;
    str_ToLower(key);
    // An entry that is already present is overwritten in place, type included: the file wins over
    // values stored before the load, and the last of several duplicates in the file wins.
    CSettingsEntry* entry = FindEntry(key);
    int added = !entry;
    if (added) entry = new CSettingsEntry;
    // Cleared first so that a number that cannot be parsed reads as 0 instead of keeping an
    // earlier value.
    entry->boolValue = 0;
    entry->dwordValue = 0;
    entry->intValue = 0;
    if (strcasecmp(type.c_str(), "bool") == 0) {
      entry->type = SETTINGS_TYPE_BOOL;
      entry->boolValue = strcasecmp(value.c_str(), "TRUE") == 0 ? 1 : 0;
    } else if (strcasecmp(type.c_str(), "string") == 0) {
      entry->type = SETTINGS_TYPE_STRING;
      // ValueText escapes strings twice, so one layer is still left after the common unescape
      // above.
      xml_Unescape(&value);
      entry->stringValue = value;
    } else if (strcasecmp(type.c_str(), "dword") == 0) {
      entry->type = SETTINGS_TYPE_DWORD;
      sscanf(value.c_str(), "%u", &entry->dwordValue);
    } else {
      entry->type = SETTINGS_TYPE_INT;
      sscanf(value.c_str(), "%d", &entry->intValue);
    }
    entry->group = group;
    entry->id = id;
    if (added) AddEntry(key, entry);
  }
  delete document;
  // Set even when there was no usable file; otherwise the saver would hold back forever and a
  // first settings file could not be written.
  m_loaded.store(1);
  UnlockData();
  // Changes made before the load finished may already be due, and the saver could be waiting
  // without a deadline.
  m_saverGate.Wake();
}

// After a failed write the changes stay pending: they are written by a later
// save (5 s on, or at exit), and a relocation that did not happen is asked
// for again unless a newer one came in meanwhile.
int CSettingsFramework::FailSave(int tookRelocation, const std::string& target) {
  LockState();
  // The saver clears the flag before it calls SaveFile, so a failed save has to set it again.
  m_dirty = 1;
  m_lastChange = timeGetTime();
  if (tookRelocation && !m_relocate) {
    m_relocate = 1;
    m_relocationPath = target;
  }
  UnlockState();
  return -1;
}

int CSettingsFramework::SaveFile() {
  SyncGuard saving(m_saveLock);
  LockState();
  int relocate = m_relocate;
  std::string relocationPath = m_relocationPath;
  // The request is taken and cleared in one hold of the lock, so a MoveTo that arrives during the
  // write counts as a new request.
  m_relocate = 0;
  m_relocationPath.clear();
  UnlockState();

  // One snapshot of the whole table: copying entry by entry while another
  // thread deletes could skip an entry that moved up past the cursor.
  std::vector<CSettingsEntry> snapshot;
  LockData();
  std::string target = relocate ? relocationPath : m_path;
  snapshot.reserve(m_entries.size());
  // Entries are copied by value, so formatting and disk access run without the data lock and do
  // not hold up getters and setters.
  for (const CSettingsEntry* entry : m_entries) snapshot.push_back(*entry);
  UnlockData();

  if (target.empty() || filewriter_Replace(path_ToNative(target), FormatFile(snapshot), kSettingsFileMode) != 0)
    return FailSave(relocate, relocationPath);
  // The path changes only after the new file is written; when the write fails, m_path still names
  // the old place.
  if (relocate) SetPath(relocationPath.c_str());
  return 0;
}

// One step of the saver at `now`: writes what is due.  Returns 1 with the
// time of the next step in *deadline, or 0 when only a change or the load can
// make the next step due (they wake the saver).
int CSettingsFramework::SaverStep(SaverState* state, uint32_t now, uint32_t* deadline) {
  LockState();
  // The check below works across the 32-bit clock's wrap: with a last change at 0xFFFFF000 and now
  // at 0x400 the difference is 0x1400, or 5120 ms, so the save is due.
  int relocate = m_relocate;
  // Signed difference: a clock that went back never qualifies.
  if (m_dirty && static_cast<int32_t>(now - m_lastChange) >= kQuietPeriodMs) {
    // Cleared before the write, so a change made while SaveFile runs sets it again and gets a save
    // of its own.
    m_dirty = 0;
    // Remembers a due save across steps while the load is still running.
    state->pending = 1;
  }
  UnlockState();
  // A relocation that just failed is retried with the next quiet period,
  // not on every step.
  if (state->backingOff && static_cast<int32_t>(now - state->failedAt) < kQuietPeriodMs) relocate = 0;
  // Saving before the load is done would replace the user's file with only the few values stored
  // so far.
  if ((state->pending || relocate) && m_loaded.load()) {
    state->backingOff = SaveFile() != 0;
    if (state->backingOff) state->failedAt = timeGetTime();
    // Cleared after a failure too, because FailSave has marked the table dirty again and that
    // leads to the next attempt.
    state->pending = 0;
  }
  // Read afresh, since a setter, MoveTo or FailSave may have changed the state during the save.
  LockState();
  const int dirty = m_dirty;
  const uint32_t quietEnd = m_lastChange + kQuietPeriodMs;
  relocate = m_relocate;
  UnlockState();
  if (dirty) {
    *deadline = quietEnd;
    return 1;
  }
  // Without a recent failure no deadline is needed: a relocation still open here is waiting for
  // the load or arrived during this step, and both wake the saver.
  if (relocate && state->backingOff) {
    *deadline = state->failedAt + kQuietPeriodMs;
    return 1;
  }
  return 0;
}

void CSettingsFramework::SaverThread() {
  m_saverRunning.store(1);
  SaverState state;
  while (!m_saverGate.IsStopped()) {
    uint32_t deadline = 0;
    if (SaverStep(&state, timeGetTime(), &deadline))
      m_saverGate.WaitUntil(deadline);
    else
      m_saverGate.Wait();
  }
  // A save that came due before the load finished may still be open from the loop.
  int pending = state.pending;
  LockState();
  // On stopping, changes are written without waiting for the quiet period, and a relocation that
  // was backing off gets one more try.
  if (m_dirty || m_relocate) {
    m_dirty = 0;
    pending = 1;
  }
  UnlockState();
  if (pending && m_loaded.load()) SaveFile();
  m_saverRunning.store(0);
}

int CSettingsFramework::WaitForSaver() { return m_saverGate.WaitUntilSettled(); }
