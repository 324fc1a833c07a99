#pragma once
// MIDI ports on a JACK server through libjack's own MIDI API. Each port is a
// client of its own ("<name>" with one port "out" or "in"), opened by Open and
// closed by Close, so that a closed port leaves nothing behind on the server.
//
// Output: callers' messages go through a lock-free ring to the process
// callback, which writes each at its frame within the cycle (a delay places it
// to the frame); long messages are read there and handed back on the port's
// completion thread once written. Input: the process callback copies events
// into a lock-free ring; the port's delivery thread parses them.
// Real time: the process callbacks neither allocate, lock nor touch files.
//
// Threading: as Output and Input. Sending from several threads at once is
// serialised before the ring; the process callback never waits for it.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/midi/Input.h"
#include "platform/midi/Output.h"

namespace plat::midi {

// Whether a JACK server answers (without starting one).
bool JackServerRuns();

class JackOutput : public Output {
public:
    explicit JackOutput(std::string clientName);
    ~JackOutput() override;
    // "client:out" while open, for connecting; empty when closed.
    std::string JackPortName() const;
    // One period of the server, while open.
    std::int64_t PlacementLeadUs() const override { return leadUs_.load(); }

protected:
    MMRESULT DoOpen() override;
    void DoClose() override;
    MMRESULT DoShort(const std::uint8_t* bytes, std::size_t size, std::int64_t delayUs) override;
    MMRESULT DoLong(MidiHeader* header, std::int64_t delayUs) override;
    MMRESULT DoReset() override;

private:
    struct Impl;
    std::string clientName_;
    std::unique_ptr<Impl> impl_;
    std::atomic<std::int64_t> leadUs_{0};
};

class JackInput : public Input {
public:
    // ringBytes: what the process callback can hand on while the delivery
    // thread is held up; events beyond it are lost (counted).
    explicit JackInput(std::string clientName, std::size_t ringBytes = 1 << 20);
    ~JackInput() override;
    std::string JackPortName() const;

protected:
    MMRESULT DoOpen() override;
    void DoClose() override;
    void DoStart() override;
    void DoStop() override;

private:
    struct Impl;
    void Run();
    std::string clientName_;
    std::size_t ringBytes_;
    std::unique_ptr<Impl> impl_;
};

}  // namespace plat::midi
