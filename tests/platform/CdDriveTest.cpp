// CD drives on disc images the tests write: the CUE sheet reader, positions,
// the drive list, what an image is refused for, and playing through test
// devices stepped with the manual clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "platform/audio/TestDevice.h"
#include "platform/cd/CdDrive.h"
#include "platform/cd/CueSheet.h"
#include "support/CdImage.h"
#include "support/Harness.h"

namespace {

using plat::audio::TestDevice;
using plat::audio::WaveFormat;
using plat::cd::Completion;
using plat::cd::CueSheet;
using plat::cd::Drive;
using plat::cd::Mode;
using plat::cd::Msf;

// ---------------------------------------------------------------------------
// CUE sheets

TEST(CueSheetTest, ReadsFilesTracksAndIndexOne) {
    // The sheet mixes a UTF-8 byte order mark, CRLF and LF line ends, keywords in both cases,
    // lines that give no track data such as TITLE, and a last line with no line end. The reader
    // has to take all of it.
    const char* sheet =
        "\xEF\xBB\xBFREM COMMENT \"made by hand\"\r\n"
        "TITLE \"Show\"\r\n"
        "file \"My Disc.bin\" binary\r\n"
        "  TRACK 01 AUDIO\r\n"
        "    INDEX 01 00:00:00\r\n"
        "  TRACK 02 MODE1/2352\n"
        "    PREGAP 00:02:00\n"
        "    INDEX 00 01:10:00\n"
        "    INDEX 01 01:12:05\n"
        "  track 03 audio\n"
        "    index 01 102:59:74";
    CueSheet cue;
    std::string error;
    ASSERT_TRUE(plat::cd::ParseCueSheet(sheet, cue, &error)) << error;
    ASSERT_EQ(cue.files.size(), 1u);
    EXPECT_EQ(cue.files[0].name, "My Disc.bin");
    // The type comes back in capitals although the sheet writes it in small letters, while the
    // name keeps its own case and its space.
    EXPECT_EQ(cue.files[0].type, "BINARY");
    ASSERT_EQ(cue.tracks.size(), 3u);
    EXPECT_TRUE(cue.tracks[0].audio);
    EXPECT_FALSE(cue.tracks[1].audio);
    EXPECT_EQ(cue.tracks[0].index1, 0);
    // Index positions are frames, 75 to the second, counted from the start of the data file:
    // 01:12:05 is 72 s, so 72 * 75 + 5 = 5405. Neither the PREGAP nor INDEX 00 shifts this number.
    EXPECT_EQ(cue.tracks[1].index1, (72 * 75) + 5);
    // Minutes may have three digits: 102:59:74 is 6179 s and 74 frames, which makes 463499.
    EXPECT_EQ(cue.tracks[2].index1, ((102 * 60 + 59) * 75) + 74);
}

TEST(CueSheetTest, RefusesWhatItCannotRead) {
    // A good first line for the cases below, so that such a sheet fails for the reason its case
    // names and not for a missing FILE line.
    const std::string file = "FILE a.bin BINARY\n";
    struct Case {
        const char* what;
        std::string sheet;
    } cases[] = {
        {"empty", ""},
        {"no track", file},
        {"track before file", "TRACK 01 AUDIO\nINDEX 01 00:00:00\n"},
        {"index before track", file + "INDEX 01 00:00:00\n"},
        {"no index 01", file + "TRACK 01 AUDIO\nINDEX 00 00:00:00\n"},
        {"earlier track lacks index 01",
         file + "TRACK 01 AUDIO\nTRACK 02 AUDIO\nINDEX 01 00:00:00\n"},
        {"numbers skip",
         file + "TRACK 01 AUDIO\nINDEX 01 00:00:00\nTRACK 03 AUDIO\nINDEX 01 00:01:00\n"},
        {"starts at two", file + "TRACK 02 AUDIO\nINDEX 01 00:00:00\n"},
        {"index goes back",
         file + "TRACK 01 AUDIO\nINDEX 01 00:05:00\nTRACK 02 AUDIO\nINDEX 01 00:04:00\n"},
        {"second index 01", file + "TRACK 01 AUDIO\nINDEX 01 00:00:00\nINDEX 01 00:01:00\n"},
        {"seconds 60", file + "TRACK 01 AUDIO\nINDEX 01 00:60:00\n"},
        {"frames 75", file + "TRACK 01 AUDIO\nINDEX 01 00:00:75\n"},
        {"not a time", file + "TRACK 01 AUDIO\nINDEX 01 0a:00:00\n"},
        {"unclosed quote", "FILE \"a.bin BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n"},
        {"file without type", "FILE a.bin\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n"},
        {"three-digit track", file + "TRACK 100 AUDIO\nINDEX 01 00:00:00\n"},
        {"too long", std::string(plat::cd::kMaxCueSheetBytes + 1, ' ')},
    };
    // Sheet and error text are new for each case, so a message left by an earlier case cannot pass
    // for this one's.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CueSheet cue;
        std::string error;
        EXPECT_FALSE(plat::cd::ParseCueSheet(c.sheet, cue, &error));
        EXPECT_FALSE(error.empty());
    }
}

// ---------------------------------------------------------------------------
// Positions

TEST(CdPositionTest, MsfTextsAndFrames) {
    struct Case {
        const char* text;
        bool ok;
        Msf msf;
    } cases[] = {
        {"00:02:00", true, {0, 2, 0}},
        {"12:34:56", true, {12, 34, 56}},
        {"100:00:74", true, {100, 0, 74}},
        {"5", true, {5, 0, 0}},
        {"1:30", true, {1, 30, 0}},
        {"00:60:00", false, {}},
        {"00:00:75", false, {}},
        {"", false, {}},
        {"1::2", false, {}},
        {"1:2:3:4", false, {}},
        {"-1:00:00", false, {}},
        {"1:00:00 ", false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // No accepted case expects 9:9:9, so a reader that returns true without writing the result
        // is caught.
        Msf msf{9, 9, 9};
        ASSERT_EQ(plat::cd::ParseMsf(c.text, msf), c.ok);
        if (c.ok) {
            // Fields fill from the minutes on and the absent ones are zero: "5" is five minutes,
            // and "1:30" is one minute thirty, not one second thirty.
            EXPECT_EQ(msf, c.msf);
        }
    }
    EXPECT_EQ(plat::cd::FormatMsf({0, 2, 0}), "00:02:00");
    // The conversion is plain arithmetic without a lead-in offset: one minute two seconds is 62 s,
    // and 62 * 75 + 3 = 4653.
    EXPECT_EQ((Msf{1, 2, 3}).ToFrames(), (62 * 75) + 3);
    EXPECT_EQ(Msf::FromFrames((62 * 75) + 3), (Msf{1, 2, 3}));
    // Both directions round down, so a trip there and back can lose a frame: 76 frames are 1013.33
    // ms, cut to 1013, and 1013 ms are 75.975 frames, cut to 75.
    EXPECT_EQ(plat::cd::FramesToMs(75 + 1), 1013);
    EXPECT_EQ(plat::cd::MsToFrames(1013), 75);
}

// ---------------------------------------------------------------------------
// Drives and images

class CdDriveTest : public kivtest::HarnessTest {
protected:
    // The default disc has three tracks of 150, 225 and 150 frames, and most positions in the
    // tests rest on it: the tracks start at 150, 300 and 525 and the lead-out is at 675. The
    // refusal cases use dataName to make the sheet name another file and cutBytes to shorten the
    // data.
    kivtest::CdImage Image(const std::string& name = "disc",
                           std::vector<int32_t> frames = {150, 225, 150}, std::string dataName = "",
                           int64_t cutBytes = 0) {
        return kivtest::WriteCdImage(harness.TempDir(), name, std::move(frames),
                                     std::move(dataName), cutBytes);
    }
    // Opens the image directly as drive D, without a profile. A function that returns a value
    // cannot use ASSERT, so a failure is only recorded here and the caller has to check the
    // pointer before using it.
    std::unique_ptr<Drive> OpenImage(const kivtest::CdImage& image) {
        std::string error;
        auto drive = Drive::Open(plat::cd::DriveEntry{'D', image.cuePath, true}, &error);
        EXPECT_TRUE(drive) << error;
        return drive;
    }

    // The reader does what it was given, the clock runs 10 ms (the drive's
    // timer), then the devices play 10 ms.
    void Step(Drive& drive) {
        // The wait must come before the clock moves. Otherwise the amount of data ready for the
        // devices would depend on thread scheduling, and exact comparisons of samples would fail
        // now and then.
        drive.WaitIdle();
        harness.Advance(10);
        for (TestDevice* d : devices) {
            d->RenderMs(10);
            // Captures are appended and then cleared, so heard holds each sample once, in order,
            // across several Run() calls, until a test clears it to start listening afresh.
            auto& kept = heard[d];
            kept.insert(kept.end(), d->Captured().begin(), d->Captured().end());
            d->ClearCapture();
        }
    }
    // Time passes in whole steps of 10 ms, so a value between is rounded up: 25 would run 30 ms.
    void Run(Drive& drive, int ms) {
        for (int t = 0; t < ms; t += 10) Step(drive);
    }
    // What a device played, from its first sound on.
    std::vector<int32_t> Sound(TestDevice& d) {
        // Indexing the map creates an empty list for a device that has not been stepped yet, and
        // the result is then empty, as it is when only silence was played.
        const auto& all = heard[&d];
        auto first = std::find_if(all.begin(), all.end(), [](int32_t v) { return v != 0; });
        // Left and right samples alternate. If the first sound is on the right, at index 7 say,
        // the start moves back to 6, so that even indexes stay left. The lists compared with this
        // result must likewise not begin with a silent pair.
        first -= (first - all.begin()) % 2;
        return std::vector<int32_t>(first, all.end());
    }
    // Turns a frame count into a count of stereo pairs, the unit that CdImage::Samples() and
    // GetPositionSamples() work in. The value is widened before multiplying, so the product cannot
    // overflow 32 bits.
    static int64_t Sample(int32_t frame) { return int64_t(frame) * kivtest::kCdFrameSamples; }

    // Both devices run in the format of CD audio, so samples at full level can be compared
    // exactly. As fixture members they outlive the drive a test opens in its body, which is given
    // their addresses.
    TestDevice a{WaveFormat::Pcm(44100, 2, 16), "A"};
    TestDevice b{WaveFormat::Pcm(44100, 2, 16), "B"};
    std::vector<TestDevice*> devices{&a, &b};
    std::map<TestDevice*, std::vector<int32_t>> heard;
    std::vector<Completion> ended;
    // The callback writes into the fixture, so ended lists the completions in the order they came,
    // also those of several plays. A test clears it when it begins a new part.
    plat::cd::CompletionCallback Record() {
        return [this](Completion c) { ended.push_back(c); };
    }
};

TEST_F(CdDriveTest, AnImageGivesItsTableOfContents) {
    kivtest::CdImage image = Image();
    auto drive = OpenImage(image);
    ASSERT_TRUE(drive);
    const plat::cd::Toc& toc = drive->GetToc();
    EXPECT_EQ(toc.firstTrack, 1);
    EXPECT_EQ(toc.lastTrack, 3);
    ASSERT_EQ(toc.tracks.size(), 3u);
    // The first track starts after the lead-in, at 00:02:00.
    const int32_t starts[] = {150, 300, 525};
    // Each start is the one before plus its length: 150 + 150 = 300, 300 + 225 = 525, and the
    // lead-out follows at 525 + 150 = 675.
    const int32_t lengths[] = {150, 225, 150};
    for (int t = 0; t < 3; ++t) {
        EXPECT_EQ(toc.tracks[size_t(t)].number, t + 1);
        EXPECT_EQ(toc.tracks[size_t(t)].start, starts[t]);
        EXPECT_EQ(toc.tracks[size_t(t)].length, lengths[t]);
        EXPECT_TRUE(toc.tracks[size_t(t)].audio);
    }
    EXPECT_EQ(toc.leadOut, 675);
    // The length leaves out the lead-in: 675 - 150 = 525.
    EXPECT_EQ(toc.Length(), 525);
    EXPECT_EQ(drive->GetMode(), Mode::Stopped);
    EXPECT_EQ(drive->GetPosition(), 150);
    EXPECT_EQ(drive->TrackAt(299), 1);
    EXPECT_EQ(drive->TrackAt(300), 2);
    // The frame where a track starts belongs to that track, 300 to track 2. The lead-out belongs
    // to none, which is reported as 0.
    EXPECT_EQ(drive->TrackAt(675), 0);
}

TEST_F(CdDriveTest, ImagesTakeLettersInProfileOrderAndOpenByThem) {
    // The images differ in their number of tracks, so the count alone shows later which one was
    // opened.
    kivtest::CdImage one = Image("one", {75});
    kivtest::CdImage two = Image("two", {75, 75});
    auto& profile = harness.Profile();
    // Image10 is written before Image2 and also sorts before it as text. Only an order by the
    // number in the key puts Image2 first. Of the four entries, just these two become drives.
    profile.WriteProfileString("CDImages", "Image10", one.cuePath);
    profile.WriteProfileString("CDImages", "Image2", two.cuePath);
    profile.WriteProfileString("CDImages", "Image3", "");
    profile.WriteProfileString("CDImages", "Other", "/nowhere.cue");

    auto images = [&] {
        std::vector<plat::cd::DriveEntry> out;
        // The list can hold drives that are not images, so these are filtered out. For the same
        // reason the first letter is only checked to be D or later.
        for (const auto& e : plat::cd::ListDrives(profile))
            if (e.image) out.push_back(e);
        return out;
    };
    const auto listed = images();
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0].path, two.cuePath);
    EXPECT_EQ(listed[1].path, one.cuePath);
    EXPECT_EQ(listed[1].letter, listed[0].letter + 1);
    EXPECT_GE(listed[0].letter, 'D');
    // The same machine and profile give the same letters.
    const auto again = images();
    ASSERT_EQ(again.size(), 2u);
    EXPECT_EQ(again[0].letter, listed[0].letter);

    const std::string letter(1, listed[1].letter);
    for (const std::string& name : {letter + ":", letter, letter + ":\\", letter + ":/"}) {
        SCOPED_TRACE(name);
        std::string error;
        auto drive = Drive::Open(name, profile, &error);
        ASSERT_TRUE(drive) << error;
        EXPECT_EQ(drive->GetToc().tracks.size(), 1u);
        EXPECT_EQ(drive->GetEntry().Name(), letter + ":");
    }
    std::string error;
    EXPECT_FALSE(Drive::Open("Z:", profile, &error));
    EXPECT_EQ(error, "There is no CD drive Z:.");
    // By path too.
    auto byPath = Drive::Open(two.cuePath, profile, &error);
    ASSERT_TRUE(byPath) << error;
    EXPECT_EQ(byPath->GetToc().tracks.size(), 2u);
}

TEST_F(CdDriveTest, ABadImageIsRefusedWithTheReason) {
    namespace fs = std::filesystem;
    // Each image is made by a function, so its files are written only when its case runs. The
    // reason is a part of the message that sets this refusal apart from the others.
    struct Case {
        const char* what;
        std::function<std::string()> make;
        const char* reason;
    } cases[] = {
        {"data file missing",
         [&] {
             auto i = Image("gone");
             fs::remove(i.binPath);
             return i.cuePath;
         },
         "is missing"},
        {"data file short of the last track",
         [&] {
             // Two tracks of 150 frames take 705600 bytes and the second begins at byte 352800.
             // Cutting 352801 bytes leaves 352799, so the file ends one byte before the last track
             // begins.
             return Image("short", {150, 150}, "", 150 * 2352 + 1).cuePath;
         },
         "is shorter than the sheet says"},
        {"sheet names another file",
         [&] {
             auto i = Image("named", {150}, "other.bin");
             // The other file really exists here, so the refusal has to come from its name and not
             // from its absence, which is the next case.
             fs::copy_file(i.binPath, harness.TempDir() + "/other.bin");
             return i.cuePath;
         },
         "only"},
        {"sheet names a file that is not there",
         [&] { return Image("elsewhere", {150}, "nothere.bin").cuePath; }, "is missing"},
        {"damaged sheet",
         [&] {
             auto i = Image("damaged");
             // The temporary stream replaces the sheet and is closed at the end of the statement,
             // so the new text is on disk before the drive opens it. The track has no INDEX 01,
             // which the reader refuses.
             std::ofstream(i.cuePath) << "FILE \"damaged.bin\" BINARY\nTRACK 01 AUDIO\n";
             return i.cuePath;
         },
         "damaged"},
        {"two data files",
         [&] {
             auto i = Image("twofiles");
             // No file b.bin is written, yet the message must speak of the number of files: that
             // check comes before looking for them.
             std::ofstream(i.cuePath)
                 << "FILE \"twofiles.bin\" BINARY\nTRACK 01 AUDIO\nINDEX 01 "
                    "00:00:00\nFILE \"b.bin\" BINARY\nTRACK 02 AUDIO\nINDEX 01 00:00:00\n";
             return i.cuePath;
         },
         "exactly one BINARY"},
        {"no sheet", [&] { return harness.TempDir() + "/none.cue"; }, "cannot be"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = c.make();
        std::string error;
        EXPECT_FALSE(Drive::Open(plat::cd::DriveEntry{'D', path, true}, &error));
        EXPECT_NE(error.find(path), std::string::npos) << error;
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    }
}

TEST_F(CdDriveTest, APlayIsTheImagesSamplesAndEndsByItself) {
    kivtest::CdImage image = Image();
    auto drive = OpenImage(image);
    ASSERT_TRUE(drive);
    // An output is a device with its level and pan, both in hundredths of a decibel. Zero for both
    // leaves the samples unchanged, as the exact comparison below needs.
    drive->SetOutputs({{&a, 0, 0}, {&b, 0, 0}});
    // Track 2 from one second for 40 frames.
    const int32_t from = 300 + 75, to = from + 40;
    // The end is exclusive: 375 up to 415 is 40 frames, about 533 ms, so the second that follows
    // is ample for the play to end by itself.
    ASSERT_TRUE(drive->Play(from, to, Record()));
    EXPECT_EQ(drive->GetMode(), Mode::Playing);
    Run(*drive, 1000);
    ASSERT_EQ(ended, std::vector<Completion>{Completion::Finished});
    EXPECT_EQ(drive->GetMode(), Mode::Stopped);
    EXPECT_EQ(drive->GetPosition(), to);
    // Disc positions include the lead-in of 150 frames but the data file does not, so disc frame
    // 375 is frame 225 of the image.
    const std::vector<int32_t> expected = image.Samples(Sample(from - 150), Sample(to - from));
    for (TestDevice* d : devices) {
        std::vector<int32_t> sound = Sound(*d);
        ASSERT_GE(sound.size(), expected.size());
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), sound.begin()));
        // Nothing after the end.
        EXPECT_TRUE(std::all_of(sound.begin() + long(expected.size()), sound.end(),
                                [](int32_t v) { return v == 0; }));
    }
}

TEST_F(CdDriveTest, AReadAheadStartsTheSoundWithoutWaitingForTheReader) {
    kivtest::CdImage image = Image();
    auto drive = OpenImage(image);
    ASSERT_TRUE(drive);
    drive->SetOutputs({{&a, 0, 0}});
    // Cue() has the reader fetch the sound at 300 in advance, and WaitIdle() makes sure it is
    // there before Play() is called.
    drive->Cue(300);
    drive->WaitIdle();
    ASSERT_TRUE(drive->Play(300, 375, Record()));
    // No timer tick, no reader: the first period already sounds.
    a.Render(64);
    // The very first pair must be the disc's own at full level, so a play does not fade in.
    const std::vector<int32_t> expected = image.Samples(Sample(150), 64);
    EXPECT_EQ(a.Captured(), expected);
    drive->Stop();
}

TEST_F(CdDriveTest, StopPauseResumeSeekAndANewPlayEachEndThePlayAsTheySay) {
    kivtest::CdImage image = Image();
    auto drive = OpenImage(image);
    ASSERT_TRUE(drive);
    drive->SetOutputs({{&a, 0, 0}});

    // Pause holds the position; resume plays on from exactly there.
    ASSERT_TRUE(drive->Play(150, 675, Record()));
    Run(*drive, 200);
    ASSERT_TRUE(drive->Pause());
    EXPECT_FALSE(drive->Pause());
    Run(*drive, 20);  // the fade-out
    // The position still moves while the sound fades out, so it is read only once the fade is
    // over. Read right after Pause() it would be too early.
    const int64_t held = drive->GetPositionSamples();
    Run(*drive, 300);
    EXPECT_EQ(drive->GetPositionSamples(), held);
    EXPECT_EQ(drive->GetMode(), Mode::Paused);
    // What was heard before the pause is dropped, so that Sound() begins with the first sample
    // after resuming.
    heard[&a].clear();
    ASSERT_TRUE(drive->Resume());
    EXPECT_FALSE(drive->Resume());
    Run(*drive, 100);
    // Resuming repeats and skips nothing: the first pair heard is the one at the held position.
    // 2000 pairs are about 45 ms, well inside the 100 ms just run.
    const std::vector<int32_t> expected = image.Samples(held - Sample(150), 2000);
    std::vector<int32_t> sound = Sound(a);
    ASSERT_GE(sound.size(), expected.size());
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), sound.begin()));
    EXPECT_TRUE(ended.empty());

    // Stop: aborted, the position stays.
    const int64_t before = drive->GetPositionSamples();
    drive->Stop();
    EXPECT_EQ(ended, std::vector<Completion>{Completion::Aborted});
    EXPECT_EQ(drive->GetMode(), Mode::Stopped);
    EXPECT_NEAR(double(drive->GetPositionSamples()), double(before), 1.0);
    // Stopping a stopped drive is harmless and reports nothing: a play gets exactly one
    // completion.
    drive->Stop();
    EXPECT_EQ(ended.size(), 1u);

    // A new play supersedes the one in progress.
    ended.clear();
    ASSERT_TRUE(drive->Play(300, 400, Record()));
    Run(*drive, 50);
    std::optional<Completion> second;
    // The first play's callback gets Superseded during this call, before any clock step. The new
    // play has its own callback, so the two results cannot be mixed up.
    ASSERT_TRUE(drive->Play(525, 540, [&](Completion c) { second = c; }));
    EXPECT_EQ(ended, std::vector<Completion>{Completion::Superseded});
    Run(*drive, 400);
    EXPECT_EQ(second, Completion::Finished);
    EXPECT_EQ(drive->GetPosition(), 540);

    // Seek stops and stands at the place; a play without a start goes from there.
    ended.clear();
    ASSERT_TRUE(drive->Play(150, 675, Record()));
    Run(*drive, 50);
    ASSERT_TRUE(drive->Seek(600));
    EXPECT_EQ(ended, std::vector<Completion>{Completion::Aborted});
    EXPECT_EQ(drive->GetPosition(), 600);
    ASSERT_TRUE(drive->Seek(5000));  // clamped to the disc
    EXPECT_EQ(drive->GetPosition(), 675);
    ASSERT_TRUE(drive->Seek(660));
    heard[&a].clear();
    // A start of -1 means the current position and an end of -1 the end of the disc: 660 to 675,
    // 15 frames or 200 ms.
    ASSERT_TRUE(drive->Play(-1, -1, Record()));
    Run(*drive, 400);
    // The list already holds the Aborted from the first Seek(), so only the last entry belongs to
    // this play.
    EXPECT_EQ(ended.back(), Completion::Finished);
    EXPECT_EQ(drive->GetPosition(), 675);
    const std::vector<int32_t> tail = image.Samples(Sample(660 - 150), Sample(15));
    sound = Sound(a);
    ASSERT_GE(sound.size(), tail.size());
    EXPECT_TRUE(std::equal(tail.begin(), tail.end(), sound.begin()));
}

TEST_F(CdDriveTest, AReaderThatFallsBehindMakesTheSoundWaitNeverPlayOldSoundAgain) {
    kivtest::CdImage image = Image();
    auto drive = OpenImage(image);
    ASSERT_TRUE(drive);
    drive->SetOutputs({{&a, 0, 0}});
    ASSERT_TRUE(drive->Play(150, 675, Record()));
    Run(*drive, 300);
    // The hold is a static call, not tied to this drive, so it has to be released again before
    // other tests run.
    Drive::HoldReaders(true);
    Run(*drive, 2500);
    // After 2.5 s the sound read in advance is used up. The next 200 ms show that the position
    // then stands still while the mode stays Playing: a late reader is not an end.
    const int64_t stalled = drive->GetPositionSamples();
    Run(*drive, 200);
    EXPECT_EQ(drive->GetPositionSamples(), stalled);
    EXPECT_EQ(drive->GetMode(), Mode::Playing);
    // The ring's worth less the margin, then silence.
    EXPECT_NEAR(double(stalled), double(Sample(150)) + 0.3 * 44100 + 1.5 * 44100, 0.05 * 44100);
    std::vector<int32_t> sound = Sound(a);
    // Searches backwards for the last sound, so a zero sample within the music is not taken for
    // the silence.
    size_t end = sound.size();
    while (end > 0 && sound[end - 1] == 0) --end;
    // 17640 values are 200 ms of stereo, so the silence at the end must last longer than that.
    ASSERT_GT(sound.size() - end, size_t(2 * 44100 * 2 / 10)) << "silent at the end";
    // Everything heard is the disc in order, up to the stop's fade.
    const size_t fade = 2 * 44100 * 6 / 1000;
    // The fade is taken as 6 ms, 529 values. They are left out of the comparison because their
    // level no longer matches the disc.
    ASSERT_GT(end, fade);
    const std::vector<int32_t> before = image.Samples(0, int64_t(end - fade) / 2);
    EXPECT_TRUE(std::equal(before.begin(), before.end(), sound.begin()));

    heard[&a].clear();
    Drive::HoldReaders(false);
    Run(*drive, 300);
    // Sound goes on from the place where it stalled, so the wait costs time but no music.
    const std::vector<int32_t> after = image.Samples(stalled - Sample(150), 4000);
    sound = Sound(a);
    ASSERT_GE(sound.size(), after.size());
    EXPECT_TRUE(std::equal(after.begin(), after.end(), sound.begin()));
    EXPECT_TRUE(ended.empty());
    drive->Stop();
}

TEST_F(CdDriveTest, APlayThatCannotStartSaysWhyAndCallsNothing) {
    kivtest::CdImage image = Image();
    auto drive = OpenImage(image);
    ASSERT_TRUE(drive);
    struct Case {
        const char* what;
        int32_t from, to;
        bool outputs;
        const char* error;
    } cases[] = {
        {"start at the end", 400, 400, true, "The start position is past the end: nothing plays."},
        {"start after the end", 500, 400, true,
         "The start position is past the end: nothing plays."},
        {"start past the disc", 700, -1, true,
         "The start position is past the end: nothing plays."},
        {"no output", 150, 200, false, "D: has no sound output to play on."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        drive->SetOutputs(c.outputs ? std::vector<plat::cd::Output>{{&a, 0, 0}}
                                    : std::vector<plat::cd::Output>{});
        // An end of -1 stands for the lead-out at 675, so a start at 700 is past it. The last case
        // has a valid range and fails only for lack of outputs.
        EXPECT_FALSE(drive->Play(c.from, c.to, Record()));
        EXPECT_EQ(drive->GetLastError(), c.error);
        EXPECT_EQ(drive->GetMode(), Mode::Stopped);
    }
    // Runs on for a while, so that a completion or a sound arriving late would be noticed too.
    Run(*drive, 100);
    EXPECT_TRUE(ended.empty());
    EXPECT_TRUE(Sound(a).empty());
}

TEST_F(CdDriveTest, LevelsFollowTheGainLawPerOutputAndTheDrivesVolumeAddsToThem) {
    kivtest::CdImage image = Image();
    auto drive = OpenImage(image);
    ASSERT_TRUE(drive);
    // A: -6 dB; B: full on the right, -10 dB on the left (pan 1000), then the
    // drive's own -6 dB on both.
    drive->SetOutputs({{&a, -600, 0}, {&b, 0, 1000}});
    // Decibels add up: A gets -6 - 6 = -12 on both sides, B gets -10 - 6 = -16 on the left and 0 -
    // 6 = -6 on the right.
    drive->SetVolume(-600);
    EXPECT_EQ(drive->GetVolume(), -600);
    ASSERT_TRUE(drive->Play(300, 330, Record()));
    Run(*drive, 600);
    ASSERT_EQ(ended, std::vector<Completion>{Completion::Finished});
    const std::vector<int32_t> expected = image.Samples(Sample(150), Sample(30));
    struct Check {
        TestDevice* device;
        double left, right;  // dB
    } checks[] = {{&a, -12, -12}, {&b, -16, -6}};
    for (const Check& c : checks) {
        const std::vector<int32_t> sound = Sound(*c.device);
        ASSERT_GE(sound.size(), expected.size());
        // Turns decibels into factors, about 0.251 for -12, 0.158 for -16 and 0.501 for -6. The
        // index's parity picks the side, and a difference of 1 allows for rounding.
        const double gains[2] = {std::pow(10, c.left / 20), std::pow(10, c.right / 20)};
        for (size_t i = 0; i < expected.size(); ++i)
            ASSERT_NEAR(sound[i], expected[i] * gains[i % 2], 1.0) << "sample " << i;
    }
}

}  // namespace
