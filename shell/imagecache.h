#pragma once
// The cache of decoded and scaled pictures of the mapshot panes: at most
// IMG_CACHE_ENTRIES entries, oldest first, keyed by (file name without
// regard to ASCII case, target width, target height, sharpened).  Decoding,
// scaling and sharpening happen once per key while it stays among the
// newest entries; a repaint at the same size only draws.
//
// Threads: one lock guards the entries and is held while an entry is made
// and while it is drawn, so one thread at a time decodes.  Drawing happens
// on the window thread (the imaging interface draws only there).
#include <atomic>
#include <string>

#include "platform/types.h"
#include "platform/windefs.h"
#include "platform/wx/imaging.h"

struct CMapshotImage;
class wxDC;

constexpr int IMG_CACHE_ENTRIES = 32;
constexpr size_t IMG_FILE_NAME_MAX = 255;

// What the cache asks of the imaging interface.  The real one calls the
// imlib_ functions; tests count the calls with their own.
class IImagingLayer {
 public:
  virtual ~IImagingLayer() = default;
  virtual HIMAGE Load(const char* path) = 0;
  virtual const IMAGEINFO* Info(HIMAGE image) = 0;
  virtual HIMAGE Scale(HIMAGE image, int width, int height) = 0;
  virtual BOOL Sharpen(HIMAGE image) = 0;
  virtual BOOL Draw(HIMAGE image, wxDC& dc, const RECT& rect) = 0;
  virtual void Release(HIMAGE image) = 0;
};
// Null puts the real layer back.  Only while the cache is empty.
void img_SetImagingLayer(IImagingLayer* layer);

struct CImageCacheEntry {
  std::string fileName;
  HIMAGE decoded = nullptr;
  int sourceWidth = 0;
  int sourceHeight = 0;
  int targetWidth = 0;
  int targetHeight = 0;
  HIMAGE scaled = nullptr;
  int sharpened = 0;
};

void img_InitCache();
// Releases every entry's images.
void img_ShutdownCache();
int img_GetCacheCount();
void img_SetBackgroundColour(COLORREF colour);
COLORREF img_GetBackgroundColour();

// The entries stay the cache's; hold the cache's lock (img_LockCache) for
// as long as one is used.
CImageCacheEntry* img_FindInCache(const CMapshotImage* picture, int width, int height, int sharpened);
CImageCacheEntry* img_AddToCache(const CMapshotImage* picture, int width, int height, int sharpened,
                                 const char* path);
void img_LockCache();
void img_UnlockCache();

// Where a picture of pictureWidth x pictureHeight goes in a width x height
// area: method 0 the largest rectangle of the picture's aspect ratio,
// centred; 1 the picture's own size, centred (it may stick out); anything
// else the whole area.  An empty rectangle when either size is below 1.
RECT img_FitRect(int pictureWidth, int pictureHeight, int width, int height, int method);

// The entry that draws the picture in a width x height area (found, or made
// from the picture's extracted file), and its rectangle; the picture's
// pixel size is read first when not known yet.  Null when the picture has
// no size (nothing to draw but the background).  Under the cache's lock.
CImageCacheEntry* img_EntryForArea(CMapshotImage* picture, int width, int height, int method, int sharpened,
                                   RECT* rect);

// Paints the background and the picture over the whole area.  1 when the
// picture was drawn, else 0 (the background may still have been painted).
int img_DrawImage(CMapshotImage* picture, wxDC* dc, int width, int height, int method, int sharpened);
