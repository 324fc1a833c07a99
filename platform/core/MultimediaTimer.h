#pragma once
// Periodic and one-shot timers with their own thread and absolute deadlines.
// Every tick is delivered, late ones back to back, because the time-code
// clock counts ticks. Under a ManualClock (installed when Start is called) no
// thread runs: the clock fires the ticks in Advance.
//
// A timer whose ticks have nothing to do can be suspended until its owner has
// work again (SuspendIf, Resume), so that a program waiting for the operator
// costs no wake-ups. The park lock orders the two: an owner that makes its
// work visible (under its own lock or in an atomic) before it calls Resume is
// never left suspended with work to do, because SuspendIf's question is asked
// under the same lock. Lock order: park lock, then the thread's own.
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/core/Types.h"

namespace plat {

namespace detail {
struct ManualTimer;
}

class MultimediaTimer {
public:
    using Callback = std::function<void()>;

    MultimediaTimer();
    ~MultimediaTimer();  // Kill()
    MultimediaTimer(const MultimediaTimer&) = delete;
    MultimediaTimer& operator=(const MultimediaTimer&) = delete;

    // First tick delayMs after the call, then every delayMs when periodic.
    // Fails for a zero delay or an empty callback. A running timer is killed
    // first.
    bool Start(UINT delayMs, bool periodic, Callback callback);
    // Once this returns the callback no longer runs: a tick in progress on
    // the timer thread is waited for. From inside the callback itself it
    // returns at once, and the object may then be deleted. A caller must not
    // hold a lock that the callback takes, or the two wait for each other.
    void Kill();
    // False once killed and after a one-shot has fired; a suspended timer runs.
    bool IsRunning() const;

    // Suspends the ticks when idle() answers true; idle() runs under the park
    // lock and must not call back into this timer. True when the timer is
    // suspended on return. From the callback or any other thread; a tick in
    // progress on the timer's thread finishes.
    template <class Idle>
    bool SuspendIf(Idle&& idle) {
        std::lock_guard lock(parkMutex_);
        if (!suspended_ && (state_ || manual_) && idle()) SetSuspended(true);
        return suspended_;
    }
    // Ticks again after SuspendIf, on the timer's own grid: the next tick
    // falls a whole number of periods after Start, the first such point after
    // now. The ticks skipped meanwhile are not delivered. Cheap when the timer
    // is not suspended; from any thread, the callback included.
    void Resume();
    bool IsSuspended() const;
    // The installed clock's time (Clock::Now64) when Resume last ended a
    // suspension: an owner's first tick after it can tell the pause from a
    // late tick.
    uint64_t ResumedAt() const;
    // The name of the timer's thread from the next Start on (15 characters
    // are kept): every thread of the program is named.
    void SetName(std::string name) { name_ = std::move(name); }

private:
    void SetSuspended(bool suspended);  // under parkMutex_

    std::string name_ = "kiv-timer";
    mutable std::mutex parkMutex_;  // suspended_, state_ and manual_ against SuspendIf and Resume
    bool suspended_ = false;
    uint64_t resumedAt_ = 0;
    struct ThreadState;
    std::shared_ptr<ThreadState> state_;
    std::thread thread_;
    std::shared_ptr<detail::ManualTimer> manual_;
};

// Timer resolution requests have no meaning here; kept so callers read as before.
inline UINT TimeBeginPeriod(UINT) {
    return 0;
}
inline UINT TimeEndPeriod(UINT) {
    return 0;
}

}  // namespace plat
