// Parsing a full console line (128 characters) as the console does on every
// key typed, and once more before Enter executes it. Goal: under 50 µs.
#include <benchmark/benchmark.h>

#include <string>

#include "app/CommandParser.h"

namespace {

// The longest lines the console takes, of the forms that read the most.
std::string FullLine(const std::string& start) {
    std::string line = start;
    while (line.size() < CCommandParser::kMaxLine) line += "1";
    return line.substr(0, CCommandParser::kMaxLine);
}

void ParseLine(benchmark::State& state, const std::string& line) {
    CCommandParser parser;
    for (auto _ : state) {
        bool typed = parser.ParseCommand(line);
        bool executing = parser.ParseCommand(line, true);
        benchmark::DoNotOptimize(typed);
        benchmark::DoNotOptimize(executing);
        benchmark::DoNotOptimize(parser.GetStatusText());
    }
    state.counters["chars"] = double(line.size());
}

void BM_ParseVolumeLine(benchmark::State& state) {
    ParseLine(state, FullLine("SET VOLUME 1=6,2=6:+3,3=-1.5:+2.25,4=12,5=0.5:0.5,6=+6:-6,7=20,8=3:4,"
                              "1=2,2=3,3=4,4=5,5=6,6=7,7=8,8=9,1="));
}
BENCHMARK(BM_ParseVolumeLine);

void BM_ParseDescriptionLine(benchmark::State& state) {
    std::string line = "SET DESCRIPTION \"" + std::string(96, 'x') + "\" Q9999.99 {B}";
    ParseLine(state, line.substr(0, CCommandParser::kMaxLine));
}
BENCHMARK(BM_ParseDescriptionLine);

void BM_ParseGoLine(benchmark::State& state) {
    ParseLine(state, "GO Q12.5 B");
}
BENCHMARK(BM_ParseGoLine);

}  // namespace
