// The stop's page in the effect property sheet: the rows above the stop it
// offers, its targets shown and edited in the working copy, Apply / OK into
// the stop and its record, and Cancel.
#include <QListWidget>
#include <cstdint>
#include <vector>

#include "engine/core/StopEffect.h"
#include "engine/sheets/StopPage.h"
#include "platform/core/Archive.h"
#include "tests/sheets/ControlPagesFixture.h"

namespace {

// Runs the stop's page in a property sheet and checks which effect each edit reaches. The
// constructor lays out six rows with the stop fifth, already aimed at the second wave; the tests
// then open the sheet on a stop and a working copy of it and select rows in the page's list. A
// selection shows up in the copy at once, and the stop itself changes only when OK is pressed. The
// page is reached through the open sheet, so Open has to come before Page, Items or Selected.
class StopPageTest : public kivtest::ControlPagesFixture {
protected:
    StopPageTest() {
        Add(EFFECT_MEMO, "1", "House lights");
        first = Add(EFFECT_WAVE, "2", "Rain");
        wait = Add(EFFECT_WAIT, "3", "");
        second = Add(EFFECT_WAVE, "4", "Thunder");
        stop = AddAs<CStopEffect>(EFFECT_STOP, "5");
        stop->AddTarget(second);
        stop->RefreshDescription();
        Add(EFFECT_WAVE, "6", "After the stop");
    }
    CStopPage& Page() { return PageOf<CStopPage>(PAGE_STOP); }
    std::vector<std::string> Items() {
        std::vector<std::string> items;
        for (int i = 0; i < Page().TargetList()->count(); ++i)
            items.push_back(Page().TargetList()->item(i)->text().toStdString());
        return items;
    }
    std::vector<bool> Selected() {
        std::vector<bool> selected;
        for (int i = 0; i < Page().TargetList()->count(); ++i)
            selected.push_back(Page().TargetList()->item(i)->isSelected());
        return selected;
    }

    CEffect* first = nullptr;
    CEffect* wait = nullptr;
    CEffect* second = nullptr;
    CStopEffect* stop = nullptr;
};

TEST_F(StopPageTest, OffersTheRowsAboveThatRunAndSelectsItsTargets) {
    Open(stop);
    ASSERT_EQ(sheet->GetPage(0), sheet->GetPageOf(PAGE_STOP));
    EXPECT_EQ(Items(), (std::vector<std::string>{first->GetListText(), wait->GetListText(),
                                                 second->GetListText()}))
        << "no memo, nothing below the stop";
    EXPECT_EQ(Selected(), (std::vector<bool>{false, false, true}));
    EXPECT_FALSE(sheet->IsApplyEnabled());
}

TEST_F(StopPageTest, EditsGoToTheCopyAndOkWritesTheStopAndItsRecord) {
    Open(stop);
    // The copy was created from the stop, so the cast holds, and the fixture owns it, so the
    // pointer stays good after the sheet closes.
    auto* working = static_cast<CStopEffect*>(copy.get());
    // Chosen in the order the rows stand, whatever order they were clicked in.
    Page().TargetList()->item(2)->setSelected(false);
    // Thunder is selected again before Rain is, yet Rain must come out as entry 0. Rain is item 0
    // here because the memo takes no place in the page's list.
    Page().TargetList()->item(2)->setSelected(true);
    Page().TargetList()->item(0)->setSelected(true);
    ASSERT_EQ(working->GetEntryCount(), 2);
    EXPECT_EQ(working->GetEntry(0), first);
    EXPECT_EQ(working->GetEntry(1), second);
    EXPECT_EQ(working->m_strDescription, "STOP Q2, Q4");
    EXPECT_EQ(stop->GetEntryCount(), 1) << "the stop waits for Apply";
    EXPECT_TRUE(sheet->IsApplyEnabled());

    EXPECT_TRUE(sheet->PressButton(plat::IDOK));
    ASSERT_EQ(stop->GetEntryCount(), 2);
    EXPECT_EQ(stop->GetEntry(0), first);
    EXPECT_EQ(stop->GetEntry(1), second);
    EXPECT_EQ(stop->m_strDescription, "STOP Q2, Q4");

    // The record ends with the entry count and each entry's row.
    std::vector<std::uint8_t> record;
    {
        plat::Archive ar(plat::Archive::store, record);
        stop->Serialize(ar, list);
    }
    // Count 2, then rows 1 and 3, each as four bytes with the low byte first. Rows count from 0
    // over the whole cue list, memo included, so Rain is 1 and Thunder 3, unlike their places 0
    // and 2 in the page.
    const std::vector<std::uint8_t> tail = {2, 0, 0, 0, 1, 0, 0, 0, 3, 0, 0, 0};
    // Ends the test on a short record, where stepping back from the end would leave the vector.
    ASSERT_GE(record.size(), tail.size());
    EXPECT_EQ(std::vector<std::uint8_t>(record.end() - tail.size(), record.end()), tail);
}

TEST_F(StopPageTest, CancelLeavesTheStopAsItWas) {
    const std::string description = stop->m_strDescription;
    Open(stop);
    Page().TargetList()->item(0)->setSelected(true);
    Page().TargetList()->item(2)->setSelected(false);
    EXPECT_TRUE(sheet->PressButton(plat::IDCANCEL));
    ASSERT_EQ(stop->GetEntryCount(), 1);
    EXPECT_EQ(stop->GetEntry(0), second);
    EXPECT_EQ(stop->m_strDescription, description);
    EXPECT_EQ(stop->m_nChangeLevel, 0);
}

TEST_F(StopPageTest, AStopAfterAMemoAndAWaveOffersOnlyTheWave) {
    // Clears the constructor's rows, so the pointers it kept play no part from here on.
    list->RemoveAll();
    Add(EFFECT_MEMO, "1", "Note");
    CEffect* wave = Add(EFFECT_WAVE, "2", "Rain");
    auto* lone = AddAs<CStopEffect>(EFFECT_STOP, "3");
    Open(lone);
    EXPECT_EQ(Items(), std::vector<std::string>{wave->GetListText()});
    EXPECT_EQ(Selected(), std::vector<bool>{false});
}

}  // namespace
