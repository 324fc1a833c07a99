// The version-4 cue file reader over any bytes: the first byte is the size
// of a companion file's part, which follows; the rest is the cue file behind
// its header. Whatever is read must be a list that stores and loads again,
// with its end-of-show row last.
#include <cstdint>

#include "engine/core/EffectTypes.h"
#include "engine/devices/Version4Import.h"
#include "tests/fuzz/Version4Fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    size_t spcSize = std::min<size_t>(data[0], size - 1);
    std::vector<uint8_t> spc(data + 1, data + 1 + spcSize);
    std::vector<uint8_t> cues(data + 1 + spcSize, data + size);
    kivfuzz::ImportOldFile(CEffectList::LIST_CUES, [&](CEffectList& list) {
        CKIVSpecialList specials;
        plat::Archive spcArchive(plat::Archive::load, spc);
        try {
            specials.Read(spcArchive);
        } catch (const plat::ArchiveException&) {
        }
        plat::Archive ar(plat::Archive::load, cues);
        SerializeCuesVersion4(list, ar, specials);
        KIV_FUZZ_CHECK(list.GetCount() >= 1);
        KIV_FUZZ_CHECK(list.GetType(list.GetCount() - 1) == EFFECT_END);
    });
    return 0;
}
