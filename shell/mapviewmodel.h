#pragma once
// The rules of the mapshot pane without its window: which record and
// picture it shows for a server, the caption, the rotation through a
// record's pictures, the blinking of the credit icon, the picture index
// stored per map, and which credit links may be opened.  CMapView mirrors
// it and does what its answers ask (caption, timers, requests, repaints).
//
// Threads: window thread only.
#include <cstdint>
#include <ctime>
#include <functional>
#include <string>

#include "platform/types.h"

struct CMapshotImage;
struct CMapshotRecord;

// What the pane is asked to show: a server's game, map and modification.
struct CMapServerInfo {
  DWORD game = 0;
  std::string map;
  std::string modification;
};

// The stored picture indexes, "Settings\Mapshots\MultiShots\Frames\%d" by
// game with the map name as id.  The default reads and writes the settings.
class IMapFrameStore {
 public:
  virtual ~IMapFrameStore() = default;
  virtual int Read(DWORD game, const std::string& map) = 0;  // 0 when none
  virtual void Write(DWORD game, const std::string& map, int value) = 0;
};
IMapFrameStore* mapview_SettingsFrameStore();

// What the pane does after a change of the model.
struct CMapViewActions {
  bool setCaption = false;
  bool startRotation = false;  // timer 1 at 100 ms
  bool stopRotation = false;
  bool showPicture = false;    // request the picture (with a record) or repaint
  bool repaint = false;
};

class CMapViewModel {
 public:
  using Finder = std::function<CMapshotRecord*(DWORD game, const char* map, const char* modification, int fallback)>;
  using Clock = std::function<time_t()>;
  // Null parts: mapshot_Find, time() and the settings.
  CMapViewModel(Finder finder = nullptr, Clock clock = nullptr, IMapFrameStore* store = nullptr);

  // Null: no server.
  CMapViewActions ShowServer(const CMapServerInfo* server);
  // Timer 1: true when the next picture is to be shown; *stop when the
  // timer has nothing to rotate.
  bool Rotate(int changeEverySeconds, bool* stop);
  // Timer 5: true when the credit icon flipped (paint at once).
  bool Blink();
  // Stores the index of a record with pictures (server change, pane gone).
  void StoreIndex();

  CMapshotRecord* Record() const { return m_record; }
  int PictureIndex() const { return m_pictureIndex; }
  // Null without a record or pictures.
  CMapshotImage* CurrentPicture() const;
  // The current picture's title, else the title text.
  std::string CaptionText() const;
  const std::string& TitleText() const { return m_titleText; }
  // The link of the current picture, else of the record; without a record
  // the default link (empty: no credit icon).
  std::string CreditLink(const std::string& defaultLink) const;
  bool CreditVisible() const { return m_creditVisible; }
  const CMapServerInfo& Server() const { return m_server; }

 private:
  time_t Now() const;

  Finder m_finder;
  Clock m_clock;
  IMapFrameStore* m_store;
  CMapServerInfo m_server;
  CMapshotRecord* m_record = nullptr;
  int m_pictureIndex = 0;
  std::string m_titleText = "?";
  time_t m_lastChange;
  time_t m_lastBlink;
  bool m_creditVisible = false;
};

// 1 Jan 1972, 00:00 local time: "long ago" for the change and blink times.
time_t mapview_LongAgo();
// The credit blinks when the clock's second changes, so its tick is due just
// past the next whole second: the delay from a wall-clock time in
// milliseconds (1 to 1001 ms), instead of a tick every 100 ms that finds the
// second unchanged nine times in ten.
unsigned mapview_BlinkDelayMs(int64_t wallClockMs);

// The URL a click on the credit icon opens, or empty: only http and https
// links go to the browser (a pack is downloaded: its link must never name
// a file, another scheme or a program).
std::string mapview_LinkToOpen(const std::string& link);
