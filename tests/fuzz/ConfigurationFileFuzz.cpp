// The engine configuration file of any bytes. Loading either refuses it and
// leaves the engine's settings as they were (a refused file stays on disk
// unchanged), or loads it; a loaded file saved, loaded into a fresh engine
// and saved again gives the same bytes, so a configuration never drifts
// from one start of the program to the next.
#include <cstdint>
#include <string>
#include <vector>

#include "app/EngineConfiguration.h"
#include "engine/core/EffectEngine.h"
#include "platform/core/Archive.h"
#include "platform/core/Files.h"
#include "support/EngineAtRest.h"
#include "support/Harness.h"
#include "tests/fuzz/FuzzSupport.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes ReadBack(const std::string& path) {
    Bytes bytes;
    KIV_FUZZ_CHECK(plat::ReadWholeFile(path, bytes));
    return bytes;
}

// The engine's settings record as it would store them.
Bytes Settings(CEffectEngine& engine) {
    Bytes bytes;
    plat::Archive ar(plat::Archive::store, bytes);
    engine.Serialize(ar);
    return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kivfuzz::AnswerMessageBoxes();
    kivtest::Harness harness;
    kivtest::EngineAtRest atRest;
    const std::string path = harness.TempPath("KIVConfig.dat");
    const Bytes input(data, data + size);
    KIV_FUZZ_CHECK(kivfuzz::WriteInputFile(path, data, size));

    CEffectEngine engine;
    const Bytes before = Settings(engine);
    const ConfigurationLoad load = LoadEngineConfiguration(engine, path);
    if (load != ConfigurationLoad::loaded) {
        KIV_FUZZ_CHECK(Settings(engine) == before);
        KIV_FUZZ_CHECK(ReadBack(path) == input);
        return 0;
    }
    const std::string saved = harness.TempPath("saved.dat");
    KIV_FUZZ_CHECK(SaveEngineConfiguration(engine, saved));
    const Bytes once = ReadBack(saved);
    CEffectEngine fresh;
    KIV_FUZZ_CHECK(LoadEngineConfiguration(fresh, saved) == ConfigurationLoad::loaded);
    KIV_FUZZ_CHECK(Settings(fresh) == Settings(engine));
    const std::string again = harness.TempPath("again.dat");
    KIV_FUZZ_CHECK(SaveEngineConfiguration(fresh, again));
    KIV_FUZZ_CHECK(ReadBack(again) == once);
    return 0;
}
