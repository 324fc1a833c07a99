// The Tool Box and the main window's run-time menus: the buttons and the
// commands they insert, the rows they wrap into, showing and hiding per
// desktop, a double-click inserting into the active list, the device
// menus' items and the order of the Plug-Ins menu.
#include <gtest/gtest.h>

#include <QAction>
#include <QGridLayout>
#include <QImage>
#include <QMenu>
#include <QTest>
#include <QToolButton>

#include "AppFixture.h"
#include "app/DeviceMenuList.h"
#include "app/EffectsToolBar.h"
#include "engine/core/EffectEngine.h"
#include "engine/core/EffectList.h"
#include "lists/CuesDoc.h"
#include "lists/CuesView.h"
#include "lists/Desktop.h"
#include "platform/ui/ActionCmdUI.h"
#include "platform/ui/Menu.h"

namespace {

using apptest::AppTest;
using apptest::CuesFile;
using plat::UINT;

class ToolBox : public AppTest {};

TEST_F(ToolBox, HoldsTheThirteenBuiltInButtonsAndTheirCommands) {
    ASSERT_TRUE(Start());
    CEffectsToolBar* box = Main()->GetToolBox();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->windowTitle().toStdString(), "Tool Box");
    // A window of its own: it floats and never docks.
    EXPECT_TRUE(box->windowFlags() & Qt::Tool);
    ASSERT_EQ(box->GetCount(), 13);
    const UINT commands[] = {32882, 32883, 32884, 32885, 32993, 32886, 32900,
                             32901, 32902, 32903, 32943, 32904, 32941};
    for (int i = 0; i < 13; ++i) {
        EXPECT_EQ(box->GetItemID(i), 33101u + UINT(i));
        EXPECT_EQ(box->GetCommand(i), commands[i]);
        EXPECT_EQ(Main()->GetToolBoxCommand(i), commands[i]);
    }
    // Past the built-in buttons: the plug-in effect types in order.
    EXPECT_EQ(Main()->GetToolBoxCommand(13), 33005u);
    EXPECT_EQ(Main()->GetToolBoxCommand(60), 33052u);
    EXPECT_EQ(Main()->GetToolBoxCommand(61), 0u);
    EXPECT_EQ(Main()->GetToolBoxCommand(64), 0u);
}

// The buttons' pictures are drawn on a thread of their own: each is its
// label on its colour, the same as one drawn alone, and the fill differs
// from label to label.
TEST_F(ToolBox, EveryButtonShowsItsOwnDrawnPicture) {
    ASSERT_TRUE(Start());
    CEffectsToolBar* box = Main()->GetToolBox();
    ASSERT_NE(box, nullptr);
    auto picture = [](const QIcon& icon) {
        return icon.pixmap(QSize(48, 46)).toImage().convertToFormat(QImage::Format_ARGB32);
    };
    const QImage wave = picture(box->GetButton(0)->icon());
    ASSERT_EQ(wave.size(), QSize(48, 46));
    // The rounded square's middle is the effect type's colour.
    EXPECT_EQ(wave.pixelColor(6, 23), QColor(0x3d7be0));
    // The label is drawn over it, in white on the dark colour.
    bool label = false;
    for (int x = 8; x < 40 && !label; ++x)
        for (int y = 8; y < 38 && !label; ++y) label = wave.pixelColor(x, y).lightness() > 200;
    EXPECT_TRUE(label);
    EXPECT_EQ(wave, picture(EffectButtonIcon("WAV", QColor(0x3d7be0))));
    for (int i = 1; i < box->GetCount(); ++i) {
        SCOPED_TRACE(i);
        const QImage other = picture(box->GetButton(i)->icon());
        EXPECT_EQ(other.size(), QSize(48, 46));
        EXPECT_NE(other, wave);
    }
}

TEST(ToolBoxColumns, AButtonEndsItsRowWhenItsNumberDividesByTheColumns) {
    struct Case {
        int index, columns;
        bool ends;
    };
    const Case cases[] = {{0, 2, false}, {1, 2, true}, {2, 2, false}, {3, 2, true},
                          {0, 1, true},  {2, 3, true}, {4, 3, false}, {12, 2, false}};
    for (const Case& c : cases)
        EXPECT_EQ(CEffectsToolBar::EndsRow(c.index, c.columns), c.ends)
            << c.index << " of " << c.columns;
}

TEST_F(ToolBox, WrapsIntoTheColumnsItIsGiven) {
    ASSERT_TRUE(Start());
    CEffectsToolBar* box = Main()->GetToolBox();
    auto* grid = qobject_cast<QGridLayout*>(box->layout());
    ASSERT_NE(grid, nullptr);
    // Where each button stands: its row and column.
    auto place = [&](int i) {
        int row = -1, column = -1, rows = 0, columns = 0;
        grid->getItemPosition(grid->indexOf(box->GetButton(i)), &row, &column, &rows, &columns);
        return std::pair{row, column};
    };
    EXPECT_EQ(box->GetColumns(), 2);
    for (int columns : {2, 3, 1}) {
        box->SetColumns(columns);
        for (int i = 0; i < box->GetCount(); ++i)
            EXPECT_EQ(place(i), (std::pair{i / columns, i % columns})) << i << " in " << columns;
    }
    box->SetColumns(0);  // at least one
    EXPECT_EQ(box->GetColumns(), 1);
}

TEST_F(ToolBox, ShowsOnTheEditDesktopAndTogglesWithItsCommand) {
    ASSERT_TRUE(Start());
    CEffectsToolBar* box = Main()->GetToolBox();
    Main()->FloatToolBox();
    EXPECT_TRUE(box->isVisible());
    EXPECT_TRUE(Main()->m_bToolBoxVisible[0]);
    Main()->OnCmdMsg(ID_VIEW_TOOLBOX, plat::CN_COMMAND, nullptr);
    EXPECT_FALSE(box->isVisible());
    EXPECT_FALSE(Main()->m_bToolBoxVisible[0]);
    Main()->OnCmdMsg(ID_VIEW_TOOLBOX, plat::CN_COMMAND, nullptr);
    EXPECT_TRUE(box->isVisible());
    plat::CmdUI ui;
    ui.m_nID = ID_VIEW_TOOLBOX;
    ui.DoUpdate(Main(), true);
    EXPECT_TRUE(ui.m_bEnabled);
    EXPECT_EQ(ui.m_nCheck, 1);
    // The play desktop has none, and the command is off there.
    Main()->SwitchToDesktop(DESKTOP_PLAY);
    EXPECT_FALSE(box->isVisible());
    plat::CmdUI play;
    play.m_nID = ID_VIEW_TOOLBOX;
    play.DoUpdate(Main(), true);
    EXPECT_FALSE(play.m_bEnabled);
    Main()->SwitchToDesktop(DESKTOP_EDIT);
    EXPECT_TRUE(box->isVisible());
}

TEST_F(ToolBox, ADoubleClickInsertsIntoTheActiveList) {
    ASSERT_TRUE(Start());
    auto* cues = dynamic_cast<CCuesDoc*>(
        app->OpenDocumentFile(Put("Show.kiv", CuesFile("Show", {"A", "B"}))));
    ASSERT_NE(cues, nullptr);
    Main()->MDIActivate(
        dynamic_cast<plat::MDIChildWnd*>(cues->GetViews().front()->GetParentFrame()));
    ProcessEvents();
    cues->SelectCue(1);
    const int before = cues->GetList()->GetCount();
    CEffectsToolBar* box = Main()->GetToolBox();
    ASSERT_TRUE(box->onDoubleClick);
    box->onDoubleClick(box->GetCommand(6));  // Autofollow
    EXPECT_EQ(cues->GetList()->GetCount(), before);  // posted: not yet
    ProcessEvents();
    ASSERT_EQ(cues->GetList()->GetCount(), before + 1);
    EXPECT_EQ(cues->GetList()->GetType(1), EFFECT_AUTOFOLLOW);
    // A drag of a button carries its command.
    UINT dragged = 0;
    box->startDrag = [&](UINT command) {
        dragged = command;
        return Qt::IgnoreAction;
    };
    QToolButton* wave = box->GetButton(0);
    QTest::mousePress(wave, Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mouseMove(wave, QPoint(30, 30));
    EXPECT_EQ(dragged, 32882u);
}

TEST(DeviceMenu, NumbersItsItemsDoublesAmpersandsAndMarksTheCurrentOne) {
    CDeviceMenuList menu;
    std::vector<std::string> names{"None Selected", "Rock & Roll"};
    for (int i = 0; i < 28; ++i) names.push_back("Port " + std::to_string(i));
    menu.SetList(names);
    menu.SetCurrent("Port 3");
    std::vector<plat::RunTimeItem> items = menu.MenuItems(32944);
    ASSERT_EQ(items.size(), 24u);
    EXPECT_EQ(items[0].text, "&1 None Selected");
    EXPECT_EQ(items[1].text, "&2 Rock && Roll");
    EXPECT_EQ(items[9].text, "&0 Port 7");
    EXPECT_EQ(items[10].text, "&1 Port 8");
    EXPECT_EQ(items[23].id, 32944u + 23);
    for (size_t i = 0; i < items.size(); ++i) {
        EXPECT_TRUE(items[i].radio);
        EXPECT_EQ(items[i].check, i == 5 ? 1 : 0) << i;
    }
    // No name matches: the first is marked.
    menu.SetCurrent("gone");
    EXPECT_EQ(menu.MenuItems(32944)[0].check, 1);
    EXPECT_EQ(menu.GetName(1), "Rock & Roll");
    EXPECT_EQ(menu.GetName(99), "");
}

TEST_F(ToolBox, TheDeviceMenusListNoneSelectedAndChooseTheEnginesDevice) {
    ASSERT_TRUE(Start());
    QMenu menu;
    plat::BuildMenu(&menu, {{ID_TIMECODE_INPUT_FIRST, "None", {}}}, Main());
    for (int i = 0; i < 2; ++i) Q_EMIT menu.aboutToShow();
    std::vector<std::string> shown;
    for (QAction* a : menu.actions())
        if (a->isVisible()) shown.push_back(a->text().toStdString());
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown[0], "&1 None Selected");
    std::vector<std::string> inputs;
    Main()->m_pEngine->GetTimeCodeInputs(inputs);
    EXPECT_EQ(shown.size(), std::min<size_t>(inputs.size() + 1, 24));
    Main()->OnCmdMsg(ID_TIMECODE_INPUT_FIRST, plat::CN_COMMAND, nullptr);
    EXPECT_EQ(Main()->m_pEngine->m_strTimeCodeInput, "None Selected");
}

TEST(PlugInsMenu, TheFirstPlugInsItemEndsUpLast) {
    EXPECT_EQ(CMainFrame::PlugInMenuOrder(3), (std::vector<int>{1, 2, 0}));
    EXPECT_EQ(CMainFrame::PlugInMenuOrder(1), (std::vector<int>{0}));
    EXPECT_TRUE(CMainFrame::PlugInMenuOrder(0).empty());
}

TEST_F(ToolBox, WithoutPlugInsThePlugInsMenuShowsItsDisabledPlaceholder) {
    ASSERT_TRUE(Start());
    QMenu menu;
    plat::BuildMenu(&menu, {{ID_PLUGIN_WINDOW_FIRST, "No Plug-Ins", {}}}, Main());
    Q_EMIT menu.aboutToShow();
    ASSERT_EQ(menu.actions().size(), 1);
    EXPECT_TRUE(menu.actions()[0]->isVisible());
    EXPECT_FALSE(menu.actions()[0]->isEnabled());
}

}  // namespace
