#pragma once
// Moments of the program's start (the toolkit up, the main window made, the
// show read, ...), kept so that the start-up benchmark can say where its time
// goes. Marking is cheap and always on; only the ready report prints them.
// User-interface thread only.
#include <string>
#include <vector>

namespace plat {

struct StartupPhase {
    const char* name;  // a literal: the mark keeps the pointer
    double ms;         // since the start's origin
};

// Records `name` now. The first mark of a name is kept; later ones are not
// (a second document opened later is not the start).
void MarkStartupPhase(const char* name);
// The marks in the order they were made. Their origin is the moment given in
// KIV_START_NS (CLOCK_MONOTONIC nanoseconds, set by a benchmark just before it
// starts the program), else the first mark.
std::vector<StartupPhase> StartupPhases();

}  // namespace plat
