// Errors met while a show runs never open a box that would hold the next
// GO: they mark the row and go to the status bar, the log and the notice
// window, which shows without taking the keyboard.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QListWidget>
#include <thread>

#include "AppFixture.h"
#include "app/NoticeWnd.h"
#include "engine/core/Effect.h"
#include "engine/core/EffectList.h"
#include "lists/CuesDoc.h"
#include "platform/core/MessageBox.h"

namespace {

using apptest::AppTest;

class Notices : public AppTest {
protected:
    CNoticeWnd* Window() const { return app->m_pNoticeWnd; }
    std::string Pane() const { return Main()->m_wndStatusBar->GetPaneText(0); }
};

TEST_F(Notices, ANoticeGoesToTheStatusBarAndAWindowThatLeavesTheKeyboardAlone) {
    ASSERT_TRUE(Start());
    ASSERT_NE(Window(), nullptr);
    EXPECT_FALSE(Window()->isVisible());
    plat::ShowNotice("The wave file /show/gone.wav could not be read: the cue was stopped.");
    EXPECT_EQ(Pane(), "The wave file /show/gone.wav could not be read: the cue was stopped.");
    EXPECT_EQ(Window()->Texts(), QStringList{"The wave file /show/gone.wav could not be read: the "
                                             "cue was stopped."});
    EXPECT_TRUE(Window()->isVisible());
    EXPECT_TRUE(Window()->testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_TRUE(Window()->windowFlags() & Qt::WindowDoesNotAcceptFocus);
    EXPECT_FALSE(Window()->isActiveWindow());
    // No widget of it can take the focus from the list.
    for (QWidget* w : Window()->findChildren<QWidget*>())
        EXPECT_EQ(w->focusPolicy(), Qt::NoFocus) << w->metaObject()->className();
    EXPECT_TRUE(boxes.AskedBoxes().empty());
}

TEST_F(Notices, NoticesFromOtherThreadsArriveInOrderAndTheWindowKeepsTheLatest) {
    ASSERT_TRUE(Start());
    std::thread other([] {
        for (int i = 0; i < CNoticeWnd::kMaxNotices + 10; ++i)
            plat::ShowNotice("notice " + std::to_string(i));
    });
    other.join();
    QElapsedTimer timer;
    timer.start();
    while (Window()->Texts().size() < CNoticeWnd::kMaxNotices && timer.elapsed() < 10000)
        ProcessEvents();
    // Let any stray late one in.
    for (int i = 0; i < 10; ++i) ProcessEvents();
    const QStringList texts = Window()->Texts();
    ASSERT_EQ(texts.size(), CNoticeWnd::kMaxNotices);
    EXPECT_EQ(texts.front(), "notice 10");
    EXPECT_EQ(texts.back(), QString("notice %1").arg(CNoticeWnd::kMaxNotices + 9));
    EXPECT_EQ(Pane(), texts.back().toStdString());
}

// A wave cue whose file has gone: GO marks its row and tells the operator in
// the notice window, each time; never a box.
TEST_F(Notices, AFileGoneAtGoIsANoticeAndTheNextGoStillPlays) {
    ASSERT_TRUE(Start({"/ShellNewCues"}));
    plat::Document* opened = Documents().empty() ? nullptr : Documents()[0];
    auto* doc = dynamic_cast<CCuesDoc*>(opened);
    ASSERT_NE(doc, nullptr);
    const std::string gone = harness.TempPath("gone.wav");
    ASSERT_GE(doc->AddEffect(doc->GetEndIndex(), EFFECT_WAVE, "1", gone, false), 0);
    std::unique_ptr<CEffect> ownedMemo = doc->GetList()->CreateEffect(EFFECT_MEMO);
    CEffect* memo = ownedMemo.get();
    ASSERT_NE(memo, nullptr);
    memo->m_strCueNumber = "2";
    ASSERT_GE(doc->InsertEffect(doc->GetEndIndex(), std::move(ownedMemo), false), 0);
    CEffect* wave = doc->GetList()->GetEffect(0);
    ASSERT_EQ(wave->GetType(), EFFECT_WAVE);
    doc->GetList()->m_nCurrentIndex = 0;

    doc->GoCurrent();
    doc->Advance();
    QElapsedTimer timer;
    timer.start();
    while (Window()->Texts().isEmpty() && timer.elapsed() < 10000) {
        harness.Advance(10);
        harness.Pump();
        ProcessEvents();
    }
    ASSERT_EQ(Window()->Texts().size(), 1);
    EXPECT_NE(Window()->Texts()[0].toStdString().find(gone), std::string::npos)
        << Window()->Texts()[0].toStdString();
    EXPECT_EQ(wave->m_bError.load(), 1);
    EXPECT_TRUE(boxes.AskedBoxes().empty());

    // A second GO of the gone file is a second notice, still no box.
    doc->GetList()->m_nCurrentIndex = 0;
    doc->GoCurrent();
    timer.restart();
    while (Window()->Texts().size() < 2 && timer.elapsed() < 10000) {
        harness.Advance(10);
        harness.Pump();
        ProcessEvents();
    }
    EXPECT_EQ(Window()->Texts().size(), 2);
    EXPECT_TRUE(boxes.AskedBoxes().empty());
    EXPECT_EQ(doc->GetList()->GetEffect(1), memo);
}

}  // namespace
