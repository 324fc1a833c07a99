#pragma once
// Thread names (seen in debuggers, top and the trace) and real-time priority.
namespace plat {

// Names the calling thread; at most 15 characters are kept.
void SetThreadName(const char* name);
// Asks for SCHED_FIFO at `priority` (1..99) for the calling thread. Where the
// system refuses (no rights, no real-time limits) the thread carries on at
// its normal priority and false is returned.
bool RequestRealtimePriority(int priority);

}  // namespace plat
