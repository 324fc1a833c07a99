// MCI cues: the device that sends their command strings, the MSF helpers,
// the cue's scripts through a cue list, its record, and the media device
// types of the engine (waveaudio end to end on the test devices).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "WaveCueFixture.h"
#include "engine/TestEffects.h"
#include "engine/core/EffectFactory.h"
#include "engine/core/StopEffect.h"
#include "engine/devices/MciDevice.h"
#include "engine/devices/MciEffect.h"
#include "engine/devices/MciNotifyWnd.h"
#include "engine/devices/MidiPortList.h"
#include "platform/cd/CdDrive.h"
#include "platform/mci/Mci.h"
#include "platform/midi/LoopbackPorts.h"
#include "platform/midi/MidiPorts.h"
#include "support/CdImage.h"
#include "tests/devices/ReaderGate.h"

namespace wavetest {
namespace {

using kivtest::L;
using plat::mci::MCIERROR;

// Widens and multiplies before it divides, so milliseconds that aren't a whole number of frames
// lose only the last fraction. The result is rounded down.
constexpr size_t Frames(int ms) {
    return size_t(ms) * kRate / 1000;
}

// The last frame is not included: Span(0, 3) is 0, 1, 2, and a first at or past the last gives an
// empty vector.
std::vector<long long> Span(long long first, long long last) {
    std::vector<long long> out;
    for (long long f = first; f < last; ++f) out.push_back(f);
    return out;
}

// The played ramp frames with the silence around them cut off.
std::vector<long long> Sounding(std::vector<long long> frames) {
    while (!frames.empty() && frames.back() == -1) frames.pop_back();
    // A frame of -1 is silence. The trailing ones are already gone here, so with nothing but
    // silence the result is empty. A -1 between sounding frames stays in, which makes a gap fail a
    // comparison with Span.
    auto first = std::find_if(frames.begin(), frames.end(), [](long long f) { return f != -1; });
    return std::vector<long long>(first, frames.end());
}

// Test devices for the outputs, the interpreter's trace kept, and every
// device closed at the end.
class MciTest : public WaveCueTest {
protected:
    // The trace calls back into this object for each command with its result code, in the order
    // sent, including the commands that fail.
    MciTest() {
        plat::mci::SetTrace(
            [this](const std::string& command, MCIERROR rc) { sent.emplace_back(command, rc); });
    }
    // The devices are closed first. The trace holds a pointer to this object, so it is taken off
    // before the sent member is destroyed.
    ~MciTest() override {
        plat::mci::CloseAll();
        plat::mci::SetTrace(nullptr);
    }

    // The commands sent since the last call, without their results.
    std::vector<std::string> Sent() {
        // Empties the record as it reads it, so each check sees only what was sent since the one
        // before. Tests also call it, or clear sent, just to drop the commands of a set-up.
        std::vector<std::string> out;
        for (auto& [command, rc] : sent) out.push_back(command);
        sent.clear();
        return out;
    }

    // The parameters follow the order in which tests need them, not the order of the stored
    // record, which is close, cue, pause, play, resume, stop. A script left out is empty and sends
    // nothing.
    CMCIEffect* AddMci(const std::string& cue, const std::string& play, const std::string& close,
                       const std::string& stop = "", const std::string& pause = "",
                       const std::string& resume = "") {
        auto* mci = AddRow<CMCIEffect>(EFFECT_MCI);
        if (!mci) return nullptr;
        mci->m_strCueScript = cue;
        mci->m_strPlayScript = play;
        mci->m_strCloseScript = close;
        mci->m_strStopScript = stop;
        mci->m_strPauseScript = pause;
        mci->m_strResumeScript = resume;
        return mci;
    }

    // A cue that opens a file as waveaudio, plays it to its end with a notice
    // and closes it; the stop, pause and resume scripts act on it too.
    CMCIEffect* AddSound(const std::string& path) {
        // The path is quoted because the interpreter splits a command at blanks. The scripts have
        // only the alias snd in common, so the device the cue script opens is the one the others
        // act on.
        return AddMci("open \"" + path + "\" type waveaudio alias snd\r\n", "play snd notify",
                      "close snd", "stop snd", "pause snd", "resume snd");
    }

    // Runs until the interpreter posted the test's window a notice, at most
    // maxMs: the notices' codes.
    std::vector<plat::WPARAM> NoticesWithin(int maxMs) {
        // The interpreter posts its notices, so the queue is pumped at each look. On a timeout the
        // result is empty. Codes are those since the window was last cleared, so a test that waits
        // twice clears it in between.
        RunUntil(
            [&] {
                harness.Pump();
                return !owner.Params(plat::mci::MM_MCINOTIFY).empty();
            },
            maxMs);
        return owner.Params(plat::mci::MM_MCINOTIFY);
    }

    // Format 0, 480 ticks a quarter at the default 120 beats a minute: a note
    // held for 1000 ms, then the end of the track. The file's path.
    std::string Tune(const std::string& name) {
        // The division 0x01, 0xE0 is 480 ticks a quarter. The delta 0x87, 0x40 is a
        // variable-length number, 7 * 128 + 64 = 960 ticks, which is two quarters of 500 ms each.
        // The track's length of 13 is 4 bytes of note on, 5 of note off and 4 of end of track, and
        // has to be changed along with them.
        const std::vector<uint8_t> tune = {
            'M',  'T',  'h',  'd',  0,   0, 0, 6, 0,  0,    0,    1,  0x01,
            0xE0, 'M',  'T',  'r',  'k', 0, 0, 0, 13, 0x00, 0x90, 60, 100,  // note on
            0x87, 0x40, 0x80, 60,   0,                                  // 960 ticks later: note off
            0x00, 0xFF, 0x2F, 0x00,                                     // end of track
        };
        return Bytes(name, tune);
    }
    std::string Bytes(const std::string& name, const std::vector<uint8_t>& bytes) {
        const std::string path = harness.TempPath(name);
        // The stream is a temporary that closes at the end of this statement, so the file is
        // complete before its path is returned.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return path;
    }
    // One loopback MIDI output as the engine's first: what it was sent.
    plat::midi::LoopbackOutput* MidiOutput() {
        // Replaces the engine's MIDI outputs with a list of one loopback port and opens it. The
        // port returned belongs to that list and lasts as long as the engine keeps it. Null means
        // that the list or the opening failed, so callers assert on it.
        plat::midi::MidiSettings settings;
        settings.loopbackOutputs = 1;
        engine.SetMidiOutputList(
            std::make_unique<CMidiOutList>(&engine, std::make_shared<plat::midi::MidiPorts>(settings)));
        auto* outputs =
            dynamic_cast<CMidiOutList*>(engine.GetOutputDeviceList(CSubMixer::MODE_MIDI));
        if (!outputs || !outputs->Open(outputs->GetDisplayName(0))) return nullptr;
        return dynamic_cast<plat::midi::LoopbackOutput*>(outputs->GetDevice(0)->GetOutput());
    }
    // Keeps only the bytes of each message, in the order sent, so that a whole performance can be
    // compared as one value.
    static std::vector<std::vector<uint8_t>> SentBytes(plat::midi::LoopbackOutput& port) {
        std::vector<std::vector<uint8_t>> out;
        for (const auto& m : port.Sent()) out.push_back(m.bytes);
        return out;
    }

    // Each command with its result, in the order the interpreter saw them. Sent() empties it.
    std::vector<std::pair<std::string, MCIERROR>> sent;
};

// ---------------------------------------------------------------------------
// CMCIDevice

TEST_F(MciTest, AScriptIsSentLineByLineAndItsAliasAndHandleAreTakenAsWritten) {
    // A real file is needed, since the script's first line must open for the later lines to be
    // sent.
    const std::string file = File("a.wav", Ramp(Frames(500)));
    CMCIDevice device;
    // Runs of line feeds give no empty lines; a carriage return ends a line.
    const std::string script = "\n\nopen \"" + file +
                               "\" type waveaudio alias MySnd\r\n\n\n"
                               "set mysnd time format msf\rignored\n"
                               "status mysnd mode";
    // After the carriage return in the second command the word "ignored" is dropped up to the line
    // feed. That line also addresses the device as mysnd, so the interpreter finds an alias in any
    // case although the device object keeps it as written.
    EXPECT_EQ(device.RunScript(script, 0, 0), 1);
    EXPECT_EQ(device.m_strAlias, "MySnd") << "the alias keeps its case";
    EXPECT_EQ(Sent(), (std::vector<std::string>{"open \"" + file + "\" type waveaudio alias MySnd",
                                                "set mysnd time format msf", "status mysnd mode"}));
    EXPECT_EQ(device.m_nLastError, 0u);

    // The keyword in any case; the alias ends at the next blank.
    CMCIDevice other;
    // The first line succeeds because the device opened above is still open under MySnd. The open
    // then fails for want of its file, yet the alias is already taken: it is read from the line,
    // not from a success. It ends before "notify".
    EXPECT_EQ(other.RunScript("seek MySnd to start\nOpen x.wav Alias other notify", 0, 0), 0);
    EXPECT_EQ(other.m_strAlias, "other");
    EXPECT_EQ(other.m_nLastError, MCIERROR(plat::mci::MCIERR_FILE_NOT_FOUND));
    EXPECT_EQ(Sent().size(), 2u);
}

TEST_F(MciTest, TheHandlePlaceholderIsReplacedAsTextAndTheRestReachesTheDeviceUnchanged) {
    // The number goes in only where %d follows the word handle, in either case. The lines with %s,
    // %n and %% show that the text is never used as a format, and the one with 400 and 300 filler
    // characters that a long line isn't cut.
    struct Case {
        std::string line;
        long handle;
        std::string sent;
    } cases[] = {
        {"status snd mode handle %d", 1234, "status snd mode handle 1234"},
        {"status snd mode HANDLE %D", -7, "status snd mode HANDLE -7"},
        {"status %s%n snd handle %d %x %%", 5, "status %s%n snd handle 5 %x %%"},
        {"status snd %d no placeholder", 5, "status snd %d no placeholder"},
        {"status " + std::string(400, 'x') + " handle %d " + std::string(300, '%'), 42,
         "status " + std::string(400, 'x') + " handle 42 " + std::string(300, '%')},
    };
    for (const auto& c : cases) {
        CMCIDevice device;
        // The result isn't looked at, since nothing is open under these names. The trace holds the
        // line as it was sent, whether or not it succeeded.
        device.RunScript(c.line, 0, c.handle);
        EXPECT_EQ(Sent(), std::vector<std::string>{c.sent}) << c.line.substr(0, 40);
    }
}

TEST_F(MciTest, TheFirstFailingLineEndsTheScriptAndItsErrorIsKept) {
    CMCIDevice device;
    EXPECT_EQ(device.RunScript("", 0, 0), 1) << "an empty script succeeds";
    // The first line names a device that isn't open, and "close all" after it must not appear
    // among the commands sent.
    EXPECT_EQ(device.RunScript("status nothing mode\nclose all", 0, 0), 0);
    EXPECT_EQ(Sent(), std::vector<std::string>{"status nothing mode"});
    EXPECT_EQ(device.m_nLastError, MCIERROR(plat::mci::MCIERR_INVALID_DEVICE_NAME));
    EXPECT_EQ(GetMCIErrorText(device), plat::mci::GetErrorString(device.m_nLastError));
}

TEST_F(MciTest, TheDeviceOperationsSendTheirCommandsOnTheAlias) {
    const std::string file = File("a.wav", Ramp(Frames(1600)));
    CMCIDevice device;
    // The operations build their commands from this alias. No script runs here to set it, so the
    // test does.
    device.m_strAlias = "snd";
    // Nothing open: the queries answer "00:00:00".
    EXPECT_EQ(device.GetLength(), "00:00:00");
    EXPECT_EQ(device.SetTimeFormatMS(), 0);
    // Drops what the queries sent before the open, so that the list compared at the end starts
    // with the open command.
    Sent();

    ASSERT_EQ(plat::mci::SendString("open \"" + file + "\" type waveaudio alias snd", nullptr, 0),
              0u);
    EXPECT_EQ(device.SetTimeFormatMS(), 1);
    EXPECT_EQ(device.GetLength(), "1600");
    EXPECT_EQ(device.GetStartPosition(), "0");
    EXPECT_EQ(device.GetTrackPosition(1), "0");
    EXPECT_EQ(device.GetTrackLength(1), "1600");
    // A wave file has a single track. A query the device refuses gives the same "00:00:00" as one
    // with nothing open, so the caller can't tell the two apart by the text.
    EXPECT_EQ(device.GetTrackLength(2), "00:00:00");
    EXPECT_EQ(device.SetTimeFormatMSF(), 1);
    // 1600 ms is 1 second and 0.6 * 75 = 45 frames.
    EXPECT_EQ(device.GetLength(), "00:01:45");
    // A window of 0 sends the command without "notify"; the PlayTo below passes a window, and the
    // word is added.
    EXPECT_EQ(device.PlayFromTo("00:00:10", "00:01:00", 0), 1);
    EXPECT_EQ(device.Pause(), 1);
    EXPECT_EQ(device.PlayTo("00:01:30", owner.GetSafeHwnd()), 1);
    EXPECT_EQ(device.m_nLastError, 0u);
    EXPECT_EQ(device.Stop(), 1);
    EXPECT_EQ(device.Seek("00:00:20"), 1);
    // Nine seconds lie past the end of a file of 1.6 s, so the interpreter refuses the command. It
    // still appears in the trace.
    EXPECT_EQ(device.PlayTo("00:09:00", 0), 0);
    EXPECT_EQ(device.m_nLastError, MCIERROR(plat::mci::MCIERR_OUTOFRANGE));
    EXPECT_EQ(Sent(), (std::vector<std::string>{
                          "open \"" + file + "\" type waveaudio alias snd",
                          "set snd time format ms",
                          "status snd length",
                          "status snd start position",
                          "status snd position track 1",
                          "status snd length track 1",
                          "status snd length track 2",
                          "set snd time format msf",
                          "status snd length",
                          "play snd from 00:00:10 to 00:01:00",
                          "pause snd",
                          "play snd to 00:01:30 notify",
                          "stop snd",
                          "seek snd to 00:00:20",
                          "play snd to 00:09:00",
                      }));
}

TEST(MciMsfTest, PositionsAddFieldByFieldWithCarriesAndMinutesWrapAt100) {
    // Carries run from frames to seconds to minutes at 75 and 60. For 01:30:40 plus 2, 45, 50 the
    // frames are 90, so 15 and carry 1; the seconds 76, so 16 and carry 1; the minutes 4. A carry
    // may be more than one: 150 frames are 2 seconds. An empty position and fields that are no
    // numbers count as zero.
    struct Case {
        const char* position;
        int minutes, seconds, frames;
        const char* sum;
    } cases[] = {
        {"00:02:74", 0, 0, 1, "00:03:00"},   {"99:59:74", 0, 0, 1, "00:00:00"},
        {"00:59:00", 0, 1, 0, "01:00:00"},   {"01:30:40", 2, 45, 50, "04:16:15"},
        {"00:00:00", 0, 0, 150, "00:02:00"}, {"", 0, 0, 5, "00:00:05"},
        {"xx:yy:zz", 1, 2, 3, "01:02:03"},
    };
    for (const auto& c : cases) {
        std::string position = c.position;
        AddMSF(position, c.minutes, c.seconds, c.frames);
        EXPECT_EQ(position, c.sum) << c.position;
    }
    std::string position = "00:02:74";
    AddMSFStrings(position, "00:00:01");
    EXPECT_EQ(position, "00:03:00");
    position = "10:20:31";
    // Each field lands exactly on its limit: 31 + 44 = 75 frames, 20 + 39 + 1 = 60 seconds, 10 +
    // 89 + 1 = 100 minutes, so the carry goes through all three and the result wraps to zero.
    AddMSFStrings(position, "89:39:44");
    EXPECT_EQ(position, "00:00:00");
}

// ---------------------------------------------------------------------------
// CMCIEffect

TEST_F(MciTest, TheFactoryMakesAnMciCueWithItsOwnNotifyWindow) {
    // The list makes the cue but it isn't inserted, so the unique_ptr owns it and the test can
    // destroy it at the end.
    std::unique_ptr<CEffect> made(list->CreateEffect(EFFECT_MCI));
    auto* mci = dynamic_cast<CMCIEffect*>(made.get());
    ASSERT_NE(mci, nullptr);
    EXPECT_EQ(mci->GetType(), EFFECT_MCI);
    EXPECT_EQ(mci->GetTypeName(), "MCI");
    EXPECT_EQ(mci->GetDescription(), "MCI Command");
    EXPECT_EQ(mci->HasDuration(), 1);
    EXPECT_EQ(mci->m_bScript, 1);
    ASSERT_NE(mci->GetNotifyWnd(), nullptr);
    EXPECT_NE(mci->GetNotifyWnd()->GetSafeHwnd(), 0u);
    EXPECT_EQ(mci->GetNotifyWnd()->GetName(), "MCINotify");

    mci->m_strCueScript = "cue";
    mci->m_strPlayScript = "play";
    mci->m_strDeviceType = "waveaudio";
    mci->m_device.m_strAlias = "snd";
    // Given an existing effect, CreateEffect makes a copy of it with the scripts and the device
    // type.
    std::unique_ptr<CEffect> copied(list->CreateEffect(mci));
    auto* copy = dynamic_cast<CMCIEffect*>(copied.get());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->m_strCueScript, "cue");
    EXPECT_EQ(copy->m_strPlayScript, "play");
    EXPECT_EQ(copy->m_strDeviceType, "waveaudio");
    EXPECT_EQ(copy->m_device.m_strAlias, "") << "the alias is only the scripts' to set";
    // Each cue listens on its own window. With a shared one, the end of the original's sound would
    // reach the copy as well.
    EXPECT_NE(copy->GetNotifyWnd()->GetSafeHwnd(), mci->GetNotifyWnd()->GetSafeHwnd());

    // The handle is kept as a number before the cue is destroyed, since the window object can't be
    // asked afterwards.
    const plat::HWND window = mci->GetNotifyWnd()->GetSafeHwnd();
    made.reset();
    EXPECT_EQ(plat::FromHandle(window), nullptr) << "the window goes with the cue";
}

TEST_F(MciTest, TheRecordHoldsTheFlagTheTypeAndTheSixScriptsInOrder) {
    auto* mci = AddMci("open a.wav alias a\r\n", "play a notify", "close a", "stop a", "pause a",
                       "resume a");
    // The fields of the base part are given known values, so the whole record can be compared byte
    // for byte.
    mci->m_nId = 7;
    mci->m_strDescription = "Thunder";
    mci->m_nLength = 1234;
    mci->m_strDeviceType = "waveaudio";
    auto expected = kivtest::EffectPart(7, "Thunder", 1234, CChannelMixer::kFullLevel);
    // The flag, the device type and then the scripts in the order close, cue, pause, play, resume,
    // stop. Each text differs from the others, so a swap of two scripts would show.
    expected.I32(1)
        .Text("waveaudio")
        .Text("close a")
        .Text("open a.wav alias a\r\n")
        .Text("pause a")
        .Text("play a notify")
        .Text("resume a")
        .Text("stop a");
    EXPECT_EQ(kivtest::StoreEffect(*mci, list), expected.bytes);

    // Whatever flag was stored, a loaded cue runs its scripts.
    auto stored = kivtest::EffectPart(9, "Rain", 0, CChannelMixer::kFullLevel);
    // The flag is stored as 0 here and is 1 after loading. One letter for each script shows where
    // each text ends up.
    stored.I32(0).Text("").Text("c").Text("q").Text("p").Text("y").Text("r").Text("s");
    CMCIEffect loaded;
    EXPECT_EQ(kivtest::LoadEffect(loaded, stored.bytes, list), 0u);
    EXPECT_EQ(loaded.m_bScript, 1);
    EXPECT_EQ(loaded.m_strCloseScript, "c");
    EXPECT_EQ(loaded.m_strCueScript, "q");
    EXPECT_EQ(loaded.m_strPauseScript, "p");
    EXPECT_EQ(loaded.m_strPlayScript, "y");
    EXPECT_EQ(loaded.m_strResumeScript, "r");
    EXPECT_EQ(loaded.m_strStopScript, "s");
    EXPECT_EQ(loaded.m_strDescription, "Rain");
}

TEST_F(MciTest, ACueWithEmptyScriptsRunsThroughEveryStateWithoutACommand) {
    auto* mci = AddMci("", "", "");
    EXPECT_EQ(mci->Cue(), 1);
    EXPECT_EQ(mci->GetLength(), 0);
    EXPECT_EQ(mci->Play(PLAY_MANUAL), 1);
    EXPECT_EQ(mci->Pause(), 1);
    EXPECT_EQ(mci->Play(PLAY_MANUAL), 1);
    // Seeking is refused with 0 even while the cue plays, and the refusal doesn't set the error
    // flag checked below.
    EXPECT_EQ(mci->Seek(SEEK_ABSOLUTE, 100), 0);
    EXPECT_EQ(mci->Stop(), 1);
    EXPECT_EQ(mci->GetState(), STATE_IDLE);
    // The stop has already made the cue idle; releasing it once more still answers 1 and sends
    // nothing.
    EXPECT_EQ(mci->Release(RELEASE_STOPPED), 1);
    EXPECT_EQ(mci->m_bError, 0);
    EXPECT_TRUE(sent.empty());
}

// The road the issue names: a cue that opens a wave file as waveaudio and
// plays it is heard, ends by itself and starts the cue after its autofollow.
TEST_F(MciTest, AWaveFilePlayedByAScriptIsHeardEndsByItselfAndChainsItsAutofollow) {
    // A ramp numbers its frames, so the frames heard can be told apart and their order checked,
    // not just their loudness.
    const Wave w = Ramp(Frames(700));
    CMCIEffect* mci = AddSound(File("tone.wav", w));
    CEffect* follow = AddRow(EFFECT_AUTOFOLLOW);
    CDSWaveEffect* c = AddWave(File("c.wav", Level(Frames(300), -7000)));
    Go(mci);
    // The length is known once the cue script has opened the file, before any sound has been made.
    EXPECT_EQ(mci->GetLength(), w.DurationMs());
    ASSERT_EQ(mci->GetState(), STATE_PLAYING);
    // The autofollow row starts on a message the playing cue posts, so it only shows as playing
    // after the queue is pumped.
    harness.Pump();
    ASSERT_EQ(follow->GetState(), STATE_PLAYING);

    // Nothing in the test ends the first cue: the interpreter's notice at the end of the file
    // releases it, and the autofollow then starts this one.
    ASSERT_TRUE(RunUntil([&] { return c->GetState() == STATE_PLAYING; }, 2000));
    EXPECT_EQ(mci->GetState(), STATE_IDLE);
    EXPECT_EQ(owner.Params(WM_EFFECT_RELEASED, mci), std::vector<plat::WPARAM>{RELEASE_FINISHED});
    EXPECT_EQ(owner.Params(WM_EFFECT_PLAYING, c), std::vector<plat::WPARAM>{PLAY_BY_AUTOFOLLOW});
    // Every frame of the file, in order, from the first.
    EXPECT_EQ(Sounding(RampFrames(A())), Span(0, long(w.Frames())));
    // The release closed the device.
    EXPECT_EQ(plat::mci::GetOpenCount(), 0);
    // The release runs the close script last, which is what leaves no device open.
    EXPECT_EQ(sent.back().first, "close snd");
}

TEST_F(MciTest, StoppingAnMciCueReleasesItAsStoppedAndNeverChains) {
    struct Case {
        const char* how;
        // Each way of stopping gets both the cue and the stop cue and uses what it needs, so one
        // table covers the list's stop, a stop row and the panic.
        std::function<void(CMCIEffect*, CStopEffect*)> stop;
    } cases[] = {
        {"operator stop", [&](CMCIEffect* m, CStopEffect*) { list->Stop(list->GetIndex(m)); }},
        {"stop cue", [&](CMCIEffect*, CStopEffect* s) { Go(s); }},
        {"panic", [&](CMCIEffect*, CStopEffect*) { list->Panic(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        CMCIEffect* mci = AddSound(File("tone.wav", Ramp(Frames(2000))));
        CEffect* follow = AddRow(EFFECT_AUTOFOLLOW);
        CDSWaveEffect* next = AddWave(File("c.wav", Level(Frames(300), 3000)));
        auto* stopCue = AddRow<CStopEffect>(EFFECT_STOP);
        stopCue->AddTarget(mci);
        // Messages of the case before are dropped, since the counts below look only at this one.
        owner.Clear();
        Go(mci);
        Run(300);
        // The open and play commands go, so the check sees only what the stop sent. The stop
        // script must come before the close script.
        sent.clear();
        c.stop(mci, stopCue);
        harness.Pump();
        EXPECT_EQ(mci->GetState(), STATE_IDLE);
        EXPECT_EQ(Sent(), (std::vector<std::string>{"stop snd", "close snd"}));
        // Longer than the 2000 ms of the file, so a sound that ran on, or a cue chained late,
        // would be noticed.
        Run(3000);
        EXPECT_EQ(owner.Params(WM_EFFECT_RELEASED, mci),
                  std::vector<plat::WPARAM>{RELEASE_STOPPED});
        EXPECT_EQ(owner.Count(WM_EFFECT_PLAYING, next), 0);
        EXPECT_EQ(next->GetState(), STATE_IDLE);
        list->Panic();
        harness.Pump();
        (void)follow;
        // The rows go from the last to the first, and the next case starts on the list as it was.
        // The casts give the braces one common type, which the loop can't deduce from three
        // different pointer types.
        for (CEffect* e : {static_cast<CEffect*>(stopCue), static_cast<CEffect*>(next), follow,
                           static_cast<CEffect*>(mci)})
            list->RemoveEffect(e);
    }
}

TEST_F(MciTest, ASuccessNoticeForACueNoLongerRunningEndsNothing) {
    CMCIEffect* mci = AddSound(File("tone.wav", Ramp(Frames(2000))));
    AddRow(EFFECT_AUTOFOLLOW);
    CDSWaveEffect* next = AddWave(File("c.wav", Level(Frames(300), 3000)));
    Go(mci);
    // The device is closed by this stop, but a notice may already be on its way to the cue's
    // window. The message posted below stands for such a late one.
    list->Stop(list->GetIndex(mci));
    harness.Pump();
    // The stop's own release is removed from the record, so that any release counted afterwards
    // would come from the late notice.
    owner.Clear();
    plat::PostMessage(mci->GetNotifyWnd()->GetSafeHwnd(), plat::mci::MM_MCINOTIFY,
                      plat::mci::MCI_NOTIFY_SUCCESSFUL, 1);
    harness.Pump();
    EXPECT_EQ(owner.Count(WM_EFFECT_RELEASED, mci), 0);
    EXPECT_EQ(next->GetState(), STATE_IDLE);

    // Aborted, superseded and failed notices never end a playing cue.
    Go(mci);
    // Only a successful notice may end a cue. The other codes are sent to the window of a cue that
    // is really playing, and it must keep its state.
    for (plat::WPARAM code : {plat::mci::MCI_NOTIFY_ABORTED, plat::mci::MCI_NOTIFY_SUPERSEDED,
                              plat::mci::MCI_NOTIFY_FAILURE})
        plat::PostMessage(mci->GetNotifyWnd()->GetSafeHwnd(), plat::mci::MM_MCINOTIFY, code, 1);
    harness.Pump();
    EXPECT_EQ(mci->GetState(), STATE_PLAYING);
}

TEST_F(MciTest, PauseAndResumeRunTheirScriptsAndTheCueStillEndsByItself) {
    const Wave w = Ramp(Frames(600));
    CMCIEffect* mci = AddSound(File("tone.wav", w));
    Go(mci);
    Run(200);
    sent.clear();
    ASSERT_EQ(list->Pause(list->GetIndex(mci)), 1);
    EXPECT_EQ(mci->GetState(), STATE_PAUSED);
    // Marks the pause in what output A has captured so far. Everything after this index was heard
    // after the pause, so the recording can be split there.
    const size_t heldAt = CapturedFrames(A());
    Run(500);
    ASSERT_EQ(list->Play(list->GetIndex(mci), PLAY_MANUAL), 1);
    // Playing a paused cue runs the resume script; the play script isn't sent a second time, which
    // would start the sound again.
    EXPECT_EQ(Sent(), (std::vector<std::string>{"pause snd", "resume snd"}));
    ASSERT_TRUE(RunUntil([&] { return mci->GetState() == STATE_IDLE; }, 2000));
    EXPECT_EQ(owner.Params(WM_EFFECT_RELEASED, mci), std::vector<plat::WPARAM>{RELEASE_FINISHED});
    // Silence while paused, then the rest of the file with no repeat: only
    // the few frames the pause faded out over (5 ms) are not heard whole.
    std::vector<long long> frames = RampFrames(A());
    std::vector<long long> before(frames.begin(), frames.begin() + long(heldAt));
    std::vector<long long> after(frames.begin() + long(heldAt), frames.end());
    const std::vector<long long> played = Sounding(before);
    const std::vector<long long> rest = Sounding(after);
    ASSERT_FALSE(played.empty());
    ASSERT_FALSE(rest.empty());
    // Up to the pause the frames run from 0 without a hole or a repeat.
    EXPECT_EQ(played, Span(0, played.back() + 1));
    EXPECT_EQ(rest, Span(rest.front(), long(w.Frames())));
    EXPECT_GT(rest.front(), played.back());
    // The frames lost between the last one heard and the first one after the resume may be no more
    // than the fade's 5 ms, with one frame to spare for rounding.
    EXPECT_LE(rest.front() - played.back() - 1, long(Frames(5)) + 1);
    // From 10 ms to 500 ms after the pause each frame has to be silent, 490 ms in all. The first
    // 10 ms are left out because the fade still sounds there.
    EXPECT_EQ(std::count(after.begin() + long(Frames(10)), after.begin() + long(Frames(500)), -1),
              long(Frames(500) - Frames(10)));
}

TEST_F(MciTest, ThePlayScriptGetsTheNotifyWindowsHandleAndTheCueScriptZero) {
    // No device x is open, so the script fails, but the trace still shows what was put in place of
    // %d. The cue script gets 0 because no notice is wanted from it.
    CMCIEffect* mci = AddMci("status x mode handle %d", "", "");
    EXPECT_EQ(mci->Cue(), 0);
    EXPECT_EQ(Sent(), std::vector<std::string>{"status x mode handle 0"});
    // With an empty cue script the cue succeeds, so the play script gets its turn.
    mci->m_strCueScript.clear();
    mci->m_strPlayScript = "status x mode HANDLE %D";
    ASSERT_EQ(mci->Cue(), 1);
    EXPECT_EQ(mci->Play(PLAY_MANUAL), 0);
    // The number in the command is the handle of the cue's own window, so the interpreter's
    // notices go to this cue.
    EXPECT_EQ(Sent(), std::vector<std::string>{"status x mode HANDLE " +
                                               std::to_string(mci->GetNotifyWnd()->GetSafeHwnd())});
}

// Scripts from show files only drive playback: anything else fails its
// script, marks the cue invalid with the reason, and is never run.
TEST_F(MciTest, AScriptThatWouldDoMoreThanPlayIsRefusedAndTheCueShowsWhy) {
    const std::string wave = File("tone.wav", Ramp(Frames(300)));
    const std::string text = harness.TempPath("notes.wav");
    std::ofstream(text) << "not a wave file";
    // A folder with the extension of a wave file: the name alone must not be enough for an open.
    std::filesystem::create_directory(harness.TempPath("folder.wav"));
    // Some rows open a good file first and fail on their second line, so they also check that the
    // device opened before the failure is closed again. The others fail on the first line, through
    // the command word, the kind of file or its name.
    struct Case {
        std::string cue;
        unsigned error;
    } cases[] = {
        {"open \"" + wave + "\" type waveaudio alias s\nsave s \"" + wave + "\"",
         plat::mci::MCIERR_NOT_ALLOWED},
        {"record s", plat::mci::MCIERR_NOT_ALLOWED},
        {"open new type waveaudio alias rec", plat::mci::MCIERR_NOT_ALLOWED},
        {"open \"" + wave + "\" type waveaudio alias s\ndelete s from 0 to 100",
         plat::mci::MCIERR_NOT_ALLOWED},
        {"sysinfo all quantity", plat::mci::MCIERR_UNRECOGNIZED_COMMAND},
        {"open \"" + text + "\" type waveaudio alias s", plat::mci::MCIERR_INVALID_FILE},
        {"open \"" + harness.TempPath("folder.wav") + "\" alias s", plat::mci::MCIERR_INVALID_FILE},
        {"open /dev/zero type waveaudio alias s", plat::mci::MCIERR_INVALID_FILE},
        {"open \"" + text + "\" type sequencer alias s", plat::mci::MCIERR_INVALID_FILE},
        {"open \"" + harness.TempPath("gone.wav") + "\" alias s", plat::mci::MCIERR_FILE_NOT_FOUND},
        {"open /etc/passwd alias s", plat::mci::MCIERR_EXTENSION_NOT_FOUND},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cue);
        auto* mci = AddMci(c.cue, "play s notify", "close s");
        EXPECT_EQ(mci->Cue(), 0);
        EXPECT_EQ(mci->m_bError, 1);
        EXPECT_EQ(mci->m_device.m_nLastError, c.error);
        EXPECT_EQ(GetMCIErrorText(mci->m_device), plat::mci::GetErrorString(c.error));
        // The play is asked for although the cue failed, and answers 0.
        EXPECT_EQ(mci->Play(PLAY_MANUAL), 0) << "a cue that did not cue does not play";
        // A quiet release returns the cue to rest. Nothing may be left open afterwards, or the
        // next row, which uses the same alias, would meet it.
        mci->Release(RELEASE_QUIET);
        EXPECT_EQ(plat::mci::GetOpenCount(), 0);
        list->RemoveEffect(mci);
    }
    // 44 bytes of header and 4 bytes for each frame: the file still has the size it was written
    // with, so the save and delete rows have not touched it.
    EXPECT_EQ(std::filesystem::file_size(wave), 44u + Frames(300) * 4) << "nothing saved over it";
}

TEST_F(MciTest, TheIntegrityCheckFindsRefusedLinesWithoutRunningThem) {
    // No tone.wav is written in this test and the check still passes, so it judges the commands
    // and not whether the file is there.
    auto* good = AddMci("open tone.wav alias t\r\n", "play t notify", "close t");
    EXPECT_EQ(good->IntegrityCheck(), 1);
    // The refused line is the second one of the close script, so the check has to go through every
    // line and beyond the cue and play scripts.
    auto* bad = AddMci("open tone.wav alias t", "play t notify", "close t\r\nsave t x.wav");
    EXPECT_EQ(bad->IntegrityCheck(), 0);
    EXPECT_EQ(bad->m_bError, 1);
    EXPECT_EQ(bad->m_device.m_nLastError, MCIERROR(plat::mci::MCIERR_NOT_ALLOWED));
    EXPECT_TRUE(sent.empty());
}

TEST_F(MciTest, ARelativeFileIsFoundInTheSoundsFolderAsForWaveCues) {
    harness.Profile().WriteProfileString("Settings", "DirectorySounds", harness.TempDir());
    File("tone.wav", Ramp(Frames(400)));
    // The script names the file without a folder. The cue can only succeed, and know its length,
    // if the folder from the profile was put in front.
    auto* mci = AddMci("open tone.wav type waveaudio alias t", "play t notify", "close t");
    ASSERT_EQ(mci->Cue(), 1);
    EXPECT_EQ(mci->GetLength(), 400);
}

// The waveaudio device reads only the header of its file when it opens it;
// the sound streams through the reader threads a ring at a time, so a file
// far longer than the ring plays whole, and a play from past the first ring
// starts at its frame.
TEST_F(MciTest, ALongWaveFileStreamsThroughTheReaderThreadsAndPlaysWhole) {
    const Wave w = Ramp(Frames(8000));  // more than two rings
    const std::string path = File("long.wav", w);
    // The hook runs on the reader threads while the test goes on, so the vector of names is
    // guarded by a mutex.
    std::mutex mutex;
    std::vector<std::string> readers;
    readertest::ScopedReadHook hook([&](const std::string& read) {
        // Reads of other files are not counted, so the number of reads below belongs to this one.
        if (read != path) return;
        std::lock_guard lock(mutex);
        readers.push_back(readertest::ThisThreadName());
    });
    ASSERT_EQ(plat::mci::SendString("open \"" + path + "\" type waveaudio alias snd", nullptr, 0),
              0u);
    std::string answer;
    ASSERT_EQ(plat::mci::SendString("status snd length", &answer, 0), 0u);
    EXPECT_EQ(answer, "8000") << "known from the header";
    // Lets the first ringful arrive before the play, so the sound can begin at once on the manual
    // clock.
    Readers();
    ASSERT_EQ(plat::mci::SendString("play snd notify", nullptr, owner.GetSafeHwnd()), 0u);
    // The limit leaves 2 s over the file's 8 s. One successful notice and no other is expected for
    // the whole play.
    EXPECT_EQ(NoticesWithin(10000), std::vector<plat::WPARAM>{plat::mci::MCI_NOTIFY_SUCCESSFUL});
    EXPECT_EQ(Sounding(RampFrames(A())), Span(0, long(w.Frames())));
    {
        std::lock_guard lock(mutex);
        // The hook's lock is taken here too, since a reader thread may still be adding to the
        // vector.
        EXPECT_GT(readers.size(), 2u) << "read a ring at a time";
        // Searching backwards from index 0 can match only at the start, so this asks whether the
        // name begins with the prefix.
        for (const std::string& name : readers) EXPECT_EQ(name.rfind("kiv-reader-", 0), 0u) << name;
    }

    // The first play's notice and sound are dropped. With the old notice still there,
    // NoticesWithin would return at once.
    owner.Clear();
    ClearHeard(A());
    ASSERT_EQ(
        plat::mci::SendString("play snd from 5000 to 6000 notify", nullptr, owner.GetSafeHwnd()),
        0u);
    EXPECT_EQ(NoticesWithin(3000), std::vector<plat::WPARAM>{plat::mci::MCI_NOTIFY_SUCCESSFUL});
    const std::vector<long long> frames = Sounding(RampFrames(A()));
    ASSERT_FALSE(frames.empty());
    // The sound has to begin at the frame for 5000 ms and run without a gap. Where it ends is
    // checked separately, since the stop isn't exact to the frame.
    EXPECT_EQ(frames, Span(long(Frames(5000)), frames.back() + 1));
    // The end watch stops it within its 10 ms, and the stop fades over 5.
    EXPECT_GE(frames.back() + 1, long(Frames(6000)));
    EXPECT_LE(frames.back() + 1, long(Frames(6000 + 20)));
    // The position answers the end that was asked for, although some frames past it may have been
    // heard.
    ASSERT_EQ(plat::mci::SendString("status snd position", &answer, 0), 0u);
    EXPECT_EQ(answer, "6000");
}

// A wave file the waveaudio device cannot play says why: at the open when it
// is missing or its header is wrong, and with a failure notice when its
// sound cannot be read for a play.
TEST_F(MciTest, AWaveFileThatCannotBePlayedSaysWhy) {
    // Two files that are written in full but whose headers can't be used: one with an impossible
    // rate, one without a data chunk.
    Wave absurd = Ramp(Frames(100));
    absurd.rate = 838871825;
    Wave noData = Ramp(Frames(100));
    noData.dataChunk = false;
    const std::string text = harness.TempPath("text.wav");
    std::ofstream(text) << "RIFF and nothing of a wave";
    struct Case {
        std::string path;
        unsigned error;
    } cases[] = {
        {harness.TempPath("missing.wav"), plat::mci::MCIERR_FILE_NOT_FOUND},
        {text, plat::mci::MCIERR_INVALID_FILE},
        {File("absurd.wav", absurd), plat::mci::MCIERR_INVALID_FILE},
        {File("nodata.wav", noData), plat::mci::MCIERR_INVALID_FILE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(
            plat::mci::SendString("open \"" + c.path + "\" type waveaudio alias s", nullptr, 0),
            c.error);
        EXPECT_FALSE(plat::mci::GetErrorString(c.error).empty());
        // A failed open must not leave its alias behind; the rows all use the same one.
        EXPECT_EQ(plat::mci::GetOpenCount(), 0);
    }

    // Gone after the open: a play from where no ringful was read fails.
    const std::string gone = File("gone.wav", Ramp(Frames(4000)));
    ASSERT_EQ(plat::mci::SendString("open \"" + gone + "\" type waveaudio alias g", nullptr, 0),
              0u);
    // The read that began with the open is finished before the file is removed, so it can't be the
    // one that fails.
    Readers();
    std::filesystem::remove(gone);
    // The command itself succeeds, because the read happens later on another thread. The failure
    // can only come as a notice.
    ASSERT_EQ(plat::mci::SendString("play g from 2000 notify", nullptr, owner.GetSafeHwnd()), 0u);
    EXPECT_EQ(NoticesWithin(1000), std::vector<plat::WPARAM>{plat::mci::MCI_NOTIFY_FAILURE});
    std::string mode;
    // After the failure the device stays open, answers its mode and has made no sound.
    ASSERT_EQ(plat::mci::SendString("status g mode", &mode, 0), 0u);
    EXPECT_EQ(mode, "stopped");
    EXPECT_TRUE(Sounding(RampFrames(A())).empty());
}

TEST_F(MciTest, TheTestOfAScriptClosesWhatItOpened) {
    const std::string wave = File("tone.wav", Ramp(Frames(300)));
    const std::string other = File("other.wav", Ramp(Frames(300)));
    // Opened outside any script. It has to survive both tests below, so a test script may close
    // only what it opened itself and can't simply close all.
    ASSERT_EQ(plat::mci::SendString("open \"" + other + "\" alias kept", nullptr, 0), 0u);
    EXPECT_EQ(CMCIEffect::TestScript("open \"" + wave + "\" alias t1 shareable\nplay t1"),
              "MCI Reported no error.");
    EXPECT_EQ(plat::mci::GetOpenDevices(), std::vector<std::string>{"kept"});
    // A failing line: its text, and what opened before it is closed too.
    EXPECT_EQ(CMCIEffect::TestScript("open \"" + wave + "\" alias t2\nrecord t2"),
              plat::mci::GetErrorString(plat::mci::MCIERR_NOT_ALLOWED));
    EXPECT_EQ(plat::mci::GetOpenDevices(), std::vector<std::string>{"kept"});
    // So the cue that opens the same file next still can.
    EXPECT_EQ(CMCIEffect::TestScript("open \"" + wave + "\" alias t3"), "MCI Reported no error.");
}

// ---------------------------------------------------------------------------
// cdaudio: a disc image of three tracks (2, 3 and 2 s) named in the profile.

class MciCdTest : public MciTest {
protected:
    // The letter isn't fixed by the test: the drives listed from the profile are searched for the
    // one with this image's path. It stays empty if there is none, which is why the tests assert
    // on it first.
    MciCdTest() {
        image = kivtest::WriteCdImage(harness.TempDir(), "disc", {150, 225, 150});
        harness.Profile().WriteProfileString("CDImages", "Image1", image.cuePath);
        for (const auto& entry : plat::cd::ListDrives(harness.Profile()))
            if (entry.path == image.cuePath) letter = entry.Name();
    }
    // Steps as Run does, with the disc's reader done before each step.
    bool CdRunUntil(const std::function<bool()>& done, int maxMs) {
        // The condition is looked at before each step and once more at the end. A condition that
        // is always false makes this a plain run of maxMs.
        for (int t = 0; t < maxMs; t += kStepMs) {
            if (done()) return true;
            // Lets the disc's reader catch up before the next stretch is rendered, so the sound
            // doesn't depend on thread timing.
            plat::mci::WaitIdle();
            Step();
        }
        return done();
    }
    std::string Ask(const std::string& command) {
        std::string answer;
        EXPECT_EQ(plat::mci::SendString(command, &answer, 0), 0u) << command;
        return answer;
    }
    // Inside this fixture the name hides the free function above. It counts samples that aren't
    // zero, left and right separately, so a frame can count twice.
    int Sounding(const TestDevice& d) {
        int n = 0;
        for (int32_t v : Heard(d)) n += v != 0;
        return n;
    }

    kivtest::CdImage image;
    std::string letter;
};

TEST_F(MciCdTest, ADiscByItsLetterAnswersItsTracksInMsf) {
    ASSERT_FALSE(letter.empty());
    ASSERT_EQ(
        plat::mci::SendString("open " + letter + " type cdaudio alias cd shareable", nullptr, 0),
        0u);
    EXPECT_EQ(Ask("status cd time format"), "msf");
    EXPECT_EQ(Ask("status cd number of tracks"), "3");
    EXPECT_EQ(Ask("status cd media present"), "true");
    // (150 + 225 + 150) / 75 is 7 seconds, without the part before the first track.
    EXPECT_EQ(Ask("status cd length"), "00:07:00");
    EXPECT_EQ(Ask("status cd length track 2"), "00:03:00");
    // The start is asked for and not assumed. Track 2 begins 2 seconds later, the length of track
    // 1.
    std::string second = Ask("status cd start position");
    AddMSF(second, 0, 2, 0);
    EXPECT_EQ(Ask("status cd position track 2"), second);
    EXPECT_EQ(plat::mci::SendString("status cd length track 4", nullptr, 0),
              MCIERROR(plat::mci::MCIERR_OUTOFRANGE));

    // A disc is opened by its drive, so a device path or an image path is refused even when the
    // file exists. The last row names the right drive but leaves out "shareable" while the alias
    // cd still holds it open.
    struct Case {
        std::string open;
        unsigned error;
    } refused[] = {
        {"open /dev/sr0 type cdaudio alias x", plat::mci::MCIERR_NO_ELEMENT_ALLOWED},
        {"open \"" + image.cuePath + "\" type cdaudio alias x",
         plat::mci::MCIERR_NO_ELEMENT_ALLOWED},
        {"open cdaudio!z: alias x", plat::mci::MCIERR_DEVICE_NOT_INSTALLED},
        {"open " + letter + " type cdaudio alias x", plat::mci::MCIERR_MUST_USE_SHAREABLE},
    };
    for (const auto& c : refused)
        EXPECT_EQ(plat::mci::SendString(c.open, nullptr, 0), c.error) << c.open;
}

TEST_F(MciCdTest, AnMciCueThatPlaysATrackIsHeardAndChainsItsAutofollowAndAStopChainsNothing) {
    ASSERT_FALSE(letter.empty());
    std::string from = "00:02:00";
    // The play goes from 00:02:00 + 2 s = 00:04:00 to 00:05:00, one second of track 2.
    AddMSF(from, 0, 2, 0);  // track 2 of a disc that starts at 00:02:00
    std::string to = from;
    AddMSF(to, 0, 1, 0);
    CMCIEffect* mci =
        AddMci("open " + letter + " type cdaudio alias cd",
               "set cd time format msf\nplay cd from " + from + " to " + to + " notify", "close cd",
               "stop cd");
    CEffect* follow = AddRow(EFFECT_AUTOFOLLOW);
    CDSWaveEffect* next = AddWave(File("c.wav", Level(Frames(300), 3000)));
    EXPECT_EQ(plat::mci::GetOpenCount(), 0) << "nothing is open before the cue";
    Go(mci);
    ASSERT_EQ(mci->GetState(), STATE_PLAYING);
    // The length is that of the whole disc, 7 s, though the play script covers only one second.
    // The cue ends by the notice and not by this length.
    EXPECT_EQ(mci->GetLength(), 7000);
    harness.Pump();
    ASSERT_TRUE(CdRunUntil([&] { return next->GetState() == STATE_PLAYING; }, 3000));
    EXPECT_EQ(owner.Params(WM_EFFECT_RELEASED, mci), std::vector<plat::WPARAM>{RELEASE_FINISHED});
    EXPECT_EQ(owner.Params(WM_EFFECT_PLAYING, next), std::vector<plat::WPARAM>{PLAY_BY_AUTOFOLLOW});
    // Two samples a frame, for at least 900 ms of the second played. The margin allows for samples
    // of the image that happen to be zero.
    EXPECT_GT(Sounding(A()), 2 * int(Frames(900))) << "the track was heard";
    EXPECT_EQ(plat::mci::GetOpenCount(), 0);
    (void)follow;

    // The same cue stopped halfway: released as stopped, nothing chained.
    CdRunUntil([&] { return next->GetState() == STATE_IDLE; }, 1000);
    owner.Clear();
    Go(mci);
    harness.Pump();
    // 300 ms into a play of one second; the 2000 ms after the stop go well past where it would
    // have ended by itself.
    CdRunUntil([] { return false; }, 300);
    list->Stop(list->GetIndex(mci));
    CdRunUntil([] { return false; }, 2000);
    EXPECT_EQ(owner.Params(WM_EFFECT_RELEASED, mci), std::vector<plat::WPARAM>{RELEASE_STOPPED});
    EXPECT_EQ(owner.Count(WM_EFFECT_PLAYING, next), 0);
}

// ---------------------------------------------------------------------------
// sequencer: a Standard MIDI File played on the first MIDI output, here an
// in-process loopback port.

TEST_F(MciTest, AMidiFilePlayedByAScriptIsSentEndsByItselfAndAStopSilencesIt) {
    // The interpreter plays on the engine's first MIDI output, so the loopback list is set before
    // the cue opens its file.
    plat::midi::MidiSettings settings;
    settings.loopbackOutputs = 1;
    auto ports = std::make_shared<plat::midi::MidiPorts>(settings);
    engine.SetMidiOutputList(std::make_unique<CMidiOutList>(&engine, ports));
    auto* outputs = dynamic_cast<CMidiOutList*>(engine.GetOutputDeviceList(CSubMixer::MODE_MIDI));
    ASSERT_NE(outputs, nullptr);

    const std::string path = Tune("tune.mid");
    CMCIEffect* mci = AddMci("open \"" + path + "\" type sequencer alias seq", "play seq notify",
                             "close seq", "stop seq");
    CEffect* follow = AddRow(EFFECT_AUTOFOLLOW);
    CDSWaveEffect* next = AddWave(File("c.wav", Level(Frames(300), 3000)));
    Go(mci);
    // 960 ticks at 480 a quarter and 120 beats a minute are 1000 ms.
    EXPECT_EQ(mci->GetLength(), 1000);
    ASSERT_EQ(mci->GetState(), STATE_PLAYING);
    harness.Pump();
    ASSERT_TRUE(RunUntil([&] { return next->GetState() == STATE_PLAYING; }, 2000));
    EXPECT_EQ(owner.Params(WM_EFFECT_RELEASED, mci), std::vector<plat::WPARAM>{RELEASE_FINISHED});
    // Asked for only after the play. The port keeps each message it was sent, so the whole tune
    // can be read back from it.
    auto* port = dynamic_cast<plat::midi::LoopbackOutput*>(outputs->GetDevice(0)->GetOutput());
    ASSERT_NE(port, nullptr);
    // This local vector hides the fixture's record of commands: here it holds MIDI messages.
    std::vector<std::vector<uint8_t>> sent;
    for (const auto& m : port->Sent()) sent.push_back(m.bytes);
    EXPECT_EQ(sent, (std::vector<std::vector<uint8_t>>{{0x90, 60, 100}, {0x80, 60, 0}}));
    (void)follow;

    // Stopped while the note sounds: the note is silenced, nothing chains.
    RunUntil([&] { return next->GetState() == STATE_IDLE; }, 1000);
    // The first performance is dropped, so that the final comparison holds only the one that was
    // stopped.
    port->ClearSent();
    owner.Clear();
    Go(mci);
    harness.Pump();
    // The note lasts 1000 ms, so at 300 ms it is still held and only the stop can silence it.
    Run(300);
    list->Stop(list->GetIndex(mci));
    Run(2000);
    EXPECT_EQ(owner.Params(WM_EFFECT_RELEASED, mci), std::vector<plat::WPARAM>{RELEASE_STOPPED});
    EXPECT_EQ(owner.Count(WM_EFFECT_PLAYING, next), 0);
    sent.clear();
    for (const auto& m : port->Sent()) sent.push_back(m.bytes);
    // The second message is a note on with velocity 0, which MIDI takes as a note off. It comes
    // from the stop: the file's own note off is 0x80, as in the first round, and is not reached.
    EXPECT_EQ(sent, (std::vector<std::vector<uint8_t>>{{0x90, 60, 100}, {0x90, 60, 0}}));
}

// The open hands the file to the reader threads and returns before it is
// read; the commands that need it (its length, a play) wait for the read,
// which happens on a reader thread, and the play is sent whole.
TEST_F(MciTest, ASequencerReadsItsFileOnAReaderThreadAndAPlayWaitsForTheRead) {
    plat::midi::LoopbackOutput* port = MidiOutput();
    ASSERT_NE(port, nullptr);
    const std::string path = Tune("held.mid");
    // Holds the read of this one file until Open is called, so the time between the open command
    // and the end of the read can be looked at calmly.
    readertest::Gate gate(path);
    std::string readOn;
    std::atomic<bool> arrived{false};
    CWaveReader::SetReadHook([&](const std::string& p) {
        // The name is written before arrived is set, and the test reads it only after seeing
        // arrived. The atomic flag is what makes the string visible to the other thread, so the
        // order must stay.
        if (p == path) {
            readOn = readertest::ThisThreadName();
            arrived = true;
        }
        // Blocks the reader here while the gate is closed. It has to come last, or the test would
        // never learn that the reader arrived.
        gate.Pass(p);
    });
    ASSERT_EQ(plat::mci::SendString("open \"" + path + "\" type sequencer alias seq", nullptr, 0),
              0u);
    // The open returned; its file is read elsewhere, and held unread there.
    for (int i = 0; i < 10000 && !arrived; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(arrived) << "the open read its file itself";
    std::string mode;
    // The mode needs nothing from the file, so it answers while the read is still held.
    ASSERT_EQ(plat::mci::SendString("status seq mode", &mode, 0), 0u);
    EXPECT_EQ(mode, "stopped");
    // Must come before the length is asked for: that command waits for the read, and with the gate
    // closed this thread would wait for itself.
    gate.Open();
    std::string length;
    ASSERT_EQ(plat::mci::SendString("status seq length", &length, 0), 0u);
    EXPECT_EQ(length, "1000");
    EXPECT_EQ(readOn.rfind("kiv-reader-", 0), 0u) << readOn;

    ASSERT_EQ(plat::mci::SendString("play seq notify", nullptr, owner.GetSafeHwnd()), 0u);
    EXPECT_EQ(NoticesWithin(2000), std::vector<plat::WPARAM>{plat::mci::MCI_NOTIFY_SUCCESSFUL});
    EXPECT_EQ(SentBytes(*port), (std::vector<std::vector<uint8_t>>{{0x90, 60, 100}, {0x80, 60, 0}}));
}

// A file that cannot be read: a missing one fails the open; one that is no
// MIDI file, or holds what cannot be sent safely, fails every command that
// needs it, and an MCI cue that opens it fails at its cue with the reason,
// closing what it opened, as a failed open would.
TEST_F(MciTest, ASequencerFileThatCannotBeReadFailsTheCueWithTheReason) {
    plat::midi::LoopbackOutput* port = MidiOutput();
    ASSERT_NE(port, nullptr);
    // An openError of 0 means the open succeeds and the fault shows only once the file is needed.
    // In the last row the lengths are right, 3 bytes for the message and 10 for the track, so the
    // status byte 0x90 inside the message is all that is wrong.
    struct Case {
        std::string path;
        unsigned openError;
    } cases[] = {
        {harness.TempPath("missing.mid"), plat::mci::MCIERR_FILE_NOT_FOUND},
        {Bytes("text.mid", {'n', 'o', 't', ' ', 'M', 'I', 'D', 'I'}), 0},
        // A system-exclusive message broken by a status byte inside it.
        {Bytes("sysex.mid", {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0x01, 0xE0,
                             'M', 'T', 'r', 'k', 0, 0, 0, 10, 0x00, 0xF0, 0x03, 0x7E, 0x90,
                             0xF7, 0x00, 0xFF, 0x2F, 0x00}),
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const std::string open = "open \"" + c.path + "\" type sequencer alias s";
        ASSERT_EQ(plat::mci::SendString(open, nullptr, 0), c.openError);
        if (c.openError == 0) {
            // Each of these needs the contents of the file, so each has to report the failed read.
            // The device itself stays open and can still be closed.
            for (const char* command : {"status s length", "play s", "seek s to 0"})
                EXPECT_EQ(plat::mci::SendString(command, nullptr, 0),
                          MCIERROR(plat::mci::MCIERR_INVALID_FILE))
                    << command;
            EXPECT_EQ(plat::mci::SendString("close s", nullptr, 0), 0u);
        }
        EXPECT_EQ(plat::mci::GetOpenCount(), 0);

        auto* mci = AddMci(open, "play s notify", "close s");
        // The cue fails already here, even where the open went through, so the operator learns of
        // it before the play.
        EXPECT_EQ(mci->Cue(), 0);
        EXPECT_EQ(mci->m_bError, 1);
        // A failed open gives its own code; after a good open, the first command that needs the
        // contents gives the invalid file.
        const unsigned expected = c.openError ? c.openError : plat::mci::MCIERR_INVALID_FILE;
        EXPECT_EQ(mci->m_device.m_nLastError, expected);
        EXPECT_EQ(GetMCIErrorText(mci->m_device), plat::mci::GetErrorString(expected));
        // No release was called: the failing cue ran its own clean-up. The script's test is held
        // to the same rule below.
        EXPECT_EQ(plat::mci::GetOpenCount(), 0);
        EXPECT_EQ(CMCIEffect::TestScript(open), plat::mci::GetErrorString(expected));
        EXPECT_EQ(plat::mci::GetOpenCount(), 0);
        list->RemoveEffect(mci);
    }
    // One check after all the rows: no part of a broken file may reach the port, not even a
    // message that comes before the fault.
    EXPECT_TRUE(port->Sent().empty());
}

}  // namespace
}  // namespace wavetest
