/*
 * Checks message boxes, file filter strings and file prompts without a user at the screen. Real Qt
 * message boxes are opened and answered from a timer callback, while file prompts get queued
 * answers from a scripted handler. Both kinds of handler are installed globally, so each is taken
 * out again before the next test. The filter conversion is plain text in and text out.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <string>
#include <vector>

#include "platform/ui/Dialogs.h"
#include "support/ScriptedAnswers.h"
#include "tests/platform/ui/QtTestMain.h"

namespace {

class DialogsTest : public kivtest::QtTest {
protected:
    // Runs after each test, so the Qt box installed by one doesn't stay in place for the next.
    void TearDown() override { plat::SetMessageBoxHandler(nullptr); }
};

TEST_F(DialogsTest, QtMessageBoxOffersTheButtonSetAndReturnsTheAnswer) {
    struct Case {
        plat::UINT type;
        std::vector<QMessageBox::StandardButton> offered;
        QMessageBox::StandardButton pressed;  // NoButton: the box is closed
        int answer;
        QMessageBox::Icon icon;
    };
    using B = QMessageBox;
    // Two rows close the box without pressing a button: with OK alone that still answers IDOK,
    // with Yes, No and Cancel it answers IDCANCEL.
    const Case cases[] = {
        {plat::MB_OK, {B::Ok}, B::Ok, plat::IDOK, B::NoIcon},
        {plat::MB_OK | plat::MB_ICONSTOP, {B::Ok}, B::NoButton, plat::IDOK, B::Critical},
        {plat::MB_OKCANCEL | plat::MB_ICONEXCLAMATION,
         {B::Ok, B::Cancel},
         B::Cancel,
         plat::IDCANCEL,
         B::Warning},
        {plat::MB_OKCANCEL, {B::Ok, B::Cancel}, B::Ok, plat::IDOK, B::NoIcon},
        {plat::MB_YESNO | plat::MB_ICONQUESTION, {B::Yes, B::No}, B::Yes, plat::IDYES, B::Question},
        {plat::MB_YESNO, {B::Yes, B::No}, B::No, plat::IDNO, B::NoIcon},
        {plat::MB_YESNOCANCEL | plat::MB_ICONINFORMATION,
         {B::Yes, B::No, B::Cancel},
         B::No,
         plat::IDNO,
         B::Information},
        {plat::MB_YESNOCANCEL, {B::Yes, B::No, B::Cancel}, B::NoButton, plat::IDCANCEL, B::NoIcon},
    };
    plat::InstallQtMessageBox();
    for (const Case& c : cases) {
        bool seen = false;
        // MessageBox blocks until it is answered, so the timer is set first and fires inside the
        // box's own event loop. Capturing locals by reference works because they outlive that
        // call.
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box) return;
            seen = true;
            EXPECT_EQ(box->text(), "The text") << c.type;
            EXPECT_EQ(box->windowTitle(), "Caption") << c.type;
            EXPECT_EQ(box->icon(), c.icon) << c.type;
            // The equal count together with the lookup of each offered button rules out extra
            // buttons.
            EXPECT_EQ(box->buttons().size(), static_cast<qsizetype>(c.offered.size())) << c.type;
            for (auto button : c.offered) EXPECT_NE(box->button(button), nullptr) << c.type;
            if (c.pressed == B::NoButton)
                box->close();
            else
                box->button(c.pressed)->click();
        });
        EXPECT_EQ(plat::MessageBox("The text", "Caption", c.type), c.answer) << c.type;
        EXPECT_TRUE(seen) << c.type;
    }
}

TEST_F(DialogsTest, FilterListsBecomeQtNameFilters) {
    struct Case {
        const char* filter;
        const char* expected;
    };
    // Patterns come from the part after the bar, not from the description: "Brackets say
    // (*.x)|*.wav" yields *.wav. Semicolons and spaces between patterns become one space, *.*
    // becomes *, and a description without a pattern yields nothing.
    const Case cases[] = {
        {"Cue Lists (*.kiv)|*.kiv|All Files (*.*)|*.*", "Cue Lists (*.kiv);;All Files (*)"},
        {"Cue Lists (*.kiv)|*.kiv|All Files (*.*)|*.*||", "Cue Lists (*.kiv);;All Files (*)"},
        {"Sounds (*.wav;*.aif)|*.wav; *.aif|", "Sounds (*.wav *.aif)"},
        {"Waves|*.wav", "Waves (*.wav)"},
        {"Brackets say (*.x)|*.wav", "Brackets say (*.wav)"},
        {"Odd description only", ""},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(plat::ToQtNameFilters(c.filter), c.expected) << c.filter;
}

TEST_F(DialogsTest, FilePromptGoesThroughTheInstalledHandler) {
    std::string path = "Untitled.kiv";
    {
        kivtest::ScriptedFilePrompts prompts;
        // Answers are used up in order: the first prompt gets the path, the second is cancelled.
        prompts.Choose("/tmp/show.kiv").Cancel();
        EXPECT_TRUE(plat::PromptFileName(path, false, "Save As", "Cue Lists (*.kiv)|*.kiv", "kiv"));
        EXPECT_EQ(path, "/tmp/show.kiv");
        EXPECT_FALSE(plat::PromptFileName(path, true, "Open", "", ""));
        // A cancelled prompt leaves the caller's path as it was.
        EXPECT_EQ(path, "/tmp/show.kiv");
        ASSERT_EQ(prompts.AskedPrompts().size(), 2u);
        EXPECT_EQ(prompts.AskedPrompts()[0].path, "Untitled.kiv");
        EXPECT_FALSE(prompts.AskedPrompts()[0].open);
        EXPECT_EQ(prompts.AskedPrompts()[0].defaultExtension, "kiv");
        EXPECT_TRUE(prompts.AskedPrompts()[1].open);
    }
    // The scripted handler put the built-in one back.
    EXPECT_FALSE(plat::SetFilePromptHandler(nullptr));
}

}  // namespace
