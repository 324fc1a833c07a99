#pragma once
// Unique file names in a folder, made and created in one step so that two
// writers never pick the same name. Any thread.
#include <functional>
#include <string>

namespace plat {

// The part of the UTC time the unique names start from (month 1..12).
struct UniqueFileStart {
    int month;
    int minute;
    int millisecond;
};
UniqueFileStart UtcUniqueFileStart();
constexpr int kUniqueFileCycle = 61439;

struct UniqueFileNaming {
    std::function<UniqueFileStart()> now = UtcUniqueFileStart;
    int cycle = kUniqueFileCycle;  // numbers run modulo this
};

// Creates a new empty file named folder/prefix + n as four or more lower-case
// hexadecimal digits + "." + extension, with n the first number, counting up
// from (minute * millisecond + month) mod cycle, whose name is free. A
// separator is appended to the folder unless it ends with "/" or "\".
// Returns n with the name in `path`. Returns -1 with `path` empty, and the
// reason in `error` when given, when every name of the cycle exists or the
// file cannot be created (folder missing, no permission, disk full).
int CreateUniqueFile(const std::string& folder, const std::string& prefix,
                     const std::string& extension, std::string& path, std::string* error = nullptr,
                     const UniqueFileNaming& naming = {});

}  // namespace plat
