#pragma once
// "Null output": a device that plays nothing but keeps real time, so a show
// can be programmed and run without a sound card. A multimedia timer consumes
// the frames due every 10 ms against plat::GetClock(): a thread on the system
// clock, the ManualClock's Advance() in tests. Its buffers advance exactly as
// on a sound card; nothing is converted or mixed.
#include <atomic>
#include <cstdint>

#include "platform/audio/Device.h"
#include "platform/core/MultimediaTimer.h"

namespace plat::audio {

// The frames a real-time output owes at each tick of a millisecond clock.
// Time that goes backwards owes nothing and counting starts again from
// there; a jump forward of more than kMaxCatchUpMs owes only kMaxCatchUpMs
// (the rest is skipped), so a clock that misbehaves never makes the output
// spin or mix a giant block. One thread only.
class FramePacer {
public:
    static constexpr uint64_t kMaxCatchUpMs = 1000;

    explicit FramePacer(uint64_t nowMs = 0, uint32_t rate = 0)
        : rate_(rate), baseMs_(nowMs), lastMs_(nowMs) {}
    // A new rate counts from the last tick: time never goes unconsumed.
    // *skipped tells whether time was skipped or went back.
    uint64_t Due(uint64_t nowMs, uint32_t rate, bool* skipped = nullptr);

private:
    uint32_t rate_;
    uint64_t baseMs_;
    uint64_t lastMs_;
    uint64_t consumed_ = 0;  // frames since baseMs_
};

class NullDevice : public Device {
public:
    static constexpr UINT kPeriodMs = 10;

    explicit NullDevice(std::string description = "Null output");
    ~NullDevice() override;

protected:
    HRESULT ApplyFormat(const WaveFormat& format) override;

private:
    void Tick();

    // Rate, channels and width, packed, read by the timer thread.
    std::atomic<uint64_t> packed_;
    FramePacer pacer_;  // the timer thread's
    bool named_ = false;
    MultimediaTimer timer_;
};

}  // namespace plat::audio
