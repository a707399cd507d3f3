/*
 * Decides what the mapshot pane shows for a server and answers with flags that the pane carries
 * out. ShowServer finds the map's record, restores the stored picture index and sets the flags.
 * After that Rotate moves the index and Blink flips the credit icon, both by comparing the clock
 * with the time of their last change. The caption and credit link follow the current picture and
 * fall back to wider values when it has none. Indexes go through an IMapFrameStore, by default the
 * settings.
 */
#include "shell/mapviewmodel.h"

#include <cstdio>

#include "controls/textrules.h"
#include "core/mapshots.h"
#include "core/settings.h"

namespace {

class CSettingsFrameStore : public IMapFrameStore {
 public:
  int Read(DWORD game, const std::string& map) override {
    // Without a settings object a read gives 0, the first picture, and Write below drops its
    // value.
    CSettingsFramework* settings = g_pSettingsFramework;
    return settings ? settings->GetInt(Group(game).c_str(), map.c_str(), 0, 0) : 0;
  }
  void Write(DWORD game, const std::string& map, int value) override {
    if (CSettingsFramework* settings = g_pSettingsFramework) settings->SetInt(Group(game).c_str(), map.c_str(), value);
  }

 private:
  static std::string Group(DWORD game) {
    char group[64];
    // The 36 characters of path and at most 10 digits fit the 64 bytes with room to spare.
    std::snprintf(group, sizeof group, "Settings\\Mapshots\\MultiShots\\Frames\\%u", static_cast<unsigned>(game));
    return group;
  }
};

size_t PictureCount(const CMapshotRecord* record) { return record ? record->images.size() : 0; }

}  // namespace

IMapFrameStore* mapview_SettingsFrameStore() {
  static CSettingsFrameStore store;
  return &store;
}

time_t mapview_LongAgo() {
  std::tm longAgo{};
  longAgo.tm_year = 72;
  longAgo.tm_mday = 1;
  longAgo.tm_isdst = -1;
  return std::mktime(&longAgo);
}

unsigned mapview_BlinkDelayMs(int64_t wallClockMs) {
  // Adding 1000 before the second modulo keeps negative times in range: -1 gives 999. A time of
  // 12345 is 345 into its second and yields 656; an exact second yields 1001.
  const int64_t intoSecond = ((wallClockMs % 1000) + 1000) % 1000;
  return static_cast<unsigned>(1000 - intoSecond + 1);
}

std::string mapview_LinkToOpen(const std::string& link) {
  return url_IsWebLink(link.c_str()) == 1 ? link : std::string();
}

CMapViewModel::CMapViewModel(Finder finder, Clock clock, IMapFrameStore* store)
    : m_finder(finder ? std::move(finder) : Finder(mapshot_Find)),
      m_clock(std::move(clock)),
      m_store(store ? store : mapview_SettingsFrameStore()),
      m_lastChange(mapview_LongAgo()),
      m_lastBlink(mapview_LongAgo()) {}

time_t CMapViewModel::Now() const { return m_clock ? m_clock() : std::time(nullptr); }

void CMapViewModel::StoreIndex() {
  if (PictureCount(m_record) == 0) return;
  m_store->Write(m_server.game, m_record->name, m_pictureIndex + 1);
}

CMapViewActions CMapViewModel::ShowServer(const CMapServerInfo* server) {
  CMapViewActions actions;
  // Must run before m_server and m_record change, because the index is filed under the old game
  // and map name.
  StoreIndex();
  if (server) {
    m_server = *server;
    CMapshotRecord* record = m_finder(server->game, server->map.c_str(), server->modification.c_str(), 1);
    if (record == m_record) return actions;
    m_record = record;
    m_titleText = record ? record->title : server->map;
  } else {
    const bool hadRecord = m_record != nullptr;
    m_record = nullptr;
    m_server = CMapServerInfo();
    m_titleText = "?";
    actions.setCaption = true;
    if (!hadRecord) return actions;
  }
  actions.setCaption = true;
  if (m_record) {
    m_pictureIndex = 0;
    if (PictureCount(m_record) == 0) {
      actions.stopRotation = true;
    } else {
      // The stored value is the index after the one last shown, so coming
      // back to a map goes on with its next picture.
      const int stored = m_store->Read(m_server.game, m_record->name);
      // With 3 pictures, leaving on index 2 stores 3, which fails this test, so the map starts
      // again at 0. A stored index too large for the record is dropped the same way.
      if (stored >= 0 && static_cast<size_t>(stored) < PictureCount(m_record)) m_pictureIndex = stored;
      actions.startRotation = true;
    }
    // Gives the new picture a full interval before Rotate moves on.
    m_lastChange = Now();
  } else {
    actions.repaint = true;
  }
  actions.showPicture = true;
  return actions;
}

bool CMapViewModel::Rotate(int changeEverySeconds, bool* stop) {
  if (stop) *stop = false;
  const time_t now = Now();
  if (now - m_lastChange < changeEverySeconds) return false;
  m_lastChange = now;
  if (!m_record) {
    if (stop) *stop = true;
    return false;
  }
  const size_t count = PictureCount(m_record);
  if (count == 0) return false;
  m_pictureIndex = static_cast<size_t>(m_pictureIndex) + 1 < count ? m_pictureIndex + 1 : 0;
  return true;
}

bool CMapViewModel::Blink() {
  const time_t now = Now();
  // Ticks within the same second, or after the clock was set back, flip nothing.
  if (now <= m_lastBlink) return false;
  m_creditVisible = !m_creditVisible;
  m_lastBlink = now;
  return true;
}

CMapshotImage* CMapViewModel::CurrentPicture() const {
  // A null record counts as 0 pictures, so this test also guards the dereference below.
  if (m_pictureIndex < 0 || static_cast<size_t>(m_pictureIndex) >= PictureCount(m_record)) return nullptr;
  return m_record->images[static_cast<size_t>(m_pictureIndex)];
}

std::string CMapViewModel::CaptionText() const {
  const CMapshotImage* picture = CurrentPicture();
  const std::string title = picture ? mapshot_ViewImage(picture).title : std::string();
  return title.empty() ? m_titleText : title;
}

std::string CMapViewModel::CreditLink(const std::string& defaultLink) const {
  if (!m_record) return defaultLink;
  const CMapshotImage* picture = CurrentPicture();
  const std::string url = picture ? mapshot_ViewImage(picture).url : std::string();
  return url.empty() ? m_record->url : url;
}
