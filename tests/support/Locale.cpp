#include "support/Locale.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

extern char** environ;

namespace kivtest {
namespace {

constexpr const char* kLocale = "de_DE.UTF-8";

// The folder the locale is built into; gone when the process ends.
struct BuiltLocale {
    std::string folder;
    std::string error;

    BuiltLocale() = default;
    BuiltLocale(const BuiltLocale&) = delete;
    BuiltLocale& operator=(const BuiltLocale&) = delete;
    ~BuiltLocale() {
        if (folder.empty()) return;
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
};

// localedef's own words, for a failure message.
std::string ReadLog(const std::string& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Runs localedef from an argument list, never a shell, so no path needs
// quoting. Empty on success, else why it failed.
std::string RunLocaledef(const std::string& folder) {
    const std::string target = folder + "/" + kLocale;
    const std::string log = folder + "/localedef.log";
    std::vector<std::string> args = {"localedef", "-i", "de_DE", "-f", "UTF-8", target};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    // Its chatter goes to a log rather than into the test output.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);

    pid_t pid = 0;
    int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc == ENOENT) return "localedef is not installed (Debian package: locales)";
    if (rc != 0) return std::string("could not start localedef: ") + std::strerror(rc);

    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return std::string("waitpid: ") + std::strerror(errno);
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 127)
        return "localedef is not installed (Debian package: locales)";
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return "localedef -i de_DE -f UTF-8 failed: " + ReadLog(log);
    return {};
}

// Built once per process: localedef takes about a second.
const BuiltLocale& Built() {
    static BuiltLocale built;
    static const bool done = [] {
        std::error_code ec;
        std::string base = std::filesystem::temp_directory_path(ec).string();
        if (ec) base = "/tmp";
        std::string pattern = base + "/kivtest-locale-XXXXXX";
        if (!::mkdtemp(pattern.data())) {
            built.error = std::string("mkdtemp: ") + std::strerror(errno);
            return true;
        }
        built.folder = pattern;
        built.error = RunLocaledef(built.folder);
        return true;
    }();
    (void)done;
    return built;
}

}  // namespace

bool UseCommaDecimalLocale(int category, std::string* why) {
    const BuiltLocale& built = Built();
    if (!built.error.empty()) {
        if (why) *why = built.error;
        return false;
    }
    // glibc reads LOCPATH when setlocale runs, so it must be set first.
    ::setenv("LOCPATH", built.folder.c_str(), 1);
    // Built but not loadable is a broken harness, not a missing tool: fail.
    if (!std::setlocale(category, kLocale))
        ADD_FAILURE() << "setlocale could not load " << kLocale << " from " << built.folder;
    return true;
}

LocaleGuard::LocaleGuard() : c_(std::setlocale(LC_ALL, nullptr)) {
    if (const char* path = std::getenv("LOCPATH")) locpath_ = path;
}

LocaleGuard::~LocaleGuard() {
    // A named C++ locale resets the C one too, so it goes first.
    std::locale::global(cpp_);
    if (locpath_)
        ::setenv("LOCPATH", locpath_->c_str(), 1);
    else
        ::unsetenv("LOCPATH");
    std::setlocale(LC_ALL, c_.c_str());
}

}  // namespace kivtest
