#include "platform/midi/JackMidi.h"

#include <jack/jack.h>
#include <jack/midiport.h>
#include <jack/ringbuffer.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <semaphore>
#include <thread>
#include <vector>

namespace plat::midi {

namespace {

jack_client_t* OpenClient(const std::string& name) {
    jack_status_t status{};
    return jack_client_open(name.c_str(), JackOptions(JackNoStartServer | JackUseExactName),
                            &status);
}

}  // namespace

bool JackServerRuns() {
    jack_status_t status{};
    jack_client_t* client = jack_client_open("kiv-midi-probe", JackNoStartServer, &status);
    if (!client) return false;
    jack_client_close(client);
    return true;
}

// ---------------------------------------------------------------- output

struct JackOutput::Impl {
    enum Kind : std::uint8_t { kShort, kLong, kReset };
    // One request from a caller; fixed size, so the ring holds whole ones.
    struct Command {
        jack_time_t timeUs;  // when due on the server's clock; 0: at once
        MidiHeader* header;
        Kind kind;
        std::uint8_t size;
        std::uint8_t bytes[3];
    };
    struct Pending {
        jack_nframes_t frame;
        Command command;
    };
    static constexpr std::size_t kCommands = 1024;
    static constexpr std::size_t kPending = 1024;

    jack_client_t* client = nullptr;
    jack_port_t* port = nullptr;
    jack_ringbuffer_t* commands = nullptr;
    // Long messages written or dropped, for the completion thread. Room for
    // every header the port can hold, so a push never fails.
    jack_ringbuffer_t* done = nullptr;
    std::vector<Pending> pending;  // sorted by frame; only the process callback touches it
    std::size_t pendingCount = 0;
    std::mutex sendMutex;  // callers among themselves, never the process callback
    std::counting_semaphore<> doneSignal{0};
    std::atomic<bool> stopping{false};
    std::atomic<bool> shutDown{false};
    std::thread completion;

    void PushDone(MidiHeader* header) {
        jack_ringbuffer_write(done, reinterpret_cast<const char*>(&header), sizeof header);
    }

    static int Process(jack_nframes_t frames, void* arg) {
        static_cast<Impl*>(arg)->Cycle(frames);
        return 0;
    }

    void Cycle(jack_nframes_t frames) {
        void* buffer = jack_port_get_buffer(port, frames);
        jack_midi_clear_buffer(buffer);
        const jack_nframes_t start = jack_last_frame_time(client);
        bool handedBack = false;
        jack_nframes_t last = 0;

        while (pendingCount < kPending && jack_ringbuffer_read_space(commands) >= sizeof(Command)) {
            Command c;
            jack_ringbuffer_read(commands, reinterpret_cast<char*>(&c), sizeof c);
            if (c.kind == kReset) {
                for (std::size_t i = 0; i < pendingCount; ++i)
                    if (pending[i].command.kind == kLong) PushDone(pending[i].command.header);
                handedBack = handedBack || pendingCount > 0;
                pendingCount = 0;
                for (std::uint8_t ch = 0; ch < 16; ++ch) {
                    const std::uint8_t sustainOff[3] = {std::uint8_t(0xB0 | ch), 64, 0};
                    const std::uint8_t notesOff[3] = {std::uint8_t(0xB0 | ch), 123, 0};
                    jack_midi_event_write(buffer, 0, sustainOff, 3);
                    jack_midi_event_write(buffer, 0, notesOff, 3);
                }
                continue;
            }
            const jack_nframes_t frame = c.timeUs ? jack_time_to_frames(client, c.timeUs) : start;
            // Insert after every event not later than it: order of sending at equal frames.
            std::size_t at = pendingCount;
            while (at > 0 && std::int32_t(pending[at - 1].frame - frame) > 0) --at;
            for (std::size_t i = pendingCount; i > at; --i) pending[i] = pending[i - 1];
            pending[at] = {frame, c};
            ++pendingCount;
        }

        std::size_t sent = 0;
        for (; sent < pendingCount; ++sent) {
            const Pending& p = pending[sent];
            std::int32_t offset = std::int32_t(p.frame - start);
            if (offset >= std::int32_t(frames)) break;
            // Late events go out at once; a buffer takes events in time order.
            jack_nframes_t at = offset < 0 ? 0 : jack_nframes_t(offset);
            if (at < last) at = last;
            const Command& c = p.command;
            const bool isLong = c.kind == kLong;
            const std::uint8_t* data = isLong ? c.header->data : c.bytes;
            const std::size_t size = isLong ? c.header->bufferLength : c.size;
            if (jack_midi_event_write(buffer, at, data, size) != 0) {
                // Full: the rest waits for the next cycle, unless it can never fit.
                if (jack_midi_get_event_count(buffer) > 0) break;
            }
            last = at;
            if (isLong) {
                PushDone(c.header);
                handedBack = true;
            }
        }
        if (sent) {
            for (std::size_t i = sent; i < pendingCount; ++i) pending[i - sent] = pending[i];
            pendingCount -= sent;
        }
        if (handedBack) doneSignal.release();
    }

    static void ShutDown(void* arg) { static_cast<Impl*>(arg)->shutDown = true; }
};

JackOutput::JackOutput(std::string clientName)
    : Output(PortInfo{clientName, true, Backend::Jack}), clientName_(std::move(clientName)) {}

JackOutput::~JackOutput() {
    if (IsOpen()) Close();
}

std::string JackOutput::JackPortName() const {
    return impl_ && impl_->port ? jack_port_name(impl_->port) : std::string();
}

MMRESULT JackOutput::DoOpen() {
    auto impl = std::make_unique<Impl>();
    impl->client = OpenClient(clientName_);
    if (!impl->client) return MMSYSERR_NODRIVER;
    impl->port =
        jack_port_register(impl->client, "out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
    impl->commands = jack_ringbuffer_create(Impl::kCommands * sizeof(Impl::Command));
    impl->done =
        jack_ringbuffer_create((Impl::kCommands + Impl::kPending + 1) * sizeof(MidiHeader*));
    impl->pending.resize(Impl::kPending);
    if (impl->commands) jack_ringbuffer_mlock(impl->commands);
    if (impl->done) jack_ringbuffer_mlock(impl->done);
    jack_set_process_callback(impl->client, &Impl::Process, impl.get());
    jack_on_shutdown(impl->client, &Impl::ShutDown, impl.get());
    if (!impl->port || !impl->commands || !impl->done || jack_activate(impl->client) != 0) {
        jack_client_close(impl->client);
        if (impl->commands) jack_ringbuffer_free(impl->commands);
        if (impl->done) jack_ringbuffer_free(impl->done);
        return MMSYSERR_NODRIVER;
    }
    Impl* p = impl.get();
    impl->completion = std::thread([this, p] {
        for (;;) {
            p->doneSignal.acquire();
            MidiHeader* header = nullptr;
            while (jack_ringbuffer_read_space(p->done) >= sizeof header) {
                jack_ringbuffer_read(p->done, reinterpret_cast<char*>(&header), sizeof header);
                Done(header);
            }
            if (p->stopping) return;
        }
    });
    const jack_nframes_t rate = jack_get_sample_rate(impl->client);
    if (rate) leadUs_ = std::int64_t(jack_get_buffer_size(impl->client)) * 1000000 / rate + 500;
    impl_ = std::move(impl);
    return MMSYSERR_NOERROR;
}

void JackOutput::DoClose() {
    Impl& p = *impl_;
    jack_deactivate(p.client);
    jack_client_close(p.client);
    // The process callback is over: what it held comes back here, after what
    // it handed back already.
    p.stopping = true;
    p.doneSignal.release();
    p.completion.join();
    MidiHeader* header = nullptr;
    while (jack_ringbuffer_read_space(p.done) >= sizeof header) {
        jack_ringbuffer_read(p.done, reinterpret_cast<char*>(&header), sizeof header);
        Done(header);
    }
    for (std::size_t i = 0; i < p.pendingCount; ++i)
        if (p.pending[i].command.kind == Impl::kLong) Done(p.pending[i].command.header);
    Impl::Command c;
    while (jack_ringbuffer_read_space(p.commands) >= sizeof c) {
        jack_ringbuffer_read(p.commands, reinterpret_cast<char*>(&c), sizeof c);
        if (c.kind == Impl::kLong) Done(c.header);
    }
    jack_ringbuffer_free(p.commands);
    jack_ringbuffer_free(p.done);
    impl_.reset();
}

namespace {

MMRESULT Push(jack_ringbuffer_t* ring, const void* command, std::size_t size) {
    if (jack_ringbuffer_write_space(ring) < size) return MIDIERR_NOTREADY;
    jack_ringbuffer_write(ring, static_cast<const char*>(command), size);
    return MMSYSERR_NOERROR;
}

}  // namespace

MMRESULT JackOutput::DoShort(const std::uint8_t* bytes, std::size_t size, std::int64_t delayUs) {
    Impl& p = *impl_;
    if (p.shutDown) return MMSYSERR_NODRIVER;
    Impl::Command c{};
    c.kind = Impl::kShort;
    c.size = std::uint8_t(size);
    std::memcpy(c.bytes, bytes, size);
    std::lock_guard lock(p.sendMutex);
    c.timeUs = delayUs ? jack_get_time() + jack_time_t(delayUs) : 0;
    return Push(p.commands, &c, sizeof c);
}

MMRESULT JackOutput::DoLong(MidiHeader* header, std::int64_t delayUs) {
    Impl& p = *impl_;
    if (p.shutDown) return MMSYSERR_NODRIVER;
    Impl::Command c{};
    c.kind = Impl::kLong;
    c.header = header;
    std::lock_guard lock(p.sendMutex);
    c.timeUs = delayUs ? jack_get_time() + jack_time_t(delayUs) : 0;
    return Push(p.commands, &c, sizeof c);
}

MMRESULT JackOutput::DoReset() {
    Impl& p = *impl_;
    if (p.shutDown) return MMSYSERR_NODRIVER;
    Impl::Command c{};
    c.kind = Impl::kReset;
    // Queued, never waited for: the caller is the user-interface thread (a
    // panic), and the process callback silences every channel and hands back
    // what waits within its next cycle, through the done callback.
    std::lock_guard lock(p.sendMutex);
    return Push(p.commands, &c, sizeof c);
}

// ---------------------------------------------------------------- input

struct JackInput::Impl {
    struct Record {
        jack_time_t timeUs;
        std::uint32_t size;
    };

    jack_client_t* client = nullptr;
    jack_port_t* port = nullptr;
    jack_ringbuffer_t* ring = nullptr;
    std::counting_semaphore<> signal{0};
    std::atomic<bool> stopping{false};
    std::atomic<bool> accepting{false};  // between Start and Stop
    std::atomic<std::uint64_t> overflows{0};
    jack_time_t startUs = 0;            // written before the delivery thread starts
    std::vector<std::uint8_t> scratch;  // one record's bytes
    std::thread delivery;

    static int Process(jack_nframes_t frames, void* arg) {
        auto& p = *static_cast<Impl*>(arg);
        if (!p.accepting.load(std::memory_order_acquire)) return 0;
        void* buffer = jack_port_get_buffer(p.port, frames);
        const jack_nframes_t start = jack_last_frame_time(p.client);
        const std::uint32_t count = jack_midi_get_event_count(buffer);
        bool any = false;
        for (std::uint32_t i = 0; i < count; ++i) {
            jack_midi_event_t event;
            if (jack_midi_event_get(&event, buffer, i) != 0) continue;
            const Record record{jack_frames_to_time(p.client, start + event.time),
                                std::uint32_t(event.size)};
            // Whole records only; what does not fit is lost, and counted.
            if (jack_ringbuffer_write_space(p.ring) < sizeof record + event.size) {
                p.overflows.fetch_add(1, std::memory_order_relaxed);
                any = true;  // the reader may be behind: wake it
                continue;
            }
            jack_ringbuffer_write(p.ring, reinterpret_cast<const char*>(&record), sizeof record);
            jack_ringbuffer_write(p.ring, reinterpret_cast<const char*>(event.buffer), event.size);
            any = true;
        }
        if (any) p.signal.release();
        return 0;
    }
};

JackInput::JackInput(std::string clientName, std::size_t ringBytes)
    : Input(PortInfo{clientName, true, Backend::Jack}),
      clientName_(std::move(clientName)),
      ringBytes_(ringBytes) {}

JackInput::~JackInput() {
    if (IsOpen()) Close();
}

std::string JackInput::JackPortName() const {
    return impl_ && impl_->port ? jack_port_name(impl_->port) : std::string();
}

MMRESULT JackInput::DoOpen() {
    auto impl = std::make_unique<Impl>();
    impl->client = OpenClient(clientName_);
    if (!impl->client) return MMSYSERR_NODRIVER;
    impl->port = jack_port_register(impl->client, "in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
    impl->ring = jack_ringbuffer_create(ringBytes_);
    impl->scratch.resize(ringBytes_);
    if (impl->ring) jack_ringbuffer_mlock(impl->ring);
    jack_set_process_callback(impl->client, &Impl::Process, impl.get());
    if (!impl->port || !impl->ring || jack_activate(impl->client) != 0) {
        jack_client_close(impl->client);
        if (impl->ring) jack_ringbuffer_free(impl->ring);
        return MMSYSERR_NODRIVER;
    }
    impl_ = std::move(impl);
    return MMSYSERR_NOERROR;
}

void JackInput::DoClose() {
    jack_deactivate(impl_->client);
    jack_client_close(impl_->client);
    jack_ringbuffer_free(impl_->ring);
    impl_.reset();
}

void JackInput::DoStart() {
    impl_->startUs = jack_get_time();
    impl_->stopping = false;
    impl_->delivery = std::thread([this] { Run(); });
    impl_->accepting.store(true, std::memory_order_release);
    impl_->signal.release();
}

void JackInput::DoStop() {
    if (!impl_ || !impl_->delivery.joinable()) return;
    impl_->accepting.store(false, std::memory_order_release);
    impl_->stopping = true;
    impl_->signal.release();
    impl_->delivery.join();
    // What came before the stop is not delivered after the next Start.
    jack_ringbuffer_read_advance(impl_->ring, jack_ringbuffer_read_space(impl_->ring));
}

void JackInput::Run() {
    Impl& p = *impl_;
    for (;;) {
        p.signal.acquire();
        if (p.stopping) return;
        Impl::Record record;
        while (jack_ringbuffer_read_space(p.ring) >= sizeof record) {
            jack_ringbuffer_peek(p.ring, reinterpret_cast<char*>(&record), sizeof record);
            if (jack_ringbuffer_read_space(p.ring) < sizeof record + record.size) break;
            jack_ringbuffer_read_advance(p.ring, sizeof record);
            jack_ringbuffer_read(p.ring, reinterpret_cast<char*>(p.scratch.data()), record.size);
            // An event of the cycle in which Start fell may be stamped a little before it.
            const jack_time_t since = record.timeUs > p.startUs ? record.timeUs - p.startUs : 0;
            Receive(p.scratch.data(), record.size, DWORD(since / 1000));
            if (p.stopping) return;
        }
    }
}

}  // namespace plat::midi
