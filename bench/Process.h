#pragma once
// What the benchmarks that start the program need around it: starting a
// process with extra environment, stopping it, a virtual X display of their
// own and a scratch folder that goes with them. Header only; one thread.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

extern char** environ;

namespace kivbench {

// Starts args[0] (looked up on PATH) with this process's environment plus
// `env`. Its standard output goes to `stdoutFd` (-1: this one's, -2:
// nowhere); its standard error nowhere unless `keepStderr`. -1 on failure.
inline pid_t Spawn(const std::vector<std::string>& args, const std::vector<std::string>& env = {},
                   int stdoutFd = -1, bool keepStderr = false) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<std::string> envText;
    for (char** e = environ; *e != nullptr; ++e) envText.emplace_back(*e);
    envText.insert(envText.end(), env.begin(), env.end());
    std::vector<char*> envp;
    for (const std::string& e : envText) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (stdoutFd >= 0) posix_spawn_file_actions_adddup2(&actions, stdoutFd, 1);
    if (stdoutFd == -2) posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    if (!keepStderr) posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// Waits up to `ms` for the process to end; kills it when it is still there.
// Its wait status, or -1 when it had to be killed.
inline int Reap(pid_t pid, int ms) {
    int status = 0;
    for (int waited = 0; waited < ms; waited += 10) {
        if (waitpid(pid, &status, WNOHANG) == pid) return status;
        usleep(10000);
    }
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return -1;
}

// Asks the process to end, and makes it end after `ms`.
inline void Stop(pid_t pid, int ms = 5000) {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    Reap(pid, ms);
}

// Runs a tool to its end; true when it exits with 0.
inline bool RunTool(const std::vector<std::string>& args) {
    pid_t pid = Spawn(args, {}, -1, true);
    int status = 0;
    return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

// An Xvfb display of our own on the first free number from `first`,
// ended when this goes.
class VirtualDisplay {
public:
    VirtualDisplay() = default;
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;
    ~VirtualDisplay() { Stop(pid_); }

    bool Start(int first, const std::string& size = "1280x800x24") {
        int number = first;
        while (std::filesystem::exists(Socket(number)) ||
               std::filesystem::exists("/tmp/.X" + std::to_string(number) + "-lock"))
            ++number;
        name_ = ":" + std::to_string(number);
        pid_ = Spawn({"Xvfb", name_, "-screen", "0", size, "-nolisten", "tcp"}, {}, -2);
        if (pid_ <= 0) return false;
        for (int i = 0; i < 100; ++i) {
            if (std::filesystem::exists(Socket(number))) return true;
            usleep(50000);
        }
        return false;
    }
    const std::string& Name() const { return name_; }

private:
    static std::string Socket(int number) { return "/tmp/.X11-unix/X" + std::to_string(number); }
    pid_t pid_ = -1;
    std::string name_;
};

// A new folder under the temporary folder, removed with all it holds when
// this goes. Path() is empty when it could not be made.
class ScratchFolder {
public:
    explicit ScratchFolder(const std::string& prefix) {
        std::string path = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
        if (::mkdtemp(path.data())) path_ = path;
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    ~ScratchFolder() {
        std::error_code ec;
        if (!path_.empty()) std::filesystem::remove_all(path_, ec);
    }
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

}  // namespace kivbench
