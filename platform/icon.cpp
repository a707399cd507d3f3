/*
 * Creates, copies, measures and frees the heap-allocated CIconImage behind an HICON. The other
 * functions reach the image through icon_Image or the same cast, so a handle must really point to
 * a CIconImage.
 */
#include "platform/icon.h"

#include <new>

HICON icon_Create(int width, int height, const uint32_t* argb) {
  if (width < 1 || height < 1 || width > 1024 || height > 1024) return nullptr;
  auto* image = new (std::nothrow) CIconImage;
  if (!image) return nullptr;
  image->width = width;
  image->height = height;
  const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
  if (argb) {
    image->argb.assign(argb, argb + count);
  } else {
    image->argb.assign(count, 0);
  }
  return image;
}

HICON CopyIcon(HICON icon) {
  const CIconImage* image = icon_Image(icon);
  if (!image) return nullptr;
  // The pixels are duplicated, but native is a shared_ptr, so both icons share a cache that is
  // already filled.
  return new (std::nothrow) CIconImage(*image);
}

BOOL DestroyIcon(HICON icon) {
  if (!icon) return FALSE;
  delete static_cast<CIconImage*>(icon);
  return TRUE;
}

BOOL icon_GetSize(HICON icon, SIZE* size) {
  const CIconImage* image = icon_Image(icon);
  if (size) *size = image ? SIZE{image->width, image->height} : SIZE{};
  return image ? TRUE : FALSE;
}

const CIconImage* icon_Image(HICON icon) { return static_cast<const CIconImage*>(icon); }
