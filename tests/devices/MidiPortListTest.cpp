// The lists of MIDI ports the engine keeps, over in-process loopback ports.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "engine/core/EffectEngine.h"
#include "engine/core/EffectList.h"
#include "engine/core/TimeCodeClock.h"
#include "engine/devices/MidiInput.h"
#include "engine/devices/MidiPortList.h"
#include "engine/devices/SoundDeviceList.h"
#include "platform/midi/LoopbackPorts.h"
#include "support/EngineAtRest.h"
#include "support/Harness.h"
#include "tests/platform/AudioFixtures.h"

namespace {

using plat::midi::LoopbackOutput;
using plat::midi::MidiHeader;
using plat::midi::MidiPorts;
using plat::midi::MidiSettings;
using plat::midi::PackShortMessage;

// Inputs default to none, since most tests here look at outputs alone. The result is shared: a
// test hands it to a list and keeps its own reference, so it can look at the ports beneath the
// list.
std::shared_ptr<MidiPorts> LoopbackPorts(int outputs, int inputs = 0) {
    MidiSettings settings;
    settings.loopbackOutputs = outputs;
    settings.loopbackInputs = inputs;
    return std::make_shared<MidiPorts>(settings);
}

class MidiOutListTest : public kivtest::HarnessTest {
protected:
    // The cast is unchecked: it holds only while the output with that id is a loopback port. The
    // fixture makes two outputs, so id must be 0 or 1.
    LoopbackOutput& Port(int id) { return static_cast<LoopbackOutput&>(*ports->GetOutput(id)); }

    // Must stay declared before list: members are initialised in order of declaration, and list is
    // built from ports.
    std::shared_ptr<MidiPorts> ports = LoopbackPorts(2);
    CMidiOutList list{nullptr, ports};
};

TEST(MidiDisplayName, IsThePortNameAndItsDeviceIdPlusOne) {
    struct Case {
        const char* port;
        int id;
        const char* name;
    } cases[] = {
        {"USB MIDI", 0, "USB MIDI [1]"},
        {"USB MIDI", 1, "USB MIDI [2]"},  // two of one product differ by number
        {"", 9, " [10]"},
    };
    for (const Case& c : cases) EXPECT_EQ(MidiDisplayName(c.port, c.id), c.name) << c.port;
}

TEST_F(MidiOutListTest, ListsEveryOutputClosedInDeviceIdOrder) {
    ASSERT_EQ(list.GetCount(), 2);
    for (int id = 0; id < 2; ++id) {
        const CMidiDevice* device = list.GetDevice(id);
        ASSERT_NE(device, nullptr);
        EXPECT_EQ(device->GetDeviceId(), id);
        // The device refers to the very port that ports hands out, so what a test does to Port(id)
        // is seen through the list.
        EXPECT_EQ(device->GetOutput(), ports->GetOutput(std::size_t(id)));
        EXPECT_FALSE(device->IsOpen());
        EXPECT_FALSE(Port(id).IsOpen());
    }
    EXPECT_EQ(list.GetDisplayName(0), "Loopback 1 [1]");
    EXPECT_EQ(list.GetDisplayName(1), "Loopback 2 [2]");
    EXPECT_EQ(list.GetDevice(0)->GetCaps().name, "Loopback 1");
    // Ids outside the list are answered, not asserted on: 2 is one past the end and gives an empty
    // name, -1 gives a null device.
    EXPECT_EQ(list.GetDisplayName(2), "");
    EXPECT_EQ(list.GetDevice(-1), nullptr);
}

TEST_F(MidiOutListTest, OpensAndClosesByTheWholeName) {
    // Neither half of a display name is enough. The first name lacks its number, and the second
    // joins the name of id 0 to the number of id 1.
    EXPECT_FALSE(list.Open("Loopback 1"));
    EXPECT_FALSE(list.Open("Loopback 1 [2]"));
    EXPECT_FALSE(Port(0).IsOpen() || Port(1).IsOpen());

    EXPECT_TRUE(list.Open("Loopback 2 [2]"));
    EXPECT_TRUE(Port(1).IsOpen());
    EXPECT_FALSE(Port(0).IsOpen());
    EXPECT_TRUE(list.Open("Loopback 2 [2]")) << "open before";

    // Close returns false when it has just shut an open output as well as when there was nothing
    // to shut, so the result does not tell the two apart. The port and device states do.
    EXPECT_FALSE(list.Close("Loopback 2 [2]"));
    EXPECT_FALSE(Port(1).IsOpen());
    EXPECT_FALSE(list.GetDevice(1)->IsOpen());
    EXPECT_FALSE(list.Close("Loopback 2 [2]")) << "closing a closed output is harmless";
}

// An output whose port refuses is not marked open: the list says why, sends
// nothing on it, and the next Open asks the port again.
TEST_F(MidiOutListTest, AFailedOpenIsReportedAndAskedAgain) {
    Port(0).FailNextOpen();
    EXPECT_FALSE(list.Open("Loopback 1 [1]"));
    EXPECT_FALSE(list.GetDevice(0)->IsOpen());
    EXPECT_FALSE(Port(0).IsOpen());
    EXPECT_FALSE(list.GetDevice(0)->GetOpenError().empty());
    // rfind with position 0 can match only at the start, so this tests the prefix and leaves the
    // reason after the colon free.
    EXPECT_EQ(list.GetFault(0).rfind("MIDI output \"Loopback 1 [1]\" could not be opened: ", 0), 0u)
        << list.GetFault(0);
    list.SendShortMsg(PackShortMessage(0x90, 60, 100));
    EXPECT_TRUE(Port(0).Sent().empty());

    EXPECT_TRUE(list.Open("Loopback 1 [1]"));
    EXPECT_TRUE(Port(0).IsOpen());
    EXPECT_TRUE(list.GetDevice(0)->GetOpenError().empty());
    EXPECT_EQ(list.GetFault(0), "");

    // Nothing is called on the list between setting the loss and asking for the fault, so GetFault
    // works from the port's present state and not from what Open left behind.
    Port(0).SetLost(true);
    EXPECT_EQ(list.GetFault(0), "MIDI output \"Loopback 1 [1]\" was lost: its server went away");
    Port(0).SetLost(false);
    EXPECT_EQ(list.GetFault(1), "MIDI output \"Loopback 2 [2]\" is not open");
    EXPECT_EQ(list.GetFault(2), "") << "no such output";
}

TEST_F(MidiOutListTest, ShortMessagesGoToEveryOpenOutput) {
    list.Open("Loopback 2 [2]");
    list.SendShortMsg(PackShortMessage(0xB0, 7, 90));
    EXPECT_TRUE(Port(0).Sent().empty());
    ASSERT_EQ(Port(1).Sent().size(), 1u);
    // The packed message reaches the port as separate bytes, status first: 0xB0 is a control
    // change on channel 1, then controller 7 and value 90.
    EXPECT_EQ(Port(1).Sent()[0].bytes, (std::vector<std::uint8_t>{0xB0, 7, 90}));
}

TEST_F(MidiOutListTest, APanicResetsOnlyOutputsThatSentSystemExclusiveData) {
    list.Open("Loopback 1 [1]");
    list.Open("Loopback 2 [2]");
    std::uint8_t sysex[] = {0xF0, 0x7F, 0x01, 0xF7};
    // The header points at the local array, which must live as long as the header is in use. It is
    // prepared on the port before the device sends it.
    MidiHeader header{sysex, sizeof sysex};
    ASSERT_EQ(Port(0).PrepareHeader(&header), plat::midi::MMSYSERR_NOERROR);
    ASSERT_EQ(list.GetDevice(0)->SendLongMsg(&header), plat::midi::MMSYSERR_NOERROR);
    EXPECT_TRUE(list.GetDevice(0)->HasSentLongMessage());
    // Drops the system exclusive message, so that the count below covers the panic alone.
    Port(0).ClearSent();

    list.Panic();
    // Sustain off and all notes off on each of the 16 channels.
    const auto sent = Port(0).Sent();
    // Two messages for each of 16 channels make 32. The first is controller 64 on channel 1
    // (0xB0), the last controller 123 on channel 16 (0xBF).
    ASSERT_EQ(sent.size(), 32u);
    EXPECT_EQ(sent[0].bytes, (std::vector<std::uint8_t>{0xB0, 64, 0}));
    EXPECT_EQ(sent[31].bytes, (std::vector<std::uint8_t>{0xBF, 123, 0}));
    // Port 1 is open too, but it sent no system exclusive data, so the panic passes it by.
    EXPECT_TRUE(Port(1).Sent().empty());
    EXPECT_FALSE(list.GetDevice(0)->HasSentLongMessage());

    Port(0).ClearSent();
    list.Panic();
    EXPECT_TRUE(Port(0).Sent().empty()) << "reset already";
}

TEST(MidiOutList, ClosesWhatIsOpenWhenDeleted) {
    // Held outside the block, so the port outlives the list and can still be asked for its state.
    auto ports = LoopbackPorts(2);
    {
        CMidiOutList list(nullptr, ports);
        list.Open("Loopback 1 [1]");
        ASSERT_TRUE(ports->GetOutput(0)->IsOpen());
    }
    EXPECT_FALSE(ports->GetOutput(0)->IsOpen());
}

TEST(MidiOutList, WithoutPortsIsEmpty) {
    CMidiOutList none(nullptr, nullptr);
    EXPECT_EQ(none.GetCount(), 0);
    CMidiOutList empty(nullptr, LoopbackPorts(0));
    EXPECT_EQ(empty.GetCount(), 0);
    // This is the display name an unnamed port with id 0 would have; an empty list still matches
    // nothing.
    EXPECT_FALSE(empty.Open(" [1]"));
    empty.Panic();
    empty.SendShortMsg(PackShortMessage(0x90, 60, 1));
}

// The output groups open the port a list maps a MIDI group to, and close it
// when no list uses it any more.
TEST_F(MidiOutListTest, TheEnginesGroupsOpenAndCloseTheirPorts) {
    CEffectEngine engine;
    engine.SetOutputDeviceList(CSubMixer::MODE_MIDI,
                               std::make_unique<CMidiOutList>(&engine, ports));
    // Set before the cue lists are made, because they open their ports on construction. The patch
    // counts devices from 1, with 0 for none: group 3 gets device 2, which is Port(1).
    for (int g = 0; g <= engine.m_defaultMidiPatch.GetLastGroup(); ++g)
        engine.m_defaultMidiPatch.SetDevice(g, g == 3 ? 2 : 0);
    auto* first = new CEffectList(nullptr, 0);
    auto* second = new CEffectList(nullptr, 0);
    EXPECT_TRUE(Port(1).IsOpen());
    EXPECT_FALSE(Port(0).IsOpen());
    delete first;
    EXPECT_TRUE(Port(1).IsOpen()) << "the other list still uses it";
    delete second;
    EXPECT_FALSE(Port(1).IsOpen());
}

// The engine's panic resets the MIDI outputs (those that sent system
// exclusive data), and set value 1010 sends its value on every open output.
TEST_F(MidiOutListTest, TheEnginesPanicAndSetValueReachTheOutputs) {
    CEffectEngine engine;
    auto owned = std::make_unique<CMidiOutList>(&engine, ports);
    // Taken before the move. The list object itself stays where it is and only its owner changes,
    // so the reference holds while the engine keeps the list.
    CMidiOutList& outputs = *owned;
    engine.SetOutputDeviceList(CSubMixer::MODE_MIDI, std::move(owned));
    outputs.Open("Loopback 1 [1]");
    std::uint8_t sysex[] = {0xF0, 0x7F, 0x01, 0xF7};
    MidiHeader header{sysex, sizeof sysex};
    ASSERT_EQ(Port(0).PrepareHeader(&header), plat::midi::MMSYSERR_NOERROR);
    ASSERT_EQ(outputs.GetDevice(0)->SendLongMsg(&header), plat::midi::MMSYSERR_NOERROR);
    Port(0).ClearSent();

    plat::SendMessage(engine.GetSafeHwnd(), WM_ENGINE_SETVALUE, VALUE_SEND_MIDI,
                      plat::LPARAM(PackShortMessage(0x90, 60, 100)));
    ASSERT_EQ(Port(0).Sent().size(), 1u);
    EXPECT_EQ(Port(0).Sent()[0].bytes, (std::vector<std::uint8_t>{0x90, 60, 100}));
    EXPECT_TRUE(Port(1).Sent().empty()) << "not open";

    Port(0).ClearSent();
    engine.Panic();
    // The 32 messages depend on the system exclusive message sent earlier; the short message alone
    // would not make the panic reset this port.
    EXPECT_EQ(Port(0).Sent().size(), 32u);
}

// Starting the clock sends time code on the chosen output only (opening it)
// and chases the chosen input; stopping it switches both off.
TEST(MidiOutList, TheClockSendsOnTheTimeCodeOutputAndChasesTheTimeCodeInput) {
    kivtest::Harness harness;
    // Declared before the engine, and so destroyed after it.
    kivtest::TimeCodeAtRest clock;
    auto ports = LoopbackPorts(2, 2);
    CEffectEngine engine;
    auto outputs = std::make_unique<CMidiOutList>(&engine, ports);
    CMidiOutList& out = *outputs;
    engine.SetOutputDeviceList(CSubMixer::MODE_MIDI, std::move(outputs));
    auto inputs = std::make_unique<CMidiInList>(&engine, ports);
    CMidiInList& in = *inputs;
    engine.SetInputDeviceList(std::move(inputs));
    auto sending = [&](int id) { return out.GetDevice(id)->GetPlayer()->GetTimeCode(); };
    auto chasing = [&](int id) { return in.GetDevice(id)->GetInput()->IsTimeCode(); };

    engine.m_strTimeCodeOutput = "Loopback 2 [2]";
    // The arguments are hours, minutes, seconds and milliseconds: 10 * 1000 + 15 gives the 10015
    // below.
    engine.StartTimeCode(0, 0, 10, 15);
    EXPECT_EQ(GetTimeCodeTime(), 10015u);
    EXPECT_TRUE(ports->GetOutput(1)->IsOpen());
    EXPECT_TRUE(sending(1));
    EXPECT_FALSE(sending(0));
    EXPECT_EQ(GetTimeCodeMode(), TIMECODE_INTERNAL) << "no input to chase";

    engine.m_strTimeCodeInput = "Loopback 1 [1]";
    // Started again with no stop in between; now that an input is named, the clock chases it
    // instead of running by itself.
    engine.StartTimeCode(-1, 0, 0, 0);
    EXPECT_EQ(GetTimeCodeMode(), TIMECODE_CHASING);
    EXPECT_TRUE(chasing(0));

    engine.StopTimeCode();
    EXPECT_EQ(GetTimeCodeMode(), TIMECODE_STOPPED);
    EXPECT_FALSE(sending(1));
    EXPECT_FALSE(chasing(0));
}

TEST(MidiOutList, TheProgramsEngineHasTheMachinesMidiOutputs) {
    kivtest::Harness harness;
    std::unique_ptr<CEffectEngine> engine = CreateEffectEngine(nullptr);
    COutputDeviceList* list = engine->GetOutputDeviceList(CSubMixer::MODE_MIDI);
    ASSERT_NE(list, nullptr);
    // Under the manual clock, on any machine: none.
    EXPECT_EQ(list->GetCount(), 0);
    EXPECT_FALSE(MachineMidiSettings().jack);
    EXPECT_FALSE(MachineMidiSettings().alsa);
}

// On the system clock: the engine's choice reaches a running JACK server.
TEST(MidiPortListJackTest, AJackServersPortsAreListedAndOpen) {
    if (!std::getenv("JACK_DEFAULT_SERVER")) GTEST_SKIP() << "no private JACK server";
    kivtest::audio::JackTurn turn;
    const MidiSettings settings = MachineMidiSettings();
    EXPECT_TRUE(settings.jack);
    auto ports = std::make_shared<MidiPorts>(settings);
    CMidiOutList outputs(nullptr, ports);
    CMidiInList inputs(nullptr, ports);
    // Without a server the list is simply empty. The checks below need an output 0, so the test
    // skips here.
    if (outputs.GetCount() == 0) GTEST_SKIP() << "no JACK server answers";
    EXPECT_EQ(outputs.GetDisplayName(0), "kiv-midi-out-1 [1]");
    EXPECT_TRUE(outputs.Open("kiv-midi-out-1 [1]"));
    EXPECT_TRUE(ports->GetOutput(0)->IsOpen());
    ASSERT_EQ(inputs.GetCount(), 1);
    EXPECT_EQ(inputs.GetDisplayName(0), "kiv-midi-in-1 [1]");
    // No Open was called for the input: unlike an output, it is open once its list is built.
    EXPECT_TRUE(inputs.GetDevice(0)->GetInput()->IsOpen());
}

}  // namespace
