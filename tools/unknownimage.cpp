// Draws the picture that the mapshot pane shows for a map without a pack
// picture ("unknown.jpg"): a question mark on a dark slate ground, made
// from a ring segment, a stem and a dot, pixel by pixel, so the same
// picture comes out of every build.  Usage: unknownimage OUTPUT.jpg
#include <cmath>
#include <cstdio>

#include <wx/image.h>
#include <wx/init.h>

namespace {

constexpr int kWidth = 256;
constexpr int kHeight = 192;

bool InQuestionMark(double x, double y) {
  // The hook: the upper three quarters of a ring round (128, 70).
  const double dx = x - 128, dy = y - 70;
  const double radius = std::sqrt(dx * dx + dy * dy);
  const bool ring = radius >= 22 && radius <= 38;
  const bool hook = ring && !(dx < 0 && dy > 0);
  // The neck from the ring's lower end down to the stem.
  const bool neck = x >= 120 && x <= 136 && y >= 92 && y <= 128;
  const double ex = x - 128, ey = y - 150;
  const bool dot = ex * ex + ey * ey <= 10.0 * 10.0;
  return hook || neck || dot;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT.jpg\n", argv[0]);
    return 2;
  }
  wxInitializer toolkit;
  if (!toolkit.IsOk()) return 1;
  wxImage::AddHandler(new wxJPEGHandler);
  wxImage picture(kWidth, kHeight);
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      const int shade = 48 + y * 32 / kHeight;
      if (InQuestionMark(x + 0.5, y + 0.5)) {
        picture.SetRGB(x, y, 210, 214, 220);
      } else {
        picture.SetRGB(x, y, shade, shade + 6, shade + 14);
      }
    }
  picture.SetOption(wxIMAGE_OPTION_QUALITY, 90);
  return picture.SaveFile(argv[1], wxBITMAP_TYPE_JPEG) ? 0 : 1;
}
