/*
 * Tests how a property sheet drives its pages through opening, switching, Apply, OK, Cancel and
 * closing. Pages write each call into one log shared with the fixture, and a test empties it
 * before a step and compares the exact sequence afterwards, so a missing, extra or misplaced call
 * fails. Flags on a page make it refuse a step, which shows where the sheet stops. The sheet takes
 * plain pointers to its pages and never owns them, so the fixture keeps them alive.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QTabBar>
#include <QTimer>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/PropertySheet.h"
#include "support/ScriptedAnswers.h"
#include "tests/platform/ui/QtTestMain.h"

namespace {

using Log = std::vector<std::string>;

// A page that writes every call it gets into the shared log, by its name.
class RecordingPage : public plat::PropertyPage {
public:
    RecordingPage(const std::string& name, Log& log) : PropertyPage(name), log_(log) {}

    void OnInitDialog() override { Note("init"); }
    // The comma operator logs the call first and then gives the answer, so a refused call appears
    // in the log as well.
    bool OnSetActive() override { return Note("set"), !refuseSet; }
    bool OnKillActive() override { return Note("kill"), !refuseKill; }
    bool OnApply() override { return Note("apply"), !refuseApply; }
    void OnOK() override { Note("ok"); }
    void OnReset() override { Note("reset"); }
    void OnCancel() override { Note("cancel"); }
    void OnSheetMoved() override { Note("moved"); }

    bool refuseSet = false;
    bool refuseKill = false;
    bool refuseApply = false;

private:
    // An entry reads like "A:kill". With the page's name in it, the shared log also shows the
    // order between pages.
    void Note(const char* what) { log_.push_back(GetCaption() + ":" + what); }
    Log& log_;
};

// A page with one edit whose number must lie in a range before it is left.
class RangePage : public plat::PropertyPage {
public:
    RangePage() : PropertyPage("Range") { edit = new QLineEdit(this); }
    // Text that is not a number converts to 0, which lies below 1 and is refused like any other
    // value out of range.
    bool OnKillActive() override { return plat::CheckRange(edit, edit->text().toLong(), 1, 45); }
    QLineEdit* edit;
};

class PropertySheetTest : public kivtest::QtTest {
protected:
    // A sheet with pages A, B and C.
    void MakeSheet(plat::PropertySheet& sheet) {
        for (const char* name : {"A", "B", "C"}) {
            pages.push_back(std::make_unique<RecordingPage>(name, log));
            sheet.AddPage(pages.back().get());
        }
    }
    // The log since the last call.
    Log Take() { return std::exchange(log, {}); }

    // Declared before the pages, which hold a reference to it.
    Log log;
    // Declared before the sheets of the tests, so they outlive them.
    std::vector<std::unique_ptr<RecordingPage>> pages;
};

TEST_F(PropertySheetTest, SetActiveAndKillActiveComeInOrderAndInitOnlyOnce) {
    plat::PropertySheet sheet("Sheet");
    MakeSheet(sheet);
    EXPECT_EQ(sheet.GetActiveIndex(), -1);
    sheet.Create();
    EXPECT_EQ(Take(), (Log{"A:init", "A:set"}));
    EXPECT_TRUE(sheet.SetActivePage(2));
    // A page is initialised when it is first shown, after the old page has agreed to be left.
    // Going back to A below brings no second init.
    EXPECT_EQ(Take(), (Log{"A:kill", "C:init", "C:set"}));
    EXPECT_TRUE(sheet.SetActivePage(0));
    EXPECT_EQ(Take(), (Log{"C:kill", "A:set"}));
    EXPECT_EQ(sheet.GetActiveIndex(), 0);
    EXPECT_EQ(sheet.GetActivePage(), pages[0].get());
    // Three pages end at index 2. The bad index is turned down before the active page is asked, so
    // the log stays empty.
    EXPECT_FALSE(sheet.SetActivePage(3));
    EXPECT_TRUE(Take().empty());
}

TEST_F(PropertySheetTest, RefusedKillActiveKeepsTheOldPageAndItsTab) {
    plat::PropertySheet sheet("Sheet");
    MakeSheet(sheet);
    sheet.Create();
    Take();
    pages[0]->refuseKill = true;
    EXPECT_FALSE(sheet.SetActivePage(1));
    // The refusal ends the switch at once; B is neither initialised nor activated.
    EXPECT_EQ(Take(), (Log{"A:kill"}));
    EXPECT_EQ(sheet.GetActiveIndex(), 0);

    // The same through the tab the user clicks: the tab goes back.
    auto* tabs = sheet.findChild<QTabBar*>();
    ASSERT_NE(tabs, nullptr);
    tabs->setCurrentIndex(1);
    // One kill and no more: putting the tab back must not start another switch.
    EXPECT_EQ(Take(), (Log{"A:kill"}));
    EXPECT_EQ(tabs->currentIndex(), 0);
    EXPECT_EQ(sheet.GetActiveIndex(), 0);

    pages[0]->refuseKill = false;
    tabs->setCurrentIndex(1);
    EXPECT_EQ(Take(), (Log{"A:kill", "B:init", "B:set"}));
    EXPECT_EQ(sheet.GetActiveIndex(), 1);
}

TEST_F(PropertySheetTest, RefusedSetActiveGoesBackToThePreviousPage) {
    plat::PropertySheet sheet("Sheet");
    MakeSheet(sheet);
    sheet.Create();
    Take();
    pages[1]->refuseSet = true;
    EXPECT_FALSE(sheet.SetActivePage(1));
    // A had already agreed to be left, so it has to be activated again once B refuses. B's init
    // stays done although it was not entered.
    EXPECT_EQ(Take(), (Log{"A:kill", "B:init", "B:set", "A:set"}));
    EXPECT_EQ(sheet.GetActiveIndex(), 0);
}

TEST_F(PropertySheetTest, StartPageIsUsedOnlyWhenThereIsSuchAPage) {
    struct Case {
        int start;
        int expected;
    };
    // With three pages, 0 and 2 are taken as they are; 3, 5 and -1 name no page and fall back to
    // the first.
    for (Case c : {Case{0, 0}, Case{2, 2}, Case{3, 0}, Case{5, 0}, Case{-1, 0}}) {
        plat::PropertySheet sheet("Sheet");
        MakeSheet(sheet);
        sheet.SetStartPage(c.start);
        sheet.Create();
        EXPECT_EQ(sheet.GetActiveIndex(), c.expected) << c.start;
        sheet.PressButton(plat::IDCANCEL);
        // Each round makes its own three pages, so the old ones are dropped here.
        pages.clear();
    }
}

TEST_F(PropertySheetTest, RangeCheckKeepsThePageActiveAndTheSheetOpen) {
    kivtest::ScriptedMessageBoxes boxes;
    boxes.AnswerAlways(plat::IDOK);
    RangePage range;
    plat::PropertySheet sheet("Sheet");
    sheet.AddPage(&range);
    RecordingPage other("Other", log);
    sheet.AddPage(&other);
    sheet.Create();
    // One above the upper limit of 45.
    range.edit->setText("46");

    EXPECT_FALSE(sheet.PressButton(plat::IDOK));
    // Both OK and a page switch ask the active page whether it may be left, so each brings up one
    // message box: two in all.
    EXPECT_FALSE(sheet.SetActivePage(1));
    EXPECT_TRUE(sheet.isVisible());
    // The result stays 0 as long as no button has closed the sheet.
    EXPECT_EQ(sheet.GetResult(), 0);
    EXPECT_EQ(sheet.GetActiveIndex(), 0);
    // The failed check puts the focus on the field that needs correcting.
    EXPECT_EQ(sheet.focusWidget(), range.edit);
    ASSERT_EQ(boxes.AskedBoxes().size(), 2u);
    EXPECT_EQ(boxes.AskedBoxes()[0].text, "Please enter an integer between 1 and 45.");
    EXPECT_EQ(boxes.AskedBoxes()[0].type, plat::MB_OK | plat::MB_ICONEXCLAMATION);

    range.edit->setText("45");
    EXPECT_TRUE(sheet.PressButton(plat::IDOK));
    EXPECT_EQ(sheet.GetResult(), plat::IDOK);
    EXPECT_FALSE(sheet.isVisible());
    EXPECT_EQ(boxes.AskedBoxes().size(), 2u);
}

TEST_F(PropertySheetTest, RangeCheckMessagesSayWhatIsAllowed) {
    kivtest::ScriptedMessageBoxes boxes;
    boxes.AnswerAlways(plat::IDOK);
    // The edit stays empty throughout, because the value to check is passed separately.
    QLineEdit edit;
    struct Case {
        std::function<bool()> check;
        const char* message;  // null when the value passes
    };
    // Both limits belong to the range: 10 passes for 0 to 10 and -1 does not. Integer and
    // floating-point arguments lead to different wording, and 300.0 is shown as 300 but 0.5 in
    // full. NaN compares false with everything, so a check that merely looked for values below or
    // above the limits would let it pass.
    const Case cases[] = {
        {[&] { return plat::CheckRange(&edit, 0L, 0L, 10L); }, nullptr},
        {[&] { return plat::CheckRange(&edit, 10L, 0L, 10L); }, nullptr},
        {[&] { return plat::CheckRange(&edit, -1L, 0L, 10L); },
         "Please enter an integer between 0 and 10."},
        {[&] { return plat::CheckRange(&edit, 0L, -5L, -1L); },
         "Please enter an integer between -5 and -1."},
        {[&] { return plat::CheckRange(&edit, 300.0, 0.0, 300.0); }, nullptr},
        {[&] { return plat::CheckRange(&edit, 300.5, 0.0, 300.0); },
         "Please enter a number between 0 and 300."},
        {[&] { return plat::CheckRange(&edit, 0.75, 0.0, 0.5); },
         "Please enter a number between 0 and 0.5."},
        {[&] { return plat::CheckRange(&edit, std::nan(""), 0.0, 100.0); },
         "Please enter a number between 0 and 100."},
    };
    std::vector<std::string> expected;
    for (const Case& c : cases) {
        EXPECT_EQ(c.check(), c.message == nullptr) << (c.message ? c.message : "passes");
        if (c.message) expected.push_back(c.message);
    }
    // Compared as a whole, so a value that passes must not have shown a message either.
    EXPECT_EQ(boxes.Texts(), expected);
}

TEST_F(PropertySheetTest, ApplyIsEnabledByAModifiedPageAndClearedByApply) {
    plat::PropertySheet sheet("Sheet");
    MakeSheet(sheet);
    sheet.Create();
    EXPECT_FALSE(sheet.IsApplyEnabled());
    pages[0]->SetModified();
    EXPECT_TRUE(sheet.IsApplyEnabled());
    pages[0]->SetModified(false);
    EXPECT_FALSE(sheet.IsApplyEnabled());
    pages[0]->SetModified();
    Take();

    // Apply: the active page is left and entered again; only shown pages apply.
    EXPECT_FALSE(sheet.PressButton(plat::ID_APPLY_NOW));
    EXPECT_EQ(Take(), (Log{"A:kill", "A:apply", "A:set"}));
    EXPECT_FALSE(sheet.IsApplyEnabled());
    EXPECT_FALSE(pages[0]->IsModified());
    EXPECT_TRUE(sheet.isVisible());
    EXPECT_EQ(sheet.GetResult(), 0);

    // A page that refuses to apply keeps its mark and the button.
    pages[0]->SetModified();
    pages[0]->refuseApply = true;
    EXPECT_FALSE(sheet.PressButton(plat::ID_APPLY_NOW));
    // No "A:set" follows, unlike after a successful Apply.
    EXPECT_EQ(Take(), (Log{"A:kill", "A:apply"}));
    EXPECT_TRUE(sheet.IsApplyEnabled());
}

TEST_F(PropertySheetTest, OkAppliesEveryShownPageThenClosesWithOk) {
    plat::PropertySheet sheet("Sheet");
    MakeSheet(sheet);
    sheet.Create();
    // Makes A and B the shown pages. C is never shown and so is missing from the logs below.
    sheet.SetActivePage(1);
    Take();
    pages[0]->refuseApply = true;
    EXPECT_FALSE(sheet.PressButton(plat::IDOK));
    // Only the active page is asked whether it may be left. Applying then runs in page order and
    // stops at A, so B is not applied.
    EXPECT_EQ(Take(), (Log{"B:kill", "A:apply"}));
    EXPECT_TRUE(sheet.isVisible());

    pages[0]->refuseApply = false;
    EXPECT_TRUE(sheet.PressButton(plat::IDOK));
    // OK works in two passes: OnOK is called once all shown pages have accepted the apply, so a
    // late refusal finds no page already finished.
    EXPECT_EQ(Take(), (Log{"B:kill", "A:apply", "B:apply", "A:ok", "B:ok"}));
    EXPECT_EQ(sheet.GetResult(), plat::IDOK);
    EXPECT_FALSE(sheet.isVisible());
}

TEST_F(PropertySheetTest, CancelResetsEveryShownPage) {
    plat::PropertySheet sheet("Sheet");
    MakeSheet(sheet);
    sheet.Create();
    sheet.SetActivePage(1);
    pages[1]->SetModified();
    Take();
    EXPECT_TRUE(sheet.PressButton(plat::IDCANCEL));
    // Cancel does not ask the active page for leave, and it finishes one page before going to the
    // next.
    EXPECT_EQ(Take(), (Log{"A:reset", "A:cancel", "B:reset", "B:cancel"}));
    EXPECT_EQ(sheet.GetResult(), plat::IDCANCEL);
    EXPECT_FALSE(sheet.isVisible());
}

// A sheet that closes only through its buttons.
class ButtonsOnlySheet : public plat::PropertySheet {
public:
    ButtonsOnlySheet() : PropertySheet("Sheet") {}

protected:
    // Covers the close box, Escape and SystemClose; the Cancel button does not go through here.
    bool OnSystemClose() override { return false; }
};

TEST_F(PropertySheetTest, SystemCloseActsAsCancelUnlessTheSheetRefusesIt) {
    // Sends the key straight to the sheet, so it does not depend on which widget has the focus.
    auto escape = [](QWidget& sheet) {
        QKeyEvent key(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(&sheet, &key);
    };
    {
        ButtonsOnlySheet sheet;
        MakeSheet(sheet);
        sheet.Create();
        Take();
        // close returns false when the widget turns the close down.
        EXPECT_FALSE(sheet.close());
        escape(sheet);
        EXPECT_FALSE(sheet.SystemClose());
        EXPECT_TRUE(sheet.isVisible());
        EXPECT_EQ(sheet.GetResult(), 0);
        EXPECT_TRUE(Take().empty());
        EXPECT_TRUE(sheet.PressButton(plat::IDCANCEL));
        EXPECT_EQ(sheet.GetResult(), plat::IDCANCEL);
    }
    pages.clear();
    Take();
    // The first round closes the window, the second presses Escape; both must end like the Cancel
    // button.
    for (int way = 0; way < 2; ++way) {
        plat::PropertySheet sheet("Sheet");
        MakeSheet(sheet);
        sheet.Create();
        Take();
        if (way == 0)
            EXPECT_TRUE(sheet.close());
        else
            escape(sheet);
        EXPECT_FALSE(sheet.isVisible()) << way;
        EXPECT_EQ(sheet.GetResult(), plat::IDCANCEL) << way;
        EXPECT_EQ(Take(), (Log{"A:reset", "A:cancel"})) << way;
        pages.clear();
    }
}

TEST_F(PropertySheetTest, MovesReachThePagesOnlyOnceTheSheetIsInitialised) {
    plat::PropertySheet sheet("Sheet");
    MakeSheet(sheet);
    sheet.move(10, 10);
    ProcessEvents();
    EXPECT_FALSE(sheet.IsInitialised());
    sheet.Create();
    ProcessEvents();
    EXPECT_TRUE(sheet.IsInitialised());
    EXPECT_EQ(Take(), (Log{"A:init", "A:set"}));
    // Moves relative to the current position, since a move to the same place would send no event.
    sheet.move(sheet.pos() + QPoint(40, 30));
    ProcessEvents();
    EXPECT_EQ(Take(), (Log{"A:moved"}));
    sheet.PressButton(plat::IDOK);
    Take();
    sheet.move(sheet.pos() + QPoint(40, 30));
    ProcessEvents();
    // Once OK has closed the sheet, moves no longer reach the pages.
    EXPECT_TRUE(Take().empty());
}

TEST_F(PropertySheetTest, StackedTabsShowASideListThatSwitchesPages) {
    plat::PropertySheet sheet("Sheet");
    MakeSheet(sheet);
    sheet.EnableStackedTabs(true);
    sheet.Create();
    auto* list = sheet.findChild<QListWidget*>();
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(list->isVisible());
    // The tab bar still exists when the list takes its place; it is just hidden.
    EXPECT_FALSE(sheet.findChild<QTabBar*>()->isVisible());
    ASSERT_EQ(list->count(), 3);
    EXPECT_EQ(list->item(2)->text(), "C");
    Take();
    list->setCurrentRow(2);
    EXPECT_EQ(Take(), (Log{"A:kill", "C:init", "C:set"}));
    EXPECT_EQ(sheet.GetActiveIndex(), 2);
}

TEST_F(PropertySheetTest, RemovingPagesNeverDeletesThem) {
    auto kept = std::make_unique<RecordingPage>("Kept", log);
    {
        plat::PropertySheet sheet("Sheet");
        MakeSheet(sheet);
        sheet.AddPage(kept.get());
        sheet.Create();
        sheet.SetActivePage(2);
        Take();
        sheet.RemovePage(pages[2].get());
        // The active page is removed, so the one before it takes over. B had not been shown until
        // now and gets its init, while the removed C is not asked for leave.
        EXPECT_EQ(Take(), (Log{"B:init", "B:set"}));
        EXPECT_EQ(sheet.GetPageCount(), 3);
        EXPECT_EQ(sheet.GetActiveIndex(), 1);
        EXPECT_EQ(sheet.GetPage(2), kept.get());
        EXPECT_EQ(pages[2]->GetSheet(), nullptr);
        // A page destroyed while in the sheet leaves it quietly.
        pages[0].reset();
        EXPECT_EQ(sheet.GetPageCount(), 2);
        // With A gone, B moves from index 1 to 0. It is still the active page, so nothing is
        // called on it.
        EXPECT_EQ(sheet.GetActiveIndex(), 0);
        EXPECT_TRUE(Take().empty());
    }
    // The sheet is gone, the pages it still held are not.
    EXPECT_EQ(kept->GetSheet(), nullptr);
    // Qt deletes a widget's children along with it. The page must be detached before the sheet
    // goes, or its unique_ptr would delete it again.
    EXPECT_EQ(kept->parent(), nullptr);
}

TEST_F(PropertySheetTest, DoModalReturnsTheButtonPressed) {
    for (int button : {plat::IDOK, plat::IDCANCEL}) {
        plat::PropertySheet sheet("Sheet");
        MakeSheet(sheet);
        // DoModal blocks until the sheet closes, so the press is queued beforehand and runs once
        // the modal loop handles events.
        QTimer::singleShot(0, &sheet, [&sheet, button] { sheet.PressButton(button); });
        EXPECT_EQ(sheet.DoModal(), button);
        pages.clear();
    }
}

}  // namespace
