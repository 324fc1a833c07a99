#pragma once
// The program's trace: device open, loss and restore, reader failures,
// refused voices, errors met while a show runs. Messages go to an
// asynchronous logger (stderr, and the log file once OpenLogFile names its
// folder), so a call costs a queue push, not a write. Never call these from
// the audio callback: formatting allocates. Below a warning nothing reaches
// stderr unless KIV_LOG=info is set, so tests stay quiet.
#include <string>

namespace plat::log {

void Info(const std::string& text);
void Warn(const std::string& text);
void Error(const std::string& text);

// The log file of every run: `kLogFileName` in `folder` (made when missing),
// appended to and rotated at kLogFileBytes, keeping kLogFileKeep older
// files (kiv.1.log ...). Returns the file's path, or an empty text when it
// cannot be written (the trace then goes to stderr only). Replaces a log
// file opened before.
constexpr const char* kLogFileName = "kiv.log";
constexpr size_t kLogFileBytes = 2 * 1024 * 1024;
constexpr size_t kLogFileKeep = 3;
std::string OpenLogFile(const std::string& folder);
// Stops writing the log file (what is queued is written first).
void CloseLogFile();
// Writes out what is queued.
void Flush();

}  // namespace plat::log
