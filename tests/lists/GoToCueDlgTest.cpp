// The Go To Cue dialog: typing moves the spinner, spinning writes the number.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QSpinBox>

#include "lists/GoToCueDlg.h"
#include "platform/ui/QtTestMain.h"

namespace {

class GoToCueDlgTest : public kivtest::QtTest {
protected:
    std::string Text() const { return dialog.GetEdit()->text().toStdString(); }
    void Type(const char* text) { dialog.GetEdit()->setText(QString::fromUtf8(text)); }
    CGoToCueDlg dialog;
};

TEST_F(GoToCueDlgTest, StartsAtZero) {
    EXPECT_EQ(Text(), "0.00");
    EXPECT_EQ(dialog.GetSpin()->value(), 0);
    EXPECT_EQ(dialog.GetSpin()->minimum(), 0);
    EXPECT_EQ(dialog.GetSpin()->maximum(), 9999);
}

// One typed text and its outcome: position is checked before the step, since stepping rewrites the
// text.
struct SpinCase {
    const char* typed;
    int position;  // of the spinner after typing
    int step;
    const char* text;  // after the step
};

class GoToCueSpinTest : public GoToCueDlgTest, public ::testing::WithParamInterface<SpinCase> {};

TEST_P(GoToCueSpinTest, TypingMovesTheSpinnerAndSpinningWritesTheValue) {
    Type(GetParam().typed);
    EXPECT_EQ(dialog.GetSpin()->value(), GetParam().position);
    dialog.GetSpin()->stepBy(GetParam().step);
    EXPECT_EQ(Text(), GetParam().text);
}

// Letters count from A as 1, so AB is 26 + 2 = 28 and a step down gives 27, written AA.00. Text
// that starts with neither a digit nor a letter, such as +3 or .5, leaves the spinner at 0. A step
// past either end still rewrites the text: 0 becomes 0.00 and 9999 becomes 9999.99.
INSTANTIATE_TEST_SUITE_P(
    Cases, GoToCueSpinTest,
    ::testing::Values(SpinCase{"2.5", 2, 1, "3.00"}, SpinCase{"12abc", 12, -1, "11.00"},
                      SpinCase{"B", 2, 1, "C.00"}, SpinCase{"AB.25", 28, -1, "AA.00"},
                      SpinCase{"0", 0, -1, "0.00"}, SpinCase{"9999", 9999, 1, "9999.99"},
                      SpinCase{"+3", 0, 1, "1.00"}, SpinCase{".5", 0, 1, "1.00"}));

TEST_F(GoToCueDlgTest, OkTurnsAnEmptyTextIntoZero) {
    Type("");
    dialog.accept();
    EXPECT_EQ(dialog.m_strCueNumber, "0.00");
    // The same dialog is accepted twice, so OK has to read the text afresh.
    Type("14.5");
    dialog.accept();
    EXPECT_EQ(dialog.m_strCueNumber, "14.5");
}

}  // namespace
