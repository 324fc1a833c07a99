// An MCI cue through the real sound server (the JACK dummy server `make test`
// starts under a private name): its script opens a wave file as waveaudio and
// plays it; the sound is captured by a client of our own, and the cue's
// natural end starts the cue after its autofollow. Skipped where no such
// server answers.
#include <gtest/gtest.h>
#include <jack/jack.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "engine/core/EffectEngine.h"
#include "engine/core/EffectList.h"
#include "engine/devices/MciEffect.h"
#include "engine/devices/SoundDeviceList.h"
#include "platform/audio/DeviceEnumerator.h"
#include "platform/core/Profile.h"
#include "platform/core/Window.h"
#include "platform/mci/Mci.h"
#include "support/RecordingWindow.h"
#include "tests/platform/AudioFixtures.h"

namespace {

using plat::audio::DeviceEntry;

// A JACK client with one input that records what arrives, in its process
// callback, into memory allocated beforehand.
class Capture {
public:
    explicit Capture(const std::string& name) : frames_(48000 * 8) {
        jack_status_t status{};
        client_ = jack_client_open(name.c_str(), JackNoStartServer, &status);
        if (!client_) return;
        port_ = jack_port_register(client_, "in", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
        jack_set_process_callback(client_, &Capture::Process, this);
        if (!port_ || jack_activate(client_) != 0) Close();
    }
    ~Capture() { Close(); }

    bool IsOpen() const { return client_ != nullptr; }
    bool Connect(const std::string& from) {
        return jack_connect(client_, from.c_str(), jack_port_name(port_)) == 0;
    }
    uint32_t Rate() const { return jack_get_sample_rate(client_); }
    std::vector<float> Frames() const {
        return std::vector<float>(frames_.begin(), frames_.begin() + long(count_.load()));
    }

private:
    static int Process(jack_nframes_t n, void* self) {
        auto* c = static_cast<Capture*>(self);
        const auto* in = static_cast<const float*>(jack_port_get_buffer(c->port_, n));
        const size_t at = c->count_.load();
        const size_t take = std::min<size_t>(n, c->frames_.size() - at);
        std::copy(in, in + take, c->frames_.begin() + long(at));
        c->count_.store(at + take);
        return 0;
    }
    void Close() {
        if (client_) jack_client_close(client_);
        client_ = nullptr;
    }

    jack_client_t* client_ = nullptr;
    jack_port_t* port_ = nullptr;
    std::vector<float> frames_;
    std::atomic<size_t> count_{0};
};

// Left samples that count frames from -10000 up, so a lost or repeated frame
// shows; the right channel mirrors them.
int16_t RampAt(uint32_t frame) {
    return int16_t(int32_t(frame % 20000) - 10000);
}

void WriteRampWave(const std::string& path, uint32_t rate, uint32_t frames) {
    std::vector<uint8_t> file;
    auto put16 = [&file](uint32_t v) {
        file.push_back(uint8_t(v));
        file.push_back(uint8_t(v >> 8));
    };
    auto put32 = [&](uint32_t v) {
        put16(v & 0xFFFF);
        put16(v >> 16);
    };
    auto tag = [&file](const char* t) { file.insert(file.end(), t, t + 4); };
    const uint32_t bytes = frames * 4;
    tag("RIFF");
    put32(4 + 8 + 16 + 8 + bytes);
    tag("WAVE");
    tag("fmt ");
    put32(16);
    put16(1);
    put16(2);
    put32(rate);
    put32(rate * 4);
    put16(4);
    put16(16);
    tag("data");
    put32(bytes);
    for (uint32_t i = 0; i < frames; ++i) {
        put16(uint16_t(RampAt(i)));
        put16(uint16_t(-RampAt(i)));
    }
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
}

class MciJackTest : public ::testing::Test {
protected:
    kivtest::audio::JackTurn turn_;

    void SetUp() override {
        if (!std::getenv("JACK_DEFAULT_SERVER")) GTEST_SKIP() << "no private JACK server";
        const std::string tag = std::to_string(::getpid());
        capture_ = std::make_unique<Capture>("kivmcicapture-" + tag);
        if (!capture_->IsOpen()) GTEST_SKIP() << "no JACK server answers";
        char folder[] = "/tmp/kivmci-XXXXXX";
        ASSERT_TRUE(::mkdtemp(folder));
        folder_ = folder;

        plat::MessageLoop::SetUiThread();
        plat::SetProfile(&profile_);
        profile_.WriteProfileInt("DSWave", "Samples", int(capture_->Rate()));
        ResetWaveSettings();
        doc_.Create("MessageWnd", nullptr, 0);
        engine_ = std::make_unique<CEffectEngine>();
        audioClient_ = "kivmciaudio-" + tag;
        plat::audio::DeviceEnumerator::SetClientName(audioClient_);
        engine_->SetOutputDeviceList(
            CSubMixer::MODE_WAVE,
            std::make_unique<CSoundDeviceList>(
                nullptr, 0, std::vector<DeviceEntry>{{"system (JACK)", "jack:system"}},
                [](const DeviceEntry& e) { return plat::audio::DeviceEnumerator::Open(e); }));
        list_ = new CEffectList(&doc_, CEffectList::LIST_CUES);
    }

    void TearDown() override {
        if (list_) list_->Panic();
        plat::MessageLoop::Pump();
        plat::mci::CloseAll();
        delete list_;
        engine_.reset();
        doc_.DestroyWindow();
        plat::MessageLoop::Pump();
        plat::audio::DeviceEnumerator::SetClientName("KIV");
        ResetWaveSettings();
        plat::SetProfile(nullptr);
        std::error_code error;
        if (!folder_.empty()) std::filesystem::remove_all(folder_, error);
    }

    static bool PumpUntil(const std::function<bool()>& done,
                          std::chrono::milliseconds limit = std::chrono::seconds(10)) {
        const auto until = std::chrono::steady_clock::now() + limit;
        for (;;) {
            plat::MessageLoop::Pump();
            if (done()) return true;
            if (std::chrono::steady_clock::now() > until) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    std::unique_ptr<Capture> capture_;
    std::string folder_, audioClient_;
    plat::MemoryProfile profile_;
    kivtest::RecordingWindow doc_;
    std::unique_ptr<CEffectEngine> engine_;
    CEffectList* list_ = nullptr;
};

TEST_F(MciJackTest, AWaveFileAScriptPlaysIsHeardAndItsNaturalEndChainsTheAutofollow) {
    const uint32_t rate = capture_->Rate();
    const uint32_t frames = rate;  // one second
    const std::string path = folder_ + "/ramp.wav";
    WriteRampWave(path, rate, frames);

    auto* mci = dynamic_cast<CMCIEffect*>(list_->CreateEffect(EFFECT_MCI));
    ASSERT_NE(mci, nullptr);
    mci->m_strCueScript = "open \"" + path + "\" type waveaudio alias ramp";
    mci->m_strPlayScript = "play ramp from 0 notify";
    mci->m_strCloseScript = "close ramp";
    list_->InsertEffect(list_->GetCount() - 1, mci);
    CEffect* follow = list_->CreateEffect(EFFECT_AUTOFOLLOW);
    list_->InsertEffect(list_->GetCount() - 1, follow);
    auto* next = dynamic_cast<CMCIEffect*>(list_->CreateEffect(EFFECT_MCI));
    list_->InsertEffect(list_->GetCount() - 1, next);

    const int i = list_->GetIndex(mci);
    ASSERT_EQ(list_->Cue(i), 1) << GetMCIErrorText(mci->m_device);
    EXPECT_EQ(mci->GetLength(), 1000);
    ASSERT_TRUE(capture_->Connect(audioClient_ + ":outport 0"));
    ASSERT_EQ(list_->Play(i, PLAY_MANUAL), 1) << GetMCIErrorText(mci->m_device);
    ASSERT_TRUE(PumpUntil([&] { return next->GetState() == STATE_PLAYING; }));
    PumpUntil([] { return false; }, std::chrono::milliseconds(200));
    EXPECT_EQ(doc_.Params(WM_EFFECT_RELEASED, mci), std::vector<plat::WPARAM>{RELEASE_FINISHED});
    EXPECT_EQ(doc_.Params(WM_EFFECT_PLAYING, next), std::vector<plat::WPARAM>{PLAY_BY_AUTOFOLLOW});

    // From the first frame heard every sample is one of the ramp, exactly, in
    // order; a cycle the server drops under load breaks a run, so the longest
    // must last, and nothing of the file is heard twice.
    const std::vector<float> heard = capture_->Frames();
    const auto first = std::find_if(heard.begin(), heard.end(), [](float v) { return v != 0; });
    ASSERT_NE(first, heard.end());
    size_t longest = 0, run = 0, sounding = 0;
    float previous = 0;
    for (auto it = first; it != heard.end(); ++it) {
        const float v = *it * 32768;
        if (v == 0) continue;
        ++sounding;
        ASSERT_EQ(v, std::nearbyint(v)) << "not a 16-bit sample at " << (it - first);
        ASSERT_TRUE(v >= -10000 && v < 10000) << v;
        const bool follows = run > 0 && (v == previous + 1 || (v == -10000 && previous == 9999));
        run = follows ? run + 1 : 1;
        longest = std::max(longest, run);
        previous = v;
    }
    EXPECT_GE(longest, size_t(rate / 4));
    EXPECT_LE(sounding, size_t(frames));
    EXPECT_GE(sounding, size_t(frames) * 9 / 10);
    EXPECT_EQ(plat::mci::GetOpenCount(), 0) << "the release closed it";
}

}  // namespace
