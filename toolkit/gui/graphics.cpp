/*
 * Fonts, pens and brushes report each change through OnChange. A canvas turns them into Qt pen,
 * brush and font objects on every drawing call. It draws through a control's painter between
 * BeginPaint and EndPaint, and otherwise on the image it was given. With neither target it raises
 * EInvalidOperation. After drawing on an image it fires its own OnChange: a bitmap's canvas sends
 * this to TBitmap::Changed, which sets Modified and calls the bitmap's handler, and a picture's
 * handler for its lazily made bitmap forwards it to the picture's OnChange.
 */
#include "toolkit/gui/graphics.h"

#include <QBuffer>
#include <QFileInfo>
#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QImageReader>
#include <QPainter>

#include <cmath>
#include <numbers>
#include <vector>

#include "toolkit/core/streams.h"
#include "toolkit/gui/colors_qt.h"
#include "toolkit/gui/qt_app.h"

namespace velmora::toolkit {

// Each entry names a class, its base, its published properties as getter and optional setter under
// a name, and its factories. TGraphicsObject and TGraphic get none: their constructors are
// protected, and TGraphic has pure virtual members.
VELMORA_DEFINE_CLASS(TGraphicsObject, TPersistent,
                     {Published<&TGraphicsObject::OnChange, &TGraphicsObject::SetOnChange>("OnChange")}, {})
VELMORA_DEFINE_CLASS(TFont, TGraphicsObject,
                     {Published<&TFont::Color, &TFont::SetColor>("Color"),
                      Published<&TFont::Height, &TFont::SetHeight>("Height"),
                      Published<&TFont::Name, &TFont::SetName>("Name"),
                      Published<&TFont::Pitch, &TFont::SetPitch>("Pitch"),
                      Published<&TFont::Size, &TFont::SetSize>("Size"),
                      Published<&TFont::PixelsPerInch, &TFont::SetPixelsPerInch>("PixelsPerInch"),
                      Published<&TFont::Style, &TFont::SetStyle>("Style"),
                      Published<&TFont::Handle, &TFont::SetHandle>("Handle")},
                     {Factory<TFont>()})
VELMORA_DEFINE_CLASS(TPen, TGraphicsObject,
                     {Published<&TPen::Color, &TPen::SetColor>("Color"),
                      Published<&TPen::Mode, &TPen::SetMode>("Mode"),
                      Published<&TPen::Style, &TPen::SetStyle>("Style"),
                      Published<&TPen::Width, &TPen::SetWidth>("Width"),
                      Published<&TPen::Handle, &TPen::SetHandle>("Handle")},
                     {Factory<TPen>()})
VELMORA_DEFINE_CLASS(TBrush, TGraphicsObject,
                     {Published<&TBrush::Color, &TBrush::SetColor>("Color"),
                      Published<&TBrush::Style, &TBrush::SetStyle>("Style"),
                      Published<&TBrush::Handle, &TBrush::SetHandle>("Handle")},
                     {Factory<TBrush>()})
VELMORA_DEFINE_CLASS(TCanvas, TPersistent,
                     {Published<&TCanvas::CopyMode, &TCanvas::SetCopyMode>("CopyMode"),
                      Published<&TCanvas::Handle, &TCanvas::SetHandle>("Handle"),
                      Published<&TCanvas::Font>("Font"), Published<&TCanvas::Pen>("Pen"),
                      Published<&TCanvas::Brush>("Brush")},
                     {Factory<TCanvas>()})
VELMORA_DEFINE_CLASS(TGraphic, TPersistent,
                     {Published<&TGraphic::Empty>("Empty"),
                      Published<&TGraphic::Width, &TGraphic::SetWidth>("Width"),
                      Published<&TGraphic::Height, &TGraphic::SetHeight>("Height"),
                      Published<&TGraphic::Modified, &TGraphic::SetModified>("Modified"),
                      Published<&TGraphic::OnChange, &TGraphic::SetOnChange>("OnChange")},
                     {})
VELMORA_DEFINE_CLASS(TBitmap, TGraphic,
                     {Published<&TBitmap::Canvas>("Canvas"),
                      Published<&TBitmap::Handle, &TBitmap::SetHandle>("Handle"),
                      Published<&TBitmap::Monochrome, &TBitmap::SetMonochrome>("Monochrome"),
                      Published<&TBitmap::Palette, &TBitmap::SetPalette>("Palette"),
                      Published<&TBitmap::IgnorePalette, &TBitmap::SetIgnorePalette>("IgnorePalette"),
                      Published<&TBitmap::TransparentColor>("TransparentColor")},
                     {Factory<TBitmap>()})
VELMORA_DEFINE_CLASS(TPicture, TPersistent,
                     {Published<&TPicture::Bitmap, &TPicture::SetBitmap>("Bitmap"),
                      Published<&TPicture::Width>("Width"), Published<&TPicture::Height>("Height"),
                      Published<&TPicture::OnChange, &TPicture::SetOnChange>("OnChange")},
                     {Factory<TPicture>()})

// ---------------------------------------------------------------------------------------
// Fonts, pens, brushes

void TGraphicsObject::Changed() {
  // Every setter and Assign end here once the fields hold the new value. Without a handler the
  // change goes unreported.
  if (on_change_) on_change_(this);
}

TFont::TFont() = default;

void TFont::Assign(const TPersistent* source) {
  const auto* font = dynamic_cast<const TFont*>(source);
  // A source that is not a font goes to the base Assign. A font source always fires Changed, even
  // when every field was already equal.
  if (font == nullptr) return TGraphicsObject::Assign(source);
  color_ = font->color_;
  size_ = font->size_;
  name_ = font->name_;
  pitch_ = font->pitch_;
  style_ = font->style_;
  pixels_per_inch_ = font->pixels_per_inch_;
  Changed();
}

void TFont::SetColor(TColor color) {
  // TFont setters compare first, so setting the same value fires no OnChange. TPen and TBrush
  // setters do not compare.
  if (color == color_) return;
  color_ = color;
  Changed();
}

void TFont::SetSize(std::int32_t size) {
  if (size == size_) return;
  size_ = size;
  Changed();
}

std::int32_t TFont::Height() const {
  // Points to pixels, negated: size 9 at 96 ppi gives 9*96/72 = 12, so Height is -12.
  return -static_cast<std::int32_t>(std::lround(static_cast<double>(size_) * pixels_per_inch_ / 72.0));
}

void TFont::SetHeight(std::int32_t height) {
  // The sign is dropped, so -12 and 12 both give 12*72/96 = 9 points, and 13 gives 9.75, rounded
  // to 10. The divisor stays above zero because SetPixelsPerInch ignores values of 0 or less and
  // the default is 96.
  SetSize(static_cast<std::int32_t>(std::lround(static_cast<double>(std::abs(height)) * 72.0 / pixels_per_inch_)));
}

void TFont::SetName(std::string_view name) {
  if (name == name_) return;
  name_ = std::string(name);
  Changed();
}

void TFont::SetPitch(TFontPitch pitch) {
  if (pitch == pitch_) return;
  pitch_ = pitch;
  Changed();
}

void TFont::SetStyle(TFontStyles style) {
  if (style == style_) return;
  style_ = style;
  Changed();
}

void TFont::SetPixelsPerInch(std::int32_t ppi) {
  // Zero or negative resolutions are ignored, which keeps the Height conversions defined.
  if (ppi <= 0 || ppi == pixels_per_inch_) return;
  pixels_per_inch_ = ppi;
  Changed();
}

QFont TFont::ToQFont() const {
  QFont font;
  // An empty name or "default" keeps Qt's default family, and a size of 0 or less keeps its
  // default point size. The font colour is not part of QFont: TextOut applies it as the pen.
  if (!name_.empty() && name_ != "default") font.setFamily(QString::fromStdString(name_));
  if (pitch_ == TFontPitch::fpFixed) font.setStyleHint(QFont::Monospace);
  if (size_ > 0) font.setPointSize(size_);
  font.setBold(style_.Contains(TFontStyle::fsBold));
  font.setItalic(style_.Contains(TFontStyle::fsItalic));
  font.setUnderline(style_.Contains(TFontStyle::fsUnderline));
  font.setStrikeOut(style_.Contains(TFontStyle::fsStrikeOut));
  return font;
}

void TPen::Assign(const TPersistent* source) {
  const auto* pen = dynamic_cast<const TPen*>(source);
  if (pen == nullptr) return TGraphicsObject::Assign(source);
  color_ = pen->color_;
  mode_ = pen->mode_;
  style_ = pen->style_;
  width_ = pen->width_;
  Changed();
}

void TPen::SetColor(TColor color) {
  color_ = color;
  Changed();
}
void TPen::SetMode(TPenMode mode) {
  mode_ = mode;
  Changed();
}
void TPen::SetStyle(TPenStyle style) {
  style_ = style;
  Changed();
}
void TPen::SetWidth(std::int32_t width) {
  // Negative widths become 0. ToQPen still draws such a pen 1 pixel wide.
  width_ = std::max(width, 0);
  Changed();
}

void TBrush::Assign(const TPersistent* source) {
  const auto* brush = dynamic_cast<const TBrush*>(source);
  if (brush == nullptr) return TGraphicsObject::Assign(source);
  color_ = brush->color_;
  style_ = brush->style_;
  Changed();
}

void TBrush::SetColor(TColor color) {
  color_ = color;
  // Giving a clear brush a colour makes it solid so the colour shows. Setting the colour and then
  // bsClear leaves it clear, but the reverse order ends solid.
  if (style_ == TBrushStyle::bsClear) style_ = TBrushStyle::bsSolid;
  Changed();
}
void TBrush::SetStyle(TBrushStyle style) {
  style_ = style;
  Changed();
}

// ---------------------------------------------------------------------------------------
// Canvas

namespace {

QPen ToQPen(const TPen& pen) {
  // psClear wins over every mode. pmBlack and pmWhite replace the colour, psInsideFrame falls to a
  // solid line, and width 0 still draws 1 pixel. Flat caps and miter joins keep line ends on the
  // given points.
  if (pen.Style() == TPenStyle::psClear) return QPen(Qt::NoPen);
  QColor color = ColorToQColor(pen.Color());
  if (pen.Mode() == TPenMode::pmBlack) color = Qt::black;
  if (pen.Mode() == TPenMode::pmWhite) color = Qt::white;
  QPen out(color, std::max(pen.Width(), 1));
  switch (pen.Style()) {
    case TPenStyle::psDash: out.setStyle(Qt::DashLine); break;
    case TPenStyle::psDot: out.setStyle(Qt::DotLine); break;
    case TPenStyle::psDashDot: out.setStyle(Qt::DashDotLine); break;
    case TPenStyle::psDashDotDot: out.setStyle(Qt::DashDotDotLine); break;
    default: out.setStyle(Qt::SolidLine); break;
  }
  out.setCapStyle(Qt::FlatCap);
  out.setJoinStyle(Qt::MiterJoin);
  return out;
}

QBrush ToQBrush(const TBrush& brush) {
  const QColor color = ColorToQColor(brush.Color());
  switch (brush.Style()) {
    // bsSolid breaks out to the plain solid brush below, and so does any value outside the listed
    // cases.
    case TBrushStyle::bsClear: return QBrush(Qt::NoBrush);
    case TBrushStyle::bsHorizontal: return QBrush(color, Qt::HorPattern);
    case TBrushStyle::bsVertical: return QBrush(color, Qt::VerPattern);
    case TBrushStyle::bsFDiagonal: return QBrush(color, Qt::FDiagPattern);
    case TBrushStyle::bsBDiagonal: return QBrush(color, Qt::BDiagPattern);
    case TBrushStyle::bsCross: return QBrush(color, Qt::CrossPattern);
    case TBrushStyle::bsDiagCross: return QBrush(color, Qt::DiagCrossPattern);
    case TBrushStyle::bsSolid: break;
  }
  return QBrush(color);
}

// pmCopy, pmBlack and pmWhite map to plain source-over, since their colour is already set in
// ToQPen. pmNop never gets here from Paint.
QPainter::CompositionMode ToComposition(TPenMode mode) {
  switch (mode) {
    case TPenMode::pmNot: return QPainter::RasterOp_NotDestination;
    case TPenMode::pmNotCopy: return QPainter::RasterOp_NotSource;
    case TPenMode::pmMergePenNot: return QPainter::RasterOp_SourceOrNotDestination;
    case TPenMode::pmMaskPenNot: return QPainter::RasterOp_SourceAndNotDestination;
    case TPenMode::pmMergeNotPen: return QPainter::RasterOp_NotSourceOrDestination;
    case TPenMode::pmMaskNotPen: return QPainter::RasterOp_NotSourceAndDestination;
    case TPenMode::pmMerge: return QPainter::RasterOp_SourceOrDestination;
    case TPenMode::pmNotMerge: return QPainter::RasterOp_NotSourceAndNotDestination;
    case TPenMode::pmMask: return QPainter::RasterOp_SourceAndDestination;
    case TPenMode::pmNotMask: return QPainter::RasterOp_NotSourceOrNotDestination;
    case TPenMode::pmXor: return QPainter::RasterOp_SourceXorDestination;
    case TPenMode::pmNotXor: return QPainter::RasterOp_NotSourceXorDestination;
    default: return QPainter::CompositionMode_SourceOver;
  }
}

// A rectangle from two corners, the right and bottom edges left out as the classic
// drawing calls do.
QRect Corners(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2) {
  // Corners(10, 20, 0, 0) gives a QRect from (0, 0) to (9, 19): 10 by 20 pixels, in either corner
  // order.
  return QRect(QPoint(std::min(x1, x2), std::min(y1, y2)), QPoint(std::max(x1, x2) - 1, std::max(y1, y2) - 1));
}

// The angle, in sixteenths of a degree counter-clockwise, of a point seen from the centre
// of a rectangle.
int AngleOf(const QRect& rect, std::int32_t x, std::int32_t y) {
  // y is negated because screen y grows downward. For Corners(0, 0, 100, 100) the centre is (50,
  // 50), so (100, 50) gives 0 and (50, 0) gives 90*16 = 1440.
  const QPointF centre = QRectF(rect).center();
  const double radians = std::atan2(-(y - centre.y()), x - centre.x());
  return static_cast<int>(std::lround(radians * 180.0 / std::numbers::pi * 16.0));
}

// Start and span of an arc from (x3, y3) to (x4, y4), counter-clockwise.
std::pair<int, int> ArcAngles(const QRect& rect, std::int32_t x3, std::int32_t y3, std::int32_t x4, std::int32_t y4) {
  const int start = AngleOf(rect, x3, y3);
  // The loop keeps the span in (0, 5760]. A start of 1440 and an end of 0 give -1440 + 5760 =
  // 4320, the long way round through left and bottom. Equal start and end points give 5760, a full
  // ellipse.
  int span = AngleOf(rect, x4, y4) - start;
  while (span <= 0) span += 360 * 16;
  return {start, span};
}

}  // namespace

// The canvas font starts black rather than with TFont's system text colour.
TCanvas::TCanvas() : font_(std::make_unique<TFont>()), pen_(std::make_unique<TPen>()), brush_(std::make_unique<TBrush>()) {
  font_->SetColor(clBlack);
}

TCanvas::~TCanvas() = default;

// Declared [[noreturn]]: every caller relies on this throw to stop before using a null image.
void TCanvas::NoTarget() const { throw EInvalidOperation(std::string(kNoCanvasTargetText)); }

// The canvas does not own the painter. After EndPaint, drawing goes back to the image, or raises
// if there is none.
void TCanvas::BeginPaint(QPainter* painter) { painter_ = painter; }
void TCanvas::EndPaint() { painter_ = nullptr; }

template <class F>
void TCanvas::Paint(F&& draw, bool fill) {
  // pmNop skips the drawing before any target check, so it neither draws nor raises, even on a
  // canvas with no target.
  if (pen_->Mode() == TPenMode::pmNop) return;
  if (painter_ != nullptr) {
    // save and restore return the control's painter to its earlier state, and antialiasing is
    // turned off for pixel-exact shapes. This path fires no OnChange.
    painter_->save();
    painter_->setRenderHint(QPainter::Antialiasing, false);
    painter_->setPen(ToQPen(*pen_));
    painter_->setBrush(fill ? ToQBrush(*brush_) : QBrush(Qt::NoBrush));
    painter_->setFont(font_->ToQFont());
    painter_->setCompositionMode(ToComposition(pen_->Mode()));
    draw(*painter_);
    painter_->restore();
    return;
  }
  // No painter and no image raises. A null image, as in a bitmap with a side of 0, draws nothing
  // and stays silent.
  if (image_ == nullptr) NoTarget();
  if (image_->isNull()) return;
  EnsureGuiApplication();
  {
    // The painter is scoped so it has ended, and the pixels are final, before OnChange handlers
    // read them.
    QPainter painter(image_);
    painter.setPen(ToQPen(*pen_));
    painter.setBrush(fill ? ToQBrush(*brush_) : QBrush(Qt::NoBrush));
    painter.setFont(font_->ToQFont());
    painter.setCompositionMode(ToComposition(pen_->Mode()));
    draw(painter);
  }
  if (OnChange) OnChange(this);
}

void TCanvas::Arc(std::int32_t X1, std::int32_t Y1, std::int32_t X2, std::int32_t Y2, std::int32_t X3,
                  std::int32_t Y3, std::int32_t X4, std::int32_t Y4) {
  const QRect rect = Corners(X1, Y1, X2, Y2);
  const auto [start, span] = ArcAngles(rect, X3, Y3, X4, Y4);
  // Arc draws only the outline (fill false). Chord and Pie pass true and fill with the brush.
  Paint([&](QPainter& p) { p.drawArc(rect, start, span); }, false);
}

void TCanvas::Chord(std::int32_t X1, std::int32_t Y1, std::int32_t X2, std::int32_t Y2, std::int32_t X3,
                    std::int32_t Y3, std::int32_t X4, std::int32_t Y4) {
  const QRect rect = Corners(X1, Y1, X2, Y2);
  const auto [start, span] = ArcAngles(rect, X3, Y3, X4, Y4);
  Paint([&](QPainter& p) { p.drawChord(rect, start, span); }, true);
}

void TCanvas::Pie(std::int32_t X1, std::int32_t Y1, std::int32_t X2, std::int32_t Y2, std::int32_t X3,
                  std::int32_t Y3, std::int32_t X4, std::int32_t Y4) {
  const QRect rect = Corners(X1, Y1, X2, Y2);
  const auto [start, span] = ArcAngles(rect, X3, Y3, X4, Y4);
  Paint([&](QPainter& p) { p.drawPie(rect, start, span); }, true);
}

void TCanvas::Draw(std::int32_t X, std::int32_t Y, TGraphic* graphic) {
  // A null, image-less or empty graphic returns before the target check, so it never raises. The
  // image is held by value for the lambda.
  if (graphic == nullptr || graphic->Image() == nullptr || graphic->Empty()) return;
  const QImage picture = *graphic->Image();
  Paint([&](QPainter& p) { p.drawImage(QPoint(X, Y), picture); }, false);
}

void TCanvas::StretchDraw(const TRect& rect, TGraphic* graphic) {
  if (graphic == nullptr || graphic->Image() == nullptr || graphic->Empty()) return;
  const QImage picture = *graphic->Image();
  // TRect width and height are Right-Left and Bottom-Top, so {0, 0, 50, 30} scales the picture to
  // 50 by 30 pixels at (0, 0).
  Paint([&](QPainter& p) { p.drawImage(QRect(rect.Left, rect.Top, rect.Width(), rect.Height()), picture); }, false);
}

void TCanvas::Ellipse(std::int32_t X1, std::int32_t Y1, std::int32_t X2, std::int32_t Y2) {
  const QRect rect = Corners(X1, Y1, X2, Y2);
  // A stroked Qt shape is one pixel wider than its QRect. Rectangle(0, 0, 10, 10) thus goes from
  // (0, 0)-(9, 9) to (0, 0)-(8, 8), and the 1-pixel outline covers pixels 0 to 9, like the classic
  // exclusive right and bottom edges.
  Paint([&](QPainter& p) { p.drawEllipse(rect.adjusted(0, 0, -1, -1)); }, true);
}

void TCanvas::FillRect(const TRect& rect) {
  const QBrush brush = ToQBrush(*brush_);
  // A clear brush gives Qt::NoBrush, so nothing is filled. The pen mode still sets the
  // composition, and pmNop skips the fill.
  Paint([&](QPainter& p) { p.fillRect(QRect(rect.Left, rect.Top, rect.Width(), rect.Height()), brush); }, true);
}

void TCanvas::FrameRect(const TRect& rect) {
  const QColor color = ColorToQColor(brush_->Color());
  Paint(
      [&](QPainter& p) {
        // The frame uses the brush colour at 1 pixel, replacing the pen Paint set. The minus one
        // makes {0, 0, 10, 10} outline pixels 0 to 9.
        p.setPen(QPen(color, 1));
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRect(rect.Left, rect.Top, rect.Width() - 1, rect.Height() - 1));
      },
      false);
}

void TCanvas::FloodFill(std::int32_t X, std::int32_t Y, TColor color, TFillStyle fillStyle) {
  // Raises only without any target. During a control paint, on a null image or from a point
  // outside the image, it returns with no change.
  if (painter_ == nullptr && image_ == nullptr) NoTarget();
  // Only pixels that are kept can be filled: a control painting has none to read.
  if (painter_ != nullptr || image_->isNull() || !image_->rect().contains(X, Y)) return;
  // The fill colour comes from the brush, and the argument is the colour matched or bordered.
  // Alpha is forced opaque on all three values so that only RGB is compared.
  const QRgb fill = ColorToQColor(brush_->Color()).rgb() | 0xFF000000u;
  const QRgb match = ColorToQColor(color).rgb() | 0xFF000000u;
  const auto inside = [&](QRgb pixel) {
    pixel |= 0xFF000000u;
    // fsSurface spreads through pixels equal to the match colour. fsBorder spreads through every
    // pixel that differs from it.
    return fillStyle == TFillStyle::fsSurface ? pixel == match : pixel != match;
  };
  // Stopping on pixels that already hold the fill colour also ends the loop. Without it, an
  // fsBorder fill would keep finding its own filled pixels inside and push them again forever.
  if (!inside(image_->pixel(X, Y)) || (image_->pixel(X, Y) | 0xFF000000u) == fill) return;
  // An explicit stack instead of recursion keeps large areas off the call stack. The four
  // neighbours are pushed unchecked, and the bounds test when they are popped discards those
  // outside.
  std::vector<QPoint> todo{QPoint(X, Y)};
  while (!todo.empty()) {
    const QPoint p = todo.back();
    todo.pop_back();
    if (!image_->rect().contains(p)) continue;
    const QRgb pixel = image_->pixel(p);
    if (!inside(pixel) || (pixel | 0xFF000000u) == fill) continue;
    image_->setPixel(p, fill);
    todo.insert(todo.end(), {QPoint(p.x() + 1, p.y()), QPoint(p.x() - 1, p.y()), QPoint(p.x(), p.y() + 1),
                             QPoint(p.x(), p.y() - 1)});
  }
  // Reached only after the start pixel passed the test above, so at least one pixel changed.
  // OnChange fires once for the whole fill.
  if (OnChange) OnChange(this);
}

// Only records the position: no target is needed and nothing is drawn.
void TCanvas::MoveTo(std::int32_t X, std::int32_t Y) { pen_pos_ = {X, Y}; }

void TCanvas::LineTo(std::int32_t X, std::int32_t Y) {
  const QPoint from(pen_pos_.x, pen_pos_.y);
  const QPoint to(X, Y);
  Paint([&](QPainter& p) { p.drawLine(from, to); }, false);
  // Runs after Paint, so a throw leaves the position where it was. Under pmNop the position still
  // moves.
  pen_pos_ = {X, Y};
}

void TCanvas::Rectangle(std::int32_t X1, std::int32_t Y1, std::int32_t X2, std::int32_t Y2) {
  const QRect rect = Corners(X1, Y1, X2, Y2);
  Paint([&](QPainter& p) { p.drawRect(rect.adjusted(0, 0, -1, -1)); }, true);
}

void TCanvas::RoundRect(std::int32_t X1, std::int32_t Y1, std::int32_t X2, std::int32_t Y2, std::int32_t X3,
                        std::int32_t Y3) {
  const QRect rect = Corners(X1, Y1, X2, Y2);
  // X3 and Y3 are the corner ellipse's width and height, and Qt takes radii. RoundRect(..., 20,
  // 10) rounds with radii 10 and 5.
  Paint([&](QPainter& p) { p.drawRoundedRect(rect.adjusted(0, 0, -1, -1), X3 / 2.0, Y3 / 2.0); }, true);
}

void TCanvas::TextOut(std::int32_t X, std::int32_t Y, std::string_view text) {
  const QString qtext = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
  const QColor color = ColorToQColor(font_->Color());
  // Unless the brush is clear, the text box is first filled with the brush colour.
  const bool opaque = brush_->Style() != TBrushStyle::bsClear;
  const QColor back = ColorToQColor(brush_->Color());
  const std::int32_t width = TextWidth(text);
  Paint(
      [&](QPainter& p) {
        const QFontMetrics metrics(p.font());
        // Y is the top of the text. With an ascent of 12 and Y = 5, the baseline is drawn at 17.
        const QRect box(X, Y, metrics.horizontalAdvance(qtext), metrics.height());
        if (opaque) p.fillRect(box, back);
        // Text takes the font colour, not the pen's. The pen mode still applies through the
        // composition mode.
        p.setPen(color);
        p.drawText(QPoint(X, Y + metrics.ascent()), qtext);
      },
      false);
  // The position moves to the right end of the text, measured by TextWidth with the canvas font
  // before painting.
  pen_pos_ = {X + width, Y};
}

// Measures with the canvas font alone, so it works on a canvas with no target. The Qt application
// must exist before any font metrics.
std::int32_t TCanvas::TextWidth(std::string_view text) const {
  EnsureGuiApplication();
  return QFontMetrics(font_->ToQFont())
      .horizontalAdvance(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
}

// The text is ignored: the result is the font's line height for any string, the empty one
// included.
std::int32_t TCanvas::TextHeight(std::string_view) const {
  EnsureGuiApplication();
  return QFontMetrics(font_->ToQFont()).height();
}

TColor TCanvas::Pixels(std::int32_t X, std::int32_t Y) const {
  if (painter_ == nullptr && image_ == nullptr) NoTarget();
  // During a paint there are no pixels to read, so the result is -1, unless an image is also set,
  // in which case it is read. Points outside the image also give -1.
  if (image_ == nullptr || image_->isNull() || !image_->rect().contains(X, Y)) return -1;
  return QColorToColor(QColor(image_->pixel(X, Y)));
}

void TCanvas::SetPixels(std::int32_t X, std::int32_t Y, TColor color) {
  // Unlike Paint, this path has no save or restore and never consults the pen mode, so pmNop does
  // not stop it.
  if (painter_ != nullptr) {
    const QColor qcolor = ColorToQColor(color);
    painter_->setPen(qcolor);
    painter_->drawPoint(X, Y);
    return;
  }
  if (image_ == nullptr) NoTarget();
  // Points outside the image are silently ignored. Each pixel that is set fires its own OnChange.
  if (image_->isNull() || !image_->rect().contains(X, Y)) return;
  image_->setPixel(X, Y, ColorToQColor(color).rgb());
  if (OnChange) OnChange(this);
}

// ---------------------------------------------------------------------------------------
// Graphics and bitmaps

void TGraphic::SetModified(bool modified) {
  // Clearing the flag notifies no one. Setting it goes through Changed, which also fires OnChange.
  modified_ = modified;
  if (modified) Changed();
}

void TGraphic::Changed() {
  // Any change, whether from drawing, resizing or loading, marks the graphic modified before the
  // handler runs.
  modified_ = true;
  if (on_change_) on_change_(this);
}

TBitmap::TBitmap() : image_(std::make_unique<QImage>()), canvas_(std::make_unique<TCanvas>()) {
  // The canvas keeps this pointer, so every replacement below assigns into *image_ and never swaps
  // the QImage object.
  canvas_->SetImage(image_.get());
  canvas_->OnChange = [this](TObject*) { Changed(); };
}

TBitmap::~TBitmap() = default;

void TBitmap::Assign(const TPersistent* source) {
  // nullptr clears the bitmap to 0 by 0 with no pixels. A bitmap source copies pixels, sizes and
  // Monochrome but not IgnorePalette.
  if (source == nullptr) {
    *image_ = QImage();
    width_ = height_ = 0;
    Changed();
    return;
  }
  if (const auto* bitmap = dynamic_cast<const TBitmap*>(source)) {
    *image_ = *bitmap->image_;
    width_ = bitmap->width_;
    height_ = bitmap->height_;
    monochrome_ = bitmap->monochrome_;
    Changed();
    return;
  }
  if (const auto* picture = dynamic_cast<const TPicture*>(source)) {
    // A picture's graphic is its bitmap, so this call comes back through the bitmap branch. A
    // picture with no bitmap yet clears this one.
    if (picture->Graphic() != nullptr) return Assign(picture->Graphic());
    return Assign(nullptr);
  }
  TGraphic::Assign(source);
}

// Judged by pixels, not width_ and height_: a bitmap of Width 100 and Height 0 reports Width 100
// yet Empty.
bool TBitmap::Empty() const { return image_->isNull() || image_->width() == 0 || image_->height() == 0; }
std::int32_t TBitmap::Width() const { return width_; }
std::int32_t TBitmap::Height() const { return height_; }
void TBitmap::SetWidth(std::int32_t width) { Resize(width, Height()); }
void TBitmap::SetHeight(std::int32_t height) { Resize(Width(), height); }
void TBitmap::SetSize(std::int32_t width, std::int32_t height) { Resize(width, height); }

void TBitmap::Resize(std::int32_t width, std::int32_t height) {
  // Sides are clamped to 0..32767, so negative sizes become 0. An unchanged size returns without
  // Changed.
  width = std::clamp(width, 0, 32767);
  height = std::clamp(height, 0, 32767);
  if (width == width_ && height == height_) return;
  width_ = width;
  height_ = height;
  // A side may be 0 for a while (Width and Height are set one after the other): the size is
  // kept, the pixels come once both sides have one.
  if (width == 0 || height == 0) {
    *image_ = QImage();
  } else {
    // New area is white, and the old pixels are drawn at the top-left. Going from 10x10 to 20x5
    // keeps the top 5 rows with white on the right. Passing through a 0 side drops the pixels, so
    // they come back white.
    QImage resized(width, height, QImage::Format_RGB32);
    resized.fill(Qt::white);
    if (!image_->isNull()) {
      QPainter painter(&resized);
      painter.drawImage(QPoint(0, 0), *image_);
    }
    *image_ = resized;
  }
  Changed();
}

void TBitmap::SetImage(const QImage& image) {
  *image_ = image.convertToFormat(QImage::Format_RGB32);
  width_ = image_->isNull() ? 0 : image_->width();
  height_ = image_->isNull() ? 0 : image_->height();
  Changed();
}

void TBitmap::LoadFromFile(const std::string& fileName) {
  EnsureGuiApplication();
  QImageReader reader(QString::fromStdString(fileName));
  QImage loaded = reader.read();
  if (loaded.isNull()) {
    // The reader's own error text is appended, so the message tells why the file was refused.
    throw EInvalidGraphic("Cannot load the picture file " + fileName + ": " + reader.errorString().toStdString());
  }
  SetImage(loaded);
}

void TBitmap::SaveToFile(const std::string& fileName) const {
  EnsureGuiApplication();
  const QString name = QString::fromStdString(fileName);
  const QByteArray suffix = QFileInfo(name).suffix().toLower().toLatin1();
  // A null format lets Qt pick the format from the extension. A name without one is saved as BMP.
  // An empty bitmap raises before any file is written.
  const char* format = suffix.isEmpty() ? "BMP" : nullptr;
  if (Empty() || !image_->save(name, format)) throw EInvalidGraphic("Cannot save the picture file " + fileName);
}

void TBitmap::LoadFromStream(TStream* stream) {
  if (stream == nullptr) throw EInvalidGraphic("No stream to load the bitmap from");
  EnsureGuiApplication();
  // Reads from the current position to the end: Size minus Position bytes. The picture format is
  // then detected from the data.
  const std::string bytes = stream->ReadText(stream->Size() - stream->Position());
  QImage loaded;
  if (!loaded.loadFromData(reinterpret_cast<const uchar*>(bytes.data()), static_cast<int>(bytes.size()))) {
    throw EInvalidGraphic("Bitmap image is not valid");
  }
  SetImage(loaded);
}

void TBitmap::SaveToStream(TStream* stream) const {
  if (stream == nullptr) throw EInvalidGraphic("No stream to save the bitmap to");
  EnsureGuiApplication();
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  // An empty bitmap writes no bytes, and loading those back raises "Bitmap image is not valid".
  if (!Empty()) image_->save(&buffer, "BMP");
  stream->WriteText(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())), bytes.size());
}

void TBitmap::SetMonochrome(bool monochrome) {
  if (monochrome == monochrome_) return;
  monochrome_ = monochrome;
  if (monochrome && !Empty()) {
    *image_ = image_->convertToFormat(QImage::Format_Mono).convertToFormat(QImage::Format_RGB32);
  }
  Changed();
}

TColor TBitmap::TransparentColor() const {
  if (Empty()) return clNone;
  // Row height-1 is the bottom row. Empty was checked first, so height is at least 1.
  return QColorToColor(QColor(image_->pixel(0, image_->height() - 1)));
}

void TBitmap::LoadFromClipboardFormat(std::uint16_t, std::int32_t, std::int32_t) {
  // Every clipboard and resource call raises, whatever its arguments.
  throw EInvalidGraphic("Unsupported clipboard format");
}
void TBitmap::SaveToClipboardFormat(std::uint16_t&, std::int32_t&, std::int32_t&) const {
  throw EInvalidGraphic("Unsupported clipboard format");
}
void TBitmap::LoadFromResourceName(std::int32_t, const std::string& name) {
  throw EResNotFound("Resource " + name + " not found");
}
void TBitmap::LoadFromResourceID(std::int32_t, std::int32_t id) {
  throw EResNotFound("Resource " + std::to_string(id) + " not found");
}

TPicture::TPicture() = default;
TPicture::~TPicture() = default;

TBitmap* TPicture::Bitmap() const {
  // Made on first call even through const getters, since bitmap_ is mutable. Width, Height and
  // Graphic do not create it. The hook forwards each bitmap change to the picture's OnChange.
  if (!bitmap_) {
    bitmap_ = std::make_unique<TBitmap>();
    auto* self = const_cast<TPicture*>(this);
    bitmap_->SetOnChange([self](TObject*) { self->Changed(); });
  }
  return bitmap_.get();
}

void TPicture::SetBitmap(TBitmap* bitmap) {
  // Copies the given bitmap into the picture's own bitmap. The caller keeps its bitmap, and
  // nullptr clears.
  Bitmap()->Assign(bitmap);
}

void TPicture::Assign(const TPersistent* source) {
  if (source == nullptr) {
    // Clearing creates the bitmap if it is missing, and that bitmap then reports the change.
    Bitmap()->Assign(nullptr);
    return;
  }
  if (const auto* picture = dynamic_cast<const TPicture*>(source)) {
    // A source picture that never made a bitmap has a null Graphic, which clears this one.
    Bitmap()->Assign(picture->Graphic());
    return;
  }
  if (dynamic_cast<const TGraphic*>(source) != nullptr) {
    Bitmap()->Assign(source);
    return;
  }
  TPersistent::Assign(source);
}

void TPicture::LoadFromFile(const std::string& fileName) { Bitmap()->LoadFromFile(fileName); }

void TPicture::SaveToFile(const std::string& fileName) const {
  // A picture that never made its bitmap raises here. One with an empty bitmap raises from
  // TBitmap::SaveToFile.
  if (!bitmap_) throw EInvalidGraphic("Cannot save an empty picture to " + fileName);
  bitmap_->SaveToFile(fileName);
}

void TPicture::Changed() {
  // Unlike TGraphic::Changed, this keeps no Modified flag and only calls the handler.
  if (on_change_) on_change_(this);
}

}  // namespace velmora::toolkit
