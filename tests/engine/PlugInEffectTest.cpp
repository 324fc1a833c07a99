// The plug-in effect: every operation forwarded to its plug-in, its record
// with and without the plug-in, and a plug-in cue heard on a test device.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

#include "engine/core/EffectList.h"
#include "engine/core/EffectSheet.h"
#include "engine/core/PlugInEffect.h"
#include "platform/audio/TestDevice.h"
#include "platform/core/Archive.h"
#include "platform/core/Library.h"
#include "support/ByteFixture.h"
#include "tests/engine/PlugInFixture.h"

namespace {

using kivtest::Bytes;
using testing::ElementsAre;
using testing::IsEmpty;
using Record = kivtest::ByteFixture<>;

// Stands before a class name where the first object of that class is written. Later objects of the
// same class carry the short tag 0x8001 instead of the name.
constexpr uint16_t kNewClass = 0xFFFF;

// The effect record of a plug-in effect as new: id, the description, length,
// every mono channel off at level 0 in pair mode; then the plug-in's tail.
Bytes PlugInRecord(int id, const std::string& description, int length, const Bytes& tail) {
    Record r;
    r.I32(id).I32(0);  // id, custom description
    r.U16(0);          // no segments
    r.I32(1);          // play count
    r.Text("").Text(description).Text("").Text("").Text("").Text("").Text("");
    r.I32(0).I32(0).I32(0).I32(0).I32(0).I32(0);  // reserved, time code, stamp
    r.I32(0).I32(0).I32(0).I32(0).I32(0).I32(1).I32(ACTION_PLAY_EFFECT);  // no hot key
    r.I32(0).U8(0).U8(0).U8(0).I32(ACTION_PLAY_EFFECT);                   // no MIDI trigger
    r.I32(length);
    // The count of 9 covers this first channel, written with its class name, and the eight of the
    // loop below, written by tag. The count and the loop bound must change together.
    r.U16(9).U16(kNewClass).U16(1).Name("CChannel").I32(0).I32(0).I32(0).I32(0);
    for (int i = 1; i <= 8; ++i) r.U16(0x8001).I32(0).I32(0).I32(0).I32(0);
    r.I32(1);  // pair mode
    // The tail goes in as raw bytes with no count added, so a test can pass a wrong or missing
    // count on purpose.
    r.bytes.insert(r.bytes.end(), tail.begin(), tail.end());
    return r.bytes;
}

// Gives each test an engine with three sample plug-ins and an empty effect list. The samples
// differ in how they take levels: 245 handles them all in one command, 246 has them sent again
// channel by channel, and 247 is sent none. Tests choose one by its id, which is also the effect
// type.
class PlugInEffectTest : public kivtest::PlugInTest {
protected:
    PlugInEffectTest() {
        folder.Add("volume-245.plg");
        folder.Add("each-246.plg");
        folder.Add("quiet-247.plg");
        // The engine loads what the folder holds at this moment, so the samples must be added
        // first.
        Start();
        list = new CEffectList(&doc, CEffectList::LIST_EFFECTS);
        // Drops the registration lines, so a test's journal begins with its own commands.
        folder.TakeJournal();
    }
    // Runs before the members and the base fixture are destroyed, so the document window and the
    // engine still stand while the list goes down.
    ~PlugInEffectTest() override { list->DestroyWindow(); }

    // What the list's factory makes for a type.
    CPlugInEffect* Make(int type) {
        // The list takes ownership and the returned pointer merely borrows. Effects are appended,
        // so a test that calls this in a loop leaves the earlier ones in the list. The cast is
        // checked with EXPECT because ASSERT cannot be used in a function that returns a value.
        std::unique_ptr<CEffect> ownedEffect = list->CreateEffect(type);
        CEffect* effect = ownedEffect.get();
        auto* plugIn = dynamic_cast<CPlugInEffect*>(effect);
        EXPECT_NE(plugIn, nullptr);
        list->InsertEffect(list->GetCount(), std::move(ownedEffect));
        return plugIn;
    }
    Bytes Store(CEffect& effect) {
        Bytes bytes;
        plat::Archive ar(plat::Archive::store, bytes);
        effect.Serialize(ar, list);
        return bytes;
    }
    // Takes the bytes by value, so the caller's record can be compared again later. The check for
    // leftover bytes matters because records follow one another in a file: one byte too few read
    // here would shift everything after it.
    void Load(CEffect& effect, Bytes bytes) {
        plat::Archive ar(plat::Archive::load, bytes);
        effect.Serialize(ar, list);
        EXPECT_EQ(ar.BytesLeft(), 0u);
    }

    // Records the messages the list sends its document, such as the release notice checked in the
    // last test.
    kivtest::RecordingWindow doc;
    CEffectList* list = nullptr;
};

// ---------------------------------------------------------------------------
// Construction, copies and the factory

TEST_F(PlugInEffectTest, FactoryAttachesThePlugInOfTheType) {
    CPlugInEffect* e = Make(245);
    EXPECT_EQ(e->m_nType, 245);
    EXPECT_EQ(e->GetTypeName(), "Plug In");
    EXPECT_EQ(e->GetDescription(), "Sample volume-245");
    EXPECT_EQ(e->GetPlugIn(), Host().FindById(245).get());
    EXPECT_NE(e->GetInstance(), nullptr);
    EXPECT_EQ(e->GetLength(), 0);
    EXPECT_EQ(e->HasDuration(), 1);
    // Both mixers must start in pair mode with channels 1 to 16 unassigned at level 0. This is the
    // state PlugInRecord writes for a new effect.
    for (CChannelMixer* mixer : {&e->m_assignments, &e->m_liveLevels}) {
        EXPECT_EQ(mixer->GetPairMode(), 1);
        for (int m = 1; m <= 16; ++m) {
            EXPECT_EQ(mixer->GetAssignFlag(m), 0) << m;
            EXPECT_EQ(mixer->GetVolume(m), 0) << m;
        }
    }
    EXPECT_NE(e->GetPlugInPage(), nullptr);
    // Two lines and no more: the getters above answer from the effect or the host, and just the
    // request for the page reaches the plug-in.
    EXPECT_THAT(folder.TakeJournal(), ElementsAre("volume-245 CREATE", "volume-245 PROPERTY_PAGE"));
}

TEST_F(PlugInEffectTest, WithoutItsPlugInTheEffectKeepsItsTypeAndCannotPlay) {
    // No sample carries id 250, yet the factory still makes a plug-in effect, so a show keeps its
    // row when the plug-in is absent.
    CPlugInEffect* e = Make(250);
    EXPECT_EQ(e->m_nType, 250);
    EXPECT_EQ(e->GetDescription(), "Plug In Effect");
    EXPECT_EQ(e->GetPlugIn(), nullptr);
    EXPECT_EQ(e->HasDuration(), 0);
    EXPECT_EQ(e->GetPlugInPage(), nullptr);
    struct Case {
        const char* what;
        int (*op)(CPlugInEffect*);
    } cases[] = {
        {"cue", [](CPlugInEffect* x) { return x->Cue(); }},
        {"play", [](CPlugInEffect* x) { return x->Play(PLAY_MANUAL); }},
        {"check", [](CPlugInEffect* x) { return x->IntegrityCheck(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Cleared for each case, so the mark found afterwards was set by this operation and not by
        // the one before.
        e->m_bError = 0;
        EXPECT_EQ(c.op(e), 0);
        EXPECT_EQ(e->m_bError, 1);
        EXPECT_EQ(e->GetState(), STATE_IDLE);
    }
    EXPECT_EQ(e->Pause(), 0);
    EXPECT_EQ(e->Stop(), 0);
    EXPECT_EQ(e->Seek(SEEK_BEGIN, 0), 0);
}

TEST_F(PlugInEffectTest, CopyClonesTheInstanceAndBothMixersAndTheCopyDestroysItsOwn) {
    CPlugInEffect* e = Make(245);
    // Each mixer gets a different channel and level, so a copy that mixed up the two, or took one
    // of them twice, would fail below.
    e->m_assignments.SetAssignFlag(3, 1);
    e->m_assignments.SetVolume(3, 7000);
    e->m_liveLevels.SetAssignFlag(16, 1);
    e->m_liveLevels.SetVolume(16, 1234);
    folder.TakeJournal();

    // This overload copies an existing effect. The copy is not put in the list, so the pointer
    // here is its sole owner and the reset below destroys it.
    std::unique_ptr<CEffect> copy(list->CreateEffect(e));
    auto* c = dynamic_cast<CPlugInEffect*>(copy.get());
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->m_nType, 245);
    EXPECT_EQ(c->GetPlugIn(), e->GetPlugIn());
    EXPECT_NE(c->GetInstance(), nullptr);
    EXPECT_NE(c->GetInstance(), e->GetInstance());
    EXPECT_EQ(c->m_assignments.GetPairMode(), 1);
    EXPECT_EQ(c->m_assignments.GetAssignFlag(3), 1);
    EXPECT_EQ(c->m_assignments.GetVolume(3), 7000);
    EXPECT_EQ(c->m_liveLevels.GetPairMode(), 1);
    EXPECT_EQ(c->m_liveLevels.GetAssignFlag(16), 1);
    EXPECT_EQ(c->m_liveLevels.GetVolume(16), 1234);
    copy.reset();
    // One CLONE and one DESTROY: the copy ends the instance it was given and leaves the original's
    // alone.
    EXPECT_THAT(folder.TakeJournal(), ElementsAre("volume-245 CLONE", "volume-245 DESTROY"));
}

// ---------------------------------------------------------------------------
// Record

TEST_F(PlugInEffectTest, RecordEndsWithWhatThePlugInWrites) {
    CPlugInEffect* e = Make(245);
    // The tail is a byte count of 8 followed by two 4-byte values. The second, 500, is the length
    // the plug-in will report; the effect's own length field is still 0 because nothing has cued
    // it.
    EXPECT_EQ(Store(*e), PlugInRecord(e->m_nId, "Sample volume-245", 0,
                                      Record().I32(8).I32(440).I32(500).bytes));

    // Loading hands the plug-in its own block.
    Load(*e, PlugInRecord(9, "Tone", 0, Record().I32(8).I32(880).I32(250).bytes));
    EXPECT_EQ(e->m_nId, 9);
    // Cueing asks the plug-in for its length, so the 250 just loaded into it replaces the 0 that
    // stood in the record.
    EXPECT_EQ(e->Cue(), 1);
    EXPECT_EQ(e->GetLength(), 250);
    EXPECT_THAT(folder.TakeJournal(),
                ElementsAre("volume-245 CREATE", "volume-245 SERIALIZE_EFFECT store 440 500",
                            "volume-245 SERIALIZE_EFFECT load 880 250",
                            "volume-245 PREPARE_TEXT Tone", "volume-245 PREPARE list effect"));
}

TEST_F(PlugInEffectTest, WithoutItsPlugInTheStoredDataSavesBackUnchanged) {
    // Saved where plug-in 251 was loaded, with data the host cannot read.
    const Bytes tail = Record().I32(5).U8(1).U8(2).U8(3).U8(4).U8(5).bytes;
    const Bytes saved = PlugInRecord(4, "Rain", 3000, tail);
    // The record has no field for the type, so 251 comes from the factory and has to survive the
    // load.
    CPlugInEffect* e = Make(251);
    Load(*e, saved);
    // The stored data leaves out the count of 5. Saving writes the count again in front, which is
    // why the bytes match the original record exactly.
    EXPECT_EQ(e->GetStoredData(), (Bytes{1, 2, 3, 4, 5}));
    EXPECT_EQ(e->m_nType, 251);
    EXPECT_EQ(Store(*e), saved);

    // A copy keeps the data too.
    std::unique_ptr<CEffect> copy(list->CreateEffect(e));
    auto* c = dynamic_cast<CPlugInEffect*>(copy.get());
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->m_nType, 251);
    EXPECT_EQ(c->GetStoredData(), (Bytes{1, 2, 3, 4, 5}));
}

// A plug-in that leaves out its byte count: the rows after it stay readable,
// and the row is marked (and the loss logged) rather than saved silently.
class UnframedPlugInEffectTest : public kivtest::PlugInTest {
protected:
    // Needs a fixture of its own because PlugInEffectTest has already built its engine by the time
    // a test body could add another file.
    UnframedPlugInEffectTest() {
        folder.Add("unframed-248.plg");
        Start();
        list = new CEffectList(&doc, CEffectList::LIST_EFFECTS);
    }
    ~UnframedPlugInEffectTest() override { list->DestroyWindow(); }

    kivtest::RecordingWindow doc;
    CEffectList* list = nullptr;
};

TEST_F(UnframedPlugInEffectTest, DataWithoutItsByteCountIsSavedEmptyAndReported) {
    std::unique_ptr<CEffect> ownedEffect = list->CreateEffect(248);
    CEffect* effect = ownedEffect.get();
    ASSERT_NE(dynamic_cast<CPlugInEffect*>(effect), nullptr);
    list->InsertEffect(0, std::move(ownedEffect));
    // The effect is unmarked before saving, so the mark found at the end must come from Serialize.
    EXPECT_EQ(effect->m_bError, 0);
    Bytes bytes;
    plat::Archive ar(plat::Archive::store, bytes);
    effect->Serialize(ar, list);
    // The tail shrinks to a count of 0 with nothing behind it, which a later load can step over.
    EXPECT_EQ(bytes, PlugInRecord(effect->m_nId, "Sample unframed-248", 0, Record().I32(0).bytes));
    EXPECT_EQ(effect->m_bError, 1);
}

TEST_F(PlugInEffectTest, StoredDataCountIsBoundedByTheRecord) {
    // Each tail breaks the count differently: far too large, 3 with two bytes left, below zero, or
    // not there at all. The exception expected is the archive's own, so an impossible count has to
    // be refused as bad data and not surface as a failed allocation.
    struct Case {
        const char* what;
        Bytes tail;
    } cases[] = {
        {"huge", Record().I32(0x7FFFFFF0).U8(1).U8(2).bytes},
        {"one beyond", Record().I32(3).U8(1).U8(2).bytes},
        {"negative", Record().I32(-1).bytes},
        {"missing", Record().bytes},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // With no plug-in for 251 the effect reads the tail itself, which is the path these counts
        // put to the test.
        CPlugInEffect* e = Make(251);
        Bytes bytes = PlugInRecord(4, "Rain", 0, c.tail);
        plat::Archive ar(plat::Archive::load, bytes);
        EXPECT_THROW(e->Serialize(ar, list), plat::ArchiveException);
        EXPECT_THAT(e->GetStoredData(), IsEmpty());
    }
}

// ---------------------------------------------------------------------------
// Play logic

TEST_F(PlugInEffectTest, CuePlayPauseStopAndReleaseGoThroughThePlugIn) {
    CPlugInEffect* e = Make(247);  // wants no levels
    e->m_strDescription = "Tone";
    e->m_strCueNumber = "3";
    folder.TakeJournal();

    // The plug-in gets its text before it is prepared. The text joins the cue number and the
    // description, as in "Q   3 Tone"; without a number it is the description alone.
    EXPECT_EQ(e->Cue(), 1);
    EXPECT_EQ(e->GetState(), STATE_CUED);
    EXPECT_EQ(e->GetLength(), 500);
    EXPECT_EQ(e->Cue(), 1);  // cued already: only the text again
    EXPECT_EQ(e->Play(PLAY_MANUAL), 1);
    EXPECT_EQ(e->GetState(), STATE_PLAYING);
    EXPECT_EQ(e->Pause(), 1);
    EXPECT_EQ(e->GetState(), STATE_PAUSED);
    EXPECT_EQ(e->Pause(), 0);  // only while playing
    // Resuming sends a plain PLAY, the same command as the first start.
    EXPECT_EQ(e->Play(PLAY_MANUAL), 1);
    EXPECT_EQ(e->Stop(), 1);
    EXPECT_EQ(e->GetState(), STATE_STOPPED);
    EXPECT_EQ(e->Play(PLAY_MANUAL), 0);  // stopped: nothing
    EXPECT_EQ(e->Release(RELEASE_STOPPED), 1);
    EXPECT_EQ(e->GetState(), STATE_IDLE);
    EXPECT_EQ(e->IntegrityCheck(), 1);
    EXPECT_EQ(e->m_bError, 0);
    // The second Pause and the Play after Stop leave no line here: they are refused before the
    // plug-in is called, and they do not mark the effect as faulty.
    EXPECT_THAT(
        folder.TakeJournal(),
        ElementsAre("quiet-247 PREPARE_TEXT Q   3 Tone", "quiet-247 PREPARE list effect",
                    "quiet-247 PREPARE_TEXT Q   3 Tone", "quiet-247 PLAY", "quiet-247 PAUSE",
                    "quiet-247 PLAY", "quiet-247 STOP", "quiet-247 CLOSE 0", "quiet-247 VALIDATE"));
}

TEST_F(PlugInEffectTest, PlayWhilePlayingRestartsFromTheTopAndFails) {
    CPlugInEffect* e = Make(247);
    e->Cue();
    e->Play(PLAY_MANUAL);
    // Moves the position away from 0, so the check below can tell a restart from an effect that
    // merely kept running.
    harness.Advance(200);
    folder.TakeJournal();

    // The restart goes through a whole scrub to 0 and then PLAY. The call still answers 0 and sets
    // the error mark, although the effect ends up playing.
    EXPECT_EQ(e->Play(PLAY_MANUAL), 0);
    EXPECT_EQ(e->m_bError, 1);
    EXPECT_EQ(e->GetState(), STATE_PLAYING);
    EXPECT_EQ(e->GetPosition(), 0);
    EXPECT_THAT(folder.TakeJournal(), ElementsAre("quiet-247 SEEK 3 0", "quiet-247 SEEK 2 0",
                                                  "quiet-247 SEEK 4 0", "quiet-247 PLAY"));
}

TEST_F(PlugInEffectTest, ScrubMovesAsAWaitDoesWithoutMarkingTheEffectInvalid) {
    struct Case {
        // Position is what the effect should report after the move. The sample is 500 long: from
        // 100, 120 more gives 220, 400 back would be -300 and becomes 0, and 50 percent gives 250.
        int mode, value, position;
    } cases[] = {
        {SEEK_RELATIVE, 120, 220},                              // from 100
        {SEEK_RELATIVE, -400, 0},                               // clamped at the start
        {SEEK_PERCENT, 50, 250},   {SEEK_ABSOLUTE, 9999, 500},  // clamped at the length
        {SEEK_ABSOLUTE, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.mode << " " << c.value);
        CPlugInEffect* e = Make(247);
        e->Cue();
        e->Play(PLAY_MANUAL);
        harness.Advance(100);
        // SEEK_BEGIN opens the scrub, and the effect stays in STATE_SEEKING until SEEK_END_SCRUB.
        // Its journal line is dropped below so that just the move and the end are compared.
        EXPECT_EQ(e->Seek(SEEK_BEGIN, 0), 1);
        EXPECT_EQ(e->GetState(), STATE_SEEKING);
        folder.TakeJournal();

        EXPECT_EQ(e->Seek(c.mode, c.value), 1);
        EXPECT_EQ(e->m_bError, 0);
        EXPECT_EQ(e->GetPosition(), c.position);
        EXPECT_EQ(e->Seek(SEEK_END_SCRUB, 0), 1);
        EXPECT_EQ(e->m_bError, 0);
        EXPECT_EQ(e->GetState(), STATE_PLAYING);
        // The plug-in hears the position reached, not the value asked for: a relative move of 120
        // arrives as 220, and 9999 arrives as 500.
        const std::string at = std::to_string(c.position);
        EXPECT_THAT(folder.TakeJournal(),
                    ElementsAre("quiet-247 SEEK " + std::to_string(c.mode) + " " + at,
                                "quiet-247 SEEK 4 " + at, "quiet-247 PLAY"));
        // The effect stays in the list, so it is released here to keep it from playing on into the
        // next case.
        e->Release(RELEASE_QUIET);
    }
}

TEST_F(PlugInEffectTest, ScrubOfAPausedOrCuedEffectReturnsToThatState) {
    for (int state : {STATE_PAUSED, STATE_CUED}) {
        CPlugInEffect* e = Make(247);
        e->Cue();
        if (state == STATE_PAUSED) {
            e->Play(PLAY_MANUAL);
            e->Pause();
        }
        // A scrub can start without the effect playing. Ending it must restore the state it began
        // in, not start playback.
        e->Seek(SEEK_BEGIN, 0);
        e->Seek(SEEK_ABSOLUTE, 300);
        EXPECT_EQ(e->Seek(SEEK_END_SCRUB, 0), 1);
        EXPECT_EQ(e->GetState(), state);
        EXPECT_EQ(e->GetPosition(), 300);
        e->Release(RELEASE_QUIET);
    }
}

TEST_F(PlugInEffectTest, LevelsReachOnlyPlugInsThatHandleThem) {
    struct Case {
        int type;
        std::vector<std::string> heard;
    } cases[] = {
        {245, {"volume-245 ALL_LEVELS 1:9000 4:500 16:10000", "volume-245 PLAY"}},
        // Answers 0: one level command per assigned channel, in channel order.
        {246,
         {"each-246 ALL_LEVELS 1:9000 4:500 16:10000", "each-246 GROUP_LEVEL 1 9000",
          "each-246 GROUP_LEVEL 4 500", "each-246 GROUP_LEVEL 16 10000", "each-246 PLAY"}},
        {247, {"quiet-247 PLAY"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        CPlugInEffect* e = Make(c.type);
        // Channel 7 has a level but its flag is off, so it must be missing from what the plug-in
        // hears.
        for (auto [m, level] : {std::pair{1, 9000}, {4, 500}, {16, 10000}, {7, 3000}}) {
            e->m_assignments.SetAssignFlag(m, m == 7 ? 0 : 1);
            e->m_assignments.SetVolume(m, level);
        }
        e->Cue();
        folder.TakeJournal();
        // Levels go out ahead of PLAY, so the sound starts at the right volume.
        e->Play(PLAY_MANUAL);
        EXPECT_EQ(folder.TakeJournal(), c.heard);
        e->Release(RELEASE_QUIET);
    }
}

TEST_F(PlugInEffectTest, GotoCuesLocatesAndPausesUnlessAskedToRun) {
    for (int keepRunning : {0, 1}) {
        SCOPED_TRACE(keepRunning);
        CPlugInEffect* e = Make(247);
        folder.TakeJournal();
        // The effect was never cued, so Goto has to prepare it first, then scrub from 0 to 300.
        // The clock does not move in this test, which is why the position is exactly 300 even when
        // it keeps running.
        e->Goto(300, keepRunning);
        EXPECT_EQ(e->GetState(), keepRunning ? STATE_PLAYING : STATE_PAUSED);
        EXPECT_EQ(e->GetPosition(), 300);
        std::vector<std::string> heard = {"quiet-247 PREPARE_TEXT Sample quiet-247",
                                          "quiet-247 PREPARE list effect",
                                          "quiet-247 SEEK 3 0",
                                          "quiet-247 SEEK 2 300",
                                          "quiet-247 SEEK 4 300",
                                          "quiet-247 PLAY"};
        // Even the paused outcome starts the plug-in and then pauses it, so PAUSE follows PLAY.
        if (!keepRunning) heard.push_back("quiet-247 PAUSE");
        EXPECT_EQ(folder.TakeJournal(), heard);
        e->Release(RELEASE_QUIET);
    }
}

TEST_F(PlugInEffectTest, PropertiesEditACloneAndCueTheEffectAgain) {
    // The lambda below captures nothing, so it hands back what it saw through statics.
    static CEffect* edited = nullptr;
    static bool copyIsPlugIn = false;
    // Stands in for the dialog and answers 1, as if the edit were accepted. The previous opener is
    // put back after the call so that later tests do not get this one.
    EffectSheetOpener previous =
        SetEffectSheetOpener([](plat::Window*, CEffect* effect, CEffect* workingCopy) {
            edited = effect;
            copyIsPlugIn = dynamic_cast<CPlugInEffect*>(workingCopy) != nullptr;
            return 1;
        });
    CPlugInEffect* e = Make(247);
    e->Cue();
    folder.TakeJournal();

    EXPECT_EQ(e->Properties(nullptr), 1);
    SetEffectSheetOpener(previous);
    EXPECT_EQ(edited, e);
    EXPECT_TRUE(copyIsPlugIn);
    EXPECT_EQ(e->GetState(), STATE_CUED);
    // The running instance is closed before the clone is made, and the effect is prepared again
    // before one of the two instances is destroyed.
    EXPECT_THAT(folder.TakeJournal(),
                ElementsAre("quiet-247 CLOSE 0", "quiet-247 CLONE",
                            "quiet-247 PREPARE_TEXT Sample quiet-247",
                            "quiet-247 PREPARE list effect", "quiet-247 DESTROY"));
}

TEST_F(PlugInEffectTest, LevelsFromTheTimerThreadWaitForACallOfTheUserInterface) {
    CPlugInEffect* e = Make(245);
    e->m_assignments.SetAssignFlag(2, 1);
    e->Cue();
    folder.TakeJournal();

    constexpr int kRounds = 100;
    // Holds the fade back until the main loop is about to start, so that the two sets of calls
    // really compete.
    std::atomic<bool> go{false};
    // A fade sets its target's levels on the effect timer thread.
    std::thread fade([&] {
        while (!go) std::this_thread::yield();
        for (int i = 0; i < kRounds; ++i) e->AdjustVolume(e->m_liveLevels);
    });
    go = true;
    for (int i = 0; i < kRounds; ++i) engine->ShowPlugIn("Sample volume-245", 5);
    fade.join();

    int levels = 0;
    // Read after the join, when nobody writes the journal any more. An OVERLAP line would mean
    // that two calls were inside the plug-in at once, and the count shows that waiting lost no
    // level command.
    for (const std::string& line : folder.TakeJournal()) {
        EXPECT_NE(line, "volume-245 OVERLAP");
        if (line.rfind("volume-245 ALL_LEVELS", 0) == 0) ++levels;
    }
    EXPECT_EQ(levels, kRounds);
    e->Release(RELEASE_QUIET);
}

// ---------------------------------------------------------------------------
// Heard on a device

TEST_F(PlugInEffectTest, PlugInCueIsHeardAndItsEndReleasesIt) {
    plat::audio::TestDevice device(plat::audio::WaveFormat::Pcm(8000, 2, 16));
    plat::Library sample;
    ASSERT_TRUE(sample.Load(Host().FindById(247)->GetPath()));  // loaded already: the same copy
    // Symbols taken from this handle act on the very copy the engine uses, so the device set here
    // is the one the effect plays on.
    auto useDevice = reinterpret_cast<void (*)(void*)>(sample.Symbol("SampleUseDevice"));
    auto finishAll = reinterpret_cast<void (*)()>(sample.Symbol("SampleFinishAll"));
    ASSERT_TRUE(useDevice && finishAll);
    useDevice(&device);

    CPlugInEffect* e = Make(247);
    ASSERT_EQ(e->Cue(), 1);
    device.RenderMs(50);
    ASSERT_EQ(e->Play(PLAY_MANUAL), 1);
    device.RenderMs(100);
    const auto& heard = device.Captured();
    // At 8000 frames a second, 50 ms is 400 frames and 100 ms is 800, with two samples to a frame.
    // The first 800 samples therefore come from before Play and must be silent.
    ASSERT_EQ(heard.size(), 2u * (400 + 800));
    for (size_t i = 0; i < 800; ++i) ASSERT_EQ(heard[i], 0) << "before the cue played, at " << i;
    int loudest = 0;
    for (size_t i = 800; i < heard.size(); ++i) loudest = std::max(loudest, std::abs(heard[i]));
    EXPECT_GT(loudest, 7000);  // the tone's amplitude is 8000

    finishAll();
    // The end of the sound reaches the effect through the message queue, so the state is checked
    // after pumping.
    harness.Pump();
    EXPECT_EQ(e->GetState(), STATE_IDLE);
    EXPECT_EQ(doc.Params(WM_EFFECT_RELEASED, e), (std::vector<plat::WPARAM>{RELEASE_FINISHED}));
    // The library stays loaded in the engine after this test body ends, so it must let go of the
    // local device first.
    useDevice(nullptr);
}

}  // namespace
