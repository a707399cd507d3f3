/*
 * Draws map pictures into a window area and keeps their decoded and scaled copies in a bounded
 * list, so that a repaint at the same size needs no new decoding. img_DrawImage asks
 * img_EntryForArea for an entry; that learns the picture's size, works out the target rectangle,
 * looks for a matching copy and otherwise adds one, pushing out the oldest entry when the list is
 * full. The list owns its entries, so a returned pointer holds only while the cache lock is held.
 * Image work goes through a replaceable layer.
 */
#include "shell/imagecache.h"

#include <mutex>
#include <new>
#include <vector>

#include <wx/bitmap.h>
#include <wx/brush.h>
#include <wx/dc.h>
#include <wx/dcmemory.h>

#include "core/mapshots.h"
#include "core/strutil.h"

namespace {

class CRealImaging : public IImagingLayer {
 public:
  HIMAGE Load(const char* path) override { return imlib_LoadFile(path); }
  const IMAGEINFO* Info(HIMAGE image) override { return imlib_GetInfo(image); }
  HIMAGE Scale(HIMAGE image, int width, int height) override { return imlib_Scale(image, width, height); }
  BOOL Sharpen(HIMAGE image) override { return imlib_Sharpen(image); }
  BOOL Draw(HIMAGE image, wxDC& dc, const RECT& rect) override { return imlib_Draw(image, dc, rect); }
  void Release(HIMAGE image) override { imlib_Release(image); }
};

CRealImaging g_realImaging;
// Read anew for each operation, not stored with an entry. Handles are therefore released through
// whichever layer is set at that moment, so empty the cache before changing layers.
std::atomic<IImagingLayer*> g_imaging{&g_realImaging};
std::atomic<COLORREF> g_imageBackground{RGB(128, 128, 128)};

// Re-entrant: drawing holds it across finding or making the entry.
std::recursive_mutex g_cacheLock;
// A hit does not move its entry, so the order is that of adding, not of last use.
std::vector<CImageCacheEntry*> g_cache;  // under g_cacheLock, oldest first

void FreeEntry(CImageCacheEntry* entry) {
  IImagingLayer* imaging = g_imaging.load();
  imaging->Release(entry->decoded);
  // The scaled copy can be missing when scaling failed, so a layer's Release has to accept a null
  // handle.
  imaging->Release(entry->scaled);
  delete entry;
}

std::string CacheName(const CMapshotImage* picture) {
  // Searching and adding both use this shortened name; if only one of them cut it, a long file
  // name would never be found again.
  std::string name = mapshot_ViewImage(picture).extractedFile;
  if (name.size() > IMG_FILE_NAME_MAX) name.resize(IMG_FILE_NAME_MAX);
  return name;
}

// The picture's pixel size, read from its file once.
void LearnPixelSize(CMapshotImage* picture) {
  // After a failed read both sizes stay as they were, so the next call tries the file again.
  if (picture->pixelWidth.load() >= 1 && picture->pixelHeight.load() >= 1) return;
  IImagingLayer* imaging = g_imaging.load();
  HIMAGE image = imaging->Load(mapshot_ViewImage(picture).extractedFile.c_str());
  if (const IMAGEINFO* info = imaging->Info(image)) {
    picture->pixelWidth.store(info->biWidth);
    picture->pixelHeight.store(info->biHeight);
  }
  imaging->Release(image);
}

// width * numerator / denominator, cut to whole pixels.
int Proportion(int width, int numerator, int denominator) {
  // The product is formed in 64 bits because two large int values could overflow. The denominator
  // must not be 0, which img_FitRect ensures by rejecting sizes below 1.
  return static_cast<int>(static_cast<long long>(width) * numerator / denominator);
}

RECT Centred(int width, int height, int areaWidth, int areaHeight) {
  RECT rect;
  // A picture larger than the area gets negative offsets and is centred with its edges outside:
  // 800 wide in 640 gives left -80 and right 720.
  rect.left = (areaWidth - width) / 2;
  rect.top = (areaHeight - height) / 2;
  rect.right = rect.left + width;
  rect.bottom = rect.top + height;
  return rect;
}

}  // namespace

void img_SetImagingLayer(IImagingLayer* layer) { g_imaging.store(layer ? layer : &g_realImaging); }

void img_InitCache() {
  std::lock_guard<std::recursive_mutex> hold(g_cacheLock);
  g_cache.reserve(IMG_CACHE_ENTRIES);
}

void img_ShutdownCache() {
  std::lock_guard<std::recursive_mutex> hold(g_cacheLock);
  for (CImageCacheEntry* entry : g_cache) FreeEntry(entry);
  g_cache.clear();
}

int img_GetCacheCount() {
  std::lock_guard<std::recursive_mutex> hold(g_cacheLock);
  return static_cast<int>(g_cache.size());
}

void img_SetBackgroundColour(COLORREF colour) { g_imageBackground.store(colour); }
COLORREF img_GetBackgroundColour() { return g_imageBackground.load(); }
// For callers that keep an entry pointer beyond one call: without the lock another thread's
// img_AddToCache or img_ShutdownCache could free it. Each lock needs its unlock on the same
// thread.
void img_LockCache() { g_cacheLock.lock(); }
void img_UnlockCache() { g_cacheLock.unlock(); }

CImageCacheEntry* img_FindInCache(const CMapshotImage* picture, int width, int height, int sharpened) {
  if (!picture) return nullptr;
  const std::string name = CacheName(picture);
  std::lock_guard<std::recursive_mutex> hold(g_cacheLock);
  for (CImageCacheEntry* entry : g_cache)
    if (entry->scaled && entry->targetWidth == width && entry->targetHeight == height &&
        entry->sharpened == sharpened && str_Equal(entry->fileName.c_str(), name.c_str(), 0))
      return entry;
  return nullptr;
}

CImageCacheEntry* img_AddToCache(const CMapshotImage* picture, int width, int height, int sharpened,
                                 const char* path) {
  if (!picture || !path) return nullptr;
  IImagingLayer* imaging = g_imaging.load();
  std::lock_guard<std::recursive_mutex> hold(g_cacheLock);
  // Room is made before the new entry goes in, so the list never grows past its limit. No search
  // for an equal entry happens here; callers look with img_FindInCache first, as img_EntryForArea
  // does.
  if (g_cache.size() >= static_cast<size_t>(IMG_CACHE_ENTRIES)) {
    FreeEntry(g_cache.front());
    g_cache.erase(g_cache.begin());
  }
  CImageCacheEntry* entry = new (std::nothrow) CImageCacheEntry;
  if (!entry) return nullptr;
  entry->fileName = CacheName(picture);
  entry->targetWidth = width;
  entry->targetHeight = height;
  entry->sharpened = sharpened;
  entry->decoded = imaging->Load(path);
  if (!entry->decoded) {
    delete entry;
    return nullptr;
  }
  if (const IMAGEINFO* info = imaging->Info(entry->decoded)) {
    entry->sourceWidth = info->biWidth;
    entry->sourceHeight = info->biHeight;
    entry->scaled = imaging->Scale(entry->decoded, width, height);
  }
  if (sharpened == 1 && entry->scaled) imaging->Sharpen(entry->scaled);
  // Kept even without a scaled copy: such an entry is never found again,
  // and it ages out like any other.
  g_cache.push_back(entry);
  return entry;
}

RECT img_FitRect(int pictureWidth, int pictureHeight, int width, int height, int method) {
  if (pictureWidth < 1 || pictureHeight < 1 || width < 1 || height < 1) return RECT{};
  if (method == 1) return Centred(pictureWidth, pictureHeight, width, height);
  if (method != 0) return RECT{0, 0, width, height};
  int fitWidth = width;
  int fitHeight = height;
  // The shorter side of the area is filled first, and the other side takes over if the result is
  // too large. A 400x200 picture in 640x480 would need a width of 960, so it becomes 640x320 with
  // top 80. An extreme shape can shrink to nothing: 1000x1 in 100x100 gives height 0, which
  // img_EntryForArea treats as empty.
  if (width < height) {
    fitHeight = Proportion(width, pictureHeight, pictureWidth);
    if (fitHeight > height) {
      fitHeight = height;
      fitWidth = Proportion(height, pictureWidth, pictureHeight);
    }
  } else {
    fitWidth = Proportion(height, pictureWidth, pictureHeight);
    if (fitWidth > width) {
      fitWidth = width;
      fitHeight = Proportion(width, pictureHeight, pictureWidth);
    }
  }
  return Centred(fitWidth, fitHeight, width, height);
}

CImageCacheEntry* img_EntryForArea(CMapshotImage* picture, int width, int height, int method, int sharpened,
                                   RECT* rect) {
  if (!picture || !rect) return nullptr;
  // Held across the search and the adding, so two threads cannot both miss and add the same copy.
  // The called functions lock again, which the recursive mutex allows.
  std::lock_guard<std::recursive_mutex> hold(g_cacheLock);
  LearnPixelSize(picture);
  // A picture whose size cannot be read has no aspect ratio to keep.
  *rect = img_FitRect(picture->pixelWidth.load(), picture->pixelHeight.load(), width, height, method);
  if (IsRectEmpty(*rect)) return nullptr;
  if (CImageCacheEntry* entry = img_FindInCache(picture, rect->Width(), rect->Height(), sharpened)) return entry;
  const std::string path = mapshot_ViewImage(picture).extractedFile;
  return img_AddToCache(picture, rect->Width(), rect->Height(), sharpened, path.c_str());
}

int img_DrawImage(CMapshotImage* picture, wxDC* dc, int width, int height, int method, int sharpened) {
  if (!picture || !dc || width < 1 || height < 1) return 0;
  // The picture is composed off screen and copied in one step, so the background fill is never
  // visible by itself before the picture. If no entry can be had, the plain background is still
  // copied out and 0 is returned.
  wxBitmap area(width, height);
  if (!area.IsOk()) return 0;
  // Must stay held until Draw is done, since the entry's images could otherwise be freed while in
  // use.
  std::lock_guard<std::recursive_mutex> hold(g_cacheLock);
  int drawn = 0;
  {
    // The inner scope ends the memory DC before the bitmap is drawn; wxWidgets does not allow a
    // bitmap to be used elsewhere while it is selected into one.
    wxMemoryDC memory(area);
    const COLORREF background = g_imageBackground.load();
    memory.SetBackground(wxBrush(wxColour(GetRValue(background), GetGValue(background), GetBValue(background))));
    memory.Clear();
    RECT rect;
    if (CImageCacheEntry* entry = img_EntryForArea(picture, width, height, method, sharpened, &rect)) {
      HIMAGE image = entry->scaled ? entry->scaled : entry->decoded;
      drawn = g_imaging.load()->Draw(image, memory, rect) ? 1 : 0;
    }
  }
  dc->DrawBitmap(area, 0, 0, false);
  return drawn;
}
