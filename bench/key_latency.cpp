// A real key press to the first sound, through the running program: on a
// virtual X display of our own, XTEST presses the space bar into a `kiv`
// process whose show GOes its list on that key (a list trigger stored in the
// show); a JACK client of our own records the program's output and notes when
// the first non-zero sample reaches it. A bare libjack client (this program
// run with --bare: one X window and one JACK output that sounds on the key)
// runs beside it on the same server and display, and the trials alternate
// between the two (the keyboard handed to each in turn, the order swapped
// every pair), so both meet the same load; each pair is pressed at its own
// phase of the server's period, the phases spread evenly over it, so the
// period's own spread does not blur the comparison. The difference is what
// the program adds. (One press for both, the bare client taking the
// program window's presses too, does not compare fairly: the X server hands
// that second client the event the better part of a millisecond after the
// window's owner.) 41 trials each (after warm-up presses) at 256 frames a
// period and at 64 (each on a private dummy server started here, unless the
// server JACK_DEFAULT_SERVER names already runs at that period). Goal: median
// within 0.5 ms of the bare client.
//
// Times are JACK microseconds (jack_get_time) from just before the key goes
// to the X server to when the capture's callback for the cycle that carries
// the first sound ran, read then: the first non-zero sample at a separate
// client. Beside it, the frame time of that sample (the server's estimate of
// when its cycle began, plus the sample's offset, taken in that cycle): on a
// loaded machine the dummy server runs behind its own estimate by several
// periods at times, and that figure can even come out negative. A trial
// during which the server reported an xrun is left out and counted. Printed
// with each run: the load average before and after, the spread (p10, p25,
// p75, p90), the median of the paired differences, and each process's threads
// with their scheduling, so a difference in priority between the two shows.
//
// With --console the program opens the show in a workspace that shows its
// command interface console, which gets the keys; each trial types "GO" there
// and times Enter, the console's GO, to the first sound. Goal: median within
// one period plus 1 ms of the bare client's key.
#include <jack/jack.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Process.h"
#include "WaveShow.h"
#include "app/WorkspaceFile.h"
#include "engine/core/Effect.h"
#include "engine/core/EffectList.h"
#include "engine/core/HotKey.h"
#include "lists/CuesDoc.h"
#include "platform/core/Keys.h"

// Last: the X headers define names (Status, None) that the program's use.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace {

using kivbench::JackServer;

constexpr int kTrials = 41;
constexpr int kWarmUp = 4;
constexpr int kCues = kTrials + kWarmUp + 2;
constexpr double kSoundSeconds = 0.12;
constexpr float kLevel = 0.25f;
constexpr const char* kBareClient = "kivbare";

void Sleep(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// The program under test, its output nowhere.
pid_t Spawn(const std::vector<std::string>& args, const std::vector<std::string>& env) {
    return kivbench::Spawn(args, env, -2);
}

using kivbench::Stop;

// ------------------------------------------------------------- the bare client

// One window that takes the keys and one JACK output that sounds for
// kSoundSeconds from the cycle after the space bar goes down.
int RunBareClient() {
    ::Display* x = XOpenDisplay(nullptr);
    if (x == nullptr) return 1;
    const int screen = DefaultScreen(x);
    Window window =
        XCreateSimpleWindow(x, RootWindow(x, screen), 0, 0, unsigned(DisplayWidth(x, screen)),
                            unsigned(DisplayHeight(x, screen)), 0, 0, 0);
    XStoreName(x, window, kBareClient);
    XSelectInput(x, window, KeyPressMask);
    XMapWindow(x, window);
    XFlush(x);

    struct State {
        jack_port_t* port = nullptr;
        std::atomic<long> left{0};
    } state;
    jack_status_t status{};
    jack_client_t* client = jack_client_open(kBareClient, JackNoStartServer, &status);
    if (client == nullptr) return 1;
    state.port = jack_port_register(client, "out", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
    jack_set_process_callback(
        client,
        [](jack_nframes_t n, void* arg) {
            auto* s = static_cast<State*>(arg);
            auto* out = static_cast<float*>(jack_port_get_buffer(s->port, n));
            long left = s->left.load();
            for (jack_nframes_t i = 0; i < n; ++i) out[i] = left-- > 0 ? kLevel : 0.0f;
            s->left.store(std::max(0L, left));
            return 0;
        },
        &state);
    if (state.port == nullptr || jack_activate(client) != 0) return 1;
    const long frames = long(kSoundSeconds * jack_get_sample_rate(client));
    const KeyCode space = XKeysymToKeycode(x, XK_space);
    for (;;) {
        XEvent event;
        XNextEvent(x, &event);
        if (event.type == KeyPress && event.xkey.keycode == space) state.left.store(frames);
    }
}

// ------------------------------------------------------------- the show

bool WriteWave(const std::string& path, int rate) {
    const uint32_t frames = uint32_t(kSoundSeconds * rate);
    std::vector<int16_t> samples(size_t(frames) * 2, int16_t(kLevel * 32767));
    std::ofstream out(path, std::ios::binary);
    auto u32 = [&out](uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&out](uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    const uint32_t bytes = uint32_t(samples.size() * 2);
    out.write("RIFF", 4);
    u32(36 + bytes);
    out.write("WAVEfmt ", 8);
    u32(16);
    u16(1);
    u16(2);
    u32(uint32_t(rate));
    u32(uint32_t(rate) * 4);
    u16(4);
    u16(16);
    out.write("data", 4);
    u32(bytes);
    out.write(reinterpret_cast<const char*>(samples.data()), std::streamsize(bytes));
    return bool(out);
}

// kCues wave cues of a constant level; the space bar GOes the list.
bool WriteShow(const std::string& show, const std::string& wave) {
    CCuesDoc doc;
    doc.m_bAutoDelete = false;
    for (int i = 0; i < kCues; ++i) {
        int row = doc.AddEffect(doc.GetEndIndex(), EFFECT_WAVE, std::to_string(i + 1), wave, false);
        CEffect* effect = doc.GetList()->GetEffect(row);
        if (effect == nullptr) return false;
        for (int group = 1; group <= CChannelMixer::kNormalChannels; ++group) {
            effect->m_assignments.SetAssignFlag(group, group == 1 ? 1 : 0);
            effect->m_assignments.SetVolumeLeft(group, CChannelMixer::kFullLevel);
            effect->m_assignments.SetVolumeRight(group, CChannelMixer::kFullLevel);
        }
    }
    CEffectList* list = doc.GetList();
    if (list->IntegrityCheck() != 1) return false;
    CHotKey go;
    go.m_nVirtualKey = int(plat::vk::SPACE);
    go.m_bOnKeyDown = 1;
    go.m_nAction = ACTION_GO_LIST;
    list->SetHotKey(ACTION_GO_LIST, go);
    list->m_bKeyboardTriggers = 1;
    list->SetName("Keys");
    return doc.OnSaveDocument(show);
}

// ------------------------------------------------------------- the capture

// One input port for each client under test. Stamps the first non-zero
// sample on the armed port after Arm(), in the cycle that carries it.
class Capture {
public:
    static constexpr int kPorts = 2;

    Capture() {
        jack_status_t status{};
        client_ = jack_client_open("kivkeycapture", JackNoStartServer, &status);
        if (client_ == nullptr) return;
        for (int p = 0; p < kPorts; ++p) {
            ports_[p] = jack_port_register(client_, ("in" + std::to_string(p)).c_str(),
                                           JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
            if (ports_[p] == nullptr) {
                Close();
                return;
            }
        }
        jack_set_process_callback(client_, &Capture::Process, this);
        jack_set_xrun_callback(
            client_,
            [](void* arg) {
                static_cast<Capture*>(arg)->xruns_.fetch_add(1);
                return 0;
            },
            this);
        if (jack_activate(client_) != 0) Close();
    }
    ~Capture() { Close(); }
    bool Open() const { return client_ != nullptr; }
    // Connects every output port whose name starts with `prefix` to `port`.
    int ConnectFrom(const std::string& prefix, int port) {
        int connected = 0;
        const char** ports = jack_get_ports(client_, ("^" + prefix).c_str(),
                                            JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput);
        for (const char** p = ports; p != nullptr && *p != nullptr; ++p)
            if (jack_connect(client_, *p, jack_port_name(ports_[port])) == 0) ++connected;
        if (ports != nullptr) jack_free(ports);
        return connected;
    }
    void Arm(int port) {
        heard_.store(false);
        xrunsAtArm_ = xruns_.load();
        silent_[port].store(false);
        armedPort_.store(port);
    }
    bool Heard() const { return heard_.load(); }
    // Of the sound heard since Arm(): JACK microseconds.
    double FrameTimeUs() const { return double(frameTime_.load()); }
    double ArrivalUs() const { return double(arrival_.load()); }
    // The server reported an xrun since Arm().
    bool Disturbed() const { return xruns_.load() != xrunsAtArm_; }
    // The frame time of the cycle that ran last.
    jack_time_t CycleStart() const { return cycleStart_.load(); }
    // A whole period of silence came on `port` since its last sound.
    bool Silent(int port) const { return silent_[port].load(); }

private:
    void Close() {
        if (client_ != nullptr) jack_client_close(client_);
        client_ = nullptr;
    }

    static int Process(jack_nframes_t n, void* arg) {
        auto* c = static_cast<Capture*>(arg);
        const jack_time_t now = jack_get_time();
        const jack_nframes_t start = jack_last_frame_time(c->client_);
        c->cycleStart_.store(jack_frames_to_time(c->client_, start));
        for (int p = 0; p < kPorts; ++p) {
            const auto* in = static_cast<const float*>(jack_port_get_buffer(c->ports_[p], n));
            jack_nframes_t first = n;
            for (jack_nframes_t i = 0; i < n && first == n; ++i)
                if (std::fabs(in[i]) >= 1e-4f) first = i;
            c->silent_[p].store(first == n);
            if (first == n || c->armedPort_.load() != p) continue;
            // Converted now, from this cycle's own times: later, the server's
            // estimate would be stretched back over many cycles.
            c->frameTime_.store(jack_frames_to_time(c->client_, start + first));
            c->arrival_.store(now);
            c->armedPort_.store(-1);
            c->heard_.store(true);
        }
        return 0;
    }

    jack_client_t* client_ = nullptr;
    jack_port_t* ports_[kPorts] = {};
    std::atomic<int> armedPort_{-1};
    std::atomic<bool> heard_{false};
    std::atomic<bool> silent_[kPorts] = {true, true};
    std::atomic<jack_time_t> frameTime_{0};
    std::atomic<jack_time_t> arrival_{0};
    std::atomic<jack_time_t> cycleStart_{0};
    std::atomic<uint64_t> xruns_{0};
    uint64_t xrunsAtArm_ = 0;
};

// ------------------------------------------------------------- the rig

double Quantile(std::vector<double> v, double q) {
    if (v.empty()) return NAN;
    std::sort(v.begin(), v.end());
    return v[size_t(q * double(v.size() - 1) + 0.5)];
}

struct Figures {
    std::vector<double> ms;         // to the capture's cycle, per trial (NAN: left out)
    std::vector<double> frameTime;  // to the sound's frame time
    int missed = 0;
    int disturbed = 0;
    std::vector<double> Kept(const std::vector<double>& v) const {
        std::vector<double> kept;
        for (double d : v)
            if (!std::isnan(d)) kept.push_back(d);
        return kept;
    }
    double Median() const { return Quantile(Kept(ms), 0.5); }
};

// The top-level window whose name starts with `prefix`, or 0.
Window FindWindow(::Display* x, const std::string& prefix) {
    Window root = DefaultRootWindow(x), parent = 0, *children = nullptr, found = 0;
    unsigned count = 0;
    if (!XQueryTree(x, root, &root, &parent, &children, &count)) return 0;
    for (unsigned i = 0; i < count && found == 0; ++i) {
        char* name = nullptr;
        if (XFetchName(x, children[i], &name) && name != nullptr) {
            if (std::string(name).rfind(prefix, 0) == 0) found = children[i];
            XFree(name);
        }
    }
    if (children != nullptr) XFree(children);
    return found;
}

// Without a window manager nobody gives a window the keyboard: give it to
// the window named `prefix` once it is mapped, as a window manager would.
bool FocusWindow(::Display* x, const std::string& prefix, int ms) {
    for (int waited = 0; waited < ms; waited += 100) {
        Window w = FindWindow(x, prefix);
        XWindowAttributes a{};
        if (w != 0 && XGetWindowAttributes(x, w, &a) && a.map_state == IsViewable) {
            XRaiseWindow(x, w);
            XSetInputFocus(x, w, RevertToParent, CurrentTime);
            XSync(x, False);
            return true;
        }
        Sleep(100);
    }
    return false;
}

void Click(::Display* x, KeySym key) {
    const KeyCode code = XKeysymToKeycode(x, key);
    XTestFakeKeyEvent(x, code, True, 0);
    XTestFakeKeyEvent(x, code, False, 0);
    XFlush(x);
}

void ClickMiddle(::Display* x) {
    const int screen = DefaultScreen(x);
    XTestFakeMotionEvent(x, screen, DisplayWidth(x, screen) / 2, DisplayHeight(x, screen) / 2, 0);
    XTestFakeButtonEvent(x, 1, True, 0);
    XTestFakeButtonEvent(x, 1, False, 0);
    XFlush(x);
}

// The show in a workspace whose console is shown on the edit desktop, in
// the middle of the screen.
bool WriteConsoleWorkspace(const std::string& path, const std::string& show, int width,
                           int height) {
    WorkspaceFile file;
    WorkspaceDocument doc;
    doc.path = show;
    file.documents.push_back(doc);
    file.console[0].visible = 1;
    file.console[0].rect =
        plat::RECT{width / 2 - 200, height / 2 - 12, width / 2 + 200, height / 2 + 48};
    std::vector<uint8_t> bytes = WriteWorkspaceFile(file);
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return bool(out);
}

// One client under test: where its keys go and which capture port hears it.
struct Subject {
    const char* name;
    int port;
    bool console = false;  // types GO into the program's console and times Enter
    Figures figures;
};

// Waits until `phase` (0 to 1) of a period after a cycle's start, the
// cycle after next from now: presses spread evenly over the period's phases
// and the same phases for both clients, so the period's own spread (a key
// waits up to a whole period for the next cycle) does not blur the
// comparison. The press time is taken after the wait, whatever it was.
void WaitForPhase(const Capture& capture, double periodUs, double phase) {
    const double base = double(capture.CycleStart());
    const double now = double(jack_get_time());
    const double cycles = std::ceil((now - base) / periodUs) + 1;
    const double target = base + (cycles + phase) * periodUs;
    const double sleep = target - now - 400;
    if (sleep > 0) std::this_thread::sleep_for(std::chrono::microseconds(long(sleep)));
    while (double(jack_get_time()) < target) {
    }
}

// Gives `s` the keyboard, presses its key at `phase` of a period, and times
// the press to the capture's first sound. `record` false: a warm-up press.
void Trial(::Display* x, Capture& capture, Subject& s, bool record, double periodUs, double phase) {
    if (s.console) {
        // As the operator would: the console in front and a click in its line.
        FocusWindow(x, "KIV v", 1000);
        FocusWindow(x, "Command Interface", 1000);
        ClickMiddle(x);
    } else {
        FocusWindow(x, s.port == 0 ? kBareClient : "KIV v", 1000);
    }
    // Silence first on both: the last sound is over; the focus has settled.
    for (int i = 0; i < 200 && !(capture.Silent(0) && capture.Silent(1)); ++i) Sleep(5);
    Sleep(60);
    if (s.console) {
        Click(x, XK_g);
        Click(x, XK_o);
        Sleep(30);
    }
    const KeyCode key = XKeysymToKeycode(x, s.console ? XK_Return : XK_space);
    WaitForPhase(capture, periodUs, phase);
    capture.Arm(s.port);
    const jack_time_t pressed = jack_get_time();
    XTestFakeKeyEvent(x, key, True, 0);
    XFlush(x);
    for (int i = 0; i < 1000 && !capture.Heard(); ++i) Sleep(1);
    XTestFakeKeyEvent(x, key, False, 0);
    XFlush(x);
    const bool heard = capture.Heard();
    // An xrun in the cycle after the sound still counts against the trial.
    Sleep(5);
    if (!record) return;
    Figures& f = s.figures;
    if (!heard) {
        ++f.missed;
        f.ms.push_back(NAN);
        f.frameTime.push_back(NAN);
        return;
    }
    if (capture.Disturbed()) {
        ++f.disturbed;
        f.ms.push_back(NAN);
        f.frameTime.push_back(NAN);
        return;
    }
    f.ms.push_back((capture.ArrivalUs() - double(pressed)) / 1000.0);
    f.frameTime.push_back((capture.FrameTimeUs() - double(pressed)) / 1000.0);
}

// Warm-up presses for each, then kTrials pairs, the order swapped every pair,
// each pair at its own phase of the period.
void Interleave(::Display* x, Capture& capture, Subject& a, Subject& b, double periodUs) {
    const int screen = DefaultScreen(x);
    XTestFakeMotionEvent(x, screen, DisplayWidth(x, screen) / 2, DisplayHeight(x, screen) / 2, 0);
    XSync(x, False);
    for (int trial = 0; trial < kWarmUp + kTrials; ++trial) {
        const bool record = trial >= kWarmUp;
        Subject& first = trial % 2 == 0 ? a : b;
        Subject& second = trial % 2 == 0 ? b : a;
        // Every phase once, in a scattered order (17 and kTrials share no factor).
        const double phase = (double((trial * 17) % kTrials) + 0.5) / kTrials;
        Trial(x, capture, first, record, periodUs, phase);
        Sleep(int(kSoundSeconds * 1000) + 30);
        Trial(x, capture, second, record, periodUs, phase);
        Sleep(int(kSoundSeconds * 1000) + 30);
    }
}

bool WaitForPorts(Capture& capture, const std::string& prefix, int port, int ms) {
    for (int waited = 0; waited < ms; waited += 100) {
        if (capture.ConnectFrom(prefix, port) > 0) return true;
        Sleep(100);
    }
    return false;
}

std::string LoadAverage() {
    std::ifstream in("/proc/loadavg");
    std::string one, five, fifteen;
    in >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

// Each thread of `pid`: its name, its scheduling class and priority (nice
// for the normal class, the real-time priority for FIFO and RR).
std::string Scheduling(pid_t pid) {
    std::string out;
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    std::error_code ec;
    std::vector<std::filesystem::path> paths;
    for (const auto& task : std::filesystem::directory_iterator(tasks, ec))
        paths.push_back(task.path());
    std::sort(paths.begin(), paths.end(), [](const auto& l, const auto& r) {
        return std::stol(l.filename().string()) < std::stol(r.filename().string());
    });
    for (const auto& path : paths) {
        std::ifstream statFile(path / "stat");
        std::string stat((std::istreambuf_iterator<char>(statFile)),
                         std::istreambuf_iterator<char>());
        const size_t open = stat.find('('), close = stat.rfind(')');
        if (open == std::string::npos || close == std::string::npos) continue;
        const std::string name = stat.substr(open + 1, close - open - 1);
        std::vector<std::string> fields;  // from field 3 (the state) on
        size_t at = close + 2;
        while (at < stat.size()) {
            const size_t space = stat.find(' ', at);
            fields.push_back(stat.substr(at, space - at));
            if (space == std::string::npos) break;
            at = space + 1;
        }
        if (fields.size() < 39) continue;
        const int nice = std::stoi(fields[19 - 3]);
        const int rt = std::stoi(fields[40 - 3]);
        const int policy = std::stoi(fields[41 - 3]);
        const char* cls = policy == 1   ? "fifo"
                          : policy == 2 ? "rr"
                          : policy == 0 ? "other"
                                        : "idle";
        if (!out.empty()) out += ", ";
        out += name + " " + cls + " " + std::to_string(policy == 1 || policy == 2 ? rt : nice);
    }
    return out;
}

// The main thread's class and priority (the first entry of Scheduling).
std::string MainThread(pid_t pid) {
    const std::string all = Scheduling(pid);
    const std::string first = all.substr(0, all.find(','));
    return first.substr(first.find(' ') + 1);
}

void Print(const char* who, int period, const Figures& f) {
    const std::vector<double> ms = f.Kept(f.ms), frameTime = f.Kept(f.frameTime);
    std::printf(
        "key_latency: %-7s %3d frames: median %6.2f ms  p10 %6.2f  p25 %6.2f  p75 %6.2f  p90 "
        "%6.2f  frame time median %6.2f  (%zu trials, %d missed, %d with an xrun)\n",
        who, period, Quantile(ms, 0.5), Quantile(ms, 0.1), Quantile(ms, 0.25), Quantile(ms, 0.75),
        Quantile(ms, 0.9), Quantile(frameTime, 0.5), ms.size(), f.missed, f.disturbed);
}

// kiv - bare of each pair in which both were kept.
std::vector<double> PairedDifferences(const Figures& kiv, const Figures& bare) {
    std::vector<double> d;
    for (size_t i = 0; i < std::min(kiv.ms.size(), bare.ms.size()); ++i)
        if (!std::isnan(kiv.ms[i]) && !std::isnan(bare.ms[i])) d.push_back(kiv.ms[i] - bare.ms[i]);
    return d;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--bare") == 0) return RunBareClient();
    const bool console = argc > 1 && std::strcmp(argv[1], "--console") == 0;
    if (std::getenv("JACK_DEFAULT_SERVER") == nullptr) {
        std::printf("key_latency: no JACK server named (JACK_DEFAULT_SERVER): skipped\n");
        return 0;
    }
    const std::string self = std::filesystem::canonical("/proc/self/exe").string();
    const std::string scratch =
        (std::filesystem::temp_directory_path() / ("kiv-key-" + std::to_string(::getpid())))
            .string();
    std::filesystem::create_directories(scratch + "/config");
    std::filesystem::create_directories(scratch + "/state");
    std::filesystem::create_directories(scratch + "/tmp");
    const std::string wave = scratch + "/level.wav";
    const std::string show = scratch + "/Keys.kiv";
    if (!WriteWave(wave, 48000) || !WriteShow(show, wave)) {
        std::printf("key_latency: the show could not be written\n");
        return 1;
    }

    kivbench::VirtualDisplay xvfb;
    ::Display* x = xvfb.Start(90, "1024x768x24") ? XOpenDisplay(xvfb.Name().c_str()) : nullptr;
    const std::string& display = xvfb.Name();
    int event = 0, error = 0, major = 0, minor = 0;
    if (x == nullptr || !XTestQueryExtension(x, &event, &error, &major, &minor)) {
        std::printf("key_latency: no virtual display with XTEST (Xvfb): skipped\n");
        return 0;
    }

    for (int period : {256, 64}) {
        // A server that did not come up is tried once more: on a loaded
        // machine one start in a few fails.
        auto started = std::make_unique<JackServer>(period);
        if (!started->Running()) {
            started.reset();
            started = std::make_unique<JackServer>(period);
        }
        JackServer& server = *started;
        if (!server.Running()) {
            std::printf("key_latency: no JACK server at %d frames: skipped\n", period);
            continue;
        }
        ::setenv("JACK_DEFAULT_SERVER", server.Name().c_str(), 1);
        std::filesystem::remove_all(scratch + "/config");
        std::filesystem::create_directories(scratch + "/config");
        const std::vector<std::string> env = {"DISPLAY=" + display,
                                              "QT_QPA_PLATFORM=xcb",
                                              "JACK_DEFAULT_SERVER=" + server.Name(),
                                              "XDG_CONFIG_HOME=" + scratch + "/config",
                                              "XDG_STATE_HOME=" + scratch + "/state",
                                              "TMPDIR=" + scratch + "/tmp",
                                              "KIV_EXIT_WHEN_READY="};
        const std::string workspace = scratch + "/Keys.workkiv";
        if (console && !WriteConsoleWorkspace(workspace, show, DisplayWidth(x, DefaultScreen(x)),
                                              DisplayHeight(x, DefaultScreen(x))))
            std::printf("key_latency: the workspace could not be written\n");

        Subject bare{"bare", 0, false, {}};
        Subject kiv{console ? "console" : "kiv", 1, console, {}};
        const std::string loadBefore = LoadAverage();
        std::string bareThreads, kivThreads;
        bool ran = false;
        {
            Capture capture;
            pid_t barePid = Spawn({self, "--bare"}, env);
            pid_t kivPid = Spawn({KIV_PROGRAM, console ? workspace : show}, env);
            if (capture.Open() && WaitForPorts(capture, std::string(kBareClient) + ":", 0, 20000) &&
                WaitForPorts(capture, "KIV:", 1, 60000) && FocusWindow(x, kBareClient, 20000) &&
                FocusWindow(x, "KIV v", 30000)) {
                // The first cue cued.
                Sleep(2000);
                Interleave(x, capture, bare, kiv, server.PeriodMs() * 1000.0);
                ran = true;
                bareThreads = Scheduling(barePid);
                kivThreads = Scheduling(kivPid);
                if (MainThread(barePid) != MainThread(kivPid))
                    std::printf(
                        "key_latency: the main threads are scheduled differently: "
                        "bare %s, kiv %s\n",
                        MainThread(barePid).c_str(), MainThread(kivPid).c_str());
            }
            Stop(kivPid);
            Stop(barePid);
        }
        if (!ran) std::printf("key_latency: the clients did not come up at %d frames\n", period);
        const int frames = int(server.Period());
        std::printf("key_latency: %d frames, load average before %s, after %s\n", frames,
                    loadBefore.c_str(), LoadAverage().c_str());
        std::printf("key_latency: threads of bare: %s\n", bareThreads.c_str());
        std::printf("key_latency: threads of kiv: %s\n", kivThreads.c_str());
        Print("bare", frames, bare.figures);
        Print(kiv.name, frames, kiv.figures);
        const std::vector<double> paired = PairedDifferences(kiv.figures, bare.figures);
        std::printf(
            "key_latency: %d frames: paired %s - bare: median %+.2f ms  p25 %+.2f  p75 "
            "%+.2f  (%zu pairs)\n",
            frames, kiv.name, Quantile(paired, 0.5), Quantile(paired, 0.25), Quantile(paired, 0.75),
            paired.size());
        if (console)
            std::printf(
                "key_latency: %d frames: console GO - bare key = %+.2f ms median (goal "
                "within %.2f ms: one period plus 1 ms)\n",
                frames, kiv.figures.Median() - bare.figures.Median(), server.PeriodMs() + 1.0);
        else
            std::printf(
                "key_latency: %d frames (%.2f ms a period): kiv - bare = %+.2f ms median "
                "(goal within 0.5 ms)\n",
                frames, server.PeriodMs(), kiv.figures.Median() - bare.figures.Median());
        std::fflush(stdout);
    }
    XCloseDisplay(x);
    std::filesystem::remove_all(scratch);
    return 0;
}
