#pragma once
// A recursive lock: timer callbacks delete timers, and take the lock again,
// while already holding it.
//
// Built from a plain mutex and a condition variable rather than
// std::recursive_timed_mutex: the timed lock of the latter goes through
// pthread_mutex_clocklock, which ThreadSanitizer does not see, so the tool
// would miss the ordering the lock gives. The inner mutex is only held for
// the bookkeeping, never while the caller's work runs. Under ThreadSanitizer
// the lock also describes itself to the tool as one mutex (held from the
// first Lock to the last Unlock), so reports name it and lock-order
// inversions through it are found.
//
// Any thread may lock; Unlock only on the thread that holds it, once per
// successful Lock, TryLock or TryLockFor. Destroying it while a thread
// holds it is a fault.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#if defined(__SANITIZE_THREAD__)
#define PLAT_TSAN_LOCKS 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define PLAT_TSAN_LOCKS 1
#endif
#endif
#if defined(PLAT_TSAN_LOCKS)
#include <sanitizer/tsan_interface.h>
#endif

namespace plat {

class CriticalSection {
public:
    CriticalSection() { Announce(); }
    ~CriticalSection() { Retire(); }
    CriticalSection(const CriticalSection&) = delete;
    CriticalSection& operator=(const CriticalSection&) = delete;

    void Lock() {
        if (Reenter()) return;
        BeforeLock(0);
        std::unique_lock guard(mutex_);
        released_.wait(guard, [this] { return IsFree(); });
        Take();
        guard.unlock();
        AfterLock(0);
    }

    void Unlock() {
        if (--depth_ > 0) return;
        BeforeUnlock();
        {
            std::lock_guard guard(mutex_);
            owner_.store(std::thread::id(), std::memory_order_relaxed);
            // Under the inner mutex: once it is let go, another thread may
            // take the lock and destroy it, so nothing here touches it after.
            released_.notify_one();
        }
        AfterUnlock();
    }

    bool TryLock() {
        if (Reenter()) return true;
        BeforeLock(kTry);
        std::unique_lock guard(mutex_);
        const bool taken = IsFree();
        if (taken) Take();
        guard.unlock();
        AfterLock(taken ? kTry : kTry | kTryFailed);
        return taken;
    }

    // For a thread that must be able to give up, e.g. a timer being stopped.
    bool TryLockFor(std::chrono::milliseconds timeout) {
        if (Reenter()) return true;
        BeforeLock(kTry);
        std::unique_lock guard(mutex_);
        const bool taken = released_.wait_for(guard, timeout, [this] { return IsFree(); });
        if (taken) Take();
        guard.unlock();
        AfterLock(taken ? kTry : kTry | kTryFailed);
        return taken;
    }

private:
    // The owner reads its own id back without the inner mutex: only the
    // owner ever stores its id or clears it, so a thread never sees its own
    // id here unless it holds the lock.
    bool Reenter() {
        if (owner_.load(std::memory_order_relaxed) != std::this_thread::get_id()) return false;
        ++depth_;
        return true;
    }
    // Under mutex_.
    bool IsFree() const { return owner_.load(std::memory_order_relaxed) == std::thread::id(); }
    void Take() {
        owner_.store(std::this_thread::get_id(), std::memory_order_relaxed);
        depth_ = 1;
    }

#if defined(PLAT_TSAN_LOCKS)
    static constexpr unsigned kTry = __tsan_mutex_try_lock;
    static constexpr unsigned kTryFailed = __tsan_mutex_try_lock_failed;
    void Announce() {
        __tsan_mutex_create(&tag_, __tsan_mutex_not_static);
    }
    void Retire() {
        __tsan_mutex_destroy(&tag_, __tsan_mutex_not_static);
    }
    // Between these pairs the tool ignores the inner mutex and condition
    // variable: the ordering it records is that of this lock.
    void BeforeLock(unsigned flags) {
        __tsan_mutex_pre_lock(&tag_, flags);
    }
    void AfterLock(unsigned flags) {
        __tsan_mutex_post_lock(&tag_, flags, 0);
    }
    void BeforeUnlock() {
        __tsan_mutex_pre_unlock(&tag_, 0);
    }
    void AfterUnlock() {
        __tsan_mutex_post_unlock(&tag_, 0);
    }
#else
    static constexpr unsigned kTry = 0;
    static constexpr unsigned kTryFailed = 0;
    void Announce() {}
    void Retire() {}
    void BeforeLock(unsigned) {}
    void AfterLock(unsigned) {}
    void BeforeUnlock() {}
    void AfterUnlock() {}
#endif

    std::mutex mutex_;
    std::condition_variable released_;
    std::atomic<std::thread::id> owner_{};
    int depth_ = 0;  // the owner's alone
    // The address the tool knows this lock by: not the inner mutex's, which
    // the tool sees on its own.
    [[maybe_unused]] char tag_ = 0;
};

// Holds the lock for a scope; Unlock() lets go early.
class ScopedLock {
public:
    explicit ScopedLock(CriticalSection& section) : section_(&section) { section_->Lock(); }
    ~ScopedLock() { Unlock(); }
    ScopedLock(const ScopedLock&) = delete;
    ScopedLock& operator=(const ScopedLock&) = delete;

    void Unlock() {
        if (section_) {
            section_->Unlock();
            section_ = nullptr;
        }
    }

private:
    CriticalSection* section_;
};

}  // namespace plat
