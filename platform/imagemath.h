#pragma once
// Pixel arithmetic of the imaging interface (platform/wx/imaging), kept
// apart from the toolkit so that it is tested headless.  Pixels are 8-bit
// channels, interleaved, rows without padding.
#include <cstdint>

// Largest width or height either function takes.
constexpr int kImgMaxSide = 16384;

// Scales src (srcWidth x srcHeight) into dst (dstWidth x dstHeight), every
// channel alike.  Along an axis that shrinks, a target pixel is the average
// of the source area it covers (parts of pixels weighted by the part
// covered), so thin lines of a map picture do not vanish; along an axis that
// grows (or keeps its size) it is interpolated linearly between the centres
// of the two nearest source pixels, the edges repeated.  false for sizes
// below 1 or above kImgMaxSide, or channels outside 1 to 4.
bool imgmath_Scale(const uint8_t* src, int srcWidth, int srcHeight, int channels, uint8_t* dst, int dstWidth,
                   int dstHeight);

// Sharpens in place with the 3x3 kernel
//     0 -1  0
//    -1  8 -1   / 4
//     0 -1  0
// (edge pixels repeated outward, results rounded and held to 0..255): a
// flat area stays as it is, an edge gains a quarter of its contrast to each
// neighbour.  Mild, because it runs on pictures already shrunk.  false for
// the same bad sizes as imgmath_Scale.
bool imgmath_Sharpen(uint8_t* pixels, int width, int height, int channels);
