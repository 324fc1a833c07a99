#pragma once
// Periodic and one-shot timers with their own thread and absolute deadlines.
// Every tick is delivered, late ones back to back, because the time-code
// clock counts ticks. Under a ManualClock (installed when Start is called) no
// thread runs: the clock fires the ticks in Advance.
#include <functional>
#include <memory>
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
    // False once killed and after a one-shot has fired.
    bool IsRunning() const;
    // The name of the timer's thread from the next Start on (15 characters
    // are kept): every thread of the program is named.
    void SetName(std::string name) { name_ = std::move(name); }

private:
    std::string name_ = "kiv-timer";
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
