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

class NullDevice : public Device {
public:
    static constexpr UINT kPeriodMs = 10;

    explicit NullDevice(std::string description = "Null output");
    ~NullDevice() override;

protected:
    HRESULT ApplyFormat(const WaveFormat& format) override;

private:
    void Tick();

    // Rate and channels, packed, read by the timer thread.
    std::atomic<uint64_t> packed_;
    uint32_t tickRate_ = 0;
    uint64_t baseMs_ = 0;
    uint64_t lastTickMs_ = 0;
    uint64_t consumed_ = 0;  // frames since baseMs_
    MultimediaTimer timer_;
};

}  // namespace plat::audio
