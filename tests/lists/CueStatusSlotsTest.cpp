// The cue status slots and the Cue Status window list they build.
#include <gtest/gtest.h>

#include "CuesDocFixture.h"

namespace liststest {
namespace {

// Views are owned by the fixture while the table holds plain pointers to them. Frames exist only
// for views that were given a caption, so an index into frames can differ from the view's slot.
class CueStatusSlotsTest : public kivtest::QtTest {
protected:
    ~CueStatusSlotsTest() override {
        // A frame deletes its central widget with itself, so each view is taken out first; it
        // still belongs to views, which would otherwise delete it a second time.
        for (auto& f : frames) {
            f->takeCentralWidget();
            delete f;
        }
    }
    // An empty caption yields a view with no frame at all, which is how the tests get a window
    // without a title.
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
    // Both slots are taken, so the answer is -1.
    EXPECT_EQ(table.AssignFree(&a), -1);
    EXPECT_EQ(table.GetEffect(second), &b);
    EXPECT_TRUE(table.ClearView(first));
    // Holding slot 1 does not stop b from getting the freed slot 0 as well. Find then reports the
    // lower of the two, and a single Remove empties both, which is why the second Remove returns
    // false.
    EXPECT_EQ(table.AssignFree(&b), 0);
    EXPECT_EQ(table.Find(&b), 0);
    EXPECT_TRUE(table.Remove(&b));
    EXPECT_EQ(table.Find(&b), -1);
    EXPECT_FALSE(table.Remove(&b));
    EXPECT_EQ(table.AssignFree(&a), 0);
    EXPECT_EQ(table.AssignFree(&b), 1);
    // The result counts the effects taken out, here 2, and not the slots, which stay in the table.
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
    // The document is on the stack, so it must not delete itself when its last view leaves.
    doc.m_bAutoDelete = false;
    auto view = std::make_unique<TestStatusView>();
    doc.AddView(view.get());
    doc.AddCueStatusView(view.get());
    ASSERT_EQ(doc.m_slots.GetSize(), 1);
    // Nothing detaches the view beforehand: its destruction alone has to give up the slot.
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

TEST_F(CueStatusSlotsTest, TheWindowListNamesTheWindowsByTheirCaptionsUpToTheFirstWithout) {
    constexpr plat::UINT kFirst = 32784;
    for (int i = 1; i <= 11; ++i) table.AddView(View("Status " + std::to_string(i)));
    // This is the second window, at index 1. A single ampersand marks a menu shortcut, so the one
    // in the caption has to come out doubled.
    frames[1]->SetWindowText("Drums & Bass");
    table.AddView(View());  // a view without a caption ends the list
    table.AddView(View("After the gap"));

    const std::vector<plat::RunTimeItem> items = table.MenuItems(kFirst);
    struct Case {
        size_t index;
        const char* text;
    };
    // The shortcut digit is the last digit of index + 1: index 9 gives 0 and index 10 starts over
    // with 1.
    const Case cases[] = {{0, "&1 Status 1"},  {1, "&2 Drums && Bass"}, {8, "&9 Status 9"},
                          {9, "&0 Status 10"}, {10, "&1 Status 11"}};
    // Thirteen views are in the table, but the one at index 11 has no caption, so the items stop
    // after index 10.
    ASSERT_EQ(items.size(), 11u);
    for (const Case& c : cases) {
        EXPECT_EQ(items[c.index].text, c.text) << c.index;
        EXPECT_EQ(items[c.index].id, kFirst + plat::UINT(c.index)) << c.index;
        EXPECT_TRUE(items[c.index].enabled);
        EXPECT_EQ(items[c.index].check, -1) << "the list carries no check marks";
    }

    // Sixteen windows at most, and none without slots.
    CCueStatusSlots full;
    // The seventeenth window gets no item, and the last id is that of index 15.
    for (int i = 1; i <= 17; ++i) full.AddView(View("W" + std::to_string(i)));
    EXPECT_EQ(full.MenuItems(kFirst).size(), size_t(CCueStatusSlots::kMenuItems));
    EXPECT_EQ(full.MenuItems(kFirst).back().id, kFirst + 15);
    EXPECT_TRUE(CCueStatusSlots().MenuItems(kFirst).empty());
}

}  // namespace
}  // namespace liststest
