#pragma once
// The effect timer service: one periodic timer for the whole process that
// advances the engine millisecond tick and every CEffectTimer that effects
// (waits, restarts, fades, wave refills) create. Callbacks run on the
// service's thread under one recursive lock, so a callback may delete its
// own timer or others.
//
// While no timer runs (every one idle or halted) the service timer is
// suspended: a program waiting for the operator takes no wake-ups. Setting a
// timer running, paused or stopped wakes it; its ticks then fall on the same
// grid as if it had never stopped, and the engine tick counts the time of
// the ticks it skipped, so nothing an effect sees depends on the pause.
#include <atomic>

#include "platform/core/CriticalSection.h"
#include "platform/core/Types.h"

using EffectTimerCallback = void (*)(int code, int milliseconds, void* owner);

class CEffectTimer {
public:
    enum Kind { TIMER_ONESHOT = 0, TIMER_PERIODIC = 1 };
    enum State {
        TIMER_IDLE = 0,
        TIMER_RUNNING = 1,
        TIMER_PAUSE = 2,
        TIMER_STOP = 3,
        TIMER_EXPIRED = 4,
        TIMER_HALTED = 5,
    };
    enum Code { CALL_PERIODIC = 1, CALL_EXPIRED = 4 };

    // The service start: counts the instance and starts the service timer.
    // Not linked into the timer list. The engine makes one.
    CEffectTimer();
    // One-shot: expires when elapsed reaches the duration.
    CEffectTimer(int durationMs, EffectTimerCallback callback, void* owner);
    // Periodic: calls back every period until the duration passes (-1: never).
    CEffectTimer(int durationMs, int periodMs, EffectTimerCallback callback, void* owner);
    ~CEffectTimer();
    CEffectTimer(const CEffectTimer&) = delete;
    CEffectTimer& operator=(const CEffectTimer&) = delete;

    // The owner drives the timer through the state: TIMER_RUNNING to run or
    // resume, TIMER_PAUSE to pause, TIMER_STOP to halt without a call.
    void SetState(State state);
    State GetState() const { return static_cast<State>(m_nState.load()); }
    void SetElapsed(int ms) { m_nElapsed.store(ms); }
    int GetElapsed() const { return m_nElapsed.load(); }
    int GetDuration() const { return m_nDuration.load(); }
    void SetDuration(int ms) { m_nDuration.store(ms); }

    // The service's tick; public for the service timer only.
    static void Tick();

private:
    void Link();

    std::atomic<int> m_nElapsed{0};
    std::atomic<int> m_nDuration{0};
    int m_nAccumulator = 0;
    int m_nPeriod = 0;
    int m_nKind = TIMER_ONESHOT;
    std::atomic<int> m_nState{TIMER_IDLE};
    void* m_pOwner = nullptr;
    EffectTimerCallback m_pCallback = nullptr;
    bool m_bServiceStart = false;
};

// Milliseconds the service has counted since it started.
plat::DWORD GetEngineTick();
// The service's lock: held for the whole tick, callbacks included.
plat::CriticalSection& GetEffectTimerLock();
// Whether the service timer runs; false when it could not be started.
bool IsEffectTimerServiceRunning();
// Whether the running service is waiting without ticks (no timer runs).
bool IsEffectTimerServiceSuspended();
// Period of the service timer in milliseconds.
int GetEffectTimerPeriod();
