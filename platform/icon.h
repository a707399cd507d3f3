#pragma once
// Icons as the system passes them around: an HICON is an owned handle that
// is copied with CopyIcon and freed with DestroyIcon.  Here it points to a
// CIconImage (straight ARGB pixels), so records, tables and tests handle
// icons without a window system; the window side converts an image to its
// own bitmap once and keeps that in the image's native cache.
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/types.h"
#include "platform/windefs.h"

using HICON = void*;  // the same alias as the game catalogue's

struct CIconImage {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> argb;  // row by row, alpha in the top byte
  // Filled on the window thread by the side that draws the icon.
  mutable std::shared_ptr<void> native;
};

// Null for a size below 1 or above 1024; pixels may be null (transparent).
HICON icon_Create(int width, int height, const uint32_t* argb);
// A new handle with the same pixels; null for a null icon.
HICON CopyIcon(HICON icon);
// FALSE for a null icon.
BOOL DestroyIcon(HICON icon);
// FALSE and zero size for a null icon.
BOOL icon_GetSize(HICON icon, SIZE* size);
const CIconImage* icon_Image(HICON icon);
