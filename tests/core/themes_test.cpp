/*
 * Checks theme loading from the pack description up to the applied theme folder, plus the PE
 * resource reader and the ini parser that style libraries need. Small builders make XML, UTF-16
 * text and PE images in memory; a test writes them below a temporary folder, loads them and
 * compares the resulting fields. The theme list, the active folder and the list of active files
 * are process-wide, so the fixture clears the first two after each test. Folder tests call
 * theme_LoadAll before theme_ExtractActive, because extraction has no folder argument of its own.
 */
#include "core/themes.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "core/inifile.h"
#include "core/peresource.h"
#include "tests/support/pebuilder.h"
#include "tests/support/tempdir.h"
#include "tests/support/zipbuilder.h"

namespace {

// Widens by putting a zero byte after each character, which is right for ASCII only: "[D" becomes
// 5B 00 44 00. With mark set, the byte order mark FF FE comes first.
std::string Utf16Le(const std::string& ascii, bool mark) {
  std::string out = mark ? std::string("\xFF\xFE", 2) : std::string();
  for (char c : ascii) {
    out.push_back(c);
    out.push_back('\0');
  }
  return out;
}

// Three "File." sections, one of another size and one whose scheme has no
// section; "ColorSchemes" values in another case than the sections.
const char* const kStyleIni =
    "; a visual style\r\n"
    "[Documentation]\r\nThemeName = Test Style\r\n"
    "[ColorScheme.Blue]\r\nDisplayName=Blue\r\nToolTip=\"Blue tip\"\r\n"
    "[ColorScheme.Olive]\r\nDisplayName=Olive Green\r\n"
    "[File.Normal]\r\nColorSchemes=Blue\r\nSizes=NormalSize\r\n"
    "[file.homestead]\r\nColorSchemes=olive\r\nSizes=normalsize\r\n"
    "[File.Big]\r\nColorSchemes=Blue\r\nSizes=LargeFonts\r\n"
    "[File.Orphan]\r\nColorSchemes=Silver\r\nSizes=NormalSize\r\n";

// The two resources before THEMES_INI are decoys: one has another type, the other has the right
// type and another name. A loader that took the first TEXTFILE would read "[x]" and find no theme
// name.
std::string StyleLibrary(const std::string& ini) {
  return pe_BuildImage({{"BITMAP", "LOGO", std::string(40, 'b')}, {"TEXTFILE", "OTHER_INI", "[x]\r\n"},
                        {"TEXTFILE", "THEMES_INI", ini}});
}

// Both arguments go in as raw markup, so the caller must pass text that is already well formed.
// The title holds an escaped ampersand to show that loading unescapes it.
std::string ThemeXml(const std::string& type, const std::string& themeData) {
  return "<?xml version=\"1.0\"?>\n<!DOCTYPE sorvenix-data>\n<sorvenix-data><sorvenix_pack_file><Type>" + type +
         "</Type><id>t1</id><author><name><first>Ann</first><last>Lee</last></name></author>"
         "<file_details><title>Pack &amp; Co</title><version>1.25</version></file_details></sorvenix_pack_file>"
         "<Theme_Data>" +
         themeData + "</Theme_Data></sorvenix-data>\n";
}

class ThemeTest : public ::testing::Test {
 protected:
  // The loaded themes and the active folder outlive a test object, so they are reset here;
  // otherwise the next test would start with paths into a temporary folder that is gone.
  void TearDown() override {
    theme_FreeAll();
    g_activeThemeFolder.clear();
  }
  TempDir m_dir;
};

TEST_F(ThemeTest, ReadsThePackDescription) {
  // The mixed case of the type, the base theme and the boolean is deliberate: the values must be
  // recognised in any case.
  m_dir.Write("d.xml", ThemeXml("ThEmE",
                                "<ini_file>skin.ini</ini_file><base_theme>OfFiCe2007</base_theme>"
                                "<tooltips><base_style>Balloon</base_style><margins><top>abc</top><bottom>7</bottom>"
                                "<right>4</right></margins><max_width>300</max_width><max_width>250</max_width>"
                                "<show_title_and_description>TRUE</show_title_and_description></tooltips>"
                                "<status_bar><inherit_theme>false</inherit_theme></status_bar>"));
  CThemePack* theme = theme_ReadPackXml(m_dir.File("d.xml").c_str());
  ASSERT_NE(theme, nullptr);
  EXPECT_EQ(theme->id, "t1");
  EXPECT_EQ(theme->title, "Pack & Co");
  EXPECT_FLOAT_EQ(theme->version, 1.25f);
  EXPECT_EQ(theme->authorFirstName, "Ann");
  EXPECT_EQ(theme->iniFile, "skin.ini");
  EXPECT_EQ(theme->styleFile, "");
  // The name "OfFiCe2007" is stored as 3, and theme_MapBaseTheme turns that into look 5. The two
  // numberings differ, so one can't be used for the other.
  EXPECT_EQ(theme->baseTheme, 3);
  EXPECT_EQ(theme_MapBaseTheme(theme->baseTheme), 5);
  EXPECT_EQ(theme->tooltipStyle, 1);
  EXPECT_EQ(theme->tooltipMarginTop, 0);     // not a number
  EXPECT_EQ(theme->tooltipMarginLeft, 2);    // not given
  EXPECT_EQ(theme->tooltipMarginBottom, 7);
  EXPECT_EQ(theme->tooltipMarginRight, 4);
  EXPECT_EQ(theme->tooltipMaxWidth, 250);    // the last of a repeated path
  EXPECT_EQ(theme->showTitleAndDescription, 1);
  EXPECT_EQ(theme->statusBarInheritsTheme, 0);
  theme_Free(theme);

  // Neither an empty file nor a root without a Type element counts as a theme, so there is nothing
  // to free in this loop.
  for (const char* text : {"", "<sorvenix-data/>"}) {
    m_dir.Write("e.xml", text);
    EXPECT_EQ(theme_ReadPackXml(m_dir.File("e.xml").c_str()), nullptr) << text;
  }
  // The XML is as complete as the one above; the type alone makes the loader refuse it.
  m_dir.Write("m.xml", ThemeXml("mapshot", "<ini_file>x</ini_file>"));
  EXPECT_EQ(theme_ReadPackXml(m_dir.File("m.xml").c_str()), nullptr);
  EXPECT_EQ(theme_ReadPackXml(m_dir.File("missing.xml").c_str()), nullptr);
}

TEST_F(ThemeTest, BaseThemeNamesGiveTheirLook) {
  // The last two rows fix the fallback: an unknown name and an empty one both give 0, the same as
  // "nativewinxp", and so look 3.
  const struct {
    const char* name;
    int baseTheme;
    int look;
  } cases[] = {{"nativewinxp", 0, 3}, {"Office2000", 1, 0}, {"office2003", 2, 2}, {"OFFICE2007", 3, 5},
               {"officexp", 4, 1},    {"whidbey", 5, 4},    {"aqua", 0, 3},       {"", 0, 3}};
  for (const auto& c : cases) {
    m_dir.Write("b.xml", ThemeXml("theme", std::string("<base_theme>") + c.name + "</base_theme>"));
    CThemePack* theme = theme_ReadPackXml(m_dir.File("b.xml").c_str());
    ASSERT_NE(theme, nullptr) << c.name;
    EXPECT_EQ(theme->baseTheme, c.baseTheme) << c.name;
    EXPECT_EQ(theme_MapBaseTheme(theme->baseTheme), c.look) << c.name;
    // theme_ReadPackXml hands the theme to its caller, so each round has to free its own.
    theme_Free(theme);
  }
}

TEST_F(ThemeTest, StyleLibraryGivesItsNormalSizeSchemes) {
  // The same ini text is given as plain bytes, as UTF-16 with a mark and as UTF-16 without one.
  // The results must be equal, so the encoding has to be detected from the bytes when no mark is
  // there.
  for (const std::string& ini : {std::string(kStyleIni), Utf16Le(kStyleIni, true), Utf16Le(kStyleIni, false)}) {
    m_dir.Write("Test.msstyles", StyleLibrary(ini));
    CThemePack* theme = theme_LoadFile(m_dir.File("Test.msstyles").c_str());
    ASSERT_NE(theme, nullptr);
    EXPECT_EQ(theme->title, "Test Style");
    EXPECT_EQ(theme->styleFile, m_dir.File("Test.msstyles"));
    EXPECT_EQ(theme->packPath, theme->styleFile);
    EXPECT_EQ(theme->statusBarInheritsTheme, 1);
    // Four "File." sections give two schemes: Big drops out because its size is LargeFonts, Orphan
    // because no section describes Silver. "normalsize" in lower case still counts.
    ASSERT_EQ(theme->colorSchemes.size(), 2u);
    // The resource name is built from what follows "File.", in upper case with "_INI" added:
    // "file.homestead" gives HOMESTEAD_INI.
    EXPECT_EQ(theme->colorSchemes[0]->iniName, "NORMAL_INI");
    EXPECT_EQ(theme->colorSchemes[0]->sizes, "NormalSize");
    EXPECT_EQ(theme->colorSchemes[0]->displayName, "Blue");
    EXPECT_EQ(theme->colorSchemes[0]->toolTip, "Blue tip");
    EXPECT_EQ(theme->colorSchemes[1]->iniName, "HOMESTEAD_INI");
    // The value "olive" has to find the section "ColorScheme.Olive", and the name shown comes from
    // that section, not from the value.
    EXPECT_EQ(theme->colorSchemes[1]->displayName, "Olive Green");
    theme_Free(theme);
  }
}

TEST_F(ThemeTest, StyleLibraryEdgeCases) {
  // No "ColorScheme." section at all: a theme without schemes.
  m_dir.Write("a.msstyles", StyleLibrary("[Documentation]\nThemeName=Bare\n[File.Normal]\nColorSchemes=Blue\n"
                                         "Sizes=NormalSize\n"));
  CThemePack* bare = theme_LoadFile(m_dir.File("a.msstyles").c_str());
  ASSERT_NE(bare, nullptr);
  EXPECT_EQ(bare->title, "Bare");
  EXPECT_TRUE(bare->colorSchemes.empty());
  theme_Free(bare);

  // Three ways to have no usable THEMES_INI: the resource is absent, it is empty, or the file ends
  // soon after its first two letters. All give null rather than a theme without a title.
  m_dir.Write("b.msstyles", pe_BuildImage({{"TEXTFILE", "OTHER_INI", "[Documentation]\nThemeName=x\n"}}));
  EXPECT_EQ(theme_LoadFile(m_dir.File("b.msstyles").c_str()), nullptr);
  m_dir.Write("c.msstyles", StyleLibrary(""));
  EXPECT_EQ(theme_LoadFile(m_dir.File("c.msstyles").c_str()), nullptr);
  m_dir.Write("d.msstyles", "MZ but nothing more");
  EXPECT_EQ(theme_LoadFile(m_dir.File("d.msstyles").c_str()), nullptr);
}

TEST(PeResourceTest, FindsTheResourceInBothImageKinds) {
  for (bool wide : {false, true}) {
    const std::string image = pe_BuildImage(
        {{"TEXTFILE", "OTHER_INI", "other"}, {"TEXTFILE", "THEMES_INI", "themes"}, {"BITMAP", "THEMES_INI", "bmp"}},
        wide);
    std::string out;
    const auto* data = reinterpret_cast<const unsigned char*>(image.data());
    EXPECT_EQ(pe_FindResource(data, image.size(), "TEXTFILE", "THEMES_INI", &out), PE_OK);
    EXPECT_EQ(out, "themes");
    EXPECT_EQ(pe_FindResource(data, image.size(), "textfile", "themes_ini", &out), PE_OK);
    // Type and name must match together. THEMES_INI exists here under TEXTFILE and BITMAP, yet
    // asking for it under ICON finds nothing.
    EXPECT_EQ(pe_FindResource(data, image.size(), "TEXTFILE", "MISSING", &out), PE_ERROR_NO_RESOURCE);
    EXPECT_EQ(pe_FindResource(data, image.size(), "ICON", "THEMES_INI", &out), PE_ERROR_NO_RESOURCE);
  }
}

// Every cut of a valid image and every damaged offset fails cleanly: the
// bytes are copied to a buffer of exactly that size, so an over-read shows
// under AddressSanitizer.
TEST(PeResourceTest, CutAndDamagedImagesFail) {
  const std::string image = pe_BuildImage({{"TEXTFILE", "THEMES_INI", std::string(100, 'x')}});
  for (size_t size = 0; size < image.size(); ++size) {
    // The vector has exactly the size of the cut, so even one byte read past it lies outside the
    // allocation.
    std::vector<unsigned char> cut(image.begin(), image.begin() + static_cast<long>(size));
    std::string out;
    const int result = pe_FindResource(cut.data(), cut.size(), "TEXTFILE", "THEMES_INI", &out);
    // Cutting only the padding after the data keeps the resource whole.
    if (result == PE_OK) {
      EXPECT_EQ(out, std::string(100, 'x')) << size;
    }
  }
  // In the PE format 0x3C holds the file offset of the PE header, so the first row sends the
  // reader far past the end. The other offsets fit the layout that pe_BuildImage gives this image;
  // if the builder moves its headers, they must move too.
  const struct {
    size_t at;
    uint32_t value;
  } damages[] = {{0x3C, 0xFFFFFFF0u}, {0x44 + 2, 0xFFFF}, {0x44 + 16, 0xFFFF}, {0x200 + 12, 0xFFFF},
                 {0x200 + 20, 0x7FFFFFF0u}};
  for (const auto& d : damages) {
    std::string bad = image;
    pebuilder::Put32(bad, d.at, d.value);
    std::vector<unsigned char> bytes(bad.begin(), bad.end());
    std::string out;
    EXPECT_NE(pe_FindResource(bytes.data(), bytes.size(), "TEXTFILE", "THEMES_INI", &out), PE_OK) << d.at;
  }
}

TEST(IniFileTest, SectionsAndKeysIgnoreCase) {
  const std::string text =
      "[One]\nkey=first\nKEY=second\n;comment=x\n  spaced  =  value  \n[two]\na=\"quoted\"\n[ONE]\nlate=1\n"
      "no equals sign\n";
  CIniFile ini;
  ASSERT_EQ(ini.Parse(text.data(), text.size()), 0);
  // "[ONE]" reopens "[One]" instead of adding a section, so the name is listed once, in its first
  // spelling.
  EXPECT_EQ(ini.SectionNames(32768), (std::vector<std::string>{"One", "two"}));
  // The limit counts more than letters: "One" and "two" have six together, yet a limit of 7 lets
  // only the first through. A name is left out whole, not cut.
  EXPECT_EQ(ini.SectionNames(7), (std::vector<std::string>{"One"}));
  // Of two equal keys the first wins, so "KEY=second" has no effect.
  EXPECT_EQ(ini.GetString("one", "Key", "", 1023), "first");
  EXPECT_EQ(ini.GetString("ONE", "spaced", "", 1023), "value");
  EXPECT_EQ(ini.GetString("one", "late", "", 1023), "1");
  EXPECT_EQ(ini.GetString("Two", "a", "", 1023), "quoted");
  // The limit applies after the quotes are removed: three characters of "quoted" are "quo".
  EXPECT_EQ(ini.GetString("Two", "a", "", 3), "quo");
  EXPECT_EQ(ini.GetString("two", "missing", "dflt", 1023), "dflt");
  EXPECT_EQ(ini.GetString("three", "a", "", 1023), "");
  // The length is passed because the text contains zero bytes. The pair D83D DE00 joins to U+1F600
  // and gives four UTF-8 bytes; the lone D800 at the end has no partner and becomes U+FFFD, EF BF
  // BD.
  EXPECT_EQ(ini_Utf16LeToUtf8("\x41\x00\xE9\x00\x3D\xD8\x00\xDE\x00\xD8", 10), "A\xC3\xA9\xF0\x9F\x98\x80\xEF\xBF\xBD");
}

class ThemeFolderTest : public ThemeTest {
 protected:
  void SetUp() override {
    m_themes = m_dir.Path() + "/Themes";
    mkdir(m_themes.c_str(), 0755);
  }
  // Puts a valid description in front of the given files, so each pack made here loads as a theme.
  // The returned path has the same form as the packPath of a listed theme.
  std::string Pack(const char* name, const std::vector<ZipMember>& files) {
    std::vector<ZipMember> members = {{"sorvenix_pack_file.xml", ThemeXml("theme", "<ini_file>s.ini</ini_file>")}};
    members.insert(members.end(), files.begin(), files.end());
    EXPECT_TRUE(zipbuilder_Write(m_themes + "/" + name, members));
    return m_themes + "/" + name;
  }
  bool Exists(const std::string& name) const { return access((m_themes + "/ActiveTheme/" + name).c_str(), F_OK) == 0; }
  std::string m_themes;
};

TEST_F(ThemeFolderTest, ListsPacksThenStyleLibraries) {
  Pack("b.SVT", {});
  m_dir.Write("Themes/a.cjstyles", StyleLibrary(kStyleIni));
  m_dir.Write("Themes/c.msstyles", StyleLibrary(kStyleIni));
  m_dir.Write("Themes/junk.svt", "neither zip nor library");
  EXPECT_TRUE(zipbuilder_Write(m_themes + "/other.svt",
                               {{"sorvenix_pack_file.xml", ThemeXml("mapshot", "")}}));
  // Three of five files count: junk.svt is no archive, and other.svt has a description of another
  // type. The order goes by kind, not by name, since c.msstyles comes before a.cjstyles. The
  // upper-case extension of b.SVT is accepted.
  ASSERT_EQ(theme_LoadAll(m_themes.c_str()), 3);
  EXPECT_EQ(theme_Get(0)->packPath, m_themes + "/b.SVT");
  EXPECT_EQ(theme_Get(1)->packPath, m_themes + "/c.msstyles");
  EXPECT_EQ(theme_Get(2)->packPath, m_themes + "/a.cjstyles");
  EXPECT_EQ(theme_Get(3), nullptr);
  EXPECT_EQ(theme_Get(-1), nullptr);
  std::string active;
  theme_GetActiveFolder(&active);
  // The folder is reported with a backslash before its last part, while on disk it is reached with
  // a slash, as the stat below does. Code comparing these paths must allow for both.
  EXPECT_EQ(active, m_themes + "\\ActiveTheme");
  struct stat info;
  EXPECT_EQ(stat((m_themes + "/ActiveTheme").c_str(), &info), 0);
}

TEST_F(ThemeFolderTest, ApplyingAThemeDeletesTheFilesOfThePrevious) {
  // No pack exists yet, hence 0. The call is still needed: nothing else in this test says which
  // folder theme_ExtractActive is to fill.
  ASSERT_EQ(theme_LoadAll(m_themes.c_str()), 0);
  CThemePack a, b, partial;
  a.packPath = Pack("a.svt", {{"a.ini", "a"}, {"img/a.bmp", "bmp"}});
  b.packPath = Pack("b.svt", {{"b.ini", "b"}});
  // The unsafe member fails, the others are extracted.
  partial.packPath = Pack("p.svt", {{"p.ini", "p"}, {"../evil.ini", "x"}, {"p.bmp", "p"}});

  EXPECT_EQ(theme_ExtractActive(&a), 1);
  EXPECT_TRUE(Exists("a.ini") && Exists("img/a.bmp"));
  EXPECT_EQ(theme_ExtractActive(&b), 1);
  EXPECT_FALSE(Exists("a.ini") || Exists("img/a.bmp"));
  EXPECT_TRUE(Exists("b.ini"));

  // A partial extraction returns 0 but keeps what it wrote, and the previous theme's files are
  // gone by then. The files written are still recorded, which is why applying b again can delete
  // p.ini and p.bmp.
  EXPECT_EQ(theme_ExtractActive(&partial), 0);
  EXPECT_FALSE(Exists("b.ini"));
  EXPECT_TRUE(Exists("p.ini") && Exists("p.bmp"));
  EXPECT_EQ(theme_ExtractActive(&b), 1);
  EXPECT_FALSE(Exists("p.ini") || Exists("p.bmp"));

  // A theme with a style file and no pack has nothing to extract. Applying it succeeds, still
  // removes the files of the theme before it and leaves the record empty.
  CThemePack style;
  style.styleFile = "x.msstyles";
  EXPECT_EQ(theme_ExtractActive(&style), 1);
  EXPECT_FALSE(Exists("b.ini"));
  EXPECT_TRUE(g_activeThemeFiles.empty());
}

}  // namespace
