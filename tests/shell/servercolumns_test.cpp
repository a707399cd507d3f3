// The server list's column settings on a bare header model: first start,
// a round trip through the settings store and Settings.xml, columns added
// since the order was saved, and settings outside the 22 columns.
#include "shell/servercolumns.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "core/settings.h"
#include "tests/support/tempdir.h"

namespace {

constexpr const char* kColumns = "Settings\\Window\\ContentsView\\Columns";
constexpr const char* kSequence = "Settings\\Window\\ContentsView\\Columns\\Sequence";

std::string Group(const char* base, int n) {
  char text[128];
  std::snprintf(text, sizeof text, "%s\\%d", base, n);
  return text;
}
std::string Options(int id) { return Group("Settings\\Window\\ContentsView\\Columns\\Options", id); }

class ServerColumnsTest : public ::testing::Test {
 protected:
  void SetUp() override { setenv("SV_REGISTRY_DIR", m_dir.File("registry").c_str(), 1); }
  void TearDown() override { unsetenv("SV_REGISTRY_DIR"); }

  std::unique_ptr<CSettingsFramework> Open() {
    auto store = std::make_unique<CSettingsFramework>();
    store->SetPath(m_dir.File("Settings.xml").c_str());
    store->StartLoad(0);
    return store;
  }
  static std::vector<int> Shown(CListColumns& columns) {
    std::vector<int> ids;
    for (int order = 0; order < columns.GetColumnCount(); ++order) {
      HDITEM item;
      columns.GetHeaderItem(order, &item, HDI_LPARAM);
      ids.push_back(static_cast<int>(item.lParam));
    }
    return ids;
  }
  static int Width(CListColumns& columns, int id) { return columns.GetColumnWidthById(id); }

  TempDir m_dir;
};

TEST_F(ServerColumnsTest, FirstStartShowsTheDefaultOrderCentredAndStoresTheDefaults) {
  auto settings = Open();
  CHeaderModel header;
  CListColumns columns(&header);
  list_SetupServerColumns(&columns, settings.get(), nullptr);
  EXPECT_EQ(Shown(columns),
            (std::vector<int>{0, 1, 12, 2, 3, 4, 6, 21, 5, 8, 9, 10, 11, 7, 13, 14, 15, 16, 17, 18, 19, 20}));
  for (int id = 0; id < 22; ++id) {
    SCOPED_TRACE(id);
    EXPECT_EQ(columns.FindColumnInfo(id)->format & HDF_JUSTIFYMASK, HDF_CENTER);
    EXPECT_EQ(settings->GetInt(Options(id).c_str(), "Format", 99, 0), 2);
    EXPECT_EQ(columns.GetColumnFormat(id), list_ServerColumnItemFormat(id));
    EXPECT_EQ(columns.GetColumnHasIcon(id), list_IsServerIconColumn(id));
  }
  EXPECT_EQ(Width(columns, 4), 200);
  EXPECT_EQ(Width(columns, 7), 130);
  EXPECT_EQ(columns.FindColumnInfo(0)->titleShown, 0);
  EXPECT_EQ(columns.FindColumnInfo(12)->titleShown, 0);
  EXPECT_EQ(columns.FindColumnInfo(4)->titleShown, 1);
  int ascending = 1;
  EXPECT_EQ(columns.GetSortColumn(&ascending), 4);
  EXPECT_EQ(ascending, 0);
  EXPECT_EQ(settings->GetInt(kColumns, "SortColumnId", 99, 0), 4);
}

TEST_F(ServerColumnsTest, SettingsRoundTripThroughTheFile) {
  {
    auto settings = Open();
    CHeaderModel header;
    CListColumns columns(&header);
    list_SetupServerColumns(&columns, settings.get(), nullptr);
    columns.RemoveColumn(13);
    columns.RemoveColumn(0);
    columns.SetColumnWidthById(5, 321);
    columns.MoveColumn(7, 4);  // Address before Server Name
    columns.SetSortColumn(8, 1);
    columns.SetColumnFormat(12, 1);
    list_SaveServerColumns(&columns, settings.get());
    EXPECT_EQ(settings->SaveFile(), 0);
  }
  auto settings = Open();
  CHeaderModel header;
  CListColumns columns(&header);
  list_SetupServerColumns(&columns, settings.get(), nullptr);
  std::vector<int> expected = {1, 12, 2, 3, 7, 4, 6, 21, 5, 8, 9, 10, 11, 14, 15, 16, 17, 18, 19, 20};
  EXPECT_EQ(Shown(columns), expected);
  EXPECT_EQ(Width(columns, 5), 321);
  EXPECT_EQ(columns.GetColumnFormat(12), 1);
  EXPECT_EQ(columns.IsColumnShown(13), 0);
  ASSERT_NE(columns.FindColumnInfo(13), nullptr);  // its record stays for the column menu
  int ascending = 0;
  EXPECT_EQ(columns.GetSortColumn(&ascending), 8);
  EXPECT_EQ(ascending, 1);
  EXPECT_EQ(settings->GetInt(kSequence, "Count", 0, 0), 20);
  EXPECT_EQ(settings->GetInt(kColumns, "MaxColumnId", 0, 0), 22);
}

TEST_F(ServerColumnsTest, AColumnNoSavedOrderKnowsFollowsItsDefaultPredecessor) {
  auto settings = Open();
  // A saved order from before the Bots column existed (no "Format" of 21).
  const int saved[] = {0, 4, 6, 5};
  settings->SetInt(kSequence, "Count", 4);
  for (int i = 0; i < 4; ++i) {
    settings->SetInt(Group(kSequence, i).c_str(), "Id", saved[i]);
    settings->SetInt(Options(saved[i]).c_str(), "Format", 0);
  }
  for (int id = 0; id < 22; ++id)
    if (id != 21 && id != 0 && id != 4 && id != 6 && id != 5) settings->SetInt(Options(id).c_str(), "Format", 2);
  CHeaderModel header;
  CListColumns columns(&header);
  list_SetupServerColumns(&columns, settings.get(), nullptr);
  EXPECT_EQ(Shown(columns), (std::vector<int>{0, 4, 6, 21, 5}));
  EXPECT_EQ(columns.FindColumnInfo(4)->format & HDF_JUSTIFYMASK, HDF_LEFT);
}

TEST_F(ServerColumnsTest, StoredCountAndIdsAreBounded) {
  struct Case {
    int count;
    std::vector<int> ids;
    std::vector<int> expected;
  } cases[] = {
      {1000000, {4, 5}, {4, 5}},          // positions past 22 are never read
      {3, {4, -7, 99}, {4}},              // ids outside 0..21 are skipped
      {4, {6, 6, 22, 21}, {6, 21}},       // a repeated id is shown once
      {-5, {}, {0, 1, 12, 2, 3, 4, 6, 21, 5, 8, 9, 10, 11, 7, 13, 14, 15, 16, 17, 18, 19, 20}},
  };
  for (const Case& c : cases) {
    TearDown();
    m_dir.~TempDir();
    new (&m_dir) TempDir();
    SetUp();
    auto settings = Open();
    for (int id = 0; id < 22; ++id) settings->SetInt(Options(id).c_str(), "Format", 2);
    settings->SetInt(kSequence, "Count", c.count);
    for (size_t i = 0; i < c.ids.size(); ++i)
      settings->SetInt(Group(kSequence, static_cast<int>(i)).c_str(), "Id", c.ids[i]);
    settings->SetInt(kColumns, "SortColumnId", 4000);
    CHeaderModel header;
    CListColumns columns(&header);
    list_SetupServerColumns(&columns, settings.get(), nullptr);
    EXPECT_EQ(Shown(columns), c.expected);
    EXPECT_EQ(columns.GetSortColumn(nullptr), 4);
    // Reading a count of a million stores no entry per position.
    EXPECT_LT(settings->GetEntryCount(), 200);
  }
}

}  // namespace
