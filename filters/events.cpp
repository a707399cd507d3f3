/*
 * Keeps two sets of events, the user's and the default one, each mapping a trigger code to an
 * entry with a description and a list of actions, and plays the user set's sounds when a trigger
 * fires. Load parses a file into a set and needs the paths set first; Save writes the user set
 * back as XML. The manager's lock is taken before an entry's, never the other way round. Neither
 * lock is recursive, so code that already holds the manager's lock calls helpers that expect it
 * held, not the public methods that take it.
 */
#include "filters/events.h"

#include <new>

#include "core/fileutil.h"
#include "core/strutil.h"
#include "core/xml.h"
#include "platform/filewriter.h"
#include "platform/paths.h"
#include "platform/sound.h"

namespace {

struct TriggerName {
  int code;
  const char* name;
};

// Both directions of the lookup walk this table, so codes and names must each stay unique. Code 0
// must stay free, because event_TriggerFromName returns it for an unknown name. Files store the
// names, so a renamed trigger no longer matches files already saved.
const TriggerName kTriggers[] = {
    {1, "APPLICATION_STARTUP"},
    {2, "APPLICATION_SHUTDOWN"},
    {3, "APPLICATION_PAUSED"},
    {4, "APPLICATION_RESUMED"},
    {100, "FRIEND_LOGON"},
    {101, "FRIEND_LOGOFF"},
    {200, "SERVER_CONNECT"},
    {201, "SERVER_DISCONNECT"},
    {202, "SERVER_CONNECT_ERROR_FULLSERVER"},
    {250, "SERVER_CRITERIA_NOLONGERFULL"},
    {251, "SERVER_CRITERIA_HASENOUGHPLAYERS"},
    {252, "SERVER_CRITERIA_ISRUNNINGMAP"},
    {300, "GET_SERVERLIST_STARTED"},
    {301, "GET_SERVERLIST_COMPLETED"},
    {302, "GET_SERVERLIST_ABORTED"},
    {400, "REFRESH_STARTED"},
    {401, "REFRESH_COMPLETED"},
    {402, "REFRESH_ABORTED"},
    {500, "PING_STARTED"},
    {501, "PING_COMPLETED"},
    {502, "PING_ABORTED"},
    {600, "FOUND_LANSERVER"},
};

const char kPlaySound[] = "PLAY_SOUND";
const char kInstallFolderToken[] = "[$application_startin]";
// Relative to the install folder: Load joins the two and turns the result into a native path.
const char kDefaultFile[] = "Configuration Files\\Default\\Events.xml";

// Description and data may hold any character of a path or a sentence.
std::string Escaped(const std::string& text) {
  // A single pass keeps the "&" of an inserted reference from being escaped again: "a<b&c" becomes
  // "a&lt;b&amp;c". Quotes stay as they are because the result goes between tags, not into an
  // attribute.
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      default: out += c;
    }
  }
  return out;
}

// Older files hold their texts raw: only references are turned back, so a
// "&" that begins none reads as written.
std::string ChildText(CXmlNode* node, const char* name, bool* present = nullptr) {
  // A missing child and an empty one both give "", so a caller that must tell them apart passes
  // present.
  CXmlNode* child = xml_FindChild(node, name, nullptr);
  if (present) *present = child != nullptr;
  std::string text = (child && child->value) ? child->value : "";
  xml_Unescape(&text);
  return text;
}

// The search goes on behind the inserted text, so it ends even when "to" contains "from". "from"
// must not be empty, since an empty string is found at every position.
void ReplaceAll(std::string* text, const std::string& from, const std::string& to) {
  for (size_t at = text->find(from); at != std::string::npos; at = text->find(from, at + to.size()))
    text->replace(at, from.size(), to);
}

// The format's line feeds are written as CR LF.
void Line(std::string* out, const std::string& text) {
  *out += text;
  *out += "\r\n";
}

}  // namespace

int event_TriggerFromName(const char* name) {
  if (!name) return 0;
  for (const TriggerName& t : kTriggers)
    if (str_Equal(name, t.name, 0)) return t.code;
  return 0;
}

void event_TriggerToName(int trigger, std::string* name) {
  if (!name) return;
  for (const TriggerName& t : kTriggers)
    if (t.code == trigger) *name = t.name;
}

// Any other name, null included, gives EVENT_ACTION_NONE. LoadFile still keeps such an action in
// its entry, and FireEvent passes over it.
int event_ActionTypeFromName(const char* name) {
  return (name && str_Equal(name, kPlaySound, 0)) ? EVENT_ACTION_PLAY_SOUND : EVENT_ACTION_NONE;
}

void event_ActionTypeToName(int type, std::string* name) {
  if (name && type == EVENT_ACTION_PLAY_SOUND) *name = kPlaySound;
}

// ---- CEventEntry ----------------------------------------------------------------------------

void CEventEntry::SetTrigger(int trigger) {
  std::lock_guard<std::mutex> guard(m_lock);
  m_trigger = trigger;
}

int CEventEntry::GetTrigger() const {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_trigger;
}

void CEventEntry::SetDescription(const char* description) {
  std::lock_guard<std::mutex> guard(m_lock);
  m_description = description ? description : "";
}

void CEventEntry::GetDescription(std::string* out) const {
  std::lock_guard<std::mutex> guard(m_lock);
  if (out) *out = m_description;
}

int CEventEntry::GetActionCount() const {
  std::lock_guard<std::mutex> guard(m_lock);
  return static_cast<int>(m_actions.size());
}

// Returned by value, so the caller's action stays usable when another thread removes the original.
CEventAction CEventEntry::GetAction(int index) const {
  std::lock_guard<std::mutex> guard(m_lock);
  if (index < 0 || index >= static_cast<int>(m_actions.size())) return CEventAction();
  return m_actions[static_cast<size_t>(index)];
}

void CEventEntry::AppendAction(const CEventAction& action) {
  std::lock_guard<std::mutex> guard(m_lock);
  m_actions.push_back(action);
}

// Builds the action first and leaves the locking to AppendAction; taking m_lock here too would
// lock the same mutex twice.
void CEventEntry::AddAction(int type, const char* data) {
  CEventAction action;
  action.SetType(type);
  action.SetData(data);
  AppendAction(action);
}

void CEventEntry::RemoveAction(int index) {
  std::lock_guard<std::mutex> guard(m_lock);
  if (index >= 0 && index < static_cast<int>(m_actions.size())) m_actions.erase(m_actions.begin() + index);
}

// Callers loop over this copy, so actions added or removed meanwhile do not disturb them and the
// entry is not locked while they work.
std::vector<CEventAction> CEventEntry::CopyActions() const {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_actions;
}

// ---- CEventsManager -----------------------------------------------------------------------

void CEventsManager::SetFilePath(const char* path) {
  if (!path) return;
  // Makes the folders before each separator: those of the file.
  util_CreateFolderPath(path);
  // Taken only once the folders exist, so that the disk work does not hold up threads that need
  // the sets.
  std::lock_guard<std::mutex> guard(m_lock);
  m_filePath = path;
}

void CEventsManager::GetFilePath(std::string* out) const {
  std::lock_guard<std::mutex> guard(m_lock);
  if (out) *out = m_filePath;
}

void CEventsManager::SetInstallFolder(const char* folder) {
  std::lock_guard<std::mutex> guard(m_lock);
  m_installFolder = folder ? folder : "";
  // Data continues with its own separator after the token, so "C:\App\" is kept as "C:\App". The
  // size test leaves a lone "/" standing, as the root would otherwise become an empty path.
  while (m_installFolder.size() > 1 && (m_installFolder.back() == '/' || m_installFolder.back() == '\\'))
    m_installFolder.pop_back();
}

// The pointer remains owned by the set. It stays valid as long as the manager, because entries are
// never removed and a growing vector moves only the unique_ptrs, not the entries.
CEventEntry* CEventsManager::FindEvent(int trigger, int set) {
  std::lock_guard<std::mutex> guard(m_lock);
  auto found = SetOf(set).byTrigger.find(trigger);
  return found == SetOf(set).byTrigger.end() ? nullptr : found->second;
}

int CEventsManager::InsertEvent(CEventEntry* entry, int set) {
  // Ownership is taken before any test, so every early return deletes the entry.
  std::unique_ptr<CEventEntry> owned(entry);
  if (!entry) return 0;
  std::lock_guard<std::mutex> guard(m_lock);
  Set& s = SetOf(set);
  // emplace changes nothing when the trigger is already present. The map is tried first so that a
  // refused entry never gets into the list.
  if (!s.byTrigger.emplace(entry->GetTrigger(), entry).second) return 0;
  s.entries.push_back(std::move(owned));
  return 1;
}

// The caller must hold m_lock. The map has only a bare pointer to what the vector owns, so both
// are filled together, and that pointer is taken before the move empties the unique_ptr. Returns
// null for a trigger the set already has.
CEventEntry* CEventsManager::AddEventLocked(int trigger, const char* description, Set& set) {
  if (set.byTrigger.count(trigger)) return nullptr;
  auto entry = std::make_unique<CEventEntry>();
  entry->SetTrigger(trigger);
  entry->SetDescription(description);
  CEventEntry* added = entry.get();
  set.byTrigger.emplace(trigger, added);
  set.entries.push_back(std::move(entry));
  return added;
}

CEventEntry* CEventsManager::AddEvent(int trigger, const char* description, int set) {
  std::lock_guard<std::mutex> guard(m_lock);
  return AddEventLocked(trigger, description, SetOf(set));
}

// There is no early exit: with several actions of the type, the data of the last one is returned.
// Without a match, out keeps its text.
int CEventsManager::GetDefaultActionData(int trigger, int type, std::string* out) {
  CEventEntry* entry = FindEvent(trigger, EVENTS_DEFAULT_SET);
  if (!entry) return 0;
  int found = 0;
  for (const CEventAction& action : entry->CopyActions()) {
    if (action.GetType() != type) continue;
    if (out) *out = action.Data();
    found = 1;
  }
  return found;
}

int CEventsManager::GetEntryCount(int set) {
  std::lock_guard<std::mutex> guard(m_lock);
  return static_cast<int>(SetOf(set).entries.size());
}

CEventEntry* CEventsManager::GetEntry(int index, int set) {
  std::lock_guard<std::mutex> guard(m_lock);
  const auto& entries = SetOf(set).entries;
  return (index >= 0 && index < static_cast<int>(entries.size())) ? entries[static_cast<size_t>(index)].get()
                                                                 : nullptr;
}

void CEventsManager::Load(int set) {
  // The paths are copied in a short locked block because LoadFile takes the same lock itself.
  std::string userFile, installFolder;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    userFile = m_filePath;
    installFolder = m_installFolder;
  }
  const std::string defaultFile = path_ToNative(path_Join(installFolder, kDefaultFile));
  // A user file that parses counts even when it lists no events, so a user who removed every sound
  // does not get the defaults back. Otherwise the default file's events become the user set, and
  // the next successful Save writes them to the user's file.
  if (set == EVENTS_DEFAULT_SET) {
    LoadFile(defaultFile, EVENTS_DEFAULT_SET);
  } else if (userFile.empty() || !LoadFile(path_ToNative(userFile), EVENTS_USER_SET)) {
    LoadFile(defaultFile, EVENTS_USER_SET);
  }
}

// 1 when the file was read and parsed (even when it lists no events).
int CEventsManager::LoadFile(const std::string& nativePath, int set) {
  CXmlDocument* document = xml_LoadFile(nativePath.c_str(), 0);
  if (!document) return 0;
  // The file is read and parsed by now, so FireEvent on another thread waits only while the set is
  // filled.
  std::lock_guard<std::mutex> guard(m_lock);
  Set& target = SetOf(set);
  CXmlNode* events = xml_FindChild(xml_FindTopNode(document, "sorvenix-data"), "events", nullptr);
  // The search starts before the first child, and each call moves the position on to its match.
  int position = -1;
  while (CXmlNode* node = xml_FindChild(events, "event", &position)) {
    const int trigger = event_TriggerFromName(ChildText(node, "trigger").c_str());
    // An event whose trigger is already in the set adds to that entry: two events with one action
    // each give one entry with two. Nothing is cleared first, so loading a file into the same set
    // twice doubles its actions.
    auto found = target.byTrigger.find(trigger);
    CEventEntry* entry = found != target.byTrigger.end() ? found->second : AddEventLocked(trigger, "", target);
    if (!entry) continue;
    bool hasDescription = false;
    const std::string description = ChildText(node, "description", &hasDescription);
    // An event without a description leaves the one an earlier event gave the entry.
    if (hasDescription) entry->SetDescription(description.c_str());
    CXmlNode* actions = xml_FindChild(node, "actions", nullptr);
    int actionPosition = -1;
    while (CXmlNode* actionNode = xml_FindChild(actions, "action", &actionPosition)) {
      CEventAction action;
      action.SetType(event_ActionTypeFromName(ChildText(actionNode, "type").c_str()));
      bool hasData = false;
      std::string data = ChildText(actionNode, "data", &hasData);
      if (hasData) {
        // With the install folder "C:\App", "[$application_startin]\a.wav" becomes "C:\App\a.wav".
        // The expanded path is what is stored, so Save writes it in place of the token and a later
        // SetInstallFolder does not change it.
        ReplaceAll(&data, kInstallFolderToken, m_installFolder);
        action.SetData(data.c_str());
      }
      entry->AppendAction(action);
    }
  }
  delete document;
  return 1;
}

// Reads m_user without locking, so the caller must hold m_lock, as Save does. Events come out in
// the order they were added.
std::string CEventsManager::FormatUserSet() {
  std::string out;
  Line(&out, "<?xml version=\"1.0\"?>");
  Line(&out, "<!DOCTYPE sorvenix-data>");
  Line(&out, "<sorvenix-data>");
  Line(&out, "\t<events>");
  for (const auto& entry : m_user.entries) {
    const std::vector<CEventAction> actions = entry->CopyActions();
    // An event whose last action was removed is left out of the file, along with its description.
    if (actions.empty()) continue;
    std::string trigger, description;
    event_TriggerToName(entry->GetTrigger(), &trigger);
    entry->GetDescription(&description);
    Line(&out, "\t\t<event trigger=\"" + trigger + "\">");
    Line(&out, "\t\t\t<description>" + Escaped(description) + "</description>");
    Line(&out, "\t\t\t<actions>");
    for (const CEventAction& action : actions) {
      std::string type;
      event_ActionTypeToName(action.GetType(), &type);
      Line(&out, "\t\t\t\t<action>");
      Line(&out, "\t\t\t\t\t<type>" + type + "</type>");
      Line(&out, "\t\t\t\t\t<data>" + Escaped(action.Data()) + "</data>");
      Line(&out, "\t\t\t\t</action>");
    }
    Line(&out, "\t\t\t</actions>");
    Line(&out, "\t\t</event>");
  }
  Line(&out, "\t</events>");
  Line(&out, "</sorvenix-data>");
  return out;
}

int CEventsManager::Save() {
  // Held through the write too, so two saves cannot overlap and no entry is added halfway.
  std::lock_guard<std::mutex> guard(m_lock);
  if (m_filePath.empty()) return -1;
  return filewriter_Replace(path_ToNative(m_filePath), FormatUserSet(), 0644) == 0 ? 0 : -1;
}

void CEventsManager::FireEvent(int trigger) {
  std::vector<CEventAction> actions;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    auto found = m_user.byTrigger.find(trigger);
    if (found == m_user.byTrigger.end()) return;
    actions = found->second->CopyActions();
  }
  // The setting counts from 0, the loudest, upwards, while the player is given the negative: 2500
  // is passed as -2500. This runs after the lock is released, so starting sounds does not block
  // the sets.
  const int volume = m_volume ? m_volume->load() : 0;
  for (const CEventAction& action : actions)
    if (action.GetType() == EVENT_ACTION_PLAY_SOUND)
      sound_PlayFile(action.Data().c_str(), action.Data().c_str(), 0, -volume);
}

// The install folder must be set before the first Load, which needs it for the default file's path
// and for the token. A null eventsFile leaves the path empty, so the user set is filled from the
// default file. The manager keeps the volume pointer, so its target must outlive it.
CEventsFramework* events_CreateFramework(const char* eventsFile, const char* installFolder,
                                         const std::atomic<int>* volume) {
  auto* events = new (std::nothrow) CEventsManager;
  if (!events) return nullptr;
  events->SetInstallFolder(installFolder);
  events->SetVolumeSource(volume);
  events->SetFilePath(eventsFile);
  events->Load(EVENTS_DEFAULT_SET);
  events->Load(EVENTS_USER_SET);
  return events;
}
