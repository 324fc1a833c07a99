// MIDI trigger to first sample: a note-on that a JACK client of our own
// writes into the engine's JACK MIDI input, at the start of a period, to the
// first sound of the wave cue whose MIDI trigger that note fires. The cue is
// cued and ready before each note, so the figure is the trigger's own path:
// the input's callback, the engine's dispatch through the message loop
// (pumped on the benchmark's thread as the program's loop is) and the GO.
//
// On the JACK dummy server at 48 kHz and 256 frames (JACK_DEFAULT_SERVER
// when it runs at that period, otherwise a private one started here). The
// note's time is the server's clock when the sending client's period began;
// the sound's is that of the period in which a listening client saw it plus
// the frame's place in it. Printed: median and p95 over 41 notes against the
// goal of one period plus 1 ms. The output itself adds its playback latency
// on top.
#include <dlfcn.h>
#include <jack/midiport.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "WaveShow.h"
#include "engine/devices/MidiPortList.h"
#include "platform/midi/JackMidi.h"

namespace {

using kivbench::FirstSound;
using kivbench::Jack;
using kivbench::JackOutput;
using kivbench::JackServer;
using kivbench::JackWatcher;
using kivbench::Show;
using kivbench::Steady;

constexpr int kTrials = 41;
constexpr std::uint8_t kNote = 60;

// The JACK MIDI calls the shared lookup leaves out.
struct JackMidiCalls {
    void (*clear_buffer)(void*) = nullptr;
    int (*event_write)(void*, jack_nframes_t, const jack_midi_data_t*, size_t) = nullptr;

    static const JackMidiCalls* Get() {
        static const JackMidiCalls* calls = []() -> const JackMidiCalls* {
            void* lib = ::dlopen("libjack.so.0", RTLD_NOW | RTLD_LOCAL);
            if (!lib) return nullptr;
            static JackMidiCalls c;
            c.clear_buffer =
                reinterpret_cast<decltype(c.clear_buffer)>(::dlsym(lib, "jack_midi_clear_buffer"));
            c.event_write =
                reinterpret_cast<decltype(c.event_write)>(::dlsym(lib, "jack_midi_event_write"));
            return c.clear_buffer && c.event_write ? &c : nullptr;
        }();
        return calls;
    }
};

// A client with one MIDI output that writes a note-on at frame 0 of the
// period after Send(), stamped with the server's clock at that period.
class NoteSender {
public:
    explicit NoteSender(const std::string& server) : J(Jack::Get()), M(JackMidiCalls::Get()) {
        if (!J || !M) return;
        jack_status_t status{};
        const std::string name = "kivbench-keys-" + std::to_string(::getpid());
        client_ = J->client_open(name.c_str(), jack_options_t(JackNoStartServer | JackServerName),
                                 &status, server.c_str());
        if (!client_) return;
        port_ = J->port_register(client_, "out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
        J->set_process_callback(client_, &NoteSender::Process, this);
        if (!port_ || J->activate(client_) != 0) {
            J->client_close(client_);
            client_ = nullptr;
        }
    }
    ~NoteSender() {
        if (client_) J->client_close(client_);
    }
    NoteSender(const NoteSender&) = delete;
    NoteSender& operator=(const NoteSender&) = delete;

    bool Open() const { return client_ != nullptr; }
    bool Connect(const std::string& input) {
        return J->connect(client_, J->port_name(port_), input.c_str()) == 0;
    }
    void Send() {
        sentAt_.store(0);
        pending_.store(true);
    }
    // The server's time of the note's period; 0 until it went out.
    jack_time_t SentAt() const { return sentAt_.load(); }

private:
    static int Process(jack_nframes_t n, void* self) {
        auto* s = static_cast<NoteSender*>(self);
        void* buffer = s->J->port_get_buffer(s->port_, n);
        s->M->clear_buffer(buffer);
        if (s->pending_.exchange(false)) {
            const jack_midi_data_t note[] = {0x90, kNote, 100};
            const jack_time_t now = s->J->get_time();
            if (s->M->event_write(buffer, 0, note, sizeof note) == 0) s->sentAt_.store(now);
        }
        return 0;
    }

    const Jack* J;
    const JackMidiCalls* M;
    jack_client_t* client_ = nullptr;
    jack_port_t* port_ = nullptr;
    std::atomic<bool> pending_{false};
    std::atomic<jack_time_t> sentAt_{0};
};

void MidiNoteToFirstSampleJack(benchmark::State& state) {
    JackServer server(256);
    if (!server.Running()) {
        state.SkipWithError("no JACK server answers (JACK_DEFAULT_SERVER): skipped");
        return;
    }
    JackOutput output(server);  // the MIDI ports below go to the same server
    kivbench::Folder folder;
    const std::string path = folder.Path() + "/tone.wav";
    const bool written =
        kivbench::WriteWave(path, int(server.Rate()), server.Rate(), [](uint32_t i, int channel) {
            const int16_t v = int16_t(4000 + int(i % 100));
            return channel == 0 ? v : int16_t(-v);
        });
    Show show(JackOutput::Entry(), JackOutput::Opener(), int(server.Rate()));
    CEffectEngine* engine = GetEffectEngine();
    plat::midi::MidiSettings settings;
    settings.jack = true;
    settings.jackOutputs = 0;
    settings.jackClientName = "kivbench-midi-" + std::to_string(::getpid());
    auto ports = std::make_shared<plat::midi::MidiPorts>(settings);
    auto inputs = std::make_unique<CMidiInList>(engine, ports);
    CMidiInList* list = inputs.get();
    engine->SetInputDeviceList(std::move(inputs));
    if (!written || list->GetCount() != 1 || !list->GetDevice(0)->GetInput()->IsOpen()) {
        state.SkipWithError("the wave file or the engine's JACK MIDI input was not made");
        return;
    }
    engine->SetMidiInput(list->GetDisplayName(0));
    const std::string input =
        static_cast<plat::midi::JackInput*>(ports->GetInput(0))->JackPortName();

    CDSWaveEffect* wave = show.AddWave(path);
    if (wave) {
        wave->m_bHotMidi = 1;
        wave->m_hotMidi.m_nStatus = 0x90;
        wave->m_hotMidi.m_nData1 = kNote;
        wave->m_hotMidi.m_nAction = ACTION_PLAY_EFFECT;
        wave->ReloadTriggers();
    }
    FirstSound sound;
    JackWatcher ear(server.Name(), &FirstSound::Period, &sound);
    sound.usPerFrame = 1e6 / ear.Rate();
    NoteSender keys(server.Name());
    if (!wave || !show.Output() || !ear.Open() || !ear.Connect(output.Port(0)) || !keys.Open() ||
        !keys.Connect(input)) {
        state.SkipWithError("the JACK output, the cue or a client of ours did not open");
        return;
    }

    std::vector<double> ms;
    const uint64_t xrunsBefore = ear.Xruns();
    for (auto _ : state) {
        show.list->Panic();
        plat::MessageLoop::Pump();
        if (show.list->Cue(show.Row(wave)) != 1 ||
            !show.WaitReady({wave}, std::chrono::seconds(2))) {
            state.SkipWithError("the cue did not cue");
            return;
        }
        show.PumpUntil([&] { return sound.quietPeriods.load() >= 2; }, std::chrono::seconds(2));
        sound.heard.store(0);
        sound.armed.store(true);
        keys.Send();
        if (!show.PumpUntil([&] { return sound.heard.load() != 0; }, std::chrono::seconds(2)) ||
            !keys.SentAt()) {
            state.SkipWithError("the note's cue was not heard");
            return;
        }
        const jack_time_t sent = keys.SentAt(), heard = sound.heard.load();
        const double seconds = double(heard > sent ? heard - sent : 0) * 1e-6;
        state.SetIterationTime(seconds);
        ms.push_back(1000 * seconds);
    }
    show.list->Panic();
    plat::MessageLoop::Pump();

    const double goal = server.PeriodMs() + 1.0;
    const double median = kivbench::Percentile(ms, 50), p95 = kivbench::Percentile(ms, 95);
    const double worst = kivbench::Percentile(ms, 100);
    const uint64_t xruns = ear.Xruns() - xrunsBefore;
    std::printf(
        "\nMIDI note into the engine's JACK MIDI input to the first sample of the cue it "
        "triggers (JACK dummy, %u Hz, %u frames = %.2f ms a period), %zu notes:\n"
        "  median %.2f ms, p95 %.2f ms, worst %.2f ms; goal %.2f ms: %s; %llu xruns\n"
        "  the output's own playback latency adds %.2f ms\n\n",
        server.Rate(), server.Period(), server.PeriodMs(), ms.size(), median, p95, worst, goal,
        p95 <= goal ? "met" : (median <= goal ? "met by the median only" : "NOT met"),
        (unsigned long long)xruns, 1000.0 * ear.PlaybackLatency(output.Port(0)) / server.Rate());
    std::fflush(stdout);
    state.counters["period_ms"] = server.PeriodMs();
    state.counters["goal_ms"] = goal;
    state.counters["median_ms"] = median;
    state.counters["p95_ms"] = p95;
    state.counters["worst_ms"] = worst;
    state.counters["xruns"] = double(xruns);
}
BENCHMARK(MidiNoteToFirstSampleJack)
    ->UseManualTime()
    ->Iterations(kTrials)
    ->Unit(benchmark::kMillisecond);

}  // namespace
