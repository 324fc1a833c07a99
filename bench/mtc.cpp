// MIDI time code placement: the engine's clock runs and sends time code on a
// JACK MIDI output (the time-code output, as the operator chooses it); a JACK
// client of our own records every quarter frame with the server's time of
// its frame. Each quarter frame's error is its distance from the ideal grid
// (a quarter of a frame apart, from where the code started), after the one
// constant offset that fits the run best (the median): a steady latency is
// not an error, an uneven spacing is. A full-frame message starts the grid
// afresh (the code located).
//
// On the JACK dummy server at 48 kHz and 256 frames (JACK_DEFAULT_SERVER
// when it runs at that period, otherwise a private one started here), 30
// frames a second non-drop, for --duration=SECONDS of code (default 60).
// Printed: p50, p99 and worst in ms against the goal p99 <= 0.5 ms.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "MidiShow.h"
#include "engine/core/TimeCodeClock.h"
#include "engine/core/TimeCodeConversion.h"

namespace {

constexpr double kFramesPerSecond = 30;
constexpr double kGoalMs = 0.5;
double g_durationSeconds = 60;

void MidiTimeCodePlacementJack(benchmark::State& state) {
    using kivbench::MidiRecorder;
    kivbench::JackServer server(256);
    if (!server.Running()) {
        state.SkipWithError("no JACK server answers (JACK_DEFAULT_SERVER): skipped");
        return;
    }
    const std::string previous =
        std::getenv("JACK_DEFAULT_SERVER") ? std::getenv("JACK_DEFAULT_SERVER") : "";
    ::setenv("JACK_DEFAULT_SERVER", server.Name().c_str(), 1);  // for the engine's ports

    plat::MessageLoop::SetUiThread();
    plat::MemoryProfile profile;
    plat::SetProfile(&profile);
    std::vector<double> errors;
    size_t locates = 0, quarters = 0;
    {
        CEffectEngine engine;
        plat::midi::MidiSettings settings;
        settings.jack = true;
        settings.jackInputs = 0;
        settings.jackClientName = "kivbench-mtc-" + std::to_string(::getpid());
        auto ports = std::make_shared<plat::midi::MidiPorts>(settings);
        auto outputs = std::make_unique<CMidiOutList>(&engine, ports);
        const std::string output = outputs->GetDisplayName(0);
        engine.SetMidiOutputList(std::move(outputs));
        std::vector<std::string> offered;
        engine.GetTimeCodeOutputs(offered);
        const size_t expected = size_t(g_durationSeconds * kFramesPerSecond * 4) + 1000;
        MidiRecorder recorder(server.Name(), expected);
        if (offered.empty() || offered[0] != output || !recorder.Open()) {
            state.SkipWithError("the engine's JACK MIDI output or our recorder did not open");
            ::setenv("JACK_DEFAULT_SERVER", previous.c_str(), 1);
            plat::SetProfile(nullptr);
            return;
        }
        engine.m_strTimeCodeOutput = output;
        engine.SetTimeCodeFlag(TIMECODE_30_NONDROP);
        // Open before the code starts, so the recorder hears its first message.
        engine.GetOutputDeviceList(CSubMixer::MODE_MIDI)->Open(output);
        auto* port = static_cast<plat::midi::JackOutput*>(ports->GetOutput(0));
        if (!recorder.ConnectFrom(port->JackPortName())) {
            state.SkipWithError("the recorder could not listen to the output");
            ::setenv("JACK_DEFAULT_SERVER", previous.c_str(), 1);
            plat::SetProfile(nullptr);
            return;
        }
        for (auto _ : state) {
            engine.StartTimeCode(1, 0, 0, 0);
            std::this_thread::sleep_for(std::chrono::duration<double>(g_durationSeconds));
            engine.StopTimeCode();
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }

        // Quarter frames, in grids that each full frame starts afresh.
        const double usPerQuarter = 1e6 / (kFramesPerSecond * 4);
        std::vector<std::vector<double>> grids(1);
        for (size_t i = 0; i < recorder.Count(); ++i) {
            const MidiRecorder::Event& e = recorder.Events()[i];
            if (e.status == 0xF0) {
                if (!grids.back().empty()) grids.emplace_back();
                ++locates;
            } else if (e.status == 0xF1) {
                grids.back().push_back(double(e.time));
            }
        }
        for (const std::vector<double>& grid : grids) {
            if (grid.empty()) continue;
            std::vector<double> offsets;
            for (size_t i = 0; i < grid.size(); ++i)
                offsets.push_back(grid[i] - grid[0] - double(i) * usPerQuarter);
            const double offset = kivbench::Percentile(offsets, 50);
            for (double o : offsets) errors.push_back(std::fabs(o - offset) / 1000);
            quarters += grid.size();
        }
    }
    plat::MessageLoop::Pump();
    plat::SetProfile(nullptr);
    ::setenv("JACK_DEFAULT_SERVER", previous.c_str(), 1);

    std::sort(errors.begin(), errors.end());
    auto at = [&errors](double p) {
        return errors.empty()
                   ? 0.0
                   : errors[std::min(errors.size() - 1, size_t(p / 100 * double(errors.size())))];
    };
    const double p50 = at(50), p99 = at(99), worst = at(100);
    std::printf(
        "\nMIDI time code on the engine's JACK MIDI output, %.0f frames a second, %.0f s of "
        "code (JACK dummy, %u Hz, %u frames = %.2f ms a period):\n"
        "  %zu quarter frames (%.0f expected), %zu full frames; placement error against the "
        "ideal grid:\n"
        "  p50 %.3f ms, p99 %.3f ms, worst %.3f ms; goal p99 <= %.1f ms: %s\n\n",
        kFramesPerSecond, g_durationSeconds, server.Rate(), server.Period(), server.PeriodMs(),
        quarters, g_durationSeconds * kFramesPerSecond * 4, locates, p50, p99, worst, kGoalMs,
        quarters == 0 ? "nothing measured" : (p99 <= kGoalMs ? "met" : "NOT met"));
    std::fflush(stdout);
    state.counters["quarter_frames"] = double(quarters);
    state.counters["full_frames"] = double(locates);
    state.counters["p50_ms"] = p50;
    state.counters["p99_ms"] = p99;
    state.counters["worst_ms"] = worst;
}
BENCHMARK(MidiTimeCodePlacementJack)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

// Our own option first (--duration=SECONDS), then the library's.
int main(int argc, char** argv) {
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        constexpr const char* kDuration = "--duration=";
        if (std::strncmp(argv[i], kDuration, std::strlen(kDuration)) == 0) {
            char* end = nullptr;
            const double seconds = std::strtod(argv[i] + std::strlen(kDuration), &end);
            if (!end || *end || !(seconds > 0) || seconds > 3600) {
                std::fprintf(stderr,
                             "--duration takes seconds of code, above 0 and at most 3600\n");
                return 1;
            }
            g_durationSeconds = seconds;
        } else {
            argv[kept++] = argv[i];
        }
    }
    argc = kept;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
