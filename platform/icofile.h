#pragma once
// Writes ICO files: each picture as a 32-bit BGRA bitmap with its alpha and
// an all-clear AND mask, the form every ICO reader takes.  Used by the icon
// generator of tools/ and by tests that need icon files.
#include <string>
#include <vector>

#include "platform/icon.h"

// The bytes of an ICO file holding the pictures in order; empty when there
// is none or one is larger than 256 pixels or empty.
std::string ico_Encode(const std::vector<const CIconImage*>& pictures);
