#pragma once
// How far ahead of now a message must be timed for a port that works in
// periods to put it at its own frame. A message handed over just after a
// cycle took its messages waits for the next cycle, and the frame it gets is
// worked out with that cycle's time map (the server's view of when the
// cycle's first frame is). On a quiet machine the next cycle begins about a
// period after the last read; on a loaded one the server's time map can run
// ahead of its clock for seconds after a late cycle, and the next cycle then
// begins later than that: a message timed only a period ahead would be put
// at the cycle's first frame, late. So each cycle measures the distance from
// the previous cycle's read to its own start, and the lead is the largest
// distance of the last one to two seconds, at least one period, plus a
// margin; never more than a cap (a server that stopped for longer is an xrun
// for every client, and no lead places a message through it).
//
// Threading: Cycle runs on the port's process callback only (no allocation,
// no lock); LeadUs may be read on any thread.
#include <algorithm>
#include <atomic>
#include <cstdint>

namespace plat::midi {

class PlacementLead {
public:
    static constexpr std::int64_t kMarginUs = 500;
    // How long a measured distance counts: one to two of these.
    static constexpr std::int64_t kWindowUs = 1000000;

    explicit PlacementLead(std::int64_t capUs) : capUs_(capUs) {}

    // The lead before any cycle: a period and the margin.
    void Reset(std::int64_t periodUs) noexcept {
        havePrevious_ = false;
        current_ = previous_ = 0;
        leadUs_.store(Lead(periodUs));
    }

    // One cycle. `startUs`: the time the server's time map gives the cycle's
    // first frame; `readUs`: the server's clock when the cycle takes the
    // messages handed over; `periodUs`: the cycle's length.
    void Cycle(std::uint64_t startUs, std::uint64_t readUs, std::int64_t periodUs) noexcept {
        if (!havePrevious_ || readUs - windowStartUs_ >= std::uint64_t(kWindowUs)) {
            previous_ = havePrevious_ ? current_ : 0;
            current_ = 0;
            windowStartUs_ = readUs;
        }
        if (havePrevious_)
            current_ = std::max(current_, std::int64_t(startUs) - std::int64_t(previousReadUs_));
        havePrevious_ = true;
        previousReadUs_ = readUs;
        leadUs_.store(Lead(periodUs));
    }

    std::int64_t LeadUs() const { return leadUs_.load(); }

private:
    std::int64_t Lead(std::int64_t periodUs) const {
        return std::min(capUs_, std::max({periodUs, current_, previous_}) + kMarginUs);
    }

    const std::int64_t capUs_;
    bool havePrevious_ = false;
    std::uint64_t previousReadUs_ = 0;
    std::uint64_t windowStartUs_ = 0;
    std::int64_t current_ = 0;   // largest distance in this window
    std::int64_t previous_ = 0;  // and in the one before
    std::atomic<std::int64_t> leadUs_{0};
};

}  // namespace plat::midi
