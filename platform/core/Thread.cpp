/*
 * Sets the name and scheduling of the calling thread through pthreads.
 */
#include "platform/core/Thread.h"

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <cstring>

namespace plat {

void SetThreadName(const char* name) {
    char shortName[16] = {};
    // Copying at most 15 characters into the zeroed array keeps a terminator; Linux refuses longer
    // names outright.
    std::strncpy(shortName, name, sizeof shortName - 1);
    pthread_setname_np(pthread_self(), shortName);
}

bool RequestRealtimePriority(int priority) {
    sched_param param{};
    param.sched_priority = std::clamp(priority, sched_get_priority_min(SCHED_FIFO),
                                      sched_get_priority_max(SCHED_FIFO));
    return pthread_setschedparam(pthread_self(), SCHED_FIFO, &param) == 0;
}

}  // namespace plat
