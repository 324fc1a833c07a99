// The Delete, Renumber Cues and Seek To Time dialogs: what each offers, the
// spinner arithmetic, the time conversions between formats and what OK
// refuses; and the cue list view's commands that open them.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>

#include "lists/DeleteDlg.h"
#include "lists/RenumberCuesDlg.h"
#include "lists/SeekToTimeDlg.h"
#include "platform/core/Profile.h"
#include "platform/ui/Dialogs.h"
#include "support/ScriptedAnswers.h"
#include "platform/ui/QtTestMain.h"

namespace {

// A fresh in-memory profile for each test.
class DialogTest : public kivtest::QtTest {
protected:
    DialogTest() { plat::SetProfile(&profile); }
    // Members are destroyed after this body has run, so the global pointer is cleared while the
    // profile it points to still exists.
    ~DialogTest() override { plat::SetProfile(nullptr); }
    plat::MemoryProfile profile;
};

// ---------------------------------------------------------------- Delete

TEST_F(DialogTest, DeleteAsksByNameAndOffersYesToAllOnlyForMoreThanOne) {
    CDeleteDlg one("Thunder", 1);
    EXPECT_EQ(one.windowTitle().toStdString(), "Delete");
    EXPECT_EQ(one.GetPrompt(), "Delete Thunder?");
    EXPECT_FALSE(one.GetYesToAllButton()->isEnabled());
    EXPECT_EQ(one.GetYesToAllButton()->text().toStdString(), "Yes to &All");
    CDeleteDlg two("Thunder", 2);
    EXPECT_TRUE(two.GetYesToAllButton()->isEnabled());
    // The optional last argument is added to the question after a blank line; the count of 3 does
    // not appear in the prompt.
    CDeleteDlg detail("Rain", 3, nullptr, "It also removes:\nQ2 Wait");
    EXPECT_EQ(detail.GetPrompt(), "Delete Rain?\n\nIt also removes:\nQ2 Wait");
}

TEST_F(DialogTest, DeleteButtonsGiveTheirResults) {
    struct Case {
        // A pointer to member function, so that one loop can press a different button of a new
        // dialog in each round.
        QPushButton* (CDeleteDlg::*button)() const;
        int result;
    };
    const Case cases[] = {{&CDeleteDlg::GetYesButton, plat::IDOK},
                          {&CDeleteDlg::GetYesToAllButton, CDeleteDlg::ID_YES_TO_ALL},
                          {&CDeleteDlg::GetNoButton, CDeleteDlg::ID_NO},
                          {&CDeleteDlg::GetCancelButton, plat::IDCANCEL}};
    for (const Case& c : cases) {
        CDeleteDlg dialog("X", 5);
        // The handler takes the place of the modal loop: it clicks the button and hands back the
        // result that DoModal returns. It captures the dialog and the case by reference, so the
        // previous handler is put back before both go out of scope.
        auto previous = plat::SetModalHandler([&](QDialog&) {
            (dialog.*c.button)()->click();
            return dialog.result();
        });
        EXPECT_EQ(dialog.DoModal(), c.result);
        plat::SetModalHandler(previous);
    }
    // Closing the window is Cancel.
    CDeleteDlg dialog("X", 5);
    auto previous = plat::SetModalHandler([](QDialog& d) {
        d.reject();
        return d.result();
    });
    EXPECT_EQ(dialog.DoModal(), plat::IDCANCEL);
    plat::SetModalHandler(previous);
}

// ---------------------------------------------------------------- Renumber

TEST_F(DialogTest, RenumberStartsFromTheProfile) {
    {
        // With nothing in the profile yet, the defaults show: numbers, an increment of 1.0 and the
        // spinner at 1.
        CRenumberCuesDlg dialog;
        EXPECT_TRUE(dialog.GetNumberButton()->isChecked());
        EXPECT_EQ(dialog.GetIncrementEdit()->text().toStdString(), "1.0");
        EXPECT_EQ(dialog.GetSpin()->value(), 1);
        EXPECT_TRUE(dialog.GetIncrementEdit()->isEnabled());
    }
    // The settings are written before the second dialog is built, because a dialog picks them up
    // when it is constructed.
    profile.WriteProfileInt("Settings", "AutoNumberType", 0);
    profile.WriteProfileString("Settings", "Increment", "2.5");
    CRenumberCuesDlg dialog;
    EXPECT_TRUE(dialog.GetLetterButton()->isChecked());
    // The spinner holds the whole part only, so 2.5 puts it at 2.
    EXPECT_EQ(dialog.GetSpin()->value(), 2);
    // Letters keep the increment disabled and still return it.
    EXPECT_FALSE(dialog.GetIncrementEdit()->isEnabled());
    EXPECT_FALSE(dialog.GetSpin()->isEnabled());
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.m_nNumberType, 0);
    EXPECT_DOUBLE_EQ(dialog.m_dIncrement, 2.5);
    // Choosing numbers enables it.
    dialog.GetNumberButton()->setChecked(true);
    EXPECT_TRUE(dialog.GetIncrementEdit()->isEnabled());
}

TEST(RenumberSpin, AStepKeepsTheFractionWithinZeroToAHundred) {
    struct Case {
        double value;
        int whole;
        double result;
    };
    // The result is the new whole number plus the old fraction, held to 0 to 100. From 7.75 a move
    // to 8 gives 8 + 0.75 = 8.75, while 99.5 moved to 100 would be 100.5 and is cut to 100.
    const Case cases[] = {{2.5, 3, 3.5},  {2.5, 1, 1.5},     {1.0, 2, 2.0},  {0.25, 0, 0.25},
                          {99.5, 100, 100.0}, {0.0, -1, 0.0}, {7.75, 8, 8.75}};
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(CRenumberCuesDlg::StepIncrement(c.value, c.whole), c.result)
            << c.value << " to " << c.whole;
    struct Typed {
        const char* text;
        int position;
    };
    // Fractions are dropped, text that is no number counts as 0, and values outside the range go
    // to the nearer end: -3 to 0 and 250 to 100.
    const Typed typed[] = {{"2.5", 2}, {"12", 12}, {"", 0}, {"abc", 0}, {"-3", 0}, {"250", 100},
                           {"0.75", 0}};
    for (const Typed& t : typed)
        EXPECT_EQ(CRenumberCuesDlg::SpinPositionOf(QString::fromLatin1(t.text)), t.position)
            << t.text;
}

TEST_F(DialogTest, RenumberTypingMovesTheSpinnerAndSteppingKeepsTheFraction) {
    CRenumberCuesDlg dialog;
    dialog.GetIncrementEdit()->setText("2.5");
    EXPECT_EQ(dialog.GetSpin()->value(), 2);
    // The step writes 3.5 into the edit, and that new text must leave the spinner at 3 rather than
    // move it again.
    dialog.GetSpin()->stepBy(1);
    EXPECT_EQ(dialog.GetIncrementEdit()->text().toStdString(), "3.5");
    EXPECT_EQ(dialog.GetSpin()->value(), 3);
    // From 3 down to 0 the fraction stays, so the text reads 0.5 and not 0.
    dialog.GetSpin()->stepBy(-3);
    EXPECT_EQ(dialog.GetIncrementEdit()->text().toStdString(), "0.5");
    dialog.accept();
    EXPECT_DOUBLE_EQ(dialog.m_dIncrement, 0.5);
    EXPECT_EQ(dialog.m_nNumberType, 1);
}

TEST_F(DialogTest, RenumberOkRefusesAnIncrementOutOfRange) {
    kivtest::ScriptedMessageBoxes boxes;
    for (const char* text : {"100.5", "-1", "two", "3x"}) {
        CRenumberCuesDlg dialog;
        dialog.GetIncrementEdit()->setText(text);
        // The answer has to be queued before accept, which shows the message box while it runs.
        boxes.Answer(plat::IDOK);
        dialog.accept();
        EXPECT_NE(dialog.result(), QDialog::Accepted) << text;
    }
    EXPECT_EQ(boxes.Texts().front(), "Please enter a number between 0 and 100.");
    // The upper limit itself is allowed: 100 passes where 100.5 was refused.
    CRenumberCuesDlg dialog;
    dialog.GetIncrementEdit()->setText("100");
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

// ---------------------------------------------------------------- Seek To Time

using Fields = CSeekToTimeDlg::Fields;

TEST(SeekToTime, TheFormatListInOrder) {
    const char* texts[] = {"Minutes:Seconds",  "Milliseconds",     "SMPTE EBU (25)",
                           "SMPTE Film (24)",  "SMPTE 30 No Drop", "SMPTE 30 Drop"};
    // These are the formats' own numbers, which differ from their positions in the list: SMPTE 30
    // No Drop is at position 4 but has number 2. The conversions and Validate take the number,
    // while SetFormatPosition and the profile use the position.
    const int data[] = {99, 0, 4, 5, 2, 3};
    for (int i = 0; i < CSeekToTimeDlg::kFormatCount; ++i) {
        EXPECT_STREQ(CSeekToTimeDlg::FormatText(i), texts[i]);
        EXPECT_EQ(CSeekToTimeDlg::FormatData(i), data[i]);
    }
}

TEST(SeekToTime, Conversions) {
    struct Case {
        int data;
        Fields fields;
        plat::DWORD ms;
    };
    // The fields are hours, minutes, seconds, frames and milliseconds. Frames turn into time by
    // the rate: 15 at 30 a second are 500 ms, 12 at 25 are 480 ms and 12 at 24 are 500 ms.
    // Remainders are cut off, so 29 frames at 30 give 966 ms, not 967. Format 3 counts a plain 30
    // frames a second here.
    const Case cases[] = {
        {99, {0, 1, 10, 0, 0}, 70000},
        {99, {0, 1500, 0, 0, 0}, 90000000},  // minutes are not held to an hour
        {0, {0, 0, 0, 0, 70500}, 70500},
        {2, {0, 1, 10, 15, 0}, 70500},
        {4, {1, 0, 0, 12, 0}, 3600480},
        {5, {0, 0, 1, 12, 0}, 1500},
        {3, {23, 59, 59, 29, 0}, 86399966},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CSeekToTimeDlg::ToMilliseconds(c.data, c.fields), c.ms) << c.data;
    // Into each format: only the fields it shows change.
    Fields keep{7, 7, 7, 7, 7};
    // 4210000 ms are 4210 seconds, or 70 minutes and 10 seconds; the minutes run past 59 because
    // this format has no hours to carry into. The sevens mark the fields that were left alone.
    EXPECT_EQ(CSeekToTimeDlg::FromMilliseconds(99, 4210000, keep), (Fields{7, 70, 10, 7, 7}));
    EXPECT_EQ(CSeekToTimeDlg::FromMilliseconds(0, 70500, keep), (Fields{7, 7, 7, 7, 70500}));
    // The 500 ms left after 1:10 become 500 * 30 / 1000 = 15 frames.
    EXPECT_EQ(CSeekToTimeDlg::FromMilliseconds(2, 70500, keep), (Fields{0, 1, 10, 15, 7}));
    EXPECT_EQ(CSeekToTimeDlg::FromMilliseconds(4, 3600480, keep), (Fields{1, 0, 0, 12, 7}));
}

TEST(SeekToTime, OkRefusesFieldsOutOfRangeAndFramesPastTheRate) {
    struct Case {
        int data;
        Fields fields;
        const char* fault;
    };
    // Validate names the field at fault, or gives an empty name when the fields pass. Frames count
    // from 0, so the highest allowed is one below the rate: 29, 24 or 23. Milliseconds may reach
    // 86400000, a full 24 hours, though the hours field stops at 23.
    const Case cases[] = {
        {2, {0, 0, 0, 29, 0}, ""},        {2, {0, 0, 0, 30, 0}, "frames"},
        {3, {0, 0, 0, 30, 0}, "frames"},  {4, {0, 0, 0, 24, 0}, ""},
        {4, {0, 0, 0, 25, 0}, "frames"},  {5, {0, 0, 0, 23, 0}, ""},
        {5, {0, 0, 0, 24, 0}, "frames"},  {2, {24, 0, 0, 0, 0}, "hours"},
        {2, {23, 0, 60, 0, 0}, "seconds"}, {99, {0, 5000, 0, 0, 0}, ""},
        {0, {0, 0, 0, 0, 86400000}, ""},  {0, {0, 0, 0, 0, 86400001}, "milliseconds"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CSeekToTimeDlg::Validate(c.data, c.fields).field, c.fault)
            << c.data << " frames " << c.fields.frames;
}

TEST_F(DialogTest, SeekChangingTheFormatKeepsTheTimeThroughTheFormatShownBefore) {
    profile.WriteProfileInt("Settings", "SeekToTimeFormat", 4);  // 30 No Drop
    CSeekToTimeDlg dialog;
    EXPECT_EQ(dialog.GetFormatPosition(), 4);
    // The dialog is never shown, so isVisible would be false for every control; isVisibleTo tells
    // whether the control would appear along with the dialog.
    EXPECT_FALSE(dialog.GetSpin("milliseconds")->isVisibleTo(&dialog));
    EXPECT_TRUE(dialog.GetSpin("frames")->isVisibleTo(&dialog));
    dialog.SetFields({0, 1, 10, 15, 0});
    // 1:10 and 15 frames are 70500 ms, but this format has no field for the half second, so only
    // 70000 ms are left to convert at the next change.
    dialog.SetFormatPosition(0);  // Minutes:Seconds
    EXPECT_EQ(dialog.GetSpin("minutes")->value(), 1);
    EXPECT_EQ(dialog.GetSpin("seconds")->value(), 10);
    EXPECT_FALSE(dialog.GetSpin("hours")->isVisibleTo(&dialog));
    EXPECT_FALSE(dialog.GetSpin("frames")->isVisibleTo(&dialog));
    dialog.SetFormatPosition(1);  // Milliseconds: the frames were lost on the way
    EXPECT_EQ(dialog.GetSpin("milliseconds")->value(), 70000);
    EXPECT_TRUE(dialog.GetSpin("milliseconds")->isVisibleTo(&dialog));
    EXPECT_FALSE(dialog.GetSpin("minutes")->isVisibleTo(&dialog));
    // The frames' range follows the rate.
    dialog.SetFormatPosition(2);
    // Position 2 is the 25 frame format and position 3 the 24 frame one, so the top frames are 24
    // and 23.
    EXPECT_EQ(dialog.GetSpin("frames")->maximum(), 24);
    EXPECT_EQ(dialog.GetSpin("minutes")->maximum(), 59);
    dialog.SetFormatPosition(3);
    EXPECT_EQ(dialog.GetSpin("frames")->maximum(), 23);
    dialog.SetFormatPosition(0);
    // Without an hours field the minutes need a much wider range than the 59 of the frame formats.
    EXPECT_GE(dialog.GetSpin("minutes")->maximum(), 1000);
}

TEST_F(DialogTest, SeekOkGivesTheMillisecondsAndRemembersTheFormat) {
    {
        CSeekToTimeDlg dialog;
        EXPECT_EQ(dialog.GetFormatPosition(), 0);
        dialog.SetFormatPosition(2);  // EBU
        dialog.SetFields({0, 0, 2, 12, 0});
        dialog.accept();
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        // 2 seconds and 12 frames at 25 a second: 2000 + 480.
        EXPECT_EQ(dialog.m_nMilliseconds, 2480);
    }
    // The default of -1 is no list position, so a 2 here can only come from what OK wrote.
    EXPECT_EQ(profile.GetProfileInt("Settings", "SeekToTimeFormat", -1), 2);
    CSeekToTimeDlg again;
    EXPECT_EQ(again.GetFormatPosition(), 2);
    // A position out of the list starts at the first.
    profile.WriteProfileInt("Settings", "SeekToTimeFormat", 9);
    CSeekToTimeDlg out;
    EXPECT_EQ(out.GetFormatPosition(), 0);
}

}  // namespace
