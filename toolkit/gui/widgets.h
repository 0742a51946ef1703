// Qt widgets the controls show as (internal to toolkit/gui): a widget that paints through
// its control, and text conversions.
#pragma once

#include <QPainter>
#include <QString>
#include <QWidget>

#include <concepts>
#include <string>
#include <string_view>
#include <utility>

#include "toolkit/gui/controls.h"
#include "toolkit/gui/qt_app.h"

namespace velmora::toolkit::gui {

inline QString Q(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }
inline std::string S(const QString& text) { return text.toStdString(); }

// A slot that runs while its widget's event is still being delivered: a handler that frees
// the control leaves the widget to be deleted after the delivery.
template <class F>
auto Guarded(F slot) {
  return [slot](auto&&... args) -> void
           requires std::invocable<const F&, decltype(args)...>
  {
    DispatchGuard guard;
    slot(std::forward<decltype(args)>(args)...);
  };
}

// Paints by asking its control (paint boxes, shapes, images, panels, a form's client area).
template <class Base = QWidget>
class PaintedWidget : public Base {
 public:
  using Base::Base;

 protected:
  void paintEvent(QPaintEvent* event) override {
    Base::paintEvent(event);
    if (TControl* control = TControl::FromWidget(this)) {
      QPainter painter(this);
      control->PaintControl(painter);
    }
  }
};

}  // namespace velmora::toolkit::gui
