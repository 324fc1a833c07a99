/*
 * Drives the wait cue's property page through its sheet, checking what reaches the sheet's working
 * copy and what reaches the cue itself. Each test adds a wait, opens the sheet on it, then types
 * or steps the delay in seconds while the cue stores milliseconds. Edits show in the copy at once,
 * and the cue keeps its old length until OK is accepted.
 */
#include <gtest/gtest.h>

#include <QTest>

#include "engine/core/EffectTypes.h"
#include "engine/sheets/AttributePage.h"
#include "engine/sheets/WaitPage.h"
#include "sheets/SheetTestSupport.h"
#include "support/ScriptedAnswers.h"

namespace {

using kivtest::RecordOf;

class WaitPageTest : public kivtest::SheetTest {
protected:
    // Takes milliseconds. The description is refreshed after the duration is set because its text
    // includes the length.
    CEffect* NewWait(int ms) {
        CEffect* wait = Add(EFFECT_WAIT, "5");
        wait->SetDuration(ms);
        wait->RefreshDescription();
        return wait;
    }
    // Reads through the open sheet, so call it only after Open.
    CWaitPage& Page() { return *static_cast<CWaitPage*>(sheet->GetPageOf(PAGE_WAIT)); }
};

TEST_F(WaitPageTest, TypingPreviewsInTheCopyAndOkSetsTheLength) {
    CEffect* wait = NewWait(2500);
    Open(wait);
    CWaitPage& page = Page();
    EXPECT_EQ(sheet->GetActivePage(), &page);
    EXPECT_EQ(page.DelayEdit()->text(), "2.5");
    EXPECT_FALSE(sheet->IsApplyEnabled());

    page.DelayEdit()->SetText("12.5");
    EXPECT_EQ(copy->GetLength(), 12500);
    EXPECT_EQ(copy->m_strDescription, "     WAIT 12.500");
    EXPECT_EQ(wait->GetLength(), 2500);
    EXPECT_EQ(wait->m_nChangeLevel, 3);
    EXPECT_TRUE(sheet->IsApplyEnabled());

    ASSERT_TRUE(sheet->PressButton(plat::IDOK));
    // Builds the expected cue from scratch and gives it the same id and number, so the record
    // comparison covers every other stored field too.
    std::unique_ptr<CEffect> expected(cues.CreateEffect(EFFECT_WAIT));
    expected->m_nId = wait->m_nId;
    expected->m_strCueNumber = "5";
    expected->SetDuration(12500);
    expected->RefreshDescription();
    EXPECT_EQ(RecordOf(*wait), RecordOf(*expected));
    EXPECT_EQ(wait->m_nChangeLevel, 0);  // consumed by ApplyChanges
}

TEST_F(WaitPageTest, AnOwnDescriptionStaysThroughADelayEdit) {
    CEffect* wait = NewWait(3000);
    Open(wait);
    auto* attributes = static_cast<CAttributePage*>(sheet->GetPageOf(PAGE_ATTRIBUTES));
    sheet->SetActivePage(attributes);
    // Selecting everything first makes the typed text replace the generated description instead of
    // joining it.
    attributes->DescriptionEdit()->selectAll();
    QTest::keyClicks(attributes->DescriptionEdit(), "Hold for applause");
    sheet->SetActivePage(&Page());
    Page().DelayEdit()->SetText("4");
    ASSERT_TRUE(sheet->PressButton(plat::IDOK));
    EXPECT_EQ(wait->GetLength(), 4000);
    EXPECT_EQ(wait->m_strDescription, "Hold for applause");
    EXPECT_EQ(wait->m_bCustomDescription, 1);
    // The number was entered as "5"; it comes back with two decimals here, where the Attributes
    // page was shown.
    EXPECT_EQ(wait->m_strCueNumber, "5.00");
}

TEST_F(WaitPageTest, BadDelaysKeepThePageOpenAndCancelUndoesNothingApplied) {
    struct Case {
        const char* typed;
        const char* message;
    };
    // The upper limit is the largest 32-bit int read as milliseconds: 2147483647 ms is 2147483.647
    // s, so 3000000 s is out of range.
    const Case cases[] = {
        {"abc", "Please enter a number."},
        {"", "Please enter a number."},
        {"2.5s", "Please enter a number."},
        {"-1", "Please enter a number between 0 and 2147483.647."},
        {"3000000", "Please enter a number between 0 and 2147483.647."},
    };
    CEffect* wait = NewWait(2500);
    Add(EFFECT_MEMO, "6");
    const auto before = RecordOf(*wait);
    const int rows = cues.GetCount();
    Open(wait);
    for (const Case& c : cases) {
        kivtest::ScriptedMessageBoxes boxes;
        // Two answers, because both pressing OK and switching pages validate the delay and raise
        // the same message.
        boxes.Answer(plat::IDOK).Answer(plat::IDOK);
        Page().DelayEdit()->SetText(c.typed);
        EXPECT_FALSE(sheet->PressButton(plat::IDOK)) << c.typed;
        EXPECT_FALSE(sheet->SetActivePage(1)) << c.typed;
        EXPECT_TRUE(sheet->isVisible());
        EXPECT_EQ(sheet->GetActivePage(), &Page());
        EXPECT_EQ(boxes.Texts(), (std::vector<std::string>{c.message, c.message})) << c.typed;
        EXPECT_EQ(wait->GetLength(), 2500) << c.typed;
    }
    ASSERT_TRUE(sheet->PressButton(plat::IDCANCEL));
    EXPECT_EQ(RecordOf(*wait), before);
    EXPECT_EQ(wait->m_nChangeLevel, 0);
    EXPECT_EQ(cues.GetCount(), rows);
}

TEST_F(WaitPageTest, TheUpDownCountsWholeSecondsFromZeroToAThousand) {
    struct Case {
        const char* shown;
        int step;
        const char* after;
    };
    // A step drops the fraction first: 2.5 counts as 2, giving 3 or 1. Text that is no number
    // counts as 0.
    const Case cases[] = {
        {"2.5", 1, "3"}, {"2.5", -1, "1"}, {"0", -1, "0"}, {"1000", 1, "1000"}, {"abc", 1, "1"}};
    CEffect* wait = NewWait(2500);
    Open(wait);
    for (const Case& c : cases) {
        Page().DelayEdit()->SetText(c.shown);
        Page().DelayEdit()->stepBy(c.step);
        EXPECT_EQ(Page().DelayEdit()->text().toStdString(), c.after) << c.shown;
    }
    // Each step previews like typing.
    EXPECT_EQ(copy->GetLength(), 1000);
}

}  // namespace
