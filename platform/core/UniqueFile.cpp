/*
 * Turns the current UTC time into a starting number, then walks the number cycle from there and
 * asks the file system to create each candidate until one succeeds. The clock only spreads the
 * starting points. Uniqueness comes from the exclusive create, so two callers that start at the
 * same number still end up with different files.
 */
#include "platform/core/UniqueFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace plat {

UniqueFileStart UtcUniqueFileStart() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch());
    return {utc.tm_mon + 1, utc.tm_min, int(ms.count() % 1000)};
}

int CreateUniqueFile(const std::string& folder, const std::string& prefix,
                     const std::string& extension, std::string& path, std::string* error,
                     const UniqueFileNaming& naming) {
    path.clear();
    auto fail = [&](const std::string& why) {
        if (error) *error = why;
        return -1;
    };
    const int cycle = naming.cycle;
    if (cycle <= 0 || !naming.now) return fail("No unique file names to choose from.");
    const UniqueFileStart t = naming.now();
    // Minute 30, millisecond 500 and month 6 give 15006, so the first name tried carries 3a9e. The
    // product is formed in 64 bits, so values from a supplied clock cannot overflow it.
    const int64_t seed = int64_t(t.minute) * t.millisecond + t.month;
    // Adding the cycle before the second % keeps n in 0..cycle-1 even for a negative seed.
    int n = int(((seed % cycle) + cycle) % cycle);

    std::string base = folder;
    if (base.empty() || (base.back() != '/' && base.back() != '\\')) base += '/';
    base += prefix;
    for (int tried = 0; tried < cycle; ++tried, n = (n + 1) % cycle) {
        char number[16];
        std::snprintf(number, sizeof number, "%04x", unsigned(n));
        const std::string name = base + number + "." + extension;
        // O_EXCL makes the existence test and the creation one step.
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            ::close(fd);
            path = name;
            return n;
        }
        // Only a taken name is worth another number; any other error ends the search at once.
        if (errno != EEXIST) return fail("Could not create " + name + ": " + std::strerror(errno));
    }
    return fail("Every file name " + base + "####." + extension + " is taken.");
}

}  // namespace plat
