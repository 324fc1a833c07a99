#pragma once
// Sample-rate converters of the mixer. Internal to platform/audio: the
// libraries behind them (libsoxr, libsamplerate) appear only in Converter.cpp.
//
// Threading: a converter is made and deleted on a caller's thread; the
// mixer alone uses it in between. Process, Reset and SetRates never allocate
// (Reset and SetRates only where ResetsInPlace()). A libsoxr converter cannot
// be reset or change its rates without allocating, so the mixer swaps in a
// fresh one a caller made beforehand instead (see Mixer.h).
#include <atomic>
#include <cstdint>
#include <memory>

#include "platform/audio/AudioTypes.h"

namespace plat::audio::detail {

class Converter {
public:
    // Null when the library refuses (no memory, a ratio it cannot take).
    static std::unique_ptr<Converter> Make(ConverterType type, int channels, uint32_t sourceRate,
                                           uint32_t deviceRate);
    virtual ~Converter() = default;
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    uint32_t SourceRate() const { return sourceRate_; }
    uint32_t DeviceRate() const { return deviceRate_; }
    bool Matches(uint32_t sourceRate, uint32_t deviceRate) const {
        return sourceRate == sourceRate_ && deviceRate == deviceRate_;
    }
    // Whether Reset and SetRates work without allocating.
    virtual bool ResetsInPlace() const = 0;
    // Forgets every frame it was given. Only where ResetsInPlace().
    virtual void Reset() noexcept = 0;
    // Takes new rates at once. Only where ResetsInPlace().
    virtual void SetRates(uint32_t sourceRate, uint32_t deviceRate) noexcept = 0;
    // Frames of its first output, as made, that come before the first
    // frame it is given (what a warm-up left in it): to be dropped.
    virtual long StartSkip() const { return 0; }
    // Source frames it reads ahead of its output, for a converter whose end
    // mark would allocate: the mixer feeds that much silence after the last
    // frame instead. 0: the end mark is used.
    virtual long EndPadding() const { return 0; }

    // Converts interleaved floats: takes up to `inFrames` of `in` and writes
    // up to `outFrames` to `out`. `end` marks `in` as the last frames there
    // are; after it the converter gives out what it still holds. Every call
    // hands at least two frames, or none with the end mark: libsamplerate's
    // linear converter given one frame reads the frame before it, end mark
    // or not. False on a failure.
    bool Process(const float* in, long inFrames, bool end, float* out, long outFrames, long* used,
                 long* generated) noexcept;

protected:
    Converter(uint32_t sourceRate, uint32_t deviceRate)
        : sourceRate_(sourceRate), deviceRate_(deviceRate) {}
    virtual bool DoProcess(const float* in, long inFrames, bool end, float* out, long outFrames,
                           long* used, long* generated) noexcept = 0;

    uint32_t sourceRate_;
    uint32_t deviceRate_;
    int channels_ = 0;
};

// What every converter was asked, for tests.
struct ConverterStatistics {
    std::atomic<uint64_t> made{0};  // band-limited ones (not the linear fallbacks)
    std::atomic<uint64_t> calls{0};
    // Calls with one frame, or none without the end mark: never expected.
    std::atomic<uint64_t> shortCalls{0};
    // Makes every converter answer with NaN, as a broken one would.
    std::atomic<bool> poison{false};
};
ConverterStatistics& GetConverterStatistics();

}  // namespace plat::audio::detail
