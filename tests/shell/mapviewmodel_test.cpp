/*
 * Checks the map view's model without opening a window. The fixture hands the model a record
 * lookup, a clock and a frame store that all live in the test, so a test moves time by adding to
 * the clock and reads back what was stored. Showing a server picks the record and the starting
 * picture, and Rotate and Blink then act on the time that has passed. The last tests cover free
 * functions for the blink delay, the links that may open and an early date.
 */
#include "shell/mapviewmodel.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <tuple>

#include "core/mapshots.h"

namespace {

class MemoryFrameStore : public IMapFrameStore {
 public:
  // A map that was never stored reads as 0, so a first visit starts at the first picture.
  int Read(DWORD game, const std::string& map) override {
    const auto found = values.find({game, map});
    return found == values.end() ? 0 : found->second;
  }
  void Write(DWORD game, const std::string& map, int value) override { values[{game, map}] = value; }
  std::map<std::pair<DWORD, std::string>, int> values;
};

// The caller owns the picture; the fixture's destructor frees those put into m_three.
CMapshotImage* Picture(const char* title, const char* url) {
  CMapshotImage* image = mapshot_NewImage();
  image->title = title;
  image->url = url;
  return image;
}

class MapViewModelTest : public ::testing::Test {
 protected:
  MapViewModelTest()
      : m_model([this](DWORD game, const char* map, const char*, int) { return Find(game, map); },
                [this] { return m_now; }, &m_store) {
    m_three.name = "q3dm1";
    m_three.title = "The Longest Yard";
    m_three.url = "https://example.org/pack";
    m_three.images = {Picture("First", ""), Picture("", "https://example.org/second"), Picture("Third", "")};
    m_empty.name = "bare";
    m_empty.title = "Bare";
  }
  ~MapViewModelTest() override {
    for (CMapshotImage* image : m_three.images) mapshot_FreeImage(image);
  }
  // Returns the fixture's own records, so the same map gives the same pointer each time. Any other
  // map, such as q3dm2, has no record.
  CMapshotRecord* Find(DWORD game, const char* map) {
    if (game != 21) return nullptr;
    if (std::string(map) == "q3dm1") return &m_three;
    if (std::string(map) == "bare") return &m_empty;
    return nullptr;
  }
  // The server info lives only for this call, so the model must not hold on to its address.
  CMapViewActions Show(const char* map) {
    CMapServerInfo server;
    server.game = 21;
    server.map = map;
    return m_model.ShowServer(&server);
  }

  time_t m_now = 1800000000;
  MemoryFrameStore m_store;
  CMapshotRecord m_three;
  CMapshotRecord m_empty;
  // Declared last because it is given the address of m_store and callbacks that use the members
  // above, which must outlive it.
  CMapViewModel m_model;
};

TEST_F(MapViewModelTest, RotatesWrapsAndContinuesAtTheStoredIndex) {
  CMapViewActions actions = Show("q3dm1");
  EXPECT_TRUE(actions.setCaption && actions.startRotation && actions.showPicture);
  EXPECT_EQ(m_model.PictureIndex(), 0);
  EXPECT_EQ(m_model.CaptionText(), "First");
  EXPECT_EQ(m_model.TitleText(), "The Longest Yard");

  bool stop = false;
  const struct {
    int after;
    bool changes;
    // With an interval of 5 seconds, 4 is too early and 1 more turns the picture. The count
    // restarts at each change, and a late call after 7 seconds still moves one picture only. Index
    // 2 wraps to 0.
    int index;
  } steps[] = {{4, false, 0}, {1, true, 1}, {4, false, 1}, {1, true, 2}, {5, true, 0}, {7, true, 1}};
  for (const auto& step : steps) {
    m_now += step.after;
    EXPECT_EQ(m_model.Rotate(5, &stop), step.changes) << step.after;
    EXPECT_FALSE(stop);
    EXPECT_EQ(m_model.PictureIndex(), step.index);
  }
  // The second picture has no title: the caption falls back to the map's.
  EXPECT_EQ(m_model.CaptionText(), "The Longest Yard");

  // Leaving stores the index after the one shown; coming back goes on there.
  Show("q3dm2");
  EXPECT_EQ((m_store.values[{21, "q3dm1"}]), 2);
  EXPECT_EQ(m_model.Record(), nullptr);
  EXPECT_EQ(m_model.TitleText(), "q3dm2");
  Show("q3dm1");
  EXPECT_EQ(m_model.PictureIndex(), 2);

  for (int stored : {3, 7, -1}) {
    // Leave the map before planting the value, since leaving writes the store itself. With three
    // pictures, 3 is just past the end.
    Show("q3dm2");
    m_store.values[{21, "q3dm1"}] = stored;
    Show("q3dm1");
    EXPECT_EQ(m_model.PictureIndex(), 0) << stored;
  }
}

TEST_F(MapViewModelTest, ServerChangesAndRecordsWithoutPictures) {
  Show("q3dm1");
  EXPECT_FALSE(Show("q3dm1").setCaption);  // the same record: nothing to do

  CMapViewActions actions = Show("bare");
  EXPECT_TRUE(actions.stopRotation && actions.showPicture);
  EXPECT_FALSE(actions.startRotation);
  EXPECT_EQ(m_model.CurrentPicture(), nullptr);
  EXPECT_EQ(m_model.CaptionText(), "Bare");

  actions = m_model.ShowServer(nullptr);
  EXPECT_TRUE(actions.setCaption && actions.repaint);
  EXPECT_EQ(m_model.CaptionText(), "?");
  // A second null server sets the caption again but asks for no new picture or repaint.
  actions = m_model.ShowServer(nullptr);
  EXPECT_TRUE(actions.setCaption);
  EXPECT_FALSE(actions.showPicture || actions.repaint);
  bool stop = false;
  m_now += 60;
  EXPECT_FALSE(m_model.Rotate(5, &stop));
  EXPECT_TRUE(stop);
}

TEST_F(MapViewModelTest, CreditLinkAndBlink) {
  EXPECT_EQ(m_model.CreditLink(""), "");
  EXPECT_EQ(m_model.CreditLink("https://example.org/maker"), "https://example.org/maker");
  Show("q3dm1");
  // The picture's own link comes first, then the record's, then the argument. The first picture
  // has none, so the record's is used.
  EXPECT_EQ(m_model.CreditLink("x"), "https://example.org/pack");
  m_now += 5;
  m_model.Rotate(5, nullptr);
  EXPECT_EQ(m_model.CreditLink("x"), "https://example.org/second");

  EXPECT_FALSE(m_model.CreditVisible());
  EXPECT_TRUE(m_model.Blink());
  EXPECT_TRUE(m_model.CreditVisible());
  // The icon flips at most once per clock second, so a second call in the same second changes
  // nothing.
  EXPECT_FALSE(m_model.Blink());
  m_now += 1;
  EXPECT_TRUE(m_model.Blink());
  EXPECT_FALSE(m_model.CreditVisible());
}

// The delay is 1001 less the milliseconds into the second: 500 gives 501, which lands 1 ms into
// the next second.
TEST(MapViewBlinkTest, TheBlinkTickIsDueJustPastTheNextSecond) {
  const struct {
    int64_t wallClockMs;
    unsigned delayMs;
  } kCases[] = {
      {1700000000000, 1001},  // on a whole second: the next one
      {1700000000001, 1000},
      {1700000000500, 501},
      {1700000000999, 2},
      {999, 2},
  };
  for (const auto& c : kCases) EXPECT_EQ(mapview_BlinkDelayMs(c.wallClockMs), c.delayMs) << c.wallClockMs;
}

TEST(MapViewLinkTest, OnlyWebLinksOpen) {
  const struct {
    const char* link;
    bool opens;
  } cases[] = {
      {"http://example.org/maps", true},
      {"HTTPS://example.org/", true},
      {"", false},
      {"http://", false},
      {"https://exa mple.org", false},
      {"file:///etc/passwd", false},
      {"/usr/bin/xterm", false},
      {"javascript:alert(1)", false},
      {"ftp://example.org/", false},
      {"mailto:someone@example.org", false},
      {"example.org", false},
      {"https://example.org/\"; rm -rf ~", false},
  };
  // An empty result means the link is refused.
  for (const auto& c : cases) EXPECT_EQ(!mapview_LinkToOpen(c.link).empty(), c.opens) << c.link;
}

TEST(MapViewLongAgoTest, IsTheStartOf1972LocalTime) {
  const time_t longAgo = mapview_LongAgo();
  std::tm local{};
  localtime_r(&longAgo, &local);
  // tm_year counts from 1900 and tm_mon from 0, so 72 and 0 are January 1972.
  EXPECT_EQ(std::make_tuple(local.tm_year, local.tm_mon, local.tm_mday, local.tm_hour, local.tm_min),
            std::make_tuple(72, 0, 1, 0, 0));
}

}  // namespace
