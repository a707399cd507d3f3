/*
 * Checks the image cache against a counting imaging layer, so that hits, decodes, scalings and
 * evictions show up as call counts instead of pixels. The fixture puts the fake layer in place
 * before it starts the cache, and shuts the cache down before it takes the layer away. Each cache
 * test then asks for an entry through one helper and compares the counters or the returned
 * pointer. The fit arithmetic is tested apart from this, as a table of pure calls.
 */
#include "shell/imagecache.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "core/mapshots.h"

namespace {

// Hands out numbered handles that are never dereferenced and counts every
// call; sizes come from a table by path.
class CountingImaging : public IImagingLayer {
 public:
  // A null path is looked up as the empty string, and a path that is not in the table fails like a
  // file that does not decode. The call is counted before the lookup, so failed loads count too.
  HIMAGE Load(const char* path) override {
    ++loads;
    const auto size = sizes.find(path ? path : "");
    if (size == sizes.end()) return nullptr;
    HIMAGE image = Next();
    infos[image] = size->second;
    return image;
  }
  // The pointer stays good while more images are made, because a std::map does not move its
  // elements and nothing here erases one.
  const IMAGEINFO* Info(HIMAGE image) override {
    const auto info = infos.find(image);
    return info == infos.end() ? nullptr : &info->second;
  }
  HIMAGE Scale(HIMAGE image, int width, int height) override {
    ++scales;
    if (!image) return nullptr;
    HIMAGE scaled = Next();
    infos[scaled] = IMAGEINFO{width, height};
    return scaled;
  }
  BOOL Sharpen(HIMAGE) override {
    ++sharpens;
    return TRUE;
  }
  BOOL Draw(HIMAGE, wxDC&, const RECT&) override { return TRUE; }
  void Release(HIMAGE image) override {
    if (image) ++releases;
  }
  // The counter goes up before use, so the first handle is 0x1001 and none is null.
  HIMAGE Next() { return reinterpret_cast<HIMAGE>(++handles); }

  std::map<std::string, IMAGEINFO> sizes;
  std::map<HIMAGE, IMAGEINFO> infos;
  uintptr_t handles = 0x1000;
  int loads = 0, scales = 0, sharpens = 0, releases = 0;
};

class ImageCacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_imaging.sizes["/shots/a.jpg"] = IMAGEINFO{400, 300};
    m_imaging.sizes["/shots/zero.jpg"] = IMAGEINFO{0, 0};
    img_SetImagingLayer(&m_imaging);
    img_InitCache();
    m_picture.extractedFile = "/shots/a.jpg";
  }
  // The cache shuts down while the layer is still set, and the layer is unset before the fixture
  // destroys m_imaging.
  void TearDown() override {
    img_ShutdownCache();
    img_SetImagingLayer(nullptr);
  }
  CImageCacheEntry* Entry(CMapshotImage& picture, int width, int height, int method, int sharpened) {
    RECT rect;
    return img_EntryForArea(&picture, width, height, method, sharpened, &rect);
  }

  CountingImaging m_imaging;
  CMapshotImage m_picture;
};

// Method 0 keeps the proportions: 400x300 in 200x100 is bound by the height, 100 * 400 / 300 = 133
// wide, and (200 - 133) / 2 = 33 is left over on the left. Method 1 centres the picture at its own
// size, so (200 - 400) / 2 gives -100. A zero on either side yields an empty rectangle.
TEST(ImageFitTest, FitTable) {
  const struct {
    int pictureWidth, pictureHeight, width, height, method;
    RECT expected;
  } cases[] = {
      {400, 300, 200, 100, 0, {33, 0, 166, 100}},      // 133x100, centred across
      {400, 300, 100, 200, 0, {0, 62, 100, 137}},      // W < H: 100x75
      {300, 400, 100, 200, 0, {0, 33, 100, 166}},      // W < H, tall picture: 100x133
      {100, 400, 150, 200, 0, {50, 0, 100, 200}},      // W < H, too tall: height H, width 50
      {200, 100, 200, 100, 0, {0, 0, 200, 100}},       // exact fit
      {400, 300, 200, 100, 1, {-100, -100, 300, 200}}, // own size, sticking out
      {50, 40, 200, 100, 1, {75, 30, 125, 70}},
      {400, 300, 200, 100, 2, {0, 0, 200, 100}},       // stretched
      {400, 300, 200, 100, 7, {0, 0, 200, 100}},
      {0, 300, 200, 100, 0, {}},
      {400, 0, 200, 100, 2, {}},
      {400, 300, 0, 100, 0, {}},
      {400, 300, 200, 0, 1, {}},
  };
  for (const auto& c : cases) {
    const RECT r = img_FitRect(c.pictureWidth, c.pictureHeight, c.width, c.height, c.method);
    EXPECT_TRUE(r == c.expected) << c.pictureWidth << "x" << c.pictureHeight << " in " << c.width << "x"
                                 << c.height << " mode " << c.method << ": " << r.left << "," << r.top << ","
                                 << r.right << "," << r.bottom;
  }
}

TEST_F(ImageCacheTest, TheThirtyThirdKeyEvictsTheOldest) {
  for (int width = 1; width <= IMG_CACHE_ENTRIES; ++width) ASSERT_NE(Entry(m_picture, width, 50, 2, 0), nullptr);
  // One load to learn the size, then one per entry.
  EXPECT_EQ(m_imaging.loads, 1 + IMG_CACHE_ENTRIES);
  EXPECT_EQ(img_GetCacheCount(), IMG_CACHE_ENTRIES);

  ASSERT_NE(Entry(m_picture, 100, 50, 2, 0), nullptr);
  EXPECT_EQ(img_GetCacheCount(), IMG_CACHE_ENTRIES);
  EXPECT_EQ(m_imaging.releases, 1 + 2);  // the size probe, then the oldest entry's two images
  EXPECT_EQ(img_FindInCache(&m_picture, 1, 50, 0), nullptr);

  const int loads = m_imaging.loads;
  // Width 1 was evicted and has to be decoded again; the picture's size is known by now, so this
  // costs one load and no probe. Width 32 is still held and costs none.
  ASSERT_NE(Entry(m_picture, 1, 50, 2, 0), nullptr);
  EXPECT_EQ(m_imaging.loads, loads + 1);
  ASSERT_NE(Entry(m_picture, 32, 50, 2, 0), nullptr);
  EXPECT_EQ(m_imaging.loads, loads + 1);
}

TEST_F(ImageCacheTest, SizeAndSharpenMakeNewEntriesAndNamesIgnoreCase) {
  CImageCacheEntry* first = Entry(m_picture, 200, 100, 0, 0);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->targetWidth, 133);
  EXPECT_EQ(first->targetHeight, 100);
  EXPECT_EQ(first->sourceWidth, 400);
  EXPECT_EQ(m_imaging.sharpens, 0);
  EXPECT_EQ(Entry(m_picture, 200, 100, 0, 0), first);

  CImageCacheEntry* sharp = Entry(m_picture, 200, 100, 0, 1);
  ASSERT_NE(sharp, nullptr);
  EXPECT_NE(sharp, first);
  EXPECT_EQ(m_imaging.sharpens, 1);
  EXPECT_NE(Entry(m_picture, 300, 150, 0, 0), first);

  // The size is given here because the fake's table is case-sensitive and could not answer a probe
  // for the upper-case path.
  CMapshotImage other;
  other.extractedFile = "/SHOTS/A.JPG";
  other.pixelWidth = 400;
  other.pixelHeight = 300;
  EXPECT_EQ(Entry(other, 200, 100, 0, 0), first);
  EXPECT_EQ(img_GetCacheCount(), 3);
}

TEST_F(ImageCacheTest, PicturesWithoutSizeOrDecodeDrawNothing) {
  CMapshotImage zero;
  zero.extractedFile = "/shots/zero.jpg";
  EXPECT_EQ(Entry(zero, 200, 100, 0, 0), nullptr);
  CMapshotImage missing;
  missing.extractedFile = "/shots/missing.jpg";
  EXPECT_EQ(Entry(missing, 200, 100, 2, 0), nullptr);
  // Known size, but the file no longer decodes.
  missing.pixelWidth = 10;
  missing.pixelHeight = 10;
  EXPECT_EQ(Entry(missing, 200, 100, 2, 0), nullptr);
  EXPECT_EQ(Entry(m_picture, 0, 100, 0, 0), nullptr);
  EXPECT_EQ(img_GetCacheCount(), 0);
}

}  // namespace
