#include "platform/wx/imaging.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <wx/image.h>
#include <wx/log.h>

#include "tests/support/tempdir.h"

namespace {

using Rgb = std::vector<int>;

Rgb PixelAt(HIMAGE image, int x, int y) {
  const unsigned char* p = imlib_GetPixels(image) + (static_cast<size_t>(y) * imlib_GetInfo(image)->biWidth + x) * 3;
  return {p[0], p[1], p[2]};
}

bool Near(const Rgb& a, const Rgb& b, int slack) {
  for (size_t i = 0; i < 3; ++i)
    if (std::abs(a[i] - b[i]) > slack) return false;
  return true;
}

// A 4x2 picture: the left half red, the right half blue, one grey pixel.
wxImage Sample() {
  wxImage picture(4, 2);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 4; ++x) picture.SetRGB(x, y, x < 2 ? 255 : 0, 0, x < 2 ? 0 : 255);
  picture.SetRGB(3, 1, 128, 128, 128);
  return picture;
}

// A 24-bit PCX (three planes per row, run-length coded) written by hand:
// row 0 is three red pixels and a white one, row 1 four of (10, 20, 30).
std::string TinyPcx() {
  std::string pcx(128, '\0');
  pcx[0] = 0x0A;  // maker
  pcx[1] = 5;     // version
  pcx[2] = 1;     // run-length coded
  pcx[3] = 8;     // bits per plane
  pcx[8] = 3;     // right edge: width 4
  pcx[10] = 1;    // bottom edge: height 2
  pcx[65] = 3;    // planes
  pcx[66] = 4;    // bytes per plane line
  pcx[68] = 1;
  auto run = [&pcx](int count, int value) {
    pcx += static_cast<char>(0xC0 | count);
    pcx += static_cast<char>(value);
  };
  run(4, 255);                 // red plane
  run(3, 0), run(1, 255);      // green plane
  run(3, 0), run(1, 255);      // blue plane
  pcx += std::string(4, 10);   // bytes below 0xC0 stand for themselves
  pcx += std::string(4, 20);
  pcx += std::string(4, 30);
  return pcx;
}

class Imaging : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(imlib_Startup()); }

  std::string Save(const wxImage& picture, const char* name, wxBitmapType type) {
    wxLogNull quiet;
    const std::string path = m_dir.File(name);
    EXPECT_TRUE(picture.SaveFile(wxString::FromUTF8(path), type)) << name;
    return path;
  }

  TempDir m_dir;
};

}  // namespace

TEST_F(Imaging, LoadsEveryFormatOfOurPictures) {
  const struct {
    const char* name;
    wxBitmapType type;
    int slack;  // JPEG is lossy
  } formats[] = {
      {"a.png", wxBITMAP_TYPE_PNG, 0},
      {"a.bmp", wxBITMAP_TYPE_BMP, 0},
      {"a.pcx", wxBITMAP_TYPE_PCX, 0},
      {"a.jpg", wxBITMAP_TYPE_JPEG, 60},
  };
  // Blocks of 4x4 pixels, so that the lossy reader's colour blocks stay
  // within one colour.
  const wxImage sample = Sample().Scale(16, 8);
  for (const auto& f : formats) {
    SCOPED_TRACE(f.name);
    HIMAGE image = imlib_LoadFile(Save(sample, f.name, f.type).c_str());
    ASSERT_NE(image, nullptr);
    ASSERT_NE(imlib_GetInfo(image), nullptr);
    EXPECT_EQ(imlib_GetInfo(image)->biWidth, 16);
    EXPECT_EQ(imlib_GetInfo(image)->biHeight, 8);
    EXPECT_TRUE(Near(PixelAt(image, 0, 0), {255, 0, 0}, f.slack));
    EXPECT_TRUE(Near(PixelAt(image, 12, 0), {0, 0, 255}, f.slack));
    EXPECT_TRUE(Near(PixelAt(image, 15, 7), {128, 128, 128}, f.slack));
    imlib_Release(image);
  }
}

TEST_F(Imaging, DecodesAHandWrittenPcxFromFileAndMemory) {
  const std::string pcx = TinyPcx();
  m_dir.Write("splash.pcx", pcx);
  HIMAGE fromFile = imlib_LoadFile(m_dir.File("splash.pcx").c_str());
  HIMAGE fromMemory = imlib_LoadMemory(pcx.data(), pcx.size(), "PCX");
  for (HIMAGE image : {fromFile, fromMemory}) {
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(imlib_GetInfo(image)->biWidth, 4);
    EXPECT_EQ(imlib_GetInfo(image)->biHeight, 2);
    EXPECT_EQ(PixelAt(image, 0, 0), (Rgb{255, 0, 0}));
    EXPECT_EQ(PixelAt(image, 3, 0), (Rgb{255, 255, 255}));
    EXPECT_EQ(PixelAt(image, 2, 1), (Rgb{10, 20, 30}));
    imlib_Release(image);
  }
}

TEST_F(Imaging, WhatDoesNotDecodeGivesNoImage) {
  const std::string png = m_dir.Read(Save(Sample(), "whole.png", wxBITMAP_TYPE_PNG).substr(m_dir.Path().size() + 1));
  ASSERT_GT(png.size(), 40u);
  m_dir.Write("cut.png", png.substr(0, png.size() / 2));
  m_dir.Write("text.jpg", "not a picture at all");
  m_dir.Write("empty.bmp", "");
  for (const char* name : {"cut.png", "text.jpg", "empty.bmp", "missing.png"})
    EXPECT_EQ(imlib_LoadFile(m_dir.File(name).c_str()), nullptr) << name;
  // Other formats are not ours, even where the toolkit has their readers.
  wxInitAllImageHandlers();
  const std::string pnm = Save(Sample(), "a.ppm", wxBITMAP_TYPE_PNM);
  ASSERT_TRUE(wxImage(wxString::FromUTF8(pnm)).IsOk());
  EXPECT_EQ(imlib_LoadFile(pnm.c_str()), nullptr);
  EXPECT_EQ(imlib_LoadMemory(png.data(), png.size(), "PCX"), nullptr);  // the format named is the reader used
  EXPECT_EQ(imlib_LoadMemory(nullptr, 10, "PCX"), nullptr);
  EXPECT_EQ(imlib_LoadFile(nullptr), nullptr);
  EXPECT_EQ(imlib_GetInfo(nullptr), nullptr);
  EXPECT_FALSE(imlib_Sharpen(nullptr));
  imlib_Release(nullptr);
}

TEST_F(Imaging, ScaleMakesANewImageAndSharpenWorksInPlace) {
  HIMAGE image = imlib_LoadFile(Save(Sample(), "s.png", wxBITMAP_TYPE_PNG).c_str());
  ASSERT_NE(image, nullptr);
  HIMAGE half = imlib_Scale(image, 2, 1);
  ASSERT_NE(half, nullptr);
  EXPECT_EQ(imlib_GetInfo(half)->biWidth, 2);
  EXPECT_EQ(imlib_GetInfo(half)->biHeight, 1);
  EXPECT_EQ(PixelAt(half, 0, 0), (Rgb{255, 0, 0}));
  EXPECT_EQ(PixelAt(half, 1, 0), (Rgb{32, 32, 223}));  // three blue, one grey
  EXPECT_EQ(PixelAt(image, 3, 1), (Rgb{128, 128, 128}));  // the source is untouched
  EXPECT_EQ(imlib_Scale(image, 0, 5), nullptr);
  EXPECT_EQ(imlib_Scale(image, 16385, 1), nullptr);

  ASSERT_TRUE(imlib_Sharpen(image));
  EXPECT_EQ(PixelAt(image, 0, 0), (Rgb{255, 0, 0}));
  EXPECT_EQ(PixelAt(image, 1, 0), (Rgb{255, 0, 0}));  // red beside blue only gains red
  EXPECT_EQ(PixelAt(image, 2, 0), (Rgb{0, 0, 255}));
  // Grey with blue to the left and above, itself repeated past the edges:
  // (8 * 128 - 2 * 128 - 2 * blue) / 4 for each channel.
  EXPECT_EQ(PixelAt(image, 3, 1), (Rgb{192, 192, 65}));
  imlib_Release(half);
  imlib_Release(image);
}
