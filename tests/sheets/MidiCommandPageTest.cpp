// The MIDI command's page in the effect property sheet: the command shown
// and edited in the working copy, stray characters refused, OK into the cue
// and its record, Cancel, the test on a loopback port and the capture of
// what a loopback input receives.
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <string>
#include <vector>

#include "engine/devices/MidiCommandEffect.h"
#include "engine/sheets/MidiCommandPage.h"
#include "tests/sheets/MidiPagesFixture.h"

namespace {

using miditest::Bytes;
using miditest::Sent;

// Tests the page that edits a MIDI command written as hexadecimal text. The fixture adds a cue
// holding two messages, and Open shows its page in a sheet that edits a working copy. Text goes
// from the edit to the copy when the edit's focus handler runs or a capture finishes, and on to
// the cue only with OK. Playing and capturing run on the harness's clock, so tests step it forward
// and then look at the loopback port or the edit.
class MidiCommandPageTest : public kivtest::MidiPagesTest {
protected:
    MidiCommandPageTest() { command = AddCommand("903C7F\r\nC005"); }

    CMidiCommandPage& Open() {
        // The name is qualified because this Open hides the base class's template of the same
        // name.
        return MidiPagesTest::Open<CMidiCommandPage>(command, PAGE_MIDI_COMMAND);
    }
    CMidiCommandEffect& Copy() { return static_cast<CMidiCommandEffect&>(*copy); }
    void Type(CMidiCommandPage& page, const QString& text) {
        page.CommandEdit()->setPlainText(text);
    }

    CMidiCommandEffect* command = nullptr;
};

TEST_F(MidiCommandPageTest, ShowsTheCommandAndWhereCaptureListens) {
    CMidiCommandPage& page = Open();
    ASSERT_EQ(sheet->GetPage(0), &page);
    EXPECT_EQ(page.GetCaption(), "MIDI Command");
    EXPECT_EQ(page.CommandEdit()->toPlainText(), "903C7F\nC005");
    EXPECT_EQ(page.StatusLine()->text(), "Capture from [Loopback 1 [1]], Channel 3");
    EXPECT_TRUE(page.PlayButton()->isEnabled());
    EXPECT_FALSE(page.CaptureButton()->isHidden());
    EXPECT_TRUE(page.FinishButton()->isHidden());
    EXPECT_FALSE(sheet->IsApplyEnabled());
}

TEST_F(MidiCommandPageTest, AnEditGoesToTheCopyAndOkWritesTheCueAndItsRecord) {
    const int row = list->GetIndex(command);
    // Cued before the edit, so OK has to replace a message already prepared from the old text.
    ASSERT_EQ(list->Cue(row), 1);
    CMidiCommandPage& page = Open();
    Type(page, "B07B00\nF8");
    EXPECT_TRUE(sheet->IsApplyEnabled());
    page.OnKillFocusCommand();
    EXPECT_EQ(Copy().m_strCommand, "B07B00\r\nF8");
    EXPECT_EQ(command->m_strCommand, "903C7F\r\nC005") << "the cue waits for Apply";

    Type(page, "C005");  // still in the edit when OK is pressed
    EXPECT_TRUE(sheet->PressButton(plat::IDOK));
    EXPECT_EQ(command->m_strCommand, "C005");
    // The cued message is built afresh: a GO sends the new one.
    ASSERT_EQ(command->GetState(), STATE_CUED);
    ASSERT_EQ(list->Play(row, PLAY_MANUAL), 1);
    // Taken before the clock moves, because the message is expected to carry the time of this
    // tick.
    const std::uint64_t t = NextTickUs();
    harness.Advance(30);
    EXPECT_EQ(Port(0).Sent(), (std::vector<Sent>{{t, {0xC0, 0x05}}}));

    const Bytes record = kivtest::RecordOf(*command);
    // The string is stored as a length byte, 4, and then its characters, at the very end of the
    // record.
    const Bytes tail = {4, 'C', '0', '0', '5'};
    ASSERT_GE(record.size(), tail.size());
    EXPECT_EQ(Bytes(record.end() - tail.size(), record.end()), tail);
}

TEST_F(MidiCommandPageTest, StrayCharactersAreRemovedWithAMessage) {
    CMidiCommandPage& page = Open();
    kivtest::ScriptedMessageBoxes boxes;
    boxes.Answer(plat::IDOK);
    // Both spaces and the lower-case c are stray characters, so "90 3c 7F" becomes "9037F"; the
    // letter is dropped, not raised to C. The line break stays, which makes 5 + 1 + 2 = 8
    // characters and puts the caret at 8.
    Type(page, "90 3c 7F\n3E");
    page.OnKillFocusCommand();
    ASSERT_EQ(boxes.AskedBoxes().size(), 1u);
    EXPECT_EQ(boxes.AskedBoxes()[0].text, "Only characters A-F and 0-9 are valid.");
    EXPECT_EQ(page.CommandEdit()->toPlainText(), "9037F\n3E");
    EXPECT_EQ(page.CommandEdit()->textCursor().position(), 8) << "caret at the end";
    EXPECT_EQ(Copy().m_strCommand, "9037F\r\n3E");

    page.OnKillFocusCommand();
    EXPECT_EQ(boxes.AskedBoxes().size(), 1u) << "a clean text says nothing";
}

TEST_F(MidiCommandPageTest, CancelLeavesTheCueAsItWas) {
    CMidiCommandPage& page = Open();
    Type(page, "C005");
    page.OnKillFocusCommand();
    EXPECT_TRUE(sheet->PressButton(plat::IDCANCEL));
    EXPECT_EQ(command->m_strCommand, "903C7F\r\nC005");
    EXPECT_EQ(command->m_nChangeLevel, 0);
}

TEST_F(MidiCommandPageTest, PlaySendsTheEditedCopyAndWaitsForItsEnd) {
    CMidiCommandPage& page = Open();
    // The focus handler is not called here, so the click itself must pick up the text.
    Type(page, "903C7F");
    page.PlayButton()->click();
    EXPECT_FALSE(page.PlayButton()->isEnabled()) << "until the message has gone";
    const std::uint64_t t = NextTickUs();
    harness.Advance(30);
    harness.Pump();
    EXPECT_EQ(Port(0).Sent(), (std::vector<Sent>{{t, {0x90, 0x3C, 0x7F}}}));
    EXPECT_TRUE(page.PlayButton()->isEnabled());
    EXPECT_EQ(Copy().GetState(), STATE_IDLE);
    EXPECT_EQ(command->GetState(), STATE_IDLE) << "the cue itself never played";
    EXPECT_TRUE(owner.Params(WM_EFFECT_RELEASED, copy.get()).empty())
        << "the copy's end stays with the page";

    // Twice: the page's windows work for every test.
    Port(0).ClearSent();
    page.PlayButton()->click();
    harness.Advance(30);
    harness.Pump();
    EXPECT_EQ(Port(0).Sent().size(), 1u);
    EXPECT_TRUE(page.PlayButton()->isEnabled());
}

TEST_F(MidiCommandPageTest, ACommandThatCannotBeSentSaysWhy) {
    CMidiCommandPage& page = Open();
    kivtest::ScriptedMessageBoxes boxes;
    boxes.Answer(plat::IDOK);
    // Five digits leave the last byte with only half its value.
    Type(page, "903C7");
    page.PlayButton()->click();
    ASSERT_EQ(boxes.AskedBoxes().size(), 1u);
    // rfind from position 0 tests for a prefix; the reason after it is left open and printed on
    // failure.
    EXPECT_EQ(boxes.AskedBoxes()[0].text.rfind("The command cannot be sent: ", 0), 0u)
        << boxes.AskedBoxes()[0].text;
    EXPECT_TRUE(page.PlayButton()->isEnabled());
    // Time passes so that a message sent late would show up on the port.
    harness.Advance(30);
    EXPECT_TRUE(Port(0).Sent().empty());
}

TEST_F(MidiCommandPageTest, CaptureTypesWhatArrivesThreeBytesALine) {
    CMidiCommandPage& page = Open();
    page.CaptureButton()->click();
    EXPECT_TRUE(page.CaptureButton()->isHidden());
    EXPECT_FALSE(page.FinishButton()->isHidden());
    EXPECT_TRUE(page.CommandEdit()->toPlainText().isEmpty());

    Inject(0x92, 0x3C, 0x7F);  // note on, channel 3
    harness.Advance(CMidiCommandPage::kCaptureMs);
    // Three bytes become six digits and a line end. The status keeps its channel nibble, 92h and
    // not 90h.
    EXPECT_EQ(page.CommandEdit()->toPlainText(), "923C7F\n");
    Inject(0x82, 0x3C, 0x00);
    harness.Advance(CMidiCommandPage::kCaptureMs);
    EXPECT_EQ(page.CommandEdit()->toPlainText(), "923C7F\n823C00\n");

    page.FinishButton()->click();
    EXPECT_FALSE(page.IsCapturing());
    EXPECT_FALSE(page.CaptureButton()->isHidden());
    EXPECT_EQ(Copy().m_strCommand, "923C7F\r\n823C00\r\n");
    // Arrives after Finish, so a whole capture period must pass without changing the text.
    Inject(0x92, 0x40, 0x7F);
    harness.Advance(CMidiCommandPage::kCaptureMs);
    EXPECT_EQ(page.CommandEdit()->toPlainText(), "923C7F\n823C00\n") << "finished";

    EXPECT_TRUE(sheet->PressButton(plat::IDOK));
    EXPECT_EQ(command->m_strCommand, "923C7F\r\n823C00\r\n");
}

}  // namespace
