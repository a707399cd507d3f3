#include "platform/fontmatch.h"

#include <fontconfig/fontconfig.h>

int font_MatchFamily(const char* face, std::string* family) {
  if (!face || !*face || !family) return 0;
  FcPattern* pattern = FcPatternCreate();
  if (!pattern) return 0;
  // The family as a value, not parsed as a pattern name: a face may hold
  // '-' or ':'.
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(face));
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  FcPatternDestroy(pattern);
  if (!match) return 0;
  FcChar8* name = nullptr;
  const int found = FcPatternGetString(match, FC_FAMILY, 0, &name) == FcResultMatch && name ? 1 : 0;
  if (found) *family = reinterpret_cast<const char*>(name);
  FcPatternDestroy(match);
  return found;
}
