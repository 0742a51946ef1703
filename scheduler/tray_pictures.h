// The pictures Veltimer draws for itself: the tray's three states and the small icons of
// its menus, editors and selector tree. Drawn in code so the program needs no files.
#pragma once

#include <QIcon>

#include "scheduler/triggers.h"

namespace velmora::scheduler {

// A clock face: blue when idle (imgBLue), red while starting an entry (imgRed), grey with
// a pause sign while suspended (imgSuspended).
QIcon TrayIcon(TrayPicture picture);

enum class ToolPicture { Add, Delete, Edit, Run, Script, Clock, Start, Stop, FileWatch, NewDay };
QIcon ToolIcon(ToolPicture picture);

}  // namespace velmora::scheduler
