/*
 * Saves and loads the engine's settings file and compares it byte for byte with a copy built by
 * hand from the expected layout. SettingsRecord builds the engine record, ConfigFile puts a header
 * and end mark before it, and the fixture sets or checks the same values on a live engine. Loading
 * has three outcomes: loaded, refused with one message, and absent without any. Refused and absent
 * files must leave the engine's settings unchanged, and a failed save must keep the old file. A
 * change to the serialized layout has to be made in SettingsRecord and in the cut positions of the
 * refused files too.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/EngineConfiguration.h"
#include "engine/core/EffectEngine.h"
#include "engine/core/TimeCodeConversion.h"
#include "platform/core/Archive.h"
#include "platform/core/Files.h"
#include "platform/core/MessageBox.h"
#include "support/ByteFixture.h"
#include "support/EngineAtRest.h"
#include "support/Harness.h"
#include "support/RecordingWindow.h"
#include "support/ScriptedAnswers.h"

namespace {

using kivtest::ByteFixture;
using kivtest::Bytes;

// The engine record of format 25 fps, four port names, MIDI channel 5,
// show-control ids 127, 1, 2, wave group 2 preempting on device 3, MIDI group
// 4 on device 2, and master channel 2 assigned at 5000/6000.
Bytes SettingsRecord() {
    // Values that ConfigureLikeTheRecord does not set, such as show-control id 127, device 1 for
    // group 1 and the 9500 volumes, are the engine's own starting values. The save test therefore
    // depends on those defaults as well.
    ByteFixture<> r;
    r.I32(4).Text("TC In").Text("TC Out").Text("MSC In").Text("Trigger In").I32(5);
    r.I32(3).I32(127).I32(1).I32(2);
    // All 256 id slots are written whatever the count says: three used ones and 253 zeros, 1024
    // bytes in total.
    for (int i = 3; i < 256; ++i) r.I32(0);
    // Wave patch: class CSub takes index 1, its nine groups 2 to 10.
    r.U16(9).NewClass("CSub").I32(0).I32(0);
    // 0x8001 is the archive's tag for a class seen before: the high bit plus class index 1.
    // Classes and objects share one numbering, so each group written also uses up an index.
    r.U16(0x8001).I32(0).I32(1);
    r.U16(0x8001).I32(1).I32(3);
    for (int g = 3; g <= 8; ++g) r.U16(0x8001).I32(0).I32(0);
    // MIDI patch: groups 11 to 19.
    r.U16(9);
    // Nine more groups of the class already known, so no class name is written. Group 1 gets
    // device 1, group 4 gets device 2 and the others 0.
    for (int g = 0; g <= 8; ++g) r.U16(0x8001).I32(0).I32(g == 1 ? 1 : g == 4 ? 2 : 0);
    // Master mixer: class CChannel takes index 20.
    r.U16(9).NewClass("CChannel").I32(0).I32(0).I32(0).I32(0);
    // Class index 20 is 0x14, which with the high bit gives 0x8014. The index follows from the two
    // patches before it: adding a group to either would shift it.
    r.U16(0x8014).I32(1).I32(1).I32(9500).I32(9500);
    r.U16(0x8014).I32(1).I32(0).I32(5000).I32(6000);
    for (int c = 3; c <= 8; ++c) r.U16(0x8014).I32(0).I32(0).I32(0).I32(0);
    return r.bytes;
}

// The whole file: the header as an archive string, the end mark, the record.
Bytes ConfigFile(const std::string& header) {
    ByteFixture<> f;
    f.Text(header).U8(0x1A);
    Bytes file = f.bytes;
    Bytes record = SettingsRecord();
    file.insert(file.end(), record.begin(), record.end());
    return file;
}

// Reports a failed read without ending the test; the comparison that follows then fails too and
// names the difference.
Bytes ReadBack(const std::string& path) {
    Bytes bytes;
    EXPECT_TRUE(plat::ReadWholeFile(path, bytes)) << path;
    return bytes;
}

// The assertion ends only this helper, which returns void for that reason; the calling test
// carries on.
void WriteFixture(const std::string& path, const Bytes& bytes) {
    ASSERT_TRUE(plat::WriteFileAtomic(path, bytes.data(), bytes.size()));
}

// Whatever is left in the folder besides the named file: temporary files of
// a write that went wrong would show here.
std::vector<std::string> OtherFiles(const std::string& folder, const std::string& name) {
    // Looks at the folder's top level only, not inside subfolders.
    std::vector<std::string> others;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().filename() != name) others.push_back(entry.path().filename());
    return others;
}

class EngineConfigurationTest : public ::testing::Test {
protected:
    // The settings the record above holds.
    void ConfigureLikeTheRecord() {
        engine.SetTimeCodeFlag(TIMECODE_25_EBU);
        engine.m_strTimeCodeInput = "TC In";
        engine.m_strTimeCodeOutput = "TC Out";
        engine.SetMSCInput("MSC In");
        engine.SetMidiInput("Trigger In");
        engine.SetMidiChannel(5);
        engine.m_nMscDeviceIdCount = 3;
        engine.m_mscDeviceIds[1] = 1;
        engine.m_mscDeviceIds[2] = 2;
        engine.m_defaultWavePatch.SetPreempt(2, 1);
        engine.m_defaultWavePatch.SetDevice(2, 3);
        engine.m_defaultMidiPatch.SetDevice(4, 2);
        engine.m_masterMixer.SetAssignFlag(2, 1);
        engine.m_masterMixer.SetVolumeLeft(2, 5000);
        engine.m_masterMixer.SetVolumeRight(2, 6000);
    }
    // Checks through getters and fields, not bytes, so a value stored and read back in the wrong
    // place is noticed. A sample from each part of the record is enough here, since the byte
    // comparisons cover the rest.
    void ExpectTheRecordsSettings() {
        EXPECT_EQ(engine.GetTimeCodeFormat(), TIMECODE_25_EBU);
        EXPECT_EQ(engine.m_strTimeCodeInput, "TC In");
        EXPECT_EQ(engine.m_strTimeCodeOutput, "TC Out");
        EXPECT_EQ(engine.m_strMscInput, "MSC In");
        EXPECT_EQ(engine.m_strMidiInput, "Trigger In");
        EXPECT_EQ(engine.GetMidiChannel(), 5);
        EXPECT_EQ(engine.m_nMscDeviceIdCount, 3);
        EXPECT_EQ(engine.m_mscDeviceIds[2], 2);
        EXPECT_EQ(engine.m_defaultWavePatch.GetDevice(2), 3);
        EXPECT_EQ(engine.m_defaultMidiPatch.GetDevice(4), 2);
        EXPECT_EQ(engine.m_masterMixer.GetVolumeRight(2), 6000);
    }
    // Everything the file would hold, as the engine has it now.
    Bytes EngineSettings() {
        Bytes bytes;
        plat::Archive ar(plat::Archive::store, bytes);
        engine.Serialize(ar);
        return bytes;
    }
    std::string RefusalText() const {
        return "Could not open " + path +
               " configuration file. It is either corrupt or an older version. Using default "
               "settings instead.";
    }
    // Expects exactly one box since the given recorder was made, so each case in a loop needs a
    // recorder of its own.
    void ExpectOneRefusal(const kivtest::ScriptedMessageBoxes& asked, const std::string& what) {
        ASSERT_EQ(asked.AskedBoxes().size(), 1u) << what;
        EXPECT_EQ(asked.AskedBoxes()[0].text, RefusalText()) << what;
        EXPECT_EQ(asked.AskedBoxes()[0].type, plat::MB_OK | plat::MB_ICONINFORMATION) << what;
    }

    // Declaration order matters: the engine is given the frame's address and is destroyed before
    // it, and the path needs the harness to exist.
    kivtest::Harness harness;
    kivtest::TimeCodeAtRest rest;
    kivtest::RecordingWindow frame{"MainFrame"};
    CEffectEngine engine{&frame};
    kivtest::ScriptedMessageBoxes boxes;
    const std::string path = harness.TempPath("KIVConfig.dat");
};

TEST_F(EngineConfigurationTest, SavedFileIsCurrentHeaderEndMarkAndEngineRecord) {
    ConfigureLikeTheRecord();
    ASSERT_TRUE(SaveEngineConfiguration(engine, path));

    const Bytes file = ReadBack(path);
    EXPECT_EQ(file, ConfigFile("KIV Configuration v5.20"));
    // Ensures that the two index checks below stay inside the file.
    ASSERT_GT(file.size(), 25u);
    // The header text has 23 characters and its length comes first as one byte. The end mark
    // therefore sits at 1 + 23 = 24 and the record starts at 25.
    EXPECT_EQ(file[0], 23);
    EXPECT_EQ(file[24], 0x1A);
    EXPECT_TRUE(OtherFiles(harness.TempDir(), "KIVConfig.dat").empty());
    EXPECT_TRUE(boxes.AskedBoxes().empty());
}

// Every accepted version reads the same record, and the next save writes it
// back unchanged under the current header.
TEST_F(EngineConfigurationTest, AcceptedHeadersLoadAndRoundTripByteForByte) {
    for (const char* version : {"5.20", "5.11", "5.10", "5.03", "5.02"}) {
        const std::string header = std::string("KIV Configuration v") + version;
        EXPECT_TRUE(IsConfigurationHeaderAccepted(header)) << header;
        WriteFixture(path, ConfigFile(header));

        EXPECT_EQ(LoadEngineConfiguration(engine, path), ConfigurationLoad::loaded) << header;
        ExpectTheRecordsSettings();
        // This is the free function and not the engine's getter: loading must set the shared clock
        // as well.
        EXPECT_EQ(GetTimeCodeFormat(), TIMECODE_25_EBU) << "the clock takes the loaded format";

        ASSERT_TRUE(SaveEngineConfiguration(engine, path));
        // Whatever version was read, the save writes 5.20; only the header differs from the file
        // that was loaded.
        EXPECT_EQ(ReadBack(path), ConfigFile("KIV Configuration v5.20")) << header;
    }
    EXPECT_TRUE(boxes.AskedBoxes().empty());
}

// A foreign or damaged file is reported once, read into nothing and left on
// disk as it was.
TEST_F(EngineConfigurationTest, RefusedFilesKeepTheDefaultsAndStayAsTheyWere) {
    const Bytes good = ConfigFile("KIV Configuration v5.20");
    // The cuts follow the layout. The record starts at 25 and the first name ends at 35; the ids
    // run from 68 to 1092, so 600 falls among them and 1150 in the wave patch. Version 5.1 makes
    // sure that a mere beginning of 5.10 or 5.11 is not accepted.
    struct Case {
        const char* what;
        Bytes file;
    } cases[] = {
        {"version 5.1", ConfigFile("KIV Configuration v5.1")},
        {"version 5.00", ConfigFile("KIV Configuration v5.00")},
        {"version 4.00", ConfigFile("KIV Configuration v4.00")},
        {"other case", ConfigFile("kiv configuration v5.20")},
        {"trailing space", ConfigFile("KIV Configuration v5.20 ")},
        {"foreign file", ByteFixture<>().Raw("RIFF").U32(4).Raw("WAVE").bytes},
        {"header longer than the file", ByteFixture<>().U8(200).Raw("KIV Configuration").bytes},
        {"one byte", Bytes{0x17}},
        {"header without end mark", Bytes(good.begin(), good.begin() + 24)},
        {"end mark without record", Bytes(good.begin(), good.begin() + 25)},
        {"record cut in the names", Bytes(good.begin(), good.begin() + 35)},
        {"record cut in the ids", Bytes(good.begin(), good.begin() + 600)},
        {"record cut in the patches", Bytes(good.begin(), good.begin() + 1150)},
        {"record one byte short", Bytes(good.begin(), good.end() - 1)},
    };
    // Taken once before the loop. A case that leaves something behind in the engine fails here,
    // and so do the cases after it.
    const Bytes defaults = EngineSettings();
    for (const Case& c : cases) {
        // A fresh recorder for each case, so the count of one applies to this file alone.
        kivtest::ScriptedMessageBoxes box;
        box.Answer(plat::IDOK);
        WriteFixture(path, c.file);

        EXPECT_EQ(LoadEngineConfiguration(engine, path), ConfigurationLoad::refused) << c.what;
        ExpectOneRefusal(box, c.what);
        EXPECT_EQ(EngineSettings(), defaults) << c.what;
        EXPECT_EQ(ReadBack(path), c.file) << c.what;
    }
}

// A record that breaks off after the engine took some of it puts back the
// settings the engine had, not the constructor's.
TEST_F(EngineConfigurationTest, RecordThatBreaksOffLeavesTheEngineAsItWas) {
    // These values differ both from the engine's defaults and from the record in the file. Neither
    // a reset nor a half-read record can pass for the restored state.
    engine.SetTimeCodeFlag(TIMECODE_30_NONDROP);
    engine.SetMidiChannel(9);
    engine.m_defaultWavePatch.SetDevice(5, 4);
    engine.m_masterMixer.SetVolumeLeft(3, 1234);
    const Bytes before = EngineSettings();
    const Bytes good = ConfigFile("KIV Configuration v5.02");
    // A mixer channel takes 18 bytes: a 2-byte tag and four 4-byte values. Cutting 20 removes the
    // last channel and the end of the one before, so everything up to the mixer can be read first.
    WriteFixture(path, Bytes(good.begin(), good.end() - 20));
    boxes.Answer(plat::IDOK);

    EXPECT_EQ(LoadEngineConfiguration(engine, path), ConfigurationLoad::refused);
    ExpectOneRefusal(boxes, "cut in the master mixer");
    EXPECT_EQ(EngineSettings(), before);
    EXPECT_EQ(engine.GetMidiChannel(), 9);
    // The record asks for 25 fps, so the clock must also be back at the format set above.
    EXPECT_EQ(GetTimeCodeFormat(), TIMECODE_30_NONDROP);
}

TEST_F(EngineConfigurationTest, MissingEmptyOrUnreadableFileIsSkippedSilently) {
    const Bytes defaults = EngineSettings();
    EXPECT_EQ(LoadEngineConfiguration(engine, path), ConfigurationLoad::absent);

    WriteFixture(path, Bytes{});
    EXPECT_EQ(LoadEngineConfiguration(engine, path), ConfigurationLoad::absent);
    // The empty file is not filled with defaults or removed.
    EXPECT_EQ(ReadBack(path), Bytes{});

    const std::string folder = harness.TempPath("folder");
    ASSERT_TRUE(plat::MakeFolders(folder));
    // A folder in the file's place exists but cannot be read as a file; it counts as absent, not
    // as refused.
    EXPECT_EQ(LoadEngineConfiguration(engine, folder), ConfigurationLoad::absent);

    EXPECT_EQ(EngineSettings(), defaults);
    EXPECT_TRUE(boxes.AskedBoxes().empty());
}

// Lowers the largest file this process may write, as a full disk would
// stop a write half way; a write past it fails instead of raising the signal.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        // The signal is ignored before the limit is lowered, because its default action would end
        // the test process. With it ignored, a write past the limit returns an error.
        previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &previous_);
        rlimit lowered = previous_;
        // Lowers only the soft limit. The hard limit stays as it was, so the process may raise the
        // soft one again afterwards.
        lowered.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &lowered);
    }
    ~FileSizeLimit() {
        // Restores the limit before the handler, the reverse of the constructor, so the default
        // action is never in force while the limit is low.
        setrlimit(RLIMIT_FSIZE, &previous_);
        std::signal(SIGXFSZ, previousHandler_);
    }
    // A copy would restore the limit and the handler a second time, perhaps while the original
    // still needs them lowered.
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit previous_{};
    void (*previousHandler_)(int) = SIG_DFL;
};

TEST_F(EngineConfigurationTest, FailedWriteKeepsTheOldFileAndTellsTheOperatorWhy) {
    // The old file has a 5.03 header and a save writes 5.20, so the final comparison can tell the
    // old file from a new one even though the record is the same.
    const Bytes old = ConfigFile("KIV Configuration v5.03");
    WriteFixture(path, old);
    ConfigureLikeTheRecord();
    const std::string missing = harness.TempPath("missing/KIVConfig.dat");
    struct Case {
        const char* what;
        std::string path;
        // At 100 bytes the write stops among the show-control ids, well after it has begun.
        rlim_t sizeLimit;  // 0: none
    };
    const Case cases[] = {
        {"a disk that fills up half way", path, 100},
        {"a folder that is not there", missing, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        kivtest::ScriptedMessageBoxes told;
        told.Answer(plat::IDOK);
        {
            // The limit applies to every file the process writes, including redirected test
            // output, so it is lifted at the end of this block before anything is reported.
            std::optional<FileSizeLimit> limit;
            if (c.sizeLimit != 0) limit.emplace(c.sizeLimit);
            EXPECT_FALSE(SaveEngineConfiguration(engine, c.path));
        }
        ASSERT_EQ(told.AskedBoxes().size(), 1u);
        const std::string& text = told.AskedBoxes()[0].text;
        EXPECT_NE(text.find("Could not save the configuration file " + c.path + ": "),
                  std::string::npos)
            << text;
        EXPECT_NE(text.find("were not kept"), std::string::npos) << text;
    }
    // Checked after both cases: the broken write touched neither the old file nor left a temporary
    // one beside it.
    EXPECT_EQ(ReadBack(path), old);
    EXPECT_TRUE(OtherFiles(harness.TempDir(), "KIVConfig.dat").empty());
    EXPECT_TRUE(boxes.AskedBoxes().empty());
}

TEST(EngineConfigurationPath, LivesInThePerUserConfigurationFolder) {
    kivtest::Harness harness;
    std::optional<std::string> previous;
    // Copied into a string, because the pointer from getenv may no longer be valid once setenv
    // changes the variable.
    if (const char* v = std::getenv("XDG_CONFIG_HOME")) previous = v;
    ::setenv("XDG_CONFIG_HOME", harness.TempDir().c_str(), 1);

    const std::string folder = harness.TempDir() + "/Lumbrik/KIV";
    EXPECT_EQ(EngineConfigurationPath(), folder + "/KIVConfig.dat");
    // Asking for the path also creates its folders: the test makes none itself, yet the folder
    // exists afterwards.
    EXPECT_TRUE(std::filesystem::is_directory(folder));

    // An unset variable is removed again and not set to empty, so later tests find the environment
    // as it was. The checks above do not end the test when they fail, so this still runs.
    if (previous)
        ::setenv("XDG_CONFIG_HOME", previous->c_str(), 1);
    else
        ::unsetenv("XDG_CONFIG_HOME");
}

}  // namespace
