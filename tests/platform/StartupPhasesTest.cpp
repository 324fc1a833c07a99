// The start's moments that the ready report prints for the start-up benchmark.
#include <gtest/gtest.h>
#include <time.h>

#include <cstdlib>
#include <string>

#include "platform/core/StartupPhases.h"

namespace {

const plat::StartupPhase* Find(const std::vector<plat::StartupPhase>& phases, const char* name) {
    const plat::StartupPhase* found = nullptr;
    for (const plat::StartupPhase& p : phases)
        if (std::string(p.name) == name) {
            EXPECT_EQ(found, nullptr) << name << " is listed twice";
            found = &p;
        }
    return found;
}

TEST(StartupPhases, EachNameKeepsItsFirstMomentInTheOrderMarked) {
    plat::MarkStartupPhase("phase test first");
    plat::MarkStartupPhase("phase test second");
    const std::vector<plat::StartupPhase> before = plat::StartupPhases();
    plat::MarkStartupPhase("phase test first");  // a later open is not the start
    const std::vector<plat::StartupPhase> phases = plat::StartupPhases();
    ASSERT_EQ(phases.size(), before.size());
    const plat::StartupPhase* first = Find(phases, "phase test first");
    const plat::StartupPhase* second = Find(phases, "phase test second");
    ASSERT_TRUE(first && second);
    EXPECT_LT(first, second);
    EXPECT_LE(first->ms, second->ms);
    EXPECT_EQ(first->ms, Find(before, "phase test first")->ms);
}

TEST(StartupPhases, TheOriginIsTheSpawnMomentGivenByTheBenchmark) {
    plat::MarkStartupPhase("phase test origin");
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const double nowMs = double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
    struct Case {
        std::string value;
        bool used;
    };
    // "1": one nanosecond after the clock's zero, so the marks read as moments
    // of that clock. A moment after the first mark, or no number, is not used.
    for (const Case& c : {Case{"1", true}, Case{"garbage", false}, Case{"12x", false},
                          Case{std::to_string((long long)(nowMs * 1e6) + 1'000'000'000LL), false},
                          Case{"", false}}) {
        SCOPED_TRACE(c.value);
        setenv("KIV_START_NS", c.value.c_str(), 1);
        const std::vector<plat::StartupPhase> phases = plat::StartupPhases();
        ASSERT_FALSE(phases.empty());
        const plat::StartupPhase* marked = Find(phases, "phase test origin");
        ASSERT_NE(marked, nullptr);
        if (c.used) {
            EXPECT_LE(marked->ms, nowMs);
            EXPECT_GT(marked->ms, nowMs - 1000.0);
        } else {
            EXPECT_EQ(phases.front().ms, 0.0);
            EXPECT_LT(marked->ms, nowMs - 1000.0);
        }
    }
    unsetenv("KIV_START_NS");
}

}  // namespace
