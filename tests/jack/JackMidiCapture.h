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

class MidiCapture {
public:
    struct Event {
        jack_nframes_t frame;
        std::uint8_t size;
        std::array<std::uint8_t, 8> bytes;
    };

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

private:
    static int Process(jack_nframes_t n, void* self) {
        auto* c = static_cast<MidiCapture*>(self);
        void* buffer = jack_port_get_buffer(c->port_, n);
        const jack_nframes_t start = jack_last_frame_time(c->client_);
        std::size_t at = c->count_.load();
        for (std::uint32_t i = 0; i < jack_midi_get_event_count(buffer) && at < kEvents; ++i) {
            jack_midi_event_t e;
            if (jack_midi_event_get(&e, buffer, i) != 0) continue;
            Event& out = c->events_[at++];
            out.frame = start + e.time;
            out.size = std::uint8_t(std::min<std::size_t>(e.size, 255));
            std::copy(e.buffer, e.buffer + std::min<std::size_t>(e.size, 8), out.bytes.begin());
        }
        c->count_.store(at);
        return 0;
    }

    static constexpr std::size_t kEvents = 256;
    jack_client_t* client_ = nullptr;
    jack_port_t* port_ = nullptr;
    std::array<Event, kEvents> events_{};
    std::atomic<std::size_t> count_{0};
};

}  // namespace kivtest::jack
