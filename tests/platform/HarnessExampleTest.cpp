// How engine tests use the harness: time moves only when the test says so,
// and what timers post is delivered in the order it happened.
#include <gtest/gtest.h>

#include <vector>

#include "platform/core/MultimediaTimer.h"
#include "platform/core/Window.h"
#include "support/Harness.h"

namespace {

constexpr plat::UINT WM_EXAMPLE_TICK = plat::WM_APP + 1;

class Recorder : public plat::Window {
public:
    std::vector<std::pair<plat::UINT, uint64_t>> seen;
    plat::LRESULT OnMessage(plat::UINT msg, plat::WPARAM, plat::LPARAM) override {
        seen.emplace_back(msg, plat::GetClock().Now64());
        return 0;
    }
};

TEST(HarnessExample, TimersAndPostsFollowTheManualClock) {
    kivtest::Harness harness(5000);
    Recorder window;
    ASSERT_TRUE(window.Create("Recorder", nullptr, 1));

    // A service timer on its own "thread" posts to the window every 100 ms;
    // a window timer fires every 250 ms.
    plat::MultimediaTimer timer;
    ASSERT_TRUE(timer.Start(100, true, [&] {
        plat::PostMessage(window.GetSafeHwnd(), WM_EXAMPLE_TICK, 0, 0);
    }));
    window.SetTimer(7, 250);

    harness.Advance(500);

    std::vector<std::pair<plat::UINT, uint64_t>> expected = {
        {WM_EXAMPLE_TICK, 5100}, {WM_EXAMPLE_TICK, 5200}, {plat::WM_TIMER, 5250},
        {WM_EXAMPLE_TICK, 5300}, {WM_EXAMPLE_TICK, 5400}, {WM_EXAMPLE_TICK, 5500},
        {plat::WM_TIMER, 5500}};
    // Two events due at the same moment may come in either order.
    ASSERT_EQ(window.seen.size(), expected.size());
    for (size_t i = 0; i + 2 < expected.size(); ++i) EXPECT_EQ(window.seen[i], expected[i]);
    EXPECT_EQ(window.seen[5].second, 5500u);
    EXPECT_EQ(window.seen[6].second, 5500u);
    EXPECT_EQ(harness.Clock().Now64(), 5500u);
}

}  // namespace
