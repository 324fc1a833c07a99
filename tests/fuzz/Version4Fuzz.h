#pragma once
// What the version-4 fuzz targets share: an engine whose outputs are test
// devices and a list owner, so that importing opens no real device.
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/EffectEngine.h"
#include "engine/core/EffectList.h"
#include "platform/core/Archive.h"
#include "support/EngineAtRest.h"
#include "support/Harness.h"
#include "support/RecordingWindow.h"
#include "tests/fuzz/FuzzSupport.h"

namespace kivfuzz {

// Runs `import` over a fresh list of `kind`; the list must then store, and
// what it stored must load again.
template <class Import>
void ImportOldFile(int kind, Import import) {
    AnswerMessageBoxes();
    kivtest::Harness harness;
    kivtest::EngineAtRest atRest;
    CEffectEngine engine;
    kivtest::RecordingWindow owner;
    auto* list = new CEffectList(&owner, kind);
    list->RemoveAll();
    import(*list);
    std::vector<uint8_t> stored;
    {
        plat::Archive ar(plat::Archive::store, stored);
        list->Serialize(ar);
    }
    auto* back = new CEffectList(&owner, kind);
    back->RemoveAll();
    plat::Archive ar(plat::Archive::load, stored);
    try {
        back->Serialize(ar);
    } catch (const plat::ArchiveException&) {
        KIV_FUZZ_CHECK(!"an imported list must load after it is stored");
    }
    KIV_FUZZ_CHECK(back->GetCount() == list->GetCount());
    owner.DestroyWindow();  // the lists go with it
    harness.Pump();
}

}  // namespace kivfuzz
