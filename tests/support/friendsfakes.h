#pragma once
// Stand-ins around the friends engine for its tests: a re-query scheduler
// that only records, a history store that keeps its items in memory, and an
// events manager that records what was fired.  Header-only: the tests that
// use them link the filters.
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/neighbours/events.h"
#include "filters/friends.h"
#include "filters/history.h"

class FakeRequery : public CFriendRequery {
 public:
  void AddServer(CServerRecord* s) override {
    std::lock_guard<std::mutex> hold(m_lock);
    m_servers[s] = true;
  }
  void RemoveServer(CServerRecord* s) override {
    std::lock_guard<std::mutex> hold(m_lock);
    m_servers.erase(s);
  }
  void Pause() override { paused = 1; }
  void Resume() override { paused = 0; }
  bool Holds(CServerRecord* s) {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_servers.count(s) != 0;
  }
  std::atomic<int> paused{0};

 private:
  std::mutex m_lock;
  std::map<CServerRecord*, bool> m_servers;
};

class RecordingHistory : public CHistoryFramework {
 public:
  HistoryItemHandle AddItem(time_t time, int type, int gameType, const char* serverName, const char* hostText,
                            int queryPort, const char* playerName) override {
    std::lock_guard<std::mutex> hold(m_lock);
    auto item = std::make_shared<CSvHistoryItem>(++m_lastId);
    item->SetTime(time);
    item->SetType(type);
    item->SetServer(gameType, serverName, hostText, static_cast<unsigned short>(queryPort));
    item->SetFriendName(playerName);
    items.push_back(item);
    return item;
  }
  HistoryItemHandle FindItem(int id) override {
    std::lock_guard<std::mutex> hold(m_lock);
    for (auto& item : items)
      if (item->GetId() == id) return item;
    return nullptr;
  }
  void SetItemDuration(const HistoryItemHandle& item, long long seconds, int) override { item->SetDuration(seconds); }
  // Forgets every item, as a reset of the store does.
  void Reset() {
    std::lock_guard<std::mutex> hold(m_lock);
    items.clear();
  }
  std::vector<int> Types() {
    std::lock_guard<std::mutex> hold(m_lock);
    std::vector<int> types;
    for (auto& item : items) types.push_back(item->GetType());
    return types;
  }
  std::vector<HistoryItemHandle> items;

 private:
  std::mutex m_lock;
  int m_lastId = 0;
};

class RecordingEvents : public CEventsFramework {
 public:
  void FireEvent(int trigger) override {
    std::lock_guard<std::mutex> hold(m_lock);
    fired.push_back(trigger);
  }
  std::vector<int> Fired() {
    std::lock_guard<std::mutex> hold(m_lock);
    return fired;
  }

 private:
  std::mutex m_lock;
  std::vector<int> fired;
};

