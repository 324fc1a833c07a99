// Storing and loading the list record of a 10,000-cue list from memory,
// sorting it by each of the four keys and panicking it. Prints the time per
// operation and the bytes per cue.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/EffectEngine.h"
#include "engine/core/EffectList.h"
#include "platform/core/Archive.h"
#include "platform/core/Clock.h"
#include "platform/core/Window.h"

namespace {

constexpr int kCues = 10000;

// Every benchmark builds its own fixture before its loop, so making the 10,000 cues is never
// timed. The clock is installed globally by address, so it has to stay alive until the destructor
// takes it out again.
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
            // The three types alternate from row to row, so sorting by type has to move rows.
            int type = (i % 3 == 0) ? EFFECT_WAIT : (i % 3 == 1) ? EFFECT_MEMO : EFFECT_AUTOFOLLOW;
            // Inserting at the last row's index pushes that row down, so it stays last and the
            // cues keep their creation order.
            int row = list->GetCount() - 1;  // before the end-of-show row
            std::unique_ptr<CEffect> e = list->CreateEffect(type);
            e->m_strNotes = "Stand by sound";
            // Keys in no order and with repeats, so the sorts move rows and
            // keep equal ones in place.
            const uint32_t mix = uint32_t(i) * 2654435761u;
            // The product wraps at 32 bits and gives numbers from 1 to 4000, so 10,000 cues must
            // repeat some: i = 0 gives "1", i = 1 gives "3762", i = 2 gives "227".
            e->m_strCueNumber = std::to_string(mix % 4000 + 1);
            // Every fourth cue has its time code off: 2,500 of the 10,000.
            e->m_bTimeCode = (i % 4 != 0) ? 1 : 0;
            // The shift leaves at most 24 bits, so the cast to int cannot go negative and the
            // remainder stays within 0 to 59.
            e->m_nStampMinutes = int(mix >> 8) % 60;
            e->m_nStampSeconds = int(mix >> 16) % 60;
            e->m_strDescription = "Cue " + std::to_string(mix % 977) + " of the show";
            list->InsertEffect(row, std::move(e));
        }
    }
    ~Fixture() {
        // Teardown runs in reverse of construction: the list holds on to neither engine nor owner
        // once those go, and the clock pointer is cleared before the member it points to dies.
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
        // The buffer starts empty each round, so growing it is part of the measured time.
        std::vector<uint8_t> memory;
        plat::Archive ar(plat::Archive::store, memory);
        f.list->Serialize(ar);
        bytes = memory.size();
        benchmark::DoNotOptimize(memory.data());
    }
    // GetCount() includes the end-of-show row, so the divisor is slightly more than kCues.
    state.counters["bytes_per_cue"] = static_cast<double>(bytes) / f.list->GetCount();
    state.counters["cues"] = f.list->GetCount();
}
BENCHMARK(BM_StoreListRecord)->Unit(benchmark::kMillisecond);

void BM_LoadListRecord(benchmark::State& state) {
    Fixture f;
    std::vector<uint8_t> memory;
    {
        // The inner scope ends the storing archive before any load reads the buffer.
        plat::Archive ar(plat::Archive::store, memory);
        f.list->Serialize(ar);
    }
    for (auto _ : state) {
        state.PauseTiming();
        auto* loaded = new CEffectList(&f.owner, 0);
        // Building, emptying and deleting the list stay outside the timing; only the archive and
        // the load are counted.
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

enum SortKey { SORT_CUE_NUMBER, SORT_TIME_CODE, SORT_DESCRIPTION, SORT_TYPE };

void Sort(CEffectList& list, int key) {
    switch (key) {
        case SORT_CUE_NUMBER:
            list.SortByCueNumber();
            break;
        case SORT_TIME_CODE:
            list.SortByTimeCode();
            break;
        case SORT_DESCRIPTION:
            list.SortByDescription();
            break;
        default:
            list.SortByType();
            break;
    }
}

// Each round sorts a list that another key left in its own order.
void BM_SortCues(benchmark::State& state) {
    Fixture f;
    const int key = int(state.range(0));
    // This never equals key: cue number is scrambled by description, the other three by cue
    // number. Without it, every round after the first would sort rows already in order.
    const int scramble = key == SORT_CUE_NUMBER ? SORT_DESCRIPTION : SORT_CUE_NUMBER;
    for (auto _ : state) {
        state.PauseTiming();
        Sort(*f.list, scramble);
        state.ResumeTiming();
        Sort(*f.list, key);
    }
    state.counters["cues"] = f.list->GetCount();
}
BENCHMARK(BM_SortCues)
    ->ArgName("key")
    ->Arg(SORT_CUE_NUMBER)
    ->Arg(SORT_TIME_CODE)
    ->Arg(SORT_DESCRIPTION)
    ->Arg(SORT_TYPE)
    ->Unit(benchmark::kMillisecond);

// Every row cued, then released by the panic.
void BM_PanicList(benchmark::State& state) {
    Fixture f;
    for (auto _ : state) {
        state.PauseTiming();
        for (int i = 0; i < f.list->GetCount(); ++i) f.list->GetEffect(i)->Cue();
        // Messages still waiting after the cueing are handled here, so they do not run into the
        // timed part.
        plat::MessageLoop::Pump();
        state.ResumeTiming();
        f.list->Panic();
        state.PauseTiming();
        // The time covers Panic() itself, not the handling of what it posted; that finishes here,
        // before the next round cues the rows again.
        plat::MessageLoop::Pump();  // the releases the panic posted
        // The timer has to be running when the loop comes round, because the next PauseTiming()
        // and the end of the loop both stop it.
        state.ResumeTiming();
    }
    state.counters["cues"] = f.list->GetCount();
}
BENCHMARK(BM_PanicList)->Unit(benchmark::kMillisecond);

}  // namespace
