#pragma once
// The program's icon, as every window of it shows it (QApplication's window
// icon). The window system is handed the picture at 16, 32, 64 and 128
// pixels; those four are drawn from the icon's SVG on a thread begun when the
// icon is made, and the first window shown takes them from there (waiting if
// they are not done yet). Any other size is drawn from the SVG when asked.
#include <QIcon>
#include <QList>
#include <QSize>

QIcon ProgramIcon();
// The sizes ProgramIcon hands the window system.
QList<QSize> ProgramIconSizes();
