#pragma once
// The folder search of the Locate File and Locate Files dialogs: looks for
// a file name in a folder and, when asked, in every folder below it, depth
// first. Names match without regard to case, since old shows were made on
// a system that ignored it (an exact match comes first). A folder reached
// twice (a symbolic link loop) is searched once.
//
// Threading: runs on the dialog's worker thread and touches nothing but its
// callbacks; the stop request is an atomic flag the user-interface thread
// clears, read before each folder and each folder entry.
#include <atomic>
#include <cstdint>
#include <ctime>
#include <functional>
#include <set>
#include <string>
#include <utility>

struct FoundFile {
    std::string folder;  // without a trailing separator
    std::string name;
    int64_t size = 0;
    std::time_t modified = 0;
    std::string Path() const;
};

class CFileSearch {
public:
    // `searching` is the stop request: the search ends once it is false.
    explicit CFileSearch(const std::atomic<bool>& searching) : m_searching(searching) {}

    // Told the folder being searched (with a trailing separator).
    std::function<void(const std::string& folder)> onFolder;
    // Told each match; returning false ends the whole search.
    std::function<bool(const FoundFile& file)> onMatch;

    // Searches `folder` for `name`, and its subfolders when asked. False when
    // the search was ended (stop request or onMatch), true when it ran out.
    bool Search(const std::string& folder, const std::string& name, bool subfolders);

private:
    bool SearchFolder(const std::string& folder, const std::string& name, bool subfolders);

    const std::atomic<bool>& m_searching;
    std::set<std::pair<uint64_t, uint64_t>> m_visited;  // device and inode of each folder
};

// The last component of an old or new path: after the last "\" or "/".
std::string LocateFileName(const std::string& path);
