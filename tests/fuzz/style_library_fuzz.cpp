// Arbitrary bytes as a visual style library: the PE resource-directory
// reader looks for the "THEMES_INI" text, and the INI reader and the theme
// built from it read what was found.  The bytes are also read as INI text
// themselves, so the INI reader sees inputs that no image would carry.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/inifile.h"
#include "core/peresource.h"
#include "core/themes.h"

namespace {

constexpr size_t kMaxInput = 1 << 16;

void ReadIni(const std::string& text) {
  CIniFile ini;
  if (ini.Parse(text.data(), text.size()) != 0) return;
  for (const std::string& section : ini.SectionNames(32768)) ini.GetString(section.c_str(), "ColorSchemes", "", 1023);
  theme_Free(theme_FromStyleIni("fuzz.msstyles", text));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kMaxInput) return 0;
  std::string resource;
  if (pe_FindResource(data, size, "TEXTFILE", "THEMES_INI", &resource) == PE_OK) ReadIni(resource);
  ReadIni(std::string(reinterpret_cast<const char*>(data), size));
  return 0;
}
