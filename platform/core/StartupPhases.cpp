/*
 * Collects named moments in one list and turns them into milliseconds from a common origin on
 * request. The list has no lock, so marking and reading must stay on one thread.
 */
#include "platform/core/StartupPhases.h"

#include <time.h>

#include <cstdlib>
#include <cstring>

namespace plat {

namespace {

struct Mark {
    const char* name;
    long long ns;
};

std::vector<Mark>& Marks() {
    static std::vector<Mark> marks;
    return marks;
}

long long MonotonicNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

}  // namespace

void MarkStartupPhase(const char* name) {
    // Taken before the search, so the scan does not delay the recorded time.
    const long long now = MonotonicNs();
    std::vector<Mark>& marks = Marks();
    for (const Mark& m : marks)
        if (std::strcmp(m.name, name) == 0) return;
    marks.push_back({name, now});
}

std::vector<StartupPhase> StartupPhases() {
    const std::vector<Mark>& marks = Marks();
    std::vector<StartupPhase> result;
    if (marks.empty()) return result;
    long long origin = marks.front().ns;
    if (const char* given = std::getenv("KIV_START_NS"); given != nullptr && *given != '\0') {
        char* end = nullptr;
        const long long ns = std::strtoll(given, &end, 10);
        // An origin after the first mark is ignored, since it would give negative times. With
        // origin 2000000 and a mark at 5000000, the phase reads 3.0 ms.
        if (end != given && *end == '\0' && ns > 0 && ns <= origin) origin = ns;
    }
    result.reserve(marks.size());
    for (const Mark& m : marks) result.push_back({m.name, double(m.ns - origin) / 1e6});
    return result;
}

}  // namespace plat
