// The list trigger page in a property sheet: the list's flags, hot keys and
// MIDI triggers shown and applied, one capture row at a time, Cancel, range
// checks, and the capture ring shared with the MIDI input's thread.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <algorithm>
#include <atomic>
#include <thread>

#include "engine/core/EffectList.h"
#include "engine/sheets/ListTriggerPage.h"
#include "platform/core/Keys.h"
#include "tests/sheets/TriggerFixture.h"

namespace {

// Tests the trigger page of a cue list through a property sheet: what the page shows, what OK and
// Apply write back, what Cancel discards and how a MIDI capture fills a row. The fixture presets a
// list, Open puts one page on it in a new sheet, and the tests drive the controls and then compare
// the list, the trigger registries or the capture state. Edits stay in the controls until they are
// applied. The row numbers here index the page's hot key and MIDI controls. The last test feeds
// the capture from a second thread.
constexpr int kGo = 0, kNext = 1, kPrev = 2, kPlay = 3, kPause = 4, kStop = 5;

class ListTriggerPageTest : public kivtest::TriggerFixture {
protected:
    ListTriggerPageTest() {
        list = new CEffectList(&frame, CEffectList::LIST_CUES);
        list->m_bMSC = 0;
        list->m_bKeyboardTriggers = 1;
        list->m_bMidiTriggers = 1;
        // Works on a copy and sets it back, so the fields not touched here, such as the action,
        // keep the list's values.
        CHotKey go = list->GetHotKey(ACTION_GO_LIST);
        go.m_nVirtualKey = plat::vk::SPACE;
        go.m_bOnKeyDown = 0;
        list->SetHotKey(ACTION_GO_LIST, go);
        CHotKey stop = list->GetHotKey(ACTION_STOP_LIST);
        stop.m_nVirtualKey = plat::vk::ESCAPE;
        stop.m_bShift = 1;
        list->SetHotKey(ACTION_STOP_LIST, stop);
        CHotMidi pause = list->GetHotMidi(ACTION_PAUSE_LIST);
        // A status with a zero channel nibble: B0h is Control Change, here controller 64 with
        // value 127.
        pause.m_nStatus = 0xB0;
        pause.m_nData1 = 64;
        pause.m_nData2 = 127;
        list->SetHotMidi(ACTION_PAUSE_LIST, pause);
    }
    ~ListTriggerPageTest() override {
        // The sheet was given a raw pointer to the page, so it goes first.
        sheet.reset();
        page.reset();
    }

    CListTriggerPage& Open() {
        page = std::make_unique<CListTriggerPage>(list);
        sheet = std::make_unique<plat::PropertySheet>("Show Control & Triggers");
        sheet->AddPage(page.get());
        sheet->Create();
        return *page;
    }

    CEffectList* list = nullptr;  // the frame's child: goes with it
    std::unique_ptr<CListTriggerPage> page;
    std::unique_ptr<plat::PropertySheet> sheet;
};

TEST_F(ListTriggerPageTest, ShowsTheListsTriggersByRow) {
    CListTriggerPage& p = Open();
    EXPECT_EQ(p.GetCaption(), "Trigger");
    EXPECT_FALSE(p.m_pMscCheck->isChecked());
    EXPECT_TRUE(p.m_pKeyboardCheck->isChecked());
    EXPECT_TRUE(p.m_pMidiCheck->isChecked());
    EXPECT_EQ(p.m_pHotKeys[kGo]->text(), "SPACEBAR");
    EXPECT_EQ(p.m_pHotKeys[kStop]->text(), "Shift + ESC");
    EXPECT_EQ(p.m_pHotKeys[kNext]->text(), "None");
    EXPECT_EQ(p.m_midi[kPause].command->currentText(), "B0h Control Change");
    EXPECT_EQ(p.m_midi[kPause].value->value(), 64);
    EXPECT_EQ(p.m_midi[kPause].velocity->value(), 127);
    EXPECT_EQ(p.m_midi[kPlay].command->currentText(), "None");
    EXPECT_EQ(p.m_pCaptureText->text(), "Capture from [Loopback 1 [1]], Channel 3");
    EXPECT_FALSE(p.IsModified());

    // setChecked sends the toggle signal as a click would, and that disables the rows. The two
    // boxes rule separate groups: the MIDI controls stay enabled here.
    p.m_pKeyboardCheck->setChecked(false);
    EXPECT_FALSE(p.m_pHotKeys[kGo]->isEnabled() || p.m_pHotKeys[kStop]->isEnabled());
    EXPECT_TRUE(p.m_midi[kGo].command->isEnabled());
    p.m_pMidiCheck->setChecked(false);
    EXPECT_FALSE(p.m_midi[kGo].command->isEnabled() || p.m_midi[kStop].velocity->isEnabled());
    EXPECT_TRUE(p.IsModified());
}

TEST_F(ListTriggerPageTest, ApplyWritesTheListAndRegistersItsTriggers) {
    CListTriggerPage& p = Open();
    p.m_pMscCheck->setChecked(true);
    QTest::keyClick(p.m_pHotKeys[kGo], Qt::Key_F5, Qt::ControlModifier);
    // Escape alone replaces the stored Shift + ESC, so the key stays the same and only the Shift
    // flag falls to 0.
    QTest::keyClick(p.m_pHotKeys[kStop], Qt::Key_Escape);
    p.m_midi[kNext].command->setCurrentIndex(p.m_midi[kNext].command->findText("90h Note On"));
    p.m_midi[kNext].value->setValue(61);
    p.m_midi[kNext].velocity->setValue(1);
    EXPECT_TRUE(p.IsModified());
    EXPECT_EQ(list->m_bMSC, 0) << "the list waits for Apply";

    EXPECT_TRUE(sheet->PressButton(plat::IDOK));
    EXPECT_EQ(list->m_bMSC, 1);
    const CHotKey& go = list->GetHotKey(ACTION_GO_LIST);
    EXPECT_EQ(go.m_nVirtualKey, 0x74);
    EXPECT_EQ(go.m_bCtrl, 1);
    EXPECT_EQ(go.m_bOnKeyDown, 0) << "kept";
    EXPECT_EQ(go.m_nAction, ACTION_GO_LIST) << "kept";
    const CHotKey& stop = list->GetHotKey(ACTION_STOP_LIST);
    EXPECT_EQ(stop.m_nVirtualKey, int(plat::vk::ESCAPE));
    EXPECT_EQ(stop.m_bShift, 0);
    const CHotMidi& next = list->GetHotMidi(ACTION_NEXT);
    EXPECT_EQ(next.m_nStatus, 0x90);
    EXPECT_EQ(next.m_nData1, 61);
    EXPECT_EQ(next.m_nData2, 1);
    EXPECT_EQ(next.m_nAction, ACTION_NEXT);
    EXPECT_EQ(list->GetHotMidi(ACTION_PAUSE_LIST).m_nStatus, 0xB0);

    const auto keys = GetHotKeys();
    // The registries hold pointers to the list's own triggers, so the search goes by address, not
    // by equal contents.
    EXPECT_NE(std::find(keys.begin(), keys.end(), &list->GetHotKey(ACTION_GO_LIST)), keys.end());
    const auto midis = GetHotMidis();
    EXPECT_NE(std::find(midis.begin(), midis.end(), &list->GetHotMidi(ACTION_NEXT)), midis.end());
}

TEST_F(ListTriggerPageTest, ClearedBoxesTakeTheListsTriggersOutOfTheRegistries) {
    // Puts the triggers in the registries first; otherwise their absence after Apply would prove
    // nothing.
    list->ReloadTriggers();
    CListTriggerPage& p = Open();
    p.m_pKeyboardCheck->setChecked(false);
    p.m_pMidiCheck->setChecked(false);
    // Apply writes the list but leaves the sheet open, so the call returns false where OK and
    // Cancel return true.
    EXPECT_FALSE(sheet->PressButton(plat::ID_APPLY_NOW));
    EXPECT_EQ(list->m_bKeyboardTriggers, 0);
    EXPECT_EQ(list->m_bMidiTriggers, 0);
    const auto keys = GetHotKeys();
    EXPECT_EQ(std::find(keys.begin(), keys.end(), &list->GetHotKey(ACTION_GO_LIST)), keys.end());
    const auto midis = GetHotMidis();
    EXPECT_EQ(std::find(midis.begin(), midis.end(), &list->GetHotMidi(ACTION_GO_LIST)),
              midis.end());
}

TEST_F(ListTriggerPageTest, CancelLeavesTheListAsItWas) {
    CListTriggerPage& p = Open();
    p.m_pMscCheck->setChecked(true);
    p.m_pKeyboardCheck->setChecked(false);
    QTest::keyClick(p.m_pHotKeys[kGo], Qt::Key_A);
    p.m_midi[kPause].value->setValue(1);
    // Cancel is pressed with a capture still running, to show that closing the sheet ends it.
    p.m_midi[kPrev].command->setCurrentIndex(CTriggerPage::kCaptureItem);
    EXPECT_TRUE(sheet->PressButton(plat::IDCANCEL));
    EXPECT_FALSE(p.GetCapture().IsCapturing());
    EXPECT_EQ(list->m_bMSC, 0);
    EXPECT_EQ(list->m_bKeyboardTriggers, 1);
    EXPECT_EQ(list->GetHotKey(ACTION_GO_LIST).m_nVirtualKey, int(plat::vk::SPACE));
    EXPECT_EQ(list->GetHotMidi(ACTION_PAUSE_LIST).m_nData1, 64);
}

TEST_F(ListTriggerPageTest, AValueBeyondADataByteKeepsThePageOpen) {
    CListTriggerPage& p = Open();
    kivtest::ScriptedMessageBoxes boxes;
    boxes.Answer(plat::IDOK);
    // One more than a data byte can hold. The box takes 128, and the range is checked when OK is
    // pressed.
    p.m_midi[kPlay].velocity->setValue(128);
    EXPECT_FALSE(sheet->PressButton(plat::IDOK));
    ASSERT_EQ(boxes.AskedBoxes().size(), 1u);
    EXPECT_EQ(boxes.AskedBoxes()[0].text, "Please enter an integer between 0 and 127.");
    EXPECT_EQ(sheet->GetResult(), 0);
    // The refused page wrote nothing to this trigger. The play row stands for ACTION_RESUME_LIST.
    EXPECT_EQ(list->GetHotMidi(ACTION_RESUME_LIST).m_nData2, 0);
    p.m_midi[kPlay].velocity->setValue(127);
    EXPECT_TRUE(sheet->PressButton(plat::IDOK));
    EXPECT_EQ(list->GetHotMidi(ACTION_RESUME_LIST).m_nData2, 127);
}

TEST_F(ListTriggerPageTest, OneRowCapturesAtATime) {
    CListTriggerPage& p = Open();
    p.m_midi[kGo].command->setCurrentIndex(CTriggerPage::kCaptureItem);
    EXPECT_EQ(p.GetCaptureRow(), kGo);
    EXPECT_FALSE(p.m_pFinishButton->isHidden());
    // A second row takes the capture over: the first goes back to "None" and will not receive the
    // message.
    p.m_midi[kNext].command->setCurrentIndex(CTriggerPage::kCaptureItem);
    EXPECT_EQ(p.m_midi[kGo].command->currentText(), "None");
    EXPECT_EQ(p.GetCaptureRow(), kNext);

    // The low nibble 2 means channel 3, the channel the page listens on. The page shows the
    // command without it, so 82h appears as 80h.
    Inject(0x82, 70, 5);  // Note Off, channel 3
    harness.Advance(CMidiCapture::kTimerMs);
    EXPECT_EQ(p.GetCaptureRow(), -1);
    EXPECT_TRUE(p.m_pFinishButton->isHidden());
    EXPECT_EQ(p.m_midi[kNext].command->currentText(), "80h Note Off");
    EXPECT_EQ(p.m_midi[kNext].value->value(), 70);
    EXPECT_EQ(p.m_midi[kNext].velocity->value(), 5);
    EXPECT_EQ(p.m_midi[kGo].value->value(), 0);

    // Clearing the MIDI box ends a capture.
    p.m_midi[kStop].command->setCurrentIndex(CTriggerPage::kCaptureItem);
    p.m_pMidiCheck->setChecked(false);
    EXPECT_FALSE(p.GetCapture().IsCapturing());
    EXPECT_EQ(p.m_midi[kStop].command->currentText(), "None");
}

// The MIDI input advances the ring's counter on its own thread. Starting a
// capture must not write it (a reset racing with a message being written
// would hand the page half of one message and half of another): the page
// reads from where the counter stood, and every message it takes is whole.
TEST_F(ListTriggerPageTest, CapturesWhileTheMidiThreadWritesTakeWholeMessages) {
    CListTriggerPage& p = Open();
    const int before = GetMidiCaptureCounter();
    p.m_midi[kGo].command->setCurrentIndex(CTriggerPage::kCaptureItem);
    EXPECT_EQ(GetMidiCaptureCounter(), before) << "a capture leaves the counter alone";
    p.GetCapture().End();

    // Note and velocity always equal, so a message put together from two
    // would show. Fewer bytes than the ring holds, so no reader is lapped.
    std::atomic<bool> go{false};
    std::atomic<bool> done{false};
    std::thread driver([&] {
        while (!go) std::this_thread::yield();
        // 400 messages of three bytes make 1200 bytes. The remainder keeps both data bytes within
        // 0 to 127: n = 130 sends 2 and 2.
        for (int n = 0; n < 400; ++n) Inject(0x92, std::uint8_t(n % 128), std::uint8_t(n % 128));
        done = true;
    });
    int row = kGo;
    auto startCapture = [&] {
        // Choosing the item already selected sends no change signal in Qt, so the box goes to item
        // 0 first. The row is captured by reference, so each call uses the current one.
        p.m_midi[row].command->setCurrentIndex(0);
        p.m_midi[row].command->setCurrentIndex(CTriggerPage::kCaptureItem);
    };
    startCapture();
    go = true;
    int captured = 0;
    for (;;) {
        // Read before polling. Read afterwards, the flag could turn true just after an empty poll,
        // with the last message written in between and never looked at.
        const bool finished = done;
        if (p.GetCapture().Poll()) {
            ++captured;
            EXPECT_EQ(p.m_midi[row].command->currentText(), "90h Note On");
            EXPECT_EQ(p.m_midi[row].value->value(), p.m_midi[row].velocity->value());
            row = (row + 1) % CListTriggerPage::kRows;
            startCapture();
            continue;
        }
        if (finished) break;
        std::this_thread::yield();
    }
    // The thread uses go, done and the fixture by reference, so it must end before the test
    // returns.
    driver.join();
    // The exact count depends on timing, since messages that arrive between two captures are
    // skipped, so only one is required.
    EXPECT_GT(captured, 0);
}

}  // namespace
