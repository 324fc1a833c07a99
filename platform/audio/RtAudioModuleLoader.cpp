// Finding and loading the RtAudio module (RtAudioModule.h).
#include <dlfcn.h>

#include <filesystem>
#include <mutex>

#include "platform/audio/RtAudioModule.h"
#include "platform/core/Library.h"
#include "platform/core/Log.h"

namespace plat::audio::rtaudio {

namespace {

std::mutex g_mutex;
std::string g_folderForTests;
bool g_tried = false;
const Module* g_module = nullptr;
std::string g_failure;

// The folder of the library (or program) this code was linked into: the
// engine library's, installed or in the build tree; the module is built and
// installed beside it. Never the working folder or a search path.
std::string OwnFolder() {
    Dl_info info{};
    if (::dladdr(reinterpret_cast<const void*>(&OwnFolder), &info) == 0 ||
        info.dli_fname == nullptr)
        return {};
    std::error_code ec;
    const std::filesystem::path self = std::filesystem::canonical(info.dli_fname, ec);
    return ec ? std::string() : self.parent_path().string();
}

std::string PathLocked() {
    const std::string folder = g_folderForTests.empty() ? OwnFolder() : g_folderForTests;
    return folder.empty() ? std::string() : folder + "/" + kModuleFile;
}

const Module* Load(std::string* failure) {
    const std::string path = PathLocked();
    if (path.empty()) {
        *failure = "the engine library's folder is not known";
        return nullptr;
    }
    // Kept loaded to the end of the process, past every static destructor:
    // its streams and their threads live in it.
    static Library* const library = new Library;
    return LoadModuleFile(path, *library, failure);
}

}  // namespace

const Module* LoadModule(std::string* error) {
    std::lock_guard lock(g_mutex);
    if (!g_tried) {
        g_tried = true;
        g_module = Load(&g_failure);
        // Once per process: the outputs are listed without these systems.
        if (g_module == nullptr)
            log::Warn("PulseAudio and ALSA outputs are not available: " + g_failure);
    }
    if (g_module == nullptr && error != nullptr) *error = g_failure;
    return g_module;
}

void SetModuleFolderForTests(const std::string& folder) {
    std::lock_guard lock(g_mutex);
    g_folderForTests = folder;
}

const Module* LoadModuleFile(const std::string& path, Library& library, std::string* error) {
    std::string failure;
    if (!library.Load(path, &failure)) {
        if (error) *error = failure;
        return nullptr;
    }
    using EntryPoint = const Module* (*)();
    auto entry = reinterpret_cast<EntryPoint>(library.Symbol(kModuleEntryPoint));
    const Module* module = entry != nullptr ? entry() : nullptr;
    if (module == nullptr || module->version != kModuleVersion ||
        module->size != sizeof(Module) || module->probeOutputs == nullptr ||
        module->open == nullptr) {
        if (error) *error = path + " is not the sound module of this build";
        library.Unload();
        return nullptr;
    }
    return module;
}

std::string ModulePath() {
    std::lock_guard lock(g_mutex);
    return PathLocked();
}

}  // namespace plat::audio::rtaudio
