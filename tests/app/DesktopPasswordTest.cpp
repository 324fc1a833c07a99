// The edit-desktop password: stored as a salted hash, not case-sensitive,
// an old scrambled value still accepted and replaced; the Change Password
// and Enter Edit Desktop Password dialogs offscreen. Also the background's
// geometry and the frames' grid, as pure functions.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>

#include "app/DesktopBackgroundWnd.h"
#include "app/DesktopPassword.h"
#include "lists/BaseFrame.h"
#include "support/Harness.h"
#include "support/ScriptedAnswers.h"
#include "tests/platform/ui/QtTestMain.h"

namespace {

// Stored reads the saved value anew at each call, so a test can hold one copy from before an
// action and compare it with the value after.
class DesktopPassword : public kivtest::QtTest {
protected:
    std::string Stored() { return GetStoredDesktopPassword(); }
    kivtest::Harness harness;
    kivtest::ScriptedMessageBoxes boxes;
};

TEST_F(DesktopPassword, AHashIsStoredAndTheCaseOfTheTextDoesNotMatter) {
    std::string hash = HashDesktopPassword("Stage Left");
    EXPECT_EQ(hash.find("Stage"), std::string::npos);
    // The stored text names its own method at the start, which is how a hash can be told from an
    // old scrambled value.
    EXPECT_EQ(hash.rfind("$argon2", 0), 0u);
    // The same text hashed twice gives two different strings, so stored values can never be
    // compared directly; every check has to go through CheckDesktopPassword.
    EXPECT_NE(HashDesktopPassword("Stage Left"), hash) << "salted";
    for (const char* typed : {"Stage Left", "STAGE LEFT", "stage left"})
        EXPECT_TRUE(CheckDesktopPassword(hash, typed)) << typed;
    // Case is the only freedom given: the blank at the end of the last text counts, and an empty
    // entry does not open a set password.
    for (const char* typed : {"Stage Right", "", "Stage Left "})
        EXPECT_FALSE(CheckDesktopPassword(hash, typed)) << typed;
    // No stored value means no password, and only an empty entry matches it. Hashing an empty text
    // gives an empty string, so storing that result is the same as removing the password.
    EXPECT_TRUE(CheckDesktopPassword("", ""));
    EXPECT_FALSE(CheckDesktopPassword("", "x"));
    EXPECT_EQ(HashDesktopPassword(""), "");
}

TEST_F(DesktopPassword, AnOldScrambledValueIsAcceptedOnceAndReplacedByAHash) {
    // Scrambling ignores case as well, so that an old value matches whatever case is typed now.
    std::string scrambled = ScramblePassword("secret");
    EXPECT_EQ(scrambled, ScramblePassword("SECRET"));
    EXPECT_NE(scrambled, "SECRET");
    // These characters form the syntax of an INI file, so a scrambled value must not contain them
    // if it is to be stored as an entry there.
    for (char c : scrambled) EXPECT_TRUE(c != '=' && c != '[' && c != ']');
    StoreDesktopPassword(scrambled);
    EXPECT_TRUE(IsScrambledPassword(Stored()));
    CDesktopPasswordDlg dlg;
    dlg.m_password->setText("Secret");
    // Called directly, without running the dialog, so no event loop is needed. The right entry
    // does two things: it accepts the dialog and rewrites the stored value as a hash.
    dlg.OnOK();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_FALSE(IsScrambledPassword(Stored()));
    EXPECT_TRUE(CheckDesktopPassword(Stored(), "secret"));
}

TEST_F(DesktopPassword, BothDialogsHideWhatIsTypedAndTakeTheSameLength) {
    CChangePasswordDlg change("Edit Desktop Password");
    CDesktopPasswordDlg enter;
    // The limit has to be the same in all four fields. If the entry dialog took fewer characters
    // than the change dialog, a long password could be set but never typed in again.
    for (QLineEdit* edit : {change.m_current, change.m_new, change.m_retype, enter.m_password}) {
        EXPECT_EQ(edit->echoMode(), QLineEdit::Password);
        EXPECT_EQ(edit->maxLength(), kMaxPasswordLength);
    }
    EXPECT_EQ(change.windowTitle(), "Change Password");
}

TEST_F(DesktopPassword, ChangePasswordWithoutAStoredPassword) {
    CChangePasswordDlg dlg("Edit Desktop Password");
    // With nothing stored there is no current password to ask for, so the dialog starts at New.
    // Retype opens only once New holds some text.
    EXPECT_FALSE(dlg.m_current->isEnabled());
    EXPECT_TRUE(dlg.m_new->isEnabled());
    EXPECT_FALSE(dlg.m_retype->isEnabled());
    dlg.m_new->setText("cue");
    EXPECT_TRUE(dlg.m_retype->isEnabled());
    // Typed in another case on purpose: the two new entries are compared without regard to case,
    // just as the password is later.
    dlg.m_retype->setText("CUE");
    boxes.Answer(plat::IDOK);
    dlg.OnOK();
    EXPECT_EQ(boxes.Texts(), std::vector<std::string>{"Password changed."});
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_TRUE(IsDesktopPasswordSet());
    EXPECT_TRUE(CheckDesktopPassword(Stored(), "Cue"));

    // Cancel with no stored password is Cancel.
    StoreDesktopPassword("");
    CChangePasswordDlg cancelled("Edit Desktop Password");
    // A dialog that was never closed also has a result() of 0, the same as Rejected. Starting at
    // -1 and listening to the signal shows that it really finished.
    int finished = -1;
    QObject::connect(&cancelled, &QDialog::finished, [&](int result) { finished = result; });
    cancelled.m_cancel->click();
    EXPECT_EQ(finished, int(QDialog::Rejected));
}

TEST_F(DesktopPassword, ChangePasswordWithAStoredPassword) {
    StoreDesktopPassword(HashDesktopPassword("old"));
    // The expected messages are listed in the order they appear; a wrong retype gives two.
    struct Case {
        const char* current;
        const char* typed;
        const char* retyped;
        std::vector<std::string> messages;
        bool accepted;
    };
    // The rows share one stored password and run in this order. The first two must leave it alone,
    // so that "OLD" still fits in the third, which replaces it.
    const Case cases[] = {
        {"wrong", "new", "new", {"Invalid Password"}, false},
        {"old", "new", "other",
         {"Invalid Password", "You did not Retype the New password correctly."}, false},
        {"OLD", "new", "NEW", {"Password changed."}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.current) + "/" + c.typed + "/" + c.retyped);
        std::string before = Stored();
        CChangePasswordDlg dlg("Edit Desktop Password");
        EXPECT_TRUE(dlg.m_current->isEnabled());
        EXPECT_FALSE(dlg.m_new->isEnabled());
        dlg.m_current->setText(c.current);
        // Any text in Current opens New, a wrong one included; whether it is right is decided only
        // on OK.
        EXPECT_TRUE(dlg.m_new->isEnabled());
        dlg.m_new->setText(c.typed);
        dlg.m_retype->setText(c.retyped);
        // Made anew for each row, so its texts are the messages of this row alone. It answers
        // always, because the rows do not show the same number of boxes.
        kivtest::ScriptedMessageBoxes asked;
        asked.AnswerAlways(plat::IDOK);
        dlg.OnOK();
        EXPECT_EQ(asked.Texts(), c.messages);
        EXPECT_EQ(dlg.result() == QDialog::Accepted, c.accepted);
        if (!c.accepted) {
            EXPECT_EQ(Stored(), before);
            // After a refusal both new entries are emptied, and with New empty Retype is disabled
            // again, so the user starts over from New.
            EXPECT_TRUE(dlg.m_new->text().isEmpty());
            EXPECT_TRUE(dlg.m_retype->text().isEmpty());
            EXPECT_FALSE(dlg.m_retype->isEnabled());
        }
    }
    EXPECT_TRUE(CheckDesktopPassword(Stored(), "new"));

    // An empty new password removes it.
    CChangePasswordDlg remove("Edit Desktop Password");
    // The password set by the last row above. New is left empty, which asks for removal.
    remove.m_current->setText("new");
    boxes.Answer(plat::IDOK);
    remove.OnOK();
    EXPECT_EQ(boxes.Texts().back(), "Password removed.");
    EXPECT_FALSE(IsDesktopPasswordSet());
}

TEST_F(DesktopPassword, TheThirdWrongEntryClosesTheDialog) {
    StoreDesktopPassword(HashDesktopPassword("go"));
    CDesktopPasswordDlg dlg;
    int finished = -1;
    QObject::connect(&dlg, &QDialog::finished, [&](int result) { finished = result; });
    boxes.AnswerAlways(plat::IDOK);
    // The first two wrong entries leave the dialog open, so finished stays at -1; the third closes
    // it as Rejected. The message appears every time, also on the last try.
    for (int attempt = 1; attempt <= 3; ++attempt) {
        dlg.m_password->setText("stop");
        dlg.OnOK();
        EXPECT_EQ(dlg.Tries(), attempt);
        EXPECT_EQ(finished, attempt < 3 ? -1 : int(QDialog::Rejected)) << attempt;
    }
    EXPECT_EQ(boxes.Texts(), std::vector<std::string>(3, "Invalid Password"));

    // A new dialog accepts the right password although the one before ran out of tries, so the
    // limit belongs to a dialog and does not lock the password itself.
    CDesktopPasswordDlg right;
    right.m_password->setText("GO");
    right.OnOK();
    EXPECT_EQ(right.result(), QDialog::Accepted);
}

TEST(DesktopBackground, WherePiecesOfTheImageGo) {
    using Pieces = std::vector<BackgroundPiece>;
    // Each piece is a pair of rectangles: where it is drawn in the area, then which part of the
    // image it takes.
    struct Case {
        const char* what;
        QSize area, image;
        int mode;
        Pieces pieces;
    };
    // Centring halves the space left over: (100 - 40) / 2 = 30 across and (80 - 20) / 2 = 30 down.
    // An image wider than the area starts at 0 and is cut to 100. Tiles go row by row with columns
    // at 0, 40 and 80; the last is cut to 20, as is the second row, which has 50 - 30 left.
    // Fitting stretches the whole image over the area without keeping its proportions. An empty
    // image gives no piece at all, since tiles of no width would never cross the area.
    const Case cases[] = {
        {"centred", {100, 80}, {40, 20}, BACKGROUND_CENTRE, {{{30, 30, 40, 20}, {0, 0, 40, 20}}}},
        {"larger than the area, from the top left and cut", {100, 80}, {150, 60},
         BACKGROUND_CENTRE, {{{0, 10, 100, 60}, {0, 0, 100, 60}}}},
        {"tiled, cut at the right and bottom", {100, 50}, {40, 30}, BACKGROUND_TILE,
         {{{0, 0, 40, 30}, {0, 0, 40, 30}},
          {{40, 0, 40, 30}, {0, 0, 40, 30}},
          {{80, 0, 20, 30}, {0, 0, 20, 30}},
          {{0, 30, 40, 20}, {0, 0, 40, 20}},
          {{40, 30, 40, 20}, {0, 0, 40, 20}},
          {{80, 30, 20, 20}, {0, 0, 20, 20}}}},
        {"fitted", {100, 50}, {40, 30}, BACKGROUND_FIT, {{{0, 0, 100, 50}, {0, 0, 40, 30}}}},
        {"empty image", {100, 50}, {0, 0}, BACKGROUND_TILE, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(BackgroundLayout(c.area, c.image, c.mode), c.pieces) << c.what;
}

TEST(FrameGrid, SnappingMovesTheTopLeftCornerDownToTheGrid) {
    struct Case {
        plat::RECT from;
        int grid;
        plat::RECT to;
    };
    // The size is kept and only the position moves: 13,30 goes to 8,24, and the right and bottom
    // edges follow by the same 5 and 6, from 313 to 308 and from 230 to 224. A corner already on
    // the grid stays, and a grid of 0 means no snapping. Left of zero the corner moves towards
    // zero, from -13 to -8 and not to -16.
    const Case cases[] = {
        {{13, 30, 313, 230}, 8, {8, 24, 308, 224}},
        {{16, 24, 100, 100}, 8, {16, 24, 100, 100}},
        {{13, 30, 20, 40}, 0, {13, 30, 20, 40}},
        {{-13, 5, 0, 20}, 8, {-8, 0, 5, 15}},
    };
    for (const Case& c : cases) EXPECT_EQ(SnapRectToGrid(c.from, c.grid), c.to) << c.from.left;
}

}  // namespace
