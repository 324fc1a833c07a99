#pragma once
// What the MIDI benchmarks share, on top of WaveShow.h: the JACK MIDI calls
// (looked up at run time like the rest of the client library), a client that
// plays a message into a port at the start of a period, a client that
// records what a port carries with each event's frame, and the whole
// measurement of a MIDI message into the engine's JACK MIDI input to the
// first sample of the wave cue it starts.
//
// Threads: the clients' period callbacks run on JACK's thread and touch only
// memory allocated beforehand and atomics; everything else runs on the
// benchmark's thread, the engine's user-interface thread.
#include <benchmark/benchmark.h>
#include <jack/midiport.h>

#include <array>
#include <functional>
#include <vector>

#include "WaveShow.h"
#include "engine/devices/MidiPortList.h"
#include "platform/midi/JackMidi.h"

namespace kivbench {

// The JACK MIDI calls Jack leaves out.
struct JackMidiCalls {
    void (*clear_buffer)(void*) = nullptr;
    int (*event_write)(void*, jack_nframes_t, const jack_midi_data_t*, size_t) = nullptr;
    uint32_t (*get_event_count)(void*) = nullptr;
    int (*event_get)(jack_midi_event_t*, void*, uint32_t) = nullptr;
    jack_nframes_t (*last_frame_time)(const jack_client_t*) = nullptr;
    jack_time_t (*frames_to_time)(const jack_client_t*, jack_nframes_t) = nullptr;

    // Null where the library is missing.
    static const JackMidiCalls* Get() {
        static const JackMidiCalls* calls = []() -> const JackMidiCalls* {
            void* lib = ::dlopen("libjack.so.0", RTLD_NOW | RTLD_LOCAL);
            if (!lib) return nullptr;
            static JackMidiCalls c;
            bool ok = true;
            auto bind = [&](auto& fn, const char* name) {
                fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(::dlsym(lib, name));
                ok = ok && fn;
            };
            bind(c.clear_buffer, "jack_midi_clear_buffer");
            bind(c.event_write, "jack_midi_event_write");
            bind(c.get_event_count, "jack_midi_get_event_count");
            bind(c.event_get, "jack_midi_event_get");
            bind(c.last_frame_time, "jack_last_frame_time");
            bind(c.frames_to_time, "jack_frames_to_time");
            return ok ? &c : nullptr;
        }();
        return calls;
    }
};

// A client of our own with one MIDI port, input or output, on `server`.
class MidiClient {
public:
    MidiClient(const std::string& server, const char* role, bool output,
               JackProcessCallback process)
        : J(Jack::Get()), M(JackMidiCalls::Get()) {
        if (!J || !M) return;
        jack_status_t status{};
        const std::string name = std::string("kivbench-") + role + "-" + std::to_string(::getpid());
        client_ = J->client_open(name.c_str(), jack_options_t(JackNoStartServer | JackServerName),
                                 &status, server.c_str());
        if (!client_) return;
        port_ = J->port_register(client_, output ? "out" : "in", JACK_DEFAULT_MIDI_TYPE,
                                 output ? JackPortIsOutput : JackPortIsInput, 0);
        J->set_process_callback(client_, process, this);
        if (!port_ || J->activate(client_) != 0) {
            J->client_close(client_);
            client_ = nullptr;
        }
    }
    ~MidiClient() {
        if (client_) J->client_close(client_);
    }
    MidiClient(const MidiClient&) = delete;
    MidiClient& operator=(const MidiClient&) = delete;

    bool Open() const { return client_ != nullptr; }
    // Our port to `other` (an output of ours) or `other` to our port (an input).
    bool ConnectTo(const std::string& other) {
        return J->connect(client_, J->port_name(port_), other.c_str()) == 0;
    }
    bool ConnectFrom(const std::string& other) {
        return J->connect(client_, other.c_str(), J->port_name(port_)) == 0;
    }
    jack_nframes_t Rate() const { return J->get_sample_rate(client_); }

protected:
    const Jack* J;
    const JackMidiCalls* M;
    jack_client_t* client_ = nullptr;
    jack_port_t* port_ = nullptr;
};

// Writes the message Send() was given at frame 0 of the period after it,
// stamped with the server's clock at that period.
class MidiSender : public MidiClient {
public:
    static constexpr size_t kMessageSize = 64;

    explicit MidiSender(const std::string& server)
        : MidiClient(server, "keys", true, &MidiSender::Process) {}
    ~MidiSender() {
        // The callback reads our members: the client goes first.
        if (client_) J->client_close(client_);
        client_ = nullptr;
    }

    // At most kMessageSize bytes; one message at a time.
    void Send(const std::vector<uint8_t>& message) {
        size_ = std::min(message.size(), kMessageSize);
        std::copy(message.begin(), message.begin() + long(size_), message_.begin());
        sentAt_.store(0);
        pending_.store(true);
    }
    // The server's time of the message's period; 0 until it went out.
    jack_time_t SentAt() const { return sentAt_.load(); }

private:
    static int Process(jack_nframes_t n, void* self) {
        auto* s = static_cast<MidiSender*>(self);
        void* buffer = s->J->port_get_buffer(s->port_, n);
        s->M->clear_buffer(buffer);
        if (s->pending_.exchange(false)) {
            const jack_time_t now = s->J->get_time();
            if (s->M->event_write(buffer, 0, s->message_.data(), s->size_) == 0)
                s->sentAt_.store(now);
        }
        return 0;
    }

    std::array<jack_midi_data_t, kMessageSize> message_{};
    size_t size_ = 0;
    std::atomic<bool> pending_{false};
    std::atomic<jack_time_t> sentAt_{0};
};

// Records the first two bytes of every event its input carries, with the
// server's time of its frame (taken while that frame's period runs, so the
// server's clock estimate is the one that placed it), up to `capacity`
// events (allocated here, before the server calls).
class MidiRecorder : public MidiClient {
public:
    struct Event {
        jack_time_t time;
        uint8_t status;
        uint8_t data;
    };

    MidiRecorder(const std::string& server, size_t capacity)
        : MidiClient(server, "recorder", false, &MidiRecorder::Process), events_(capacity) {}
    ~MidiRecorder() {
        if (client_) J->client_close(client_);
        client_ = nullptr;
    }

    size_t Count() const { return count_.load(); }
    // The first Count() events are complete.
    const std::vector<Event>& Events() const { return events_; }

private:
    static int Process(jack_nframes_t n, void* self) {
        auto* r = static_cast<MidiRecorder*>(self);
        void* buffer = r->J->port_get_buffer(r->port_, n);
        const jack_nframes_t start = r->M->last_frame_time(r->client_);
        size_t at = r->count_.load();
        const uint32_t count = r->M->get_event_count(buffer);
        for (uint32_t i = 0; i < count && at < r->events_.size(); ++i) {
            jack_midi_event_t e;
            if (r->M->event_get(&e, buffer, i) != 0 || e.size == 0) continue;
            r->events_[at++] = {r->M->frames_to_time(r->client_, start + e.time), e.buffer[0],
                                e.size > 1 ? e.buffer[1] : uint8_t(0)};
        }
        r->count_.store(at);
        return 0;
    }

    std::vector<Event> events_;
    std::atomic<size_t> count_{0};
};

// The engine's end of a MIDI-to-sound measurement, handed to `arm` before
// the trials: its engine, the display name of its JACK MIDI input and the
// cue the message must start, on a cue list whose owner acts on the list
// messages as the program's document does (select a row, GO the selected).
struct MidiCue {
    CEffectEngine* engine;
    std::string input;
    CEffectList* list;
    CDSWaveEffect* wave;
};

// Stands in for the show's document: a GO cues and plays the selected row,
// as the document's GO does.
class GoDocument : public plat::Window {
public:
    plat::LRESULT OnMessage(plat::UINT msg, plat::WPARAM wParam, plat::LPARAM lParam) override {
        auto* list = reinterpret_cast<CEffectList*>(lParam);
        if (msg == WM_LIST_SELECT) selected_ = int(wParam);
        if (msg == WM_LIST_GO && list) {
            list->Cue(selected_);
            list->Play(selected_, PLAY_MANUAL);
        }
        return plat::Window::OnMessage(msg, wParam, lParam);
    }

private:
    int selected_ = 0;
};

// `trials` times: the cue is idle, not cued, the output silent; `message`
// goes into the engine's JACK MIDI input at the start of a period; the time
// from that period to the first sound of the cue on the engine's JACK output
// is one figure. The message loop is pumped on this thread, as the
// program's is. Prints median, p95 and worst against the goal of one period
// plus 1 ms; skips with a reason where something is missing.
inline void MidiToFirstSound(benchmark::State& state, const char* what,
                             const std::vector<uint8_t>& message,
                             const std::function<void(MidiCue&)>& arm) {
    JackServer server(256);
    if (!server.Running()) {
        state.SkipWithError("no JACK server answers (JACK_DEFAULT_SERVER): skipped");
        return;
    }
    JackOutput output(server);  // the MIDI ports below go to the same server
    Folder folder;
    const std::string path = folder.Path() + "/tone.wav";
    const bool written =
        WriteWave(path, int(server.Rate()), server.Rate(), [](uint32_t i, int channel) {
            const int16_t v = int16_t(4000 + int(i % 100));
            return channel == 0 ? v : int16_t(-v);
        });
    Show show(JackOutput::Entry(), JackOutput::Opener(), int(server.Rate()));
    // The list the show made has an owner that drops list messages: this one acts on them.
    GoDocument document;
    document.Create("MessageWnd", nullptr, 0);
    delete show.list;
    show.list = new CEffectList(&document, CEffectList::LIST_CUES);
    // The list goes before its owner.
    struct ListGone {
        Show& show;
        ~ListGone() {
            if (show.list) show.list->Panic();
            plat::MessageLoop::Pump();
            delete show.list;
            show.list = nullptr;
        }
    } listGone{show};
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
    const std::string input =
        static_cast<plat::midi::JackInput*>(ports->GetInput(0))->JackPortName();

    CDSWaveEffect* wave = show.AddWave(path);
    if (wave) {
        MidiCue cue{engine, list->GetDisplayName(0), show.list, wave};
        arm(cue);
    }
    FirstSound sound;
    JackWatcher ear(server.Name(), &FirstSound::Period, &sound);
    sound.usPerFrame = 1e6 / ear.Rate();
    MidiSender keys(server.Name());
    if (!wave || !show.Output() || !ear.Open() || !ear.Connect(output.Port(0)) || !keys.Open() ||
        !keys.ConnectTo(input)) {
        state.SkipWithError("the JACK output, the cue or a client of ours did not open");
        return;
    }

    std::vector<double> ms;
    const uint64_t xrunsBefore = ear.Xruns();
    for (auto _ : state) {
        // Not cued beforehand: the trigger cues the cue, as in a show whose
        // cues wait for their notes, and it sounds once its first ringful is read.
        show.list->Panic();
        plat::MessageLoop::Pump();
        CWaveReader::Instance().WaitIdle();
        show.PumpUntil([&] { return sound.quietPeriods.load() >= 2; }, std::chrono::seconds(2));
        sound.heard.store(0);
        sound.armed.store(true);
        keys.Send(message);
        if (!show.PumpUntil([&] { return sound.heard.load() != 0; }, std::chrono::seconds(2)) ||
            !keys.SentAt()) {
            state.SkipWithError("the message's cue was not heard");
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
    const double median = Percentile(ms, 50), p95 = Percentile(ms, 95);
    const double worst = Percentile(ms, 100);
    const uint64_t xruns = ear.Xruns() - xrunsBefore;
    std::printf(
        "\n%s (JACK dummy, %u Hz, %u frames = %.2f ms a period), %zu trials:\n"
        "  median %.2f ms, p95 %.2f ms, worst %.2f ms; goal %.2f ms: %s; %llu xruns\n"
        "  the output's own playback latency adds %.2f ms\n\n",
        what, server.Rate(), server.Period(), server.PeriodMs(), ms.size(), median, p95, worst,
        goal, p95 <= goal ? "met" : (median <= goal ? "met by the median only" : "NOT met"),
        (unsigned long long)xruns, 1000.0 * ear.PlaybackLatency(output.Port(0)) / server.Rate());
    std::fflush(stdout);
    state.counters["period_ms"] = server.PeriodMs();
    state.counters["goal_ms"] = goal;
    state.counters["median_ms"] = median;
    state.counters["p95_ms"] = p95;
    state.counters["worst_ms"] = worst;
    state.counters["xruns"] = double(xruns);
}

}  // namespace kivbench
