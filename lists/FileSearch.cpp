/*
 * Walks a folder tree looking for a file name and reports through callbacks. Search resets the set
 * of visited folders and normalises the start folder, then SearchFolder calls itself for each
 * subfolder. A false return means the search was ended and passes straight up through every level;
 * true means carry on.
 */
#include "lists/FileSearch.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <vector>

#include "platform/core/Strings.h"

std::string FoundFile::Path() const {
    return folder == "/" ? "/" + name : folder + "/" + name;
}

std::string LocateFileName(const std::string& path) {
    // Both separators count, so "C:\shows\a.wav" and "/shows/a.wav" each give "a.wav".
    size_t cut = path.find_last_of("\\/");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

bool CFileSearch::Search(const std::string& folder, const std::string& name, bool subfolders) {
    m_visited.clear();
    // An empty folder means the root. The loop below trims "/shows//" to "/shows" but leaves "/"
    // alone.
    std::string start = folder.empty() ? "/" : folder;
    while (start.size() > 1 && start.back() == '/') start.pop_back();
    return SearchFolder(start, name, subfolders);
}

bool CFileSearch::SearchFolder(const std::string& folder, const std::string& name,
                               bool subfolders) {
    if (!m_searching.load()) return false;
    struct stat st {};
    // A folder that is missing or is no folder returns true, so its siblings are still searched.
    if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return true;
    if (!m_visited.insert({uint64_t(st.st_dev), uint64_t(st.st_ino)}).second) return true;
    if (onFolder) onFolder(folder == "/" ? folder : folder + "/");

    std::vector<std::string> exact, caseless, folders;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (dirent* entry = ::readdir(dir)) {
            if (!m_searching.load()) break;
            std::string entryName = entry->d_name;
            if (entryName == "." || entryName == "..") continue;
            if (entryName == name)
                exact.push_back(entryName);
            else if (plat::EqualsNoCase(entryName, name))
                caseless.push_back(entryName);
            // Anything not marked as a regular file is kept, including links and entries of
            // unknown type; the stat at the top of the recursive call drops those that are not
            // folders.
            if (subfolders && entry->d_type != DT_REG) folders.push_back(entryName);
        }
        ::closedir(dir);
    }
    if (!m_searching.load()) return false;
    // One order on every machine.
    std::sort(caseless.begin(), caseless.end());
    std::sort(folders.begin(), folders.end());
    const std::string prefix = folder == "/" ? "/" : folder + "/";
    // Names are collected first and the directory closed before any recursion, so only one
    // directory is open at a time however deep the tree.
    exact.insert(exact.end(), caseless.begin(), caseless.end());
    for (const std::string& match : exact) {
        struct stat file {};
        // stat follows links, so a link to a regular file counts as a match while a folder of that
        // name does not.
        if (::stat((prefix + match).c_str(), &file) != 0 || !S_ISREG(file.st_mode)) continue;
        FoundFile found{folder, match, int64_t(file.st_size), file.st_mtime};
        if (onMatch && !onMatch(found)) return false;
    }
    for (const std::string& sub : folders) {
        if (!m_searching.load()) return false;
        if (!SearchFolder(prefix + sub, name, subfolders)) return false;
    }
    return true;
}
