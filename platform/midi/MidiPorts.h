#pragma once
// The machine's MIDI ports, from the backends the settings choose, with
// stable 0-based indices in the order: loopback, JACK, ALSA. A backend that
// cannot be reached (no JACK server, no /dev/snd/seq) adds no ports; a machine
// with none has no MIDI ports.
//
// Threading: built and destroyed on one thread; the lists do not change for
// its life, so the getters may be called from any thread. Destruction closes
// every port still open.
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "platform/audio/JackClient.h"
#include "platform/midi/Input.h"
#include "platform/midi/Output.h"

namespace plat::midi {

struct MidiSettings {
    // In-process ports (LoopbackOutput, LoopbackInput) named "Loopback N".
    int loopbackOutputs = 0;
    int loopbackInputs = 0;
    // JACK MIDI ports of our own on the program's one JACK client, named
    // "<jackClientName>-out-N" / "-in-N", where a server runs.
    bool jack = false;
    int jackOutputs = 1;
    int jackInputs = 1;
    std::string jackClientName = "kiv-midi";
    // The ALSA sequencer's ports, where /dev/snd/seq exists.
    bool alsa = false;
    std::string alsaClientName = "kiv";
};

class MidiPorts {
public:
    explicit MidiPorts(const MidiSettings& settings);
    ~MidiPorts();
    MidiPorts(const MidiPorts&) = delete;
    MidiPorts& operator=(const MidiPorts&) = delete;

    std::size_t OutputCount() const { return outputs_.size(); }
    std::size_t InputCount() const { return inputs_.size(); }
    // nullptr past the end (the bad device id).
    Output* GetOutput(std::size_t index) const;
    Input* GetInput(std::size_t index) const;

private:
    std::shared_ptr<jack::Client> jack_;  // held for the ports' life
    std::vector<std::unique_ptr<Output>> outputs_;
    std::vector<std::unique_ptr<Input>> inputs_;
};

}  // namespace plat::midi
