#pragma once
// PulseAudio and ALSA outputs are reached through RtAudio, which lives in a
// module of its own (libkivrtaudio.so, beside the engine library) loaded the
// first time one of their outputs is listed or opened. RtAudio brings
// PulseAudio's client, libsndfile and its codecs: fourteen libraries a start
// of the program would otherwise load and bind although it opens none of
// them. JACK outputs never need it (the program's own client serves them).
//
// This header is all the module and the engine share. The module holds no
// other code of ours, so it loads into any program that lists outputs; it is
// built with the program, and the entry point's version and size are checked.
#include <memory>
#include <string>
#include <vector>

namespace plat {
class Library;
}

namespace plat::audio::rtaudio {

// The sound systems the module reaches.
enum class System : int { PulseAudio = 1, Alsa = 2 };

// The rate a stream runs at: the wanted rate when the output offers it, else
// the output's own preferred rate, else its highest.
inline unsigned int RateFor(const std::vector<unsigned int>& rates, unsigned int preferred,
                            unsigned int wanted) {
    for (unsigned int rate : rates)
        if (rate == wanted) return wanted;
    if (preferred) return preferred;
    if (!rates.empty()) return rates.back();
    return wanted;
}

// Called on the stream's own thread for every period: fill `frames` frames of
// `channels` interleaved floats at `rate`. `underrun`/`overrun` report a
// period the system lost.
using Render = void (*)(void* user, float* out, unsigned int frames, unsigned int rate,
                        unsigned int channels, bool underrun, bool overrun) noexcept;

struct StreamRequest {
    std::string output;      // the output's name, as listed
    std::string clientName;  // the name sound servers show
    unsigned int rate = 0;   // wanted; see RateFor
    unsigned int channels = 0;  // wanted, at most the output's own
    unsigned int periodFrames = 512;
    Render render = nullptr;
    void* user = nullptr;
};

// A float stream on one output, started when opened. Destroying it closes it
// at once (a running stream is stopped without draining).
class Stream {
public:
    virtual ~Stream() = default;
    // False once the stream stopped by itself (the server went away).
    virtual bool IsRunning() const = 0;

    // What the output offers, as found when the stream was opened.
    std::vector<unsigned int> sampleRates;
    unsigned int preferredRate = 0;
    unsigned int outputs = 0;
    // What the stream runs at.
    unsigned int rate = 0;
    unsigned int channels = 0;
};

// The module's entry point gives this table.
struct Module {
    int version;
    unsigned int size;  // sizeof(Module) as the module was built
    // The names of the system's outputs; empty when the system is absent,
    // fails or is not built into RtAudio.
    std::vector<std::string> (*probeOutputs)(System system);
    // Opens and starts a stream; null with the reason in *error.
    std::unique_ptr<Stream> (*open)(System system, const StreamRequest& request,
                                    std::string* error);
};

constexpr int kModuleVersion = 1;
constexpr const char* kModuleFile = "libkivrtaudio.so";
constexpr const char* kModuleEntryPoint = "kiv_rtaudio_module";

// The engine's side. The module, loaded once per process from the folder of
// the library that holds this code (the engine library; a test program that
// holds it itself may name another folder first), and kept loaded. Null, with
// the reason in *error, when it is missing or not the one built with us: the
// PulseAudio and ALSA outputs are then not listed. Any thread.
const Module* LoadModule(std::string* error = nullptr);
// The folder LoadModule looks in; empty for the default. Only before the
// first LoadModule of the process.
void SetModuleFolderForTests(const std::string& folder);
// Where the module is looked for.
std::string ModulePath();
// Loads the module file at `path` into `library` and checks its entry
// point; null with the reason in *error (then `library` holds nothing).
const Module* LoadModuleFile(const std::string& path, Library& library, std::string* error);

}  // namespace plat::audio::rtaudio
