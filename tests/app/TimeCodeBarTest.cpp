// The time-code bar in the program's main window, offscreen: its first
// format, the clock text and its freeze, choosing formats by item and by a
// workspace's text, the wind buttons repeating on the window timer, and its
// View menu toggle.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QMenu>
#include <QTimer>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include "AppFixture.h"
#include "app/CommandExecutor.h"
#include "app/MainFrame.h"
#include "app/TimeCodeBar.h"
#include "engine/core/EffectEngine.h"
#include "engine/core/TimeCodeClock.h"
#include "engine/core/TimeCodeConversion.h"

namespace {

using apptest::AppTest;

class TimeCodeBarTest : public AppTest {
protected:
    CTimeCodeDlgBar* Bar() { return Main()->m_wndTimeCodeBar; }
};

TEST_F(TimeCodeBarTest, ShowsTheClockUntilFrozen) {
    ASSERT_TRUE(Start());
    ASSERT_NE(Bar(), nullptr);
    EXPECT_EQ(Bar()->GetFormatText(), "SMPTE 30 No Drop");
    EXPECT_EQ(Bar()->GetFormatList()->count(), 5);
    Bar()->SetTime(1, 2, 3, 4);
    EXPECT_EQ(Bar()->GetTimeText(), "01:02:03.04");
    Main()->OnCmdMsg(ID_TIMECODE_FREEZE, plat::CN_COMMAND, nullptr);
    EXPECT_TRUE(Bar()->IsFrozen());
    EXPECT_EQ(Bar()->GetFreezeButton()->text(), "Unfreeze");
    Bar()->SetTime(5, 6, 7, 8);
    EXPECT_EQ(Bar()->GetTimeText(), "01:02:03.04");
    Main()->OnCmdMsg(ID_TIMECODE_FREEZE, plat::CN_COMMAND, nullptr);
    EXPECT_EQ(Bar()->GetFreezeButton()->text(), "Freeze");
    Bar()->SetTime(5, 6, 7, 8);
    EXPECT_EQ(Bar()->GetTimeText(), "05:06:07.08");
}

// The clock's wind and run buttons show their pictures (from the program's
// own resources: a name that is not there leaves a blank button).
TEST_F(TimeCodeBarTest, EveryClockButtonShowsItsPicture) {
    ASSERT_TRUE(Start());
    for (const char* tip : {"Rewind", "Start the clock", "Stop the clock", "Fast forward"}) {
        SCOPED_TRACE(tip);
        QToolButton* button = nullptr;
        for (QToolButton* b : Bar()->findChildren<QToolButton*>())
            if (b->toolTip() == tip) button = b;
        ASSERT_NE(button, nullptr);
        const QImage picture = button->icon().pixmap(16, 16).toImage();
        ASSERT_FALSE(picture.isNull());
        bool drawn = false;
        for (int y = 0; y < picture.height() && !drawn; ++y)
            for (int x = 0; x < picture.width() && !drawn; ++x)
                drawn = qAlpha(picture.pixel(x, y)) > 0;
        EXPECT_TRUE(drawn);
    }
}

TEST_F(TimeCodeBarTest, FormatsAreChosenByCodeAndByAWorkspacesText) {
    ASSERT_TRUE(Start());
    struct Case {
        const char* text;  // null: by code
        int code;
        const char* selected;
    } cases[] = {
        {nullptr, TIMECODE_25_EBU, "SMPTE EBU (25)"},
        {nullptr, 99, "SMPTE EBU (25)"},
        {nullptr, TIMECODE_CLOCK, "Computer Clock"},
        {"smpte film", 0, "SMPTE Film (24)"},
        {"SMPTE 30", 0, "SMPTE 30 No Drop"},
        {"Nothing like it", 0, "SMPTE 30 No Drop"},
        {"", 0, "SMPTE 30 No Drop"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.selected);
        if (c.text == nullptr)
            Bar()->SelectFormat(c.code);
        else
            Bar()->SelectFormatText(c.text);
        EXPECT_EQ(Bar()->GetFormatText(), c.selected);
    }
    // Choosing an item sets the engine's format and keeps the time of day.
    SetTimeCodeTime(3723000);
    QComboBox* list = Bar()->GetFormatList();
    list->setCurrentIndex(0);
    emit list->activated(0);
    EXPECT_EQ(Main()->m_pEngine->GetTimeCodeFormat(), TIMECODE_25_EBU);
    EXPECT_EQ(GetTimeCodeTime(), 3723000u);
}

TEST_F(TimeCodeBarTest, HeldWindButtonsMoveTheClockASecondPerRepeat) {
    ASSERT_TRUE(Start());
    SetTimeCodeTime(60000);
    QTest::mousePress(Bar()->GetForwardButton(), Qt::LeftButton);
    harness.Advance(2 * CButtonRepeater::kRepeatIntervalMs);
    harness.Pump();
    QTest::mouseRelease(Bar()->GetForwardButton(), Qt::LeftButton);
    harness.Advance(5 * CButtonRepeater::kRepeatIntervalMs);
    harness.Pump();
    EXPECT_EQ(GetTimeCodeTime(), 63000u);
    QTest::mousePress(Bar()->GetRewindButton(), Qt::LeftButton);
    harness.Pump();
    QTest::mouseRelease(Bar()->GetRewindButton(), Qt::LeftButton);
    EXPECT_EQ(GetTimeCodeTime(), 62000u);
}

TEST_F(TimeCodeBarTest, TheViewMenusTimeCodeItemShowsAndHidesTheBar) {
    ASSERT_TRUE(Start());
    Main()->show();
    ProcessEvents();
    ASSERT_FALSE(Bar()->isHidden());
    Main()->OnCmdMsg(ID_VIEW_TIMECODE_BAR, plat::CN_COMMAND, nullptr);
    EXPECT_TRUE(Bar()->isHidden());
    Main()->OnCmdMsg(ID_VIEW_TIMECODE_BAR, plat::CN_COMMAND, nullptr);
    EXPECT_FALSE(Bar()->isHidden());
}

}  // namespace

namespace {

// Input... and Output... drop the Time Code menu's device lists down under
// themselves; what the list offers is read while it is open, then it closes.
TEST_F(TimeCodeBarTest, TheDeviceButtonsDropDownTheDeviceLists) {
    ASSERT_TRUE(Start());
    Bar()->UpdateButtons();
    for (QPushButton* button : {Bar()->GetInputButton(), Bar()->GetOutputButton()}) {
        SCOPED_TRACE(button->text().toStdString());
        EXPECT_TRUE(button->isEnabled());
        QStringList offered;
        QTimer::singleShot(0, [&offered] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (menu == nullptr) return;
            for (QAction* action : menu->actions())
                if (action->isVisible()) offered << action->text();
            menu->close();
        });
        button->click();
        EXPECT_FALSE(offered.isEmpty()) << "no list dropped down";
    }
}

}  // namespace
