// Mixer cost: how many simultaneous voices (stereo, 16-bit, 44.1 kHz, looping,
// each at its own level and pan) one core mixes in real time, on a 48 kHz
// device (rate conversion with each converter a device may use) and on a
// 44.1 kHz device (no conversion). The Cues rows play what a wave cue really
// adds per output: a silent master and the duplicate heard, so two voices of
// which one converts.
//
// Columns: voices_per_core is the real-time capacity of one core at that load
// (seconds of voice mixed per second of CPU); cpu_per_voice_pct the share of
// a core one voice takes, in percent; worst_period_pct the costliest period
// against its own duration, in percent of a core. Every voice starts at once,
// as a GO does, so a converter that works in blocks (libsoxr) spends its
// blocks in the same periods: worst_period_pct shows that peak.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>
#include <memory>
#include <numbers>
#include <vector>

#include "platform/audio/Buffer.h"
#include "platform/audio/TestDevice.h"

namespace {

using plat::audio::Buffer;
using plat::audio::ConverterType;
using plat::audio::TestDevice;
using plat::audio::WaveFormat;

constexpr uint32_t kPeriod = 512;  // frames the device asks for at a time
constexpr uint32_t kVoiceFrames = 22050;

std::unique_ptr<Buffer> MakeVoice(TestDevice& device, int index) {
    const WaveFormat format = WaveFormat::Pcm(44100, 2, 16);
    std::unique_ptr<Buffer> buffer;
    if (device.CreateBuffer(format, kVoiceFrames * format.blockAlign, &buffer) != 0) return nullptr;
    void* p = nullptr;
    plat::DWORD n = 0;
    buffer->Lock(0, 0, &p, &n, nullptr, nullptr, plat::audio::DSBLOCK_ENTIREBUFFER);
    std::vector<int16_t> samples(size_t(kVoiceFrames) * 2);
    const double hz = 110.0 * (1 + index % 17);
    for (uint32_t i = 0; i < kVoiceFrames; ++i) {
        const double v = 3000 * std::sin(2 * std::numbers::pi * hz * i / 44100);
        samples[2 * i] = int16_t(v);
        samples[2 * i + 1] = int16_t(-v);
    }
    std::memcpy(p, samples.data(), n);
    buffer->Unlock(p, n);
    return buffer;
}

void SetLevel(Buffer& buffer, int index) {
    buffer.SetVolume(-600 - (index % 7) * 100);
    buffer.SetPan((index % 21) * 1000 - 10000);
}

double ThreadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// `cues`: each voice heard is the duplicate of a silent master, as a cue plays.
void MixVoices(benchmark::State& state, uint32_t deviceRate, ConverterType converter, bool cues) {
    const int voices = int(state.range(0));
    TestDevice device(WaveFormat::Pcm(deviceRate, 2, 16));
    device.SetConverterType(converter);
    std::vector<std::unique_ptr<Buffer>> buffers;
    for (int i = 0; i < voices; ++i) {
        std::unique_ptr<Buffer> voice = MakeVoice(device, i);
        if (voice && cues) {
            std::unique_ptr<Buffer> heard;
            voice->SetVolume(plat::audio::DSBVOLUME_MIN);
            voice->Play(true);
            if (voice->Duplicate(device, &heard) != 0) heard.reset();
            buffers.push_back(std::move(voice));
            voice = std::move(heard);
        }
        if (!voice) {
            state.SkipWithError("a buffer could not be created");
            return;
        }
        SetLevel(*voice, i);
        voice->Play(true);
        buffers.push_back(std::move(voice));
    }
    std::vector<float> out(size_t(kPeriod) * 2);
    device.MixInto(out.data(), kPeriod);  // every voice latched and its converter taken

    double cpu = 0, worst = 0;
    for (auto _ : state) {
        const double before = ThreadCpuSeconds();
        device.MixInto(out.data(), kPeriod);
        const double spent = ThreadCpuSeconds() - before;
        cpu += spent;
        worst = std::max(worst, spent);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    const double voiceSeconds = double(state.iterations()) * kPeriod / deviceRate * voices;
    state.counters["voices"] = voices;
    state.counters["voices_per_core"] = cpu > 0 ? voiceSeconds / cpu : 0;
    state.counters["cpu_per_voice_pct"] = voiceSeconds > 0 ? 100 * cpu / voiceSeconds : 0;
    state.counters["worst_period_pct"] = 100 * worst / (double(kPeriod) / deviceRate);
}

void Arguments(benchmark::internal::Benchmark* b) {
    for (int voices : {1, 64, 256, 512}) b->Arg(voices);
    b->Unit(benchmark::kMicrosecond);
}

BENCHMARK_CAPTURE(MixVoices, To48kHighQuality, 48000, ConverterType::HighQuality, false)
    ->Apply(Arguments);
BENCHMARK_CAPTURE(MixVoices, To48kSincFastest, 48000, ConverterType::SincFastest, false)
    ->Apply(Arguments);
BENCHMARK_CAPTURE(MixVoices, To48kLinear, 48000, ConverterType::Linear, false)->Apply(Arguments);
BENCHMARK_CAPTURE(MixVoices, CuesTo48kHighQuality, 48000, ConverterType::HighQuality, true)
    ->Apply(Arguments);
BENCHMARK_CAPTURE(MixVoices, To44k1NoConversion, 44100, ConverterType::HighQuality, false)
    ->Apply(Arguments);

}  // namespace
