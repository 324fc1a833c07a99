// Autosave of a 10,000-cue show: how long the user-interface thread is held
// (the snapshot of the document in memory, goal under 20 ms) and how long
// the whole copy takes until it is on disk (the writer's temporary file,
// flushed and renamed).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "CueShow.h"
#include "engine/core/FadeEffect.h"
#include "lists/AutosaveWriter.h"
#include "platform/core/Profile.h"
#include "platform/core/Window.h"

namespace {

constexpr int kCues = 10000;

using kivbench::ShowDoc;

struct Setup {
    plat::MemoryProfile profile;
    kivbench::Engine engine;
    std::string folder;
    Setup() {
        plat::SetProfile(&profile);
        folder = (std::filesystem::temp_directory_path() / "kiv-autosave-bench").string();
        std::filesystem::remove_all(folder);
        profile.WriteProfileString("Settings", "DirectoryAutosave", folder);
    }
    ~Setup() {
        plat::SetProfile(nullptr);
        std::filesystem::remove_all(folder);
    }
};

void Fill(ShowDoc& doc) {
    kivbench::FillShow(doc.m_pList, kCues);
    doc.SetModifiedFlag(true);
}

// Every fade (a quarter of the rows) fades the row three above it, spread
// over the whole list: the snapshot looks up each target's row.
void AimFades(ShowDoc& doc) {
    CEffectList* list = doc.m_pList;
    for (int row = 3; row < list->GetCount(); ++row)
        if (auto* fade = dynamic_cast<CFadeEffect*>(list->GetEffect(row)))
            fade->SetTarget(list->GetEffect(row - 3));
}

// The part the user-interface thread does: the snapshot and the hand-over.
void BM_AutosaveHeldUserInterfaceThread(benchmark::State& state) {
    Setup setup;
    ShowDoc doc;
    Fill(doc);
    for (auto _ : state) {
        doc.Autosave();
        state.PauseTiming();
        CAutosaveWriter::Instance().Flush();
        plat::MessageLoop::Pump();
        state.ResumeTiming();
    }
    state.counters["cues"] = kCues;
}
BENCHMARK(BM_AutosaveHeldUserInterfaceThread)->Unit(benchmark::kMillisecond);

// The same, when the snapshot gets no buffer back from the writer (the first
// autosave of a session): its memory is new to the process.
void BM_AutosaveHeldWithAFreshBuffer(benchmark::State& state) {
    Setup setup;
    ShowDoc doc;
    Fill(doc);
    for (auto _ : state) {
        doc.Autosave();
        state.PauseTiming();
        CAutosaveWriter::Instance().Flush();
        plat::MessageLoop::Pump();
        CAutosaveWriter::Instance().TakeBuffer();
        state.ResumeTiming();
    }
    state.counters["cues"] = kCues;
}
BENCHMARK(BM_AutosaveHeldWithAFreshBuffer)->Unit(benchmark::kMillisecond);

// The same show with its 2,500 fades aimed at other rows.
void BM_AutosaveHeldWithFadeTargets(benchmark::State& state) {
    Setup setup;
    ShowDoc doc;
    Fill(doc);
    AimFades(doc);
    for (auto _ : state) {
        doc.Autosave();
        state.PauseTiming();
        CAutosaveWriter::Instance().Flush();
        plat::MessageLoop::Pump();
        state.ResumeTiming();
    }
    state.counters["cues"] = kCues;
}
BENCHMARK(BM_AutosaveHeldWithFadeTargets)->Unit(benchmark::kMillisecond);

// From the timer's call until the copy is on disk.
void BM_AutosaveWholeWrite(benchmark::State& state) {
    Setup setup;
    ShowDoc doc;
    Fill(doc);
    for (auto _ : state) {
        doc.Autosave();
        CAutosaveWriter::Instance().Flush();
        plat::MessageLoop::Pump();
    }
    state.counters["bytes"] = double(std::filesystem::file_size(doc.m_strAutosavePath));
}
BENCHMARK(BM_AutosaveWholeWrite)->Unit(benchmark::kMillisecond);

}  // namespace
