/*
 * File access over POSIX calls, plus path helpers that accept both slash and backslash. Saving
 * goes in two steps: the data is written and synced to a temporary file beside the target, which
 * is then renamed over it, so a failed write leaves the old file as it was. Failures come back as
 * false with an optional message built from errno. The folder functions share one lookup that also
 * creates the folder.
 */
#include "platform/core/Files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace plat {

namespace {

void SetError(std::string* error, const std::string& what, int err) {
    if (error) *error = what + ": " + std::strerror(err);
}

// One write may take only part of the data, so this loops until all is out, and retries when a
// signal interrupts. On false, errno still holds the cause.
bool WriteAll(int fd, const uint8_t* data, size_t size) {
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// An unset, empty or relative variable is ignored in favour of the fallback under HOME, or under
// /tmp without a HOME. The path is returned whether or not the folder could be created.
std::string XdgFolder(const char* variable, const char* fallback) {
    std::string base;
    if (const char* v = std::getenv(variable); v && *v == '/') {
        base = v;
    } else {
        const char* home = std::getenv("HOME");
        base = std::string(home && *home ? home : "/tmp") + fallback;
    }
    std::string folder = JoinPath(JoinPath(base, "Lumbrik"), "KIV");
    MakeFolders(folder);
    return folder;
}

}  // namespace

bool WriteTemporaryFile(const std::string& path, const void* data, size_t size,
                        std::string& temporary, std::string* error) {
    temporary.clear();
    std::string folder = FolderOf(path);
    // The same folder as the target, because rename cannot cross file systems. For "/a/x.dat" the
    // pattern is "/a/.x.dat.XXXXXX".
    std::string templ = JoinPath(folder.empty() ? "." : folder, "." + FileNameOf(path) + ".XXXXXX");
    // mkstemp writes the chosen name into its argument, so it needs a modifiable, null-terminated
    // copy.
    std::vector<char> name(templ.begin(), templ.end());
    name.push_back('\0');
    int fd = ::mkstemp(name.data());
    if (fd < 0) {
        SetError(error, "Cannot create a temporary file beside " + path, errno);
        return false;
    }
    // Keep the target's permissions when it exists; mkstemp makes 0600.
    struct stat st {};
    mode_t mode = 0644;
    // The mask drops the file type bits: 0100600 becomes 0600.
    if (::stat(path.c_str(), &st) == 0) mode = st.st_mode & 07777;
    ::fchmod(fd, mode);

    // Synced before any rename, so that the new name does not come to stand for data still
    // unwritten after a crash.
    bool ok = WriteAll(fd, static_cast<const uint8_t*>(data), size) && ::fsync(fd) == 0;
    // Saved now, since close may overwrite errno. A failing close counts as an error too, but does
    // not replace an earlier one.
    int err = errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (!ok) {
        ::unlink(name.data());
        SetError(error, "Cannot write " + path, err);
        return false;
    }
    // Set only on success; from here the caller must commit or delete the file.
    temporary = name.data();
    return true;
}

// The temporary file is gone either way: renamed on success, deleted on failure.
bool CommitTemporaryFile(const std::string& temporary, const std::string& path,
                         std::string* error) {
    if (::rename(temporary.c_str(), path.c_str()) == 0) return true;
    int err = errno;
    ::unlink(temporary.c_str());
    SetError(error, "Cannot write " + path, err);
    return false;
}

bool WriteFileAtomic(const std::string& path, const void* data, size_t size, std::string* error) {
    std::string temporary;
    return WriteTemporaryFile(path, data, size, temporary, error) &&
           CommitTemporaryFile(temporary, path, error);
}

bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& out, std::string* error) {
    out.clear();
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        SetError(error, "Cannot open " + path, errno);
        return false;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        int err = errno ? errno : EISDIR;
        ::close(fd);
        SetError(error, "Cannot read " + path, err);
        return false;
    }
    // Only a size hint; the loop reads to the end of the file, even if it has grown since.
    out.reserve(static_cast<size_t>(st.st_size));
    uint8_t buffer[65536];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            int err = errno;
            ::close(fd);
            out.clear();
            SetError(error, "Cannot read " + path, err);
            return false;
        }
        out.insert(out.end(), buffer, buffer + n);
    }
    ::close(fd);
    return true;
}

bool FileExists(const std::string& path) {
    struct stat st {};
    return !path.empty() && ::stat(NormalizeSeparators(path).c_str(), &st) == 0 &&
           S_ISREG(st.st_mode);
}

std::string NormalizeSeparators(const std::string& path) {
    std::string result = path;
    for (char& c : result)
        if (c == '\\') c = '/';
    return result;
}

bool HasDriveLetter(const std::string& path) {
    return path.size() >= 2 && path[1] == ':' &&
           ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
}

bool IsAbsolutePath(const std::string& path) {
    return (!path.empty() && (path[0] == '/' || path[0] == '\\')) || HasDriveLetter(path);
}

// A path ending in a separator gives an empty name.
std::string FileNameOf(const std::string& path) {
    size_t pos = path.find_last_of("/\\");
    return pos == std::string::npos ? path : path.substr(pos + 1);
}

std::string FolderOf(const std::string& path) {
    size_t pos = path.find_last_of("/\\");
    if (pos == std::string::npos) return "";
    // Keeps the root: "/a" gives "/", not an empty string, which would mean no folder at all.
    if (pos == 0) return path.substr(0, 1);
    return path.substr(0, pos);
}

std::string JoinPath(const std::string& folder, const std::string& name) {
    if (folder.empty()) return name;
    // Avoids a doubled separator after a folder that already ends in one, such as the root.
    if (folder.back() == '/' || folder.back() == '\\') return folder + name;
    return folder + "/" + name;
}

std::string ProgramFolder() {
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return ".";
    return exe.parent_path().string();
}

std::string ConfigFolder() {
    return XdgFolder("XDG_CONFIG_HOME", "/.config");
}
std::string StateFolder() {
    return XdgFolder("XDG_STATE_HOME", "/.local/state");
}
std::string DataFolder() {
    return XdgFolder("XDG_DATA_HOME", "/.local/share");
}

bool MakeFolders(const std::string& path) {
    std::error_code ec;
    std::filesystem::create_directories(path, ec);
    // Asks for the end state, because create_directories also returns false when the folder
    // already existed.
    return std::filesystem::is_directory(path, ec);
}

}  // namespace plat
