// The version-4 sound effects file reader over any bytes (the file behind
// its header). Whatever is read must store and load again.
#include <cstdint>

#include "engine/devices/Version4Import.h"
#include "tests/fuzz/Version4Fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> bytes(data, data + size);
    kivfuzz::ImportOldFile(CEffectList::LIST_EFFECTS, [&](CEffectList& list) {
        plat::Archive ar(plat::Archive::load, bytes);
        SerializeSoundsVersion4(list, ar);
    });
    return 0;
}
