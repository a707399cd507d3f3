/*
 * Builds the bytes of an icon file in memory. ico_Encode checks every picture before writing
 * anything, then emits a 6-byte header and one 16-byte directory entry per picture. Bitmap
 * produces each picture's data as its entry is written, because the entry needs the size, and the
 * data is appended after the last entry. Numbers wider than a byte go through Put16 and Put32, so
 * they come out low byte first on any machine.
 */
#include "platform/icofile.h"

#include <cstdint>

namespace {

void Put16(std::string* out, uint32_t value) {
  out->push_back(static_cast<char>(value & 0xFF));
  out->push_back(static_cast<char>((value >> 8) & 0xFF));
}

void Put32(std::string* out, uint32_t value) {
  Put16(out, value & 0xFFFF);
  Put16(out, value >> 16);
}

// The picture as the ICO keeps it: an info header, BGRA rows bottom-up, then
// the AND mask (one bit a pixel, rows padded to 32 bits), all clear.
std::string Bitmap(const CIconImage& picture) {
  std::string data;
  Put32(&data, 40);
  Put32(&data, static_cast<uint32_t>(picture.width));
  Put32(&data, static_cast<uint32_t>(picture.height * 2));  // colour and mask
  Put16(&data, 1);
  Put16(&data, 32);
  for (int i = 0; i < 6; ++i) Put32(&data, 0);
  for (int y = picture.height - 1; y >= 0; --y) {
    for (int x = 0; x < picture.width; ++x) {
      const uint32_t argb = picture.argb[static_cast<size_t>(y) * picture.width + x];
      data.push_back(static_cast<char>(argb & 0xFF));
      data.push_back(static_cast<char>((argb >> 8) & 0xFF));
      data.push_back(static_cast<char>((argb >> 16) & 0xFF));
      data.push_back(static_cast<char>(argb >> 24));
    }
  }
  // Rounds the row up to whole 32-bit words: a width of 33 gives (33 + 31) / 32 = 2 words, so 8
  // bytes.
  const size_t maskRow = static_cast<size_t>((picture.width + 31) / 32) * 4;
  data.append(maskRow * static_cast<size_t>(picture.height), '\0');
  return data;
}

}  // namespace

std::string ico_Encode(const std::vector<const CIconImage*>& pictures) {
  if (pictures.empty()) return std::string();
  for (const CIconImage* picture : pictures) {
    // Bitmap indexes argb by width and height without a check of its own, so the pixel count must
    // match here.
    if (!picture || picture->width < 1 || picture->height < 1 || picture->width > 256 || picture->height > 256 ||
        picture->argb.size() != static_cast<size_t>(picture->width) * picture->height)
      return std::string();
  }
  std::string out;
  Put16(&out, 0);
  Put16(&out, 1);
  Put16(&out, static_cast<uint32_t>(pictures.size()));
  std::vector<std::string> bitmaps;
  // With two pictures the first bitmap starts at 6 + 32 = 38.
  uint32_t offset = 6 + 16 * static_cast<uint32_t>(pictures.size());
  for (const CIconImage* picture : pictures) {
    bitmaps.push_back(Bitmap(*picture));
    // The size fields hold one byte, so 256 is written as 0.
    out.push_back(static_cast<char>(picture->width == 256 ? 0 : picture->width));
    out.push_back(static_cast<char>(picture->height == 256 ? 0 : picture->height));
    out.push_back(0);
    out.push_back(0);
    Put16(&out, 1);
    Put16(&out, 32);
    Put32(&out, static_cast<uint32_t>(bitmaps.back().size()));
    Put32(&out, offset);
    offset += static_cast<uint32_t>(bitmaps.back().size());
  }
  for (const std::string& bitmap : bitmaps) out += bitmap;
  return out;
}
