// Drawing and bitmaps of the imaging interface, on the window thread.
#include "platform/wx/imaging.h"

#include <gtest/gtest.h>

#include <thread>

#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/image.h>
#include <wx/mstream.h>

#include <string>

namespace {

// A 2x1 picture, red then blue, handed over as BMP bytes.
HIMAGE RedBlue() {
  wxImage picture(2, 1);
  picture.SetRGB(0, 0, 255, 0, 0);
  picture.SetRGB(1, 0, 0, 0, 255);
  wxMemoryOutputStream out;
  picture.SaveFile(out, wxBITMAP_TYPE_BMP);
  std::string bytes(out.GetLength(), '\0');
  out.CopyTo(bytes.data(), bytes.size());
  return imlib_LoadMemory(bytes.data(), bytes.size(), "BMP");
}

}  // namespace

TEST(ImagingGui, DrawStretchesTheWholePictureIntoTheRectangle) {
  ASSERT_TRUE(imlib_Startup());
  HIMAGE image = RedBlue();
  ASSERT_NE(image, nullptr);
  wxBitmap canvas(10, 4, 24);
  {
    wxMemoryDC dc(canvas);
    dc.SetBackground(*wxWHITE_BRUSH);
    dc.Clear();
    RECT rect;
    rect.left = 1;
    rect.top = 1;
    rect.right = 9;
    rect.bottom = 3;
    EXPECT_TRUE(imlib_Draw(image, dc, rect));
    RECT empty;
    EXPECT_FALSE(imlib_Draw(image, dc, empty));
  }
  const wxImage result = canvas.ConvertToImage();
  EXPECT_EQ(result.GetRed(1, 1), 255);  // the red half, from the left edge
  EXPECT_EQ(result.GetBlue(1, 1), 0);
  EXPECT_EQ(result.GetBlue(8, 2), 255);  // the blue half, to the right edge
  EXPECT_EQ(result.GetRed(8, 2), 0);
  EXPECT_EQ(result.GetRed(0, 0), 255);  // outside stays white
  EXPECT_EQ(result.GetBlue(0, 0), 255);
  EXPECT_EQ(result.GetGreen(9, 3), 255);

  wxBitmap bitmap;
  ASSERT_TRUE(imlib_ToBitmap(image, &bitmap));
  EXPECT_EQ(bitmap.GetWidth(), 2);
  EXPECT_EQ(bitmap.GetHeight(), 1);

  // No bitmap is made off the window thread.
  BOOL elsewhere = TRUE;
  std::thread worker([&] {
    wxBitmap other;
    elsewhere = imlib_ToBitmap(image, &other);
  });
  worker.join();
  EXPECT_FALSE(elsewhere);
  imlib_Release(image);
}
