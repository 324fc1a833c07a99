// A real key press to the first sound, through the running program: on a
// virtual X display of our own, XTEST presses the space bar into a `kiv`
// process whose show GOes its list on that key (a list trigger stored in the
// show); a JACK client of our own records the program's output and stamps
// the first non-zero sample with the server's frame time. The same rig,
// the same key, the same capture then time a bare libjack client (this
// program run with --bare: one X window and one JACK output that sounds on
// the key), so the difference is what the program adds. 41 trials (after
// warm-up presses) at 256 frames a period and at 64 (each on a private
// dummy server started here, unless the server JACK_DEFAULT_SERVER names
// already runs at that period). Goal: median within 0.5 ms of the bare
// client. Times are JACK microseconds (jack_get_time) from just before the
// key goes to the X server to the frame time of the first sound.
//
// With --console the program opens the show in a workspace that shows its
// command interface console, which gets the keys; each trial types "GO"
// there and times Enter, the console's GO, to the first sound. Goal: median
// within one period plus 1 ms of the bare client's key.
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

// Stamps the first non-zero sample after Arm() with its frame time.
class Capture {
public:
    Capture() {
        jack_status_t status{};
        client_ = jack_client_open("kivkeycapture", JackNoStartServer, &status);
        if (client_ == nullptr) return;
        port_ = jack_port_register(client_, "in", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
        jack_set_process_callback(client_, &Capture::Process, this);
        if (port_ == nullptr || jack_activate(client_) != 0) {
            jack_client_close(client_);
            client_ = nullptr;
        }
    }
    ~Capture() {
        if (client_ != nullptr) jack_client_close(client_);
    }
    bool Open() const { return client_ != nullptr; }
    // Connects every output port whose name starts with `prefix`.
    int ConnectFrom(const std::string& prefix) {
        int connected = 0;
        const char** ports = jack_get_ports(client_, ("^" + prefix).c_str(),
                                            JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput);
        for (const char** p = ports; p != nullptr && *p != nullptr; ++p)
            if (jack_connect(client_, *p, jack_port_name(port_)) == 0) ++connected;
        if (ports != nullptr) jack_free(ports);
        return connected;
    }
    void Arm() {
        first_.store(-1);
        silent_.store(false);
        armed_.store(true);
    }
    // The frame of the first sound since Arm(), or -1.
    long long First() const { return first_.load(); }
    // A whole period of silence came since the last sound.
    bool Silent() const { return silent_.load(); }
    jack_time_t TimeOf(long long frame) const {
        return jack_frames_to_time(client_, jack_nframes_t(frame));
    }

private:
    static int Process(jack_nframes_t n, void* arg) {
        auto* c = static_cast<Capture*>(arg);
        const auto* in = static_cast<const float*>(jack_port_get_buffer(c->port_, n));
        const jack_nframes_t start = jack_last_frame_time(c->client_);
        bool any = false;
        for (jack_nframes_t i = 0; i < n; ++i) {
            if (std::fabs(in[i]) < 1e-4f) continue;
            any = true;
            if (c->armed_.load() && c->first_.load() < 0) {
                c->first_.store(start + i);
                c->armed_.store(false);
            }
            break;
        }
        c->silent_.store(!any);
        return 0;
    }

    jack_client_t* client_ = nullptr;
    jack_port_t* port_ = nullptr;
    std::atomic<bool> armed_{false};
    std::atomic<bool> silent_{true};
    std::atomic<long long> first_{-1};
};

// ------------------------------------------------------------- the rig

struct Figures {
    std::vector<double> ms;
    int missed = 0;
    double Median() const { return Quantile(0.5); }
    double Quantile(double q) const {
        if (ms.empty()) return NAN;
        std::vector<double> sorted = ms;
        std::sort(sorted.begin(), sorted.end());
        return sorted[size_t(q * double(sorted.size() - 1) + 0.5)];
    }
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

// The show in a workspace whose console is shown on the edit desktop, in
// the middle of the screen.
bool WriteConsoleWorkspace(const std::string& path, const std::string& show, int width,
                           int height) {
    WorkspaceFile file;
    WorkspaceDocument doc;
    doc.path = show;
    file.documents.push_back(doc);
    file.console[0].visible = 1;
    file.console[0].rect = plat::RECT{width / 2 - 200, height / 2 - 12, width / 2 + 200,
                                      height / 2 + 48};
    std::vector<uint8_t> bytes = WriteWorkspaceFile(file);
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return bool(out);
}

// Presses the space bar kTrials times (after the warm-up) into whatever has
// the pointer, and times each press to the capture's first sound. With
// `console`, each trial types GO and times its Enter.
Figures Press(::Display* x, Capture& capture, bool console = false) {
    Figures figures;
    const KeyCode space = XKeysymToKeycode(x, console ? XK_Return : XK_space);
    const int screen = DefaultScreen(x);
    XTestFakeMotionEvent(x, screen, DisplayWidth(x, screen) / 2, DisplayHeight(x, screen) / 2, 0);
    XSync(x, False);
    for (int trial = 0; trial < kWarmUp + kTrials; ++trial) {
        // Silence first: the last sound is over.
        for (int i = 0; i < 200 && !capture.Silent(); ++i) Sleep(5);
        Sleep(20);
        if (console) {
            Click(x, XK_g);
            Click(x, XK_o);
            Sleep(30);
        }
        capture.Arm();
        const jack_time_t pressed = jack_get_time();
        XTestFakeKeyEvent(x, space, True, 0);
        XFlush(x);
        for (int i = 0; i < 1000 && capture.First() < 0; ++i) Sleep(1);
        XTestFakeKeyEvent(x, space, False, 0);
        XFlush(x);
        const long long first = capture.First();
        if (trial < kWarmUp) continue;
        if (first < 0) {
            ++figures.missed;
            continue;
        }
        figures.ms.push_back((double(capture.TimeOf(first)) - double(pressed)) / 1000.0);
        Sleep(int(kSoundSeconds * 1000) + 30);
    }
    return figures;
}

bool WaitForPorts(Capture& capture, const std::string& prefix, int ms) {
    for (int waited = 0; waited < ms; waited += 100) {
        if (capture.ConnectFrom(prefix) > 0) return true;
        Sleep(100);
    }
    return false;
}

void Print(const char* who, int period, const Figures& f) {
    std::printf(
        "key_latency: %-5s %3d frames: median %6.2f ms  p10 %6.2f  p90 %6.2f  (%zu trials, %d "
        "missed)\n",
        who, period, f.Median(), f.Quantile(0.1), f.Quantile(0.9), f.ms.size(), f.missed);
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
        JackServer server(period);
        if (!server.Running()) {
            std::printf("key_latency: no JACK server at %d frames: skipped\n", period);
            continue;
        }
        ::setenv("JACK_DEFAULT_SERVER", server.Name().c_str(), 1);
        const std::vector<std::string> env = {"DISPLAY=" + display,
                                              "QT_QPA_PLATFORM=xcb",
                                              "JACK_DEFAULT_SERVER=" + server.Name(),
                                              "XDG_CONFIG_HOME=" + scratch + "/config",
                                              "XDG_STATE_HOME=" + scratch + "/state",
                                              "TMPDIR=" + scratch + "/tmp",
                                              "KIV_EXIT_WHEN_READY="};
        Figures bare, kiv;
        {
            Capture capture;
            pid_t pid = Spawn({self, "--bare"}, env);
            if (capture.Open() && WaitForPorts(capture, std::string(kBareClient) + ":", 20000) &&
                FocusWindow(x, kBareClient, 20000)) {
                Sleep(500);
                bare = Press(x, capture);
            }
            Stop(pid);
        }
        {
            Capture capture;
            std::filesystem::remove_all(scratch + "/config");
            std::filesystem::create_directories(scratch + "/config");
            const std::string workspace = scratch + "/Keys.workkiv";
            if (console &&
                !WriteConsoleWorkspace(workspace, show, DisplayWidth(x, DefaultScreen(x)),
                                       DisplayHeight(x, DefaultScreen(x))))
                std::printf("key_latency: the workspace could not be written\n");
            pid_t pid = Spawn({KIV_PROGRAM, console ? workspace : show}, env);
            if (capture.Open() && WaitForPorts(capture, "KIV:", 60000) &&
                FocusWindow(x, "KIV v", 30000)) {
                // The first cue cued.
                Sleep(2000);
                if (console) {
                    // As the operator would: a click in the console's line, in
                    // the middle of the screen, with the console in front.
                    FocusWindow(x, "Command Interface", 10000);
                    const int screen = DefaultScreen(x);
                    XTestFakeMotionEvent(x, screen, DisplayWidth(x, screen) / 2,
                                         DisplayHeight(x, screen) / 2, 0);
                    XTestFakeButtonEvent(x, 1, True, 0);
                    XTestFakeButtonEvent(x, 1, False, 0);
                    XFlush(x);
                    Sleep(300);
                }
                kiv = Press(x, capture, console);
            }
            Stop(pid);
        }
        Print("bare", int(server.Period()), bare);
        Print(console ? "console" : "kiv", int(server.Period()), kiv);
        if (console)
            std::printf("key_latency: %d frames: console GO - bare key = %+.2f ms median (goal "
                        "within %.2f ms: one period plus 1 ms)\n",
                        int(server.Period()), kiv.Median() - bare.Median(), server.PeriodMs() + 1.0);
        else
            std::printf("key_latency: %d frames (%.2f ms a period): kiv - bare = %+.2f ms median "
                        "(goal within 0.5 ms)\n",
                        int(server.Period()), server.PeriodMs(), kiv.Median() - bare.Median());
        std::fflush(stdout);
    }
    XCloseDisplay(x);
    std::filesystem::remove_all(scratch);
    return 0;
}
