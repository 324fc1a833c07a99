#pragma once
// A recursive lock: timer callbacks delete timers, and take the lock again,
// while already holding it.
#include <chrono>
#include <mutex>

namespace plat {

class CriticalSection {
public:
    CriticalSection() = default;
    CriticalSection(const CriticalSection&) = delete;
    CriticalSection& operator=(const CriticalSection&) = delete;

    void Lock() { mutex_.lock(); }
    void Unlock() { mutex_.unlock(); }
    bool TryLock() { return mutex_.try_lock(); }
    // For a thread that must be able to give up, e.g. a timer being stopped.
    bool TryLockFor(std::chrono::milliseconds timeout) { return mutex_.try_lock_for(timeout); }

private:
    std::recursive_timed_mutex mutex_;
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
