// Program start to a main window ready to GO, with a 2,000-cue and a
// 10,000-cue show given on the command line, on a virtual X display of our
// own. Each run is a fresh `kiv SHOW` process with KIV_EXIT_WHEN_READY=1: it
// prints "kiv: ready, N documents" once its main window is on the screen
// with the show open, and the time is taken from just before the process is
// spawned to that line. Every run has an empty configuration folder, so each
// is a first start (no recent files, no workspace, no unclean-exit notice).
// The shows are written by the demo show tool. Goal: under 300 ms for
// 10,000 cues.
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "Process.h"

namespace {

using kivbench::Spawn;
using Steady = std::chrono::steady_clock;
constexpr int kRuns = 7;
constexpr double kGoalMs = 300;
constexpr int kReadyTimeoutMs = 60000;

// One start: milliseconds to the ready line, or a negative number when the
// program did not get there with the show open.
double StartOnce(const std::string& display, const std::string& scratch, const std::string& show) {
    std::error_code ec;
    std::filesystem::remove_all(scratch, ec);
    std::filesystem::create_directories(scratch + "/config", ec);
    std::filesystem::create_directories(scratch + "/tmp", ec);
    int out[2];
    if (pipe(out) != 0) return -1;
    std::vector<std::string> args = {KIV_PROGRAM};
    if (!show.empty()) args.push_back(show);
    const Steady::time_point start = Steady::now();
    pid_t pid = Spawn(args,
                      {"DISPLAY=" + display, "QT_QPA_PLATFORM=xcb", "KIV_EXIT_WHEN_READY=1",
                       "XDG_CONFIG_HOME=" + scratch + "/config", "TMPDIR=" + scratch + "/tmp"},
                      out[1]);
    close(out[1]);
    if (pid <= 0) {
        close(out[0]);
        return -1;
    }
    std::string text;
    double ms = -1;
    while (true) {
        pollfd p{out[0], POLLIN, 0};
        int left = kReadyTimeoutMs -
                   int(std::chrono::duration_cast<std::chrono::milliseconds>(Steady::now() - start)
                           .count());
        if (left <= 0 || poll(&p, 1, left) <= 0) break;
        char buffer[256];
        ssize_t n = read(out[0], buffer, sizeof buffer);
        if (n <= 0) break;
        text.append(buffer, size_t(n));
        if (text.find('\n') != std::string::npos) {
            ms = std::chrono::duration<double, std::milli>(Steady::now() - start).count();
            break;
        }
    }
    close(out[0]);
    kivbench::Reap(pid, 30000);
    const std::string expected =
        show.empty() ? "kiv: ready, 0 documents" : "kiv: ready, 1 documents";
    if (text.rfind(expected, 0) != 0) {
        std::fprintf(stderr, "startup: %s gave \"%s\"\n", show.empty() ? "(no show)" : show.c_str(),
                     text.substr(0, text.find('\n')).c_str());
        return -1;
    }
    return ms;
}

}  // namespace

int main() {
    kivbench::ScratchFolder scratch("kiv-startup");
    if (scratch.Path().empty()) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::string& folder = scratch.Path();
    kivbench::VirtualDisplay display;
    if (!display.Start(90)) {
        std::printf("startup: no virtual display (Xvfb): skipped\n");
        return 0;
    }
    struct Case {
        int cues;
        std::string show;
    };
    std::vector<Case> cases = {{0, ""}, {2000, ""}, {10000, ""}};
    for (Case& c : cases) {
        if (c.cues == 0) continue;
        c.show = folder + "/show-" + std::to_string(c.cues) + ".kiv";
        if (!kivbench::RunTool({KIV_MAKE_SHOW, folder, "--cues", std::to_string(c.cues), "--name",
                                std::filesystem::path(c.show).filename().string()})) {
            std::fprintf(stderr, "startup: the show of %d cues was not written\n", c.cues);
            return 1;
        }
    }
    int result = 0;
    for (const Case& c : cases) {
        // One start first: the program and the show come into the page cache.
        StartOnce(display.Name(), folder + "/run", c.show);
        std::vector<double> times;
        for (int i = 0; i < kRuns; ++i) {
            double ms = StartOnce(display.Name(), folder + "/run", c.show);
            if (ms < 0) {
                result = 1;
                break;
            }
            times.push_back(ms);
        }
        if (times.empty()) continue;
        std::sort(times.begin(), times.end());
        const double median = times[times.size() / 2];
        std::printf("startup %-12s median %7.1f ms  (min %.1f, max %.1f, %zu runs)",
                    c.cues == 0 ? "no show" : (std::to_string(c.cues) + " cues").c_str(), median,
                    times.front(), times.back(), times.size());
        if (c.cues == 10000)
            std::printf("  goal < %.0f ms: %s", kGoalMs, median < kGoalMs ? "met" : "NOT met");
        std::printf("\n");
    }
    return result;
}
