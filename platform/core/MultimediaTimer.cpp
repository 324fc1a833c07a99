#include "platform/core/MultimediaTimer.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <system_error>

#include "platform/core/Clock.h"
#include "platform/core/Thread.h"

namespace plat {

// Owned jointly by the object and its thread, so the thread can finish a
// tick after the object was killed or deleted from inside that tick.
struct MultimediaTimer::ThreadState {
    std::mutex mutex;
    std::condition_variable wake;
    bool stop = false;
    bool suspended = false;  // the thread sleeps without a deadline
    Callback callback;
    std::atomic<bool> active{true};
};

MultimediaTimer::MultimediaTimer() = default;

MultimediaTimer::~MultimediaTimer() {
    Kill();
}

bool MultimediaTimer::Start(UINT delayMs, bool periodic, Callback callback) {
    if (delayMs == 0 || !callback) return false;
    Kill();
    std::lock_guard park(parkMutex_);
    if (auto* manual = dynamic_cast<ManualClock*>(&GetClock())) {
        manual_ = manual->AddTimer(delayMs, periodic, std::move(callback));
        return true;
    }
    auto state = std::make_shared<ThreadState>();
    state->callback = std::move(callback);
    // The thread waits on the state's mutex for its first deadline, so holding
    // that mutex until thread_ and state_ are written keeps the first tick out
    // until the object is complete: a callback that deletes its own timer
    // never races these writes.
    std::unique_lock hold(state->mutex);
    try {
        const std::chrono::milliseconds period(delayMs);
        const auto start = std::chrono::steady_clock::now();
        thread_ = std::thread([state, start, period, periodic, name = name_] {
            SetThreadName(name.c_str());
            // Deadlines are absolute, so a late tick does not shift the ones after it.
            auto deadline = start + period;
            for (;;) {
                {
                    std::unique_lock lock(state->mutex);
                    for (;;) {
                        if (state->suspended) {
                            state->wake.wait(lock, [&] { return state->stop || !state->suspended; });
                            if (state->stop) return;
                            // The ticks of the pause are skipped: on to the
                            // first point of the grid still ahead.
                            const auto now = std::chrono::steady_clock::now();
                            if (deadline <= now) deadline += period * ((now - deadline) / period + 1);
                        }
                        if (!state->wake.wait_until(lock, deadline,
                                                    [&] { return state->stop || state->suspended; }))
                            break;
                        if (state->stop) return;
                    }
                    if (!periodic) state->active = false;
                }
                state->callback();
                if (!periodic) return;
                deadline += period;
            }
        });
    } catch (const std::system_error&) {
        return false;
    }
    state_ = state;
    return true;
}

void MultimediaTimer::Kill() {
    std::shared_ptr<detail::ManualTimer> manual;
    std::shared_ptr<ThreadState> state;
    {
        std::lock_guard park(parkMutex_);
        manual = std::move(manual_);
        state = std::move(state_);
        suspended_ = false;
    }
    if (manual) ManualClock::CancelTimer(*manual);
    if (state) {
        {
            std::lock_guard lock(state->mutex);
            state->stop = true;
            state->active = false;
        }
        state->wake.notify_all();
    }
    if (thread_.joinable()) {
        // From inside our own tick the thread ends by itself once it returns.
        if (thread_.get_id() == std::this_thread::get_id())
            thread_.detach();
        else
            thread_.join();
    }
}

bool MultimediaTimer::IsRunning() const {
    std::lock_guard park(parkMutex_);
    if (manual_) return ManualClock::IsTimerActive(*manual_);
    return state_ && state_->active;
}

void MultimediaTimer::Resume() {
    std::lock_guard park(parkMutex_);
    if (!suspended_) return;
    resumedAt_ = GetClock().Now64();
    SetSuspended(false);
}

uint64_t MultimediaTimer::ResumedAt() const {
    std::lock_guard park(parkMutex_);
    return resumedAt_;
}

bool MultimediaTimer::IsSuspended() const {
    std::lock_guard park(parkMutex_);
    return suspended_;
}

void MultimediaTimer::SetSuspended(bool suspended) {
    suspended_ = suspended;
    if (manual_) ManualClock::SuspendTimer(*manual_, suspended, GetClock().Now64());
    if (state_) {
        {
            std::lock_guard lock(state_->mutex);
            state_->suspended = suspended;
        }
        state_->wake.notify_all();
    }
}

}  // namespace plat
