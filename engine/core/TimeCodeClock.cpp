#include "engine/core/TimeCodeClock.h"

#include <atomic>
#include <memory>
#include <mutex>

#include "platform/core/Clock.h"
#include "platform/core/MultimediaTimer.h"
#include "platform/core/Window.h"

namespace {

constexpr plat::DWORD kDayMs = 86400000;
// A move of more than this between two checks is a jump: nothing fires.
constexpr plat::DWORD kJumpMs = 1000;

std::atomic<plat::DWORD> g_clock{0};
std::atomic<int> g_mode{TIMECODE_STOPPED};
std::atomic<int> g_format{2};
// Touched only by the tick.
plat::DWORD g_previous = 0;
plat::DWORD g_stillTime = 0;
bool g_stalled = true;

// Written on the user-interface thread and read by the tick: the lock keeps
// an entry from being read half-written.
std::mutex g_tableLock;
TimeCodeTrigger g_table[kTimeCodeTriggerEntries];

std::mutex g_timerLock;
std::unique_ptr<plat::MultimediaTimer> g_timer;

plat::DWORD TimeOfDayMs() {
    plat::Clock::TimeOfDay t = plat::GetClock().LocalTime();
    return static_cast<plat::DWORD>(t.hour) * 3600000u + static_cast<plat::DWORD>(t.minute) * 60000u +
           static_cast<plat::DWORD>(t.second) * 1000u;
}

// Posts every entry whose time the clock passed. Moving forward, an entry
// fires on the first check at or after its time, once, whatever the step
// (100 ms, or a second in the computer-clock format). Moving back a little
// (a chased source), entries near the new value fire.
void FireTriggers(plat::DWORD previous, plat::DWORD clock) {
    TimeCodeTrigger due[kTimeCodeTriggerEntries];
    int dueEntry[kTimeCodeTriggerEntries];
    int count = 0;
    {
        std::lock_guard lock(g_tableLock);
        for (int i = 1; i < kTimeCodeTriggerEntries; ++i) {
            const TimeCodeTrigger& e = g_table[i];
            if (e.window == 0) continue;
            bool hit;
            if (clock > previous)
                hit = e.time > previous && e.time <= clock;
            else
                hit = static_cast<long long>(e.time) > static_cast<long long>(clock) - 99 &&
                      static_cast<long long>(e.time) < static_cast<long long>(clock) + 99;
            if (hit) {
                due[count] = e;
                dueEntry[count] = i;
                ++count;
            }
        }
    }
    for (int n = 0; n < count; ++n)
        plat::PostMessage(due[n].window, due[n].message, static_cast<plat::WPARAM>(dueEntry[n]),
                          reinterpret_cast<plat::LPARAM>(due[n].key));
}

void Check() {
    plat::DWORD clock = g_clock.load();
    if (clock == g_previous) {
        if (!g_stalled) {
            g_stillTime += kTimeCodeTickMs;
            if (g_stillTime > kJumpMs) {
                // A chased clock that stops for more than a second falls back to 0, once.
                g_stalled = true;
                g_stillTime = 0;
                g_clock = 0;
                g_previous = 0;
            }
        }
        return;
    }
    g_stalled = false;
    plat::DWORD distance = clock > g_previous ? clock - g_previous : g_previous - clock;
    if (distance <= kJumpMs) FireTriggers(g_previous, clock);
    g_previous = clock;
    g_stillTime = 0;
}

}  // namespace

plat::DWORD GetTimeCodeTime() { return g_clock.load(); }
void SetTimeCodeTime(plat::DWORD ms) { g_clock.store(ms % kDayMs); }
int GetTimeCodeMode() { return g_mode.load(); }
void SetTimeCodeMode(int mode) { g_mode.store(mode); }

void SetTimeCodeFormat(int format) {
    g_format = format;
    if (format == 6) g_clock = TimeOfDayMs();
}

int GetTimeCodeFormat() { return g_format.load(); }

void TimeCodeTick() {
    switch (g_mode.load()) {
        case TIMECODE_INTERNAL:
            if (g_format.load() == 6)
                g_clock = TimeOfDayMs();
            else
                g_clock = (g_clock.load() + kTimeCodeTickMs) % kDayMs;
            Check();
            break;
        case TIMECODE_CHASING:
            Check();
            break;
        default:
            break;
    }
}

bool StartTimeCodeClock() {
    ClearTimeCodeTriggers();
    // A new engine starts with the clock standing still, in its initial format.
    g_mode = TIMECODE_STOPPED;
    g_format = 2;
    g_previous = g_clock.load();
    g_stillTime = 0;
    g_stalled = true;
    std::lock_guard lock(g_timerLock);
    plat::TimeBeginPeriod(kTimeCodeTickMs);
    auto timer = std::make_unique<plat::MultimediaTimer>();
    if (!timer->Start(kTimeCodeTickMs, true, &TimeCodeTick)) {
        plat::TimeEndPeriod(kTimeCodeTickMs);
        return false;
    }
    g_timer = std::move(timer);
    return true;
}

void StopTimeCodeClock() {
    std::unique_ptr<plat::MultimediaTimer> timer;
    {
        std::lock_guard lock(g_timerLock);
        timer = std::move(g_timer);
    }
    if (timer) {
        timer->Kill();
        plat::TimeEndPeriod(kTimeCodeTickMs);
    }
    ClearTimeCodeTriggers();
}

int AddTimeCodeTrigger(plat::HWND window, plat::UINT message, plat::DWORD timeMs,
                       const void* key) {
    std::lock_guard lock(g_tableLock);
    // The whole table is searched for the key first, so a key never stands twice
    // even when a removal left a gap before its entry.
    for (int i = 1; i < kTimeCodeTriggerEntries; ++i) {
        TimeCodeTrigger& e = g_table[i];
        if (e.window != 0 && e.key == key) {
            e.window = window;
            e.message = message;
            e.time = timeMs;
            return i;
        }
    }
    for (int i = 1; i < kTimeCodeTriggerEntries; ++i) {
        TimeCodeTrigger& e = g_table[i];
        if (e.window == 0) {
            e = TimeCodeTrigger{window, message, timeMs, key};
            return i;
        }
    }
    return 0;
}

void RemoveTimeCodeTriggers(const void* key) {
    std::lock_guard lock(g_tableLock);
    for (int i = 1; i < kTimeCodeTriggerEntries; ++i)
        if (g_table[i].window != 0 && g_table[i].key == key) g_table[i] = TimeCodeTrigger{};
}

void ClearTimeCodeTriggers() {
    std::lock_guard lock(g_tableLock);
    for (auto& e : g_table) e = TimeCodeTrigger{};
}

TimeCodeTrigger GetTimeCodeTrigger(int entry) {
    std::lock_guard lock(g_tableLock);
    if (entry < 1 || entry >= kTimeCodeTriggerEntries) return {};
    return g_table[entry];
}
