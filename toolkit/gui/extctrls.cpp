/*
 * Implements script-visible controls on top of Qt widgets: shapes, images, paint boxes, bevels, a
 * timer, panels, notebooks, headers, radio groups, speed buttons and bit buttons. Each class is
 * first registered with its published getter/setter pairs and an owner-taking factory. Most
 * setters store the value and then either call Invalidate, so the next Paint reads the new state,
 * or re-lay out children and buttons. Handlers that may free the control capture its Serial()
 * first and check StillAlive before touching it again. Bitmap glyphs become Qt icons through
 * GlyphIcon, which treats one colour as transparent.
 */
#include "toolkit/gui/extctrls.h"

#include <QApplication>
#include <QButtonGroup>
#include <QGroupBox>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QResizeEvent>
#include <QStyle>
#include <QStyleOptionHeader>
#include <QTimer>
#include <QToolButton>
#include <qdrawutil.h>

#include <algorithm>

#include "toolkit/gui/colors_qt.h"
#include "toolkit/gui/forms.h"
#include "toolkit/gui/qt_app.h"
#include "toolkit/gui/widgets.h"

namespace velmora::toolkit {

using gui::Q;

// Each Published entry binds a script property name to a getter and, where given, a setter; the
// trailing braces list factories that build the class from an owner. TCustomPanel and
// TCustomRadioGroup have an empty factory list here, so only TPanel and TRadioGroup register
// factories for them.
VELMORA_DEFINE_CLASS(TShape, TGraphicControl,
                     {Published<&TShape::Brush, &TShape::SetBrush>("Brush"),
                      Published<&TShape::Pen, &TShape::SetPen>("Pen"),
                      Published<&TShape::Shape, &TShape::SetShape>("Shape")},
                     {Factory<TShape, TComponent*>()})
VELMORA_DEFINE_CLASS(TImage, TGraphicControl,
                     {Published<&TImage::ImageCanvas>("Canvas"),
                      Published<&TImage::Picture, &TImage::SetPicture>("Picture"),
                      Published<&TImage::AutoSize, &TImage::SetAutoSize>("AutoSize"),
                      Published<&TImage::Center, &TImage::SetCenter>("Center"),
                      Published<&TImage::Stretch, &TImage::SetStretch>("Stretch"),
                      Published<&TImage::Proportional, &TImage::SetProportional>("Proportional")},
                     {Factory<TImage, TComponent*>()})
VELMORA_DEFINE_CLASS(TPaintBox, TGraphicControl, {}, {Factory<TPaintBox, TComponent*>()})
VELMORA_DEFINE_CLASS(TBevel, TGraphicControl,
                     {Published<&TBevel::Shape, &TBevel::SetShape>("Shape"),
                      Published<&TBevel::Style, &TBevel::SetStyle>("Style")},
                     {Factory<TBevel, TComponent*>()})
VELMORA_DEFINE_CLASS(TTimer, TComponent,
                     {Published<&TTimer::Enabled, &TTimer::SetEnabled>("Enabled"),
                      Published<&TTimer::Interval, &TTimer::SetInterval>("Interval"),
                      Published<&TTimer::OnTimer, &TTimer::SetOnTimer>("OnTimer")},
                     {Factory<TTimer, TComponent*>()})
VELMORA_DEFINE_CLASS(TCustomPanel, TCustomControl,
                     {Published<&TCustomPanel::Alignment, &TCustomPanel::SetAlignment>("Alignment"),
                      Published<&TCustomPanel::BevelInner, &TCustomPanel::SetBevelInner>("BevelInner"),
                      Published<&TCustomPanel::BevelOuter, &TCustomPanel::SetBevelOuter>("BevelOuter"),
                      Published<&TCustomPanel::BevelWidth, &TCustomPanel::SetBevelWidth>("BevelWidth"),
                      Published<&TCustomPanel::BorderStyle, &TCustomPanel::SetBorderStyle>("BorderStyle"),
                      Published<&TCustomPanel::Locked, &TCustomPanel::SetLocked>("Locked")},
                     {})
VELMORA_DEFINE_CLASS(TPanel, TCustomPanel, {}, {Factory<TPanel, TComponent*>()})
VELMORA_DEFINE_CLASS(TPage, TCustomControl, {}, {Factory<TPage, TComponent*>()})
VELMORA_DEFINE_CLASS(TNotebook, TCustomControl,
                     {Published<&TNotebook::ActivePage, &TNotebook::SetActivePage>("ActivePage"),
                      Published<&TNotebook::PageIndex, &TNotebook::SetPageIndex>("PageIndex"),
                      Published<&TNotebook::Pages, &TNotebook::SetPages>("Pages"),
                      Published<&TNotebook::OnPageChanged, &TNotebook::SetOnPageChanged>("OnPageChanged")},
                     {Factory<TNotebook, TComponent*>()})
VELMORA_DEFINE_CLASS(THeader, TCustomControl,
                     {Published<&THeader::AllowResize, &THeader::SetAllowResize>("AllowResize"),
                      Published<&THeader::BorderStyle, &THeader::SetBorderStyle>("BorderStyle"),
                      Published<&THeader::Sections, &THeader::SetSections>("Sections"),
                      Published<&THeader::OnSizing, &THeader::SetOnSizing>("OnSizing"),
                      Published<&THeader::OnSized, &THeader::SetOnSized>("OnSized")},
                     {Factory<THeader, TComponent*>()})
VELMORA_DEFINE_CLASS(TCustomRadioGroup, TCustomGroupBox,
                     {Published<&TCustomRadioGroup::Columns, &TCustomRadioGroup::SetColumns>("Columns"),
                      Published<&TCustomRadioGroup::ItemIndex, &TCustomRadioGroup::SetItemIndex>("ItemIndex"),
                      Published<&TCustomRadioGroup::Items, &TCustomRadioGroup::SetItems>("Items")},
                     {})
VELMORA_DEFINE_CLASS(TRadioGroup, TCustomRadioGroup, {}, {Factory<TRadioGroup, TComponent*>()})
VELMORA_DEFINE_CLASS(TSpeedButton, TGraphicControl,
                     {Published<&TSpeedButton::AllowAllUp, &TSpeedButton::SetAllowAllUp>("AllowAllUp"),
                      Published<&TSpeedButton::GroupIndex, &TSpeedButton::SetGroupIndex>("GroupIndex"),
                      Published<&TSpeedButton::Down, &TSpeedButton::SetDown>("Down"),
                      Published<&TSpeedButton::Flat, &TSpeedButton::SetFlat>("Flat"),
                      Published<&TSpeedButton::Glyph, &TSpeedButton::SetGlyph>("Glyph"),
                      Published<&TSpeedButton::Layout, &TSpeedButton::SetLayout>("Layout"),
                      Published<&TSpeedButton::Margin, &TSpeedButton::SetMargin>("Margin"),
                      Published<&TSpeedButton::NumGlyphs, &TSpeedButton::SetNumGlyphs>("NumGlyphs"),
                      Published<&TSpeedButton::Spacing, &TSpeedButton::SetSpacing>("Spacing")},
                     {Factory<TSpeedButton, TComponent*>()})
VELMORA_DEFINE_CLASS(TBitBtn, TButton,
                     {Published<&TBitBtn::Glyph, &TBitBtn::SetGlyph>("Glyph"),
                      Published<&TBitBtn::Kind, &TBitBtn::SetKind>("Kind"),
                      Published<&TBitBtn::Layout, &TBitBtn::SetLayout>("Layout"),
                      Published<&TBitBtn::Margin, &TBitBtn::SetMargin>("Margin"),
                      Published<&TBitBtn::NumGlyphs, &TBitBtn::SetNumGlyphs>("NumGlyphs"),
                      Published<&TBitBtn::Style, &TBitBtn::SetStyle>("Style"),
                      Published<&TBitBtn::Spacing, &TBitBtn::SetSpacing>("Spacing")},
                     {Factory<TBitBtn, TComponent*>()})

namespace {

// Checks both the live-object registry and the serial. An address reused by a new object after the
// original was freed then fails the serial test. Callers read Serial() before any call that might
// free the object.
bool StillAlive(const TObject* object, std::uint64_t serial) {
  return TObject::IsLiveObject(object) && object->Serial() == serial;
}

// Returns a null icon when there is no image. With numGlyphs above 1 the bitmap is a strip of
// equal-width frames and only the leftmost one is used: a 64x16 strip with 4 glyphs gives a 16x16
// icon.
QIcon GlyphIcon(const TBitmap& glyph, std::int32_t numGlyphs) {
  if (glyph.Empty() || glyph.Image() == nullptr) return {};
  QImage image = *glyph.Image();
  if (numGlyphs > 1) image = image.copy(0, 0, image.width() / numGlyphs, image.height());
  // The bottom-left pixel's colour is transparent, as glyphs have always been drawn.
  QImage masked = image.convertToFormat(QImage::Format_ARGB32);
  // The key comes from the bottom-left pixel of the cut frame. Only the RGB bits are compared, so
  // a key pixel with any alpha still matches, and each match becomes fully transparent.
  const QRgb key = image.pixel(0, image.height() - 1);
  for (int y = 0; y < masked.height(); ++y) {
    for (int x = 0; x < masked.width(); ++x) {
      if ((masked.pixel(x, y) & 0xFFFFFFu) == (key & 0xFFFFFFu)) masked.setPixel(x, y, 0);
    }
  }
  return QIcon(QPixmap::fromImage(masked));
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Shapes, images, paint boxes, bevels

TShape::TShape(TComponent* owner)
    : TGraphicControl(owner), brush_(std::make_unique<TBrush>()), pen_(std::make_unique<TPen>()) {
  // Any change to the brush or the pen repaints the shape through StyleChanged.
  brush_->SetOnChange([this](TObject* sender) { StyleChanged(sender); });
  pen_->SetOnChange([this](TObject* sender) { StyleChanged(sender); });
  SetWidget(new gui::PaintedWidget<QWidget>);
  // Default size is 65x65 at the owner's origin.
  SetBounds(0, 0, 65, 65);
}

TShape::~TShape() = default;

void TShape::StyleChanged(TObject*) { Invalidate(); }

void TShape::SetShape(TShapeType shape) {
  shape_ = shape;
  Invalidate();
}

// The shape's own pen and brush are copied into the shared canvas before BeginPaint, so whatever
// the canvas held from earlier drawing never leaks into the shape.
void TShape::Paint(QPainter& painter) {
  TCanvas* canvas = Canvas();
  canvas->Pen()->Assign(pen_.get());
  canvas->Brush()->Assign(brush_.get());
  canvas->BeginPaint(&painter);
  // Half the pen width is inset so the stroke stays inside the control. Width 65 with a pen of 3
  // gives inset 1 and w = 65 - 3 + 1 = 63, so the outline spans x from 1 to 64.
  const std::int32_t inset = pen_->Width() / 2;
  std::int32_t x = inset, y = inset;
  std::int32_t w = Width() - pen_->Width() + 1, h = Height() - pen_->Width() + 1;
  // Square-like shapes take the smaller side and are centred on the longer axis. For 100x60 with a
  // pen of 1, side = 60 and x moves right by 20.
  if (shape_ == TShapeType::stSquare || shape_ == TShapeType::stRoundSquare || shape_ == TShapeType::stCircle) {
    const std::int32_t side = std::min(w, h);
    x += (w - side) / 2;
    y += (h - side) / 2;
    w = h = side;
  }
  switch (shape_) {
    case TShapeType::stRectangle: case TShapeType::stSquare: canvas->Rectangle(x, y, x + w, y + h); break;
    case TShapeType::stRoundRect: case TShapeType::stRoundSquare:
      // Corner radii are a quarter of the smaller side, so a 60-pixel square gets 15-pixel
      // corners.
      canvas->RoundRect(x, y, x + w, y + h, std::min(w, h) / 4, std::min(w, h) / 4);
      break;
    case TShapeType::stEllipse: case TShapeType::stCircle: canvas->Ellipse(x, y, x + w, y + h); break;
  }
  canvas->EndPaint();
}

TImage::TImage(TComponent* owner) : TGraphicControl(owner), picture_(std::make_unique<TPicture>()) {
  picture_->SetOnChange([this](TObject*) { PictureChanged(); });
  SetWidget(new gui::PaintedWidget<QWidget>);
  SetBounds(0, 0, 105, 105);
}

TImage::~TImage() = default;

// An empty bitmap is sized to the control on first access, so script drawing on Canvas has a
// surface before any picture is loaded. This happens even though the method is const.
TCanvas* TImage::ImageCanvas() const {
  TBitmap* bitmap = picture_->Bitmap();
  if (bitmap->Empty()) bitmap->SetSize(Width(), Height());
  return bitmap->Canvas();
}

void TImage::PictureChanged() {
  // Auto-size only applies when the picture has positive dimensions, and it keeps Left and Top.
  if (auto_size_ && picture_->Width() > 0 && picture_->Height() > 0) {
    SetBounds(Left(), Top(), picture_->Width(), picture_->Height());
  }
  Invalidate();
}

void TImage::SetAutoSize(bool value) {
  auto_size_ = value;
  // Rerunning PictureChanged makes switching AutoSize on resize the control at once.
  PictureChanged();
}

void TImage::SetCenter(bool value) {
  center_ = value;
  Invalidate();
}

void TImage::SetStretch(bool value) {
  stretch_ = value;
  Invalidate();
}

void TImage::SetProportional(bool value) {
  proportional_ = value;
  Invalidate();
}

// By default the image is drawn at its natural size at the top-left. Stretch fills the control.
// Proportional alone only shrinks images larger than the control, and with it the aspect ratio is
// kept: a 200x100 image in a 100x100 control becomes 100x50.
void TImage::Paint(QPainter& painter) {
  const TGraphic* graphic = picture_->Graphic();
  if (graphic == nullptr || graphic->Empty() || graphic->Image() == nullptr) return;
  const QImage& image = *graphic->Image();
  QRect target(0, 0, image.width(), image.height());
  if (stretch_ || (proportional_ && (image.width() > Width() || image.height() > Height()))) {
    target = QRect(0, 0, Width(), Height());
    if (proportional_) {
      const QSize fitted = image.size().scaled(Width(), Height(), Qt::KeepAspectRatio);
      target.setSize(fitted);
    }
  }
  // Centering moves whichever target was chosen so that its centre meets the control's centre;
  // oversized images then overhang equally on both sides.
  if (center_) target.moveCenter(QRect(0, 0, Width(), Height()).center());
  painter.drawImage(target, image);
}

TPaintBox::TPaintBox(TComponent* owner) : TGraphicControl(owner) {
  SetWidget(new gui::PaintedWidget<QWidget>);
  SetBounds(0, 0, 105, 105);
}

// The box adds no drawing of its own; everything on it comes through PaintWithCanvas.
void TPaintBox::Paint(QPainter& painter) { PaintWithCanvas(painter); }

TBevel::TBevel(TComponent* owner) : TGraphicControl(owner) {
  SetWidget(new gui::PaintedWidget<QWidget>);
  SetBounds(0, 0, 50, 50);
}

void TBevel::SetShape(TBevelShape shape) {
  shape_ = shape;
  Invalidate();
}

void TBevel::SetStyle(TBevelStyle style) {
  style_ = style;
  Invalidate();
}

void TBevel::Paint(QPainter& painter) {
  const QPalette palette = Widget()->palette();
  const QColor dark = palette.color(QPalette::Dark);
  const QColor light = palette.color(QPalette::Light);
  // Lowered bevels put the dark line first (top or left) and the light one second; raised bevels
  // swap them.
  const QColor first = style_ == TBevelStyle::bsLowered ? dark : light;
  const QColor second = style_ == TBevelStyle::bsLowered ? light : dark;
  const int w = Width(), h = Height();
  const auto line = [&](const QColor& color, int x1, int y1, int x2, int y2) {
    painter.setPen(color);
    painter.drawLine(x1, y1, x2, y2);
  };
  switch (shape_) {
    case TBevelShape::bsBox:
      // Box and frame use Qt's shade helpers with a one-pixel line, sunken when lowered. The line
      // shapes draw two one-pixel lines on the chosen edge: for a height of 50, bsBottomLine uses
      // rows 48 and 49.
      qDrawShadePanel(&painter, 0, 0, w, h, palette, style_ == TBevelStyle::bsLowered, 1);
      break;
    case TBevelShape::bsFrame:
      qDrawShadeRect(&painter, 0, 0, w, h, palette, style_ == TBevelStyle::bsLowered, 1, 0);
      break;
    case TBevelShape::bsTopLine: line(first, 0, 0, w, 0); line(second, 0, 1, w, 1); break;
    case TBevelShape::bsBottomLine: line(first, 0, h - 2, w, h - 2); line(second, 0, h - 1, w, h - 1); break;
    case TBevelShape::bsLeftLine: line(first, 0, 0, 0, h); line(second, 1, 0, 1, h); break;
    case TBevelShape::bsRightLine: line(first, w - 2, 0, w - 2, h); line(second, w - 1, 0, w - 1, h); break;
    case TBevelShape::bsSpacer: break;
  }
}

// ---------------------------------------------------------------------------------------
// Timers

TTimer::TTimer(TComponent* owner) : TComponent(owner), timer_(new QTimer) {
  // The connection uses timer_ as its context, so it ends when the QTimer is destroyed. The
  // DispatchGuard lets the destructor see that it is running inside a guarded dispatch.
  QObject::connect(timer_, &QTimer::timeout, timer_, gui::Guarded([this] {
    DispatchGuard guard;
    FireEvent(on_timer_, this);
  }));
  Update();
}

TTimer::~TTimer() {
  // When the component is freed during a guarded dispatch, possibly from its own OnTimer handler,
  // the QTimer may still be emitting timeout. It is therefore stopped and left to the event loop
  // to delete.
  if (DispatchGuard::Active()) {
    timer_->stop();
    timer_->deleteLater();
  } else {
    delete timer_;
  }
}

// Every setter and the constructor end here, so the QTimer runs only while Enabled is set, the
// interval is positive and a handler exists. start restarts the countdown from the full interval.
void TTimer::Update() {
  if (enabled_ && interval_ > 0 && on_timer_) {
    timer_->start(interval_);
  } else {
    timer_->stop();
  }
}

void TTimer::SetEnabled(bool enabled) {
  enabled_ = enabled;
  Update();
}

void TTimer::SetInterval(std::int32_t interval) {
  // Negative intervals become 0, which stops the timer.
  interval_ = std::max(interval, 0);
  Update();
}

void TTimer::SetOnTimer(TNotifyEvent handler) {
  on_timer_ = std::move(handler);
  Update();
}

// ---------------------------------------------------------------------------------------
// Panels

TCustomPanel::TCustomPanel(TComponent* owner) : TCustomControl(owner) {
  InitColor(static_cast<TColor>(0x8000000F));  // clBtnFace
  SetWidget(new gui::PaintedWidget<QWidget>);
  // Default panel size is 185x41.
  SetBounds(0, 0, 185, 41);
}

// Adds up everything Paint draws inside the edge: BorderWidth, one bevel width per bevel that
// isn't bvNone, and 1 for a single border. BorderWidth 0, both bevels at width 1 and a single
// border give 3. This sum must stay in step with Paint's insets.
std::int32_t TCustomPanel::FrameWidth() const {
  std::int32_t width = BorderWidth();
  if (bevel_outer_ != TPanelBevel::bvNone) width += bevel_width_;
  if (bevel_inner_ != TPanelBevel::bvNone) width += bevel_width_;
  if (border_style_ == TControlBorderStyle::bsSingle) width += 1;
  return width;
}

// Children are aligned inside this rectangle. Right and bottom never fall below the frame, so a
// tiny panel yields an empty rectangle rather than an inverted one: Width 4 with a frame of 3
// gives right = 3.
TRect TCustomPanel::AlignRect() const {
  const std::int32_t frame = FrameWidth();
  return {frame, frame, std::max(Width() - frame, frame), std::max(Height() - frame, frame)};
}

void TCustomPanel::TextChanged() { Invalidate(); }

void TCustomPanel::SetAlignment(TAlignment alignment) {
  alignment_ = alignment;
  Invalidate();
}

void TCustomPanel::SetBevelInner(TPanelBevel bevel) {
  bevel_inner_ = bevel;
  // Bevel and border changes alter FrameWidth, so children are realigned before the repaint.
  AlignControls();
  Invalidate();
}

void TCustomPanel::SetBevelOuter(TPanelBevel bevel) {
  bevel_outer_ = bevel;
  AlignControls();
  Invalidate();
}

void TCustomPanel::SetBevelWidth(std::int32_t width) {
  // Bevel width is at least 1.
  bevel_width_ = std::max(width, 1);
  AlignControls();
  Invalidate();
}

void TCustomPanel::SetBorderStyle(TControlBorderStyle style) {
  border_style_ = style;
  AlignControls();
  Invalidate();
}

// Painting goes from the outside in: a one-pixel shadow border, the outer bevel, the BorderWidth
// gap, the inner bevel, then the caption. bvSpace reserves its width without drawing.
// PaintWithCanvas comes last, so script drawing lands on top.
void TCustomPanel::Paint(QPainter& painter) {
  const QPalette palette = Widget()->palette();
  QRect rect(0, 0, Width(), Height());
  if (border_style_ == TControlBorderStyle::bsSingle) {
    painter.setPen(palette.color(QPalette::Shadow));
    painter.drawRect(rect.adjusted(0, 0, -1, -1));
    rect.adjust(1, 1, -1, -1);
  }
  const auto bevel = [&](TPanelBevel kind) {
    if (kind == TPanelBevel::bvNone) return;
    if (kind != TPanelBevel::bvSpace) {
      qDrawShadePanel(&painter, rect, palette, kind == TPanelBevel::bvLowered, bevel_width_);
    }
    rect.adjust(bevel_width_, bevel_width_, -bevel_width_, -bevel_width_);
  };
  bevel(bevel_outer_);
  rect.adjust(BorderWidth(), BorderWidth(), -BorderWidth(), -BorderWidth());
  bevel(bevel_inner_);
  if (!text_.empty()) {
    int align = Qt::AlignVCenter | Qt::TextSingleLine;
    align |= alignment_ == TAlignment::taLeftJustify ? Qt::AlignLeft
             : alignment_ == TAlignment::taRightJustify ? Qt::AlignRight
                                                        : Qt::AlignHCenter;
    painter.setPen(palette.color(QPalette::WindowText));
    painter.setFont(Widget()->font());
    // The caption is a single line centred vertically, with 2 pixels of padding on each side.
    painter.drawText(rect.adjusted(2, 0, -2, 0), align, Q(text_));
  }
  PaintWithCanvas(painter);
}

TPanel::TPanel(TComponent* owner) : TCustomPanel(owner) {}

// ---------------------------------------------------------------------------------------
// Notebooks

TPage::TPage(TComponent* owner) : TCustomControl(owner) {
  SetWidget(new QWidget);
  SetBounds(0, 0, 150, 150);
}

// The page names with their pages: adding a name adds a page, deleting one frees it.
class TNotebook::PageList final : public TStrings {
 public:
  // The list holds raw TPage pointers. Each page is created without an owner and parented to the
  // notebook; each string is the page's caption.
  explicit PageList(TNotebook& notebook) : notebook_(notebook) {}
  ~PageList() override = default;

  void Insert(int index, std::string_view s) override {
    // index == count is allowed and appends. The new page starts hidden and client-aligned, and
    // ShowPage then decides which page is visible.
    if (index < 0 || index > GetCount()) IndexError(index);
    auto* page = new TPage(nullptr);
    page->SetCaption(std::string(s));
    page->SetAlign(TAlign::alClient);
    page->SetVisible(false);
    page->SetParent(&notebook_);
    pages_.insert(pages_.begin() + index, page);
    notebook_.ShowPage();
  }
  void Delete(int index) override {
    if (index < 0 || index >= GetCount()) IndexError(index);
    TPage* page = pages_[static_cast<std::size_t>(index)];
    pages_.erase(pages_.begin() + index);
    // Deleting a name frees its page.
    delete page;
    notebook_.ShowPage();
  }
  void Clear() override {
    while (!pages_.empty()) Delete(GetCount() - 1);
  }
  void Move(int curIndex, int newIndex) override {
    if (curIndex < 0 || curIndex >= GetCount()) IndexError(curIndex);
    if (newIndex < 0 || newIndex >= GetCount()) IndexError(newIndex);
    TPage* page = pages_[static_cast<std::size_t>(curIndex)];
    pages_.erase(pages_.begin() + curIndex);
    pages_.insert(pages_.begin() + newIndex, page);
    // Moving a page changes only its position; page_index_ keeps its number, so a different page
    // may become visible.
    notebook_.ShowPage();
  }
  // A page leaves the list when it is freed by other hands.
  void Forget(TPage* page) { std::erase(pages_, page); }
  // No bounds check here; callers check the index first.
  TPage* Page(int index) const { return pages_[static_cast<std::size_t>(index)]; }

 protected:
  std::string Get(int index) const override {
    if (index < 0 || index >= GetCount()) IndexError(index);
    return Page(index)->Caption();
  }
  int GetCount() const override { return static_cast<int>(pages_.size()); }
  TObject* GetObject(int index) const override {
    if (index < 0 || index >= GetCount()) IndexError(index);
    return Page(index);
  }
  void Put(int index, std::string_view s) override {
    if (index < 0 || index >= GetCount()) IndexError(index);
    Page(index)->SetCaption(std::string(s));
  }
  // Objects can't be replaced, because each object is the page itself.
  void PutObject(int, TObject*) override {}

 private:
  TNotebook& notebook_;
  std::vector<TPage*> pages_;
};

// The widget exists before the list so the first page can be parented to the notebook, which
// starts with one page named Default.
TNotebook::TNotebook(TComponent* owner) : TCustomControl(owner) {
  SetWidget(new QWidget);
  pages_ = std::make_unique<PageList>(*this);
  SetBounds(0, 0, 150, 150);
  pages_->Add("Default");
}

TStrings* TNotebook::Pages() const { return pages_.get(); }
void TNotebook::SetPages(TStrings* pages) { pages_->Assign(pages); }

TNotebook::~TNotebook() {
  // Destroying() runs before the pages go, because ShowPage returns early once the state holds
  // csDestroying and so doesn't touch pages being freed.
  Destroying();
  // The pages are children: they go with the notebook; the list only forgets them.
  while (pages_->Count() > 0) {
    TPage* page = pages_->Page(pages_->Count() - 1);
    pages_->Forget(page);
    delete page;
  }
}

// Clamps page_index_ to the current pages. An index past the end drops to the last page, a
// negative one becomes 0 when pages exist, and with no pages it becomes -1. With 3 pages at index
// 2, deleting the last leaves index 1. OnPageChanged isn't fired from here.
void TNotebook::ShowPage() {
  if (ComponentState().Contains(TComponentStateE::csDestroying)) return;
  const int count = pages_->Count();
  if (page_index_ >= count) page_index_ = count - 1;
  if (page_index_ < 0 && count > 0) page_index_ = 0;
  for (int i = 0; i < count; ++i) pages_->Page(i)->SetVisible(i == page_index_);
}

void TNotebook::SetPageIndex(std::int32_t index) {
  // Out-of-range or unchanged indices are ignored silently. The event fires only after the new
  // page is shown.
  if (index < 0 || index >= pages_->Count() || index == page_index_) return;
  page_index_ = index;
  ShowPage();
  FireEvent(on_page_changed_, this);
}

std::string TNotebook::ActivePage() const {
  // Returns an empty name when there is no current page.
  if (page_index_ < 0 || page_index_ >= pages_->Count()) return {};
  return pages_->Strings(page_index_);
}

void TNotebook::SetActivePage(std::string name) {
  const int index = pages_->IndexOf(name);
  // Unknown names throw rather than being ignored; name matching is whatever TStrings::IndexOf
  // does.
  if (index < 0) throw EInvalidOperation("No page named " + name);
  SetPageIndex(index);
}

// ---------------------------------------------------------------------------------------
// Headers

THeader::THeader(TComponent* owner) : TCustomControl(owner) {
  // On each change to the sections, widths_ is resized to the section count. Existing widths are
  // kept and new sections start at 50.
  sections_ = std::make_unique<TControlItems>([this] {
    widths_.resize(static_cast<std::size_t>(sections_->Count()), 50);
    Invalidate();
  });
  SetWidget(new gui::PaintedWidget<QWidget>);
  SetBounds(0, 0, 250, 25);
}

THeader::~THeader() = default;

std::int32_t THeader::SectionWidth(std::int32_t index) const {
  // Indices are checked against widths_ and fail with EListError.
  if (index < 0 || index >= static_cast<std::int32_t>(widths_.size())) throw EListError(ListIndexErrorText(index));
  return widths_[static_cast<std::size_t>(index)];
}

void THeader::SetSectionWidth(std::int32_t index, std::int32_t width) {
  if (index < 0 || index >= static_cast<std::int32_t>(widths_.size())) throw EListError(ListIndexErrorText(index));
  // Negative widths become 0.
  widths_[static_cast<std::size_t>(index)] = std::max(width, 0);
  Invalidate();
}

void THeader::SetBorderStyle(TControlBorderStyle style) {
  border_style_ = style;
  Invalidate();
}

// Sections are laid left to right at their stored widths and drawn in the native header style. The
// last one stretches to the control's right edge but never below its own width: a width of 250
// with three 50-pixel sections draws the last one 150 wide.
void THeader::Paint(QPainter& painter) {
  int x = 0;
  for (int i = 0; i < sections_->Count(); ++i) {
    QStyleOptionHeader option;
    option.initFrom(Widget());
    const bool last = i == sections_->Count() - 1;
    option.rect = QRect(x, 0, last ? std::max(Width() - x, widths_[static_cast<std::size_t>(i)]) : widths_[static_cast<std::size_t>(i)], Height());
    option.text = Q(sections_->Strings(i));
    option.section = i;
    Widget()->style()->drawControl(QStyle::CE_Header, &option, &painter, Widget());
    x += widths_[static_cast<std::size_t>(i)];
  }
}

// ---------------------------------------------------------------------------------------
// Radio groups

TCustomRadioGroup::TCustomRadioGroup(TComponent* owner)
    : TCustomGroupBox(owner), items_(std::make_unique<TControlItems>([this] { BuildButtons(); })) {
  // Button ids equal item indices, and the exclusive group keeps at most one button checked.
  group_ = new QButtonGroup(box_);
  group_->setExclusive(true);
  QObject::connect(group_, &QButtonGroup::idClicked, box_, gui::Guarded([this](int id) {
    // Clicks are ignored while filling_ marks a programmatic change, and also when the item is
    // already selected; only a real change updates ItemIndex and calls Click.
    if (filling_ || id == item_index_) return;
    item_index_ = id;
    Click();
  }));
}

TCustomRadioGroup::~TCustomRadioGroup() = default;

// Every change to Items rebuilds all buttons. filling_ suppresses click handling while checked
// states are set, and an ItemIndex past the new count is reset to -1.
void TCustomRadioGroup::BuildButtons() {
  filling_ = true;
  for (QWidget* button : buttons_) delete button;
  buttons_.clear();
  for (int i = 0; i < items_->Count(); ++i) {
    auto* button = new QRadioButton(Q(items_->Strings(i)), box_);
    group_->addButton(button, i);
    button->setChecked(i == item_index_);
    button->show();
    buttons_.push_back(button);
  }
  if (item_index_ >= items_->Count()) item_index_ = -1;
  filling_ = false;
  ArrangeButtons();
}

// Buttons fill columns top to bottom. With 5 buttons in 2 columns there are 3 rows: buttons 0-2 go
// in column 0 and 3-4 in column 1. Each button is inset 4 pixels on both sides of its column and
// centred in its row, at its preferred height or the row height if smaller.
void TCustomRadioGroup::ArrangeButtons() {
  if (buttons_.empty()) return;
  const TRect area = AlignRect();
  const int columns = std::max(columns_, 1);
  const int rows = (static_cast<int>(buttons_.size()) + columns - 1) / columns;
  const int columnWidth = std::max(area.Width() / columns, 1);
  const int rowHeight = std::max(area.Height() / std::max(rows, 1), 1);
  for (std::size_t i = 0; i < buttons_.size(); ++i) {
    const int column = static_cast<int>(i) / rows;
    const int row = static_cast<int>(i) % rows;
    const int height = std::min(rowHeight, buttons_[i]->sizeHint().height());
    buttons_[i]->setGeometry(area.Left + column * columnWidth + 4, area.Top + row * rowHeight + (rowHeight - height) / 2,
                             columnWidth - 8, height);
  }
}

void TCustomRadioGroup::SetColumns(std::int32_t columns) {
  // Columns are kept between 1 and 16.
  columns_ = std::clamp(columns, 1, 16);
  ArrangeButtons();
}

void TCustomRadioGroup::SetItemIndex(std::int32_t index) {
  // Out-of-range values become -1. No Click fires for this programmatic change.
  if (index < -1 || index >= items_->Count()) index = -1;
  item_index_ = index;
  filling_ = true;
  if (index >= 0) {
    group_->button(index)->setChecked(true);
  } else if (QAbstractButton* checked = group_->checkedButton()) {
    // An exclusive QButtonGroup won't let its checked button be unchecked, so exclusivity is
    // lifted briefly to clear the selection.
    group_->setExclusive(false);
    checked->setChecked(false);
    group_->setExclusive(true);
  }
  filling_ = false;
}

bool TCustomRadioGroup::WidgetEvent(QWidget* widget, QEvent* event) {
  // The buttons are re-laid out on each resize of the box, before the base class sees the event.
  if (widget == box_ && event->type() == QEvent::Resize) ArrangeButtons();
  return TCustomGroupBox::WidgetEvent(widget, event);
}

TRadioGroup::TRadioGroup(TComponent* owner) : TCustomRadioGroup(owner) {}

// ---------------------------------------------------------------------------------------
// Speed buttons and bit buttons

TSpeedButton::TSpeedButton(TComponent* owner)
    : TGraphicControl(owner), button_(new QToolButton), glyph_(std::make_unique<TBitmap>()) {
  button_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  button_->setAutoRaise(false);
  // Qt clicks route through this control's Click, which handles grouping.
  QObject::connect(button_, &QToolButton::clicked, button_, gui::Guarded([this] { Click(); }));
  glyph_->SetOnChange([this](TObject*) { ShowGlyph(); });
  SetWidget(button_);
  // Default size is 23x22.
  SetBounds(0, 0, 23, 22);
}

TSpeedButton::~TSpeedButton() = default;

void TSpeedButton::TextChanged() {
  button_->setText(Q(text_));
  // With an empty caption only the icon shows.
  button_->setToolButtonStyle(text_.empty() ? Qt::ToolButtonIconOnly : Qt::ToolButtonTextBesideIcon);
}

void TSpeedButton::ShowGlyph() {
  button_->setIcon(GlyphIcon(*glyph_, num_glyphs_));
  // The icon size is one frame of the glyph strip: a 64x16 glyph with NumGlyphs 4 gives 16x16.
  if (!glyph_->Empty()) button_->setIconSize(QSize(glyph_->Width() / std::max(num_glyphs_, 1), glyph_->Height()));
}

void TSpeedButton::SetNumGlyphs(std::int32_t count) {
  // The frame count is kept between 1 and 4.
  num_glyphs_ = std::clamp(count, 1, 4);
  ShowGlyph();
}

void TSpeedButton::SetFlat(bool flat) {
  flat_ = flat;
  button_->setAutoRaise(flat);
}

void TSpeedButton::SetLayout(TButtonLayout layout) {
  layout_ = layout;
  // Glyph-top and glyph-bottom both put text under the icon; glyph-right mirrors the direction so
  // the icon moves to the right.
  button_->setToolButtonStyle(layout == TButtonLayout::blGlyphTop || layout == TButtonLayout::blGlyphBottom
                                  ? Qt::ToolButtonTextUnderIcon
                                  : Qt::ToolButtonTextBesideIcon);
  button_->setLayoutDirection(layout == TButtonLayout::blGlyphRight ? Qt::RightToLeft : Qt::LeftToRight);
}

void TSpeedButton::SetGroupIndex(std::int32_t index) {
  // Group 0 means an ordinary push button: it can't be checked and is forced up.
  group_index_ = std::max(index, 0);
  button_->setCheckable(group_index_ > 0);
  if (group_index_ == 0) SetDown(false);
}

void TSpeedButton::SetDown(bool down) {
  // Only grouped buttons can stay down. When the state is unchanged, the Qt checked state is
  // re-synced, since a checkable QToolButton toggles itself on click.
  if (group_index_ == 0) down = false;
  if (down == down_) {
    button_->setChecked(down_);
    return;
  }
  down_ = down;
  button_->setChecked(down);
  if (!down || Parent() == nullptr) return;
  // The others of its group come up.
  for (int i = 0; i < Parent()->ControlCount(); ++i) {
    auto* other = dynamic_cast<TSpeedButton*>(Parent()->Controls(i));
    if (other != nullptr && other != this && other->group_index_ == group_index_ && other->down_) {
      // Other buttons are raised by setting their fields directly, not by SetDown, so no further
      // group scan or event follows.
      other->down_ = false;
      other->button_->setChecked(false);
    }
  }
}

// The serial is read first because the group change and handlers may free the button. A down
// button in a group with AllowAllUp goes up; any other grouped click forces it down. The inherited
// Click runs only while the same object is still alive.
void TSpeedButton::Click() {
  const std::uint64_t serial = Serial();
  if (group_index_ > 0) {
    if (down_ && allow_all_up_) {
      SetDown(false);
    } else {
      down_ = false;  // so that SetDown brings the others up even when it was down already
      SetDown(true);
    }
  }
  if (StillAlive(this, serial)) TGraphicControl::Click();
}

namespace {

// Default caption, modal result and standard icon for a bit-button kind.
struct KindLook {
  const char* caption;
  TModalResult result;
  QStyle::StandardPixmap icon;
};

const KindLook& LookOf(TBitBtnKind kind) {
  static const KindLook looks[] = {
      {"", mrNone, QStyle::SP_CustomBase},
      {"OK", mrOk, QStyle::SP_DialogOkButton},
      {"Cancel", mrCancel, QStyle::SP_DialogCancelButton},
      {"&Help", mrNone, QStyle::SP_DialogHelpButton},
      {"&Yes", mrYes, QStyle::SP_DialogYesButton},
      {"&No", mrNo, QStyle::SP_DialogNoButton},
      {"&Close", mrNone, QStyle::SP_DialogCloseButton},
      {"Abort", mrAbort, QStyle::SP_DialogAbortButton},
      {"&Retry", mrRetry, QStyle::SP_DialogRetryButton},
      {"&Ignore", mrIgnore, QStyle::SP_DialogIgnoreButton},
      {"&All", mrAll, QStyle::SP_DialogYesToAllButton},
  };
  // The table is indexed by the kind's numeric value, so entry order must follow TBitBtnKind's
  // enumerators. In captions, "&" marks the mnemonic letter.
  return looks[static_cast<std::size_t>(kind)];
}

}  // namespace

TBitBtn::TBitBtn(TComponent* owner) : TButton(owner), glyph_(std::make_unique<TBitmap>()) {
  glyph_->SetOnChange([this](TObject*) { ShowGlyph(); });
}

TBitBtn::~TBitBtn() = default;

void TBitBtn::SetKind(TBitBtnKind kind) {
  // Switching to bkCustom only records the kind and keeps the caption, result and icon.
  if (kind == kind_) return;
  const KindLook& old = LookOf(kind_);
  const KindLook& look = LookOf(kind);
  kind_ = kind;
  if (kind == TBitBtnKind::bkCustom) return;
  // A caption the script gave stays; the caption of the old kind gives way.
  if (Caption().empty() || Caption() == old.caption) SetCaption(look.caption);
  SetModalResult(look.result);
  if (kind == TBitBtnKind::bkCancel) SetCancel(true);
  // Cancel makes the button the cancel button, and OK or Yes make it the default.
  if (kind == TBitBtnKind::bkOK || kind == TBitBtnKind::bkYes) SetDefault(true);
  ShowGlyph();
}

void TBitBtn::ShowGlyph() {
  QIcon icon = GlyphIcon(*glyph_, num_glyphs_);
  // A loaded glyph wins. Otherwise non-custom kinds get the style's standard icon, and a custom
  // kind without a glyph has no icon.
  if (icon.isNull() && kind_ != TBitBtnKind::bkCustom) icon = button_->style()->standardIcon(LookOf(kind_).icon);
  button_->setIcon(icon);
}

void TBitBtn::SetNumGlyphs(std::int32_t count) {
  num_glyphs_ = std::clamp(count, 1, 4);
  ShowGlyph();
}

void TBitBtn::SetLayout(TButtonLayout layout) {
  layout_ = layout;
  // Only glyph-right changes anything here, by mirroring the layout direction.
  button_->setLayoutDirection(layout == TButtonLayout::blGlyphRight ? Qt::RightToLeft : Qt::LeftToRight);
}

void TBitBtn::Click() {
  // A Close button closes its form first. Close may free the button, so the serial is checked
  // before the inherited Click runs.
  if (kind_ == TBitBtnKind::bkClose) {
    if (TForm* form = GetParentForm(this)) {
      const std::uint64_t serial = Serial();
      form->Close();
      if (!StillAlive(this, serial)) return;
    }
  }
  TButton::Click();
}

}  // namespace velmora::toolkit
