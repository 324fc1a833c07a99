#pragma once
// The millisecond tick and the time of day. The program runs on the system
// clock; tests install a ManualClock and move time themselves, so timers and
// window timers fire deterministically on the test thread.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include "platform/core/Types.h"

namespace plat {

class Clock {
public:
    virtual ~Clock() = default;
    // Monotonic milliseconds.
    virtual uint64_t Now64() const = 0;
    // 32 bits that wrap, as the stored tick counts and their arithmetic expect.
    DWORD Now() const { return DWORD(Now64()); }

    struct TimeOfDay {
        int hour, minute, second, millisecond;
    };
    virtual TimeOfDay LocalTime() const = 0;
    virtual bool IsManual() const { return false; }
};

class SystemClock : public Clock {
public:
    uint64_t Now64() const override;  // steady_clock
    TimeOfDay LocalTime() const override;
};

namespace detail {
struct ManualTimer;
struct ManualTimerTable;
}  // namespace detail

class ManualClock : public Clock {
public:
    explicit ManualClock(uint64_t start = 0);
    ~ManualClock() override;
    ManualClock(const ManualClock&) = delete;
    ManualClock& operator=(const ManualClock&) = delete;

    uint64_t Now64() const override { return now_.load(std::memory_order_acquire); }
    TimeOfDay LocalTime() const override;
    bool IsManual() const override { return true; }

    // Fires, in time order and on the calling thread, every multimedia-timer
    // tick and window timer due in (now, now + ms], with Now64() set to each
    // event's time; what each event posts is delivered before the next one.
    // At equal times multimedia ticks go before window timers.
    // Window timers take part only while this clock is installed and the
    // caller is the user-interface thread.
    void Advance(uint64_t ms);
    // Jumps without firing; overdue timers fire on the next Advance.
    void Set(uint64_t ms);
    // LocalTime() is this plus the time elapsed since the call.
    void SetLocalTime(TimeOfDay time);

private:
    friend class MultimediaTimer;
    // Registers a multimedia timer first due at now + delayMs.
    std::shared_ptr<detail::ManualTimer> AddTimer(uint64_t delayMs, bool periodic,
                                                  std::function<void()> callback);
    static void CancelTimer(detail::ManualTimer& timer);
    // A suspended timer fires nothing; resumed at `now`, it is next due at the
    // first point of its period grid after now.
    static void SuspendTimer(detail::ManualTimer& timer, bool suspended, uint64_t now);
    static bool IsTimerActive(const detail::ManualTimer& timer);

    std::atomic<uint64_t> now_;
    mutable std::mutex localMutex_;
    uint64_t localBaseMs_ = 0;  // milliseconds into the day at localSetAt_
    uint64_t localSetAt_;
    // Shared with the timers so that one outliving its clock stays harmless.
    std::shared_ptr<detail::ManualTimerTable> timers_;
};

// The installed clock; the system clock unless a test installed another.
Clock& GetClock();
// nullptr restores the system clock. The caller keeps ownership.
void SetClock(Clock* clock);
// GetClock().Now().
DWORD TimeGetTime();

}  // namespace plat
