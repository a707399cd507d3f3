/*
 * Resizes and sharpens interleaved 8-bit pictures. imgmath_Scale treats the two axes separately:
 * AxisTaps works out which source positions feed each target position and with what weight, one
 * pass applies this across the rows, and a second applies it down the columns. Rounding happens
 * once, in ToByte at the end. imgmath_Sharpen works in integers on a copy of its input.
 */
#include "platform/imagemath.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

struct Tap {
  int index;
  double weight;
};

bool GoodSize(int width, int height, int channels) {
  return width >= 1 && height >= 1 && width <= kImgMaxSide && height <= kImgMaxSide && channels >= 1 &&
         channels <= 4;
}

// For each target index along one axis, the source indices and weights
// that make it up.
std::vector<std::vector<Tap>> AxisTaps(int source, int target) {
  std::vector<std::vector<Tap>> taps(static_cast<size_t>(target));
  const double scale = static_cast<double>(source) / target;
  for (int o = 0; o < target; ++o) {
    std::vector<Tap>& list = taps[static_cast<size_t>(o)];
    if (target < source) {
      // Shrinking 5 to 2 gives a scale of 2.5: target 0 covers 0 to 2.5, so sources 0, 1 and 2
      // weigh 0.4, 0.4 and 0.2. Dividing by scale makes the weights add up to 1, which keeps the
      // brightness.
      const double start = o * scale;
      const double end = (o + 1) * scale;
      // The limit also keeps the index inside the source should end round to just above it.
      const int last = std::min(source, static_cast<int>(std::ceil(end)));
      for (int i = static_cast<int>(std::floor(start)); i < last; ++i) {
        const double covered = std::min(end, i + 1.0) - std::max(start, static_cast<double>(i));
        if (covered > 0) list.push_back({i, covered / scale});
      }
    } else {
      // Maps pixel centres: growing 2 to 4, target 1 lies at 1.5 * 0.5 - 0.5 = 0.25, so source 0
      // weighs 0.75 and source 1 weighs 0.25. Target 0 would fall at -0.25 and is held to 0. At
      // equal sizes f is 0 and each pixel is copied.
      const double pos = std::clamp((o + 0.5) * scale - 0.5, 0.0, static_cast<double>(source - 1));
      const int i0 = static_cast<int>(std::floor(pos));
      const int i1 = std::min(i0 + 1, source - 1);
      const double f = pos - i0;
      list.push_back({i0, 1.0 - f});
      if (f > 0) list.push_back({i1, f});
    }
  }
  return taps;
}

uint8_t ToByte(double value) {
  return static_cast<uint8_t>(std::clamp(std::floor(value + 0.5), 0.0, 255.0));
}

}  // namespace

bool imgmath_Scale(const uint8_t* src, int srcWidth, int srcHeight, int channels, uint8_t* dst, int dstWidth,
                   int dstHeight) {
  if (src == nullptr || dst == nullptr || !GoodSize(srcWidth, srcHeight, channels) ||
      !GoodSize(dstWidth, dstHeight, channels))
    return false;
  const auto across = AxisTaps(srcWidth, dstWidth);
  const auto down = AxisTaps(srcHeight, dstHeight);
  const size_t c = static_cast<size_t>(channels);
  // Rows first, into an unrounded buffer, then columns.
  std::vector<double> rows(static_cast<size_t>(srcHeight) * dstWidth * c);
  for (int y = 0; y < srcHeight; ++y) {
    const uint8_t* in = src + static_cast<size_t>(y) * srcWidth * c;
    double* out = rows.data() + static_cast<size_t>(y) * dstWidth * c;
    for (int x = 0; x < dstWidth; ++x)
      for (const Tap& tap : across[static_cast<size_t>(x)])
        for (size_t k = 0; k < c; ++k) out[x * c + k] += tap.weight * in[tap.index * c + k];
  }
  std::vector<double> sum(static_cast<size_t>(dstWidth) * c);
  for (int y = 0; y < dstHeight; ++y) {
    std::fill(sum.begin(), sum.end(), 0.0);
    for (const Tap& tap : down[static_cast<size_t>(y)]) {
      const double* in = rows.data() + static_cast<size_t>(tap.index) * dstWidth * c;
      for (size_t i = 0; i < sum.size(); ++i) sum[i] += tap.weight * in[i];
    }
    uint8_t* out = dst + static_cast<size_t>(y) * dstWidth * c;
    for (size_t i = 0; i < sum.size(); ++i) out[i] = ToByte(sum[i]);
  }
  return true;
}

bool imgmath_Sharpen(uint8_t* pixels, int width, int height, int channels) {
  if (pixels == nullptr || !GoodSize(width, height, channels)) return false;
  const size_t c = static_cast<size_t>(channels);
  // Neighbours must be read unsharpened; reading from pixels would feed results already written
  // into the next ones.
  const std::vector<uint8_t> original(pixels, pixels + static_cast<size_t>(width) * height * c);
  auto at = [&](int x, int y, size_t k) -> int {
    x = std::clamp(x, 0, width - 1);
    y = std::clamp(y, 0, height - 1);
    return original[(static_cast<size_t>(y) * width + x) * c + k];
  };
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      for (size_t k = 0; k < c; ++k) {
        const int v = 8 * at(x, y, k) - at(x - 1, y, k) - at(x + 1, y, k) - at(x, y - 1, k) - at(x, y + 1, k);
        // Adding 2 before the shift rounds the division by 4. Beside a single neighbour of 140 in
        // a field of 100, v is 800 - 300 - 140 = 360 and the result 90; a flat 100 gives 400 and
        // stays 100.
        pixels[(static_cast<size_t>(y) * width + x) * c + k] = static_cast<uint8_t>(std::clamp((v + 2) >> 2, 0, 255));
      }
  return true;
}
