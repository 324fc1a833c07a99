// Storing and loading the list record of a 10,000-cue list from memory.
// Prints the time per operation and the bytes per cue.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "engine/core/EffectEngine.h"
#include "engine/core/EffectList.h"
#include "platform/core/Archive.h"
#include "platform/core/Clock.h"
#include "platform/core/Window.h"

namespace {

constexpr int kCues = 10000;

struct Fixture {
    plat::ManualClock clock{1000};
    plat::Window owner;
    std::unique_ptr<CEffectEngine> engine;
    CEffectList* list = nullptr;

    Fixture() {
        plat::SetClock(&clock);
        owner.Create("MessageWnd", nullptr, 0);
        engine = std::make_unique<CEffectEngine>();
        list = new CEffectList(&owner, 0);
        list->SetName("Benchmark show");
        for (int i = 0; i < kCues; ++i) {
            int type = (i % 3 == 0) ? EFFECT_WAIT : (i % 3 == 1) ? EFFECT_MEMO : EFFECT_AUTOFOLLOW;
            int row = list->GetCount() - 1;  // before the end-of-show row
            CEffect* e = list->CreateEffect(type);
            e->m_strCueNumber = std::to_string(i + 1);
            e->m_strDescription = "Cue number " + std::to_string(i + 1) + " of the show";
            e->m_strNotes = "Stand by sound";
            list->InsertEffect(row, e);
        }
    }
    ~Fixture() {
        delete list;
        engine.reset();
        owner.DestroyWindow();
        plat::SetClock(nullptr);
    }
};

void BM_StoreListRecord(benchmark::State& state) {
    Fixture f;
    size_t bytes = 0;
    for (auto _ : state) {
        std::vector<uint8_t> memory;
        plat::Archive ar(plat::Archive::store, memory);
        f.list->Serialize(ar);
        bytes = memory.size();
        benchmark::DoNotOptimize(memory.data());
    }
    state.counters["bytes_per_cue"] = static_cast<double>(bytes) / f.list->GetCount();
    state.counters["cues"] = f.list->GetCount();
}
BENCHMARK(BM_StoreListRecord)->Unit(benchmark::kMillisecond);

void BM_LoadListRecord(benchmark::State& state) {
    Fixture f;
    std::vector<uint8_t> memory;
    {
        plat::Archive ar(plat::Archive::store, memory);
        f.list->Serialize(ar);
    }
    for (auto _ : state) {
        state.PauseTiming();
        auto* loaded = new CEffectList(&f.owner, 0);
        loaded->RemoveAll();
        state.ResumeTiming();
        plat::Archive ar(plat::Archive::load, memory);
        loaded->Serialize(ar);
        state.PauseTiming();
        delete loaded;
        state.ResumeTiming();
    }
    state.counters["bytes_per_cue"] = static_cast<double>(memory.size()) / f.list->GetCount();
    state.counters["cues"] = f.list->GetCount();
}
BENCHMARK(BM_LoadListRecord)->Unit(benchmark::kMillisecond);

}  // namespace
