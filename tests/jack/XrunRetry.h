#pragma once
// A JACK test that measures timing runs again when it failed while the
// server reported an xrun: on a loaded machine a cycle that came too late
// says nothing of the program. The failures of the last run stand, and a run
// without an xrun is never repeated. A run may read how many xruns it has
// seen so far, to tell a break the server made from one of the program's.
//
// Threading: on the test's thread; the xrun callback only counts.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <jack/jack.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>

namespace kivtest::jack {

// Counts the server's xruns while it lives, through a client of its own.
class XrunWatch {
public:
    XrunWatch() {
        static std::atomic<int> serial{0};
        const std::string name =
            "kivxrun-" + std::to_string(::getpid()) + "-" + std::to_string(++serial);
        jack_status_t status{};
        client_ = jack_client_open(name.c_str(), JackNoStartServer, &status);
        if (!client_) return;
        jack_set_xrun_callback(client_, &XrunWatch::OnXrun, this);
        if (jack_activate(client_) != 0) {
            jack_client_close(client_);
            client_ = nullptr;
        }
    }
    ~XrunWatch() {
        if (client_) jack_client_close(client_);
    }
    XrunWatch(const XrunWatch&) = delete;
    XrunWatch& operator=(const XrunWatch&) = delete;

    int Count() const { return count_.load(); }

private:
    static int OnXrun(void* self) {
        static_cast<XrunWatch*>(self)->count_.fetch_add(1);
        return 0;
    }
    jack_client_t* client_ = nullptr;
    std::atomic<int> count_{0};
};

// How many runs a test makes at most while each fails with xruns, and how
// long after the first one began a run may still begin (a slow machine must
// not push the test past its time limit).
constexpr int kXrunTries = 5;
constexpr std::chrono::seconds kXrunRetryBudget{45};

// Runs `attempt` until a run passes, a run fails without an xrun, or `tries`
// runs are made. True when the last run skipped (the test then skips too).
inline bool RetryOnXrun(const std::function<void(const XrunWatch&)>& attempt,
                        int tries = kXrunTries) {
    const auto begun = std::chrono::steady_clock::now();
    for (int run = 1;; ++run) {
        XrunWatch watch;
        ::testing::TestPartResultArray results;
        {
            ::testing::ScopedFakeTestPartResultReporter reporter(
                ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD,
                &results);
            attempt(watch);
        }
        bool failed = false, skipped = false;
        for (int i = 0; i < results.size(); ++i) {
            failed = failed || results.GetTestPartResult(i).failed();
            skipped = skipped || results.GetTestPartResult(i).skipped();
        }
        // The server tells its clients of an xrun on a thread of their own:
        // on a loaded machine the news may come a moment after the run.
        if (failed && watch.Count() == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        if (failed && watch.Count() > 0 && run < tries &&
            std::chrono::steady_clock::now() - begun < kXrunRetryBudget) {
            std::printf("[  RETRY   ] %d xrun(s) during a failed run: run %d of %d\n",
                        watch.Count(), run + 1, tries);
            for (int i = 0; i < results.size(); ++i) {
                const ::testing::TestPartResult& r = results.GetTestPartResult(i);
                if (!r.failed()) continue;
                const std::string message = r.message();
                std::printf("[  RETRY   ] it failed at line %d: %s\n", r.line_number(),
                            message.substr(0, message.find('\n')).c_str());
                break;
            }
            continue;
        }
        for (int i = 0; i < results.size(); ++i) {
            const ::testing::TestPartResult& r = results.GetTestPartResult(i);
            if (!r.failed()) continue;
            ADD_FAILURE_AT(r.file_name() ? r.file_name() : "?", r.line_number())
                << r.message() << (watch.Count() > 0 ? " (with xruns)" : "");
        }
        if (skipped && !failed) {
            for (int i = 0; i < results.size(); ++i)
                if (results.GetTestPartResult(i).skipped())
                    std::printf("%s\n", results.GetTestPartResult(i).message());
        }
        return skipped && !failed;
    }
}

inline bool RetryOnXrun(const std::function<void()>& attempt, int tries = kXrunTries) {
    return RetryOnXrun([&attempt](const XrunWatch&) { attempt(); }, tries);
}

}  // namespace kivtest::jack
