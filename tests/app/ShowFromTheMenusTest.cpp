// An operator builds a small show in the running program from its menus and
// keys and runs it from the keyboard: File > New makes a cue list, whose
// window lies inside the main window's area; a wave cue, an autofollow, a
// second wave, a wait, a fade and a stop go in through the Insert and Insert
// Special menus (the file prompts and the cue sheets answered here); File >
// Save writes it; then the space bar GOes it, Pause and Stop act on the
// playing cue from their keys, and Esc is Panic. Each menu item is found by
// the text the operator reads and chosen only when its update handler
// enables it.
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <functional>
#include <vector>

#include "AppFixture.h"
#include "tests/app/MenuChoice.h"
#include "engine/core/Effect.h"
#include "engine/core/EffectList.h"
#include "engine/core/EffectSheet.h"
#include "engine/core/EffectTypes.h"
#include "engine/core/HotKey.h"
#include "engine/sheets/EffectProperty.h"
#include "lists/CuesDoc.h"
#include "lists/CuesView.h"
#include "platform/core/Keys.h"
#include "platform/ui/Frame.h"
#include "platform/ui/View.h"
#include "tests/devices/WaveCueFixture.h"

namespace {

using apptest::AppTest;

// Half a second of one level, as a wave file.
void WriteWave(const std::string& path) {
    wavetest::WriteWave(path, wavetest::Level(22050, 8000));
}

class ShowFromTheMenus : public AppTest {
protected:
    // The cue sheets as the program has them.
    ShowFromTheMenus() : previousSheet_(SetEffectSheetOpener(nullptr)) {
        InstallEffectPropertySheet();
    }
    ~ShowFromTheMenus() override { SetEffectSheetOpener(previousSheet_); }

    // Chooses the item at `path` of the main window's menu bar; a modal
    // dialog the item opens gets its OK.
    void Choose(const std::vector<QString>& path) {
        menutest::Choose(Main()->menuBar(), path);
        harness.Pump();
        ProcessEvents();
    }
    // A key into the main window, as the X server would deliver it.
    // The program's idle turn first: the keys follow their items' state.
    void Press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        Main()->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(Main()));
        Main()->OnIdleUpdateCmdUI();
        QTest::keyClick(Main()->windowHandle(), key, modifiers);
        harness.Pump();
        ProcessEvents();
    }
    CCuesDoc* NewCues() const {
        for (plat::Document* d : Documents(app->m_pCuesTemplate))
            if (auto* cues = dynamic_cast<CCuesDoc*>(d)) return cues;
        return nullptr;
    }
    std::vector<int> Types(CCuesDoc* doc) const {
        std::vector<int> types;
        for (int i = 0; i < doc->GetList()->GetCount(); ++i)
            types.push_back(doc->GetList()->GetEffect(i)->GetType());
        return types;
    }
    int State(CCuesDoc* doc, int row) const { return doc->GetList()->GetEffect(row)->GetState(); }

    kivtest::ScriptedFilePrompts prompts;
    kivtest::ScriptedChoices choices;

private:
    EffectSheetOpener previousSheet_;
};

TEST_F(ShowFromTheMenus, AnOperatorBuildsAShowFromTheMenusAndRunsItFromTheKeyboard) {
    const std::string waveA = harness.TempPath("A.wav"), waveB = harness.TempPath("B.wav");
    WriteWave(waveA);
    WriteWave(waveB);
    ASSERT_TRUE(Start());
    Main()->resize(800, 600);
    Main()->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Main()));

    // A new cue list, four times over: each window opens inside the main
    // window's area, the later ones too.
    for (int i = 0; i < 4; ++i) {
        choices.Choose(0);
        Choose({"File", "New..."});
    }
    const std::vector<plat::Document*> lists = Documents(app->m_pCuesTemplate);
    ASSERT_EQ(lists.size(), 4u);
    QMdiArea* area = Main()->findChild<QMdiArea*>();
    ASSERT_NE(area, nullptr);
    // Each list comes with its array (hidden), notes, GO and two cue status windows.
    ASSERT_EQ(area->subWindowList().size(), 4 * 6);
    for (QMdiSubWindow* window : area->subWindowList()) {
        if (!window->isVisible()) continue;
        const QRect r = window->geometry();
        EXPECT_TRUE(area->viewport()->rect().contains(r))
            << window->windowTitle().toStdString() << " at " << r.x() << "," << r.y() << " "
            << r.width() << "x" << r.height();
    }
    // The show is built in the last one, the active window.
    auto* doc = dynamic_cast<CCuesDoc*>(lists.back());
    ASSERT_NE(doc, nullptr);
    auto* view = dynamic_cast<CCuesView*>(doc->GetViews().front());
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(Types(doc), std::vector<int>{EFFECT_END});

    // Each cue goes in before the row selected: the operator keeps the end
    // row selected, so the show reads in the order it was built.
    auto atEnd = [&] { view->SelectItem(doc->GetEndIndex()); };
    prompts.Choose(waveA);
    atEnd();
    Choose({"Insert", "Wave File..."});
    atEnd();
    Choose({"Insert Special", "Autofollow"});
    prompts.Choose(waveB);
    atEnd();
    Choose({"Insert", "Wave File..."});
    atEnd();
    Choose({"Insert Special", "Wait..."});
    atEnd();
    Choose({"Insert Special", "Fade..."});
    atEnd();
    Choose({"Insert Special", "Stop..."});
    ASSERT_EQ(Types(doc), (std::vector<int>{EFFECT_WAVE, EFFECT_AUTOFOLLOW, EFFECT_WAVE,
                                            EFFECT_WAIT, EFFECT_FADE, EFFECT_STOP, EFFECT_END}));

    // The space bar GOes the list: the list trigger the show stores.
    CEffectList* list = doc->GetList();
    CHotKey go = list->GetHotKey(ACTION_GO_LIST);
    go.m_nVirtualKey = int(plat::vk::SPACE);
    go.m_nAction = ACTION_GO_LIST;
    list->SetHotKey(ACTION_GO_LIST, go);
    list->m_bKeyboardTriggers = 1;
    list->ReloadTriggers();

    // Saved: an untitled list asks for its name.
    const std::string show = harness.TempPath("Built.kiv");
    prompts.Choose(show);
    Choose({"File", "Save"});
    ASSERT_TRUE(plat::FileExists(show));
    EXPECT_FALSE(doc->IsModified());
    EXPECT_EQ(prompts.Unanswered(), 0u);

    // Run from the keyboard.
    view->SelectItem(0);
    Press(Qt::Key_Space);  // GO: the first wave; the second waits for it
    EXPECT_EQ(State(doc, 0), STATE_PLAYING);
    EXPECT_EQ(State(doc, 2), STATE_CUED);
    // Pause and Stop act on the current cue: back to the one playing.
    EXPECT_EQ(doc->GetCurrentCue(), 2);
    Press(Qt::Key_Up, Qt::ControlModifier);  // Previous: the autofollow row
    Press(Qt::Key_Up, Qt::ControlModifier);  // and the first wave
    EXPECT_EQ(doc->GetCurrentCue(), 0);
    Press(Qt::Key_Space, Qt::ControlModifier);  // Pause
    EXPECT_EQ(State(doc, 0), STATE_PAUSED);
    Press(Qt::Key_Period, Qt::ControlModifier);  // Stop
    EXPECT_NE(State(doc, 0), STATE_PLAYING);
    EXPECT_NE(State(doc, 0), STATE_PAUSED);
    view->SelectItem(0);
    Press(Qt::Key_Space);  // GO again
    EXPECT_EQ(State(doc, 0), STATE_PLAYING);
    Press(Qt::Key_Escape);  // Panic: everything stops
    for (int row = 0; row < list->GetCount(); ++row) EXPECT_NE(State(doc, row), STATE_PLAYING);
}

}  // namespace
