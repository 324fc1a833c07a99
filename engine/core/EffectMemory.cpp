#include "engine/core/EffectMemory.h"

#include <sys/mman.h>

#include <cstdint>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
#define KIV_EFFECTS_FROM_THE_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KIV_EFFECTS_FROM_THE_HEAP 1
#endif
#endif

namespace {

// One region, aligned to its size so that the kernel can back it with one
// huge page; nullptr when there is no memory for it.
char* NewRegion() {
    constexpr std::size_t bytes = CEffectMemory::kRegionBytes;
    void* mapped =
        mmap(nullptr, 2 * bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) return nullptr;
    const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(mapped);
    const std::uintptr_t aligned = (start + bytes - 1) & ~std::uintptr_t(bytes - 1);
    if (aligned > start) munmap(mapped, aligned - start);
    const std::uintptr_t after = aligned + bytes;
    if (start + 2 * bytes > after) munmap(reinterpret_cast<void*>(after), start + 2 * bytes - after);
    // Only advice: without a huge page the region is ordinary memory.
    madvise(reinterpret_cast<void*>(aligned), bytes, MADV_HUGEPAGE);
    return reinterpret_cast<char*>(aligned);
}

}  // namespace

void* CEffectMemory::Take(std::size_t size) {
    if (size == 0 || size > kLargestBlock) return ::operator new(size);
    const std::size_t grains = (size + kGrain - 1) / kGrain;
    const std::size_t bytes = grains * kGrain;
    std::lock_guard guard(lock_);
    if (FreeBlock* block = free_[grains]) {
        free_[grains] = block->next;
        return block;
    }
    if (std::size_t(end_ - next_) < bytes) {
        char* region = NewRegion();
        if (region == nullptr) throw std::bad_alloc();
        // The rest of the old region (less than one block) is left unused.
        next_ = region;
        end_ = region + kRegionBytes;
    }
    void* block = next_;
    next_ += bytes;
    return block;
}

void CEffectMemory::GiveBack(void* block, std::size_t size) noexcept {
    if (block == nullptr) return;
    if (size == 0 || size > kLargestBlock) {
        ::operator delete(block);
        return;
    }
    const std::size_t grains = (size + kGrain - 1) / kGrain;
    std::lock_guard guard(lock_);
    auto* freed = static_cast<FreeBlock*>(block);
    freed->next = free_[grains];
    free_[grains] = freed;
}

#ifdef KIV_EFFECTS_FROM_THE_HEAP

void* TakeEffectMemory(std::size_t size) {
    return ::operator new(size);
}

void GiveBackEffectMemory(void* block, std::size_t) noexcept {
    ::operator delete(block);
}

#else

namespace {

// Never destroyed: effects may be deleted by other static objects' destructors.
CEffectMemory& Effects() {
    static CEffectMemory* memory = new CEffectMemory;
    return *memory;
}

}  // namespace

void* TakeEffectMemory(std::size_t size) {
    return Effects().Take(size);
}

void GiveBackEffectMemory(void* block, std::size_t size) noexcept {
    Effects().GiveBack(block, size);
}

#endif
