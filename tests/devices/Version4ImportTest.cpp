// Reading version-4 cue files (with their companion file) and sound effects
// files into effect lists. Every file here is written byte by byte from the
// old record layouts.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/EffectEngine.h"
#include "engine/core/EffectList.h"
#include "engine/core/EffectTypes.h"
#include "engine/core/FadeEffect.h"
#include "engine/core/StopEffect.h"
#include "engine/devices/DiscEffect.h"
#include "engine/devices/Version4Import.h"
#include "platform/core/Files.h"
#include "support/ByteFixture.h"
#include "support/EngineAtRest.h"
#include "support/Harness.h"
#include "support/RecordingWindow.h"

namespace {

using kivtest::Bytes;

// The fields of one old cue record; what a test leaves alone is zero or empty.
struct OldCue {
    // The number that decides which effect the importer makes; 1 becomes a wave, so a record left
    // at its defaults is imported and not skipped.
    int kind = 1;
    std::string cueNumber, path, description, notes, act, scene, page;
    int reserved = 0;
    double seconds = 0;
    // Read for CD records (kind 3): track 0 stands for the whole disc, while any other track is
    // played from the minutes, seconds and frames given here.
    int track = 0, minutes = 0, secs = 0, frames = 0;
    std::string drive;
    int timeCode = 0, hours = 0, stampMinutes = 0, stampSeconds = 0, stampFrames = 0;
};

// Sound records have no cue number, notes, act, scene, page or time stamp, and their length is a
// whole number where a cue has a double in seconds.
struct OldSound {
    int kind = 1;
    std::string path, description;
    int track = 0, minutes = 0, seconds = 0, frames = 0;
    uint32_t length = 0;
    std::string drive;
};

// Sets the two fields nearly every test needs. The rest stays zero or empty, so a test states only
// what it is about.
OldCue Cue(int kind, const std::string& description = "") {
    OldCue c;
    c.kind = kind;
    c.description = description;
    return c;
}

OldSound Sound(int kind, const std::string& description = "") {
    OldSound s;
    s.kind = kind;
    s.description = description;
    return s;
}

// Deriving from the fixture with its own type makes the inherited U8, U16 and Text return V4&, so
// they chain with the record writers below, as in V4().Start(1).Cue(c).bytes.
struct V4 : kivtest::ByteFixture<V4> {
    // A fixed field: the characters, then zero bytes up to its size.
    V4& Fixed(const std::string& s, size_t size) {
        // A longer text is cut to the field and then gets no padding, since the loop starts past
        // its end. "ACTON" in 5 bytes has no zero byte at all, while "II" is followed by three.
        Raw(s.substr(0, size));
        for (size_t i = s.size(); i < size; ++i) U8(0);
        return *this;
    }
    V4& Double(double v) {
        uint8_t b[8];
        std::memcpy(b, &v, 8);  // the machines built for are little-endian
        for (uint8_t x : b) U8(x);
        return *this;
    }
    // Behind the header: one byte, then the record count.
    V4& Start(uint16_t count) { return U8(0x55).U16(count); }
    // Writes one whole record: four texts of varying length, three fields of 5 bytes, then the
    // block of fixed size. The order is the file format itself; nothing in the record marks where
    // a field begins, so one field too many or too few shifts everything behind it.
    V4& Cue(const OldCue& c) {
        Text(c.cueNumber).Text(c.path).Text(c.description).Text(c.notes);
        Fixed(c.act, 5).Fixed(c.scene, 5).Fixed(c.page, 5);
        // The 74-byte cue block.
        U16(uint16_t(c.kind))
            .U16(0xAAAA)
            .U16(uint16_t(c.reserved))
            .Double(c.seconds)
            .U32(0xBBBBBBBB);
        // The numbers are narrowed to 16 bits on their way out, so a test must keep its values
        // within that range to get them back unchanged.
        U16(uint16_t(c.track))
            .U16(uint16_t(c.minutes))
            .U16(uint16_t(c.secs))
            .U16(uint16_t(c.frames));
        Fixed("", 6).Fixed(c.drive, 32);
        // These five words complete the block: 18 bytes up to the filler, 8 for the track and its
        // start, 6 + 32 for the gap and the drive, and 10 here make 74.
        U16(uint16_t(c.timeCode)).U16(uint16_t(c.hours)).U16(uint16_t(c.stampMinutes));
        return U16(uint16_t(c.stampSeconds)).U16(uint16_t(c.stampFrames));
    }
    // Unlike a cue, a sound begins with its kind, and its drive is a text of varying length at the
    // end instead of a fixed field of 32 bytes.
    V4& Sound(const OldSound& s) {
        U16(uint16_t(s.kind)).Text(s.path).Text(s.description);
        U16(uint16_t(s.track)).U16(uint16_t(s.minutes)).U16(uint16_t(s.seconds));
        U16(uint16_t(s.frames)).U32(s.length).U16(0xCCCC);
        return Text(s.drive);
    }
};

// The companion file: a count, then key and value words.
Bytes Spc(const std::vector<std::pair<uint16_t, uint16_t>>& entries) {
    // The count comes from the entries, so it agrees with them: one entry {1, 2} gives the words
    // 1, 1, 2. A file whose count promises too much has to be written by hand.
    V4 b;
    b.U16(uint16_t(entries.size()));
    for (auto [key, value] : entries) b.U16(key).U16(value);
    return b.bytes;
}

// Each import helper builds a fresh list, runs the importer on it and hands the list back for
// checking. The tests don't delete these lists; they are made with the window `owner`, which the
// fixture destroys at the end.
class Version4Import : public ::testing::Test {
protected:
    // The body of a destructor runs before the members go, so the window is destroyed while the
    // engine and the harness still exist.
    ~Version4Import() override { owner.DestroyWindow(); }

    CEffectList* NewList(int kind) {
        auto* list = new CEffectList(&owner, kind);
        // Emptied before the import, so that nothing a new list may start with is counted among
        // the imported rows.
        list->RemoveAll();
        return list;
    }
    // Imports `body` as the file at `name` in the scratch folder (so that its
    // companion file is found beside it).
    CEffectList* ImportCues(const Bytes& body, bool* complete = nullptr,
                            const std::string& name = "show.kiv") {
        std::string path = harness.TempPath(name);
        // An ASSERT cannot stand here: it returns without a value, and this function has to return
        // a list.
        EXPECT_TRUE(plat::WriteFileAtomic(path, body.data(), body.size()));
        auto ar = plat::Archive::OpenFile(plat::Archive::load, path);
        CEffectList* list = NewList(CEffectList::LIST_CUES);
        bool ok = SerializeCuesVersion4(*list, *ar);
        if (complete) *complete = ok;
        return list;
    }
    // Read straight from memory, as no companion file is needed: stops and fades, the kinds that
    // look up a target, are skipped in sound files.
    CEffectList* ImportSounds(Bytes body, bool* complete = nullptr) {
        plat::Archive ar(plat::Archive::load, body);
        CEffectList* list = NewList(CEffectList::LIST_EFFECTS);
        bool ok = SerializeSoundsVersion4(*list, ar);
        if (complete) *complete = ok;
        return list;
    }
    void PutSpc(const Bytes& bytes, const std::string& name = "show.SPC") {
        // A failed ASSERT leaves only this helper, not the test that called it; the test is marked
        // as failed but runs on.
        ASSERT_TRUE(plat::WriteFileAtomic(harness.TempPath(name), bytes.data(), bytes.size()));
    }
    static std::vector<int> Types(const CEffectList& list) {
        std::vector<int> types;
        for (int i = 0; i < list.GetCount(); ++i) types.push_back(list.GetType(i));
        return types;
    }

    // Members are built in this order and destroyed in reverse, so the harness is there before the
    // engine and outlives it. Keep the order when adding a member.
    kivtest::Harness harness;
    kivtest::EngineAtRest atRest;
    CEffectEngine engine;
    kivtest::RecordingWindow owner;
};

// ---------------------------------------------------------------------------
// Kinds

TEST_F(Version4Import, EmptyFilesGiveTheEndRowOrNothing) {
    // Three bytes make the whole file: the header byte and a count of zero. The cue import still
    // adds the end row, the sound import adds nothing.
    EXPECT_EQ(Types(*ImportCues(V4().Start(0).bytes)), std::vector<int>{EFFECT_END});
    EXPECT_TRUE(Types(*ImportSounds(V4().Start(0).bytes)).empty());
}

TEST_F(Version4Import, EveryKindBecomesItsEffectTypeAndOthersAreSkipped) {
    struct Case {
        int kind;
        int cueType;    // 0: skipped
        int soundType;  // 0: skipped
    } cases[] = {
        {0, 0, 0},
        {1, EFFECT_WAVE, EFFECT_WAVE},
        {2, EFFECT_MIDI_SEQUENCE, EFFECT_MIDI_SEQUENCE},
        {3, EFFECT_CD, EFFECT_CD},
        {4, EFFECT_MIDI_COMMAND, EFFECT_MIDI_COMMAND},
        {5, EFFECT_WAIT, 0},
        {6, EFFECT_STOP, 0},
        {7, EFFECT_AUTOFOLLOW, 0},
        {8, EFFECT_FADE, 0},
        {9, 0, 0},
        {10, EFFECT_MCI, EFFECT_MCI},
        {11, 0, 0},
        {99, 0, 0},
        {100, EFFECT_RESTART, 0},
        {101, 0, 0},
    };
    // Both files get the same 15 records. Ten kinds survive as cues, which with the end row makes
    // 11 rows; only kinds 1, 2, 3, 4 and 10 survive as sounds.
    V4 cues, sounds;
    cues.Start(uint16_t(std::size(cases)));
    sounds.Start(uint16_t(std::size(cases)));
    std::vector<int> cueTypes, soundTypes;
    for (const Case& c : cases) {
        // The kind is written into the description, so a row can be traced to the record it came
        // from even after others were skipped.
        cues.Cue(Cue(c.kind, "k" + std::to_string(c.kind)));
        sounds.Sound(Sound(c.kind, "k" + std::to_string(c.kind)));
        if (c.cueType) cueTypes.push_back(c.cueType);
        if (c.soundType) soundTypes.push_back(c.soundType);
    }
    cueTypes.push_back(EFFECT_END);
    bool complete = false;
    CEffectList* cueList = ImportCues(cues.bytes, &complete);
    EXPECT_TRUE(complete);
    EXPECT_EQ(Types(*cueList), cueTypes);
    CEffectList* soundList = ImportSounds(sounds.bytes, &complete);
    EXPECT_TRUE(complete);
    EXPECT_EQ(Types(*soundList), soundTypes);
    // The records behind skipped ones are read in step.
    EXPECT_EQ(cueList->GetEffect(0)->m_strDescription, "k1");
    // Kinds 11, 99, 100 and 101 follow in the file but are skipped as sounds, so the last row has
    // to be kind 10.
    EXPECT_EQ(soundList->GetEffect(soundList->GetCount() - 1)->m_strDescription, "k10");
}

// ---------------------------------------------------------------------------
// Fields

TEST_F(Version4Import, CueRecordsCarryTheirTextsLengthAndStamp) {
    // Tabs are dropped from the description alone; the cue number, the path and the notes below
    // keep theirs.
    OldCue wait = Cue(5, "\tThunder\tclap\t");
    wait.cueNumber = "1\t2";
    wait.path = "C:\\SOUNDS\\A\tB.WAV";
    wait.notes = "line\tone";
    wait.act = "ACTON";  // five letters, no zero byte
    wait.scene = "II";
    wait.page = "12";
    wait.reserved = 0x1234;
    wait.seconds = 2.75;
    wait.timeCode = 1;
    wait.hours = 1;
    wait.stampMinutes = 2;
    wait.stampSeconds = 3;
    wait.stampFrames = 4;
    CEffectList* list = ImportCues(V4().Start(1).Cue(wait).bytes);
    ASSERT_EQ(list->GetCount(), 2);
    CEffect* e = list->GetEffect(0);
    EXPECT_EQ(e->m_strCueNumber, "1\t2");
    EXPECT_EQ(e->m_strFilePath, "C:\\SOUNDS\\A\tB.WAV");
    EXPECT_EQ(e->m_strDescription, "Thunderclap");
    EXPECT_EQ(e->m_strNotes, "line\tone");
    EXPECT_EQ(e->m_strAct, "ACTON");
    EXPECT_EQ(e->m_strScene, "II");
    EXPECT_EQ(e->m_strPage, "12");
    EXPECT_EQ(e->m_nReserved, 0x1234);
    // The thousandths of the old length are kept.
    EXPECT_EQ(e->GetLength(), 2750);
    EXPECT_EQ(e->m_bTimeCode, 1);
    EXPECT_EQ(e->m_nStampHours, 1);
    EXPECT_EQ(e->m_nStampMinutes, 2);
    EXPECT_EQ(e->m_nStampSeconds, 3);
    EXPECT_EQ(e->m_nStampFrames, 4);
}

// Seconds become milliseconds rounded to the nearest: 0.0015 is 1.5 ms and gives 2. Negative
// lengths and NaN give 0, and a length too large for an int stops at INT_MAX.
TEST_F(Version4Import, OldLengthsInMilliseconds) {
    struct Case {
        double seconds;
        int ms;
    } cases[] = {{2.75, 2750}, {0.0015, 2},      {12.0, 12000},
                 {-3.0, 0},    {1e300, INT_MAX}, {std::nan(""), 0}};
    auto Seconds = [](double seconds) {
        OldCue wait = Cue(5);
        wait.seconds = seconds;
        return wait;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        CEffectList* list = ImportCues(V4().Start(1).Cue(Seconds(c.seconds)).bytes);
        EXPECT_EQ(list->GetEffect(0)->GetLength(), c.ms);
    }
}

// The whole-disc flag follows from the track number: the first cue leaves it at 0 and gets the
// flag, the other two name a track and keep their start position.
TEST_F(Version4Import, CdRecordsPlayTheWholeDiscOrATrackFromItsStart) {
    OldCue whole = Cue(3);
    whole.drive = "D:";
    OldCue part = Cue(3);
    part.track = 3;
    part.minutes = 1;
    part.secs = 2;
    part.frames = 70;
    part.drive = std::string(32, 'E');  // no zero byte: all 32
    OldSound sound = Sound(3);
    sound.track = 5;
    sound.minutes = 4;
    sound.seconds = 5;
    sound.frames = 6;
    sound.drive = "F:";
    CEffectList* cues = ImportCues(V4().Start(2).Cue(whole).Cue(part).bytes);
    CEffectList* sounds = ImportSounds(V4().Start(1).Sound(sound).bytes);
    struct Case {
        CEffect* effect;
        int wholeDisc, track, minutes, seconds, frames;
        std::string drive;
    } cases[] = {
        {cues->GetEffect(0), 1, 0, 0, 0, 0, "D:"},
        {cues->GetEffect(1), 0, 3, 1, 2, 70, std::string(32, 'E')},
        {sounds->GetEffect(0), 0, 5, 4, 5, 6, "F:"},
    };
    for (const Case& c : cases) {
        auto* disc = dynamic_cast<CDiscEffect*>(c.effect);
        // Stops the test if the import made another type of effect, before the pointer is used.
        ASSERT_NE(disc, nullptr);
        EXPECT_EQ(disc->m_bWholeDisc, c.wholeDisc);
        EXPECT_EQ(disc->m_nTrack, c.track);
        EXPECT_EQ(disc->m_nStartMinutes, c.minutes);
        EXPECT_EQ(disc->m_nStartSeconds, c.seconds);
        EXPECT_EQ(disc->m_nStartFrames, c.frames);
        EXPECT_EQ(disc->m_strDrive, c.drive);
    }
}

TEST_F(Version4Import, SoundRecordsCarryPathAndDescription) {
    OldSound rain = Sound(1, "Rain\t\tlight");
    rain.path = "rain.wav";
    rain.length = 2750;
    CEffectList* list = ImportSounds(V4().Start(1).Sound(rain).bytes);
    ASSERT_EQ(list->GetCount(), 1);
    EXPECT_EQ(list->GetEffect(0)->m_strFilePath, "rain.wav");
    EXPECT_EQ(list->GetEffect(0)->m_strDescription, "Rainlight");
}

// ---------------------------------------------------------------------------
// Stop and fade targets through the companion file

TEST_F(Version4Import, StopsAndFadesFindTheirTargetsThroughTheCompanionFile) {
    // Record numbers count every record, the skipped kind 9 too; list
    // positions close up behind it.
    V4 file;
    file.Start(7)
        .Cue(Cue(1, "rain"))                         // record 0, position 0
        .Cue(Cue(9))                                 // record 1, skipped
        .Cue(Cue(1, "wind"))                         // record 2, position 1
        .Cue(Cue(6, "stop"))                         // record 3, position 2
        .Cue(Cue(8, "fade"))                         // record 4, position 3
        .Cue(Cue(6, "lone"))                         // record 5, no entry
        .Cue(Cue(8, "far"));                         // record 6, beyond the list
    // Keys are record numbers, values are list positions. {3, 1} ties the stop in record 3 to
    // position 1, which is "wind"; read as a record number, 1 would be the skipped one. Position
    // 40 lies past the seven rows and gives no target, and the later {3, 0} is ignored.
    PutSpc(Spc({{3, 1}, {4, 0}, {6, 40}, {3, 0}}));  // the first entry of a key counts
    CEffectList* list = ImportCues(file.bytes);
    // Six of the seven records are kept, and the end row makes seven again.
    ASSERT_EQ(list->GetCount(), 7);
    auto* stop = dynamic_cast<CStopEffect*>(list->GetEffect(2));
    auto* fade = dynamic_cast<CFadeEffect*>(list->GetEffect(3));
    auto* lone = dynamic_cast<CStopEffect*>(list->GetEffect(4));
    auto* far = dynamic_cast<CFadeEffect*>(list->GetEffect(5));
    ASSERT_TRUE(stop && fade && lone && far);
    EXPECT_TRUE(stop->HasTarget(list->GetEffect(1)));
    EXPECT_FALSE(stop->HasTarget(list->GetEffect(0)));
    EXPECT_EQ(fade->GetTargetAsSet(), list->GetEffect(0));
    // Without an entry: no target at all, not the first cue.
    EXPECT_FALSE(lone->HasTarget(list->GetEffect(0)));
    EXPECT_EQ(lone->IntegrityCheck(), 0);
    EXPECT_EQ(far->GetTargetAsSet(), nullptr);
    EXPECT_EQ(far->IntegrityCheck(), 0);
}

// The stop sits at position 0, so a missing entry mistaken for the value 0 would make it its own
// target and would aim the fade at it. The separate file name keeps the import away from any
// show.SPC.
TEST_F(Version4Import, WithoutACompanionFileAStopThatComesFirstHasNoTarget) {
    CEffectList* list =
        ImportCues(V4().Start(2).Cue(Cue(6)).Cue(Cue(8)).bytes, nullptr, "alone.kiv");
    auto* stop = dynamic_cast<CStopEffect*>(list->GetEffect(0));
    auto* fade = dynamic_cast<CFadeEffect*>(list->GetEffect(1));
    ASSERT_TRUE(stop && fade);
    EXPECT_FALSE(stop->HasTarget(stop));
    EXPECT_EQ(stop->IntegrityCheck(), 0);
    EXPECT_EQ(fade->GetTargetAsSet(), nullptr);
}

TEST_F(Version4Import, AStopNamingItselfGetsNoTarget) {
    // Record 1 is the stop, and as nothing is skipped before it, position 1 is the stop too.
    PutSpc(Spc({{1, 1}}));
    CEffectList* list = ImportCues(V4().Start(2).Cue(Cue(1)).Cue(Cue(6)).bytes);
    auto* stop = dynamic_cast<CStopEffect*>(list->GetEffect(1));
    ASSERT_NE(stop, nullptr);
    EXPECT_FALSE(stop->HasTarget(stop));
    EXPECT_EQ(stop->IntegrityCheck(), 0);
}

// Only the last extension is replaced, so act1.tar.kiv keeps its .tar. A dot in a folder name does
// not count: in /shows/act.one/cues the file has no extension and .SPC is appended. Only the text
// matters here; none of these files is created.
TEST_F(Version4Import, TheCompanionFileIsTheCueFilesNameWithItsExtension) {
    struct Case {
        std::string cueFile, companion;
    } cases[] = {
        {"/shows/act1.kiv", "/shows/act1.SPC"},
        {"/shows/act.one/cues", "/shows/act.one/cues.SPC"},
        {"C:\\SHOWS\\ACT1.KIV", "C:\\SHOWS\\ACT1.SPC"},
        {"act1.tar.kiv", "act1.tar.SPC"},
    };
    for (const Case& c : cases) {
        CKIVSpecialList specials;
        specials.SetFileName(c.cueFile);
        EXPECT_EQ(specials.GetFileName(), c.companion);
    }
}

TEST_F(Version4Import, CompanionFilesInLowerCaseOrCutShortStillServe) {
    struct Case {
        const char* name;
        Bytes bytes;
        int count;
    } cases[] = {
        {"show.spc", Spc({{1, 2}}), 1},
        {"show.SPC", Bytes{}, 0},
        {"show.SPC", Bytes{3, 0, 1, 0, 2, 0, 4, 0}, 1},  // three announced, one there
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one scratch folder, so a file left by the case before could be loaded in
        // place of this one's. The result of the removal is ignored because the file may not
        // exist.
        std::remove(harness.TempPath("show.spc").c_str());
        std::remove(harness.TempPath("show.SPC").c_str());
        PutSpc(c.bytes, c.name);
        CKIVSpecialList specials;
        specials.SetFileName(harness.TempPath("show.kiv"));
        // Loading succeeds even for an empty file or one that ends early. In the third case the
        // pair 1, 2 is whole, but key 4 has no value behind it and is dropped, leaving one entry.
        EXPECT_EQ(specials.Load(), 1);
        EXPECT_EQ(specials.GetCount(), c.count);
        int value = -1;
        EXPECT_EQ(specials.Lookup(1, value), c.count > 0);
        if (c.count > 0) {
            EXPECT_EQ(value, 2);
        }
    }
}

// ---------------------------------------------------------------------------
// Files cut short

TEST_F(Version4Import, AFileCutShortKeepsWhatWasRead) {
    // Three records are announced and two written. The 10 bytes cut off are exactly the five time
    // stamp words, so the second record is complete up to there and is still not kept.
    Bytes cues = V4().Start(3).Cue(Cue(1, "one")).Cue(Cue(1)).bytes;
    cues.resize(cues.size() - 10);  // the second record loses its end
    // Starts as true, so that the false expected below can only come from the import.
    bool complete = true;
    CEffectList* cueList = ImportCues(cues, &complete);
    EXPECT_FALSE(complete);
    EXPECT_EQ(Types(*cueList), (std::vector<int>{EFFECT_WAVE, EFFECT_END}));

    // The second sound consists of its kind alone; it is dropped, and the first one stays.
    Bytes sounds = V4().Start(2).Sound(Sound(1, "one")).U16(1).bytes;
    CEffectList* soundList = ImportSounds(sounds, &complete);
    EXPECT_FALSE(complete);
    EXPECT_EQ(Types(*soundList), std::vector<int>{EFFECT_WAVE});

    // Not even the count: only the end row.
    cueList = ImportCues(Bytes{0x55}, &complete);
    EXPECT_FALSE(complete);
    EXPECT_EQ(Types(*cueList), std::vector<int>{EFFECT_END});
}

}  // namespace
