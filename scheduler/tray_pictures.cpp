/*
 * Draws every icon at run time with QPainter on a transparent 64-pixel pixmap, so no image files
 * are needed. TrayIcon chooses a face colour by state and draws the clock, replacing the hands
 * with a white pause sign when suspended. ToolIcon draws one shape per ToolPicture and reuses the
 * clock drawing in the normal colour for the Clock picture.
 */
#include "scheduler/tray_pictures.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace velmora::scheduler {

namespace {

// Only the canvas and the clock circle follow this value; every other shape uses fixed coordinates
// laid out for 64 pixels.
constexpr int kSize = 64;

QColor FaceColor(TrayPicture picture) {
  switch (picture) {
    case TrayPicture::Running:
      return QColor(0xd0, 0x30, 0x30);
    case TrayPicture::Suspended:
      return QColor(0x80, 0x80, 0x80);
    case TrayPicture::Normal:
      break;
  }
  // Normal leaves the switch and gets this blue; any value outside the listed cases gets it too.
  return QColor(0x25, 0x6f, 0xd0);
}

void DrawClock(QPainter& painter, const QColor& face, bool hands) {
  painter.setPen(QPen(face.darker(150), 4));
  painter.setBrush(face);
  // The circle spans 4 to 60; with the pen 4 wide, its outer edge reaches 2 to 62 and stays on the
  // canvas.
  painter.drawEllipse(QRectF(4, 4, kSize - 8, kSize - 8));
  if (!hands) return;
  painter.setPen(QPen(Qt::white, 6, Qt::SolidLine, Qt::RoundCap));
  // Both hands start at the centre, 32 by 32: one points straight up to y 14, the other down and
  // right to 45 by 40.
  painter.drawLine(QPointF(32, 32), QPointF(32, 14));
  painter.drawLine(QPointF(32, 32), QPointF(45, 40));
}

QPixmap Canvas() {
  QPixmap pixmap(kSize, kSize);
  // Filled first so that everything outside the drawn shapes is transparent.
  pixmap.fill(Qt::transparent);
  return pixmap;
}

}  // namespace

QIcon TrayIcon(TrayPicture picture) {
  QPixmap pixmap = Canvas();
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  const bool suspended = picture == TrayPicture::Suspended;
  DrawClock(painter, FaceColor(picture), !suspended);
  // The bars are 8 wide and 28 tall at x 21 to 29 and 35 to 43 and y 18 to 46, so the pause sign
  // sits centred on 32 by 32.
  if (suspended) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    painter.drawRoundedRect(QRectF(21, 18, 8, 28), 2, 2);
    painter.drawRoundedRect(QRectF(35, 18, 8, 28), 2, 2);
  }
  return QIcon(pixmap);
}

QIcon ToolIcon(ToolPicture picture) {
  QPixmap pixmap = Canvas();
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  // Used only by the FileWatch picture, for the magnifier.
  const QPen thick(QColor(0x30, 0x30, 0x30), 8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  switch (picture) {
    case ToolPicture::Add:
      painter.setPen(QPen(QColor(0x2e, 0x8b, 0x3e), 10, Qt::SolidLine, Qt::RoundCap));
      painter.drawLine(32, 12, 32, 52);
      painter.drawLine(12, 32, 52, 32);
      break;
    case ToolPicture::Delete:
      painter.setPen(QPen(QColor(0xc0, 0x30, 0x30), 10, Qt::SolidLine, Qt::RoundCap));
      painter.drawLine(16, 16, 48, 48);
      painter.drawLine(48, 16, 16, 48);
      break;
    case ToolPicture::Edit: {
      painter.setPen(Qt::NoPen);
      painter.setBrush(QColor(0xe0, 0xa0, 0x20));
      QPainterPath pencil;
      pencil.moveTo(12, 52);
      pencil.lineTo(16, 38);
      pencil.lineTo(42, 12);
      pencil.lineTo(52, 22);
      pencil.lineTo(26, 48);
      pencil.closeSubpath();
      painter.drawPath(pencil);
      break;
    }
    case ToolPicture::Run:
    // Run and Start draw the same green triangle.
    case ToolPicture::Start: {
      painter.setPen(Qt::NoPen);
      painter.setBrush(QColor(0x2e, 0x8b, 0x3e));
      const QPointF triangle[] = {{18, 12}, {52, 32}, {18, 52}};
      painter.drawPolygon(triangle, 3);
      break;
    }
    case ToolPicture::Stop:
      painter.setPen(Qt::NoPen);
      painter.setBrush(QColor(0xc0, 0x30, 0x30));
      painter.drawRoundedRect(QRectF(14, 14, 36, 36), 4, 4);
      break;
    case ToolPicture::Script:
      painter.setPen(QPen(QColor(0x40, 0x40, 0x40), 3));
      painter.setBrush(Qt::white);
      painter.drawRect(QRectF(12, 6, 40, 52));
      painter.setPen(QPen(QColor(0x25, 0x6f, 0xd0), 4));
      // Draws four lines of text, at y 18, 27, 36 and 45.
      for (int y = 18; y <= 46; y += 9) painter.drawLine(20, y, 44, y);
      break;
    case ToolPicture::Clock:
      DrawClock(painter, FaceColor(TrayPicture::Normal), true);
      break;
    case ToolPicture::FileWatch:
      painter.setPen(QPen(QColor(0x40, 0x40, 0x40), 3));
      painter.setBrush(Qt::white);
      painter.drawRect(QRectF(8, 6, 36, 48));
      painter.setPen(thick);
      painter.setBrush(Qt::NoBrush);
      // The lens is centred at 39 by 39 with radius 11, and the handle runs out from its lower
      // right to 58 by 58.
      painter.drawEllipse(QRectF(28, 28, 22, 22));
      painter.drawLine(47, 47, 58, 58);
      break;
    case ToolPicture::NewDay:
      painter.setPen(Qt::NoPen);
      painter.setBrush(QColor(0xf0, 0xb0, 0x20));
      painter.drawEllipse(QRectF(16, 16, 32, 32));
      painter.setPen(QPen(QColor(0xf0, 0xb0, 0x20), 5, Qt::SolidLine, Qt::RoundCap));
      // Eight rays, 45 degrees apart, each running from 22 to 29 pixels from the centre, beyond
      // the sun disc of radius 16; save and restore drop each ray's rotation before the next.
      for (int i = 0; i < 8; ++i) {
        painter.save();
        painter.translate(32, 32);
        painter.rotate(i * 45);
        painter.drawLine(0, 22, 0, 29);
        painter.restore();
      }
      break;
  }
  return QIcon(pixmap);
}

}  // namespace velmora::scheduler
