#pragma once
// In-process ports for tests. A LoopbackOutput records every message sent,
// with the time it is due on the installed plat::Clock (a ManualClock makes it
// deterministic), and may pass it on to a LoopbackInput. A LoopbackInput
// delivers what the test injects on the injecting thread, as a driver's
// thread would.
//
// Threading: as Output and Input; the test calls (Sent, Inject, ...) from any
// thread. Long messages are handed back at once on the sending thread unless
// held (HoldLongMessages), then by ReleaseLongMessages, Reset or Close.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "platform/midi/Input.h"
#include "platform/midi/Output.h"

namespace plat::midi {

class LoopbackInput;

class LoopbackOutput : public Output {
public:
    struct Message {
        std::uint64_t timeUs;  // when due: clock time at sending plus the delay
        std::vector<std::uint8_t> bytes;
        bool operator==(const Message&) const = default;
    };

    explicit LoopbackOutput(std::string name);
    ~LoopbackOutput() override;

    std::vector<Message> Sent() const;
    void ClearSent();
    // What is sent goes on to this input too (nullptr: nowhere).
    void ConnectTo(LoopbackInput* input);
    // While held, long messages stay with the port as a driver still sending.
    void HoldLongMessages(bool hold);
    void ReleaseLongMessages();
    bool FailNextOpen(bool fail = true);  // as a device that has gone away
    // As a port whose server went away (IsLost) and came back.
    void SetLost(bool lost) { lost_ = lost; }
    bool IsLost() const override { return lost_; }
    // As a port that holds placed messages until their time (ScheduleAheadUs).
    void SetScheduleAhead(std::int64_t us) { aheadUs_ = us; }
    std::int64_t ScheduleAheadUs() const override { return aheadUs_; }
    // As a port that works in periods (PlacementLeadUs).
    void SetPlacementLead(std::int64_t us) { leadUs_ = us; }
    std::int64_t PlacementLeadUs() const override { return leadUs_; }

protected:
    MMRESULT DoOpen() override;
    void DoClose() override;
    MMRESULT DoShort(const std::uint8_t* bytes, std::size_t size, std::int64_t delayUs) override;
    MMRESULT DoLong(MidiHeader* header, std::int64_t delayUs) override;
    MMRESULT DoReset() override;

private:
    void Record(const std::uint8_t* bytes, std::size_t size, std::int64_t delayUs);
    std::vector<MidiHeader*> TakeHeld();

    mutable std::mutex mutex_;
    std::vector<Message> sent_;
    LoopbackInput* peer_ = nullptr;
    bool hold_ = false;
    bool failOpen_ = false;
    std::atomic<bool> lost_{false};
    std::atomic<std::int64_t> aheadUs_{0};
    std::atomic<std::int64_t> leadUs_{0};
    std::vector<MidiHeader*> held_;
};

class LoopbackInput : public Input {
public:
    explicit LoopbackInput(std::string name);
    ~LoopbackInput() override;

    // Raw bytes as a driver would see them: whole messages or pieces (a
    // system-exclusive message may come in several calls). Ignored unless
    // started.
    void Inject(const std::vector<std::uint8_t>& bytes);
    void InjectShort(DWORD message);
    bool FailNextOpen(bool fail = true);

protected:
    MMRESULT DoOpen() override;
    void DoClose() override {}
    void DoStart() override;
    void DoStop() override {}

private:
    std::mutex mutex_;
    bool failOpen_ = false;
    std::uint64_t startMs_ = 0;
};

}  // namespace plat::midi
