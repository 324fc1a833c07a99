// The engine's MIDI input path through the private JACK dummy server: a raw
// JACK client plays a keyboard and a show controller into the engine's JACK
// MIDI input, and another one listens to the engine's JACK sound output. A
// note fires a cue's MIDI trigger and a show-control GO with a cue number
// GOes that cue; each cue is told apart by its level in what the server
// carries. Real time, so every wait is bounded. Skipped where no such
// server answers.
#include <gtest/gtest.h>
#include <jack/jack.h>
#include <jack/midiport.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/devices/DSWaveEffect.h"
#include "engine/devices/MidiPortList.h"
#include "engine/devices/MscReceiver.h"
#include "platform/core/MessageBox.h"
#include "platform/midi/JackMidi.h"
#include "tests/devices/WaveCueFixture.h"
#include "tests/jack/JackEngineFixture.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// One client with a MIDI output that sends what Send() hands it at the
// start of its next period, and an audio input that records the first
// non-zero sample it sees after Listen().
class Client {
public:
    explicit Client(const std::string& name) {
        jack_status_t status{};
        client_ = jack_client_open(name.c_str(), JackNoStartServer, &status);
        if (!client_) return;
        out_ = jack_port_register(client_, "out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
        in_ = jack_port_register(client_, "in", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
        jack_set_process_callback(client_, &Client::Process, this);
        jack_set_xrun_callback(client_, &Client::Xrun, this);
        if (!out_ || !in_ || jack_activate(client_) != 0) {
            jack_client_close(client_);
            client_ = nullptr;
        }
    }
    ~Client() {
        if (client_) jack_client_close(client_);
    }

    bool IsOpen() const { return client_ != nullptr; }
    bool Connect(const std::string& midiInput, const std::string& audioOutput) {
        return jack_connect(client_, jack_port_name(out_), midiInput.c_str()) == 0 &&
               jack_connect(client_, audioOutput.c_str(), jack_port_name(in_)) == 0;
    }
    // At most kMessageSize bytes; one message at a time.
    void Send(const Bytes& message) {
        std::copy(message.begin(), message.end(), message_.begin());
        size_ = message.size();
        pending_.store(true);
    }
    bool Sent() const { return !pending_.load(); }
    void Listen() {
        heard_.store(0);
        listening_.store(true);
    }
    // The first non-zero sample since Listen(), scaled to 16 bits; 0 while none.
    int Heard() const { return heard_.load(); }
    // In the server's frame time: the start of the period the last message
    // went out in, and the frame of the sample Heard() took.
    jack_nframes_t SentFrame() const { return sentFrame_.load(); }
    jack_nframes_t HeardFrame() const { return heardFrame_.load(); }
    // Xruns the server reported since the client opened.
    int Xruns() const { return xruns_.load(); }
    // Periods of silence in a row on the audio input.
    int QuietPeriods() const { return quiet_.load(); }

    static constexpr std::size_t kMessageSize = 64;

private:
    static int Xrun(void* self) {
        static_cast<Client*>(self)->xruns_.fetch_add(1);
        return 0;
    }
    static int Process(jack_nframes_t n, void* self) {
        auto* c = static_cast<Client*>(self);
        void* midi = jack_port_get_buffer(c->out_, n);
        jack_midi_clear_buffer(midi);
        const jack_nframes_t start = jack_last_frame_time(c->client_);
        if (c->pending_.load()) {
            jack_midi_event_write(midi, 0, c->message_.data(), c->size_);
            c->sentFrame_.store(start);
            c->pending_.store(false);
        }
        const auto* in = static_cast<const float*>(jack_port_get_buffer(c->in_, n));
        const bool quiet = std::all_of(in, in + n, [](float v) { return v == 0.0f; });
        c->quiet_.store(quiet ? c->quiet_.load() + 1 : 0);
        if (c->listening_.load())
            for (jack_nframes_t i = 0; i < n; ++i)
                if (in[i] != 0.0f) {
                    c->heardFrame_.store(start + i);
                    c->heard_.store(int(in[i] * 32768.0f));
                    c->listening_.store(false);
                    break;
                }
        return 0;
    }

    jack_client_t* client_ = nullptr;
    jack_port_t* out_ = nullptr;
    jack_port_t* in_ = nullptr;
    std::array<jack_midi_data_t, kMessageSize> message_{};
    std::size_t size_ = 0;
    std::atomic<bool> pending_{false};
    std::atomic<bool> listening_{false};
    std::atomic<int> heard_{0};
    std::atomic<int> quiet_{0};
    std::atomic<jack_nframes_t> sentFrame_{0};
    std::atomic<jack_nframes_t> heardFrame_{0};
    std::atomic<int> xruns_{0};
};

// Processes that keep every core busy for as long as the object lives.
class CoreLoad {
public:
    CoreLoad() {
        const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
        for (unsigned i = 0; i < cores; ++i) {
            const pid_t pid = ::fork();
            if (pid == 0) {
                volatile unsigned long spin = 0;
                for (;;) spin = spin + 1;
            }
            if (pid > 0) pids_.push_back(pid);
        }
    }
    ~CoreLoad() {
        for (pid_t pid : pids_) ::kill(pid, SIGKILL);
        for (pid_t pid : pids_) ::waitpid(pid, nullptr, 0);
    }
    CoreLoad(const CoreLoad&) = delete;
    CoreLoad& operator=(const CoreLoad&) = delete;
    std::size_t Count() const { return pids_.size(); }

private:
    std::vector<pid_t> pids_;
};

// Stands in for the show's document: cues and plays the row a GO selected.
class Document : public plat::Window {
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

class MidiTriggerJackTest : public kivtest::jack::EngineFixture<Document> {
protected:
    void SetUp() override {
        if (!std::getenv("JACK_DEFAULT_SERVER")) GTEST_SKIP() << "no private JACK server";
        client_ = std::make_unique<Client>("kivmiditrigger-" + Tag());
        if (!client_->IsOpen()) GTEST_SKIP() << "no JACK server answers";
        ASSERT_NO_FATAL_FAILURE(StartEngine("kivmiditrigger", 48000));
        engine_->m_masterMixer.SetVolumeLeft(1, CChannelMixer::kFullLevel);
        engine_->m_masterMixer.SetVolumeRight(1, CChannelMixer::kFullLevel);

        plat::midi::MidiSettings settings;
        settings.jack = true;
        settings.jackOutputs = 0;
        settings.jackClientName = "kivtriggermidi-" + Tag();
        ports_ = std::make_shared<plat::midi::MidiPorts>(settings);
        auto inputs = std::make_unique<CMidiInList>(engine_.get(), ports_);
        ASSERT_EQ(inputs->GetCount(), 1);
        const std::string input = inputs->GetDisplayName(0);
        engine_->SetInputDeviceList(std::move(inputs));
        engine_->SetShowControlReceiver(std::make_unique<CMSCReceiver>(engine_.get()));
        // One port for both, as a single interface often is.
        engine_->SetMidiInput(input);
        engine_->SetMSCInput(input);

        list_ = new CEffectList(&doc_, CEffectList::LIST_CUES);
        keyed_ = AddWave(kKeyedLevel, "1.00");
        called_ = AddWave(kCalledLevel, "2.00");
        ASSERT_TRUE(keyed_ && called_);
        keyed_->m_bHotMidi = 1;
        keyed_->m_hotMidi.m_nStatus = 0x90;
        keyed_->m_hotMidi.m_nData1 = 60;
        keyed_->m_hotMidi.m_nAction = ACTION_PLAY_EFFECT;
        keyed_->ReloadTriggers();

        ASSERT_TRUE(client_->Connect(
            static_cast<plat::midi::JackInput*>(ports_->GetInput(0))->JackPortName(),
            audioClient_ + ":outport 0"));
    }

    void ReleaseDevices() override { ports_.reset(); }

    CDSWaveEffect* AddWave(std::int16_t level, const std::string& cueNumber) {
        const std::string path = folder_ + "/" + cueNumber + ".wav";
        // One second of the level on the left and its negative on the right.
        wavetest::WriteWave(
            path, wavetest::MakeWave(
                      48000, [level](size_t, int c) { return c ? -level : level; }, 2, 16, 48000));
        return InsertWave(path, cueNumber);
    }

    // A wave cue of `path` at full level on group 1, before the end row.
    CDSWaveEffect* InsertWave(const std::string& path, const std::string& cueNumber) {
        std::unique_ptr<CEffect> made = list_->CreateEffect(EFFECT_WAVE);
        auto* wave = dynamic_cast<CDSWaveEffect*>(made.get());
        if (!wave) return nullptr;
        wave->m_strFilePath = path;
        wave->m_strCueNumber = cueNumber;
        for (int g = 1; g <= CDSWaveEffect::kGroups; ++g) {
            wave->m_assignments.SetAssignFlag(g, g == 1 ? 1 : 0);
            wave->m_assignments.SetVolumeLeft(g, CChannelMixer::kFullLevel);
            wave->m_assignments.SetVolumeRight(g, CChannelMixer::kFullLevel);
        }
        list_->InsertEffect(list_->GetCount() - 1, std::move(made));
        return wave;
    }

    // Sends the message from the raw client and returns the first sample the
    // engine's output carries after it, from silence (0: silence throughout).
    int SoundAfter(const Bytes& message,
                   std::chrono::milliseconds limit = std::chrono::seconds(5)) {
        if (!PumpUntil([this] { return client_->QuietPeriods() >= 2; })) return -1;
        client_->Listen();
        client_->Send(message);
        PumpUntil([this] { return client_->Heard() != 0; }, limit);
        EXPECT_TRUE(client_->Sent());
        return client_->Heard();
    }

    static constexpr std::int16_t kKeyedLevel = 3000;
    static constexpr std::int16_t kCalledLevel = 9000;
    std::unique_ptr<Client> client_;
    std::shared_ptr<plat::midi::MidiPorts> ports_;
    CDSWaveEffect* keyed_ = nullptr;
    CDSWaveEffect* called_ = nullptr;
};

TEST_F(MidiTriggerJackTest, ANoteFiresItsCuesTriggerAndAShowControlGoGoesACueByNumber) {
    // A note that no trigger waits for, then the one the first cue waits for.
    EXPECT_EQ(SoundAfter({0x90, 61, 100}, std::chrono::milliseconds(200)), 0);
    EXPECT_NE(keyed_->GetState(), STATE_PLAYING);
    EXPECT_EQ(SoundAfter({0x90, 60, 100}), kKeyedLevel);
    EXPECT_EQ(keyed_->GetState(), STATE_PLAYING);
    EXPECT_NE(called_->GetState(), STATE_PLAYING);

    list_->Panic();
    ASSERT_TRUE(PumpUntil([this] { return keyed_->GetState() != STATE_PLAYING; }));
    // GO, cue "2", to all devices, all sound formats: F0 7F 7F 02 7F 01 '2' F7.
    EXPECT_EQ(SoundAfter({0xF0, 0x7F, 0x7F, 0x02, 0x7F, 0x01, '2', 0xF7}), kCalledLevel);
    EXPECT_EQ(called_->GetState(), STATE_PLAYING);
    EXPECT_NE(keyed_->GetState(), STATE_PLAYING);
}

// The trigger path under load: with a spinning process on every core, a
// thousand notes, each sent once the output is quiet again, each fire the
// trigger of a 10 ms cue at 44.1 kHz (played through the rate converter on
// the 48 kHz server), and every one is heard. The cue is most often still
// playing when the next note comes (its end is noticed a little after its
// sound ends), so most notes start it again and have its file read anew
// while the note is handled.
//
// A note not heard within 4 s is told apart by what the program says of it.
// A cue that failed (the error mark, a notice to the operator) is the
// program's loss, and fails at once. A note the program says nothing of, not
// heard while the server reported an xrun, was lost in a cycle the server
// did not run the program in (traced, such notes never reached the
// program's MIDI input; a late period can also swallow a sound this short):
// it is sent again, at most twice. One not heard with no xrun is lost.
// Latencies are in the server's frame time.
TEST_F(MidiTriggerJackTest, AThousandNotesUnderLoadAreEveryOneHeard) {
    constexpr int kNotes = 1000;
    constexpr std::int16_t kBurst = 5000;
    const std::string path = folder_ + "/burst.wav";
    wavetest::WriteWave(path, wavetest::MakeWave(
                                  441, [](size_t, int c) { return c ? -kBurst : kBurst; }, 2, 16,
                                  44100));
    CDSWaveEffect* burst = InsertWave(path, "");
    ASSERT_NE(burst, nullptr);
    burst->m_bHotMidi = 1;
    burst->m_hotMidi.m_nStatus = 0x90;
    burst->m_hotMidi.m_nData1 = 62;
    burst->m_hotMidi.m_nAction = ACTION_PLAY_EFFECT;
    burst->ReloadTriggers();

    std::mutex noticeLock;
    std::string notice;  // the first the operator was told; any thread may tell
    const plat::NoticeHandler previous = plat::SetNoticeHandler([&](const std::string& text) {
        std::lock_guard lock(noticeLock);
        if (notice.empty()) notice = text;
    });
    auto told = [&] {
        std::lock_guard lock(noticeLock);
        return notice;
    };
    struct RestoreNotices {
        plat::NoticeHandler handler;
        ~RestoreNotices() { plat::SetNoticeHandler(handler); }
    } restore{previous};

    CoreLoad load;
    ASSERT_GT(load.Count(), 0u);
    std::vector<std::uint32_t> latency;  // frames from the note's period to its first sample
    int lostInXruns = 0;
    for (int n = 0; n < kNotes; ++n) {
        bool heard = false;
        for (int attempt = 0; attempt < 3 && !heard; ++attempt) {
            ASSERT_TRUE(PumpUntil([this] { return client_->QuietPeriods() >= 1; }))
                << "the output never fell quiet before note " << n;
            const int xruns = client_->Xruns();
            client_->Listen();
            client_->Send({0x90, 62, 100});
            heard = PumpUntil([this] { return client_->Heard() != 0; }, std::chrono::seconds(4));
            // The program's own word on the note, whatever the server did.
            ASSERT_EQ(told(), "") << "note " << n << ": the operator was told";
            ASSERT_EQ(burst->m_bError.load(), 0) << "note " << n << ": the cue failed";
            if (!heard && client_->Xruns() == xruns) break;  // no xrun to blame: lost
            if (!heard) ++lostInXruns;
        }
        ASSERT_TRUE(heard) << "note " << n << " of " << kNotes
                           << " was not heard within 4 s, and the server reported no xrun";
        ASSERT_TRUE(client_->Sent());
        latency.push_back(std::uint32_t(client_->HeardFrame() - client_->SentFrame()));
    }
    std::sort(latency.begin(), latency.end());
    std::printf("%d notes under load on %zu cores: latency median %u, worst %u frames at "
                "48 kHz; %d lost in an xrun and sent again, none lost by the program\n",
                kNotes, load.Count(), latency[latency.size() / 2], latency.back(), lostInXruns);
}

}  // namespace
