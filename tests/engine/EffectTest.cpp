// The effect base: state operations and their messages, position and
// percent, editing (ApplyChanges), copies, texts, and the effect's record.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ProbeEffect.h"
#include "TestEffects.h"
#include "engine/core/Effect.h"
#include "engine/core/EffectList.h"
#include "engine/core/HotKey.h"
#include "engine/core/TimeCodeClock.h"
#include "engine/core/TimeCodeConversion.h"
#include "platform/core/Archive.h"
#include "support/ByteFixture.h"

namespace {

using kivtest::L;
using kivtest::RecordingWindow;
using kivtest::TestMediaEffect;

// The search compares addresses and doesn't look inside the keys, so another key with the same
// values doesn't count as registered.
bool HotKeyRegistered(const CHotKey* key) {
    auto keys = GetHotKeys();
    return std::find(keys.begin(), keys.end(), key) != keys.end();
}

bool HotMidiRegistered(const CHotMidi* trigger) {
    auto triggers = GetHotMidis();
    return std::find(triggers.begin(), triggers.end(), trigger) != triggers.end();
}

// The tests lean on three members of the base fixture: `owner`, the window that takes the
// document's messages, `harness`, which delivers them and moves the clock, and `engine`, which
// holds the master mixer.
class EffectTest : public kivtest::EngineTest {
protected:
    // The one message the effect posted to the document, after delivery.
    std::vector<kivtest::Message> Delivered() {
        // Clearing comes before the pump, so messages delivered earlier are dropped while those
        // still queued are kept. The result is what was posted since the last pump.
        owner.Clear();
        harness.Pump();
        return owner.messages;
    }
};

// ---------------------------------------------------------------------------
// State operations

TEST_F(EffectTest, NewEffectStartsFromTheMasterMixer) {
    // The mixer is changed before the effect exists, because the values are taken over during
    // construction.
    engine.m_masterMixer.SetAssignFlag(3, 1);
    engine.m_masterMixer.SetVolumeLeft(3, 1234);
    CEffect effect(owner.GetSafeHwnd());
    EXPECT_EQ(effect.GetState(), STATE_IDLE);
    EXPECT_EQ(effect.GetTypeName(), "???");
    EXPECT_EQ(effect.m_nPlayCount, 1);
    EXPECT_EQ(effect.m_assignments.GetAssignFlag(3), 1);
    EXPECT_EQ(effect.m_assignments.GetVolumeLeft(3), 1234);
    // A copy, not a share: later changes of the master stay out of the effect.
    engine.m_masterMixer.SetVolumeLeft(3, 10);
    EXPECT_EQ(effect.m_assignments.GetVolumeLeft(3), 1234);
}

// Each case runs one operation on a fresh effect and checks its return value, the new state and
// the single message. In the Goto case the base effect returns 0 and stays paused although 1 is
// passed to keep it running; MediaGotoLocatesAndRunsOrHolds covers an effect that can locate.
TEST_F(EffectTest, EachOperationSetsItsStateAndTellsTheDocument) {
    struct Case {
        const char* name;
        std::function<int(CEffect&)> op;
        int result, state;
        plat::UINT msg;
        plat::WPARAM wParam;
    } cases[] = {
        {"Cue", [](CEffect& e) { return e.Cue(); }, 1, STATE_CUED, WM_EFFECT_CUED, 0},
        {"Play manual", [](CEffect& e) { return e.Play(PLAY_MANUAL); }, 1, STATE_PLAYING,
         WM_EFFECT_PLAYING, PLAY_MANUAL},
        {"Play by wait", [](CEffect& e) { return e.Play(PLAY_BY_WAIT); }, 1, STATE_PLAYING,
         WM_EFFECT_PLAYING, PLAY_BY_WAIT},
        {"Play by time code", [](CEffect& e) { return e.Play(PLAY_BY_TIMECODE); }, 1, STATE_PLAYING,
         WM_EFFECT_PLAYING, 33629},
        {"Pause", [](CEffect& e) { return e.Pause(); }, 1, STATE_PAUSED, WM_EFFECT_PAUSED, 0},
        {"Stop", [](CEffect& e) { return e.Stop(); }, 1, STATE_STOPPED, WM_EFFECT_STOPPED, 0},
        {"Seek", [](CEffect& e) { return e.Seek(SEEK_RELATIVE, -20); }, 1, STATE_SEEKING,
         WM_EFFECT_SEEKING, 0},
        {"Goto", [](CEffect& e) { return e.Goto(500, 1); }, 0, STATE_PAUSED, WM_EFFECT_CHANGED, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CEffect effect(owner.GetSafeHwnd());
        // Starting from paused makes a change of state visible. SetState itself must post nothing,
        // or the count of one message below would not hold.
        effect.SetState(STATE_PAUSED);
        EXPECT_EQ(c.op(effect), c.result);
        EXPECT_EQ(effect.GetState(), c.state);
        auto seen = Delivered();
        // The assertion guards the indexing that follows. When it fails it leaves the whole test,
        // so the remaining cases do not run.
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].msg, c.msg);
        EXPECT_EQ(seen[0].wParam, c.wParam);
        EXPECT_EQ(seen[0].lParam, L(&effect));
    }
}

TEST_F(EffectTest, CueStartsFromTheTop) {
    CEffect effect(owner.GetSafeHwnd());
    // The position is written directly, so that a Cue which left it alone would be caught.
    effect.m_nPosition = 900;
    effect.Cue();
    EXPECT_EQ(effect.GetPosition(), 0);
}

// Two kinds of missing window are tried as the document: a null handle, and the handle of a window
// that has been destroyed. The list's handle is the destroyed one in both rounds.
TEST_F(EffectTest, NothingIsPostedWithoutAWindow) {
    RecordingWindow gone;
    // The handle value is saved while the window still exists, so that it can be used after the
    // window is gone.
    plat::HWND stale = gone.GetSafeHwnd();
    gone.DestroyWindow();
    for (plat::HWND notify : {plat::HWND(0), stale}) {
        CEffect effect(notify);
        effect.m_hListWnd = stale;
        effect.Cue();
        effect.Play(PLAY_MANUAL);
        effect.Release(RELEASE_FINISHED);
        // The queue is counted directly instead of being pumped, since a message to a window that
        // no longer exists would not show up in a recorder.
        EXPECT_EQ(plat::MessageLoop::QueuedCount(), 0u);
    }
}

TEST_F(EffectTest, ReleaseTellsTheListBeforeTheDocument) {
    std::vector<kivtest::Message> journal;
    // Both windows write to one journal. With separate records the order between the list's
    // message and the document's would be lost.
    RecordingWindow listWindow(&journal), document(&journal);
    CEffect effect(document.GetSafeHwnd());
    effect.m_hListWnd = listWindow.GetSafeHwnd();
    effect.Play(PLAY_MANUAL);
    effect.m_nPosition = 700;
    // The error flag and the position are given values that Release has to reset.
    effect.m_bError = 1;
    harness.Pump();
    // Pumping and then clearing removes what Play posted, so the two entries counted below come
    // from Release alone.
    journal.clear();

    EXPECT_EQ(effect.Release(RELEASE_FINISHED), 1);
    EXPECT_EQ(effect.GetState(), STATE_IDLE);
    EXPECT_EQ(effect.GetPosition(), 0);
    EXPECT_EQ(effect.m_bError, 0);
    harness.Pump();
    ASSERT_EQ(journal.size(), 2u);
    EXPECT_EQ(journal[0].window, listWindow.GetSafeHwnd());
    EXPECT_EQ(journal[1].window, document.GetSafeHwnd());
    for (const auto& m : journal) {
        EXPECT_EQ(m.msg, WM_EFFECT_RELEASED);
        EXPECT_EQ(m.wParam, plat::WPARAM(RELEASE_FINISHED));
        EXPECT_EQ(m.lParam, L(&effect));
    }
}

TEST_F(EffectTest, QuietReleasePostsNothing) {
    RecordingWindow listWindow;
    CEffect effect(owner.GetSafeHwnd());
    effect.m_hListWnd = listWindow.GetSafeHwnd();
    effect.Play(PLAY_MANUAL);
    effect.m_nPosition = 300;
    effect.m_bError = 1;
    harness.Pump();
    owner.Clear();

    EXPECT_EQ(effect.Release(RELEASE_QUIET), 1);
    EXPECT_EQ(effect.GetState(), STATE_IDLE);
    EXPECT_EQ(effect.GetPosition(), 0);
    EXPECT_EQ(effect.m_bError, 0);
    harness.Pump();
    EXPECT_TRUE(owner.messages.empty());
    // Unlike `owner`, this window was not cleared after the first pump, so the check also shows
    // that Play sent the list nothing.
    EXPECT_TRUE(listWindow.messages.empty());
}

// ---------------------------------------------------------------------------
// Position and percent

TEST_F(EffectTest, PercentRoundsUpWhileRunningAndStaysWithinBounds) {
    // The expected values are the whole percent, cut down, plus one while playing or paused, and
    // held within 0 to 100. So 500 of 1000 gives 50 when cued but 51 when paused, 995 paused gives
    // 99 + 1 = 100, and 9000 stays at 100. A length of 0 gives 0 in both states tried.
    struct Case {
        int state, position, length, percent;
    } cases[] = {
        {STATE_PLAYING, 0, 0, 0},         {STATE_IDLE, 500, 0, 0},
        {STATE_PLAYING, 0, 1000, 1},      {STATE_PAUSED, 500, 1000, 51},
        {STATE_CUED, 500, 1000, 50},      {STATE_STOPPED, 999, 1000, 99},
        {STATE_PAUSED, 995, 1000, 100},   {STATE_PLAYING, 1000, 1000, 100},
        {STATE_PLAYING, 9000, 1000, 100}, {STATE_IDLE, -50, 1000, 0},
        {STATE_IDLE, 1, 3, 33},
    };
    for (const Case& c : cases) {
        CEffect effect;
        effect.SetState(c.state);
        // The last tick is set to the present one, so a playing case has no elapsed time to add to
        // the position written next.
        effect.m_nLastTick = GetEngineTick();
        effect.m_nPosition = c.position;
        effect.m_nLength = c.length;
        EXPECT_EQ(effect.GetPercent(), c.percent)
            << "state " << c.state << " position " << c.position << " length " << c.length;
    }
}

TEST_F(EffectTest, PositionRunsWithTheEngineTickOnlyWhilePlaying) {
    CEffect effect(owner.GetSafeHwnd());
    effect.m_nLength = 1000;
    effect.Cue();
    effect.Play(PLAY_MANUAL);
    harness.Advance(300);
    // 300 of 1000 ms is 30 percent, and a running effect shows one more.
    EXPECT_EQ(effect.GetPercent(), 31);
    EXPECT_EQ(effect.GetPosition(), 300);

    effect.Pause();
    // If the pause did not hold the position, these 500 ms would carry it to 800.
    harness.Advance(500);
    EXPECT_EQ(effect.GetPercent(), 31);
    EXPECT_EQ(effect.GetPosition(), 300);
}

TEST_F(EffectTest, MediaGotoLocatesAndRunsOrHolds) {
    for (int keepRunning : {0, 1}) {
        SCOPED_TRACE(keepRunning);
        TestMediaEffect effect(owner.GetSafeHwnd());
        // With this switch on, the test effect can find a place in its media, so Goto is expected
        // to move the position and honour its second argument.
        effect.locates = true;
        effect.m_nLength = 2000;
        effect.Cue();
        // Starting from 1500 makes the Goto to 485 a jump backwards, which running time could not
        // produce.
        effect.Seek(SEEK_ABSOLUTE, 1500);
        effect.Play(PLAY_MANUAL);
        harness.Pump();
        owner.Clear();

        // The result is 0 even though the jump succeeds, so callers can't read it as a failure.
        EXPECT_EQ(effect.Goto(485, keepRunning), 0);
        EXPECT_EQ(effect.GetState(), keepRunning ? STATE_PLAYING : STATE_PAUSED);
        EXPECT_EQ(effect.GetPosition(), 485);
        harness.Pump();
        EXPECT_EQ(owner.Params(WM_EFFECT_CHANGED, &effect), std::vector<plat::WPARAM>{0});
        // The change message must be the last one, after whatever the jump posts about its state.
        EXPECT_EQ(owner.messages.back().msg, WM_EFFECT_CHANGED);
    }
}

// ---------------------------------------------------------------------------
// Editing

TEST_F(EffectTest, ApplyChangesReloadsByTheChangeLevel) {
    // The level decides how much is redone. Level 1 only posts the change and stays set. Level 2
    // releases a playing, paused or cued effect and brings it back to the same state and place.
    // Level 3 releases a playing or paused one and leaves it cued at 0. A stopped effect at level
    // 2 is not released: it keeps its place, and the level still returns to 0.
    struct Case {
        const char* name;
        int state, level;
        int result, endState, endPosition, endLevel;
        int changedMessages, stoppedReleases;
    } cases[] = {
        {"nothing changed", STATE_PLAYING, 0, 0, STATE_PLAYING, 700, 0, 0, 0},
        {"texts only", STATE_PLAYING, 1, 0, STATE_PLAYING, 700, 1, 1, 0},
        {"levels while playing", STATE_PLAYING, 2, 1, STATE_PLAYING, 700, 0, 1, 1},
        {"reload while playing", STATE_PLAYING, 3, 1, STATE_CUED, 0, 0, 1, 1},
        {"levels while paused", STATE_PAUSED, 2, 1, STATE_PAUSED, 700, 0, 1, 1},
        {"reload while paused", STATE_PAUSED, 3, 1, STATE_CUED, 0, 0, 1, 1},
        {"levels while cued", STATE_CUED, 2, 1, STATE_CUED, 0, 0, 1, 1},
        {"levels while stopped", STATE_STOPPED, 2, 0, STATE_STOPPED, 700, 0, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestMediaEffect effect(owner.GetSafeHwnd());
        effect.m_nLength = 2000;
        effect.Cue();
        // The cued case skips this block, because Play would take it out of the cued state.
        if (c.state != STATE_CUED) {
            // Seeking to 700 sets the place without running the clock. The clock is not advanced
            // in this test, so the position stays exactly 700 until ApplyChanges acts.
            effect.Seek(SEEK_ABSOLUTE, 700);
            effect.Play(PLAY_MANUAL);
            if (c.state == STATE_PAUSED) effect.Pause();
            if (c.state == STATE_STOPPED) effect.Stop();
        }
        ASSERT_EQ(effect.GetState(), c.state);
        effect.m_nChangeLevel = c.level;
        // The error is set in every case, so even the one with level 0 has to clear it.
        effect.m_bError = 1;
        harness.Pump();
        owner.Clear();

        EXPECT_EQ(effect.ApplyChanges(), c.result);
        EXPECT_EQ(effect.GetState(), c.endState);
        EXPECT_EQ(effect.GetPosition(), c.endPosition);
        EXPECT_EQ(effect.m_nChangeLevel, c.endLevel);
        EXPECT_EQ(effect.m_bError, 0);
        harness.Pump();
        auto changed = owner.Params(WM_EFFECT_CHANGED, &effect);
        EXPECT_EQ(int(changed.size()), c.changedMessages);
        // An edit posts the change with 1, while Goto and a learned stamp post the same message
        // with 0.
        for (auto w : changed) EXPECT_EQ(w, 1u);
        auto released = owner.Params(WM_EFFECT_RELEASED, &effect);
        // Only releases with this reason are counted, so a release for another reason would not
        // affect the number.
        EXPECT_EQ(int(std::count(released.begin(), released.end(), plat::WPARAM(RELEASE_STOPPED))),
                  c.stoppedReleases);
    }
}

TEST_F(EffectTest, AnEditedPausedCueThatCannotStartAgainIsStoppedAndNothingFollows) {
    auto* list = new CEffectList(&owner, 0);
    auto ownedCue = std::make_unique<kivtest::ProbeEffect>(owner.GetSafeHwnd());
    // The plain pointer is taken before the move, since the list owns the effect afterwards and
    // the test still needs to reach it.
    auto* cue = ownedCue.get();
    cue->name = "P";
    cue->m_nLength = 2000;
    ASSERT_EQ(list->InsertEffect(0, std::move(ownedCue)), 0);
    AddRow(list, EFFECT_AUTOFOLLOW);
    auto* follower = AddRow<TestMediaEffect>(list, EFFECT_WAVE);
    ASSERT_EQ(list->Cue(0), 1);
    ASSERT_EQ(list->Play(0, PLAY_MANUAL), 1);  // arms the autofollow
    ASSERT_EQ(list->Pause(0), 1);
    harness.Pump();
    owner.Clear();
    // The call log is static and shared by all probe effects, so the calls made during setup are
    // dropped here, and the log is emptied again at the end for the next test.
    kivtest::ProbeEffect::calls.clear();

    cue->m_nChangeLevel = 2;
    // Play is made to fail only now, after the setup needed it to succeed. Level 2 then releases
    // and cues the effect, and the failure comes at the restart.
    cue->playFails = true;
    EXPECT_EQ(cue->ApplyChanges(), 0);
    harness.Pump();

    EXPECT_EQ(cue->GetState(), STATE_IDLE);
    const std::string stopped = std::to_string(RELEASE_STOPPED);
    // The order matters: release, cue, the failed play, then a second release that cleans up. No
    // Pause follows, because there is nothing running to hold.
    EXPECT_EQ(kivtest::ProbeEffect::calls,
              (std::vector<std::string>{"P.Release " + stopped, "P.Cue",
                                        "P.Play " + std::to_string(PLAY_MANUAL),
                                        "P.Release " + stopped}));
    // This checks the reasons, not the number of messages. Both releases must say stopped, since a
    // finished cue is what would let the armed autofollow go on.
    for (plat::WPARAM reason : owner.Params(WM_EFFECT_RELEASED, cue))
        EXPECT_EQ(reason, plat::WPARAM(RELEASE_STOPPED));
    EXPECT_EQ(follower->GetState(), STATE_IDLE) << "the autofollow went on";
    kivtest::ProbeEffect::calls.clear();
}

TEST_F(EffectTest, ApplyChangesReEntersTheTriggersByTheirFlags) {
    CEffect effect(owner.GetSafeHwnd());
    // Setting the flags does not enter the triggers by itself; ApplyChanges compares nothing here
    // but brings the registries in line with the flags.
    effect.m_bHotKey = 1;
    effect.m_bHotMidi = 1;
    effect.ApplyChanges();
    EXPECT_TRUE(HotKeyRegistered(&effect.m_hotKey));
    EXPECT_TRUE(HotMidiRegistered(&effect.m_hotMidi));
    // The trigger must point back to its effect, which is how a registered key or MIDI message can
    // be traced to the cue it belongs to.
    EXPECT_EQ(effect.m_hotKey.m_pOwnerEffect, &effect);
    EXPECT_EQ(effect.m_hotMidi.m_pOwnerEffect, &effect);

    effect.ApplyChanges();  // never twice in a registry
    auto keys = GetHotKeys();
    EXPECT_EQ(std::count(keys.begin(), keys.end(), &effect.m_hotKey), 1);

    // Only the key's flag is cleared, which shows that the two triggers are handled independently.
    effect.m_bHotKey = 0;
    effect.ApplyChanges();
    EXPECT_FALSE(HotKeyRegistered(&effect.m_hotKey));
    EXPECT_TRUE(HotMidiRegistered(&effect.m_hotMidi));
}

TEST_F(EffectTest, PlayTakesTheClockAsStampWhileTheListLearns) {
    CEffectList* list = new CEffectList(&owner, 1);
    std::unique_ptr<CEffect> ownedEffect = list->CreateEffect(EFFECT_WAVE);
    CEffect* effect = ownedEffect.get();
    list->InsertEffect(0, std::move(ownedEffect));
    // This is 1:02:03.500, or 3,723,500 ms.
    SetTimeCodeTime(((1 * 60 + 2) * 60 + 3) * 1000 + 500);

    // Learned in the engine's 25-frame format, the stamp still keeps the
    // milliseconds, which is how the schedule reads it back.
    engine.SetTimeCodeFlag(TIMECODE_25_EBU);
    list->m_bLearnTimeCode = 1;
    effect->Play(PLAY_MANUAL);
    EXPECT_EQ(effect->m_bTimeCode, 1);
    EXPECT_EQ(effect->m_nStampHours, 1);
    EXPECT_EQ(effect->m_nStampMinutes, 2);
    EXPECT_EQ(effect->m_nStampSeconds, 3);
    // The frames field holds the 500 milliseconds here, not a frame number below 25. Dividing it
    // into frames would lose precision and break the comparison on the next line.
    EXPECT_EQ(effect->m_nStampFrames, 500);
    EXPECT_EQ(StampMilliseconds(*effect), GetTimeCodeTime());
    harness.Pump();
    int changed = owner.IndexOf(WM_EFFECT_CHANGED, effect);
    int playing = owner.IndexOf(WM_EFFECT_PLAYING, effect);
    // This guards the cast to an unsigned index below, which would turn a negative result into a
    // huge one.
    ASSERT_GE(changed, 0);
    // The document has to hear of the new stamp before it hears that the effect is playing.
    EXPECT_LT(changed, playing);
    EXPECT_EQ(owner.messages[size_t(changed)].wParam, 0u);

    // Not learning: the stamp is left alone.
    list->m_bLearnTimeCode = 0;
    effect->m_bTimeCode = 0;
    // The earlier messages are dropped so that the count of zero applies to the second Play alone.
    owner.Clear();
    effect->Play(PLAY_MANUAL);
    harness.Pump();
    EXPECT_EQ(effect->m_bTimeCode, 0);
    EXPECT_EQ(owner.Count(WM_EFFECT_CHANGED), 0);
}

// ---------------------------------------------------------------------------
// Copies and texts

TEST_F(EffectTest, CopyKeepsTheCueButNotTheScriptPosition) {
    // The source gets a value other than the default in nearly every field, so that a field left
    // out of the copy, or wrongly carried over, shows up.
    RecordingWindow listWindow;
    CEffectList* list = new CEffectList(&owner, 1);
    TestMediaEffect source(owner.GetSafeHwnd());
    source.m_strCueNumber = "12";
    source.m_nLength = 4000;
    source.m_nPosition = 250;
    source.m_strDescription = "Door slam";
    source.m_strNotes = "Cue on the slam";
    source.m_strFilePath = "sounds/door.wav";
    source.m_strAct = "I";
    source.m_strScene = "2";
    source.m_strPage = "14";
    source.m_bTimeCode = 1;
    source.m_nStampSeconds = 10;
    source.m_nStampFrames = 15;
    source.m_bHotKey = 1;
    source.m_hotKey.m_nVirtualKey = 116;
    source.m_nPlayCount = 3;
    source.m_bCustomDescription = 1;
    source.m_nReserved = 9;
    source.m_segments.AddTail(new CLoopEffect(CTimeCode(0, 0, 1, 0), CTimeCode(0, 0, 2, 0), 2));
    source.m_assignments.SetVolumeLeft(1, 5000);
    source.m_pOwnerList = list;
    source.m_hListWnd = listWindow.GetSafeHwnd();
    source.m_nId = 5;
    source.m_nChangeLevel = 2;
    source.m_bError = 1;
    source.SetState(STATE_PLAYING);

    std::unique_ptr<CEffect> copy(source.Clone());
    // The clone comes back as a base pointer. The cast proves that the derived type survived and
    // the effect was not reduced to its base.
    ASSERT_NE(dynamic_cast<TestMediaEffect*>(copy.get()), nullptr);
    EXPECT_EQ(copy->GetCueNumber(), "12");
    EXPECT_EQ(copy->GetLength(), 4000);
    EXPECT_EQ(copy->GetPosition(), 250);
    EXPECT_EQ(copy->m_nType, EFFECT_WAVE);
    EXPECT_EQ(copy->m_strDescription, "Door slam");
    EXPECT_EQ(copy->m_strNotes, "Cue on the slam");
    EXPECT_EQ(copy->m_strFilePath, "sounds/door.wav");
    // Act, scene and page say where the source stands in the script, so they start empty in the
    // copy, while the cue number is kept.
    EXPECT_EQ(copy->m_strAct, "");
    EXPECT_EQ(copy->m_strScene, "");
    EXPECT_EQ(copy->m_strPage, "");
    EXPECT_EQ(copy->m_nStampSeconds, 10);
    EXPECT_EQ(copy->m_nStampFrames, 15);
    EXPECT_EQ(copy->m_hotKey.m_nVirtualKey, 116);
    // The copied key must belong to the copy. Had the pointer been taken over as it was, the
    // copy's key would lead back to the source.
    EXPECT_EQ(copy->m_hotKey.m_pOwnerEffect, copy.get());
    // The copy carries the key's settings but is not entered in the registry, so making a copy
    // does not give one key two active owners.
    EXPECT_FALSE(HotKeyRegistered(&copy->m_hotKey));
    EXPECT_EQ(copy->m_nPlayCount, 3);
    EXPECT_EQ(copy->m_bCustomDescription, 1);
    EXPECT_EQ(copy->m_nReserved, 9);
    ASSERT_EQ(copy->m_segments.GetCount(), 1);
    // The segment has to be a separate object with equal values, so that editing it in one effect
    // leaves the other alone.
    EXPECT_NE(copy->m_segments.GetAt(0), source.m_segments.GetAt(0));
    EXPECT_EQ(copy->m_segments.GetAt(0)->GetEndMs(), 2000u);
    EXPECT_EQ(copy->m_assignments.GetVolumeLeft(1), 5000);
    EXPECT_EQ(copy->m_hNotifyWnd, owner.GetSafeHwnd());
    EXPECT_EQ(copy->GetOwnerList(), list);
    // From here on the fields belong to the source's place in its list or to its current run, so
    // the copy starts without them even though it keeps the owner list.
    EXPECT_EQ(copy->m_hListWnd, 0u);
    EXPECT_EQ(copy->m_nId, 0);
    EXPECT_EQ(copy->m_nChangeLevel, 0);
    EXPECT_EQ(copy->m_bError, 0);
    EXPECT_EQ(copy->GetState(), STATE_IDLE);
}

TEST_F(EffectTest, ListTextPutsTheCueNumberInFront) {
    // The number is set right-aligned in four characters after the Q: "7" gets three spaces and
    // "1.5" one. A longer number such as "12345" is not cut. Without a number the prefix is left
    // out, and an empty description still leaves the space after the number.
    struct Case {
        const char* cue;
        const char* description;
        const char* text;
    } cases[] = {
        {"", "Door slam", "Door slam"},
        {"12", "Door slam", "Q  12 Door slam"},
        {"1.5", "Rain", "Q 1.5 Rain"},
        {"12345", "Wind", "Q12345 Wind"},
        {"7", "", "Q   7 "},
    };
    for (const Case& c : cases) {
        CEffect effect;
        effect.m_strCueNumber = c.cue;
        effect.m_strDescription = c.description;
        EXPECT_EQ(effect.GetListText(), c.text);
    }
}

TEST_F(EffectTest, TriggerDescriptions) {
    CEffect effect;
    EXPECT_EQ(effect.GetKeyboardTriggerDescription(), "Keyboard Trigger: None");
    EXPECT_EQ(effect.GetMidiTriggerDescription(), "MIDI Trigger: None");
    effect.m_bHotKey = 1;
    effect.m_hotKey.m_bCtrl = 1;
    // 116 is the virtual key code of F5.
    effect.m_hotKey.m_nVirtualKey = 116;
    effect.m_bHotMidi = 1;
    effect.m_hotMidi.m_nStatus = 0x90;
    effect.m_hotMidi.m_nData1 = 0x3C;
    effect.m_hotMidi.m_nData2 = 0;
    EXPECT_EQ(effect.GetKeyboardTriggerDescription(), "Keyboard: CTRL-F5");
    // The bytes are shown in lower-case hexadecimal without leading zeros, so 0x3C becomes 3ch and
    // 0 becomes 0h.
    EXPECT_EQ(effect.GetMidiTriggerDescription(), "MIDI: 90h 3ch 0h");
}

TEST_F(EffectTest, ChannelsAreTheAssignedGroupsInOrder) {
    CEffect effect;
    // Group 1 is assigned in a default mixer, as the stored record further down shows, so it is
    // cleared to leave exactly the three groups set next.
    effect.m_assignments.SetAssignFlag(1, 0);
    // The groups are set from high to low, so the ascending result can't come from the order of
    // assignment.
    for (int g : {8, 3, 0}) effect.m_assignments.SetAssignFlag(g, 1);
    // Nine places hold groups 0 to 8, the most that can be assigned.
    int groups[9] = {};
    ASSERT_EQ(effect.GetChannels(groups), 3);
    EXPECT_EQ(groups[0], 0);
    EXPECT_EQ(groups[1], 3);
    EXPECT_EQ(groups[2], 8);

    int left = 0, right = 0;
    EXPECT_EQ(effect.SetGroupVolume(3, 4000, 6000), 1);
    effect.GetGroupVolume(3, left, right);
    EXPECT_EQ(left, 4000);
    EXPECT_EQ(right, 6000);
}

TEST_F(EffectTest, DestructionLeavesNoTriggerBehind) {
    auto effect = std::make_unique<CEffect>(owner.GetSafeHwnd());
    effect->m_bHotKey = 1;
    effect->m_bHotMidi = 1;
    // The flags alone enter nothing, so the triggers are registered here; otherwise the checks
    // after destruction would pass without proving anything.
    effect->ReloadTriggers();
    int entry = AddTimeCodeTrigger(owner.GetSafeHwnd(), WM_TIMECODE_EVENT, 5000, effect.get());
    ASSERT_GT(entry, 0);
    // The addresses are kept as integers because the pointers themselves must not be used once the
    // effect is destroyed.
    auto key = reinterpret_cast<uintptr_t>(&effect->m_hotKey);
    auto midi = reinterpret_cast<uintptr_t>(&effect->m_hotMidi);
    effect.reset();

    for (CHotKey* k : GetHotKeys()) EXPECT_NE(reinterpret_cast<uintptr_t>(k), key);
    for (CHotMidi* t : GetHotMidis()) EXPECT_NE(reinterpret_cast<uintptr_t>(t), midi);
    // An entry without a window is a free one, so the destructor must have removed the time code
    // trigger as well.
    EXPECT_EQ(GetTimeCodeTrigger(entry).window, 0u);
}

// ---------------------------------------------------------------------------
// The effect's record

using kivtest::Bytes;
using Record = kivtest::ByteFixture<>;

// This word announces a class that appears for the first time and is followed by a number and the
// class's name. Later objects of the class refer to it by index instead.
constexpr uint16_t kNewClass = 0xFFFF;

// Which of the version-dependent fields a record holds.
struct Layout {
    // The flags stand in the order of the fields in the record. The tables fill them by position,
    // so reordering them would silently change what each version means.
    bool id, customDescription, segments, playCount, pairMode;
};
constexpr Layout kFullLayout{true, true, true, true, true};

// The effect record as the list file holds it. Values: id 7, typed
// description, one segment 0:00:01.250 to 0:00:04.000 played twice, play
// count 3, the texts, reserved word 0x1234, stamp 1:02:03 frame 4, hot key
// CTRL-F5 (play), MIDI trigger 90 3C 00 (cue), length 4500, the default
// mixer of 8 groups.
Bytes EffectRecord(const Layout& layout, int pairMode) {
    Record r;
    if (layout.id) r.I32(7);
    if (layout.customDescription) r.I32(1);
    if (layout.segments) {
        // The segment's class takes archive index 1, the segment index 2.
        r.U16(1).U16(kNewClass).U16(1).Name("CLoopEffect");
        // The stored order differs from that of the CTimeCode constructor: CTimeCode(0, 0, 1, 250)
        // is written as 0, 1, 0, 250, with the seconds ahead of the minutes.
        r.I32(0).I32(1).I32(0).I32(250);  // hours, seconds, minutes, milliseconds
        r.I32(0).I32(4).I32(0).I32(0);
        r.I32(2);
    }
    if (layout.playCount) r.I32(3);
    r.Text("sounds/door.wav").Text("Door slam").Text("12").Text("Slam on the line");
    r.Text("I").Text("2").Text("14");
    r.I32(0x1234);
    // The time code flag comes first, then the stamp. Here the minutes come before the seconds,
    // unlike in the segment above.
    r.I32(1).I32(1).I32(2).I32(3).I32(4);
    r.I32(1).I32(0).I32(1).I32(0).I32(116).I32(1).I32(ACTION_PLAY_EFFECT);
    // The three MIDI bytes take one byte each, while the flag before them and the action after
    // them take four.
    r.I32(1).U8(0x90).U8(0x3C).U8(0x00).I32(ACTION_CUE_EFFECT);
    r.I32(4500);
    // Nine channel elements. CChannel's class takes the next archive index
    // (after the segment's class and object when there is one).
    const uint16_t channelClass = layout.segments ? 3 : 1;
    // Nine elements are stored for a mixer of 8 groups, because group 0 has an element too.
    r.U16(9);
    r.U16(kNewClass).U16(1).Name("CChannel").I32(0).I32(0).I32(0).I32(0);
    // The high bit marks a reference to a class already named: 0x8003 when a segment came first,
    // 0x8001 without one. Group 1 is the one assigned by default, with both sides at 9500.
    r.U16(0x8000 | channelClass).I32(1).I32(1).I32(9500).I32(9500);
    for (int i = 2; i <= 8; ++i) r.U16(0x8000 | channelClass).I32(0).I32(0).I32(0).I32(0);
    if (layout.pairMode) r.I32(pairMode);
    return r.bytes;
}

class EffectRecordTest : public EffectTest {
protected:
    EffectRecordTest() : list(new CEffectList(&owner, 1)) {}

    // The record does not hold its own version, so the list's is set before Serialize reads it.
    // `left` receives the number of unread bytes; when loading throws, it is not written.
    void Load(CEffect& effect, Bytes bytes, int version, size_t* left = nullptr) {
        list->m_nFormatVersion = version;
        plat::Archive ar(plat::Archive::load, bytes);
        effect.Serialize(ar, list);
        if (left) *left = ar.BytesLeft();
    }

    CEffectList* list;
};

TEST_F(EffectRecordTest, StoresTheCurrentLayoutByteForByte) {
    CEffect effect;
    effect.m_nId = 7;
    effect.m_bCustomDescription = 1;
    effect.m_segments.AddTail(new CLoopEffect(CTimeCode(0, 0, 1, 250), CTimeCode(0, 0, 4, 0), 2));
    effect.m_nPlayCount = 3;
    effect.m_strFilePath = "sounds/door.wav";
    effect.m_strDescription = "Door slam";
    effect.m_strCueNumber = "12";
    effect.m_strNotes = "Slam on the line";
    effect.m_strAct = "I";
    effect.m_strScene = "2";
    effect.m_strPage = "14";
    effect.m_nReserved = 0x1234;
    effect.m_bTimeCode = 1;
    effect.m_nStampHours = 1;
    effect.m_nStampMinutes = 2;
    effect.m_nStampSeconds = 3;
    effect.m_nStampFrames = 4;
    effect.m_bHotKey = 1;
    effect.m_hotKey.m_bCtrl = 1;
    effect.m_hotKey.m_nVirtualKey = 116;
    effect.m_bHotMidi = 1;
    effect.m_hotMidi.m_nStatus = 0x90;
    effect.m_hotMidi.m_nData1 = 0x3C;
    // The MIDI action is set, but the hot key's is not: the expected record holds
    // ACTION_PLAY_EFFECT there, so that must be a new key's default. The mixer is likewise left as
    // it was constructed.
    effect.m_hotMidi.m_nAction = ACTION_CUE_EFFECT;
    effect.m_nLength = 4500;

    Bytes bytes;
    plat::Archive ar(plat::Archive::store, bytes);
    effect.Serialize(ar, list);
    EXPECT_EQ(bytes, EffectRecord(kFullLayout, 0));
}

TEST_F(EffectRecordTest, LoadsEveryFieldAndReEntersTheTriggers) {
    std::unique_ptr<CEffect> ownedEffect = list->CreateEffect(EFFECT_WAVE);
    CEffect* effect = ownedEffect.get();
    list->InsertEffect(0, std::move(ownedEffect));
    effect->Cue();
    // The state and the position are set beforehand, so that the checks at the end can show that
    // loading leaves them alone.
    effect->m_nPosition = 40;
    // Starting from 1 makes sure that the 0 expected below was really written by Load.
    size_t left = 1;
    // Pair mode 1 is used because 0 is what a new effect stores, and would not prove that the
    // field was read.
    Load(*effect, EffectRecord(kFullLayout, 1), 520, &left);

    EXPECT_EQ(left, 0u);
    EXPECT_EQ(effect->m_nId, 7);
    EXPECT_EQ(effect->m_bCustomDescription, 1);
    ASSERT_EQ(effect->m_segments.GetCount(), 1);
    EXPECT_EQ(effect->m_segments.GetAt(0)->GetStartMs(), 1250u);
    EXPECT_EQ(effect->m_segments.GetAt(0)->GetEndMs(), 4000u);
    EXPECT_EQ(effect->m_segments.GetAt(0)->m_repeatCount, 2);
    EXPECT_EQ(effect->m_nPlayCount, 3);
    EXPECT_EQ(effect->m_strFilePath, "sounds/door.wav");
    EXPECT_EQ(effect->m_strDescription, "Door slam");
    EXPECT_EQ(effect->m_strCueNumber, "12");
    EXPECT_EQ(effect->m_strNotes, "Slam on the line");
    EXPECT_EQ(effect->m_strAct, "I");
    EXPECT_EQ(effect->m_strScene, "2");
    EXPECT_EQ(effect->m_strPage, "14");
    EXPECT_EQ(effect->m_nReserved, 0x1234);
    EXPECT_EQ(effect->m_bTimeCode, 1);
    EXPECT_EQ(effect->m_nStampHours, 1);
    EXPECT_EQ(effect->m_nStampMinutes, 2);
    EXPECT_EQ(effect->m_nStampSeconds, 3);
    EXPECT_EQ(effect->m_nStampFrames, 4);
    EXPECT_EQ(effect->m_bHotKey, 1);
    EXPECT_EQ(effect->m_hotKey.m_bCtrl, 1);
    EXPECT_EQ(effect->m_hotKey.m_nVirtualKey, 116);
    EXPECT_EQ(effect->m_hotKey.m_nAction, ACTION_PLAY_EFFECT);
    EXPECT_EQ(effect->m_bHotMidi, 1);
    EXPECT_EQ(effect->m_hotMidi.m_nStatus, 0x90);
    EXPECT_EQ(effect->m_hotMidi.m_nData1, 0x3C);
    EXPECT_EQ(effect->m_hotMidi.m_nAction, ACTION_CUE_EFFECT);
    EXPECT_EQ(effect->GetLength(), 4500);
    // The count leaves out group 0, so nine stored elements give 8 channels.
    EXPECT_EQ(effect->m_assignments.GetChannelCount(), 8);
    EXPECT_EQ(effect->m_assignments.GetVolumeRight(1), 9500);
    EXPECT_EQ(effect->m_assignments.GetPairMode(), 1);

    EXPECT_TRUE(HotKeyRegistered(&effect->m_hotKey));
    EXPECT_TRUE(HotMidiRegistered(&effect->m_hotMidi));
    EXPECT_EQ(effect->m_hotKey.m_pOwnerEffect, effect);
    EXPECT_EQ(effect->m_hotMidi.m_pOwnerEffect, effect);
    auto keys = GetHotKeys();
    EXPECT_EQ(std::count(keys.begin(), keys.end(), &effect->m_hotKey), 1);

    // Run-time state and place are not in the record.
    EXPECT_EQ(effect->GetState(), STATE_CUED);
    EXPECT_EQ(effect->GetPosition(), 40);
    EXPECT_EQ(effect->m_hNotifyWnd, owner.GetSafeHwnd());
    EXPECT_EQ(effect->GetOwnerList(), list);
}

TEST_F(EffectRecordTest, OlderVersionsHoldFewerLeadingFields) {
    // Fields mostly accumulate with the version: play count from 501, segments from 503, the typed
    // description from 504 and pair mode from 512. The id is the exception: it is there from 505
    // but missing in 510, so a plain "at least 505" test would misread that version.
    struct Case {
        int version;
        Layout layout;
    } cases[] = {
        {500, {false, false, false, false, false}}, {501, {false, false, false, true, false}},
        {502, {false, false, false, true, false}},  {503, {false, false, true, true, false}},
        {504, {false, true, true, true, false}},    {505, {true, true, true, true, false}},
        {509, {true, true, true, true, false}},     {510, {false, true, true, true, false}},
        {511, {true, true, true, true, false}},     {512, {true, true, true, true, true}},
        {520, {true, true, true, true, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        std::unique_ptr<CEffect> effect(list->CreateEffect(EFFECT_WAVE));
        // Versions 500 to 504 and 510 have no id, and the effect must then keep the one it was
        // created with.
        const int factoryId = effect->m_nId;
        size_t left = 1;
        Load(*effect, EffectRecord(c.layout, 1), c.version, &left);

        // Reading one field too many or too few would shift everything after it, so an empty
        // remainder and the description and length below confirm that the layout was matched.
        EXPECT_EQ(left, 0u);
        EXPECT_EQ(effect->m_nId, c.layout.id ? 7 : factoryId);
        EXPECT_EQ(effect->m_bCustomDescription, c.layout.customDescription ? 1 : 0);
        EXPECT_EQ(effect->m_segments.GetCount(), c.layout.segments ? 1 : 0);
        EXPECT_EQ(effect->m_nPlayCount, c.layout.playCount ? 3 : 1);
        EXPECT_EQ(effect->m_assignments.GetPairMode(), c.layout.pairMode ? 1 : 0);
        EXPECT_EQ(effect->m_strDescription, "Door slam");
        EXPECT_EQ(effect->GetLength(), 4500);
    }
}

TEST_F(EffectRecordTest, ATruncatedRecordThrows) {
    const Bytes full = EffectRecord(kFullLayout, 0);
    // Each shorter length is tried, from an empty record to one byte short. The full size is left
    // out because that record is valid.
    for (size_t size = 0; size < full.size(); ++size) {
        // A new effect is made for each length, since a load that throws midway may have filled
        // some of the fields.
        std::unique_ptr<CEffect> effect(list->CreateEffect(EFFECT_WAVE));
        Bytes cut(full.begin(), full.begin() + std::ptrdiff_t(size));
        EXPECT_THROW(Load(*effect, cut, 520), plat::ArchiveException) << size << " bytes";
    }
}

}  // namespace
