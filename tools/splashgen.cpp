// Draws the splash picture (480 x 108) and writes it, PCX-encoded, as a C++
// source file that defines splash_PictureBytes (shell/splashpicture.h), so
// the picture is compiled into the program.  Everything is drawn pixel by
// pixel from the tables below, so every build makes the same bytes.
//
//   splashgen OUTPUT.cpp
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 480;
constexpr int kHeight = 108;

struct Rgb {
  int r = 0, g = 0, b = 0;
};

struct Canvas {
  std::vector<Rgb> pixels = std::vector<Rgb>(kWidth * kHeight);
  Rgb& At(int x, int y) { return pixels[static_cast<size_t>(y) * kWidth + static_cast<size_t>(x)]; }
  void Blend(int x, int y, Rgb colour, double amount) {
    if (x < 0 || y < 0 || x >= kWidth || y >= kHeight || amount <= 0) return;
    if (amount > 1) amount = 1;
    Rgb& p = At(x, y);
    p.r = static_cast<int>(std::lround(p.r + (colour.r - p.r) * amount));
    p.g = static_cast<int>(std::lround(p.g + (colour.g - p.g) * amount));
    p.b = static_cast<int>(std::lround(p.b + (colour.b - p.b) * amount));
  }
};

// A night-blue ground that lightens towards the lower right.
void DrawGround(Canvas* canvas) {
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const double t = (x / double(kWidth)) * 0.7 + (y / double(kHeight)) * 0.3;
      canvas->At(x, y) = {static_cast<int>(12 + 20 * t), static_cast<int>(24 + 60 * t), static_cast<int>(52 + 90 * t)};
    }
  }
}

// Rings spreading from a point at the left, like a signal answered by
// servers; each ring fades with its distance.
void DrawRings(Canvas* canvas) {
  const double cx = 56, cy = 54;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const double d = std::hypot(x - cx, y - cy);
      const double phase = std::fmod(d, 22.0);
      const double edge = 1.0 - std::fabs(phase - 11.0) / 1.6;
      if (edge > 0) canvas->Blend(x, y, {90, 200, 230}, edge * 0.55 * std::exp(-d / 260.0));
    }
  }
  // The source: a bright disc.
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      const double d = std::hypot(x - cx, y - cy);
      if (d < 9) canvas->Blend(x, y, {230, 250, 255}, (9 - d) / 3.0);
    }
}

// Small points for the servers that answered, spread by a fixed sequence.
void DrawServers(Canvas* canvas) {
  uint32_t seed = 0x5EED1234u;
  for (int i = 0; i < 60; ++i) {
    seed = seed * 1664525u + 1013904223u;
    const int x = 100 + static_cast<int>((seed >> 8) % 370);
    seed = seed * 1664525u + 1013904223u;
    const int y = 4 + static_cast<int>((seed >> 8) % 100);
    const Rgb colour = i % 3 == 0 ? Rgb{120, 230, 140} : Rgb{200, 220, 255};
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx) canvas->Blend(x + dx, y + dy, colour, dx == 0 && dy == 0 ? 0.9 : 0.35);
  }
}

// The word mark in a 5 x 7 cell font, each cell a 5-pixel square.
const char* const kLetters[] = {
    // S         O         R         V         E         N         I         X
    " ### ", " ### ", "#### ", "#   #", "#####", "#   #", " ### ", "#   #",
    "#   #", "#   #", "#   #", "#   #", "#    ", "##  #", "  #  ", "#   #",
    "#    ", "#   #", "#   #", "#   #", "#    ", "# # #", "  #  ", " # # ",
    " ### ", "#   #", "#### ", "#   #", "#### ", "#  ##", "  #  ", "  #  ",
    "    #", "#   #", "# #  ", " # # ", "#    ", "#   #", "  #  ", " # # ",
    "#   #", "#   #", "#  # ", " # # ", "#    ", "#   #", "  #  ", "#   #",
    " ### ", " ### ", "#   #", "  #  ", "#####", "#   #", " ### ", "#   #",
};
constexpr const char* kWord = "SORVENIX";
constexpr const char* kAlphabet = "SORVENIX";

void DrawWordMark(Canvas* canvas, int left, int top, int cell, Rgb colour, double amount) {
  int x0 = left;
  for (const char* c = kWord; *c; ++c) {
    const int index = static_cast<int>(std::string(kAlphabet).find(*c));
    for (int row = 0; row < 7; ++row) {
      const char* line = kLetters[row * 8 + index];
      for (int col = 0; col < 5; ++col) {
        if (line[col] != '#') continue;
        for (int dy = 0; dy < cell - 1; ++dy)
          for (int dx = 0; dx < cell - 1; ++dx)
            canvas->Blend(x0 + col * cell + dx, top + row * cell + dy, colour, amount);
      }
    }
    x0 += 6 * cell;
  }
}

// ---- PCX: version 5, run-length coded, three 8-bit planes per row -----------------------

void Put16(std::string* out, size_t at, int value) {
  (*out)[at] = static_cast<char>(value & 0xFF);
  (*out)[at + 1] = static_cast<char>((value >> 8) & 0xFF);
}

void EncodeLine(std::string* out, const std::vector<int>& line) {
  size_t i = 0;
  while (i < line.size()) {
    size_t run = 1;
    while (i + run < line.size() && run < 63 && line[i + run] == line[i]) ++run;
    const int value = line[i];
    // A single byte below 0xC0 stands for itself; anything else is a run.
    if (run > 1 || value >= 0xC0) out->push_back(static_cast<char>(0xC0 | run));
    out->push_back(static_cast<char>(value));
    i += run;
  }
}

std::string EncodePcx(Canvas& canvas) {
  std::string pcx(128, '\0');
  pcx[0] = 0x0A;
  pcx[1] = 5;
  pcx[2] = 1;
  pcx[3] = 8;
  Put16(&pcx, 8, kWidth - 1);
  Put16(&pcx, 10, kHeight - 1);
  Put16(&pcx, 12, 72);
  Put16(&pcx, 14, 72);
  pcx[65] = 3;
  Put16(&pcx, 66, kWidth);  // bytes per plane line (even)
  Put16(&pcx, 68, 1);
  for (int y = 0; y < kHeight; ++y) {
    for (int plane = 0; plane < 3; ++plane) {
      std::vector<int> line(kWidth);
      for (int x = 0; x < kWidth; ++x) {
        const Rgb& p = canvas.At(x, y);
        line[static_cast<size_t>(x)] = plane == 0 ? p.r : plane == 1 ? p.g : p.b;
      }
      EncodeLine(&pcx, line);
    }
  }
  return pcx;
}

bool WriteSource(const char* path, const std::string& bytes) {
  FILE* out = std::fopen(path, "wb");
  if (!out) return false;
  std::fprintf(out, "// Drawn by tools/splashgen.cpp at build time.\n#include \"shell/splashpicture.h\"\n\n");
  std::fprintf(out, "namespace {\nconst unsigned char kPicture[] = {");
  for (size_t i = 0; i < bytes.size(); ++i)
    std::fprintf(out, "%s%u,", i % 24 == 0 ? "\n" : "", static_cast<unsigned char>(bytes[i]));
  std::fprintf(out, "\n};\n}  // namespace\n\n");
  std::fprintf(out, "const unsigned char* splash_PictureBytes(size_t* size) {\n");
  std::fprintf(out, "  *size = sizeof(kPicture);\n  return kPicture;\n}\n");
  return std::fclose(out) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: splashgen OUTPUT.cpp\n");
    return 2;
  }
  Canvas canvas;
  DrawGround(&canvas);
  DrawRings(&canvas);
  DrawServers(&canvas);
  // A soft shadow, then the mark itself, right of the rings' source.
  DrawWordMark(&canvas, 110, 22, 5, {0, 0, 0}, 0.5);
  DrawWordMark(&canvas, 108, 20, 5, {240, 248, 255}, 1.0);
  if (!WriteSource(argv[1], EncodePcx(canvas))) {
    std::fprintf(stderr, "splashgen: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
