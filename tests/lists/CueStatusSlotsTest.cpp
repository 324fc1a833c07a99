// The cue status slots and the Cue Status window list they build.
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>

#include "CuesDocFixture.h"

namespace liststest {
namespace {

class CueStatusSlotsTest : public kivtest::QtTest {
protected:
    ~CueStatusSlotsTest() override {
        for (auto& f : frames) {
            f->takeCentralWidget();
            delete f;
        }
    }
    TestStatusView* View(const std::string& caption = "") {
        views.push_back(std::make_unique<TestStatusView>());
        if (!caption.empty()) {
            frames.push_back(new plat::FrameWnd);
            frames.back()->SetView(views.back().get());
            frames.back()->SetWindowText(caption);
        }
        return views.back().get();
    }
    std::vector<std::unique_ptr<TestStatusView>> views;
    std::vector<plat::FrameWnd*> frames;
    CCueStatusSlots table;
    ProbeEffect a, b;
};

TEST_F(CueStatusSlotsTest, EffectsTakeTheFirstFreeSlotAndLeaveEverySlotTheyHeld) {
    TestStatusView* first = View();
    TestStatusView* second = View();
    table.AddView(first);
    table.AddView(second);
    EXPECT_EQ(table.AssignFree(&a), 0);
    EXPECT_EQ(table.AssignFree(&b), 1);
    EXPECT_EQ(table.AssignFree(&a), -1);
    EXPECT_EQ(table.GetEffect(second), &b);
    EXPECT_TRUE(table.ClearView(first));
    EXPECT_EQ(table.AssignFree(&b), 0);
    EXPECT_EQ(table.Find(&b), 0);
    EXPECT_TRUE(table.Remove(&b));
    EXPECT_EQ(table.Find(&b), -1);
    EXPECT_FALSE(table.Remove(&b));
    EXPECT_EQ(table.AssignFree(&a), 0);
    EXPECT_EQ(table.AssignFree(&b), 1);
    EXPECT_EQ(table.ClearAll(), 2);
    EXPECT_EQ(table.ClearAll(), 0);
    EXPECT_FALSE(table.ClearView(nullptr));
    EXPECT_EQ(table.GetEffect(nullptr), nullptr);
}

TEST_F(CueStatusSlotsTest, RemovingAViewTakesItsSlotAlong) {
    TestStatusView* first = View();
    TestStatusView* second = View();
    table.AddView(first);
    table.AddView(second);
    table.AssignFree(&a);
    table.AssignFree(&b);
    EXPECT_TRUE(table.RemoveView(first));
    EXPECT_FALSE(table.RemoveView(first));
    EXPECT_EQ(table.GetSize(), 1);
    EXPECT_EQ(table.GetEffect(second), &b);
    EXPECT_EQ(table.Find(&a), -1);
}

TEST_F(CueStatusSlotsTest, AStatusViewGoingAwayLeavesItsDocument) {
    kivtest::Harness harness;
    CCuesDoc doc;
    doc.m_bAutoDelete = false;
    auto view = std::make_unique<TestStatusView>();
    doc.AddView(view.get());
    doc.AddCueStatusView(view.get());
    ASSERT_EQ(doc.m_slots.GetSize(), 1);
    view.reset();
    EXPECT_EQ(doc.m_slots.GetSize(), 0);
}

TEST_F(CueStatusSlotsTest, TheTitleIsTheCaptionOfTheViewsFrame) {
    table.AddView(View("Cue Status 1"));
    table.AddView(View());
    std::string title;
    EXPECT_TRUE(table.GetViewTitle(0, title));
    EXPECT_EQ(title, "Cue Status 1");
    EXPECT_FALSE(table.GetViewTitle(1, title)) << "no frame";
    EXPECT_FALSE(table.GetViewTitle(2, title));
}

std::vector<std::string> Texts(QMenu& menu) {
    std::vector<std::string> out;
    for (QAction* action : menu.actions()) out.push_back(action->text().toStdString());
    return out;
}

TEST_F(CueStatusSlotsTest, TheMenuListsTheWindowsByTheirCaptionsInPlaceOfTheOldItems) {
    constexpr plat::UINT kFirst = 33500;
    QMenu menu;
    menu.addAction("&Cue Status")->setProperty("kivCommandId", 33499u);
    menu.addAction("old one")->setProperty("kivCommandId", kFirst);
    menu.addAction("old two")->setProperty("kivCommandId", kFirst + 1);
    menu.addAction("After")->setProperty("kivCommandId", 34000u);
    for (int i = 1; i <= 11; ++i) table.AddView(View("Status " + std::to_string(i)));
    frames[1]->SetWindowText("Drums & Bass");
    table.AddView(View());  // a view without a caption ends the list

    EXPECT_EQ(table.BuildMenu(&menu, kFirst, nullptr), 13);
    const std::vector<std::string> texts = Texts(menu);
    ASSERT_EQ(texts.size(), 13u);
    EXPECT_EQ(texts[0], "&Cue Status");
    EXPECT_EQ(texts[1], "&1 Status 1");
    EXPECT_EQ(texts[2], "&2 Drums && Bass");
    EXPECT_EQ(texts[10], "&0 Status 10");
    EXPECT_EQ(texts[11], "&1 Status 11");
    EXPECT_EQ(texts[12], "After");
    EXPECT_EQ(menu.actions()[11]->property("kivCommandId").toUInt(), kFirst + 10);

    // Built again with fewer windows: the old items all go.
    CCueStatusSlots fewer;
    fewer.AddView(views[4].get());
    EXPECT_EQ(fewer.BuildMenu(&menu, kFirst, nullptr), 3);
    EXPECT_EQ(Texts(menu), (std::vector<std::string>{"&Cue Status", "&1 Status 5", "After"}));
}

}  // namespace
}  // namespace liststest
