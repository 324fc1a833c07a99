/*
 * Fills two port lists once, in the constructor, and afterwards only looks them up. A port's index
 * is its place in the list, so the order of the appends decides it. Callers borrow the pointers,
 * which end with this object.
 */
#include "platform/midi/MidiPorts.h"

#include "platform/midi/AlsaMidi.h"
#include "platform/midi/JackMidi.h"
#include "platform/midi/LoopbackPorts.h"

namespace plat::midi {

MidiPorts::MidiPorts(const MidiSettings& settings) {
    // Names count from 1 but indices from 0: "Loopback 1" is index 0.
    for (int i = 0; i < settings.loopbackOutputs; ++i)
        outputs_.push_back(std::make_unique<LoopbackOutput>("Loopback " + std::to_string(i + 1)));
    for (int i = 0; i < settings.loopbackInputs; ++i)
        inputs_.push_back(std::make_unique<LoopbackInput>("Loopback " + std::to_string(i + 1)));
    if (settings.jack) jack_ = JackServerClient();
    if (jack_) {
        for (int i = 0; i < settings.jackOutputs; ++i)
            outputs_.push_back(std::make_unique<JackOutput>(settings.jackClientName + "-out-" +
                                                            std::to_string(i + 1)));
        for (int i = 0; i < settings.jackInputs; ++i)
            inputs_.push_back(std::make_unique<JackInput>(settings.jackClientName + "-in-" +
                                                          std::to_string(i + 1)));
    }
    if (settings.alsa) {
        // One port per entry found, so the system sets the number here, not the settings.
        for (const AlsaPortEntry& entry : AlsaListPorts(true))
            outputs_.push_back(std::make_unique<AlsaOutput>(entry, settings.alsaClientName));
        for (const AlsaPortEntry& entry : AlsaListPorts(false))
            inputs_.push_back(std::make_unique<AlsaInput>(entry, settings.alsaClientName));
    }
}

MidiPorts::~MidiPorts() {
    // Every output is closed while all inputs still exist, because a loopback output may hold a
    // pointer to one.
    for (auto& output : outputs_)
        if (output->IsOpen()) output->Close();
    for (auto& input : inputs_)
        if (input->IsOpen()) input->Close();
    outputs_.clear();
    inputs_.clear();
}

Output* MidiPorts::GetOutput(std::size_t index) const {
    // The index is unsigned, so a converted -1 is huge and gives nullptr too.
    return index < outputs_.size() ? outputs_[index].get() : nullptr;
}

Input* MidiPorts::GetInput(std::size_t index) const {
    return index < inputs_.size() ? inputs_[index].get() : nullptr;
}

}  // namespace plat::midi
