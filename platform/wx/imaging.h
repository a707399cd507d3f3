#pragma once
// The imaging interface: pictures (mapshots, map and splash images, glyph
// sets) are decoded, scaled, sharpened and drawn through these calls.  An
// image is an opaque handle.
//
// Decoding uses the toolkit's readers for JPEG, PNG, BMP and PCX only; the
// scaling and the sharpen are our own (platform/imagemath).
//
// Threads: calls for one image happen on one thread at a time.  Loading,
// scaling, sharpening and reading the size may run on a worker; drawing and
// bitmaps are made on the window thread only (imlib_Draw and imlib_ToBitmap
// refuse elsewhere), and an image that was drawn is released there too.
#include <cstddef>

#include "platform/types.h"
#include "platform/windefs.h"

class wxBitmap;
class wxDC;

struct ImImage;
using HIMAGE = ImImage*;

struct IMAGEINFO {
  int biWidth = 0;
  int biHeight = 0;
};

// Once at start-up, on the window thread, before any other call.
BOOL imlib_Startup();
// Once at exit, after every image was released.
void imlib_Shutdown();

// Decodes an image file (a system path; JPEG, PNG, BMP or PCX, told by its
// content).  Null when it cannot be read or decoded.
HIMAGE imlib_LoadFile(const char* path);
// Decodes encoded bytes (a program resource).  The format name ("PCX",
// "JPEG", "PNG", "BMP"; null or unknown: told by the content) picks the
// reader.  Null on failure.
HIMAGE imlib_LoadMemory(const void* data, size_t size, const char* format);

// The image's size; null for a null image.
const IMAGEINFO* imlib_GetInfo(HIMAGE image);

// The picture's pixels: red, green, blue bytes, rows top to bottom, no
// padding (width * height * 3 bytes); null for a null image.
const unsigned char* imlib_GetPixels(HIMAGE image);

// The picture's alpha plane (width * height bytes, rows top to bottom);
// null for a null image or a picture without alpha.
const unsigned char* imlib_GetAlpha(HIMAGE image);

// A new image: the picture scaled to width x height.  The source stays
// valid.  Null on failure (sizes below 1 or above 16384).
HIMAGE imlib_Scale(HIMAGE image, int width, int height);

// Sharpens the picture in place (3x3 kernel, platform/imagemath.h).
BOOL imlib_Sharpen(HIMAGE image);

// Draws the whole picture stretched into the rectangle.  Window thread only.
BOOL imlib_Draw(HIMAGE image, wxDC& dc, const RECT& rect);

// The picture as a bitmap for the screen (an image list takes it).
// Window thread only.
BOOL imlib_ToBitmap(HIMAGE image, wxBitmap* out);

// Frees the handle; null is ignored.  Each handle from a load or a scale is
// released once.
void imlib_Release(HIMAGE image);
