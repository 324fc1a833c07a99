/*
 * Supplies the program's tick and time of day, either from the operating system or from a
 * hand-driven clock whose timers fire inside Advance. Callers go through GetClock, which reads one
 * atomic pointer and falls back to a system clock. The manual clock shares a mutex-guarded table
 * with its timers. Advance repeatedly picks the earliest event, moves the time to it, runs it and
 * drains the message queue before choosing the next. Callbacks run without the table's mutex held,
 * so they may add, suspend or cancel timers.
 */
#include "platform/core/Clock.h"

#include <chrono>
#include <ctime>
#include <optional>
#include <vector>

#include "platform/core/Window.h"

namespace plat {

namespace detail {

// The table owns its timers, so the way back is a weak pointer; a strong one would form a cycle
// and neither would be freed.
struct ManualTimer {
    std::weak_ptr<ManualTimerTable> table;
    std::function<void()> callback;
    uint64_t due = 0;
    uint64_t period = 0;
    bool periodic = false;
    uint64_t seq = 0;  // orders timers falling due at the same time
    std::atomic<bool> active{true};
    bool suspended = false;  // under the table's mutex
};

struct ManualTimerTable {
    std::mutex mutex;
    std::vector<std::shared_ptr<ManualTimer>> timers;
    uint64_t seq = 0;
};

}  // namespace detail

namespace {

constexpr uint64_t kMsPerDay = 24ull * 60 * 60 * 1000;

// Chains of messages (a handler posting the next step) settle at the same
// instant; the bound stops a window that re-posts to itself forever.
constexpr int kMaxSettleRounds = 100;

void PumpSettled() {
    for (int round = 0; round < kMaxSettleRounds; ++round) {
        if (MessageLoop::Pump() == 0 || MessageLoop::QueuedCount() == 0) break;
    }
}

std::atomic<Clock*> g_clock{nullptr};

}  // namespace

uint64_t SystemClock::Now64() const {
    using namespace std::chrono;
    return uint64_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

Clock::TimeOfDay SystemClock::LocalTime() const {
    using namespace std::chrono;
    // One reading serves both the seconds and the milliseconds, so the two cannot straddle a
    // second boundary.
    const auto now = system_clock::now();
    const std::time_t seconds = system_clock::to_time_t(now);
    std::tm tm{};
    localtime_r(&seconds, &tm);
    const auto ms = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
    return TimeOfDay{tm.tm_hour, tm.tm_min, tm.tm_sec, int(ms < 0 ? ms + 1000 : ms)};
}

ManualClock::ManualClock(uint64_t start)
    : now_(start), localSetAt_(start), timers_(std::make_shared<detail::ManualTimerTable>()) {}

ManualClock::~ManualClock() {
    // Never leave a dangling clock installed.
    Clock* self = this;
    // Clears the global only if it still points here, so a different clock installed since then
    // stays in place.
    g_clock.compare_exchange_strong(self, nullptr);
}

Clock::TimeOfDay ManualClock::LocalTime() const {
    std::lock_guard lock(localMutex_);
    // The modulo wraps past midnight: a base of 86,399,500 with 700 ms elapsed gives 200, which is
    // 00:00:00.200.
    const uint64_t ms = (localBaseMs_ + (Now64() - localSetAt_)) % kMsPerDay;
    return TimeOfDay{int(ms / 3600000), int(ms / 60000 % 60), int(ms / 1000 % 60), int(ms % 1000)};
}

void ManualClock::SetLocalTime(TimeOfDay time) {
    const int64_t ms =
        ((int64_t(time.hour) * 60 + time.minute) * 60 + time.second) * 1000 + time.millisecond;
    std::lock_guard lock(localMutex_);
    // The remainder of a negative number is negative in C++, so a day is added and the remainder
    // taken again: -1000 becomes 86,399,000, or 23:59:59.
    localBaseMs_ = uint64_t((ms % int64_t(kMsPerDay) + int64_t(kMsPerDay)) % int64_t(kMsPerDay));
    localSetAt_ = Now64();
}

void ManualClock::Set(uint64_t ms) {
    now_.store(ms, std::memory_order_release);
}

void ManualClock::Advance(uint64_t ms) {
    // Fixed once at the start, so time moved by the events below does not lengthen the advance.
    const uint64_t end = Now64() + ms;
    for (;;) {
        // The next window timer due within this advance, if any.
        bool hasWindowDue = false;
        uint64_t windowDue = 0;
        if (&GetClock() == this && MessageLoop::IsUiThread()) {
            std::optional<uint64_t> next = MessageLoop::NextTimerDue();
            if (next && *next <= end) {
                hasWindowDue = true;
                windowDue = *next;
            }
        }

        std::shared_ptr<detail::ManualTimer> fire;
        {
            std::lock_guard lock(timers_->mutex);
            for (const auto& t : timers_->timers) {
                if (t->suspended) continue;
                // Earliest due wins, and on a tie the timer registered first. A periodic timer
                // keeps its number, so this order holds on every tick.
                if (!fire || t->due < fire->due || (t->due == fire->due && t->seq < fire->seq))
                    fire = t;
            }
            // A window timer due at the same time goes after the tick.
            if (fire && (fire->due > end || (hasWindowDue && windowDue < fire->due))) fire.reset();
            if (fire) {
                // Overdue after Set() fires now: time never runs backwards.
                if (fire->due > Now64()) now_.store(fire->due, std::memory_order_release);
                if (fire->periodic) {
                    // Rescheduled before the callback runs, from the due time and not the current
                    // time. A timer of period 10 left overdue by Set therefore catches up on each
                    // missed tick.
                    fire->due += fire->period;
                } else {
                    // A one-shot timer is already inactive and off the table when its callback
                    // runs, so the callback can see it as finished.
                    fire->active = false;
                    std::erase(timers_->timers, fire);
                }
            }
        }

        if (fire) {
            // Our reference keeps the callback alive if it kills or deletes its timer.
            fire->callback();
        } else if (hasWindowDue) {
            // Only the time moves here; the window timer itself is delivered by the pumping below.
            if (windowDue > Now64()) now_.store(windowDue, std::memory_order_release);
        } else {
            break;
        }
        PumpSettled();
    }
    now_.store(end, std::memory_order_release);
    PumpSettled();
}

std::shared_ptr<detail::ManualTimer> ManualClock::AddTimer(uint64_t delayMs, bool periodic,
                                                           std::function<void()> callback) {
    auto timer = std::make_shared<detail::ManualTimer>();
    timer->table = timers_;
    timer->callback = std::move(callback);
    timer->due = Now64() + delayMs;
    timer->period = delayMs;
    timer->periodic = periodic;
    // Until it joins the list no other thread can reach the timer, so only the numbering and the
    // insertion need the lock.
    std::lock_guard lock(timers_->mutex);
    timer->seq = ++timers_->seq;
    timers_->timers.push_back(timer);
    return timer;
}

void ManualClock::CancelTimer(detail::ManualTimer& timer) {
    timer.active = false;
    // Fails once the clock is gone, and then there is no list left to remove the timer from.
    if (auto table = timer.table.lock()) {
        std::lock_guard lock(table->mutex);
        std::erase_if(table->timers, [&](const auto& t) { return t.get() == &timer; });
    }
}

void ManualClock::SuspendTimer(detail::ManualTimer& timer, bool suspended, uint64_t now) {
    auto table = timer.table.lock();
    if (!table) return;
    std::lock_guard lock(table->mutex);
    // Skips the ticks missed while suspended. With due 100, period 40 and now 190, two whole
    // periods plus one are added, giving 220, the first grid point after now. A timer due exactly
    // now also moves on one period.
    if (timer.suspended && !suspended && timer.due <= now && timer.period > 0)
        timer.due += (now - timer.due) / timer.period * timer.period + timer.period;
    timer.suspended = suspended;
}

bool ManualClock::IsTimerActive(const detail::ManualTimer& timer) {
    return timer.active && !timer.table.expired();
}

Clock& GetClock() {
    // Never destroyed: timer threads may ask for the time during exit.
    static SystemClock& system = *new SystemClock;
    Clock* clock = g_clock.load(std::memory_order_acquire);
    return clock ? *clock : system;
}

void SetClock(Clock* clock) {
    g_clock.store(clock, std::memory_order_release);
}

DWORD TimeGetTime() {
    return GetClock().Now();
}

}  // namespace plat
