// The fade and stop control effects: levels along the three curves, the
// master attenuation, shared targets, scrubbing, the timer against releases
// on two threads, their records, copies, descriptions, and how removal and
// replacement of their targets reach them.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "TestEffects.h"
#include "engine/core/EffectEngine.h"
#include "engine/core/EffectList.h"
#include "engine/core/EffectTimer.h"
#include "engine/core/FadeEffect.h"
#include "engine/core/StopEffect.h"
#include "engine/core/TimeCodeClock.h"
#include "platform/core/Archive.h"
#include "support/ByteFixture.h"

namespace {

using kivtest::RecordingWindow;
using kivtest::ScopedEffectClass;

// A sound row as the fade sees one: it starts at its stored levels, records
// every set of levels it is asked to apply (as its outputs would hear them,
// the master attenuation taken off), and a stop ends it.
class LevelEffect : public CEffect {
public:
    // The type is set here because rows are created and cast by it: AddSound asks the list for
    // EFFECT_WAVE and expects a LevelEffect back.
    explicit LevelEffect(plat::HWND notify) : CEffect(notify) {
        m_nType = EFFECT_WAVE;
        m_strTypeName = "Wave";
    }
    // Only the base part is copied. The recorded steps, the stop count and the probe switch of a
    // copy start at their defaults.
    LevelEffect(const LevelEffect& other) : CEffect(other) {}
    std::unique_ptr<CEffect> Clone() const override { return std::make_unique<LevelEffect>(*this); }

    // Each cue puts the stored levels back into the live ones, so whatever an earlier fade left in
    // m_liveLevels is gone once the sound is cued again. The stored levels in m_assignments are
    // read and not changed.
    int Cue() override {
        m_liveLevels.CopyFrom(m_assignments);
        return CEffect::Cue();
    }
    // Counts every call, also one on a sound that is not playing, so a test can tell a stop that
    // was sent from one that was not. The release follows the base stop and carries
    // RELEASE_STOPPED.
    int Stop() override {
        ++stops;
        CEffect::Stop();
        return Release(RELEASE_STOPPED);
    }
    // Takes a snapshot of the levels handed in by a fade step. GetVolumeLeft and GetVolumeRight
    // have the master attenuation taken off, unlike RawLeft and RawRight below: a raw 9000 under
    // an attenuation of 300 is recorded as 8700.
    void AdjustVolume(CChannelMixer& levels) override {
        Applied a;
        // Compares addresses, not values: true only if the step passed this sound's own live mixer
        // and not a copy with equal levels.
        a.ownLiveLevels = &levels == &m_liveLevels;
        for (int c = 0; c <= 8; ++c) {
            a.left[c] = levels.GetVolumeLeft(c);
            a.right[c] = levels.GetVolumeRight(c);
        }
        if (probeLocks) {
            // Another thread must find both locks taken while the levels are applied.
            std::thread probe([&] {
                // The try runs on a second thread because, on a recursive lock, a try from the
                // thread that already holds it would succeed and prove nothing.
                a.ownLockFree = m_lock.TryLock();
                // A lock that was free is given back at once; otherwise the probe thread would end
                // while still owning it.
                if (a.ownLockFree) m_lock.Unlock();
                a.serviceLockFree = GetEffectTimerLock().TryLock();
                if (a.serviceLockFree) GetEffectTimerLock().Unlock();
            });
            // The probe writes into the local snapshot by reference, so it has to be finished
            // before the snapshot is stored.
            probe.join();
        }
        applied.push_back(a);
    }

    // One recorded step, with channels 0 to 8 as indexes. The two lock flags start as free, so a
    // step taken without probeLocks fails a test that expects the locks to be held.
    struct Applied {
        bool ownLiveLevels = false;
        int left[9] = {};
        int right[9] = {};
        bool ownLockFree = true;
        bool serviceLockFree = true;
    };
    std::vector<Applied> applied;
    int stops = 0;
    bool probeLocks = false;
};

// Reads the level as it is kept in the channel, without the master attenuation. Use this for
// stored and live levels, and the applied records for what the outputs would hear.
int RawLeft(const CChannelMixer& mixer, int channel = 1) {
    return mixer.GetChannel(channel)->GetLeft();
}
int RawRight(const CChannelMixer& mixer, int channel = 1) {
    return mixer.GetChannel(channel)->GetRight();
}

// Members are built in the order they are declared, and the tests depend on it: the harness and
// the engine come first, the sound class is registered before any row is created, and the owner
// window exists before the list that is given its address.
class FadeStopTest : public ::testing::Test {
protected:
    FadeStopTest() {
        // The accumulator is static and so shared by all fades. A rest left by an earlier test
        // would shift the point at which the next scrub reaches its 100 ms.
        CFadeEffect::ResetScrubAccumulator();
        kivtest::ResetTimeCode();
    }
    ~FadeStopTest() override {
        // The destructor body runs before the members are destroyed, so the window goes while the
        // engine, the harness and the registered sound class still exist.
        owner.DestroyWindow();
        kivtest::ResetTimeCode();
    }

    // Creates a row of the given type, appends it and hands out a plain pointer. The list owns the
    // row from then on, so the pointer is good only until the row is removed or replaced. The
    // checks are EXPECT because ASSERT cannot be used in a function that returns a value.
    template <class T>
    T* Add(CEffectList* to, int type) {
        std::unique_ptr<CEffect> ownedE = to->CreateEffect(type);
        CEffect* e = ownedE.get();
        EXPECT_NE(e, nullptr);
        EXPECT_GE(to->InsertEffect(to->GetCount(), std::move(ownedE)), 0);
        auto* typed = dynamic_cast<T*>(e);
        EXPECT_NE(typed, nullptr) << "type " << type;
        return typed;
    }
    // Sets the stored levels of channel 1 only; the levels and flags of the other channels are
    // whatever the new row came with. Without a list argument the row goes into the fixture's
    // list.
    LevelEffect* AddSound(int left, int right, CEffectList* to = nullptr) {
        auto* e = Add<LevelEffect>(to ? to : list, EFFECT_WAVE);
        e->SetGroupVolume(1, left, right);
        return e;
    }
    // The fade's own channel levels are the levels it ends at, so the end levels go into its
    // channel 1. The length is in milliseconds. A null target is allowed and gives a fade that
    // cannot be cued.
    CFadeEffect* AddFade(CEffect* target, int fadeType, int length, int endLeft, int endRight,
                         CEffectList* to = nullptr) {
        auto* fade = Add<CFadeEffect>(to ? to : list, EFFECT_FADE);
        fade->SetTarget(target);
        fade->SetFadeType(fadeType);
        fade->SetDuration(length);
        fade->SetGroupVolume(1, endLeft, endRight);
        return fade;
    }
    // Targets are added in the order given, and the stop keeps that order in its entries, its
    // description and its record.
    CStopEffect* AddStop(std::initializer_list<CEffect*> targets) {
        auto* stop = Add<CStopEffect>(list, EFFECT_STOP);
        for (CEffect* t : targets) stop->AddTarget(t);
        return stop;
    }
    // Cues and plays, in that order, since a fade or stop that is not cued refuses to play. A
    // failed ASSERT leaves only this helper; the calling test is marked as failed but runs on.
    static void Start(CEffect* e) {
        ASSERT_EQ(e->Cue(), 1);
        ASSERT_EQ(e->Play(PLAY_MANUAL), 1);
    }

    kivtest::Harness harness;
    CEffectEngine engine;
    // While this object lives, CreateEffect(EFFECT_WAVE) builds a LevelEffect in place of a real
    // sound row, which the cast in AddSound relies on.
    ScopedEffectClass sounds{EFFECT_WAVE, [](plat::HWND h) -> std::unique_ptr<CEffect> {
                                 return std::make_unique<LevelEffect>(h);
                             }};
    RecordingWindow owner;
    CEffectList* list = new CEffectList(&owner, 1);
};

// ---------------------------------------------------------------------------
// A new fade

TEST_F(FadeStopTest, NewFadeTakesItsSettingsAndFadesToSilence) {
    // Seconds become whole milliseconds by cutting off the rest: 0.0019 s is 1.9 ms and gives 1.
    // Text that is no number gives 0, while a missing setting gives the default of 5000 ms and
    // type 0.
    struct Case {
        const char* seconds;  // nullptr: not set
        const char* type;
        int length, fadeType;
    } cases[] = {
        {nullptr, nullptr, 5000, 0}, {"5.00", "1", 5000, 1},  {"2.5", "2", 2500, 2},
        {"0.0019", nullptr, 1, 0},   {"junk", nullptr, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds ? c.seconds : "(not set)");
        // Each case starts from an empty section. Otherwise the type 2 written by the third case
        // would still be there in the fourth, which sets no type and expects 0.
        harness.Profile().DeleteSection("Settings");
        if (c.seconds) harness.Profile().WriteProfileString("Settings", "FadeSeconds", c.seconds);
        if (c.type) harness.Profile().WriteProfileString("Settings", "FadeType", c.type);
        // This fade is never inserted, so the unique_ptr keeps it and deletes it at the end of the
        // pass.
        std::unique_ptr<CEffect> effect(list->CreateEffect(EFFECT_FADE));
        auto* fade = dynamic_cast<CFadeEffect*>(effect.get());
        ASSERT_NE(fade, nullptr);
        EXPECT_EQ(fade->GetType(), EFFECT_FADE);
        EXPECT_EQ(fade->GetTypeName(), "Fade");
        EXPECT_EQ(fade->GetLength(), c.length);
        EXPECT_EQ(fade->GetFadeType(), c.fadeType);
        EXPECT_EQ(fade->HasDuration(), 1);
        EXPECT_EQ(fade->GetTarget(), nullptr);
        EXPECT_FALSE(fade->HasTimer());
        // The end levels of a new fade are 0 on all nine channels, so it fades to silence unless
        // other levels are set.
        for (int ch = 0; ch <= 8; ++ch) {
            EXPECT_EQ(RawLeft(fade->m_assignments, ch), 0) << ch;
            EXPECT_EQ(RawRight(fade->m_assignments, ch), 0) << ch;
            // Which channels it acts on is the engine's default patch.
            EXPECT_EQ(fade->m_assignments.GetAssignFlag(ch),
                      engine.m_masterMixer.GetAssignFlag(ch));
        }
    }
}

// ---------------------------------------------------------------------------
// Curves

TEST_F(FadeStopTest, StepsFollowTheCurveOfTheFadeType) {
    // The log cases sit where log10 is a whole number. Log down at 4550 of 5000 ms is 91 %:
    // log10(101 - 91) / 2 = 0.5, half of 10000. Anti-log down from 8000 to 2000 at 10 %: log10(10)
    // / 2 = 0.5 of the 6000 between them, so 8000 - 3000 = 5000.
    struct Case {
        const char* name;
        int fadeType, start, end, length, at, expected;
    } cases[] = {
        {"linear down, halfway", 0, 9500, 0, 5000, 2500, 4750},
        {"log down, 91 %", 1, 10000, 0, 5000, 4550, 5000},
        {"log up, 10 %", 1, 0, 10000, 5000, 500, 5000},
        {"anti-log down, 10 %", 2, 10000, 0, 5000, 500, 5000},
        {"anti-log down from 8000 to 2000, 10 %", 2, 8000, 2000, 5000, 500, 5000},
        {"anti-log down from 8000 to 2000, end", 2, 8000, 2000, 5000, 5000, 2000},
        {"anti-log up, 91 %", 2, 0, 10000, 5000, 4550, 5000},
        {"unknown type is linear", 7, 0, 8000, 1000, 250, 2000},
        // 3584 exactly; in binary the product falls just short of it.
        {"linear up, a whole value stays whole", 0, 1000, 9000, 10000, 3230, 3584},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* target = AddSound(c.start, c.start);
        auto* fade = AddFade(target, c.fadeType, c.length, c.end, c.end);
        // The target has to play before the fade steps; a fade whose target is only cued or idle
        // applies no levels at all.
        Start(target);
        Start(fade);
        harness.Advance(static_cast<uint64_t>(c.at));
        EXPECT_EQ(RawLeft(target->m_liveLevels), c.expected);
        EXPECT_EQ(RawRight(target->m_liveLevels), c.expected);
        ASSERT_FALSE(target->applied.empty());
        // The step must work on the target's own live mixer, or the change would be lost to the
        // next reader of the live levels.
        EXPECT_TRUE(target->applied.back().ownLiveLevels);
        // The stored levels are the operator's and stay.
        EXPECT_EQ(RawLeft(target->m_assignments), c.start);
        // Most cases end before their fade does. Both rows stay in the list for the following
        // passes, so both are stopped to keep this fade from stepping on while the next one is
        // measured.
        fade->Stop();
        target->Stop();
    }
}

TEST_F(FadeStopTest, EveryLevelStaysBetweenTheStartAndTheEnd) {
    // Early in a fade the log formulas run past the start level (at 0 % they
    // are not even finite); the level must never jump beyond where it was.
    struct Case {
        int fadeType, start, end;
    } cases[] = {
        {0, 9000, 1000}, {0, 1000, 9000}, {1, 9000, 1000},
        {1, 1000, 9000}, {2, 9000, 1000}, {2, 1000, 9000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "type " << c.fadeType << ", " << c.start << " to " << c.end);
        auto* target = AddSound(c.start, c.start);
        auto* fade = AddFade(target, c.fadeType, 5000, c.end, c.end);
        Start(target);
        Start(fade);
        // 100 ms more than the length, so the step at the end level and the tick that ends the
        // fade are both included.
        harness.Advance(5100);
        ASSERT_EQ(fade->GetState(), STATE_IDLE);
        // Makes sure the checks below have enough to look at: more than 100 steps in 5000 ms means
        // at least one every 50 ms on average.
        ASSERT_GT(target->applied.size(), 100u);
        const bool down = c.end < c.start;
        // Beginning with the start level makes the first recorded step count as well, which is
        // where the log curves would overshoot. No attenuation is set here, so recorded and raw
        // levels are the same numbers.
        int previous = c.start;
        for (const auto& a : target->applied) {
            EXPECT_GE(a.left[1], std::min(c.start, c.end));
            EXPECT_LE(a.left[1], std::max(c.start, c.end));
            // Never back towards the start.
            if (down)
                EXPECT_LE(a.left[1], previous);
            else
                EXPECT_GE(a.left[1], previous);
            previous = a.left[1];
        }
        EXPECT_EQ(previous, c.end);
        target->Stop();
    }
}

TEST_F(FadeStopTest, CurveValuesAtTheEdgesStayInRange) {
    // Handed in as a percentage below. The result must be the start level, because a NaN passed on
    // would end as an undefined value when turned into an integer level.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Results outside the two levels are cut to the nearer one. Log up at 0.5 %: log10(0.5) / 2 is
    // about -0.15, which would give about 1100, below the start, so 2000 comes out. Log down at 0
    // %: log10(101) / 2 is slightly above 1 and would give about 8013, so 8000 comes out.
    struct Case {
        const char* name;
        int fadeType;
        double start, end, percent, expected;
    } cases[] = {
        {"log down at 0 % (101 - P form)", 1, 8000, 2000, 0, 8000},
        {"log up at 0 % (log10 of 0)", 1, 2000, 8000, 0, 2000},
        {"log up at 0.5 %", 1, 2000, 8000, 0.5, 2000},
        {"anti-log down at 0 % (log10 of 0)", 2, 8000, 2000, 0, 8000},
        {"anti-log down at 0.5 %", 2, 8000, 2000, 0.5, 8000},
        {"anti-log up at 0 % (101 - P form)", 2, 2000, 8000, 0, 2000},
        {"linear beyond 100 %", 0, 8000, 2000, 250, 2000},
        {"log down beyond 100 %", 1, 8000, 2000, 250, 2000},
        {"anti-log up below 0 %", 2, 2000, 8000, -20, 2000},
        {"percent not a number", 1, 2000, 8000, nan, 2000},
        {"start equals end", 2, 5000, 5000, 0, 5000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        double v = CFadeEffect::CurveValue(c.fadeType, c.start, c.end, c.percent);
        EXPECT_TRUE(std::isfinite(v));
        // An exact comparison of doubles works here because each expected value is one of the two
        // levels themselves, not the result of a calculation.
        EXPECT_EQ(v, c.expected);
    }
}

TEST_F(FadeStopTest, AFadeToTheLevelItStartsAtStaysFlat) {
    // Different values for left and right show that each side has its own attenuation taken off:
    // 6000 - 300 = 5700 and 7000 - 200 = 6800.
    engine.SetMasterAttenuation(300, 200);
    for (int fadeType : {0, 1, 2}) {
        SCOPED_TRACE(fadeType);
        auto* target = AddSound(6000, 7000);
        auto* fade = AddFade(target, fadeType, 1000, 6000, 7000);
        Start(target);
        Start(fade);
        harness.Advance(1100);
        ASSERT_FALSE(target->applied.empty());
        for (const auto& a : target->applied) {
            EXPECT_EQ(a.left[1], 5700);
            EXPECT_EQ(a.right[1], 6800);
        }
        // The raw levels stay at 6000 and 7000. If a step wrote the attenuated value back, the
        // level would sink by 300 with every step.
        EXPECT_EQ(RawLeft(target->m_liveLevels), 6000);
        EXPECT_EQ(RawRight(target->m_liveLevels), 7000);
        target->Stop();
    }
}

// ---------------------------------------------------------------------------
// Levels against the master attenuation

TEST_F(FadeStopTest, TwoSecondFadeFromFullToMinusTwentyDecibels) {
    // The same fade without and with attenuation. The raw levels must be equal in both passes;
    // only the recorded ones differ by the 300.
    struct Case {
        int attenuation;
    } cases[] = {{0}, {300}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.attenuation);
        engine.SetMasterAttenuation(c.attenuation, c.attenuation);
        auto* target = AddSound(10000, 10000);
        auto* fade = AddFade(target, CFadeEffect::FADE_LINEAR, 2000, 8000, 8000);
        Start(target);
        Start(fade);
        // Pump delivers the messages posted up to here and Clear forgets them, so the check of the
        // release below sees only what the end of the fade posts.
        harness.Pump();
        owner.Clear();

        harness.Advance(1000);
        // Halfway from 10000 to 8000: 10000 - 2000 * 1000 / 2000 = 9000.
        EXPECT_EQ(RawLeft(target->m_liveLevels), 9000);
        EXPECT_EQ(target->applied.back().left[1], 9000 - c.attenuation);

        harness.Advance(1000);
        // The last step is the end level; the fade ends on the tick after.
        EXPECT_EQ(RawLeft(target->m_liveLevels), 8000);
        EXPECT_EQ(RawRight(target->m_liveLevels), 8000);
        // What the outputs hear has the attenuation taken off once.
        EXPECT_EQ(target->applied.back().left[1], 8000 - c.attenuation);
        EXPECT_EQ(target->applied.back().right[1], 8000 - c.attenuation);
        harness.Advance(20);
        harness.Pump();
        EXPECT_EQ(fade->GetState(), STATE_IDLE);
        EXPECT_FALSE(fade->HasTimer());
        EXPECT_EQ(owner.Params(WM_EFFECT_RELEASED, fade),
                  std::vector<plat::WPARAM>{RELEASE_FINISHED});
        // The target plays on at the level the fade reached.
        EXPECT_EQ(target->GetState(), STATE_PLAYING);
        EXPECT_EQ(RawLeft(target->m_liveLevels), 8000);
        target->Stop();
    }
}

TEST_F(FadeStopTest, PairModeFadesOnlyTheMonoChannelsItTakes) {
    engine.SetMasterAttenuation(300, 300);
    auto* target = AddSound(9500, 9500);
    CChannelMixer& levels = target->m_assignments;
    // In pair mode the two sides of an element are addressed as separate mono channels: 3 and 4
    // are the right and the left of element 2, while RawLeft and RawRight still read by element.
    levels.SetPairMode(1);
    levels.SetAssignFlag(3, 1);
    levels.SetVolume(3, 8000);  // element 2, right
    levels.SetAssignFlag(4, 1);
    levels.SetVolume(4, 6000);  // element 2, left
    auto* fade = AddFade(target, CFadeEffect::FADE_LINEAR, 1000, 0, 0);
    fade->m_assignments.SetPairMode(1);
    // A new fade starts with the default patch, so channels 1 and 2 are cleared to leave channel 3
    // as the one under test.
    fade->m_assignments.SetAssignFlag(1, 0);
    fade->m_assignments.SetAssignFlag(2, 0);
    fade->m_assignments.SetAssignFlag(3, 1);
    fade->m_assignments.SetVolume(3, 0);
    Start(target);
    Start(fade);
    harness.Advance(500);
    // Halfway to 0, channel 3 has gone from 8000 to 4000. The other side of the same element keeps
    // its 6000, and element 1 its 9500, because the fade does not take them.
    EXPECT_EQ(RawRight(target->m_liveLevels, 2), 4000);
    EXPECT_EQ(RawLeft(target->m_liveLevels, 2), 6000);
    EXPECT_EQ(RawLeft(target->m_liveLevels, 1), 9500);
    EXPECT_EQ(RawRight(target->m_liveLevels, 1), 9500);
    target->Stop();
}

// ---------------------------------------------------------------------------
// Starting, pausing, restarting

TEST_F(FadeStopTest, NoTargetNoCueAndNoPlay) {
    auto* fade = AddFade(nullptr, 0, 1000, 0, 0);
    // Without a target the cue fails before anything is started: the error flag is set, the state
    // stays idle and no timer is created.
    EXPECT_EQ(fade->Cue(), 0);
    EXPECT_EQ(fade->m_bError, 1);
    EXPECT_EQ(fade->GetState(), STATE_IDLE);
    EXPECT_FALSE(fade->HasTimer());
    EXPECT_EQ(fade->Play(PLAY_MANUAL), 0);
    EXPECT_EQ(fade->m_bError, 1);
    EXPECT_EQ(fade->IntegrityCheck(), 0);

    // With a target but not cued: nothing to run.
    auto* target = AddSound(9000, 9000);
    fade->SetTarget(target);
    // The integrity check also sets or clears the error flag, here clearing it now that a target
    // is set. It says nothing about being cued, so the play that follows still fails and sets the
    // flag again.
    EXPECT_EQ(fade->IntegrityCheck(), 1);
    EXPECT_EQ(fade->m_bError, 0);
    EXPECT_EQ(fade->Play(PLAY_MANUAL), 0);
    EXPECT_EQ(fade->m_bError, 1);
    EXPECT_EQ(fade->GetState(), STATE_IDLE);

    EXPECT_EQ(fade->Cue(), 1);
    // The timer exists from the cue on, not only from the play.
    EXPECT_TRUE(fade->HasTimer());
    EXPECT_EQ(fade->Cue(), 1);  // cued already: nothing changes
    EXPECT_EQ(fade->GetState(), STATE_CUED);
    harness.Pump();
    // Two cues, one message: the second cue reports success but posts nothing.
    EXPECT_EQ(owner.Count(WM_EFFECT_CUED, fade), 1);
}

TEST_F(FadeStopTest, PlayingARunningFadeRestartsItFromTheStoredLevels) {
    auto* target = AddSound(9500, 9500);
    auto* fade = AddFade(target, CFadeEffect::FADE_LINEAR, 5000, 0, 0);
    Start(target);
    Start(fade);
    harness.Advance(2500);
    ASSERT_EQ(RawLeft(target->m_liveLevels), 4750);

    // The return value is 0 and the error flag is set, although the fade does restart and goes on
    // playing. A caller cannot read this 0 as nothing having happened.
    EXPECT_EQ(fade->Play(PLAY_MANUAL), 0);
    EXPECT_EQ(fade->m_bError, 1);
    EXPECT_EQ(fade->GetState(), STATE_PLAYING);
    EXPECT_EQ(fade->GetPosition(), 0);
    // The new run begins at the target's stored 9500 and not at its live 4750, so the level jumps
    // up. A fade that starts from the cued state takes the live levels instead.
    EXPECT_EQ(RawLeft(fade->m_startLevels), 9500);
    // 30 ms into the new run: from 9500, not from 4750.
    harness.Advance(30);
    EXPECT_EQ(RawLeft(target->m_liveLevels), 9443);
    target->Stop();
}

TEST_F(FadeStopTest, PauseHoldsTheLevelsAndPlayGoesOn) {
    auto* target = AddSound(9500, 9500);
    auto* fade = AddFade(target, CFadeEffect::FADE_LINEAR, 5000, 0, 0);
    Start(target);
    Start(fade);
    harness.Advance(1000);
    ASSERT_EQ(RawLeft(target->m_liveLevels), 7600);

    EXPECT_EQ(fade->Pause(), 1);
    EXPECT_EQ(fade->GetState(), STATE_PAUSED);
    EXPECT_EQ(fade->Pause(), 0);  // only a playing fade pauses
    const size_t steps = target->applied.size();
    // Twice the length of the fade. If time counted during a pause, the fade would have ended
    // here.
    harness.Advance(10000);
    EXPECT_EQ(target->applied.size(), steps);
    EXPECT_EQ(fade->GetState(), STATE_PAUSED);

    EXPECT_EQ(fade->Play(PLAY_MANUAL), 1);
    harness.Advance(500);
    // Elapsed 1500 of 5000, from the start levels taken at the first start.
    EXPECT_EQ(RawLeft(target->m_liveLevels), 6650);
    target->Stop();
}

TEST_F(FadeStopTest, AFadeWhoseTargetIsNotPlayingChangesNothingAndStillEnds) {
    auto* target = AddSound(9500, 9500);
    // Cueing fills the live levels from the stored ones but does not make the sound play, so the
    // fade has a valid target that it may not touch.
    target->Cue();
    auto* fade = AddFade(target, CFadeEffect::FADE_LINEAR, 500, 0, 0);
    Start(fade);
    harness.Pump();
    owner.Clear();
    harness.Advance(600);
    harness.Pump();
    EXPECT_TRUE(target->applied.empty());
    EXPECT_EQ(RawLeft(target->m_liveLevels), 9500);
    EXPECT_EQ(fade->GetState(), STATE_IDLE);
    // The fade still runs its full time and reports a normal finish, so whatever waits for its end
    // is not held up by a target that does not play.
    EXPECT_EQ(owner.Params(WM_EFFECT_RELEASED, fade), std::vector<plat::WPARAM>{RELEASE_FINISHED});
}

TEST_F(FadeStopTest, StopEndsTheFadeAndItsTimer) {
    auto* target = AddSound(9500, 9500);
    auto* fade = AddFade(target, CFadeEffect::FADE_LINEAR, 5000, 0, 0);
    Start(target);
    Start(fade);
    harness.Advance(100);
    harness.Pump();
    owner.Clear();
    EXPECT_EQ(fade->Stop(), 1);
    EXPECT_EQ(fade->GetState(), STATE_IDLE);
    EXPECT_FALSE(fade->HasTimer());
    // Counted after the stop, so a single late step from the timer would show as a difference.
    const size_t steps = target->applied.size();
    harness.Advance(1000);
    harness.Pump();
    EXPECT_EQ(target->applied.size(), steps);
    // The whole list is compared: exactly one release, with the reason stopped, and no finish
    // added by the timer afterwards.
    EXPECT_EQ(owner.Params(WM_EFFECT_RELEASED, fade), std::vector<plat::WPARAM>{RELEASE_STOPPED});
}

TEST_F(FadeStopTest, ANewerFadeOfTheSameTargetTakesTheSharedChannels) {
    auto* target = AddSound(8000, 8000);
    // Channel 2 is used by the older fade only. It shows that a fade gives up just the channels it
    // shares with the newer one and goes on with the rest.
    target->m_assignments.SetAssignFlag(2, 1);
    target->SetGroupVolume(2, 8000, 8000);
    auto* older = AddFade(target, CFadeEffect::FADE_LINEAR, 2000, 0, 0);
    older->m_assignments.SetAssignFlag(2, 1);  // channels 1 and 2, both to 0
    auto* newer = AddFade(target, CFadeEffect::FADE_LINEAR, 10000, 10000, 10000);  // channel 1
    // Neither a fade of another target nor a fade that is only cued gives anything up.
    auto* other = AddSound(8000, 8000);
    auto* elsewhere = AddFade(other, CFadeEffect::FADE_LINEAR, 10000, 0, 0);
    auto* cued = AddFade(target, CFadeEffect::FADE_LINEAR, 10000, 0, 0);
    Start(target);
    Start(other);
    Start(older);
    Start(elsewhere);
    cued->Cue();
    // The newer one starts off the older one's step phase, so that a step of
    // the older one comes last on some tick.
    harness.Advance(1010);
    Start(newer);

    // A channel is given up by clearing its flag in the older fade's live levels, and this happens
    // as soon as the newer fade starts to play, not at its first step.
    EXPECT_EQ(older->m_liveLevels.GetAssignFlag(1), 0);
    EXPECT_EQ(older->m_liveLevels.GetAssignFlag(2), 1);
    EXPECT_EQ(newer->m_liveLevels.GetAssignFlag(1), 1);
    EXPECT_EQ(elsewhere->m_liveLevels.GetAssignFlag(1), 1);
    EXPECT_EQ(cued->m_liveLevels.GetAssignFlag(1), 1);

    // 1050 ms into the older fade, which alone steps on this tick: channel 2
    // follows it, channel 1 stays where the newer one put it 30 ms into its
    // run (from 4000 towards 10000 over 10 s).
    harness.Advance(40);
    // 8000 - 4200 = 3800 on channel 2. On channel 1 the newer fade began at the 4000 the older one
    // had reached and is at 4018; a value near 3800 there would mean that the older fade still
    // writes to it.
    EXPECT_EQ(RawLeft(target->m_liveLevels, 2), 8000 - 8000 * 1050 / 2000);
    EXPECT_EQ(RawLeft(target->m_liveLevels, 1), 4000 + 6000 * 30 / 10000);
    target->Stop();
    other->Stop();
}

// ---------------------------------------------------------------------------
// Scrubbing

TEST_F(FadeStopTest, RelativeScrubMovesTheLevelsEveryHundredMilliseconds) {
    auto* target = AddSound(9500, 9500);
    auto* fade = AddFade(target, CFadeEffect::FADE_LINEAR, 5000, 0, 0);
    Start(target);
    Start(fade);
    harness.Advance(1000);
    ASSERT_EQ(RawLeft(target->m_liveLevels), 7600);

    // The scrub begins at the position reached; the offset of 0 does not move it to the start.
    EXPECT_EQ(fade->Seek(SEEK_BEGIN, 0), 1);
    EXPECT_EQ(fade->GetState(), STATE_SEEKING);
    EXPECT_EQ(fade->GetPosition(), 1000);
    const size_t steps = target->applied.size();
    harness.Advance(500);  // the timer holds while scrubbing
    EXPECT_EQ(target->applied.size(), steps);

    // The position follows each move at once, but levels are applied only when the moves add up to
    // 100 ms. 50 is not enough, so no step is taken.
    EXPECT_EQ(fade->Seek(SEEK_RELATIVE, 50), 1);
    EXPECT_EQ(fade->GetPosition(), 1050);
    EXPECT_EQ(target->applied.size(), steps);
    EXPECT_EQ(RawLeft(target->m_liveLevels), 7600);

    EXPECT_EQ(fade->Seek(SEEK_RELATIVE, 60), 1);
    EXPECT_EQ(fade->GetPosition(), 1110);
    EXPECT_EQ(target->applied.size(), steps + 1);
    EXPECT_EQ(RawLeft(target->m_liveLevels), 9500 - 9500 * 1110 / 5000);
    // 50 + 60 = 110 made one step, and the 10 beyond the hundred is kept for the next move. The
    // level of that step is 9500 - 2109 = 7391, taken from the full position of 1110.
    EXPECT_EQ(CFadeEffect::GetScrubAccumulator(), 10);

    // Back to the start: 0 % on a log curve is no jump beyond the start level.
    fade->SetFadeType(CFadeEffect::FADE_LOG);
    // The position stops at 0, but the accumulator takes the whole move: 10 - 1500 = -1490, of
    // which a rest of -90 stays after the full hundreds, with its sign.
    EXPECT_EQ(fade->Seek(SEEK_RELATIVE, -1500), 1);
    EXPECT_EQ(fade->GetPosition(), 0);
    EXPECT_EQ(RawLeft(target->m_liveLevels), 9500);
    EXPECT_EQ(CFadeEffect::GetScrubAccumulator(), -90);

    // Absolute and percent moves position only.
    EXPECT_EQ(fade->Seek(SEEK_PERCENT, 40), 1);
    EXPECT_EQ(fade->GetPosition(), 2000);
    EXPECT_EQ(fade->Seek(SEEK_ABSOLUTE, 9000), 1);
    EXPECT_EQ(fade->GetPosition(), 5000);
    EXPECT_EQ(fade->Seek(SEEK_ABSOLUTE, 4000), 1);
    // The position is 4000 of 5000 by now, yet the level is still the one of the last relative
    // step.
    EXPECT_EQ(RawLeft(target->m_liveLevels), 9500);

    // The end resumes from the position, the target's present levels the new start.
    EXPECT_EQ(fade->Seek(SEEK_END_SCRUB, 0), 1);
    EXPECT_EQ(fade->GetState(), STATE_PLAYING);
    EXPECT_EQ(RawLeft(fade->m_startLevels), 9500);
    harness.Pump();
    owner.Clear();
    // The remaining 1000 ms and a little more for the tick that ends the fade after its last step.
    harness.Advance(1020);
    harness.Pump();
    EXPECT_EQ(fade->GetState(), STATE_IDLE);
    EXPECT_EQ(RawLeft(target->m_liveLevels), 0);
    EXPECT_EQ(owner.Params(WM_EFFECT_RELEASED, fade), std::vector<plat::WPARAM>{RELEASE_FINISHED});
    target->Stop();
}

TEST_F(FadeStopTest, ScrubbingAPausedFadeMovesNoLevelAndEndsPaused) {
    auto* target = AddSound(9500, 9500);
    auto* fade = AddFade(target, CFadeEffect::FADE_LINEAR, 5000, 0, 0);
    EXPECT_EQ(fade->Seek(SEEK_BEGIN, 0), 0);  // idle: not allowed
    Start(target);
    Start(fade);
    harness.Advance(1000);
    fade->Pause();
    const size_t steps = target->applied.size();

    // A relative move outside a scrub is accepted with 1 but has no effect; only a SEEK_BEGIN from
    // the playing or paused state opens one.
    EXPECT_EQ(fade->Seek(SEEK_RELATIVE, 500), 1);  // not scrubbing: nothing moves
    EXPECT_EQ(fade->GetPosition(), 1000);
    EXPECT_EQ(fade->Seek(SEEK_BEGIN, 0), 1);
    EXPECT_EQ(fade->Seek(SEEK_RELATIVE, 500), 1);
    EXPECT_EQ(fade->GetPosition(), 1500);
    // 500 ms is far beyond the 100 that make a step for a playing fade. No step is taken because
    // this scrub began while paused.
    EXPECT_EQ(target->applied.size(), steps);
    EXPECT_EQ(fade->Seek(SEEK_END_SCRUB, 0), 1);
    EXPECT_EQ(fade->GetState(), STATE_PAUSED);
    EXPECT_EQ(fade->Seek(SEEK_END_SCRUB, 0), 1);  // not scrubbing: nothing changes
    EXPECT_EQ(fade->GetState(), STATE_PAUSED);
    // A seek code that the fade does not know is refused with 0.
    EXPECT_EQ(fade->Seek(99, 0), 0);
    target->Stop();
}

// ---------------------------------------------------------------------------
// The timer against two threads

TEST_F(FadeStopTest, EndOnTheTimerThreadAndAStopOnTheUiThreadEndTheFadeOnce) {
    auto* target = AddSound(9500, 9500);
    Start(target);
    for (int round = 0; round < 200; ++round) {
        // A length of 0 makes the fade due at once, so its natural end falls into the same moment
        // as the stop on this thread.
        auto* fade = AddFade(target, CFadeEffect::FADE_LINEAR, 0, 0, 0);
        Start(fade);
        harness.Pump();
        owner.Clear();

        // The timer thread spins on this flag so that both sides start as close together as
        // possible; the time to create the thread would otherwise let the stop win nearly every
        // round.
        std::atomic<bool> go{false};
        std::thread timerThread([&] {
            while (!go.load()) {
            }
            // Two periods, to allow for a last step on one tick and the end on the tick after it.
            harness.Advance(2 * static_cast<uint64_t>(GetEffectTimerPeriod()));
        });
        go = true;
        fade->Stop();
        // Joined before the pump, so everything the timer thread posted is there to be read. No
        // ASSERT may stand between the thread's creation and this line: leaving the test with a
        // thread that is not joined would terminate the program.
        timerThread.join();
        harness.Pump();

        ASSERT_EQ(fade->GetState(), STATE_IDLE);
        ASSERT_FALSE(fade->HasTimer());
        // Either the stop came first, or the end did and the stop followed.
        std::vector<plat::WPARAM> seen = owner.Params(WM_EFFECT_RELEASED, fade);
        const std::vector<plat::WPARAM> stopFirst{RELEASE_STOPPED};
        // A stop on a fade that has already finished still posts its own release. What must not
        // appear is a finish after the stop, or either of them twice.
        const std::vector<plat::WPARAM> endFirst{RELEASE_FINISHED, RELEASE_STOPPED};
        ASSERT_TRUE(seen == stopFirst || seen == endFirst) << "round " << round;
        // The row goes at the end of each round, so its pointer must not be used after this line.
        list->RemoveEffect(fade);
    }
    target->Stop();
}

TEST_F(FadeStopTest, AStepHoldsTheTargetsLockWhileItAppliesTheLevels) {
    auto* target = AddSound(9500, 9500);
    auto* fade = AddFade(target, CFadeEffect::FADE_LINEAR, 1000, 0, 0);
    Start(target);
    Start(fade);
    // Switched on after the start, so only the steps of the timer are probed.
    target->probeLocks = true;
    harness.Advance(100);
    // Without a recorded step the loop below would check nothing and the test would pass.
    ASSERT_FALSE(target->applied.empty());
    for (const auto& a : target->applied) {
        // Both locks must be held by the thread that applies the levels: the sound's own, and the
        // one of the timer service.
        EXPECT_FALSE(a.ownLockFree);
        EXPECT_FALSE(a.serviceLockFree);
    }
    target->Stop();
}

// ---------------------------------------------------------------------------
// Descriptions, copies, integrity

TEST_F(FadeStopTest, FadeDescriptionNamesTheLengthAndTheTarget) {
    auto* numbered = AddSound(9000, 9000);
    numbered->m_strCueNumber = "12";
    numbered->m_strDescription = "Thunder";
    auto* unnumbered = AddSound(9000, 9000);
    unnumbered->m_strDescription = "Rain";
    // The length is shown in seconds with three places, then the number with a Q and the
    // description. Without a number the Q goes as well but its space stays, which explains the two
    // spaces in the second and third text.
    struct Case {
        CEffect* target;
        int length;
        const char* expected;
    } cases[] = {
        {numbered, 5000, "FADE (5.000) Q12 Thunder"},
        {unnumbered, 2500, "FADE (2.500)  Rain"},
        {nullptr, 1, "FADE (0.001)  "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        auto* fade = AddFade(c.target, 0, c.length, 0, 0);
        fade->RefreshDescription();
        EXPECT_EQ(fade->GetDescription(), c.expected);
    }
    auto* typed = AddFade(numbered, 0, 5000, 0, 0);
    typed->m_strDescription = "my own";
    // With this flag set, the refresh leaves the text alone although length and target are both
    // there to be described.
    typed->m_bCustomDescription = 1;
    typed->RefreshDescription();
    EXPECT_EQ(typed->GetDescription(), "my own");
}

TEST_F(FadeStopTest, AFadeCopiedIntoAnotherListHasNoTargetThere) {
    auto* target = AddSound(9000, 9000);
    target->m_strCueNumber = "3";
    auto* fade = AddFade(target, 2, 4000, 0, 0);
    fade->RefreshDescription();
    auto* other = new CEffectList(&owner, 1);
    struct Case {
        const char* name;
        CEffectList* into;
        // A target is kept only if the copy goes into the list that holds the target. In another
        // list the copy is incomplete until a target is chosen there, so its check and its cue
        // fail.
        bool keepsTarget;
    } cases[] = {{"same list", list, true}, {"other list", other, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<CEffect> ownedCopy = c.into->CreateEffect(fade);
        auto* copy = dynamic_cast<CFadeEffect*>(ownedCopy.get());
        ASSERT_NE(copy, nullptr);
        c.into->InsertEffect(c.into->GetCount(), std::move(ownedCopy));
        EXPECT_EQ(copy->GetFadeType(), 2);
        EXPECT_EQ(copy->GetLength(), 4000);
        EXPECT_FALSE(copy->HasTimer());
        EXPECT_EQ(copy->GetTarget(), c.keepsTarget ? target : nullptr);
        EXPECT_EQ(copy->IntegrityCheck(), c.keepsTarget ? 1 : 0);
        EXPECT_EQ(copy->m_bError, c.keepsTarget ? 0 : 1);
        EXPECT_EQ(copy->Cue(), c.keepsTarget ? 1 : 0);
        // The copy in the same list has just been cued; the quiet release takes it back before its
        // description is checked.
        copy->Release(RELEASE_QUIET);
        copy->RefreshDescription();
        // The target has a number but no description, so the text ends in a space after Q3.
        EXPECT_EQ(copy->GetDescription(), c.keepsTarget ? "FADE (4.000) Q3 " : "FADE (4.000)  ");
    }
    // The row of the other list does not go when the first list's row goes.
    auto* stale = dynamic_cast<CFadeEffect*>(other->GetEffect(0));
    // Removing the target takes the fades that point to it out of this list. The copy in the other
    // list had its target dropped when it was made, so it stays.
    list->RemoveEffect(target);
    EXPECT_EQ(other->GetCount(), 1);
    EXPECT_EQ(stale->GetTargetAsSet(), nullptr);
    EXPECT_EQ(list->GetIndex(fade), -1);
}

TEST_F(FadeStopTest, AStopCopyHasNoTargetsUntilTheyAreChosen) {
    auto* a = AddSound(9000, 9000);
    auto* stop = AddStop({a});
    EXPECT_EQ(stop->IntegrityCheck(), 1);
    // Unlike a fade, a stop loses its targets on copying even within the same list. Integrity
    // therefore fails until a target is added to the copy.
    std::unique_ptr<CEffect> copy(list->CreateEffect(stop));
    auto* copied = dynamic_cast<CStopEffect*>(copy.get());
    ASSERT_NE(copied, nullptr);
    EXPECT_EQ(copied->GetEntryCount(), 0);
    EXPECT_EQ(copied->IsEmpty(), 1);
    EXPECT_EQ(copied->IntegrityCheck(), 0);
    EXPECT_EQ(copied->m_bError, 1);
    copied->AddTarget(a);
    EXPECT_EQ(copied->IntegrityCheck(), 1);
    EXPECT_EQ(copied->m_bError, 0);
}

TEST_F(FadeStopTest, StopDescriptionListsItsTargets) {
    auto* q1 = AddSound(9000, 9000);
    q1->m_strCueNumber = "1";
    q1->m_strDescription = "Birds";
    auto* q2 = AddSound(9000, 9000);
    q2->m_strCueNumber = "2";
    auto* plain = AddSound(9000, 9000);
    plain->m_strDescription = "Wind";
    // One target is shown with number and description, several with numbers only, and Q? stands
    // for a target without a number. A null entry counts as Q? when it comes first in a longer
    // list and is skipped further back; alone it leaves just STOP.
    struct Case {
        std::vector<CEffect*> targets;
        const char* expected;
    } cases[] = {
        {{}, "STOP"},
        {{q1}, "STOP Q1 Birds"},
        {{plain}, "STOP Wind"},
        {{q1, q2}, "STOP Q1, Q2"},
        {{q1, q2, plain}, "STOP Q1, Q2, Q?"},
        {{plain, q1}, "STOP Q?, Q1"},
        {{nullptr}, "STOP"},
        {{nullptr, q2}, "STOP Q?, Q2"},
        {{q1, nullptr, q2}, "STOP Q1, Q2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        auto* stop = Add<CStopEffect>(list, EFFECT_STOP);
        for (CEffect* t : c.targets) stop->AddTarget(t);
        stop->RefreshDescription();
        EXPECT_EQ(stop->GetDescription(), c.expected);
    }
}

// ---------------------------------------------------------------------------
// Stop

TEST_F(FadeStopTest, AStopPlaysOnlyWhenCued) {
    auto* a = AddSound(9000, 9000);
    Start(a);
    auto* stop = AddStop({a});
    // The target is playing, so only the missing cue can be the reason for the refusal. The error
    // flag is set and the target is left alone.
    EXPECT_EQ(stop->Play(PLAY_MANUAL), 0);
    EXPECT_EQ(stop->m_bError, 1);
    EXPECT_EQ(a->stops, 0);
    EXPECT_EQ(a->GetState(), STATE_PLAYING);
    EXPECT_EQ(stop->Pause(), 0);
}

TEST_F(FadeStopTest, ACuedStopStopsItsTargetsAndEndsAtOnce) {
    auto* a = AddSound(9000, 9000);
    auto* b = AddSound(9000, 9000);
    // Plays like the other two but is not in the stop's entries, so it must keep playing.
    auto* bystander = AddSound(9000, 9000);
    Start(a);
    Start(b);
    Start(bystander);
    auto* stop = AddStop({a, b});
    harness.Pump();
    owner.Clear();

    EXPECT_EQ(stop->Cue(), 1);
    EXPECT_EQ(stop->Play(PLAY_MANUAL), 1);
    EXPECT_EQ(stop->m_bError, 0);
    EXPECT_EQ(a->stops, 1);
    EXPECT_EQ(b->stops, 1);
    EXPECT_EQ(bystander->stops, 0);
    // The stop has no running time: it is idle again before Play returns. It therefore posts a
    // finish but no playing message.
    EXPECT_EQ(stop->GetState(), STATE_IDLE);
    harness.Pump();
    EXPECT_EQ(owner.Count(WM_EFFECT_PLAYING, stop), 0);
    EXPECT_EQ(owner.Params(WM_EFFECT_RELEASED, stop), std::vector<plat::WPARAM>{RELEASE_FINISHED});
    EXPECT_EQ(stop->m_bTimeCode, 0);  // the list is not learning
}

TEST_F(FadeStopTest, AStopWithoutTargetsEndsAndReportsFailure) {
    auto* stop = AddStop({});
    EXPECT_EQ(stop->IntegrityCheck(), 0);
    // The result of the cue is not checked here. What counts is that the play reports failure and
    // that the row does not stay cued.
    stop->Cue();
    EXPECT_EQ(stop->Play(PLAY_MANUAL), 0);
    EXPECT_EQ(stop->m_bError, 1);
    EXPECT_EQ(stop->GetState(), STATE_IDLE);
}

TEST_F(FadeStopTest, AStopTakesTheClockTimeWhileTheListLearns) {
    auto* a = AddSound(9000, 9000);
    Start(a);
    auto* stop = AddStop({a});
    // Any row that starts while the list learns takes the same stamp.
    auto* reference = AddSound(9000, 9000);
    // 1 h 2 min 3.5 s in milliseconds: 3723500. The half second gives the stamp a part below a
    // second as well.
    SetTimeCodeTime(((1 * 60 + 2) * 60 + 3) * 1000 + 500);
    list->m_bLearnTimeCode = 1;
    harness.Pump();
    owner.Clear();
    stop->Cue();
    EXPECT_EQ(stop->Play(PLAY_MANUAL), 1);
    // Played while the list still learns and without moving the clock, so both rows must read the
    // same time.
    reference->Play(PLAY_MANUAL);
    list->m_bLearnTimeCode = 0;
    EXPECT_EQ(stop->m_bTimeCode, 1);
    // The hour is compared with a fixed value, which rules out two stamps that agree only because
    // neither was filled. The other parts are compared with the reference row, so the test does
    // not depend on how frames are counted.
    EXPECT_EQ(stop->m_nStampHours, 1);
    EXPECT_EQ(stop->m_nStampHours, reference->m_nStampHours);
    EXPECT_EQ(stop->m_nStampMinutes, reference->m_nStampMinutes);
    EXPECT_EQ(stop->m_nStampSeconds, reference->m_nStampSeconds);
    EXPECT_EQ(stop->m_nStampFrames, reference->m_nStampFrames);
    harness.Pump();
    // Taking the stamp changes the row, so one changed message is posted, with 0 as its parameter.
    EXPECT_EQ(owner.Params(WM_EFFECT_CHANGED, stop), std::vector<plat::WPARAM>{0});
    EXPECT_EQ(owner.Count(WM_EFFECT_PLAYING, stop), 0);
    reference->Stop();
}

TEST_F(FadeStopTest, StopTargetOperations) {
    auto* a = AddSound(9000, 9000);
    auto* b = AddSound(9000, 9000);
    auto* stop = AddStop({a});
    EXPECT_EQ(stop->HasTarget(a), 1);
    EXPECT_EQ(stop->HasTarget(b), 0);
    // Removing something that is not a target returns 0 and changes nothing.
    EXPECT_EQ(stop->RemoveTarget(b), 0);
    stop->AddTarget(b);
    EXPECT_EQ(stop->GetEntryCount(), 2);
    EXPECT_EQ(stop->RemoveTarget(a), 1);
    // The entries close up after a removal, so b moves from index 1 to index 0.
    EXPECT_EQ(stop->GetEntry(0), b);
    EXPECT_EQ(stop->IsEmpty(), 0);
    stop->RemoveAllTargets();
    EXPECT_EQ(stop->IsEmpty(), 1);
    EXPECT_EQ(stop->GetEntryCount(), 0);
}

// ---------------------------------------------------------------------------
// Removal and replacement of targets

TEST_F(FadeStopTest, RemovingATargetRemovesTheFadeAndThinsTheStop) {
    auto* a = AddSound(9000, 9000);
    auto* b = AddSound(9000, 9000);
    auto* fade = AddFade(a, 0, 5000, 0, 0);
    auto* both = AddStop({a, b});
    auto* onlyA = AddStop({a});
    Start(a);
    Start(fade);  // a running fade goes without touching its deleted target
    harness.Advance(100);

    // Removal spreads to the rows that depend on this one: a fade goes with its only target, a
    // stop loses the entry and goes itself once no entry is left. The pointers to those rows are
    // no longer valid after this call.
    EXPECT_EQ(list->RemoveEffect(a), 1);
    EXPECT_EQ(list->GetIndex(fade), -1);
    EXPECT_EQ(list->GetIndex(onlyA), -1);
    ASSERT_GE(list->GetIndex(both), 0);
    EXPECT_EQ(both->GetEntryCount(), 1);
    EXPECT_EQ(both->GetEntry(0), b);
    // Gives the timer a second in which a step of the removed fade would reach for the deleted
    // target.
    harness.Advance(1000);

    // Removing the last one removes the stop as well.
    EXPECT_EQ(list->RemoveEffect(b), 1);
    EXPECT_EQ(list->GetIndex(both), -1);
    EXPECT_EQ(list->GetCount(), 0);
}

TEST_F(FadeStopTest, ReplacingATargetRePointsTheFadeAndTheStop) {
    auto* a = AddSound(9000, 9000);
    auto* b = AddSound(9000, 9000);
    auto* fade = AddFade(a, 0, 1000, 0, 0);
    auto* stop = AddStop({a, b});
    auto ownedReplacement = std::make_unique<LevelEffect>(0);
    auto* replacement = ownedReplacement.get();
    // Returns the index of the replaced row, which keeps its place. The list deletes or gives up
    // the old row here, so the old pointer must not be used again.
    ASSERT_EQ(list->ReplaceEffect(0, std::move(ownedReplacement)), 0);
    EXPECT_EQ(fade->GetTarget(), replacement);
    ASSERT_EQ(stop->GetEntryCount(), 2);
    // The replacement goes to the end of the stop's entries and does not take the place of the old
    // one, so b is now first.
    EXPECT_EQ(stop->GetEntry(0), b);
    EXPECT_EQ(stop->GetEntry(1), replacement);

    // The fade now drives the replacement.
    replacement->SetGroupVolume(1, 8000, 8000);
    Start(replacement);
    Start(fade);
    harness.Advance(500);
    EXPECT_EQ(RawLeft(replacement->m_liveLevels), 4000);
    replacement->Stop();
}

// ---------------------------------------------------------------------------
// Records

using kivtest::Bytes;
using Record = kivtest::ByteFixture<>;
using kivtest::EffectPart;
using kivtest::LoadEffect;
using kivtest::StoreEffect;

TEST_F(FadeStopTest, FadeRecordEndsWithTheTargetRowAndTheFadeType) {
    auto* a = AddSound(9000, 9000);
    auto* b = AddSound(9000, 9000);
    auto* other = new CEffectList(&owner, 1);
    auto* elsewhere = AddSound(9000, 9000, other);
    // The index is the target's row in the list being stored, counted from 0. Having no target and
    // having one in another list are both written as -1, so the two cannot be told apart after
    // loading.
    struct Case {
        const char* name;
        CEffect* target;
        int fadeType, index;
    } cases[] = {
        {"second row", b, 1, 1},
        {"first row", a, 2, 0},
        {"no target", nullptr, 0, -1},
        {"target in another list", elsewhere, 1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* fade = AddFade(c.target, c.fadeType, 3000, 0, 0);
        fade->m_strDescription = "Out";
        // The common part of every row comes first, then the target's row, then the fade type.
        // Swapping the two numbers would still give a record of the same length, hence the
        // comparison of whole byte strings.
        Bytes expected = EffectPart(fade->m_nId, "Out", 3000, 0).I32(c.index).I32(c.fadeType).bytes;
        EXPECT_EQ(StoreEffect(*fade, list), expected);
    }
}

TEST_F(FadeStopTest, FadeRecordFindsOnlyRowsAlreadyLoaded) {
    auto* a = AddSound(9000, 9000);
    auto* b = AddSound(9000, 9000);
    // The list holds two rows, and the fade being read is not inserted. Index 2 is thus the first
    // one past the end and gives no target, the same as -1 or 57.
    struct Case {
        int index;
        CEffect* target;
    } cases[] = {{0, a}, {1, b}, {-1, nullptr}, {2, nullptr}, {57, nullptr}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        std::unique_ptr<CEffect> effect(list->CreateEffect(EFFECT_FADE));
        auto* fade = dynamic_cast<CFadeEffect*>(effect.get());
        fade->SetTarget(b);  // replaced by what the record says
        // Starts at a value other than 0, so the check below can only pass with the number of
        // unread bytes that the load returns.
        size_t left = 1;
        left = LoadEffect(*fade, EffectPart(9, "In", 2500, 7000).I32(c.index).I32(2).bytes, list);
        EXPECT_EQ(left, 0u);
        EXPECT_EQ(fade->GetTargetAsSet(), c.target);
        EXPECT_EQ(fade->GetFadeType(), 2);
        EXPECT_EQ(fade->GetLength(), 2500);
        EXPECT_EQ(fade->m_nId, 9);
        EXPECT_EQ(RawLeft(fade->m_assignments), 7000);
        EXPECT_EQ(fade->GetDescription(), "In");
    }
}

TEST_F(FadeStopTest, StopRecordEndsWithTheCountAndTheRows) {
    auto* a = AddSound(9000, 9000);
    auto* b = AddSound(9000, 9000);
    auto* other = new CEffectList(&owner, 1);
    auto* elsewhere = AddSound(9000, 9000, other);
    // Null entries and targets in other lists are written as -1 and are included in the count. The
    // rows follow the order in which the targets were chosen, not their order in the list.
    struct Case {
        const char* name;
        std::vector<CEffect*> targets;
        std::vector<int32_t> rows;
    } cases[] = {
        {"none", {}, {}},
        {"two in chosen order", {b, a}, {1, 0}},
        {"null entry and another list's row", {a, nullptr, elsewhere}, {0, -1, -1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* stop = Add<CStopEffect>(list, EFFECT_STOP);
        for (CEffect* t : c.targets) stop->AddTarget(t);
        // A stop has a length of 0 and no text of its own here. The 9500 is the level that a new
        // stop row carries.
        Record expected = EffectPart(stop->m_nId, "", 0, 9500);
        expected.I32(int32_t(c.rows.size()));
        for (int32_t row : c.rows) expected.I32(row);
        EXPECT_EQ(StoreEffect(*stop, list), expected.bytes);
    }
}

TEST_F(FadeStopTest, StopRecordKeepsEntriesThatNameNoRow) {
    auto* a = AddSound(9000, 9000);
    Start(a);
    auto* b = AddSound(9000, 9000);
    Start(b);
    // Entries that name no row become null but are kept, so the entry count equals the count in
    // the record. Row 5 is unknown because the list has only reached row 4 when that record is
    // read.
    struct Case {
        const char* name;
        std::vector<int32_t> rows;
        std::vector<CEffect*> entries;
    } cases[] = {
        {"no targets", {}, {}},
        {"second row unknown", {0, -1}, {a, nullptr}},
        {"row not loaded yet", {1, 5}, {b, nullptr}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* stop = Add<CStopEffect>(list, EFFECT_STOP);
        Record r = EffectPart(4, "", 0, 9500);
        r.I32(int32_t(c.rows.size()));
        for (int32_t row : c.rows) r.I32(row);
        size_t left = 1;
        left = LoadEffect(*stop, r.bytes, list);
        EXPECT_EQ(left, 0u);
        ASSERT_EQ(stop->GetEntryCount(), int(c.entries.size()));
        for (size_t i = 0; i < c.entries.size(); ++i)
            EXPECT_EQ(stop->GetEntry(int(i)), c.entries[i]);
        // One null entry does not make the stop invalid; only a stop without entries fails the
        // check.
        EXPECT_EQ(stop->IntegrityCheck(), c.entries.empty() ? 0 : 1);
    }
    // Playing the stop with a null entry stops only the row it names.
    auto* stop = dynamic_cast<CStopEffect*>(list->GetEffect(3));
    ASSERT_NE(stop, nullptr);
    ASSERT_EQ(stop->GetEntryCount(), 2);
    stop->Cue();
    EXPECT_EQ(stop->Play(PLAY_MANUAL), 1);
    EXPECT_EQ(a->stops, 1);
    EXPECT_EQ(b->stops, 0);
}

TEST_F(FadeStopTest, StopRecordWithACountBeyondItsBytesIsDamage) {
    // Both counts promise more than the two rows that follow. The large one times 4 bytes per row
    // is 2^32, which wraps to 0 in 32 bits, so a size check calculated that way would let it pass.
    for (int32_t count : {3, 0x40000000}) {
        SCOPED_TRACE(count);
        std::unique_ptr<CEffect> stop(list->CreateEffect(EFFECT_STOP));
        Record r = EffectPart(4, "", 0, 9500);
        r.I32(count).I32(0).I32(0);
        EXPECT_THROW(LoadEffect(*stop, r.bytes, list), plat::ArchiveException);
    }
}

TEST_F(FadeStopTest, TargetsComeBackThroughTheListRecord) {
    // Added first so that it becomes row 0; its target is set once b exists, two rows further
    // down.
    auto* early = AddFade(nullptr, 1, 2000, 0, 0);  // targets a row after it
    auto* a = AddSound(9000, 9000);
    auto* b = AddSound(8000, 8000);
    early->SetTarget(b);
    AddFade(b, 2, 3000, 500, 600);
    // b before a, the reverse of their order in the list, so the check after loading can tell a
    // kept order from a sorted one.
    AddStop({b, a});

    Bytes bytes;
    {
        plat::Archive ar(plat::Archive::store, bytes);
        list->Serialize(ar);
    }
    auto* loaded = new CEffectList(&owner, 1);
    {
        plat::Archive ar(plat::Archive::load, bytes);
        loaded->Serialize(ar);
        // Nothing may be left over: a row that read too little or too much would also shift all
        // the rows after it.
        EXPECT_EQ(ar.BytesLeft(), 0u);
    }
    ASSERT_EQ(loaded->GetCount(), 5);
    auto* loadedEarly = dynamic_cast<CFadeEffect*>(loaded->GetEffect(0));
    auto* loadedFade = dynamic_cast<CFadeEffect*>(loaded->GetEffect(3));
    auto* loadedStop = dynamic_cast<CStopEffect*>(loaded->GetEffect(4));
    ASSERT_TRUE(loadedEarly && loadedFade && loadedStop);
    // A row later than the fade is not loaded yet when the fade is read.
    EXPECT_EQ(loadedEarly->GetTarget(), nullptr);
    EXPECT_EQ(loadedEarly->GetFadeType(), 1);
    // The targets must be rows of the loaded list, not the original ones, so the comparison is
    // made with the loaded list's own pointers.
    EXPECT_EQ(loadedFade->GetTarget(), loaded->GetEffect(2));
    EXPECT_EQ(loadedFade->GetFadeType(), 2);
    EXPECT_EQ(loadedFade->GetLength(), 3000);
    EXPECT_EQ(RawLeft(loadedFade->m_assignments), 500);
    EXPECT_EQ(RawRight(loadedFade->m_assignments), 600);
    ASSERT_EQ(loadedStop->GetEntryCount(), 2);
    EXPECT_EQ(loadedStop->GetEntry(0), loaded->GetEffect(2));
    EXPECT_EQ(loadedStop->GetEntry(1), loaded->GetEffect(1));

    // And they are stored again as they were read.
    Bytes again;
    {
        plat::Archive ar(plat::Archive::store, again);
        loaded->m_nFormatVersion = LIST_FORMAT_VERSION;
        loaded->Serialize(ar);
    }
    // Only the early fade's target differs: it was lost on loading.
    early->SetTarget(nullptr);
    // Stored from the original list after its early fade has lost its target too. Equal bytes then
    // mean that nothing else changed between storing and loading.
    Bytes expected;
    {
        plat::Archive ar(plat::Archive::store, expected);
        list->Serialize(ar);
    }
    EXPECT_EQ(again, expected);
}

}  // namespace
