/*
 * Drives CLayoutSlots through saving, renaming, deleting and loading named layouts, with a
 * recording host in place of the frame and real files in a temporary folder. For a slot, three
 * places have to agree: the name in memory, the values in its settings group and the layout file.
 * A save captures the state of the host and a load hands the stored state back, so the lists in
 * the host show which parts arrived. The fixture starts the tests with an empty settings store and
 * theme 0.
 */
#include "shell/layoutslots.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "shell/app.h"
#include "shell/commandids.h"
#include "tests/support/fakeclock.h"
#include "tests/support/tempdir.h"

namespace {

// Records what the slots ask of the frame.
class CRecordingHost : public ILayoutHost {
 public:
  CFrameLayout CaptureLayout() override {
    CFrameLayout layout;
    // The counter makes captures distinguishable, so a load can be matched to its save: the first
    // save stores panes-1, the 75th panes-75.
    layout.dockingPanes = "panes-" + std::to_string(++captures);
    return layout;
  }
  WINDOWPLACEMENT CapturePlacement() override {
    WINDOWPLACEMENT placement{};
    placement.normalLeft = 10;
    placement.normalTop = 20;
    placement.normalRight = 810;
    placement.normalBottom = 620;
    return placement;
  }
  // Records the theme that is current at the moment of the call, which shows that the global was
  // set before the host was asked to apply it.
  void ApplySavedTheme() override { themes.push_back(g_currentTheme.load()); }
  void ApplyPlacement(const WINDOWPLACEMENT& placement, int) override { placements.push_back(placement.normalLeft); }
  void ApplyLayout(const CFrameLayout& layout) override { layouts.push_back(layout.dockingPanes); }

  int captures = 0;
  std::vector<int> themes;
  std::vector<int> placements;
  std::vector<std::string> layouts;
};

class LayoutSlotsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("SV_REGISTRY_DIR", m_dir.File("registry").c_str(), 1);
    m_config = m_dir.File("config");
    std::filesystem::create_directories(m_config);
    m_settings = std::make_unique<CSettingsFramework>();
    m_settings->SetPath(m_dir.File("Settings.xml").c_str());
    m_settings->StartLoad(0);
    // The theme variables are globals that outlive a fixture, so they are put back to a known
    // start.
    g_currentTheme.store(0);
    g_themeCustomPathname.clear();
    g_themeIniFile.clear();
  }
  void TearDown() override {
    m_settings.reset();
    unsetenv("SV_REGISTRY_DIR");
    g_currentTheme.store(0);
  }
  std::string StoredName(int slot) {
    // The marker tells a name that is not stored from one stored as an empty string.
    std::string name = "<none>";
    if (m_settings->Exists(frame_LayoutGroup(slot).c_str(), "Name"))
      m_settings->GetString(frame_LayoutGroup(slot).c_str(), "Name", &name, nullptr, 0);
    return name;
  }
  bool FileOf(int slot) { return std::filesystem::exists(frame_NamedLayoutPath(m_config, slot)); }
  std::vector<CLayoutRow> RowsOf(const CLayoutSlots& slots) {
    std::vector<CLayoutRow> rows;
    // Free slots are skipped, so a row's index can differ from its slot number; the row carries
    // the slot itself.
    for (int slot = 0; slot < slots.GetSlotCount(); ++slot)
      if (const std::string* name = slots.GetName(slot)) rows.push_back({*name, slot});
    return rows;
  }

  TempDir m_dir;
  FakeClock m_clock{100000};
  std::string m_config;
  std::unique_ptr<CSettingsFramework> m_settings;
  CRecordingHost m_host;
};

TEST_F(LayoutSlotsTest, SaveFillsTheFirstFreeSlotAndReusesADeletedOne) {
  CLayoutSlots slots;
  for (int i = 0; i < 5; ++i) ASSERT_EQ(slots.SaveNew("layout " + std::to_string(i), m_settings.get(), m_config, &m_host), i);
  std::vector<CLayoutRow> rows = RowsOf(slots);
  // Leaving a row out is how the manager asks for a deletion.
  rows.erase(rows.begin() + 3);
  slots.ApplyManagerRows(rows, m_settings.get(), m_config);
  EXPECT_EQ(slots.GetName(3), nullptr);
  EXPECT_FALSE(FileOf(3));
  EXPECT_EQ(StoredName(3), "<none>");
  EXPECT_FALSE(m_settings->Exists(frame_LayoutGroup(3).c_str(), "WindowPos"));

  // A new theme number proves that the save wrote the group afresh: a value left over from the
  // first save would be 0.
  g_currentTheme.store(5);
  EXPECT_EQ(slots.SaveNew("again", m_settings.get(), m_config, &m_host), 3);
  EXPECT_TRUE(FileOf(3));
  EXPECT_EQ(StoredName(3), "again");
  EXPECT_EQ(m_settings->GetInt(frame_LayoutGroup(3).c_str(), "CurrentTheme", -1, 0), 5);

  // The names come back from the settings.
  CLayoutSlots read;
  read.Read(m_settings.get());
  EXPECT_EQ(RowsOf(read).size(), 5u);
  ASSERT_NE(read.GetName(3), nullptr);
  EXPECT_EQ(*read.GetName(3), "again");
}

TEST_F(LayoutSlotsTest, ASaveThatCannotBeDoneIsReported) {
  CLayoutSlots slots;
  for (int i = 0; i < FRAME_LAYOUT_SLOTS; ++i) ASSERT_EQ(slots.SaveNew("", m_settings.get(), m_config, &m_host), i);
  EXPECT_EQ(slots.FirstFree(), -1);
  EXPECT_EQ(slots.SaveNew("one more", m_settings.get(), m_config, &m_host), LAYOUT_SAVE_FULL);

  // A file that cannot be written leaves the slot free and nothing stored.
  CLayoutSlots other;
  // A non-empty directory stands where the file of slot 0 belongs, so the path can be neither
  // opened for writing nor replaced by a rename.
  std::filesystem::create_directories(frame_NamedLayoutPath(m_dir.File("blocked"), 0) + "/in-the-way");
  EXPECT_EQ(other.SaveNew("x", m_settings.get(), m_dir.File("blocked"), &m_host), LAYOUT_SAVE_FAILED);
  EXPECT_EQ(other.GetName(0), nullptr);
}

TEST_F(LayoutSlotsTest, ManagerRenamesOnlyChangedRowsAndKeepsEmptyNames) {
  CLayoutSlots slots;
  for (int i = 0; i < 3; ++i) slots.SaveNew("n" + std::to_string(i), m_settings.get(), m_config, &m_host);
  // Someone else changed the stored name: a row with the same text as the
  // slot stores nothing, so that change stays.
  m_settings->SetString(frame_LayoutGroup(0).c_str(), "Name", "elsewhere");
  // Slots 80 and -1 lie outside the 75 slots, so their rows have to be passed over.
  const std::vector<CLayoutRow> rows = {{"n0", 0}, {"renamed", 1}, {"", 2}, {"ignored", 80}, {"ignored", -1}};
  slots.ApplyManagerRows(rows, m_settings.get(), m_config);
  EXPECT_EQ(StoredName(0), "elsewhere");
  EXPECT_EQ(StoredName(1), "renamed");
  EXPECT_EQ(StoredName(2), "");
  ASSERT_NE(slots.GetName(2), nullptr);  // an empty name is a name
  EXPECT_EQ(*slots.GetName(2), "");
  EXPECT_EQ(slots.FirstFree(), 3);

  slots.ApplyManagerRows({}, m_settings.get(), m_config);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(slots.GetName(i), nullptr);
    EXPECT_EQ(StoredName(i), "<none>");
    EXPECT_FALSE(FileOf(i));
  }
}

TEST_F(LayoutSlotsTest, LoadAppliesThemePlacementAndFileEvenWithoutTheFile) {
  CLayoutSlots slots;
  g_currentTheme.store(5);
  ASSERT_EQ(slots.SaveNew("blue", m_settings.get(), m_config, &m_host), 0);
  // Set back to 0, so the 5 seen after the load can come only from the stored settings.
  g_currentTheme.store(0);
  EXPECT_EQ(slots.Load(0, m_settings.get(), m_config, &m_host), 0);
  EXPECT_EQ(g_currentTheme.load(), 5);
  EXPECT_EQ(m_host.themes, std::vector<int>{5});
  EXPECT_EQ(m_host.placements, std::vector<int>{10});
  EXPECT_EQ(m_host.layouts, std::vector<std::string>{"panes-1"});

  std::filesystem::remove(frame_NamedLayoutPath(m_config, 0));
  g_currentTheme.store(0);
  // The result 1 reports the missing file; theme and placement are applied a second time, while
  // the layouts stay at one entry.
  EXPECT_EQ(slots.Load(0, m_settings.get(), m_config, &m_host), 1);
  EXPECT_EQ(m_host.themes, (std::vector<int>{5, 5}));
  EXPECT_EQ(m_host.placements.size(), 2u);
  EXPECT_EQ(m_host.layouts.size(), 1u);

  // 75 is one past the last slot.
  EXPECT_EQ(slots.Load(75, m_settings.get(), m_config, &m_host), -1);
  EXPECT_EQ(slots.Load(-1, m_settings.get(), m_config, &m_host), -1);
  EXPECT_EQ(slots.Load(0, nullptr, m_config, &m_host), -1);
}

TEST_F(LayoutSlotsTest, TheLastSlotIsInTheMenuAndLoads) {
  CLayoutSlots slots;
  // The menu is ordered by name: "a last" sorts before z0, z1 and so on, which brings the highest
  // slot to the front.
  for (int i = 0; i < FRAME_LAYOUT_SLOTS; ++i) slots.SaveNew(i == 74 ? "a last" : "z" + std::to_string(i), m_settings.get(), m_config, &m_host);
  const auto items = slots.MenuItems();
  ASSERT_EQ(items.size(), 75u);
  EXPECT_EQ(items.front().first, ID_LAYOUT_LAST);
  EXPECT_EQ(items.front().second, "a last");
  EXPECT_EQ(slots.Load(74, m_settings.get(), m_config, &m_host), 0);
  EXPECT_EQ(m_host.layouts.back(), "panes-75");
}

}  // namespace
