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

#include "engine/core/Effect.h"
#include "engine/core/EffectEngine.h"
#include "engine/core/EffectList.h"
#include "lists/AutosaveWriter.h"
#include "lists/BaseDoc.h"
#include "lists/MessageWnd.h"
#include "platform/core/Clock.h"
#include "platform/core/Profile.h"
#include "platform/core/Window.h"

namespace {

constexpr int kCues = 10000;

class ShowDoc : public CBaseDoc {
public:
    ShowDoc() {
        m_strHeader = "KIV Cues";
        m_pList = new CEffectList(m_pMessageWnd, CEffectList::LIST_CUES);
        m_bAutoDelete = false;
    }
    plat::BOOL Autosave() override {
        return CBaseDoc::Autosave("KIV v5.20 Autosave Cues file", "~q");
    }
};

struct Setup {
    plat::ManualClock clock{1000};
    plat::MemoryProfile profile;
    std::unique_ptr<CEffectEngine> engine;
    std::string folder;
    Setup() {
        plat::SetClock(&clock);
        plat::SetProfile(&profile);
        engine = std::make_unique<CEffectEngine>();
        folder = (std::filesystem::temp_directory_path() / "kiv-autosave-bench").string();
        std::filesystem::remove_all(folder);
        profile.WriteProfileString("Settings", "DirectoryAutosave", folder);
    }
    ~Setup() {
        engine.reset();
        plat::SetProfile(nullptr);
        plat::SetClock(nullptr);
        std::filesystem::remove_all(folder);
    }
};

void Fill(ShowDoc& doc) {
    CEffectList* list = doc.m_pList;
    for (int i = 0; i < kCues; ++i) {
        static const int kTypes[] = {EFFECT_MEMO, EFFECT_WAIT, EFFECT_AUTOFOLLOW, EFFECT_FADE};
        CEffect* effect = list->CreateEffect(kTypes[i % 4]);
        effect->m_strCueNumber = std::to_string(i + 1);
        effect->m_strDescription = "Cue " + std::to_string(i + 1) + " of the show";
        effect->m_strNotes = "Stand by sound " + std::to_string(i + 1);
        effect->m_strAct = "Act " + std::to_string(i / 2500 + 1);
        list->InsertEffect(list->GetCount() - 1, effect);
    }
    doc.SetModifiedFlag(true);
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
