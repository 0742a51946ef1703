/*
 * Tests the picture transforms (mirror, quarter turn, invert, stretched copy of an area) and the
 * four resample filters on small pictures whose expected pixels are worked out by hand. Numbered,
 * FromRows and Grey build the inputs, and PrintTo lets gtest print a failing Bitmap32 as rows of
 * hex values. The Lanczos filter is checked against a slow double-precision reference built from
 * the kernel's formula. The tests also cover empty pictures, zero and negative target sizes, and
 * area rectangles with no width or outside the picture.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <optional>
#include <ostream>
#include <random>
#include <stdexcept>
#include <vector>

#include "library/imagekit/bitmap32.h"
#include "library/imagekit/resample.h"
#include "library/imagekit/transforms.h"

namespace velmora::imagekit {

// Failures show the pixels, one row per line.
void PrintTo(const Bitmap32& picture, std::ostream* out) {
  *out << picture.Width() << "x" << picture.Height();
  for (int y = 0; y < picture.Height(); ++y) {
    *out << "\n ";
    // Hex is switched back to decimal after every value, so the stream is left in decimal for
    // whatever gtest writes next.
    for (int x = 0; x < picture.Width(); ++x) *out << " " << std::hex << picture.Pixel(x, y) << std::dec;
  }
}

namespace {

// A picture whose pixels all differ: the value names the pixel (column, row) and the
// alpha varies too, so a transform that moves or drops a channel shows.
Bitmap32 Numbered(int width, int height) {
  Bitmap32 picture(width, height);
  for (int y = 0; y < height; ++y) {
    // Red carries the column and green the row, so no two pixels are equal while both stay under
    // 256. For example, pixel (2, 1) gets red 2, green 1 and blue 3.
    for (int x = 0; x < width; ++x) picture.SetPixel(x, y, Color32Of(x, y, x + y, 200 + x));
  }
  return picture;
}

// The picture given as rows of pixel values.
Bitmap32 FromRows(const std::vector<std::vector<Color32>>& rows) {
  // Needs at least one row, and every row must be as long as the first, because the width is taken
  // from the front row.
  Bitmap32 picture(static_cast<int>(rows.front().size()), static_cast<int>(rows.size()));
  for (int y = 0; y < picture.Height(); ++y) {
    for (int x = 0; x < picture.Width(); ++x) picture.SetPixel(x, y, rows[y][x]);
  }
  return picture;
}

// Each value v becomes the opaque grey (v, v, v, 255), so expected resample results can be written
// as one number per pixel.
Bitmap32 Grey(const std::vector<std::vector<unsigned>>& rows) {
  std::vector<std::vector<Color32>> colours;
  for (const auto& row : rows) {
    colours.emplace_back();
    for (unsigned v : row) colours.back().push_back(Color32Of(v, v, v, 255));
  }
  return FromRows(colours);
}

TEST(ImageKitTransformsTest, MirrorMovesEveryPixelToItsMirroredPlace) {
  const Bitmap32 source = Numbered(3, 2);
  struct Case {
    bool horizontal, vertical;
  };
  // All four flag combinations, including neither flag, which must return the picture unchanged.
  for (Case c : {Case{false, false}, Case{true, false}, Case{false, true}, Case{true, true}}) {
    SCOPED_TRACE(testing::Message() << "horizontal " << c.horizontal << ", vertical " << c.vertical);
    const Bitmap32 result = Mirrored(source, c.horizontal, c.vertical);
    ASSERT_EQ(result.Width(), 3);
    ASSERT_EQ(result.Height(), 2);
    for (int y = 0; y < 2; ++y) {
      for (int x = 0; x < 3; ++x) {
        // With width 3 and height 2, a horizontal flip takes column x from 2 - x and a vertical
        // flip takes row y from 1 - y. With both flags, result (0, 0) is source (2, 1).
        EXPECT_EQ(result.Pixel(x, y), source.Pixel(c.horizontal ? 2 - x : x, c.vertical ? 1 - y : y));
      }
    }
  }
  // Both flags at once must equal the two single flips applied in a row.
  EXPECT_EQ(Mirrored(source, true, true), Mirrored(Mirrored(source, true, false), false, true));
}

TEST(ImageKitTransformsTest, QuarterTurnClockwise) {
  // Wider than tall, so the swap of width and height shows in the result's size.
  const Bitmap32 source = Numbered(200, 100);
  const Bitmap32 result = RotatedClockwise(source);
  ASSERT_EQ(result.Width(), 100);
  ASSERT_EQ(result.Height(), 200);
  EXPECT_EQ(result.Pixel(0, 0), source.Pixel(0, 99));  // top left was bottom left
  EXPECT_EQ(result.Pixel(99, 0), source.Pixel(0, 0));
  EXPECT_EQ(result.Pixel(99, 199), source.Pixel(199, 0));
  for (int y = 0; y < 100; ++y) {
    // Source (x, y) lands at column 99 - y, row x. For example, source (199, 99) ends at (0, 199).
    for (int x = 0; x < 200; ++x) ASSERT_EQ(result.Pixel(99 - y, x), source.Pixel(x, y)) << x << "," << y;
  }
  // Two quarter turns make a half turn, which is the same as flipping both axes.
  EXPECT_EQ(RotatedClockwise(RotatedClockwise(source)), Mirrored(source, true, true));
}

TEST(ImageKitTransformsTest, InvertTakesEveryChannelFromFullIncludingAlpha) {
  const Bitmap32 source = FromRows({{Color32Of(0, 10, 255, 255), Color32Of(1, 2, 3, 128)}});
  const Bitmap32 result = Inverted(source);
  // Each channel becomes 255 minus itself: 10 gives 245, alpha 255 gives 0, and 128 gives 127.
  EXPECT_EQ(result.Pixel(0, 0), Color32Of(255, 245, 0, 0));
  EXPECT_EQ(result.Pixel(1, 0), Color32Of(254, 253, 252, 127));
}

TEST(ImageKitTransformsTest, EmptyPicturesPassThroughEveryTransform) {
  const Bitmap32 empty;
  EXPECT_TRUE(Mirrored(empty, true, true).Empty());
  EXPECT_TRUE(RotatedClockwise(empty).Empty());
  EXPECT_TRUE(Inverted(empty).Empty());
  // An empty source resamples to a target-sized picture equal to a freshly constructed one, not to
  // an empty picture.
  EXPECT_EQ(Resampled(empty, 3, 2, ResampleFilter::Lanczos), Bitmap32(3, 2));
  // A zero target side gives an empty picture, while a negative one throws.
  EXPECT_TRUE(Resampled(Numbered(3, 3), 0, 5, ResampleFilter::Linear).Empty());
  EXPECT_THROW(Resampled(Numbered(3, 3), -1, 5, ResampleFilter::Linear), std::invalid_argument);
  EXPECT_THROW(Bitmap32(Bitmap32::kMaxSide + 1, 1), std::invalid_argument);
}

TEST(ImageKitTransformsTest, StretchedSamplesTheAreaAtEachTargetPixelsCentre) {
  const Bitmap32 source = Grey({{0, 1, 2, 3}, {10, 11, 12, 13}, {20, 21, 22, 23}});
  EXPECT_EQ(Stretched(source, {0, 0, 4, 3}, 4, 3), source);
  // With 4 by 3 shrunk to 2 by 2, target centres sit at source columns 1 and 3 and rows 0.75 and
  // 2.25, so rows 0 and 2 are taken. The result is 1, 3 and 21, 23.
  EXPECT_EQ(Stretched(source, {0, 0, 4, 3}, 2, 2), Grey({{1, 3}, {21, 23}}));
  // Reversed edges mirror: columns 3 down to 1 stretched over five pixels, rows 1 and 2.
  EXPECT_EQ(Stretched(source, {4, 1, 1, 3}, 5, 2), Grey({{13, 13, 12, 11, 11}, {23, 23, 22, 21, 21}}));
  // The rectangle is left, top, right, bottom. Left equal to right leaves no width, so there is no
  // result at all.
  EXPECT_EQ(Stretched(source, {0, 0, 0, 2}, 4, 3), std::nullopt);  // no width
  EXPECT_EQ(Stretched(source, {0, 0, 5, 3}, 4, 3), std::nullopt);  // beyond the picture
}

TEST(ImageKitResampleTest, NearestTakesThePixelUnderEachCentre) {
  const Bitmap32 row = Grey({{0, 1, 2, 3, 4, 5}});
  // Six into three gives a scale of 2, so centres fall at 1, 3 and 5.
  EXPECT_EQ(Resampled(row, 3, 1, ResampleFilter::Nearest), Grey({{1, 3, 5}}));
  // Six into four gives a scale of 1.5, so centres fall at 0.75, 2.25, 3.75 and 5.25, which pick
  // pixels 0, 2, 3 and 5.
  EXPECT_EQ(Resampled(row, 4, 1, ResampleFilter::Nearest), Grey({{0, 2, 3, 5}}));
  // Enlarging repeats each pixel, two by two here, including the single row becoming two rows.
  EXPECT_EQ(Resampled(Grey({{7, 9}}), 4, 2, ResampleFilter::Nearest), Grey({{7, 7, 9, 9}, {7, 7, 9, 9}}));
}

TEST(ImageKitResampleTest, DraftAveragesWholeBlocksWhenShrinking) {
  const Bitmap32 source = Grey({{0, 2, 10, 20}, {4, 6, 30, 40}, {100, 100, 0, 0}, {100, 104, 0, 1}});
  // Each 2 by 2 block is averaged: (0+2+4+6)/4 = 3, (10+20+30+40)/4 = 25, (100+100+100+104)/4 =
  // 101, and (0+0+0+1)/4 = 0.25, which rounds to 0.
  EXPECT_EQ(Resampled(source, 2, 2, ResampleFilter::Draft), Grey({{3, 25}, {101, 0}}));
  // Three into two: blocks of one and two pixels, whole pixels only.
  EXPECT_EQ(Resampled(Grey({{30, 60, 90}}), 2, 1, ResampleFilter::Draft), Grey({{30, 75}}));
}

// Enlarging 2 to 4 puts target centres at source positions -0.25, 0.25, 0.75 and 1.25. Clamped to
// the edges and interpolated, these give 0, 50, 150 and 200. In the shrinking case, the first
// target weighs pixels 0 to 2 by 3, 3, 1, so 80/7 rounds to 11. The middle one gives 640/8 = 80,
// and the last gives 1040/7, which rounds to 149.
TEST(ImageKitResampleTest, LinearInterpolatesBetweenNeighboursWhenEnlarging) {
  EXPECT_EQ(Resampled(Grey({{0, 200}}), 4, 1, ResampleFilter::Linear), Grey({{0, 50, 150, 200}}));
  EXPECT_EQ(Resampled(Grey({{0, 200}}), 4, 1, ResampleFilter::Draft), Grey({{0, 50, 150, 200}}));
  // Shrinking by two widens the tent over four source pixels, weights 1, 3, 3, 1; at the
  // edges the tap outside the picture drops out and the other three are rescaled.
  EXPECT_EQ(Resampled(Grey({{0, 0, 80, 80, 160, 160}}), 3, 1, ResampleFilter::Linear), Grey({{11, 80, 149}}));
}

// Every filter's weights are normalised, so a weighted average of one repeated colour must return
// that colour exactly. The four channel values all differ, so any mixing of channels would show.
TEST(ImageKitResampleTest, EveryFilterKeepsAFlatPictureFlatAndChannelsApart) {
  const Color32 colour = Color32Of(12, 200, 99, 77);
  const Bitmap32 flat(9, 7, colour);
  for (ResampleFilter filter :
       {ResampleFilter::Nearest, ResampleFilter::Draft, ResampleFilter::Linear, ResampleFilter::Lanczos}) {
    SCOPED_TRACE(static_cast<int>(filter));
    // Covers shrinking both axes, enlarging both, shrinking one axis only, and collapsing to a
    // single pixel.
    for (auto [w, h] : {std::pair{4, 3}, std::pair{20, 15}, std::pair{9, 2}, std::pair{1, 1}}) {
      EXPECT_EQ(Resampled(flat, w, h, filter), Bitmap32(w, h, colour)) << w << "x" << h;
    }
  }
}

// The Lanczos resample computed straight from the kernel's definition, in double precision
// and in one pass over both axes: each target pixel is the normalised sum over the source
// pixels within three (widened) kernel radii of its centre.
Bitmap32 ReferenceLanczos(const Bitmap32& source, int width, int height) {
  // Weights of every source pixel along one axis for target index i. Pixels outside the kernel's
  // reach get 0.
  auto weightsFor = [](int sourceSize, int targetSize, int i) {
    const double scale = static_cast<double>(sourceSize) / targetSize;
    // When shrinking, the kernel is stretched by the scale so it covers all the source pixels that
    // fold into one target. For example, 37 to 16 gives a scale of about 2.31, so taps reach about
    // 6.9 pixels each way.
    const double widen = scale > 1 ? scale : 1;
    // Target pixel i's centre, in source pixel units.
    const double centre = (i + 0.5) * scale;
    std::vector<double> weights(static_cast<std::size_t>(sourceSize), 0.0);
    for (int j = 0; j < sourceSize; ++j) {
      const double x = (j + 0.5 - centre) / widen;
      // The kernel is zero at distance 3 or more.
      if (std::fabs(x) >= 3) continue;
      // At x = 0 the formula would divide zero by zero; its limit there is 1.
      if (x == 0) {
        weights[j] = 1;
      } else {
        const double px = M_PI * x;
        // The product of sinc(x) and sinc(x/3).
        weights[j] = std::sin(px) / px * std::sin(px / 3) / (px / 3);
      }
    }
    return weights;
  };
  Bitmap32 result(width, height);
  for (int y = 0; y < height; ++y) {
    const std::vector<double> wy = weightsFor(source.Height(), height, y);
    for (int x = 0; x < width; ++x) {
      const std::vector<double> wx = weightsFor(source.Width(), width, x);
      double sums[4] = {0, 0, 0, 0};
      double total = 0;
      for (int j = 0; j < source.Height(); ++j) {
        for (int i = 0; i < source.Width(); ++i) {
          // The 2-D weight is the product of the two axis weights, taken in one pass rather than
          // two.
          const double w = wx[i] * wy[j];
          if (w == 0) continue;
          const Color32 p = source.Pixel(i, j);
          sums[0] += w * BlueOf(p);
          sums[1] += w * GreenOf(p);
          sums[2] += w * RedOf(p);
          sums[3] += w * AlphaOf(p);
          total += w;
        }
      }
      auto channel = [&](int k) {
        // Negative lobes can push a sum outside 0 to 255, so it is clamped before rounding.
        return static_cast<unsigned>(std::lround(std::fmin(255, std::fmax(0, sums[k] / total))));
      };
      // The sums are kept in blue, green, red, alpha order and passed to Color32Of as red, green,
      // blue, alpha.
      result.SetPixel(x, y, Color32Of(channel(2), channel(1), channel(0), channel(3)));
    }
  }
  return result;
}

TEST(ImageKitResampleTest, LanczosMatchesTheKernelsDefinition) {
  // A fixed seed makes the random picture the same on every run.
  std::mt19937 random(20240611);
  Bitmap32 source(37, 23);
  for (int y = 0; y < source.Height(); ++y) {
    // Every 32-bit value is a pixel, so alpha is random too.
    for (int x = 0; x < source.Width(); ++x) source.SetPixel(x, y, static_cast<Color32>(random()));
  }
  // Covers shrinking both axes, enlarging both, a mix of the two, and one axis left at its own
  // size.
  for (auto [w, h] : {std::pair{16, 11}, std::pair{50, 40}, std::pair{9, 60}, std::pair{37, 5}}) {
    SCOPED_TRACE(testing::Message() << w << "x" << h);
    const Bitmap32 result = Resampled(source, w, h, ResampleFilter::Lanczos);
    const Bitmap32 reference = ReferenceLanczos(source, w, h);
    ASSERT_EQ(result.Width(), w);
    ASSERT_EQ(result.Height(), h);
    int worst = 0;
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        const Color32 a = result.Pixel(x, y);
        const Color32 b = reference.Pixel(x, y);
        for (int shift : {0, 8, 16, 24}) {
          // Compares each of the four 8-bit channels separately and keeps the largest difference.
          worst = std::max(worst, std::abs(static_cast<int>((a >> shift) & 255) - static_cast<int>((b >> shift) & 255)));
        }
      }
    }
    // Fixed-point weights and two passes: off by one level at most.
    EXPECT_LE(worst, 1);
  }
}

}  // namespace
}  // namespace velmora::imagekit
