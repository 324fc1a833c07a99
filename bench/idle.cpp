// What the program costs while it waits: `kiv SHOW` with a 10,000-cue show
// open, nothing playing, on a virtual X display of our own (and on the JACK
// server when one runs, as under `make bench`). Once the program says its
// main window is ready it is left to settle, then the processor time of each
// of its threads is read from /proc over a window of wall time. Printed: the
// whole program's share of one core, each thread by name, and the threads
// that carry no name of their own (they show the program's name). Goal: under
// 1 % of a core, every thread named.
//
// Times are the scheduler's own nanosecond counts (/proc/.../schedstat)
// where the kernel keeps them: the clock-tick counts of /proc/.../stat are
// sampled at the scheduler tick and charge a thread that wakes 100 times a
// second whole ticks or nothing. When a JACK server runs, a bare libjack
// client in this process (one output port, silence every period) is measured
// over the same window: what libjack's own wake-up each period costs, which
// no program on that server can go below.
#include <jack/jack.h>
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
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

// Processor time of each thread of a process, in nanoseconds, by thread id.
struct ThreadTime {
    std::string name;
    unsigned long long ns = 0;
};

std::string ReadText(const std::filesystem::path& path) {
    std::ifstream in(path);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The scheduler's count of a thread's time on a processor, or false.
bool ReadSchedStat(const std::filesystem::path& task, unsigned long long& ns) {
    std::istringstream in(ReadText(task / "schedstat"));
    return bool(in >> ns);
}

std::map<int, ThreadTime> ReadThreads(pid_t pid, bool& precise) {
    std::map<int, ThreadTime> threads;
    std::error_code ec;
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    const double nsPerTick = 1e9 / double(sysconf(_SC_CLK_TCK));
    precise = true;
    for (const auto& entry : std::filesystem::directory_iterator(tasks, ec)) {
        const std::string text = ReadText(entry.path() / "stat");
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
        if (!ReadSchedStat(entry.path(), t.ns)) {
            precise = false;
            t.ns = (std::stoull(fields[11]) + std::stoull(fields[12])) * (unsigned long long)nsPerTick;
        }
    }
    return threads;
}

// A bare libjack client: one output port, silence each period.
class BareClient {
public:
    bool Open() {
        jack_status_t status{};
        client_ = jack_client_open("kividlebare", JackNoStartServer, &status);
        if (client_ == nullptr) return false;
        port_ = jack_port_register(client_, "out", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
        jack_set_thread_init_callback(
            client_, [](void* arg) { static_cast<BareClient*>(arg)->tid_ = int(syscall(SYS_gettid)); },
            this);
        jack_set_process_callback(
            client_,
            [](jack_nframes_t n, void* arg) {
                auto* self = static_cast<BareClient*>(arg);
                std::memset(jack_port_get_buffer(self->port_, n), 0, n * sizeof(float));
                self->tid_ = int(syscall(SYS_gettid));
                return 0;
            },
            this);
        return port_ != nullptr && jack_activate(client_) == 0;
    }
    ~BareClient() {
        if (client_ != nullptr) jack_client_close(client_);
    }
    int ProcessThread() const { return tid_.load(); }
    double PeriodsPerSecond() const {
        return double(jack_get_sample_rate(client_)) / double(jack_get_buffer_size(client_));
    }

private:
    jack_client_t* client_ = nullptr;
    jack_port_t* port_ = nullptr;
    std::atomic<int> tid_{0};
};

std::string LoadAverage() {
    std::istringstream in(ReadText("/proc/loadavg"));
    std::string one, five, fifteen;
    in >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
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

    BareClient bare;
    const bool haveBare = bare.Open();
    std::this_thread::sleep_for(kSettle);
    bool precise = true, precise2 = true;
    const std::map<int, ThreadTime> before = ReadThreads(program.pid, precise);
    const std::map<int, ThreadTime> bareBefore = ReadThreads(getpid(), precise2);
    const Steady::time_point start = Steady::now();
    std::this_thread::sleep_for(kWindow);
    const std::map<int, ThreadTime> after = ReadThreads(program.pid, precise);
    const std::map<int, ThreadTime> bareAfter = ReadThreads(getpid(), precise2);
    const double seconds = std::chrono::duration<double>(Steady::now() - start).count();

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
        const unsigned long long used = now.ns - (was != before.end() ? was->second.ns : 0);
        const double percent = 100.0 * double(used) / 1e9 / seconds;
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
    std::printf("  (times from %s; load average %s on %ld processors)\n",
                precise ? "the scheduler's nanosecond counts" : "clock ticks, coarse",
                LoadAverage().c_str(), sysconf(_SC_NPROCESSORS_ONLN));
    for (const Row& row : rows)
        std::printf("  %-18s %6d  %6.3f %%%s\n", row.name.c_str(), row.tid, row.percent,
                    row.tid == program.pid ? "  (main)" : "");
    std::printf("idle threads without a name of their own: %d\n", unnamed);
    if (haveBare) {
        const int tid = bare.ProcessThread();
        auto was = bareBefore.find(tid);
        auto now = bareAfter.find(tid);
        if (tid != 0 && was != bareBefore.end() && now != bareAfter.end()) {
            const double used = double(now->second.ns - was->second.ns) / 1e9;
            std::printf("a bare libjack client on the same server (silence, %.1f periods a second): "
                        "%.3f %% of a core, %.1f us a period\n",
                        bare.PeriodsPerSecond(), 100.0 * used / seconds,
                        1e6 * used / seconds / bare.PeriodsPerSecond());
        }
    }
    return 0;
}
