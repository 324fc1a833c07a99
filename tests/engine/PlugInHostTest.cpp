// The plug-in host: loading from the program folder, the commands that reach
// every plug-in, the MIDI tap and the plug-ins' block of the workspace file.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "engine/core/EffectEngine.h"
#include "engine/core/EffectTypes.h"
#include "engine/core/PlugInHost.h"
#include "engine/plugin/KivPlugIn.h"
#include "platform/core/Archive.h"
#include "support/ByteFixture.h"
#include "tests/engine/PlugInFixture.h"

namespace {

using kivtest::Bytes;
using kivtest::PlugInTest;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using Record = kivtest::ByteFixture<>;

// ---------------------------------------------------------------------------
// Loading and unloading

TEST_F(PlugInTest, LoadsPlgThenOemOfTheProgramFolderInNameOrderAnyCase) {
    // Added out of name order and in mixed case, so the expected order 242, 241, 243 cannot come
    // from the order of creation. The last two have other final extensions and must be passed
    // over; ".plg" in the middle of a name does not count.
    folder.Add("b-241.PLG");
    folder.Add("a-242.plg");
    folder.Add("c-243.Oem");
    folder.Add("d-244.so");
    folder.Add("e-249.plg.txt");
    Start();

    EXPECT_THAT(Ids(), ElementsAre(242, 241, 243));
    // The sample names itself after its file without the extension; later tests look plug-ins up
    // by such names.
    EXPECT_EQ(Host().GetPlugIns()[0]->GetName(), "Sample a-242");
    EXPECT_THAT(Host().GetNotices(), IsEmpty());
    // Registration says 1, 1 and hands over the engine.
    EXPECT_THAT(folder.TakeJournal(),
                ElementsAre("a-242 REGISTER 1 1 engine", "b-241 REGISTER 1 1 engine",
                            "c-243 REGISTER 1 1 engine"));
}

TEST_F(PlugInTest, NeverLoadsFromTheWorkingFolder) {
    // The working folder holds a plug-in; the program folder holds none.
    const std::string working = harness.TempPath("working");
    std::filesystem::create_directories(working);
    // Copied by hand because folder.Add would put it in the program folder.
    std::filesystem::copy_file(KIV_SAMPLE_PLUGIN, working + "/a-245.plg");
    const auto before = std::filesystem::current_path();
    // The working folder belongs to the whole process, so it is changed just around the start and
    // put back before anything is checked.
    std::filesystem::current_path(working);
    Start();
    std::filesystem::current_path(before);
    EXPECT_THAT(Ids(), IsEmpty());
}

TEST_F(PlugInTest, LeavesOutWhatCannotServeWithANoticeNamingIt) {
    // Pairs each bad file with words its notice must contain, so a file turned away for the wrong
    // reason fails too.
    struct Case {
        const char* file;
        const char* why;
    } cases[] = {
        {"broken.plg", "not loaded"},       // not a library at all
        {"plain.plg", "has no Entry"},      // a library without the entry
        {"refuse-250.plg", "refused"},      // answers 0 to registration
        {"oldiface-251.plg", "version 0"},  // built for another interface
    };
    folder.AddText("broken.plg", "not a library");
    folder.Add("plain.plg", KIV_SAMPLE_LIBRARY);
    folder.Add("refuse-250.plg");
    folder.Add("oldiface-251.plg");
    // A good plug-in among the bad ones shows that a failure does not stop the loading of the
    // rest.
    folder.Add("good-252.plg");
    Start();

    EXPECT_THAT(Ids(), ElementsAre(252));
    const auto& notices = Host().GetNotices();
    // Four notices for four files, together with the search below, mean one notice for each file
    // and none for the good plug-in.
    ASSERT_EQ(notices.size(), std::size(cases));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // Searched by file name because the table is not in the order in which the files load.
        bool found = false;
        for (const std::string& n : notices)
            if (n.find(c.file) != std::string::npos) {
                found = true;
                EXPECT_THAT(n, HasSubstr(c.why));
            }
        EXPECT_TRUE(found);
    }
}

TEST_F(PlugInTest, SameIdTwiceLoadsBothPlgButAnOemRepeatGoesAtOnce) {
    // Both .plg files with id 245 stay. The .oem with the same id is registered and then unloaded
    // before the next file is loaded, while the .oem with the new id 246 stays.
    folder.Add("a-245.plg");
    folder.Add("b-245.plg");
    folder.Add("c-245.oem");
    folder.Add("d-246.oem");
    Start();

    EXPECT_THAT(Ids(), ElementsAre(245, 245, 246));
    EXPECT_THAT(
        folder.TakeJournal(),
        ElementsAre("a-245 REGISTER 1 1 engine", "b-245 REGISTER 1 1 engine",
                    "c-245 REGISTER 1 1 engine", "c-245 UNLOAD", "d-246 REGISTER 1 1 engine"));
    ASSERT_EQ(Host().GetNotices().size(), 1u);
    EXPECT_THAT(Host().GetNotices()[0], HasSubstr("c-245.oem"));
}

TEST_F(PlugInTest, UnloadsFromTheLastToTheFirstWithTheEngine) {
    folder.Add("a-241.plg");
    folder.Add("b-242.plg");
    folder.Add("c-243.oem");
    Start();
    // Shares ownership of the record, so it outlives the engine and can be asked again after its
    // library is unloaded.
    std::shared_ptr<CPlugIn> kept = Host().GetPlugIns()[0];
    folder.TakeJournal();

    // Destroying the engine takes the host with it. The folder belongs to the fixture and lives
    // on, so the journal can still be read.
    engine.reset();
    EXPECT_THAT(folder.TakeJournal(), ElementsAre("c-243 UNLOAD", "b-242 UNLOAD", "a-241 UNLOAD"));
    // A record someone still holds answers nothing once its library is gone.
    EXPECT_FALSE(kept->IsLoaded());
    KivPlugInCall call = kept->NewCall(PLUGIN_SHOW);
    EXPECT_EQ(kept->Call(call), 0);
    EXPECT_THAT(folder.TakeJournal(), IsEmpty());
}

// ---------------------------------------------------------------------------
// Engine operations

TEST_F(PlugInTest, NameLookupsReachTheFirstPlugInOfThatNameOnly) {
    folder.Add("a-241.plg");
    folder.Add("b-242.plg");
    Start();
    folder.TakeJournal();

    // Visibility is asked of the plug-in on each call, as the journal below shows, so the answer
    // turns to 1 once SHOW 5 has gone through.
    EXPECT_EQ(engine->IsPlugInVisable("Sample b-242"), 0);
    EXPECT_EQ(engine->ShowPlugIn("Sample b-242", 5), 7);  // the plug-in's own answer
    EXPECT_EQ(engine->IsPlugInVisable("Sample b-242"), 1);
    EXPECT_EQ(engine->ShowPlugIn("Sample b-242", 0), 7);
    EXPECT_THAT(folder.TakeJournal(), ElementsAre("b-242 IS_VISIBLE", "b-242 SHOW 5",
                                                  "b-242 IS_VISIBLE", "b-242 SHOW 0"));

    // Names match exactly; a name nobody has calls nothing.
    EXPECT_EQ(engine->ShowPlugIn("sample b-242", 5), 0);
    EXPECT_EQ(engine->IsPlugInVisable("Nobody"), 0);
    EXPECT_THAT(folder.TakeJournal(), IsEmpty());

    // The bytes come back by pointer, so a null result can stand for a name that is not found.
    const std::vector<uint8_t>* bitmap = engine->GetPlugInBitmap("Sample a-241");
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(*bitmap, (std::vector<uint8_t>{'B', 'M', 1, 2, 3}));
    EXPECT_EQ(engine->GetPlugInBitmap("Nobody"), nullptr);
}

TEST_F(PlugInTest, DesktopAndRedrawReachEveryPlugIn) {
    folder.Add("a-241.plg");
    folder.Add("b-242.plg");
    Start();
    folder.TakeJournal();

    // Each command goes to the plug-ins in load order and finishes its round before the next
    // begins.
    engine->SetDesktop(1);
    engine->RedrawPlugins();
    engine->SetDesktop(0);
    EXPECT_THAT(folder.TakeJournal(),
                ElementsAre("a-241 DESKTOP 1", "b-242 DESKTOP 1", "a-241 REDRAW", "b-242 REDRAW",
                            "a-241 DESKTOP 0", "b-242 DESKTOP 0"));
}

// ---------------------------------------------------------------------------
// MIDI tap

TEST_F(PlugInTest, MidiTapReachesOnlyTheTapIdForEveryShortMessage) {
    // Its id is not the tap's, so it must stay out of the journal, while both plug-ins with id
    // 33807 hear each message.
    folder.Add("a-245.plg");
    folder.Add("tap-33807.plg");
    folder.Add("two-33807.plg");
    Start();
    folder.TakeJournal();

    // A short message is packed with its status in the lowest byte: 0x403C90 is status 90, then
    // data 3C and 40. The journal prints the packed value as six hex digits.
    DispatchMidiInput(0, MIM_DATA, 0, 0x403C90, 0);
    // Triggers off: the tap still hears everything.
    engine->m_bTriggersEnabled = 0;
    DispatchMidiInput(1, MIM_DATA, 0, 0x0007B1, 0);
    // An injected message as if received.
    plat::SendMessage(engine->GetSafeHwnd(), WM_ENGINE_SETVALUE, VALUE_INJECT_MIDI, 0x7F4080);
    // What the output layer sends.
    engine->SendMidiToPlugIns(0x000FC0);
    // System exclusive is not a short message.
    DispatchMidiInput(0, MIM_LONGDATA, 0, 0, 0);

    EXPECT_THAT(
        folder.TakeJournal(),
        ElementsAre("tap-33807 MIDI 403C90", "two-33807 MIDI 403C90", "tap-33807 MIDI 0007B1",
                    "two-33807 MIDI 0007B1", "tap-33807 MIDI 7F4080", "two-33807 MIDI 7F4080",
                    "tap-33807 MIDI 000FC0", "two-33807 MIDI 000FC0"));
    harness.Pump();
}

TEST_F(PlugInTest, TapCallsOnADriverThreadNeverDisturbACallOfTheUserInterface) {
    folder.Add("tap-33807.plg");
    Start();
    folder.TakeJournal();

    constexpr int kMessages = 200;
    std::atomic<bool> go{false};
    std::thread driver([&] {
        while (!go) std::this_thread::yield();
        // The round number goes into the second byte above status 0x90, so round 2 sends 0x290.
        for (int i = 0; i < kMessages; ++i) engine->SendMidiToPlugIns(0x90 | (i << 8));
    });
    go = true;
    // Each call has its own arguments: every answer is the plug-in's own.
    for (int i = 0; i < kMessages; ++i) {
        // Answers of 7 and 1 in each round show that a MIDI call on the other thread did not
        // overwrite the arguments or the result of this one.
        ASSERT_EQ(engine->ShowPlugIn("Sample tap-33807", 5), 7);
        ASSERT_EQ(engine->IsPlugInVisable("Sample tap-33807"), 1);
    }
    driver.join();

    // Just the totals are compared, because the order in which the two threads' lines mix differs
    // from run to run.
    int midi = 0, shows = 0;
    for (const std::string& line : folder.TakeJournal()) {
        if (line.find(" MIDI ") != std::string::npos) ++midi;
        if (line == "tap-33807 SHOW 5") ++shows;
    }
    EXPECT_EQ(midi, kMessages);
    EXPECT_EQ(shows, kMessages);
}

// ---------------------------------------------------------------------------
// Workspace block

Bytes Store(CEffectEngine& engine) {
    // Saves the plug-ins' block alone, without the rest of a workspace file, so tests can compare
    // it byte for byte.
    Bytes bytes;
    plat::Archive ar(plat::Archive::store, bytes);
    EXPECT_TRUE(engine.SerializePlugins(ar));
    return bytes;
}

// Hands back the engine's answer instead of checking it, since damaged blocks are expected to give
// false.
bool Load(CEffectEngine& engine, Bytes bytes) {
    plat::Archive ar(plat::Archive::load, bytes);
    return engine.SerializePlugins(ar);
}

TEST_F(PlugInTest, WorkspaceBlockHoldsEachPlugInsIdAndDataInLoadOrder) {
    // The letter's place counts from 0, so a-245 gives 2450, b-245 gives 2451 and c-300 gives
    // 3002. That tells the two plug-ins with the same id apart.
    folder.Add("a-245.plg");
    folder.Add("b-245.plg");
    folder.Add("c-300.plg");
    Start();
    // The sample's data: a count of 4, then id x 10 + its letter's place.
    EXPECT_EQ(Store(*engine), Record()
                                  .I32(245)
                                  .I32(4)
                                  .I32(2450)
                                  .I32(245)
                                  .I32(4)
                                  .I32(2451)
                                  .I32(300)
                                  .I32(4)
                                  .I32(3002)
                                  .bytes);
}

TEST_F(PlugInTest, WorkspaceBlocksGoToPlugInsOfTheirIdInOrderAndTheRestAreSkipped) {
    folder.Add("a-245.plg");
    folder.Add("b-245.plg");
    folder.Add("c-300.plg");
    Start();
    folder.TakeJournal();

    // The blocks are not in load order. The first 245 goes to a-245 and the second to b-245, even
    // with others between them, and the plug-ins hear their data in the order of the file.
    Record block;
    block.I32(245).I32(4).I32(111);
    block.I32(999).I32(3).U8(1).U8(2).U8(3);  // nobody's: skipped by its count
    block.I32(300).I32(4).I32(333);
    block.I32(245).I32(4).I32(222);
    block.I32(245).I32(4).I32(444);  // a third 245: no plug-in left for it
    // Blocks nobody claims are not damage, so the answer is still true.
    EXPECT_TRUE(Load(*engine, block.bytes));
    EXPECT_THAT(folder.TakeJournal(),
                ElementsAre("a-245 SERIALIZE load 111", "c-300 SERIALIZE load 333",
                            "b-245 SERIALIZE load 222"));
}

TEST_F(PlugInTest, WorkspaceBlockOfAMissingPlugInIsSkipped) {
    // Just 300 is loaded, so its data can be reached only if the block of 245 is stepped over by
    // its exact count.
    folder.Add("c-300.plg");
    Start();
    folder.TakeJournal();
    // Written where 245 and 300 were loaded; 245 is gone here.
    EXPECT_TRUE(Load(*engine, Record().I32(245).I32(4).I32(2450).I32(300).I32(4).I32(3002).bytes));
    EXPECT_THAT(folder.TakeJournal(), ElementsAre("c-300 SERIALIZE load 3002"));
    // An empty block is no block.
    EXPECT_TRUE(Load(*engine, {}));
}

TEST_F(PlugInTest, DamagedWorkspaceBlockIsReportedAndReadsNoFurther) {
    folder.Add("c-300.plg");
    Start();
    folder.TakeJournal();
    // Each case opens with a sound block for 300 and then breaks: a count far beyond the one byte
    // left, a count of -4, or two bytes where an id needs four. Id 999 has no plug-in here, so its
    // count is needed just to skip it.
    struct Case {
        const char* what;
        Bytes bytes;
    } cases[] = {
        {"count beyond the end",
         Record().I32(300).I32(4).I32(1).I32(999).I32(0x7FFFFFF0).U8(0).bytes},
        {"negative count", Record().I32(300).I32(4).I32(1).I32(999).I32(-4).bytes},
        {"id cut short", Record().I32(300).I32(4).I32(1).U8(7).U8(0).bytes},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Matching starts afresh with each load, so the one plug-in 300 takes its block again in
        // every case.
        EXPECT_FALSE(Load(*engine, c.bytes));
        // What came before the damage was read.
        EXPECT_THAT(folder.TakeJournal(), ElementsAre("c-300 SERIALIZE load 1"));
    }
}

TEST_F(PlugInTest, UnframedWorkspaceDataIsReplacedByAnEmptyBlock) {
    folder.Add("unframed-247.plg");
    folder.Add("z-300.plg");
    Start();
    // The rest of the file stays readable: 247 gets an empty block.
    EXPECT_EQ(Store(*engine), Record().I32(247).I32(0).I32(300).I32(4).I32(3025).bytes);
    // The loss is not silent: the latest notice names the plug-in whose data was dropped.
    EXPECT_THAT(Host().GetNotices().back(), HasSubstr("Sample unframed-247"));
}

}  // namespace
