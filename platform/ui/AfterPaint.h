#pragma once
// Work that can wait until a window has been painted: a show's window is on
// the screen first, its slower follow-up (reading every file it names) after.
#include <functional>

class QWidget;

namespace plat {

// Runs `then` on the user-interface thread once `widget` has been painted,
// after that paint. A widget that is not shown when the event loop next runs
// is not waited for, nor one still unpainted `longestWaitMs` after that (its
// window minimised or covered). Nothing runs if `widget` goes first.
// User-interface thread only.
void CallAfterPaint(QWidget* widget, std::function<void()> then, int longestWaitMs = 1000);

}  // namespace plat
