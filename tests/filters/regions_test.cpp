/*
 * Loads region files into a CRegionModel and checks which areas and regions are kept, their order,
 * icons and active flags, and which servers pass the filter. A model gets its file and, where a
 * test needs them, its settings store, icon folder and listener before it is loaded. Load(0) is
 * finished when it returns, while Load(1) works on in a thread of its own and reports to the
 * listener. The icon hooks are process-wide and have to be installed before a load; what they were
 * asked for is recorded in shared sets under one lock.
 */
#include "filters/regions.h"

#include <gtest/gtest.h>

#include <mutex>
#include <set>
#include <string>
#include <thread>

#include "core/records.h"
#include "core/settings.h"
#include "tests/support/tempdir.h"

namespace {

// The icon hooks the window side installs: every icon is a blank image of
// the size asked; application icon 94 is "missing".
std::mutex g_iconLock;
std::set<unsigned> g_appIconsAsked;
std::set<std::string> g_filesAsked;

// Load(1) can call this from the loader's thread, hence the lock. The null for 94 plays an icon
// that cannot be loaded and leaves region 2 without one.
HICON FakeAppIcon(unsigned number, int size) {
  std::lock_guard<std::mutex> guard(g_iconLock);
  g_appIconsAsked.insert(number);
  return number == 94 ? nullptr : icon_Create(size, size, nullptr);
}

HICON FakeIconFile(const char* path, int size) {
  std::lock_guard<std::mutex> guard(g_iconLock);
  g_filesAsked.insert(path);
  return icon_Create(size, size, nullptr);
}

// Areas 0, 6 and 10 (and 6 listed twice); area 6 holds a region written
// before a nested group; ids 0 to 2 and a duplicate id; a parent (7) that
// the index does not list; flags present (5.ico), missing (8.ico) and absent.
const char kRegionFile[] = R"(<?xml version="1.0"?>
<!DOCTYPE sorvenix-data>
<sorvenix-data>
 <region-filters>
  <region_index>
   <region_parent><index_id>6</index_id><description>Europe</description></region_parent>
   <region_parent><index_id>0</index_id><description>World</description></region_parent>
   <region_parent><index_id>10</index_id><description>North &amp; Central America</description></region_parent>
   <region_parent><index_id>6</index_id><description>Again</description></region_parent>
  </region_index>
  <region_parent>
   <index_id>6</index_id>
   <region><id>250</id><description>France</description></region>
   <region_group>
    <description>Nordic</description>
    <region><id>752</id><description>Sweden</description><icon_id>8</icon_id></region>
    <region_group>
     <description>Islands</description>
     <region><id>352</id><description>Iceland</description></region>
    </region_group>
    <region><id>250</id><description>France again</description><icon_id>5</icon_id></region>
   </region_group>
   <region><id>0</id><description>Zero</description></region>
   <region><id>1</id><description>One</description></region>
   <region><id>2</id><description>Two</description></region>
   <region><description>No id</description></region>
  </region_parent>
  <region_parent>
   <index_id>7</index_id>
   <region><id>999</id><description>Unlisted</description></region>
  </region_parent>
  <region_parent>
   <index_id>0</index_id>
   <region><id>998</id><description>In area zero</description></region>
  </region_parent>
  <region_parent>
   <index_id>10</index_id>
   <region><id>840</id><description>United States</description></region>
  </region_parent>
 </region-filters>
</sorvenix-data>
)";

class RegionModelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    region_SetIconLoaders(FakeAppIcon, FakeIconFile);
    m_settings.SetPath(m_dir.File("Settings.xml").c_str());
    m_dir.Write("region-filters.xml", kRegionFile);
    // Only 5.ico is written. FakeIconFile makes an image for any path, so the missing icon of
    // region 752, whose file would be 8.ico, comes from the model noticing that the file is
    // absent.
    m_dir.Write("5.ico", "not empty");
  }
  void TearDown() override { region_SetIconLoaders(nullptr, nullptr); }

  // The setters and the listener come before Load, so that the load uses them and its message
  // cannot be missed. Because of Load(0) the caller can look at the regions as soon as this
  // returns.
  void LoadFixture(CRegionModel* model, CRecordingTarget* listener = nullptr) {
    model->SetSettingsStore(&m_settings);
    model->SetFilePath(m_dir.File("region-filters.xml").c_str());
    model->SetIconFolder(m_dir.Path().c_str());
    if (listener) model->AddListener(listener->Handle());
    model->Load(0);
  }

  static std::vector<std::string> Names(const CRegion* group) {
    std::vector<std::string> names;
    for (int i = 0; i < group->GetChildCount(); ++i) names.push_back(group->GetChild(i)->Description());
    return names;
  }

  TempDir m_dir;
  CSettingsFramework m_settings;
};

TEST_F(RegionModelTest, LoaderOrdersDropsAndFlags) {
  m_settings.SetBool("Settings\\Regions\\752", "Active", 0);
  CRegionModel model;
  CRecordingTarget listener;
  LoadFixture(&model, &listener);

  ASSERT_TRUE(model.IsLoaded());
  ASSERT_TRUE(listener.WaitForCount(1));
  ASSERT_EQ(listener.Messages().size(), 1u);
  EXPECT_EQ(listener.Messages()[0].message, WM_SV_REGIONSLOADED);

  // Areas in index order; a repeated index id is listed once; area 0 is
  // listed but cannot be found.
  ASSERT_EQ(model.GetParentCount(), 3);
  EXPECT_EQ(model.GetParent(0)->Description(), "Europe");
  EXPECT_EQ(model.GetParent(1)->GetIndexId(), 0);
  EXPECT_EQ(model.GetParent(2)->Description(), "North & Central America");
  EXPECT_EQ(model.GetParent(3), nullptr);
  EXPECT_EQ(model.FindParent(0), nullptr);
  EXPECT_EQ(model.GetParent(1)->GetRegionCount(), 0);

  // Groups are read before regions, nested ones first: the France inside
  // the group is met first and wins over the one written above the group.
  CRegionParent* europe = model.FindParent(6);
  ASSERT_NE(europe, nullptr);
  // Of what area 6 holds directly only Nordic is left: 250 was already taken inside the group, 0
  // to 2 belong to the built-in regions, and the last region has no id.
  ASSERT_EQ(europe->GetRegionCount(), 1);
  CRegion* nordic = europe->GetRegion(0);
  EXPECT_EQ(nordic->GetId(), 0);
  EXPECT_EQ(nordic->Description(), "Nordic");
  // Islands comes before Sweden although the file has it after, because a group's nested groups
  // are read before its regions.
  EXPECT_EQ(Names(nordic), (std::vector<std::string>{"Islands", "Sweden", "France again"}));
  EXPECT_EQ(Names(nordic->GetChild(0)), (std::vector<std::string>{"Iceland"}));

  std::string name;
  EXPECT_EQ(model.GetRegionName(250, &name), 1);
  EXPECT_EQ(name, "France again");
  // A failed look-up must leave the string alone. 999 sits under an area the index does not list,
  // 998 under area 0, and 3 is nowhere in the file.
  name = "kept";
  for (int dropped : {999, 998, 3}) {
    EXPECT_EQ(model.GetRegionName(dropped, &name), 0) << dropped;
    EXPECT_EQ(name, "kept");
  }
  EXPECT_EQ(model.GetRegionName(0, &name), 1);
  EXPECT_EQ(name, "Unidentified");
  EXPECT_EQ(model.GetRegionName(2, &name), 1);
  EXPECT_EQ(name, "Searching...");

  // Flags: the preset FALSE holds, the others default to active and the
  // default is written; the built-in regions stay inactive.
  EXPECT_EQ(model.FindRegion(752)->IsActive(), 0);
  EXPECT_EQ(model.FindRegion(352)->IsActive(), 1);
  EXPECT_EQ(model.FindRegion(1)->IsActive(), 0);
  EXPECT_EQ(model.FindRegion(2)->IsActive(), 0);
  EXPECT_TRUE(m_settings.Exists("Settings\\Regions\\840", "Active"));
  EXPECT_TRUE(m_settings.Exists("Settings\\Regions", "FilteringEnabled"));
  EXPECT_TRUE(m_settings.Exists("Settings\\Regions", "IncludeUnidentifiedServers"));
  EXPECT_FALSE(m_settings.Exists("Settings\\Regions\\999", "Active"));

  // Icons: present, missing, absent; built-in 94 has no file.
  EXPECT_NE(model.GetRegionIcon(250), nullptr);
  EXPECT_EQ(model.GetRegionIcon(752), nullptr);
  EXPECT_EQ(model.GetRegionIcon(352), nullptr);
  EXPECT_NE(model.GetRegionIcon(0), nullptr);
  EXPECT_EQ(model.GetRegionIcon(2), nullptr);
  std::lock_guard<std::mutex> guard(g_iconLock);
  EXPECT_EQ(g_appIconsAsked, (std::set<unsigned>{39, 40, 94}));
  EXPECT_EQ(g_filesAsked.count(m_dir.File("5.ico")), 1u);
}

TEST_F(RegionModelTest, ActiveIdsAndGroupSwitches) {
  CRegionModel model;
  LoadFixture(&model);
  // Two stray ids go in to show that the call replaces the content instead of adding to it. The
  // result starts with 0 for unidentified servers and then walks the tree depth first: 352 in
  // Islands, 752 and 250 in Nordic, 840 in area 10.
  std::vector<uint16_t> ids{7, 7};
  model.GetActiveRegionIds(&ids);
  EXPECT_EQ(ids, (std::vector<uint16_t>{0, 352, 752, 250, 840}));

  CRegion* nordic = model.FindParent(6)->GetRegion(0);
  // Switching a group reaches the regions below it, nested groups included, and stores the new
  // flags. The reads below pass a default of 1, so a 0 can only come from the store.
  nordic->SetActive(0);
  EXPECT_EQ(nordic->IsAnyActive(), 0);
  EXPECT_EQ(model.FindRegion(352)->IsActive(), 0);
  EXPECT_EQ(m_settings.GetBool("Settings\\Regions\\352", "Active", 1, 0), 0);
  EXPECT_EQ(m_settings.GetBool("Settings\\Regions\\752", "Active", 1, 0), 0);
  EXPECT_EQ(model.FindParent(6)->IsAnyActive(), 0);
  EXPECT_EQ(model.FindParent(10)->IsAnyActive(), 1);

  model.FindRegion(352)->SetActive(1);
  EXPECT_EQ(nordic->IsAnyActive(), 1);
  EXPECT_EQ(model.FindParent(6)->IsAnyActive(), 1);
  model.FindParent(6)->SetAllActive(0);
  EXPECT_EQ(model.FindParent(6)->IsAnyActive(), 0);
  model.FindParent(10)->SetAllActive(0);
  // With the areas off and unidentified servers excluded the list is empty. Whether 0 is in it
  // follows this switch, not an active flag of its own.
  model.SetIncludeUnidentified(0);
  model.GetActiveRegionIds(&ids);
  EXPECT_TRUE(ids.empty());
  model.FindRegion(840)->SetActive(1);
  model.GetActiveRegionIds(&ids);
  EXPECT_EQ(ids, (std::vector<uint16_t>{840}));
  EXPECT_EQ(m_settings.GetBool("Settings\\Regions", "IncludeUnidentifiedServers", 1, 0), 0);

  // The unidentified region has no children: switching it does nothing.
  model.FindRegion(0)->SetActive(1);
  EXPECT_EQ(model.FindRegion(0)->IsActive(), 0);
}

struct FilterCase {
  const char* what;
  int filtering, includeUnidentified, lan, regionId, expected;
};

TEST_F(RegionModelTest, ServerPassesFilterTable) {
  m_settings.SetBool("Settings\\Regions\\752", "Active", 0);
  CRegionModel model;
  LoadFixture(&model);
  CServerRecord* server = srv_Create("s", nullptr, "10.0.0.1:27960", nullptr, nullptr, nullptr, 0xE0000001, 0, 21);
  // A server passes when filtering is off or when it is a LAN server. Otherwise region 0 follows
  // the include switch, and other ids need an active region in the model: 752, stored as inactive
  // above, fails with lan 0 and passes with lan 1, while 4 and 999 fail because the model has no
  // such region.
  const FilterCase cases[] = {
      {"active region", 1, 1, 0, 250, 1},
      {"inactive region", 1, 1, 0, 752, 0},
      {"unknown region", 1, 1, 0, 4, 0},
      {"searching fails while its look-up runs", 1, 1, 0, 2, 0},
      {"built-in LAN id is inactive", 1, 1, 0, 1, 0},
      {"unidentified included", 1, 1, 0, 0, 1},
      {"unidentified excluded", 1, 0, 0, 0, 0},
      {"LAN server passes whatever its region", 1, 0, 1, 752, 1},
      {"LAN server with region 0", 1, 0, 1, 0, 1},
      {"filtering off", 0, 0, 0, 752, 1},
      {"region dropped from the file", 1, 1, 0, 999, 0},
  };
  for (const FilterCase& c : cases) {
    model.SetFilteringEnabled(c.filtering);
    model.SetIncludeUnidentified(c.includeUnidentified);
    server->lanFlag = c.lan;
    server->regionId = c.regionId;
    EXPECT_EQ(model.ServerPassesFilter(server), c.expected) << c.what;
  }
  model.SetFilteringEnabled(0);
  EXPECT_EQ(model.ServerPassesFilter(nullptr), 1);
  model.SetFilteringEnabled(1);
  EXPECT_EQ(model.ServerPassesFilter(nullptr), 0);
}

// Tells apart two states without file regions. Before Load the model holds nothing and lets even
// region 0 through, although unidentified servers are excluded. After a load that found no
// regions, 0 is held to the switch and fails, while 752 still passes, so a missing file does not
// hide the identified servers.
TEST_F(RegionModelTest, BeforeLoadingAndWithoutRegions) {
  CServerRecord* server = srv_Create("s", nullptr, "10.0.0.2:27960", nullptr, nullptr, nullptr, 0xE0000001, 0, 21);
  CRegionModel empty;
  empty.SetIncludeUnidentified(0);
  for (int regionId : {0, 2, 752}) {
    server->regionId = regionId;
    EXPECT_EQ(empty.ServerPassesFilter(server), 1) << "nothing made yet, region " << regionId;
  }
  std::vector<uint16_t> ids;
  empty.GetActiveRegionIds(&ids);
  EXPECT_TRUE(ids.empty());

  // A missing file, and a file without regions: identified servers pass.
  m_dir.Write("areas-only.xml",
              "<sorvenix-data><region-filters><region_index><region_parent><index_id>3</index_id>"
              "<description>A</description></region_parent></region_index></region-filters></sorvenix-data>");
  for (const char* file : {"missing.xml", "areas-only.xml"}) {
    CRegionModel model;
    model.SetFilePath(m_dir.File(file).c_str());
    model.Load(0);
    model.SetIncludeUnidentified(0);
    server->regionId = 752;
    EXPECT_EQ(model.ServerPassesFilter(server), 1) << file;
    server->regionId = 0;
    EXPECT_EQ(model.ServerPassesFilter(server), 0) << file;
    model.GetActiveRegionIds(&ids);
    EXPECT_TRUE(ids.empty()) << file;
  }
}

// A generated file of many regions: filter and id calls from other threads
// during the load, and a model destroyed in the middle of one.
class RegionLoadRaceTest : public RegionModelTest {
 protected:
  void SetUp() override {
    RegionModelTest::SetUp();
    std::string xml = "<sorvenix-data><region-filters><region_index>";
    for (int area = 1; area <= 10; ++area)
      xml += "<region_parent><index_id>" + std::to_string(area) + "</index_id><description>A</description>"
             "</region_parent>";
    xml += "</region_index>";
    // Ids start above the built-in 0 to 2 and run on from area to area, since a repeated id would
    // be dropped. Ten areas of 1000 give 3 to 10002; area 5 gets 4003 to 5002, among them the 5000
    // used by the reader test.
    int id = 3;
    for (int area = 1; area <= 10; ++area) {
      xml += "<region_parent><index_id>" + std::to_string(area) + "</index_id>";
      for (int i = 0; i < 1000; ++i, ++id)
        xml += "<region><id>" + std::to_string(id) + "</id><description>R</description></region>";
      xml += "</region_parent>";
    }
    m_dir.Write("large.xml", xml + "</region-filters></sorvenix-data>");
  }
};

// Region 5000 has to pass at every moment: before the load because the model is empty, afterwards
// because the region is active. A filter that saw a tree without 5000 in it would answer 0 in
// between, so a half-read tree must not become visible.
TEST_F(RegionLoadRaceTest, ReadersDuringTheLoad) {
  CServerRecord* server = srv_Create("s", nullptr, "10.0.0.3:27960", nullptr, nullptr, nullptr, 0xE0000001, 0, 21);
  server->regionId = 5000;
  CRegionModel model;
  model.SetFilePath(m_dir.File("large.xml").c_str());
  CRecordingTarget listener;
  model.AddListener(listener.Handle());
  model.Load(1);
  std::atomic<int> done{0};
  std::thread reader([&] {
    std::vector<uint16_t> ids;
    std::string name;
    while (!done.load()) {
      EXPECT_EQ(model.ServerPassesFilter(server), 1);
      model.GetActiveRegionIds(&ids);
      model.GetRegionName(5000, &name);
      model.GetRegionIcon(5000);
    }
  });
  ASSERT_TRUE(listener.WaitForCount(1, 60000));
  done = 1;
  // The reader has to be finished before 5000 is switched off below, since it expects that region
  // to pass.
  reader.join();
  std::vector<uint16_t> ids;
  model.GetActiveRegionIds(&ids);
  EXPECT_EQ(ids.size(), 10001u);
  model.FindRegion(5000)->SetActive(0);
  EXPECT_EQ(model.ServerPassesFilter(server), 0);
}

TEST_F(RegionLoadRaceTest, DestroyedMidLoad) {
  CRecordingTarget listener;
  {
    CRegionModel model;
    model.SetFilePath(m_dir.File("large.xml").c_str());
    model.AddListener(listener.Handle());
    // The block ends right after the start, so the model's destructor can meet a loader that is
    // still at work and has to wait for it.
    model.Load(1);
  }
  // The loader was joined; what it posted, if anything, came before.
  EXPECT_LE(listener.Messages().size(), 1u);
}

}  // namespace

namespace {

// The region file the build generates (tools/regionart): every listed area
// holds regions, every region id avoids the built-in ones and stays within
// 999, and each flag the file names exists.
TEST(GeneratedRegionFileTest, LoadsWholeWithItsFlags) {
  const std::string root = SV_GENERATED_DIR;
  region_SetIconLoaders(nullptr, [](const char* path, int size) -> HICON {
    std::lock_guard<std::mutex> guard(g_iconLock);
    g_filesAsked.insert(path);
    return icon_Create(size, size, nullptr);
  });
  CRegionModel model;
  model.SetFilePath((root + "/Data/region-filters.xml").c_str());
  model.SetIconFolder((root + "/Graphics/Region Flags").c_str());
  model.Load(0);
  // The hooks are taken out before the first assertion, which could otherwise leave the test early
  // with them still installed.
  region_SetIconLoaders(nullptr, nullptr);
  ASSERT_GE(model.GetParentCount(), 10);
  for (int i = 0; i < model.GetParentCount(); ++i) {
    CRegionParent* area = model.GetParent(i);
    EXPECT_GE(area->GetIndexId(), 1);
    EXPECT_LT(area->GetIndexId(), REGION_AREA_COUNT);
    EXPECT_GT(area->GetRegionCount(), 0) << area->Description();
  }
  std::vector<uint16_t> ids;
  // The model was given no settings store, so the regions keep their default of active and this
  // list covers the whole file.
  model.GetActiveRegionIds(&ids);
  ASSERT_GT(ids.size(), 100u);
  // Index 0 is skipped because it holds region 0, which does not come from the file and is below
  // the range checked here.
  for (size_t i = 1; i < ids.size(); ++i) {
    EXPECT_GE(ids[i], 3);
    EXPECT_LE(ids[i], 999);
    EXPECT_NE(model.GetRegionIcon(ids[i]), nullptr) << ids[i];
  }
  std::string name;
  ASSERT_EQ(model.GetRegionName(250, &name), 1);
  EXPECT_EQ(name, "France");
}

}  // namespace
