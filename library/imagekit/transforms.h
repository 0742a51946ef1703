// The kit's whole-picture transforms. Each makes a new picture and leaves its source alone.
#pragma once

#include <optional>

#include "library/imagekit/bitmap32.h"

namespace velmora::imagekit {

// Mirrored left to right, top to bottom, or both (a half turn).
Bitmap32 Mirrored(const Bitmap32& source, bool horizontal, bool vertical);

// A quarter turn clockwise: the result is Height wide and Width high, and the source pixel
// at column x, row y lands at column Height-1-y, row x.
Bitmap32 RotatedClockwise(const Bitmap32& source);

// Every channel of every pixel, alpha included, taken from 255.
Bitmap32 Inverted(const Bitmap32& source);

// Edges of a source area in pixel-grid coordinates: the area from left to right covers the
// pixels between those grid lines, so (0, 0, W, H) is a whole W by H picture. A left
// greater than right (or a top greater than bottom) reverses that axis.
struct EdgeRect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
};

// The area stretched onto a new width by height picture by nearest-neighbour sampling at
// the centre of every target pixel, the way a canvas's stretching rectangle copy does it.
// A reversed axis mirrors the copy. Nothing when the area is empty on either axis or
// reaches outside the source.
std::optional<Bitmap32> Stretched(const Bitmap32& source, EdgeRect area, int width, int height);

}  // namespace velmora::imagekit
