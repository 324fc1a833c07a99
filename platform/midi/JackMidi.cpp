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

#include "platform/core/Log.h"
#include "platform/core/Thread.h"

namespace plat::midi {

std::shared_ptr<jack::Client> JackServerClient() {
    return jack::Client::Acquire();
}

// ---------------------------------------------------------------- output

struct JackOutput::Impl : jack::Processor {
    enum Kind : std::uint8_t { kShort, kLong, kReset };
    // One request from a caller; fixed size, so the ring holds whole ones.
    struct Command {
        jack_time_t timeUs;  // when due on the server's clock; 0: at once
        MidiHeader* header;
        Kind kind;
        std::uint8_t size;
        std::uint8_t bytes[3];
    };
    // Held until the cycle that holds its time: the time maps to a frame only
    // there, with that cycle's view of the server's clock.
    struct Pending {
        jack_time_t timeUs;
        Command command;
    };
    static constexpr std::size_t kCommands = 1024;
    static constexpr std::size_t kPending = 1024;

    std::shared_ptr<jack::Client> client;
    jack::Port* port = nullptr;
    PlacementLead* lead = nullptr;  // the port's, measured here
    jack_ringbuffer_t* commands = nullptr;
    // Long messages written or dropped, for the completion thread. Room for
    // every header the port can hold, so a push never fails.
    jack_ringbuffer_t* done = nullptr;
    std::vector<Pending> pending;  // sorted by time; only the process callback touches it
    std::size_t pendingCount = 0;
    std::mutex sendMutex;  // callers among themselves, never the process callback
    std::counting_semaphore<> doneSignal{0};
    std::atomic<bool> stopping{false};
    std::thread completion;

    void PushDone(MidiHeader* header) {
        jack_ringbuffer_write(done, reinterpret_cast<const char*>(&header), sizeof header);
    }

    bool Lost() const { return !client->IsRunning(); }

    void Process(jack_client_t* raw, jack_nframes_t frames) noexcept override {
        jack_port_t* handle = port->Handle();
        if (!raw || !handle) return;
        void* buffer = jack_port_get_buffer(handle, frames);
        jack_midi_clear_buffer(buffer);
        const jack_nframes_t start = jack_last_frame_time(raw);
        // Taken before the commands are read: what is handed over after it
        // waits for the next cycle.
        const jack_time_t readUs = jack_get_time();
        if (const jack_nframes_t rate = jack_get_sample_rate(raw))
            lead->Cycle(jack_frames_to_time(raw, start), readUs,
                        std::int64_t(frames) * 1000000 / rate);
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
            // Insert after every event not later than it: order of sending at
            // equal times. At once (0) goes before anything timed.
            std::size_t at = pendingCount;
            while (at > 0 && pending[at - 1].timeUs > c.timeUs) --at;
            for (std::size_t i = pendingCount; i > at; --i) pending[i] = pending[i - 1];
            pending[at] = {c.timeUs, c};
            ++pendingCount;
        }

        std::size_t sent = 0;
        for (; sent < pendingCount; ++sent) {
            const Pending& p = pending[sent];
            const std::int32_t offset =
                p.timeUs ? std::int32_t(jack_time_to_frames(raw, p.timeUs) - start) : 0;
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
};

JackOutput::JackOutput(std::string portName)
    : Output(PortInfo{portName, true, Backend::Jack}), portName_(std::move(portName)) {}

JackOutput::~JackOutput() {
    if (IsOpen()) Close();
}

std::string JackOutput::JackPortName() const {
    std::lock_guard lock(implMutex_);
    return impl_ && impl_->port ? impl_->port->FullName() : std::string();
}

bool JackOutput::IsLost() const {
    std::lock_guard lock(implMutex_);
    return impl_ && impl_->Lost();
}

MMRESULT JackOutput::DoOpen() {
    auto impl = std::make_unique<Impl>();
    impl->client = jack::Client::Acquire();
    if (!impl->client) return MMSYSERR_NODRIVER;
    impl->port = impl->client->RegisterPort(portName_, JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput);
    impl->commands = jack_ringbuffer_create(Impl::kCommands * sizeof(Impl::Command));
    impl->done =
        jack_ringbuffer_create((Impl::kCommands + Impl::kPending + 1) * sizeof(MidiHeader*));
    impl->pending.resize(Impl::kPending);
    if (impl->commands) jack_ringbuffer_mlock(impl->commands);
    if (impl->done) jack_ringbuffer_mlock(impl->done);
    if (!impl->port || !impl->commands || !impl->done) {
        impl->client->UnregisterPort(impl->port);
        if (impl->commands) jack_ringbuffer_free(impl->commands);
        if (impl->done) jack_ringbuffer_free(impl->done);
        return MMSYSERR_NODRIVER;
    }
    const jack_nframes_t rate = impl->client->SampleRate();
    lead_.Reset(rate ? std::int64_t(impl->client->BufferSize()) * 1000000 / rate : 0);
    impl->lead = &lead_;
    impl->client->AddProcessor(impl.get());
    Impl* p = impl.get();
    impl->completion = std::thread([this, p] {
        SetThreadName("kiv-midi-done");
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
    std::lock_guard lock(implMutex_);
    impl_ = std::move(impl);
    return MMSYSERR_NOERROR;
}

void JackOutput::DoClose() {
    Impl& p = *impl_;
    p.client->RemoveProcessor(&p);
    p.client->UnregisterPort(p.port);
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
    std::unique_ptr<Impl> gone;
    std::lock_guard lock(implMutex_);
    gone = std::move(impl_);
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
    if (p.Lost()) return MMSYSERR_NODRIVER;
    Impl::Command c{};
    c.kind = Impl::kShort;
    c.size = std::uint8_t(size);
    std::memcpy(c.bytes, bytes, size);
    // The time before the wait for another sender, which must not shift it.
    c.timeUs = delayUs ? jack_get_time() + jack_time_t(delayUs) : 0;
    std::lock_guard lock(p.sendMutex);
    return Push(p.commands, &c, sizeof c);
}

MMRESULT JackOutput::DoLong(MidiHeader* header, std::int64_t delayUs) {
    Impl& p = *impl_;
    if (p.Lost()) return MMSYSERR_NODRIVER;
    Impl::Command c{};
    c.kind = Impl::kLong;
    c.header = header;
    c.timeUs = delayUs ? jack_get_time() + jack_time_t(delayUs) : 0;
    std::lock_guard lock(p.sendMutex);
    return Push(p.commands, &c, sizeof c);
}

MMRESULT JackOutput::DoReset() {
    Impl& p = *impl_;
    if (p.Lost()) return MMSYSERR_NODRIVER;
    Impl::Command c{};
    c.kind = Impl::kReset;
    // Queued, never waited for: the caller is the user-interface thread (a
    // panic), and the process callback silences every channel and hands back
    // what waits within its next cycle, through the done callback.
    std::lock_guard lock(p.sendMutex);
    return Push(p.commands, &c, sizeof c);
}

// ---------------------------------------------------------------- input

struct JackInput::Impl : jack::Processor {
    struct Record {
        jack_time_t timeUs;
        std::uint32_t size;
    };

    std::shared_ptr<jack::Client> client;
    jack::Port* port = nullptr;
    int listener = 0;
    jack_ringbuffer_t* ring = nullptr;
    std::counting_semaphore<> signal{0};
    std::atomic<bool> stopping{false};
    std::atomic<bool> accepting{false};  // between Start and Stop
    std::atomic<std::uint64_t> overflows{0};
    std::uint64_t overflowsLogged = 0;  // the delivery thread's
    std::chrono::steady_clock::time_point loggedAt;
    jack_time_t startUs = 0;            // written before the delivery thread starts
    std::vector<std::uint8_t> scratch;  // one record's bytes
    std::thread delivery;

    void Process(jack_client_t* raw, jack_nframes_t frames) noexcept override {
        if (!accepting.load(std::memory_order_acquire)) return;
        jack_port_t* handle = port->Handle();
        if (!raw || !handle) return;
        void* buffer = jack_port_get_buffer(handle, frames);
        const jack_nframes_t start = jack_last_frame_time(raw);
        const std::uint32_t count = jack_midi_get_event_count(buffer);
        bool any = false;
        for (std::uint32_t i = 0; i < count; ++i) {
            jack_midi_event_t event;
            if (jack_midi_event_get(&event, buffer, i) != 0) continue;
            const Record record{jack_frames_to_time(raw, start + event.time),
                                std::uint32_t(event.size)};
            // Whole records only; what does not fit is lost, and counted.
            if (jack_ringbuffer_write_space(ring) < sizeof record + event.size) {
                overflows.fetch_add(1, std::memory_order_relaxed);
                any = true;  // the reader may be behind: wake it
                continue;
            }
            jack_ringbuffer_write(ring, reinterpret_cast<const char*>(&record), sizeof record);
            jack_ringbuffer_write(ring, reinterpret_cast<const char*>(event.buffer), event.size);
            any = true;
        }
        if (any) signal.release();
    }

    // On the delivery thread: what the process callback had to drop goes to
    // the trace, at most once a second.
    void ReportOverflows(const std::string& name) {
        const std::uint64_t lost = overflows.load(std::memory_order_relaxed);
        if (lost == overflowsLogged) return;
        const auto now = std::chrono::steady_clock::now();
        if (overflowsLogged != 0 && now - loggedAt < std::chrono::seconds(1)) return;
        log::Warn("MIDI input \"" + name + "\": " + std::to_string(lost - overflowsLogged) +
                  " message(s) dropped, its ring was full");
        overflowsLogged = lost;
        loggedAt = now;
    }
};

JackInput::JackInput(std::string clientName, std::size_t ringBytes)
    : Input(PortInfo{clientName, true, Backend::Jack}),
      portName_(std::move(clientName)),
      ringBytes_(ringBytes) {}

JackInput::~JackInput() {
    if (IsOpen()) Close();
}

std::string JackInput::JackPortName() const {
    std::lock_guard lock(implMutex_);
    return impl_ && impl_->port ? impl_->port->FullName() : std::string();
}

std::uint64_t JackInput::Dropped() const {
    std::lock_guard lock(implMutex_);
    return impl_ ? impl_->overflows.load() : 0;
}

bool JackInput::IsLost() const {
    std::lock_guard lock(implMutex_);
    return impl_ && !impl_->client->IsRunning();
}

MMRESULT JackInput::DoOpen() {
    auto impl = std::make_unique<Impl>();
    impl->client = jack::Client::Acquire();
    if (!impl->client) return MMSYSERR_NODRIVER;
    impl->port = impl->client->RegisterPort(portName_, JACK_DEFAULT_MIDI_TYPE, JackPortIsInput);
    impl->ring = jack_ringbuffer_create(ringBytes_);
    impl->scratch.resize(ringBytes_);
    if (impl->ring) jack_ringbuffer_mlock(impl->ring);
    if (!impl->port || !impl->ring) {
        impl->client->UnregisterPort(impl->port);
        if (impl->ring) jack_ringbuffer_free(impl->ring);
        return MMSYSERR_NODRIVER;
    }
    // The server going away and coming back is this input's too.
    impl->listener = impl->client->AddListener([name = Info().name](jack::Client::Event event) {
        if (event == jack::Client::Event::Lost)
            log::Warn("MIDI input \"" + name + "\" was lost: its server went away");
        else
            log::Info("MIDI input \"" + name + "\" is back; connect it again where it was");
    });
    impl->client->AddProcessor(impl.get());
    std::lock_guard lock(implMutex_);
    impl_ = std::move(impl);
    return MMSYSERR_NOERROR;
}

void JackInput::DoClose() {
    Impl& p = *impl_;
    p.client->RemoveProcessor(&p);
    p.client->RemoveListener(p.listener);
    p.client->UnregisterPort(p.port);
    jack_ringbuffer_free(p.ring);
    std::unique_ptr<Impl> gone;
    std::lock_guard lock(implMutex_);
    gone = std::move(impl_);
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
    SetThreadName("kiv-midi-in");
    Impl& p = *impl_;
    const std::string name = Info().name;
    for (;;) {
        p.signal.acquire();
        if (p.stopping) return;
        p.ReportOverflows(name);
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
