// The trigger effect's page in the effect property sheet: the commands, the
// open cue lists and their rows, the controls each command shows, edits into
// the working copy, Apply / OK into the trigger and its record, Cancel and
// the checks of the clock fields.
#include <QComboBox>
#include <QPushButton>
#include <vector>

#include "engine/core/TriggerEffect.h"
#include "engine/sheets/TriggerEffectPage.h"
#include "tests/sheets/ControlPagesFixture.h"

namespace {

// Sets up two open cue lists and tests the page that aims a trigger in the first at a row of the
// second. The command chosen decides which controls are shown, the list chosen refills the rows
// offered, and both go straight into the sheet's working copy along with a rebuilt description.
// Apply and OK carry the copy into the trigger once the clock fields have been checked, while
// Cancel leaves the trigger alone. The second list has a window of its own, which the destructor
// takes down after the sheet.
class TriggerEffectPageTest : public kivtest::ControlPagesFixture {
protected:
    TriggerEffectPageTest() {
        there->SetName("Act Two");
        there->SetListLetter("B");
        list->SetListLetter("A");
        preset = Add(EFFECT_WAVE, "1", "Preset", there);
        door = Add(EFFECT_WAVE, "2", "Door", there);
        mine = Add(EFFECT_WAVE, "1", "Rain");
        trigger = AddAs<CTriggerEffect>(EFFECT_TRIGGER, "2");
        trigger->m_nAction = ACTION_PLAY_EFFECT;
        trigger->m_strListName = "Act Two";
        trigger->SetTarget(door);
        trigger->RefreshDescription();
        // Aimed at the trigger being edited: never offered as its target.
        ring = AddAs<CTriggerEffect>(EFFECT_TRIGGER, "3");
        ring->m_strListName = "Act One";
        ring->SetTarget(trigger);
        new CEffectList(&other, 1);  // an effects list: never offered
    }
    CTriggerEffectPage& Page() { return PageOf<CTriggerEffectPage>(PAGE_TRIGGER_EFFECT); }
    static std::vector<std::string> Items(QComboBox* box) {
        std::vector<std::string> items;
        for (int i = 0; i < box->count(); ++i) items.push_back(box->itemText(i).toStdString());
        return items;
    }

    kivtest::RecordingWindow thereOwner{"ActTwoDoc"};
    // Declared after thereOwner because members are initialised in that order, so the list is
    // handed a window that already exists. The fixture does not delete the list itself.
    CEffectList* there = new CEffectList(&thereOwner, 0);
    CEffect* preset = nullptr;
    CEffect* door = nullptr;
    CEffect* mine = nullptr;
    CTriggerEffect* trigger = nullptr;
    CTriggerEffect* ring = nullptr;

public:
    ~TriggerEffectPageTest() override {
        // The sheet goes first, while the list its page may be showing still stands.
        sheet.reset();
        thereOwner.DestroyWindow();
    }
};

TEST_F(TriggerEffectPageTest, ShowsTheTriggerWithTheCueListsAndTheirRows) {
    Open(trigger);
    ASSERT_EQ(sheet->GetPage(0), sheet->GetPageOf(PAGE_TRIGGER_EFFECT));
    CTriggerEffectPage& page = Page();
    EXPECT_EQ(Items(page.CommandBox()),
              (std::vector<std::string>{"Cue Effect", "Play Effect", "Pause Effect", "Stop Effect",
                                        "Goto Effect", "Cue List", "Go List", "Pause List",
                                        "Stop List", "Panic List", "Panic All", "Set Clock",
                                        "Start Clock", "Stop Clock"}));
    EXPECT_EQ(page.CommandBox()->currentText(), "Play Effect");
    EXPECT_EQ(Items(page.ListBox()), (std::vector<std::string>{"{A} Act One", "{B} Act Two"}));
    EXPECT_EQ(page.ListBox()->currentText(), "{B} Act Two");
    // The rows are those of the list the trigger names, not of the list it stands in, followed by
    // one extra row that is no effect. The door is the second wave there, hence index 1 below.
    EXPECT_EQ(Items(page.CueBox()), (std::vector<std::string>{preset->GetListText(),
                                                              door->GetListText(), "End of Show"}));
    EXPECT_EQ(page.CueBox()->currentIndex(), 1);
    EXPECT_TRUE(page.ListShown());
    EXPECT_TRUE(page.CueShown());
    EXPECT_FALSE(page.TimeShown());
    EXPECT_FALSE(sheet->IsApplyEnabled());
}

TEST_F(TriggerEffectPageTest, InItsOwnListNeitherItselfNorATriggerAimedAtItIsOffered) {
    trigger->m_strListName = "Act One";
    trigger->SetTarget(nullptr);
    Open(trigger);
    // The trigger's own list holds Rain, the trigger and the ring. The last two drop out, the ring
    // because choosing it would make the two triggers aim at each other.
    EXPECT_EQ(Items(Page().CueBox()),
              (std::vector<std::string>{mine->GetListText(), "End of Show"}));
    // With no target set, the first row offered is selected.
    EXPECT_EQ(Page().CueBox()->currentIndex(), 0);
}

TEST_F(TriggerEffectPageTest, EachCommandShowsOnlyTheControlsItUses) {
    Open(trigger);
    CTriggerEffectPage& page = Page();
    const struct {
        const char* command;
        bool list, cue, time;
    } cases[] = {
        {"Cue Effect", true, true, false},    {"Goto Effect", true, true, false},
        {"Go List", true, false, false},      {"Panic List", true, false, false},
        {"Panic All", false, false, false},   {"Set Clock", false, false, true},
        {"Start Clock", false, false, false}, {"Stop Clock", false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        page.CommandBox()->setCurrentIndex(page.CommandBox()->findText(c.command));
        EXPECT_EQ(page.ListShown(), c.list);
        EXPECT_EQ(page.CueShown(), c.cue);
        EXPECT_EQ(page.TimeShown(), c.time);
        // isVisibleTo asks whether the button would show if the page did, so the answer does not
        // depend on the page being on screen at that moment.
        EXPECT_EQ(page.ResetButton()->isVisibleTo(&page), c.time);
    }
}

TEST_F(TriggerEffectPageTest, EditsGoToTheCopyAndOkWritesTheTrigger) {
    Open(trigger);
    CTriggerEffectPage& page = Page();
    auto* working = static_cast<CTriggerEffect*>(copy.get());
    // Moves from Act Two to Act One. The door is not among the new rows, so the target falls to
    // the first of them, which is why the copy aims at Rain below although no cue was picked.
    page.ListBox()->setCurrentIndex(0);
    EXPECT_EQ(Items(page.CueBox()), (std::vector<std::string>{mine->GetListText(), "End of Show"}))
        << "the rows of the list chosen";
    page.CommandBox()->setCurrentIndex(page.CommandBox()->findText("Stop Effect"));
    EXPECT_EQ(working->m_strListName, "Act One");
    EXPECT_EQ(working->m_nAction, ACTION_STOP_EFFECT);
    EXPECT_EQ(working->GetTargetEffect(), mine);
    // The description is rebuilt from the command, the list's letter and name, and the target's
    // cue number and text.
    EXPECT_EQ(working->m_strDescription, "Stop Effect: {A} Act One \"Q1 Rain\"");
    EXPECT_EQ(trigger->m_strListName, "Act Two") << "the trigger waits for Apply";
    EXPECT_TRUE(sheet->IsApplyEnabled());

    EXPECT_TRUE(sheet->PressButton(plat::IDOK));
    EXPECT_EQ(trigger->m_strListName, "Act One");
    EXPECT_EQ(trigger->m_nAction, ACTION_STOP_EFFECT);
    EXPECT_EQ(trigger->GetTargetEffect(), mine);
    // The working copy belongs to the fixture, so it can still be read after OK has closed the
    // sheet.
    EXPECT_EQ(trigger->m_strDescription, working->m_strDescription);
}

TEST_F(TriggerEffectPageTest, SetClockTakesTheTimeAndResetClearsIt) {
    Open(trigger);
    CTriggerEffectPage& page = Page();
    auto* working = static_cast<CTriggerEffect*>(copy.get());
    page.CommandBox()->setCurrentIndex(page.CommandBox()->findText("Set Clock"));
    const char* times[4] = {"1", "2", "3", "4"};
    // Each field goes into the copy as it is set. The description pads every part to two digits
    // and puts a point before the frames, so 1, 2, 3, 4 reads 01:02:03.04.
    for (int f = 0; f < 4; ++f) page.TimeEdit(f)->SetText(times[f]);
    EXPECT_EQ(working->m_strDescription, "Set Clock to 01:02:03.04");
    // PressButton tells whether the sheet closed: Apply writes the trigger but leaves the sheet
    // open, so it returns false where OK returns true.
    EXPECT_FALSE(sheet->PressButton(plat::ID_APPLY_NOW));
    EXPECT_EQ(trigger->m_nAction, ACTION_SET_CLOCK);
    EXPECT_EQ(trigger->m_nHours, 1);
    EXPECT_EQ(trigger->m_nFrames, 4);
    // Reset edits the copy like any other change, so the trigger keeps the applied hour of 1 until
    // the next Apply.
    page.ResetButton()->click();
    EXPECT_EQ(working->m_nHours, 0);
    EXPECT_EQ(working->m_nFrames, 0);
    EXPECT_EQ(trigger->m_nHours, 1) << "until applied";
}

TEST_F(TriggerEffectPageTest, CancelLeavesTheTriggerAsItWas) {
    const std::string description = trigger->m_strDescription;
    Open(trigger);
    CTriggerEffectPage& page = Page();
    page.ListBox()->setCurrentIndex(0);
    page.CommandBox()->setCurrentIndex(page.CommandBox()->findText("Go List"));
    EXPECT_TRUE(sheet->PressButton(plat::IDCANCEL));
    EXPECT_EQ(trigger->m_strListName, "Act Two");
    EXPECT_EQ(trigger->m_nAction, ACTION_PLAY_EFFECT);
    EXPECT_EQ(trigger->GetTargetEffect(), door);
    EXPECT_EQ(trigger->m_strDescription, description);
    EXPECT_EQ(trigger->m_nChangeLevel, 0);
}

TEST_F(TriggerEffectPageTest, ATriggerWhoseListIsClosedTakesTheFirstOpenCueList) {
    // No open list has this name, so the page falls back to the first entry of its list box
    // instead of showing nothing.
    trigger->m_strListName = "Act Three";
    Open(trigger);
    EXPECT_EQ(Page().ListBox()->currentText(), "{A} Act One");
}

TEST_F(TriggerEffectPageTest, ClockFieldsTakeAnyWholeNumberButNothingElse) {
    const struct {
        const char* text;
        bool accepted;
    } cases[] = {{"99", true}, {"-1", true}, {"1.5", false}, {"noon", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // The accepted rounds leave the trigger set to the clock command, so each round puts the
        // old action back. Otherwise the last check below could not tell a refused OK from an
        // applied one.
        trigger->m_nAction = ACTION_PLAY_EFFECT;
        Open(trigger);
        kivtest::ScriptedMessageBoxes boxes;
        // The answer is queued before OK is pressed, because the message box comes up inside
        // PressButton. Accepted values queue none, as no box is expected.
        if (!c.accepted) boxes.Answer(plat::IDOK);
        Page().CommandBox()->setCurrentIndex(Page().CommandBox()->findText("Set Clock"));
        Page().TimeEdit(0)->SetText(c.text);
        EXPECT_EQ(sheet->PressButton(plat::IDOK), c.accepted);
        if (!c.accepted) {
            EXPECT_EQ(boxes.Texts(), std::vector<std::string>{"Please enter an integer."});
            EXPECT_EQ(trigger->m_nAction, ACTION_PLAY_EFFECT) << "nothing applied";
        }
        // A refused OK leaves the sheet open, so it is dropped here while the scripted boxes are
        // still in place.
        sheet.reset();
    }
}

}  // namespace
