// The recursive lock across threads: exclusion with recursion, the bounded
// wait giving up and succeeding, and a lock destroyed by the thread that took
// it right after another let go. Real threads, bounded waits, no sleeps.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "platform/core/CriticalSection.h"

namespace {

using namespace std::chrono_literals;
using plat::CriticalSection;
using plat::ScopedLock;

TEST(CriticalSectionThreads, RecursiveHoldersExcludeEachOther) {
    CriticalSection section;
    int inside = 0;  // guarded by section
    long long total = 0;
    std::atomic<bool> overlap{false};
    auto work = [&] {
        for (int i = 0; i < 2000; ++i) {
            ScopedLock outer(section);
            if (++inside != 1) overlap = true;
            {
                ScopedLock inner(section);  // the timer callbacks' pattern
                ++total;
                ASSERT_TRUE(section.TryLock());
                section.Unlock();
                ASSERT_TRUE(section.TryLockFor(0ms));
                section.Unlock();
            }
            --inside;
        }
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) threads.emplace_back(work);
    for (auto& t : threads) t.join();
    EXPECT_FALSE(overlap);
    EXPECT_EQ(total, 4 * 2000);
}

TEST(CriticalSectionThreads, TryLockForGivesUpWhileAnotherThreadHoldsIt) {
    CriticalSection section;
    ScopedLock held(section);
    bool got = true;
    std::chrono::steady_clock::duration waited{};
    std::thread([&] {
        const auto start = std::chrono::steady_clock::now();
        got = section.TryLockFor(30ms);
        waited = std::chrono::steady_clock::now() - start;
        if (got) section.Unlock();
    }).join();
    EXPECT_FALSE(got);
    EXPECT_GE(waited, 30ms);
}

TEST(CriticalSectionThreads, TryLockForGetsTheLockWhenItsHolderLetsGo) {
    CriticalSection section;
    section.Lock();
    section.Lock();
    std::atomic<bool> waiting{false};
    bool got = false;
    std::thread waiter([&] {
        waiting = true;
        got = section.TryLockFor(10s);
        if (got) section.Unlock();
    });
    while (!waiting) std::this_thread::yield();
    section.Unlock();  // still held once: the waiter keeps waiting
    section.Unlock();
    waiter.join();
    EXPECT_TRUE(got);
    EXPECT_TRUE(section.TryLock());
    section.Unlock();
}

TEST(CriticalSectionThreads, TheNextHolderMayDestroyTheLockAtOnce) {
    // The owner of an object deletes it, lock and all, as soon as it has the
    // lock; the thread that let go must not touch it afterwards.
    for (int round = 0; round < 200; ++round) {
        auto section = std::make_unique<CriticalSection>();
        section->Lock();
        std::atomic<bool> waiting{false};
        std::thread taker([&] {
            waiting = true;
            section->Lock();
            section->Unlock();
            section.reset();
        });
        while (!waiting) std::this_thread::yield();
        section->Unlock();
        taker.join();
        EXPECT_EQ(section, nullptr);
    }
}

}  // namespace
