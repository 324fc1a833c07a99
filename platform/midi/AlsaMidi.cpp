/*
 * Lists the MIDI ports of the ALSA sequencer, and sends to or receives from one of them. Each open
 * output or input is a sequencer client of its own, with one port subscribed to the chosen
 * address; its handles live in an Impl from DoOpen to DoClose. Output turns bytes into events that
 * go out at once or wait on the client's queue. Input runs a thread from DoStart to DoStop that
 * hands arriving events to Receive. DoClose frees what that thread uses, so DoStop has to come
 * first.
 */
#include "platform/midi/AlsaMidi.h"

#include <alsa/asoundlib.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "platform/core/Clock.h"
#include "platform/core/Thread.h"

namespace plat::midi {

namespace {

constexpr const char* kSequencerDevice = "/dev/snd/seq";

// Null when the device cannot be used or the open fails; otherwise the caller owns the handle and
// has to close it.
snd_seq_t* OpenSequencer(int mode, const std::string& clientName) {
    if (!AlsaSequencerPresent()) return nullptr;
    snd_seq_t* seq = nullptr;
    if (snd_seq_open(&seq, "default", mode, 0) < 0) return nullptr;
    snd_seq_set_client_name(seq, clientName.c_str());
    return seq;
}

}  // namespace

bool AlsaSequencerPresent() {
    // Both rights are needed: a device this user may not read and write counts as absent.
    return ::access(kSequencerDevice, R_OK | W_OK) == 0;
}

std::vector<AlsaPortEntry> AlsaListPorts(bool outputs) {
    std::vector<AlsaPortEntry> ports;
    snd_seq_t* seq = OpenSequencer(SND_SEQ_OPEN_DUPLEX, "kiv-list");
    if (!seq) return ports;
    const int self = snd_seq_client_id(seq);
    // Capabilities are seen from the other client's side: a port we send to must accept writing,
    // and one we listen to must allow reading. The SUBS bits are needed as well, because DoOpen
    // connects by subscription.
    const unsigned int wanted = outputs ? SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE
                                        : SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ;
    snd_seq_client_info_t* client = nullptr;
    snd_seq_port_info_t* port = nullptr;
    snd_seq_client_info_malloc(&client);
    snd_seq_port_info_malloc(&port);
    // -1 starts before the first client; each query moves `client` on to the next one, until a
    // negative result ends the list. The ports below are walked the same way.
    snd_seq_client_info_set_client(client, -1);
    while (snd_seq_query_next_client(seq, client) >= 0) {
        const int id = snd_seq_client_info_get_client(client);
        if (id == SND_SEQ_CLIENT_SYSTEM || id == self) continue;
        snd_seq_port_info_set_client(port, id);
        snd_seq_port_info_set_port(port, -1);
        while (snd_seq_query_next_port(seq, port) >= 0) {
            if ((snd_seq_port_info_get_capability(port) & wanted) != wanted) continue;
            const unsigned int type = snd_seq_port_info_get_type(port);
            if (!(type & SND_SEQ_PORT_TYPE_MIDI_GENERIC)) continue;
            ports.push_back({{id, snd_seq_port_info_get_port(port)},
                             snd_seq_port_info_get_name(port),
                             (type & (SND_SEQ_PORT_TYPE_HARDWARE | SND_SEQ_PORT_TYPE_PORT)) != 0});
        }
    }
    snd_seq_port_info_free(port);
    snd_seq_client_info_free(client);
    snd_seq_close(seq);
    return ports;
}

// ---------------------------------------------------------------- output

struct AlsaOutput::Impl {
    snd_seq_t* seq = nullptr;
    snd_midi_event_t* encoder = nullptr;
    int port = -1;
    int queue = -1;

    MMRESULT Send(snd_seq_event_t& ev, std::int64_t delayUs) {
        // The event goes to the port's subscribers, which is how it reaches the address connected
        // in DoOpen.
        snd_seq_ev_set_source(&ev, port);
        snd_seq_ev_set_subs(&ev);
        if (delayUs > 0) {
            // Splits microseconds into seconds and nanoseconds: 1500000 gives 1 s and 500000000
            // ns. The 1 passed below makes the time relative to the queue's present time.
            snd_seq_real_time_t time{unsigned(delayUs / 1000000),
                                     unsigned(delayUs % 1000000) * 1000};
            snd_seq_ev_schedule_real(&ev, queue, 1, &time);
        } else {
            // Without a delay the event bypasses the queue.
            snd_seq_ev_set_direct(&ev);
        }
        return snd_seq_event_output_direct(seq, &ev) < 0 ? MMSYSERR_ERROR : MMSYSERR_NOERROR;
    }
};

AlsaOutput::AlsaOutput(const AlsaPortEntry& entry, std::string clientName)
    : Output(PortInfo{entry.name, entry.hardware, Backend::Alsa}),
      address_(entry.address),
      clientName_(std::move(clientName)) {}

AlsaOutput::~AlsaOutput() {
    // Closed here because a base class destructor runs too late: impl_ is gone by then, and
    // virtual calls no longer reach this class.
    if (IsOpen()) Close();
}

MMRESULT AlsaOutput::DoOpen() {
    auto impl = std::make_unique<Impl>();
    impl->seq = OpenSequencer(SND_SEQ_OPEN_OUTPUT, clientName_);
    if (!impl->seq) return MMSYSERR_NODRIVER;
    impl->port = snd_seq_create_simple_port(
        impl->seq, "out", SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ,
        SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION);
    impl->queue = snd_seq_alloc_queue(impl->seq);
    // The encoder is made last, so a failure leaves only the sequencer to close, which also gives
    // back the port and queue. impl_ is set only on success.
    if (impl->port < 0 || impl->queue < 0 ||
        snd_seq_connect_to(impl->seq, impl->port, address_.client, address_.port) < 0 ||
        snd_midi_event_new(256, &impl->encoder) < 0) {
        snd_seq_close(impl->seq);
        return MMSYSERR_NODRIVER;
    }
    // Delayed events come due only while the queue runs. The start request itself is buffered, so
    // it has to be drained to take effect.
    snd_seq_start_queue(impl->seq, impl->queue, nullptr);
    snd_seq_drain_output(impl->seq);
    impl_ = std::move(impl);
    return MMSYSERR_NOERROR;
}

void AlsaOutput::DoClose() {
    // Long messages were copied when sent: nothing is held.
    snd_midi_event_free(impl_->encoder);
    snd_seq_close(impl_->seq);
    impl_.reset();
}

MMRESULT AlsaOutput::DoShort(const std::uint8_t* bytes, std::size_t size, std::int64_t delayUs) {
    snd_seq_event_t ev;
    snd_seq_ev_clear(&ev);
    // Drops any half message or running status left by an earlier call, so each call is encoded by
    // itself.
    snd_midi_event_reset_encode(impl_->encoder);
    snd_midi_event_encode(impl_->encoder, bytes, long(size), &ev);
    // The type is still NONE when the bytes do not make up a whole message.
    if (ev.type == SND_SEQ_EVENT_NONE) return MMSYSERR_INVALPARAM;
    return impl_->Send(ev, delayUs);
}

MMRESULT AlsaOutput::DoLong(MidiHeader* header, std::int64_t delayUs) {
    snd_seq_event_t ev;
    snd_seq_ev_clear(&ev);
    snd_seq_ev_set_sysex(&ev, header->bufferLength, header->data);
    const MMRESULT result = impl_->Send(ev, delayUs);
    // The event only points at the header's data, but sending copies it, so the header can go back
    // at once even if the message is delayed. On failure Done is not called and the caller gets
    // the error.
    if (result == MMSYSERR_NOERROR) Done(header);
    return result;
}

MMRESULT AlsaOutput::DoReset() {
    // What waits on our queue is dropped, then every channel silenced.
    snd_seq_drop_output(impl_->seq);
    snd_seq_remove_events_t* remove = nullptr;
    // Waiting events go first, or a delayed note could sound after the silencing below. If this
    // allocation fails, the silencing still runs.
    if (snd_seq_remove_events_malloc(&remove) == 0) {
        snd_seq_remove_events_set_condition(remove, SND_SEQ_REMOVE_OUTPUT);
        snd_seq_remove_events_set_queue(remove, impl_->queue);
        snd_seq_remove_events(impl_->seq, remove);
        snd_seq_remove_events_free(remove);
    }
    MMRESULT result = MMSYSERR_NOERROR;
    for (int i = 0; i < kResetMessages; ++i) {
        const DWORD message = ResetMessage(i);
        snd_seq_event_t ev;
        snd_seq_ev_clear(&ev);
        // The low four bits are the channel and the second byte the controller: 0x7BB2 would give
        // channel 2, controller 123, value 0.
        snd_seq_ev_set_controller(&ev, message & 0x0F, (message >> 8) & 0x7F, 0);
        // Goes on after a failure so that the other channels are still silenced; the error is
        // reported at the end.
        if (impl_->Send(ev, 0) != MMSYSERR_NOERROR) result = MMSYSERR_ERROR;
    }
    return result;
}

// ---------------------------------------------------------------- input

struct AlsaInput::Impl {
    snd_seq_t* seq = nullptr;
    snd_midi_event_t* decoder = nullptr;
    int port = -1;
    int wake = -1;  // eventfd that ends the delivery thread's wait
    // Atomic, since DoStop sets it while the delivery thread reads it.
    std::atomic<bool> stopping{false};
    std::uint64_t startMs = 0;
    std::thread delivery;
};

AlsaInput::AlsaInput(const AlsaPortEntry& entry, std::string clientName)
    : Input(PortInfo{entry.name, entry.hardware, Backend::Alsa}),
      address_(entry.address),
      clientName_(std::move(clientName)) {}

AlsaInput::~AlsaInput() {
    if (IsOpen()) Close();
}

MMRESULT AlsaInput::DoOpen() {
    auto impl = std::make_unique<Impl>();
    impl->seq = OpenSequencer(SND_SEQ_OPEN_INPUT, clientName_);
    if (!impl->seq) return MMSYSERR_NODRIVER;
    impl->port = snd_seq_create_simple_port(
        impl->seq, "in", SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE,
        SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION);
    impl->wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (impl->port < 0 || impl->wake < 0 ||
        snd_seq_connect_from(impl->seq, impl->port, address_.client, address_.port) < 0 ||
        snd_midi_event_new(256, &impl->decoder) < 0) {
        // Tested because the eventfd itself may be what failed.
        if (impl->wake >= 0) ::close(impl->wake);
        snd_seq_close(impl->seq);
        return MMSYSERR_NODRIVER;
    }
    // Makes the decoder write the status byte each time, so no message handed to Receive relies on
    // the one before.
    snd_midi_event_no_status(impl->decoder, 1);
    // Lets the reading loop in Run end when no event is left and go back to poll, which also
    // watches `wake`.
    snd_seq_nonblock(impl->seq, 1);
    impl_ = std::move(impl);
    return MMSYSERR_NOERROR;
}

void AlsaInput::DoClose() {
    snd_midi_event_free(impl_->decoder);
    snd_seq_close(impl_->seq);
    ::close(impl_->wake);
    impl_.reset();
}

void AlsaInput::DoStart() {
    // Set before the thread starts, as it reads both; `stopping` may still be true from an earlier
    // DoStop.
    impl_->startMs = GetClock().Now64();
    impl_->stopping = false;
    impl_->delivery = std::thread([this] { Run(); });
}

void AlsaInput::DoStop() {
    if (!impl_ || !impl_->delivery.joinable()) return;
    // The flag alone would not end a poll without a timeout; the write makes `wake` readable, so
    // the poll returns.
    impl_->stopping = true;
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(impl_->wake, &one, sizeof one);
    impl_->delivery.join();
    // Empties the eventfd again; otherwise the poll of the next run would keep returning at once.
    std::uint64_t drained = 0;
    [[maybe_unused]] const ssize_t read = ::read(impl_->wake, &drained, sizeof drained);
}

void AlsaInput::Run() {
    SetThreadName("kiv-alsa-in");
    Impl& p = *impl_;
    const int count = snd_seq_poll_descriptors_count(p.seq, POLLIN);
    // Slot 0 is for `wake`, the rest for the sequencer's descriptors.
    std::vector<pollfd> fds(std::size_t(count > 0 ? count : 0) + 1);
    fds[0] = {p.wake, POLLIN, 0};
    snd_seq_poll_descriptors(p.seq, fds.data() + 1, unsigned(fds.size() - 1), POLLIN);
    std::uint8_t bytes[256];
    while (!p.stopping) {
        // An interrupted poll just leads back to the test of `stopping`.
        if (::poll(fds.data(), fds.size(), -1) < 0) continue;
        snd_seq_event_t* ev = nullptr;
        // One wake-up can stand for several events, so all that wait are read. An event lies in
        // the library's buffer only until the next read, so it is delivered before that.
        while (!p.stopping && snd_seq_event_input(p.seq, &ev) >= 0 && ev) {
            const DWORD time = DWORD(GetClock().Now64() - p.startMs);
            // Passed on straight from the event, since a long message need not fit into `bytes`.
            if (ev->type == SND_SEQ_EVENT_SYSEX) {
                Receive(static_cast<const std::uint8_t*>(ev->data.ext.ptr), ev->data.ext.len, time);
                continue;
            }
            const long size = snd_midi_event_decode(p.decoder, bytes, sizeof bytes, ev);
            // Events with no MIDI form give no bytes and are dropped.
            if (size > 0) Receive(bytes, std::size_t(size), time);
        }
    }
}

}  // namespace plat::midi
