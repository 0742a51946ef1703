#include "library/images.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>

#include <array>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>
#include <string_view>

#include "library/files.h"
#include "library/imagekit/resample.h"
#include "library/imagekit/transforms.h"
#include "toolkit/core/exceptions.h"
#include "toolkit/core/fileio.h"
#include "toolkit/core/text.h"

namespace velmora::library {
namespace {

using imagekit::Bitmap32;
using imagekit::Color32;

// Scripts run on the GUI thread only, so the table needs no lock.
std::array<std::unique_ptr<Picture>, kImageSlotCount>& Slots() {
  static std::array<std::unique_ptr<Picture>, kImageSlotCount> table;
  return table;
}

bool InTable(std::int32_t idx) { return idx >= 0 && idx < kImageSlotCount; }

QImage ToQImage(const Picture& picture) {
  const Bitmap32& bitmap = picture.bitmap;
  // The image only borrows the pixels; the caller uses it before the picture changes.
  return QImage(reinterpret_cast<const uchar*>(bitmap.Bits()), bitmap.Width(), bitmap.Height(),
                static_cast<qsizetype>(bitmap.Width()) * 4, picture.alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
}

Picture FromQImage(const QImage& image) {
  Picture picture;
  picture.alpha = image.hasAlphaChannel();
  // RGB32 reads as ARGB32 with every alpha 255, the form a 24-bit picture keeps.
  const QImage pixels = image.convertToFormat(picture.alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
  picture.bitmap = Bitmap32(pixels.width(), pixels.height());
  for (int y = 0; y < pixels.height(); ++y) {
    std::memcpy(picture.bitmap.Row(y), pixels.constScanLine(y), static_cast<std::size_t>(pixels.width()) * 4);
  }
  return picture;
}

// The writer's format for a file name's extension, or nothing when no writer handles it.
std::optional<QByteArray> WriterFormatOf(const std::string& fname) {
  std::string extension = toolkit::LowerCase(ExtractFileExt(fname));
  if (extension.size() < 2) return std::nullopt;
  extension.erase(0, 1);
  static constexpr std::pair<std::string_view, std::string_view> kAliases[] = {
      {"jpg", "jpeg"}, {"jpe", "jpeg"}, {"jfif", "jpeg"}, {"tif", "tiff"}, {"pnm", "ppm"}, {"dib", "bmp"},
  };
  for (auto [alias, format] : kAliases) {
    if (extension == alias) extension = format;
  }
  const QByteArray format = QByteArray::fromStdString(extension);
  if (!QImageWriter::supportedImageFormats().contains(format)) return std::nullopt;
  return format;
}

std::string SizeText(std::int32_t w, std::int32_t h) { return std::to_string(w) + " x " + std::to_string(h); }

// The bitmap that make() builds, for a function that raises a run-time error on a bad size.
template <class Make>
Bitmap32 SizedBitmap(std::string_view function, std::int32_t w, std::int32_t h, Make make) {
  try {
    return make();
  } catch (const std::invalid_argument&) {
    throw toolkit::Exception(std::string(function) + ": invalid picture size " + SizeText(w, h));
  } catch (const std::bad_alloc&) {
    throw toolkit::Exception(std::string(function) + ": not enough memory for a picture of " + SizeText(w, h));
  }
}

// Makes a picture 32-bit and gives it the result of a kit transform of its pixels (a
// 24-bit picture's pixels are opaque already, as the kit expects).
template <class Transform>
void Transform32(std::int32_t idx, Transform transform) {
  Picture* picture = ImageSlot(idx);
  if (picture == nullptr) return;
  picture->bitmap = transform(picture->bitmap);
  picture->alpha = true;
}

}  // namespace

Picture* ImageSlot(std::int32_t idx) { return InTable(idx) ? Slots()[static_cast<std::size_t>(idx)].get() : nullptr; }

void FreeAllImages() {
  for (auto& slot : Slots()) slot.reset();
}

void imgCreate(std::int32_t idx) {
  if (InTable(idx) && !Slots()[static_cast<std::size_t>(idx)]) Slots()[static_cast<std::size_t>(idx)] = std::make_unique<Picture>();
}

void imgFree(std::int32_t idx) {
  if (InTable(idx)) Slots()[static_cast<std::size_t>(idx)].reset();
}

std::int32_t imgGetFree() {
  for (int i = 0; i < kImageSlotCount; ++i) {
    if (!Slots()[static_cast<std::size_t>(i)]) return i;
  }
  return -1;
}

void imgLoadFromFile(std::int32_t idx, const std::string& fname) {
  Picture* picture = ImageSlot(idx);
  if (picture == nullptr) return;
  std::string contents;
  const toolkit::FileResult read = toolkit::ReadWholeFile(fname, contents);
  if (!read.Ok()) throw toolkit::EFOpenError("Unable to open file \"" + fname + "\": " + read.reason);
  QByteArray data = QByteArray::fromStdString(contents);
  QBuffer buffer(&data);
  buffer.open(QIODevice::ReadOnly);
  // The contents decide the format, so a picture with the wrong extension still loads.
  QImageReader reader(&buffer);
  QImage image;
  if (!reader.read(&image)) {
    const bool known = reader.error() != QImageReader::UnsupportedFormatError;
    throw toolkit::EInvalidGraphic("Cannot read the picture \"" + fname + "\": " +
                                   (known ? reader.errorString().toStdString() : "unknown picture format"));
  }
  Picture loaded;
  try {
    loaded = FromQImage(image);
  } catch (const std::exception&) {
    throw toolkit::EInvalidGraphic("Cannot read the picture \"" + fname + "\": it is too large");
  }
  *picture = std::move(loaded);
}

void imgSaveToFile(std::int32_t idx, const std::string& fname) {
  const Picture* picture = ImageSlot(idx);
  if (picture == nullptr) return;
  const std::optional<QByteArray> format = WriterFormatOf(fname);
  if (!format) {
    throw toolkit::EInvalidGraphic("Cannot save the picture as \"" + fname + "\": unknown picture extension \"" +
                                   ExtractFileExt(fname) + "\"");
  }
  if (picture->bitmap.Empty()) throw toolkit::EInvalidGraphic("Cannot save the picture as \"" + fname + "\": it is empty");
  QByteArray data;
  QBuffer buffer(&data);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, *format);
  if (!writer.write(ToQImage(*picture))) {
    throw toolkit::EInvalidGraphic("Cannot save the picture as \"" + fname + "\": " + writer.errorString().toStdString());
  }
  const toolkit::FileResult written = toolkit::WriteWholeFile(fname, std::string_view(data.constData(), static_cast<std::size_t>(data.size())));
  if (!written.Ok()) throw toolkit::EFCreateError("Unable to create file \"" + fname + "\": " + written.reason);
}

void imgResize(std::int32_t idx, std::int32_t w, std::int32_t h) {
  Picture* picture = ImageSlot(idx);
  if (picture == nullptr) return;
  const Bitmap32& bitmap = picture->bitmap;
  picture->bitmap = SizedBitmap("imgResize", w, h, [&] {
    if (bitmap.Empty()) {
      // Stretching nothing leaves the new bitmap as it was made: black, or transparent.
      return Bitmap32(w, h, picture->alpha ? 0 : imagekit::Color32Of(0, 0, 0));
    }
    return *imagekit::Stretched(bitmap, {0, 0, bitmap.Width(), bitmap.Height()}, w, h);
  });
}

// The source area spans W-1 by H-1 pixels, its edges reversed on each mirrored axis, and is
// copied stretched onto the whole W by H picture: the last column and row drop out and one
// column and one row are doubled. This is the exact result, kept as scripts have always
// seen it. A picture one pixel wide or high gives an empty area and stays as it was.
void imgFlip24(std::int32_t idx, bool Horiz, bool Vert) {
  Picture* picture = ImageSlot(idx);
  if (picture == nullptr || (!Horiz && !Vert)) return;
  const int w = picture->bitmap.Width();
  const int h = picture->bitmap.Height();
  imagekit::EdgeRect area;
  if (Horiz && Vert) {
    area = {w - 1, h - 1, 0, 0};
  } else if (Vert) {
    area = {0, h - 1, w - 1, 0};
  } else {
    area = {w - 1, 0, 0, h - 1};
  }
  std::optional<Bitmap32> flipped = imagekit::Stretched(picture->bitmap, area, w, h);
  if (!flipped) return;
  // The copy passes through a 24-bit bitmap, so the result carries no transparency.
  Color32* pixels = flipped->Bits();
  const std::size_t count = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
  for (std::size_t i = 0; i < count; ++i) pixels[i] |= 0xFF000000u;
  picture->bitmap = std::move(*flipped);
}

void imgFlip32(std::int32_t idx, bool Horiz, bool Vert) {
  if (!Horiz && !Vert) return;
  Transform32(idx, [&](const Bitmap32& bitmap) { return imagekit::Mirrored(bitmap, Horiz, Vert); });
}

void imgRotate32(std::int32_t idx) { Transform32(idx, imagekit::RotatedClockwise); }

void imgResize32(std::int32_t idx, std::int32_t typ, std::int32_t w, std::int32_t h) {
  imagekit::ResampleFilter filter = imagekit::ResampleFilter::Nearest;
  switch (typ) {
    case 1:
      filter = imagekit::ResampleFilter::Draft;
      break;
    case 2:
      filter = imagekit::ResampleFilter::Linear;
      break;
    case 3:
      filter = imagekit::ResampleFilter::Lanczos;
      break;
    default:
      break;
  }
  try {
    Transform32(idx, [&](const Bitmap32& bitmap) { return imagekit::Resampled(bitmap, w, h, filter); });
  } catch (const std::exception&) {
    // A bad size or a lack of memory leaves the picture as it was.
  }
}

void imgInvert32(std::int32_t idx) { Transform32(idx, imagekit::Inverted); }

}  // namespace velmora::library
