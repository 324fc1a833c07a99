#include "engine/core/TimeCodeClock.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <utility>
#include <vector>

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
// an entry from being read half-written. Entry 0 is never used; an entry
// whose window is 0 is free. Every key in use has exactly one entry.
struct TriggerTable {
    std::mutex lock;
    std::vector<TimeCodeTrigger> entries;
    std::unordered_map<const void*, size_t> entryOfKey;
    size_t firstFree = 1;  // no entry below it is free

    void Reset() {
        entries.assign(512, TimeCodeTrigger{});
        entryOfKey.clear();
        firstFree = 1;
    }
    void Free(size_t entry) {
        entries[entry] = TimeCodeTrigger{};
        firstFree = std::min(firstFree, entry);
    }
};

TriggerTable& Table() {
    // Lives to the end: effects removing their triggers may outlive statics.
    static TriggerTable* table = [] {
        auto* t = new TriggerTable;
        t->Reset();
        return t;
    }();
    return *table;
}

std::mutex g_timerLock;
std::unique_ptr<plat::MultimediaTimer> g_timer;

struct RunWakers {
    std::mutex lock;
    std::vector<std::pair<int, std::function<void()>>> wakers;
    int next = 1;
};

RunWakers& Wakers() {
    static RunWakers* wakers = new RunWakers;  // players may go after statics
    return *wakers;
}

plat::DWORD TimeOfDayMs() {
    plat::Clock::TimeOfDay t = plat::GetClock().LocalTime();
    return static_cast<plat::DWORD>(t.hour) * 3600000u +
           static_cast<plat::DWORD>(t.minute) * 60000u + static_cast<plat::DWORD>(t.second) * 1000u;
}

// Posts every entry whose time the clock passed. Moving forward, an entry
// fires on the first check at or after its time, once, whatever the step
// (100 ms, or a second in the computer-clock format). Moving back a little
// (a chased source), entries near the new value fire.
void FireTriggers(plat::DWORD previous, plat::DWORD clock) {
    struct Due {
        TimeCodeTrigger trigger;
        size_t entry;
    };
    std::vector<Due> due;  // posted once the table is free again
    {
        TriggerTable& table = Table();
        std::lock_guard lock(table.lock);
        for (size_t i = 1; i < table.entries.size(); ++i) {
            const TimeCodeTrigger& e = table.entries[i];
            if (e.window == 0) continue;
            bool hit;
            if (clock > previous)
                hit = e.time > previous && e.time <= clock;
            else
                hit = static_cast<long long>(e.time) > static_cast<long long>(clock) - 99 &&
                      static_cast<long long>(e.time) < static_cast<long long>(clock) + 99;
            if (hit) due.push_back({e, i});
        }
    }
    for (const Due& d : due)
        plat::PostMessage(d.trigger.window, d.trigger.message, static_cast<plat::WPARAM>(d.entry),
                          reinterpret_cast<plat::LPARAM>(d.trigger.key));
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

plat::DWORD GetTimeCodeTime() {
    return g_clock.load();
}
void SetTimeCodeTime(plat::DWORD ms) {
    g_clock.store(ms % kDayMs);
}
int GetTimeCodeMode() {
    return g_mode.load();
}
void SetTimeCodeMode(int mode) {
    g_mode.store(mode);
    if (mode == TIMECODE_STOPPED) return;
    {
        std::lock_guard lock(g_timerLock);
        if (g_timer) g_timer->Resume();
    }
    RunWakers& w = Wakers();
    std::lock_guard lock(w.lock);
    for (const auto& waker : w.wakers) waker.second();
}

int AddTimeCodeRunWaker(std::function<void()> wake) {
    RunWakers& w = Wakers();
    std::lock_guard lock(w.lock);
    w.wakers.emplace_back(w.next, std::move(wake));
    return w.next++;
}

void RemoveTimeCodeRunWaker(int id) {
    RunWakers& w = Wakers();
    std::lock_guard lock(w.lock);
    std::erase_if(w.wakers, [id](const auto& waker) { return waker.first == id; });
}

bool IsTimeCodeClockSuspended() {
    std::lock_guard lock(g_timerLock);
    return g_timer && g_timer->IsSuspended();
}

void SetTimeCodeFormat(int format) {
    g_format = format;
    if (format == 6) g_clock = TimeOfDayMs();
}

int GetTimeCodeFormat() {
    return g_format.load();
}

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
    timer->SetName("kiv-timecode");
    // The timer lives until its ticks have ended (Kill waits for one in progress).
    auto tick = [raw = timer.get()] {
        TimeCodeTick();
        raw->SuspendIf([] { return g_mode.load() == TIMECODE_STOPPED; });
    };
    if (!timer->Start(kTimeCodeTickMs, true, tick)) {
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

int AddTimeCodeTrigger(plat::HWND window, plat::UINT message, plat::DWORD timeMs, const void* key) {
    TriggerTable& table = Table();
    std::lock_guard lock(table.lock);
    if (auto known = table.entryOfKey.find(key); known != table.entryOfKey.end()) {
        const size_t entry = known->second;
        if (window == 0) {
            // An entry without a window is a free one: nothing of the key stays.
            table.Free(entry);
            table.entryOfKey.erase(known);
            return 0;
        }
        TimeCodeTrigger& e = table.entries[entry];
        e.window = window;
        e.message = message;
        e.time = timeMs;
        return static_cast<int>(entry);
    }
    if (window == 0) return 0;
    size_t entry = table.firstFree;
    while (entry < table.entries.size() && table.entries[entry].window != 0) ++entry;
    // Every stamped cue gets its entry, however long the show.
    if (entry == table.entries.size()) table.entries.resize(table.entries.size() * 2);
    table.entries[entry] = TimeCodeTrigger{window, message, timeMs, key};
    table.entryOfKey.emplace(key, entry);
    table.firstFree = entry + 1;
    return static_cast<int>(entry);
}

void RemoveTimeCodeTriggers(const void* key) {
    TriggerTable& table = Table();
    std::lock_guard lock(table.lock);
    auto known = table.entryOfKey.find(key);
    if (known == table.entryOfKey.end()) return;
    table.Free(known->second);
    table.entryOfKey.erase(known);
}

void ClearTimeCodeTriggers() {
    TriggerTable& table = Table();
    std::lock_guard lock(table.lock);
    table.Reset();
}

TimeCodeTrigger GetTimeCodeTrigger(int entry) {
    TriggerTable& table = Table();
    std::lock_guard lock(table.lock);
    if (entry < 1 || static_cast<size_t>(entry) >= table.entries.size()) return {};
    return table.entries[static_cast<size_t>(entry)];
}

int GetTimeCodeTriggerEnd() {
    TriggerTable& table = Table();
    std::lock_guard lock(table.lock);
    return static_cast<int>(table.entries.size());
}
