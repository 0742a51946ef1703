/*
 * Builds a width-by-height picture of one colour, raising invalid_argument with both sides in its
 * message when either lies outside 0 to kMaxSide.
 */
#include "library/imagekit/bitmap32.h"

#include <stdexcept>
#include <string>

namespace velmora::imagekit {

Bitmap32::Bitmap32(int width, int height, Color32 fill) {
  if (width < 0 || height < 0 || width > kMaxSide || height > kMaxSide) {
    throw std::invalid_argument("invalid picture size " + std::to_string(width) + " x " + std::to_string(height));
  }
  pixels_.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), fill);
  width_ = width;
  height_ = height;
}

}  // namespace velmora::imagekit
