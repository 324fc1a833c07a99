#pragma once
// The program's trace: device open, loss and restore, reader failures,
// refused voices. Messages go to an asynchronous logger (stderr, and a file
// once SetLogFile names one), so a call costs a queue push, not a write.
// Never call these from the audio callback: formatting allocates. Below a
// warning nothing reaches stderr unless KIV_LOG=info is set, so tests stay quiet.
#include <string>

namespace plat::log {

void Info(const std::string& text);
void Warn(const std::string& text);
void Error(const std::string& text);

// Also writes the trace to `path` (appended). False when it cannot be opened.
// At start-up, before other threads log: the sinks are not guarded.
bool SetLogFile(const std::string& path);
// Writes out what is queued.
void Flush();

}  // namespace plat::log
