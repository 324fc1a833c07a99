#pragma once
// The ALSA sequencer's MIDI ports (the machine's interfaces and whatever
// programs offer ports there), through alsa-lib. A port of ours connects to
// the chosen sequencer port on Open; where /dev/snd/seq does not exist there
// are no ports and Open fails.
//
// Output: short and long messages go out at once (the sequencer copies the
// data, so a long message is handed back before LongMsg returns, on the
// caller's thread); a delay schedules the event on a queue of ours.
// Input: a thread of the port's waits on the sequencer and delivers.
//
// Threading: as Output and Input.
#include <memory>
#include <string>
#include <vector>

#include "platform/midi/Input.h"
#include "platform/midi/Output.h"

namespace plat::midi {

struct AlsaAddress {
    int client = 0;
    int port = 0;
};

struct AlsaPortEntry {
    AlsaAddress address;
    std::string name;
    bool hardware = false;
};

// Whether the sequencer device exists at all.
bool AlsaSequencerPresent();
// The sequencer ports one can write to (outputs) or read from (inputs), in
// the sequencer's order; empty where there is no sequencer.
std::vector<AlsaPortEntry> AlsaListPorts(bool outputs);

class AlsaOutput : public Output {
public:
    AlsaOutput(const AlsaPortEntry& entry, std::string clientName);
    ~AlsaOutput() override;

protected:
    MMRESULT DoOpen() override;
    void DoClose() override;
    MMRESULT DoShort(const std::uint8_t* bytes, std::size_t size, std::int64_t delayUs) override;
    MMRESULT DoLong(MidiHeader* header, std::int64_t delayUs) override;
    MMRESULT DoReset() override;

private:
    struct Impl;
    AlsaAddress address_;
    std::string clientName_;
    std::unique_ptr<Impl> impl_;
};

class AlsaInput : public Input {
public:
    AlsaInput(const AlsaPortEntry& entry, std::string clientName);
    ~AlsaInput() override;

protected:
    MMRESULT DoOpen() override;
    void DoClose() override;
    void DoStart() override;
    void DoStop() override;

private:
    struct Impl;
    void Run();
    AlsaAddress address_;
    std::string clientName_;
    std::unique_ptr<Impl> impl_;
};

}  // namespace plat::midi
