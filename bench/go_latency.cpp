// GO to first sample: from the cue list's Play of a cued wave cue to the
// first sound its output renders. Every cue is cued and ready (the reader
// has filled its ring and the ready timer put it into the buffers) before
// the GO, so the figures are the GO's own and not the reader's.
//
// TestDevice: the device renders periods on demand right after the GO; the
// figure is the frame of the first sound in what it renders then (0: the
// very next period starts with it). The time column is the cost of the Play.
//
// JACK (only where the server JACK_DEFAULT_SERVER names answers): a client of
// our own records what the cue's output port carries, stamped with the
// server's clock when the period reached it (the cue's output is ahead of it
// in the graph, so rendered by then) plus the frame's place in the period;
// the time column is GO to the first sound in milliseconds
// (manual time), at 256 frames a period on that server, or on a private dummy
// server started here when it runs at another period, and at 64 frames on a
// private dummy server started here and stopped at the end. The goal is one
// period plus at most 1 ms. The output itself adds the device's playback
// latency (output_latency_ms) on top.
//
// GoManyCuesJack: 256 wave cues (stereo 16-bit 44.1 kHz files) in rows
// wave, wait 0 s, wave, wait 0 s, ... started by one GO on the first row, on
// the server at 48 kHz / 256 frames. Each cue adds one constant level to
// the output, so the n-th onset is where the output first passes n - 0.5
// levels. Printed: the onsets after the GO (first, median, last, in ms and
// periods), the spacing the wait chain gives them, the server's xruns, and
// the audio work: the device's callback time and the whole process's CPU
// time over the run, as shares of one core. Goals: every onset within one
// period of the GO, no xrun, under 50 % of one core. Once with the device's
// own rate converter and once with the linear one, the cheapest.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "WaveShow.h"
#include "engine/core/EffectTimer.h"
#include "platform/audio/TestDevice.h"

namespace {

using kivbench::FirstSound;
using kivbench::JackOutput;
using kivbench::JackServer;
using kivbench::JackWatcher;
using kivbench::Show;
using kivbench::Steady;
using plat::audio::DeviceEntry;
using plat::audio::WaveFormat;

// One wave cue whose every sample sounds, two seconds long.
struct OneCue {
    kivbench::Folder folder;
    Show show;
    CDSWaveEffect* wave = nullptr;
    int row = -1;

    OneCue(const DeviceEntry& entry, CSoundDeviceList::Opener opener, int rate)
        : show(entry, std::move(opener), rate) {
        const std::string path = folder.Path() + "/tone.wav";
        if (!kivbench::WriteWave(path, rate, uint32_t(rate) * 2, [](uint32_t i, int channel) {
                const int16_t v = int16_t(4000 + int(i % 100));
                return channel == 0 ? v : int16_t(-v);
            }))
            return;
        wave = show.AddWave(path);
        row = wave ? show.Row(wave) : -1;
    }
    // Cued and ready, its sound not yet started.
    bool Ready() {
        if (!wave) return false;
        show.list->Panic();
        plat::MessageLoop::Pump();
        return show.list->Cue(row) == 1 && show.WaitReady({wave}, std::chrono::seconds(2));
    }
};

// ---------------------------------------------------------------------------
// The test device

void GoToFirstSampleTestDevice(benchmark::State& state) {
    const uint32_t period = uint32_t(state.range(0));
    plat::audio::TestDevice* device = nullptr;
    OneCue cue(
        {"Test output", "test"},
        [&device](const DeviceEntry&) {
            auto d = std::make_unique<plat::audio::TestDevice>(WaveFormat::Pcm(44100, 2, 16));
            device = d.get();
            return d;
        },
        44100);
    if (!device || !cue.wave) {
        state.SkipWithError("the test output or the cue's file was not made");
        return;
    }
    long long firstFrame = 0, worst = 0;
    for (auto _ : state) {
        state.PauseTiming();
        if (!cue.Ready()) {
            state.SkipWithError("the cue did not cue");
            return;
        }
        device->ClearCapture();
        state.ResumeTiming();
        cue.show.list->Play(cue.row, PLAY_MANUAL);
        state.PauseTiming();
        long long frame = -1;
        for (uint32_t rendered = 0; frame < 0 && rendered < 44100; rendered += period) {
            device->Render(period);
            const auto& c = device->Captured();
            for (size_t i = 0; i < c.size(); i += 2)
                if (c[i] != 0) {
                    frame = (long long)(i / 2);
                    break;
                }
        }
        firstFrame += frame;
        worst = std::max(worst, frame);
        state.ResumeTiming();
    }
    state.counters["period_frames"] = period;
    state.counters["first_sample_frame"] = double(firstFrame) / double(state.iterations());
    state.counters["worst_frame"] = double(worst);
}
// A fixed count: each round waits untimed for the reader and the ready timer.
BENCHMARK(GoToFirstSampleTestDevice)
    ->Arg(256)
    ->Arg(64)
    ->Iterations(100)
    ->Unit(benchmark::kMicrosecond);

// ---------------------------------------------------------------------------
// JACK, one cue

void GoToFirstSampleJack(benchmark::State& state) {
    const int period = int(state.range(0));
    JackServer server(period);
    if (!server.Running()) {
        state.SkipWithError("no JACK server answers (JACK_DEFAULT_SERVER): skipped");
        return;
    }
    JackOutput output(server);
    OneCue cue(JackOutput::Entry(), JackOutput::Opener(), int(server.Rate()));
    FirstSound sound;
    JackWatcher ear(server.Name(), &FirstSound::Period, &sound);
    sound.usPerFrame = 1e6 / ear.Rate();
    if (!cue.show.Output() || !cue.wave || !ear.Open() || !ear.Connect(output.Port(0))) {
        state.SkipWithError("the JACK output or the listening client did not open");
        return;
    }
    double worst = 0, total = 0;
    for (auto _ : state) {
        if (!cue.Ready()) {
            state.SkipWithError("the cue did not cue");
            return;
        }
        const auto quiet = Steady::now() + std::chrono::seconds(2);
        while (sound.quietPeriods.load() < 2 && Steady::now() < quiet)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        sound.heard.store(0);
        sound.armed.store(true);
        const jack_time_t go = ear.Now();
        cue.show.list->Play(cue.row, PLAY_MANUAL);
        const auto deadline = Steady::now() + std::chrono::seconds(2);
        while (!sound.heard.load() && Steady::now() < deadline)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        const jack_time_t heard = sound.heard.load();
        if (!heard) {
            state.SkipWithError("the cue was not heard");
            return;
        }
        const double seconds = double(heard > go ? heard - go : 0) * 1e-6;
        state.SetIterationTime(seconds);
        worst = std::max(worst, seconds);
        total += seconds;
    }
    state.counters["period_ms"] = server.PeriodMs();
    state.counters["goal_ms"] = server.PeriodMs() + 1.0;
    state.counters["mean_ms"] = state.iterations() ? 1000 * total / state.iterations() : 0;
    state.counters["worst_ms"] = 1000 * worst;
    state.counters["output_latency_ms"] =
        1000.0 * ear.PlaybackLatency(output.Port(0)) / server.Rate();
}
BENCHMARK(GoToFirstSampleJack)
    ->Arg(256)
    ->Arg(64)
    ->UseManualTime()
    ->Iterations(50)
    ->Unit(benchmark::kMillisecond);

// ---------------------------------------------------------------------------
// JACK, 256 cues from one GO

constexpr int kManyCues = 256;
constexpr int kFileRate = 44100;
// Long enough that the first cue still sounds when the chain reaches the last.
constexpr int kManySeconds = 10;
// Each cue's level in the file: 256 of them add up to half of full scale.
constexpr int16_t kCueLevel = 64;

// The onsets of the cues on one output: each adds kCueLevel, so the n-th
// onset (from 1) is the first frame at which the output passes n - 0.5 levels.
struct Onsets {
    static constexpr int kMax = 1024;
    float level = float(kCueLevel) / 32768.0f;
    double usPerFrame = 1;
    std::atomic<bool> armed{false};
    std::atomic<int> count{0};
    jack_time_t at[kMax] = {};
    std::atomic<int> quietPeriods{0};

    static void Period(void* user, const float* in, jack_nframes_t n, jack_time_t now) {
        auto* o = static_cast<Onsets*>(user);
        bool quiet = true;
        for (jack_nframes_t i = 0; i < n && quiet; ++i) quiet = in[i] == 0.0f;
        o->quietPeriods.store(quiet ? o->quietPeriods.load() + 1 : 0);
        if (!o->armed.load(std::memory_order_acquire)) return;
        int c = o->count.load(std::memory_order_relaxed);
        for (jack_nframes_t i = 0; i < n; ++i)
            while (c < kMax && in[i] > (float(c) + 0.5f) * o->level)
                o->at[c++] = now + jack_time_t(double(i) * o->usPerFrame);
        o->count.store(c, std::memory_order_release);
    }
};

// The audio work over a stretch of the run, from the device's counters and
// the process's CPU clock.
struct Load {
    double wall = 0, cpu = 0;
    plat::audio::DeviceStatistics mix;  // counts and time within the stretch
    uint64_t xruns = 0;

    static Load Since(Steady::time_point start, double cpuStart, plat::audio::Device& device,
                      const plat::audio::DeviceStatistics& before, uint64_t xruns) {
        Load l;
        l.wall = kivbench::SecondsSince(start);
        l.cpu = kivbench::ProcessCpuSeconds() - cpuStart;
        l.mix = device.GetStatistics();
        l.mix.callbacks -= before.callbacks;
        l.mix.underruns -= before.underruns;
        l.mix.totalCallbackUs -= before.totalCallbackUs;
        l.xruns = xruns;
        return l;
    }
    double CallbackPct() const { return wall > 0 ? 100.0 * mix.totalCallbackUs * 1e-6 / wall : 0; }
    double ProcessPct() const { return wall > 0 ? 100.0 * cpu / wall : 0; }
    void Print(const char* what, double periodMs, float dspMax) const {
        std::printf(
            "  %s (%.2f s): %llu xruns, %llu underruns counted by the device; the device's "
            "callback busy %.1f %% of the time (mean %.0f us a period of %.0f us; longest since "
            "the GO "
            "%.0f us); the whole process %.1f %% of one core; the server's DSP load at most "
            "%.0f %%\n",
            what, wall, (unsigned long long)xruns, (unsigned long long)mix.underruns, CallbackPct(),
            mix.callbacks ? mix.totalCallbackUs / double(mix.callbacks) : 0, periodMs * 1000,
            mix.maxCallbackUs, ProcessPct(), dspMax);
    }
};

void GoManyCuesJack(benchmark::State& state) {
    JackServer server(256);
    if (!server.Running()) {
        state.SkipWithError("no JACK server answers (JACK_DEFAULT_SERVER): skipped");
        return;
    }
    kivbench::WaveFiles files(kManyCues, kFileRate, kManySeconds,
                              [](int, uint32_t, int) { return kCueLevel; });
    if (!files.Ok()) {
        state.SkipWithError("the wave files could not be written");
        return;
    }
    JackOutput output(server);
    Show show(JackOutput::Entry(), JackOutput::Opener(), int(server.Rate()));
    std::vector<CDSWaveEffect*> waves;
    for (int i = 0; i < kManyCues; ++i) {
        waves.push_back(show.AddWave(files.Path(i)));
        show.AddWait(0);
    }
    auto onsets = std::make_unique<Onsets>();
    JackWatcher ear(server.Name(), &Onsets::Period, onsets.get());
    onsets->usPerFrame = 1e6 / ear.Rate();
    plat::audio::Device* device = show.Output();
    if (device && state.range(0) != 0) device->SetConverterType(plat::audio::ConverterType::Linear);
    if (!device || !ear.Open() || !ear.Connect(output.Port(0)) ||
        std::count(waves.begin(), waves.end(), nullptr)) {
        state.SkipWithError("the JACK output, the cues or the listening client were not made");
        return;
    }
    const double periodMs = server.PeriodMs();

    for (auto _ : state) {
        const auto cueStart = Steady::now();
        if (!show.CueAndWaitReady(waves)) {
            state.SkipWithError("the cues did not all become ready");
            return;
        }
        const double readyMs = 1000 * kivbench::SecondsSince(cueStart);
        show.PumpUntil([&] { return onsets->quietPeriods.load() >= 4; }, std::chrono::seconds(2));

        onsets->count.store(0);
        onsets->armed.store(true, std::memory_order_release);
        const uint64_t xrunsBefore = ear.Xruns();
        device->ResetStatistics();
        const double cpuBefore = kivbench::ProcessCpuSeconds();
        const auto wallStart = Steady::now();
        const jack_time_t go = ear.Now();
        show.list->Play(show.Row(waves[0]), PLAY_MANUAL);
        const double playMs = 1000 * kivbench::SecondsSince(wallStart);

        // Two windows: the chain (GO to the last onset) and then half a
        // second with every cue playing.
        float dspMax = 0;
        auto lastSample = Steady::now();
        const bool all = show.PumpUntil(
            [&] {
                if (Steady::now() - lastSample >= std::chrono::milliseconds(50)) {
                    lastSample = Steady::now();
                    dspMax = std::max(dspMax, ear.CpuLoad());
                }
                return onsets->count.load(std::memory_order_acquire) >= kManyCues;
            },
            std::chrono::seconds(kManySeconds - 1));
        const Load chain =
            Load::Since(wallStart, cpuBefore, *device, {}, ear.Xruns() - xrunsBefore);
        const plat::audio::DeviceStatistics atLast = device->GetStatistics();
        const double cpuAtLast = kivbench::ProcessCpuSeconds();
        const uint64_t xrunsAtLast = ear.Xruns();
        const auto fullStart = Steady::now();
        float dspFull = 0;
        for (int i = 0; i < 10; ++i) {
            show.PumpFor(std::chrono::milliseconds(50));
            dspFull = std::max(dspFull, ear.CpuLoad());
        }
        const Load full =
            Load::Since(fullStart, cpuAtLast, *device, atLast, ear.Xruns() - xrunsAtLast);
        onsets->armed.store(false);
        const int heard = std::min(onsets->count.load(std::memory_order_acquire), kManyCues);

        std::vector<double> after;  // ms from the GO, in onset order
        for (int i = 0; i < heard; ++i)
            after.push_back(onsets->at[i] > go ? double(onsets->at[i] - go) / 1000.0 : 0.0);
        std::vector<double> steps;
        for (size_t i = 1; i < after.size(); ++i) steps.push_back(after[i] - after[i - 1]);
        const int onTime = int(
            std::count_if(after.begin(), after.end(), [&](double ms) { return ms <= periodMs; }));
        const double first = after.empty() ? 0 : after.front();
        const double median = kivbench::Percentile(after, 50);
        const double last = after.empty() ? 0 : after.back();
        const double step = kivbench::Percentile(steps, 50);
        const double tick = GetEffectTimerPeriod();

        std::printf(
            "\nGO with %d wave cues chained by zero-second waits (JACK dummy, %u Hz, %u frames = "
            "%.2f ms a period; %s rate converter; %u voices in use)\n",
            kManyCues, server.Rate(), server.Period(), periodMs,
            kivbench::ConverterName(device->GetConverterType()), device->GetVoicesInUse());
        std::printf("  cue to ready, all %d: %.0f ms; the GO's Play call: %.3f ms\n", kManyCues,
                    readyMs, playMs);
        std::printf("  onsets heard: %d of %d%s\n", heard, kManyCues,
                    all ? "" : " (not all within the time allowed)");
        std::printf(
            "  onset after the GO: first %.2f ms (%.2f periods), median %.1f ms (%.1f periods), "
            "last %.1f ms (%.1f periods)\n",
            first, first / periodMs, median, median / periodMs, last, last / periodMs);
        std::printf("  goal: every onset within one period (%.2f ms) of the GO: %d of %d, %s\n",
                    periodMs, onTime, kManyCues, onTime == kManyCues ? "met" : "NOT met");
        if (last > periodMs)
            std::printf(
                "  the onsets are spread by the wait chain, not by the audio: a zero-second wait "
                "is found expired on the first effect-timer tick after it starts and releases "
                "itself on the next, and the list starts the row after it from that release "
                "(through the message loop), so one onset follows another by %.1f ms (median; "
                "%.1f ticks of %.0f ms)\n",
                step, step / tick, tick);
        chain.Print("GO to the last onset", periodMs, dspMax);
        full.Print("then every cue playing", periodMs, dspFull);
        std::printf("  goals: 0 xruns, under 50 %% of one core: %s\n\n",
                    chain.xruns + full.xruns == 0 && full.ProcessPct() < 50 ? "met" : "NOT met");
        std::fflush(stdout);

        state.SetIterationTime(last / 1000);
        state.counters["cues"] = heard;
        state.counters["first_ms"] = first;
        state.counters["median_ms"] = median;
        state.counters["last_ms"] = last;
        state.counters["last_periods"] = last / periodMs;
        state.counters["within_period"] = onTime;
        state.counters["step_ms"] = step;
        state.counters["xruns"] = double(chain.xruns + full.xruns);
        state.counters["full_callback_pct"] = full.CallbackPct();
        state.counters["full_process_pct"] = full.ProcessPct();

        show.list->Panic();
        show.PumpFor(std::chrono::milliseconds(100));
    }
}
// linear:0 is what a device does by default; linear:1 the cheapest converter.
BENCHMARK(GoManyCuesJack)
    ->ArgName("linear")
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
