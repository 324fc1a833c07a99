#pragma once
// The time-code clock: a millisecond value within the day that runs on its
// own (internal), follows an outside source (chasing) or stands still, and
// its trigger table: cue lists whose time code is on enter their stamped
// effects here, and the clock's 100 ms tick posts each entry's message to
// its window when the clock passes the entry's time. While the clock stands
// still its timer is suspended (a stopped clock has nothing to check).
#include <functional>

#include "platform/core/Types.h"

enum TimeCodeMode : int { TIMECODE_STOPPED = 0, TIMECODE_INTERNAL = 1, TIMECODE_CHASING = 2 };

constexpr int kTimeCodeTickMs = 100;

// The clock in milliseconds within the day. In chase mode SetTimeCodeTime is
// how an outside program drives it.
plat::DWORD GetTimeCodeTime();
void SetTimeCodeTime(plat::DWORD ms);
int GetTimeCodeMode();
void SetTimeCodeMode(int mode);
// Called on the thread that sets the clock running (internal or chasing), for
// what ticks only while the clock runs. `wake` must not set the mode itself.
// Once RemoveTimeCodeRunWaker has returned the call is never made again.
int AddTimeCodeRunWaker(std::function<void()> wake);
void RemoveTimeCodeRunWaker(int id);
// Whether the clock's timer is suspended (the clock stands still).
bool IsTimeCodeClockSuspended();
// The clock's format; format 6 sets the clock to the local time of day.
void SetTimeCodeFormat(int format);
int GetTimeCodeFormat();

// The 100 ms timer; cleared trigger table at both ends. False when the
// timer cannot be started: then the clock never moves.
bool StartTimeCodeClock();
void StopTimeCodeClock();
// One tick of the clock; the timer calls it, tests may too.
void TimeCodeTick();

// Enters a trigger in the first free entry, or updates the entry that has the
// same key; returns the entry number (from 1 on). The table grows as needed:
// every stamped cue of a show has its entry.
int AddTimeCodeTrigger(plat::HWND window, plat::UINT message, plat::DWORD timeMs, const void* key);
// Frees every entry with that key.
void RemoveTimeCodeTriggers(const void* key);
void ClearTimeCodeTriggers();

struct TimeCodeTrigger {
    plat::HWND window = 0;  // 0: free
    plat::UINT message = 0;
    plat::DWORD time = 0;
    const void* key = nullptr;
};
// A copy of one entry, for tests and displays; a free one past the table.
TimeCodeTrigger GetTimeCodeTrigger(int entry);
// One more than the highest entry number the table has room for now.
int GetTimeCodeTriggerEnd();
