// The effects' own memory: blocks of every size apart and aligned, a freed
// block taken again by the next of its size, regions following one another.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <utility>
#include <vector>

#include "engine/core/Effect.h"
#include "engine/core/EffectMemory.h"
#include "engine/core/WaitEffect.h"

namespace {

struct Block {
    char* at;
    std::size_t size;
};

bool Overlap(const Block& a, const Block& b) {
    return a.at < b.at + b.size && b.at < a.at + a.size;
}

TEST(EffectMemory, BlocksOfEverySizeAreApartAlignedAndWholeAcrossRegions) {
    CEffectMemory memory;
    // More than two regions' worth of effect-sized blocks, and the edges.
    const std::size_t sizes[] = {1, 63, 64, 65, 1288, 1656, CEffectMemory::kLargestBlock};
    std::vector<Block> blocks;
    for (int round = 0; round < 700; ++round)
        for (std::size_t size : sizes) {
            auto* at = static_cast<char*>(memory.Take(size));
            ASSERT_NE(at, nullptr);
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(at) % CEffectMemory::kGrain, 0u);
            std::memset(at, 0xA5, size);  // all of it is ours
            blocks.push_back({at, size});
        }
    std::vector<Block> sorted = blocks;
    std::sort(sorted.begin(), sorted.end(), [](const Block& a, const Block& b) { return a.at < b.at; });
    for (std::size_t i = 1; i < sorted.size(); ++i)
        ASSERT_FALSE(Overlap(sorted[i - 1], sorted[i])) << i;
    for (const Block& b : blocks) memory.GiveBack(b.at, b.size);
}

TEST(EffectMemory, AFreedBlockGoesToTheNextBlockOfItsSizeOnly) {
    CEffectMemory memory;
    struct Case {
        std::size_t freed, taken;
        bool same;
    };
    const Case cases[] = {
        {1288, 1288, true},  {1288, 1300, true},   // same number of grains
        {1288, 1400, false}, {1656, 64, false},
        {64, 1, true},       {CEffectMemory::kLargestBlock, CEffectMemory::kLargestBlock, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.freed << " then " << c.taken);
        void* first = memory.Take(c.freed);
        memory.GiveBack(first, c.freed);
        void* second = memory.Take(c.taken);
        EXPECT_EQ(second == first, c.same);
        memory.GiveBack(second, c.taken);
        if (!c.same) memory.Take(c.freed);  // empty that size's list for the next case
    }
}

TEST(EffectMemory, LargerBlocksComeFromTheHeapAndGoBackToIt) {
    CEffectMemory memory;
    // AddressSanitizer reports a heap block given back to the wrong place.
    for (std::size_t size : {CEffectMemory::kLargestBlock + 1, std::size_t(100000)}) {
        void* block = memory.Take(size);
        std::memset(block, 0, size);
        memory.GiveBack(block, size);
    }
    memory.GiveBack(nullptr, 64);
}

TEST(EffectMemory, EffectsAreMadeAndDeletedThroughIt) {
    // Deleting through the base gives back the size of the whole effect.
    std::vector<std::unique_ptr<CEffect>> effects;
    for (int i = 0; i < 1000; ++i)
        effects.push_back(i % 2 ? std::unique_ptr<CEffect>(new CWaitEffect(0, EffectForLoading{}))
                                : std::make_unique<CEffect>());
    for (std::size_t i = 0; i < effects.size(); ++i)
        EXPECT_EQ(effects[i]->GetType(), i % 2 ? EFFECT_WAIT : EFFECT_NONE);
    effects.clear();
}

}  // namespace
