/*
 * Builds the menu bars as static data, one table for each FrameKind, and looks menus up in them.
 * Small helpers make commands, separators and popups as MenuItem values; shared pieces such as
 * FileMenu, ActivateItems and WindowMenu are built from these, and the table functions join the
 * pieces in bar order. MenuTable builds the tables on its first call and hands out references to
 * them. FrameKindOf turns a child window into the kind to ask for, and FindMenu searches a kind's
 * table by text. Some items are placeholders that hold the first id of a range until the menu
 * opens.
 */
#include "app/MenuTables.h"

#include "app/CommandExecutor.h"
#include "app/MainFrame.h"
#include "lists/ArrayFrm.h"
#include "lists/ArrayView.h"
#include "lists/CueStatusView.h"
#include "lists/GoButtonView.h"
#include "lists/NotesView.h"
#include "lists/CuesDoc.h"
#include "lists/CuesFrm.h"
#include "lists/CuesView.h"
#include "lists/EffectsFrm.h"
#include "lists/EffectsView.h"
#include "platform/ui/CmdTarget.h"

namespace {

using plat::MenuItem;
using Items = std::vector<MenuItem>;

// A command has an empty child list, which is how FindPopup tells it from a popup. In the text, &
// marks the mnemonic letter and a tab sets off the key shown at the right. That key is display
// text here: nothing in these tables binds it.
MenuItem Cmd(plat::UINT id, const char* text) {
    return MenuItem{id, text, {}};
}
// An empty item has neither text nor children. SmallWindowTable also takes this value to mean that
// the window has no menu of its own.
MenuItem Separator() {
    return MenuItem{};
}
// A popup sends no command, so its id is 0 and its text is what identifies it to FindMenu. Give it
// at least one child, a placeholder if need be, because FindPopup passes over items whose child
// list is empty.
MenuItem Popup(const char* text, Items items) {
    return MenuItem{0, text, std::move(items)};
}

// File: a document window adds Close, Save and Save As.
MenuItem FileMenu(bool document, bool print = true) {
    Items items{Cmd(plat::ID_FILE_NEW, "&New...\tCtrl+N"), Cmd(plat::ID_FILE_OPEN, "&Open...\tCtrl+O")};
    // The main window passes false: with no document there is nothing to close or save, so its
    // menu goes from Open straight to Save All.
    if (document) {
        items.push_back(Cmd(plat::ID_FILE_CLOSE, "&Close"));
        items.push_back(Cmd(plat::ID_FILE_SAVE, "&Save\tCtrl+S"));
        items.push_back(Cmd(plat::ID_FILE_SAVE_AS, "Save &As..."));
    }
    items.push_back(Cmd(ID_FILE_SAVE_ALL, "Save Al&l"));
    items.push_back(Separator());
    items.push_back(Cmd(ID_FILE_NEW_WORKSPACE, "Ne&w Workspace..."));
    items.push_back(Cmd(ID_FILE_OPEN_WORKSPACE, "Open &Workspace..."));
    items.push_back(Cmd(ID_FILE_SAVE_WORKSPACE, "Sa&ve Workspace"));
    items.push_back(Cmd(ID_FILE_SAVE_WORKSPACE_AS, "Save Wor&kspace As..."));
    items.push_back(Cmd(ID_FILE_CLOSE_WORKSPACE, "Close Wor&kspace"));
    items.push_back(Cmd(ID_WORKSPACE_PROPERTIES, "Workspace Proper&ties..."));
    items.push_back(Separator());
    // Without print, the Print and Print Preview items drop out but Print Setup stays, so the
    // separators on both sides still have something between them.
    if (print) {
        items.push_back(Cmd(plat::ID_FILE_PRINT, "&Print...\tCtrl+P"));
        items.push_back(Cmd(plat::ID_FILE_PRINT_PREVIEW, "Print Pre&view"));
    }
    items.push_back(Cmd(plat::ID_FILE_PRINT_SETUP, "P&rint Setup..."));
    items.push_back(Separator());
    // Recent files and recent workspaces have one item each, between separators, which keeps the
    // two groups apart from each other and from Exit.
    items.push_back(Cmd(plat::ID_FILE_MRU_FIRST, "Recent File"));
    items.push_back(Separator());
    items.push_back(Cmd(ID_RECENT_WORKSPACE_FIRST, "Recent Workspace"));
    items.push_back(Separator());
    items.push_back(Cmd(plat::ID_APP_EXIT, "E&xit"));
    return Popup("&File", std::move(items));
}

// The windows the View menu activates.
Items ActivateItems() {
    // Returned by value, so each caller may move the items into its own View menu. All seven bars
    // use this list, so an item added here shows in every kind of window. The Cue Status
    // placeholder has id 32784 and the range ends at 32799, which leaves room for 16 windows;
    // 32800 is already taken by New Cue Status.
    return {Cmd(ID_ACTIVATE_CUES, "&Cues\tAlt+0"),     Cmd(ID_ACTIVATE_GO, "&Go Button\tAlt+1"),
            Cmd(ID_ACTIVATE_NOTES, "&Notes\tAlt+2"),   Cmd(ID_ACTIVATE_ARRAY, "Array\tAlt+3"),
            Cmd(ID_ACTIVATE_EFFECTS, "&Effects"),       Separator(),
            Cmd(ID_NEW_CUE_STATUS, "&New Cue Status"),
            Popup("C&ue Status", {Cmd(ID_CUE_STATUS_WINDOW_FIRST, "None")}), Separator(),
            Cmd(ID_VIEW_TIMECODE_BAR, "&Time Code"),
            Cmd(ID_VIEW_TOOLBOX, "Effects Tool Bo&x\tShift+F7")};
}

// Which of a cue list's two main windows show. The array window's menu bar
// opens its "&Array" menu with Alt+A, so there View Array has no key.
Items ListWindowItems(bool arrayKey) {
    // The list ends with a separator so that the caller can append ActivateItems directly. The
    // arrayKey flag changes the text alone; the command id is the same in both bars.
    return {Cmd(ID_VIEW_LIST, "&List\tAlt+L"),
            Cmd(ID_VIEW_ARRAY, arrayKey ? "&Array\tAlt+A" : "&Array"),
            Cmd(ID_VIEW_BOTH, "&Both\tAlt+B"), Separator()};
}

// The open effects lists, in place of the placeholder while the menu opens.
MenuItem FromEffectsLists(const char* text, plat::UINT first) {
    // The placeholder has the first id of the caller's range. The caller chooses that range, so
    // the same effects lists can serve for inserting or for replacing.
    return Popup(text, {Cmd(first, "None")});
}

// Insert: the device cues; a cue list also takes effects from the open
// effects lists. Plug-in effect types follow the last item while the menu
// opens.
MenuItem InsertMenu(bool cues) {
    Items items;
    // The cue list bar passes true and the effects list bar false. In the effects bar the menu
    // therefore starts with Wave File, with no separator above it.
    if (cues) {
        items.push_back(FromEffectsLists("From Effects &List", CCuesView::ID_INSERT_FROM_LIST_FIRST));
        items.push_back(Separator());
    }
    // Both bars send the same effects_cmd ids. What an insert does depends on the active window,
    // since the command goes along its route.
    Items devices{Cmd(effects_cmd::ID_INSERT_WAVE, "&Wave File..."),
                  Cmd(effects_cmd::ID_INSERT_MIDI_SEQUENCE, "MIDI &Sequence..."),
                  Cmd(effects_cmd::ID_INSERT_CD, "C&D Track..."),
                  Cmd(effects_cmd::ID_INSERT_MIDI_COMMAND, "MIDI &Command..."),
                  Cmd(effects_cmd::ID_INSERT_MSC, "MIDI Show C&ontrol..."),
                  Cmd(effects_cmd::ID_INSERT_MCI, "MC&I Command...")};
    // The loop variable is a non-const reference so that std::move can take the texts; the emptied
    // devices list is dropped on return.
    for (MenuItem& item : devices) items.push_back(std::move(item));
    return Popup("&Insert", std::move(items));
}

// Shared by all seven bars, so Panic and Locate Files can be reached whichever window is active.
MenuItem ShowMenu() {
    return Popup("&Show", {Cmd(ID_PANIC, "&Panic\tEsc"), Separator(),
                           Cmd(ID_LOCATE_FILES, "&Locate Files...")});
}

// Returns the bare items instead of a finished popup, because CuesTable adds two commands of its
// own before it wraps them. The other tables wrap the list as it is.
Items TimeCodeItems() {
    return {Cmd(ID_TIMECODE_PLAY, "&Play"), Cmd(ID_TIMECODE_STOP, "&Stop"),
            Cmd(ID_TIMECODE_SET, "S&et..."), Separator(),
            Popup("&Input Device", {Cmd(ID_TIMECODE_INPUT_FIRST, "None")}),
            Popup("&Output Device", {Cmd(ID_TIMECODE_OUTPUT_FIRST, "None")})};
}

// The main, cue list and effects list bars have this menu; the array bar and the small windows'
// bars leave it out, as they do Tools.
MenuItem HelpMenu() {
    return Popup("&Help", {Cmd(ID_HOME_PAGE, "Lumbrik &Home Page..."),
                           Cmd(ID_UPDATE_WEB_PAGE, "&Update Web Page..."), Separator(),
                           Cmd(plat::ID_APP_ABOUT, "&About KIV...")});
}

// Tools: the external tools take the first item's place as the menu opens
// ("Tool1", disabled, while there are none).
MenuItem ToolsMenu() {
    // The Plug-Ins popup also holds a placeholder, so its child list is not empty and FindMenu can
    // find it by its text.
    return Popup("&Tools", {Cmd(ID_TOOL_FIRST, "Tool1"), Separator(),
                            Popup("&Plug-Ins", {Cmd(ID_PLUGIN_WINDOW_FIRST, "No Plug-Ins")}),
                            Separator(),
                            Cmd(ID_CUSTOMIZE, "&Customize..."), Cmd(ID_OPTIONS, "&Options...")});
}

// All seven bars end with this menu or, where there is one, with Help after it.
MenuItem WindowMenu() {
    return Popup("&Window", {Cmd(ID_NEXT_VIEW, "&Next View\tF6"), Separator(),
                             Cmd(ID_SWITCH_DESKTOP, "Switch &Desktop\tCtrl+F8"),
                             Cmd(ID_LOCK_VIEWS, "&Lock Views"),
                             Cmd(ID_ENABLE_TRIGGERS, "&Enable Triggers"),
                             Cmd(ID_VIEW_COMMAND_INTERFACE, "Command &Interface"),
                             Cmd(ID_CHANGE_DESKTOP_PASSWORD, "Edit Desktop &Password...")});
}

// The order inside the braces is the order on the bar, left to right. There is no Edit or Insert
// menu, since these act on a document window and none is active for this kind.
Items MainTable() {
    Items view = ActivateItems();
    return {FileMenu(false), Popup("&View", std::move(view)), ShowMenu(),
            Popup("&Time Code", TimeCodeItems()), ToolsMenu(), WindowMenu(), HelpMenu()};
}

Items CuesTable() {
    // The View menu is put together from three parts: this window's own bars and columns, the
    // choice between list and array, and the windows to activate. The first two parts end with
    // their own separator and the last has none, so no separator is doubled or left at the end.
    Items view{Cmd(ID_CUES_TOOLBAR, "Cues &Toolbar"),
               Cmd(ID_GO_TOOLBAR, "&Go Toolbar"),
               Cmd(ID_CUES_STATUS_BAR, "Cues &Status Bar"),
               Separator(),
               Cmd(ID_CUES_STATUS_COLUMN, "Status Co&lumn"),
               Cmd(ID_CUES_TYPE_COLUMN, "T&ype Column"),
               Cmd(ID_CUES_TIMECODE_COLUMN, "Time C&ode Column"),
               Popup("Status &Format", {Cmd(ID_STATUS_ELAPSED, "Time &Elapsed"),
                                        Cmd(ID_STATUS_REMAINING, "&Time Remaining"),
                                        Cmd(ID_STATUS_PERCENT, "&Percentage Completed")}),
               Separator()};
    // The temporary list lives until the loop ends, so its items can be moved out one by one. The
    // same pattern joins the lists in EffectsTable and ArrayTable.
    for (MenuItem& item : ListWindowItems(true)) view.push_back(std::move(item));
    for (MenuItem& item : ActivateItems()) view.push_back(std::move(item));
    // Works on a private copy of the shared items, so Learn and Clear appear in this bar alone.
    Items timeCode = TimeCodeItems();
    timeCode.push_back(Separator());
    timeCode.push_back(Cmd(ID_CUES_LEARN_TIMECODE, "&Learn Time Code"));
    timeCode.push_back(Cmd(ID_CUES_CLEAR_TIMECODE, "&Clear All Time Code"));
    // The Edit and Insert Special ids belong to CCuesView, while the ID_CUES_ ids are partly
    // shared with the array bar. A doubled && in a text shows as one ampersand: "Show &Control &&
    // Triggers..." reads Show Control & Triggers. The Cues menu's insert list uses the same first
    // id as the one in Insert, so both lead to the same commands; the replace list has a range of
    // its own.
    return {
        FileMenu(true),
        Popup("&Edit", {Cmd(CCuesView::ID_EDIT_CUT, "Cu&t\tCtrl+X"),
                        Cmd(CCuesView::ID_EDIT_COPY, "&Copy\tCtrl+C"),
                        Cmd(CCuesView::ID_EDIT_PASTE, "&Paste\tCtrl+V"),
                        Cmd(CCuesView::ID_EDIT_DELETE, "&Delete\tDel")}),
        Popup("&View", std::move(view)),
        InsertMenu(true),
        Popup("Insert S&pecial", {Cmd(CCuesView::ID_INSERT_AUTOFOLLOW, "&Autofollow"),
                                  Cmd(CCuesView::ID_INSERT_WAIT, "&Wait..."),
                                  Cmd(CCuesView::ID_INSERT_FADE, "&Fade..."),
                                  Cmd(CCuesView::ID_INSERT_STOP, "&Stop..."),
                                  Cmd(CCuesView::ID_INSERT_RESTART, "&Restart..."),
                                  Cmd(CCuesView::ID_INSERT_MEMO, "&Memo..."),
                                  Cmd(CCuesView::ID_INSERT_TRIGGER, "&Trigger...")}),
        Popup("&Cues", {Cmd(ID_CUES_GO, "&Go!"),
                        Cmd(ID_CUES_PAUSE, "&Pause\tCtrl+Space"),
                        Cmd(ID_CUES_STOP, "&Stop\tCtrl+."),
                        Cmd(ID_CUES_NEXT, "&Next\tCtrl+Down"),
                        Cmd(ID_CUES_PREVIOUS, "P&revious\tCtrl+Up"),
                        Separator(),
                        Cmd(ID_CUES_GOTO, "Go &To Cue...\tCtrl+G"),
                        Cmd(ID_CUES_SEEK, "S&eek Cue To Time...\tCtrl+T"),
                        Separator(),
                        Cmd(CCuesView::ID_CUES_DELETE, "&Delete"),
                        Cmd(ID_CUES_PROPERTIES, "Pr&operties..."),
                        Separator(),
                        FromEffectsLists("Insert From Effects &List",
                                         CCuesView::ID_INSERT_FROM_LIST_FIRST),
                        FromEffectsLists("Replace From E&ffects List",
                                         CCuesView::ID_REPLACE_FROM_LIST_FIRST),
                        Separator(),
                        Popup("Sor&t", {Cmd(ID_CUES_SORT_NUMBER, "&Cue Number"),
                                        Cmd(ID_CUES_SORT_TIMECODE, "&Time Code")}),
                        Cmd(ID_CUES_RENUMBER, "Renu&mber All Cues..."),
                        Cmd(ID_CUES_INTEGRITY, "Check Show &Integrity"),
                        Separator(),
                        Cmd(ID_CUES_PATCH, "Patc&h..."),
                        Cmd(ID_CUES_SHOWCONTROL, "Show &Control && Triggers..."),
                        Separator(),
                        Cmd(ID_CUES_PANIC, "P&anic")}),
        ShowMenu(),
        Popup("&Time Code", std::move(timeCode)),
        ToolsMenu(),
        WindowMenu(),
        HelpMenu(),
    };
}

Items EffectsTable() {
    // The effects window has no list and array pair, so ListWindowItems is left out and
    // ActivateItems follows the first separator directly.
    Items view{Cmd(effects_cmd::ID_EFFECTS_TOOLBAR, "Effects &Toolbar"),
               Cmd(effects_cmd::ID_EFFECTS_STATUS_BAR, "Effects &Status Bar"), Separator()};
    for (MenuItem& item : ActivateItems()) view.push_back(std::move(item));
    // Edit is written out here and not shared with CuesTable, because its commands are effects_cmd
    // ids and it adds Select All.
    return {
        FileMenu(true),
        Popup("&Edit", {Cmd(effects_cmd::ID_EDIT_CUT, "Cu&t\tCtrl+X"),
                        Cmd(effects_cmd::ID_EDIT_COPY, "&Copy\tCtrl+C"),
                        Cmd(effects_cmd::ID_EDIT_PASTE, "&Paste\tCtrl+V"),
                        Cmd(effects_cmd::ID_EDIT_DELETE, "&Delete\tDel"), Separator(),
                        Cmd(effects_cmd::ID_EDIT_SELECT_ALL, "Select &All\tCtrl+A")}),
        Popup("&View", std::move(view)),
        InsertMenu(false),
        Popup("E&ffects", {Cmd(effects_cmd::ID_DELETE_EFFECT, "&Delete Effect"),
                           Cmd(effects_cmd::ID_PROPERTIES, "Pr&operties..."), Separator(),
                           Cmd(effects_cmd::ID_PLAY_SAMPLE, "&Play Sample"),
                           Cmd(effects_cmd::ID_STOP_SAMPLE, "S&top Sample"),
                           Cmd(effects_cmd::ID_PLAY_SAMPLE_PATCH, "Play Sample P&atch..."),
                           Separator(),
                           Popup("So&rt", {Cmd(effects_cmd::ID_SORT_TYPE, "Effect &Type"),
                                           Cmd(effects_cmd::ID_SORT_DESCRIPTION, "&Description")}),
                           Cmd(effects_cmd::ID_CHECK_INTEGRITY, "Check Effects &Integrity")}),
        ShowMenu(),
        Popup("&Time Code", TimeCodeItems()),
        ToolsMenu(),
        WindowMenu(),
        HelpMenu(),
    };
}

Items ArrayTable() {
    // With false, View Array shows no key. Its text is then exactly "&Array", the same as the menu
    // further along the bar; FindPopup tells the two apart by their children.
    Items view = ListWindowItems(false);
    for (MenuItem& item : ActivateItems()) view.push_back(std::move(item));
    // Seek, Go To, Sort, Renumber, Patch and the like reuse the cue list's ID_CUES_ commands, so a
    // change to one of those ids affects both bars. The status format has separate
    // ID_ARRAY_STATUS_ ids, distinct from the cue list's ID_STATUS_ ones.
    return {
        FileMenu(true),
        Popup("&View", std::move(view)),
        Popup("&Array",
              {Cmd(ID_ARRAY_INSTANT_PLAY, "&Instant Play"),
               Cmd(ID_ARRAY_SEEK_BUTTONS, "&Seek Buttons"),
               Cmd(ID_ARRAY_GO_BUTTON, "&GO Button"),
               Cmd(ID_ARRAY_AUTO_ADVANCE, "&Auto Advance"),
               Separator(),
               Cmd(ID_CUES_SEEK, "Seek Cue To &Time...\tCtrl+T"),
               Cmd(ID_CUES_PROPERTIES, "&Properites..."),
               // Esc is the Show menu's Panic, which stops this list too.
               Cmd(ID_CUES_PANIC, "Pani&c!"),
               Cmd(ID_CUES_GOTO, "&Go To Cue...\tCtrl+G"),
               Cmd(ID_CUES_RENUMBER, "Re&number All Cues..."),
               Popup("&Sort", {Cmd(ID_CUES_SORT_NUMBER, "&Cue Number"),
                               Cmd(ID_CUES_SORT_TIMECODE, "&Time Code")}),
               Cmd(ID_CUES_INTEGRITY, "&Check Show Integrity"),
               Separator(),
               Cmd(ID_CUES_PATCH, "&Patch..."),
               Cmd(ID_CUES_SHOWCONTROL, "&Show Control && Triggers..."),
               Separator(),
               Popup("&Status Format", {Cmd(ID_ARRAY_STATUS_ELAPSED, "Time &Elapsed"),
                                        Cmd(ID_ARRAY_STATUS_REMAINING, "&Time Remaining"),
                                        Cmd(ID_ARRAY_STATUS_PERCENT, "&Percentage Completed")}),
               Separator(),
               Cmd(ID_LOCATE_FILES, "&Locate Files...")}),
        ShowMenu(),
        Popup("&Time Code", TimeCodeItems()),
        WindowMenu(),
    };
}

// The small windows of a cue list: their own menu between View and Show.
Items SmallWindowTable(MenuItem own, bool edit) {
    // They print nothing of their own: the cue list window prints the list.
    Items table{FileMenu(true, false)};
    // Notes alone passes true. Its bar comes out as File, Edit, View, Notes, Show, Time Code,
    // Window; the cue status bar lacks Edit.
    if (edit)
        table.push_back(Popup("&Edit", {Cmd(ID_NOTES_UNDO, "&Undo\tCtrl+Z"),
                                        Cmd(ID_NOTES_CUT, "Cu&t\tCtrl+X"),
                                        Cmd(ID_NOTES_COPY, "&Copy\tCtrl+C"),
                                        Cmd(ID_NOTES_PASTE, "&Paste\tCtrl+V"),
                                        Cmd(ID_NOTES_DELETE, "&Delete\tDel")}));
    table.push_back(Popup("&View", ActivateItems()));
    // An empty text means there is no menu of its own. The GO window passes MenuItem{} and gets
    // five menus: File, View, Show, Time Code and Window.
    if (!own.text.empty()) table.push_back(std::move(own));
    table.push_back(ShowMenu());
    table.push_back(Popup("&Time Code", TimeCodeItems()));
    table.push_back(WindowMenu());
    return table;
}

}  // namespace

// The first call builds all seven tables, whichever kind is asked for; later calls just pick one.
// The tables are const and last until the program ends, so the references, and the pointers
// FindMenu takes from them, stay valid. Code that fills in a placeholder has to work on a copy.
const std::vector<plat::MenuItem>& MenuTable(FrameKind kind) {
    static const Items main = MainTable();
    static const Items cues = CuesTable();
    static const Items effects = EffectsTable();
    static const Items array = ArrayTable();
    static const Items go = SmallWindowTable(MenuItem{}, false);
    static const Items notes = SmallWindowTable(
        Popup("&Notes", {Cmd(ID_NOTES_CLEAR, "&Clear"), Separator(),
                         Cmd(ID_NOTES_SCRIPT_BAR, "Script Info &Toolbar"),
                         Cmd(ID_NOTES_STATUS_BAR, "Notes &Status Bar")}),
        true);
    static const Items status = SmallWindowTable(
        Popup("&Cue Status",
              {Cmd(ID_CUESTATUS_CLEAR, "&Clear"), Separator(), Cmd(ID_CUESTATUS_PAUSE, "P&ause"),
               Cmd(ID_CUESTATUS_PLAY, "&Play"), Cmd(ID_CUESTATUS_STOP, "&Stop"),
               Cmd(ID_CUESTATUS_SEEK_REVERSE, "Seek &Reverse"),
               Cmd(ID_CUESTATUS_SEEK_FORWARD, "Seek &Forward"), Separator(),
               Cmd(ID_CUESTATUS_TOOLBAR, "Button &Toolbar"),
               Cmd(ID_CUESTATUS_ELAPSED_BAR, "Time &Elapsed Status Bar"),
               Cmd(ID_CUESTATUS_REMAINING_BAR, "&Time Left Status Bar")}),
        false);
    // There is no default label, so a compiler that warns about unhandled enumerators will point
    // here when a kind is added. Main leaves the switch and takes the return below it.
    switch (kind) {
        case FrameKind::GoButton:
            return go;
        case FrameKind::Notes:
            return notes;
        case FrameKind::CueStatus:
            return status;
        case FrameKind::Array:
            return array;
        case FrameKind::Cues:
            return cues;
        case FrameKind::Effects:
            return effects;
        case FrameKind::Main:
            break;
    }
    return main;
}

// The first matching cast wins, so a frame class derived from another one listed here would have
// to be tested before its base. A null child fails each cast and ends as Main, as does a frame of
// some other class.
FrameKind FrameKindOf(const plat::MDIChildWnd* child) {
    if (dynamic_cast<const CCuesFrm*>(child) != nullptr) return FrameKind::Cues;
    if (dynamic_cast<const CEffectsFrm*>(child) != nullptr) return FrameKind::Effects;
    if (dynamic_cast<const CArrayFrm*>(child) != nullptr) return FrameKind::Array;
    if (dynamic_cast<const CGoButtonFrm*>(child) != nullptr) return FrameKind::GoButton;
    if (dynamic_cast<const CNotesFrm*>(child) != nullptr) return FrameKind::Notes;
    if (dynamic_cast<const CCueStatusFrm*>(child) != nullptr) return FrameKind::CueStatus;
    return FrameKind::Main;
}

namespace {

// Looks through the whole level before going deeper, so a menu on the bar wins over a submenu with
// the same text. The text must match exactly, ampersand included. Commands are skipped: in the
// array bar "&Array" finds the menu and not the View command of the same text. The result points
// into items, so the list passed in must outlive it.
const MenuItem* FindPopup(const Items& items, const std::string& text) {
    for (const MenuItem& item : items)
        if (!item.items.empty() && item.text == text) return &item;
    // Goes down in bar order. "Sor&t" in the cue list bar is not found at the top, so File, Edit,
    // View and the rest are entered in turn until Cues yields it. A command's empty list returns
    // null at once, which ends the recursion.
    for (const MenuItem& item : items)
        if (const MenuItem* found = FindPopup(item.items, text)) return found;
    return nullptr;
}

}  // namespace

// The same text can give different menus by kind: "&Insert" starts with From Effects List for
// Cues, starts with Wave File for Effects, and gives null for Main.
const plat::MenuItem* FindMenu(FrameKind kind, const std::string& text) {
    return FindPopup(MenuTable(kind), text);
}

// The names are literals, so the pointer needs no freeing. GO and Cue Status differ from their
// enumerators' spelling, so don't derive one from the other.
const char* FrameKindName(FrameKind kind) {
    switch (kind) {
        case FrameKind::Cues:
            return "Cues";
        case FrameKind::Effects:
            return "Effects";
        case FrameKind::Array:
            return "Array";
        case FrameKind::GoButton:
            return "GO";
        case FrameKind::Notes:
            return "Notes";
        case FrameKind::CueStatus:
            return "Cue Status";
        case FrameKind::Main:
            break;
    }
    return "Main";
}
