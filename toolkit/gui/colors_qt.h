// TColor values on Qt: plain colours are $00BBGGRR; the system colours ($80000000 plus
// the classic index) come from the application's palette, so scripts that ask for
// clBtnFace or clWindow get the desktop's own colours.
#pragma once

#include <QColor>
#include <QPalette>

#include "toolkit/core/colors.h"

namespace velmora::toolkit {

// clNone gives a transparent colour; clDefault an invalid one (the widget keeps its own).
QColor ColorToQColor(TColor color);
QColor ColorToQColor(TColor color, const QPalette& palette);
// The plain $00BBGGRR value of a colour (alpha dropped).
TColor QColorToColor(const QColor& color);
// A colour with system colours resolved to their plain value.
TColor ColorToRGB(TColor color);

// The palette group and role behind a system colour index (0 to 30); false for indexes
// this platform has no role for (they fall back to a fixed colour).
bool SystemColorRole(int index, QPalette::ColorGroup& group, QPalette::ColorRole& role);

}  // namespace velmora::toolkit
