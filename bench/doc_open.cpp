// Opening a 10,000-cue show file from disk to a document ready to GO (the
// preamble, the list record, every effect described, the list registered
// with the engine) and saving it again.
//
// In this process the benchmark library repeats both (the file stays in the
// page cache). Afterwards the program starts itself again with
// --fresh=FILE three times: each child drops the file from the page cache,
// opens, describes and saves it once, and prints its times and its peak
// resident memory (getrusage ru_maxrss), as a program launched to open a
// show would see them. Goal: opening under 100 ms.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "CueShow.h"
#include "platform/core/MessageBox.h"

extern char** environ;

namespace {

constexpr int kCues = 10000;
constexpr double kGoalMs = 100;

using kivbench::Engine;
using kivbench::ShowDoc;

double PeakRssMb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;  // kilobytes on Linux
}

// The peak of this program image alone: ru_maxrss survives exec and would
// report the parent's peak in a child started from it.
double PeakRssOfImageMb() {
    std::FILE* f = std::fopen("/proc/self/status", "r");
    if (!f) return PeakRssMb();
    char line[256];
    double mb = 0;
    while (std::fgets(line, sizeof line, f))
        if (std::strncmp(line, "VmHWM:", 6) == 0) mb = std::strtod(line + 6, nullptr) / 1024.0;
    std::fclose(f);
    return mb;
}

// Wait, memo, fade and autofollow rows with notes and script texts, so that
// every text field of the record carries something.
void WriteShow(const std::string& path) {
    Engine e;
    ShowDoc doc;
    kivbench::FillShow(doc.m_pList, kCues);
    if (!doc.OnSaveDocument(path)) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        std::exit(1);
    }
}

// Opened, every row described as the cue list view asks for it.
std::unique_ptr<ShowDoc> OpenShow(const std::string& path) {
    auto doc = std::make_unique<ShowDoc>();
    if (!doc->OnOpenDocument(path)) {
        std::fprintf(stderr, "cannot open %s\n", path.c_str());
        std::exit(1);
    }
    doc->SetPathName(path);
    size_t chars = 0;
    for (int i = 0; i < doc->m_pList->GetCount(); ++i) chars += doc->GetEffectDescription(i).size();
    benchmark::DoNotOptimize(chars);
    return doc;
}

void DropFromPageCache(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0) return;
    ::fdatasync(fd);
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    ::close(fd);
}

std::string& ShowPath() {
    static std::string path;
    return path;
}

void BM_OpenShow(benchmark::State& state) {
    Engine e;
    for (auto _ : state) {
        auto doc = OpenShow(ShowPath());
        state.PauseTiming();
        doc.reset();
        state.ResumeTiming();
    }
    state.counters["cues"] = kCues;
    state.counters["peak_rss_mb"] = PeakRssMb();
}
BENCHMARK(BM_OpenShow)->Unit(benchmark::kMillisecond);

void BM_SaveShow(benchmark::State& state) {
    Engine e;
    auto doc = OpenShow(ShowPath());
    std::string copy = ShowPath() + ".copy.kiv";
    for (auto _ : state) {
        if (!doc->OnSaveDocument(copy)) state.SkipWithError("save failed");
    }
    state.counters["bytes"] = double(std::filesystem::file_size(copy));
    state.counters["peak_rss_mb"] = PeakRssMb();
}
BENCHMARK(BM_SaveShow)->Unit(benchmark::kMillisecond);

// One open and one save in this process, printed on one line.
int RunFresh(const std::string& path) {
    DropFromPageCache(path);
    double rssBefore = PeakRssOfImageMb();
    using Ms = std::chrono::duration<double, std::milli>;
    auto t0 = std::chrono::steady_clock::now();
    Engine e;
    auto t1 = std::chrono::steady_clock::now();
    auto doc = OpenShow(path);
    auto t2 = std::chrono::steady_clock::now();
    bool saved = doc->OnSaveDocument(path + ".fresh.kiv");
    auto t3 = std::chrono::steady_clock::now();
    double openMs = Ms(t2 - t0).count();
    std::printf(
        "fresh process: open %.1f ms (engine %.1f, document %.1f; goal < %.0f ms: %s), "
        "save %.1f ms%s, peak RSS %.1f MB (%.1f MB before opening)\n",
        openMs, Ms(t1 - t0).count(), Ms(t2 - t1).count(), kGoalMs,
        openMs < kGoalMs ? "met" : "MISSED", Ms(t3 - t2).count(), saved ? "" : " FAILED",
        PeakRssOfImageMb(), rssBefore);
    return saved ? 0 : 1;
}

void RunFreshChildren(const char* self, const std::string& path) {
    std::string arg = "--fresh=" + path;
    for (int run = 0; run < 3; ++run) {
        std::fflush(stdout);
        char* argv[] = {const_cast<char*>(self), arg.data(), nullptr};
        pid_t pid = 0;
        if (posix_spawn(&pid, "/proc/self/exe", nullptr, nullptr, argv, environ) != 0) {
            std::perror("posix_spawn");
            return;
        }
        int status = 0;
        waitpid(pid, &status, 0);
    }
}

}  // namespace

int main(int argc, char** argv) {
    // A message the document would show goes to standard error.
    plat::SetMessageBoxHandler({});
    constexpr const char* kFresh = "--fresh=";
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], kFresh, std::strlen(kFresh)) == 0)
            return RunFresh(argv[i] + std::strlen(kFresh));

    std::string folder = std::filesystem::temp_directory_path().string() + "/kiv-doc-open-XXXXXX";
    if (!::mkdtemp(folder.data())) {
        std::perror("mkdtemp");
        return 1;
    }
    ShowPath() = folder + "/show.kiv";
    WriteShow(ShowPath());
    std::printf("show file: %d cues, %ju bytes\n", kCues,
                std::uintmax_t(std::filesystem::file_size(ShowPath())));

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    RunFreshChildren(argv[0], ShowPath());
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    return 0;
}
