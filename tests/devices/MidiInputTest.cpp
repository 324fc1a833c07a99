// The engine's MIDI inputs over in-process loopback inputs: the input list,
// the capture ring, the triggers and the show-control buffers.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/EffectEngine.h"
#include "engine/core/EffectList.h"
#include "engine/devices/MidiInput.h"
#include "engine/devices/MidiPortList.h"
#include "platform/midi/LoopbackPorts.h"
#include "support/EngineAtRest.h"
#include "support/Harness.h"
#include "support/RecordingWindow.h"
#include "support/ScopedEffectClass.h"
#include "tests/engine/ProbeEffect.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using Calls = std::vector<std::string>;
using kivtest::ProbeEffect;
using plat::midi::LoopbackInput;
using plat::midi::MidiPorts;
using plat::midi::MidiSettings;

// A system-exclusive message of `size` bytes in all, F0 and F7 included.
Bytes Sysex(std::size_t size, std::uint8_t fill = 0x11) {
    Bytes bytes(size, fill);
    bytes.front() = 0xF0;
    bytes.back() = 0xF7;
    return bytes;
}

// The ring's bytes from `from` up to its counter.
Bytes CapturedSince(int from) {
    Bytes bytes;
    for (int at = from; at != GetMidiCaptureCounter(); at = (at + 1) % kMidiCaptureSize)
        bytes.push_back(GetMidiCaptureByte(at));
    return bytes;
}

class MidiInputTest : public ::testing::Test {
protected:
    MidiInputTest() {
        ProbeEffect::calls.clear();
        auto list = std::make_unique<CMidiInList>(&engine, ports);
        inputs = list.get();
        engine.SetInputDeviceList(std::move(list));
    }
    ~MidiInputTest() override { ProbeEffect::calls.clear(); }

    LoopbackInput& Port(int id) { return static_cast<LoopbackInput&>(*ports->GetInput(id)); }
    CMidiInput& Input(int id) { return *inputs->GetDevice(id)->GetInput(); }

    // What the posted messages did once handled.
    Calls Handled() {
        harness.Pump();
        Calls calls = ProbeEffect::calls;
        ProbeEffect::calls.clear();
        return calls;
    }

    static std::shared_ptr<MidiPorts> Loopbacks(int inputs) {
        MidiSettings settings;
        settings.loopbackInputs = inputs;
        return std::make_shared<MidiPorts>(settings);
    }

    kivtest::Harness harness;
    kivtest::EngineAtRest rest;
    kivtest::RecordingWindow frame{"MainFrame"};
    kivtest::ScopedEffectClass media{EFFECT_WAVE, [](plat::HWND h) -> std::unique_ptr<CEffect> {
                                         return std::make_unique<ProbeEffect>(h);
                                     }};
    std::shared_ptr<MidiPorts> ports = Loopbacks(2);
    CEffectEngine engine{&frame};
    CMidiInList* inputs = nullptr;
};

TEST_F(MidiInputTest, EveryInputIsListedAndOpenAtOnce) {
    ASSERT_EQ(inputs->GetCount(), 2);
    EXPECT_EQ(inputs->GetDisplayName(0), "Loopback 1 [1]");
    EXPECT_EQ(inputs->GetDisplayName(1), "Loopback 2 [2]");
    EXPECT_EQ(inputs->GetDisplayName(2), "");
    EXPECT_EQ(inputs->FindDevice("Loopback 2 [2]"), inputs->GetDevice(1));
    EXPECT_EQ(inputs->FindDevice("Loopback 2"), nullptr);
    for (int id = 0; id < 2; ++id) {
        EXPECT_EQ(inputs->GetDevice(id)->GetDeviceId(), id);
        EXPECT_TRUE(Input(id).IsOpen());
        EXPECT_TRUE(Port(id).IsOpen());
    }
    engine.SetInputDeviceList(nullptr);
    EXPECT_FALSE(Port(0).IsOpen() || Port(1).IsOpen()) << "closed with the list";
}

TEST(MidiInList, AnInputThatCannotBeOpenedStaysListedClosed) {
    kivtest::Harness harness;
    MidiSettings settings;
    settings.loopbackInputs = 2;
    auto ports = std::make_shared<MidiPorts>(settings);
    static_cast<LoopbackInput*>(ports->GetInput(0))->FailNextOpen();
    CMidiInList list(nullptr, ports);
    ASSERT_EQ(list.GetCount(), 2);
    EXPECT_FALSE(list.GetDevice(0)->GetInput()->IsOpen());
    EXPECT_TRUE(list.GetDevice(1)->GetInput()->IsOpen());
}

TEST_F(MidiInputTest, TheEngineFlagsOneTriggerAndOneShowControlInputByName) {
    engine.SetMidiInput("Loopback 2 [2]");
    engine.SetMSCInput("Loopback 1 [1]");
    EXPECT_FALSE(Input(0).IsTrigger());
    EXPECT_TRUE(Input(1).IsTrigger());
    EXPECT_TRUE(Input(0).IsShowControl());
    EXPECT_FALSE(Input(1).IsShowControl());
    engine.SetMidiInput("Loopback 2");  // the whole name only
    EXPECT_FALSE(Input(0).IsTrigger() || Input(1).IsTrigger());

    // Names the engine had before it was handed its inputs apply to them.
    auto list = std::make_unique<CMidiInList>(&engine, Loopbacks(1));
    CMidiInList* fresh = list.get();
    engine.SetMSCInput("Loopback 1 [1]");
    engine.SetInputDeviceList(std::move(list));
    EXPECT_TRUE(fresh->GetDevice(0)->GetInput()->IsShowControl());
}

TEST_F(MidiInputTest, ANoteOnTheTriggerInputGoesACue) {
    auto* list = new CEffectList(&frame, CEffectList::LIST_CUES);
    std::unique_ptr<CEffect> ownedE = list->CreateEffect(EFFECT_WAVE);
    auto* e = dynamic_cast<ProbeEffect*>(ownedE.get());
    e->name = "E";
    list->InsertEffect(0, std::move(ownedE));
    e->m_bHotMidi = 1;
    e->m_hotMidi.m_nStatus = 0x90;
    e->m_hotMidi.m_nData1 = 60;
    e->m_hotMidi.m_nAction = ACTION_PLAY_EFFECT;
    e->ReloadTriggers();

    Port(0).InjectShort(plat::midi::PackShortMessage(0x90, 60, 100));
    EXPECT_EQ(Handled(), Calls{}) << "not the trigger input";
    engine.SetMidiInput("Loopback 1 [1]");
    Port(1).InjectShort(plat::midi::PackShortMessage(0x90, 60, 100));
    EXPECT_EQ(Handled(), Calls{}) << "not the trigger input";
    Port(0).InjectShort(plat::midi::PackShortMessage(0x90, 60, 100));
    EXPECT_EQ(Handled(), (Calls{"E.Cue", "E.Play 0"}));
    delete list;
}

// Short messages are captured from the trigger input on the engine's
// channel only; system-exclusive data from every input.
TEST_F(MidiInputTest, TheCaptureRingKeepsWhatThePagesMayCapture) {
    engine.SetMidiInput("Loopback 1 [1]");
    struct Case {
        int port;
        Bytes in;
        Bytes captured;
    } cases[] = {
        {0, {0x90, 60, 100}, {0x90, 60, 100}},
        {0, {0x91, 60, 100}, {}},  // channel 2 while the engine listens on 1
        {1, {0x90, 60, 100}, {}},  // not the trigger input
        {0, {0xC0, 5}, {0xC0, 5, 0}},
        {0, {0xF0, 0x7F, 0x01, 0xF7}, {0xF0, 0x7F, 0x01, 0xF7}},
        {1, {0xF0, 0x43, 0xF7}, {0xF0, 0x43, 0xF7}},
    };
    for (const Case& c : cases) {
        const int from = GetMidiCaptureCounter();
        Port(c.port).Inject(c.in);
        EXPECT_EQ(CapturedSince(from), c.captured)
            << "port " << c.port << " status " << int(c.in[0]);
    }
    engine.SetMidiChannel(1);
    const int from = GetMidiCaptureCounter();
    Port(0).Inject({0x91, 61, 1});
    EXPECT_EQ(CapturedSince(from), (Bytes{0x91, 61, 1}));
}

// A message that does not fit before the end of the ring goes on at its start.
TEST_F(MidiInputTest, TheCaptureRingWrapsInsideAMessage) {
    engine.SetMidiInput("Loopback 1 [1]");
    ASSERT_EQ(GetMidiCaptureCounter(), 0);
    Port(1).Inject(Sysex(kMidiCaptureSize - 1));  // over two buffers
    ASSERT_EQ(GetMidiCaptureCounter(), kMidiCaptureSize - 1);
    Port(0).Inject({0x90, 60, 100});
    EXPECT_EQ(GetMidiCaptureCounter(), 2);
    EXPECT_EQ(GetMidiCaptureByte(kMidiCaptureSize - 1), 0x90);
    EXPECT_EQ(GetMidiCaptureByte(0), 60);
    EXPECT_EQ(GetMidiCaptureByte(1), 100);
    EXPECT_EQ(GetMidiCaptureByte(kMidiCaptureSize - 2), 0xF7);
}

// Buffers of other inputs are queued again at once, so no number of messages
// runs out of them.
TEST_F(MidiInputTest, SystemExclusiveBuffersOfOtherInputsAreRecycledAtOnce) {
    const int from = GetMidiCaptureCounter();
    Bytes expected;
    for (int i = 0; i < 3 * CMidiInput::kBuffers; ++i) {
        Bytes message = Sysex(5, std::uint8_t(i));
        Port(0).Inject(message);
        expected.insert(expected.end(), message.begin(), message.end());
    }
    EXPECT_EQ(CapturedSince(from), expected);
    harness.Pump();
}

// The show-control input's buffers wait for the receiver, which gives them
// back once read; a burst the size of the pool is kept whole meanwhile.
TEST_F(MidiInputTest, ShowControlBuffersWaitForTheReceiverAndComeBack) {
    engine.SetMSCInput("Loopback 2 [2]");
    for (int round = 0; round < 2; ++round) {
        const int from = GetMidiCaptureCounter();
        for (int i = 0; i < CMidiInput::kBuffers; ++i) Port(1).Inject(Sysex(6, std::uint8_t(i)));
        EXPECT_EQ(CapturedSince(from).size(), std::size_t(6 * CMidiInput::kBuffers));
        // Every buffer is with the receiver: the next message finds none.
        const int full = GetMidiCaptureCounter();
        Port(1).Inject(Sysex(6));
        EXPECT_EQ(GetMidiCaptureCounter(), full) << "round " << round;
        harness.Pump();  // read and given back
    }
    // A buffer that is none of the inputs' is left alone.
    plat::midi::MidiHeader stranger;
    inputs->GiveBack(&stranger);
    inputs->GiveBack(nullptr);
    EXPECT_EQ(stranger.user, 0u);
}

// A buffer the driver handed back broken never reaches the show-control
// receiver as a message; a whole one after it does, and the broken one went
// back to the input's pool (a burst the size of the pool still fits).
TEST_F(MidiInputTest, BuffersTheDriverReportsBrokenNeverReachTheReceiver) {
    struct Spy : CShowControlReceiver {
        void OnSysex(plat::midi::MidiHeader* buffer) override {
            got.push_back(Bytes(buffer->data, buffer->data + buffer->bytesRecorded));
        }
        std::vector<Bytes> got;
    };
    auto own = std::make_unique<Spy>();
    Spy* spy = own.get();
    engine.SetShowControlReceiver(std::move(own));
    engine.SetMSCInput("Loopback 1 [1]");
    for (int round = 0; round < 2 * CMidiInput::kBuffers; ++round) {
        Port(0).Inject({0xF0, 0x7F, 0x7F, 0x02, 0x7F, 0x01, '1'});
        Port(0).Inject({0x90, 60, 100});  // a status byte breaks it off
        harness.Pump();
    }
    Port(0).Inject(Sysex(5));
    harness.Pump();
    EXPECT_EQ(spy->got, std::vector<Bytes>{Sysex(5)});
}

// Closing with buffers on their way to the receiver frees nothing they use;
// given back afterwards they stay with the closed input, unqueued.
TEST_F(MidiInputTest, ClosingWhileTheReceiverHoldsBuffers) {
    for (int reset : {1, 0}) {
        harness.Profile().WriteProfileInt("Settings", "MidiInReset", reset);
        auto own = Loopbacks(1);
        auto list = std::make_unique<CMidiInList>(&engine, own);
        CMidiInList* fresh = list.get();
        engine.SetInputDeviceList(std::move(list));
        engine.SetMSCInput("Loopback 1 [1]");
        auto& port = static_cast<LoopbackInput&>(*own->GetInput(0));
        CMidiInput& input = *fresh->GetDevice(0)->GetInput();
        port.Inject(Sysex(8));            // posted to the receiver
        port.Inject({0xF0, 0x01, 0x02});  // still being filled
        EXPECT_EQ(input.Close(), 1);
        EXPECT_FALSE(input.IsOpen());
        EXPECT_FALSE(port.IsOpen());
        const int counter = GetMidiCaptureCounter();
        harness.Pump();  // the receiver reads and gives back after the close
        port.Inject(Sysex(8));
        EXPECT_EQ(GetMidiCaptureCounter(), counter) << "a closed input hears nothing";
        EXPECT_EQ(input.Close(), 1) << "closing twice is harmless";
    }
}

// The inputs write the ring at once from their own threads; none loses data
// because another is writing.
TEST_F(MidiInputTest, InputsWritingAtOnceLoseNothing) {
    const int from = GetMidiCaptureCounter();
    constexpr int kMessages = 100;
    auto send = [this](int id) {
        for (int i = 0; i < kMessages; ++i) Port(id).Inject(Sysex(5, std::uint8_t(id)));
    };
    std::thread first(send, 0), second(send, 1);
    first.join();
    second.join();
    const Bytes captured = CapturedSince(from);
    ASSERT_EQ(captured.size(), std::size_t(2 * kMessages * 5));
    // Each input's bytes arrive whole: message by message, not interleaved.
    for (std::size_t at = 0; at < captured.size(); at += 5)
        EXPECT_EQ(Bytes(captured.begin() + long(at), captured.begin() + long(at) + 5),
                  Sysex(5, captured[at + 1]));
}

}  // namespace
