#pragma once
// Runs the window messages of platform/core inside Qt's event loop and feeds
// the application-wide keyboard and mouse hooks. User-interface thread only,
// after the QApplication exists.
#include <functional>

class QObject;
class QMouseEvent;

namespace plat {

// A post from any thread wakes Qt at once (no polling); due window timers run
// from a QTimer; every keystroke goes through RunKeyboardHooks before any
// widget or shortcut sees it, except a printable key typed without Ctrl, Alt
// or Meta into an editable text field (and its release), which is the
// field's alone. Calling it twice does nothing more.
void AttachMessageLoopToQt();
// Undoes it (tests, shutdown): the loop's waker is removed.
void DetachMessageLoopFromQt();

// Mouse hooks see every button press and release of the program before its
// widget; a hook returns true to swallow the event.
using MouseHookProc = std::function<bool(QObject* receiver, QMouseEvent* event)>;
int InstallMouseHook(MouseHookProc proc);  // returns a non-zero id
bool RemoveMouseHook(int id);

}  // namespace plat
