#include "app/MenuTables.h"

#include "app/MainFrame.h"
#include "lists/CuesDoc.h"
#include "lists/CuesFrm.h"
#include "lists/CuesView.h"
#include "lists/EffectsFrm.h"
#include "lists/EffectsView.h"
#include "platform/ui/CmdTarget.h"

namespace {

using plat::MenuItem;
using Items = std::vector<MenuItem>;

MenuItem Cmd(plat::UINT id, const char* text) {
    return MenuItem{id, text, {}};
}
MenuItem Separator() {
    return MenuItem{};
}
MenuItem Popup(const char* text, Items items) {
    return MenuItem{0, text, std::move(items)};
}

// File: a document window adds Close, Save and Save As.
MenuItem FileMenu(bool document) {
    Items items{Cmd(plat::ID_FILE_NEW, "&New...\tCtrl+N"), Cmd(plat::ID_FILE_OPEN, "&Open...\tCtrl+O")};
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
    items.push_back(Cmd(plat::ID_FILE_PRINT, "&Print...\tCtrl+P"));
    items.push_back(Cmd(plat::ID_FILE_PRINT_PREVIEW, "Print Pre&view"));
    items.push_back(Cmd(plat::ID_FILE_PRINT_SETUP, "P&rint Setup..."));
    items.push_back(Separator());
    items.push_back(Cmd(plat::ID_FILE_MRU_FIRST, "Recent File"));
    items.push_back(Separator());
    items.push_back(Cmd(ID_RECENT_WORKSPACE_FIRST, "Recent Workspace"));
    items.push_back(Separator());
    items.push_back(Cmd(plat::ID_APP_EXIT, "E&xit"));
    return Popup("&File", std::move(items));
}

// The windows the View menu activates.
Items ActivateItems() {
    return {Cmd(ID_ACTIVATE_CUES, "&Cues\tAlt+0"), Cmd(ID_ACTIVATE_EFFECTS, "&Effects"),
            Separator(), Cmd(ID_VIEW_TOOLBOX, "Effects Tool Bo&x\tShift+F7")};
}

// The open effects lists, in place of the placeholder while the menu opens.
MenuItem FromEffectsLists(const char* text, plat::UINT first) {
    return Popup(text, {Cmd(first, "None")});
}

// Insert: the device cues; a cue list also takes effects from the open
// effects lists. Plug-in effect types follow the last item while the menu
// opens.
MenuItem InsertMenu(bool cues) {
    Items items;
    if (cues) {
        items.push_back(FromEffectsLists("From Effects &List", CCuesView::ID_INSERT_FROM_LIST_FIRST));
        items.push_back(Separator());
    }
    Items devices{Cmd(effects_cmd::ID_INSERT_WAVE, "&Wave File..."),
                  Cmd(effects_cmd::ID_INSERT_MIDI_SEQUENCE, "MIDI &Sequence..."),
                  Cmd(effects_cmd::ID_INSERT_CD, "C&D Track..."),
                  Cmd(effects_cmd::ID_INSERT_MIDI_COMMAND, "MIDI &Command..."),
                  Cmd(effects_cmd::ID_INSERT_MSC, "MIDI Show C&ontrol..."),
                  Cmd(effects_cmd::ID_INSERT_MCI, "MC&I Command...")};
    for (MenuItem& item : devices) items.push_back(std::move(item));
    return Popup("&Insert", std::move(items));
}

MenuItem ShowMenu() {
    return Popup("&Show", {Cmd(ID_PANIC, "&Panic\tEsc"), Separator(),
                           Cmd(ID_LOCATE_FILES, "&Locate Files...")});
}

Items TimeCodeItems() {
    return {Cmd(ID_TIMECODE_PLAY, "&Play"), Cmd(ID_TIMECODE_STOP, "&Stop"),
            Cmd(ID_TIMECODE_SET, "S&et..."), Separator(),
            Popup("&Input Device", {Cmd(ID_TIMECODE_INPUT_FIRST, "None")}),
            Popup("&Output Device", {Cmd(ID_TIMECODE_OUTPUT_FIRST, "None")})};
}

MenuItem HelpMenu() {
    return Popup("&Help", {Cmd(ID_HOME_PAGE, "Lumbrik &Home Page..."),
                           Cmd(ID_UPDATE_WEB_PAGE, "&Update Web Page..."), Separator(),
                           Cmd(plat::ID_APP_ABOUT, "&About KIV...")});
}

// Tools: the external tools take the first item's place as the menu opens
// ("Tool1", disabled, while there are none).
MenuItem ToolsMenu() {
    return Popup("&Tools", {Cmd(ID_TOOL_FIRST, "Tool1"), Separator(),
                            Popup("&Plug-Ins", {Cmd(ID_PLUGIN_WINDOW_FIRST, "No Plug-Ins")}),
                            Separator(),
                            Cmd(ID_CUSTOMIZE, "&Customize..."), Cmd(ID_OPTIONS, "&Options...")});
}

MenuItem WindowMenu() {
    return Popup("&Window", {Cmd(ID_NEXT_VIEW, "&Next View\tF6"), Separator(),
                             Cmd(ID_SWITCH_DESKTOP, "Switch &Desktop\tCtrl+F8"),
                             Cmd(ID_LOCK_VIEWS, "&Lock Views"),
                             Cmd(ID_ENABLE_TRIGGERS, "&Enable Triggers"),
                             Cmd(ID_VIEW_COMMAND_INTERFACE, "Command &Interface"),
                             Cmd(ID_CHANGE_DESKTOP_PASSWORD, "Edit Desktop &Password...")});
}

Items MainTable() {
    Items view = ActivateItems();
    return {FileMenu(false), Popup("&View", std::move(view)), ShowMenu(),
            Popup("&Time Code", TimeCodeItems()), ToolsMenu(), WindowMenu(), HelpMenu()};
}

Items CuesTable() {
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
    for (MenuItem& item : ActivateItems()) view.push_back(std::move(item));
    Items timeCode = TimeCodeItems();
    timeCode.push_back(Separator());
    timeCode.push_back(Cmd(ID_CUES_LEARN_TIMECODE, "&Learn Time Code"));
    timeCode.push_back(Cmd(ID_CUES_CLEAR_TIMECODE, "&Clear All Time Code"));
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
                        FromEffectsLists("Repla&ce From Effects List",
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
    Items view{Cmd(effects_cmd::ID_EFFECTS_TOOLBAR, "Effects &Toolbar"),
               Cmd(effects_cmd::ID_EFFECTS_STATUS_BAR, "Effects &Status Bar"), Separator()};
    for (MenuItem& item : ActivateItems()) view.push_back(std::move(item));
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

}  // namespace

const std::vector<plat::MenuItem>& MenuTable(FrameKind kind) {
    static const Items main = MainTable();
    static const Items cues = CuesTable();
    static const Items effects = EffectsTable();
    switch (kind) {
        case FrameKind::Cues:
            return cues;
        case FrameKind::Effects:
            return effects;
        case FrameKind::Main:
            break;
    }
    return main;
}

FrameKind FrameKindOf(const plat::MDIChildWnd* child) {
    if (dynamic_cast<const CCuesFrm*>(child) != nullptr) return FrameKind::Cues;
    if (dynamic_cast<const CEffectsFrm*>(child) != nullptr) return FrameKind::Effects;
    return FrameKind::Main;
}

namespace {

const MenuItem* FindPopup(const Items& items, const std::string& text) {
    for (const MenuItem& item : items)
        if (!item.items.empty() && item.text == text) return &item;
    for (const MenuItem& item : items)
        if (const MenuItem* found = FindPopup(item.items, text)) return found;
    return nullptr;
}

}  // namespace

const plat::MenuItem* FindMenu(FrameKind kind, const std::string& text) {
    return FindPopup(MenuTable(kind), text);
}

const char* FrameKindName(FrameKind kind) {
    switch (kind) {
        case FrameKind::Cues:
            return "Cues";
        case FrameKind::Effects:
            return "Effects";
        case FrameKind::Main:
            break;
    }
    return "Main";
}
