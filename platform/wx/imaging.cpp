#include "platform/wx/imaging.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <strings.h>
#include <unistd.h>
#include <vector>

#include <wx/bitmap.h>
#include <wx/dc.h>
#include <wx/image.h>
#include <wx/log.h>
#include <wx/mstream.h>

#include "platform/imagemath.h"
#include "platform/paths.h"
#include "platform/wx/window.h"

struct ImImage {
  wxImage picture;
  IMAGEINFO info;
  // Made on the window thread when first drawn, at the size last drawn;
  // a sharpen on a worker only marks it stale, since a bitmap is never
  // touched off the window thread.
  wxBitmap drawn;
  bool stale = false;
};

namespace {

// Larger files are not pictures of ours; refusing them keeps a damaged or
// hostile file from taking the memory.
constexpr long kMaxFileBytes = 64L * 1024 * 1024;

const struct {
  const char* name;
  wxBitmapType type;
} kFormats[] = {{"PCX", wxBITMAP_TYPE_PCX}, {"JPEG", wxBITMAP_TYPE_JPEG}, {"JPG", wxBITMAP_TYPE_JPEG},
                {"PNG", wxBITMAP_TYPE_PNG}, {"BMP", wxBITMAP_TYPE_BMP}};

// The reader for the named format, else the first of our four that knows
// the bytes.  Other readers that the toolkit has (the window side installs
// them all for its own icons) are never asked: our pictures come in these
// four formats only.
wxBitmapType ReaderFor(const char* format, wxInputStream& stream) {
  if (format != nullptr)
    for (const auto& f : kFormats)
      if (strcasecmp(format, f.name) == 0) return f.type;
  for (const auto& f : kFormats) {
    wxImageHandler* handler = wxImage::FindHandler(f.type);
    if (handler != nullptr && handler->CanRead(stream)) return f.type;
  }
  return wxBITMAP_TYPE_INVALID;
}

HIMAGE Wrap(wxImage&& picture) {
  if (!picture.IsOk() || picture.GetWidth() > kImgMaxSide || picture.GetHeight() > kImgMaxSide) return nullptr;
  HIMAGE image = new (std::nothrow) ImImage;
  if (image == nullptr) return nullptr;
  image->picture = std::move(picture);
  image->info.biWidth = image->picture.GetWidth();
  image->info.biHeight = image->picture.GetHeight();
  return image;
}

bool ReadWholeFile(const std::string& path, std::vector<unsigned char>* bytes) {
  // Only a regular file: a FIFO in a picture's place must not block.
  const int fd = path_OpenRegularFile(path);
  FILE* file = fd >= 0 ? fdopen(fd, "rb") : nullptr;
  if (file == nullptr) {
    if (fd >= 0) close(fd);
    return false;
  }
  bool ok = std::fseek(file, 0, SEEK_END) == 0;
  long size = ok ? std::ftell(file) : -1;
  ok = ok && size > 0 && size <= kMaxFileBytes && std::fseek(file, 0, SEEK_SET) == 0;
  if (ok) {
    bytes->resize(static_cast<size_t>(size));
    ok = std::fread(bytes->data(), 1, bytes->size(), file) == bytes->size();
  }
  std::fclose(file);
  return ok;
}

// Alpha, when the picture has it, is scaled as a plane of its own.
bool ScaleInto(const wxImage& source, wxImage* target, int width, int height) {
  if (!target->Create(width, height, false)) return false;
  const int w = source.GetWidth();
  const int h = source.GetHeight();
  if (!imgmath_Scale(source.GetData(), w, h, 3, target->GetData(), width, height)) return false;
  if (source.HasAlpha()) {
    target->SetAlpha();
    if (!imgmath_Scale(source.GetAlpha(), w, h, 1, target->GetAlpha(), width, height)) return false;
  }
  return true;
}

}  // namespace

BOOL imlib_Startup() {
  // Only the formats of our pictures; a handler that is there already stays.
  if (wxImage::FindHandler(wxBITMAP_TYPE_BMP) == nullptr) wxImage::AddHandler(new wxBMPHandler);
  if (wxImage::FindHandler(wxBITMAP_TYPE_PNG) == nullptr) wxImage::AddHandler(new wxPNGHandler);
  if (wxImage::FindHandler(wxBITMAP_TYPE_JPEG) == nullptr) wxImage::AddHandler(new wxJPEGHandler);
  if (wxImage::FindHandler(wxBITMAP_TYPE_PCX) == nullptr) wxImage::AddHandler(new wxPCXHandler);
  return TRUE;
}

void imlib_Shutdown() {
  // The toolkit frees its readers itself at exit; other parts of the
  // program may still use them until then.
}

HIMAGE imlib_LoadFile(const char* path) {
  if (path == nullptr || path[0] == '\0') return nullptr;
  std::vector<unsigned char> bytes;
  if (!ReadWholeFile(path_ToNative(path), &bytes)) return nullptr;
  return imlib_LoadMemory(bytes.data(), bytes.size(), nullptr);
}

HIMAGE imlib_LoadMemory(const void* data, size_t size, const char* format) {
  if (data == nullptr || size == 0) return nullptr;
  // A picture that does not decode is a missing picture, not an error to
  // show: the toolkit's complaint would pop up on the window thread.
  wxLogNull quiet;
  wxMemoryInputStream stream(data, size);
  const wxBitmapType type = ReaderFor(format, stream);
  wxImage picture;
  if (type == wxBITMAP_TYPE_INVALID || !picture.LoadFile(stream, type)) return nullptr;
  return Wrap(std::move(picture));
}

const IMAGEINFO* imlib_GetInfo(HIMAGE image) { return image != nullptr ? &image->info : nullptr; }

const unsigned char* imlib_GetPixels(HIMAGE image) {
  return image != nullptr ? image->picture.GetData() : nullptr;
}

const unsigned char* imlib_GetAlpha(HIMAGE image) {
  return image != nullptr && image->picture.HasAlpha() ? image->picture.GetAlpha() : nullptr;
}

HIMAGE imlib_Scale(HIMAGE image, int width, int height) {
  if (image == nullptr || width < 1 || height < 1 || width > kImgMaxSide || height > kImgMaxSide) return nullptr;
  wxImage scaled;
  if (!ScaleInto(image->picture, &scaled, width, height)) return nullptr;
  return Wrap(std::move(scaled));
}

BOOL imlib_Sharpen(HIMAGE image) {
  if (image == nullptr) return FALSE;
  image->stale = true;
  return imgmath_Sharpen(image->picture.GetData(), image->info.biWidth, image->info.biHeight, 3) ? TRUE : FALSE;
}

BOOL imlib_Draw(HIMAGE image, wxDC& dc, const RECT& rect) {
  if (image == nullptr || !wnd_IsWindowThread() || IsRectEmpty(rect)) return FALSE;
  const int width = rect.Width();
  const int height = rect.Height();
  if (image->stale || !image->drawn.IsOk() || image->drawn.GetWidth() != width || image->drawn.GetHeight() != height) {
    wxImage sized;
    if (width == image->info.biWidth && height == image->info.biHeight) {
      sized = image->picture;
    } else if (!ScaleInto(image->picture, &sized, width, height)) {
      return FALSE;
    }
    image->drawn = wxBitmap(sized);
    image->stale = false;
    if (!image->drawn.IsOk()) return FALSE;
  }
  dc.DrawBitmap(image->drawn, rect.left, rect.top, true);
  return TRUE;
}

BOOL imlib_ToBitmap(HIMAGE image, wxBitmap* out) {
  if (image == nullptr || out == nullptr || !wnd_IsWindowThread()) return FALSE;
  *out = wxBitmap(image->picture);
  return out->IsOk() ? TRUE : FALSE;
}

void imlib_Release(HIMAGE image) { delete image; }
