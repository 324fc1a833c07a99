// The plug-in effect's record and the plug-ins' workspace block over any
// bytes: the first byte picks the record (even) or the block (odd). No
// plug-in is loaded, so the effect keeps its data as read.
//
// A record that loads must store, and the stored bytes load and store again
// the same: a show saved without its plug-in must lose nothing. A damaged
// record throws only the archive's exception, and never allocates for a
// count the record cannot hold. A damaged block is reported, not thrown.
#include <cstdint>
#include <vector>

#include "engine/core/EffectEngine.h"
#include "engine/core/EffectList.h"
#include "engine/core/PlugInEffect.h"
#include "platform/core/Archive.h"
#include "support/EngineAtRest.h"
#include "support/Harness.h"
#include "support/RecordingWindow.h"
#include "tests/fuzz/FuzzSupport.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Store(CPlugInEffect& effect, CEffectList* list) {
    Bytes bytes;
    plat::Archive ar(plat::Archive::store, bytes);
    effect.Serialize(ar, list);
    return bytes;
}

// False when the archive threw.
bool Load(CPlugInEffect& effect, CEffectList* list, Bytes bytes) {
    plat::Archive ar(plat::Archive::load, bytes);
    try {
        effect.Serialize(ar, list);
    } catch (const plat::ArchiveException&) {
        return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const bool block = (data[0] & 1) != 0;
    Bytes input(data + 1, data + size);

    kivfuzz::AnswerMessageBoxes();
    kivtest::Harness harness;
    kivtest::EngineAtRest atRest;
    CPlugInHost::SetFolderForTests(harness.TempDir());  // holds no plug-in
    {
        CEffectEngine engine;
        if (block) {
            plat::Archive ar(plat::Archive::load, input);
            engine.SerializePlugins(ar);
        } else {
            kivtest::RecordingWindow owner;
            auto* list = new CEffectList(&owner, CEffectList::LIST_EFFECTS);
            CPlugInEffect first;
            first.AttachPlugIn(245);
            if (Load(first, list, input)) {
                const Bytes stored = Store(first, list);
                CPlugInEffect second;
                second.AttachPlugIn(245);
                KIV_FUZZ_CHECK(Load(second, list, stored));
                KIV_FUZZ_CHECK(second.GetStoredData() == first.GetStoredData());
                KIV_FUZZ_CHECK(Store(second, list) == stored);
            }
            owner.DestroyWindow();  // the list goes with it
        }
        harness.Pump();
    }
    CPlugInHost::SetFolderForTests("");
    return 0;
}
