#pragma once
// A raw JACK client with one MIDI input that records each event's absolute
// frame and first bytes, into memory allocated beforehand, for the tests
// that check what a port put on the server and when.
//
// Threading: the process callback (JACK's thread) appends; Events() may be
// read from any thread and sees every event appended before the count.
#include <jack/jack.h>
#include <jack/midiport.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace kivtest::jack {

// One event as it reached the server: its absolute frame, the server's time
// of that frame (in microseconds, mapped in the cycle that carried it, as the
// sending port mapped its time to the frame), its size and up to kBytes of
// its first bytes.
template <std::size_t kBytes>
struct MidiEvent {
    jack_nframes_t frame;
    jack_time_t timeUs;
    std::uint8_t size;
    std::array<std::uint8_t, kBytes> bytes;
    std::vector<std::uint8_t> Data() const {
        return std::vector<std::uint8_t>(bytes.begin(),
                                         bytes.begin() + std::min<std::size_t>(size, kBytes));
    }
};

// Records the events of one period of `client`'s MIDI input buffer, whose
// first frame is `start`, into events[at..]; returns the new count. For
// process callbacks.
template <std::size_t kBytes, std::size_t kEvents>
std::size_t RecordMidi(jack_client_t* client, void* buffer, jack_nframes_t start,
                       std::array<MidiEvent<kBytes>, kEvents>& events, std::size_t at) {
    for (std::uint32_t i = 0; i < jack_midi_get_event_count(buffer) && at < kEvents; ++i) {
        jack_midi_event_t e;
        if (jack_midi_event_get(&e, buffer, i) != 0) continue;
        MidiEvent<kBytes>& out = events[at++];
        out.frame = start + e.time;
        out.timeUs = jack_frames_to_time(client, out.frame);
        out.size = std::uint8_t(std::min<std::size_t>(e.size, 255));
        std::copy(e.buffer, e.buffer + std::min<std::size_t>(e.size, kBytes), out.bytes.begin());
    }
    return at;
}

class MidiCapture {
public:
    using Event = MidiEvent<8>;

    explicit MidiCapture(const std::string& name) {
        jack_status_t status{};
        client_ = jack_client_open(name.c_str(), JackNoStartServer, &status);
        if (!client_) return;
        port_ = jack_port_register(client_, "in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
        jack_set_process_callback(client_, &MidiCapture::Process, this);
        if (!port_ || jack_activate(client_) != 0) {
            jack_client_close(client_);
            client_ = nullptr;
        }
    }
    ~MidiCapture() {
        if (client_) jack_client_close(client_);
    }
    MidiCapture(const MidiCapture&) = delete;
    MidiCapture& operator=(const MidiCapture&) = delete;

    bool IsOpen() const { return client_ != nullptr; }
    jack_client_t* Client() const { return client_; }
    std::string PortName() const { return jack_port_name(port_); }
    std::vector<Event> Events() const {
        return std::vector<Event>(events_.begin(), events_.begin() + long(count_.load()));
    }
    // Process cycles run so far. A connection made now carries data from the
    // cycle after the one running: two more cycles of ours show it is there.
    std::uint64_t Cycles() const { return cycles_.load(); }

private:
    static int Process(jack_nframes_t n, void* self) {
        auto* c = static_cast<MidiCapture*>(self);
        void* buffer = jack_port_get_buffer(c->port_, n);
        c->count_.store(
            RecordMidi(c->client_, buffer, jack_last_frame_time(c->client_), c->events_,
                       c->count_.load()));
        c->cycles_.fetch_add(1);
        return 0;
    }

    static constexpr std::size_t kEvents = 256;
    jack_client_t* client_ = nullptr;
    jack_port_t* port_ = nullptr;
    std::array<Event, kEvents> events_{};
    std::atomic<std::size_t> count_{0};
    std::atomic<std::uint64_t> cycles_{0};
};

}  // namespace kivtest::jack
