/*
 * Drives one effect engine through direct calls and window messages and checks what reaches its
 * lists, its rows and the time code clock. The fixture registers probe classes for media and
 * trigger rows, so the rows a list creates write their calls into one static log. A test builds
 * its rows, clears the log and the recorded messages, acts, and then compares the log exactly,
 * order included. Sent messages answer at once, while posted ones and timers need the harness to
 * pump or advance. The settings tests work from a byte record built by hand, used both as the
 * expected output and as the input to load.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ProbeEffect.h"
#include "engine/core/Effect.h"
#include "engine/core/EffectEngine.h"
#include "engine/core/EffectList.h"
#include "engine/core/HotKey.h"
#include "engine/core/TimeCodeClock.h"
#include "engine/core/TimeCodeConversion.h"
#include "platform/core/Archive.h"
#include "platform/core/Keys.h"
#include "platform/core/Window.h"
#include "support/ByteFixture.h"
#include "support/EngineAtRest.h"
#include "support/Harness.h"
#include "support/RecordingWindow.h"
#include "support/ScopedEffectClass.h"

namespace {

using Calls = std::vector<std::string>;
using kivtest::ByteFixture;
using kivtest::EngineAtRest;
using kivtest::RecordingWindow;
using kivtest::ScopedEffectClass;

// Every operation the engine and the lists call on a probe row, in order.
Calls& g_calls = kivtest::ProbeEffect::calls;

// A media row (or, with type 69, a trigger row) that notes every call,
// seeks, level changes and refreshes too.
class ProbeEffect : public kivtest::ProbeEffect {
public:
    using kivtest::ProbeEffect::ProbeEffect;
    // Copies action by hand, since a copy constructor that left it out would start the copy from
    // the default of 0.
    ProbeEffect(const ProbeEffect& other) : kivtest::ProbeEffect(other), action(other.action) {}
    // Builds the derived type, so a cloned row keeps these overrides and its action.
    std::unique_ptr<CEffect> Clone() const override { return std::make_unique<ProbeEffect>(*this); }

    // The note is written before the base call, so it stands ahead of whatever CEffect::Goto
    // causes to be logged. The two numbers follow the name, as in "E.Goto 500 0".
    int Goto(int ms, int keepRunning) override {
        Note("Goto " + std::to_string(ms) + " " + std::to_string(keepRunning));
        return CEffect::Goto(ms, keepRunning);
    }
    // Only notes the call and leaves the mixer argument alone, so these tests see who was reached,
    // not a level being applied.
    void AdjustVolume(CChannelMixer&) override { Note("AdjustVolume"); }
    void RefreshDescription() override { Note("Refresh"); }
    // A media row answers 0 whatever action holds; only a trigger row reports it.
    int GetTriggerAction() const override { return m_nType == EFFECT_TRIGGER ? action : 0; }

    int action = 0;
};

// Gives each test a fresh engine under a recording frame, plus helpers that make lists and rows
// and bring rows into a given state.
class EngineObjectTest : public ::testing::Test {
protected:
    // The log is static and outlives each test. This body runs after the members are built, so it
    // also drops anything noted while they were constructed.
    EngineObjectTest() { g_calls.clear(); }
    // Runs before the members are destroyed, so a note made during their teardown stays until the
    // next fixture's constructor clears it.
    ~EngineObjectTest() override { g_calls.clear(); }

    // The list is built with doc as its window, and constructing it is enough for the engine to
    // know it: nothing here adds it to engine.GetLists().
    CEffectList* NewList(const std::string& name, int kind = CEffectList::LIST_CUES) {
        auto* list = new CEffectList(&doc, kind);
        list->SetName(name);
        return list;
    }
    // A row put before the end-of-show row of a cue list.
    ProbeEffect* AddRow(CEffectList* list, const std::string& name, int type = EFFECT_WAVE) {
        // CreateEffect goes through the registered classes, so the row should be a probe. If the
        // cast fails, ownedE deletes the row and nothing is inserted.
        std::unique_ptr<CEffect> ownedE = list->CreateEffect(type);
        auto* e = dynamic_cast<ProbeEffect*>(ownedE.get());
        if (!e) return nullptr;
        e->name = name;
        // A cue list holding only its end row has a count of 1, so last is 0 and the new row goes
        // in at 0, pushing the end row down. Where the last row is of another type, the new one is
        // appended at GetCount().
        int last = list->GetCount() - 1;
        list->InsertEffect(list->GetType(last) == EFFECT_END ? last : list->GetCount(),
                           std::move(ownedE));
        // Ownership has moved into the list by now; the raw pointer is good only while the list
        // keeps the row.
        return e;
    }
    // Cues first and then plays, which leaves both calls in the log. Tests that compare the log
    // clear it afterwards.
    static void Playing(CEffect* e) {
        e->Cue();
        e->Play(PLAY_MANUAL);
    }
    static void Paused(CEffect* e) {
        Playing(e);
        e->Pause();
    }
    // SendMessage returns the handler's own answer, so the result can be checked without pumping
    // the queue.
    plat::LRESULT Set(int id, plat::LPARAM value) {
        return plat::SendMessage(engine.GetSafeHwnd(), WM_ENGINE_SETVALUE, id, value);
    }
    plat::LRESULT Get(int id, plat::LPARAM value = 0) {
        return plat::SendMessage(engine.GetSafeHwnd(), WM_ENGINE_GETVALUE, id, value);
    }

    // Members are built from here downwards and destroyed in reverse: doc goes first, then the two
    // class registrations, the engine and the frame.
    kivtest::Harness harness;
    EngineAtRest rest;
    RecordingWindow frame{"MainFrame"};
    // Must stay below frame. It needs the frame's address to be built, and it has to be gone
    // before the frame, whose destruction would otherwise delete an engine that is a member and
    // not on the heap.
    CEffectEngine engine{&frame};
    // While this object lives, creating an EFFECT_WAVE row yields a probe, which is what the cast
    // in AddRow relies on.
    ScopedEffectClass media{EFFECT_WAVE, [](plat::HWND h) -> std::unique_ptr<CEffect> {
                                return std::make_unique<ProbeEffect>(h, EFFECT_WAVE);
                            }};
    ScopedEffectClass trigger{EFFECT_TRIGGER, [](plat::HWND h) -> std::unique_ptr<CEffect> {
                                  return std::make_unique<ProbeEffect>(h, EFFECT_TRIGGER);
                              }};
    // Window given to the lists; the panic tests read the WM_EFFECT_RELEASED messages that arrive
    // here.
    RecordingWindow doc;
};

// ---------------------------------------------------------------------------
// Construction and lifetime

TEST_F(EngineObjectTest, StartsAsTheProcessEngineInAHiddenChildOfTheFrame) {
    EXPECT_EQ(GetEffectEngine(), &engine);
    EXPECT_EQ(engine.GetParent(), &frame);
    EXPECT_EQ(engine.GetName(), "EffectEngine");
    EXPECT_EQ(engine.GetDlgCtrlID(), 1u);
    EXPECT_EQ(engine.GetParentWindow(), &frame);

    EXPECT_EQ(engine.m_nMscDeviceIdCount, 1);
    EXPECT_EQ(engine.m_mscDeviceIds[0], 127);
    // Slot 0 holds the one id in use, so the scan starts at 1. ASSERT stops at the first wrong
    // slot instead of reporting every one.
    for (int i = 1; i < kMscDeviceIds; ++i) ASSERT_EQ(engine.m_mscDeviceIds[i], 0) << i;
    EXPECT_EQ(engine.GetTimeCodeFormat(), 0);
    EXPECT_EQ(engine.GetMidiChannel(), 0);
    EXPECT_EQ(engine.GetMasterAttenuationLeft(), 0);
    EXPECT_EQ(engine.GetMasterAttenuationRight(), 0);
    EXPECT_EQ(engine.m_bTriggersEnabled, 1);
    EXPECT_EQ(engine.m_defaultWavePatch.GetMode(), CSubMixer::MODE_WAVE);
    EXPECT_EQ(engine.m_defaultMidiPatch.GetMode(), CSubMixer::MODE_MIDI);
    EXPECT_EQ(engine.m_defaultWavePatch.GetLastGroup(), 8);
    EXPECT_EQ(engine.m_masterMixer.GetChannelCount(), 8);
    EXPECT_TRUE(engine.m_strMidiInput.empty());
    EXPECT_TRUE(engine.m_strMscInput.empty());
    EXPECT_TRUE(engine.m_strTimeCodeInput.empty());
    EXPECT_TRUE(engine.m_strTimeCodeOutput.empty());
}

// The main frame's destruction takes the engine with it; an engine deleted
// by its owner is not deleted a second time by its window.
TEST(EngineObjectLifetime, GoesWithItsWindowAndTakesItsHookAlong) {
    kivtest::Harness harness;
    EngineAtRest rest;
    CHotKey key;
    key.m_nVirtualKey = 'K';
    // The key is registered before there is an engine and lives on the stack, so it has to be
    // removed again before the test returns.
    AddHotKey(&key);
    plat::KeyStroke k;
    k.virtualKey = 'K';

    {
        RecordingWindow frame{"MainFrame"};
        // There is no matching delete: destroying the frame's window below is what ends this
        // engine.
        auto* engine = new CEffectEngine(&frame);
        ASSERT_EQ(GetEffectEngine(), engine);
        EXPECT_TRUE(plat::RunKeyboardHooks('K', plat::KeyFlagsOf(k)));
        engine->StartTimeCode(0, 0, 0, 0);
        harness.Advance(200);
        EXPECT_EQ(GetTimeCodeTime(), 200u);

        frame.DestroyWindow();
        EXPECT_EQ(GetEffectEngine(), nullptr);
        // The key is still registered, so a false answer shows that the hook went with the engine,
        // not that the key was forgotten.
        EXPECT_FALSE(plat::RunKeyboardHooks('K', plat::KeyFlagsOf(k)));
        harness.Advance(500);
        EXPECT_EQ(GetTimeCodeTime(), 200u) << "the clock's timer went with the engine";
    }
    {
        RecordingWindow frame{"MainFrame"};
        {
            // The inner scope ends the engine before its frame. The child count falling from 1 to
            // 0 shows that the frame keeps no pointer it could delete later.
            CEffectEngine engine(&frame);
            EXPECT_EQ(frame.GetChildren().size(), 1u);
        }
        EXPECT_TRUE(frame.GetChildren().empty());
        EXPECT_EQ(GetEffectEngine(), nullptr);
    }
    RemoveHotKey(&key);
}

// ---------------------------------------------------------------------------
// Lists

TEST_F(EngineObjectTest, FindsListsByNameAndByLetterOrDigitInAnyCase) {
    CEffectList* b = NewList("Sound");
    b->SetListLetter("B");
    CEffectList* a = NewList("Music");
    a->SetListLetter("A");
    // Lists stand in the order they were created, not by letter. The digits below follow the
    // letter instead: "1" finds list A although it was made second.
    EXPECT_EQ(engine.GetLists(), (std::vector<CEffectList*>{b, a}));

    EXPECT_EQ(engine.FindListByLetter("a"), a);
    EXPECT_EQ(engine.FindListByLetter("A"), a);
    EXPECT_EQ(engine.FindListByLetter("1"), a);
    EXPECT_EQ(engine.FindListByLetter("2"), b);
    EXPECT_EQ(engine.FindListByLetter("c"), nullptr);
    EXPECT_EQ(engine.FindListByName("MUSIC"), a);
    EXPECT_EQ(engine.FindListByName("sound"), b);
    EXPECT_EQ(engine.FindListByName("Sounds"), nullptr);

    // Deleting a list also takes it out of the engine, so neither GetLists nor a lookup by letter
    // can return the dead pointer.
    delete b;
    EXPECT_EQ(engine.GetLists(), (std::vector<CEffectList*>{a}));
    EXPECT_EQ(engine.FindListByLetter("b"), nullptr);
}

TEST_F(EngineObjectTest, RefreshAndVolumeReachEveryRowOfEveryList) {
    CEffectList* one = NewList("One");
    AddRow(one, "A");
    ProbeEffect* custom = AddRow(one, "C");
    // The flag holds back only the refresh; the volume call still reaches this row, as the second
    // expectation shows.
    custom->m_bCustomDescription = 1;
    CEffectList* two = NewList("Two", CEffectList::LIST_EFFECTS);
    AddRow(two, "B");

    engine.RefreshDescription();
    EXPECT_EQ(g_calls, (Calls{"A.Refresh", "B.Refresh"})) << "a custom description stays";
    g_calls.clear();
    engine.AdjustVolume();
    EXPECT_EQ(g_calls, (Calls{"A.AdjustVolume", "C.AdjustVolume", "B.AdjustVolume"}));
}

// ---------------------------------------------------------------------------
// Panic

TEST_F(EngineObjectTest, PanicListPlaysItsCuesInsteadAndLeavesEverythingElse) {
    CEffectList* show = NewList("Show");
    ProbeEffect* running = AddRow(show, "P");
    Playing(running);
    // The odd capitals show that the panic list is found by name in any case.
    CEffectList* panic = NewList("pAnIc");
    AddRow(panic, "M");
    ProbeEffect* panicAll = AddRow(panic, "T", EFFECT_TRIGGER);
    // This trigger is passed over when the panic list plays and stays idle, while the go-list
    // trigger after it is still cued and played.
    panicAll->action = ACTION_PANIC_ALL;
    ProbeEffect* go = AddRow(panic, "G", EFFECT_TRIGGER);
    go->action = ACTION_GO_LIST;
    engine.StartTimeCode(0, 0, 0, 0);
    harness.Pump();
    // Setting up has already logged the running row's cue and play and may have sent clock
    // messages; all of it must go before the exact comparisons.
    g_calls.clear();
    frame.messages.clear();
    doc.messages.clear();

    engine.Panic();
    harness.Advance(300);

    EXPECT_EQ(g_calls, (Calls{"M.Cue", "M.Play 0", "G.Cue", "G.Play 0"}));
    EXPECT_EQ(running->GetState(), STATE_PLAYING);
    EXPECT_EQ(panicAll->GetState(), STATE_IDLE);
    EXPECT_TRUE(frame.Params(WM_TIMECODE_STATE).empty());
    EXPECT_EQ(GetTimeCodeMode(), TIMECODE_INTERNAL);
    // The clock started at 0 and ran on through the panic, so advancing 300 ms reads as 300.
    EXPECT_EQ(GetTimeCodeTime(), 300u);
    EXPECT_TRUE(doc.Params(WM_EFFECT_RELEASED).empty());
}

TEST_F(EngineObjectTest, PanicWithoutPanicListReleasesEveryBusyRowAndStopsTheClock) {
    CEffectList* one = NewList("One");
    Playing(AddRow(one, "P"));
    Paused(AddRow(one, "Q"));
    // Left idle on purpose: it must be missing from the release log, whereas R, which is only
    // cued, counts as busy.
    AddRow(one, "I");
    CEffectList* two = NewList("Two", CEffectList::LIST_EFFECTS);
    AddRow(two, "R")->Cue();
    engine.StartTimeCode(0, 0, 1, 0);
    harness.Pump();
    g_calls.clear();
    frame.messages.clear();
    doc.messages.clear();

    engine.Panic();
    harness.Pump();

    EXPECT_EQ(g_calls, (Calls{"P.Release 0", "Q.Release 0", "R.Release 0"}));
    for (CEffectList* list : {one, two})
        for (int i = 0; i < list->GetCount(); ++i)
            EXPECT_EQ(list->GetEffect(i)->GetState(), STATE_IDLE);
    // Round brackets make three entries of RELEASE_STOPPED, one for each busy row. The braces in
    // the next check make a single entry whose value is 3.
    EXPECT_EQ(doc.Params(WM_EFFECT_RELEASED), (std::vector<plat::WPARAM>(3, RELEASE_STOPPED)));
    EXPECT_EQ(frame.Params(WM_TIMECODE_STATE), (std::vector<plat::WPARAM>{3}));
    EXPECT_EQ(GetTimeCodeMode(), TIMECODE_STOPPED);
    harness.Advance(500);
    // The clock was started at one second and no time passed before the panic, so it still reads
    // 1000 after another 500 ms.
    EXPECT_EQ(GetTimeCodeTime(), 1000u);
}

// ---------------------------------------------------------------------------
// Chase

TEST_F(EngineObjectTest, ChaseActsOnCueListsOnlyWhileTheClockFollowsOutside) {
    CEffectList* cues = NewList("Cues");
    ProbeEffect* stamped = AddRow(cues, "E");
    stamped->m_bTimeCode = 1;
    stamped->m_nStampSeconds = 1;
    // With a stamp at 1 s and a length of 2000 ms the row covers 1000 to 3000. The clock is set to
    // 1500, which lies 500 ms into it, hence "E.Goto 500 0".
    stamped->m_nLength = 2000;
    ProbeEffect* playing = AddRow(cues, "P");
    ProbeEffect* paused = AddRow(cues, "Q");
    // These rows match the ones in the cue list, so their absence from the log can only come from
    // the kind of list.
    CEffectList* effects = NewList("Effects", CEffectList::LIST_EFFECTS);
    ProbeEffect* other = AddRow(effects, "F");
    other->m_bTimeCode = 1;
    other->m_nStampSeconds = 1;
    other->m_nLength = 2000;
    ProbeEffect* otherPlaying = AddRow(effects, "R");
    // Puts the rows back into their states before each message, because a chase message of 1 stops
    // the playing one. Clearing the log afterwards leaves only what the message itself caused.
    auto chase = [&](plat::WPARAM which) {
        Playing(playing);
        Paused(paused);
        Playing(otherPlaying);
        g_calls.clear();
        plat::SendMessage(engine.GetSafeHwnd(), WM_TIMECODE_CHASE, which, 0);
        return g_calls;
    };
    SetTimeCodeTime(1500);

    for (int mode : {TIMECODE_STOPPED, TIMECODE_INTERNAL}) {
        SetTimeCodeMode(mode);
        EXPECT_EQ(chase(0), Calls{}) << "mode " << mode;
        EXPECT_EQ(chase(1), Calls{}) << "mode " << mode;
    }
    SetTimeCodeMode(TIMECODE_CHASING);
    EXPECT_EQ(chase(0), (Calls{"E.Goto 500 0"}));
    // Only the playing row is stopped; the paused one is left as it is.
    EXPECT_EQ(chase(1), (Calls{"P.Stop"}));
    EXPECT_EQ(chase(2), Calls{});
}

// ---------------------------------------------------------------------------
// Set and get values

TEST_F(EngineObjectTest, TimeCodeQueryKeepsTheFieldsOfTheLastHoursQuery) {
    engine.SetTimeCodeFlag(TIMECODE_30_NONDROP);
    // 3600000 + 2 * 60000 + 3 * 1000 + 480 makes 3723480. At 30 frames a second, 480 ms is 14.4
    // frames, cut to 14.
    SetTimeCodeTime(3723480);  // 01:02:03, 480 ms = 14 frames
    EXPECT_EQ(Get(VALUE_TIMECODE_HOURS), 1);
    // Moves the clock between the queries: the remaining fields must still come from the moment
    // the hours were asked for, so a caller should ask for hours first.
    SetTimeCodeTime(0);
    EXPECT_EQ(Get(VALUE_TIMECODE_MINUTES), 2);
    EXPECT_EQ(Get(VALUE_TIMECODE_SECONDS), 3);
    EXPECT_EQ(Get(VALUE_TIMECODE_FRAMES), 14);
    EXPECT_EQ(Get(VALUE_TIMECODE_HOURS), 0);
    EXPECT_EQ(Get(VALUE_TIMECODE_SECONDS), 0);
}

TEST_F(EngineObjectTest, MasterAttenuationIsSetReadAndAppliedToEveryRow) {
    CEffectList* list = NewList("One");
    ProbeEffect* row = AddRow(list, "A");

    EXPECT_EQ(Set(VALUE_SET_MASTER_LEFT, 1500), 1);
    EXPECT_EQ(g_calls, (Calls{"A.AdjustVolume"}));
    EXPECT_EQ(Set(VALUE_SET_MASTER_RIGHT, 9600), 1);
    EXPECT_EQ(Get(VALUE_GET_MASTER_LEFT), 1500);
    EXPECT_EQ(Get(VALUE_GET_MASTER_RIGHT), 9600);
    EXPECT_EQ(Get(VALUE_SET_MASTER_LEFT), 0) << "set-only ids read 0";
    // Levels are read less the attenuation, never below silence.
    EXPECT_EQ(row->m_assignments.GetVolumeLeft(1), 8000);
    // 9500 less 9600 would be -100, so the level reads 0.
    EXPECT_EQ(row->m_assignments.GetVolumeRight(1), 0);

    EXPECT_EQ(Set(VALUE_SET_MASTER_LEFT, 0), 1);
    // Back at 9500, which shows that the attenuation is taken off on reading and never written
    // into the row's own level.
    EXPECT_EQ(row->m_assignments.GetVolumeLeft(1), 9500);
}

TEST_F(EngineObjectTest, UnknownIdsSetNothingAndReadZero) {
    // Setting answers 1 even for an id it does not know, so that result proves nothing by itself;
    // the attenuations checked after the loop show that 1234 was stored nowhere.
    for (int id : {0, 999, int(VALUE_GET_MASTER_LEFT), int(VALUE_SEND_MIDI), 1011, -1}) {
        EXPECT_EQ(Set(id, 1234), 1) << id;
        EXPECT_EQ(Get(id), 0) << id;
    }
    EXPECT_EQ(engine.GetMasterAttenuationLeft(), 0);
    EXPECT_EQ(engine.GetMasterAttenuationRight(), 0);
}

TEST_F(EngineObjectTest, InjectedShortMessageReachesTheMidiTriggers) {
    CEffectList* list = NewList("One");
    ProbeEffect* row = AddRow(list, "A");
    row->m_bHotMidi = 1;
    row->m_hotMidi.m_nStatus = 0x90;
    row->m_hotMidi.m_nData1 = 0x3C;
    row->ReloadTriggers();

    // The message is packed with the status in the low byte: 0x7F3D90 is status 0x90, first data
    // byte 0x3D, second 0x7F. It misses the row's 0x3C by one; the next message matches.
    EXPECT_EQ(Set(VALUE_INJECT_MIDI, 0x7F3D90), 1);
    harness.Pump();
    EXPECT_EQ(g_calls, Calls{});
    EXPECT_EQ(Set(VALUE_INJECT_MIDI, 0x7F3C90), 1);
    harness.Pump();
    EXPECT_EQ(g_calls, (Calls{"A.Cue", "A.Play 0"}));
}

// The command text is followed only while its sender waits for the answer.
TEST_F(EngineObjectTest, RemoteCommandIsTakenOnlyFromASentMessage) {
    RecordingWindow console{"Console"};
    plat::Window edit;
    ASSERT_TRUE(edit.Create("Edit", &console, 1000));
    const char* text = "GO 12";
    // The parameter is the address of the pointer to the text, not the text itself, so text must
    // stay in scope while the message is handled.
    auto pointer = reinterpret_cast<plat::LPARAM>(&text);

    EXPECT_EQ(Get(VALUE_COMMAND_TEXT, pointer), 0) << "no console registered";
    engine.SetCommandInterface(&edit);

    // The same message taken from the queue is ignored: the edit box stays empty and the console
    // hears nothing.
    plat::PostMessage(engine.GetSafeHwnd(), WM_ENGINE_GETVALUE, VALUE_COMMAND_TEXT, pointer);
    harness.Pump();
    EXPECT_EQ(edit.GetWindowText(), "");
    EXPECT_TRUE(console.messages.empty());

    EXPECT_EQ(Get(VALUE_COMMAND_TEXT, pointer), 0);
    EXPECT_EQ(edit.GetWindowText(), "GO 12");
    EXPECT_TRUE(console.messages.empty()) << "the command runs later, from the queue";
    harness.Pump();
    ASSERT_EQ(console.messages.size(), 1u);
    EXPECT_EQ(console.messages[0].msg, plat::WM_COMMAND);
    EXPECT_EQ(console.messages[0].wParam, 1u);

    const char* none = nullptr;
    // A null text and a null parameter are both ignored. The answer is 0 for an accepted command
    // too, so the edit text and the message count are what tell them apart.
    EXPECT_EQ(Get(VALUE_COMMAND_TEXT, reinterpret_cast<plat::LPARAM>(&none)), 0);
    EXPECT_EQ(Get(VALUE_COMMAND_TEXT, 0), 0);
    harness.Pump();
    EXPECT_EQ(console.messages.size(), 1u);
    EXPECT_EQ(edit.GetWindowText(), "GO 12");
}

// ---------------------------------------------------------------------------
// Settings record

// The record of an engine with format 25 fps, four device names, MIDI
// channel 5, MSC ids 127, 1, 2, wave group 2 preempting on device 3, MIDI
// group 4 on device 2, and master channel 2 assigned at 5000/6000.
std::vector<uint8_t> SettingsRecord(int32_t idCount) {
    ByteFixture<> r;
    r.I32(4).Text("TC In").Text("TC Out").Text("MSC In").Text("Trigger In").I32(5);
    // The count is written apart from the ids, and all 256 slots follow whatever it says. A test
    // can therefore store a false count without shifting the rest of the record.
    r.I32(idCount).I32(127).I32(1).I32(2);
    for (int i = 3; i < 256; ++i) r.I32(0);

    // Wave patch: class CSub takes index 1, its nine groups 2 to 10.
    r.U16(9).NewClass("CSub").I32(0).I32(0);
    // The 0x8000 bit marks a class already named in the archive, and the low bits give its index,
    // here 1. Each group then holds its preempt flag and its device.
    r.U16(0x8001).I32(0).I32(1);
    r.U16(0x8001).I32(1).I32(3);
    for (int g = 3; g <= 8; ++g) r.U16(0x8001).I32(0).I32(0);
    // MIDI patch: groups 11 to 19.
    r.U16(9);
    // CSub is already known to the archive, so even the first group refers back to it. Group 1 has
    // device 1, group 4 has device 2 and the others have 0.
    for (int g = 0; g <= 8; ++g) r.U16(0x8001).I32(0).I32(g == 1 ? 1 : g == 4 ? 2 : 0);
    // Master mixer: class CChannel takes index 20.
    r.U16(9).NewClass("CChannel").I32(0).I32(0).I32(0).I32(0);
    // 0x8014 is 0x8000 plus 20, the index of CChannel. The assign flag comes first and the left
    // and right levels last.
    r.U16(0x8014).I32(1).I32(1).I32(9500).I32(9500);
    r.U16(0x8014).I32(1).I32(0).I32(5000).I32(6000);
    for (int c = 3; c <= 8; ++c) r.U16(0x8014).I32(0).I32(0).I32(0).I32(0);
    return r.bytes;
}

void LoadSettings(CEffectEngine& engine, std::vector<uint8_t> bytes) {
    plat::Archive ar(plat::Archive::load, bytes);
    engine.Serialize(ar);
    // Nothing may be left over: a field read with the wrong size could still give plausible values
    // but would not end exactly here.
    EXPECT_EQ(ar.BytesLeft(), 0u);
}

TEST_F(EngineObjectTest, SettingsRecordStoresEveryIdSlotAndBothPatchesAndTheMixer) {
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

    std::vector<uint8_t> stored;
    {
        // The archive goes out of scope before the comparison, so anything it still writes on
        // closing is already in stored.
        plat::Archive ar(plat::Archive::store, stored);
        engine.Serialize(ar);
    }
    EXPECT_EQ(stored, SettingsRecord(3));
}

TEST_F(EngineObjectTest, SettingsRecordLoadsEveryFieldAndAppliesTheFormat) {
    LoadSettings(engine, SettingsRecord(3));

    EXPECT_EQ(engine.GetTimeCodeFormat(), TIMECODE_25_EBU);
    EXPECT_EQ(GetTimeCodeFormat(), TIMECODE_25_EBU) << "the clock takes the loaded format";
    EXPECT_EQ(engine.m_strTimeCodeInput, "TC In");
    EXPECT_EQ(engine.m_strTimeCodeOutput, "TC Out");
    EXPECT_EQ(engine.m_strMscInput, "MSC In");
    EXPECT_EQ(engine.m_strMidiInput, "Trigger In");
    EXPECT_EQ(engine.GetMidiChannel(), 5);
    EXPECT_EQ(engine.m_nMscDeviceIdCount, 3);
    EXPECT_EQ(engine.m_mscDeviceIds[0], 127);
    EXPECT_EQ(engine.m_mscDeviceIds[1], 1);
    EXPECT_EQ(engine.m_mscDeviceIds[2], 2);
    EXPECT_EQ(engine.m_mscDeviceIds[3], 0);

    const CSubMixer& wave = engine.m_defaultWavePatch;
    const CSubMixer& midi = engine.m_defaultMidiPatch;
    EXPECT_EQ(wave.GetLastGroup(), 8);
    EXPECT_EQ(wave.GetMode(), CSubMixer::MODE_WAVE);
    EXPECT_EQ(wave.GetDevice(1), 1);
    EXPECT_EQ(wave.GetDevice(2), 3);
    EXPECT_EQ(wave.GetPreempt(2), 1);
    EXPECT_EQ(wave.GetPreempt(3), 0);
    EXPECT_EQ(midi.GetLastGroup(), 8);
    EXPECT_EQ(midi.GetMode(), CSubMixer::MODE_MIDI);
    EXPECT_EQ(midi.GetDevice(4), 2);
    EXPECT_EQ(midi.GetDevice(2), 0);

    const CChannelMixer& master = engine.m_masterMixer;
    EXPECT_EQ(master.GetChannelCount(), 8);
    EXPECT_EQ(master.GetAssignFlag(2), 1);
    EXPECT_EQ(master.GetVolumeLeft(2), 5000);
    EXPECT_EQ(master.GetVolumeRight(2), 6000);
    EXPECT_EQ(master.GetVolumeLeft(1), 9500);

    // A new list takes the loaded patches.
    CEffectList* list = NewList("One");
    // The list is made after the load, so its groups show the loaded patches and not the engine's
    // starting ones.
    EXPECT_EQ(list->m_waveGroups.GetDevice(2), 3);
    EXPECT_EQ(list->m_midiGroups.GetDevice(4), 2);
}

TEST_F(EngineObjectTest, SettingsRecordKeepsTheIdCountInsideTheTable) {
    struct Case {
        int32_t stored, loaded;
    } cases[] = {{100000, 256}, {256, 256}, {257, 256}, {0, 0}, {-5, 0}, {INT32_MIN, 0}};
    // The count is held between 0 and 256. Slot 2 reads 2 even when the count becomes 0, so the
    // whole table is loaded whatever the count says.
    for (const Case& c : cases) {
        LoadSettings(engine, SettingsRecord(c.stored));
        EXPECT_EQ(engine.m_nMscDeviceIdCount, c.loaded) << c.stored;
        EXPECT_EQ(engine.m_mscDeviceIds[2], 2) << c.stored;
    }
}

TEST_F(EngineObjectTest, TruncatedSettingsRecordThrows) {
    const std::vector<uint8_t> whole = SettingsRecord(3);
    // In the names, the ids, each patch and the mixer.
    for (size_t cut : {size_t(0), size_t(9), size_t(200), size_t(1100), size_t(1200),
                       whole.size() - 100, whole.size() - 1}) {
        // The ids alone take 256 * 4 = 1024 bytes, so a cut at 200 falls among them. Even one
        // missing byte at the very end must throw.
        std::vector<uint8_t> bytes(whole.begin(), whole.begin() + long(cut));
        plat::Archive ar(plat::Archive::load, bytes);
        EXPECT_THROW(engine.Serialize(ar), plat::ArchiveException) << cut;
    }
}

}  // namespace
