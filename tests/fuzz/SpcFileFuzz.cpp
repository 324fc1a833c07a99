// The companion file of old cue files over any bytes, read from a file as
// the importer reads it: it never fails, keeps at most the entries the file
// holds, and every key it holds is found.
#include <cstdint>
#include <string>

#include "engine/devices/Version4Import.h"
#include "tests/fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string folder = [] {
        std::string templ = "/tmp/kiv-spc-fuzz-XXXXXX";
        return std::string(mkdtemp(templ.data()) ? templ.c_str() : "/tmp");
    }();
    KIV_FUZZ_CHECK(kivfuzz::WriteInputFile(folder + "/show.SPC", data, size));
    CKIVSpecialList specials;
    specials.SetFileName(folder + "/show.kiv");
    KIV_FUZZ_CHECK(specials.Load() == 1);
    KIV_FUZZ_CHECK(size_t(specials.GetCount()) * 4 + 2 <= size || specials.GetCount() == 0);
    if (size >= 6) {
        int key = data[2] | (data[3] << 8), value = -1;
        KIV_FUZZ_CHECK(specials.Lookup(key, value) == (specials.GetCount() > 0));
        if (specials.GetCount() > 0) KIV_FUZZ_CHECK(value == (data[4] | (data[5] << 8)));
    }
    return 0;
}
