/*
 * Stands in for the tree view and the main window behind the job controller: queries are answered
 * from fields the test sets, and commands are appended to vectors or counted. Posts to the server
 * list and to the main window share one vector, so a test can check their order across both
 * targets. The two progress calls share a vector in the same way.
 */
#pragma once
// A job-control host that records what the controller shows and posts.
#include <string>
#include <vector>

#include "core/messages.h"
#include "shell/jobcontrol.h"

struct StatusEntry {
  std::string text;
  int seconds;
  int kind;
  COLORREF colour;
  int icon;
  // Kept for comparing addresses; the job behind it may be freed already.
  const void* owner;
};

struct Posted {
  char to;  // 'L' server list, 'M' main window
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
};

class RecordingHost : public IJobControlHost {
 public:
  CJobTreeItem item;
  int statusPane = 1;
  std::vector<CServerRecord*> selection;
  std::vector<StatusEntry> entries;
  std::vector<std::string> progressTexts;  // SetProgressText and SetProgressPos texts
  std::vector<int> shownProgress;          // ShowProgress visible flags
  std::vector<Posted> posts;
  std::vector<DWORD> selectedCodes;
  std::vector<int> stopMenu;
  std::vector<std::string> timers;  // "set 6 1000", "kill 6"
  std::vector<int> exports;
  int lanBroadcasts = 0;
  int polls = 0;
  int expiries = 0;
  int lanWaiting = 1;  // what PollLan says is left to read
  int lanWatches = 0;
  int taskbarClears = 0;
  int minimized = 0;
  std::vector<int> tips;

  CJobTreeItem GetCurrentItem() override { return item; }
  // Reports success for any code, so the caller goes on as if the item existed.
  int SelectItemByCode(DWORD code) override {
    selectedCodes.push_back(code);
    return 1;
  }
  void EnableStopMenuItem(int enable) override { stopMenu.push_back(enable); }
  void ShowNoListingTip(int gameType) override { tips.push_back(gameType); }
  void SetViewTimer(UINT id, UINT ms) override { timers.push_back("set " + std::to_string(id) + " " + std::to_string(ms)); }
  void KillViewTimer(UINT id) override { timers.push_back("kill " + std::to_string(id)); }
  int HasStatusPane() override { return statusPane; }
  // A null text is stored as an empty string, since building a std::string from null is undefined.
  void SetStatusEntry(const char* text, int seconds, int kind, COLORREF colour, int icon, const void* owner) override {
    entries.push_back({text ? text : "", seconds, kind, colour, icon, owner});
  }
  void ShowProgress(int visible, int, const char*) override { shownProgress.push_back(visible); }
  void SetProgressPos(int, const char* text) override { progressTexts.push_back(text ? text : ""); }
  void SetProgressText(const char* text) override { progressTexts.push_back(text ? text : ""); }
  void PostToServerList(UINT message, WPARAM wParam, LPARAM lParam) override {
    posts.push_back({'L', message, wParam, lParam});
  }
  void GetSelectedServers(std::vector<CServerRecord*>* servers) override { *servers = selection; }
  void PostToMainWindow(UINT message, WPARAM wParam, LPARAM lParam) override {
    posts.push_back({'M', message, wParam, lParam});
  }
  void SetTaskbarProgress(uint64_t, uint64_t) override {}
  void ClearTaskbarProgress() override { ++taskbarClears; }
  void MinimizeMainWindow() override { ++minimized; }
  void StartLanBroadcast() override { ++lanBroadcasts; }
  int PollLan() override {
    ++polls;
    return lanWaiting;
  }
  void WatchLan() override { ++lanWatches; }
  void ExpireLanServers() override { ++expiries; }
  void RunHtmlExport(int php) override { exports.push_back(php); }

  // Picks the job phases out of the server list's posts, oldest first; busy messages and
  // main-window posts are left out.
  std::vector<WPARAM> JobStates() const {
    std::vector<WPARAM> states;
    for (const Posted& p : posts)
      if (p.to == 'L' && p.message == WM_SV_JOBSTATE) states.push_back(p.wParam);
    return states;
  }
  // Empties the five logs that grow with nearly each step. The counters, stopMenu, selectedCodes,
  // exports and tips keep adding up, so compare those with totals since the host was made.
  void Clear() {
    entries.clear();
    progressTexts.clear();
    shownProgress.clear();
    posts.clear();
    timers.clear();
  }
};

