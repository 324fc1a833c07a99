// The plug-ins' MIDI tap hears what the MIDI output player sends: track
// events and time-code quarter frames, as the port gets them.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/EffectTypes.h"
#include "engine/core/TimeCodeClock.h"
#include "engine/core/TimeCodeConversion.h"
#include "engine/devices/MidiFile.h"
#include "engine/devices/MidiPlayer.h"
#include "platform/midi/LoopbackPorts.h"
#include "tests/engine/PlugInFixture.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using plat::midi::LoopbackOutput;

// Format 0, 100 ticks per quarter note at 120 beats per minute (5 ms a tick):
// a note at 0 ms, a controller and a pitch bend at 15 ms, the note-off at 65 ms.
const Bytes kSmf = {'M',  'T',  'h',  'd',  0,    0,    0,    6,    0,    0,    0,
                    1,    0,    100,  'M',  'T',  'r',  'k',  0,    0,    0,    20,
                    0x00, 0x90, 0x3C, 0x64, 0x03, 0xB0, 0x07, 0x50, 0x00, 0xE0, 0x00,
                    0x40, 0x0A, 0x80, 0x3C, 0x40, 0x00, 0xFF, 0x2F, 0x00};

// The tap's journal line for each short message the port got, in order.
std::vector<std::string> TapLines(const std::vector<LoopbackOutput::Message>& sent) {
    std::vector<std::string> lines;
    for (const auto& m : sent) {
        if (m.bytes.empty() || m.bytes[0] == 0xF0) continue;  // system exclusive
        unsigned packed = 0;
        for (std::size_t i = 0; i < m.bytes.size(); ++i) packed |= unsigned(m.bytes[i]) << (8 * i);
        char line[40];
        std::snprintf(line, sizeof line, "tap-33807 MIDI %06X", packed);
        lines.push_back(line);
    }
    return lines;
}

class PlugInSentMidiTest : public kivtest::PlugInTest {
protected:
    PlugInSentMidiTest() {
        folder.Add("a-245.plg");
        folder.Add("tap-33807.plg");
        Start();
        folder.TakeJournal();
    }
    ~PlugInSentMidiTest() override {
        player.Close();
        if (play) file.FreeTracks();
    }

    LoopbackOutput port{"Loopback 1"};
    CMidiPlayer player{&port};
    kivtest::RecordingWindow window;
    CMidiFile file;
    std::unique_ptr<CMidiTrack> play;
};

TEST_F(PlugInSentMidiTest, TheTapHearsTrackEventsAndQuarterFramesAsThePortGetsThem) {
    ASSERT_TRUE(player.Open());
    ASSERT_EQ(file.LoadBytes(kSmf.data(), kSmf.size()), 1) << file.GetError();
    file.SetNotifyWnd(window.GetSafeHwnd());
    play = file.CreatePlayTrack(*file.GetMergedTrack());
    play->SetVolume(-5000);  // velocities go out scaled: the tap hears them so
    player.AddTrack(play.get());

    // Time code from the clock, driven as a chasing source drives it.
    SetTimeCodeFormat(TIMECODE_25_EBU);
    SetTimeCodeTime(3600000);
    SetTimeCodeMode(TIMECODE_CHASING);
    player.SetTimeCode(true);
    ASSERT_TRUE(play->Play());
    const std::uint64_t nowBase = harness.Clock().Now64();
    for (int t = 0; t < 100; t += 10) {
        SetTimeCodeTime(plat::DWORD(3600000 + (harness.Clock().Now64() - nowBase)));
        harness.Advance(10);
    }
    player.SetTimeCode(false);
    harness.Pump();

    const std::vector<std::string> expected = TapLines(port.Sent());
    // Both kinds went out: the four track events and quarter frames.
    const auto count = [&](const char* status) {
        return std::count_if(expected.begin(), expected.end(), [&](const std::string& line) {
            return line.compare(line.size() - 2, 2, status) == 0;
        });
    };
    EXPECT_EQ(count("90") + count("B0") + count("E0") + count("80"), 4);
    EXPECT_GE(count("F1"), 8);
    EXPECT_THAT(expected, testing::Contains("tap-33807 MIDI 323C90"));
    // Only the tap's id hears them, each once, in the order sent.
    EXPECT_EQ(folder.TakeJournal(), expected);
}

}  // namespace
