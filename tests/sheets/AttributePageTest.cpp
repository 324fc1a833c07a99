/*
 * Drives the attributes page of the effect property sheet and checks when edits to the cue number
 * and description reach the effect. A test adds a row, opens the sheet on it and edits through
 * Page(), which brings the page to the front; Apply or OK then carries the edits into the row, and
 * Cancel drops them. Whole effects are compared through RecordOf, so a change to some other saved
 * value shows up too.
 */
#include <gtest/gtest.h>

#include <QTest>

#include "engine/core/EffectTypes.h"
#include "engine/sheets/AttributePage.h"
#include "sheets/SheetTestSupport.h"

namespace {

using kivtest::RecordOf;

class AttributePageTest : public kivtest::SheetTest {
protected:
    // Needs an open sheet. The page is made active before its fields are touched, and the
    // reference is good only until the sheet is opened again.
    CAttributePage& Page() {
        auto* page = static_cast<CAttributePage*>(sheet->GetPageOf(PAGE_ATTRIBUTES));
        sheet->SetActivePage(page);
        return *page;
    }
};

TEST_F(AttributePageTest, ShowsTheCopyAndAppliesToTheEffectOnOk) {
    CEffect* memo = Add(EFFECT_MEMO, "3");
    memo->m_strDescription = "House lights";
    Open(memo);
    CAttributePage& page = Page();
    EXPECT_EQ(page.CueNumberEdit()->text(), "3");
    EXPECT_EQ(page.DescriptionEdit()->text(), "House lights");
    EXPECT_FALSE(sheet->IsApplyEnabled());

    page.CueNumberEdit()->SetText("7.5");
    EXPECT_TRUE(sheet->IsApplyEnabled());
    page.DescriptionEdit()->setFocus();
    // Selects the old text so that the typing replaces it; otherwise the new words would be mixed
    // with "House lights".
    page.DescriptionEdit()->selectAll();
    QTest::keyClicks(page.DescriptionEdit(), "Preshow");
    // Typing goes into the copy at once and makes the text the operator's own.
    EXPECT_EQ(copy->m_strDescription, "Preshow");
    EXPECT_EQ(copy->m_bCustomDescription, 1);
    EXPECT_EQ(memo->m_strDescription, "House lights");
    EXPECT_EQ(memo->m_strCueNumber, "3");

    ASSERT_TRUE(sheet->PressButton(plat::IDOK));
    // Starts from a new memo with default values and sets only the id and the three attributes, so
    // equal records prove that OK wrote nothing else. The typed 7.5 is expected as 7.50.
    std::unique_ptr<CEffect> expected(cues.CreateEffect(EFFECT_MEMO));
    expected->m_nId = memo->m_nId;
    expected->m_strCueNumber = "7.50";
    expected->m_strDescription = "Preshow";
    expected->m_bCustomDescription = 1;
    EXPECT_EQ(RecordOf(*memo), RecordOf(*expected));
}

TEST_F(AttributePageTest, CancelLeavesTheEffectAndTheListAsTheyWere) {
    CEffect* memo = Add(EFFECT_MEMO, "4");
    Add(EFFECT_AUTOFOLLOW, "5");
    const auto before = RecordOf(*memo);
    const int rows = cues.GetCount();
    const int row = cues.GetIndex(memo);
    Open(memo);
    CAttributePage& page = Page();
    page.CueNumberEdit()->SetText("9");
    QTest::keyClicks(page.DescriptionEdit(), " changed");
    sheet->SetActivePage(0);
    ASSERT_TRUE(sheet->PressButton(plat::IDCANCEL));
    EXPECT_EQ(RecordOf(*memo), before);
    // A cancelled edit must not count as a change to the row either, so its change level stays at
    // 0.
    EXPECT_EQ(memo->m_nChangeLevel, 0);
    EXPECT_EQ(cues.GetCount(), rows);
    EXPECT_EQ(cues.GetEffect(row), memo);
}

TEST_F(AttributePageTest, ApplyWritesTheCueNumberInItsCanonicalForm) {
    struct Case {
        const char* typed;
        const char* applied;
    };
    // Numbers get two decimals, rounded: 0.456 becomes 0.46. Leading letters are kept and only the
    // part after them is filled up, so B becomes B.00, while an empty number stays empty.
    const Case cases[] = {{"12", "12.00"},   {"7.5", "7.50"},   {"", ""},
                          {"0.456", "0.46"}, {"AA.5", "AA.50"}, {"B", "B.00"}};
    CEffect* memo = Add(EFFECT_MEMO, "1");
    Open(memo);
    CAttributePage& page = Page();
    for (const Case& c : cases) {
        page.CueNumberEdit()->SetText(c.typed);
        sheet->PressButton(plat::ID_APPLY_NOW);
        EXPECT_EQ(memo->m_strCueNumber, c.applied) << c.typed;
        // The page shows what was applied.
        EXPECT_EQ(page.CueNumberEdit()->text().toStdString(), c.applied) << c.typed;
        EXPECT_FALSE(sheet->IsApplyEnabled()) << c.typed;
    }
    EXPECT_TRUE(sheet->isVisible());
}

TEST_F(AttributePageTest, TheUpDownStepsTheCueNumber) {
    struct Case {
        const char* shown;
        int step;
        const char* after;
    };
    // A step keeps the decimals, so 7.50 goes to 8.00 only because the step lands on a whole
    // number. Going down stops at the lowest value: 0.40 less 1 gives 0.00, and A.25 gives A.00
    // because no letter comes before A. With letters the last one moves, and an empty field
    // becomes 1.00 in either direction.
    const Case cases[] = {
        {"7.50", 1, "8.00"}, {"0.40", -1, "0.00"}, {"", 1, "1.00"},      {"", -1, "1.00"},
        {"12", 10, "22.00"}, {"AA.5", 1, "AB.50"}, {"A.25", -1, "A.00"},
    };
    CEffect* memo = Add(EFFECT_MEMO, "1");
    Open(memo);
    CAttributePage& page = Page();
    for (const Case& c : cases) {
        // The same case goes through the static function and then through the field's own
        // stepping, so the two cannot drift apart.
        EXPECT_EQ(CAttributePage::StepCueNumber(c.shown, c.step), c.after) << c.shown;
        page.CueNumberEdit()->SetText(c.shown);
        page.CueNumberEdit()->stepBy(c.step);
        EXPECT_EQ(page.CueNumberEdit()->text().toStdString(), c.after) << c.shown;
    }
    EXPECT_TRUE(sheet->IsApplyEnabled());
}

TEST_F(AttributePageTest, AnEffectOpenedWithoutACopyChangesOnlyOnApply) {
    // Autofollows open the sheet on themselves, without a working copy.
    CEffect* follow = Add(EFFECT_AUTOFOLLOW, "2");
    const auto before = RecordOf(*follow);
    // With no copy to take the edits, they have to wait in the page until Apply, or Cancel would
    // have nothing to go back to.
    Open(follow, false);
    QTest::keyClicks(Page().DescriptionEdit(), " here");
    Page().CueNumberEdit()->SetText("3");
    ASSERT_TRUE(sheet->PressButton(plat::IDCANCEL));
    EXPECT_EQ(RecordOf(*follow), before);

    Open(follow, false);
    CAttributePage& page = Page();
    EXPECT_EQ(page.DescriptionEdit()->text(), "     AUTOFOLLOW");
    page.CueNumberEdit()->SetText("2.5");
    ASSERT_TRUE(sheet->PressButton(plat::IDOK));
    EXPECT_EQ(follow->m_strCueNumber, "2.50");
    // The description was shown but not edited, so OK must keep its leading spaces and must not
    // mark it as the operator's own.
    EXPECT_EQ(follow->m_strDescription, "     AUTOFOLLOW");
    EXPECT_EQ(follow->m_bCustomDescription, 0);
}

}  // namespace
