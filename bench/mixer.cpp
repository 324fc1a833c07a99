// Mixer cost: how many simultaneous voices (stereo, 16-bit, 44.1 kHz, looping,
// each at its own level and pan) one core mixes in real time, on a 48 kHz
// device (rate conversion with each libsamplerate converter the layer may
// use) and on a 44.1 kHz device (no conversion).
//
// Columns: voices_per_core is the real-time capacity of one core at that load
// (seconds of voice mixed per second of CPU); cpu_per_voice_pct the share of
// a core one voice takes, in percent.
//
// On the development machine (8 cores at 2.1 GHz, busy): SRC_LINEAR about
// 1700 voices per core, SRC_SINC_FASTEST about 240, no conversion about
// 10000. Linear interpolation is the only converter that reaches 256 voices
// per core with room to spare, so devices use it unless told otherwise.
#include <benchmark/benchmark.h>
#include <samplerate.h>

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
    buffer->SetVolume(-600 - (index % 7) * 100);
    buffer->SetPan((index % 21) * 1000 - 10000);
    buffer->Play(true);
    return buffer;
}

double ThreadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

void MixVoices(benchmark::State& state, uint32_t deviceRate, int converter) {
    const int voices = int(state.range(0));
    TestDevice device(WaveFormat::Pcm(deviceRate, 2, 16));
    device.SetConverterType(converter);
    std::vector<std::unique_ptr<Buffer>> buffers;
    for (int i = 0; i < voices; ++i) {
        buffers.push_back(MakeVoice(device, i));
        if (!buffers.back()) {
            state.SkipWithError("a buffer could not be created");
            return;
        }
    }
    std::vector<float> out(size_t(kPeriod) * 2);
    device.MixInto(out.data(), kPeriod);  // every voice latched and its converter primed

    double cpu = 0;
    for (auto _ : state) {
        const double before = ThreadCpuSeconds();
        device.MixInto(out.data(), kPeriod);
        cpu += ThreadCpuSeconds() - before;
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    const double voiceSeconds = double(state.iterations()) * kPeriod / deviceRate * voices;
    state.counters["voices"] = voices;
    state.counters["voices_per_core"] = cpu > 0 ? voiceSeconds / cpu : 0;
    state.counters["cpu_per_voice_pct"] = voiceSeconds > 0 ? 100 * cpu / voiceSeconds : 0;
}

void Arguments(benchmark::internal::Benchmark* b) {
    for (int voices : {1, 64, 256, 512}) b->Arg(voices);
    b->Unit(benchmark::kMicrosecond);
}

BENCHMARK_CAPTURE(MixVoices, To48kLinear, 48000, SRC_LINEAR)->Apply(Arguments);
BENCHMARK_CAPTURE(MixVoices, To48kSincFastest, 48000, SRC_SINC_FASTEST)->Apply(Arguments);
BENCHMARK_CAPTURE(MixVoices, To44k1NoConversion, 44100, SRC_LINEAR)->Apply(Arguments);

}  // namespace
