// Effect timer lateness: how late the effect timer service's ticks run while
// wave cues stream (stereo 16-bit 44.1 kHz files longer than their ring, on
// the JACK dummy server at 48 kHz / 256 frames), and with none for
// comparison.
//
// Two timers of our own on the service record the steady clock at every
// call: one made before the cues (the first the tick walks, so it sees the
// tick's start) and one made after they started (the last it walks, after
// every cue's refill). The service ticks on fixed deadlines every period
// and delivers every tick; a timer of period 1 ms is called once on each
// tick, so call j belongs to the j-th deadline and its lateness is
// t(j) - j * period less the smallest such difference (the best tick of the
// run counts as on time). Goal: p99 under 1 ms, measured once the cues
// stream; the ticks while they were cued, installed and started are shown
// apart.
//
// Also counted: the calls of a periodic timer of exactly the service's
// period against the ticks in the same time, since its count rides on the
// whole milliseconds between ticks.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "WaveShow.h"
#include "engine/core/EffectTimer.h"

namespace {

using kivbench::JackOutput;
using kivbench::JackServer;
using kivbench::Show;
using kivbench::Steady;

constexpr int kFileRate = 44100;
constexpr int kFileSeconds = 12;
constexpr double kMeasureSeconds = 8;

// The times of a timer's calls, kept in memory made beforehand (the calls
// run on the timer thread under the service lock).
class CallLog {
public:
    explicit CallLog(int periodMs, size_t capacity = 4096) : at_(capacity) {
        timer_ = std::make_unique<CEffectTimer>(-1, periodMs, &CallLog::Called, this);
        timer_->SetState(CEffectTimer::TIMER_RUNNING);
    }
    // Stops the calls; what was logged stays.
    void Stop() { timer_.reset(); }
    std::vector<Steady::time_point> Times() const {
        return {at_.begin(), at_.begin() + std::ptrdiff_t(count_.load(std::memory_order_acquire))};
    }
    size_t Count() const { return count_.load(std::memory_order_acquire); }

private:
    static void Called(int, int, void* self) {
        auto* log = static_cast<CallLog*>(self);
        const size_t i = log->count_.load(std::memory_order_relaxed);
        if (i >= log->at_.size()) return;
        log->at_[i] = Steady::now();
        log->count_.store(i + 1, std::memory_order_release);
    }

    std::vector<Steady::time_point> at_;
    std::atomic<size_t> count_{0};
    std::unique_ptr<CEffectTimer> timer_;
};

// Milliseconds late of each call, against deadlines `periodMs` apart.
std::vector<double> Lateness(const std::vector<Steady::time_point>& at, int periodMs) {
    std::vector<double> offset;
    for (size_t j = 0; j < at.size(); ++j)
        offset.push_back(std::chrono::duration<double, std::milli>(at[j] - at[0]).count() -
                         double(j) * periodMs);
    const double best = offset.empty() ? 0 : *std::min_element(offset.begin(), offset.end());
    for (double& o : offset) o -= best;
    return offset;
}

// For each call of `last`, the time since the call of `first` on the same
// tick (the latest before it): what the tick's walk took up to `last`.
std::vector<double> WalkTimes(const std::vector<Steady::time_point>& first,
                              const std::vector<Steady::time_point>& last) {
    std::vector<double> walk;
    size_t f = 0;
    for (const auto& t : last) {
        while (f + 1 < first.size() && first[f + 1] <= t) ++f;
        if (!first.empty() && first[f] <= t)
            walk.push_back(std::chrono::duration<double, std::milli>(t - first[f]).count());
    }
    return walk;
}

void EffectTimerLateness(benchmark::State& state) {
    const int cues = int(state.range(0));
    JackServer server(256);
    if (!server.Running()) {
        state.SkipWithError("no JACK server answers (JACK_DEFAULT_SERVER): skipped");
        return;
    }
    std::unique_ptr<kivbench::WaveFiles> files;
    if (cues > 0) {
        files = std::make_unique<kivbench::WaveFiles>(
            cues, kFileRate, kFileSeconds, [](int file, uint32_t frame, int channel) {
                const int v = int((frame * uint32_t(3 + file)) % 400) - 200;
                return int16_t(channel == 0 ? v : -v);
            });
        if (!files->Ok()) {
            state.SkipWithError("the wave files could not be written");
            return;
        }
    }
    JackOutput output(server);
    Show show(JackOutput::Entry(), JackOutput::Opener(), int(server.Rate()));
    if (!show.Output()) {
        state.SkipWithError("the JACK output did not open");
        return;
    }
    const int period = GetEffectTimerPeriod();
    const size_t capacity = size_t(kMeasureSeconds * 1000 / period) + 1000;
    auto first = std::make_unique<CallLog>(1, capacity);
    auto exact = std::make_unique<CallLog>(period, capacity);
    std::vector<CDSWaveEffect*> waves;
    for (int i = 0; i < cues; ++i) waves.push_back(show.AddWave(files->Path(i)));
    const auto cueAt = Steady::now();
    if (std::count(waves.begin(), waves.end(), nullptr) || !show.CueAndWaitReady(waves)) {
        state.SkipWithError("the cues were not made or did not become ready");
        return;
    }
    const auto playAt = Steady::now();
    for (CDSWaveEffect* w : waves) show.list->Play(show.Row(w), PLAY_MANUAL);
    const auto playedAt = Steady::now();
    auto last = std::make_unique<CallLog>(1, capacity);
    show.PumpFor(std::chrono::milliseconds(500));

    Steady::time_point streaming;
    for (auto _ : state) {
        streaming = Steady::now();
        show.PumpFor(std::chrono::milliseconds(int(kMeasureSeconds * 1000)));
        last->Stop();
        first->Stop();
        exact->Stop();
        state.SetIterationTime(kMeasureSeconds);
    }
    // The first timer's ticks split at the start of the steady streaming:
    // before it the cues were cued, installed and started.
    const std::vector<Steady::time_point> firstTimes = first->Times();
    const std::vector<double> firstLate = Lateness(firstTimes, period);
    std::vector<double> setup, early;
    for (size_t j = 0; j < firstTimes.size(); ++j)
        (firstTimes[j] < streaming ? setup : early).push_back(firstLate[j]);
    std::vector<double> late;
    const std::vector<Steady::time_point> lastTimes = last->Times();
    const std::vector<double> lastLate = Lateness(lastTimes, period);
    for (size_t j = 0; j < lastTimes.size(); ++j)
        if (lastTimes[j] >= streaming) late.push_back(lastLate[j]);
    std::vector<double> walk;
    {
        std::vector<Steady::time_point> from, to;
        for (const auto& t : firstTimes)
            if (t >= streaming) from.push_back(t);
        for (const auto& t : lastTimes)
            if (t >= streaming) to.push_back(t);
        walk = WalkTimes(from, to);
    }
    const int lateRounds = kivbench::LateRounds(waves);
    auto max = [](const std::vector<double>& v) {
        return v.empty() ? 0.0 : *std::max_element(v.begin(), v.end());
    };
    auto line = [&](const char* what, const std::vector<double>& v) {
        std::printf("  %s: p50 %.3f ms, p99 %.3f ms, max %.3f ms (%zu ticks)\n", what,
                    kivbench::Percentile(v, 50), kivbench::Percentile(v, 99), max(v), v.size());
    };
    std::printf("\nEffect timer ticks (every %d ms) with %d wave cues streaming on JACK:\n", period,
                cues);
    line("lateness of the tick's first timer", early);
    line("lateness of its last timer, after the cues' refills", late);
    line("the walk from the first timer to the last", walk);
    std::printf(
        "  goal: p99 under 1 ms: %s; a timer of period %d ms was called %zu times in %zu ticks; "
        "late refill rounds %d\n",
        std::max(kivbench::Percentile(early, 99), kivbench::Percentile(late, 99)) < 1.0 ? "met"
                                                                                        : "NOT met",
        period, exact->Count(), first->Count(), lateRounds);
    if (cues > 0) {
        line("before that, while the cues were cued and started", setup);
        // Where the latest of those ticks fell: cueing (the readers, then the
        // ready timers install each ringful) or the GOs.
        const auto worst = std::max_element(setup.begin(), setup.end()) - setup.begin();
        auto ms = [&](Steady::time_point t) {
            return std::chrono::duration<double, std::milli>(t - cueAt).count();
        };
        const double due = ms(firstTimes[size_t(worst)]) - setup[size_t(worst)];
        std::printf(
            "  (ms from the first Cue: the cues were ready at %.1f, the %d GOs ran from %.1f to "
            "%.1f; the latest tick was due at %.1f and ran at %.1f)\n",
            ms(playAt), cues, ms(playAt), ms(playedAt), due, ms(firstTimes[size_t(worst)]));
    }
    std::printf("\n");
    std::fflush(stdout);
    state.counters["cues"] = cues;
    state.counters["first_p99_ms"] = kivbench::Percentile(early, 99);
    state.counters["last_p50_ms"] = kivbench::Percentile(late, 50);
    state.counters["last_p99_ms"] = kivbench::Percentile(late, 99);
    state.counters["last_max_ms"] = max(late);
    state.counters["walk_max_ms"] = max(walk);
    state.counters["setup_max_ms"] = max(setup);
}
BENCHMARK(EffectTimerLateness)
    ->ArgName("cues")
    ->Arg(0)
    ->Arg(64)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
