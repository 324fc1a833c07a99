#pragma once
// What the benchmarks that play wave cues share: wave files written from the
// RIFF layout (and dropped from the page cache, so the readers go to the
// disk as in a fresh process), an engine whose only sound output is one
// device with a cue list on it, a message loop pumped on the benchmark's
// thread as the program's own loop does, the JACK client library looked up
// at run time (a machine without JACK still runs the rest), a JACK dummy
// server of our own, a JACK client that watches an output, and CPU clocks.
//
// Threads: everything runs on the benchmark's thread, the engine's
// user-interface thread, except the watching client's period callback (the
// JACK thread) and the waker (any thread that posts).
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <jack/jack.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "engine/core/EffectEngine.h"
#include "engine/core/EffectList.h"
#include "engine/core/WaitEffect.h"
#include "engine/devices/DSWaveEffect.h"
#include "engine/devices/SoundDeviceList.h"
#include "engine/devices/WaveReader.h"
#include "platform/audio/DeviceEnumerator.h"
#include "platform/core/Clock.h"
#include "platform/core/Profile.h"
#include "platform/core/Window.h"

extern char** environ;

namespace kivbench {

using plat::audio::DeviceEntry;
using Steady = std::chrono::steady_clock;

// ---------------------------------------------------------------------------
// Files

// A folder of its own under /tmp, removed with the object.
class Folder {
public:
    Folder() {
        char name[] = "/tmp/kivbench-XXXXXX";
        if (::mkdtemp(name)) path_ = name;
    }
    ~Folder() {
        std::error_code ec;
        if (!path_.empty()) std::filesystem::remove_all(path_, ec);
    }
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

// A 16-bit stereo PCM file of `frames` frames whose samples sample(frame,
// channel) gives, then written out and dropped from the page cache.
inline bool WriteWave(const std::string& path, int rate, uint32_t frames,
                      const std::function<int16_t(uint32_t, int)>& sample) {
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
        put16(uint16_t(sample(i, 0)));
        put16(uint16_t(sample(i, 1)));
    }
    {
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(f.data()), std::streamsize(f.size()));
        if (!out) return false;
    }
    const int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0) return false;
    ::fdatasync(fd);
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    ::close(fd);
    return true;
}

// `count` files of `seconds` each at `rate`, file i made by sample(i, frame, channel).
class WaveFiles {
public:
    WaveFiles(int count, int rate, int seconds,
              const std::function<int16_t(int, uint32_t, int)>& sample) {
        for (int i = 0; i < count && ok_; ++i) {
            std::string path = folder_.Path() + "/cue-" + std::to_string(i) + ".wav";
            ok_ = !folder_.Path().empty() &&
                  WriteWave(path, rate, uint32_t(rate) * uint32_t(seconds),
                            [&](uint32_t frame, int channel) { return sample(i, frame, channel); });
            paths_.push_back(std::move(path));
        }
    }
    bool Ok() const { return ok_; }
    const std::string& Path(int i) const { return paths_[size_t(i)]; }

private:
    Folder folder_;
    std::vector<std::string> paths_;
    bool ok_ = true;
};

// ---------------------------------------------------------------------------
// The engine

// An engine whose only sound output is `entry`, opened by `opener`, at
// `rate`, and an empty cue list on it with group 1 on that output at full
// level. The benchmark's thread is the engine's user-interface thread; a
// post from any thread wakes PumpUntil, as the program's loop is woken.
class Show {
public:
    Show(const DeviceEntry& entry, CSoundDeviceList::Opener opener, int rate)
        : wake_(std::make_shared<Wake>()) {
        plat::MessageLoop::SetUiThread();
        plat::SetProfile(&profile_);
        profile_.WriteProfileInt("DSWave", "Samples", rate);
        ResetWaveSettings();
        std::shared_ptr<Wake> wake = wake_;
        plat::MessageLoop::SetWaker([wake] {
            {
                std::lock_guard lock(wake->mutex);
                wake->posted = true;
            }
            wake->cv.notify_one();
        });
        owner_.Create("MessageWnd", nullptr, 0);
        engine_ = std::make_unique<CEffectEngine>();
        auto devices = std::make_unique<CSoundDeviceList>(
            nullptr, 0, std::vector<DeviceEntry>{entry}, std::move(opener));
        devices_ = devices.get();
        engine_->SetOutputDeviceList(CSubMixer::MODE_WAVE, std::move(devices));
        engine_->m_masterMixer.SetVolumeLeft(1, CChannelMixer::kFullLevel);
        engine_->m_masterMixer.SetVolumeRight(1, CChannelMixer::kFullLevel);
        list = new CEffectList(&owner_, 0);
    }
    ~Show() {
        if (list) list->Panic();
        plat::MessageLoop::Pump();
        delete list;
        engine_.reset();
        owner_.DestroyWindow();
        plat::MessageLoop::Pump();
        plat::MessageLoop::SetWaker({});
        ResetWaveSettings();
        plat::SetProfile(nullptr);
    }
    Show(const Show&) = delete;
    Show& operator=(const Show&) = delete;

    plat::audio::Device* Output() { return devices_->GetDirectSound(0); }

    // A wave row before the end-of-show row, on group 1 only at full level.
    CDSWaveEffect* AddWave(const std::string& path) {
        std::unique_ptr<CEffect> made = list->CreateEffect(EFFECT_WAVE);
        auto* wave = dynamic_cast<CDSWaveEffect*>(made.get());
        if (!wave) return nullptr;
        wave->m_strFilePath = path;
        for (int g = 1; g <= CDSWaveEffect::kGroups; ++g) {
            wave->m_assignments.SetAssignFlag(g, g == 1 ? 1 : 0);
            wave->m_assignments.SetVolumeLeft(g, CChannelMixer::kFullLevel);
            wave->m_assignments.SetVolumeRight(g, CChannelMixer::kFullLevel);
        }
        Insert(std::move(made));
        return wave;
    }
    CWaitEffect* AddWait(int ms) {
        std::unique_ptr<CEffect> made = list->CreateEffect(EFFECT_WAIT);
        auto* wait = dynamic_cast<CWaitEffect*>(made.get());
        if (!wait) return nullptr;
        wait->SetDuration(ms);
        Insert(std::move(made));
        return wait;
    }
    int Row(CEffect* e) const { return list->GetIndex(e); }

    // Cues every wave and waits, sleeping, until the readers are done and
    // every one is ready for a GO. False when one does not cue or is not
    // ready in time.
    bool CueAndWaitReady(const std::vector<CDSWaveEffect*>& waves,
                         std::chrono::milliseconds limit = std::chrono::seconds(20)) {
        for (CDSWaveEffect* w : waves)
            if (list->Cue(Row(w)) != 1) return false;
        return WaitReady(waves, limit);
    }
    bool WaitReady(const std::vector<CDSWaveEffect*>& waves, std::chrono::milliseconds limit) {
        const auto deadline = Steady::now() + limit;
        CWaveReader::Instance().WaitIdle();
        for (CDSWaveEffect* w : waves)
            while (!w->IsReady()) {
                if (Steady::now() > deadline) return false;
                plat::MessageLoop::Pump();
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        return true;
    }

    // Delivers posted messages as they come until done() holds or the time
    // is up; true when done() held.
    bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
        const auto deadline = Steady::now() + limit;
        for (;;) {
            plat::MessageLoop::Pump();
            if (done()) return true;
            if (Steady::now() >= deadline) return false;
            std::unique_lock lock(wake_->mutex);
            wake_->cv.wait_for(lock, std::chrono::milliseconds(10),
                               [this] { return wake_->posted; });
            wake_->posted = false;
        }
    }
    void PumpFor(std::chrono::milliseconds time) {
        PumpUntil([] { return false; }, time);
    }

    CEffectList* list = nullptr;

private:
    struct Wake {
        std::mutex mutex;
        std::condition_variable cv;
        bool posted = false;
    };
    void Insert(std::unique_ptr<CEffect> e) {
        const int last = list->GetCount() - 1;
        list->InsertEffect(list->GetType(last) == EFFECT_END ? last : list->GetCount(),
                           std::move(e));
    }

    plat::MemoryProfile profile_;
    std::shared_ptr<Wake> wake_;
    plat::Window owner_;
    CSoundDeviceList* devices_ = nullptr;  // owned by the engine
    std::unique_ptr<CEffectEngine> engine_;
};

// A clock installed for the scope of a benchmark.
class InstalledClock {
public:
    explicit InstalledClock(plat::Clock* clock) { plat::SetClock(clock); }
    ~InstalledClock() { plat::SetClock(nullptr); }
    InstalledClock(const InstalledClock&) = delete;
    InstalledClock& operator=(const InstalledClock&) = delete;
};

// ---------------------------------------------------------------------------
// CPU and figures

inline double CpuSeconds(clockid_t clock) {
    timespec t{};
    ::clock_gettime(clock, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}
inline double ProcessCpuSeconds() {
    return CpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
}
inline double ThreadCpuSeconds() {
    return CpuSeconds(CLOCK_THREAD_CPUTIME_ID);
}
inline double SecondsSince(Steady::time_point start) {
    return std::chrono::duration<double>(Steady::now() - start).count();
}

// The p-th percentile (0..100) of `values`, nearest rank; 0 when empty.
inline double Percentile(std::vector<double> values, double p) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    size_t rank = size_t(p / 100.0 * double(values.size()) + 0.999999);
    rank = std::clamp<size_t>(rank, 1, values.size());
    return values[rank - 1];
}

// Late refill rounds summed over the cues: the readers fell a ring behind.
inline int LateRounds(const std::vector<CDSWaveEffect*>& waves) {
    int late = 0;
    for (CDSWaveEffect* w : waves) late += w->GetLateRounds();
    return late;
}

inline const char* ConverterName(plat::audio::ConverterType type) {
    switch (type) {
        case plat::audio::ConverterType::HighQuality:
            return "high quality";
        case plat::audio::ConverterType::SincFastest:
            return "sinc fastest";
        case plat::audio::ConverterType::Linear:
            return "linear";
    }
    return "?";
}

// ---------------------------------------------------------------------------
// JACK

// The JACK client library, looked up at run time: the benchmarks link only
// the engine.
struct Jack {
    using Open = jack_client_t* (*)(const char*, jack_options_t, jack_status_t*, ...);
    Open client_open = nullptr;
    int (*client_close)(jack_client_t*) = nullptr;
    jack_nframes_t (*get_sample_rate)(jack_client_t*) = nullptr;
    jack_nframes_t (*get_buffer_size)(jack_client_t*) = nullptr;
    jack_port_t* (*port_register)(jack_client_t*, const char*, const char*, unsigned long,
                                  unsigned long) = nullptr;
    int (*set_process_callback)(jack_client_t*, JackProcessCallback, void*) = nullptr;
    int (*set_xrun_callback)(jack_client_t*, JackXRunCallback, void*) = nullptr;
    int (*activate)(jack_client_t*) = nullptr;
    int (*connect)(jack_client_t*, const char*, const char*) = nullptr;
    const char* (*port_name)(const jack_port_t*) = nullptr;
    jack_time_t (*get_time)() = nullptr;
    float (*cpu_load)(jack_client_t*) = nullptr;
    void* (*port_get_buffer)(jack_port_t*, jack_nframes_t) = nullptr;
    jack_port_t* (*port_by_name)(jack_client_t*, const char*) = nullptr;
    void (*port_get_latency_range)(jack_port_t*, jack_latency_callback_mode_t,
                                   jack_latency_range_t*) = nullptr;

    // Null where the library is missing.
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
        bind(j.set_xrun_callback, "jack_set_xrun_callback");
        bind(j.activate, "jack_activate");
        bind(j.connect, "jack_connect");
        bind(j.port_name, "jack_port_name");
        bind(j.get_time, "jack_get_time");
        bind(j.cpu_load, "jack_cpu_load");
        bind(j.port_get_buffer, "jack_port_get_buffer");
        bind(j.port_by_name, "jack_port_by_name");
        bind(j.port_get_latency_range, "jack_port_get_latency_range");
        return ok ? &j : nullptr;
    }
};

// A JACK dummy server of our own at 48 kHz and `period` frames, or the one
// JACK_DEFAULT_SERVER names when it already runs at that period. Ours is
// stopped with the object.
class JackServer {
public:
    explicit JackServer(int period) {
        const Jack* J = Jack::Get();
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
    double PeriodMs() const { return rate_ ? 1000.0 * period_ / rate_ : 0; }

private:
    static bool Answers(const char* name, uint32_t* rate, uint32_t* period) {
        const Jack* J = Jack::Get();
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

// For its lifetime, the engine's JACK output goes to `server` under a client
// name of its own (ClientName()).
class JackOutput {
public:
    explicit JackOutput(const JackServer& server)
        : previous_(std::getenv("JACK_DEFAULT_SERVER") ? std::getenv("JACK_DEFAULT_SERVER") : ""),
          client_("kivbench-" + std::to_string(::getpid())) {
        ::setenv("JACK_DEFAULT_SERVER", server.Name().c_str(), 1);
        plat::audio::DeviceEnumerator::SetClientName(client_);
    }
    ~JackOutput() {
        plat::audio::DeviceEnumerator::SetClientName("KIV");
        ::setenv("JACK_DEFAULT_SERVER", previous_.c_str(), 1);
    }
    JackOutput(const JackOutput&) = delete;
    JackOutput& operator=(const JackOutput&) = delete;

    const std::string& ClientName() const { return client_; }
    std::string Port(int channel) const { return client_ + ":outport " + std::to_string(channel); }
    static DeviceEntry Entry() { return {"system (JACK)", "jack:system"}; }
    static CSoundDeviceList::Opener Opener() {
        return [](const DeviceEntry& e) { return plat::audio::DeviceEnumerator::Open(e); };
    }

private:
    std::string previous_;
    std::string client_;
};

// A client of our own with one input port: counts the server's xruns and
// hands each period of what the port carries to `period`, with the server's
// time (microseconds) when it reached us: the source is ahead of us in the
// graph, so by then it has rendered that period. Declare it after what the
// callback uses, so it closes first.
class JackWatcher {
public:
    using PeriodFn = void (*)(void* user, const float* in, jack_nframes_t frames, jack_time_t now);

    JackWatcher(const std::string& server, PeriodFn period = nullptr, void* user = nullptr)
        : J(Jack::Get()), period_(period), user_(user) {
        static std::atomic<int> serial{0};
        jack_status_t status{};
        const std::string name =
            "kivbench-ear-" + std::to_string(::getpid()) + "-" + std::to_string(++serial);
        client_ = J->client_open(name.c_str(), jack_options_t(JackNoStartServer | JackServerName),
                                 &status, server.c_str());
        if (!client_) return;
        rate_ = std::max<jack_nframes_t>(1, J->get_sample_rate(client_));
        port_ = J->port_register(client_, "in", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
        J->set_process_callback(client_, &JackWatcher::Process, this);
        J->set_xrun_callback(client_, &JackWatcher::Xrun, this);
        if (!port_ || J->activate(client_) != 0) {
            J->client_close(client_);
            client_ = nullptr;
        }
    }
    ~JackWatcher() {
        if (client_) J->client_close(client_);
    }
    JackWatcher(const JackWatcher&) = delete;
    JackWatcher& operator=(const JackWatcher&) = delete;

    bool Open() const { return client_ != nullptr; }
    bool Connect(const std::string& source) {
        return J->connect(client_, source.c_str(), J->port_name(port_)) == 0;
    }
    jack_time_t Now() const { return J->get_time(); }
    jack_nframes_t Rate() const { return rate_; }
    // Xruns the server reported since the client opened.
    uint64_t Xruns() const { return xruns_.load(); }
    // The server's own DSP load, in percent of a period.
    float CpuLoad() const { return J->cpu_load(client_); }
    // The playback latency the server reports for a port, in frames.
    jack_nframes_t PlaybackLatency(const std::string& port) const {
        jack_latency_range_t range{};
        if (jack_port_t* p = J->port_by_name(client_, port.c_str()))
            J->port_get_latency_range(p, JackPlaybackLatency, &range);
        return range.max;
    }

private:
    static int Process(jack_nframes_t n, void* self) {
        auto* s = static_cast<JackWatcher*>(self);
        if (s->period_) {
            const auto* in = static_cast<const float*>(s->J->port_get_buffer(s->port_, n));
            s->period_(s->user_, in, n, s->J->get_time());
        }
        return 0;
    }
    static int Xrun(void* self) {
        static_cast<JackWatcher*>(self)->xruns_.fetch_add(1);
        return 0;
    }

    const Jack* J;
    PeriodFn period_;
    void* user_;
    jack_client_t* client_ = nullptr;
    jack_port_t* port_ = nullptr;
    jack_nframes_t rate_ = 1;
    std::atomic<uint64_t> xruns_{0};
};

// When the first non-zero sample after arming was rendered, and how many
// periods the port has been silent: a JackWatcher's period callback.
struct FirstSound {
    std::atomic<bool> armed{false};
    std::atomic<jack_time_t> heard{0};
    std::atomic<int> quietPeriods{0};
    double usPerFrame = 1;

    static void Period(void* user, const float* in, jack_nframes_t n, jack_time_t now) {
        auto* s = static_cast<FirstSound*>(user);
        jack_nframes_t first = n;
        for (jack_nframes_t i = 0; i < n; ++i)
            if (in[i] != 0.0f) {
                first = i;
                break;
            }
        s->quietPeriods.store(first == n ? s->quietPeriods.load() + 1 : 0);
        if (first < n && s->armed.load()) {
            s->armed.store(false);
            s->heard.store(now + jack_time_t(double(first) * s->usPerFrame));
        }
    }
};

}  // namespace kivbench
