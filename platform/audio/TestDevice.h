#pragma once
// A device without a backend for tests: it mixes only when asked and keeps
// what it mixed, so tests compare the output sample by sample. Tests move it
// on together with the ManualClock: Advance(ms) on the clock, RenderMs(ms)
// here. The capture is kept in the integer range of the primary sample width
// each period was mixed at (8-bit as -128..127): it is an integer output.
// MixFloat gives what a float backend gets.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/audio/Device.h"

namespace plat::audio {

class TestDevice : public Device {
public:
    explicit TestDevice(const WaveFormat& format = WaveFormat::Pcm(44100, 2, 16),
                        std::string description = "Test output");
    ~TestDevice() override;

    // Mixes `frames` frames at the primary format and appends them to the capture.
    void Render(uint32_t frames);
    // Renders the frames `ms` milliseconds hold at the primary rate; the
    // fraction of a frame left over is carried to the next call.
    void RenderMs(uint64_t ms);
    // Mixes into `out` (frames x channels floats) and keeps nothing: for benchmarks.
    void MixInto(float* out, uint32_t frames) noexcept;
    // The same as a float backend (RtAudio, the Null output) gets it: not
    // rounded to the sample width.
    void MixFloat(float* out, uint32_t frames) noexcept;

    const std::vector<int32_t>& Captured() const { return captured_; }
    // The capture as the bytes a device of the present primary format plays.
    std::vector<uint8_t> CapturedBytes() const;
    void ClearCapture() { captured_.clear(); }

    // A backend that stops by itself: every buffer becomes lost.
    void SimulateLoss() { MarkLost(); }
    // A backend that reports an under- or overrun.
    void SimulateDropouts(bool underrun, bool overrun) { CountDropouts(underrun, overrun); }
    // Whether a lost device comes back on Restore (true by default).
    void SetRecoverable(bool recoverable) { recoverable_ = recoverable; }
    // A driver that refuses every primary format.
    void SetRefuseFormats(bool refuse) { refuseFormats_ = refuse; }

protected:
    HRESULT ApplyFormat(const WaveFormat& format) override;
    bool Recover() override { return recoverable_; }

private:
    WaveFormat format_;  // the primary format, for rendering
    std::vector<int32_t> captured_;
    std::vector<float> scratch_;
    uint64_t msRemainder_ = 0;
    bool recoverable_ = true;
    bool refuseFormats_ = false;
};

}  // namespace plat::audio
