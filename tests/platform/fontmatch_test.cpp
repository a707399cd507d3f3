// Face names matched to installed families through fontconfig.
#include "platform/fontmatch.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include <fontconfig/fontconfig.h>

#include "tests/support/fontconfigleaks.h"

namespace {

// Every family fontconfig lists as installed.
std::set<std::string> InstalledFamilies() {
  std::set<std::string> families;
  FcPattern* all = FcPatternCreate();
  FcObjectSet* family = FcObjectSetBuild(FC_FAMILY, nullptr);
  if (FcFontSet* fonts = FcFontList(nullptr, all, family)) {
    for (int i = 0; i < fonts->nfont; ++i) {
      FcChar8* name = nullptr;
      if (FcPatternGetString(fonts->fonts[i], FC_FAMILY, 0, &name) == FcResultMatch)
        families.insert(reinterpret_cast<const char*>(name));
    }
    FcFontSetDestroy(fonts);
  }
  FcObjectSetDestroy(family);
  FcPatternDestroy(all);
  return families;
}

TEST(FontMatch, AFaceBecomesAnInstalledFamily) {
  const std::set<std::string> installed = InstalledFamilies();
  if (installed.empty()) GTEST_SKIP() << "no fonts installed";
  std::string family;
  ASSERT_EQ(font_MatchFamily("Arial", &family), 1);
  EXPECT_EQ(installed.count(family), 1u) << family;
  // Where the metric-compatible family is installed, fontconfig's alias
  // stands it in for Arial.
  if (installed.count("Liberation Sans") && !installed.count("Arial")) {
    EXPECT_EQ(family, "Liberation Sans");
  }
  // An installed family is itself, a ':' or '-' in it no pattern syntax.
  const std::string first = *installed.begin();
  ASSERT_EQ(font_MatchFamily(first.c_str(), &family), 1);
  EXPECT_EQ(family, first);
  EXPECT_EQ(font_MatchFamily("No:Such-Face", &family), 1) << "the default family stands in";
  EXPECT_EQ(installed.count(family), 1u);
}

TEST(FontMatch, NothingForNoFace) {
  std::string family = "kept";
  EXPECT_EQ(font_MatchFamily(nullptr, &family), 0);
  EXPECT_EQ(font_MatchFamily("", &family), 0);
  EXPECT_EQ(family, "kept");
  EXPECT_EQ(font_MatchFamily("Arial", nullptr), 0);
}

}  // namespace
