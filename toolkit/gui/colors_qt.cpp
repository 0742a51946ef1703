/*
 * Converts TColor values to QColor and back. A value whose top byte is exactly 0x80 is a system
 * colour: its low byte indexes kRoles, and the group and role found there are read from a palette,
 * by default the running application's. Any other value is read as red in the low byte, then green
 * and blue. ColorToRGB runs both directions to replace a system colour with its present plain
 * value.
 */
#include "toolkit/gui/colors_qt.h"

#include <QGuiApplication>

namespace velmora::toolkit {

namespace {

// One entry per classic system colour index, naming the palette group and colour role to read.
struct SystemRole {
  QPalette::ColorGroup group;
  QPalette::ColorRole role;
};

// By classic index: clScrollBar 0, clBackground 1 ... clInfoBk 24, clHotLight 26,
// clGradientActiveCaption 27, clGradientInactiveCaption 28, clMenuHighlight 29, clMenuBar 30.
constexpr SystemRole kRoles[] = {
    {QPalette::Active, QPalette::Mid},              // clScrollBar
    {QPalette::Active, QPalette::Window},           // clBackground
    {QPalette::Active, QPalette::Highlight},        // clActiveCaption
    {QPalette::Inactive, QPalette::Window},         // clInactiveCaption
    {QPalette::Active, QPalette::Window},           // clMenu
    {QPalette::Active, QPalette::Base},             // clWindow
    {QPalette::Active, QPalette::Shadow},           // clWindowFrame
    {QPalette::Active, QPalette::WindowText},       // clMenuText
    {QPalette::Active, QPalette::Text},             // clWindowText
    {QPalette::Active, QPalette::HighlightedText},  // clCaptionText
    {QPalette::Active, QPalette::Window},           // clActiveBorder
    {QPalette::Inactive, QPalette::Window},         // clInactiveBorder
    {QPalette::Active, QPalette::Dark},             // clAppWorkSpace
    {QPalette::Active, QPalette::Highlight},        // clHighlight
    {QPalette::Active, QPalette::HighlightedText},  // clHighlightText
    {QPalette::Active, QPalette::Button},           // clBtnFace
    {QPalette::Active, QPalette::Dark},             // clBtnShadow
    {QPalette::Disabled, QPalette::Text},           // clGrayText
    {QPalette::Active, QPalette::ButtonText},       // clBtnText
    {QPalette::Inactive, QPalette::WindowText},     // clInactiveCaptionText
    {QPalette::Active, QPalette::Light},            // clBtnHighlight
    {QPalette::Active, QPalette::Shadow},           // cl3DDkShadow
    {QPalette::Active, QPalette::Midlight},         // cl3DLight
    {QPalette::Active, QPalette::ToolTipText},      // clInfoText
    {QPalette::Active, QPalette::ToolTipBase},      // clInfoBk
    {QPalette::Active, QPalette::Window},           // 25: unused index
    {QPalette::Active, QPalette::Link},             // clHotLight
    {QPalette::Active, QPalette::Highlight},        // clGradientActiveCaption
    {QPalette::Inactive, QPalette::Window},         // clGradientInactiveCaption
    {QPalette::Active, QPalette::Highlight},        // clMenuHighlight
    {QPalette::Active, QPalette::Window},           // clMenuBar
};

// Asks the application palette only when a QGuiApplication instance exists; before that, a palette
// generated from light grey is used.
QPalette CurrentPalette() {
  return QGuiApplication::instance() != nullptr ? QGuiApplication::palette() : QPalette(Qt::lightGray);
}

}  // namespace

bool SystemColorRole(int index, QPalette::ColorGroup& group, QPalette::ColorRole& role) {
  // kRoles has 31 entries, so 0 to 30 are accepted and anything else returns false without
  // touching group or role.
  if (index < 0 || index >= static_cast<int>(std::size(kRoles))) return false;
  group = kRoles[index].group;
  role = kRoles[index].role;
  return true;
}

// Reads the current palette on each call, so system colours follow palette changes.
QColor ColorToQColor(TColor color) { return ColorToQColor(color, CurrentPalette()); }

QColor ColorToQColor(TColor color, const QPalette& palette) {
  // The two special values are settled before any bit decoding, so they never reach the
  // system-colour or RGB branches.
  if (color == clNone) return QColor(0, 0, 0, 0);
  if (color == clDefault) return QColor();
  const auto bits = static_cast<std::uint32_t>(color);
  // For example, 0x8000000F gives index 15, the active Button colour. A value with any other top
  // byte falls through to plain decoding, which ignores that byte.
  if ((bits & 0xFF000000u) == 0x80000000u) {
    QPalette::ColorGroup group;
    QPalette::ColorRole role;
    // Indexes 31 to 255 have no role and come out black.
    if (!SystemColorRole(static_cast<int>(bits & 0xFFu), group, role)) return QColor(Qt::black);
    return palette.color(group, role);
  }
  // 0x00FF8000 gives red 0x00, green 0x80 and blue 0xFF.
  return QColor(static_cast<int>(bits & 0xFFu), static_cast<int>((bits >> 8) & 0xFFu),
                static_cast<int>((bits >> 16) & 0xFFu));
}

// The inverse of the plain layout; alpha is ignored, so a transparent QColor comes back opaque.
TColor QColorToColor(const QColor& color) {
  return static_cast<TColor>(static_cast<std::uint32_t>(color.red()) |
                             static_cast<std::uint32_t>(color.green()) << 8 |
                             static_cast<std::uint32_t>(color.blue()) << 16);
}

// Plain values, including clNone and clDefault unless their top byte is 0x80, are returned
// unchanged.
TColor ColorToRGB(TColor color) {
  if ((static_cast<std::uint32_t>(color) & 0xFF000000u) == 0x80000000u) return QColorToColor(ColorToQColor(color));
  return color;
}

}  // namespace velmora::toolkit
