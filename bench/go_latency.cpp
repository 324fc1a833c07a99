// GO to first sample: from the cue list's Play of a cued wave cue to the
// first non-zero sample its output renders.
//
// TestDevice: the device renders periods on demand right after the GO; the
// figure is the frame of the first sound in what it renders then (0: the
// very next period starts with it). The time column is the cost of the Play.
//
// JACK (only where the server JACK_DEFAULT_SERVER names answers): a client of
// our own records what the cue's output port carries, stamped with the
// server's clock; the time column is GO to the first sound in milliseconds
// (manual time), at 256 frames a period on that server, or on a private dummy
// server started here when it runs at another period, and at 64 frames on a
// private dummy server started here and stopped at the end. The goal is one
// period plus at most 1 ms. The output itself adds the device's playback
// latency (output_latency_ms) on top.
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <jack/jack.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "engine/core/EffectEngine.h"
#include "engine/core/EffectList.h"
#include "engine/devices/DSWaveEffect.h"
#include "engine/devices/SoundDeviceList.h"
#include "platform/audio/DeviceEnumerator.h"
#include "platform/audio/TestDevice.h"
#include "platform/core/Profile.h"
#include "platform/core/Window.h"

extern char** environ;

namespace {

using plat::audio::DeviceEntry;
using plat::audio::WaveFormat;

// A 16-bit stereo file whose every sample sounds, written from the RIFF layout.
std::string WriteTone(const std::string& folder, int rate) {
    const uint32_t frames = uint32_t(rate) * 2;
    std::vector<uint8_t> f;
    auto put16 = [&f](uint32_t v) {
        f.push_back(uint8_t(v));
        f.push_back(uint8_t(v >> 8));
    };
    auto put32 = [&](uint32_t v) {
        put16(v & 0xFFFF);
        put16(v >> 16);
    };
    auto tag = [&f](const char* t) {
        for (int i = 0; i < 4; ++i) f.push_back(uint8_t(t[i]));
    };
    f.reserve(44 + size_t(frames) * 4);
    tag("RIFF");
    put32(4 + 24 + 8 + frames * 4);
    tag("WAVE");
    tag("fmt ");
    put32(16);
    put16(1);
    put16(2);
    put32(uint32_t(rate));
    put32(uint32_t(rate) * 4);
    put16(4);
    put16(16);
    tag("data");
    put32(frames * 4);
    for (uint32_t i = 0; i < frames; ++i) {
        const int16_t v = int16_t(4000 + int(i % 100));
        put16(uint16_t(v));
        put16(uint16_t(-v));
    }
    const std::string path = folder + "/tone-" + std::to_string(rate) + ".wav";
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(f.data()), std::streamsize(f.size()));
    return path;
}

class WaveEngine : public CEffectEngine {
public:
    explicit WaveEngine(CSoundDeviceList* devices) : devices_(devices) {}
    COutputDeviceList* GetOutputDeviceList(int mode) override {
        return mode == CSubMixer::MODE_WAVE ? devices_ : nullptr;
    }

private:
    CSoundDeviceList* devices_;
};

// An engine whose only sound output is `entry`, opened by `opener`, and a cue
// list with one wave cue on group 1 at full level.
struct Show {
    plat::MemoryProfile profile;
    std::string folder;
    plat::Window owner;
    std::unique_ptr<CSoundDeviceList> devices;
    std::unique_ptr<WaveEngine> engine;
    CEffectList* list = nullptr;
    CDSWaveEffect* wave = nullptr;
    int row = 0;

    Show(const DeviceEntry& entry, CSoundDeviceList::Opener opener, int rate) {
        plat::MessageLoop::SetUiThread();
        plat::SetProfile(&profile);
        profile.WriteProfileInt("DSWave", "Samples", rate);
        ResetWaveSettings();
        char name[] = "/tmp/kivbench-XXXXXX";
        if (::mkdtemp(name)) folder = name;
        owner.Create("MessageWnd", nullptr, 0);
        devices = std::make_unique<CSoundDeviceList>(nullptr, 0, std::vector<DeviceEntry>{entry},
                                                     std::move(opener));
        engine = std::make_unique<WaveEngine>(devices.get());
        engine->m_masterMixer.SetVolumeLeft(1, CChannelMixer::kFullLevel);
        engine->m_masterMixer.SetVolumeRight(1, CChannelMixer::kFullLevel);
        list = new CEffectList(&owner, 0);
        wave = dynamic_cast<CDSWaveEffect*>(list->CreateEffect(EFFECT_WAVE));
        wave->m_strFilePath = WriteTone(folder, rate);
        list->InsertEffect(0, wave);
        row = list->GetIndex(wave);
    }
    ~Show() {
        delete list;
        engine.reset();
        devices.reset();
        owner.DestroyWindow();
        plat::MessageLoop::Pump();
        ResetWaveSettings();
        plat::SetProfile(nullptr);
        std::error_code ec;
        if (!folder.empty()) std::filesystem::remove_all(folder, ec);
    }
    plat::audio::Device* Output() { return devices->GetDirectSound(0); }
    // Cued, its sound not yet started.
    bool Ready() {
        list->Panic();
        plat::MessageLoop::Pump();
        return list->Cue(row) == 1;
    }
};

// ---------------------------------------------------------------------------
// The test device

void GoToFirstSampleTestDevice(benchmark::State& state) {
    const uint32_t period = uint32_t(state.range(0));
    plat::audio::TestDevice* device = nullptr;
    Show show(
        {"Test output", "test"},
        [&device](const DeviceEntry&) {
            auto d = std::make_unique<plat::audio::TestDevice>(WaveFormat::Pcm(44100, 2, 16));
            device = d.get();
            return d;
        },
        44100);
    if (!device) {
        state.SkipWithError("the test output did not open");
        return;
    }
    long long firstFrame = 0, worst = 0;
    for (auto _ : state) {
        state.PauseTiming();
        if (!show.Ready()) {
            state.SkipWithError("the cue did not cue");
            return;
        }
        device->ClearCapture();
        state.ResumeTiming();
        show.list->Play(show.row, PLAY_MANUAL);
        state.PauseTiming();
        long long frame = -1;
        for (uint32_t rendered = 0; frame < 0 && rendered < 44100; rendered += period) {
            device->Render(period);
            const auto& c = device->Captured();
            for (size_t i = 0; i < c.size(); i += 2)
                if (c[i] != 0) {
                    frame = (long long)(i / 2);
                    break;
                }
        }
        firstFrame += frame;
        worst = std::max(worst, frame);
        state.ResumeTiming();
    }
    state.counters["period_frames"] = period;
    state.counters["first_sample_frame"] = double(firstFrame) / double(state.iterations());
    state.counters["worst_frame"] = double(worst);
}
BENCHMARK(GoToFirstSampleTestDevice)->Arg(256)->Arg(64)->Unit(benchmark::kMicrosecond);

// ---------------------------------------------------------------------------
// JACK

// The JACK client library, looked up at run time: the benchmarks link only
// the engine, and a machine without JACK still runs the rest.
struct Jack {
    using Open = jack_client_t* (*)(const char*, jack_options_t, jack_status_t*, ...);
    Open client_open = nullptr;
    int (*client_close)(jack_client_t*) = nullptr;
    jack_nframes_t (*get_sample_rate)(jack_client_t*) = nullptr;
    jack_nframes_t (*get_buffer_size)(jack_client_t*) = nullptr;
    jack_port_t* (*port_register)(jack_client_t*, const char*, const char*, unsigned long,
                                  unsigned long) = nullptr;
    int (*set_process_callback)(jack_client_t*, JackProcessCallback, void*) = nullptr;
    int (*activate)(jack_client_t*) = nullptr;
    int (*connect)(jack_client_t*, const char*, const char*) = nullptr;
    const char* (*port_name)(const jack_port_t*) = nullptr;
    jack_time_t (*get_time)() = nullptr;
    void* (*port_get_buffer)(jack_port_t*, jack_nframes_t) = nullptr;
    jack_port_t* (*port_by_name)(jack_client_t*, const char*) = nullptr;
    void (*port_get_latency_range)(jack_port_t*, jack_latency_callback_mode_t,
                                   jack_latency_range_t*) = nullptr;

    static const Jack* Get() {
        static const Jack* jack = Load();
        return jack;
    }

private:
    static const Jack* Load() {
        void* lib = ::dlopen("libjack.so.0", RTLD_NOW | RTLD_LOCAL);
        if (!lib) return nullptr;
        static Jack j;
        bool ok = true;
        auto bind = [&](auto& fn, const char* name) {
            fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(::dlsym(lib, name));
            ok = ok && fn;
        };
        bind(j.client_open, "jack_client_open");
        bind(j.client_close, "jack_client_close");
        bind(j.get_sample_rate, "jack_get_sample_rate");
        bind(j.get_buffer_size, "jack_get_buffer_size");
        bind(j.port_register, "jack_port_register");
        bind(j.set_process_callback, "jack_set_process_callback");
        bind(j.activate, "jack_activate");
        bind(j.connect, "jack_connect");
        bind(j.port_name, "jack_port_name");
        bind(j.get_time, "jack_get_time");
        bind(j.port_get_buffer, "jack_port_get_buffer");
        bind(j.port_by_name, "jack_port_by_name");
        bind(j.port_get_latency_range, "jack_port_get_latency_range");
        return ok ? &j : nullptr;
    }
};

// Null where the library is missing: the JACK figures are skipped then.
const Jack* const J = Jack::Get();

// A JACK dummy server of our own, or the one JACK_DEFAULT_SERVER names when
// it already runs at the period wanted.
class JackServer {
public:
    explicit JackServer(int period) {
        const char* shared = std::getenv("JACK_DEFAULT_SERVER");
        if (!J || !shared || !*shared) return;
        if (Answers(shared, &rate_, &period_) && period_ == uint32_t(period)) {
            name_ = shared;
            return;
        }
        name_ = "kivbench-" + std::to_string(::getpid()) + "-" + std::to_string(period);
        const std::string p = std::to_string(period);
        std::vector<std::string> args{"jackd", "-n", name_};
        if (::geteuid() == 0) {
            args.insert(args.end(), {"-R", "-P", "70"});
        } else {
            args.push_back("--no-realtime");
        }
        args.insert(args.end(), {"-d", "dummy", "-r", "48000", "-p", p, "-C", "2", "-P", "16"});
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        ::setenv("JACK_NO_AUDIO_RESERVATION", "1", 1);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        const int rc = posix_spawnp(&pid_, "jackd", &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (rc != 0) {
            pid_ = 0;
            name_.clear();
            return;
        }
        for (int i = 0; i < 100 && !Answers(name_.c_str(), &rate_, &period_); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (period_ != uint32_t(period)) name_.clear();
    }
    ~JackServer() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        for (int i = 0; i < 50; ++i) {
            if (::waitpid(pid_, nullptr, WNOHANG) == pid_) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    JackServer(const JackServer&) = delete;
    JackServer& operator=(const JackServer&) = delete;

    bool Running() const { return !name_.empty(); }
    const std::string& Name() const { return name_; }
    uint32_t Rate() const { return rate_; }
    uint32_t Period() const { return period_; }

private:
    static bool Answers(const char* name, uint32_t* rate, uint32_t* period) {
        jack_status_t status{};
        jack_client_t* c = J->client_open(
            "kivbench-probe", jack_options_t(JackNoStartServer | JackServerName), &status, name);
        if (!c) return false;
        *rate = J->get_sample_rate(c);
        *period = J->get_buffer_size(c);
        J->client_close(c);
        return true;
    }

    std::string name_;
    pid_t pid_ = 0;
    uint32_t rate_ = 0;
    uint32_t period_ = 0;
};

// A client that watches one port and stamps, with the server's clock, when
// the first non-zero sample after it was armed was rendered.
class FirstSound {
public:
    explicit FirstSound(const std::string& server) {
        jack_status_t status{};
        client_ = J->client_open(("kivbench-ear-" + std::to_string(::getpid())).c_str(),
                                 jack_options_t(JackNoStartServer | JackServerName), &status,
                                 server.c_str());
        if (!client_) return;
        rate_ = std::max<jack_nframes_t>(1, J->get_sample_rate(client_));
        port_ = J->port_register(client_, "in", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
        J->set_process_callback(client_, &FirstSound::Process, this);
        if (!port_ || J->activate(client_) != 0) {
            J->client_close(client_);
            client_ = nullptr;
        }
    }
    ~FirstSound() {
        if (client_) J->client_close(client_);
    }
    bool Open() const { return client_ != nullptr; }
    bool Connect(const std::string& source) {
        return J->connect(client_, source.c_str(), J->port_name(port_)) == 0;
    }
    jack_time_t Now() const { return J->get_time(); }
    // The playback latency the server reports for a port, in frames.
    jack_nframes_t PlaybackLatency(const std::string& port) const {
        jack_latency_range_t range{};
        if (jack_port_t* p = J->port_by_name(client_, port.c_str()))
            J->port_get_latency_range(p, JackPlaybackLatency, &range);
        return range.max;
    }
    void Arm() {
        heard_.store(0);
        armed_.store(true);
    }
    // Microseconds on the server's clock; 0 while nothing was heard.
    jack_time_t Heard() const { return heard_.load(); }
    // True when `periods` whole periods in a row were silent.
    bool Silent(int periods) const { return quietPeriods_.load() >= periods; }

private:
    static int Process(jack_nframes_t n, void* self) {
        auto* s = static_cast<FirstSound*>(self);
        const auto* in = static_cast<const float*>(J->port_get_buffer(s->port_, n));
        jack_nframes_t first = n;
        for (jack_nframes_t i = 0; i < n; ++i)
            if (in[i] != 0.0f) {
                first = i;
                break;
            }
        s->quietPeriods_.store(first == n ? s->quietPeriods_.load() + 1 : 0);
        if (first < n && s->armed_.load()) {
            s->armed_.store(false);
            // Rendered by now, in this cycle (the cue's output comes before us in
            // the graph); a later frame of the period counts its place in it.
            s->heard_.store(J->get_time() + jack_time_t(first) * 1000000 / s->rate_);
        }
        return 0;
    }

    jack_client_t* client_ = nullptr;
    jack_port_t* port_ = nullptr;
    jack_nframes_t rate_ = 1;
    std::atomic<bool> armed_{false};
    std::atomic<jack_time_t> heard_{0};
    std::atomic<int> quietPeriods_{0};
};

void GoToFirstSampleJack(benchmark::State& state) {
    const int period = int(state.range(0));
    JackServer server(period);
    if (!server.Running()) {
        state.SkipWithError("no JACK server answers (JACK_DEFAULT_SERVER): skipped");
        return;
    }
    // The device and our ear on the same server.
    const std::string previous = std::getenv("JACK_DEFAULT_SERVER");
    ::setenv("JACK_DEFAULT_SERVER", server.Name().c_str(), 1);
    const std::string client = "kivbench-" + std::to_string(::getpid());
    plat::audio::DeviceEnumerator::SetClientName(client);
    {
        Show show(
            {"system (JACK)", "jack:system"},
            [](const DeviceEntry& e) { return plat::audio::DeviceEnumerator::Open(e); },
            int(server.Rate()));
        FirstSound ear(server.Name());
        if (!show.Output() || !ear.Open() || !ear.Connect(client + ":outport 0")) {
            state.SkipWithError("the JACK output or the listening client did not open");
        } else {
            double worst = 0, total = 0;
            for (auto _ : state) {
                if (!show.Ready()) {
                    state.SkipWithError("the cue did not cue");
                    break;
                }
                const auto quiet = std::chrono::steady_clock::now() + std::chrono::seconds(2);
                while (!ear.Silent(2) && std::chrono::steady_clock::now() < quiet)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                ear.Arm();
                const jack_time_t go = ear.Now();
                show.list->Play(show.row, PLAY_MANUAL);
                const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
                while (!ear.Heard() && std::chrono::steady_clock::now() < deadline)
                    std::this_thread::sleep_for(std::chrono::microseconds(200));
                if (!ear.Heard()) {
                    state.SkipWithError("the cue was not heard");
                    break;
                }
                const double seconds = double(ear.Heard() > go ? ear.Heard() - go : 0) * 1e-6;
                state.SetIterationTime(seconds);
                worst = std::max(worst, seconds);
                total += seconds;
            }
            const double periodMs = 1000.0 * server.Period() / server.Rate();
            state.counters["period_ms"] = periodMs;
            state.counters["goal_ms"] = periodMs + 1.0;
            state.counters["mean_ms"] = state.iterations() ? 1000 * total / state.iterations() : 0;
            state.counters["worst_ms"] = 1000 * worst;
            state.counters["output_latency_ms"] =
                1000.0 * ear.PlaybackLatency(client + ":outport 0") / server.Rate();
        }
    }
    plat::audio::DeviceEnumerator::SetClientName("KIV");
    ::setenv("JACK_DEFAULT_SERVER", previous.c_str(), 1);
}
BENCHMARK(GoToFirstSampleJack)
    ->Arg(256)
    ->Arg(64)
    ->UseManualTime()
    ->Iterations(50)
    ->Unit(benchmark::kMillisecond);

}  // namespace
