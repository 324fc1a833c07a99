/*
 * Feeds keystrokes through the platform's hook chain and short messages through the MIDI input
 * entry point, then checks what the matching triggers did. Firing a trigger posts a message, so a
 * test sends input, pumps the harness and then reads the results. These land in three places: the
 * call log that all probe rows share, the list commands posted to the document window, and the
 * time code messages posted to the frame. The log is static and outlives each test, so the fixture
 * empties it at both ends.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "ProbeEffect.h"
#include "engine/core/Effect.h"
#include "engine/core/EffectEngine.h"
#include "engine/core/EffectList.h"
#include "engine/core/HotKey.h"
#include "engine/core/TimeCodeClock.h"
#include "engine/core/TimeCodeConversion.h"
#include "platform/core/Keys.h"
#include "platform/core/Window.h"
#include "support/EngineAtRest.h"
#include "support/Harness.h"
#include "support/RecordingWindow.h"
#include "support/ScopedEffectClass.h"

namespace {

using Calls = std::vector<std::string>;
using kivtest::EngineAtRest;
using kivtest::ProbeEffect;
using kivtest::RecordingWindow;
using kivtest::ScopedEffectClass;
using plat::UINT;

// Every operation a trigger carries out on a probe row, in order.
Calls& g_calls = ProbeEffect::calls;

// A message a trigger posted to a list's document: lParam is the list.
struct ListPost {
    UINT msg;
    plat::WPARAM wParam;
    // Compares both fields, which lets EXPECT_EQ compare whole vectors of posts, order included.
    bool operator==(const ListPost&) const = default;
};

// googletest finds this overload by argument lookup and uses it in failure messages. The stream
// goes back to decimal after msg, so that a row index in wParam reads as a plain number.
void PrintTo(const ListPost& p, std::ostream* os) {
    *os << "{0x" << std::hex << p.msg << std::dec << ", " << p.wParam << "}";
}

// A document's message window that picks out the list commands.
class DocumentWindow : public RecordingWindow {
public:
    // The list commands posted about one list.
    std::vector<ListPost> ListPosts(const CEffectList* list) const {
        // The range test relies on the list command numbers running without foreign messages from
        // WM_LIST_CUE to WM_LIST_SELECT_PREVIOUS. The lParam is dropped from the result because
        // the filter has already made it the same for every post.
        std::vector<ListPost> result;
        for (const kivtest::Message& m : messages)
            if (m.msg >= WM_LIST_CUE && m.msg <= WM_LIST_SELECT_PREVIOUS &&
                m.lParam == kivtest::L(list))
                result.push_back({m.msg, m.wParam});
        return result;
    }
};

// Builds the lParam a keyboard hook receives by letting the platform pack a KeyStroke, so the
// tests hold no bit positions of their own.
plat::LPARAM Flags(bool keyUp, bool autoRepeat = false) {
    plat::KeyStroke stroke;
    stroke.keyUp = keyUp;
    stroke.autoRepeat = autoRepeat;
    return plat::KeyFlagsOf(stroke);
}

// Keystrokes through the platform's hook chain, as the program's key filter
// hands them on; true when the keystroke was swallowed.
bool Down(UINT vk) {
    return plat::RunKeyboardHooks(vk, Flags(false));
}
bool Repeat(UINT vk) {
    // A repeat is a key-down with the auto-repeat flag set, so the hook can tell it from the first
    // press.
    return plat::RunKeyboardHooks(vk, Flags(false, true));
}
bool Up(UINT vk) {
    return plat::RunKeyboardHooks(vk, Flags(true));
}

// A short message on the trigger input, as the MIDI driver hands it on.
void Midi(plat::DWORD message) {
    // The status byte is the lowest, then the first data byte, then the second: 0x7F3C90 is status
    // 0x90, data 0x3C and 0x7F. The call matches triggers; what they do to a row shows after the
    // next pump.
    DispatchMidiInput(0, MIM_DATA, 0, message, 0);
}

// Function key codes are consecutive, so four past F1 is F5.
constexpr UINT kF5 = plat::vk::F1 + 4;

class EngineTriggersTest : public ::testing::Test {
protected:
    EngineTriggersTest() { g_calls.clear(); }
    ~EngineTriggersTest() override { g_calls.clear(); }

    // A cue list with its rows before the end-of-show row.
    CEffectList* NewList(const std::vector<std::string>& rows) {
        // A new list already holds its end-of-show row, so inserting at GetCount() - 1 keeps that
        // row last. For {"A", "B"}, A goes in at 0 and B at 1, and the end of show moves to 2.
        auto* list = new CEffectList(&doc, CEffectList::LIST_CUES);
        for (const std::string& name : rows) {
            std::unique_ptr<CEffect> ownedE = list->CreateEffect(EFFECT_WAVE);
            // The cast holds because the fixture's media member makes EFFECT_WAVE build a
            // ProbeEffect. The raw pointer is taken before ownership moves into the list.
            auto* e = dynamic_cast<ProbeEffect*>(ownedE.get());
            e->name = name;
            list->InsertEffect(list->GetCount() - 1, std::move(ownedE));
        }
        return list;
    }
    static ProbeEffect* Row(CEffectList* list, int i) {
        // Gives null for a row that is not a ProbeEffect, so callers pass the index of a row they
        // named in NewList.
        return dynamic_cast<ProbeEffect*>(list->GetEffect(i));
    }
    // Gives a row its own hot key and enters it, as applying its properties does.
    static void GiveHotKey(CEffect* e, UINT vk, int ctrl, int onKeyDown, int action) {
        // All fields are set before ReloadTriggers, since that call is what enters the trigger. An
        // onKeyDown of 1 fires on the press, 0 on the release.
        e->m_bHotKey = 1;
        e->m_hotKey.m_nVirtualKey = int(vk);
        e->m_hotKey.m_bCtrl = ctrl;
        e->m_hotKey.m_bOnKeyDown = onKeyDown;
        e->m_hotKey.m_nAction = action;
        e->ReloadTriggers();
    }
    // A data byte of 0 matches any value: 0x90, 0x3C, 0 takes note 60 at every velocity. The
    // status gives the kind of message, while the channel comes from the engine's setting.
    static void GiveHotMidi(CEffect* e, plat::BYTE status, plat::BYTE d1, plat::BYTE d2,
                            int action) {
        e->m_bHotMidi = 1;
        e->m_hotMidi.m_nStatus = status;
        e->m_hotMidi.m_nData1 = d1;
        e->m_hotMidi.m_nData2 = d2;
        e->m_hotMidi.m_nAction = action;
        e->ReloadTriggers();
    }
    // What the posted trigger messages did once handled.
    Calls Handled() {
        // Pumping comes first because the calls happen while the posted messages are handled. The
        // log is then emptied, so each call of Handled reports just what happened since the one
        // before.
        harness.Pump();
        Calls calls = g_calls;
        g_calls.clear();
        return calls;
    }

    // Members are built in this order and destroyed in reverse. The frame stands before the
    // engine, which is given its address, and doc comes last, so it is gone before the engine is.
    kivtest::Harness harness;
    EngineAtRest rest;
    RecordingWindow frame{"MainFrame"};
    CEffectEngine engine{&frame};
    ScopedEffectClass media{EFFECT_WAVE, [](plat::HWND h) -> std::unique_ptr<CEffect> {
                                return std::make_unique<ProbeEffect>(h);
                            }};
    DocumentWindow doc;
};

// Playing an idle row cues it first, so one firing leaves two entries.
const Calls kPlayed{"E.Cue", "E.Play 0"};

// ---------------------------------------------------------------------------
// Hot keys

TEST_F(EngineTriggersTest, HotKeyFiresOnlyOnItsExactModifiersAndSwallowsTheKey) {
    CEffectList* list = NewList({"E"});
    GiveHotKey(Row(list, 0), kF5, 1, 1, ACTION_PLAY_EFFECT);
    // The hot key is Ctrl+F5, so an extra Shift or Alt must block it just as a missing Ctrl does.
    struct Case {
        std::vector<UINT> held;
        bool fires;
    } cases[] = {
        {{}, false},
        {{plat::vk::CONTROL}, true},
        {{plat::vk::CONTROL, plat::vk::SHIFT}, false},
        {{plat::vk::MENU, plat::vk::CONTROL}, false},
        {{plat::vk::SHIFT}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << "modifiers held: " << c.held.size() << (c.fires ? " (Ctrl alone)" : ""));
        // Modifiers pass on to the program, yet the hook has to note them, as the F5 press that
        // follows is judged by them.
        for (UINT vk : c.held) EXPECT_FALSE(Down(vk)) << "modifiers are never swallowed";
        EXPECT_EQ(Down(kF5), c.fires);
        EXPECT_EQ(Up(kF5), c.fires) << "a matched key goes up unseen too";
        // Releasing the modifiers leaves no key down, so the next case starts from a clean state.
        for (UINT vk : c.held) EXPECT_FALSE(Up(vk));
        EXPECT_EQ(Handled(), c.fires ? kPlayed : Calls{});
    }
}

TEST_F(EngineTriggersTest, KeyDownTriggerFiresOnceWhileTheKeyIsHeld) {
    CEffectList* list = NewList({"E"});
    GiveHotKey(Row(list, 0), 'G', 0, 1, ACTION_PLAY_EFFECT);

    EXPECT_TRUE(Down('G'));
    // Repeats are swallowed like the first press but post nothing more: five keystrokes in all
    // give a single cue and play.
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(Repeat('G'));
    EXPECT_TRUE(Up('G'));
    EXPECT_EQ(Handled(), kPlayed);
}

TEST_F(EngineTriggersTest, KeyUpTriggerFiresWhenTheKeyComesUpAndSwallowsItsKeyDown) {
    CEffectList* list = NewList({"E"});
    GiveHotKey(Row(list, 0), kF5, 1, 0, ACTION_PLAY_EFFECT);

    EXPECT_FALSE(Down(plat::vk::CONTROL));
    // The press and its repeat are withheld from the program although nothing has fired yet;
    // otherwise it would see a key go down that never comes up.
    EXPECT_TRUE(Down(kF5));
    EXPECT_TRUE(Repeat(kF5));
    EXPECT_EQ(Handled(), Calls{});
    EXPECT_TRUE(Up(kF5));
    EXPECT_EQ(Handled(), kPlayed);
    EXPECT_FALSE(Up(plat::vk::CONTROL));
}

TEST_F(EngineTriggersTest, NegativeHookCodeIsPassedOn) {
    CEffectList* list = NewList({"E"});
    GiveHotKey(Row(list, 0), 'G', 0, 1, ACTION_PLAY_EFFECT);
    // Calls the hook procedure directly to give it a negative code. The same stroke with a normal
    // code would be swallowed and would play E, so the 0 and the empty log come from the code
    // alone.
    EXPECT_EQ(KeyboardHookProc(-1, 'G', Flags(false)), 0);
    EXPECT_EQ(Handled(), Calls{});
}

TEST_F(EngineTriggersTest, DisabledTriggersPassKeysOnAndIgnoreMidiButTrackModifiers) {
    CEffectList* list = NewList({"E"});
    GiveHotKey(Row(list, 0), kF5, 1, 1, ACTION_PLAY_EFFECT);
    GiveHotMidi(Row(list, 0), 0x90, 0x3C, 0, ACTION_PLAY_EFFECT);

    // Both a hot key and a MIDI trigger are entered by now, so the silence that follows is due to
    // this flag.
    engine.m_bTriggersEnabled = 0;
    EXPECT_FALSE(Down(plat::vk::CONTROL));
    EXPECT_FALSE(Down(kF5));
    EXPECT_FALSE(Up(kF5));
    Midi(0x7F3C90);
    EXPECT_EQ(Handled(), Calls{});

    // Ctrl went down while disabled and still counts.
    engine.m_bTriggersEnabled = 1;
    // No new Ctrl press is sent here; F5 matches on the state kept from the disabled period.
    EXPECT_TRUE(Down(kF5));
    EXPECT_TRUE(Up(kF5));
    EXPECT_EQ(Handled(), kPlayed);
    EXPECT_FALSE(Up(plat::vk::CONTROL));

    // The flag is read when a MIDI trigger is carried out, not when it matches.
    Midi(0x7F3C90);
    // The message has matched and is waiting in the queue. Clearing the flag before the pump is
    // enough to stop it.
    engine.m_bTriggersEnabled = 0;
    EXPECT_EQ(Handled(), Calls{});
}

// ---------------------------------------------------------------------------
// MIDI triggers

TEST_F(EngineTriggersTest, MidiTriggersMatchStatusKindChannelAndDataWithWildcards) {
    CEffectList* list = NewList({"A", "B", "C", "D"});
    GiveHotMidi(Row(list, 0), 0x90, 0x3C, 0, ACTION_CUE_EFFECT);     // note 60, any velocity
    GiveHotMidi(Row(list, 1), 0xB0, 0, 0, ACTION_CUE_EFFECT);        // any controller
    GiveHotMidi(Row(list, 2), 0x90, 0x3C, 0x7F, ACTION_CUE_EFFECT);  // note 60 at full velocity
    GiveHotMidi(Row(list, 3), 0x80, 0x3C, 0, ACTION_CUE_EFFECT);     // note 60 off
    // Messages carry the status in the low byte. 0x7F3C90 is note 60 at velocity 127, so it fires
    // A and also C, which demands 0x7F. 0x403D90 is note 61 and fires nothing, and 0x3CC0 is a
    // program change, a kind no row listens for.
    struct Case {
        int channel;
        plat::DWORD message;
        Calls fired;
    } cases[] = {
        {0, 0x7F3C90, {"A.Cue", "C.Cue"}},
        {0, 0x003C90, {"A.Cue"}},  // velocity 0 is still a note-on
        {0, 0x403D90, {}},
        {0, 0x7F3C91, {}},
        {0, 0x403C80, {"D.Cue"}},
        {0, 0x0007B0, {"B.Cue"}},
        {0, 0x7F40B0, {"B.Cue"}},
        {0, 0x0007B1, {}},
        {0, 0x3CC0, {}},
        {1, 0x7F3C91, {"A.Cue", "C.Cue"}},
        {1, 0x7F3C90, {}},
        {15, 0x00003CBF, {"B.Cue"}},
    };
    for (const Case& c : cases) {
        // The channel counts from 0 and replaces the one in the trigger's status: set to 1, a
        // trigger entered as 0x90 answers 0x91 and no longer 0x90. It must be set before the
        // message is sent, because matching happens on arrival.
        engine.SetMidiChannel(c.channel);
        Midi(c.message);
        EXPECT_EQ(Handled(), c.fired)
            << "channel " << c.channel << " message " << std::hex << c.message;
    }
}

// The MIDI thread matches what was entered; a trigger edited in place
// counts once it is entered again.
TEST_F(EngineTriggersTest, MidiTriggerMatchesTheValuesItWasEnteredWith) {
    CEffectList* list = NewList({"E"});
    ProbeEffect* e = Row(list, 0);
    GiveHotMidi(e, 0x90, 0x3C, 0, ACTION_CUE_EFFECT);
    e->m_hotMidi.m_nData1 = 0x3D;

    Midi(0x7F3D90);
    EXPECT_EQ(Handled(), Calls{});
    Midi(0x7F3C90);
    EXPECT_EQ(Handled(), Calls{"E.Cue"});
    // Entering the trigger again replaces its old values rather than adding to them, so note 0x3D
    // now fires and 0x3C no longer does.
    e->ReloadTriggers();
    Midi(0x7F3D90);
    EXPECT_EQ(Handled(), Calls{"E.Cue"});
    Midi(0x7F3C90);
    EXPECT_EQ(Handled(), Calls{});
}

// ---------------------------------------------------------------------------
// Actions

// Rows E (idle, the trigger's effect), P (playing), Q (paused) and the end of
// show, with the second row current.
TEST_F(EngineTriggersTest, EveryActionReachesItsEffectOrListFromKeysAndMidi) {
    using P = ListPost;
    // From a key, NEXT and PREVIOUS post an absolute row: with row 1 current they select 2 and 0.
    // From MIDI they post a relative command and leave the row to the document. List actions touch
    // only rows in a fitting state: pause reaches P, resume reaches Q, and stop reaches both but
    // not the idle E. Actions 0 and 19 lie outside the known range and do nothing.
    struct Case {
        int action;
        Calls calls;
        std::vector<ListPost> fromKey, fromMidi;
        bool stopsClock = false;
    } cases[] = {
        {ACTION_PLAY_EFFECT, {"E.Cue", "E.Play 0"}, {}, {}},
        {ACTION_CUE_EFFECT, {"E.Cue"}, {}, {}},
        {ACTION_PAUSE_EFFECT, {"E.Pause"}, {}, {}},
        {ACTION_STOP_EFFECT, {"E.Stop"}, {}, {}},
        {ACTION_GOTO_EFFECT_TRIGGER, {}, {}, {}},
        {ACTION_CUE_LIST, {}, {P{WM_LIST_CUE, 0}}, {P{WM_LIST_CUE, 0}}},
        {ACTION_GO_LIST, {}, {P{WM_LIST_GO, 0}}, {P{WM_LIST_GO, 0}}},
        {ACTION_PAUSE_LIST, {"P.Pause"}, {}, {}},
        {ACTION_STOP_LIST, {"P.Release 0", "Q.Release 0"}, {}, {}},
        {ACTION_PANIC_LIST, {"P.Release 0", "Q.Release 0"}, {}, {}},
        {ACTION_GOTO_EFFECT, {}, {P{WM_LIST_SELECT, 0}}, {P{WM_LIST_SELECT, 0}}},
        {ACTION_PANIC_ALL, {"P.Release 0", "Q.Release 0"}, {}, {}, true},
        {ACTION_NEXT, {}, {P{WM_LIST_SELECT, 2}}, {P{WM_LIST_SELECT_NEXT, 0}}},
        {ACTION_PREVIOUS, {}, {P{WM_LIST_SELECT, 0}}, {P{WM_LIST_SELECT_PREVIOUS, 0}}},
        {ACTION_RESUME_LIST, {"Q.Play 0"}, {}, {}},
        {ACTION_SET_CLOCK, {}, {}, {}},
        {ACTION_START_CLOCK, {}, {}, {}},
        {ACTION_STOP_CLOCK, {}, {}, {}},
        {0, {}, {}, {}},
        {19, {}, {}, {}},
    };
    for (const Case& c : cases) {
        for (bool midi : {false, true}) {
            SCOPED_TRACE(::testing::Message()
                         << "action " << c.action << (midi ? " from MIDI" : " from a key"));
            CEffectList* list = NewList({"E", "P", "Q"});
            // Row 1 has a neighbour on both sides, so NEXT and PREVIOUS each have somewhere to go.
            list->m_nCurrentIndex = 1;
            Row(list, 1)->Cue();
            Row(list, 1)->Play(PLAY_MANUAL);
            Row(list, 2)->Cue();
            Row(list, 2)->Play(PLAY_MANUAL);
            Row(list, 2)->Pause();
            // The clock has to be running for ACTION_PANIC_ALL to have something to stop.
            engine.StartTimeCode(0, 0, 0, 0);
            // The setup itself records calls and may post messages. They are handled first and the
            // three records emptied after, so what is left comes from the trigger.
            harness.Pump();
            g_calls.clear();
            doc.messages.clear();
            frame.messages.clear();

            if (midi) {
                CHotMidi trigger;
                trigger.m_nStatus = 0xB0;
                trigger.m_nData1 = 0x14;
                trigger.m_nAction = c.action;
                trigger.m_pOwnerEffect = list->GetEffect(0);
                trigger.m_pOwnerList = list;
                AddHotMidi(&trigger);
                Midi(0x7F14B0);
                // The pump must come before the removal, since a pending message whose trigger is
                // gone is ignored. The removal must come before the block ends, as the trigger
                // lives on the stack.
                harness.Pump();
                RemoveHotMidi(&trigger);
            } else {
                CHotKey key;
                key.m_nVirtualKey = 'K';
                key.m_nAction = c.action;
                key.m_pOwnerEffect = list->GetEffect(0);
                key.m_pOwnerList = list;
                AddHotKey(&key);
                // Both strokes are sent, so the trigger fires whichever of them its default
                // setting picks. They are swallowed even for an action that does nothing.
                EXPECT_TRUE(Down('K'));
                EXPECT_TRUE(Up('K'));
                harness.Pump();
                RemoveHotKey(&key);
            }

            EXPECT_EQ(g_calls, c.calls);
            EXPECT_EQ(doc.ListPosts(list), midi ? c.fromMidi : c.fromKey);
            // Only ACTION_PANIC_ALL is expected to report a clock state here; the set, start and
            // stop clock actions leave the frame without one.
            EXPECT_EQ(frame.Params(WM_TIMECODE_STATE),
                      c.stopsClock ? std::vector<plat::WPARAM>{3} : std::vector<plat::WPARAM>{});
            // Each case builds rows with the same names, so a playing P left over from this one
            // could add its calls to the next.
            delete list;
        }
    }
}

TEST_F(EngineTriggersTest, ActionsWithoutTheirOwnerDoNothing) {
    CEffectList* list = NewList({"P"});
    Row(list, 0)->Cue();
    // A playing row gives the pause, stop and panic actions something they would act on if they
    // found the list.
    Row(list, 0)->Play(PLAY_MANUAL);
    harness.Pump();
    g_calls.clear();
    doc.messages.clear();
    for (int action = 1; action <= 18; ++action) {
        if (action == ACTION_PANIC_ALL) continue;  // needs no owner
        // Neither owner pointer is set, yet the key still matches and is swallowed.
        CHotKey key;
        key.m_nVirtualKey = 'K';
        key.m_nAction = action;
        AddHotKey(&key);
        EXPECT_TRUE(Down('K'));
        EXPECT_TRUE(Up('K'));
        EXPECT_EQ(Handled(), Calls{}) << action;
        // Removed after Handled has pumped; removing it sooner would drop the message and prove
        // nothing about the missing owner.
        RemoveHotKey(&key);
    }
    // Handled does not empty the document's messages, so this one check covers the posts of every
    // action in the loop.
    EXPECT_TRUE(doc.ListPosts(list).empty());
}

// The list's own NEXT and PREVIOUS triggers at the ends of the list: the
// document knows its selection only when MIDI asks it to move.
TEST_F(EngineTriggersTest, NextAndPreviousAtTheEndsPostOnlyFromMidi) {
    CEffectList* list = NewList({"A", "B"});  // and the end of show: three rows
    list->m_bKeyboardTriggers = 1;
    list->m_bMidiTriggers = 1;
    list->GetHotKey(ACTION_NEXT).m_nVirtualKey = plat::vk::NEXT;
    list->GetHotKey(ACTION_PREVIOUS).m_nVirtualKey = plat::vk::PRIOR;
    list->GetHotMidi(ACTION_NEXT).m_nStatus = 0xB0;
    list->GetHotMidi(ACTION_NEXT).m_nData1 = 0x10;
    list->GetHotMidi(ACTION_PREVIOUS).m_nStatus = 0xB0;
    list->GetHotMidi(ACTION_PREVIOUS).m_nData1 = 0x11;
    list->ReloadTriggers();
    // The test sets no action itself and relies on each slot carrying its own. A wrong one would
    // make all the cases below meaningless, hence ASSERT.
    ASSERT_EQ(list->GetHotKey(ACTION_NEXT).m_nAction, ACTION_NEXT);
    ASSERT_EQ(list->GetHotKey(ACTION_PREVIOUS).m_nAction, ACTION_PREVIOUS);

    enum Source { KEY_NEXT, KEY_PREVIOUS, MIDI_NEXT, MIDI_PREVIOUS };
    // Rows run from 0 to 2. From row 2 a key would select row 3, which does not exist, so nothing
    // is posted; from row 0 it selects 1. MIDI posts its relative command at either end.
    struct Case {
        int current;
        Source source;
        std::vector<ListPost> posted;
    } cases[] = {
        {2, KEY_NEXT, {}},
        {2, MIDI_NEXT, {{WM_LIST_SELECT_NEXT, 0}}},
        {0, KEY_PREVIOUS, {}},
        {0, MIDI_PREVIOUS, {{WM_LIST_SELECT_PREVIOUS, 0}}},
        {0, KEY_NEXT, {{WM_LIST_SELECT, 1}}},
        {2, KEY_PREVIOUS, {{WM_LIST_SELECT, 1}}},
    };
    for (const Case& c : cases) {
        list->m_nCurrentIndex = c.current;
        doc.messages.clear();
        switch (c.source) {
            case KEY_NEXT:
                // The key is swallowed even at the end of the list, where it posts nothing.
                EXPECT_TRUE(Down(plat::vk::NEXT));
                EXPECT_TRUE(Up(plat::vk::NEXT));
                break;
            case KEY_PREVIOUS:
                EXPECT_TRUE(Down(plat::vk::PRIOR));
                EXPECT_TRUE(Up(plat::vk::PRIOR));
                break;
            case MIDI_NEXT:
                Midi(0x7F10B0);
                break;
            case MIDI_PREVIOUS:
                Midi(0x7F11B0);
                break;
        }
        harness.Pump();
        EXPECT_EQ(doc.ListPosts(list), c.posted) << "row " << c.current << " source " << c.source;
    }
}

// A fired message names its registry entry; an entry removed before the
// message is handled leaves nothing to do, even when another took its place.
TEST_F(EngineTriggersTest, TriggerRemovedBeforeItsMessageIsHandledIsIgnored) {
    CEffectList* list = NewList({"E", "F"});
    ProbeEffect* e = Row(list, 0);
    ProbeEffect* f = Row(list, 1);

    GiveHotKey(e, 'K', 0, 1, ACTION_CUE_EFFECT);
    EXPECT_TRUE(Down('K'));
    EXPECT_TRUE(Up('K'));
    // E's message is still queued here. F then takes over the same key, so acting on the key
    // instead of the entry would wrongly cue F.
    e->m_bHotKey = 0;
    e->ReloadTriggers();
    GiveHotKey(f, 'K', 0, 1, ACTION_CUE_EFFECT);
    EXPECT_EQ(Handled(), Calls{});
    EXPECT_TRUE(Down('K'));
    EXPECT_TRUE(Up('K'));
    EXPECT_EQ(Handled(), Calls{"F.Cue"});

    // The same sequence for MIDI, which has to tell the old entry from the new one in the same
    // way.
    GiveHotMidi(e, 0x90, 0x3C, 0, ACTION_CUE_EFFECT);
    Midi(0x7F3C90);
    e->m_bHotMidi = 0;
    e->ReloadTriggers();
    GiveHotMidi(f, 0x90, 0x3C, 0, ACTION_CUE_EFFECT);
    EXPECT_EQ(Handled(), Calls{});
    Midi(0x7F3C90);
    EXPECT_EQ(Handled(), Calls{"F.Cue"});

    // The row itself goes: its triggers go with it.
    EXPECT_TRUE(Down('K'));
    EXPECT_TRUE(Up('K'));
    Midi(0x7F3C90);
    // One hot key message and one MIDI message for F are pending at this point. The removal itself
    // releases the row, which accounts for the only call logged; neither message cues F. The
    // pointer f is not used again after this.
    list->RemoveEffect(f);
    EXPECT_EQ(Handled(), Calls{"F.Release 2"});
}

}  // namespace
