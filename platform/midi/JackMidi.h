#pragma once
// MIDI ports on a JACK server through libjack's own MIDI API. Each port is a
// port "<name>" of the program's one JACK client (JackClient.h), registered by
// Open and unregistered by Close, so that a closed port leaves nothing behind
// on the server. When the server goes away the ports are lost (IsLost, and
// the trace says so) until it returns; the client then registers them again.
//
// Output: callers' messages go through a lock-free ring to the process
// callback, which keeps each with its time on the server's clock until the
// cycle that holds it and writes it there at its frame (a delay places it to
// the frame, also ScheduleAheadUs early); long messages are read there and
// handed back on the port's completion thread once written. Input: the process callback copies events
// into a lock-free ring; the port's delivery thread parses them.
// Real time: the process callbacks neither allocate, lock nor touch files.
//
// Threading: as Output and Input. Sending from several threads at once is
// serialised before the ring; the process callback never waits for it.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "platform/audio/JackClient.h"
#include "platform/midi/Input.h"
#include "platform/midi/Output.h"
#include "platform/midi/PlacementLead.h"

namespace plat::midi {

// The program's JACK client when a server answers (without starting one):
// holding it keeps it open. Null without a server.
std::shared_ptr<jack::Client> JackServerClient();

class JackOutput : public Output {
public:
    // `portName`: the port's short name on the program's client.
    explicit JackOutput(std::string portName);
    ~JackOutput() override;
    // "client:out" while open, for connecting; empty when closed.
    std::string JackPortName() const;
    // Messages wait in the port until the cycle that holds their frame.
    static constexpr std::int64_t kScheduleAheadUs = 30000;
    // A period of the server, or more while its time map runs ahead of its
    // clock (PlacementLead.h); measured by the port's cycles while open.
    std::int64_t PlacementLeadUs() const override { return lead_.LeadUs(); }
    std::int64_t ScheduleAheadUs() const override { return kScheduleAheadUs; }
    bool IsLost() const override;

protected:
    MMRESULT DoOpen() override;
    void DoClose() override;
    MMRESULT DoShort(const std::uint8_t* bytes, std::size_t size, std::int64_t delayUs) override;
    MMRESULT DoLong(MidiHeader* header, std::int64_t delayUs) override;
    MMRESULT DoReset() override;

private:
    struct Impl;
    std::string portName_;
    mutable std::mutex implMutex_;  // impl_ against the getters of other threads
    std::unique_ptr<Impl> impl_;
    PlacementLead lead_{kScheduleAheadUs};
};

class JackInput : public Input {
public:
    // ringBytes: what the process callback can hand on while the delivery
    // thread is held up; events beyond it are dropped, counted and written
    // to the trace (at most a line a second).
    explicit JackInput(std::string portName, std::size_t ringBytes = 1 << 20);
    ~JackInput() override;
    std::string JackPortName() const;
    // Events dropped because the ring was full, since the port opened.
    std::uint64_t Dropped() const;
    // True while the server is gone.
    bool IsLost() const;

protected:
    MMRESULT DoOpen() override;
    void DoClose() override;
    void DoStart() override;
    void DoStop() override;

private:
    struct Impl;
    void Run();
    std::string portName_;
    std::size_t ringBytes_;
    mutable std::mutex implMutex_;
    std::unique_ptr<Impl> impl_;
};

}  // namespace plat::midi
