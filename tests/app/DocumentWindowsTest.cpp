// The main window's commands over the document windows: the View menu's
// list of the active cue list's cue status windows (its items as the menu
// opens, choosing one), the list windows made again when their font
// changed (and kept when only a colour did), every list checking its show
// integrity, the marked window activated, and View bringing a minimised
// window of the list back.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <functional>

#include "AppFixture.h"
#include "engine/core/EffectTypes.h"
#include "lists/CueStatusView.h"
#include "lists/CuesDoc.h"
#include "lists/CuesFrm.h"
#include "lists/CuesView.h"
#include "lists/DocumentLookups.h"
#include "lists/EffectsDoc.h"
#include "lists/EffectsFrm.h"
#include "lists/EffectsView.h"
#include "lists/GoButtonView.h"
#include "lists/IntegrityNoticeDlg.h"
#include "lists/NotesView.h"
#include "platform/core/Profile.h"
#include "platform/ui/ControlBars.h"
#include "platform/ui/Menu.h"
#include "platform/ui/View.h"

namespace {

using apptest::AppTest;
using apptest::CuesFile;
using apptest::EffectsFile;

// Opens real documents through the application and sends commands to the main window as a menu
// would. Most steps are followed by ProcessEvents, so that work the windows have queued is done
// before a test looks at them.
class DocumentWindows : public AppTest {
protected:
    // Writes a cue list file with one cue for each memo and opens it through the application. The
    // cast gives null when the result is not a cue list document, so the tests assert the pointer
    // before using it.
    CCuesDoc* OpenCues(const std::string& name, const std::vector<std::string>& memos) {
        auto* doc = dynamic_cast<CCuesDoc*>(app->OpenDocumentFile(Put(name, CuesFile(name, memos))));
        ProcessEvents();
        return doc;
    }
    // The same for an effects list. The window opened last is normally the active one, so tests
    // that open both kinds activate the window they need explicitly.
    CEffectsDoc* OpenEffects(const std::string& name, const std::vector<std::string>& memos) {
        auto* doc =
            dynamic_cast<CEffectsDoc*>(app->OpenDocumentFile(Put(name, EffectsFile(name, memos))));
        ProcessEvents();
        return doc;
    }
    // Accepts null and returns null for it, so it can be wrapped directly around a lookup such as
    // EffectsViewOf. It also gives null when the parent frame is not an MDI child window.
    static plat::MDIChildWnd* FrameOf(plat::View* view) {
        return view != nullptr ? dynamic_cast<plat::MDIChildWnd*>(view->GetParentFrame()) : nullptr;
    }
    // Returns the document's first effects view, or null when it has none. Tests call it again
    // after a window was remade, because the earlier pointer then belongs to the old view.
    static CEffectsView* EffectsViewOf(CEffectsDoc* doc) {
        for (plat::View* v : doc->GetViews())
            if (auto* view = dynamic_cast<CEffectsView*>(v)) return view;
        return nullptr;
    }
    // The View > Cue Status menu as it shows when opened.
    static std::vector<std::string> OpenWindowList(QMenu& menu) {
        // Qt emits this signal just before a menu is shown. Emitting it by hand runs the code that
        // fills the menu without opening a popup.
        Q_EMIT menu.aboutToShow();
        std::vector<std::string> shown;
        // Hidden items are skipped and a disabled one gets a leading minus. One string comparison
        // thus covers text, order and state: a greyed None reads as "-None".
        for (QAction* a : menu.actions())
            if (a->isVisible()) shown.push_back((a->isEnabled() ? "" : "-") + a->text().toStdString());
        return shown;
    }
};

TEST_F(DocumentWindows, TheCueStatusListNamesTheActiveListsWindowsAndActivatesTheOneChosen) {
    ASSERT_TRUE(Start());
    QMenu menu;
    // The menu starts with a single None item, which carries the id that later stands for the
    // first window.
    plat::BuildMenu(&menu, {{ID_CUE_STATUS_WINDOW_FIRST, "None", {}}}, Main());
    EXPECT_EQ(OpenWindowList(menu), std::vector<std::string>{"-None"}) << "no list open";

    CCuesDoc* show = OpenCues("show.kiv", {"A", "B"});
    CEffectsDoc* library = OpenEffects("library.sou", {"X"});
    ASSERT_TRUE(show && library);
    // The list's window set brought two cue status windows; a third one.
    ASSERT_EQ(show->m_slots.GetSize(), 2);
    // The effects list was opened last, so the cue list is activated before the command that adds
    // a cue status window to the active list.
    Main()->MDIActivate(FrameOf(show->GetFirstCuesView()));
    Main()->OnCmdMsg(ID_NEW_CUE_STATUS, plat::CN_COMMAND, nullptr);
    ProcessEvents();
    ASSERT_EQ(show->m_slots.GetSize(), 3);
    // Goes back to the cue list window after the new cue status window was opened, so the menu is
    // read from the same starting point.
    Main()->MDIActivate(FrameOf(show->GetFirstCuesView()));
    ProcessEvents();

    // Built on every opening: one item per window, by its caption.
    for (int opening = 0; opening < 2; ++opening) {
        // The second pass must still find three items. Items added again at each opening, without
        // the old ones being dropped, would show up as six.
        const std::vector<std::string> shown = OpenWindowList(menu);
        ASSERT_EQ(shown.size(), 3u);
        for (int i = 0; i < 3; ++i) {
            std::string caption;
            ASSERT_TRUE(show->m_slots.GetViewTitle(i, caption));
            // Items are numbered from 1 while slots count from 0: slot 0 reads "&1 " followed by
            // its caption, the ampersand marking the digit as the shortcut key.
            EXPECT_EQ(shown[size_t(i)], "&" + std::to_string(i + 1) + " " + caption);
        }
    }

    // Choosing the second activates its window.
    Main()->OnCmdMsg(ID_CUE_STATUS_WINDOW_FIRST + 1, plat::CN_COMMAND, nullptr);
    ProcessEvents();
    // The offset from the first id is the slot index, so first id plus 1 means slot 1, the second
    // window.
    EXPECT_EQ(Main()->MDIGetActive(), FrameOf(show->m_slots.GetView(1)));

    // With the effects list active the menu lists nothing; choosing an item
    // makes the cue list active first.
    Main()->MDIActivate(FrameOf(EffectsViewOf(library)));
    ProcessEvents();
    // The cue list is still open at this point; what counts for the menu is which list is active.
    EXPECT_EQ(OpenWindowList(menu), std::vector<std::string>{"-None"});
    Main()->OnCmdMsg(ID_CUE_STATUS_WINDOW_FIRST + 2, plat::CN_COMMAND, nullptr);
    ProcessEvents();
    EXPECT_EQ(Main()->MDIGetActive(), FrameOf(show->m_slots.GetView(2)));

    // A window that went leaves the list; an id past the windows does nothing.
    FrameOf(show->m_slots.GetView(2))->DestroyWindow();
    ProcessEvents();
    EXPECT_EQ(show->m_slots.GetSize(), 2) << "a closed window gives up its slot";
    Main()->MDIActivate(FrameOf(show->GetFirstCuesView()));
    EXPECT_EQ(OpenWindowList(menu).size(), 2u);
    // Offset 5 would be a sixth window, and only two are left. The cue list window activated above
    // must therefore remain the active one.
    Main()->OnCmdMsg(ID_CUE_STATUS_WINDOW_FIRST + 5, plat::CN_COMMAND, nullptr);
    EXPECT_EQ(Main()->MDIGetActive(), FrameOf(show->GetFirstCuesView()));
}

TEST_F(DocumentWindows, ViewGoButtonAndViewNotesBringAMinimisedWindowBack) {
    ASSERT_TRUE(Start());
    CCuesDoc* show = OpenCues("show.kiv", {"A", "B"});
    ASSERT_NE(show, nullptr);
    // Pairs each command with a test for the kind of view it should bring back. A function is used
    // because the view type itself cannot be stored in a table.
    struct Case {
        plat::UINT command;
        std::function<bool(plat::View*)> isKind;
    };
    const Case cases[] = {
        {ID_ACTIVATE_GO, [](plat::View* v) { return dynamic_cast<CGoButtonView*>(v) != nullptr; }},
        {ID_ACTIVATE_NOTES, [](plat::View* v) { return dynamic_cast<CNotesView*>(v) != nullptr; }},
    };
    for (const Case& c : cases) {
        plat::MDIChildWnd* frame = nullptr;
        for (plat::View* v : show->GetViews())
            if (c.isKind(v)) frame = FrameOf(v);
        ASSERT_NE(frame, nullptr) << c.command;
        frame->ShowWindow(plat::SW_SHOWMINIMIZED);
        ProcessEvents();
        // Without this check a window that never minimised would pass the test below, even if the
        // command did nothing.
        ASSERT_TRUE(frame->IsIconic());
        Main()->OnCmdMsg(c.command, plat::CN_COMMAND, nullptr);
        ProcessEvents();
        EXPECT_FALSE(frame->IsIconic()) << c.command;
        EXPECT_TRUE(frame->IsWindowVisible()) << c.command;
        // Restoring is not enough: the window must also become the active one, in front of the
        // window activated by the previous case.
        EXPECT_EQ(Main()->MDIGetActive(), frame) << c.command;
    }
}

// Gives the window a position, bars, columns, status format and selection of its own, changes the
// font, and expects a different view object with all of these carried over. A colour change before
// it and a repeated refresh after it must both leave the view alone.
TEST_F(DocumentWindows, ANewCueListFontRemakesItsWindowInPlaceWithItsBarsColumnsAndSelection) {
    ASSERT_TRUE(Start());
    CCuesDoc* show = OpenCues("show.kiv", {"A", "B", "C", "D"});
    ASSERT_NE(show, nullptr);
    CCuesView* before = show->GetFirstCuesView();
    auto* oldFrame = dynamic_cast<CCuesFrm*>(FrameOf(before));
    ASSERT_NE(oldFrame, nullptr);
    oldFrame->MoveWindow(plat::RECT{40, 30, 440, 330});
    // Hides the go toolbar while the other bars stay visible. The checks below can then tell a
    // restored bar state from one where everything is simply shown or hidden.
    oldFrame->ToggleGoToolBar();
    before->SetTypeColumn(1);
    before->SetStatusFormat(2);
    show->SelectCue(2);
    ProcessEvents();
    // Place, letter and caption are read from the old window before the font changes, because that
    // window is gone afterwards.
    const plat::RECT place = oldFrame->GetWindowRect();
    const std::string letter = oldFrame->m_strListLetter;
    const std::string caption = oldFrame->GetWindowText();
    ASSERT_FALSE(letter.empty());

    // Only a colour: the window stays.
    plat::GetProfile().WriteProfileInt("Options", "ColorCuesNumber", 0x0000FF);
    Main()->RefreshAllViews();
    ProcessEvents();
    // The same pointer means the same view, so the colour was taken over without remaking the
    // window.
    ASSERT_EQ(show->GetFirstCuesView(), before);

    plat::GetProfile().WriteProfileString("Options", "FontCues",
                                          "-30,0,0,0,700,0,0,0,0,1,2,1,34,MS Sans Serif");
    // This time the change goes through ApplyOptions; the effects list test below reaches the same
    // result through RefreshAllViews.
    Main()->ApplyOptions();
    ProcessEvents();
    CCuesView* after = show->GetFirstCuesView();
    ASSERT_NE(after, nullptr);
    // The old view may be destroyed by now, so its pointer is only compared and never followed.
    EXPECT_NE(after, before);
    auto* frame = dynamic_cast<CCuesFrm*>(FrameOf(after));
    ASSERT_NE(frame, nullptr);
    // The view keeps the font text it was made with. The last refresh in this test finds the same
    // text in the profile and leaves the window as it is.
    EXPECT_EQ(after->m_strFontText, "-30,0,0,0,700,0,0,0,0,1,2,1,34,MS Sans Serif");
    EXPECT_EQ(frame->GetWindowRect(), place);
    EXPECT_EQ(frame->m_strListLetter, letter);
    EXPECT_EQ(frame->GetWindowText(), caption);
    EXPECT_FALSE(frame->IsBarVisible(ID_GO_TOOLBAR));
    EXPECT_TRUE(frame->IsBarVisible(ID_CUES_TOOLBAR));
    EXPECT_TRUE(frame->IsBarVisible(ID_CUES_STATUS_BAR));
    EXPECT_TRUE(after->IsColumnShown(CCuesView::COLUMN_TYPE));
    EXPECT_EQ(after->GetStatusFormat(), 2);
    EXPECT_EQ(show->GetCurrentCue(), 2);
    EXPECT_EQ(Main()->MDIGetActive(), frame);
    // One cue list window, in the document and in the main window's area.
    int listViews = 0;
    // Each comparison adds 0 or 1, so the sum is the number of cue list views. An old view still
    // attached to the document would make it 2.
    for (plat::View* v : show->GetViews()) listViews += dynamic_cast<CCuesView*>(v) != nullptr;
    EXPECT_EQ(listViews, 1);
    int listFrames = 0;
    // Counts only frames that are not destroyed, so an old frame that is still listed but already
    // closed does not matter.
    for (plat::MDIChildWnd* child : Main()->GetChildFrames())
        listFrames += dynamic_cast<CCuesFrm*>(child) != nullptr && !child->IsDestroyed();
    EXPECT_EQ(listFrames, 1);

    // The same font again changes nothing.
    Main()->RefreshAllViews();
    ProcessEvents();
    EXPECT_EQ(show->GetFirstCuesView(), after);
}

// The effects list is remade while another window is active. Its place, hidden status bar and full
// selection must come back, and the active window must not change.
TEST_F(DocumentWindows, ANewEffectsListFontRemakesItsWindowWithEverySelectedEffect) {
    ASSERT_TRUE(Start());
    CCuesDoc* show = OpenCues("show.kiv", {"A"});
    CEffectsDoc* library = OpenEffects("library.sou", {"X", "Y", "Z"});
    ASSERT_TRUE(show && library);
    CEffectsView* before = EffectsViewOf(library);
    auto* oldFrame = dynamic_cast<CEffectsFrm*>(FrameOf(before));
    ASSERT_NE(oldFrame, nullptr);
    oldFrame->MoveWindow(plat::RECT{100, 60, 500, 360});
    oldFrame->ShowControlBar(oldFrame->m_wndStatusBar, false);
    // Rows 0 and 2 leave row 1 out. Restoring only the first selected row, or the whole range from
    // 0 to 2, would both be noticed.
    const int rows[] = {0, 2};
    before->SelectItems(rows, 2);
    // The cue list window is the one being worked in.
    plat::MDIChildWnd* working = FrameOf(show->GetFirstCuesView());
    Main()->MDIActivate(working);
    ProcessEvents();

    plat::GetProfile().WriteProfileString("Options", "FontEffects",
                                          "-25,0,0,0,400,0,0,0,0,1,2,1,34,MS Sans Serif");
    Main()->RefreshAllViews();
    ProcessEvents();
    CEffectsView* after = EffectsViewOf(library);
    ASSERT_NE(after, nullptr);
    EXPECT_NE(after, before);
    auto* frame = dynamic_cast<CEffectsFrm*>(FrameOf(after));
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->GetWindowRect(), (plat::RECT{100, 60, 500, 360}));
    EXPECT_TRUE(frame->m_wndStatusBar->isHidden());
    EXPECT_FALSE(frame->m_wndToolBar->isHidden());
    std::vector<int> selected;
    // Walks the selection from row to row until -1 marks its end, giving 0 and 2 in ascending
    // order.
    for (int i = after->GetFirstSelected(); i != -1; i = after->GetNextSelected(i))
        selected.push_back(i);
    EXPECT_EQ(selected, (std::vector<int>{0, 2}));
    // The remade window must not take activation away from the cue list.
    EXPECT_EQ(Main()->MDIGetActive(), working);
    // The cue list's font did not change: its window stays.
    EXPECT_EQ(FrameOf(show->GetFirstCuesView()), working);
}

TEST_F(DocumentWindows, EveryListChecksItsIntegrityAndAFailureOpensItsNotice) {
    ASSERT_TRUE(Start());
    CCuesDoc* good = OpenCues("good.kiv", {"A"});
    CCuesDoc* bad = OpenCues("bad.kiv", {"B"});
    ASSERT_TRUE(good && bad);
    // A wave cue whose file is not there.
    bad->AddEffect(0, EFFECT_WAVE, "1", harness.TempPath("gone.wav"), false);
    // Looks through all widgets of the application, since the test holds no pointer to a notice.
    // Hidden notices are not counted.
    auto notices = [] {
        int count = 0;
        for (QWidget* w : QApplication::allWidgets())
            if (auto* notice = dynamic_cast<CIntegrityNoticeDlg*>(w); notice && notice->isVisible())
                ++count;
        return count;
    };
    // Counted first so that a notice already on screen does not disturb the result; only the
    // difference of one matters.
    const int before = notices();
    CheckIntegrityOfAllViews();
    ProcessEvents();
    EXPECT_EQ(notices(), before + 1);
    // Reads the first pane of the list window's own status bar, where each list reports its result
    // separately.
    auto pane = [](CCuesDoc* doc) {
        auto* frame = dynamic_cast<CCuesFrm*>(FrameOf(doc->GetFirstCuesView()));
        return frame->m_wndStatusBar->GetPaneText(0);
    };
    // Only the word is searched for, so the rest of the pane's text may change freely.
    EXPECT_NE(pane(good).find("PASSED"), std::string::npos) << pane(good);
    EXPECT_NE(pane(bad).find("FAILED"), std::string::npos) << pane(bad);
}

TEST_F(DocumentWindows, TheMarkedWindowIsUnmarkedAndActivated) {
    ASSERT_TRUE(Start());
    CCuesDoc* show = OpenCues("show.kiv", {"A"});
    CEffectsDoc* library = OpenEffects("library.sou", {"X"});
    ASSERT_TRUE(show && library);
    auto* marked = dynamic_cast<CBaseFrame*>(FrameOf(show->GetFirstCuesView()));
    ASSERT_NE(marked, nullptr);
    // Moves activation elsewhere first; otherwise the marked window would already be active and
    // the call would prove nothing.
    Main()->MDIActivate(FrameOf(EffectsViewOf(library)));
    marked->m_bActive = true;
    ActivateMarkedFrames();
    ProcessEvents();
    // The mark is used up by the call. This is also what makes the second call below run with
    // nothing marked.
    EXPECT_FALSE(marked->m_bActive);
    EXPECT_EQ(Main()->MDIGetActive(), marked);
    // Nothing marked: nothing moves.
    Main()->MDIActivate(FrameOf(EffectsViewOf(library)));
    ActivateMarkedFrames();
    EXPECT_EQ(Main()->MDIGetActive(), FrameOf(EffectsViewOf(library)));
}

}  // namespace
