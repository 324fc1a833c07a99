// Cues started together, heard together: the first and the last onset of N
// wave cues (8, 64, 256) that one GO starts through zero-second waits, and
// that one MIDI note starts through N MIDI triggers. No cue is cued
// beforehand, as in the program: the GO and the triggers cue them.
//
// Every cue plays the same file, a constant of 100 (16-bit) on both
// channels, at full level on one JACK output, so the output carries 100 x
// the cues sounding. A JACK client of our own watches that output and
// notes the server's time of the first frame with one cue in it and of the
// first frame with all N. The GO's time is the server's clock when the
// benchmark's thread called it; the note's is the server's clock of the
// period the sending client wrote it in.
//
// On the JACK dummy server at 48 kHz and 256 frames. Printed per N: the
// first onset after the GO or note, the last onset, and the spread between
// them (median over the trials) against the goal of one period.
#include "MidiShow.h"

namespace {

using kivbench::Percentile;

constexpr int kTrials = 5;
constexpr int16_t kLevel = 100;
constexpr std::uint8_t kNote = 64;

// The first frame with at least one cue in it and the first with all.
struct Onsets {
    std::atomic<bool> armed{false};
    std::atomic<jack_time_t> first{0};
    std::atomic<jack_time_t> last{0};
    std::atomic<int> quietPeriods{0};
    float one = 0, all = 0;
    double usPerFrame = 1;

    static void Period(void* user, const float* in, jack_nframes_t n, jack_time_t now) {
        auto* s = static_cast<Onsets*>(user);
        bool silent = true;
        for (jack_nframes_t i = 0; i < n; ++i) {
            if (in[i] != 0.0f) silent = false;
            if (!s->armed.load()) continue;
            const jack_time_t at = now + jack_time_t(double(i) * s->usPerFrame);
            if (s->first.load() == 0 && in[i] >= s->one) s->first.store(at);
            if (s->last.load() == 0 && in[i] >= s->all) {
                s->last.store(at);
                s->armed.store(false);
            }
        }
        s->quietPeriods.store(silent ? s->quietPeriods.load() + 1 : 0);
    }
};

struct Figures {
    std::vector<double> first, last, spread;
};

void Print(const char* what, int cues, double periodMs, const Figures& f, uint64_t xruns) {
    const double spread = Percentile(f.spread, 50);
    std::printf(
        "\n%s, %d cues, %zu trials (JACK dummy, 48 kHz, %.2f ms a period):\n"
        "  first onset %.2f ms, last onset %.2f ms, spread %.2f ms (worst %.2f ms); "
        "goal: all within one period (%.2f ms): %s; %llu xruns\n\n",
        what, cues, f.spread.size(), periodMs, Percentile(f.first, 50), Percentile(f.last, 50),
        spread, Percentile(f.spread, 100), periodMs, spread <= periodMs ? "met" : "NOT met",
        (unsigned long long)xruns);
    std::fflush(stdout);
}

// The whole measurement; `start` makes the N cues start and returns the
// server's time it counts from (0 when it failed).
template <class Arm, class Start>
void Measure(benchmark::State& state, const char* what, Arm arm, Start start) {
    const int cues = int(state.range(0));
    kivbench::JackServer server(256);
    if (!server.Running()) {
        state.SkipWithError("no JACK server answers (JACK_DEFAULT_SERVER): skipped");
        return;
    }
    kivbench::JackOutput output(server);
    kivbench::Folder folder;
    const std::string path = folder.Path() + "/level.wav";
    if (!kivbench::WriteWave(path, int(server.Rate()), server.Rate() * 2,
                             [](uint32_t, int) { return kLevel; })) {
        state.SkipWithError("the wave file was not written");
        return;
    }
    kivbench::Show show(kivbench::JackOutput::Entry(), kivbench::JackOutput::Opener(),
                        int(server.Rate()));
    kivbench::GoDocument document;
    document.Create("MessageWnd", nullptr, 0);
    delete show.list;
    show.list = new CEffectList(&document, CEffectList::LIST_CUES);
    struct ListGone {
        kivbench::Show& show;
        ~ListGone() {
            if (show.list) show.list->Panic();
            plat::MessageLoop::Pump();
            delete show.list;
            show.list = nullptr;
        }
    } listGone{show};

    Onsets onsets;
    onsets.one = 0.5f * kLevel / 32768.0f;
    onsets.all = (float(cues) - 0.5f) * kLevel / 32768.0f;
    kivbench::JackWatcher ear(server.Name(), &Onsets::Period, &onsets);
    onsets.usPerFrame = 1e6 / ear.Rate();
    if (!show.Output() || !ear.Open() || !ear.Connect(output.Port(0))) {
        state.SkipWithError("the JACK output or a client of ours did not open");
        return;
    }
    if (!arm(server, show, path, cues)) {
        state.SkipWithError("the cues or the MIDI input were not made");
        return;
    }

    Figures figures;
    const uint64_t xrunsBefore = ear.Xruns();
    for (auto _ : state) {
        show.list->Panic();
        plat::MessageLoop::Pump();
        CWaveReader::Instance().WaitIdle();
        show.PumpUntil([&] { return onsets.quietPeriods.load() >= 2; }, std::chrono::seconds(2));
        onsets.first.store(0);
        onsets.last.store(0);
        onsets.armed.store(true);
        const jack_time_t from = start(ear, show);
        if (!from || !show.PumpUntil([&] { return onsets.last.load() != 0; },
                                     std::chrono::seconds(20))) {
            state.SkipWithError("not every cue was heard");
            return;
        }
        const double first = double(onsets.first.load() - std::min(from, onsets.first.load()));
        const double last = double(onsets.last.load() - std::min(from, onsets.last.load()));
        figures.first.push_back(first / 1000);
        figures.last.push_back(last / 1000);
        figures.spread.push_back((last - first) / 1000);
        state.SetIterationTime(last * 1e-6);
    }
    show.list->Panic();
    plat::MessageLoop::Pump();
    Print(what, cues, server.PeriodMs(), figures, ear.Xruns() - xrunsBefore);
    state.counters["first_ms"] = Percentile(figures.first, 50);
    state.counters["last_ms"] = Percentile(figures.last, 50);
    state.counters["spread_ms"] = Percentile(figures.spread, 50);
    state.counters["period_ms"] = server.PeriodMs();
}

// Rows: wave, wait 0, wave, wait 0, ... wave; one GO on the first row.
void ZeroWaitChainJack(benchmark::State& state) {
    Measure(
        state, "One GO starting a chain through zero-second waits",
        [](kivbench::JackServer&, kivbench::Show& show, const std::string& path, int cues) {
            for (int k = 0; k < cues; ++k) {
                if (k > 0 && !show.AddWait(0)) return false;
                if (!show.AddWave(path)) return false;
            }
            return true;
        },
        [](kivbench::JackWatcher& ear, kivbench::Show& show) -> jack_time_t {
            const jack_time_t now = ear.Now();
            show.list->Cue(0);
            return show.list->Play(0, PLAY_MANUAL) == 1 ? now : 0;
        });
}

// N wave rows, each with the same note as its MIDI trigger.
void OneNoteTriggersJack(benchmark::State& state) {
    std::shared_ptr<plat::midi::MidiPorts> ports;
    std::unique_ptr<kivbench::MidiSender> keys;
    Measure(
        state, "One MIDI note triggering that many cues",
        [&](kivbench::JackServer& server, kivbench::Show& show, const std::string& path,
            int cues) {
            CEffectEngine* engine = GetEffectEngine();
            plat::midi::MidiSettings settings;
            settings.jack = true;
            settings.jackOutputs = 0;
            settings.jackClientName = "kivbench-notes-" + std::to_string(::getpid());
            ports = std::make_shared<plat::midi::MidiPorts>(settings);
            auto inputs = std::make_unique<CMidiInList>(engine, ports);
            CMidiInList* list = inputs.get();
            engine->SetInputDeviceList(std::move(inputs));
            if (list->GetCount() != 1 || !list->GetDevice(0)->GetInput()->IsOpen()) return false;
            engine->SetMidiInput(list->GetDisplayName(0));
            for (int k = 0; k < cues; ++k) {
                CDSWaveEffect* wave = show.AddWave(path);
                if (!wave) return false;
                wave->m_bHotMidi = 1;
                wave->m_hotMidi.m_nStatus = 0x90;
                wave->m_hotMidi.m_nData1 = kNote;
                wave->m_hotMidi.m_nAction = ACTION_PLAY_EFFECT;
                wave->ReloadTriggers();
            }
            keys = std::make_unique<kivbench::MidiSender>(server.Name());
            return keys->Open() &&
                   keys->ConnectTo(
                       static_cast<plat::midi::JackInput*>(ports->GetInput(0))->JackPortName());
        },
        [&](kivbench::JackWatcher&, kivbench::Show& show) -> jack_time_t {
            keys->Send({0x90, kNote, 100});
            show.PumpUntil([&] { return keys->SentAt() != 0; }, std::chrono::seconds(2));
            return keys->SentAt();
        });
    keys.reset();
}

BENCHMARK(ZeroWaitChainJack)
    ->Arg(8)
    ->Arg(64)
    ->Arg(256)
    ->UseManualTime()
    ->Iterations(kTrials)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(OneNoteTriggersJack)
    ->Arg(8)
    ->Arg(64)
    ->Arg(256)
    ->UseManualTime()
    ->Iterations(kTrials)
    ->Unit(benchmark::kMillisecond);

}  // namespace
