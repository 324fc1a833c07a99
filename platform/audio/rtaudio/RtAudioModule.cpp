// The module that reaches PulseAudio and ALSA through RtAudio (see
// platform/audio/RtAudioModule.h). It links RtAudio and nothing of ours.
#include <RtAudio.h>
#include <dlfcn.h>

#include <algorithm>
#include <optional>

#include "platform/audio/RtAudioModule.h"

namespace {

using plat::audio::rtaudio::Module;
using plat::audio::rtaudio::Stream;
using plat::audio::rtaudio::StreamRequest;
using plat::audio::rtaudio::System;

RtAudio::Api ApiOf(System system) {
    return system == System::PulseAudio ? RtAudio::LINUX_PULSE : RtAudio::LINUX_ALSA;
}

bool IsCompiled(RtAudio::Api api) {
    std::vector<RtAudio::Api> compiled;
    RtAudio::getCompiledApi(compiled);
    return std::find(compiled.begin(), compiled.end(), api) != compiled.end();
}

// The ALSA library reports every card it fails to find on standard error;
// looking for outputs on a machine without any is not worth a page of that.
extern "C" void SilentAlsaError(const char*, int, const char*, int, const char*, ...) {}

class QuietAlsa {
public:
    QuietAlsa() {
        set_ = reinterpret_cast<SetHandler>(dlsym(RTLD_DEFAULT, "snd_lib_error_set_handler"));
        if (set_) set_(&SilentAlsaError);
    }
    ~QuietAlsa() {
        if (set_) set_(nullptr);
    }
    QuietAlsa(const QuietAlsa&) = delete;
    QuietAlsa& operator=(const QuietAlsa&) = delete;

private:
    using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
    using SetHandler = int (*)(Handler);
    SetHandler set_ = nullptr;
};

// Every RtAudio error means "none".
std::vector<std::string> ProbeOutputs(System system) {
    const RtAudio::Api api = ApiOf(system);
    std::vector<std::string> names;
    try {
        if (!IsCompiled(api)) return names;
        std::optional<QuietAlsa> quiet;
        if (api == RtAudio::LINUX_ALSA) quiet.emplace();
        RtAudio audio(api);
        audio.showWarnings(false);
        if (audio.getCurrentApi() != api) return names;
        const unsigned int count = audio.getDeviceCount();
        for (unsigned int id = 0; id < count; ++id) {
            try {
                const RtAudio::DeviceInfo info = audio.getDeviceInfo(id);
                if (info.probed && info.outputChannels > 0) names.push_back(info.name);
            } catch (const RtAudioError&) {
                // A device that cannot be probed is not listed.
            }
        }
    } catch (const RtAudioError&) {
        names.clear();
    } catch (const std::exception&) {
        names.clear();
    }
    return names;
}

// Without an error callback RtAudio throws from its own threads. Errors that
// matter show as a stream that no longer runs.
void IgnoreError(RtAudioError::Type, const std::string&) {}

class RtStream final : public Stream {
public:
    RtStream(RtAudio::Api api, const StreamRequest& request)
        : audio_(api), render_(request.render), user_(request.user) {
        audio_.showWarnings(false);
    }

    ~RtStream() override {
        try {
            // Closing stops a running stream without waiting for it to drain.
            if (audio_.isStreamOpen()) audio_.closeStream();
        } catch (const RtAudioError&) {
            // Closing what the server already closed: nothing left to do.
        }
    }
    RtStream(const RtStream&) = delete;
    RtStream& operator=(const RtStream&) = delete;

    bool IsRunning() const override {
        return const_cast<RtAudio&>(audio_).isStreamRunning();
    }

    // Throws RtAudioError; the reason otherwise.
    std::string Open(RtAudio::Api api, const StreamRequest& request) {
        // RtAudio falls back to another system when asked for one it lacks.
        if (audio_.getCurrentApi() != api) return "sound system not built in";
        const unsigned int count = audio_.getDeviceCount();
        for (unsigned int id = 0; id < count; ++id) {
            const RtAudio::DeviceInfo info = audio_.getDeviceInfo(id);
            if (!info.probed || info.name != request.output || info.outputChannels == 0) continue;

            sampleRates = info.sampleRates;
            preferredRate = info.preferredSampleRate;
            outputs = info.outputChannels;

            RtAudio::StreamParameters parameters;
            parameters.deviceId = id;
            parameters.nChannels = std::min(request.channels, info.outputChannels);
            parameters.firstChannel = 0;
            RtAudio::StreamOptions options;
            options.streamName = request.clientName;
            options.flags = RTAUDIO_SCHEDULE_REALTIME;
            unsigned int frames = request.periodFrames;
            audio_.openStream(&parameters, nullptr, RTAUDIO_FLOAT32,
                              plat::audio::rtaudio::RateFor(info.sampleRates,
                                                            info.preferredSampleRate, request.rate),
                              &frames, &RtStream::Callback, this, &options, &IgnoreError);
            // Both are read by the callback, which runs only once started.
            rate = audio_.getStreamSampleRate();
            channels = parameters.nChannels;
            audio_.startStream();
            if (!audio_.isStreamRunning()) return "the stream did not start";
            return {};
        }
        return "no such output";
    }

private:
    static int Callback(void* out, void*, unsigned int frames, double, RtAudioStreamStatus status,
                        void* user) {
        auto* self = static_cast<RtStream*>(user);
        self->render_(self->user_, static_cast<float*>(out), frames, self->rate, self->channels,
                      (status & RTAUDIO_OUTPUT_UNDERFLOW) != 0,
                      (status & RTAUDIO_INPUT_OVERFLOW) != 0);
        return 0;
    }

    RtAudio audio_;
    const plat::audio::rtaudio::Render render_;
    void* const user_;
};

std::unique_ptr<Stream> Open(System system, const StreamRequest& request, std::string* error) {
    const RtAudio::Api api = ApiOf(system);
    std::string reason;
    try {
        auto stream = std::make_unique<RtStream>(api, request);
        reason = stream->Open(api, request);
        if (reason.empty()) return stream;
    } catch (const RtAudioError& e) {
        reason = e.getMessage();
    } catch (const std::exception& e) {
        reason = e.what();
    }
    if (error) *error = reason;
    return nullptr;
}

constexpr Module kModule{plat::audio::rtaudio::kModuleVersion, sizeof(Module), &ProbeOutputs,
                         &Open};

}  // namespace

extern "C" __attribute__((visibility("default"))) const Module* kiv_rtaudio_module() {
    return &kModule;
}
