// Listens on the JACK server to what a program plays and says
// when each of the demo show's tones (220, 440 and 660 Hz) starts and stops
// being heard, in the server's frame time: one line per change,
//   <frame> on <hertz>   /   <frame> off <hertz>
// flushed at once, so that a script can wait for a line. Every output port
// named "... outport N" on the server is listened to, summed, so the server
// is the program's own (scripts/with-jack); ports that come later are taken
// as they appear.
// Usage: tone_listener PID [SECONDS]   (ends after SECONDS, 120 by default,
// or when the program's process PID is gone)
#include <jack/jack.h>
#include <signal.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr std::array<double, 3> kTones{220.0, 440.0, 660.0};
constexpr int kInputs = 8;
// Amplitudes (full scale 1.0): heard above the first, silent below the
// second. The show's tones play at a quarter of full scale.
constexpr double kOnLevel = 0.03;
constexpr double kOffLevel = 0.01;

struct Listener {
    jack_client_t* client = nullptr;
    std::array<jack_port_t*, kInputs> inputs{};
    jack_nframes_t rate = 48000;
    jack_nframes_t block = 4800;  // 100 ms
    // Goertzel state per tone over the current block (process thread only).
    std::array<double, kTones.size()> s1{}, s2{}, coeff{};
    jack_nframes_t filled = 0;
    // What the process thread found, read by the main thread.
    std::array<std::atomic<bool>, kTones.size()> heard{};
    std::array<std::atomic<jack_nframes_t>, kTones.size()> changedAt{};
    std::atomic<unsigned> changes{0};
};

int Process(jack_nframes_t frames, void* arg) {
    auto* l = static_cast<Listener*>(arg);
    std::array<const float*, kInputs> in{};
    for (int p = 0; p < kInputs; ++p)
        in[size_t(p)] = static_cast<const float*>(jack_port_get_buffer(l->inputs[size_t(p)], frames));
    const jack_nframes_t start = jack_last_frame_time(l->client);
    for (jack_nframes_t i = 0; i < frames; ++i) {
        double x = 0;
        for (const float* buffer : in) x += buffer[i];
        for (size_t t = 0; t < kTones.size(); ++t) {
            const double s0 = x + l->coeff[t] * l->s1[t] - l->s2[t];
            l->s2[t] = l->s1[t];
            l->s1[t] = s0;
        }
        if (++l->filled < l->block) continue;
        for (size_t t = 0; t < kTones.size(); ++t) {
            const double power =
                l->s1[t] * l->s1[t] + l->s2[t] * l->s2[t] - l->coeff[t] * l->s1[t] * l->s2[t];
            const double amplitude = 2.0 * std::sqrt(std::max(0.0, power)) / l->block;
            const bool was = l->heard[t].load();
            const bool now = was ? amplitude > kOffLevel : amplitude > kOnLevel;
            if (now != was) {
                l->changedAt[t].store(start + i);
                l->heard[t].store(now);
                l->changes.fetch_add(1);
            }
            l->s1[t] = l->s2[t] = 0;
        }
        l->filled = 0;
    }
    return 0;
}

// Connects every program output port not yet connected.
void ConnectPorts(Listener& l, std::set<std::string>& connected) {
    const char** ports = jack_get_ports(l.client, "outport", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput);
    if (ports == nullptr) return;
    for (size_t i = 0; ports[i] != nullptr; ++i) {
        const std::string name = ports[i];
        if (connected.count(name) != 0) continue;
        const size_t input = connected.size() % kInputs;
        if (jack_connect(l.client, name.c_str(), jack_port_name(l.inputs[input])) == 0)
            connected.insert(name);
    }
    jack_free(ports);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s PID [SECONDS]\n", argv[0]);
        return 2;
    }
    const int pid = std::atoi(argv[1]);
    const int seconds = argc > 2 ? std::atoi(argv[2]) : 120;
    static Listener l;
    // On a loaded machine the server may refuse a client whose answers to
    // its notices come late (the program under test opens its own client at
    // the same moment): tried again for a while before giving up.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (true) {
        jack_status_t status{};
        l.client = jack_client_open("tone listener", JackNoStartServer, &status);
        if (l.client != nullptr) break;
        if (std::chrono::steady_clock::now() > giveUp) {
            std::fprintf(stderr, "tone_listener: no JACK server\n");
            return 1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    l.rate = jack_get_sample_rate(l.client);
    l.block = l.rate / 10;
    for (size_t t = 0; t < kTones.size(); ++t)
        l.coeff[t] = 2.0 * std::cos(2.0 * M_PI * kTones[t] / l.rate);
    for (int p = 0; p < kInputs; ++p) {
        const std::string name = "in " + std::to_string(p + 1);
        l.inputs[size_t(p)] =
            jack_port_register(l.client, name.c_str(), JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
        if (l.inputs[size_t(p)] == nullptr) return 1;
    }
    jack_set_process_callback(l.client, Process, &l);
    if (jack_activate(l.client) != 0) return 1;
    std::printf("listening %u\n", unsigned(l.rate));
    std::fflush(stdout);

    std::set<std::string> connected;
    std::array<bool, kTones.size()> reported{};
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < end && ::kill(pid, 0) == 0) {
        ConnectPorts(l, connected);
        for (size_t t = 0; t < kTones.size(); ++t) {
            const bool now = l.heard[t].load();
            if (now == reported[t]) continue;
            reported[t] = now;
            std::printf("%u %s %d\n", unsigned(l.changedAt[t].load()), now ? "on" : "off",
                        int(kTones[t]));
            std::fflush(stdout);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    jack_client_close(l.client);
    return 0;
}
