/*
 * Copies a picture flipped, turned a quarter clockwise, with every pixel word complemented, or
 * with an edge-bounded area stretched by nearest-pixel sampling. Each function returns a new
 * Bitmap32 built from a const source. Rotation walks 64-pixel square tiles. Stretched looks up its
 * source columns and rows once through SampleIndexes, which rounds through FloorDiv.
 */
#include "library/imagekit/transforms.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace velmora::imagekit {
namespace {

// Rotating in square tiles keeps both the rows read and the rows written in the cache.
constexpr int kRotateTile = 64;

// Rounds toward minus infinity, where / truncates toward zero: FloorDiv(-7, 2) is -4.
std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
  std::int64_t q = a / b;
  return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

// For each of count target pixels along one axis, the source pixel whose area holds the
// target pixel's centre, mapped onto the edges from..to.
std::vector<int> SampleIndexes(int from, int to, int count) {
  std::vector<int> indexes(static_cast<std::size_t>(count));
  const std::int64_t span = to - from;
  const std::int64_t twiceCount = 2 * static_cast<std::int64_t>(count);
  // Target pixel i's centre is from + (i + 0.5) * span / count, scaled by 2 * count to stay in
  // whole numbers. It is computed in 64 bits because from * 2 * count can pass the int range. From
  // 0 to 4 with count 2 gives 1 and 3; from 4 to 0 gives 3 and 1.
  for (int i = 0; i < count; ++i) {
    indexes[static_cast<std::size_t>(i)] =
        static_cast<int>(FloorDiv(from * twiceCount + (2 * static_cast<std::int64_t>(i) + 1) * span, twiceCount));
  }
  return indexes;
}

}  // namespace

Bitmap32 Mirrored(const Bitmap32& source, bool horizontal, bool vertical) {
  const int width = source.Width();
  const int height = source.Height();
  Bitmap32 result(width, height);
  for (int y = 0; y < height; ++y) {
    // A vertical flip reads rows from the bottom; with both flags set the picture turns half a
    // turn.
    const Color32* from = source.Row(vertical ? height - 1 - y : y);
    Color32* to = result.Row(y);
    if (horizontal) {
      std::reverse_copy(from, from + width, to);
    } else {
      std::copy(from, from + width, to);
    }
  }
  return result;
}

Bitmap32 RotatedClockwise(const Bitmap32& source) {
  const int width = source.Width();
  const int height = source.Height();
  Bitmap32 result(height, width);
  for (int tileY = 0; tileY < height; tileY += kRotateTile) {
    for (int tileX = 0; tileX < width; tileX += kRotateTile) {
      const int endY = std::min(tileY + kRotateTile, height);
      const int endX = std::min(tileX + kRotateTile, width);
      for (int y = tileY; y < endY; ++y) {
        const Color32* from = source.Row(y);
        // Source pixel (x, y) lands in row x, column height - 1 - y, so the top-left pixel goes to
        // the top-right corner.
        const int column = height - 1 - y;
        for (int x = tileX; x < endX; ++x) result.Row(x)[column] = from[x];
      }
    }
  }
  return result;
}

Bitmap32 Inverted(const Bitmap32& source) {
  Bitmap32 result(source.Width(), source.Height());
  const std::size_t count = static_cast<std::size_t>(source.Width()) * static_cast<std::size_t>(source.Height());
  const Color32* from = source.Bits();
  Color32* to = result.Bits();
  // Alpha is complemented too: opaque black 0xFF000000 becomes transparent white 0x00FFFFFF.
  for (std::size_t i = 0; i < count; ++i) to[i] = ~from[i];
  return result;
}

std::optional<Bitmap32> Stretched(const Bitmap32& source, EdgeRect area, int width, int height) {
  // An empty area or an edge outside 0 to the source size gives no picture. Left above right or
  // top above bottom is allowed and samples the area mirrored.
  if (area.left == area.right || area.top == area.bottom) return std::nullopt;
  auto inside = [](int edge, int size) { return edge >= 0 && edge <= size; };
  if (!inside(area.left, source.Width()) || !inside(area.right, source.Width()) ||
      !inside(area.top, source.Height()) || !inside(area.bottom, source.Height())) {
    return std::nullopt;
  }
  // A negative or oversized target size throws here, before any sampling.
  Bitmap32 result(width, height);
  const std::vector<int> columns = SampleIndexes(area.left, area.right, width);
  const std::vector<int> rows = SampleIndexes(area.top, area.bottom, height);
  for (int y = 0; y < height; ++y) {
    const Color32* from = source.Row(rows[static_cast<std::size_t>(y)]);
    Color32* to = result.Row(y);
    for (int x = 0; x < width; ++x) to[x] = from[columns[static_cast<std::size_t>(x)]];
  }
  return result;
}

}  // namespace velmora::imagekit
