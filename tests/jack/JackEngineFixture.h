#pragma once
// What the JACK tests of cue lists share: an engine whose sound output is the
// private server's, under a client name of the test's own, with a profile in
// memory, a document window and a scratch folder, torn down in order; and a
// bounded wait that runs the message loop, since the server keeps real time.
//
// Threading: the test's thread is the UI thread; everything here runs on it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/EffectEngine.h"
#include "engine/core/EffectList.h"
#include "engine/devices/SoundDeviceList.h"
#include "platform/audio/DeviceEnumerator.h"
#include "platform/core/Profile.h"
#include "platform/core/Window.h"
#include "tests/platform/AudioFixtures.h"

namespace kivtest::jack {

// A test whose SetUp skips where no private server is named or answers,
// opens its own listening client, calls StartEngine() and makes list_.
template <class Doc = plat::Window>
class EngineFixture : public ::testing::Test {
protected:
    // Tells this process's clients apart from another run's.
    static std::string Tag() { return std::to_string(::getpid()); }

    // A folder /tmp/`name`-XXXXXX, a profile whose wave output runs at
    // `rate`, the document window, and an engine whose wave output is the
    // server's under the client name audioClient_ (`name` "audio-" tag).
    void StartEngine(const std::string& name, std::uint32_t rate) {
        std::string folder = "/tmp/" + name + "-XXXXXX";
        ASSERT_TRUE(::mkdtemp(folder.data()));
        folder_ = folder;

        plat::MessageLoop::SetUiThread();
        plat::SetProfile(&profile_);
        profile_.WriteProfileInt("DSWave", "Samples", int(rate));
        ResetWaveSettings();
        doc_.Create("MessageWnd", nullptr, 0);
        engine_ = std::make_unique<CEffectEngine>();
        audioClient_ = name + "audio-" + Tag();
        plat::audio::DeviceEnumerator::SetClientName(audioClient_);
        using plat::audio::DeviceEntry;
        engine_->SetOutputDeviceList(
            CSubMixer::MODE_WAVE,
            std::make_unique<CSoundDeviceList>(
                nullptr, 0, std::vector<DeviceEntry>{{"system (JACK)", "jack:system"}},
                [](const DeviceEntry& e) { return plat::audio::DeviceEnumerator::Open(e); }));
    }

    // What a test set up for its cues' devices goes after the list's cues
    // and before the engine.
    virtual void ReleaseDevices() {}

    void TearDown() override {
        if (list_) list_->Panic();
        plat::MessageLoop::Pump();
        delete list_;
        list_ = nullptr;
        ReleaseDevices();
        engine_.reset();
        doc_.DestroyWindow();
        plat::MessageLoop::Pump();
        plat::audio::DeviceEnumerator::SetClientName("KIV");
        ResetWaveSettings();
        plat::SetProfile(nullptr);
        std::error_code error;
        if (!folder_.empty()) std::filesystem::remove_all(folder_, error);
    }

    // Runs the message loop until done() holds or the time is up.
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

    kivtest::audio::JackTurn turn_;
    std::string folder_, audioClient_;
    plat::MemoryProfile profile_;
    Doc doc_;
    std::unique_ptr<CEffectEngine> engine_;
    CEffectList* list_ = nullptr;
};

}  // namespace kivtest::jack
