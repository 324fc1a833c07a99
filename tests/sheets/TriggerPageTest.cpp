// The effect's trigger page in a property sheet: values shown from the
// effect, edits into the working copy, Apply / OK into the effect and its
// registered triggers, Cancel, range checks, hot keys typed and MIDI capture
// from a loopback input.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include "engine/core/Effect.h"
#include "engine/core/EffectList.h"
#include "engine/sheets/EffectProperty.h"
#include "engine/sheets/TriggerPage.h"
#include "platform/core/Archive.h"
#include "platform/core/Keys.h"
#include "tests/sheets/TriggerFixture.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Opens the trigger page on an effect and a clone of it, works its controls and checks which of
// the two each edit reaches. Edits go to the clone at once; Apply and OK check the ranges and then
// write the effect, and Cancel leaves it alone. For MIDI capture a test injects a message at the
// loopback port and then advances the harness clock by one timer period, which is when the page
// takes it up. PutLong builds the record bytes expected after OK, four per value with the low byte
// first. The last test repeats an edit on the full effect sheet.
void PutLong(Bytes& bytes, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes.push_back(std::uint8_t(value >> (8 * i)));
}

class TriggerPageTest : public kivtest::TriggerFixture {
protected:
    TriggerPageTest() {
        effect.m_bTimeCode = 1;
        effect.m_nStampHours = 1;
        effect.m_nStampMinutes = 2;
        effect.m_nStampSeconds = 3;
        effect.m_nStampFrames = 4;
        effect.m_bHotKey = 1;
        effect.m_hotKey.m_bCtrl = 1;
        effect.m_hotKey.m_nVirtualKey = plat::vk::F1 + 4;  // F5
        effect.m_hotKey.m_bOnKeyDown = 0;
        effect.m_bHotMidi = 1;
        effect.m_hotMidi.m_nStatus = 0x90;
        effect.m_hotMidi.m_nData1 = 60;
        effect.m_hotMidi.m_nData2 = 100;
        // Cloned only after all the triggers are set, so the effect and its copy start out equal
        // and every later difference comes from the page.
        copy = effect.Clone();
    }
    // The sheet holds a bare pointer to the page, and the page holds pointers to the effect and
    // the copy, so the sheet has to go first.
    ~TriggerPageTest() override { sheet.reset(); }

    // A test that opens the page a second time must reset the sheet and then the page beforehand.
    // Assigning a new page here deletes the old one, which an earlier sheet would still point to.
    CTriggerPage& Open() {
        page = std::make_unique<CTriggerPage>(&effect, copy.get());
        sheet = std::make_unique<plat::PropertySheet>("Effect Properties");
        sheet->AddPage(page.get());
        sheet->Create();
        return *page;
    }

    CEffect effect;
    std::unique_ptr<CEffect> copy;
    std::unique_ptr<CTriggerPage> page;
    std::unique_ptr<plat::PropertySheet> sheet;
};

TEST_F(TriggerPageTest, ShowsTheEffectsTriggers) {
    CTriggerPage& p = Open();
    EXPECT_TRUE(p.m_pTimeCodeCheck->isChecked());
    EXPECT_EQ(p.m_pHours->value(), 1);
    EXPECT_EQ(p.m_pMinutes->value(), 2);
    EXPECT_EQ(p.m_pSeconds->value(), 3);
    EXPECT_EQ(p.m_pFrames->value(), 4);
    EXPECT_TRUE(p.m_pHotKeyCheck->isChecked());
    EXPECT_EQ(p.m_pHotKey->text(), "Ctrl + F5");
    EXPECT_TRUE(p.m_pOnRelease->isChecked());
    EXPECT_TRUE(p.m_pMidiCheck->isChecked());
    EXPECT_EQ(p.m_pCommand->currentText(), "90h Note On");
    EXPECT_EQ(p.m_pValue->value(), 60);
    EXPECT_EQ(p.m_pVelocity->value(), 100);
    EXPECT_EQ(p.m_pCaptureText->text(), "Capture from [Loopback 1 [1]], Channel 3");
    EXPECT_TRUE(p.m_pFinishButton->isHidden());
    EXPECT_TRUE(p.m_pPrompt->isHidden());
    // Filling the controls from the effect must not count as an edit, or the sheet would offer
    // Apply as soon as it opened.
    EXPECT_FALSE(p.IsModified());
    EXPECT_EQ(copy->m_nChangeLevel, 0);

    // Each box enables its own controls.
    p.m_pTimeCodeCheck->setChecked(false);
    // The terms are joined with "or" under EXPECT_FALSE, so a single control left enabled fails
    // the check.
    EXPECT_FALSE(p.m_pHours->isEnabled() || p.m_pFrames->isEnabled() ||
                 p.m_pResetButton->isEnabled());
    // The other two groups must stay enabled, since their own boxes are still ticked.
    EXPECT_TRUE(p.m_pCommand->isEnabled() && p.m_pHotKey->isEnabled());
    p.m_pMidiCheck->setChecked(false);
    EXPECT_FALSE(p.m_pCommand->isEnabled() || p.m_pValue->isEnabled());
    p.m_pHotKeyCheck->setChecked(false);
    EXPECT_FALSE(p.m_pHotKey->isEnabled() || p.m_pOnPress->isEnabled());
}

TEST_F(TriggerPageTest, TheCommandListShowsOnlyKnownStatusKinds) {
    // A status is matched as a whole byte with its channel bits at zero. So 0x90 has a row, but
    // 0x93, the same command on another channel, falls back to "None", as does 0xF0, which has no
    // row.
    const struct {
        int status;
        const char* shown;
    } cases[] = {{0x00, "None"},           {0x80, "80h Note Off"}, {0xB0, "B0h Control Change"},
                 {0xE0, "E0h Pitch Bend"}, {0xF0, "None"},         {0x93, "None"}};
    QComboBox combo;
    CTriggerPage::FillMidiCommandCombo(&combo);
    ASSERT_EQ(combo.count(), 9);
    EXPECT_EQ(combo.itemText(1), "Capture");
    for (const auto& c : cases) {
        CTriggerPage::SelectMidiCommand(&combo, c.status);
        EXPECT_EQ(combo.currentText(), c.shown) << c.status;
    }
}

TEST_F(TriggerPageTest, EditsGoToTheCopyAndApplyWritesTheEffect) {
    CTriggerPage& p = Open();
    p.m_pHours->setValue(5);
    p.m_pValue->setValue(61);
    p.m_pCommand->setCurrentIndex(p.m_pCommand->findText("B0h Control Change"));
    EXPECT_TRUE(p.IsModified());
    EXPECT_TRUE(sheet->IsApplyEnabled());
    // Three edits leave the level at 1, so it marks the copy as changed and does not count the
    // changes.
    EXPECT_EQ(copy->m_nChangeLevel, 1);
    EXPECT_EQ(copy->m_nStampHours, 5);
    EXPECT_EQ(copy->m_hotMidi.m_nData1, 61);
    EXPECT_EQ(copy->m_hotMidi.m_nStatus, 0xB0);
    EXPECT_EQ(effect.m_nStampHours, 1) << "the effect waits for Apply";
    EXPECT_EQ(effect.m_hotMidi.m_nStatus, 0x90);

    // False means that the sheet stayed open; the values are written all the same.
    EXPECT_FALSE(sheet->PressButton(plat::ID_APPLY_NOW));
    EXPECT_EQ(effect.m_nStampHours, 5);
    EXPECT_EQ(effect.m_hotMidi.m_nStatus, 0xB0);
    EXPECT_EQ(effect.m_hotMidi.m_nData1, 61);
    EXPECT_FALSE(p.IsModified());
    // Apply registered the changed triggers.
    const auto midis = GetHotMidis();
    // The registry is searched for the address of the effect's own trigger, so an entry for the
    // copy's trigger would not pass.
    EXPECT_NE(std::find(midis.begin(), midis.end(), &effect.m_hotMidi), midis.end());

    // "Reset" zeroes the time only while the time-code box is ticked.
    p.m_pResetButton->click();
    EXPECT_EQ(p.m_pHours->value(), 0);
    EXPECT_EQ(p.m_pFrames->value(), 0);
    p.m_pHours->setValue(7);
    p.m_pTimeCodeCheck->setChecked(false);
    // Unticking the box disabled the button, and Qt ignores click() on a disabled button, so the 7
    // stays.
    p.m_pResetButton->click();
    EXPECT_EQ(p.m_pHours->value(), 7);
}

TEST_F(TriggerPageTest, TheRecordAfterOkHoldsTheEditedTriggers) {
    CTriggerPage& p = Open();
    p.m_pHours->setValue(23);
    p.m_pMinutes->setValue(59);
    p.m_pSeconds->setValue(58);
    p.m_pFrames->setValue(29);
    // The new combination replaces Ctrl + F5 as a whole, so Ctrl must be 0 in the record while Alt
    // and Shift are 1.
    QTest::keyClick(p.m_pHotKey, Qt::Key_F7, Qt::AltModifier | Qt::ShiftModifier);
    p.m_pOnPress->setChecked(true);
    p.m_pCommand->setCurrentIndex(p.m_pCommand->findText("C0h Program Change"));
    p.m_pValue->setValue(12);
    p.m_pVelocity->setValue(0);
    EXPECT_TRUE(sheet->PressButton(plat::IDOK));
    EXPECT_EQ(sheet->GetResult(), plat::IDOK);

    Bytes record;
    {
        plat::Archive ar(plat::Archive::store, record);
        // The effect stands in no list, hence the null owner.
        effect.Serialize(ar, nullptr);
    }
    // Time-code flag, hours, minutes, seconds, frames; hot-key flag, then
    // Alt, Ctrl, Shift, key, on key down, action; MIDI flag, status, data
    // 1, data 2, action.
    Bytes triggers;
    // Thirteen values of four bytes each. The key 0x76 is F7, two above the 0x74 of F5, and the 1
    // after it comes from choosing "on press" above, as the effect started with key release.
    for (std::uint32_t v : {1u, 23u, 59u, 58u, 29u, 1u, 1u, 0u, 1u, 0x76u, 1u, 1u, 1u})
        PutLong(triggers, v);
    // Status and data are single bytes, unlike the flags and the action around them, so the whole
    // run is 52 + 3 + 4 = 59 bytes.
    for (std::uint8_t b : {0xC0, 12, 0}) triggers.push_back(b);
    PutLong(triggers, 1);
    // Looks for the run anywhere in the record, so the test does not depend on where the triggers
    // begin.
    EXPECT_NE(std::search(record.begin(), record.end(), triggers.begin(), triggers.end()),
              record.end());
}

TEST_F(TriggerPageTest, CancelLeavesTheEffectAsItWas) {
    CTriggerPage& p = Open();
    p.m_pTimeCodeCheck->setChecked(false);
    p.m_pMinutes->setValue(9);
    p.m_pHotKeyCheck->setChecked(false);
    p.m_pVelocity->setValue(1);
    // Choosing this entry starts a capture instead of setting a status. It is left running so that
    // Cancel has to end it.
    p.m_pCommand->setCurrentIndex(CTriggerPage::kCaptureItem);
    ASSERT_TRUE(p.GetCapture().IsCapturing());
    EXPECT_TRUE(sheet->PressButton(plat::IDCANCEL));
    EXPECT_FALSE(p.GetCapture().IsCapturing());
    // Edits raise the copy's level to 1, and Cancel puts it back to 0.
    EXPECT_EQ(copy->m_nChangeLevel, 0);
    EXPECT_EQ(effect.m_bTimeCode, 1);
    EXPECT_EQ(effect.m_nStampMinutes, 2);
    EXPECT_EQ(effect.m_bHotKey, 1);
    EXPECT_EQ(effect.m_hotMidi.m_nData2, 100);
    EXPECT_EQ(effect.m_nChangeLevel, 0);
}

TEST_F(TriggerPageTest, ValuesOutsideTheirRangesKeepThePageOpen) {
    const struct {
        // A pointer to member, so that one loop can drive any of the spin fields on a page that is
        // built anew each round.
        CSpinEdit* CTriggerPage::*field;
        int value;
        const char* message;  // null: accepted
    } cases[] = {
        {&CTriggerPage::m_pHours, 24, "Please enter an integer between 0 and 23."},
        {&CTriggerPage::m_pHours, 23, nullptr},
        {&CTriggerPage::m_pMinutes, 60, "Please enter an integer between 0 and 59."},
        {&CTriggerPage::m_pSeconds, 60, "Please enter an integer between 0 and 59."},
        {&CTriggerPage::m_pFrames, 30, "Please enter an integer between 0 and 29."},
        {&CTriggerPage::m_pFrames, 29, nullptr},
        {&CTriggerPage::m_pValue, 128, "Please enter an integer between 0 and 127."},
        {&CTriggerPage::m_pVelocity, 127, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        // An accepted round writes the effect and may raise its level. Both the level and the copy
        // are renewed so that "nothing applied" is judged for this round alone.
        effect.m_nChangeLevel = 0;
        copy = effect.Clone();
        CTriggerPage& p = Open();
        kivtest::ScriptedMessageBoxes boxes;
        if (c.message) boxes.Answer(plat::IDOK);
        (p.*c.field)->setValue(c.value);
        const bool closed = sheet->PressButton(plat::IDOK);
        EXPECT_EQ(closed, c.message == nullptr);
        if (c.message) {
            ASSERT_EQ(boxes.AskedBoxes().size(), 1u);
            EXPECT_EQ(boxes.AskedBoxes()[0].text, c.message);
            // No result is set while the sheet is still open.
            EXPECT_EQ(sheet->GetResult(), 0);
            EXPECT_EQ(effect.m_nChangeLevel, 0) << "nothing applied";
        }
        // Sheet before page, because the sheet still points to the page and Open would otherwise
        // replace the page under it.
        sheet.reset();
        page.reset();
    }
}

TEST_F(TriggerPageTest, ASpinStopsAtTheRange) {
    CTriggerPage& p = Open();
    p.m_pHours->setValue(23);
    // Stepping stops at the limits, whereas setValue takes a number beyond them and leaves the
    // refusal to OK, as the range test relies on.
    p.m_pHours->stepBy(1);
    EXPECT_EQ(p.m_pHours->value(), 23);
    p.m_pFrames->setValue(0);
    p.m_pFrames->stepBy(-1);
    EXPECT_EQ(p.m_pFrames->value(), 0);
}

TEST_F(TriggerPageTest, AHotKeyTypedIntoThePageReplacesTheOldOne) {
    CTriggerPage& p = Open();
    // Ctrl+F5 becomes F5 alone.
    QTest::keyClick(p.m_pHotKey, Qt::Key_F5);
    EXPECT_EQ(p.m_pHotKey->text(), "F5");
    EXPECT_TRUE(p.IsModified());
    EXPECT_EQ(copy->m_hotKey.m_bCtrl, 0);
    EXPECT_FALSE(sheet->PressButton(plat::ID_APPLY_NOW));
    // 0x74 is F5, the key the effect already had, so only the loss of Ctrl tells the new
    // combination from the old.
    EXPECT_EQ(effect.m_hotKey.m_nVirtualKey, 0x74);
    EXPECT_EQ(effect.m_hotKey.m_bCtrl, 0);
    EXPECT_EQ(effect.m_hotKey.m_bAlt, 0);
    EXPECT_EQ(effect.m_hotKey.m_bShift, 0);
    // Typing a key replaces the key and its modifiers but keeps the choice between press and
    // release.
    EXPECT_EQ(effect.m_hotKey.m_bOnKeyDown, 0);
    const auto keys = GetHotKeys();
    EXPECT_NE(std::find(keys.begin(), keys.end(), &effect.m_hotKey), keys.end());

    // A modifier alone sets no key; the combination comes with the key.
    QTest::keyPress(p.m_pHotKey, Qt::Key_Control, Qt::ControlModifier);
    // While only the modifier is down the field shows an unfinished combination, but the stored
    // key is still F5, and letting go brings its text back.
    EXPECT_EQ(p.m_pHotKey->text(), "Ctrl + ");
    EXPECT_EQ(p.m_pHotKey->GetVirtualKey(), 0x74);
    QTest::keyRelease(p.m_pHotKey, Qt::Key_Control, Qt::NoModifier);
    EXPECT_EQ(p.m_pHotKey->text(), "F5");
    QTest::keyClick(p.m_pHotKey, Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(p.m_pHotKey->text(), "Ctrl + Shift + A");
    // A letter's key code is its capital letter in ASCII, whatever modifiers are held.
    EXPECT_EQ(p.m_pHotKey->GetVirtualKey(), 'A');
    QTest::keyClick(p.m_pHotKey, Qt::Key_Backspace);
    EXPECT_EQ(p.m_pHotKey->text(), "None");
    EXPECT_EQ(p.m_pHotKey->GetVirtualKey(), 0);
}

TEST_F(TriggerPageTest, MidiCaptureFillsTheTriggerFromALoopbackInput) {
    CTriggerPage& p = Open();
    p.m_pCommand->setCurrentIndex(CTriggerPage::kCaptureItem);
    EXPECT_TRUE(p.GetCapture().IsCapturing());
    EXPECT_FALSE(p.m_pFinishButton->isHidden());
    EXPECT_FALSE(p.m_pPrompt->isHidden());

    // The low four bits of the status hold the channel counted from 0, so 0x91 is channel 2, and
    // the engine listens on 2, which is channel 3.
    Inject(0x91, 10, 20);  // channel 2: never captured
    // The message is only looked at when the capture timer fires, so without this step the checks
    // below would pass for any channel.
    harness.Advance(CMidiCapture::kTimerMs);
    EXPECT_TRUE(p.GetCapture().IsCapturing());
    EXPECT_EQ(p.m_pCommand->currentIndex(), CTriggerPage::kCaptureItem);

    Inject(0x92, 64, 90);  // Note On, channel 3
    // Both messages are waiting before the timer fires once, so this shows that the capture stops
    // at the first match and does not let a later one overwrite it.
    Inject(0xB2, 1, 2);    // only the first message counts
    harness.Advance(CMidiCapture::kTimerMs);
    EXPECT_FALSE(p.GetCapture().IsCapturing());
    // The trigger takes the command without its channel: 0x92 arrives and 0x90 is stored.
    EXPECT_EQ(p.m_pCommand->currentText(), "90h Note On");
    EXPECT_EQ(p.m_pValue->value(), 64);
    EXPECT_EQ(p.m_pVelocity->value(), 90);
    EXPECT_TRUE(p.m_pFinishButton->isHidden());
    EXPECT_TRUE(p.m_pPrompt->isHidden());

    EXPECT_TRUE(sheet->PressButton(plat::IDOK));
    EXPECT_EQ(effect.m_hotMidi.m_nStatus, 0x90);
    EXPECT_EQ(effect.m_hotMidi.m_nData1, 64);
    EXPECT_EQ(effect.m_hotMidi.m_nData2, 90);
}

TEST_F(TriggerPageTest, ACaptureEndsByFinishOrByClearingTheMidiBox) {
    CTriggerPage& p = Open();
    p.m_pCommand->setCurrentIndex(CTriggerPage::kCaptureItem);
    p.m_pFinishButton->click();
    EXPECT_FALSE(p.GetCapture().IsCapturing());
    EXPECT_TRUE(p.m_pFinishButton->isHidden());
    // Ending without a message leaves "None"; the Note On shown before the capture does not come
    // back.
    EXPECT_EQ(p.m_pCommand->currentText(), "None");

    p.m_pCommand->setCurrentIndex(CTriggerPage::kCaptureItem);
    p.m_pMidiCheck->setChecked(false);
    EXPECT_FALSE(p.GetCapture().IsCapturing());
    EXPECT_TRUE(p.m_pFinishButton->isHidden());
    EXPECT_EQ(p.m_pCommand->currentText(), "None");
    // This message is on the right channel and would be captured if the capture were still
    // running, so the value staying at 60 proves that it ended.
    Inject(0x92, 1, 1);
    harness.Advance(CMidiCapture::kTimerMs);
    EXPECT_EQ(p.m_pValue->value(), 60) << "nothing captured after the end";
}

TEST_F(TriggerPageTest, ACaptureSkipsSystemExclusiveDataInTheRing) {
    CTriggerPage& p = Open();
    p.m_pCommand->setCurrentIndex(CTriggerPage::kCaptureItem);
    // The ring holds system-exclusive data of every input too.
    static_cast<plat::midi::LoopbackInput*>(ports->GetInput(0))
        ->Inject({0xF0, 0x7F, 0x01, 0x02, 0xF7});
    // Sent after the system-exclusive data and read in the same timer tick, so the capture has to
    // step over that data and go on. The two data bytes land in value and velocity, here 0 and 64.
    Inject(0xE2, 0x00, 0x40);
    harness.Advance(CMidiCapture::kTimerMs);
    EXPECT_EQ(p.m_pCommand->currentText(), "E0h Pitch Bend");
    EXPECT_EQ(p.m_pValue->value(), 0);
    EXPECT_EQ(p.m_pVelocity->value(), 0x40);
}

TEST_F(TriggerPageTest, OnTheEffectSheetThePageEditsTheSheetsEffect) {
    auto* list = new CEffectList(&frame, CEffectList::LIST_CUES);  // goes with the frame
    std::unique_ptr<CEffect> ownedStop = list->CreateEffect(EFFECT_STOP);
    CEffect* stop = ownedStop.get();
    ASSERT_NE(stop, nullptr);
    // The list takes ownership here, and the plain pointer taken earlier stays valid because the
    // effect itself does not move.
    list->InsertEffect(0, std::move(ownedStop));
    stop->m_bHotMidi = 1;
    stop->m_hotMidi.m_nStatus = 0xC0;
    stop->m_hotMidi.m_nData1 = 5;
    // Copied after the MIDI trigger is set, so the working copy starts with the same program
    // change and value 5.
    std::unique_ptr<CEffect> working(list->CreateEffect(stop));
    CEffectProperty effectSheet(stop, working.get());
    auto* p = dynamic_cast<CTriggerPage*>(effectSheet.GetPageOf(PAGE_TRIGGER));
    ASSERT_NE(p, nullptr);
    ASSERT_GE(effectSheet.GetPageIndex(p), 0);
    // Made active before Create so that this is the page the sheet opens on, with its controls
    // filled for the checks below.
    effectSheet.SetActivePage(p);
    effectSheet.Create();
    EXPECT_EQ(p->m_pCommand->currentText(), "C0h Program Change");
    p->m_pValue->setValue(6);
    EXPECT_EQ(working->m_hotMidi.m_nData1, 6);
    EXPECT_TRUE(effectSheet.PressButton(plat::IDOK));
    EXPECT_EQ(stop->m_hotMidi.m_nData1, 6);
}

}  // namespace
