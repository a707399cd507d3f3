#pragma once
// The installed font family that stands for a face name, as fontconfig
// picks it: its aliases give a face that is not installed (say "Arial") a
// metric-compatible family where one is installed, else its default.
#include <string>

// 1 with *family set when fontconfig matched the face; 0 for a null or
// empty face or when fontconfig has no font at all.
int font_MatchFamily(const char* face, std::string* family);
