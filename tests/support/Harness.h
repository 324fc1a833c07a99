#pragma once
// The test harness: a manual clock in place of the system clock, the message
// loop pumped on the test thread, an in-memory profile and a scratch folder.
// Engine tests derive their fixtures from HarnessTest so that timing is
// driven by Advance() and never by sleeping.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/core/Clock.h"
#include "platform/core/Profile.h"

namespace kivtest {

class Harness {
public:
    explicit Harness(uint64_t startMs = 1000);
    ~Harness();
    Harness(const Harness&) = delete;
    Harness& operator=(const Harness&) = delete;

    plat::ManualClock& Clock() { return clock_; }
    plat::MemoryProfile& Profile() { return profile_; }
    // Moves time on, firing timers and delivering what they post, in order.
    void Advance(uint64_t ms) { clock_.Advance(ms); }
    // Delivers everything queued, and what that posts in turn.
    size_t Pump();
    // A fresh folder removed with the harness.
    const std::string& TempDir() const { return tempDir_; }
    std::string TempPath(const std::string& name) const;

private:
    plat::ManualClock clock_;
    plat::MemoryProfile profile_;
    std::string tempDir_;
};

class HarnessTest : public ::testing::Test {
protected:
    Harness harness;
};

}  // namespace kivtest
