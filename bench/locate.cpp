// Locate Files over a tree of 100,000 files (100 folders of 10 folders of
// 100 files): the time until the first match of a file at the far end of
// the tree, as the Locate Files dialog's worker searches (goal under 1 s),
// and a name that is nowhere (the whole tree walked).
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "lists/LocateFilesDlg.h"

namespace {

namespace fs = std::filesystem;

const std::string& Tree() {
    static const std::string root = [] {
        std::string path = (fs::temp_directory_path() / "kiv-locate-bench").string();
        if (!fs::exists(path + "/done")) {
            fs::remove_all(path);
            for (int a = 0; a < 100; ++a)
                for (int b = 0; b < 10; ++b) {
                    fs::path folder = fs::path(path) / ("act" + std::to_string(a)) /
                                      ("scene" + std::to_string(b));
                    fs::create_directories(folder);
                    for (int f = 0; f < 100; ++f)
                        std::ofstream(folder / ("sfx" + std::to_string(f) + ".wav"));
                }
            std::ofstream(fs::path(path) / "act99" / "scene9" / "thunder.wav");
            std::ofstream(path + "/done");
        }
        return path;
    }();
    return root;
}

void BM_LocateFirstMatch(benchmark::State& state) {
    const std::string& root = Tree();
    std::atomic<bool> searching{true};
    for (auto _ : state) {
        std::string found = FindFirst(searching, root, "THUNDER.WAV", true);
        if (found.empty()) state.SkipWithError("not found");
    }
    state.counters["files"] = 100001;
}
BENCHMARK(BM_LocateFirstMatch)->Unit(benchmark::kMillisecond);

void BM_LocateNowhere(benchmark::State& state) {
    const std::string& root = Tree();
    std::atomic<bool> searching{true};
    for (auto _ : state) benchmark::DoNotOptimize(FindFirst(searching, root, "gone.wav", true));
}
BENCHMARK(BM_LocateNowhere)->Unit(benchmark::kMillisecond);

}  // namespace
