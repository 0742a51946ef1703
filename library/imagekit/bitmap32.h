// The image kit's picture: a plain buffer of 32-bit pixels with no GUI behind it, so the
// transforms can be tested pixel by pixel and run at full speed.
//
// A pixel is 0xAARRGGBB in a 32-bit word (alpha in the high byte, not premultiplied), the
// same word a QImage of Format_ARGB32 holds. Rows follow each other with no padding.
#pragma once

#include <cstdint>
#include <vector>

namespace velmora::imagekit {

using Color32 = std::uint32_t;

constexpr Color32 Color32Of(unsigned red, unsigned green, unsigned blue, unsigned alpha = 255) {
  return (Color32{alpha & 255} << 24) | (Color32{red & 255} << 16) | (Color32{green & 255} << 8) | Color32{blue & 255};
}
constexpr unsigned AlphaOf(Color32 c) { return c >> 24; }
constexpr unsigned RedOf(Color32 c) { return (c >> 16) & 255; }
constexpr unsigned GreenOf(Color32 c) { return (c >> 8) & 255; }
constexpr unsigned BlueOf(Color32 c) { return c & 255; }

class Bitmap32 {
 public:
  // The largest side the kit accepts; with it, no pixel count or byte offset can overflow.
  static constexpr int kMaxSide = 1 << 16;

  Bitmap32() = default;
  // A width by height picture filled with one colour. Raises std::invalid_argument for a
  // negative side or one above kMaxSide, std::bad_alloc when memory runs out.
  Bitmap32(int width, int height, Color32 fill = 0);

  int Width() const noexcept { return width_; }
  int Height() const noexcept { return height_; }
  bool Empty() const noexcept { return width_ == 0 || height_ == 0; }

  Color32* Row(int y) noexcept { return pixels_.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width_); }
  const Color32* Row(int y) const noexcept {
    return pixels_.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width_);
  }
  Color32 Pixel(int x, int y) const noexcept { return Row(y)[x]; }
  void SetPixel(int x, int y, Color32 c) noexcept { Row(y)[x] = c; }

  Color32* Bits() noexcept { return pixels_.data(); }
  const Color32* Bits() const noexcept { return pixels_.data(); }

  bool operator==(const Bitmap32&) const = default;

 private:
  int width_ = 0;
  int height_ = 0;
  std::vector<Color32> pixels_;
};

}  // namespace velmora::imagekit
