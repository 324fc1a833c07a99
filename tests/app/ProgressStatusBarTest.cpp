// The status bar's progress mode: where the progress bar and label go, and
// the panes leaving and coming back.
#include <gtest/gtest.h>

#include <QLabel>
#include <vector>

#include "app/ProgressStatusBar.h"
#include "platform/ui/QtTestMain.h"

namespace {

class ProgressStatusBar : public kivtest::QtTest {
protected:
    ProgressStatusBar() {
        bar.SetIndicators({plat::ID_SEPARATOR, 32858, 32860});
        bar.resize(400, 40);
    }
    // The panes' widgets: every label but the progress label.
    std::vector<QLabel*> Panes() {
        std::vector<QLabel*> panes;
        for (QLabel* l : bar.findChildren<QLabel*>(Qt::FindDirectChildrenOnly))
            if (l != &bar.m_label) panes.push_back(l);
        return panes;
    }
    CProgressStatusBar bar;
};

TEST_F(ProgressStatusBar, LaysOutProgressAndLabelInsideTheBar) {
    ASSERT_EQ(bar.size(), QSize(400, 40));
    EXPECT_TRUE(bar.m_progress.isHidden());
    EXPECT_TRUE(bar.m_label.isHidden());
    EXPECT_EQ(bar.m_nProgressWidth, 160);

    bar.ShowProgress(true);
    EXPECT_TRUE(bar.IsProgress());
    EXPECT_EQ(bar.m_progress.geometry(), QRect(5, 2, 160, 36));
    EXPECT_EQ(bar.m_label.geometry(), QRect(170, 2, 225, 36));

    // Shown, so that the resize reaches the bar now.
    bar.show();
    bar.resize(600, 30);
    ASSERT_EQ(bar.size(), QSize(600, 30));
    EXPECT_EQ(bar.m_progress.geometry(), QRect(5, 2, 160, 26));
    EXPECT_EQ(bar.m_label.geometry(), QRect(170, 2, 425, 26));

    bar.SetProgressText("Loading workspace...");
    EXPECT_EQ(bar.m_label.text(), "Loading workspace...");
}

TEST_F(ProgressStatusBar, PanesLeaveForTheProgressAndComeBack) {
    const std::vector<QLabel*> panes = Panes();
    ASSERT_EQ(panes.size(), 3u);
    panes[2]->hide();  // hidden by someone else before: stays hidden after

    bar.ShowProgress(true);
    EXPECT_FALSE(bar.m_progress.isHidden());
    EXPECT_FALSE(bar.m_label.isHidden());
    for (QLabel* pane : panes) EXPECT_TRUE(pane->isHidden());
    // A message shown and cleared meanwhile brings no pane back.
    bar.showMessage("Ready");
    bar.clearMessage();
    for (QLabel* pane : panes) EXPECT_TRUE(pane->isHidden());

    bar.ShowProgress(false);
    EXPECT_FALSE(bar.IsProgress());
    EXPECT_TRUE(bar.m_progress.isHidden());
    EXPECT_TRUE(bar.m_label.isHidden());
    EXPECT_FALSE(panes[0]->isHidden());
    EXPECT_FALSE(panes[1]->isHidden());
    EXPECT_TRUE(panes[2]->isHidden());
}

}  // namespace
