// The MIDI Show Control cue's page in the effect property sheet: the message
// shown field by field, the fields of each command, the bytes and the
// description as the operator types, OK into the cue and its record, Cancel,
// the range and size checks that keep the page open, and the test on a
// loopback port.
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <string>
#include <vector>

#include "engine/devices/MscEffect.h"
#include "engine/sheets/MscPage.h"
#include "tests/sheets/MidiPagesFixture.h"

namespace {

using miditest::Bytes;
using miditest::Sent;

// Edits an MSC cue through the page's widgets and follows the result from the fields to the
// message bytes, the copy's description, the cue and its record. Every test starts from the same
// GO message for number 1.5 in list 2. The page rebuilds its bytes as fields change, while the cue
// keeps its old message until OK. Value ranges are checked when OK is pressed, and the size of 128
// bytes both there and before a test send. Bytes are compared through BytesOf and visible groups
// through Shown.
class MscPageTest : public kivtest::MidiPagesTest {
protected:
    MscPageTest() {
        cue = Add<CMSCEffect>(EFFECT_MSC);
        CMSCMessage& m = cue->m_message;
        m.m_command = 0x01;
        m.m_commandFormat = 0x10;
        m.m_deviceId = 0x01;
        m.m_qNumber = "1.5";
        m.m_qList = "2";
        // Build comes after the fields because it makes the bytes from them, and BytesOf reads the
        // bytes alone.
        m.Build();
        cue->m_strDescription = "House GO";
    }

    CMSCPage& Open() { return MidiPagesTest::Open<CMSCPage>(cue, PAGE_MSC); }
    CMSCEffect& Copy() { return static_cast<CMSCEffect&>(*copy); }
    // The buffer can be longer than the message, so the comparison takes just the first m_length
    // bytes.
    static Bytes BytesOf(const CMSCMessage& m) {
        return Bytes(m.m_bytes.begin(), m.m_bytes.begin() + m.m_length);
    }
    // The flags follow the order of the Group enum: Q number, list, path, time code, control,
    // macro, data. isHidden is asked rather than isVisible, since a widget whose window is not on
    // screen counts as not visible even when the page wants it shown.
    static std::vector<bool> Shown(CMSCPage& page) {
        std::vector<bool> shown;
        for (int g = 0; g < CMSCPage::kGroups; ++g)
            shown.push_back(!page.GroupWidget(CMSCPage::Group(g))->isHidden());
        return shown;
    }
    // findText matches the whole entry, case included, so the name must be given with its number,
    // as in "06 SET". An unknown name yields -1, which deselects the current entry.
    void ChooseCommand(CMSCPage& page, const char* name) {
        QComboBox* combo = page.CommandCombo();
        combo->setCurrentIndex(combo->findText(name));
    }

    CMSCEffect* cue = nullptr;
};

TEST_F(MscPageTest, ShowsTheMessageFieldByField) {
    CMSCPage& page = Open();
    ASSERT_EQ(sheet->GetPage(0), &page);
    EXPECT_EQ(page.GetCaption(), "MIDI Show Control");
    EXPECT_EQ(page.CommandCombo()->currentText(), "01 GO");
    EXPECT_EQ(page.FormatCombo()->currentText(), "10 Sound  (General)");
    EXPECT_EQ(page.Hex(CMSCPage::kDeviceId)->text(), "01");
    EXPECT_EQ(page.QNumberEdit()->text(), "1.5");
    EXPECT_EQ(page.QListEdit()->text(), "2");
    // Q number, list and path only.
    EXPECT_EQ(Shown(page), (std::vector<bool>{true, true, true, false, false, false, false}));
    // The device 01 is the third byte, the format 10 the fifth and the command 01 the sixth. Then
    // "1.5" follows as the characters 31 2E 35 and "2" as 32, with a 00 after each, even though
    // the path is empty.
    EXPECT_EQ(page.BytesEdit()->text(), "F0 7F 01 02 10 01 31 2E 35 00 32 00 F7 ");
    EXPECT_FALSE(sheet->IsApplyEnabled());
}

TEST_F(MscPageTest, EachCommandShowsItsFields) {
    struct Case {
        const char* command;
        std::vector<bool> shown;  // Q number, list, path, time code, control, macro, data
    };
    const Case cases[] = {
        {"04 TIMED_GO", {true, true, true, true, false, false, false}},
        {"06 SET", {false, false, false, true, true, false, false}},
        {"07 FIRE", {false, false, false, false, false, true, false}},
        {"08 ALL_OFF", {false, false, false, false, false, false, false}},
        {"18 SET_CLOCK", {false, true, false, true, false, false, false}},
        {"1B OPEN_CUE_LIST", {false, true, false, false, false, false, false}},
        {"1D OPEN_CUE_PATH", {false, false, true, false, false, false, false}},
        {"00 RESERVED", {false, false, false, false, false, false, true}},
    };
    // One page serves all cases, so each choice must also hide the groups that the command before
    // it had shown.
    CMSCPage& page = Open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        ChooseCommand(page, c.command);
        EXPECT_EQ(Shown(page), c.shown);
    }
}

TEST_F(MscPageTest, EditsBuildTheBytesAndTheCopysDescriptionAndOkWritesTheCue) {
    CMSCPage& page = Open();
    page.QNumberEdit()->setText("7");
    // Replacing "1.5" by "7" turns three characters into the single byte 37, so the message
    // shrinks by two bytes.
    EXPECT_EQ(page.BytesEdit()->text(), "F0 7F 01 02 10 01 37 00 32 00 F7 ");
    // The description is rebuilt from the message although the cue had its own, "House GO". The
    // sequence page differs here and keeps such a text.
    EXPECT_EQ(Copy().m_strDescription, "<Sound  (General)> <Device 01> <GO> <Q#7 List 2>");
    EXPECT_TRUE(sheet->IsApplyEnabled());
    EXPECT_EQ(cue->m_message.m_qNumber, "1.5") << "the cue waits for Apply";

    ChooseCommand(page, "06 SET");
    page.Hex(CMSCPage::kNumberLow)->SetText("02");
    page.Hex(CMSCPage::kNumberHigh)->SetText("01");
    page.Hex(CMSCPage::kValueLow)->SetText("04");
    page.Hex(CMSCPage::kValueHigh)->SetText("03");
    const char* time[] = {"1", "2", "3", "4", "5"};
    for (int i = 0; i < CMSCPage::kTimeFields; ++i)
        page.Time(CMSCPage::TimeField(i))->SetText(time[i]);
    // Typed last, yet it becomes the third byte, because the message is built anew from the fields
    // and not appended to.
    page.Hex(CMSCPage::kDeviceId)->SetText("7F");

    EXPECT_TRUE(sheet->PressButton(plat::IDOK));
    // The control number goes out low byte first as 02 01, then the value as 04 03, then the five
    // time bytes. The description prints the pairs in the same order, 0201 and 0403. Six bytes in
    // front, nine of data and the closing F7 make 16.
    const Bytes set = {0xF0, 0x7F, 0x7F, 0x02, 0x10, 0x06, 0x02, 0x01,
                       0x04, 0x03, 0x01, 0x02, 0x03, 0x04, 0x05, 0xF7};
    EXPECT_EQ(BytesOf(cue->m_message), set);
    EXPECT_EQ(cue->m_strDescription,
              "<Sound  (General)> <Device 7F> <SET> <GCN: 0201 GCV: 0403 Time Code "
              "01:02:03.04.05>");

    // The record ends with the byte count and the bytes.
    const Bytes record = kivtest::RecordOf(*cue);
    // The count 16 is stored as four bytes, lowest first. The comparison runs from the record's
    // end, so it does not depend on the length of the fields before it.
    Bytes tail = {16, 0, 0, 0};
    tail.insert(tail.end(), set.begin(), set.end());
    ASSERT_GE(record.size(), tail.size());
    EXPECT_EQ(Bytes(record.end() - tail.size(), record.end()), tail);
}

TEST_F(MscPageTest, ATypedCommandOutsideTheTableCarriesFreeData) {
    CMSCPage& page = Open();
    // "2C" matches no entry, so the text is read as a hex command number. Only the data group is
    // left, and its text is read as hex pairs.
    page.CommandCombo()->setEditText("2C");
    EXPECT_EQ(Shown(page), (std::vector<bool>{false, false, false, false, false, false, true}));
    page.DataEdit()->setText("01 02");
    EXPECT_EQ(page.BytesEdit()->text(), "F0 7F 01 02 10 2C 01 02 F7 ");
    EXPECT_EQ(Copy().m_strDescription, "<Sound  (General)> <Device 01> <Command 2C> <01 02>");

    // A name typed in full is the entry.
    page.CommandCombo()->setEditText("05 LOAD");
    // Typing the full text of an entry must select it, so the command comes out as 05 with no free
    // data involved.
    EXPECT_EQ(page.CommandCombo()->currentIndex(), page.CommandCombo()->findText("05 LOAD"));
    EXPECT_EQ(page.Message().m_command, 0x05);
}

TEST_F(MscPageTest, HexFieldsStepWithinADataByte) {
    CMSCPage& page = Open();
    CSheetSpinEdit* id = page.Hex(CMSCPage::kDeviceId);
    id->SetText("7F");
    EXPECT_EQ(page.Message().m_deviceId, 0x7F);
    // Stepping stops at the ends of the range and does not wrap: 7F stays 7F going up, and 00
    // stays 00 going down. In between it counts in hex, so one below 7F is 7E.
    id->stepBy(1);
    EXPECT_EQ(id->text(), "7F");
    id->stepBy(-1);
    EXPECT_EQ(id->text(), "7E");
    id->SetText("00");
    id->stepBy(-1);
    EXPECT_EQ(id->text(), "00");
    // Time fields have limits of their own and count in decimal; the hour stops at 23.
    CSheetSpinEdit* hours = page.Time(CMSCPage::kHours);
    hours->SetText("23");
    hours->stepBy(1);
    EXPECT_EQ(hours->text(), "23");
}

TEST_F(MscPageTest, AValueOutOfRangeKeepsThePageOpen) {
    struct Case {
        const char* command;
        // Tells which enum the field number belongs to: HexField when true, TimeField when false.
        bool hex;
        int field;
        const char* text;
        const char* message;
    };
    // Hex fields are read as hex though the message names decimal limits, so "80" is 128, one
    // above 127. An empty text and "G1" are no numbers and get the same message. The time values
    // 24, 30 and 100 each lie one above their limit. The command in each row is one that uses the
    // field.
    const Case cases[] = {
        {"01 GO", true, CMSCPage::kDeviceId, "80", "Please enter an integer between 0 and 127."},
        {"01 GO", true, CMSCPage::kDeviceId, "", "Please enter an integer between 0 and 127."},
        {"07 FIRE", true, CMSCPage::kMacro, "G1", "Please enter an integer between 0 and 127."},
        {"06 SET", false, CMSCPage::kHours, "24", "Please enter an integer between 0 and 23."},
        {"18 SET_CLOCK", false, CMSCPage::kFrames, "30",
         "Please enter an integer between 0 and 29."},
        {"04 TIMED_GO", false, CMSCPage::kFractions, "100",
         "Please enter an integer between 0 and 99."},
    };
    // Taken once before the loop, since no refused value may change the cue in any turn.
    const Bytes before = BytesOf(cue->m_message);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.command) + " " + c.text);
        CMSCPage& page = Open();
        // New in each turn, so the count of one box below belongs to this case alone.
        kivtest::ScriptedMessageBoxes boxes;
        boxes.Answer(plat::IDOK);
        ChooseCommand(page, c.command);
        CSheetSpinEdit* edit =
            c.hex ? page.Hex(CMSCPage::HexField(c.field)) : page.Time(CMSCPage::TimeField(c.field));
        edit->SetText(c.text);
        EXPECT_FALSE(sheet->PressButton(plat::IDOK));
        ASSERT_EQ(boxes.AskedBoxes().size(), 1u);
        EXPECT_EQ(boxes.AskedBoxes()[0].text, c.message);
        // The result stays 0 as long as no button has closed the sheet.
        EXPECT_EQ(sheet->GetResult(), 0);
        EXPECT_EQ(BytesOf(cue->m_message), before);
    }
}

TEST_F(MscPageTest, AMessageOver128BytesIsRefusedAndOneOf128GoesOutWhole) {
    CMSCPage& page = Open();
    kivtest::ScriptedMessageBoxes boxes;
    boxes.Answer(plat::IDOK);
    ChooseCommand(page, "1B OPEN_CUE_LIST");
    // Seven bytes around the list.
    page.QListEdit()->setText(QString(122, QLatin1Char('L')));
    // Seven bytes and 122 letters make 129, one too many.
    EXPECT_FALSE(sheet->PressButton(plat::IDOK));
    ASSERT_EQ(boxes.AskedBoxes().size(), 1u);
    EXPECT_EQ(boxes.AskedBoxes()[0].text, "MSC message is larger than 128 bytes: 129 bytes.");
    // Play refuses without a box of its own: the count is still 1 at the end of the test.
    page.PlayButton()->click();
    harness.Advance(30);
    EXPECT_TRUE(Port(0).Sent().empty()) << "nor is it tested";

    // Seven bytes and 121 letters make exactly 128, the largest size allowed.
    page.QListEdit()->setText(QString(121, QLatin1Char('L')));
    page.PlayButton()->click();
    EXPECT_FALSE(page.PlayButton()->isEnabled()) << "until the message has gone";
    // Asked before the clock moves, as the message is expected at the next tick after the click.
    const std::uint64_t t = NextTickUs();
    harness.Advance(30);
    // The button comes back once the messages have been pumped, not at the click itself.
    harness.Pump();
    ASSERT_EQ(Port(0).Sent().size(), 1u);
    EXPECT_EQ(Port(0).Sent()[0].timeUs, t);
    EXPECT_EQ(Port(0).Sent()[0].bytes, BytesOf(page.Message()));
    EXPECT_EQ(Port(0).Sent()[0].bytes.size(), 128u);
    EXPECT_TRUE(page.PlayButton()->isEnabled());
    EXPECT_EQ(cue->GetState(), STATE_IDLE) << "the cue itself never played";

    EXPECT_TRUE(sheet->PressButton(plat::IDOK));
    EXPECT_EQ(cue->m_message.m_length, 128);
    EXPECT_EQ(boxes.AskedBoxes().size(), 1u);
}

TEST_F(MscPageTest, CancelLeavesTheCueAsItWas) {
    const Bytes before = BytesOf(cue->m_message);
    CMSCPage& page = Open();
    page.QNumberEdit()->setText("9");
    ChooseCommand(page, "02 STOP");
    EXPECT_TRUE(sheet->PressButton(plat::IDCANCEL));
    EXPECT_EQ(BytesOf(cue->m_message), before);
    EXPECT_EQ(cue->m_strDescription, "House GO");
    // A level of 0 means that the abandoned edits left no mark of a change on the cue.
    EXPECT_EQ(cue->m_nChangeLevel, 0);
}

}  // namespace
