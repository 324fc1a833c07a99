// The restart's page in the effect property sheet: its values from the
// restart, every row offered (the restart itself too), edits into the
// working copy, the time fields enabled by their box, Reset, Apply / OK into
// the restart and its record, Cancel, and range checks.
#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <cstdint>
#include <vector>

#include "engine/core/RestartEffect.h"
#include "engine/sheets/RestartPage.h"
#include "platform/core/Archive.h"
#include "tests/sheets/ControlPagesFixture.h"

namespace {

// Works on a list of three rows, two sounds and a restart that targets the second, and edits the
// restart through its page. The page writes edits into the working copy, OK carries them into the
// restart, and Cancel leaves it as it was. Page and Times ask the current sheet each time, so they
// need an Open before them. The tests also follow the target from a pointer to the row number in
// the record, and check which texts the fields refuse.
class RestartPageTest : public kivtest::ControlPagesFixture {
protected:
    RestartPageTest() {
        first = Add(EFFECT_WAVE, "1", "Preset");
        second = Add(EFFECT_WAVE, "2", "Door");
        restart = AddAs<CRestartEffect>(EFFECT_RESTART, "3");
        // In milliseconds; the page shows it in seconds, as "5".
        restart->SetDuration(5000);
        restart->SetTarget(second);
        restart->m_bStopAll = 1;
        // Four different values, so that two fields mixed up on the page or in the record would
        // show.
        restart->m_nHours = 1;
        restart->m_nMinutes = 2;
        restart->m_nSeconds = 3;
        restart->m_nFrames = 4;
        // Comes last because the description is made from the wait and the target: "RESTART
        // (5.000) Q2 Door".
        restart->RefreshDescription();
    }
    CRestartPage& Page() { return PageOf<CRestartPage>(PAGE_RESTART); }
    std::vector<std::string> Times() {
        std::vector<std::string> times;
        for (int f = 0; f < 4; ++f) times.push_back(Page().TimeEdit(f)->text().toStdString());
        return times;
    }

    CEffect* first = nullptr;
    CEffect* second = nullptr;
    CRestartEffect* restart = nullptr;
};

TEST_F(RestartPageTest, ShowsTheRestartAndOffersEveryRowItselfIncluded) {
    Open(restart);
    ASSERT_EQ(sheet->GetPage(0), sheet->GetPageOf(PAGE_RESTART));
    CRestartPage& page = Page();
    ASSERT_EQ(page.TargetBox()->count(), list->GetCount());
    // Rows count from 0, so row 2 is the restart itself and row 1, selected below, is its target
    // "Door".
    EXPECT_EQ(page.TargetBox()->itemText(2).toStdString(), restart->GetListText());
    EXPECT_EQ(page.TargetBox()->currentIndex(), 1);
    EXPECT_EQ(page.WaitEdit()->text(), "5");
    EXPECT_TRUE(page.StopAllBox()->isChecked());
    EXPECT_FALSE(page.SetTimeCodeBox()->isChecked());
    EXPECT_EQ(Times(), (std::vector<std::string>{"1", "2", "3", "4"}));
    // The time is shown even while it is not in use; the fields are merely disabled until the box
    // is ticked.
    for (int f = 0; f < 4; ++f) EXPECT_FALSE(page.TimeEdit(f)->isEnabled()) << f;
    EXPECT_FALSE(sheet->IsApplyEnabled());
}

TEST_F(RestartPageTest, WithoutATargetTheFirstRowIsSelected) {
    restart->SetTarget(nullptr);
    Open(restart);
    // With no target the box still selects a row, so an empty choice is not offered.
    EXPECT_EQ(Page().TargetBox()->currentIndex(), 0);
}

TEST_F(RestartPageTest, EditsGoToTheCopyAndOkWritesTheRestartAndItsRecord) {
    Open(restart);
    CRestartPage& page = Page();
    auto* working = static_cast<CRestartEffect*>(copy.get());
    page.SetTimeCodeBox()->setChecked(true);
    for (int f = 0; f < 4; ++f) EXPECT_TRUE(page.TimeEdit(f)->isEnabled()) << f;
    page.TargetBox()->setCurrentIndex(2);  // itself
    // 7.2509 seconds are 7250.9 milliseconds, which become 7250 and not 7251.
    page.WaitEdit()->SetText("7.2509");
    page.StopAllBox()->setChecked(false);
    page.TimeEdit(CRestartPage::HOURS)->SetText("23");
    page.TimeEdit(CRestartPage::FRAMES)->SetText("29");
    EXPECT_EQ(working->GetLength(), 7250) << "cut toward zero";
    EXPECT_EQ(working->GetTarget(), restart);
    EXPECT_EQ(working->m_bSetTimeCode, 1);
    EXPECT_EQ(working->m_bStopAll, 0);
    EXPECT_EQ(working->m_nHours, 23);
    EXPECT_EQ(working->m_nFrames, 29);
    // After the copy's new wait comes the target's number and description. The target is the
    // restart, which still has its old text with 5.000, as nothing has been applied yet.
    EXPECT_EQ(working->m_strDescription, "RESTART (7.250) Q3 RESTART (5.000) Q2 Door");
    // The level rises in the restart itself as soon as the copy is edited, before OK, while wait
    // and target stay as they were.
    EXPECT_GE(restart->m_nChangeLevel, 3) << "a new wait needs the restart cued again";
    EXPECT_EQ(restart->GetLength(), 5000);
    EXPECT_EQ(restart->GetTarget(), second);

    EXPECT_TRUE(sheet->PressButton(plat::IDOK));
    EXPECT_EQ(restart->GetLength(), 7250);
    EXPECT_EQ(restart->GetTarget(), restart);
    EXPECT_EQ(restart->m_nTargetIndex, 2);
    // OK takes over the copy's text as it stands. Building it anew would put the restart's new
    // description inside itself.
    EXPECT_EQ(restart->m_strDescription, working->m_strDescription);

    // Set time code, hours, minutes, seconds, frames, stop all, target row.
    std::vector<std::uint8_t> record;
    {
        // The block ends the archive before the record is read.
        plat::Archive ar(plat::Archive::store, record);
        restart->Serialize(ar, list);
    }
    std::vector<std::uint8_t> tail;
    // Seven values of four bytes each, lowest byte first, so 23 becomes 23 0 0 0. Minutes and
    // seconds were not edited and keep 2 and 3. The last value is the target's row, since a
    // pointer cannot be stored.
    for (std::uint32_t v : {1u, 23u, 2u, 3u, 29u, 0u, 2u})
        for (int i = 0; i < 4; ++i) tail.push_back(std::uint8_t(v >> (8 * i)));
    ASSERT_GE(record.size(), tail.size());
    EXPECT_EQ(std::vector<std::uint8_t>(record.end() - tail.size(), record.end()), tail);
}

TEST_F(RestartPageTest, ResetClearsTheTimeOnlyWhileItIsUsed) {
    Open(restart);
    CRestartPage& page = Page();
    // In Qt, click() does nothing on a disabled button, so this holds whether the page disables
    // Reset or ignores it.
    page.ResetButton()->click();
    EXPECT_EQ(Times(), (std::vector<std::string>{"1", "2", "3", "4"}));
    page.SetTimeCodeBox()->setChecked(true);
    page.ResetButton()->click();
    EXPECT_EQ(Times(), (std::vector<std::string>{"0", "0", "0", "0"}));
}

TEST_F(RestartPageTest, CancelLeavesTheRestartAsItWas) {
    const std::string description = restart->m_strDescription;
    Open(restart);
    CRestartPage& page = Page();
    page.SetTimeCodeBox()->setChecked(true);
    page.WaitEdit()->SetText("9");
    page.TargetBox()->setCurrentIndex(0);
    EXPECT_TRUE(sheet->PressButton(plat::IDCANCEL));
    // Editing the wait raises the level in the restart at once, so Cancel has to put it back to 0.
    EXPECT_EQ(restart->m_nChangeLevel, 0);
    EXPECT_EQ(restart->GetLength(), 5000);
    EXPECT_EQ(restart->GetTarget(), second);
    EXPECT_EQ(restart->m_bSetTimeCode, 0);
    EXPECT_EQ(restart->m_nHours, 1);
    EXPECT_EQ(restart->m_strDescription, description);
}

TEST_F(RestartPageTest, ValuesOutsideTheirRangesKeepThePageOpen) {
    const struct {
        int field;  // -1: the wait
        const char* text;
        const char* message;  // null: accepted
    } cases[] = {
        {-1, "1000.5", "Please enter a number between 0 and 1000."},
        {-1, "soon", "Please enter a number between 0 and 1000."},
        {-1, "1000", nullptr},
        {CRestartPage::HOURS, "24", "Please enter an integer between 0 and 23."},
        {CRestartPage::MINUTES, "60", "Please enter an integer between 0 and 59."},
        {CRestartPage::SECONDS, "-1", "Please enter an integer between 0 and 59."},
        {CRestartPage::FRAMES, "30", "Please enter an integer between 0 and 29."},
        {CRestartPage::FRAMES, "2.5", "Please enter an integer between 0 and 29."},
        {CRestartPage::FRAMES, "29", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // An accepted case has written to the restart, so both values are put back. Otherwise the
        // check that nothing was applied would see the box ticked by an earlier turn.
        restart->m_nChangeLevel = 0;
        restart->m_bSetTimeCode = 0;
        Open(restart);
        kivtest::ScriptedMessageBoxes boxes;
        // An answer is queued only where a box is expected.
        if (c.message) boxes.Answer(plat::IDOK);
        // The time fields are in use only with the box ticked. The tick is also the edit that a
        // refused OK must not carry into the restart.
        Page().SetTimeCodeBox()->setChecked(true);
        (c.field < 0 ? Page().WaitEdit() : Page().TimeEdit(c.field))->SetText(c.text);
        // PressButton tells whether the sheet closed, which must happen just for the accepted
        // texts.
        EXPECT_EQ(sheet->PressButton(plat::IDOK), c.message == nullptr);
        if (c.message) {
            EXPECT_EQ(boxes.Texts(), std::vector<std::string>{c.message});
            EXPECT_EQ(sheet->GetResult(), 0);
            EXPECT_EQ(restart->m_bSetTimeCode, 0) << "nothing applied";
        }
        // After a refused text the sheet is still open, so it is closed here before the next turn
        // opens another.
        sheet.reset();
    }
}

}  // namespace
