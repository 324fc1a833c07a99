// PulseAudio and ALSA outputs are reached through a module the engine loads
// when first asked: it is found beside the engine library, refused when it
// is not the one built with us, and it is what opening their outputs uses.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/audio/DeviceEnumerator.h"
#include "platform/audio/RtAudioModule.h"
#include "platform/core/Library.h"

namespace {

namespace fs = std::filesystem;
namespace rtaudio = plat::audio::rtaudio;
using plat::audio::DeviceEntry;
using plat::audio::DeviceEnumerator;

// The folder of the engine library this test program loaded.
std::string EngineLibraryFolder() {
    Dl_info info{};
    // A function the engine library holds (this program does not link the
    // platform's copy of it).
    const void* inEngine = reinterpret_cast<const void*>(&DeviceEnumerator::Enumerate);
    if (::dladdr(inEngine, &info) == 0 || info.dli_fname == nullptr) return {};
    return fs::canonical(info.dli_fname).parent_path().string();
}

TEST(SoundModule, IsLookedForBesideTheEngineLibraryAndFoundThere) {
    const std::string engine = EngineLibraryFolder();
    ASSERT_FALSE(engine.empty());
    EXPECT_NE(fs::path(engine).filename(), "tests") << "the engine library is not the program's";
    EXPECT_EQ(rtaudio::ModulePath(), engine + "/" + rtaudio::kModuleFile);
    EXPECT_EQ(fs::canonical(rtaudio::ModulePath()), fs::canonical(KIV_RTAUDIO_MODULE));
    std::string error;
    const rtaudio::Module* module = rtaudio::LoadModule(&error);
    ASSERT_NE(module, nullptr) << error;
    EXPECT_EQ(module->version, rtaudio::kModuleVersion);
    EXPECT_EQ(rtaudio::LoadModule(), module);  // loaded once
}

TEST(SoundModule, OnlyTheModuleBuiltWithTheEngineIsTaken) {
    const std::string missing =
        (fs::temp_directory_path() / "kiv-no-such-folder" / rtaudio::kModuleFile).string();
    struct Case {
        const char* what;
        std::string path;
        bool taken;
        std::string reason;  // part of the error
    };
    const Case cases[] = {
        {"the module", KIV_RTAUDIO_MODULE, true, ""},
        {"no file there", missing, false, "kiv-no-such-folder"},
        {"a library without the entry point", KIV_SAMPLE_LIBRARY, false,
         "is not the sound module of this build"},
        {"a relative path", rtaudio::kModuleFile, false, "Not an absolute path"},
    };
    for (const Case& c : cases) {
        plat::Library library;
        std::string error;
        const rtaudio::Module* module = rtaudio::LoadModuleFile(c.path, library, &error);
        EXPECT_EQ(module != nullptr, c.taken) << c.what;
        EXPECT_EQ(library.IsLoaded(), c.taken) << c.what;
        if (c.taken) {
            EXPECT_EQ(module->size, sizeof(rtaudio::Module)) << c.what;
        } else {
            EXPECT_NE(error.find(c.reason), std::string::npos) << c.what << ": " << error;
        }
    }
}

TEST(SoundModule, OpeningAnOutputThatIsNotThereGivesTheSystemsOwnReason) {
    // The module looked at the system's outputs: the reason is its own,
    // not a failure to load it.
    for (const char* id : {"pulse:kiv no such output", "alsa:kiv no such output"}) {
        std::string error;
        EXPECT_EQ(DeviceEnumerator::Open(DeviceEntry{"Gone", id}, &error), nullptr) << id;
        EXPECT_EQ(error, "no such output") << id;
    }
}

}  // namespace
