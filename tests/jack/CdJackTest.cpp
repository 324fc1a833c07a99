// A CD cue through the real sound server: the JACK dummy server that `make
// test` starts under a private name. A disc image the test writes plays from
// the engine's drive list on the server, and a client of our own captures
// both channels. Skipped where no such server answers.
#include <gtest/gtest.h>
#include <jack/jack.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <thread>

#include "engine/core/EffectEngine.h"
#include "engine/core/EffectList.h"
#include "engine/devices/CDDriveList.h"
#include "engine/devices/DiscEffect.h"
#include "engine/devices/SoundDeviceList.h"
#include "platform/audio/DeviceEnumerator.h"
#include "platform/core/Profile.h"
#include "platform/core/Window.h"
#include "support/CdImage.h"
#include "tests/platform/AudioFixtures.h"

namespace {

using plat::audio::DeviceEntry;

// A JACK client with a left and a right input that records what arrives,
// in its process callback, into memory allocated beforehand.
class StereoCapture {
public:
    explicit StereoCapture(const std::string& name) {
        for (auto& c : frames_) c.resize(48000 * 8);
        jack_status_t status{};
        client_ = jack_client_open(name.c_str(), JackNoStartServer, &status);
        if (!client_) return;
        ports_[0] =
            jack_port_register(client_, "left", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
        ports_[1] =
            jack_port_register(client_, "right", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
        jack_set_process_callback(client_, &StereoCapture::Process, this);
        if (!ports_[0] || !ports_[1] || jack_activate(client_) != 0) Close();
    }
    ~StereoCapture() { Close(); }

    bool IsOpen() const { return client_ != nullptr; }
    bool Connect(const std::string& from, int channel) {
        return jack_connect(client_, from.c_str(), jack_port_name(ports_[channel])) == 0;
    }
    uint32_t Rate() const { return jack_get_sample_rate(client_); }
    std::vector<float> Channel(int c) const {
        return std::vector<float>(frames_[c].begin(), frames_[c].begin() + long(count_.load()));
    }

private:
    static int Process(jack_nframes_t n, void* self) {
        auto* c = static_cast<StereoCapture*>(self);
        const size_t at = c->count_.load();
        const size_t take = std::min<size_t>(n, c->frames_[0].size() - at);
        for (int ch = 0; ch < 2; ++ch) {
            const auto* in = static_cast<const float*>(jack_port_get_buffer(c->ports_[ch], n));
            std::copy(in, in + take, c->frames_[ch].begin() + long(at));
        }
        c->count_.store(at + take);
        return 0;
    }
    void Close() {
        if (client_) jack_client_close(client_);
        client_ = nullptr;
    }

    jack_client_t* client_ = nullptr;
    jack_port_t* ports_[2] = {};
    std::vector<float> frames_[2];
    std::atomic<size_t> count_{0};
};

// Power of one frequency in a stretch of samples (Goertzel).
double Power(const std::vector<float>& x, size_t from, size_t count, double hz, double rate) {
    const double w = 2 * M_PI * hz / rate, k = 2 * std::cos(w);
    double s1 = 0, s2 = 0;
    for (size_t i = from; i < from + count; ++i) {
        const double s0 = x[i] + k * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    return s1 * s1 + s2 * s2 - k * s1 * s2;
}

class CdJackTest : public ::testing::Test {
protected:
    kivtest::audio::JackTurn turn_;

    void SetUp() override {
        if (!std::getenv("JACK_DEFAULT_SERVER")) GTEST_SKIP() << "no private JACK server";
        const std::string tag = std::to_string(::getpid());
        capture_ = std::make_unique<StereoCapture>("kivcdcapture-" + tag);
        if (!capture_->IsOpen()) GTEST_SKIP() << "no JACK server answers";
        char folder[] = "/tmp/kivcd-XXXXXX";
        ASSERT_TRUE(::mkdtemp(folder));
        folder_ = folder;

        plat::MessageLoop::SetUiThread();
        plat::SetProfile(&profile_);
        profile_.WriteProfileInt("DSWave", "Samples", int(capture_->Rate()));
        ResetWaveSettings();
        doc_.Create("MessageWnd", nullptr, 0);
        engine_ = std::make_unique<CEffectEngine>();
        audioClient_ = "kivcdaudio-" + tag;
        plat::audio::DeviceEnumerator::SetClientName(audioClient_);
        engine_->SetOutputDeviceList(
            CSubMixer::MODE_WAVE,
            std::make_unique<CSoundDeviceList>(
                nullptr, 0, std::vector<DeviceEntry>{{"system (JACK)", "jack:system"}},
                [](const DeviceEntry& e) { return plat::audio::DeviceEnumerator::Open(e); }));
        engine_->m_masterMixer.SetVolumeLeft(1, CChannelMixer::kFullLevel);
        engine_->m_masterMixer.SetVolumeRight(1, CChannelMixer::kFullLevel);

        // Tracks of 4, 10 and 4 seconds; the image is drive D: of the profile.
        image_ = kivtest::WriteCdImage(folder_, "show", {300, 750, 300});
        profile_.WriteProfileString("CDImages", "Image1", image_.cuePath);
        drives_ = std::make_unique<CCDDriveList>(
            std::vector<plat::cd::DriveEntry>{{'D', image_.cuePath, true}});
        SetCDDriveList(drives_.get());
        list_ = new CEffectList(&doc_, CEffectList::LIST_CUES);
    }

    void TearDown() override {
        if (list_) list_->Panic();
        plat::MessageLoop::Pump();
        delete list_;
        SetCDDriveList(nullptr);
        drives_.reset();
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

    std::unique_ptr<StereoCapture> capture_;
    std::string folder_, audioClient_;
    plat::MemoryProfile profile_;
    plat::Window doc_;
    std::unique_ptr<CEffectEngine> engine_;
    kivtest::CdImage image_;
    std::unique_ptr<CCDDriveList> drives_;
    CEffectList* list_ = nullptr;
};

TEST_F(CdJackTest, TrackTwoFromFiveSecondsForThreeIsHeardAsTheImageHasIt) {
    auto* disc = dynamic_cast<CDiscEffect*>(list_->CreateEffect(EFFECT_CD));
    ASSERT_NE(disc, nullptr);
    disc->m_strDrive = "CD_Audio_D:";
    disc->m_bWholeDisc = 0;
    disc->m_nTrack = 2;
    disc->m_nStartSeconds = 5;
    disc->m_nDurationSeconds = 3;
    for (int g = 1; g <= 8; ++g) disc->m_assignments.SetAssignFlag(g, g == 1 ? 1 : 0);
    list_->InsertEffect(list_->GetCount() - 1, disc);

    const int i = list_->GetIndex(disc);
    ASSERT_EQ(list_->Cue(i), 1) << disc->GetFailure();
    EXPECT_EQ(disc->GetLength(), 3000);
    drives_->FindDrive("CD_Audio_D:")->WaitIdle();
    ASSERT_TRUE(capture_->Connect(audioClient_ + ":outport 0", 0));
    ASSERT_TRUE(capture_->Connect(audioClient_ + ":outport 1", 1));
    ASSERT_EQ(list_->Play(i, PLAY_MANUAL), 1) << disc->GetFailure();
    ASSERT_TRUE(PumpUntil([&] { return disc->GetState() == STATE_IDLE; }));
    PumpUntil([] { return false; }, std::chrono::milliseconds(300));

    const double rate = capture_->Rate();
    const std::vector<float> left = capture_->Channel(0), right = capture_->Channel(1);
    // The right channel of the image is never silent: it marks the sound.
    const auto first = size_t(
        std::find_if(right.begin(), right.end(), [](float v) { return v != 0; }) - right.begin());
    ASSERT_LT(first, right.size());
    size_t last = right.size();
    while (last > first && right[last - 1] == 0) --last;
    // Three seconds, give or take what the converter reads ahead and the
    // stop's fade.
    EXPECT_NEAR(double(last - first), 3 * rate, 0.05 * rate);

    // The right channel counts the disc's samples: it must follow the image
    // from track 2 + 5 s at 44100 a second, wherever it is not at a wrap.
    const double ratio = 44100.0 / rate;
    const int64_t start = image_.TrackStartSample(2) + 5 * 44100;
    std::vector<double> offsets;
    for (size_t k = first + size_t(0.2 * rate); k < first + size_t(2.8 * rate); k += 97) {
        const double value = double(right[k]) * 32768 - 1;
        const double expected = std::fmod(double(start) + double(k - first) * ratio, 30000);
        double d = value - expected;
        if (d > 15000) d -= 30000;
        if (d < -15000) d += 30000;
        offsets.push_back(d);
    }
    std::sort(offsets.begin(), offsets.end());
    const double offset = offsets[offsets.size() / 2];
    // Where it starts: within a few milliseconds of the image's place.
    EXPECT_LT(std::abs(offset), 0.005 * 44100) << offset;
    size_t close = 0;
    for (double d : offsets) close += std::abs(d - offset) < 3 ? 1 : 0;
    EXPECT_GE(close, offsets.size() * 95 / 100) << "the ramp is broken";

    // The left channel is the tone of seconds 5, 6 and 7 of track 2, in turn.
    for (int s = 0; s < 3; ++s) {
        SCOPED_TRACE(s);
        const size_t from = first + size_t((s + 0.15) * rate), count = size_t(0.7 * rate);
        const int want = kivtest::CdToneHz(2, (5 + s) * 44100);
        const double hit = Power(left, from, count, want, rate);
        for (int other : {want - 55, want + 55, want - 110, want + 110})
            EXPECT_GT(hit, 100 * Power(left, from, count, other, rate)) << other;
        double sum = 0;
        for (size_t k = from; k < from + count; ++k) sum += double(left[k]) * left[k];
        EXPECT_NEAR(std::sqrt(sum / double(count)) * 32768, 8000 / std::sqrt(2.0), 200);
    }
}

}  // namespace
