// The lead a port that works in periods measures for itself: cycles on an
// invented clock, each taking its messages a period after the one before,
// and starting (by the server's time map) some distance after that read.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/midi/PlacementLead.h"

namespace {

using plat::midi::PlacementLead;

constexpr std::int64_t kPeriodUs = 5000;
constexpr std::int64_t kCapUs = 30000;

TEST(PlacementLeadTest, ALeadCoversTheLargestRecentDistanceFromAReadToTheNextCycle) {
    struct Run {
        int cycles;
        std::int64_t distanceUs;  // from the previous read to this cycle's start
    };
    struct Case {
        const char* name;
        std::vector<Run> runs;
        std::int64_t leadUs;
    };
    const Case cases[] = {
        {"the first cycle", {}, 5500},
        {"quiet: a cycle starts before the next read", {{400, 4000}}, 5500},
        {"quiet, a read a period before the start", {{400, 5000}}, 5500},
        {"the time map runs 8 ms ahead", {{400, 13000}}, 13500},
        {"ahead once, half a second ago", {{1, 13000}, {100, 4000}}, 13500},
        {"ahead once, over two seconds ago", {{1, 13000}, {420, 4000}}, 5500},
        {"ahead, then less", {{200, 13000}, {100, 9000}}, 13500},
        {"a stop longer than the cap", {{1, 200000}, {10, 4000}}, kCapUs},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlacementLead lead(kCapUs);
        lead.Reset(kPeriodUs);
        std::uint64_t readUs = 1000000;
        lead.Cycle(readUs - 1000, readUs, kPeriodUs);  // the first: no read before it
        for (const Run& run : c.runs)
            for (int i = 0; i < run.cycles; ++i) {
                const std::uint64_t startUs = readUs + std::uint64_t(run.distanceUs);
                readUs += std::uint64_t(kPeriodUs);
                lead.Cycle(startUs, readUs, kPeriodUs);
            }
        EXPECT_EQ(lead.LeadUs(), c.leadUs);
    }
}

}  // namespace
