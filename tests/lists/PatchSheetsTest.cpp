// The patch and show-control sheets of a list: their pages and captions, OK
// marking the document whether or not anything changed, Apply changing the
// list without marking it while the sheet is open, Cancel after Apply still
// marking it (the list did change), and a plain Cancel leaving both alone.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QTimer>
#include <functional>

#include "CuesDocFixture.h"
#include "engine/core/SubMixer.h"
#include "engine/sheets/GroupPage.h"
#include "engine/sheets/ListTriggerPage.h"
#include "lists/EffectsDoc.h"
#include "lists/PatchSheets.h"

namespace liststest {
namespace {

// Runs `act` on the modal sheet as soon as it shows.
template <typename Sheet>
void OnSheet(std::function<void(Sheet&)> act) {
    // Opening a modal sheet blocks the caller, so the work is queued beforehand and runs from the
    // sheet's own event loop. OnSheet must therefore come before the call that opens the sheet.
    // `act` is captured by value because OnSheet has returned by the time the timer fires.
    QTimer::singleShot(0, [act] {
        auto* sheet = qobject_cast<Sheet*>(QApplication::activeModalWidget());
        ASSERT_NE(sheet, nullptr);
        act(*sheet);
        // If `act` left the sheet open, Cancel closes it so that the blocked call can return.
        if (sheet->isVisible()) sheet->PressButton(plat::IDCANCEL);
    });
}

class PatchSheetsTest : public CuesDocTest {
protected:
    // Starts from an unmarked document, so a mark seen later was set by the sheet under test.
    PatchSheetsTest() { doc->SetModifiedFlag(false); }
    // Returns a reference to the list's own groups, so tests read what was really written and not
    // the sheet's pending edits.
    CSubMixer& Waves() { return List().m_waveGroups; }
};

TEST_F(PatchSheetsTest, PatchSheetHostsTheWaveAndMidiPagesOfTheList) {
    CSheetPatch sheet(&List().m_waveGroups, &List().m_midiGroups, "Patch");
    EXPECT_EQ(sheet.windowTitle(), "Patch");
    // An ASSERT, because the page lookups below need both pages to exist.
    ASSERT_EQ(sheet.GetPageCount(), 2);
    EXPECT_EQ(sheet.GetPage(0)->GetCaption(), "Wave Patch");
    EXPECT_EQ(sheet.GetPage(1)->GetCaption(), "MIDI Patch");
    CSheetControl control(doc->GetList(), "Show Control & Triggers");
    EXPECT_EQ(control.windowTitle(), "Show Control & Triggers");
    ASSERT_EQ(control.GetPageCount(), 1);
    EXPECT_NE(control.GetTriggerPage(), nullptr);
}

struct Ending {
    const char* name;
    bool change;
    bool apply;
    int button;
    // Expected both as the return value of EditListPatch and as the document's modified flag.
    bool modified;
    int preempt;  // group 2's preempt flag afterwards
};

class PatchEndingTest : public PatchSheetsTest, public ::testing::WithParamInterface<Ending> {};

TEST_P(PatchEndingTest, MarksTheDocumentWhenTheListChanged) {
    const Ending& e = GetParam();
    OnSheet<CSheetPatch>([e](CSheetPatch& sheet) {
        if (e.change) sheet.GetWavePage()->PreemptBox(2)->click();
        if (e.apply) {
            // Apply writes the page into the list and then disables itself until something changes
            // again.
            sheet.PressButton(plat::ID_APPLY_NOW);
            EXPECT_FALSE(sheet.IsApplyEnabled());
        }
        sheet.PressButton(e.button);
    });
    // Blocks until the queued lambda has pressed the closing button.
    EXPECT_EQ(EditListPatch(*doc, nullptr), e.modified);
    EXPECT_EQ(doc->IsModified(), e.modified);
    EXPECT_EQ(Waves().GetPreempt(2), e.preempt);
}

// The flag starts at 0 and one click makes it 1. Cancel alone drops the click, leaving 0 and no
// mark. After Apply the list already holds 1, and Cancel does not take it back, so the document is
// marked. The names become parts of test names, so they must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    Cases, PatchEndingTest,
    ::testing::Values(Ending{"OkUnchanged", false, false, plat::IDOK, true, 0},
                      Ending{"OkChanged", true, false, plat::IDOK, true, 1},
                      Ending{"CancelChanged", true, false, plat::IDCANCEL, false, 0},
                      Ending{"ApplyThenCancel", true, true, plat::IDCANCEL, true, 1},
                      Ending{"ApplyThenOk", true, true, plat::IDOK, true, 1}),
    [](const ::testing::TestParamInfo<Ending>& info) { return info.param.name; });

TEST_F(PatchSheetsTest, ApplyInTheControlSheetThenCancelKeepsTheSwitchAndMarks) {
    // Starts switched on, so the click turns it off and the applied value 0 differs from the old
    // one.
    List().m_bMSC = 1;
    OnSheet<CSheetControl>([](CSheetControl& sheet) {
        sheet.GetTriggerPage()->m_pMscCheck->click();
        sheet.PressButton(plat::ID_APPLY_NOW);
        EXPECT_TRUE(sheet.WasApplied());
        sheet.PressButton(plat::IDCANCEL);
    });
    EXPECT_TRUE(EditListControl(*doc, nullptr));
    EXPECT_EQ(List().m_bMSC, 0);
    EXPECT_TRUE(doc->IsModified());

    // A plain Cancel marks nothing.
    doc->SetModifiedFlag(false);
    // The switch is now 0, so this click would set it to 1. Cancel without Apply must leave it at
    // 0.
    OnSheet<CSheetControl>([](CSheetControl& sheet) {
        sheet.GetTriggerPage()->m_pMscCheck->click();
        sheet.PressButton(plat::IDCANCEL);
    });
    EXPECT_FALSE(EditListControl(*doc, nullptr));
    EXPECT_EQ(List().m_bMSC, 0);
    EXPECT_FALSE(doc->IsModified());
}

TEST_F(PatchSheetsTest, TheDocumentCommandsOpenTheSheets) {
    OnSheet<CSheetPatch>([](CSheetPatch& sheet) { sheet.PressButton(plat::IDOK); });
    // The command opens the sheet and returns only once it is closed. A true result means that the
    // document handled the command.
    EXPECT_TRUE(doc->OnCmdMsg(ID_CUES_PATCH, plat::CN_COMMAND, nullptr));
    EXPECT_TRUE(doc->IsModified());
    // Cleared so that the second command has to set the mark by itself.
    doc->SetModifiedFlag(false);
    OnSheet<CSheetControl>([](CSheetControl& sheet) { sheet.PressButton(plat::IDOK); });
    EXPECT_TRUE(doc->OnCmdMsg(ID_CUES_SHOWCONTROL, plat::CN_COMMAND, nullptr));
    EXPECT_TRUE(doc->IsModified());
}

}  // namespace
}  // namespace liststest
