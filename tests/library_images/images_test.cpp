#include "library/images.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tests/library/recording_registrar.h"
#include "tests/support/temp_dir.h"
#include "toolkit/core/exceptions.h"

namespace velmora::library {
namespace {

using imagekit::Bitmap32;
using imagekit::Color32;
using imagekit::Color32Of;
using testing::ReadBytes;
using testing::TempDir;
using testing::WriteBytes;

// A two by one GIF: red, then blue.
const std::string kTinyGif(
    "GIF89a\x02\x00\x01\x00\xf0\x00\x00\xff\x00\x00\x00\x00\xff\x21\xf9\x04\x00\x00\x00\x00\x00"
    "\x2c\x00\x00\x00\x00\x02\x00\x01\x00\x00\x02\x02\x44\x0a\x00\x3b",
    43);

Color32 Grey(unsigned v) { return Color32Of(v, v, v); }

class ImagesTest : public ::testing::Test {
 protected:
  void SetUp() override { FreeAllImages(); }
  void TearDown() override { FreeAllImages(); }

  // Slot idx holding the picture given as rows of pixel values.
  static Picture& Put(int idx, const std::vector<std::vector<Color32>>& rows, bool alpha = false) {
    imgCreate(idx);
    Picture& picture = *ImageSlot(idx);
    picture.alpha = alpha;
    picture.bitmap = Bitmap32(static_cast<int>(rows.front().size()), static_cast<int>(rows.size()));
    for (int y = 0; y < picture.bitmap.Height(); ++y) {
      for (int x = 0; x < picture.bitmap.Width(); ++x) picture.bitmap.SetPixel(x, y, rows[y][x]);
    }
    return picture;
  }

  static std::vector<std::vector<Color32>> Rows(const Picture& picture) {
    std::vector<std::vector<Color32>> rows(static_cast<std::size_t>(picture.bitmap.Height()));
    for (int y = 0; y < picture.bitmap.Height(); ++y) {
      for (int x = 0; x < picture.bitmap.Width(); ++x) rows[y].push_back(picture.bitmap.Pixel(x, y));
    }
    return rows;
  }

  // A 4 by 3 picture of greys named by row and column, as used by the flip tests.
  static Picture& PutNumbered(int idx, bool alpha = false) {
    return Put(idx, {{Grey(0), Grey(1), Grey(2), Grey(3)},
                     {Grey(10), Grey(11), Grey(12), Grey(13)},
                     {Grey(20), Grey(21), Grey(22), Grey(23)}},
               alpha);
  }

  TempDir dir_;
};

TEST_F(ImagesTest, RegistersElevenFunctionsWithTheirDeclarations) {
  testing::RecordingRegistrar registrar;
  RegisterImageFunctions(registrar);
  testing::ExpectFaithfulTable(registrar, {"imgCreate", "imgFree", "imgGetFree", "imgLoadFromFile", "imgSaveToFile",
                                           "imgResize", "imgFlip24", "imgFlip32", "imgRotate32", "imgResize32",
                                           "imgInvert32"});
}

TEST_F(ImagesTest, SlotsAreTakenAndFreedLowestFirst) {
  EXPECT_EQ(imgGetFree(), 0);
  imgCreate(0);
  EXPECT_EQ(imgGetFree(), 1);
  Picture* first = ImageSlot(0);
  imgCreate(0);  // occupied: keeps its picture
  EXPECT_EQ(ImageSlot(0), first);
  imgCreate(2);
  imgFree(0);
  EXPECT_EQ(imgGetFree(), 0);
  for (int i = 0; i < kImageSlotCount; ++i) imgCreate(i);
  EXPECT_EQ(imgGetFree(), -1);
  FreeAllImages();
  EXPECT_EQ(imgGetFree(), 0);
  EXPECT_EQ(ImageSlot(255), nullptr);
}

// Every function on an empty slot, and on indexes outside the table, does nothing: no
// error, no file read or written, no slot taken.
TEST_F(ImagesTest, EmptySlotsAndIndexesOutsideTheTableDoNothing) {
  const std::string missing = dir_.File("missing.png");
  const std::string target = dir_.File("out.png");
  const std::vector<std::function<void(int)>> calls = {
      [&](int i) { imgLoadFromFile(i, missing); },
      [&](int i) { imgSaveToFile(i, target); },
      [](int i) { imgResize(i, 5, 5); },
      [](int i) { imgResize(i, -5, 5); },
      [](int i) { imgFlip24(i, true, true); },
      [](int i) { imgFlip32(i, true, false); },
      [](int i) { imgRotate32(i); },
      [](int i) { imgResize32(i, 3, 5, 5); },
      [](int i) { imgInvert32(i); },
      [](int i) { imgFree(i); },
  };
  for (int idx : {7, -1, 256, INT_MAX, INT_MIN}) {
    SCOPED_TRACE(idx);
    for (const auto& call : calls) EXPECT_NO_THROW(call(idx));
    EXPECT_EQ(ImageSlot(idx), nullptr);
  }
  imgCreate(-1);
  imgCreate(256);
  EXPECT_EQ(imgGetFree(), 0);
  EXPECT_FALSE(std::filesystem::exists(target));
}

TEST_F(ImagesTest, SavedFilesReadBackInEveryWritableFormat) {
  struct Case {
    const char* name;
    std::string magic;
    bool lossy;
  };
  const Case cases[] = {
      {"a.bmp", "BM", false},        {"a.png", "\x89PNG", false}, {"a.PNG", "\x89PNG", false},
      {"a.jpg", "\xff\xd8", true},   {"a.jpeg", "\xff\xd8", true}, {"a.tif", "II*", false},
      {"a.tiff", "II*", false},      {"a.pnm", "P6", false},       {"a.ppm", "P6", false},
  };
  // Blocks of colour that fill whole compression blocks, so a lossy format keeps them close.
  std::vector<std::vector<Color32>> rows(32, std::vector<Color32>(32));
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 32; ++x) rows[y][x] = x < 16 ? Color32Of(200, 40, 40) : Color32Of(30, 60, y < 16 ? 220 : 90);
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Put(0, rows);
    const std::string file = dir_.File(c.name);
    imgSaveToFile(0, file);
    EXPECT_EQ(ReadBytes(file).substr(0, c.magic.size()), c.magic);
    imgCreate(1);
    imgLoadFromFile(1, file);
    const Picture& loaded = *ImageSlot(1);
    EXPECT_FALSE(loaded.alpha);
    ASSERT_EQ(loaded.bitmap.Width(), 32);
    ASSERT_EQ(loaded.bitmap.Height(), 32);
    if (!c.lossy) {
      EXPECT_EQ(Rows(loaded), rows);
    } else {
      for (auto [x, y] : {std::pair{8, 8}, std::pair{24, 8}, std::pair{24, 24}}) {
        for (int shift : {0, 8, 16}) {
          EXPECT_NEAR((loaded.bitmap.Pixel(x, y) >> shift) & 255, (rows[y][x] >> shift) & 255, 8) << x << "," << y;
        }
      }
    }
    imgFree(1);
  }
}

TEST_F(ImagesTest, TransparencySurvivesAPngAndTheContentsDecideTheFormat) {
  Put(0, {{Color32Of(1, 2, 3, 0), Color32Of(250, 100, 50, 128)}}, true);
  const std::string file = dir_.File("alpha.png");
  imgSaveToFile(0, file);
  // The same bytes under a misleading extension load all the same.
  const std::string misnamed = dir_.File("alpha.bmp");
  WriteBytes(misnamed, ReadBytes(file));
  imgCreate(1);
  imgLoadFromFile(1, misnamed);
  EXPECT_TRUE(ImageSlot(1)->alpha);
  EXPECT_EQ(Rows(*ImageSlot(1)), Rows(*ImageSlot(0)));
}

TEST_F(ImagesTest, GifFilesAreRead) {
  const std::string file = dir_.File("tiny.gif");
  WriteBytes(file, kTinyGif);
  imgCreate(3);
  imgLoadFromFile(3, file);
  EXPECT_EQ(Rows(*ImageSlot(3)), (std::vector<std::vector<Color32>>{{Color32Of(255, 0, 0), Color32Of(0, 0, 255)}}));
}

TEST_F(ImagesTest, FilesThatCannotBeReadOrWrittenRaiseTheToolkitsErrors) {
  PutNumbered(0);
  const Picture before = *ImageSlot(0);
  auto unchanged = [&] { EXPECT_EQ(ImageSlot(0)->bitmap, before.bitmap); };

  EXPECT_THROW(imgLoadFromFile(0, dir_.File("missing.png")), toolkit::EFOpenError);
  unchanged();
  WriteBytes(dir_.File("garbage.png"), "this is no picture at all");
  EXPECT_THROW(imgLoadFromFile(0, dir_.File("garbage.png")), toolkit::EInvalidGraphic);
  unchanged();
  WriteBytes(dir_.File("cut.png"), kTinyGif.substr(0, 20));
  EXPECT_THROW(imgLoadFromFile(0, dir_.File("cut.png")), toolkit::EInvalidGraphic);
  unchanged();

  for (const char* name : {"a.gif", "a.xyz", "noextension"}) {
    SCOPED_TRACE(name);
    try {
      imgSaveToFile(0, dir_.File(name));
      ADD_FAILURE() << "no error";
    } catch (const toolkit::EInvalidGraphic& e) {
      EXPECT_NE(std::string(e.Message()).find("unknown picture extension"), std::string::npos) << e.Message();
    }
    EXPECT_FALSE(std::filesystem::exists(dir_.File(name)));
  }
  EXPECT_THROW(imgSaveToFile(0, dir_.File("no/such/folder/a.png")), toolkit::EFCreateError);

  // A picture that was never loaded has nothing to write.
  imgCreate(1);
  EXPECT_THROW(imgSaveToFile(1, dir_.File("empty.png")), toolkit::EInvalidGraphic);
}

TEST_F(ImagesTest, ResizeStretchesByNearestPixelsAndKeepsTheDepth) {
  Put(0, {{Grey(1), Grey(2)}, {Grey(3), Color32Of(4, 4, 4, 9)}}, true);
  imgResize(0, 4, 3);
  EXPECT_TRUE(ImageSlot(0)->alpha);
  const Color32 a = Grey(1), b = Grey(2), c = Grey(3), d = Color32Of(4, 4, 4, 9);
  EXPECT_EQ(Rows(*ImageSlot(0)), (std::vector<std::vector<Color32>>{{a, a, b, b}, {c, c, d, d}, {c, c, d, d}}));
  EXPECT_THROW(imgResize(0, -1, 3), toolkit::Exception);
  EXPECT_EQ(ImageSlot(0)->bitmap.Width(), 4);
  // A picture that holds nothing yet becomes a black one.
  imgCreate(1);
  imgResize(1, 2, 1);
  EXPECT_EQ(Rows(*ImageSlot(1)), (std::vector<std::vector<Color32>>{{Grey(0), Grey(0)}}));
}

// The flip of the "24" family is a stretching copy from an area one pixel smaller than the
// picture, its edges reversed on the mirrored axes: the last column and row drop out and
// one column and one row are doubled.
TEST_F(ImagesTest, Flip24IsTheStretchedCopyOfAnAreaOnePixelSmaller) {
  struct Case {
    bool horiz, vert;
    std::vector<std::vector<unsigned>> expected;
  };
  const Case cases[] = {
      {true, false, {{2, 1, 1, 0}, {12, 11, 11, 10}, {12, 11, 11, 10}}},
      {false, true, {{10, 11, 11, 12}, {10, 11, 11, 12}, {0, 1, 1, 2}}},
      {true, true, {{12, 11, 11, 10}, {12, 11, 11, 10}, {2, 1, 1, 0}}},
      {false, false, {{0, 1, 2, 3}, {10, 11, 12, 13}, {20, 21, 22, 23}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "horiz " << c.horiz << ", vert " << c.vert);
    PutNumbered(0);
    imgFlip24(0, c.horiz, c.vert);
    std::vector<std::vector<Color32>> expected;
    for (const auto& row : c.expected) {
      expected.emplace_back();
      for (unsigned v : row) expected.back().push_back(Grey(v));
    }
    EXPECT_EQ(Rows(*ImageSlot(0)), expected);
    EXPECT_FALSE(ImageSlot(0)->alpha);
  }
  // Through a 24-bit copy: a 32-bit picture keeps its depth but loses its transparency.
  Put(0, {{Color32Of(1, 1, 1, 0), Color32Of(2, 2, 2, 0)}, {Color32Of(3, 3, 3, 0), Color32Of(4, 4, 4, 0)}}, true);
  imgFlip24(0, true, false);
  EXPECT_TRUE(ImageSlot(0)->alpha);
  EXPECT_EQ(Rows(*ImageSlot(0)), (std::vector<std::vector<Color32>>{{Grey(1), Grey(1)}, {Grey(1), Grey(1)}}));
  // One pixel high: the area has no height and the picture stays as it was.
  Put(0, {{Grey(5), Grey(6)}});
  imgFlip24(0, true, false);
  EXPECT_EQ(Rows(*ImageSlot(0)), (std::vector<std::vector<Color32>>{{Grey(5), Grey(6)}}));
}

TEST_F(ImagesTest, The32FamilyTurnsThePictureInto32Bits) {
  Picture& picture = Put(0, std::vector<std::vector<Color32>>(100, std::vector<Color32>(200, Grey(9))));
  picture.bitmap.SetPixel(0, 99, Grey(77));  // bottom left
  imgRotate32(0);
  EXPECT_TRUE(ImageSlot(0)->alpha);
  EXPECT_EQ(ImageSlot(0)->bitmap.Width(), 100);
  EXPECT_EQ(ImageSlot(0)->bitmap.Height(), 200);
  EXPECT_EQ(ImageSlot(0)->bitmap.Pixel(0, 0), Grey(77));

  // An opaque picture inverted has alpha 0 everywhere.
  Put(1, {{Grey(0), Color32Of(10, 20, 30)}});
  imgInvert32(1);
  EXPECT_EQ(Rows(*ImageSlot(1)), (std::vector<std::vector<Color32>>{{Color32Of(255, 255, 255, 0), Color32Of(245, 235, 225, 0)}}));

  // Both flags are a half turn: the two single flips in a row.
  PutNumbered(2);
  imgFlip32(2, true, true);
  PutNumbered(3);
  imgFlip32(3, true, false);
  imgFlip32(3, false, true);
  EXPECT_EQ(Rows(*ImageSlot(2)), Rows(*ImageSlot(3)));
  EXPECT_EQ(ImageSlot(2)->bitmap.Pixel(0, 0), Grey(23));

  // Neither flag leaves the picture alone, its depth included.
  PutNumbered(4);
  imgFlip32(4, false, false);
  EXPECT_FALSE(ImageSlot(4)->alpha);
}

TEST_F(ImagesTest, Resize32ChoosesItsFilterAndSwallowsFailures) {
  PutNumbered(0);
  PutNumbered(1);
  PutNumbered(2);
  imgResize32(0, 0, 2, 2);  // ir_Nearest
  imgResize32(1, 9, 2, 2);  // unknown: nearest
  imgResize32(2, 2, 2, 2);  // ir_Linear
  EXPECT_EQ(Rows(*ImageSlot(0)), (std::vector<std::vector<Color32>>{{Grey(1), Grey(3)}, {Grey(21), Grey(23)}}));
  EXPECT_EQ(Rows(*ImageSlot(1)), Rows(*ImageSlot(0)));
  EXPECT_NE(Rows(*ImageSlot(2)), Rows(*ImageSlot(0)));
  EXPECT_TRUE(ImageSlot(0)->alpha);

  PutNumbered(3);
  const Picture before = *ImageSlot(3);
  imgResize32(3, 3, -4, 2);
  imgResize32(3, 3, 1 << 20, 2);
  EXPECT_EQ(ImageSlot(3)->bitmap, before.bitmap);
  EXPECT_FALSE(ImageSlot(3)->alpha);
}

}  // namespace
}  // namespace velmora::library
