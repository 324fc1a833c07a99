// The media control interpreter: command strings read into requests, the
// positions, and the interpreter's devices, aliases and completion notices,
// on device types of the test's own whose media runs on the manual clock.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Clock.h"
#include "platform/mci/Mci.h"
#include "platform/mci/MciDriver.h"
#include "support/Harness.h"
#include "support/RecordingWindow.h"

namespace {

using namespace plat::mci;
using kivtest::RecordingWindow;
using plat::DWORD;
using plat::HWND;
using plat::kMinTimerElapseMs;
using plat::WPARAM;

// ---------------------------------------------------------------------------
// Reading command strings

TEST(MciCommandTest, WordsSplitAtBlanksAndQuotesHoldBlanks) {
    std::vector<std::string> words;
    // Blanks, tabs and the trailing line break all separate words, and runs of them make no empty
    // words. The quotes are taken off, so the file name arrives as one word with its blank inside.
    EXPECT_EQ(SplitWords("  open \"my song.wav\"\talias  a\r\n", words), 0u);
    EXPECT_EQ(words, (std::vector<std::string>{"open", "my song.wav", "alias", "a"}));
    // An opening quote with no partner is an error of its own; the rest of the line is not taken
    // as the quoted word.
    EXPECT_EQ(SplitWords("open \"x.wav alias a", words), MCIERROR(MCIERR_NO_CLOSING_QUOTE));
    // An empty line is no error at this level, it just has no words. The vector still holds words
    // from the earlier calls, so this also shows that the call clears its output.
    EXPECT_EQ(SplitWords("", words), 0u);
    EXPECT_TRUE(words.empty());
}

TEST(MciCommandTest, EachDocumentedCommandReadsIntoItsRequest) {
    Request r;
    // Keywords are found in any case. The type comes back in lower case, while the device and the
    // alias keep the case they were written in.
    ASSERT_EQ(ParseRequest("OPEN \"C:\\My Song.WAV\" Type WaveAudio ALIAS Song shareable wait", r),
              0u);
    EXPECT_EQ(r.verb, Verb::Open);
    EXPECT_EQ(r.device, "C:\\My Song.WAV");
    EXPECT_EQ(r.type, "waveaudio");
    EXPECT_EQ(r.alias, "Song");
    EXPECT_TRUE(r.shareable);
    EXPECT_TRUE(r.wait);

    // The short form "type!element" fills the same type field as the "type" keyword would, with
    // the part after the mark as the element.
    ASSERT_EQ(ParseRequest("open sequencer!tune.mid alias t", r), 0u);
    EXPECT_EQ(r.type, "sequencer");
    EXPECT_EQ(r.element, "tune.mid");

    // Positions stay text in the request, because what they mean depends on the time format of the
    // device, which the parser does not know. ParsePosition turns them into ticks later.
    ASSERT_EQ(ParseRequest("play cd from 01:02:03 to 04:05:06 notify", r), 0u);
    EXPECT_EQ(r.verb, Verb::Play);
    EXPECT_EQ(r.from, "01:02:03");
    EXPECT_EQ(r.to, "04:05:06");
    EXPECT_TRUE(r.notify);

    // The words for a place are folded to lower case like other keywords, so later code can
    // compare with "start" directly.
    ASSERT_EQ(ParseRequest("seek cd to START", r), 0u);
    EXPECT_EQ(r.to, "start");
    ASSERT_EQ(ParseRequest("set cd time format milliseconds", r), 0u);
    EXPECT_EQ(r.format, TimeFormat::Milliseconds);
    ASSERT_EQ(ParseRequest("set cd time format MSF", r), 0u);
    EXPECT_EQ(r.format, TimeFormat::Msf);

    // Track 0 stands for "no track named". It can't be mistaken for a real one, since "track 0" in
    // a command is refused as out of range.
    struct StatusCase {
        const char* text;
        StatusItem item;
        int track;
    } statuses[] = {
        {"status cd length", StatusItem::Length, 0},
        {"status cd length track 7", StatusItem::Length, 7},
        {"status cd position track 2", StatusItem::Position, 2},
        {"status cd position", StatusItem::Position, 0},
        {"status cd start position", StatusItem::StartPosition, 0},
        {"status cd mode", StatusItem::Mode, 0},
        {"status cd ready", StatusItem::Ready, 0},
        {"status cd media present", StatusItem::MediaPresent, 0},
        {"status cd number of tracks", StatusItem::NumberOfTracks, 0},
        {"status cd current track", StatusItem::CurrentTrack, 0},
        {"status cd time format", StatusItem::TimeFormat, 0},
    };
    for (const auto& c : statuses) {
        // One request is reused for the whole table, so parsing has to reset what the line before
        // it left: "position track 2" sets track 2, and the plain "position" after it must read 0
        // again.
        ASSERT_EQ(ParseRequest(c.text, r), 0u) << c.text;
        EXPECT_EQ(r.item, c.item) << c.text;
        EXPECT_EQ(r.track, c.track) << c.text;
    }
    for (const char* text : {"close a", "pause a notify", "resume a", "stop a wait", "close all"})
        EXPECT_EQ(ParseRequest(text, r), 0u) << text;
}

TEST(MciCommandTest, WhatIsNotDocumentedIsRefusedWithItsReason) {
    // The table fixes which error wins as well as which lines fail. A track of "x" is a bad
    // integer while 0 is a good integer out of range, and "wait" is refused on play and resume
    // although open and stop accept it.
    struct Case {
        const char* text;
        DWORD error;
    } cases[] = {
        {"", MCIERR_MISSING_COMMAND_STRING},
        {"   \r\n", MCIERR_MISSING_COMMAND_STRING},
        {"play", MCIERR_MISSING_DEVICE_NAME},
        {"record a", MCIERR_NOT_ALLOWED},
        {"SAVE a c:\\out.wav", MCIERR_NOT_ALLOWED},
        {"delete a from 0 to 100", MCIERR_NOT_ALLOWED},
        {"cut a", MCIERR_NOT_ALLOWED},
        {"copy a", MCIERR_NOT_ALLOWED},
        {"paste a", MCIERR_NOT_ALLOWED},
        {"capture a", MCIERR_NOT_ALLOWED},
        {"open new type waveaudio alias rec", MCIERR_NOT_ALLOWED},
        {"open waveaudio!new alias rec", MCIERR_NOT_ALLOWED},
        {"sysinfo all quantity", MCIERR_UNRECOGNIZED_COMMAND},
        {"window movie handle 5", MCIERR_UNRECOGNIZED_COMMAND},
        {"setaudio a volume to 0", MCIERR_UNRECOGNIZED_COMMAND},
        {"open a.wav buffer 4", MCIERR_UNRECOGNIZED_KEYWORD},
        {"set cd door open", MCIERR_UNRECOGNIZED_KEYWORD},
        {"set cd audio all off", MCIERR_UNRECOGNIZED_KEYWORD},
        {"set cd time format tmsf", MCIERR_BAD_TIME_FORMAT},
        {"set cd", MCIERR_MISSING_PARAMETER},
        {"status cd", MCIERR_MISSING_PARAMETER},
        {"status cd volume", MCIERR_UNRECOGNIZED_KEYWORD},
        {"status cd length mode", MCIERR_FLAGS_NOT_COMPATIBLE},
        {"status cd length track x", MCIERR_BAD_INTEGER},
        {"status cd length track 0", MCIERR_OUTOFRANGE},
        {"status cd length track", MCIERR_MISSING_STRING_ARGUMENT},
        {"seek cd", MCIERR_MISSING_PARAMETER},
        {"seek cd from 5", MCIERR_UNRECOGNIZED_KEYWORD},
        {"play cd from", MCIERR_MISSING_STRING_ARGUMENT},
        {"play cd from 1 from 2", MCIERR_DUPLICATE_FLAGS},
        {"play cd notify notify", MCIERR_DUPLICATE_FLAGS},
        {"play cd wait", MCIERR_WAIT_NOT_ALLOWED},
        {"resume cd wait", MCIERR_WAIT_NOT_ALLOWED},
        {"stop cd now", MCIERR_UNRECOGNIZED_KEYWORD},
        {"open a.wav alias", MCIERR_MISSING_STRING_ARGUMENT},
        {"open a.wav type", MCIERR_MISSING_STRING_ARGUMENT},
        {"open !a.wav", MCIERR_INVALID_DEVICE_NAME},
        {"open \"a.wav", MCIERR_NO_CLOSING_QUOTE},
    };
    for (const auto& c : cases) {
        // A fresh request for each line, so that a "duplicate" error can come from the line itself
        // and not from a field filled earlier.
        Request r;
        EXPECT_EQ(ParseRequest(c.text, r), c.error) << c.text;
    }
}

TEST(MciCommandTest, PositionsReadAndWriteInBothFormats) {
    // In msf a shorter text is read from the left, so "3" is three minutes (180 s) and "2:05" is
    // 125 s. "02:05:10" is 125 * 75 + 10 = 9385 frames. In milliseconds the largest position is
    // 86400000, one day, which is itself still accepted.
    struct Case {
        const char* text;
        TimeFormat format;
        DWORD error;
        Ticks ticks;
    } cases[] = {
        {"0", TimeFormat::Milliseconds, 0, 0},
        {"1500", TimeFormat::Milliseconds, 0, 1500 * kTicksPerMs},
        {"86400000", TimeFormat::Milliseconds, 0, 86400000LL * kTicksPerMs},
        {"86400001", TimeFormat::Milliseconds, MCIERR_OUTOFRANGE, 0},
        {"99999999999999999999999", TimeFormat::Milliseconds, MCIERR_OUTOFRANGE, 0},
        {"-5", TimeFormat::Milliseconds, MCIERR_BAD_INTEGER, 0},
        {"1.5", TimeFormat::Milliseconds, MCIERR_BAD_INTEGER, 0},
        {"", TimeFormat::Milliseconds, MCIERR_BAD_INTEGER, 0},
        {"02:05:10", TimeFormat::Msf, 0, ((2 * 60 + 5) * 75 + 10) * kTicksPerFrame},
        {"2:05", TimeFormat::Msf, 0, (2 * 60 + 5) * kTicksPerSecond},
        {"3", TimeFormat::Msf, 0, 180 * kTicksPerSecond},
        {"00:60:00", TimeFormat::Msf, MCIERR_OUTOFRANGE, 0},
        {"00:00:75", TimeFormat::Msf, MCIERR_OUTOFRANGE, 0},
        {"00:00:00:00", TimeFormat::Msf, MCIERR_BAD_INTEGER, 0},
        {"00::00", TimeFormat::Msf, MCIERR_BAD_INTEGER, 0},
        {"a:00:00", TimeFormat::Msf, MCIERR_BAD_INTEGER, 0},
        {"00:00:", TimeFormat::Msf, MCIERR_BAD_INTEGER, 0},
    };
    for (const auto& c : cases) {
        // Starts at a value that no good position has. With 0 here, the "0" case would pass even
        // if the parser never wrote its result.
        Ticks ticks = -1;
        EXPECT_EQ(ParsePosition(c.text, c.format, ticks), c.error) << c.text;
        // After an error the output is not looked at, so callers can't rely on what it holds then.
        if (!c.error) {
            EXPECT_EQ(ticks, c.ticks) << c.text;
        }
    }
    // Writing rounds down: 74 ticks are less than a millisecond and 999 are less than a frame, so
    // neither changes the text.
    EXPECT_EQ(FormatPosition(1500 * kTicksPerMs + 74, TimeFormat::Milliseconds), "1500");
    EXPECT_EQ(FormatPosition(((2 * 60 + 5) * 75 + 10) * kTicksPerFrame + 999, TimeFormat::Msf),
              "02:05:10");
    // Minutes are the largest unit and simply grow past two digits; they do not wrap or turn into
    // hours.
    EXPECT_EQ(FormatPosition(125 * 60 * kTicksPerSecond, TimeFormat::Msf), "125:00:00");
}

TEST(MciCommandTest, EveryCodeHasItsOwnTextAndAnUnknownOneSaysItsNumber) {
    // Maps each text to the first code that gave it, so a second code with the same text fails to
    // insert and is named in the message.
    std::map<std::string, DWORD> seen;
    for (DWORD code : {0u,   257u, 259u, 261u, 262u, 263u, 264u, 265u, 266u, 267u, 269u, 270u,
                       273u, 274u, 275u, 276u, 277u, 281u, 282u, 284u, 287u, 289u, 290u, 291u,
                       292u, 293u, 294u, 295u, 296u, 301u, 304u, 305u, 306u, 512u, 513u}) {
        const std::string text = GetErrorString(code);
        EXPECT_FALSE(text.empty());
        // The fallback text contains the number and would therefore pass the uniqueness check
        // below. This line is what catches a listed code that has no text of its own.
        EXPECT_NE(text, "Unknown media control error " + std::to_string(code) + ".");
        EXPECT_TRUE(seen.emplace(text, code).second) << code << " shares its text";
    }
    EXPECT_EQ(GetErrorString(999), "Unknown media control error 999.");
}

// ---------------------------------------------------------------------------
// The interpreter

// Media of the test's own: runs on the manual clock from `from` and ends at
// `to`; a file type ("testaudio", one track of 10 s) and a disc type
// ("testdisc", three tracks from 00:02:00, in msf by default).
struct Media {
    // Where the first track begins. A value other than zero also makes TestDriver choose msf as
    // its default format.
    Ticks start = 0;
    std::vector<Ticks> tracks;  // lengths
    // Passed on by IsReady as it stands; playing does not depend on it.
    bool ready = true;
};

// Works out its position from the clock when asked instead of counting it up. The end of a play is
// settled in Poll alone: until that is called, the driver still counts as playing, with its
// position held at the end.
class TestDriver : public Driver {
public:
    // The failure flag is borrowed and shared with the fixture, which has to outlive the driver.
    // The held position is read from the member media_, not from the parameter that was just moved
    // away, so media_ must stay declared before held_.
    TestDriver(Media media, int* failNext)
        : media_(std::move(media)), failNext_(failNext), held_(media_.start) {}

    // Playing time alone, without the lead-in before the first track: the position of the end is
    // GetStart() + GetLength().
    Ticks GetLength() const override {
        Ticks sum = 0;
        for (Ticks t : media_.tracks) sum += t;
        return sum;
    }
    Ticks GetStart() const override { return media_.start; }
    int GetTrackCount() const override { return int(media_.tracks.size()); }
    // Tracks count from 1, and a track starts where the lengths before it add up to. On the test
    // disc track 2 starts at 2 s + 60 s = 62 s. For a number out of range the outputs are left
    // untouched.
    bool GetTrack(int n, Ticks& start, Ticks& length) const override {
        if (n < 1 || n > GetTrackCount()) return false;
        start = media_.start;
        for (int i = 1; i < n; ++i) start += media_.tracks[size_t(i - 1)];
        length = media_.tracks[size_t(n - 1)];
        return true;
    }
    bool IsReady() const override { return media_.ready; }
    TimeFormat GetDefaultTimeFormat() const override {
        return media_.start ? TimeFormat::Msf : TimeFormat::Milliseconds;
    }
    // Notes the clock at the start, from which GetPosition measures. The range is not checked
    // here, so bad positions have to be refused before this call.
    MCIERROR Play(Ticks from, Ticks to) override {
        playing_ = true;
        from_ = from;
        to_ = to;
        started_ = plat::GetClock().Now64();
        ++plays;
        return 0;
    }
    MCIERROR Stop() override {
        // The position must be read while playing_ is still true; once it is false, GetPosition
        // would just return the old held_.
        held_ = GetPosition();
        playing_ = false;
        return 0;
    }
    // Start plus elapsed time, cut off at the end. A play from 1000 to 3000 ms stands at 2500
    // after 1500 ms, and at 3000 however late it is asked.
    Ticks GetPosition() const override {
        if (!playing_) return held_;
        return std::min(to_, from_ + Ticks(plat::GetClock().Now64() - started_) * kTicksPerMs);
    }
    // Moves only the held position, which GetPosition ignores during a play and Stop overwrites. A
    // playing driver therefore has to be stopped before it is sought.
    MCIERROR Seek(Ticks to) override {
        held_ = to;
        return 0;
    }
    // Reports an end or a failure once, since both clear playing_ and the next call answers
    // Halted.
    Run Poll() override {
        if (!playing_) return Run::Halted;
        // Looked at after the playing check, so a failure asked for while idle waits for the next
        // play. It comes before the end check, so it also wins over a play that is already due to
        // end. Clearing the flag limits it to one failure.
        if (*failNext_) {
            *failNext_ = 0;
            playing_ = false;
            return Run::Failed;
        }
        if (GetPosition() < to_) return Run::Playing;
        // From here on GetPosition answers held_, so the end has to be stored for the position to
        // stay there after the play.
        held_ = to_;
        playing_ = false;
        return Run::Ended;
    }

    int plays = 0;

private:
    Media media_;
    // Not owned; points at the fixture's failNext.
    int* failNext_;
    // The position while nothing plays. During a play it is out of date and not read.
    Ticks held_;
    bool playing_ = false;
    // The range and start time of the current play; they mean something only while playing_ is
    // true.
    Ticks from_ = 0;
    Ticks to_ = 0;
    uint64_t started_ = 0;
};

// One class serves as the file type and the disc type, told apart by a flag. It gives each open
// its own driver with its own copy of the media, so two opens of one disc move independently.
class TestType : public DeviceType {
public:
    TestType(bool files, Media media, int* failNext)
        : files_(files), media_(std::move(media)), failNext_(failNext) {}
    bool TakesFiles() const override { return files_; }
    // The element as written is the identity of the media, case included. "song.wav" and
    // "song.WAV" are thus different media here, and so are a disc opened with no element and one
    // opened as "d:".
    std::string MediaKey(const std::string& element) const override { return element; }
    // A disc takes no element or "d:". Both refusals return before the element is recorded, so
    // `opened` lists successful opens only.
    MCIERROR Open(const std::string& element, std::unique_ptr<Driver>& driver) override {
        if (element == "missing.wav") return MCIERR_FILE_NOT_FOUND;
        if (!files_ && !element.empty() && element != "d:") return MCIERR_INVALID_DEVICE_NAME;
        opened.push_back(element);
        driver = std::make_unique<TestDriver>(media_, failNext_);
        return 0;
    }
    std::vector<std::string> opened;

private:
    bool files_;
    Media media_;
    int* failNext_;
};

// Registers the file type as "waveaudio", so names ending in .wav lead to it. The registrations
// and the trace are shared beyond one test object, which is why the destructor takes back what the
// constructor installed.
class MciInterpreterTest : public kivtest::HarnessTest {
protected:
    MciInterpreterTest() {
        RegisterDeviceType("waveaudio", files);
        RegisterDeviceType("testdisc", disc);
        // The callback holds `this`, so it must be removed before the fixture goes away.
        SetTrace([this](const std::string& command, MCIERROR rc) {
            trace.push_back({command, rc});
        });
    }
    // Devices close first, while the drivers' failure flag, the types and the trace target still
    // exist. The window goes last, because closing a playing device can post an abort notice to
    // it.
    ~MciInterpreterTest() override {
        CloseAll();
        SetTrace(nullptr);
        RegisterDeviceType("waveaudio", nullptr);
        RegisterDeviceType("testdisc", nullptr);
        window.DestroyWindow();
    }

    // Passes the test's window with each command as the receiver of notices; whether one is posted
    // depends on the word "notify".
    MCIERROR Send(const std::string& command, std::string* answer = nullptr) {
        return SendString(command, answer, window.GetSafeHwnd());
    }
    // Uses EXPECT because an ASSERT can't be used in a function that returns a value. After a
    // failure the test goes on with whatever answer it got.
    std::string Ask(const std::string& command) {
        std::string answer;
        EXPECT_EQ(Send(command, &answer), 0u) << command;
        return answer;
    }
    std::vector<WPARAM> Notices() { return window.Params(MM_MCINOTIFY); }
    // The pump after the advance delivers what is still queued, so that a test can look at the
    // notices right away.
    void Run(uint64_t ms) {
        harness.Advance(ms);
        harness.Pump();
    }

    // Set to 1 to make the next poll of a playing driver fail. Declared before the two types,
    // which keep its address, so that it is destroyed after them.
    int failNext = 0;
    std::shared_ptr<TestType> files =
        std::make_shared<TestType>(true, Media{0, {10 * kTicksPerSecond}}, &failNext);
    // 150 frames at 75 a second put the first track at 00:02:00. The last track's 1000 frames are
    // 13 s and 25 frames, which gives lengths that don't divide evenly into milliseconds.
    std::shared_ptr<TestType> disc = std::make_shared<TestType>(
        false,
        Media{150 * kTicksPerFrame,
              {60 * kTicksPerSecond, 90 * kTicksPerSecond, 1000 * kTicksPerFrame}},
        &failNext);
    RecordingWindow window;
    std::vector<std::pair<std::string, MCIERROR>> trace;
};

TEST_F(MciInterpreterTest, OpenFindsTheTypeByNameOrExtensionAndNamesTheDevice) {
    std::string answer;
    ASSERT_EQ(Send("open song.WAV alias Song", &answer), 0u);
    // An open answers with the device id; the next open then gets the following number.
    const int first = std::stoi(answer);  // the device id
    EXPECT_GT(first, 0);
    ASSERT_EQ(Send("open testdisc", &answer), 0u);
    EXPECT_EQ(answer, std::to_string(first + 1));
    // Without an alias the element becomes the device's name, or the type's name if there is no
    // element, as with "testdisc" above.
    ASSERT_EQ(Send("open waveaudio!other.wav"), 0u);
    // Accepted although the first disc was opened without "shareable", because "d:" and the empty
    // element have different media keys.
    ASSERT_EQ(Send("open d: type testdisc alias cd2 shareable"), 0u);
    EXPECT_EQ(files->opened, (std::vector<std::string>{"song.WAV", "other.wav"}));
    EXPECT_EQ(disc->opened, (std::vector<std::string>{"", "d:"}));
    // Devices are listed in the order they were opened, with their names in lower case, while the
    // types above received the elements as written.
    EXPECT_EQ(GetOpenDevices(), (std::vector<std::string>{"song", "testdisc", "other.wav", "cd2"}));
    // Names compare without case.
    EXPECT_EQ(Send("status SONG mode", &answer), 0u);
    EXPECT_EQ(answer, "stopped");

    // Names and media are checked separately. "open other.wav" fails because its default name is
    // taken, "song.WAV alias again" because its media is already open unshared. A type that is
    // named but not registered gives a different error from an unknown extension.
    struct Case {
        const char* text;
        DWORD error;
    } refused[] = {
        {"open song.wav alias song", MCIERR_DUPLICATE_ALIAS},
        {"open other.wav", MCIERR_DEVICE_OPEN},
        {"open song.WAV alias again", MCIERR_MUST_USE_SHAREABLE},
        {"open tune.xyz alias x", MCIERR_EXTENSION_NOT_FOUND},
        {"open tune.xyz type videodisc alias x", MCIERR_DEVICE_TYPE_REQUIRED},
        {"open waveaudio alias x", MCIERR_FILENAME_REQUIRED},
        {"open missing.wav alias x", MCIERR_FILE_NOT_FOUND},
        {"open x.wav alias all", MCIERR_INVALID_DEVICE_NAME},
        {"play nothing", MCIERR_INVALID_DEVICE_NAME},
    };
    for (const auto& c : refused) EXPECT_EQ(Send(c.text), c.error) << c.text;
    EXPECT_EQ(GetOpenCount(), 4);
    EXPECT_TRUE(window.Empty()) << "failed commands post nothing";
    EXPECT_EQ(files->opened.size(), 2u) << "a refused open never reaches the type";
}

TEST_F(MciInterpreterTest, ShareableOpensOfOneMediaNeedTheWordBothTimes) {
    ASSERT_EQ(Send("open testdisc alias a shareable"), 0u);
    // The first open allowed sharing, but the second has to ask for it too.
    EXPECT_EQ(Send("open testdisc alias b"), MCIERROR(MCIERR_MUST_USE_SHAREABLE));
    EXPECT_EQ(Send("open testdisc alias b shareable"), 0u);
    ASSERT_EQ(Send("open x.wav alias c"), 0u);
    // The other way round: c was opened without the word, so asking for it now does not help.
    EXPECT_EQ(Send("open x.wav alias d shareable"), MCIERROR(MCIERR_MUST_USE_SHAREABLE));
    // Closing one leaves the other playing its own way.
    ASSERT_EQ(Send("close a"), 0u);
    EXPECT_EQ(Ask("status b mode"), "stopped");
    ASSERT_EQ(Send("close all"), 0u);
    EXPECT_EQ(GetOpenCount(), 0);
}

TEST_F(MciInterpreterTest, StatusAnswersInTheDevicesTimeFormat) {
    ASSERT_EQ(Send("open testdisc alias cd"), 0u);
    // The length is 60 s + 90 s + 1000 frames = 163 s and 25 frames, or 02:43:25, without the two
    // seconds before track 1. Positions do include them, so track 2 begins at 01:02:00.
    struct Case {
        const char* query;
        const char* answer;
    } msf[] = {
        {"status cd time format", "msf"},
        {"status cd start position", "00:02:00"},
        {"status cd length", "02:43:25"},
        {"status cd number of tracks", "3"},
        {"status cd position track 2", "01:02:00"},
        {"status cd length track 2", "01:30:00"},
        {"status cd length track 3", "00:13:25"},
        {"status cd position", "00:02:00"},
        {"status cd mode", "stopped"},
        {"status cd ready", "true"},
        {"status cd media present", "true"},
        {"status cd current track", "1"},
    };
    for (const auto& c : msf) EXPECT_EQ(Ask(c.query), c.answer) << c.query;
    EXPECT_EQ(Send("status cd length track 4"), MCIERROR(MCIERR_OUTOFRANGE));

    ASSERT_EQ(Send("set cd time format ms"), 0u);
    EXPECT_EQ(Ask("status cd time format"), "milliseconds");
    EXPECT_EQ(Ask("status cd start position"), "2000");
    EXPECT_EQ(Ask("status cd position track 2"), "62000");
    ASSERT_EQ(Send("seek cd to 70000"), 0u);
    EXPECT_EQ(Ask("status cd position"), "70000");
    // Track 2 runs from 62000 to 152000 ms, so 70000 lies inside it.
    EXPECT_EQ(Ask("status cd current track"), "2");
    ASSERT_EQ(Send("seek cd to end"), 0u);
    // The end is 2 + 60 + 90 + 13.333 s; the third of a millisecond left over is dropped.
    EXPECT_EQ(Ask("status cd position"), "165333");
    EXPECT_EQ(Send("seek cd to 1000"), MCIERROR(MCIERR_OUTOFRANGE)) << "before the disc starts";
    EXPECT_EQ(Send("play cd from 70000 to 60000"), MCIERROR(MCIERR_OUTOFRANGE));
    EXPECT_EQ(Send("play cd from 999999"), MCIERROR(MCIERR_OUTOFRANGE));
    EXPECT_EQ(Send("play cd from 01:00:00"), MCIERROR(MCIERR_BAD_INTEGER)) << "msf after ms";
}

TEST_F(MciInterpreterTest, APlayNotifiesSuccessOnlyWhenItReachesItsEnd) {
    std::string id;
    ASSERT_EQ(Send("open a.wav alias a", &id), 0u);
    // Taken before the play, so the notice's time can be compared with the play's true end two
    // seconds later.
    const uint64_t start = harness.Clock().Now64();
    ASSERT_EQ(Send("play a from 1000 to 3000 notify"), 0u);
    EXPECT_EQ(Ask("status a mode"), "playing");
    // Ten milliseconds short of the 2000 ms the play takes, so a notice now would be too early.
    Run(1990);
    harness.Pump();
    EXPECT_TRUE(Notices().empty());
    Run(30);
    ASSERT_EQ(Notices(), std::vector<WPARAM>{MCI_NOTIFY_SUCCESSFUL});
    const auto notice = window.Of(MM_MCINOTIFY).front();
    EXPECT_EQ(notice.lParam, std::stoi(id)) << "the device id";
    // The end is found by polling, so the notice may come after the true end, but by no more than
    // the shortest timer interval.
    EXPECT_LE(notice.time, start + 2000 + kMinTimerElapseMs);
    EXPECT_EQ(Ask("status a mode"), "stopped");
    EXPECT_EQ(Ask("status a position"), "3000");

    // Without "notify" the end is silent; a play with no length ends at once.
    ASSERT_EQ(Send("play a"), 0u);
    // The play goes on from 3000 and needs 7000 ms to reach the end of the media, so 8000 is
    // enough.
    Run(8000);
    harness.Pump();
    EXPECT_EQ(Ask("status a position"), "10000");
    ASSERT_EQ(Send("play a notify"), 0u);
    // No time passes here: the device already stands at its end, and the success notice is posted
    // without the clock moving.
    harness.Pump();
    // Two notices for three plays, as the silent one in the middle added none.
    EXPECT_EQ(Notices(), (std::vector<WPARAM>{MCI_NOTIFY_SUCCESSFUL, MCI_NOTIFY_SUCCESSFUL}));
}

TEST_F(MciInterpreterTest, AStoppedSoughtClosedOrReplacedPlayIsNeverReportedAsEnded) {
    // The lists are complete and in order, so one notice too many fails as well. A play cut off by
    // another play is superseded; stopping, seeking or closing aborts it.
    struct Case {
        const char* interrupt;
        std::vector<WPARAM> notices;
    } cases[] = {
        {"stop a", {MCI_NOTIFY_ABORTED}},
        {"seek a to start", {MCI_NOTIFY_ABORTED}},
        {"close a", {MCI_NOTIFY_ABORTED}},
        {"close all", {MCI_NOTIFY_ABORTED}},
        {"play a from 0 to 500", {MCI_NOTIFY_SUPERSEDED}},
        // The replacing play's own notice comes at its own end.
        {"play a from 0 to 500 notify", {MCI_NOTIFY_SUPERSEDED, MCI_NOTIFY_SUCCESSFUL}},
    };
    for (const auto& c : cases) {
        window.Clear();
        ASSERT_EQ(Send("open a.wav alias a"), 0u);
        ASSERT_EQ(Send("play a notify"), 0u);
        Run(1000);
        ASSERT_EQ(Send(c.interrupt), 0u) << c.interrupt;
        // Well past the 10 s at which the interrupted play would have ended, so a success wrongly
        // reported for it would show up.
        Run(12000);
        harness.Pump();
        EXPECT_EQ(Notices(), c.notices) << c.interrupt;
        // Frees the alias and the media for the next round, whose open would otherwise be refused
        // as a duplicate.
        CloseAll();
    }
}

TEST_F(MciInterpreterTest, APauseHoldsThePlayAndItsNotice) {
    ASSERT_EQ(Send("open a.wav alias a"), 0u);
    ASSERT_EQ(Send("play a to 4000 notify"), 0u);
    Run(1000);
    ASSERT_EQ(Send("pause a"), 0u);
    EXPECT_EQ(Ask("status a mode"), "paused");
    // Longer than the 3000 ms still to play, so the end would be reported here if paused time
    // counted.
    Run(10000);
    harness.Pump();
    EXPECT_TRUE(Notices().empty());
    EXPECT_EQ(Ask("status a position"), "1000");
    ASSERT_EQ(Send("resume a"), 0u);
    // 1000 ms were played before the pause, so 3000 remain. This stops 10 ms short of them and the
    // next step crosses the end.
    Run(2990);
    harness.Pump();
    EXPECT_TRUE(Notices().empty()) << "it goes on to the same end";
    Run(20);
    EXPECT_EQ(Notices(), std::vector<WPARAM>{MCI_NOTIFY_SUCCESSFUL});

    // A resume asking for its own notice replaces the play's.
    window.Clear();
    ASSERT_EQ(Send("play a from 0 to 2000 notify"), 0u);
    ASSERT_EQ(Send("pause a"), 0u);
    ASSERT_EQ(Send("resume a notify"), 0u);
    Run(2100);
    EXPECT_EQ(Notices(), (std::vector<WPARAM>{MCI_NOTIFY_SUPERSEDED, MCI_NOTIFY_SUCCESSFUL}));
}

TEST_F(MciInterpreterTest, CommandsThatFinishAtOnceNotifyAtOnceAndAFailureIsNoEnd) {
    ASSERT_EQ(Send("open testdisc alias cd notify"), 0u);
    ASSERT_EQ(Send("set cd time format ms notify"), 0u);
    ASSERT_EQ(Send("status cd length notify"), 0u);
    ASSERT_EQ(Send("seek cd to 5000 notify"), 0u);
    // Refused, since the disc starts at 2000 ms. It must add no notice, which is why four are
    // expected from five commands.
    EXPECT_EQ(Send("seek cd to 1 notify"), MCIERROR(MCIERR_OUTOFRANGE));
    harness.Pump();
    EXPECT_EQ(Notices(), std::vector<WPARAM>(4, MCI_NOTIFY_SUCCESSFUL));

    window.Clear();
    ASSERT_EQ(Send("play cd notify"), 0u);
    // Set after the play has begun, so the next poll reports the failure; 20 ms are enough for one
    // to happen.
    failNext = 1;
    Run(20);
    EXPECT_EQ(Notices(), std::vector<WPARAM>{MCI_NOTIFY_FAILURE});
    EXPECT_EQ(Ask("status cd mode"), "stopped");
}

TEST_F(MciInterpreterTest, EveryCommandIsTracedWithItsResult) {
    ASSERT_EQ(Send("open a.wav alias a"), 0u);
    EXPECT_EQ(Send("record a"), MCIERROR(MCIERR_NOT_ALLOWED));
    // Refused commands are recorded along with good ones, and each Send leaves exactly one entry.
    ASSERT_EQ(trace.size(), 2u);
    EXPECT_EQ(trace[0], std::make_pair(std::string("open a.wav alias a"), MCIERROR(0)));
    EXPECT_EQ(trace[1], std::make_pair(std::string("record a"), MCIERROR(MCIERR_NOT_ALLOWED)));
}

TEST_F(MciInterpreterTest, AnyLineIsSafeToSend) {
    // Per-cent signs are text, and a line of any length is read whole.
    EXPECT_EQ(Send("open %s%s%n%d.wav alias %x%n"), 0u);
    // The alias was given as "%x%n", so this finds it by ignoring case and shows that the signs
    // came through unchanged.
    EXPECT_EQ(Ask("status %X%N mode"), "stopped");
    std::string longLine = "play " + std::string(100000, 'a');
    EXPECT_EQ(Send(longLine), MCIERROR(MCIERR_INVALID_DEVICE_NAME));
    EXPECT_EQ(Send(std::string(70000, '%')), MCIERROR(MCIERR_UNRECOGNIZED_COMMAND));
    // The explicit length keeps the zero byte and the letter after it. Read as a C string this
    // would be "play" and fail for a missing device name; as it is, the whole six characters are
    // one unknown word.
    EXPECT_EQ(Send(std::string("play\0a", 6)), MCIERROR(MCIERR_UNRECOGNIZED_COMMAND));
}

}  // namespace
