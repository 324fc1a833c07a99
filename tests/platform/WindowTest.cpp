// Windows and the message loop: who receives what, in which order, and what
// happens to messages and timers of windows that go away.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <ostream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/Window.h"
#include "support/Harness.h"

namespace {

using namespace plat;

// Lies in the range for application-defined messages, so it cannot be confused with WM_TIMER.
constexpr UINT WM_TEST = WM_APP + 1;

// One handled message with the clock time of its handling. The defaulted comparison covers the
// time too, so a whole expected sequence can be compared in one step.
struct Delivery {
    UINT msg;
    WPARAM wParam;
    LPARAM lParam;
    uint64_t at;
    bool operator==(const Delivery&) const = default;
};

// Lets a failed comparison print readable deliveries instead of raw bytes.
std::ostream& operator<<(std::ostream& out, const Delivery& d) {
    return out << "{msg " << d.msg << ", w " << d.wParam << ", l " << d.lParam << ", at " << d.at
               << "}";
}

// A window that logs what it receives and can be given its behaviour per test. It does not delete
// itself, so it can live on the stack.
class Recorder : public Window {
public:
    std::vector<Delivery> seen;
    // Optional; without it each message is answered with 0.
    std::function<LRESULT(UINT, WPARAM, LPARAM)> handler;
    std::function<void()> onNcDestroy;

    // The delivery is logged before the handler runs, so a handler already finds its own message
    // in seen. The timer test that counts ticks through seen.size() relies on this order.
    LRESULT OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) override {
        seen.push_back({msg, wParam, lParam, GetClock().Now64()});
        return handler ? handler(msg, wParam, lParam) : 0;
    }

protected:
    // Runs the hook while the object still exists, so the hook may ask the window for its name.
    void PostNcDestroy() override {
        if (onNcDestroy) onNcDestroy();
    }
};

using WindowTest = kivtest::HarnessTest;

TEST_F(WindowTest, PostsFromSeveralThreadsArriveInOrderPerThread) {
    Recorder window;
    ASSERT_TRUE(window.Create("Target", nullptr, 0));
    // Atomic because posts come from several threads and the waker may run on any of them.
    std::atomic<int> wakes{0};
    MessageLoop::SetWaker([&] { ++wakes; });

    constexpr int kThreads = 4;
    constexpr int kPerThread = 2000;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kPerThread; ++i)
                EXPECT_TRUE(PostMessage(window.GetSafeHwnd(), WM_TEST, WPARAM(t), LPARAM(i)));
        });
    }
    // Pump while the threads post, so delivery races with queueing.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // The deadline turns a lost message into a failed count below instead of an endless loop.
    // Reading seen needs no lock, since only this thread pumps and so only this thread appends to
    // it.
    while (window.seen.size() < size_t(kThreads * kPerThread) &&
           std::chrono::steady_clock::now() < deadline)
        MessageLoop::Pump();
    // Once the threads have ended nothing more can be posted, so a single further pump must empty
    // the queue.
    for (auto& thread : threads) thread.join();
    MessageLoop::Pump();

    ASSERT_EQ(window.seen.size(), size_t(kThreads * kPerThread));
    // The next lParam expected from each thread, indexed by wParam. Messages of different threads
    // may mix freely; only the order within one thread is checked.
    std::vector<LPARAM> next(kThreads, 0);
    for (const Delivery& d : window.seen) {
        ASSERT_LT(d.wParam, WPARAM(kThreads));
        EXPECT_EQ(d.lParam, next[d.wParam]) << "thread " << d.wParam;
        // Continues from the value received rather than counting up, so one gap is reported once:
        // if 5 were missing, 6 would fail and 7 would pass again.
        next[d.wParam] = d.lParam + 1;
    }
    // Each post wakes the loop by itself, with no merging: 4 threads times 2000 posts give 8000
    // wakes.
    EXPECT_EQ(wakes.load(), kThreads * kPerThread);
    EXPECT_EQ(MessageLoop::QueuedCount(), 0u);
}

TEST_F(WindowTest, DeliveryIsFifoAcrossWindows) {
    Recorder a, b;
    ASSERT_TRUE(a.Create("A", nullptr, 1));
    ASSERT_TRUE(b.Create("B", nullptr, 2));
    std::vector<std::string> order;
    // The comma expression records the name and then yields 0 as the message result.
    a.handler = [&](UINT, WPARAM w, LPARAM) { return order.push_back("a" + std::to_string(w)), 0; };
    b.handler = [&](UINT, WPARAM w, LPARAM) { return order.push_back("b" + std::to_string(w)), 0; };

    PostMessage(a.GetSafeHwnd(), WM_TEST, 1, 0);
    PostMessage(b.GetSafeHwnd(), WM_TEST, 2, 0);
    PostMessage(a.GetSafeHwnd(), WM_TEST, 3, 0);
    PostMessage(b.GetSafeHwnd(), WM_TEST, 4, 0);
    EXPECT_EQ(MessageLoop::QueuedCount(), 4u);
    EXPECT_EQ(MessageLoop::Pump(), 4u);
    EXPECT_EQ(order, (std::vector<std::string>{"a1", "b2", "a3", "b4"}));
}

TEST_F(WindowTest, PostWithoutALiveWindowFailsAndQueuesNothing) {
    Recorder destroyed;
    ASSERT_TRUE(destroyed.Create("Gone", nullptr, 0));
    // Kept before the window is destroyed, because the test needs the stale value afterwards.
    const HWND gone = destroyed.GetSafeHwnd();
    destroyed.DestroyWindow();
    int wakes = 0;
    MessageLoop::SetWaker([&] { ++wakes; });

    const struct {
        const char* name;
        HWND handle;
    } cases[] = {{"null", 0}, {"destroyed", gone}, {"never created", 0x7FFFFFF0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(PostMessage(c.handle, WM_TEST, 0, 0));
        // A result of 0 alone would not prove that no window was reached, since a Recorder also
        // answers 0; the empty log checked at the end does.
        EXPECT_EQ(SendMessage(c.handle, WM_TEST, 0, 0), 0);
        EXPECT_EQ(FromHandle(c.handle), nullptr);
    }
    EXPECT_EQ(MessageLoop::QueuedCount(), 0u);
    EXPECT_EQ(wakes, 0);
    EXPECT_TRUE(destroyed.seen.empty());
}

TEST_F(WindowTest, MessagesQueuedForAWindowDestroyedBeforeDeliveryAreDropped) {
    Recorder doomed, survivor;
    ASSERT_TRUE(doomed.Create("Doomed", nullptr, 0));
    ASSERT_TRUE(survivor.Create("Survivor", nullptr, 0));
    PostMessage(doomed.GetSafeHwnd(), WM_TEST, 1, 0);
    PostMessage(survivor.GetSafeHwnd(), WM_TEST, 2, 0);
    PostMessage(doomed.GetSafeHwnd(), WM_TEST, 3, 0);

    doomed.DestroyWindow();
    // Destroying the window removes its messages at once, not at the next pump: of three queued,
    // the two for doomed are gone.
    EXPECT_EQ(MessageLoop::QueuedCount(), 1u);
    EXPECT_EQ(MessageLoop::Pump(), 1u);
    EXPECT_TRUE(doomed.seen.empty());
    ASSERT_EQ(survivor.seen.size(), 1u);
    EXPECT_EQ(survivor.seen[0].wParam, 2u);

    // Destroyed by an earlier handler in the same pump.
    Recorder killer, victim;
    ASSERT_TRUE(killer.Create("Killer", nullptr, 0));
    ASSERT_TRUE(victim.Create("Victim", nullptr, 0));
    killer.handler = [&](UINT, WPARAM, LPARAM) { return victim.DestroyWindow(), 0; };
    PostMessage(killer.GetSafeHwnd(), WM_TEST, 0, 0);
    PostMessage(victim.GetSafeHwnd(), WM_TEST, 0, 0);
    // The victim's message was queued when the pump began, yet it is neither delivered nor
    // counted.
    EXPECT_EQ(MessageLoop::Pump(), 1u);
    EXPECT_TRUE(victim.seen.empty());
}

TEST_F(WindowTest, SendMessageIsSynchronousOnTheUiThreadOnly) {
    Recorder window;
    ASSERT_TRUE(window.Create("Target", nullptr, 0));
    std::thread::id handledOn;
    window.handler = [&](UINT, WPARAM w, LPARAM l) {
        handledOn = std::this_thread::get_id();
        return LRESULT(w) * 1000 + l;
    };

    // The handler's result comes straight back to the sender: 7 * 1000 - 3 = 6997.
    EXPECT_EQ(SendMessage(window.GetSafeHwnd(), WM_TEST, 7, -3), 6997);
    EXPECT_EQ(window.seen.size(), 1u);
    EXPECT_EQ(MessageLoop::QueuedCount(), 0u);

    // From another thread it becomes a post, handled by the next pump here.
    LRESULT fromWorker = -1;
    std::thread worker([&] { fromWorker = SendMessage(window.GetSafeHwnd(), WM_TEST, 1, 2); });
    // The worker is joined before anything is pumped, so a SendMessage that waited for this thread
    // would hang here.
    worker.join();
    // The handler would have returned 1002; 0 shows that the worker did not get its result.
    EXPECT_EQ(fromWorker, 0);
    EXPECT_EQ(window.seen.size(), 1u);
    EXPECT_EQ(MessageLoop::Pump(), 1u);
    ASSERT_EQ(window.seen.size(), 2u);
    EXPECT_EQ(window.seen[1].wParam, 1u);
    EXPECT_EQ(handledOn, std::this_thread::get_id());
    EXPECT_TRUE(MessageLoop::IsUiThread());
}

TEST_F(WindowTest, HandlesAreNonZeroAndNeverReused) {
    std::set<HWND> handles;
    for (int i = 0; i < 500; ++i) {
        // Each window is gone before the next is created, which is when a freed handle could be
        // handed out again.
        Recorder window;  // destroyed by its destructor
        ASSERT_TRUE(window.Create("W", nullptr, 0));
        EXPECT_NE(window.GetSafeHwnd(), 0u);
        EXPECT_EQ(FromHandle(window.GetSafeHwnd()), &window);
        EXPECT_TRUE(handles.insert(window.GetSafeHwnd()).second)
            << "reused " << window.GetSafeHwnd();
    }
    for (HWND h : handles) EXPECT_EQ(FromHandle(h), nullptr);

    Recorder window, uncreatedParent;
    // The parent object exists but has no handle, so creation fails. The window stays uncreated
    // and can still be created afterwards.
    EXPECT_FALSE(window.Create("Orphan", &uncreatedParent, 0));
    EXPECT_EQ(window.GetSafeHwnd(), 0u);
    ASSERT_TRUE(window.Create("Once", nullptr, 0));
    const HWND first = window.GetSafeHwnd();
    // A second Create on a live window is refused and leaves its handle alone.
    EXPECT_FALSE(window.Create("Twice", nullptr, 0));
    EXPECT_EQ(window.GetSafeHwnd(), first);
    window.DestroyWindow();
    // The same object may be created again after destruction, but under a new handle, so a stale
    // one cannot reach it.
    ASSERT_TRUE(window.Create("Again", nullptr, 0));
    EXPECT_NE(window.GetSafeHwnd(), first);
}

TEST_F(WindowTest, DestroyingAParentDestroysItsChildrenLastCreatedFirst) {
    std::vector<std::string> destroyed;
    Recorder parent, first, second, third, grandchild;
    Recorder* all[] = {&parent, &first, &second, &third, &grandchild};
    // The pointer w is captured by value because the loop variable changes, while the list is
    // shared by all the hooks.
    for (Recorder* w : all) w->onNcDestroy = [&destroyed, w] { destroyed.push_back(w->GetName()); };
    ASSERT_TRUE(parent.Create("parent", nullptr, 0));
    ASSERT_TRUE(first.Create("first", &parent, 101));
    ASSERT_TRUE(second.Create("second", &parent, 102));
    ASSERT_TRUE(third.Create("third", &parent, 103));
    ASSERT_TRUE(grandchild.Create("grandchild", &first, 201));
    // Children are listed in the order of their creation.
    EXPECT_EQ(parent.GetChildren(), (std::vector<Window*>{&first, &second, &third}));
    EXPECT_EQ(grandchild.GetParent(), &first);
    EXPECT_EQ(second.GetDlgCtrlID(), 102u);

    // A child going alone leaves its parent's list.
    second.DestroyWindow();
    EXPECT_EQ(parent.GetChildren(), (std::vector<Window*>{&first, &third}));
    EXPECT_EQ(second.GetParent(), nullptr);

    // A timer and queued messages are left pending, so that the destruction from above has to
    // clear both.
    grandchild.SetTimer(1, 100);
    const HWND childHandles[] = {first.GetSafeHwnd(), third.GetSafeHwnd(),
                                 grandchild.GetSafeHwnd()};
    for (HWND h : childHandles) PostMessage(h, WM_TEST, 0, 0);

    parent.DestroyWindow();
    // "second" was destroyed alone earlier. The parent then takes "third" before "first", and
    // "first" waits for its own child, so each window reports only after everything below it.
    EXPECT_EQ(destroyed,
              (std::vector<std::string>{"second", "third", "grandchild", "first", "parent"}));
    for (HWND h : childHandles) EXPECT_EQ(FromHandle(h), nullptr);
    EXPECT_TRUE(parent.GetChildren().empty());
    EXPECT_EQ(MessageLoop::QueuedCount(), 0u);
    EXPECT_FALSE(MessageLoop::NextTimerDue().has_value());
}

// Deletes itself when destroyed, as self-owning notification windows do.
class SelfDeleting : public Window {
public:
    // The flag belongs to the test and must outlive the window, since the destructor writes to it.
    explicit SelfDeleting(bool* deleted) : deleted_(deleted) {}
    ~SelfDeleting() override { *deleted_ = true; }
    LRESULT OnMessage(UINT msg, WPARAM, LPARAM) override {
        // DestroyWindow ends in PostNcDestroy, which deletes this object, so no member may be
        // touched after it returns.
        if (msg == WM_TEST || msg == WM_TIMER) DestroyWindow();
        return 0;
    }

protected:
    // Requires an object made with new; one on the stack would be destroyed twice.
    void PostNcDestroy() override { delete this; }

private:
    bool* deleted_;
};

TEST_F(WindowTest, AWindowMayDestroyAndDeleteItselfInItsHandler) {
    const struct {
        const char* name;
        std::function<void(SelfDeleting&)> trigger;
    } cases[] = {
        {"posted message",
         [](SelfDeleting& w) {
             // The first message deletes the window while the second is still queued for it.
             PostMessage(w.GetSafeHwnd(), WM_TEST, 0, 0);
             PostMessage(w.GetSafeHwnd(), WM_TEST, 1, 0);  // dropped
         }},
        {"window timer", [](SelfDeleting& w) { w.SetTimer(5, 10); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bool deleted = false;
        Recorder after;
        ASSERT_TRUE(after.Create("After", nullptr, 0));
        // There is no matching delete in the test: the window frees itself, and the flag proves
        // that it did.
        auto* window = new SelfDeleting(&deleted);
        ASSERT_TRUE(window->Create("Self", nullptr, 0));
        const HWND handle = window->GetSafeHwnd();
        c.trigger(*window);
        // This message has to arrive even though another window is deleted while the loop is
        // delivering.
        PostMessage(after.GetSafeHwnd(), WM_TEST, 0, 0);

        // Delivers the posts and reaches the 10 ms timer exactly, which holds only while
        // kMinTimerElapseMs is not above 10.
        harness.Advance(10);
        EXPECT_TRUE(deleted);
        EXPECT_EQ(FromHandle(handle), nullptr);
        EXPECT_EQ(after.seen.size(), 1u);
        EXPECT_EQ(MessageLoop::QueuedCount(), 0u);
        EXPECT_FALSE(MessageLoop::NextTimerDue().has_value());
    }
}

TEST_F(WindowTest, APumpDeliversOnlyWhatWasQueuedAtEntry) {
    // A window that answers every message by posting another must not hold the loop.
    Recorder window;
    ASSERT_TRUE(window.Create("Echo", nullptr, 0));
    window.handler = [&](UINT msg, WPARAM w, LPARAM) {
        // Each answer carries the number plus one, so 0 leads to 1 and 100 to 101, and the two
        // chains can be told apart.
        PostMessage(window.GetSafeHwnd(), msg, w + 1, 0);
        return 0;
    };
    PostMessage(window.GetSafeHwnd(), WM_TEST, 0, 0);
    PostMessage(window.GetSafeHwnd(), WM_TEST, 100, 0);
    EXPECT_EQ(MessageLoop::Pump(), 2u);
    // Both answers were posted during the pump and wait for the next one.
    EXPECT_EQ(MessageLoop::QueuedCount(), 2u);
    EXPECT_EQ(MessageLoop::Pump(), 2u);
    ASSERT_EQ(window.seen.size(), 4u);
    EXPECT_EQ(window.seen[2].wParam, 1u);
    EXPECT_EQ(window.seen[3].wParam, 101u);
}

TEST_F(WindowTest, PumpDoesNothingOffTheUiThread) {
    Recorder window;
    ASSERT_TRUE(window.Create("Target", nullptr, 0));
    PostMessage(window.GetSafeHwnd(), WM_TEST, 0, 0);
    // Both start values differ from the expected ones, so the checks fail unless the worker really
    // wrote its results.
    size_t delivered = 99;
    bool isUi = true;
    std::thread worker([&] {
        delivered = MessageLoop::Pump();
        isUi = MessageLoop::IsUiThread();
    });
    worker.join();
    EXPECT_EQ(delivered, 0u);
    EXPECT_FALSE(isUi);
    // The refused pump leaves the message in the queue for the right thread.
    EXPECT_EQ(MessageLoop::QueuedCount(), 1u);
}

TEST_F(WindowTest, WindowTimersFireAtTheirDueTimesOnTheManualClock) {
    Recorder window;
    ASSERT_TRUE(window.Create("Timers", nullptr, 0));
    EXPECT_EQ(window.SetTimer(1, 100), 1u);
    EXPECT_EQ(window.SetTimer(2, 250), 2u);
    // The harness clock stands at 1000 here, so the earlier of the two timers is due at 1100.
    EXPECT_EQ(MessageLoop::NextTimerDue(), std::optional<uint64_t>(1100));

    harness.Advance(600);
    // Advancing to 1600 stops at every due time on the way, as the recorded times show, instead of
    // jumping to the end and firing late. At 1500 both timers are due and timer 1 comes first.
    const std::vector<Delivery> expected = {{WM_TIMER, 1, 0, 1100}, {WM_TIMER, 1, 0, 1200},
                                            {WM_TIMER, 2, 0, 1250}, {WM_TIMER, 1, 0, 1300},
                                            {WM_TIMER, 1, 0, 1400}, {WM_TIMER, 1, 0, 1500},
                                            {WM_TIMER, 2, 0, 1500}, {WM_TIMER, 1, 0, 1600}};
    EXPECT_EQ(window.seen, expected);
    // Timer 1 is next at 1700, ahead of timer 2 at 1750.
    EXPECT_EQ(MessageLoop::NextTimerDue(), std::optional<uint64_t>(1700));
}

TEST_F(WindowTest, KillTimerAndRestartingATimer) {
    Recorder window;
    ASSERT_TRUE(window.Create("Timers", nullptr, 0));
    window.SetTimer(1, 100);
    window.SetTimer(2, 30);
    // Timer 2 kills itself on its second tick.
    window.handler = [&](UINT msg, WPARAM id, LPARAM) {
        // The current tick is already logged, so a size of 2 means the ticks of 1030 and 1060.
        if (msg == WM_TIMER && id == 2 && window.seen.size() == 2) {
            EXPECT_TRUE(window.KillTimer(2));
        }
        return 0;
    };
    harness.Advance(50);
    // Setting an existing id starts it again from now.
    window.SetTimer(1, 100);
    // Runs from 1050 to 1190. Timer 2 ticks at 1060 and ends; timer 1 now counts from 1050, so it
    // fires at 1150 and not at its former due time of 1100.
    harness.Advance(140);
    EXPECT_EQ(window.seen,
              (std::vector<Delivery>{
                  {WM_TIMER, 2, 0, 1030}, {WM_TIMER, 2, 0, 1060}, {WM_TIMER, 1, 0, 1150}}));
    EXPECT_TRUE(window.KillTimer(1));
    EXPECT_FALSE(window.KillTimer(1));
    // Timer 2 was already removed from inside its own handler.
    EXPECT_FALSE(window.KillTimer(2));
    EXPECT_FALSE(MessageLoop::NextTimerDue().has_value());

    Recorder uncreated;
    // A window without a handle cannot own a timer; 0 reports the failure, where success returns
    // the timer's id.
    EXPECT_EQ(uncreated.SetTimer(1, 100), 0u);
}

TEST_F(WindowTest, AnOverdueWindowTimerFiresOnceAndStaysOnItsGrid) {
    Recorder window;
    ASSERT_TRUE(window.Create("Late", nullptr, 0));
    window.SetTimer(1, 100);
    // Set moves the clock without delivering anything, so the ticks of 1100, 1200 and 1300 are all
    // overdue at the pump.
    harness.Clock().Set(1350);  // three periods missed
    EXPECT_EQ(MessageLoop::Pump(), 1u);
    EXPECT_EQ(window.seen.size(), 1u);
    // The next tick keeps to multiples of 100 from the start, 1400, rather than 1450, which is a
    // full period after the late delivery.
    EXPECT_EQ(MessageLoop::NextTimerDue(), std::optional<uint64_t>(1400));
    EXPECT_EQ(MessageLoop::Pump(), 0u);
}

TEST_F(WindowTest, ShortTimerIntervalsAreRaisedToTheMinimum) {
    Recorder window;
    ASSERT_TRUE(window.Create("Fast", nullptr, 0));
    window.SetTimer(1, 0);
    // Exactly three ticks in three minimum periods show that an interval of 0 is treated as the
    // minimum.
    harness.Advance(3 * kMinTimerElapseMs);
    EXPECT_EQ(window.seen.size(), 3u);
}

TEST_F(WindowTest, WakerHearsPostsAndTimersAndResetDropsEverything) {
    Recorder window;
    ASSERT_TRUE(window.Create("Target", nullptr, 0));
    int wakes = 0;
    MessageLoop::SetWaker([&] { ++wakes; });
    PostMessage(window.GetSafeHwnd(), WM_TEST, 0, 0);
    window.SetTimer(1, 100);
    // One wake for the post and one for the timer, so a sleeping loop can work out its next due
    // time again.
    EXPECT_EQ(wakes, 2);

    MessageLoop::Reset();
    EXPECT_EQ(MessageLoop::QueuedCount(), 0u);
    EXPECT_FALSE(MessageLoop::NextTimerDue().has_value());
    PostMessage(window.GetSafeHwnd(), WM_TEST, 0, 0);
    // The count stands still because the reset removed the waker along with the queue and the
    // timers.
    EXPECT_EQ(wakes, 2);
    // Passes 1100, when the dropped timer would have fired. The window itself survived the reset,
    // so it still receives the later post.
    harness.Advance(200);
    EXPECT_EQ(window.seen.size(), 1u);  // the post after the reset
}

}  // namespace

#ifndef NDEBUG
// A window made on a timer or reader thread would take deliveries the loop
// never makes there: a debug build stops at it and says where.
TEST(WindowThreadDeathTest, CreatingOrDestroyingAWindowOffTheUserInterfaceThreadStops) {
    // This style starts the test program afresh for each death check instead of only forking it,
    // which is the dependable way when threads are involved.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // This test does not use the harness fixture, so it declares its own thread as the
    // user-interface thread.
    plat::MessageLoop::SetUiThread();
    // The thread starts inside the checked statement, so it exists only in the child process, and
    // the join keeps that process waiting until the check stops it.
    EXPECT_DEATH(std::thread([] {
                     plat::Window window;
                     window.Create("Elsewhere", nullptr, 0);
                 }).join(),
                 "Create was called off the user-interface thread");
    plat::Window window;
    ASSERT_TRUE(window.Create("Here", nullptr, 0));
    // Only the child process dies; the window in this process stays created and is destroyed here,
    // on the right thread, when the test ends.
    EXPECT_DEATH(std::thread([&window] { window.DestroyWindow(); }).join(),
                 "DestroyWindow was called off the user-interface thread");
}
#endif
