// MIDI cues of a cue list on the private JACK dummy server: the engine's
// sound output and MIDI output are JACK ports, and a second client listens
// to both. A wave cue, an autofollow and a MIDI sequence cue play the wave,
// then the sequence with every note at its time in the file; a MIDI command
// cue and a show-control cue reach the line byte for byte. Real time, so
// every wait is bounded. Skipped where no such server answers.
#include <gtest/gtest.h>
#include <jack/jack.h>
#include <jack/midiport.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "engine/devices/DSWaveEffect.h"
#include "engine/devices/MidiCommandEffect.h"
#include "engine/devices/MidiPortList.h"
#include "engine/devices/MidiSequenceEffect.h"
#include "engine/devices/MscEffect.h"
#include "platform/midi/JackMidi.h"
#include "tests/devices/WaveCueFixture.h"
#include "tests/jack/JackEngineFixture.h"
#include "tests/jack/JackMidiCapture.h"
#include "tests/jack/XrunRetry.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// A client with a MIDI input that records each event's frame and bytes, and
// an audio input that records the frames of its first and last non-zero
// samples, into memory set aside beforehand.
class Listener {
public:
    using Event = kivtest::jack::MidiEvent<32>;

    explicit Listener(const std::string& name) {
        jack_status_t status{};
        client_ = jack_client_open(name.c_str(), JackNoStartServer, &status);
        if (!client_) return;
        midi_ = jack_port_register(client_, "midi", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
        audio_ = jack_port_register(client_, "audio", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
        jack_set_process_callback(client_, &Listener::Process, this);
        if (!midi_ || !audio_ || jack_activate(client_) != 0) {
            jack_client_close(client_);
            client_ = nullptr;
        }
    }
    ~Listener() {
        if (client_) jack_client_close(client_);
    }

    bool IsOpen() const { return client_ != nullptr; }
    double Rate() const { return jack_get_sample_rate(client_); }
    bool Connect(const std::string& midiOutput, const std::string& audioOutput) {
        return jack_connect(client_, midiOutput.c_str(), jack_port_name(midi_)) == 0 &&
               (audioOutput.empty() ||
                jack_connect(client_, audioOutput.c_str(), jack_port_name(audio_)) == 0);
    }
    std::vector<Event> Events() const {
        return std::vector<Event>(events_.begin(), events_.begin() + long(count_.load()));
    }
    bool Heard() const { return heard_.load(); }
    jack_nframes_t FirstSound() const { return first_.load(); }
    jack_nframes_t LastSound() const { return last_.load(); }

private:
    static int Process(jack_nframes_t n, void* self) {
        auto* c = static_cast<Listener*>(self);
        const jack_nframes_t start = jack_last_frame_time(c->client_);
        void* buffer = jack_port_get_buffer(c->midi_, n);
        c->count_.store(
            kivtest::jack::RecordMidi(c->client_, buffer, start, c->events_, c->count_.load()));
        const auto* in = static_cast<const float*>(jack_port_get_buffer(c->audio_, n));
        for (jack_nframes_t i = 0; i < n; ++i) {
            if (in[i] == 0.0f) continue;
            if (!c->heard_.load()) {
                c->first_.store(start + i);
                c->heard_.store(true);
            }
            c->last_.store(start + i);
        }
        return 0;
    }

    static constexpr std::size_t kEvents = 64;
    jack_client_t* client_ = nullptr;
    jack_port_t* midi_ = nullptr;
    jack_port_t* audio_ = nullptr;
    std::array<Event, kEvents> events_{};
    std::atomic<std::size_t> count_{0};
    std::atomic<bool> heard_{false};
    std::atomic<jack_nframes_t> first_{0};
    std::atomic<jack_nframes_t> last_{0};
};

// Format 0, 480 ticks a quarter note at 120 beats a minute (1 ms is 0.96
// ticks): notes at 0, 250 and 500 ms, each off 125 ms later.
const Bytes kSequence = {
    'M',  'T',  'h',  'd',  0, 0, 0, 6,  0, 0, 0, 1, 0x01, 0xE0,  //
    'M',  'T',  'r',  'k',  0, 0, 0, 28,                          //
    0x00, 0x90, 0x3C, 0x64,                                       //    0 ms
    0x78, 0x80, 0x3C, 0x40,                                       //  120 ticks: 125 ms
    0x78, 0x90, 0x3E, 0x64,                                       //  250 ms
    0x78, 0x80, 0x3E, 0x40,                                       //  375 ms
    0x78, 0x90, 0x40, 0x64,                                       //  500 ms
    0x78, 0x80, 0x40, 0x40,                                       //  625 ms
    0x00, 0xFF, 0x2F, 0x00,                                       // end of track
};
struct Expected {
    double ms;
    Bytes bytes;
};
const std::vector<Expected> kNotes = {
    {0, {0x90, 0x3C, 0x64}},   {125, {0x80, 0x3C, 0x40}}, {250, {0x90, 0x3E, 0x64}},
    {375, {0x80, 0x3E, 0x40}}, {500, {0x90, 0x40, 0x64}}, {625, {0x80, 0x40, 0x40}},
};

class MidiCueJackTest : public kivtest::jack::EngineFixture<> {
protected:
    void SetUp() override {
        if (!std::getenv("JACK_DEFAULT_SERVER")) GTEST_SKIP() << "no private JACK server";
        listener_ = std::make_unique<Listener>("kivmidicuelisten-" + Tag());
        if (!listener_->IsOpen()) GTEST_SKIP() << "no JACK server answers";
        ASSERT_NO_FATAL_FAILURE(StartEngine("kivmidicue", 48000));
        engine_->m_masterMixer.SetVolumeLeft(1, CChannelMixer::kFullLevel);
        engine_->m_masterMixer.SetVolumeRight(1, CChannelMixer::kFullLevel);

        plat::midi::MidiSettings settings;
        settings.jack = true;
        settings.jackInputs = 0;
        settings.jackClientName = "kivmidicuemidi-" + Tag();
        ports_ = std::make_shared<plat::midi::MidiPorts>(settings);
        ASSERT_EQ(ports_->OutputCount(), 1u);
        engine_->SetMidiOutputList(std::make_unique<CMidiOutList>(engine_.get(), ports_));

        // Group 1 is the first device of both sets by default.
        list_ = new CEffectList(&doc_, CEffectList::LIST_CUES);
        ASSERT_TRUE(ConnectListener());
    }

    bool ConnectListener() {
        return listener_->Connect(
            static_cast<plat::midi::JackOutput*>(ports_->GetOutput(0))->JackPortName(),
            audioClient_ + ":outport 0");
    }

    void PlayWaveThenSequenceOnce(const std::string& wavePath, const std::string& midiPath);

    void ReleaseDevices() override { ports_.reset(); }

    template <class T>
    T* Add(int type) {
        std::unique_ptr<CEffect> ownedE = list_->CreateEffect(type);
        auto* e = dynamic_cast<T*>(ownedE.get());
        if (!e) return nullptr;
        for (int g = 1; g <= 8; ++g) e->m_assignments.SetAssignFlag(g, g == 1 ? 1 : 0);
        list_->InsertEffect(list_->GetCount() - 1, std::move(ownedE));
        return e;
    }
    void Go(CEffect* e) {
        const int i = list_->GetIndex(e);
        ASSERT_EQ(list_->Cue(i), 1);
        ASSERT_EQ(list_->Play(i, PLAY_MANUAL), 1);
    }

    std::unique_ptr<Listener> listener_;
    std::shared_ptr<plat::midi::MidiPorts> ports_;
};

// One run: three fresh rows (the wave, its autofollow and the sequence) to a
// fresh listener.
void MidiCueJackTest::PlayWaveThenSequenceOnce(const std::string& wavePath,
                                               const std::string& midiPath) {
    listener_.reset();
    listener_ = std::make_unique<Listener>("kivmidicuelisten-" + Tag());
    ASSERT_TRUE(listener_->IsOpen());
    ASSERT_TRUE(ConnectListener());
    auto* wave = Add<CDSWaveEffect>(EFFECT_WAVE);
    ASSERT_NE(Add<CEffect>(EFFECT_AUTOFOLLOW), nullptr);
    auto* seq = Add<CMidiSequenceEffect>(EFFECT_MIDI_SEQUENCE);
    ASSERT_TRUE(wave && seq);
    wave->m_strFilePath = wavePath;
    wave->m_assignments.SetVolumeLeft(1, CChannelMixer::kFullLevel);
    wave->m_assignments.SetVolumeRight(1, CChannelMixer::kFullLevel);
    seq->m_strFilePath = midiPath;

    Go(wave);
    ASSERT_TRUE(PumpUntil([&] { return listener_->Events().size() >= kNotes.size(); },
                          std::chrono::seconds(8)))
        << listener_->Events().size() << " events; the wave " << (listener_->Heard() ? "" : "not ")
        << "heard, its state " << wave->GetState() << ", the sequence's " << seq->GetState()
        << " " << seq->GetLastError();
    ASSERT_TRUE(PumpUntil([&] { return seq->GetState() == STATE_IDLE; }));

    const auto events = listener_->Events();
    ASSERT_EQ(events.size(), kNotes.size());
    ASSERT_TRUE(listener_->Heard());
    const double rate = listener_->Rate();
    // The wave first, whole, and only then the sequence.
    const double soundMs =
        std::int32_t(listener_->LastSound() - listener_->FirstSound()) * 1000.0 / rate;
    EXPECT_NEAR(soundMs, 300, 25);
    EXPECT_GT(std::int32_t(events[0].frame - listener_->LastSound()), 0);
    // The notes on the server's own clock, each frame mapped to its time in
    // the cycle that carried it: a dummy server running slow under load
    // counts fewer frames than the file's milliseconds.
    for (std::size_t i = 0; i < events.size(); ++i) {
        EXPECT_EQ(events[i].Data(), kNotes[i].bytes) << i;
        const double ms = double(std::int64_t(events[i].timeUs - events[0].timeUs)) / 1000.0;
        EXPECT_NEAR(ms, kNotes[i].ms, 1.0)
            << "event " << i << ", frames " << std::int32_t(events[i].frame - events[0].frame);
    }
}

// A run that failed while the server reported xruns (a loaded machine) is
// run again.
TEST_F(MidiCueJackTest, AWaveThenItsAutofollowedSequencePlayEachNoteAtItsTime) {
    const std::string wavePath = folder_ + "/level.wav";
    // 300 ms at one level.
    wavetest::WriteWave(wavePath, wavetest::MakeWave(
                                      14400, [](size_t, int) { return 6000; }, 2, 16, 48000));
    const std::string midiPath = folder_ + "/tune.mid";
    std::ofstream(midiPath, std::ios::binary)
        .write(reinterpret_cast<const char*>(kSequence.data()), std::streamsize(kSequence.size()));
    EXPECT_FALSE(kivtest::jack::RetryOnXrun(
        [&] { PlayWaveThenSequenceOnce(wavePath, midiPath); }));
}

TEST_F(MidiCueJackTest, ACommandCueAndAShowControlCueReachTheLineByteForByte) {
    auto* command = Add<CMidiCommandEffect>(EFFECT_MIDI_COMMAND);
    auto* msc = Add<CMSCEffect>(EFFECT_MSC);
    ASSERT_TRUE(command && msc);
    command->m_strCommand = "903C7F\r\nC005\r\nF07E7F0901F7";
    // GO, cue 1.5 of list 2, device 1, sound.
    const Bytes go = {0xF0, 0x7F, 0x01, 0x02, 0x10, 0x01, '1', '.', '5', 0x00, '2', 0x00, 0xF7};
    ASSERT_TRUE(msc->m_message.SetBytes(go.data(), go.size()));

    Go(command);
    ASSERT_TRUE(PumpUntil([&] { return command->GetState() == STATE_IDLE; }));
    Go(msc);
    ASSERT_TRUE(PumpUntil([&] { return msc->GetState() == STATE_IDLE; }));
    ASSERT_TRUE(PumpUntil([&] { return listener_->Events().size() >= 4; }));

    const auto events = listener_->Events();
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(events[0].Data(), (Bytes{0x90, 0x3C, 0x7F}));
    EXPECT_EQ(events[1].Data(), (Bytes{0xC0, 0x05}));
    EXPECT_EQ(events[2].Data(), (Bytes{0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7}));
    EXPECT_EQ(events[3].Data(), go);
}

}  // namespace
