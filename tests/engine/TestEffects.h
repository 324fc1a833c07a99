#pragma once
// Small effect classes and the fixture for the tests of the effect base, the
// effect list and its play logic. The real media and control classes live
// elsewhere; these keep the base behaviour and add only what a test needs to
// observe (seeks that move the position, recorded Goto calls, targets that
// follow removals and replacements).
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Effect.h"
#include "engine/core/EffectEngine.h"
#include "engine/core/EffectFactory.h"
#include "engine/core/EffectList.h"
#include "engine/core/EffectTimer.h"
#include "engine/core/TimeCodeClock.h"
#include "platform/core/Archive.h"
#include "platform/core/Window.h"
#include "support/ByteFixture.h"
#include "support/EngineAtRest.h"
#include "support/Harness.h"
#include "support/RecordingWindow.h"
#include "support/ScopedEffectClass.h"

namespace kivtest {

// A media effect (wave type) with the base behaviour plus what the media
// classes do to the position: a seek moves it and the end of a scrub restores
// the state. It records Goto calls and answers Properties as told.
class TestMediaEffect : public CEffect {
public:
    explicit TestMediaEffect(plat::HWND notify) : CEffect(notify) {
        m_nType = EFFECT_WAVE;
        m_strTypeName = "Wave";
    }
    TestMediaEffect(const TestMediaEffect& other) : CEffect(other) {}
    std::unique_ptr<CEffect> Clone() const override {
        return std::make_unique<TestMediaEffect>(*this);
    }

    int Properties(plat::Window*) override {
        ++s_propertiesCalls;
        return s_propertiesResult;
    }
    int Seek(int mode, int value) override {
        int before = GetState();
        CEffect::Seek(mode, value);
        if (mode == SEEK_BEGIN) m_nStateBeforeSeek = before;
        if (mode == SEEK_ABSOLUTE) m_nPosition = value;
        if (mode == SEEK_END_SCRUB) SetState(m_nStateBeforeSeek);
        return 1;
    }
    struct GotoCall {
        int ms, keepRunning;
        bool operator==(const GotoCall&) const = default;
    };
    int Goto(int ms, int keepRunning) override {
        gotoCalls.push_back({ms, keepRunning});
        return locates ? MediaGoto(ms, keepRunning) : CEffect::Goto(ms, keepRunning);
    }
    int IntegrityCheck() override {
        ++integrityChecks;
        if (!playable) m_bError = 1;
        return playable ? 1 : 0;
    }
    void RefreshDescription() override { ++refreshes; }
    int HasDuration() const override { return 1; }

    std::vector<GotoCall> gotoCalls;
    bool locates = false;  // Goto takes the media form (cue, locate, play or pause)
    bool playable = true;
    int integrityChecks = 0;
    int refreshes = 0;

    inline static int s_propertiesResult = 1;
    inline static int s_propertiesCalls = 0;
};

// An effect of any type with the base behaviour only (memo rows, MIDI rows,
// the autofollow stand-in).
class TestPlainEffect : public CEffect {
public:
    TestPlainEffect(plat::HWND notify, int type) : CEffect(notify) { m_nType = type; }
    TestPlainEffect(const TestPlainEffect& other) : CEffect(other) {}
    std::unique_ptr<CEffect> Clone() const override {
        return std::make_unique<TestPlainEffect>(*this);
    }
};

// End-of-show stand-in: a chain stops at it.
class TestEndEffect : public CEffect {
public:
    explicit TestEndEffect(plat::HWND notify) : CEffect(notify) {
        m_nType = EFFECT_END;
        m_strTypeName = "End";
    }
    TestEndEffect(const TestEndEffect& other) : CEffect(other) {}
    std::unique_ptr<CEffect> Clone() const override {
        return std::make_unique<TestEndEffect>(*this);
    }
    int Cue() override { return 1; }
    int Play(int) override { return 1; }
};

// Wait stand-in: counts its length on the effect timer service from Play and
// then releases itself as finished; any release ends the count.
class TestWaitEffect : public CEffect {
public:
    explicit TestWaitEffect(plat::HWND notify) : CEffect(notify) {
        m_nType = EFFECT_WAIT;
        m_strTypeName = "Wait";
    }
    TestWaitEffect(const TestWaitEffect& other) : CEffect(other) {}
    std::unique_ptr<CEffect> Clone() const override {
        return std::make_unique<TestWaitEffect>(*this);
    }

    void SetDuration(int ms) override { m_nLength = ms; }
    int Play(int mode) override {
        timer_ = std::make_unique<CEffectTimer>(GetLength(), &TestWaitEffect::Expired, this);
        timer_->SetState(CEffectTimer::TIMER_RUNNING);
        return CEffect::Play(mode);
    }
    int Release(int reason) override {
        timer_.reset();  // the service allows a timer to go inside its own callback
        return CEffect::Release(reason);
    }

private:
    static void Expired(int code, int, void* owner) {
        if (code == CEffectTimer::CALL_EXPIRED)
            static_cast<TestWaitEffect*>(owner)->Release(RELEASE_FINISHED);
    }
    std::unique_ptr<CEffectTimer> timer_;
};

// A sound row: plays until stopped; a stop releases it as stopped.
class TestSoundEffect : public CEffect {
public:
    explicit TestSoundEffect(plat::HWND notify) : CEffect(notify) {
        m_nType = EFFECT_WAVE;
        m_strTypeName = "Wave";
    }
    TestSoundEffect(const TestSoundEffect& other) : CEffect(other) {}
    std::unique_ptr<CEffect> Clone() const override {
        return std::make_unique<TestSoundEffect>(*this);
    }
    int Stop() override {
        CEffect::Stop();
        return Release(RELEASE_STOPPED);
    }
};

// Stop effect: a list of targets; it loses its purpose with its last one.
class TestStopEffect : public CEffect {
public:
    explicit TestStopEffect(plat::HWND notify) : CEffect(notify) {
        m_nType = EFFECT_STOP;
        m_strTypeName = "Stop";
    }
    TestStopEffect(const TestStopEffect& other) : CEffect(other), targets(other.targets) {}
    std::unique_ptr<CEffect> Clone() const override {
        return std::make_unique<TestStopEffect>(*this);
    }

    int DropTarget(CEffect* removed) override {
        auto it = std::find(targets.begin(), targets.end(), removed);
        if (it == targets.end()) return TARGET_NONE;
        targets.erase(it);
        return targets.empty() ? TARGET_GONE : TARGET_KEPT;
    }
    void ReplaceTarget(CEffect* old, CEffect* replacement) override {
        auto it = std::find(targets.begin(), targets.end(), old);
        if (it == targets.end()) return;
        targets.erase(it);
        targets.push_back(replacement);
    }

    std::vector<CEffect*> targets;
};

// Fade, restart and trigger: one target. A restart keeps going without it;
// a trigger forgets its stored id when its target is replaced.
class TestTargetEffect : public CEffect {
public:
    TestTargetEffect(plat::HWND notify, int type) : CEffect(notify) { m_nType = type; }
    TestTargetEffect(const TestTargetEffect& other)
        : CEffect(other), target(other.target), targetId(other.targetId) {}
    std::unique_ptr<CEffect> Clone() const override {
        return std::make_unique<TestTargetEffect>(*this);
    }

    int DropTarget(CEffect* removed) override {
        if (!target || target != removed) return TARGET_NONE;
        if (m_nType == EFFECT_RESTART) {
            target = nullptr;
            return TARGET_KEPT;
        }
        return TARGET_GONE;
    }
    void ReplaceTarget(CEffect* old, CEffect* replacement) override {
        if (target != old) return;
        target = replacement;
        if (m_nType == EFFECT_TRIGGER) targetId = -1;
    }

    CEffect* target = nullptr;
    int targetId = 0;
};

struct TestEffectClasses {
    ScopedEffectClass media{EFFECT_WAVE, [](plat::HWND h) -> std::unique_ptr<CEffect> {
                                return std::make_unique<TestMediaEffect>(h);
                            }};
    ScopedEffectClass stop{EFFECT_STOP, [](plat::HWND h) -> std::unique_ptr<CEffect> {
                               return std::make_unique<TestStopEffect>(h);
                           }};
    ScopedEffectClass fade{EFFECT_FADE, [](plat::HWND h) -> std::unique_ptr<CEffect> {
                               return std::make_unique<TestTargetEffect>(h, EFFECT_FADE);
                           }};
    ScopedEffectClass restart{EFFECT_RESTART, [](plat::HWND h) -> std::unique_ptr<CEffect> {
                                  return std::make_unique<TestTargetEffect>(h, EFFECT_RESTART);
                              }};
    ScopedEffectClass trigger{EFFECT_TRIGGER, [](plat::HWND h) -> std::unique_ptr<CEffect> {
                                  return std::make_unique<TestTargetEffect>(h, EFFECT_TRIGGER);
                              }};
    ScopedEffectClass autofollow{EFFECT_AUTOFOLLOW,
                                 [](plat::HWND h) -> std::unique_ptr<CEffect> {
                                     return std::make_unique<TestPlainEffect>(h, EFFECT_AUTOFOLLOW);
                                 },
                                 true};
    ScopedEffectClass wait{EFFECT_WAIT,
                           [](plat::HWND h) -> std::unique_ptr<CEffect> {
                               return std::make_unique<TestWaitEffect>(h);
                           },
                           true};
    ScopedEffectClass end{
        EFFECT_END,
        [](plat::HWND h) -> std::unique_ptr<CEffect> { return std::make_unique<TestEndEffect>(h); },
        true};
};

// Harness, engine, test classes and one document window. Process-wide
// time-code state starts and ends clear.
class EngineTest : public ::testing::Test {
protected:
    EngineTest() {
        ResetTimeCode();
        TestMediaEffect::s_propertiesResult = 1;
        TestMediaEffect::s_propertiesCalls = 0;
    }
    ~EngineTest() override {
        owner.DestroyWindow();
        ResetTimeCode();
    }

    // A row made by the list's factory, put before the end-of-show row of a
    // cue list (at the tail of an effects list).
    template <class T = CEffect>
    T* AddRow(CEffectList* list, int type) {
        std::unique_ptr<CEffect> ownedE = list->CreateEffect(type);
        CEffect* e = ownedE.get();
        EXPECT_NE(e, nullptr) << "type " << type;
        if (!e) return nullptr;
        int last = list->GetCount() - 1;
        int index = list->GetType(last) == EFFECT_END ? last : list->GetCount();
        EXPECT_GE(list->InsertEffect(index, std::move(ownedE)), 0);
        T* typed = dynamic_cast<T*>(e);
        EXPECT_NE(typed, nullptr) << "type " << type;
        return typed;
    }

    std::vector<CEffect*> Rows(const CEffectList* list) const {
        std::vector<CEffect*> rows;
        for (int i = 0; i < list->GetCount(); ++i) rows.push_back(list->GetEffect(i));
        return rows;
    }

    Harness harness;
    CEffectEngine engine;
    TestEffectClasses classes;
    RecordingWindow owner;
};

// An effect's record as its list stores it, through a memory archive.
inline Bytes StoreEffect(CEffect& effect, CEffectList* owner) {
    Bytes bytes;
    plat::Archive ar(plat::Archive::store, bytes);
    effect.Serialize(ar, owner);
    return bytes;
}

// Loads an effect's record; what the archive throws passes through. The
// bytes the record left unread.
inline size_t LoadEffect(CEffect& effect, Bytes bytes, CEffectList* owner) {
    plat::Archive ar(plat::Archive::load, bytes);
    effect.Serialize(ar, owner);
    return ar.BytesLeft();
}

// The effect's own part of the record as a list of version 520 holds it: the
// given id, description and length, no segments, default (inactive) triggers
// and a mixer of 8 groups whose channel 1 alone is assigned and ganged at the
// given level (9500 as a new effect has it). The subclass's tail follows.
inline ByteFixture<> EffectPart(int id, const std::string& description, int length,
                                int level = 9500) {
    ByteFixture<> r;
    r.I32(id).I32(0);                      // id, custom-description flag
    r.U16(0);                              // no segments
    r.I32(1);                              // play count
    r.Text("").Text(description);          // file path, description
    r.Text("").Text("");                   // cue number, notes
    r.Text("").Text("").Text("");          // act, scene, page
    r.I32(0);                              // reserved
    r.I32(0).I32(0).I32(0).I32(0).I32(0);  // time-code flag and stamp
    r.I32(0).I32(0).I32(0).I32(0).I32(0).I32(1).I32(ACTION_PLAY_EFFECT);  // hot key
    r.I32(0).U8(0).U8(0).U8(0).I32(ACTION_PLAY_EFFECT);                   // MIDI trigger
    r.I32(length);
    r.U16(9).NewClass("CChannel");  // the channel class is the archive's first: index 1
    r.I32(0).I32(0).I32(0).I32(0);
    r.U16(0x8001).I32(1).I32(1).I32(level).I32(level);
    for (int i = 2; i <= 8; ++i) r.U16(0x8001).I32(0).I32(0).I32(0).I32(0);
    r.I32(0);  // pair mode
    return r;
}

}  // namespace kivtest
