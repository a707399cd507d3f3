#pragma once
// A minimal PNG writer: 8-bit RGB or RGBA, no filters, one IDAT chunk, no
// time or text chunks, zlib at a fixed level, so the same pixels always
// give the same bytes.
#include <cstdint>
#include <string>
#include <vector>

// pixels: width * height ARGB values (alpha in the top byte).  alpha false
// writes RGB and drops the alpha.  Returns false when the file cannot be
// written.
bool png_Write(const std::string& path, int width, int height, const std::vector<uint32_t>& pixels, bool alpha);
// The PNG bytes themselves.
std::vector<unsigned char> png_Encode(int width, int height, const std::vector<uint32_t>& pixels, bool alpha);
