#pragma once
// Carries out a command the console accepted: finds the cue list and the
// cue it names, acts on documents, effects, the engine, the time-code clock
// and the main window, and answers with one line ("OK" or what failed).
// Commands that the menus also offer are posted (or sent) to the same
// handlers as the menu items, so they behave as if chosen there.
//
// Failure texts; the first failing check decides: the desktop for editing
// commands, then the cue list, then the cue. A cue named that does not
// exist acts on nothing ("Cue not found."), never on another cue.
//
// User-interface thread only; runs inside the console's Enter.
#include <string>

class CCommandParser;
class CMainFrame;

namespace cmdtext {
constexpr const char* kOK = "OK";
constexpr const char* kCueNotFound = "Cue not found.";
constexpr const char* kListNotFound = "Cue list not found.";
constexpr const char* kEditDesktopOnly = "Can only complete in EDIT Desktop.";
constexpr const char* kTitleNotFound = "Title not found.";
constexpr const char* kFileNotFound = "File not found.";
}  // namespace cmdtext

// Main-window commands the console posts that the menus also carry.
constexpr unsigned ID_HELP_FINDER = 0xE143;
constexpr unsigned ID_VIEW_TIMECODE_BAR = 32852;

class CCommandExecutor {
public:
    explicit CCommandExecutor(CMainFrame& frame) : frame_(frame) {}
    // The result text of the command the parse holds.
    std::string Execute(const CCommandParser& parsed);

private:
    CMainFrame& frame_;
};
