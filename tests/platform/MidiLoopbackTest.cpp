// The MIDI ports through the in-process loopback backend: what outputs send
// and when, long messages and their hand-back, the input's parsing and its
// queued system-exclusive buffers. Time runs on the harness's ManualClock.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "platform/midi/LoopbackPorts.h"
#include "platform/midi/MidiPorts.h"
#include "tests/support/Harness.h"

namespace {

using namespace plat::midi;
using Bytes = std::vector<std::uint8_t>;

// A caller-owned buffer, as the engine allocates them.
struct Buffer {
    // Filled with a marker byte so that tests can see where the port stopped writing. The header
    // points into this object's own vector, so a copied Buffer would still refer to the original's
    // bytes.
    explicit Buffer(std::size_t size) : bytes(size, 0xEE) {
        header.data = bytes.data();
        header.bufferLength = plat::DWORD(size);
    }
    // For sending: the buffer is exactly as long as the message.
    explicit Buffer(const Bytes& content) : bytes(content) {
        header.data = bytes.data();
        header.bufferLength = plat::DWORD(bytes.size());
    }
    Bytes Recorded() const { return Bytes(bytes.begin(), bytes.begin() + header.bytesRecorded); }
    Bytes bytes;
    MidiHeader header;
};

class MidiPortOutputTest : public kivtest::HarnessTest {
protected:
    void SetUp() override {
        ASSERT_EQ(out.Open([this](MidiHeader* h) { done.push_back(h); }), MMSYSERR_NOERROR);
    }
    LoopbackOutput out{"Loopback 1"};
    // Headers in the order the port handed them back, noted by the callback given to Open.
    std::vector<MidiHeader*> done;
};

TEST_F(MidiPortOutputTest, ShortMessagesGoOutWithTheirLengthAndDueTime) {
    harness.Advance(10);  // clock at 1010 ms
    EXPECT_EQ(out.ShortMsg(PackShortMessage(0x90, 60, 100)), MMSYSERR_NOERROR);
    EXPECT_EQ(out.ShortMsg(PackShortMessage(0xC3, 5, 99)), MMSYSERR_NOERROR);  // 2 bytes
    EXPECT_EQ(out.ShortMsg(0xF8), MMSYSERR_NOERROR);
    // The second argument is a delay in microseconds from now, while Sent() lists absolute
    // microseconds: 1010000 + 2500 = 1012500.
    EXPECT_EQ(out.ShortMsgAt(PackShortMessage(0xF1, 0x23), 2500), MMSYSERR_NOERROR);
    const std::vector<LoopbackOutput::Message> expected = {
        {1010000, {0x90, 60, 100}},
        {1010000, {0xC3, 5}},
        {1010000, {0xF8}},
        {1012500, {0xF1, 0x23}},
    };
    EXPECT_EQ(out.Sent(), expected);
}

TEST_F(MidiPortOutputTest, RefusesWhatIsNoShortMessageAndSendsNothingWhenClosed) {
    // 0x00 and 0x45 are data bytes with no status, 0xF0 and 0xF7 belong to long messages, and 0xF4
    // is undefined in MIDI.
    for (plat::DWORD bad : {0x00u, 0x45u, 0xF0u, 0xF7u, 0xF4u})
        EXPECT_EQ(out.ShortMsg(bad), MMSYSERR_INVALPARAM) << bad;
    ASSERT_EQ(out.Close(), MMSYSERR_NOERROR);
    EXPECT_EQ(out.ShortMsg(PackShortMessage(0x90, 60, 1)), MMSYSERR_INVALHANDLE);
    EXPECT_EQ(out.Close(), MMSYSERR_INVALHANDLE);
    // Covers the refused messages above as well as the one sent after closing.
    EXPECT_TRUE(out.Sent().empty());
}

TEST_F(MidiPortOutputTest, OpenFailsWithoutDeviceAndTwiceIsRefused) {
    EXPECT_EQ(out.Open(nullptr), MMSYSERR_ALLOCATED);
    out.Close();
    // Affects a single Open: the next one fails and the one after it succeeds.
    out.FailNextOpen();
    EXPECT_NE(out.Open(nullptr), MMSYSERR_NOERROR);
    EXPECT_FALSE(out.IsOpen());
    EXPECT_EQ(out.ShortMsg(0xF8), MMSYSERR_INVALHANDLE);
    EXPECT_EQ(out.Open(nullptr), MMSYSERR_NOERROR);
    EXPECT_TRUE(out.IsOpen());
}

TEST_F(MidiPortOutputTest, LongMessageIsHandedBackWhenSent) {
    Buffer sysex(Bytes{0xF0, 0x7F, 0x01, 0x02, 0xF7});
    // A header has to be prepared before it can be sent; without that it is refused and not handed
    // back.
    EXPECT_EQ(out.LongMsg(&sysex.header), MIDIERR_UNPREPARED);
    ASSERT_EQ(out.PrepareHeader(&sysex.header), MMSYSERR_NOERROR);
    ASSERT_EQ(out.LongMsg(&sysex.header), MMSYSERR_NOERROR);
    // When nothing is held, the callback has already run by the time LongMsg returns.
    ASSERT_EQ(done, std::vector<MidiHeader*>{&sysex.header});
    EXPECT_EQ(sysex.header.flags & (MHDR_DONE | MHDR_INQUEUE), MHDR_DONE);
    EXPECT_EQ(out.Sent().at(0).bytes, sysex.bytes);
    EXPECT_EQ(out.UnprepareHeader(&sysex.header), MMSYSERR_NOERROR);
}

TEST_F(MidiPortOutputTest, HeldLongMessagesComeBackOnRelease) {
    out.HoldLongMessages(true);
    Buffer sysex(Bytes{0xF0, 0x01, 0xF7});
    out.PrepareHeader(&sysex.header);
    ASSERT_EQ(out.LongMsg(&sysex.header), MMSYSERR_NOERROR);
    EXPECT_TRUE(done.empty());
    // While the port holds the buffer its header can't be unprepared, so the owner must wait for
    // the hand-back before freeing it.
    EXPECT_EQ(out.UnprepareHeader(&sysex.header), MIDIERR_STILLPLAYING);
    EXPECT_EQ(out.LongMsg(&sysex.header), MIDIERR_STILLPLAYING);  // not twice in flight
    out.ReleaseLongMessages();
    EXPECT_EQ(done.size(), 1u);
    EXPECT_EQ(out.UnprepareHeader(&sysex.header), MMSYSERR_NOERROR);
}

// Reset and Close both hand back what the port still holds; Reset also
// silences every channel.
TEST_F(MidiPortOutputTest, ResetAndCloseHandBackHeldLongMessages) {
    // Reset comes first because it leaves the port open for the second round; Close does not.
    for (bool close : {false, true}) {
        SCOPED_TRACE(close ? "Close" : "Reset");
        if (!out.IsOpen()) out.Open([this](MidiHeader* h) { done.push_back(h); });
        out.HoldLongMessages(true);
        out.ClearSent();
        done.clear();
        Buffer a(Bytes{0xF0, 0x01, 0xF7}), b(Bytes{0xF0, 0x02, 0xF7});
        out.PrepareHeader(&a.header);
        out.PrepareHeader(&b.header);
        out.LongMsg(&a.header);
        out.LongMsg(&b.header);
        ASSERT_EQ(close ? out.Close() : out.Reset(), MMSYSERR_NOERROR);
        // Buffers come back in the order they were sent.
        EXPECT_EQ(done, (std::vector<MidiHeader*>{&a.header, &b.header}));
        EXPECT_FALSE(a.header.flags & MHDR_INQUEUE);
        EXPECT_FALSE(b.header.flags & MHDR_INQUEUE);
        if (close) continue;
        std::vector<Bytes> silence;
        // Keeps control changes and leaves out other messages, such as the two held ones, which
        // begin with 0xF0.
        for (const auto& m : out.Sent())
            if ((m.bytes[0] & 0xF0) == 0xB0) silence.push_back(m.bytes);
        // Two messages for each of 16 channels: controller 64 at 0 lifts the sustain pedal and
        // controller 123 turns the notes off. Channel 3, for example, has entries 6 and 7, both
        // with status 0xB3.
        ASSERT_EQ(silence.size(), 32u);
        for (std::uint8_t ch = 0; ch < 16; ++ch) {
            EXPECT_EQ(silence[2 * ch], (Bytes{std::uint8_t(0xB0 | ch), 64, 0}));
            EXPECT_EQ(silence[2 * ch + 1], (Bytes{std::uint8_t(0xB0 | ch), 123, 0}));
        }
    }
}

// What an input callback saw, with copies of the buffers' bytes at the time.
struct Seen {
    InputMessage type;
    plat::DWORD message;
    MidiHeader* header;
    Bytes bytes;
    plat::DWORD time;
    // Compares field by field, including the header's address and the time, so a test also checks
    // which buffer came back.
    bool operator==(const Seen&) const = default;
};

class MidiPortInputTest : public kivtest::HarnessTest {
protected:
    void SetUp() override {
        ASSERT_EQ(in.Open([this](const InputEvent& e) { OnEvent(e); }), MMSYSERR_NOERROR);
        ASSERT_EQ(in.Start(), MMSYSERR_NOERROR);
    }
    virtual void OnEvent(const InputEvent& e) {
        Bytes bytes;
        // The bytes are copied during the callback, because a buffer may be filled again once it
        // is requeued. An event without a header has none.
        if (e.header) bytes.assign(e.header->data, e.header->data + e.header->bytesRecorded);
        seen.push_back({e.type, e.message, e.header, bytes, e.timestampMs});
    }
    // Preparing has to come before adding. A failed ASSERT here leaves this helper but not the
    // test that called it.
    void Queue(Buffer& buffer) {
        ASSERT_EQ(in.PrepareHeader(&buffer.header), MMSYSERR_NOERROR);
        ASSERT_EQ(in.AddBuffer(&buffer.header), MMSYSERR_NOERROR);
    }
    // Expects time 0, so it fits tests that do not move the clock after Start.
    static Seen Data(plat::DWORD message) { return {InputMessage::Data, message, nullptr, {}, 0}; }

    LoopbackInput in{"Loopback 1"};
    std::vector<Seen> seen;
};

TEST_F(MidiPortInputTest, ShortMessagesAreAssembledFromTheByteStream) {
    // Expected messages are packed with the status in the lowest byte: 0x90, 60, 100 becomes
    // 0x643C90. Real-time bytes inside a message are delivered before it, as it is not complete
    // yet. After 0xF6 the running status is gone, so the data bytes 3 and 4 are dropped.
    struct Case {
        const char* what;
        std::vector<Bytes> injections;
        std::vector<plat::DWORD> expected;
    };
    const Case cases[] = {
        {"whole", {{0x90, 60, 100}}, {0x643C90}},
        {"running status", {{0x91, 60, 100, 62, 0}}, {0x643C91, 0x003E91}},
        {"split", {{0xB0, 7}, {127}}, {0x7F07B0}},
        {"two bytes", {{0xC2, 9, 0xD0, 64}}, {0x09C2, 0x40D0}},
        {"real time inside", {{0x90, 0xF8, 60, 0xFE, 1}}, {0xF8, 0xFE, 0x013C90}},
        {"system common ends running", {{0x90, 1, 2, 0xF6, 3, 4}}, {0x020190, 0xF6}},
        {"stray data and undefined", {{0x40, 0xF4, 0xF9, 0xFD, 0xF1, 0x12}}, {0x12F1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        seen.clear();
        in.Reset();
        in.Start();
        for (const Bytes& b : c.injections) in.Inject(b);
        std::vector<Seen> expected;
        for (plat::DWORD m : c.expected) expected.push_back(Data(m));
        EXPECT_EQ(seen, expected);
    }
}

TEST_F(MidiPortInputTest, TimestampsCountFromStart) {
    harness.Advance(25);
    in.InjectShort(0xF8);
    in.Stop();
    harness.Advance(100);
    in.InjectShort(0xF8);  // stopped: not delivered
    // Starting again sets the time back to zero: the next message is stamped 7, not 25 + 100 + 7.
    in.Start();
    harness.Advance(7);
    in.InjectShort(0xFA);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].time, 25u);
    EXPECT_EQ(seen[1].time, 7u);
}

TEST_F(MidiPortInputTest, SysexFillsQueuedBuffersInOrder) {
    Buffer a(16), b(16);
    Queue(a);
    Queue(b);
    // The unfinished message stays in the first buffer between the two calls. The note after its
    // end goes out on its own, and the next message takes the second buffer.
    in.Inject({0xF0, 0x7F, 0x01});
    in.Inject({0x02, 0xF7, 0x90, 60, 1});  // split across two injections
    in.Inject({0xF0, 0x03, 0xF7});
    const std::vector<Seen> expected = {
        {InputMessage::LongData, 0, &a.header, {0xF0, 0x7F, 0x01, 0x02, 0xF7}, 0},
        Data(0x013C90),
        {InputMessage::LongData, 0, &b.header, {0xF0, 0x03, 0xF7}, 0},
    };
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(a.header.flags & (MHDR_DONE | MHDR_INQUEUE), MHDR_DONE);
    EXPECT_EQ(a.bytes[5], 0xEE);  // nothing beyond the message
}

TEST_F(MidiPortInputTest, FullBufferIsHandedBackAndTheMessageGoesOnInTheNext) {
    Buffer a(4), b(4);
    Queue(a);
    Queue(b);
    // Seven bytes into buffers of four: the first comes back full without an end byte, the second
    // with three bytes and its last one untouched. A receiver has to join parts until it sees
    // 0xF7.
    in.Inject({0xF0, 1, 2, 3, 4, 5, 0xF7});
    const std::vector<Seen> expected = {
        {InputMessage::LongData, 0, &a.header, {0xF0, 1, 2, 3}, 0},
        {InputMessage::LongData, 0, &b.header, {4, 5, 0xF7}, 0},
    };
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(b.bytes[3], 0xEE);
}

TEST_F(MidiPortInputTest, BrokenAndUnbufferedSysexAreReportedAsErrors) {
    Buffer a(16);
    Queue(a);
    in.Inject({0xF0, 1, 2, 0x80, 60, 0});  // broken by a note-off
    in.Inject({0xF0, 7, 8, 0xF7});         // no buffer left: dropped
    in.Inject({0xF0, 3, 0xF0, 4, 0xF7});   // a new start breaks one too
    // With a buffer, a broken message comes back as an error holding the bytes so far. Without
    // one, the header is null and the message field carries the number of lost bytes: 4 for the
    // complete message, 2 for the one cut short and 3 for the one that cut it.
    const std::vector<Seen> expected = {
        {InputMessage::LongError, 0, &a.header, {0xF0, 1, 2}, 0},
        Data(0x003C80),
        {InputMessage::LongError, 4, nullptr, {}, 0},
        {InputMessage::LongError, 2, nullptr, {}, 0},
        {InputMessage::LongError, 3, nullptr, {}, 0},
    };
    EXPECT_EQ(seen, expected);
}

// The engine's input queues its buffer again from the callback at once; a
// burst of messages then never runs out of buffers.
TEST_F(MidiPortInputTest, BurstIsKeptWhenTheCallbackRequeues) {
    Buffer a(8), b(8);
    Queue(a);
    Queue(b);
    std::vector<Bytes> got;
    // Hands both buffers back to the fixture's callback, so they can be queued again for the new
    // one.
    in.Close();
    in.Open([&](const InputEvent& e) {
        // Closing returns buffers with nothing recorded; those are neither counted nor queued
        // again.
        if (e.type != InputMessage::LongData || !e.header || !e.header->bytesRecorded) return;
        // Copied before the buffer is queued again, since the next message of the burst may
        // overwrite it.
        got.emplace_back(e.header->data, e.header->data + e.header->bytesRecorded);
        in.AddBuffer(e.header);
    });
    in.Start();
    Queue(a);
    Queue(b);
    Bytes burst;
    // Twenty messages for two buffers, so the burst survives only if requeued buffers are used
    // within the same Inject call.
    for (std::uint8_t i = 0; i < 20; ++i) burst.insert(burst.end(), {0xF0, i, 0xF7});
    in.Inject(burst);
    ASSERT_EQ(got.size(), 20u);
    EXPECT_EQ(got[19], (Bytes{0xF0, 19, 0xF7}));
    // The callback and the queue refer to locals of this test, so the port is closed before they
    // go away.
    in.Close();
}

TEST_F(MidiPortInputTest, StopAndResetHandBackEveryQueuedBuffer) {
    Buffer a(16), b(16), c(16);
    Queue(a);
    Queue(b);
    Queue(c);
    in.Inject({0xF0, 1, 2});  // a is partly filled
    EXPECT_EQ(in.UnprepareHeader(&b.header), MIDIERR_STILLPLAYING);
    ASSERT_EQ(in.Stop(), MMSYSERR_NOERROR);
    // The partly filled buffer comes back as an error with its three bytes. The untouched ones
    // come back as ordinary data with nothing recorded, which is how a receiver can tell them from
    // a message.
    const std::vector<Seen> expected = {
        {InputMessage::LongError, 0, &a.header, {0xF0, 1, 2}, 0},
        {InputMessage::LongData, 0, &b.header, {}, 0},
        {InputMessage::LongData, 0, &c.header, {}, 0},
    };
    EXPECT_EQ(seen, expected);
    for (Buffer* buf : {&a, &b, &c}) {
        EXPECT_EQ(buf->header.flags & (MHDR_DONE | MHDR_INQUEUE), MHDR_DONE);
        EXPECT_EQ(in.UnprepareHeader(&buf->header), MMSYSERR_NOERROR);
    }
}

TEST_F(MidiPortInputTest, CloseHandsBackBuffersEvenWhenTheCallbackRequeuesAndThenIsSilent) {
    Buffer a(16), b(16);
    in.Close();
    int calls = 0;
    in.Open([&](const InputEvent& e) {
        ++calls;
        if (e.header) in.AddBuffer(e.header);  // refused while closing
    });
    Queue(a);
    Queue(b);
    ASSERT_EQ(in.Close(), MMSYSERR_NOERROR);
    // One call for each buffer. If the requeue were accepted during closing, the same buffers
    // would keep coming back.
    EXPECT_EQ(calls, 2);
    EXPECT_FALSE(a.header.flags & MHDR_INQUEUE);
    EXPECT_FALSE(b.header.flags & MHDR_INQUEUE);
    EXPECT_EQ(in.AddBuffer(&a.header), MMSYSERR_INVALHANDLE);
    in.InjectShort(0xF8);
    EXPECT_EQ(calls, 2);
    EXPECT_FALSE(in.IsOpen());
}

TEST_F(MidiPortInputTest, OpenFailsWithoutDevice) {
    LoopbackInput other("Loopback 2");
    other.FailNextOpen();
    EXPECT_NE(other.Open(nullptr), MMSYSERR_NOERROR);
    EXPECT_FALSE(other.IsOpen());
    EXPECT_EQ(other.Start(), MMSYSERR_INVALHANDLE);
    EXPECT_EQ(in.Open(nullptr), MMSYSERR_ALLOCATED);
}

// One input's callback running does not hold back another's.
TEST_F(MidiPortInputTest, InputsDoNotWaitForEachOther) {
    LoopbackInput other("Loopback 2");
    std::vector<plat::DWORD> otherSeen;
    other.Open([&](const InputEvent& e) { otherSeen.push_back(e.message); });
    other.Start();
    in.Close();
    // Injects into the second input from inside the first one's callback; a lock shared by the two
    // inputs would block here.
    in.Open([&](const InputEvent&) { other.InjectShort(0xFA); });
    in.Start();
    in.InjectShort(0xF8);
    EXPECT_EQ(otherSeen, std::vector<plat::DWORD>{0xFA});
    // The callback writes to otherSeen, which is destroyed before the port, so the port is closed
    // first.
    other.Close();
}

TEST_F(MidiPortInputTest, LoopbackOutputFeedsAnInput) {
    LoopbackOutput out("Loopback 1");
    // From here on, what the output sends arrives at the fixture's input as if injected there,
    // short and long messages alike.
    out.ConnectTo(&in);
    out.Open(nullptr);
    Buffer a(8), sysex(Bytes{0xF0, 0x42, 0xF7});
    Queue(a);
    out.ShortMsg(PackShortMessage(0x90, 60, 100));
    out.PrepareHeader(&sysex.header);
    out.LongMsg(&sysex.header);
    const std::vector<Seen> expected = {
        Data(0x643C90),
        {InputMessage::LongData, 0, &a.header, {0xF0, 0x42, 0xF7}, 0},
    };
    EXPECT_EQ(seen, expected);
}

TEST(MidiPortsTest, ListsTheChosenBackendsInOrder) {
    MidiSettings none;
    MidiPorts empty(none);
    EXPECT_EQ(empty.OutputCount(), 0u);
    EXPECT_EQ(empty.InputCount(), 0u);
    // An index past the end gives null, not an error, so callers have to check the pointer.
    EXPECT_EQ(empty.GetOutput(0), nullptr);

    MidiSettings settings;
    settings.loopbackOutputs = 2;
    settings.loopbackInputs = 1;
    MidiPorts ports(settings);
    ASSERT_EQ(ports.OutputCount(), 2u);
    ASSERT_EQ(ports.InputCount(), 1u);
    // Indexes count from 0 but the names from 1, and outputs and inputs are numbered separately.
    EXPECT_EQ(ports.GetOutput(1)->Info().name, "Loopback 2");
    EXPECT_EQ(ports.GetInput(0)->Info().name, "Loopback 1");
    EXPECT_FALSE(ports.GetOutput(0)->Info().hardware);
    EXPECT_EQ(ports.GetOutput(2), nullptr);
    EXPECT_EQ(ports.GetInput(1), nullptr);
    // Left open: the list closes them.
    EXPECT_EQ(ports.GetOutput(0)->Open(nullptr), MMSYSERR_NOERROR);
    EXPECT_EQ(ports.GetInput(0)->Open(nullptr), MMSYSERR_NOERROR);
}

}  // namespace
