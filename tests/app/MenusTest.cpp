// The program's menu bars offscreen: the bar follows the active window's
// kind; every item of every kind either has a handler along the route or is
// disabled by an update handler; every command of the list windows, the main
// window and document opening is reachable from a menu, a tool bar or a key;
// the usual keys are on their items and work only while their bar shows; the
// Cues tool bar's buttons drop their menus down; the space bar GOes a list
// that carries a keyboard GO.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <functional>
#include <set>

#include "AppFixture.h"
#include "app/MenuTables.h"
#include "engine/core/EffectList.h"
#include "engine/core/HotKey.h"
#include "app/CommandExecutor.h"
#include "lists/ArrayView.h"
#include "lists/CueStatusView.h"
#include "lists/NotesView.h"
#include "lists/CuesDoc.h"
#include "lists/CuesFrm.h"
#include "lists/CuesView.h"
#include "lists/EffectsDoc.h"
#include "lists/EffectsFrm.h"
#include "lists/EffectsView.h"
#include "platform/core/Keys.h"
#include "platform/ui/ActionCmdUI.h"
#include "platform/ui/ControlBars.h"
#include "platform/ui/Menu.h"
#include "platform/ui/View.h"

namespace {

using apptest::AppTest;
using apptest::CuesFile;
using apptest::EffectsFile;
using plat::UINT;

// The commands of the main window, document opening, the cue list and the
// effects list windows and their documents, by the names the operator sees.
struct Command {
    // Compared with plat::MenuCommandId() of menu items and GetItemID() of tool buttons. For
    // commands that come as a range, such as the recent files or the tools, the table holds only
    // the first id, so finding that one stands for the range.
    UINT id;
    // Used only in the failure message. A few carry an extra word, as "Stop cue" beside "Stop", so
    // that a failure tells two similar commands apart.
    const char* name;
};
// Only TheEveryCommandIsReachable test reads this table, and it does so one way: an id listed here
// must be found somewhere, but an id found in a menu and not listed here goes unnoticed. A new
// command therefore needs its own row to be covered.
const Command kCommands[] = {
    // Document opening and the documents.
    {plat::ID_FILE_NEW, "New"},
    {plat::ID_FILE_OPEN, "Open"},
    {plat::ID_FILE_CLOSE, "Close"},
    {plat::ID_FILE_SAVE, "Save"},
    {plat::ID_FILE_SAVE_AS, "Save As"},
    {plat::ID_FILE_PRINT, "Print"},
    {plat::ID_FILE_PRINT_PREVIEW, "Print Preview"},
    {plat::ID_FILE_PRINT_SETUP, "Print Setup"},
    {ID_FILE_SAVE_ALL, "Save All"},
    {plat::ID_FILE_MRU_FIRST, "recent files"},
    {ID_RECENT_WORKSPACE_FIRST, "recent workspaces"},
    {plat::ID_APP_EXIT, "Exit"},
    {ID_FILE_NEW_WORKSPACE, "New Workspace"},
    {ID_FILE_OPEN_WORKSPACE, "Open Workspace"},
    {ID_FILE_SAVE_WORKSPACE, "Save Workspace"},
    {ID_FILE_SAVE_WORKSPACE_AS, "Save Workspace As"},
    {ID_FILE_CLOSE_WORKSPACE, "Close Workspace"},
    {ID_SWITCH_DESKTOP, "Switch Desktop"},
    {ID_LOCK_VIEWS, "Lock Views"},
    {ID_ENABLE_TRIGGERS, "Enable Triggers"},
    // The main window.
    {ID_PANIC, "Panic"},
    {ID_TIMECODE_PLAY, "Time Code Play"},
    {ID_TIMECODE_STOP, "Time Code Stop"},
    {ID_NEXT_VIEW, "Next View"},
    {ID_ACTIVATE_CUES, "Cues"},
    {ID_ACTIVATE_EFFECTS, "Effects"},
    {ID_OPTIONS, "Options"},
    {ID_CUSTOMIZE, "Customize"},
    {ID_TOOL_FIRST, "first tool"},
    {ID_TIMECODE_SET, "Set Time Code"},
    {ID_WORKSPACE_PROPERTIES, "Workspace Properties"},
    {plat::ID_APP_ABOUT, "About"},
    {ID_HOME_PAGE, "Home Page"},
    {ID_UPDATE_WEB_PAGE, "Update Web Page"},
    {ID_VIEW_TOOLBOX, "Effects Tool Box"},
    {ID_TIMECODE_INPUT_FIRST, "time-code input devices"},
    {ID_TIMECODE_OUTPUT_FIRST, "time-code output devices"},
    {ID_PLUGIN_WINDOW_FIRST, "Plug-Ins"},
    {ID_CUE_STATUS_WINDOW_FIRST, "cue status windows"},
    // The cue list window and its document.
    {CCuesView::ID_EDIT_CUT, "Cut"},
    {CCuesView::ID_EDIT_COPY, "Copy"},
    {CCuesView::ID_EDIT_PASTE, "Paste"},
    {CCuesView::ID_EDIT_DELETE, "Edit Delete"},
    {CCuesView::ID_CUES_DELETE, "Cues Delete"},
    {CCuesView::ID_INSERT_AUTOFOLLOW, "Autofollow"},
    {CCuesView::ID_INSERT_WAIT, "Wait"},
    {CCuesView::ID_INSERT_FADE, "Fade"},
    {CCuesView::ID_INSERT_STOP, "Stop"},
    {CCuesView::ID_INSERT_RESTART, "Restart"},
    {CCuesView::ID_INSERT_MEMO, "Memo"},
    {CCuesView::ID_INSERT_TRIGGER, "Trigger"},
    {CCuesView::ID_INSERT_WAVE, "Wave File"},
    {CCuesView::ID_INSERT_MIDI_SEQUENCE, "MIDI Sequence"},
    {CCuesView::ID_INSERT_MIDI_COMMAND, "MIDI Command"},
    {CCuesView::ID_INSERT_MCI, "MCI Command"},
    {CCuesView::ID_INSERT_CD, "CD Track"},
    {CCuesView::ID_INSERT_MSC, "MIDI Show Control"},
    {ID_CUES_PROPERTIES, "Properties"},
    {ID_CUES_GOTO, "Go To Cue"},
    {ID_CUES_SEEK, "Seek Cue To Time"},
    {ID_CUES_RENUMBER, "Renumber All Cues"},
    {ID_CUES_SORT_NUMBER, "Sort Cue Number"},
    {ID_CUES_SORT_TIMECODE, "Sort Time Code"},
    {ID_CUES_INTEGRITY, "Check Show Integrity"},
    {ID_CUES_GO, "Go!"},
    {ID_CUES_PAUSE, "Pause"},
    {ID_CUES_STOP, "Stop cue"},
    {ID_CUES_NEXT, "Next"},
    {ID_CUES_PREVIOUS, "Previous"},
    {ID_CUES_PANIC, "Cues Panic"},
    {ID_CUES_CLEAR_TIMECODE, "Clear All Time Code"},
    {ID_CUES_LEARN_TIMECODE, "Learn Time Code"},
    {ID_CUES_PATCH, "Patch"},
    {ID_CUES_SHOWCONTROL, "Show Control & Triggers"},
    {ID_CUES_STATUS_COLUMN, "Status Column"},
    {ID_CUES_TYPE_COLUMN, "Type Column"},
    {ID_CUES_TIMECODE_COLUMN, "Time Code Column"},
    {ID_STATUS_ELAPSED, "Time Elapsed"},
    {ID_STATUS_REMAINING, "Time Remaining"},
    {ID_STATUS_PERCENT, "Percentage Completed"},
    {ID_CUES_TOOLBAR, "Cues Toolbar"},
    {ID_GO_TOOLBAR, "Go Toolbar"},
    {ID_CUES_STATUS_BAR, "Cues Status Bar"},
    {ID_TOOLBAR_INSERT_EFFECT, "Insert Effect button"},
    {ID_TOOLBAR_INSERT_SPECIAL, "Insert Special Cue button"},
    {ID_TOOLBAR_REPLACE_CUE, "Replace Cue button"},
    // The array window and the cue list's windows.
    {ID_ACTIVATE_ARRAY, "Array"},
    {ID_VIEW_LIST, "View List"},
    {ID_VIEW_ARRAY, "View Array"},
    {ID_VIEW_BOTH, "View Both"},
    {ID_ARRAY_INSTANT_PLAY, "Instant Play"},
    {ID_ARRAY_SEEK_BUTTONS, "Seek Buttons"},
    {ID_ARRAY_GO_BUTTON, "GO Button"},
    {ID_ARRAY_AUTO_ADVANCE, "Auto Advance"},
    {ID_ARRAY_STATUS_ELAPSED, "array Time Elapsed"},
    {ID_ARRAY_STATUS_REMAINING, "array Time Remaining"},
    {ID_ARRAY_STATUS_PERCENT, "array Percentage Completed"},
    {ID_ACTIVATE_GO, "Go Button"},
    {ID_ACTIVATE_NOTES, "Notes"},
    {ID_NEW_CUE_STATUS, "New Cue Status"},
    {ID_VIEW_TIMECODE_BAR, "Time Code bar"},
    {ID_CUESTATUS_CLEAR, "Clear cue status"},
    {ID_CUESTATUS_PLAY, "Play cue status"},
    {ID_CUESTATUS_PAUSE, "Pause cue status"},
    {ID_CUESTATUS_STOP, "Stop cue status"},
    {ID_CUESTATUS_SEEK_REVERSE, "Seek Reverse"},
    {ID_CUESTATUS_SEEK_FORWARD, "Seek Forward"},
    {ID_CUESTATUS_TOOLBAR, "Button Toolbar"},
    {ID_CUESTATUS_ELAPSED_BAR, "Time Elapsed Status Bar"},
    {ID_CUESTATUS_REMAINING_BAR, "Time Left Status Bar"},
    {ID_NOTES_CLEAR, "Clear notes"},
    {ID_NOTES_DELETE, "Delete notes"},
    {ID_NOTES_SCRIPT_BAR, "Script Info Toolbar"},
    {ID_NOTES_STATUS_BAR, "Notes Status Bar"},
    // The effects list window.
    {effects_cmd::ID_EDIT_SELECT_ALL, "Select All"},
    {effects_cmd::ID_DELETE_EFFECT, "Delete Effect"},
    {effects_cmd::ID_PLAY_SAMPLE, "Play Sample"},
    {effects_cmd::ID_STOP_SAMPLE, "Stop Sample"},
    {effects_cmd::ID_PLAY_SAMPLE_PATCH, "Play Sample Patch"},
    {effects_cmd::ID_SORT_TYPE, "Sort Effect Type"},
    {effects_cmd::ID_SORT_DESCRIPTION, "Sort Description"},
    {effects_cmd::ID_CHECK_INTEGRITY, "Check Effects Integrity"},
    {effects_cmd::ID_EFFECTS_TOOLBAR, "Effects Toolbar"},
    {effects_cmd::ID_EFFECTS_STATUS_BAR, "Effects Status Bar"},
    {effects_cmd::ID_TOOLBAR_INSERT, "effects Insert Effect button"},
    {effects_cmd::ID_TOOLBAR_SORT, "Sort button"},
    {CCuesView::ID_INSERT_FROM_LIST_FIRST, "Insert From Effects List"},
    {CCuesView::ID_REPLACE_FROM_LIST_FIRST, "Replace From Effects List"},
};

// The keys of the menus, by window kind.
struct Key {
    // The set of menus to search. The same command can sit on several bars, so a key is checked
    // once for each kind listed: Ctrl+G has a row for Cues and another for Array.
    FrameKind kind;
    // Text in the form QKeySequence parses, such as "Ctrl+Down"; it is compared as a parsed
    // sequence, not as the text the menu displays.
    const char* keys;
    UINT id;
};
// Each row is looked up by kind and id together, so a key may repeat across kinds with a different
// command: Del is ID_NOTES_DELETE for Notes and CCuesView::ID_EDIT_DELETE for Cues.
const Key kKeys[] = {
    {FrameKind::Cues, "Alt+L", ID_VIEW_LIST},
    {FrameKind::Cues, "Alt+A", ID_VIEW_ARRAY},
    {FrameKind::Cues, "Alt+B", ID_VIEW_BOTH},
    {FrameKind::Cues, "Alt+3", ID_ACTIVATE_ARRAY},
    {FrameKind::Array, "Alt+L", ID_VIEW_LIST},
    {FrameKind::Array, "Alt+B", ID_VIEW_BOTH},
    {FrameKind::Array, "Ctrl+G", ID_CUES_GOTO},
    {FrameKind::Main, "Alt+3", ID_ACTIVATE_ARRAY},
    {FrameKind::Main, "Alt+1", ID_ACTIVATE_GO},
    {FrameKind::Main, "Alt+2", ID_ACTIVATE_NOTES},
    {FrameKind::Notes, "Ctrl+Z", ID_NOTES_UNDO},
    {FrameKind::Notes, "Del", ID_NOTES_DELETE},
    {FrameKind::Main, "Ctrl+N", plat::ID_FILE_NEW},
    {FrameKind::Main, "Ctrl+O", plat::ID_FILE_OPEN},
    {FrameKind::Main, "Esc", ID_PANIC},
    {FrameKind::Main, "F6", ID_NEXT_VIEW},
    {FrameKind::Main, "Alt+0", ID_ACTIVATE_CUES},
    {FrameKind::Main, "Ctrl+F8", ID_SWITCH_DESKTOP},
    {FrameKind::Main, "Shift+F7", ID_VIEW_TOOLBOX},
    {FrameKind::Cues, "Ctrl+S", plat::ID_FILE_SAVE},
    {FrameKind::Cues, "Ctrl+X", CCuesView::ID_EDIT_CUT},
    {FrameKind::Cues, "Ctrl+C", CCuesView::ID_EDIT_COPY},
    {FrameKind::Cues, "Ctrl+V", CCuesView::ID_EDIT_PASTE},
    {FrameKind::Cues, "Del", CCuesView::ID_EDIT_DELETE},
    {FrameKind::Cues, "Esc", ID_PANIC},
    {FrameKind::Cues, "F6", ID_NEXT_VIEW},
    {FrameKind::Cues, "Ctrl+G", ID_CUES_GOTO},
    {FrameKind::Cues, "Ctrl+T", ID_CUES_SEEK},
    {FrameKind::Cues, "Ctrl+Space", ID_CUES_PAUSE},
    {FrameKind::Cues, "Ctrl+.", ID_CUES_STOP},
    {FrameKind::Cues, "Ctrl+Down", ID_CUES_NEXT},
    {FrameKind::Cues, "Ctrl+Up", ID_CUES_PREVIOUS},
    {FrameKind::Effects, "Ctrl+S", plat::ID_FILE_SAVE},
    {FrameKind::Effects, "Ctrl+X", effects_cmd::ID_EDIT_CUT},
    {FrameKind::Effects, "Ctrl+V", effects_cmd::ID_EDIT_PASTE},
    {FrameKind::Effects, "Del", effects_cmd::ID_EDIT_DELETE},
    {FrameKind::Effects, "Ctrl+A", effects_cmd::ID_EDIT_SELECT_ALL},
    {FrameKind::Effects, "Esc", ID_PANIC},
};

// Every command item of a menu and its submenus, after the menus ran their
// opening (their update handlers and run-time items).
void ForEachItem(QMenu* menu, const std::function<void(QAction*)>& visit) {
    // Has to come before the actions are read: the handlers connected to this signal set the
    // enabled and checked states and add the run-time items. Without it the visitor would see the
    // menu as its last opening left it.
    Q_EMIT menu->aboutToShow();
    // actions() returns a list by value, so the walk keeps to the items present after the opening
    // even if a visitor causes the menu to be filled again.
    for (QAction* action : menu->actions()) {
        // An action that carries a submenu is not passed to the visitor itself; the recursion
        // opens the submenu in its turn and visits what it holds. Separators are passed over, so
        // each visited action is meant to have a command id.
        if (QMenu* sub = action->menu())
            ForEachItem(sub, visit);
        else if (!action->isSeparator())
            visit(action);
    }
}

// Closes whatever modal window or popup a command opens, while it runs.
class Dismisser {
public:
    // Works through the event loop: a modal dialog or popup runs a loop of its own inside the
    // command that opened it, the timer fires in that loop, and closing the window lets the
    // command return. An instance must therefore be alive before the command is triggered.
    Dismisser() {
        timer_.setInterval(10);
        QObject::connect(&timer_, &QTimer::timeout, [] {
            // The popup goes first because it lies on top of any dialog. Each tick closes at most
            // one popup and one dialog; when a command opens several in a row, later ticks take
            // the rest.
            if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
            if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
                dialog->reject();
        });
        timer_.start();
    }

private:
    // Owned by value, so the ticking stops when the Dismisser goes out of scope and later dialogs
    // are left alone.
    QTimer timer_;
};

// Fixture for the menu tests. StartWithLists() opens the two documents, ActivateKind() brings a
// kind of window to the front, and FindItem() then searches the bar that window brought up; a
// search made before the activation would look through the previous window's menus.
class Menus : public AppTest {
protected:
    // Opens a cue list of three cues (rows 0 to 2) and an effects list of two effects. The row
    // numbers used by the tests rest on these counts.
    void StartWithLists() {
        ASSERT_TRUE(Start());
        // The cast gives null both when the file fails to open and when it opens as another kind
        // of document, so the one check below covers both.
        cues = dynamic_cast<CCuesDoc*>(
            app->OpenDocumentFile(Put("Show.kiv", CuesFile("Show", {"A", "B", "C"}))));
        ASSERT_NE(cues, nullptr);
        effects = dynamic_cast<CEffectsDoc*>(
            app->OpenDocumentFile(Put("Library.sou", EffectsFile("Library", {"X", "Y"}))));
        ASSERT_NE(effects, nullptr);
        ProcessEvents();
    }
    // Goes by the document's first view, so the document must have at least one. The cue list also
    // has views in other frames, which is why ActivateKind() finds the array, Go button, notes and
    // cue status windows by other means.
    plat::MDIChildWnd* FrameOf(plat::Document* doc) {
        return dynamic_cast<plat::MDIChildWnd*>(doc->GetViews().front()->GetParentFrame());
    }
    CCuesView* CuesView() { return dynamic_cast<CCuesView*>(cues->GetViews().front()); }
    // Needs both documents open, since it reads `cues` whatever kind is asked for. Main has no
    // window to activate here; the final check would hold for it only if that bar were already
    // showing.
    void ActivateKind(FrameKind kind) {
        // View List and View Array may have hidden a window a step before.
        if (kind == FrameKind::Cues || kind == FrameKind::Array)
            cues->OnCmdMsg(ID_VIEW_BOTH, plat::CN_COMMAND, nullptr);
        if (kind == FrameKind::Cues) Main()->MDIActivate(FrameOf(cues));
        if (kind == FrameKind::Effects) Main()->MDIActivate(FrameOf(effects));
        if (kind == FrameKind::Array) {
            cues->OnCmdMsg(ID_VIEW_BOTH, plat::CN_COMMAND, nullptr);
            // The array view has a frame of its own, reached from the view and not through
            // FrameOf(), which would give the frame of the first view.
            Main()->MDIActivate(
                dynamic_cast<plat::MDIChildWnd*>(cues->GetFirstArrayView()->GetParentFrame()));
        }
        // Finds the Go button, notes and cue status windows among the cue list's views by the kind
        // of their frame. Cues and Array are left out because they were activated above. When
        // nothing matches, no window is activated and the check at the end reports it.
        for (plat::View* view : cues->GetViews())
            if (auto* frame = dynamic_cast<plat::MDIChildWnd*>(view->GetParentFrame());
                frame != nullptr && FrameKindOf(frame) == kind && kind != FrameKind::Array &&
                kind != FrameKind::Cues) {
                Main()->MDIActivate(frame);
                break;
            }
        ProcessEvents();
        // Checked after the events have run, so that a test never goes on to judge the menus of
        // the wrong window.
        ASSERT_EQ(Main()->GetMenuKind(), kind);
    }
    // Top-level menus in bar order, which the title comparisons depend on. They are read from the
    // bar on each call because the bar changes with the active window.
    std::vector<QMenu*> BarMenus() {
        std::vector<QMenu*> menus;
        for (QAction* action : Main()->menuBar()->actions())
            if (action->menu() != nullptr) menus.push_back(action->menu());
        return menus;
    }
    // Returns the first item with this id, or null when the showing bar has none. The whole bar is
    // walked even after a match, so every menu runs its update handlers and the returned item's
    // enabled and checked states are current. Look the item up again after running a command; the
    // states of an earlier result may be out of date.
    QAction* FindItem(UINT id) {
        QAction* found = nullptr;
        for (QMenu* menu : BarMenus())
            ForEachItem(menu, [&](QAction* a) {
                if (plat::MenuCommandId(a) == id && found == nullptr) found = a;
            });
        return found;
    }

    // Null until a test opens the documents, by StartWithLists() or on its own; ActivateKind(),
    // CuesView() and the like must not be called before that.
    CCuesDoc* cues = nullptr;
    CEffectsDoc* effects = nullptr;
};

// Opens the documents one at a time instead of through StartWithLists(), so that the bar can be
// compared with no document open, after the first and after the second.
TEST_F(Menus, TheBarShowsTheActiveWindowKindsMenus) {
    ASSERT_TRUE(Start());
    // The titles are compared with their "&" marks, so a moved access key fails the test as well
    // as a changed word.
    auto titles = [&] {
        std::vector<std::string> t;
        for (QMenu* menu : BarMenus()) t.push_back(menu->title().toStdString());
        return t;
    };
    EXPECT_EQ(Main()->GetMenuKind(), FrameKind::Main);
    EXPECT_EQ(titles(), (std::vector<std::string>{"&File", "&View", "&Show", "&Time Code",
                                                  "&Tools", "&Window", "&Help"}));
    cues = dynamic_cast<CCuesDoc*>(
        app->OpenDocumentFile(Put("Show.kiv", CuesFile("Show", {"A"}))));
    ASSERT_NE(cues, nullptr);
    ProcessEvents();
    EXPECT_EQ(Main()->GetMenuKind(), FrameKind::Cues);
    EXPECT_EQ(titles(), (std::vector<std::string>{"&File", "&Edit", "&View", "&Insert",
                                                  "Insert S&pecial", "&Cues", "&Show",
                                                  "&Time Code", "&Tools", "&Window", "&Help"}));
    effects = dynamic_cast<CEffectsDoc*>(
        app->OpenDocumentFile(Put("Library.sou", EffectsFile("Library", {"X"}))));
    ASSERT_NE(effects, nullptr);
    ProcessEvents();
    EXPECT_EQ(titles(), (std::vector<std::string>{"&File", "&Edit", "&View", "&Insert",
                                                  "E&ffects", "&Show", "&Time Code",
                                                  "&Tools", "&Window", "&Help"}));
    // Closing the last window puts the main window's menus back.
    cues->OnCloseDocument();
    effects->OnCloseDocument();
    ProcessEvents();
    // Runs the idle pass by hand, so that the kind is read only after the main window has had its
    // chance to update following the closed windows.
    Main()->OnIdleUpdateCmdUI();
    EXPECT_EQ(Main()->GetMenuKind(), FrameKind::Main);
}

// The two branches below separate a deliberate grey from an accidental one: a command with no
// handler would also end up disabled, so the disabled state alone proves nothing.
TEST_F(Menus, EveryItemOfEveryKindHasAHandlerOrIsDisabledByAnUpdateHandler) {
    StartWithLists();
    // Two states of the cue list: a cue selected, and the end of the show.
    for (int selected : {0, 3}) {
        // With the cues A, B and C on rows 0 to 2, row 3 is the position after the last cue.
        // Commands that need a cue under the selection are expected to be handled in both states.
        cues->SelectCue(selected);
        for (FrameKind kind : {FrameKind::Cues, FrameKind::Effects, FrameKind::Array,
                               FrameKind::GoButton, FrameKind::Notes, FrameKind::CueStatus}) {
            SCOPED_TRACE(std::string(FrameKindName(kind)) + ", row " + std::to_string(selected));
            ActivateKind(kind);
            int items = 0;
            for (QMenu* menu : BarMenus())
                ForEachItem(menu, [&](QAction* action) {
                    ++items;
                    const UINT id = plat::MenuCommandId(action);
                    SCOPED_TRACE(action->text().toStdString());
                    // An item without a command id cannot be asked about further. The ASSERT
                    // leaves only this visit, so the remaining items are still checked.
                    ASSERT_NE(id, 0u);
                    if (action->isEnabled()) {
                        // Asks the command route whether anyone would handle the id instead of
                        // triggering the item, so no dialog opens and the documents keep their
                        // state during the walk.
                        EXPECT_TRUE(Main()->OnCmdMsg(id, plat::CN_QUERY, nullptr))
                            << "enabled with no handler";
                    } else {
                        // Runs the update for this one item again and needs both results:
                        // DoUpdate() must report that it was answered, and the item must still be
                        // disabled afterwards. An item nobody answers fails the first, an item its
                        // handler would enable fails the second.
                        plat::ActionCmdUI ui(action, id, 0);
                        EXPECT_TRUE(ui.DoUpdate(Main(), false) && !action->isEnabled())
                            << "greyed only because nobody answers it";
                    }
                });
            // Keeps the walk from passing with nothing to check, as it would if the bar or its
            // menus came up empty.
            EXPECT_GT(items, 30);
        }
    }
    // The tool bars of both windows follow the same rule.
    for (plat::Document* doc : std::vector<plat::Document*>{cues, effects}) {
        plat::MDIChildWnd* frame = FrameOf(doc);
        Main()->MDIActivate(frame);
        for (plat::ToolBar* bar : frame->GetToolBars()) {
            // Tool buttons have no opening to refresh them as a menu has, so their states are
            // updated here before they are read.
            bar->OnUpdateCmdUI(frame, true);
            for (int i = 0; i < bar->GetCount(); ++i) {
                // The id and the action are both taken by index; separators hold an index too,
                // which is why they are skipped by id and not left out of the count.
                const UINT id = bar->GetItemID(i);
                if (id == plat::ID_SEPARATOR) continue;
                SCOPED_TRACE("tool button " + std::to_string(id));
                if (bar->GetAction(i)->isEnabled()) {
                    EXPECT_TRUE(frame->OnCmdMsg(id, plat::CN_QUERY, nullptr));
                } else {
                    // Same double check as for the menu items, but routed from the list's frame,
                    // which owns these bars, and with the button's index.
                    plat::ActionCmdUI ui(bar->GetAction(i), id, UINT(i));
                    EXPECT_TRUE(ui.DoUpdate(frame, false) && !bar->GetAction(i)->isEnabled());
                }
            }
        }
    }
}

TEST_F(Menus, EveryCommandIsReachableFromAMenuAToolBarOrAKey) {
    StartWithLists();
    // Collects ids from every source into one set, so a command counts as reachable if any one
    // menu or tool bar carries it. Separator ids land in the set as well, with no effect on the
    // lookups below.
    std::set<UINT> reachable;
    for (FrameKind kind : kFrameKinds)
        for (QMenu* menu : Main()->GetMenus(kind))
            ForEachItem(menu, [&](QAction* a) { reachable.insert(plat::MenuCommandId(a)); });
    for (plat::Document* doc : std::vector<plat::Document*>{cues, effects})
        for (plat::ToolBar* bar : FrameOf(doc)->GetToolBars())
            for (int i = 0; i < bar->GetCount(); ++i) reachable.insert(bar->GetItemID(i));
    for (plat::ToolBar* bar : Main()->GetToolBars())
        for (int i = 0; i < bar->GetCount(); ++i) reachable.insert(bar->GetItemID(i));
    for (const Command& command : kCommands)
        EXPECT_TRUE(reachable.count(command.id)) << command.name << " (" << command.id << ")";
}

// Takes the menus from GetMenus(kind), so no window has to be activated for each row; only the key
// assigned to the item is checked here, while KeysWorkOnlyWhileTheirBarShows presses one.
TEST_F(Menus, TheUsualKeysAreOnTheirItems) {
    StartWithLists();
    for (const Key& key : kKeys) {
        SCOPED_TRACE(std::string(FrameKindName(key.kind)) + " " + key.keys);
        QAction* item = nullptr;
        for (QMenu* menu : Main()->GetMenus(key.kind))
            ForEachItem(menu, [&](QAction* a) {
                // Without the first-match guard of FindItem(), the last item with the id wins, so
                // a command that stands twice in one kind's menus must have its key on the later
                // item.
                if (plat::MenuCommandId(a) == key.id) item = a;
            });
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->shortcut(), QKeySequence(key.keys));
    }
}

// Has no expectations about what a command does: it passes if every command returns, with
// ActivateKind() still able to bring up the right window before the next one.
TEST_F(Menus, EnabledItemsRunWithoutHarm) {
    StartWithLists();
    // Message boxes get Cancel throughout, so commands that ask first are turned down and the
    // lists stay fit for the commands that follow.
    boxes.AnswerAlways(plat::IDCANCEL);
    kivtest::ScriptedFilePrompts prompts;
    // One supply of cancelled file prompts for all six kinds together; commands added to the menus
    // that browse for a file draw on it too.
    for (int i = 0; i < 24; ++i) prompts.Cancel();
    // Declared before the loop so that it covers every triggered command; any dialog a command
    // runs would otherwise wait for an operator.
    Dismisser dismisser;
    // Items that end the program or its windows, or start the clock, are
    // tried by the tests of their own parts.
    const std::set<UINT> closing{plat::ID_APP_EXIT,         plat::ID_FILE_CLOSE,
                                 plat::ID_FILE_NEW,         ID_TIMECODE_PLAY,
                                 ID_FILE_NEW_WORKSPACE,     ID_FILE_OPEN_WORKSPACE,
                                 ID_FILE_CLOSE_WORKSPACE,   ID_SWITCH_DESKTOP,
                                 ID_CHANGE_DESKTOP_PASSWORD, ID_LOCK_VIEWS,
                                 // They start the desktop's web browser.
                                 ID_HOME_PAGE, ID_UPDATE_WEB_PAGE};
    for (FrameKind kind : {FrameKind::Cues, FrameKind::Effects, FrameKind::Array,
                           FrameKind::GoButton, FrameKind::Notes, FrameKind::CueStatus}) {
        SCOPED_TRACE(FrameKindName(kind));
        ActivateKind(kind);
        // The middle one of three cues, which leaves a cue on either side for Next and Previous.
        if (kind != FrameKind::Effects) cues->SelectCue(1);
        // Ids are gathered before anything is triggered, and not the actions themselves, because a
        // command can change the menus while the list is being worked through.
        std::vector<UINT> ids;
        for (QMenu* menu : BarMenus())
            ForEachItem(menu, [&](QAction* a) {
                if (a->isEnabled() && !closing.count(plat::MenuCommandId(a)))
                    ids.push_back(plat::MenuCommandId(a));
            });
        for (UINT id : ids) {
            SCOPED_TRACE(id);
            // The command before may have brought another window to the front or hidden this one,
            // so the kind is activated again for each id.
            ActivateKind(kind);
            // The item is looked up afresh and may by now be gone or disabled through an earlier
            // command; it is then skipped without a failure.
            if (QAction* item = FindItem(id); item != nullptr && item->isEnabled()) item->trigger();
            ProcessEvents();
        }
    }
}

// The steps share one list and build on each other: Go To Cue relies on the order left by the
// sort, and the Status Format checks rely on the Status column turned on just before. Moving a
// step means checking the state it starts from.
TEST_F(Menus, TheCueListCommandsReachTheirDocument) {
    StartWithLists();
    ActivateKind(FrameKind::Cues);
    CEffectList* list = cues->GetList();
    // Goes through the menu as an operator would, so a command that is present but disabled fails
    // here instead of being run directly. Pending events are handled before the caller looks at
    // the result.
    auto run = [&](UINT id) {
        QAction* item = FindItem(id);
        ASSERT_NE(item, nullptr) << id;
        ASSERT_TRUE(item->isEnabled()) << id;
        item->trigger();
        ProcessEvents();
    };

    // Next and Previous move the current cue.
    cues->SelectCue(0);
    run(ID_CUES_NEXT);
    EXPECT_EQ(cues->GetCurrentCue(), 1);
    run(ID_CUES_PREVIOUS);
    EXPECT_EQ(cues->GetCurrentCue(), 0);
    // Row 0 has nothing before it, so Previous must be greyed by its update handler.
    EXPECT_FALSE(FindItem(ID_CUES_PREVIOUS)->isEnabled());

    // Learn Time Code toggles the list's flag, with its check mark.
    run(ID_CUES_LEARN_TIMECODE);
    EXPECT_EQ(list->m_bLearnTimeCode, 1);
    EXPECT_TRUE(FindItem(ID_CUES_LEARN_TIMECODE)->isChecked());
    run(ID_CUES_LEARN_TIMECODE);
    EXPECT_EQ(list->m_bLearnTimeCode, 0);

    // Clear All Time Code asks first; Cancel keeps the stamps.
    list->GetEffect(1)->m_bTimeCode = 1;
    // The answer has to be set before the command runs, since the question is asked inside
    // trigger(). One answer is given for each of the two runs.
    boxes.Answer(plat::IDCANCEL);
    run(ID_CUES_CLEAR_TIMECODE);
    EXPECT_EQ(list->GetEffect(1)->m_bTimeCode, 1);
    boxes.Answer(plat::IDOK);
    run(ID_CUES_CLEAR_TIMECODE);
    EXPECT_EQ(list->GetEffect(1)->m_bTimeCode, 0);
    EXPECT_EQ(boxes.Texts().back(),
              "This will clear all Time Code triggers in the current Cues list.");

    // Sorting by number puts 3, 1, 2 in order and marks the list changed.
    list->GetEffect(0)->m_strCueNumber = "3";
    list->GetEffect(1)->m_strCueNumber = "1";
    list->GetEffect(2)->m_strCueNumber = "2";
    // Cleared just before the sort, so that the flag found afterwards was set by the sort and not
    // by an earlier step.
    cues->SetModifiedFlag(false);
    run(ID_CUES_SORT_NUMBER);
    // Rows 0 and 2 are enough: with three cues, 1 at the top and 3 at the bottom leave 2 for the
    // middle.
    EXPECT_EQ(list->GetEffect(0)->m_strCueNumber, "1");
    EXPECT_EQ(list->GetEffect(2)->m_strCueNumber, "3");
    EXPECT_TRUE(cues->IsModified());

    // Go To Cue: the dialog's number selects the first cue at or after it.
    QTimer::singleShot(0, [] {
        // Runs inside the dialog's own event loop. The timer is started before the command because
        // trigger() does not return until the dialog is closed.
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        // After the sort the rows hold 1, 2 and 3. No cue is numbered 2.5, so the first one at or
        // after it is cue 3, on row 2.
        dialog->findChild<QLineEdit*>()->setText("2.5");
        dialog->accept();
    });
    run(ID_CUES_GOTO);
    EXPECT_EQ(cues->GetCurrentCue(), 2);

    // The optional columns and their check marks.
    CCuesView* view = CuesView();
    // Each command is a toggle, run once, so the check marks expected here mean that the columns
    // start hidden.
    for (UINT id : {ID_CUES_STATUS_COLUMN, ID_CUES_TYPE_COLUMN, ID_CUES_TIMECODE_COLUMN}) {
        run(id);
        EXPECT_TRUE(FindItem(id)->isChecked()) << id;
    }
    EXPECT_TRUE(view->IsColumnShown(CCuesView::COLUMN_STATUS));
    EXPECT_TRUE(view->IsColumnShown(CCuesView::COLUMN_TYPE));
    EXPECT_TRUE(view->IsColumnShown(CCuesView::COLUMN_TIMECODE));
    // The Status Format items follow the Status column: a radio mark on the format.
    run(ID_STATUS_ELAPSED);
    EXPECT_EQ(view->GetStatusFormat(), 0);
    EXPECT_TRUE(FindItem(ID_STATUS_ELAPSED)->isChecked());
    EXPECT_FALSE(FindItem(ID_STATUS_REMAINING)->isChecked());
    // The second run of the toggle hides the column again, and with it gone the format items have
    // nothing to apply to.
    run(ID_CUES_STATUS_COLUMN);
    EXPECT_FALSE(FindItem(ID_STATUS_ELAPSED)->isEnabled());

    // The frame's bars.
    auto* frame = dynamic_cast<CCuesFrm*>(FrameOf(cues));
    // Runs twice: the bar starts visible, so the first run hides it and the second brings it back.
    run(ID_GO_TOOLBAR);
    EXPECT_FALSE(frame->IsBarVisible(ID_GO_TOOLBAR));
    EXPECT_FALSE(FindItem(ID_GO_TOOLBAR)->isChecked());
    run(ID_GO_TOOLBAR);
    EXPECT_TRUE(frame->IsBarVisible(ID_GO_TOOLBAR));
}

TEST_F(Menus, KeysWorkOnlyWhileTheirBarShows) {
    StartWithLists();
    Main()->show();
    // The key events below go to the main window's QWindow, which must be on screen before it can
    // take them.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Main()));
    ActivateKind(FrameKind::Cues);
    cues->SelectCue(0);
    // Brings the enabled states up to date with the selection on row 0; a disabled action does not
    // respond to its shortcut.
    Main()->OnIdleUpdateCmdUI();
    QTest::keyClick(Main()->windowHandle(), Qt::Key_Down, Qt::ControlModifier);
    ProcessEvents();
    EXPECT_EQ(cues->GetCurrentCue(), 1);
    // The effects list's bar has no Next: the key does nothing there.
    ActivateKind(FrameKind::Effects);
    Main()->OnIdleUpdateCmdUI();
    QTest::keyClick(Main()->windowHandle(), Qt::Key_Down, Qt::ControlModifier);
    ProcessEvents();
    // Still row 1, where the key pressed over the cue list left it. Had the shortcut stayed live,
    // the row would be 2.
    EXPECT_EQ(cues->GetCurrentCue(), 1);
    Main()->hide();
}

TEST_F(Menus, TheSpaceBarGoesAListThatCarriesAKeyboardGo) {
    StartWithLists();
    Main()->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Main()));
    CEffectList* list = cues->GetList();
    // A copy: the changes to it reach the list only through SetHotKey() below.
    CHotKey go = list->GetHotKey(ACTION_GO_LIST);
    go.m_nVirtualKey = int(plat::vk::SPACE);
    go.m_nAction = ACTION_GO_LIST;
    list->SetHotKey(ACTION_GO_LIST, go);
    list->m_bKeyboardTriggers = 1;
    // Called after the hot key and the keyboard flag are both set, so that the reload takes in the
    // two together.
    list->ReloadTriggers();
    ActivateKind(FrameKind::Cues);
    cues->SelectCue(0);
    QTest::keyClick(Main()->windowHandle(), Qt::Key_Space);
    // Pumped before the events are processed, so that the GO set off by the key has been carried
    // out when the current cue is read.
    harness.Pump();
    ProcessEvents();
    EXPECT_EQ(cues->GetCurrentCue(), 1);
    // From any window of the program.
    ActivateKind(FrameKind::Effects);
    QTest::keyClick(Main()->windowHandle(), Qt::Key_Space);
    harness.Pump();
    ProcessEvents();
    EXPECT_EQ(cues->GetCurrentCue(), 2);
    // Never while a name is typed: the space goes into the text field.
    {
        QDialog box(Main());
        auto* name = new QLineEdit(&box);
        box.show();
        box.activateWindow();
        // Focus decides the outcome: the same key that moved the list twice above must now be
        // taken as text, so the field has to hold the focus before the press.
        name->setFocus();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
        QTest::keyClick(box.windowHandle(), Qt::Key_Space);
        harness.Pump();
        ProcessEvents();
        EXPECT_EQ(name->text(), " ");
        // Row 2 is where the second GO left the list; a GO from this press would have moved it on.
        EXPECT_EQ(cues->GetCurrentCue(), 2);
    }
    // Undoes the keyboard setup with the same pair of steps, flag and then reload, so that the
    // space bar no longer fires this list.
    list->m_bKeyboardTriggers = 0;
    list->ReloadTriggers();
    Main()->hide();
}

TEST_F(Menus, TheCuesToolBarDropsDownInsertInsertSpecialAndReplace) {
    StartWithLists();
    ActivateKind(FrameKind::Cues);
    cues->SelectCue(1);
    auto* frame = dynamic_cast<CCuesFrm*>(FrameOf(cues));
    struct Case {
        UINT button;
        UINT firstItem;  // the first command item of the menu
        const char* firstSubmenu;
    };
    for (Case c : {Case{ID_TOOLBAR_INSERT_EFFECT, CCuesView::ID_INSERT_WAVE, "From Effects &List"},
                   Case{ID_TOOLBAR_INSERT_SPECIAL, CCuesView::ID_INSERT_AUTOFOLLOW, ""},
                   Case{ID_TOOLBAR_REPLACE_CUE, CCuesView::ID_REPLACE_FROM_LIST_FIRST, ""}}) {
        SCOPED_TRACE(c.button);
        std::vector<UINT> shown;
        std::string submenu;
        // Scheduled before the button is triggered, because the trigger does not return while its
        // menu is open. The locals captured by reference outlive the call, which runs inside that
        // trigger.
        QTimer::singleShot(0, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            ASSERT_NE(menu, nullptr);
            for (QAction* a : menu->actions()) {
                // Keeps only the first submenu's title; the test for empty stops later ones from
                // replacing it.
                if (a->menu() != nullptr && submenu.empty()) submenu = a->menu()->title().toStdString();
                if (plat::MenuCommandId(a) != 0 && a->isVisible())
                    shown.push_back(plat::MenuCommandId(a));
            }
            // Ends the popup's loop, which lets the trigger() below return.
            menu->close();
        });
        // Updates the buttons for the selected cue first; a button still disabled would fail the
        // check below before its menu could open.
        frame->m_wndCuesBar->OnUpdateCmdUI(frame, true);
        QAction* button = frame->m_wndCuesBar->GetAction(frame->m_wndCuesBar->CommandToIndex(c.button));
        ASSERT_TRUE(button->isEnabled());
        button->trigger();
        // Guards front() against an empty list, and also fails when the popup never came up and
        // nothing was collected.
        ASSERT_FALSE(shown.empty());
        EXPECT_EQ(shown.front(), c.firstItem);
        EXPECT_EQ(submenu, c.firstSubmenu);
    }
}

}  // namespace
