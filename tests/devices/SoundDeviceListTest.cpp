// The list of sound outputs the wave groups name, and the wave settings.
// Built from given entries with test devices, except where the engine's own
// list and a JACK server are the point.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <set>

#include "engine/core/EffectEngine.h"
#include "engine/core/EffectList.h"
#include "engine/devices/SoundDeviceList.h"
#include "engine/devices/WaveFile.h"
#include "platform/audio/TestDevice.h"
#include "platform/core/MessageBox.h"
#include "support/Harness.h"
#include "tests/platform/AudioFixtures.h"

namespace {

using plat::audio::DeviceEntry;
using plat::audio::TestDevice;
using plat::audio::WaveFormat;

const std::string kWarning =
    "Warning: Unable to set Card [1] to high quality sound, see your vendor for compatible "
    "sound drivers.";

class SoundDeviceListTest : public kivtest::HarnessTest {
protected:
    SoundDeviceListTest() {
        previous_ = plat::SetMessageBoxHandler(
            [this](const std::string& text, const std::string&, plat::UINT type) {
                messages.push_back(text);
                EXPECT_EQ(type, plat::MB_OK);
                return plat::IDOK;
            });
        ResetWaveSettings();
    }
    ~SoundDeviceListTest() override {
        plat::SetMessageBoxHandler(previous_);
        ResetWaveSettings();
    }

    // A list of the given entries whose devices are test devices; an id in
    // `failing` cannot be opened, one in `refusing` refuses every format.
    std::unique_ptr<CSoundDeviceList> MakeList(std::vector<DeviceEntry> entries) {
        return std::make_unique<CSoundDeviceList>(nullptr, 0, std::move(entries), Opener());
    }

    // The outputs of a machine with a JACK server (two outputs, and an entry
    // that names none among them), PulseAudio and ALSA, asked for as
    // DeviceEnumerator::EnumerateFirst asks: the first `count` while JACK
    // has that many, else all of them. `wholeAsked` tells when it was all.
    static inline const std::vector<DeviceEntry> kMachine = {
        {"A (JACK)", "jack:a"},         {"Default", ""},
        {"B (JACK)", "jack:b"},         {"P (PulseAudio)", "pulse:p"},
        {"L (ALSA)", "alsa:l"},         {"Null output", "null"}};
    static constexpr size_t kJackEntries = 3;
    std::unique_ptr<CSoundDeviceList> MakeMachineList() {
        return std::make_unique<CSoundDeviceList>(
            nullptr, 0,
            [this](size_t count) {
                if (count <= kJackEntries)
                    return plat::audio::DeviceListing{
                        {kMachine.begin(), kMachine.begin() + std::ptrdiff_t(count)}, false};
                wholeAsked = true;
                return plat::audio::DeviceListing{kMachine, true};
            },
            Opener());
    }

    CSoundDeviceList::Opener Opener() {
        return [this](const DeviceEntry& entry) -> std::unique_ptr<plat::audio::Device> {
            opened.push_back(entry.id);
            if (failing.count(entry.id)) return nullptr;
            auto device =
                std::make_unique<TestDevice>(WaveFormat::Pcm(8000, 1, 8), entry.description);
            device->SetRefuseFormats(refusing.count(entry.id) != 0);
            return device;
        };
    }

    std::vector<std::string> messages;
    std::vector<std::string> opened;
    std::set<std::string> failing, refusing;
    bool wholeAsked = false;

private:
    plat::MessageBoxHandler previous_;
};

TEST_F(SoundDeviceListTest, NamesNumberTheOutputsInOrder) {
    // Two cards with the same description; an entry without an id is no output.
    auto list = MakeList({{"Card", "alsa:a"}, {"Default", ""}, {"Card", "alsa:b"}, {"Other", "x"}});
    ASSERT_EQ(list->GetCount(), 3);
    EXPECT_EQ(list->GetDisplayName(0), "Card [1]");
    EXPECT_EQ(list->GetDisplayName(1), "Card [2]");
    EXPECT_EQ(list->GetDisplayName(2), "Other [3]");
    EXPECT_EQ(list->GetDisplayName(3), "");
    EXPECT_EQ(list->GetDisplayName(-1), "");
    EXPECT_EQ(list->GetDevice(1)->GetEntry().id, "alsa:b");
    EXPECT_EQ(list->GetDevice(1)->GetName(), "Card [2]");
    EXPECT_EQ(list->GetDevice(3), nullptr);
}

TEST_F(SoundDeviceListTest, OpenAndCloseByName) {
    auto list = MakeList({{"Card", "a"}, {"Card", "b"}});
    EXPECT_EQ(list->GetDirectSound(1), nullptr);
    EXPECT_TRUE(list->Open("Card [2]"));
    plat::audio::Device* device = list->GetDirectSound(1);
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(list->GetDirectSound(0), nullptr);
    EXPECT_EQ(opened, (std::vector<std::string>{"b"}));

    // Opening an open device changes nothing.
    EXPECT_FALSE(list->Open("Card [2]"));
    EXPECT_EQ(list->GetDirectSound(1), device);
    EXPECT_EQ(opened.size(), 1u);
    // Names compare exactly.
    EXPECT_FALSE(list->Open("card [2]"));
    EXPECT_FALSE(list->Open("Card"));
    EXPECT_EQ(opened.size(), 1u);

    EXPECT_FALSE(list->Close("Card [2]"));
    EXPECT_EQ(list->GetDirectSound(1), nullptr);
    EXPECT_EQ(list->GetCount(), 2);  // the record stays
    EXPECT_FALSE(list->Close("Nothing"));
    EXPECT_TRUE(list->Open("Card [2]"));  // and opens again
    EXPECT_EQ(list->GetDirectSound(-1), nullptr);
    EXPECT_EQ(list->GetDirectSound(2), nullptr);
    EXPECT_TRUE(messages.empty());
}

// A group on a JACK output opens it without waiting for PulseAudio and ALSA:
// only what needs every output asks for every output.
TEST_F(SoundDeviceListTest, TheOutputsAreAskedForOnlyAsFarAsTheyAreWanted) {
    struct Case {
        const char* name;
        std::function<void(CSoundDeviceList&)> act;
        bool whole;
    };
    const std::vector<Case> cases = {
        {"the first output's name",
         [](CSoundDeviceList& l) { EXPECT_EQ(l.GetDisplayName(0), "A (JACK) [1]"); }, false},
        {"whether there is a second", [](CSoundDeviceList& l) { EXPECT_TRUE(l.HasOutput(1)); },
         false},
        {"whether there is a third", [](CSoundDeviceList& l) { EXPECT_TRUE(l.HasOutput(2)); },
         true},
        {"whether there is a tenth", [](CSoundDeviceList& l) { EXPECT_FALSE(l.HasOutput(9)); },
         true},
        {"opening the second by the name it gave",
         [](CSoundDeviceList& l) { EXPECT_TRUE(l.Open(l.GetDisplayName(1))); }, false},
        {"opening a name it has not given yet",
         [](CSoundDeviceList& l) { EXPECT_TRUE(l.Open("B (JACK) [2]")); }, true},
        {"opening a name of none", [](CSoundDeviceList& l) { EXPECT_FALSE(l.Open("Z [9]")); },
         true},
        {"closing the fourth", [](CSoundDeviceList& l) { EXPECT_FALSE(l.Close("L (ALSA) [4]")); },
         false},
        {"the fourth's sound device",
         [](CSoundDeviceList& l) { EXPECT_EQ(l.GetDirectSound(3), nullptr); }, false},
        {"how many may be open", [](CSoundDeviceList& l) { EXPECT_EQ(l.GetCountAsked(), 0); },
         false},
        {"the count", [](CSoundDeviceList& l) { EXPECT_EQ(l.GetCount(), 5); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        wholeAsked = false;
        auto list = MakeMachineList();
        c.act(*list);
        EXPECT_EQ(wholeAsked, c.whole);
    }
}

// Asked for in parts, the outputs get the names and numbers they get asked for
// at once, and one opened from the first part stays open.
TEST_F(SoundDeviceListTest, OutputsAskedInPartsAreNumberedAsAllAtOnce) {
    auto parts = MakeMachineList();
    EXPECT_TRUE(parts->Open(parts->GetDisplayName(1)));
    plat::audio::Device* second = parts->GetDirectSound(1);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(parts->GetCountAsked(), 2);
    EXPECT_FALSE(wholeAsked);

    auto atOnce = MakeList(kMachine);
    ASSERT_EQ(parts->GetCount(), atOnce->GetCount());
    EXPECT_TRUE(wholeAsked);
    for (int i = 0; i < atOnce->GetCount(); ++i) {
        EXPECT_EQ(parts->GetDisplayName(i), atOnce->GetDisplayName(i)) << i;
        EXPECT_EQ(parts->GetDevice(i)->GetEntry(), atOnce->GetDevice(i)->GetEntry()) << i;
    }
    EXPECT_EQ(parts->GetDisplayName(4), "Null output [5]");
    EXPECT_EQ(parts->GetCountAsked(), 5);
    EXPECT_EQ(parts->GetDirectSound(1), second);
    EXPECT_EQ(opened, (std::vector<std::string>{"jack:b"}));
}

TEST_F(SoundDeviceListTest, ADeviceThatCannotBeOpenedStaysClosedSilently) {
    failing = {"a"};
    auto list = MakeList({{"Card", "a"}});
    EXPECT_FALSE(list->Open("Card [1]"));
    EXPECT_EQ(list->GetDirectSound(0), nullptr);
    EXPECT_TRUE(messages.empty());
}

struct PrimaryCase {
    const char* name;
    std::map<std::string, int> settings;  // DSWave values stored
    WaveFormat expected;                  // as the device gets it
    bool warned;
};

void PrintTo(const PrimaryCase& c, std::ostream* os) {
    *os << c.name;
}

class SoundDevicePrimaryTest : public SoundDeviceListTest,
                               public ::testing::WithParamInterface<PrimaryCase> {};

TEST_P(SoundDevicePrimaryTest, OpenSetsThePrimaryFormatOfTheSettings) {
    const PrimaryCase c = GetParam();
    for (const auto& [entry, value] : c.settings)
        harness.Profile().WriteProfileInt("DSWave", entry, value);
    auto list = MakeList({{"Card", "a"}});
    EXPECT_TRUE(list->Open("Card [1]"));  // open even when the format is refused
    ASSERT_NE(list->GetDirectSound(0), nullptr);
    if (c.warned) {
        EXPECT_EQ(messages, std::vector<std::string>{kWarning});
    } else {
        EXPECT_TRUE(messages.empty());
        EXPECT_EQ(list->GetDirectSound(0)->GetFormat(), c.expected);
    }
}

// Formats written out from the definition: bytes per sample 2 from 9 bits up.
WaveFormat Format(plat::DWORD rate, plat::WORD channels, plat::WORD bits, plat::WORD align) {
    WaveFormat f;
    f.formatTag = 1;
    f.channels = channels;
    f.samplesPerSec = rate;
    f.bitsPerSample = bits;
    f.blockAlign = align;
    f.avgBytesPerSec = rate * align;
    return f;
}

INSTANTIATE_TEST_SUITE_P(
    Settings, SoundDevicePrimaryTest,
    ::testing::Values(PrimaryCase{"Defaults", {}, Format(44100, 2, 16, 4), false},
                      PrimaryCase{"Stored",
                                  {{"Samples", 22050}, {"Channels", 1}, {"Bits", 16}},
                                  Format(22050, 1, 16, 2),
                                  false},
                      PrimaryCase{
                          "EightBitsAlignOnChannels", {{"Bits", 8}}, Format(44100, 2, 8, 2), false},
                      // 24 bits give 2 bytes a sample in the settings' format: inconsistent.
                      PrimaryCase{"TwentyFourBitsRefused", {{"Bits", 24}}, {}, true},
                      PrimaryCase{"NoChannelsRefused", {{"Channels", 0}}, {}, true}),
    [](const auto& info) { return info.param.name; });

TEST_F(SoundDeviceListTest, ARefusedFormatWarnsAndTheDeviceStaysOpen) {
    refusing = {"a"};
    auto list = MakeList({{"Card", "a"}});
    EXPECT_TRUE(list->Open("Card [1]"));
    EXPECT_NE(list->GetDirectSound(0), nullptr);
    EXPECT_EQ(messages, std::vector<std::string>{kWarning});
}

// An engine whose sound outputs are a test list.
class ListEngine : public CEffectEngine {
public:
    COutputDeviceList* GetOutputDeviceList(int mode) override {
        return mode == CSubMixer::MODE_WAVE ? list : nullptr;
    }
    CSoundDeviceList* list = nullptr;
};

TEST_F(SoundDeviceListTest, WaveSettingsKeepTheRateDevicesOpenedAt) {
    ListEngine engine;
    auto list = MakeList({{"Card", "a"}, {"Card", "b"}});
    engine.list = list.get();
    ASSERT_TRUE(list->Open("Card [1]"));
    ASSERT_EQ(list->GetDirectSound(0)->GetFormat().samplesPerSec, 44100u);

    // Nothing stored: the first wave cue sets the same default, not another.
    EXPECT_EQ(LoadWaveSettings(), 1);
    EXPECT_EQ(g_WaveFormat, Format(44100, 2, 16, 4));
    EXPECT_EQ(list->GetDirectSound(0)->GetFormat(), Format(44100, 2, 16, 4));
    EXPECT_EQ(g_nWaveBuffers, 3);
    EXPECT_EQ(g_nWaveTimer, 250);

    // Read once: changed settings wait for the next reading.
    harness.Profile().WriteProfileInt("DSWave", "Samples", 48000);
    harness.Profile().WriteProfileInt("DSWave", "Bits", 8);
    harness.Profile().WriteProfileInt("DSWave", "Buffers", 5);
    harness.Profile().WriteProfileInt("DSWave", "Timer", 100);
    EXPECT_EQ(LoadWaveSettings(), 0);
    EXPECT_EQ(g_WaveFormat.samplesPerSec, 44100u);

    ResetWaveSettings();
    EXPECT_EQ(LoadWaveSettings(), 1);
    EXPECT_EQ(g_WaveFormat, Format(48000, 2, 8, 2));
    EXPECT_EQ(g_nWaveBuffers, 5);
    EXPECT_EQ(g_nWaveTimer, 100);
    // Every open device takes the new format at once; closed ones at opening.
    EXPECT_EQ(list->GetDirectSound(0)->GetFormat(), Format(48000, 2, 8, 2));
    ASSERT_TRUE(list->Open("Card [2]"));
    EXPECT_EQ(list->GetDirectSound(1)->GetFormat(), Format(48000, 2, 8, 2));
    EXPECT_TRUE(messages.empty());
}

TEST_F(SoundDeviceListTest, TheProgramsEngineIsHandedThisMachinesSoundOutputs) {
    harness.Profile().WriteProfileInt("DSWave", "BufferSize", 48);
    std::unique_ptr<CEffectEngine> engine = CreateEffectEngine(nullptr);
    EXPECT_EQ(GetEffectEngine(), engine.get());
    EXPECT_EQ(LoadWaveBufferSize(), 48) << "read as the engine was made";
    COutputDeviceList* list = engine->GetOutputDeviceList(CSubMixer::MODE_WAVE);
    ASSERT_NE(list, nullptr);
    EXPECT_NE(engine->GetOutputDeviceList(CSubMixer::MODE_MIDI), nullptr) << "and its MIDI outputs";
    // Under the manual clock, on any machine: the silent output alone.
    ASSERT_EQ(list->GetCount(), 1);
    EXPECT_EQ(list->GetDisplayName(0), "Null output [1]");
    EXPECT_EQ(list->GetAudioDevice(0), nullptr) << "closed";
    EXPECT_TRUE(list->Open("Null output [1]"));
    EXPECT_NE(list->GetAudioDevice(0), nullptr);
    EXPECT_EQ(list->GetAudioDevice(1), nullptr);
    list->Close("Null output [1]");
    EXPECT_EQ(list->GetAudioDevice(0), nullptr);
}

// A plain engine has no outputs but the ones it is handed.
TEST_F(SoundDeviceListTest, AnEngineOwnsTheListItIsHanded) {
    CEffectEngine engine;
    EXPECT_EQ(engine.GetOutputDeviceList(CSubMixer::MODE_WAVE), nullptr);
    auto list = MakeList({{"Card", "a"}});
    CSoundDeviceList* given = list.get();
    engine.SetOutputDeviceList(CSubMixer::MODE_WAVE, std::move(list));
    EXPECT_EQ(engine.GetOutputDeviceList(CSubMixer::MODE_WAVE), given);
    EXPECT_EQ(engine.GetOutputDeviceList(CSubMixer::MODE_MIDI), nullptr);
    EXPECT_EQ(engine.GetOutputDeviceList(2), nullptr);

    // A list of the engine's opens its group's device like any other.
    auto* cues = new CEffectList(nullptr, 0);
    EXPECT_NE(given->GetAudioDevice(0), nullptr);
    delete cues;
    EXPECT_EQ(given->GetAudioDevice(0), nullptr);
}

// Loading a list record opens a device that the list named before and names
// again once: it is never closed and opened again. A group that moves to
// another device opens that one and lets the old one go.
TEST_F(SoundDeviceListTest, LoadingAListOpensItsDevicesOnce) {
    CEffectEngine engine;
    auto owned = MakeList({{"Card", "a"}, {"Card", "b"}});
    CSoundDeviceList* list = owned.get();
    engine.SetOutputDeviceList(CSubMixer::MODE_WAVE, std::move(owned));

    std::vector<uint8_t> onFirst, onSecond;
    {
        CEffectList source(nullptr, 0);  // group 1 on the first device, as every new list
        plat::Archive store(plat::Archive::store, onFirst);
        source.Serialize(store);
        source.m_waveGroups.SetDevice(1, 2);
        plat::Archive moved(plat::Archive::store, onSecond);
        source.Serialize(moved);
    }
    EXPECT_EQ(list->GetDirectSound(0), nullptr);
    opened.clear();

    auto* target = new CEffectList(nullptr, 0);
    EXPECT_EQ(opened, (std::vector<std::string>{"a"}));
    plat::audio::Device* first = list->GetDirectSound(0);
    ASSERT_NE(first, nullptr);
    target->RemoveAll();
    {
        plat::Archive load(plat::Archive::load, onFirst);
        target->Serialize(load);
    }
    EXPECT_EQ(opened, (std::vector<std::string>{"a"})) << "opened once";
    EXPECT_EQ(list->GetDirectSound(0), first) << "the same device, never reopened";

    target->RemoveAll();
    {
        plat::Archive load(plat::Archive::load, onSecond);
        target->Serialize(load);
    }
    EXPECT_EQ(opened, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(list->GetDirectSound(0), nullptr) << "no list names it any more";
    EXPECT_NE(list->GetDirectSound(1), nullptr);
    delete target;
    EXPECT_EQ(list->GetDirectSound(1), nullptr);
}

// A list whose groups name JACK outputs opens them, loads and closes without
// asking for PulseAudio and ALSA; a group on an output past them asks.
TEST_F(SoundDeviceListTest, AListOnJackOutputsLeavesTheOtherSystemsUnasked) {
    CEffectEngine engine;
    auto owned = MakeMachineList();
    CSoundDeviceList* list = owned.get();
    engine.SetOutputDeviceList(CSubMixer::MODE_WAVE, std::move(owned));

    std::vector<uint8_t> onSecond, onFourth;
    {
        CEffectList source(nullptr, 0);
        source.m_waveGroups.SetDevice(2, 2);
        plat::Archive store(plat::Archive::store, onSecond);
        source.Serialize(store);
        source.m_waveGroups.SetDevice(3, 4);
        plat::Archive moved(plat::Archive::store, onFourth);
        source.Serialize(moved);
    }
    opened.clear();
    wholeAsked = false;

    auto* target = new CEffectList(nullptr, 0);  // group 1 on the first output
    target->RemoveAll();
    {
        plat::Archive load(plat::Archive::load, onSecond);
        target->Serialize(load);
    }
    EXPECT_EQ(opened, (std::vector<std::string>{"jack:a", "jack:b"}));
    EXPECT_FALSE(wholeAsked);
    EXPECT_NE(list->GetDirectSound(0), nullptr);
    EXPECT_NE(list->GetDirectSound(1), nullptr);

    target->RemoveAll();
    {
        plat::Archive load(plat::Archive::load, onFourth);
        target->Serialize(load);
    }
    EXPECT_TRUE(wholeAsked);
    EXPECT_EQ(opened, (std::vector<std::string>{"jack:a", "jack:b", "alsa:l"}));
    EXPECT_NE(list->GetDirectSound(3), nullptr);
    delete target;
    for (int i = 0; i < list->GetCount(); ++i) EXPECT_EQ(list->GetDirectSound(i), nullptr) << i;
}

// On the system clock: a manual one lists the Null output alone.
TEST(SoundDeviceListJackTest, AJackServerIsListedFirst) {
    if (!std::getenv("JACK_DEFAULT_SERVER")) GTEST_SKIP() << "no private JACK server";
    kivtest::audio::JackTurn turn;
    std::vector<std::string> messages;
    auto previous =
        plat::SetMessageBoxHandler([&](const std::string& text, const std::string&, plat::UINT) {
            messages.push_back(text);
            return plat::IDOK;
        });
    {
        CSoundDeviceList list(nullptr, 0);
        if (list.GetCount() < 2) GTEST_SKIP() << "no JACK server answers";
        EXPECT_EQ(list.GetDisplayName(0), "system (JACK) [1]");
        EXPECT_TRUE(list.Open("system (JACK) [1]"));
        ASSERT_NE(list.GetDirectSound(0), nullptr);
        EXPECT_EQ(list.GetDirectSound(0)->GetFormat(), Format(44100, 2, 16, 4));
        list.Close("system (JACK) [1]");
    }
    plat::SetMessageBoxHandler(previous);
    // The server's own rate is no reason to warn.
    EXPECT_TRUE(messages.empty());
}

}  // namespace

namespace {

// The Optimization page's apply: the next wave use reads DSWave again, and
// the file buffer size is read at once.
TEST(SettingsOptimized, MakesTheWaveSettingsReadAgain) {
    kivtest::Harness harness;
    std::unique_ptr<CEffectEngine> made = CreateEffectEngine(nullptr);
    CEffectEngine& engine = *made;
    harness.Profile().WriteProfileInt("DSWave", "Samples", 48000);
    harness.Profile().WriteProfileInt("DSWave", "Timer", 100);
    harness.Profile().WriteProfileInt("DSWave", "BufferSize", 64);
    ResetWaveSettings();
    ASSERT_EQ(LoadWaveSettings(), 1);
    EXPECT_EQ(LoadWaveSettings(), 0);
    EXPECT_EQ(g_WaveFormat.samplesPerSec, 48000u);

    harness.Profile().WriteProfileInt("DSWave", "Samples", 22050);
    harness.Profile().WriteProfileInt("DSWave", "Timer", 50);
    harness.Profile().WriteProfileInt("DSWave", "BufferSize", 32);
    EXPECT_EQ(LoadWaveSettings(), 0);  // still the values read before
    EXPECT_EQ(g_WaveFormat.samplesPerSec, 48000u);

    engine.SettingsOptimized();
    EXPECT_EQ(LoadWaveBufferSize(), 32);
    ASSERT_EQ(LoadWaveSettings(), 1);
    EXPECT_EQ(g_WaveFormat.samplesPerSec, 22050u);
    EXPECT_EQ(g_nWaveTimer, 50);
    ResetWaveSettings();
}

}  // namespace
