// Colours on the Qt palette, and canvas drawing checked pixel by pixel on bitmaps.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPalette>

#include <memory>

#include "tests/support/temp_dir.h"
#include "toolkit/gui/colors_qt.h"
#include "toolkit/gui/extctrls.h"
#include "toolkit/gui/graphics.h"
#include "toolkit/gui/qt_app.h"

namespace velmora::toolkit {
namespace {

class GraphicsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { EnsureGuiApplication(); }
};

TEST_F(GraphicsTest, ColoursAreBgrValuesAndSystemColoursComeFromThePalette) {
  struct Case {
    TColor color;
    QColor expected;
  };
  const QPalette palette = QApplication::palette();
  // TColor keeps red in the low byte and blue in the third: 0x00336699 is red 0x99, green 0x66,
  // blue 0x33.
  const Case cases[] = {
      {clRed, QColor(255, 0, 0)},
      {clBlue, QColor(0, 0, 255)},
      {0x00336699, QColor(0x99, 0x66, 0x33)},
      {static_cast<TColor>(0x80000005), palette.color(QPalette::Active, QPalette::Base)},        // clWindow
      {static_cast<TColor>(0x80000008), palette.color(QPalette::Active, QPalette::Text)},        // clWindowText
      {static_cast<TColor>(0x8000000F), palette.color(QPalette::Active, QPalette::Button)},      // clBtnFace
      {static_cast<TColor>(0x8000000D), palette.color(QPalette::Active, QPalette::Highlight)},   // clHighlight
      {static_cast<TColor>(0x80000011), palette.color(QPalette::Disabled, QPalette::Text)},      // clGrayText
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ColorToQColor(c.color), c.expected) << std::hex << c.color;
  }
  // clNone becomes a fully transparent colour, and clDefault a QColor that is not valid.
  EXPECT_EQ(ColorToQColor(clNone).alpha(), 0);
  EXPECT_FALSE(ColorToQColor(clDefault).isValid());
  // Back the other way: red 0x12, green 0x34, blue 0x56 pack as 0x563412.
  EXPECT_EQ(QColorToColor(QColor(0x12, 0x34, 0x56)), 0x563412);
  // ColorToRGB turns a system colour into the plain value of its palette colour.
  EXPECT_EQ(ColorToRGB(static_cast<TColor>(0x80000005)), QColorToColor(palette.color(QPalette::Base)));
}

// A white bitmap to draw on.
std::unique_ptr<TBitmap> Blank(std::int32_t width, std::int32_t height) {
  // The shapes test checks that a new bitmap reads white.
  auto bitmap = std::make_unique<TBitmap>();
  bitmap->SetSize(width, height);
  return bitmap;
}

TEST_F(GraphicsTest, ShapesCoverTheirCornersButNotTheFarEdge) {
  auto bitmap = Blank(12, 12);
  TCanvas& canvas = *bitmap->Canvas();
  EXPECT_EQ(canvas.Pixels(0, 0), clWhite);

  canvas.Brush()->SetColor(clRed);
  // FillRect {2,2,5,5} covers columns and rows 2 to 4: (4,4) is red, while (5,5) and (1,2) stay
  // white.
  canvas.FillRect({2, 2, 5, 5});
  EXPECT_EQ(canvas.Pixels(2, 2), clRed);
  EXPECT_EQ(canvas.Pixels(4, 4), clRed);
  EXPECT_EQ(canvas.Pixels(5, 5), clWhite);
  EXPECT_EQ(canvas.Pixels(1, 2), clWhite);

  // A rectangle: the pen's outline on X1..X2-1, the brush inside.
  canvas.Pen()->SetColor(clBlue);
  canvas.Brush()->SetColor(clLime);
  // Rectangle(6,6,11,11) outlines columns and rows 6 and 10 in blue and fills 7 to 9 with lime; 11
  // is left untouched.
  canvas.Rectangle(6, 6, 11, 11);
  EXPECT_EQ(canvas.Pixels(6, 6), clBlue);
  EXPECT_EQ(canvas.Pixels(10, 10), clBlue);
  EXPECT_EQ(canvas.Pixels(8, 8), clLime);
  EXPECT_EQ(canvas.Pixels(11, 11), clWhite);

  // Outside the bitmap there are no pixels.
  EXPECT_EQ(canvas.Pixels(50, 50), -1);
  // Row 11 is the last row of this 12-pixel-high bitmap; the bitmap's TransparentColor follows the
  // colour set in that bottom-left pixel.
  canvas.SetPixels(0, 11, clYellow);
  EXPECT_EQ(canvas.Pixels(0, 11), clYellow);
  EXPECT_EQ(bitmap->TransparentColor(), clYellow);
}

TEST_F(GraphicsTest, LinesPenModesAndFloodFills) {
  auto bitmap = Blank(10, 10);
  TCanvas& canvas = *bitmap->Canvas();
  canvas.MoveTo(0, 5);
  canvas.LineTo(10, 5);
  EXPECT_EQ(canvas.Pixels(4, 5), clBlack);
  // The pen ends on the line's end point, (10,5), which lies one column past the 10-pixel-wide
  // bitmap.
  EXPECT_EQ(canvas.PenPos(), (TPoint{10, 5}));

  // Drawing in xor mode twice leaves the picture as it was.
  canvas.Pen()->SetMode(TPenMode::pmXor);
  // White xor white gives black on the first pass; the second pass xors the black back to white.
  canvas.Pen()->SetColor(clWhite);
  canvas.MoveTo(0, 2);
  canvas.LineTo(9, 2);
  EXPECT_EQ(canvas.Pixels(3, 2), clBlack);
  canvas.MoveTo(0, 2);
  canvas.LineTo(9, 2);
  EXPECT_EQ(canvas.Pixels(3, 2), clWhite);
  canvas.Pen()->SetMode(TPenMode::pmCopy);

  // The black line splits the bitmap: a fill of the white surface stops at it.
  canvas.Brush()->SetColor(clGreen);
  // The fill starts at (1,1) and spreads over connected white pixels, including row 2 now white
  // again, down to the black row 5; (8,4) turns green, and (4,8) below the line stays white.
  canvas.FloodFill(1, 1, clWhite, TFillStyle::fsSurface);
  EXPECT_EQ(canvas.Pixels(8, 4), clGreen);
  EXPECT_EQ(canvas.Pixels(4, 5), clBlack);
  EXPECT_EQ(canvas.Pixels(4, 8), clWhite);
}

TEST_F(GraphicsTest, TextOutDrawsWithTheFontColourAndMovesThePen) {
  auto bitmap = Blank(80, 30);
  TCanvas& canvas = *bitmap->Canvas();
  // A clear brush leaves the background behind the text unpainted, so only the glyphs change
  // pixels.
  canvas.Brush()->SetStyle(TBrushStyle::bsClear);
  canvas.Font()->SetColor(clRed);
  canvas.TextOut(2, 2, "Hello");
  // Text is smoothed: its pixels are reds on the white, none of them another hue.
  int red = 0;
  for (int y = 0; y < 30; ++y) {
    for (int x = 0; x < 80; ++x) {
      const TColor pixel = canvas.Pixels(x, y);
      // Red is the low byte, green the next, blue the third.
      const int r = pixel & 0xFF, g = (pixel >> 8) & 0xFF, b = (pixel >> 16) & 0xFF;
      // Smoothing blends red into white, which lowers green and blue equally, so every pixel keeps
      // r >= g and g == b.
      EXPECT_TRUE(r >= g && g == b) << x << "," << y;
      red += r > 200 && g < 100 ? 1 : 0;
    }
  }
  EXPECT_GT(red, 5);
  // TextOut moves the pen right by the text's width and leaves its y where the text started.
  EXPECT_EQ(canvas.PenPos(), (TPoint{2 + canvas.TextWidth("Hello"), 2}));
  EXPECT_GT(canvas.TextHeight("Hello"), 5);
}

TEST_F(GraphicsTest, DrawingWithoutATargetIsAnErrorNotACrash) {
  TCanvas loose;
  // A canvas made on its own has nothing to draw on, so both drawing and reading pixels throw.
  EXPECT_THROW(loose.Rectangle(0, 0, 5, 5), EInvalidOperation);
  EXPECT_THROW(loose.Pixels(0, 0), EInvalidOperation);
  // A paint box draws only while it paints.
  TPaintBox box(nullptr);
  EXPECT_THROW(box.Canvas()->LineTo(3, 3), EInvalidOperation);
}

TEST_F(GraphicsTest, BitmapsSaveLoadCopyAndDrawOnEachOther) {
  testing::TempDir dir;
  auto bitmap = Blank(6, 4);
  bitmap->Canvas()->SetPixels(1, 1, clRed);
  bitmap->SaveToFile(dir.File("picture.png"));
  bitmap->SaveToFile(dir.File("picture.bmp"));

  for (const char* name : {"picture.png", "picture.bmp"}) {
    TPicture picture;
    picture.LoadFromFile(dir.File(name));
    EXPECT_EQ(picture.Width(), 6) << name;
    EXPECT_EQ(picture.Height(), 4) << name;
    EXPECT_EQ(picture.Bitmap()->Canvas()->Pixels(1, 1), clRed) << name;
  }

  testing::WriteBytes(dir.File("broken.png"), "not a picture");
  TBitmap broken;
  // broken.png exists but holds no image, and missing.png does not exist; both loads throw.
  EXPECT_THROW(broken.LoadFromFile(dir.File("broken.png")), EInvalidGraphic);
  EXPECT_THROW(broken.LoadFromFile(dir.File("missing.png")), EInvalidGraphic);
  // Both loads failed, so broken holds no picture and saving it throws too.
  EXPECT_THROW(broken.SaveToFile(dir.File("empty.png")), EInvalidGraphic);

  // Growing keeps the pixels; drawing one bitmap on another copies them.
  bitmap->SetWidth(8);
  EXPECT_EQ(bitmap->Canvas()->Pixels(1, 1), clRed);
  EXPECT_EQ(bitmap->Canvas()->Pixels(7, 3), clWhite);
  auto target = Blank(10, 10);
  // Drawn at (2,2), the source pixel (1,1) lands on (3,3).
  target->Canvas()->Draw(2, 2, bitmap.get());
  EXPECT_EQ(target->Canvas()->Pixels(3, 3), clRed);
  TBitmap copy;
  // Assign copies the size and the pixels.
  copy.Assign(bitmap.get());
  EXPECT_EQ(copy.Width(), 8);
  EXPECT_EQ(copy.Canvas()->Pixels(1, 1), clRed);
}

TEST_F(GraphicsTest, AnImageCanvasDrawsOnItsPictureMadeToTheImagesSize) {
  TImage image(nullptr);
  image.SetBounds(0, 0, 40, 30);
  // ImageCanvas draws on a picture sized to the image's 40 x 30 bounds, so (39,29) is its last
  // pixel.
  image.ImageCanvas()->Brush()->SetColor(clNavy);
  image.ImageCanvas()->FillRect({0, 0, 40, 30});
  EXPECT_EQ(image.Picture()->Width(), 40);
  EXPECT_EQ(image.Picture()->Bitmap()->Canvas()->Pixels(39, 29), clNavy);
}

}  // namespace
}  // namespace velmora::toolkit
