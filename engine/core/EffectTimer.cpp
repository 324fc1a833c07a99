#include "engine/core/EffectTimer.h"

#include <algorithm>
#include <chrono>
#include <vector>

#include "platform/core/Clock.h"
#include "platform/core/Log.h"
#include "platform/core/MultimediaTimer.h"
#include "platform/core/Thread.h"

namespace {

// The smallest period the service uses; the platform timer offers 1 ms.
constexpr int kMinimumPeriod = 10;
// Fades, waits and refills keep time ahead of every normal thread, yet a low
// real-time priority leaves the audio server's threads ahead of them.
constexpr int kTimerThreadPriority = 5;

// Once, on the service's own thread.
void PrepareTimerThread() {
    plat::SetThreadName("kiv-effect-timer");
    if (!plat::RequestRealtimePriority(kTimerThreadPriority))
        plat::log::Info("effect timer: no real-time priority, it runs at normal priority");
}

constexpr uint64_t kNotParked = ~uint64_t{0};

struct Service {
    plat::CriticalSection lock;
    std::vector<CEffectTimer*> timers;
    // Position of the walk in Tick, kept right when timers go during it.
    size_t walk = 0;
    bool walking = false;
    int instances = 0;
    int period = 100;
    plat::MultimediaTimer timer;
    std::atomic<bool> running{false};
    std::atomic<plat::DWORD> engineTick{0};
    plat::DWORD lastTime = 0;
    // While the timer is suspended: the time of its last tick (high half) and
    // the engine tick then (low half), read in one piece by GetEngineTick.
    std::atomic<uint64_t> parked{kNotParked};
};

// Any timer that the next tick must see: running, or waiting to be halted or
// to report its expiry. Under the service lock.
bool AnyTimerBusy(const Service& s) {
    for (const CEffectTimer* t : s.timers) {
        const CEffectTimer::State state = t->GetState();
        if (state != CEffectTimer::TIMER_IDLE && state != CEffectTimer::TIMER_HALTED) return true;
    }
    return false;
}

// The engine tick of a suspended service: the ticks it skipped are counted
// as if they had come, each a period after the last.
plat::DWORD ParkedEngineTick(uint64_t parked, plat::DWORD now, int period) {
    const auto since = static_cast<plat::DWORD>(parked >> 32);
    const auto tick = static_cast<plat::DWORD>(parked);
    const auto step = static_cast<plat::DWORD>(period);
    return tick + (now - since) / step * step;
}

Service& TheService() {
    static Service* service = new Service;  // lives to the end: timers may outlive statics
    return *service;
}

}  // namespace

CEffectTimer::CEffectTimer() : m_bServiceStart(true) {
    Service& s = TheService();
    plat::ScopedLock guard(s.lock);
    ++s.instances;
    s.period = std::max(1, kMinimumPeriod);
    plat::TimeBeginPeriod(static_cast<plat::UINT>(s.period));
    if (!s.running) {
        s.lastTime = 0;
        s.parked = kNotParked;
        // Under a manual clock the ticks run on the thread that advances it:
        // that thread is not the service's to name.
        const bool ownThread = !plat::GetClock().IsManual();
        auto tick = [ownThread, prepared = false]() mutable {
            if (ownThread && !prepared) {
                prepared = true;
                PrepareTimerThread();
            }
            CEffectTimer::Tick();
        };
        if (s.timer.Start(static_cast<plat::UINT>(s.period), true, tick)) s.running = true;
    }
}

CEffectTimer::CEffectTimer(int durationMs, EffectTimerCallback callback, void* owner)
    : m_nKind(TIMER_ONESHOT), m_pOwner(owner), m_pCallback(callback) {
    m_nDuration = durationMs;
    Link();
}

CEffectTimer::CEffectTimer(int durationMs, int periodMs, EffectTimerCallback callback, void* owner)
    : m_nPeriod(periodMs), m_nKind(TIMER_PERIODIC), m_pOwner(owner), m_pCallback(callback) {
    m_nDuration = durationMs;
    Link();
}

void CEffectTimer::Link() {
    Service& s = TheService();
    plat::ScopedLock guard(s.lock);
    ++s.instances;
    s.timers.push_back(this);
}

CEffectTimer::~CEffectTimer() {
    Service& s = TheService();
    plat::ScopedLock guard(s.lock);
    --s.instances;
    if (!m_bServiceStart) {
        auto it = std::find(s.timers.begin(), s.timers.end(), this);
        if (it != s.timers.end()) {
            size_t index = static_cast<size_t>(it - s.timers.begin());
            s.timers.erase(it);
            if (s.walking && index < s.walk) --s.walk;
        }
    }
    if (s.instances <= 0 && s.running) {
        s.running = false;
        // The engine tick stands still from here, where the skipped ticks took it.
        s.engineTick = GetEngineTick();
        s.parked = kNotParked;
        guard.Unlock();
        // Killing from inside the tick is allowed by the platform timer.
        s.timer.Kill();
        plat::TimeEndPeriod(static_cast<plat::UINT>(s.period));
    }
}

void CEffectTimer::Tick() {
    Service& s = TheService();
    // The service may be stopping on a thread that holds the lock and waits
    // for this tick to end: give up then instead of waiting for each other.
    while (!s.lock.TryLockFor(std::chrono::milliseconds(5)))
        if (!s.running) return;
    struct Unlocker {
        plat::CriticalSection& lock;
        ~Unlocker() { lock.Unlock(); }
    } unlocker{s.lock};
    plat::DWORD now = plat::TimeGetTime();
    if (s.lastTime == 0) s.lastTime = now - static_cast<plat::DWORD>(s.period);
    // The first tick after a pause: the ticks the pause skipped, up to the
    // Resume, count for the engine tick and for no timer, so a timer set
    // running sees the interval it would have seen had the service ticked
    // all along (added at once, so a reader never sees the tick go back).
    const bool resumed = s.parked.load() != kNotParked;
    plat::DWORD skipped = 0;
    if (resumed) {
        const auto period = static_cast<plat::DWORD>(s.period);
        const auto pause = static_cast<plat::DWORD>(s.timer.ResumedAt()) - s.lastTime;
        if (pause <= now - s.lastTime) skipped = pause / period * period;
    }
    int d = static_cast<int>(now - s.lastTime - skipped);
    s.lastTime = now;
    s.engineTick.fetch_add(skipped + static_cast<plat::DWORD>(d));
    if (resumed) s.parked = kNotParked;

    bool outerWalk = s.walking;
    size_t outerPosition = s.walk;
    s.walking = true;
    for (s.walk = 0; s.walk < s.timers.size();) {
        CEffectTimer* t = s.timers[s.walk];
        ++s.walk;  // taken before the timer is handled, so it may delete itself
        switch (t->m_nState.load()) {
            case TIMER_RUNNING:
                t->m_nAccumulator += d;
                t->m_nElapsed += d;
                if (t->m_nKind == TIMER_ONESHOT) {
                    if (t->m_nElapsed >= t->m_nDuration) t->m_nState = TIMER_EXPIRED;
                } else {
                    int elapsed = t->m_nElapsed;
                    if (t->m_nDuration != -1 && elapsed >= t->m_nDuration) {
                        t->m_nState = TIMER_EXPIRED;
                        // The callback may delete the timer: read nothing of it afterwards
                        // unless it is still listed just before the walk (deleting other
                        // timers moves the walk but keeps it there).
                        t->m_pCallback(CALL_PERIODIC, elapsed, t->m_pOwner);
                        if (s.walk == 0 || s.timers[s.walk - 1] != t) break;
                    }
                    if (t->m_nAccumulator >= t->m_nPeriod) {
                        t->m_nAccumulator -= t->m_nPeriod;
                        t->m_pCallback(CALL_PERIODIC, t->m_nElapsed, t->m_pOwner);
                    }
                }
                break;
            case TIMER_PAUSE:
            case TIMER_STOP:
                t->m_nState = TIMER_HALTED;
                break;
            case TIMER_EXPIRED:
                t->m_nState = TIMER_HALTED;
                t->m_pCallback(CALL_EXPIRED, t->m_nDuration, t->m_pOwner);
                break;
            default:
                break;
        }
    }
    s.walking = outerWalk;
    s.walk = outerPosition;

    // Nothing runs: no more ticks until a timer is set running (SetState).
    // A nested tick (a callback ticking the service) leaves it to the outer one.
    if (!outerWalk && !AnyTimerBusy(s) && s.timer.SuspendIf([&s] { return !AnyTimerBusy(s); }))
        s.parked = (uint64_t{s.lastTime} << 32) | s.engineTick.load();
}

void CEffectTimer::SetState(State state) {
    m_nState.store(state);
    if (state == TIMER_IDLE || state == TIMER_HALTED) return;
    Service& s = TheService();
    if (s.running) s.timer.Resume();
}

plat::DWORD GetEngineTick() {
    Service& s = TheService();
    const uint64_t parked = s.parked.load();
    if (parked == kNotParked) return s.engineTick.load();
    return ParkedEngineTick(parked, plat::TimeGetTime(), s.period);
}

plat::CriticalSection& GetEffectTimerLock() {
    return TheService().lock;
}

bool IsEffectTimerServiceRunning() {
    return TheService().running.load();
}

bool IsEffectTimerServiceSuspended() {
    Service& s = TheService();
    return s.running && s.timer.IsSuspended();
}

int GetEffectTimerPeriod() {
    return TheService().period;
}
