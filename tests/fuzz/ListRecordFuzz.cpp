// The list record over any bytes: the first byte picks a cue list (even) or
// an effects list (odd), the rest is the record. A damaged record must load
// what it can and throw only the archive's exception; what loaded must store.
//
// A record that loads is stored, that is loaded into a fresh list and stored
// again: the two stored records must be the same bytes, or a save and reopen
// would change the show.
//
// The same bytes are read apart too (as the show given at start-up is read
// ahead): a read apart that ends clean, adopted by a fresh list, must store
// what the list's own read stores.
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/EffectEngine.h"
#include "engine/core/EffectList.h"
#include "engine/core/ListRecord.h"
#include "engine/devices/SoundDeviceList.h"
#include "platform/audio/TestDevice.h"
#include "platform/core/Archive.h"
#include "support/EngineAtRest.h"
#include "support/Harness.h"
#include "support/RecordingWindow.h"
#include "tests/fuzz/FuzzSupport.h"

namespace {

using Bytes = std::vector<uint8_t>;

// MIDI outputs that open and close whatever is asked of them.
class MidiOutputs : public COutputDeviceList {
public:
    int GetCount() const override { return 3; }
    std::string GetDisplayName(int position) const override {
        return "Midi " + std::to_string(position + 1);
    }
    bool Open(const std::string&) override { return true; }
    bool Close(const std::string&) override { return true; }
};

// Sound outputs are test devices, so loading a list opens no real device.
class FuzzEngine : public CEffectEngine {
public:
    COutputDeviceList* GetOutputDeviceList(int mode) override {
        if (mode == CSubMixer::MODE_WAVE) return &wave;
        if (mode == CSubMixer::MODE_MIDI) return &midi;
        return nullptr;
    }
    CSoundDeviceList wave{nullptr,
                          0,
                          {{"Card A", "a"}, {"Card B", "b"}, {"Card C", "c"}},
                          [](const plat::audio::DeviceEntry& entry) {
                              return std::make_unique<plat::audio::TestDevice>(
                                  plat::audio::WaveFormat::Pcm(11025, 2, 16), entry.description);
                          }};
    MidiOutputs midi;
};

// The document empties a list before it loads into it.
CEffectList* EmptyList(plat::Window& owner, int kind) {
    auto* list = new CEffectList(&owner, kind);
    list->RemoveAll();
    return list;
}

Bytes Store(CEffectList& list) {
    Bytes bytes;
    plat::Archive ar(plat::Archive::store, bytes);
    list.Serialize(ar);
    return bytes;
}

// False when the archive threw.
bool Load(CEffectList& list, Bytes bytes) {
    plat::Archive ar(plat::Archive::load, bytes);
    try {
        list.Serialize(ar);
    } catch (const plat::ArchiveException&) {
        return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const int kind = data[0] & 1;
    const Bytes record(data + 1, data + size);

    kivfuzz::AnswerMessageBoxes();
    kivtest::Harness harness;
    kivtest::EngineAtRest atRest;
    FuzzEngine engine;
    kivtest::RecordingWindow owner;

    CEffectList* first = EmptyList(owner, kind);
    const bool loaded = Load(*first, record);
    {
        CListRecord apart;
        const std::atomic<bool> cancel{false};
        Bytes bytes = record;
        plat::Archive ar(plat::Archive::load, bytes);
        if (apart.Read(ar, cancel)) {
            KIV_FUZZ_CHECK(loaded && !first->IsLoadIncomplete());
            CEffectList* adopted = EmptyList(owner, kind);
            adopted->AdoptRecord(apart);
            KIV_FUZZ_CHECK(Store(*adopted) == Store(*first));
        }
    }
    if (!loaded) {
        // A damaged record keeps what it read, and that must still store.
        KIV_FUZZ_CHECK(first->IsLoadIncomplete());
        Store(*first);
    } else {
        const Bytes stored = Store(*first);
        CEffectList* second = EmptyList(owner, kind);
        KIV_FUZZ_CHECK(Load(*second, stored));
        KIV_FUZZ_CHECK(!second->IsLoadIncomplete());
        KIV_FUZZ_CHECK(second->GetCount() == first->GetCount());
        KIV_FUZZ_CHECK(Store(*second) == stored);
    }
    owner.DestroyWindow();  // the lists go with it
    harness.Pump();
    return 0;
}
