// The outputs a machine offers: the enumeration, opening an entry, and the
// Null output that keeps time on the ManualClock.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <set>
#include <thread>

#include "platform/audio/DeviceEnumerator.h"
#include "platform/audio/JackClient.h"
#include "platform/audio/JackDevice.h"
#include "platform/audio/NullDevice.h"
#include "support/Harness.h"
#include "tests/platform/AudioFixtures.h"

namespace {

using namespace kivtest::audio;
using plat::audio::DeviceEntry;
using plat::audio::DeviceEnumerator;
using plat::audio::DS_OK;
using plat::audio::DSBSTATUS_PLAYING;
using plat::audio::NullDevice;

const WaveFormat kCd = WaveFormat::Pcm(44100, 2, 16);

TEST(AudioEnumeration, EndsWithTheNullOutputAndNamesEveryOutputOnce) {
    JackTurn turn;
    const std::vector<DeviceEntry> entries = DeviceEnumerator::Enumerate();
    ASSERT_FALSE(entries.empty());
    EXPECT_EQ(entries.back(), (DeviceEntry{"Null output", "null"}));
    std::set<std::string> ids;
    for (const DeviceEntry& e : entries) {
        EXPECT_FALSE(e.description.empty());
        EXPECT_TRUE(ids.insert(e.id).second) << e.id;
    }
    EXPECT_EQ(DeviceEnumerator::Enumerate(), entries);  // asked once, kept
}

TEST(AudioEnumeration, OpeningAnEntryThatIsNotThereFailsWithAReason) {
    JackTurn turn;
    for (const char* id :
         {"jack:no such client", "alsa:hw:99,0", "pulse:nothing", "oss:dsp", "x"}) {
        std::string error;
        EXPECT_EQ(DeviceEnumerator::Open(DeviceEntry{"Gone", id}, &error), nullptr) << id;
        EXPECT_FALSE(error.empty()) << id;
    }
}

// The first outputs, asked for alone, are the first ones of the whole list,
// whatever was asked before; past JACK's outputs the answer is the whole list.
TEST(AudioEnumeration, TheFirstOutputsBeginTheWholeList) {
    JackTurn turn;
    const std::vector<DeviceEntry> whole = DeviceEnumerator::Enumerate();
    const size_t jack = size_t(std::count_if(whole.begin(), whole.end(), [](const DeviceEntry& e) {
        return e.id.rfind("jack:", 0) == 0;
    }));
    for (size_t count : {size_t(0), size_t(1), jack, jack + 1, whole.size(), whole.size() + 3}) {
        SCOPED_TRACE(count);
        const plat::audio::DeviceListing first = DeviceEnumerator::EnumerateFirst(count);
        EXPECT_EQ(first.whole, count > jack);
        const size_t expected = first.whole ? whole.size() : count;
        EXPECT_EQ(first.entries,
                  std::vector<DeviceEntry>(whole.begin(), whole.begin() + std::ptrdiff_t(expected)));
    }
}

// The start reads the JACK server's port table on the client's opening
// thread while the user-interface thread registers ports and lists the
// outputs: the reading takes none of the client's locks those calls take.
TEST(AudioEnumeration, JackPortTableReadAheadGoesOnBesideTheClientsOtherCalls) {
    if (!std::getenv("JACK_DEFAULT_SERVER")) GTEST_SKIP() << "no private JACK server";
    JackTurn turn;
    plat::jack::Client::Prefetch(true);
    std::shared_ptr<plat::jack::Client> client = plat::jack::Client::Acquire();
    if (!client) GTEST_SKIP() << "no JACK server answers";
    std::atomic<bool> stop{false};
    std::thread reader([&client, &stop] {
        while (!stop.load()) client->ReadPortTable();
    });
    for (int i = 0; i < 5; ++i) {
        plat::jack::Port* port =
            client->RegisterPort("read-ahead " + std::to_string(i), JACK_DEFAULT_AUDIO_TYPE,
                                 JackPortIsOutput);
        EXPECT_NE(port, nullptr);
        const std::vector<std::string> targets = plat::audio::JackDevice::ListTargets();
        EXPECT_NE(std::find(targets.begin(), targets.end(), "system"), targets.end());
        client->UnregisterPort(port);
    }
    stop = true;
    reader.join();
    plat::jack::Client::ReleasePrefetch();
}

class NullOutputTest : public kivtest::HarnessTest {};

TEST_F(NullOutputTest, IsAllAManualClockLists) {
    // Simulated time: no output that plays on its own clock.
    EXPECT_EQ(DeviceEnumerator::Enumerate(), (std::vector<DeviceEntry>{{"Null output", "null"}}));
    const plat::audio::DeviceListing first = DeviceEnumerator::EnumerateFirst(1);
    EXPECT_TRUE(first.whole);
    EXPECT_EQ(first.entries, (std::vector<DeviceEntry>{{"Null output", "null"}}));
}

TEST_F(NullOutputTest, KeepsRealTimeOnTheClock) {
    auto device = DeviceEnumerator::Open(DeviceEntry{"Null output", "null"});
    ASSERT_TRUE(device);
    EXPECT_EQ(device->GetDescription(), "Null output");
    auto buffer = MakeBuffer(*device, kCd, Samples(88200 * 2, 300));  // two seconds
    ASSERT_EQ(buffer->Play(true), DS_OK);
    harness.Advance(250);
    EXPECT_EQ(WriteCursor(*buffer), 11025u * 4);
    // The device rate does not change how fast the buffer's own time passes.
    ASSERT_EQ(device->SetFormat(WaveFormat::Pcm(22050, 1, 8)), DS_OK);
    harness.Advance(1000);
    EXPECT_EQ(WriteCursor(*buffer), (11025u + 44100) * 4);
    harness.Advance(1000);
    EXPECT_EQ(WriteCursor(*buffer), 11025u * 4);  // once round the ring
    EXPECT_EQ(Status(*buffer), DSBSTATUS_PLAYING | plat::audio::DSBSTATUS_LOOPING);
}

TEST_F(NullOutputTest, PlayedOnceItEndsWhenConsumed) {
    NullDevice device;
    auto buffer = MakeBuffer(device, WaveFormat::Pcm(22050, 1, 16), Samples(11025, 1));
    buffer->Play(false);
    harness.Advance(490);
    EXPECT_EQ(Status(*buffer), DSBSTATUS_PLAYING);
    harness.Advance(20);
    EXPECT_EQ(Status(*buffer), 0u);
}

}  // namespace
