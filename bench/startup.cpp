// Program start to a main window ready to GO, with no show, a 2,000-cue and
// a 10,000-cue show given on the command line, on a virtual X display of our
// own (run it under scripts/with-jack: the goal is with the JACK server
// running). Each run is a fresh `kiv SHOW` process with KIV_EXIT_WHEN_READY=1:
// it prints "kiv: ready, N documents" once its main window is on the screen
// with the show open, then the moments of its start ("kiv: phase NAME MS",
// from the spawn: KIV_START_NS carries it) and the files of the show, and
// ends. The time is taken from just before the process is spawned to the
// ready line. Every run has an empty configuration folder, so each is a
// first start (no recent files, no workspace, no unclean-exit notice). The
// shows are written by the demo show tool. Goal: under 300 ms for 10,000
// cues. The machine's load average is printed beside the figures: the no-show
// and 2,000-cue starts are the baseline to read a loaded machine's figure by.
//
// A start that does not report ready, or does not end after it, is killed
// and reported with what it printed; the benchmark then fails instead of
// waiting on.
#include <fcntl.h>
#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Process.h"

namespace {

using kivbench::Spawn;
using Steady = std::chrono::steady_clock;
constexpr int kRuns = 7;
constexpr double kGoalMs = 300;
// A start slower than this is taken for one that will never be ready.
constexpr int kReadyTimeoutMs = 30000;
// After the ready line the program prints its report and ends.
constexpr int kExitTimeoutMs = 10000;

struct Run {
    double readyMs = -1;  // negative: the start failed (see `failure`)
    std::vector<std::pair<std::string, double>> phases;
    std::string failure;
};

double MsSince(Steady::time_point start) {
    return std::chrono::duration<double, std::milli>(Steady::now() - start).count();
}

long long MonotonicNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

std::string LoadAverage() {
    std::ifstream in("/proc/loadavg");
    std::string one, five, fifteen;
    in >> one >> five >> fifteen;
    return one.empty() ? "?" : one + " " + five + " " + fifteen;
}

// Reads what the program prints until it closes its output (it ended) or
// the time runs out; the ready line's moment is kept.
void ReadOutput(int fd, Steady::time_point start, std::string& text, double& readyMs,
                bool& timedOut) {
    timedOut = false;
    while (true) {
        const double elapsed = MsSince(start);
        const double limit = readyMs < 0 ? kReadyTimeoutMs : readyMs + kExitTimeoutMs;
        if (elapsed >= limit) {
            timedOut = true;
            return;
        }
        pollfd p{fd, POLLIN, 0};
        const int ready = poll(&p, 1, int(limit - elapsed) + 1);
        if (ready < 0) return;
        if (ready == 0) continue;
        char buffer[65536];
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n <= 0) return;  // the program ended
        text.append(buffer, size_t(n));
        if (readyMs < 0 && text.find('\n') != std::string::npos) readyMs = MsSince(start);
    }
}

// One start of the program on `display`.
Run StartOnce(const std::string& display, const std::string& scratch, const std::string& show) {
    Run run;
    std::error_code ec;
    std::filesystem::remove_all(scratch, ec);
    std::filesystem::create_directories(scratch + "/config", ec);
    std::filesystem::create_directories(scratch + "/state", ec);
    std::filesystem::create_directories(scratch + "/tmp", ec);
    // The program must hold only the writing end: were the reading end
    // inherited too, its report would fill the pipe and it would block
    // writing to it once we stop reading.
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) {
        run.failure = "no pipe";
        return run;
    }
    std::vector<std::string> args = {KIV_PROGRAM};
    if (!show.empty()) args.push_back(show);
    const Steady::time_point start = Steady::now();
    pid_t pid = Spawn(
        args,
        {"DISPLAY=" + display, "QT_QPA_PLATFORM=xcb", "KIV_EXIT_WHEN_READY=1",
         "KIV_START_NS=" + std::to_string(MonotonicNs()), "XDG_CONFIG_HOME=" + scratch + "/config",
         "XDG_STATE_HOME=" + scratch + "/state", "TMPDIR=" + scratch + "/tmp"},
        out[1]);
    close(out[1]);
    if (pid <= 0) {
        close(out[0]);
        run.failure = "the program could not be started";
        return run;
    }
    std::string text;
    double readyMs = -1;
    bool timedOut = false;
    ReadOutput(out[0], start, text, readyMs, timedOut);
    close(out[0]);
    // Once its output is closed the program is at its end.
    const int status = kivbench::Reap(pid, timedOut ? 0 : kExitTimeoutMs);
    const std::string firstLine = text.substr(0, text.find('\n'));
    const std::string expected =
        show.empty() ? "kiv: ready, 0 documents" : "kiv: ready, 1 documents";
    if (timedOut && readyMs < 0) {
        run.failure = "no ready report within " + std::to_string(kReadyTimeoutMs / 1000) +
                      " s (killed); it printed \"" + firstLine + "\"";
    } else if (firstLine.rfind(expected, 0) != 0) {
        run.failure = "\"" + firstLine + "\" where \"" + expected + "\" was expected";
    } else if (timedOut || status == -1) {
        run.failure = "ready, but still running " + std::to_string(kExitTimeoutMs / 1000) +
                      " s later (killed)";
    } else {
        run.readyMs = readyMs;
    }
    // "kiv: phase NAME MS" lines.
    const std::string tag = "kiv: phase ";
    for (size_t at = text.find(tag); at != std::string::npos; at = text.find(tag, at + 1)) {
        const size_t end = text.find('\n', at);
        const std::string line = text.substr(at + tag.size(), end - at - tag.size());
        const size_t space = line.rfind(' ', line.size() - 4);  // before "MS ms"
        if (space == std::string::npos) continue;
        run.phases.emplace_back(line.substr(0, space), std::atof(line.c_str() + space + 1));
    }
    return run;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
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
    std::printf("startup: load average %s before\n", LoadAverage().c_str());
    int result = 0;
    for (const Case& c : cases) {
        const std::string label = c.cues == 0 ? "no show" : std::to_string(c.cues) + " cues";
        // One start first: the program and the show come into the page cache.
        std::vector<Run> runs;
        for (int i = 0; i <= kRuns; ++i) {
            Run run = StartOnce(display.Name(), folder + "/run", c.show);
            if (run.readyMs < 0) {
                std::fprintf(stderr, "startup %s: %s\n", label.c_str(), run.failure.c_str());
                result = 1;
                break;
            }
            if (i > 0) runs.push_back(std::move(run));
        }
        if (runs.empty()) continue;
        std::vector<double> times;
        for (const Run& r : runs) times.push_back(r.readyMs);
        std::printf("startup %-12s median %7.1f ms  (min %.1f, max %.1f, %zu runs)", label.c_str(),
                    Median(times), *std::min_element(times.begin(), times.end()),
                    *std::max_element(times.begin(), times.end()), times.size());
        if (c.cues == 10000)
            std::printf("  goal < %.0f ms: %s", kGoalMs,
                        Median(times) < kGoalMs ? "met" : "NOT met");
        std::printf("\n");
        // The median moment of each phase, in the order of the first run.
        std::string line;
        for (const auto& [name, ignored] : runs.front().phases) {
            std::vector<double> at;
            for (const Run& r : runs)
                for (const auto& [n, ms] : r.phases)
                    if (n == name) at.push_back(ms);
            char text[96];
            std::snprintf(text, sizeof text, "%s%s %.0f", line.empty() ? "" : ", ", name.c_str(),
                          Median(at));
            line += text;
        }
        if (!line.empty()) std::printf("        phases (ms from spawn): %s\n", line.c_str());
    }
    std::printf("startup: load average %s after\n", LoadAverage().c_str());
    return result;
}
