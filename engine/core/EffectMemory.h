#pragma once
// Where effects live. Opening a show makes thousands of effects of a
// kilobyte or two at once; taken one by one from the heap, they spread over
// thousands of fresh pages, and the first touch of a page costs more than
// making the effect on it. Effects are carved instead from regions of one
// huge page each (where the kernel gives one), and a freed effect's room goes
// to the next effect of its size. The regions stay for the program's life.
#include <cstddef>
#include <mutex>

class CEffectMemory {
public:
    // Blocks up to this size come from the regions; larger ones from the heap.
    static constexpr std::size_t kLargestBlock = 4096;
    // Every block is a multiple of this size, and aligned to it.
    static constexpr std::size_t kGrain = 64;
    static constexpr std::size_t kRegionBytes = std::size_t(2) << 20;

    CEffectMemory() = default;
    CEffectMemory(const CEffectMemory&) = delete;
    CEffectMemory& operator=(const CEffectMemory&) = delete;
    // The regions are not given back: blocks of this memory may still be in
    // use by objects that outlive it.
    ~CEffectMemory() = default;

    // Any thread. Throws std::bad_alloc when no memory is left.
    void* Take(std::size_t size);
    // `size` as given to Take. A null block is ignored.
    void GiveBack(void* block, std::size_t size) noexcept;

private:
    struct FreeBlock {
        FreeBlock* next;
    };

    std::mutex lock_;
    FreeBlock* free_[kLargestBlock / kGrain + 1] = {};
    // What is left of the newest region.
    char* next_ = nullptr;
    char* end_ = nullptr;
};

// The memory of every effect (CEffect's own operator new and delete). Under
// AddressSanitizer every effect comes from the heap, so that a use after free
// is still caught.
void* TakeEffectMemory(std::size_t size);
void GiveBackEffectMemory(void* block, std::size_t size) noexcept;
