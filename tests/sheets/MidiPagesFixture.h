#pragma once
// The MIDI cue pages in the effect property sheet over loopback ports: the
// MIDI cue fixture's outputs (group 1 on port 1, group 3 on port 2), and a
// loopback input as the engine's trigger input on channel 3 for captures.
// The sheet is opened on a row and a working copy, as Properties does.
#include <memory>

#include "engine/devices/MidiInput.h"
#include "engine/sheets/EffectProperty.h"
#include "platform/midi/MidiTypes.h"
#include "support/ScriptedAnswers.h"
#include "tests/devices/MidiCueFixture.h"
#include "tests/platform/ui/QtTestMain.h"
#include "tests/sheets/SheetTestSupport.h"

namespace kivtest {

class MidiPagesTest : public miditest::MidiCueTest {
protected:
    MidiPagesTest() {
        TestApplication();
        plat::midi::MidiSettings settings;
        settings.loopbackInputs = 1;
        inputs = std::make_shared<plat::midi::MidiPorts>(settings);
        engine.SetInputDeviceList(std::make_unique<CMidiInList>(&engine, inputs));
        engine.SetMidiInput("Loopback 1 [1]");
        engine.SetMidiChannel(2);
    }
    ~MidiPagesTest() override {
        sheet.reset();
        copy.reset();
    }

    template <class Page>
    Page& Open(CEffect* effect, EffectPageKind kind) {
        copy = list->CreateEffect(effect);
        sheet = std::make_unique<CEffectProperty>(effect, copy.get());
        sheet->Create();
        auto* page = dynamic_cast<Page*>(sheet->GetPageOf(kind));
        EXPECT_NE(page, nullptr);
        return *page;
    }
    void Inject(std::uint8_t status, std::uint8_t data1, std::uint8_t data2) {
        static_cast<plat::midi::LoopbackInput*>(inputs->GetInput(0))
            ->InjectShort(plat::midi::PackShortMessage(status, data1, data2));
    }

    std::shared_ptr<plat::midi::MidiPorts> inputs;
    std::unique_ptr<CEffect> copy;
    std::unique_ptr<CEffectProperty> sheet;
};

}  // namespace kivtest
