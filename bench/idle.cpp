// What the program costs while it waits: `kiv SHOW` with a 10,000-cue show
// open, nothing playing, on a virtual X display of our own (and on the JACK
// server when one runs, as under `make bench`). Once the program says its
// main window is ready it is left to settle, then the processor time of each
// of its threads is read from /proc over a window of wall time. Printed: the
// whole program's share of one core, each thread by name, and the threads
// that carry no name of their own (they show the program's name). Goal: under
// 1 % of a core, every thread named.
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Process.h"

namespace {

using kivbench::Spawn;
using Steady = std::chrono::steady_clock;
constexpr int kCues = 10000;
constexpr double kGoalPercent = 1.0;
constexpr auto kSettle = std::chrono::seconds(5);
constexpr auto kWindow = std::chrono::seconds(20);

// A process of ours, ended when this goes.
struct Child {
    pid_t pid = -1;
    ~Child() { kivbench::Stop(pid, 10000); }
};

// Processor time of each thread of a process, in clock ticks, by thread id.
struct ThreadTime {
    std::string name;
    unsigned long long ticks = 0;
};

std::map<int, ThreadTime> ReadThreads(pid_t pid) {
    std::map<int, ThreadTime> threads;
    std::error_code ec;
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    for (const auto& entry : std::filesystem::directory_iterator(tasks, ec)) {
        std::ifstream stat(entry.path() / "stat");
        std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
        // "tid (name) state ..." where the name may hold spaces and brackets.
        const size_t open = text.find('('), close = text.rfind(')');
        if (open == std::string::npos || close == std::string::npos) continue;
        std::istringstream rest(text.substr(close + 2));
        std::vector<std::string> fields;
        for (std::string field; rest >> field;) fields.push_back(field);
        // utime and stime are fields 14 and 15 of the line: 12 and 13 after the name.
        if (fields.size() < 13) continue;
        ThreadTime& t = threads[std::atoi(entry.path().filename().c_str())];
        t.name = text.substr(open + 1, close - open - 1);
        t.ticks = std::stoull(fields[11]) + std::stoull(fields[12]);
    }
    return threads;
}

}  // namespace

int main() {
    kivbench::ScratchFolder scratch("kiv-idle");
    if (scratch.Path().empty()) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::string& folder = scratch.Path();
    kivbench::VirtualDisplay display;
    if (!display.Start(110)) {
        std::printf("idle: no virtual display (Xvfb): skipped\n");
        return 0;
    }
    const std::string& displayName = display.Name();
    const std::string show = folder + "/idle.kiv";
    if (!kivbench::RunTool(
            {KIV_MAKE_SHOW, folder, "--cues", std::to_string(kCues), "--name", "idle.kiv"})) {
        std::fprintf(stderr, "idle: the show was not written\n");
        return 1;
    }
    std::filesystem::create_directories(folder + "/config");
    std::filesystem::create_directories(folder + "/state");

    int out[2];
    if (pipe(out) != 0) return 1;
    Child program;
    program.pid =
        Spawn({KIV_PROGRAM, show},
              {"DISPLAY=" + displayName, "QT_QPA_PLATFORM=xcb", "KIV_EXIT_WHEN_READY=print",
               "XDG_CONFIG_HOME=" + folder + "/config", "XDG_STATE_HOME=" + folder + "/state"},
              out[1]);
    close(out[1]);
    std::string text;
    const auto until = Steady::now() + std::chrono::seconds(60);
    while (text.find('\n') == std::string::npos && Steady::now() < until) {
        pollfd p{out[0], POLLIN, 0};
        if (poll(&p, 1, 1000) <= 0) continue;
        char buffer[256];
        const ssize_t n = read(out[0], buffer, sizeof buffer);
        if (n <= 0) break;
        text.append(buffer, size_t(n));
    }
    close(out[0]);
    if (text.rfind("kiv: ready, 1 documents", 0) != 0) {
        std::fprintf(stderr, "idle: the program did not open the show: \"%s\"\n", text.c_str());
        return 1;
    }

    std::this_thread::sleep_for(kSettle);
    const std::map<int, ThreadTime> before = ReadThreads(program.pid);
    const Steady::time_point start = Steady::now();
    std::this_thread::sleep_for(kWindow);
    const std::map<int, ThreadTime> after = ReadThreads(program.pid);
    const double seconds = std::chrono::duration<double>(Steady::now() - start).count();
    const double ticksPerSecond = double(sysconf(_SC_CLK_TCK));

    struct Row {
        std::string name;
        int tid;
        double percent;
    };
    std::vector<Row> rows;
    double total = 0;
    int unnamed = 0;
    for (const auto& [tid, now] : after) {
        auto was = before.find(tid);
        const unsigned long long used = now.ticks - (was != before.end() ? was->second.ticks : 0);
        const double percent = 100.0 * double(used) / ticksPerSecond / seconds;
        total += percent;
        // A thread nobody named carries the program's name; the main thread has it by right.
        if (tid != program.pid && now.name == "kiv") ++unnamed;
        rows.push_back({now.name, tid, percent});
    }
    std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
        return a.percent != b.percent ? a.percent > b.percent : a.name < b.name;
    });
    std::printf("idle %d cues, nothing playing, %.0f s: %.2f %% of a core  goal < %.0f %%: %s\n",
                kCues, seconds, total, kGoalPercent, total < kGoalPercent ? "met" : "NOT met");
    for (const Row& row : rows)
        std::printf("  %-18s %6d  %6.3f %%%s\n", row.name.c_str(), row.tid, row.percent,
                    row.tid == program.pid ? "  (main)" : "");
    std::printf("idle threads without a name of their own: %d\n", unnamed);
    return 0;
}
