#pragma once
// The menu bars of the program, one table per kind of window: the main
// window with no document window active, the cue list window, the effects
// list window, and a cue list's array, GO, notes and cue status windows.
// The main window shows the bar of the active document
// window's kind; every command goes along the active window's route, so an
// item's handler may live in the view, the document, the frame, the main
// window or the application.
//
// To add a window kind, add it to FrameKind, give MenuTable a table for it and teach FrameKindOf its frame
// class. To add an item to every kind (a File or Window command), add it
// to the shared piece the tables are made of.
#include <string>
#include <vector>

#include "platform/ui/Menu.h"

namespace plat {
class MDIChildWnd;
}

// Main-window commands that have no home in a lower layer.
constexpr plat::UINT ID_ACTIVATE_EFFECTS = 32888;
constexpr plat::UINT ID_ACTIVATE_CUES = 32892;
constexpr plat::UINT ID_ACTIVATE_ARRAY = 32898;
constexpr plat::UINT ID_ACTIVATE_GO = 32893;
constexpr plat::UINT ID_ACTIVATE_NOTES = 32894;
constexpr plat::UINT ID_NEW_CUE_STATUS = 32800;
// The View menu's list of the active cue list's cue status windows, one id
// per window, the first on the list's "None" placeholder.
constexpr plat::UINT ID_CUE_STATUS_WINDOW_FIRST = 32784;
constexpr plat::UINT ID_CUE_STATUS_WINDOW_LAST = 32799;
constexpr plat::UINT ID_NEXT_VIEW = 33133;

enum class FrameKind { Main, Cues, Effects, Array, GoButton, Notes, CueStatus };
constexpr FrameKind kFrameKinds[] = {FrameKind::Main,     FrameKind::Cues,  FrameKind::Effects,
                                     FrameKind::Array,    FrameKind::GoButton, FrameKind::Notes,
                                     FrameKind::CueStatus};

// The whole menu bar of a kind: each item is one menu of the bar.
const std::vector<plat::MenuItem>& MenuTable(FrameKind kind);
// The kind of a document window; Main for none.
FrameKind FrameKindOf(const plat::MDIChildWnd* child);
// A named menu of a kind's bar ("&Insert"), or a named submenu of one, for
// the tool-bar buttons that drop it down; null when the kind has no such menu.
const plat::MenuItem* FindMenu(FrameKind kind, const std::string& text);
// A kind's name for tests and pictures: "Main", "Cues", "Effects", "Array",
// "GO", "Notes", "Cue Status".
const char* FrameKindName(FrameKind kind);
