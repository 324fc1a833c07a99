#pragma once
// Every message box of the engine goes through one function, so the program
// can show it in its toolkit and tests can answer it without a screen.
#include <functional>
#include <string>

#include "platform/core/Types.h"

namespace plat {

// Button sets and icons, combinable as in the stored settings.
constexpr UINT MB_OK = 0x0000;
constexpr UINT MB_OKCANCEL = 0x0001;
constexpr UINT MB_YESNOCANCEL = 0x0003;
constexpr UINT MB_YESNO = 0x0004;
constexpr UINT MB_ICONSTOP = 0x0010;
constexpr UINT MB_ICONQUESTION = 0x0020;
constexpr UINT MB_ICONEXCLAMATION = 0x0030;
constexpr UINT MB_ICONINFORMATION = 0x0040;

// Answers.
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

using MessageBoxHandler = std::function<int(const std::string& text, const std::string& caption, UINT type)>;

// Shows the message through the installed handler. Without one the text goes
// to standard error and the default answer (OK, or Yes for a question) is given.
int MessageBox(const std::string& text, const std::string& caption = "KIV", UINT type = MB_OK);
// Installs the handler; an empty one restores the default. Returns the previous one.
MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler);

// How many message boxes were asked for so far: a caller that reports a
// failure of something that reports its own failures says nothing twice.
int MessageBoxesShown();

// An error met while a show runs (a file gone at GO): never a box that takes
// the keyboard from the next GO. The text goes to the log and to the
// installed handler, which shows it without waiting for an answer. Any
// thread; the handler is called on the caller's thread.
using NoticeHandler = std::function<void(const std::string& text)>;
void ShowNotice(const std::string& text);
NoticeHandler SetNoticeHandler(NoticeHandler handler);

}  // namespace plat
