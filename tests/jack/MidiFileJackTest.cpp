// A Standard MIDI File played by the MIDI player on a JACK MIDI output of the
// private JACK dummy server: a second client captures the port, and every
// event must land at the file's own time, a tempo change included, within a
// millisecond of it (measured from the first event, in server frames).
// Real time, so every wait is bounded. Skipped where no such server answers.
#include <gtest/gtest.h>
#include <jack/jack.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/devices/MidiFile.h"
#include "engine/devices/MidiPlayer.h"
#include "platform/midi/JackMidi.h"
#include "platform/core/Strings.h"
#include "platform/midi/MidiPorts.h"
#include "tests/jack/JackMidiCapture.h"
#include "tests/jack/XrunRetry.h"
#include "tests/platform/AudioFixtures.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Format 0, 480 ticks a quarter note. 120 beats a minute (500000 us a
// quarter) to start with, 240 (250000) from 500 ms on.
const Bytes kFile = {
    'M',  'T',  'h',  'd',  0,    0,    0,    6,  0, 0, 0, 1, 0x01, 0xE0,  //
    'M',  'T',  'r',  'k',  0,    0,    0,    45,                          //
    0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20,                              // tempo 500000
    0x00, 0x90, 0x3C, 0x64,                                                //    0 ms
    0x81, 0x70, 0x80, 0x3C, 0x40,                                          //  240 ticks: 250 ms
    0x81, 0x70, 0x90, 0x3E, 0x64,                                          //  240 ticks: 500 ms
    0x00, 0xFF, 0x51, 0x03, 0x03, 0xD0, 0x90,                              // tempo 250000
    0x83, 0x60, 0x80, 0x3E, 0x40,                                          //  480 ticks: 750 ms
    0x60, 0x90, 0x40, 0x64,                                                //   96 ticks: 800 ms
    0x30, 0x80, 0x40, 0x40,                                                //   48 ticks: 825 ms
    0x00, 0xFF, 0x2F, 0x00,                                                // end of track
};

struct Expected {
    double ms;
    Bytes bytes;
};
const std::vector<Expected> kExpected = {
    {0, {0x90, 0x3C, 0x64}},   {250, {0x80, 0x3C, 0x40}}, {500, {0x90, 0x3E, 0x64}},
    {750, {0x80, 0x3E, 0x40}}, {800, {0x90, 0x40, 0x64}}, {825, {0x80, 0x40, 0x40}},
};

// One run: the file played to a capture client, every event's frame
// against the file's times.
void PlayTheFileOnce() {
    const std::string tag = std::to_string(::getpid());
    kivtest::jack::MidiCapture capture("kivmidifilecapture-" + tag);
    if (!capture.IsOpen()) GTEST_SKIP() << "no JACK server answers";
    const double rate = jack_get_sample_rate(capture.Client());

    plat::midi::MidiSettings settings;
    settings.jack = true;
    settings.jackInputs = 0;
    settings.jackClientName = "kivmidifile-" + tag;
    plat::midi::MidiPorts ports(settings);
    ASSERT_EQ(ports.OutputCount(), 1u);
    auto* port = static_cast<plat::midi::JackOutput*>(ports.GetOutput(0));
    CMidiPlayer player(port);
    ASSERT_TRUE(player.Open());
    ASSERT_EQ(
        jack_connect(capture.Client(), port->JackPortName().c_str(), capture.PortName().c_str()),
        0);

    CMidiFile file;
    ASSERT_EQ(file.LoadBytes(kFile.data(), kFile.size()), 1) << file.GetError();
    std::unique_ptr<CMidiTrack> track = file.CreatePlayTrack(*file.GetMergedTrack());
    ASSERT_TRUE(track->Play());
    ASSERT_TRUE(player.AddTrack(track.get()));

    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (capture.Events().size() < kExpected.size() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // The file's events only: closing the player silences the channels, and
    // those messages may reach the capture before it is read.
    const auto events = capture.Events();
    player.RemoveTrack(track.get());
    player.Close();

    std::string heard;
    for (const auto& e : events) {
        for (std::size_t b = 0; b < e.size; ++b) heard += plat::Format("%02X", e.bytes[b]);
        heard += ' ';
    }
    ASSERT_EQ(events.size(), kExpected.size()) << "heard: " << heard;
    for (std::size_t i = 0; i < events.size(); ++i) {
        const auto& e = events[i];
        EXPECT_EQ(Bytes(e.bytes.begin(), e.bytes.begin() + e.size), kExpected[i].bytes) << i;
        // On the server's own clock: each frame mapped to its time in the
        // cycle that carried it, so a dummy server that runs slow under load
        // does not count as a shift.
        const double ms = double(std::int64_t(e.timeUs - events[0].timeUs)) / 1000.0;
        EXPECT_NEAR(ms, kExpected[i].ms, 1.0) << "event " << i << ", frames "
                                              << std::int32_t(e.frame - events[0].frame)
                                              << " at " << rate;
    }
}

// Frames of the server's clock, not the wall clock, measure the events; a run
// the server disturbed with an xrun is run again.
TEST(MidiFileJackTest, EveryEventLandsAtItsTimeInTheFileWithinAMillisecond) {
    if (!std::getenv("JACK_DEFAULT_SERVER")) GTEST_SKIP() << "no private JACK server";
    kivtest::audio::JackTurn turn;
    if (kivtest::jack::RetryOnXrun(PlayTheFileOnce)) GTEST_SKIP() << "no JACK server answers";
}

}  // namespace
