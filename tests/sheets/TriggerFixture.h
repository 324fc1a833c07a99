#pragma once
// An engine whose MIDI trigger input is a loopback port on channel 3, for the
// trigger pages: what a test injects reaches the capture ring as a driver's
// data would. The pages run in a plain property sheet, offscreen.
#include <memory>

#include "engine/core/EffectEngine.h"
#include "engine/devices/MidiInput.h"
#include "engine/devices/MidiPortList.h"
#include "platform/midi/LoopbackPorts.h"
#include "platform/midi/MidiPorts.h"
#include "platform/midi/MidiTypes.h"
#include "support/EngineAtRest.h"
#include "support/Harness.h"
#include "support/RecordingWindow.h"
#include "support/ScriptedAnswers.h"
#include "tests/platform/ui/QtTestMain.h"

namespace kivtest {

class TriggerFixture : public QtTest {
protected:
    static constexpr int kChannel = 2;  // shown as "Channel 3"

    TriggerFixture() {
        plat::midi::MidiSettings settings;
        settings.loopbackInputs = 1;
        ports = std::make_shared<plat::midi::MidiPorts>(settings);
        engine.SetInputDeviceList(std::make_unique<CMidiInList>(&engine, ports));
        engine.SetMidiInput("Loopback 1 [1]");
        engine.SetMidiChannel(kChannel);
    }

    void Inject(std::uint8_t status, std::uint8_t data1, std::uint8_t data2) {
        static_cast<plat::midi::LoopbackInput*>(ports->GetInput(0))
            ->InjectShort(plat::midi::PackShortMessage(status, data1, data2));
    }

    Harness harness;
    EngineAtRest rest;
    RecordingWindow frame{"MainFrame"};
    std::shared_ptr<plat::midi::MidiPorts> ports;
    CEffectEngine engine{&frame};
};

}  // namespace kivtest
