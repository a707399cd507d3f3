/*
 * Writes small picture packs as zip files, loads them into the global pack list and index, and
 * checks parsing, lookup, extraction and the worker threads. The fixture redirects temporary
 * files, writes all packs and then loads them, so each test starts from the same set. Packs load
 * in the order of their file names, and that order decides which one answers for a map found in
 * several. Records belong to the global list, so pointers obtained through Pack and Map are good
 * only until mapshot_Shutdown.
 */
#include "core/mapshots.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "core/game.h"
#include "tests/support/tempdir.h"
#include "tests/support/zipbuilder.h"

namespace {

// Resolved while static objects are initialised, before a fixture runs, so this lookup has to work
// without any setup call.
const DWORD kQuake3 = game_IdFromCompactName("Quake3");

struct XmlImage {
  std::string file, title, url;
};
struct XmlMap {
  std::string name, title;
  std::vector<XmlImage> images;
};

// Texts are pasted in as they are, without escaping, so a value with "&" or "<" would make the
// description invalid XML.
std::string ImagesXml(const std::vector<XmlImage>& images) {
  std::string xml = "<images>";
  for (const XmlImage& i : images)
    xml += "<image><filename>" + i.file + "</filename><title>" + i.title + "</title><url>" + i.url + "</url></image>";
  return xml + "</images>";
}

// Builds a complete pack description in which the author and file details are fixed and the game,
// modifications and pictures vary. The blanks around the first name are deliberate input for the
// author check in ReadsBothDescriptionFormats.
std::string PackXml(const std::string& game, const std::vector<std::string>& modifications,
                    const std::vector<XmlImage>& defaults, const std::vector<XmlMap>& maps) {
  std::string xml =
      "<?xml version=\"1.0\"?>\n<!DOCTYPE sorvenix-data>\n<sorvenix-data><sorvenix_pack_file>"
      "<author><name><first> Ann </first><last>Lee</last></name><contact><email>ann@example.org</email>"
      "<url>https://example.org/ann</url></contact><comments>Hi</comments></author>"
      "<file_details><title>Pack</title><version>2.25</version><filename>pack.svm</filename></file_details>"
      "</sorvenix_pack_file><MAPSHOT_DATA><game>" +
      game + "</game><modifications>";
  // Empty names are written out too, which lets a test check that the loader skips them.
  for (const std::string& m : modifications) xml += "<modification>" + m + "</modification>";
  xml += "</modifications>";
  if (!defaults.empty()) xml += "<default_image>" + ImagesXml(defaults) + "</default_image>";
  xml += "<maps>";
  for (const XmlMap& m : maps)
    xml += "<map><name>" + m.name + "</name><title>" + m.title + "</title>" + ImagesXml(m.images) + "</map>";
  return xml + "</maps></MAPSHOT_DATA></sorvenix-data>\n";
}

// A file that cannot be opened gives an empty string, so the comparison in the test fails instead
// of throwing.
std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Counts by the start of the name because the rest of a temporary name is not known. A folder that
// cannot be opened counts as 0.
int CountFiles(const std::string& folder, const std::string& prefix) {
  int count = 0;
  DIR* dir = opendir(folder.c_str());
  if (!dir) return 0;
  while (dirent* entry = readdir(dir))
    if (std::string(entry->d_name).rfind(prefix, 0) == 0) ++count;
  closedir(dir);
  return count;
}

// A Mapshots folder with the packs of every test, loaded; temporary files
// go to a folder of their own so leftovers can be counted.
class MapshotTest : public ::testing::Test {
 protected:
  // The order matters: TMPDIR has to point to the private folder before loading, or temporary
  // files would go elsewhere and the leftover counts would mean nothing. The packs must be on disk
  // before mapshot_LoadAll reads the folder.
  void SetUp() override {
    m_folder = m_dir.Path() + "/Mapshots";
    m_temp = m_dir.Path() + "/tmp";
    mkdir(m_folder.c_str(), 0755);
    mkdir(m_temp.c_str(), 0755);
    const char* old = std::getenv("TMPDIR");
    m_oldTemp = old ? old : "";
    setenv("TMPDIR", m_temp.c_str(), 1);
    WritePacks();
    m_loaded = mapshot_LoadAll(m_folder.c_str());
  }
  void TearDown() override {
    // Runs first, while TMPDIR and the folders are still those of the test. It ends the workers
    // and frees the packs, and has to accept a second call because one test has already shut down
    // by then.
    mapshot_Shutdown();
    // An empty saved value stands for a variable that was not set, so it is removed again.
    if (m_oldTemp.empty()) {
      unsetenv("TMPDIR");
    } else {
      setenv("TMPDIR", m_oldTemp.c_str(), 1);
    }
  }

  // Eight entries are created and four of them load. The other four cover one reason each for
  // being passed over: an unknown game, a file that is no zip archive, an archive without
  // description and a folder with a pack's name. The extensions also vary, with ".SVM" in capitals
  // and ".svmp".
  void WritePacks() {
    // Listed first by name: its plain "q3dm1" wins over the later pack's.
    ASSERT_TRUE(zipbuilder_Write(
        m_folder + "/0_First.svm",
        {{"sorvenix_pack_file.xml",
          PackXml("quake3", {}, {{"plain_default", "Plain", ""}}, {{"q3dm1", "First", {{"first.jpg", "F", ""}}}})},
         {"first.jpg", "first"},
         {"plain_default.jpg", "plain default"}}));
    // The map "dm" of the modification "foo" next to the plain map "dm-foo".
    ASSERT_TRUE(zipbuilder_Write(m_folder + "/a2_foo.svm",
                                 {{"sorvenix_pack_file.xml",
                                   PackXml("Quake3", {"foo"}, {}, {{"dm", "Dm of foo", {{"dm.jpg", "", ""}}}})},
                                  {"dm.jpg", "foo dm"}}));
    // The default picture is named "default" while the archive holds "default.png", so its name
    // has to stay as written until extraction finds the real member.
    ASSERT_TRUE(zipbuilder_Write(
        m_folder + "/a_mod.SVM",
        {{"sorvenix_pack_file.xml",
          PackXml("Quake3", {"cpma", "", "OSP"}, {{"default", "Default", "https://example.org/d"}},
                  {{"q3dm1", "Mod q3dm1", {{"q3dm1_mod.jpg", "Mod", ""}, {"missing.jpg", "Gone", ""}}},
                   {"ghost", "Ghost", {{"nothere.jpg", "", ""}}}})},
         {"q3dm1_mod.jpg", "mod"},
         {"default.png", "mod default"}}));
    // The older text format: author.txt has a keyword and a value per line, and maplist.txt has
    // name, picture, title and address separated by tabs. The rows for q3dm1 differ in case and
    // still belong to one map. The member "dm2.jpg.png" is a decoy for a loader that adds an
    // extension to a name that already works.
    ASSERT_TRUE(zipbuilder_Write(
        m_folder + "/b_plain.svmp",
        {{"author.txt",
          "ID old-pack\r\nauthor   Bob Smith  \r\nversion 1,5\r\nGAME  Quake3 \r\ncomments first\r\nnotes later\r\n"
          "unrelated line\r\n"},
         {"maplist.txt",
          "q3dm1\tone.jpg\tOne\t https://example.org/1 \r\nQ3DM1\ttwo.jpg\tTwo\r\nq3dm1\tthree.jpg\tThree\tx\tignored\r\n"
          "dm-foo\tdmfoo.jpg\tPlain dm-foo\r\ndm1\tdm1\tDm1\r\ndm2\tdm2\tDm2\r\nbroken\tnone\tBroken\r\n"
          "notitle\tx.jpg\t\r\n"},
         {"one.jpg", "1"},
         {"dmfoo.jpg", "plain dm-foo"},
         {"dm1.png", "dm1 png"},
         {"dm2.jpg", "dm2 jpg"},
         {"dm2.jpg.png", "not this one"}}));
    ASSERT_TRUE(zipbuilder_Write(m_folder + "/c_unknown.svm",
                                 {{"author.txt", "game NoSuchGame\n"}, {"maplist.txt", "x\tx.jpg\tX\n"}}));
    m_dir.Write("Mapshots/d_notzip.svm", "this is not a zip archive");
    ASSERT_TRUE(zipbuilder_Write(m_folder + "/e_nodesc.svm", {{"readme.txt", "no description"}}));
    mkdir((m_folder + "/f_folder.svm").c_str(), 0755);
  }

  // Compares the full path and returns null for a file that was not loaded, which lets tests ask
  // for a pack without knowing its position.
  CMapshotPack* Pack(const char* fileName) const {
    for (CMapshotPack* pack : g_mapshotPacks)
      if (pack->packPath == m_folder + "/" + fileName) return pack;
    return nullptr;
  }
  // Compares names exactly, unlike mapshot_Find. Rows that differ only in case are found under the
  // spelling of the first one, here "q3dm1".
  CMapshotRecord* Map(const char* fileName, const char* map) const {
    CMapshotPack* pack = Pack(fileName);
    if (!pack) return nullptr;
    for (CMapshotRecord* record : pack->maps)
      if (record->name == map) return record;
    return nullptr;
  }

  TempDir m_dir;
  std::string m_folder;
  std::string m_temp;
  std::string m_oldTemp;
  int m_loaded = 0;
};

TEST_F(MapshotTest, ReadsBothDescriptionFormats) {
  ASSERT_EQ(m_loaded, 4);
  std::vector<std::string> order;
  for (CMapshotPack* pack : g_mapshotPacks) order.push_back(pack->packPath.substr(m_folder.size() + 1));
  // The list is sorted by name, and "a2_foo" comes before "a_mod" because the digit 2 sorts before
  // the underscore. The four entries from c to f are absent.
  EXPECT_EQ(order, (std::vector<std::string>{"0_First.svm", "a2_foo.svm", "a_mod.SVM", "b_plain.svmp"}));

  const CMapshotPack* xml = Pack("a_mod.SVM");
  ASSERT_NE(xml, nullptr);
  // The two blanks are expected. " Ann ", a joining blank and "Lee" give " Ann  Lee", and only the
  // outer blanks are trimmed.
  EXPECT_EQ(xml->author, "Ann  Lee");
  EXPECT_EQ(xml->email, "ann@example.org");
  EXPECT_EQ(xml->url, "https://example.org/ann");
  EXPECT_EQ(xml->title, "Pack");
  EXPECT_FLOAT_EQ(xml->version, 2.25f);
  EXPECT_EQ(xml->gameType, static_cast<int>(kQuake3));
  EXPECT_EQ(xml->modifications, (std::vector<std::string>{"cpma", "OSP"}));
  // The map naming only a missing member is dropped, and so is the missing
  // picture of the other map; default pictures are taken untested.
  ASSERT_EQ(xml->maps.size(), 1u);
  ASSERT_EQ(xml->maps[0]->images.size(), 1u);
  EXPECT_EQ(xml->maps[0]->images[0]->fileName, "q3dm1_mod.jpg");
  ASSERT_NE(xml->defaultRecord, nullptr);
  // Loading does not add the extension, so the name is still the one from the description.
  EXPECT_EQ(xml->defaultRecord->images[0]->fileName, "default");
  EXPECT_EQ(xml->defaultRecord->images[0]->url, "https://example.org/d");

  const CMapshotPack* text = Pack("b_plain.svmp");
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->id, "old-pack");
  EXPECT_EQ(text->author, "Bob Smith");
  // The file says "1,5", so a comma has to be read as the decimal sign too.
  EXPECT_FLOAT_EQ(text->version, 1.5f);
  // The "comments" and "notes" lines fill the same field, and the later line replaces the earlier
  // one.
  EXPECT_EQ(text->comments, "later");
  EXPECT_EQ(text->gameType, static_cast<int>(kQuake3));
  const CMapshotRecord* q3dm1 = Map("b_plain.svmp", "q3dm1");
  ASSERT_NE(q3dm1, nullptr);
  // Three rows become one record with three pictures. The title and address of the map come from
  // the first row, while each picture keeps its own.
  ASSERT_EQ(q3dm1->images.size(), 3u);
  EXPECT_EQ(q3dm1->title, "One");
  EXPECT_EQ(q3dm1->url, "https://example.org/1");
  EXPECT_EQ(q3dm1->images[1]->title, "Two");
  EXPECT_EQ(q3dm1->images[2]->title, "Three");
  // The fourth column is the address, and the fifth, "ignored", is dropped.
  EXPECT_EQ(q3dm1->images[2]->url, "x");
  // A row with an empty title makes no map, even though it names a picture.
  EXPECT_EQ(Map("b_plain.svmp", "notitle"), nullptr);
}

// The values of 400 and 200 characters are longer than the capacities. A capacity includes the
// place of a terminator, so the text kept is one character shorter.
TEST_F(MapshotTest, CutsTextsToTheirCapacity) {
  TempDir dir;
  dir.Write("author.txt", "author " + std::string(400, 'a') + "\nid " + std::string(200, 'i') + "\n");
  CMapshotPack* pack = mapshot_ReadAuthorTxt(dir.File("author.txt").c_str());
  ASSERT_NE(pack, nullptr);
  EXPECT_EQ(pack->author.size(), MAPSHOT_TEXT_CAP - 1);
  EXPECT_EQ(pack->id.size(), MAPSHOT_ID_CAP - 1);
  // This pack was read directly and never joined the global list, so the test has to free it
  // itself.
  mapshot_FreePack(pack);
}

TEST_F(MapshotTest, IndexKeepsTheFirstPackAndModificationsApart) {
  const CMapshotRecord* first = Map("0_First.svm", "q3dm1");
  const CMapshotRecord* mod = Map("a_mod.SVM", "q3dm1");
  ASSERT_NE(first, nullptr);
  ASSERT_NE(mod, nullptr);
  // A null modification makes the key of a plain map. Both 0_First.svm and b_plain.svmp have a
  // plain q3dm1, and the pack loaded first keeps the key.
  EXPECT_EQ(g_mapshotIndex.at(mapshot_MakeKey(kQuake3, "q3dm1", nullptr)), first);
  EXPECT_EQ(g_mapshotIndex.at(mapshot_MakeKey(kQuake3, "q3dm1", "cpma")), mod);
  // One record is entered under each modification of its pack. The pack says "OSP" and the key is
  // built from "osp", so keys do not depend on case.
  EXPECT_EQ(g_mapshotIndex.at(mapshot_MakeKey(kQuake3, "q3dm1", "osp")), mod);
  EXPECT_EQ(g_mapshotIndex.count(mapshot_MakeKey(kQuake3, "ghost", "cpma")), 0u);
  EXPECT_EQ(g_mapshotIndex.count(mapshot_MakeKey(kQuake3, "q3dm1", "")), 0u);
}

// The search goes from narrow to wide: the map in the given modification, then the plain map, and
// with the fallback flag the default picture of the modification, then the plain default. "q3dm1"
// with "other" stops at the second step, and "nomap" with "other" reaches the last. The rows for
// "dm-foo" and "dm" with "foo" check that a name and a modification joined together are not
// mistaken for a plain name. A null map finds nothing, even with the flag.
TEST_F(MapshotTest, FindTable) {
  const CMapshotRecord* first = Map("0_First.svm", "q3dm1");
  const CMapshotRecord* mod = Map("a_mod.SVM", "q3dm1");
  const CMapshotRecord* plainDmFoo = Map("b_plain.svmp", "dm-foo");
  const CMapshotRecord* fooDm = Map("a2_foo.svm", "dm");
  const CMapshotRecord* modDefault = Pack("a_mod.SVM")->defaultRecord;
  const CMapshotRecord* plainDefault = Pack("0_First.svm")->defaultRecord;
  // If one of these were null, a failed search would match the expected value and the row would
  // pass without testing anything.
  ASSERT_TRUE(first && mod && plainDmFoo && fooDm && modDefault && plainDefault);
  const struct {
    DWORD game;
    const char* map;
    const char* modification;
    int fallback;
    const CMapshotRecord* expected;
  } cases[] = {
      {kQuake3, "q3dm1", nullptr, 0, first},
      {kQuake3, "Q3DM1", nullptr, 0, first},
      {kQuake3, "q3dm1", "cpma", 0, mod},
      {kQuake3, "q3dm1", "CPMA", 0, mod},
      {kQuake3, "q3dm1", "other", 0, first},
      {kQuake3, "q3dm1", "", 0, first},
      {kQuake3, "nomap", nullptr, 0, nullptr},
      {kQuake3, "nomap", "cpma", 0, nullptr},
      {kQuake3, "nomap", "cpma", 1, modDefault},
      {kQuake3, "nomap", "Osp", 1, modDefault},
      {kQuake3, "nomap", "other", 1, plainDefault},
      {kQuake3, "nomap", "", 1, plainDefault},
      {kQuake3, "nomap", nullptr, 1, plainDefault},
      {kQuake3, "dm-foo", nullptr, 0, plainDmFoo},
      {kQuake3, "dm-foo", "foo", 0, plainDmFoo},
      {kQuake3, "dm", "foo", 0, fooDm},
      {kQuake3, "dm", nullptr, 0, nullptr},
      {game_IdFromCompactName("HalfLife"), "q3dm1", nullptr, 1, nullptr},
      {kQuake3, nullptr, nullptr, 1, nullptr},
  };
  for (const auto& c : cases)
    EXPECT_EQ(mapshot_Find(c.game, c.map, c.modification, c.fallback), c.expected)
        << (c.map ? c.map : "(null)") << " / " << (c.modification ? c.modification : "(null)") << " / "
        << c.fallback;
}

TEST_F(MapshotTest, ExtractsUnderTheFirstNameThatExistsAndOnlyOnce) {
  CMapshotRecord* dm1 = Map("b_plain.svmp", "dm1");
  ASSERT_NE(dm1, nullptr);
  // The picture is listed as "dm1" without extension, and the view shows the name that was really
  // found, "dm1.png", next to the path of the temporary file.
  CMapshotImage* image = mapshot_ExtractImage(dm1, 0);
  ASSERT_NE(image, nullptr);
  CMapshotImageView view = mapshot_ViewImage(image);
  EXPECT_EQ(view.fileName, "dm1.png");
  EXPECT_EQ(Slurp(view.extractedFile), "dm1 png");
  EXPECT_EQ(CountFiles(m_temp, "mpimg"), 1);
  // A second call hands back the same picture and the same path, and the count shows that no
  // second file was written.
  EXPECT_EQ(mapshot_ExtractImage(dm1, 0), image);
  EXPECT_EQ(mapshot_ViewImage(image).extractedFile, view.extractedFile);
  EXPECT_EQ(CountFiles(m_temp, "mpimg"), 1);

  // "dm2.jpg" extracts; no later try may append to the changed name.
  CMapshotImage* dm2 = mapshot_ExtractImage(Map("b_plain.svmp", "dm2"), 0);
  ASSERT_NE(dm2, nullptr);
  view = mapshot_ViewImage(dm2);
  EXPECT_EQ(view.fileName, "dm2.jpg");
  EXPECT_EQ(Slurp(view.extractedFile), "dm2 jpg");

  // The record has one picture, so index 1 is just past the end. A bad index and a null record
  // both give null.
  EXPECT_EQ(mapshot_ExtractImage(dm1, 1), nullptr);
  EXPECT_EQ(mapshot_ExtractImage(dm1, -1), nullptr);
  EXPECT_EQ(mapshot_ExtractImage(nullptr, 0), nullptr);
}

TEST_F(MapshotTest, FailedExtractionLeavesNoTemporaryFile) {
  // The text format keeps a map whose picture is not in the archive, so "broken" has a record that
  // can be asked for.
  CMapshotRecord* broken = Map("b_plain.svmp", "broken");
  ASSERT_NE(broken, nullptr);
  EXPECT_EQ(mapshot_ExtractImage(broken, 0), nullptr);
  // The second call checks that a failed try is not remembered as done and leaves nothing behind
  // either.
  EXPECT_EQ(mapshot_ExtractImage(broken, 0), nullptr);
  EXPECT_EQ(CountFiles(m_temp, "mpimg"), 0);
  EXPECT_EQ(CountFiles(m_temp, "mpsht"), 0);
}

// Both requests may reach the same picture at once. Each must get its own message, but the picture
// may be written only once, so the later one has to wait for the first or find its result.
TEST_F(MapshotTest, ConcurrentRequestsExtractOnce) {
  CMapshotRecord* dm1 = Map("b_plain.svmp", "dm1");
  ASSERT_NE(dm1, nullptr);
  CRecordingTarget window;
  std::thread a([&] { mapshot_RequestImage(dm1, 0, window.Handle()); });
  std::thread b([&] { mapshot_RequestImage(dm1, 0, window.Handle()); });
  a.join();
  b.join();
  // The messages come from workers that can outlive the two requesting threads, so joining those
  // is not enough. The temporary files are counted only after both messages have arrived.
  ASSERT_TRUE(window.WaitForCount(2));
  for (const auto& m : window.Messages()) {
    EXPECT_EQ(m.message, WM_SV_MAPSHOTREADY);
    EXPECT_EQ(m.wParam, 0u);
    EXPECT_EQ(reinterpret_cast<CMapshotImage*>(m.lParam), dm1->images[0]);
  }
  EXPECT_EQ(CountFiles(m_temp, "mpimg"), 1);
}

TEST_F(MapshotTest, ShutdownWaitsForRunningWorkers) {
  CRecordingTarget window;
  int requested = 0;
  // Three requests for each of five maps overlap on purpose. The remainder keeps the index in
  // range: q3dm1 with three pictures is asked for 0, 1 and 2, while dm1 with one is asked for 0
  // three times.
  for (const char* map : {"q3dm1", "dm1", "dm2", "dm-foo", "broken"})
    for (int i = 0; i < 3; ++i)
      if (CMapshotRecord* record = Map("b_plain.svmp", map))
        requested += mapshot_RequestImage(record, i % static_cast<int>(record->images.size()), window.Handle());
  ASSERT_GT(requested, 0);
  // No wait for messages is needed before this call, since it returns only when the workers are
  // done. The message count equals the accepted requests, including those for "broken", so a
  // failed extraction posts as well.
  mapshot_Shutdown();
  // Every worker had posted before anything was freed.
  EXPECT_EQ(window.Messages().size(), static_cast<size_t>(requested));
  EXPECT_EQ(g_mapshotPacks.size(), 0u);
  // Shutdown also deletes the extracted pictures, so a path taken from a view must not be used
  // afterwards.
  EXPECT_EQ(CountFiles(m_temp, "mpimg"), 0);
  EXPECT_FALSE(mapshot_RequestImage(nullptr, 0, window.Handle()));
}

// Runs without the fixture and without packs. The record is a local object and 1 is no real
// window, so both calls have to be refused before a worker starts or the window is used.
TEST(MapshotStandalone, RequestNeedsRecordAndWindow) {
  CMapshotRecord record;
  EXPECT_FALSE(mapshot_RequestImage(&record, 0, 0));
  EXPECT_FALSE(mapshot_RequestImage(nullptr, 0, 1));
}

}  // namespace
