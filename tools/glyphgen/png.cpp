/*
 * Turns ARGB pixels into a complete PNG in memory and, on request, stores it in a file. png_Encode
 * puts the signature first and then the header, data and end chunks; RawRows supplies the
 * scanlines that zlib packs, and PutChunk frames each chunk. An empty result stands for failed
 * compression, and png_Write returns false on it before opening the file.
 */
#include "png.h"

#include <zlib.h>

#include <cstdio>

namespace {

// PNG numbers are big-endian: 258 becomes the bytes 0, 0, 1, 2.
void PutU32(std::vector<unsigned char>& out, uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<unsigned char>(value >> shift));
}

void PutChunk(std::vector<unsigned char>& out, const char* type, const std::vector<unsigned char>& data) {
  PutU32(out, static_cast<uint32_t>(data.size()));
  // The length counts the data alone, while the CRC covers type and data, so the start is taken
  // after the length is written.
  const size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  const uLong crc = crc32(0L, out.data() + start, static_cast<uInt>(out.size() - start));
  PutU32(out, static_cast<uint32_t>(crc));
}

std::vector<unsigned char> RawRows(int width, int height, const std::vector<uint32_t>& pixels, bool alpha) {
  std::vector<unsigned char> raw;
  raw.reserve(static_cast<size_t>(height) * (1 + width * (alpha ? 4 : 3)));
  for (int y = 0; y < height; ++y) {
    raw.push_back(0);  // filter: none
    for (int x = 0; x < width; ++x) {
      // The vector must hold width * height values; its size is not checked here.
      const uint32_t p = pixels[static_cast<size_t>(y) * width + x];
      raw.push_back(static_cast<unsigned char>(p >> 16));
      raw.push_back(static_cast<unsigned char>(p >> 8));
      raw.push_back(static_cast<unsigned char>(p));
      if (alpha) raw.push_back(static_cast<unsigned char>(p >> 24));
    }
  }
  return raw;
}

}  // namespace

std::vector<unsigned char> png_Encode(int width, int height, const std::vector<uint32_t>& pixels, bool alpha) {
  static const unsigned char kSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<unsigned char> out(kSignature, kSignature + sizeof kSignature);
  std::vector<unsigned char> header;
  PutU32(header, static_cast<uint32_t>(width));
  PutU32(header, static_cast<uint32_t>(height));
  // Bit depth 8, colour type 6 (RGBA) or 2 (RGB), then the standard compression and filter methods
  // and no interlacing.
  header.insert(header.end(), {8, static_cast<unsigned char>(alpha ? 6 : 2), 0, 0, 0});
  PutChunk(out, "IHDR", header);
  const std::vector<unsigned char> raw = RawRows(width, height, pixels, alpha);
  uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
  std::vector<unsigned char> packed(packedSize);
  if (compress2(packed.data(), &packedSize, raw.data(), static_cast<uLong>(raw.size()), 9) != Z_OK) return {};
  // compress2 has replaced the worst-case size with the real one; without this cut, unused bytes
  // would end up in the chunk.
  packed.resize(packedSize);
  PutChunk(out, "IDAT", packed);
  PutChunk(out, "IEND", {});
  return out;
}

bool png_Write(const std::string& path, int width, int height, const std::vector<uint32_t>& pixels, bool alpha) {
  const std::vector<unsigned char> bytes = png_Encode(width, height, pixels, alpha);
  if (bytes.empty()) return false;
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  // fclose comes first, so the file is closed even after a short write and a failed flush counts
  // as failure.
  return std::fclose(file) == 0 && written;
}
