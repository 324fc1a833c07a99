#pragma once
// The show a start opens from its command line, read ahead on a thread of
// its own from the first moment of `main` (see CShowReadAhead).
#include <string>
#include <vector>

// Starts the read when the command line opens a file (no remote command, no
// print, no new document); the document that opens it takes what was read.
void ReadStartupShowAhead(const std::vector<std::string>& arguments);
