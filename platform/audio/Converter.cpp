#include "platform/audio/Converter.h"

#include <samplerate.h>
#include <soxr.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <vector>

namespace plat::audio::detail {

namespace {

// libsamplerate: resets and changes ratio in place.
class SrcConverter final : public Converter {
public:
    SrcConverter(int type, int channels, uint32_t sourceRate, uint32_t deviceRate)
        : Converter(sourceRate, deviceRate) {
        channels_ = channels;
        int error = 0;
        state_ = src_new(type, channels, &error);
        ratio_ = double(deviceRate) / double(sourceRate);
    }
    ~SrcConverter() override {
        if (state_) src_delete(state_);
    }
    bool IsValid() const { return state_ != nullptr; }

    bool ResetsInPlace() const override { return true; }
    void Reset() noexcept override { src_reset(state_); }
    void SetRates(uint32_t sourceRate, uint32_t deviceRate) noexcept override {
        sourceRate_ = sourceRate;
        deviceRate_ = deviceRate;
        ratio_ = double(deviceRate) / double(sourceRate);
        src_set_ratio(state_, ratio_);
    }

protected:
    bool DoProcess(const float* in, long inFrames, bool end, float* out, long outFrames, long* used,
                   long* generated) noexcept override {
        SRC_DATA data{};
        data.data_in = in;
        data.data_out = out;
        data.input_frames = inFrames;
        data.output_frames = outFrames;
        data.end_of_input = end ? 1 : 0;
        data.src_ratio = ratio_;
        const bool ok = src_process(state_, &data) == 0;
        *used = ok ? data.input_frames_used : 0;
        *generated = ok ? data.output_frames_gen : 0;
        return ok;
    }

private:
    SRC_STATE* state_ = nullptr;
    double ratio_ = 1;
};

// libsoxr at high quality, fixed rates: faster than libsamplerate's sinc
// converters at better quality, but a reset or a new ratio means a new one.
// libsoxr grows its queues as it goes; it is only ever called in one step
// (kStep frames out for the input they take), the step its warm-up took, so
// its queues were grown on the caller's thread. Frames between the mixer's
// calls and those steps wait in staging areas allocated here.
class SoxrConverter final : public Converter {
public:
    static constexpr long kStep = 512;

    SoxrConverter(int channels, uint32_t sourceRate, uint32_t deviceRate)
        : Converter(sourceRate, deviceRate) {
        channels_ = channels;
        const double ratio = double(deviceRate) / double(sourceRate);
        stepIn_ = std::max<long>(2, long(std::ceil(double(kStep) / ratio)));
        inStage_.assign(size_t(stepIn_) * size_t(channels), 0.0f);
        outStage_.assign(size_t(kStep) * size_t(channels), 0.0f);
        const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
        const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
        soxr_runtime_spec_t runtime = soxr_runtime_spec(1);  // on the calling thread
        // Smaller transforms than its default: less read ahead, and the cost
        // of a large block does not fall on one period.
        runtime.log2_min_dft_size = 8;
        runtime.log2_large_dft_size = 10;
        soxr_error_t error = nullptr;
        state_ = soxr_create(double(sourceRate), double(deviceRate), unsigned(channels), &error,
                             &io, &quality, &runtime);
        if (error && state_) {
            soxr_delete(state_);
            state_ = nullptr;
        }
        if (state_ && !WarmUp()) {
            soxr_delete(state_);
            state_ = nullptr;
        }
    }
    ~SoxrConverter() override {
        if (state_) soxr_delete(state_);
    }
    bool IsValid() const { return state_ != nullptr; }

    bool ResetsInPlace() const override { return false; }
    void Reset() noexcept override {}
    void SetRates(uint32_t, uint32_t) noexcept override {}
    long StartSkip() const override { return skip_; }
    // Its end mark pads the queues afresh, which allocates.
    long EndPadding() const override { return padding_; }

protected:
    bool DoProcess(const float* in, long inFrames, bool, float* out, long outFrames, long* used,
                   long* generated) noexcept override {
        const size_t channels = size_t(channels_);
        *used = 0;
        *generated = 0;
        while (true) {
            if (outCount_ > 0 && outFrames > 0) {
                const long n = std::min(outCount_, outFrames);
                std::copy_n(outStage_.data() + size_t(outAt_) * channels, size_t(n) * channels,
                            out);
                out += size_t(n) * channels;
                outFrames -= n;
                outAt_ += n;
                outCount_ -= n;
                *generated += n;
            }
            if (outFrames == 0) return true;
            const long take = std::min(inFrames, stepIn_ - inCount_);
            std::copy_n(in, size_t(take) * channels, inStage_.data() + size_t(inCount_) * channels);
            in += size_t(take) * channels;
            inFrames -= take;
            inCount_ += take;
            *used += take;
            if (inCount_ < stepIn_) return true;  // more input wanted
            size_t done = 0, made = 0;
            if (soxr_process(state_, inStage_.data(), size_t(stepIn_), &done, outStage_.data(),
                             size_t(kStep), &made))
                return false;
            // It takes the whole step: that is the amount its output asks for.
            inCount_ = 0;
            outAt_ = 0;
            outCount_ = long(made);
        }
    }

private:
    // Runs the steps on silence until every queue has grown, and notes what
    // the silence still owes the output: skipped when the converter is first
    // used.
    bool WarmUp() {
        constexpr double kEach = 16384;
        constexpr long kMaxSteps = 4096;
        const double ratio = double(deviceRate_) / double(sourceRate_);
        double given = 0, made = 0;
        for (long i = 0; i < kMaxSteps && (given < kEach || made < kEach); ++i) {
            size_t done = 0, produced = 0;
            if (soxr_process(state_, inStage_.data(), size_t(stepIn_), &done, outStage_.data(),
                             size_t(kStep), &produced))
                return false;
            given += double(done);
            made += double(produced);
        }
        skip_ = std::max<long>(0, std::lround(given * ratio - made));
        padding_ = long(std::ceil(double(skip_) / ratio)) + stepIn_ + 16;
        return true;
    }

    soxr_t state_ = nullptr;
    long stepIn_ = 0;
    std::vector<float> inStage_;
    std::vector<float> outStage_;
    long inCount_ = 0;
    long outAt_ = 0;
    long outCount_ = 0;
    long skip_ = 0;
    long padding_ = 0;
};

}  // namespace

std::unique_ptr<Converter> Converter::Make(ConverterType type, int channels, uint32_t sourceRate,
                                           uint32_t deviceRate) {
    if (channels < 1 || sourceRate == 0 || deviceRate == 0) return nullptr;
    if (type != ConverterType::Linear)
        GetConverterStatistics().made.fetch_add(1, std::memory_order_relaxed);
    if (type == ConverterType::HighQuality) {
        std::unique_ptr<SoxrConverter> c(new (std::nothrow)
                                             SoxrConverter(channels, sourceRate, deviceRate));
        if (!c || !c->IsValid()) return nullptr;
        return c;
    }
    const int kind = type == ConverterType::SincFastest ? SRC_SINC_FASTEST : SRC_LINEAR;
    std::unique_ptr<SrcConverter> c(new (std::nothrow)
                                        SrcConverter(kind, channels, sourceRate, deviceRate));
    if (!c || !c->IsValid()) return nullptr;
    return c;
}

bool Converter::Process(const float* in, long inFrames, bool end, float* out, long outFrames,
                        long* used, long* generated) noexcept {
    ConverterStatistics& statistics = GetConverterStatistics();
    statistics.calls.fetch_add(1, std::memory_order_relaxed);
    if (inFrames == 1 || (inFrames == 0 && !end))
        statistics.shortCalls.fetch_add(1, std::memory_order_relaxed);
    const bool ok = DoProcess(in, inFrames, end, out, outFrames, used, generated);
    if (statistics.poison.load(std::memory_order_relaxed))
        for (long i = 0; i < *generated * channels_; ++i)
            out[i] = std::numeric_limits<float>::quiet_NaN();
    return ok;
}

ConverterStatistics& GetConverterStatistics() {
    static ConverterStatistics statistics;
    return statistics;
}

}  // namespace plat::audio::detail
