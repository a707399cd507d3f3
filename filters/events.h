#pragma once
// The events manager: the user's actions for the named moments of the
// program (trigger codes), kept in Events.xml of the settings folder, with
// a default set from the install folder.  The one action is playing a wave
// file (platform/sound).  No wxWidgets here.
//
// Threads: FireEvent is called from the window thread and from job
// threads while the sounds page edits entries on the window thread.  The
// manager's lock guards the sets; each entry's own lock guards its actions
// and texts, and FireEvent copies the actions under both before it plays.
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/neighbours/events.h"

// The set an operation works on.
enum { EVENTS_USER_SET = 0, EVENTS_DEFAULT_SET = 1 };
enum { EVENT_ACTION_NONE = 0, EVENT_ACTION_PLAY_SOUND = 1 };

// Trigger names of Events.xml (ASCII case ignored); 0 for any other name.
int event_TriggerFromName(const char* name);
// The name of a code; the text stays as it was for an unknown code.
void event_TriggerToName(int trigger, std::string* name);
int event_ActionTypeFromName(const char* name);
void event_ActionTypeToName(int type, std::string* name);

class CEventAction {
 public:
  void SetType(int type) { m_type = type; }
  int GetType() const { return m_type; }
  void SetData(const char* data) { m_data = data ? data : ""; }
  void GetData(std::string* out) const { *out = m_data; }
  const std::string& Data() const { return m_data; }

 private:
  int m_type = EVENT_ACTION_NONE;
  std::string m_data;
};

class CEventEntry {
 public:
  void SetTrigger(int trigger);
  int GetTrigger() const;
  void SetDescription(const char* description);  // null empties it
  void GetDescription(std::string* out) const;
  int GetActionCount() const;
  // A copy of the action (type 0 and no data outside 0..count-1).
  CEventAction GetAction(int index) const;
  void AppendAction(const CEventAction& action);
  void AddAction(int type, const char* data);
  void RemoveAction(int index);  // nothing when out of range
  std::vector<CEventAction> CopyActions() const;

 private:
  mutable std::mutex m_lock;
  int m_trigger = 0;
  std::string m_description;
  std::vector<CEventAction> m_actions;
};

// The system's CEventsFramework; the interface of that name is what the
// core and the query engine see of it.
class CEventsManager : public CEventsFramework {
 public:
  CEventsManager() = default;
  ~CEventsManager() override = default;
  CEventsManager(const CEventsManager&) = delete;
  CEventsManager& operator=(const CEventsManager&) = delete;

  // Creates every folder of the path first; null ignored.
  void SetFilePath(const char* path);
  void GetFilePath(std::string* out) const;
  // The install folder: where the default set lives, and what
  // "[$application_startin]" in a file's data stands for.
  void SetInstallFolder(const char* folder);
  // Where FireEvent reads the user's volume ("Settings\Sound" "Volume",
  // 0 loudest to 2500); null plays at full volume.
  void SetVolumeSource(const std::atomic<int>* volume) { m_volume = volume; }

  // Reads a set; the user set falls back to the default file when its own
  // file cannot be read or parsed.  Nothing is reported.
  void Load(int set);
  // Writes the user set beside the file and renames it over the file;
  // 0 on success, -1 with the old file kept.
  int Save();

  CEventEntry* FindEvent(int trigger, int set);
  // Takes ownership; 0 (and the entry deleted) when it is null or the set
  // already has one for its trigger.
  int InsertEvent(CEventEntry* entry, int set);
  CEventEntry* AddEvent(int trigger, const char* description, int set);
  int GetDefaultActionData(int trigger, int type, std::string* out);
  // Plays the user set's sounds for the trigger, each on its own worker.
  void FireEvent(int trigger) override;

  int GetEntryCount(int set);
  CEventEntry* GetEntry(int index, int set);

 private:
  struct Set {
    std::vector<std::unique_ptr<CEventEntry>> entries;
    std::unordered_map<int, CEventEntry*> byTrigger;
  };
  Set& SetOf(int set) { return set == EVENTS_DEFAULT_SET ? m_default : m_user; }
  CEventEntry* AddEventLocked(int trigger, const char* description, Set& set);
  int LoadFile(const std::string& nativePath, int set);
  std::string FormatUserSet();

  mutable std::mutex m_lock;
  std::string m_filePath;
  std::string m_installFolder;
  const std::atomic<int>* m_volume = nullptr;
  Set m_user;
  Set m_default;
};

// Made by the start-up: the manager with the user's file, the default set
// and then the user set loaded.
CEventsFramework* events_CreateFramework(const char* eventsFile, const char* installFolder = nullptr,
                                         const std::atomic<int>* volume = nullptr);
