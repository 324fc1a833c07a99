// Wave cues playing: what N cues (stereo 16-bit 44.1 kHz files, 8 s long,
// longer than the 3 s ring so the refills run) cost on one 48 kHz output.
// Every voice a cue adds is there (its silent master and the duplicate that
// is heard, each converted to the output's rate), and so are the refills on
// the effect timer and the reads of the reader threads. The files are
// dropped from the page cache when written, so the readers go to the disk.
//
// VoicesTestDevice: a TestDevice mixes 256-frame periods as fast as it can
// while a manual clock follows the frames mixed (so the effect timer's
// refills come at the rate of the sound) and the readers finish each round
// before the next. Figures in ms of CPU per second of sound: mix (the
// device's mixing), timer (effect-timer ticks with the refills, and the
// messages they post), both by the mixing thread's own CPU clock, readers
// (every other thread), and the total as a share of one core. Also with the
// linear converter, the cheapest a device offers, for comparison. Also the
// time a GO (the list's Play) on one ready cue takes as they are started.
//
// VoicesJack: the same cues on a JACK dummy server (48 kHz / 256 frames) in
// real time for a few seconds: the device callback's share of one core and
// its longest period (wall time in it), the whole process's CPU (the JACK server's own is not
// counted), the server's DSP load, and the xruns it reported. No cue at all
// first, for the xruns the server has of its own on this machine; 256 cues
// also with the linear converter.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

#include "WaveShow.h"
#include "platform/audio/TestDevice.h"

namespace {

using kivbench::JackOutput;
using kivbench::JackServer;
using kivbench::JackWatcher;
using kivbench::Show;
using kivbench::Steady;
using plat::audio::ConverterType;
using plat::audio::DeviceEntry;
using plat::audio::WaveFormat;

constexpr int kMaxCues = 256;
constexpr int kFileRate = 44100;
constexpr int kFileSeconds = 8;
constexpr int kOutputRate = 48000;
constexpr uint32_t kPeriod = 256;
// Sound measured per case, after half a second that lets every voice settle.
constexpr double kMeasureSeconds = 5;
constexpr double kSettleSeconds = 0.5;

// Written once for the whole run: file i is a quiet triangle of its own
// pitch, so 256 of them never clip.
const kivbench::WaveFiles& Files() {
    static const kivbench::WaveFiles files(
        kMaxCues, kFileRate, kFileSeconds, [](int file, uint32_t frame, int channel) {
            const uint32_t period = 40 + uint32_t(file);
            const int phase = int(frame % period);
            const int half = int(period / 2);
            const int v = (phase < half ? phase : int(period) - phase) * 200 / half - 100;
            return int16_t(channel == 0 ? v : -v);
        });
    return files;
}

std::vector<CDSWaveEffect*> AddCues(Show& show, int count) {
    std::vector<CDSWaveEffect*> waves;
    for (int i = 0; i < count; ++i) waves.push_back(show.AddWave(Files().Path(i)));
    if (std::count(waves.begin(), waves.end(), nullptr)) waves.clear();
    return waves;
}

// Starts every cue as a GO each would; *ms is the time the Plays took.
bool PlayAll(Show& show, const std::vector<CDSWaveEffect*>& waves, double* ms) {
    const auto start = Steady::now();
    for (CDSWaveEffect* w : waves)
        if (show.list->Play(show.Row(w), PLAY_MANUAL) != 1) return false;
    *ms = 1000 * kivbench::SecondsSince(start);
    return true;
}

// ---------------------------------------------------------------------------
// The test device, as fast as it mixes

void VoicesTestDevice(benchmark::State& state) {
    const int cues = int(state.range(0));
    const bool linear = state.range(1) != 0;
    if (!Files().Ok()) {
        state.SkipWithError("the wave files could not be written");
        return;
    }
    plat::ManualClock clock(1000);
    kivbench::InstalledClock installed(&clock);
    plat::audio::TestDevice* device = nullptr;
    Show show(
        {"Test output", "test"},
        [&device, linear](const DeviceEntry&) {
            auto d = std::make_unique<plat::audio::TestDevice>(WaveFormat::Pcm(kOutputRate, 2, 16));
            if (linear) d->SetConverterType(ConverterType::Linear);
            device = d.get();
            return d;
        },
        kOutputRate);
    const std::vector<CDSWaveEffect*> waves = AddCues(show, cues);
    if (!device || waves.empty()) {
        state.SkipWithError("the test output or the cues were not made");
        return;
    }
    for (CDSWaveEffect* w : waves)
        if (show.list->Cue(show.Row(w)) != 1) {
            state.SkipWithError("a cue did not cue");
            return;
        }
    // The ready timers run on the manual clock: a tick after the readers are done.
    bool ready = false;
    for (int i = 0; i < 100 && !ready; ++i) {
        CWaveReader::Instance().WaitIdle();
        clock.Advance(10);
        ready = std::all_of(waves.begin(), waves.end(), [](auto* w) { return w->IsReady(); });
    }
    double playMs = 0;
    if (!ready || !PlayAll(show, waves, &playMs)) {
        state.SkipWithError("the cues did not become ready or did not start");
        return;
    }

    std::vector<float> out(size_t(kPeriod) * 2);
    uint64_t frames = 0, advancedMs = 0;
    double mixCpu = 0, timerCpu = 0;  // this thread's CPU time in each part
    // One period of sound, then the clock and the readers catch up with it.
    auto period = [&] {
        const double t0 = kivbench::ThreadCpuSeconds();
        device->MixInto(out.data(), kPeriod);
        const double t1 = kivbench::ThreadCpuSeconds();
        mixCpu += t1 - t0;
        frames += kPeriod;
        const uint64_t ms = frames * 1000 / kOutputRate;
        if (ms > advancedMs) {
            clock.Advance(ms - advancedMs);
            advancedMs = ms;
            timerCpu += kivbench::ThreadCpuSeconds() - t1;
            CWaveReader::Instance().WaitIdle();
        }
    };
    const uint64_t settle = uint64_t(kSettleSeconds * kOutputRate);
    while (frames < settle) period();

    double seconds = 0, totalCpu = 0, mainCpu = 0, wall = 0;
    mixCpu = timerCpu = 0;
    for (auto _ : state) {
        const double process0 = kivbench::ProcessCpuSeconds();
        const double thread0 = kivbench::ThreadCpuSeconds();
        const auto wall0 = Steady::now();
        const uint64_t start = frames;
        const uint64_t end = start + uint64_t(kMeasureSeconds * kOutputRate);
        while (frames < end) period();
        wall += kivbench::SecondsSince(wall0);
        totalCpu += kivbench::ProcessCpuSeconds() - process0;
        mainCpu += kivbench::ThreadCpuSeconds() - thread0;
        seconds += double(frames - start) / kOutputRate;
        state.SetIterationTime(kivbench::SecondsSince(wall0));
    }
    auto perSecond = [&](double cpu) { return seconds > 0 ? 1000 * cpu / seconds : 0; };
    const double total = perSecond(totalCpu);
    const double mix = perSecond(mixCpu);
    const double timer = perSecond(timerCpu);
    const double readers = perSecond(totalCpu - mainCpu);
    const int late = kivbench::LateRounds(waves);
    std::printf(
        "\n%d wave cues on a TestDevice at %d Hz, %u-frame periods, %s converter (%u voices): "
        "per second of sound %.1f ms of CPU = %.1f %% of one core (mix %.1f, timer and refills "
        "%.1f, readers %.1f, the rest of the loop %.1f ms); mixed at %.1fx real time; late refill "
        "rounds %d; a GO on a ready cue took %.3f ms\n",
        cues, kOutputRate, kPeriod, kivbench::ConverterName(device->GetConverterType()),
        device->GetVoicesInUse(), total, total / 10, mix, timer, readers,
        perSecond(mainCpu - mixCpu - timerCpu), wall > 0 ? seconds / wall : 0, late, playMs / cues);
    std::fflush(stdout);
    state.counters["cues"] = cues;
    state.counters["cpu_ms_per_s"] = total;
    state.counters["core_pct"] = total / 10;
    state.counters["mix_ms_per_s"] = mix;
    state.counters["timer_ms_per_s"] = timer;
    state.counters["readers_ms_per_s"] = readers;
    state.counters["late_rounds"] = late;
    state.counters["go_ms"] = playMs / cues;
}
BENCHMARK(VoicesTestDevice)
    ->ArgNames({"cues", "linear"})
    ->Args({64, 0})
    ->Args({128, 0})
    ->Args({256, 0})
    ->Args({256, 1})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// ---------------------------------------------------------------------------
// JACK, in real time

void VoicesJack(benchmark::State& state) {
    const int cues = int(state.range(0));
    JackServer server{int(kPeriod)};
    if (!server.Running()) {
        state.SkipWithError("no JACK server answers (JACK_DEFAULT_SERVER): skipped");
        return;
    }
    if (!Files().Ok()) {
        state.SkipWithError("the wave files could not be written");
        return;
    }
    JackOutput output(server);
    Show show(JackOutput::Entry(), JackOutput::Opener(), int(server.Rate()));
    JackWatcher watcher(server.Name());
    const std::vector<CDSWaveEffect*> waves = AddCues(show, cues);
    plat::audio::Device* device = show.Output();
    if (device && state.range(1) != 0) device->SetConverterType(ConverterType::Linear);
    if (!device || !watcher.Open() || int(waves.size()) != cues) {
        state.SkipWithError("the JACK output, the cues or the watching client were not made");
        return;
    }
    double playMs = 0;
    if (!show.CueAndWaitReady(waves) || !PlayAll(show, waves, &playMs)) {
        state.SkipWithError("the cues did not become ready or did not start");
        return;
    }
    show.PumpFor(std::chrono::milliseconds(int(kSettleSeconds * 1000)));

    for (auto _ : state) {
        device->ResetStatistics();
        const uint64_t xruns0 = watcher.Xruns();
        const double cpu0 = kivbench::ProcessCpuSeconds();
        const auto wall0 = Steady::now();
        std::vector<double> dsp;
        while (kivbench::SecondsSince(wall0) < kMeasureSeconds) {
            show.PumpFor(std::chrono::milliseconds(50));
            dsp.push_back(watcher.CpuLoad());
        }
        const double wall = kivbench::SecondsSince(wall0);
        const double cpu = kivbench::ProcessCpuSeconds() - cpu0;
        const uint64_t xruns = watcher.Xruns() - xruns0;
        const plat::audio::DeviceStatistics stats = device->GetStatistics();
        state.SetIterationTime(wall);

        const double callbackPct = 100 * stats.totalCallbackUs * 1e-6 / wall;
        const double processPct = 100 * cpu / wall;
        const double dspMean =
            dsp.empty() ? 0 : std::accumulate(dsp.begin(), dsp.end(), 0.0) / double(dsp.size());
        const double dspMax = dsp.empty() ? 0 : *std::max_element(dsp.begin(), dsp.end());
        const int late = kivbench::LateRounds(waves);
        std::printf(
            "\n%d wave cues on JACK (dummy, %u Hz, %u frames = %.0f us a period), %s converter "
            "(%u voices), %.1f s: the device callback busy %.1f %% of the time (mean %.0f us, "
            "longest %.0f us); the whole process %.1f ms of CPU per second = %.1f %% of one core; "
            "the "
            "server's DSP load mean %.0f %%, max %.0f %%; xruns %llu (the device counted %llu "
            "underruns); late refill rounds %d; a GO on a ready cue took %.3f ms\n",
            cues, server.Rate(), server.Period(), server.PeriodMs() * 1000,
            kivbench::ConverterName(device->GetConverterType()), device->GetVoicesInUse(), wall,
            callbackPct, stats.callbacks ? stats.totalCallbackUs / double(stats.callbacks) : 0,
            stats.maxCallbackUs, processPct * 10, processPct, dspMean, dspMax,
            (unsigned long long)xruns, (unsigned long long)stats.underruns, late,
            cues ? playMs / cues : 0);
        std::fflush(stdout);
        state.counters["cues"] = cues;
        state.counters["callback_pct"] = callbackPct;
        state.counters["callback_max_us"] = stats.maxCallbackUs;
        state.counters["process_pct"] = processPct;
        state.counters["dsp_max_pct"] = dspMax;
        state.counters["xruns"] = double(xruns);
        state.counters["late_rounds"] = late;
        state.counters["go_ms"] = cues ? playMs / cues : 0;
    }
}
BENCHMARK(VoicesJack)
    ->ArgNames({"cues", "linear"})
    ->Args({0, 0})
    ->Args({64, 0})
    ->Args({128, 0})
    ->Args({256, 0})
    ->Args({256, 1})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
