// The JACK MIDI ports on the private JACK dummy server: a message scheduled
// ahead lands on its frame, system-exclusive data reaches an input's queued
// buffer, reset silences and hands back. Skipped where no such server answers.
#include <gtest/gtest.h>
#include <jack/jack.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/midi/JackMidi.h"
#include "platform/midi/MidiPorts.h"
#include "tests/jack/JackMidiCapture.h"
#include "tests/platform/AudioFixtures.h"

namespace {

using namespace plat::midi;
using Bytes = std::vector<std::uint8_t>;

using kivtest::jack::MidiCapture;

bool WaitFor(const std::function<bool()>& done) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

class MidiJackTest : public ::testing::Test {
protected:
    kivtest::audio::JackTurn turn_;

    void SetUp() override {
        if (!std::getenv("JACK_DEFAULT_SERVER")) GTEST_SKIP() << "no private JACK server";
        const std::string tag = std::to_string(::getpid());
        capture_ = std::make_unique<MidiCapture>("kivmidicapture-" + tag);
        if (!capture_->IsOpen()) GTEST_SKIP() << "no JACK server answers";
        MidiSettings settings;
        settings.jack = true;
        settings.jackClientName = "kivmidi-" + tag;
        ports_ = std::make_unique<MidiPorts>(settings);
        ASSERT_EQ(ports_->OutputCount(), 1u);
        ASSERT_EQ(ports_->InputCount(), 1u);
        out_ = static_cast<JackOutput*>(ports_->GetOutput(0));
        in_ = static_cast<JackInput*>(ports_->GetInput(0));
        ASSERT_EQ(out_->Open([this](MidiHeader* h) {
            std::lock_guard lock(mutex_);
            done_.push_back(h);
        }),
                  MMSYSERR_NOERROR);
        ASSERT_EQ(in_->Open([this](const InputEvent& e) {
            std::lock_guard lock(mutex_);
            received_.push_back(e);
            if (e.header && e.header->bytesRecorded)
                sysex_.emplace_back(e.header->data, e.header->data + e.header->bytesRecorded);
            // As the engine does: the buffer goes back to the driver at once.
            if (requeue_ && e.header) in_->AddBuffer(e.header);
        }),
                  MMSYSERR_NOERROR);
        EXPECT_TRUE(out_->Info().hardware);
        ASSERT_EQ(jack_connect(capture_->Client(), out_->JackPortName().c_str(),
                               capture_->PortName().c_str()),
                  0);
        ASSERT_EQ(jack_connect(capture_->Client(), out_->JackPortName().c_str(),
                               in_->JackPortName().c_str()),
                  0);
        // What is sent in the cycle that runs while the connections are made
        // goes nowhere: the tests send once they carry.
        const std::uint64_t connectedAt = capture_->Cycles();
        ASSERT_TRUE(WaitFor([&] { return capture_->Cycles() >= connectedAt + 2; }));
    }

    // The ports hand back what they hold while the records are still here.
    void TearDown() override { ports_.reset(); }

    std::size_t DoneCount() {
        std::lock_guard lock(mutex_);
        return done_.size();
    }

    std::unique_ptr<MidiCapture> capture_;
    std::unique_ptr<MidiPorts> ports_;
    JackOutput* out_ = nullptr;
    JackInput* in_ = nullptr;
    std::mutex mutex_;
    std::vector<MidiHeader*> done_;
    std::vector<InputEvent> received_;
    std::vector<Bytes> sysex_;
    bool requeue_ = false;
    std::array<std::uint8_t, 64> inData_{};
    MidiHeader inBuffer_{inData_.data(), plat::DWORD(inData_.size()), 0, 0, 0};
};

TEST_F(MidiJackTest, ScheduledNoteLandsOnItsFrameAndSysexReachesAQueuedBuffer) {
    // Members, not locals: a failed assertion leaves them queued until TearDown.
    MidiHeader& inBuffer = inBuffer_;
    auto& inData = inData_;
    ASSERT_EQ(in_->PrepareHeader(&inBuffer), MMSYSERR_NOERROR);
    ASSERT_EQ(in_->AddBuffer(&inBuffer), MMSYSERR_NOERROR);
    ASSERT_EQ(in_->Start(), MMSYSERR_NOERROR);

    Bytes outData = {0xF0, 0x7F, 0x01, 0x02, 0x03, 0xF7};
    MidiHeader outBuffer{outData.data(), plat::DWORD(outData.size()), 0, 0, 0};
    ASSERT_EQ(out_->PrepareHeader(&outBuffer), MMSYSERR_NOERROR);

    const jack_time_t before = jack_get_time();
    ASSERT_EQ(out_->ShortMsgAt(PackShortMessage(0x90, 60, 100), 20000), MMSYSERR_NOERROR);
    const jack_time_t after = jack_get_time();
    ASSERT_EQ(out_->LongMsg(&outBuffer), MMSYSERR_NOERROR);

    ASSERT_TRUE(WaitFor([&] { return capture_->Events().size() >= 2; }));
    ASSERT_TRUE(WaitFor([&] {
        std::lock_guard lock(mutex_);
        return received_.size() >= 2 && done_.size() == 1;
    }));

    const std::int64_t frameMs = 48;  // one millisecond at the server's 48 kHz
    const jack_nframes_t earliest = jack_time_to_frames(capture_->Client(), before + 20000);
    const jack_nframes_t latest = jack_time_to_frames(capture_->Client(), after + 20000);
    bool sawNote = false;
    for (const auto& e : capture_->Events()) {
        if (e.bytes[0] != 0x90) continue;
        sawNote = true;
        EXPECT_EQ(e.size, 3);
        EXPECT_GE(std::int32_t(e.frame - earliest), -frameMs);
        EXPECT_LE(std::int32_t(e.frame - latest), frameMs);
    }
    EXPECT_TRUE(sawNote);

    std::lock_guard lock(mutex_);
    EXPECT_EQ(done_.at(0), &outBuffer);
    EXPECT_EQ(outBuffer.flags & (MHDR_DONE | MHDR_INQUEUE), MHDR_DONE);
    bool sawNoteIn = false, sawSysexIn = false;
    for (const auto& e : received_) {
        if (e.type == InputMessage::Data && e.message == 0x643C90) sawNoteIn = true;
        if (e.type == InputMessage::LongData && e.header == &inBuffer) sawSysexIn = true;
    }
    EXPECT_TRUE(sawNoteIn);
    EXPECT_TRUE(sawSysexIn);
    EXPECT_EQ(sysex_, std::vector<Bytes>{outData});
    EXPECT_EQ(inData[outData.size()], 0);  // nothing written beyond the message
}

TEST_F(MidiJackTest, ResetSilencesEveryChannelAndHandsBackWhatWaits) {
    Bytes outData = {0xF0, 0x01, 0xF7};
    MidiHeader later{outData.data(), plat::DWORD(outData.size()), 0, 0, 0};
    out_->PrepareHeader(&later);
    ASSERT_EQ(out_->LongMsgAt(&later, 10'000'000), MMSYSERR_NOERROR);  // ten seconds ahead
    ASSERT_EQ(out_->Reset(), MMSYSERR_NOERROR);
    ASSERT_TRUE(WaitFor([&] { return DoneCount() == 1; }));
    EXPECT_FALSE(later.flags & MHDR_INQUEUE);
    ASSERT_TRUE(WaitFor([&] { return capture_->Events().size() >= 32; }))
        << capture_->Events().size() << " events heard";
    int notesOff = 0;
    for (const auto& e : capture_->Events()) {
        EXPECT_NE(e.bytes[0], 0xF0);  // the waiting message never went out
        if ((e.bytes[0] & 0xF0) == 0xB0 && e.bytes[1] == 123) ++notesOff;
    }
    EXPECT_EQ(notesOff, 16);
}

TEST_F(MidiJackTest, CloseHandsBackWhatWaitsAndOpenFailsOnceTheNameIsTaken) {
    Bytes outData = {0xF0, 0x02, 0xF7};
    MidiHeader later{outData.data(), plat::DWORD(outData.size()), 0, 0, 0};
    out_->PrepareHeader(&later);
    ASSERT_EQ(out_->LongMsgAt(&later, 10'000'000), MMSYSERR_NOERROR);
    ASSERT_EQ(out_->Close(), MMSYSERR_NOERROR);
    EXPECT_EQ(DoneCount(), 1u);
    EXPECT_FALSE(later.flags & MHDR_INQUEUE);
    EXPECT_EQ(out_->JackPortName(), "");

    // A second port under a name in use cannot reach the server as itself.
    JackInput twin(in_->Info().name);
    EXPECT_NE(twin.Open(nullptr), MMSYSERR_NOERROR);
    EXPECT_FALSE(twin.IsOpen());
}

// More data than the input's ring holds, in messages that straddle its end,
// with two buffers recycled by the callback: every message arrives whole and
// in order.
TEST_F(MidiJackTest, SysexBurstArrivesWholeThroughRecycledBuffers) {
    constexpr std::size_t kMessages = 200, kSize = 700;
    std::array<std::array<std::uint8_t, 1024>, 2> inData{};
    std::array<MidiHeader, 2> inBuffers{};
    requeue_ = true;
    for (std::size_t i = 0; i < inBuffers.size(); ++i) {
        inBuffers[i] = {inData[i].data(), plat::DWORD(inData[i].size()), 0, 0, 0};
        in_->PrepareHeader(&inBuffers[i]);
        ASSERT_EQ(in_->AddBuffer(&inBuffers[i]), MMSYSERR_NOERROR);
    }
    ASSERT_EQ(in_->Start(), MMSYSERR_NOERROR);

    std::vector<Bytes> messages(kMessages);
    std::vector<MidiHeader> headers(kMessages);
    for (std::size_t m = 0; m < kMessages; ++m) {
        messages[m].push_back(0xF0);
        for (std::size_t i = 1; i + 1 < kSize; ++i)
            messages[m].push_back(std::uint8_t((m + i) & 0x7F));
        messages[m].push_back(0xF7);
        headers[m] = {messages[m].data(), plat::DWORD(kSize), 0, 0, 0};
        out_->PrepareHeader(&headers[m]);
        ASSERT_EQ(out_->LongMsg(&headers[m]), MMSYSERR_NOERROR);
    }
    EXPECT_TRUE(WaitFor([&] {
        std::lock_guard lock(mutex_);
        return sysex_.size() >= kMessages && done_.size() == kMessages;
    }));
    in_->Close();  // the buffers are the test's
    std::lock_guard lock(mutex_);
    requeue_ = false;
    EXPECT_EQ(sysex_, messages);
    for (const auto& e : received_) EXPECT_EQ(e.type, InputMessage::LongData);
}

// Through an input whose ring is a few messages long, paced so that nothing
// overflows: records straddle the ring's end again and again and still come
// out whole.
TEST_F(MidiJackTest, RecordsWrapAroundASmallRing) {
    constexpr std::size_t kMessages = 48, kSize = 700;
    std::mutex mutex;
    std::vector<Bytes> got;
    std::array<std::array<std::uint8_t, 1024>, 2> inData{};
    std::array<MidiHeader, 2> inBuffers{};
    JackInput small(in_->Info().name + "-small", 8192);  // after what its callback uses
    ASSERT_EQ(small.Open([&](const InputEvent& e) {
        if (!e.header) return;
        std::lock_guard lock(mutex);
        if (e.header->bytesRecorded)
            got.emplace_back(e.header->data, e.header->data + e.header->bytesRecorded);
        small.AddBuffer(e.header);
    }),
              MMSYSERR_NOERROR);
    ASSERT_EQ(jack_connect(capture_->Client(), out_->JackPortName().c_str(),
                           small.JackPortName().c_str()),
              0);
    for (std::size_t i = 0; i < inBuffers.size(); ++i) {
        inBuffers[i] = {inData[i].data(), plat::DWORD(inData[i].size()), 0, 0, 0};
        small.PrepareHeader(&inBuffers[i]);
        ASSERT_EQ(small.AddBuffer(&inBuffers[i]), MMSYSERR_NOERROR);
    }
    ASSERT_EQ(small.Start(), MMSYSERR_NOERROR);

    std::vector<Bytes> messages(kMessages);
    std::vector<MidiHeader> headers(kMessages);
    for (std::size_t m = 0; m < kMessages; ++m) {
        messages[m].assign(kSize, std::uint8_t(m & 0x7F));
        messages[m].front() = 0xF0;
        messages[m].back() = 0xF7;
        headers[m] = {messages[m].data(), plat::DWORD(kSize), 0, 0, 0};
        out_->PrepareHeader(&headers[m]);
    }
    // Four messages (under 3 KB) every 20 ms: well inside the ring per cycle.
    for (std::size_t m = 0; m < kMessages; ++m) {
        ASSERT_EQ(out_->LongMsg(&headers[m]), MMSYSERR_NOERROR);
        if (m % 4 == 3) {
            const std::size_t expected = m + 1;
            ASSERT_TRUE(WaitFor([&] {
                std::lock_guard lock(mutex);
                return got.size() >= expected;
            }));
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    ASSERT_TRUE(WaitFor([&] { return DoneCount() == kMessages; }));
    small.Close();
    std::lock_guard lock(mutex);
    EXPECT_EQ(got, messages);
}

}  // namespace
