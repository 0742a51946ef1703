// Graphics of the GUI class layer: fonts, pens and brushes, the canvas that draws with them,
// and the pictures a canvas can draw on.
//
// A canvas draws on a bitmap (its own image, always there) or on a control while the control
// paints (OnPaint of a paint box or a form). A canvas with neither, a paint box's outside its
// OnPaint for instance, raises EInvalidOperation "Canvas does not allow drawing": the
// script gets a run-time error instead of a drawing that goes nowhere.
//
// Colours are TColor values ($00BBGGRR, system colours from the palette, colors_qt.h).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "toolkit/core/colors.h"
#include "toolkit/core/exceptions.h"
#include "toolkit/core/stringlist.h"

class QImage;
class QPainter;
class QFont;

namespace velmora::toolkit {

struct TRect {
  std::int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;
  std::int32_t Width() const { return Right - Left; }
  std::int32_t Height() const { return Bottom - Top; }
  bool operator==(const TRect&) const = default;
};

struct TPoint {
  std::int32_t x = 0, y = 0;
  bool operator==(const TPoint&) const = default;
};

class EInvalidOperation : public Exception {
 public:
  using Exception::Exception;
  std::string_view ClassName() const override { return "EInvalidOperation"; }
};

inline constexpr std::string_view kNoCanvasTargetText = "Canvas does not allow drawing";

enum class TFontStyle : std::uint8_t { fsBold, fsItalic, fsUnderline, fsStrikeOut };
using TFontStyles = TSet<TFontStyle>;
enum class TFontPitch : std::uint8_t { fpDefault, fpVariable, fpFixed };
enum class TPenStyle : std::uint8_t { psSolid, psDash, psDot, psDashDot, psDashDotDot, psClear, psInsideFrame };
enum class TPenMode : std::uint8_t {
  pmBlack, pmWhite, pmNop, pmNot, pmCopy, pmNotCopy, pmMergePenNot, pmMaskPenNot, pmMergeNotPen,
  pmMaskNotPen, pmMerge, pmNotMerge, pmMask, pmNotMask, pmXor, pmNotXor,
};
enum class TBrushStyle : std::uint8_t {
  bsSolid, bsClear, bsHorizontal, bsVertical, bsFDiagonal, bsBDiagonal, bsCross, bsDiagCross,
};
enum class TFillStyle : std::uint8_t { fsSurface, fsBorder };

// Fonts, pens and brushes: they report every change through OnChange, so whoever uses one
// (a control, a canvas) follows it.
class TGraphicsObject : public TPersistent {
  VELMORA_CLASS(TGraphicsObject)

 public:
  const TNotifyEvent& OnChange() const { return on_change_; }
  void SetOnChange(TNotifyEvent handler) { on_change_ = std::move(handler); }

 protected:
  TGraphicsObject() = default;
  void Changed();

 private:
  TNotifyEvent on_change_;
};

class TFont : public TGraphicsObject {
  VELMORA_CLASS(TFont)

 public:
  TFont();
  void Assign(const TPersistent* source) override;

  TColor Color() const { return color_; }
  void SetColor(TColor color);
  // Points; Height is the same size in pixels, negative for the character height.
  std::int32_t Size() const { return size_; }
  void SetSize(std::int32_t size);
  std::int32_t Height() const;
  void SetHeight(std::int32_t height);
  const std::string& Name() const { return name_; }
  void SetName(std::string_view name);
  TFontPitch Pitch() const { return pitch_; }
  void SetPitch(TFontPitch pitch);
  TFontStyles Style() const { return style_; }
  void SetStyle(TFontStyles style);
  std::int32_t PixelsPerInch() const { return pixels_per_inch_; }
  void SetPixelsPerInch(std::int32_t ppi);
  // No font handles here: 0, and setting one changes nothing.
  std::int32_t Handle() const { return 0; }
  void SetHandle(std::int32_t) {}

  QFont ToQFont() const;

 private:
  TColor color_ = kSystemColorBase + 8;  // clWindowText
  std::int32_t size_ = 9;
  std::string name_ = "default";
  TFontPitch pitch_ = TFontPitch::fpDefault;
  TFontStyles style_;
  std::int32_t pixels_per_inch_ = 96;
};

class TPen : public TGraphicsObject {
  VELMORA_CLASS(TPen)

 public:
  TPen() = default;
  void Assign(const TPersistent* source) override;

  TColor Color() const { return color_; }
  void SetColor(TColor color);
  TPenMode Mode() const { return mode_; }
  void SetMode(TPenMode mode);
  TPenStyle Style() const { return style_; }
  void SetStyle(TPenStyle style);
  std::int32_t Width() const { return width_; }
  void SetWidth(std::int32_t width);
  std::int32_t Handle() const { return 0; }
  void SetHandle(std::int32_t) {}

 private:
  TColor color_ = clBlack;
  TPenMode mode_ = TPenMode::pmCopy;
  TPenStyle style_ = TPenStyle::psSolid;
  std::int32_t width_ = 1;
};

class TBrush : public TGraphicsObject {
  VELMORA_CLASS(TBrush)

 public:
  TBrush() = default;
  void Assign(const TPersistent* source) override;

  TColor Color() const { return color_; }
  void SetColor(TColor color);
  TBrushStyle Style() const { return style_; }
  void SetStyle(TBrushStyle style);
  std::int32_t Handle() const { return 0; }
  void SetHandle(std::int32_t) {}

 private:
  TColor color_ = clWhite;
  TBrushStyle style_ = TBrushStyle::bsSolid;
};

class TGraphic;

class TCanvas : public TPersistent {
  VELMORA_CLASS(TCanvas)

 public:
  TCanvas();
  ~TCanvas() override;
  TCanvas(const TCanvas&) = delete;
  TCanvas& operator=(const TCanvas&) = delete;

  // ---- Drawing (raise EInvalidOperation without a target)
  void Arc(std::int32_t X1, std::int32_t Y1, std::int32_t X2, std::int32_t Y2, std::int32_t X3, std::int32_t Y3,
           std::int32_t X4, std::int32_t Y4);
  void Chord(std::int32_t X1, std::int32_t Y1, std::int32_t X2, std::int32_t Y2, std::int32_t X3,
             std::int32_t Y3, std::int32_t X4, std::int32_t Y4);
  void Pie(std::int32_t X1, std::int32_t Y1, std::int32_t X2, std::int32_t Y2, std::int32_t X3, std::int32_t Y3,
           std::int32_t X4, std::int32_t Y4);
  void Draw(std::int32_t X, std::int32_t Y, TGraphic* graphic);
  void StretchDraw(const TRect& rect, TGraphic* graphic);
  void Ellipse(std::int32_t X1, std::int32_t Y1, std::int32_t X2, std::int32_t Y2);
  void FillRect(const TRect& rect);
  void FrameRect(const TRect& rect);
  // Fills from (X, Y): fsSurface the area of that colour, fsBorder up to a border of it.
  void FloodFill(std::int32_t X, std::int32_t Y, TColor color, TFillStyle fillStyle);
  void MoveTo(std::int32_t X, std::int32_t Y);
  void LineTo(std::int32_t X, std::int32_t Y);
  void Rectangle(std::int32_t X1, std::int32_t Y1, std::int32_t X2, std::int32_t Y2);
  void RoundRect(std::int32_t X1, std::int32_t Y1, std::int32_t X2, std::int32_t Y2, std::int32_t X3,
                 std::int32_t Y3);
  void TextOut(std::int32_t X, std::int32_t Y, std::string_view text);
  std::int32_t TextWidth(std::string_view text) const;
  std::int32_t TextHeight(std::string_view text) const;
  void Refresh() {}

  // Pixels of a bitmap; -1 (clNone's "no colour") where the target keeps no pixels.
  TColor Pixels(std::int32_t X, std::int32_t Y) const;
  void SetPixels(std::int32_t X, std::int32_t Y, TColor color);

  TFont* Font() const { return font_.get(); }
  TPen* Pen() const { return pen_.get(); }
  TBrush* Brush() const { return brush_.get(); }
  TPoint PenPos() const { return pen_pos_; }
  std::int32_t CopyMode() const { return copy_mode_; }
  void SetCopyMode(std::int32_t mode) { copy_mode_ = mode; }
  std::int32_t Handle() const { return HasTarget() ? 1 : 0; }
  void SetHandle(std::int32_t) {}

  // ---- Targets
  // Draws on this image from now on (a bitmap's own canvas); nullptr: no image.
  void SetImage(QImage* image) { image_ = image; }
  // While a control paints: draws through its painter (the image, if any, is not used).
  void BeginPaint(QPainter* painter);
  void EndPaint();
  bool HasTarget() const { return painter_ != nullptr || image_ != nullptr; }
  // Heard after each drawing operation on an image (a bitmap tells its users).
  TNotifyEvent OnChange;

 private:
  template <class F>
  void Paint(F&& draw, bool fill);
  [[noreturn]] void NoTarget() const;

  std::unique_ptr<TFont> font_;
  std::unique_ptr<TPen> pen_;
  std::unique_ptr<TBrush> brush_;
  TPoint pen_pos_;
  std::int32_t copy_mode_ = 0x00CC0020;  // cmSrcCopy
  QImage* image_ = nullptr;
  QPainter* painter_ = nullptr;
};

// A picture of any kind; this layer has bitmaps.
class TGraphic : public TPersistent {
  VELMORA_CLASS(TGraphic)

 public:
  virtual bool Empty() const = 0;
  virtual std::int32_t Width() const = 0;
  virtual void SetWidth(std::int32_t width) = 0;
  virtual std::int32_t Height() const = 0;
  virtual void SetHeight(std::int32_t height) = 0;
  // Loads any format the platform reads (BMP, PNG, JPEG, GIF ...); raises EInvalidGraphic
  // when the file cannot be read as a picture. Saving picks the format from the extension.
  virtual void LoadFromFile(const std::string& fileName) = 0;
  virtual void SaveToFile(const std::string& fileName) const = 0;

  bool Modified() const { return modified_; }
  void SetModified(bool modified);
  const TNotifyEvent& OnChange() const { return on_change_; }
  void SetOnChange(TNotifyEvent handler) { on_change_ = std::move(handler); }

  virtual const QImage* Image() const = 0;

 protected:
  TGraphic() = default;
  void Changed();

 private:
  bool modified_ = false;
  TNotifyEvent on_change_;
};

class TStream;

class TBitmap : public TGraphic {
  VELMORA_CLASS(TBitmap)

 public:
  TBitmap();
  ~TBitmap() override;
  void Assign(const TPersistent* source) override;

  bool Empty() const override;
  std::int32_t Width() const override;
  void SetWidth(std::int32_t width) override;
  std::int32_t Height() const override;
  void SetHeight(std::int32_t height) override;
  void SetSize(std::int32_t width, std::int32_t height);
  void LoadFromFile(const std::string& fileName) override;
  void SaveToFile(const std::string& fileName) const override;
  // The stream holds a picture file (BMP when saved).
  void LoadFromStream(TStream* stream);
  void SaveToStream(TStream* stream) const;

  TCanvas* Canvas() const { return canvas_.get(); }
  bool Monochrome() const { return monochrome_; }
  void SetMonochrome(bool monochrome);
  // The colour of the bottom-left pixel (clNone without pixels), as the classic rule has it.
  TColor TransparentColor() const;
  // No native handles on this platform: 0, and setting one does nothing.
  std::int32_t Handle() const { return 0; }
  void SetHandle(std::int32_t) {}
  std::int32_t Palette() const { return 0; }
  void SetPalette(std::int32_t) {}
  bool IgnorePalette() const { return ignore_palette_; }
  void SetIgnorePalette(bool ignore) { ignore_palette_ = ignore; }
  void Dormant() {}
  void FreeImage() {}
  std::int32_t ReleaseHandle() { return 0; }
  std::int32_t ReleasePalette() { return 0; }
  // The clipboard and program resources hold no bitmaps here: these raise EInvalidGraphic.
  void LoadFromClipboardFormat(std::uint16_t format, std::int32_t data, std::int32_t palette);
  void SaveToClipboardFormat(std::uint16_t& format, std::int32_t& data, std::int32_t& palette) const;
  void LoadFromResourceName(std::int32_t instance, const std::string& name);
  void LoadFromResourceID(std::int32_t instance, std::int32_t id);

  const QImage* Image() const override { return image_.get(); }
  // Replaces the pixels (a picture loaded by other code).
  void SetImage(const QImage& image);

 private:
  void Resize(std::int32_t width, std::int32_t height);

  std::unique_ptr<QImage> image_;  // no pixels while either side is 0
  std::unique_ptr<TCanvas> canvas_;
  std::int32_t width_ = 0;
  std::int32_t height_ = 0;
  bool monochrome_ = false;
  bool ignore_palette_ = false;
};

// Holds one graphic, a bitmap in this layer, made on first use.
class TPicture : public TPersistent {
  VELMORA_CLASS(TPicture)

 public:
  TPicture();
  ~TPicture() override;
  void Assign(const TPersistent* source) override;

  TBitmap* Bitmap() const;
  void SetBitmap(TBitmap* bitmap);
  TGraphic* Graphic() const { return bitmap_.get(); }
  std::int32_t Width() const { return bitmap_ ? bitmap_->Width() : 0; }
  std::int32_t Height() const { return bitmap_ ? bitmap_->Height() : 0; }
  void LoadFromFile(const std::string& fileName);
  void SaveToFile(const std::string& fileName) const;

  const TNotifyEvent& OnChange() const { return on_change_; }
  void SetOnChange(TNotifyEvent handler) { on_change_ = std::move(handler); }

 private:
  void Changed();

  mutable std::unique_ptr<TBitmap> bitmap_;
  TNotifyEvent on_change_;
};

}  // namespace velmora::toolkit
