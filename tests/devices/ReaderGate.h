#pragma once
// What the tests of the reader threads share: a hook on every read, a gate
// that holds the reads of one file, and the notices and boxes a show shows.
#include <gtest/gtest.h>
#include <pthread.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "engine/devices/WaveReader.h"
#include "platform/core/MessageBox.h"

namespace readertest {

// A read hook for the test's lifetime.
class ScopedReadHook {
public:
    explicit ScopedReadHook(CWaveReader::ReadHook hook) {
        CWaveReader::SetReadHook(std::move(hook));
    }
    ~ScopedReadHook() { CWaveReader::SetReadHook(nullptr); }
};

// Holds every read of one file until opened; opens when it goes, and lets
// the held reader finish, so a failed test never leaves a reader stuck.
class Gate {
public:
    explicit Gate(std::string path) : path_(std::move(path)) {}
    ~Gate() {
        Open();
        CWaveReader::Instance().WaitIdle();
        CWaveReader::SetReadHook(nullptr);
    }
    void Pass(const std::string& path) {
        if (path != path_) return;
        {
            CWaveReader::Held held;
            std::unique_lock lock(mutex_);
            ++held_;
            ++inside_;
            changed_.notify_all();
            changed_.wait(lock, [this] { return opened_; });
        }
        // Counted as serving again before Open returns: a WaitIdle after the
        // gate opened waits for this read.
        std::lock_guard lock(mutex_);
        --inside_;
        changed_.notify_all();
    }
    void Open() {
        std::unique_lock lock(mutex_);
        opened_ = true;
        changed_.notify_all();
        changed_.wait(lock, [this] { return inside_ == 0; });
    }
    // Until a reader is held here.
    void WaitHeld() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return held_ > 0; });
    }

private:
    const std::string path_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool opened_ = false;
    int held_ = 0;    // readers that came to the gate
    int inside_ = 0;  // readers held at it now
};

// Collects the notices shown while a show runs, and any message box, of
// which there must be none: a box would hold the next GO.
class ShownMessages {
public:
    ShownMessages() {
        previous_ = plat::SetMessageBoxHandler(
            [this](const std::string& text, const std::string&, plat::UINT) {
                boxes.push_back(text);
                return plat::IDOK;
            });
        previousNotice_ =
            plat::SetNoticeHandler([this](const std::string& text) { texts.push_back(text); });
    }
    ~ShownMessages() {
        plat::SetMessageBoxHandler(previous_);
        plat::SetNoticeHandler(previousNotice_);
        EXPECT_TRUE(boxes.empty()) << boxes.front();
    }
    std::vector<std::string> texts;
    std::vector<std::string> boxes;

private:
    plat::MessageBoxHandler previous_;
    plat::NoticeHandler previousNotice_;
};

inline std::string ThisThreadName() {
    char name[32] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    return name;
}

}  // namespace readertest
