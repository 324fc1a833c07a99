// Show-control messages of any bytes acting on cue lists: two lists that
// take show control (one named "1"), one that does not, and an effects list,
// with cue numbers shared, repeated and missing. Whatever a message says, the
// receiver touches no list that does not take show control and no effects
// list, and selects only rows that exist.
// The first byte sets the engine's accepted device ids, so the all-call id
// is sometimes taken out.
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "engine/core/EffectEngine.h"
#include "engine/core/EffectList.h"
#include "engine/devices/MscReceiver.h"
#include "support/EngineAtRest.h"
#include "support/Harness.h"
#include "support/RecordingWindow.h"
#include "support/ScopedEffectClass.h"
#include "tests/engine/ProbeEffect.h"
#include "tests/fuzz/FuzzSupport.h"

namespace {

using kivtest::ProbeEffect;

CEffectList* NewList(plat::Window& owner, int kind, const std::vector<std::string>& cues,
                     const std::string& letter, bool msc) {
    auto* list = new CEffectList(&owner, kind);
    for (const std::string& cue : cues) {
        std::unique_ptr<CEffect> ownedE = list->CreateEffect(EFFECT_WAVE);
        CEffect* e = ownedE.get();
        e->m_strCueNumber = cue;
        list->InsertEffect(list->GetCount() - 1, std::move(ownedE));
    }
    list->SetListLetter(letter);
    list->m_bMSC = msc ? 1 : 0;
    return list;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    kivfuzz::AnswerMessageBoxes();
    kivtest::Harness harness;
    kivtest::EngineAtRest atRest;
    kivtest::ScopedEffectClass probes{EFFECT_WAVE, [](plat::HWND h) -> std::unique_ptr<CEffect> {
                                          return std::make_unique<ProbeEffect>(h);
                                      }};
    kivtest::RecordingWindow frame{"MainFrame"};
    kivtest::RecordingWindow doc;
    CEffectEngine engine{&frame};
    const uint8_t ids = data[0];
    engine.m_nMscDeviceIdCount = 1 + (ids & 1);
    engine.m_mscDeviceIds[0] = ids & 2 ? 0x7F : ids >> 2;
    engine.m_mscDeviceIds[1] = ids >> 2;

    CEffectList* first = NewList(doc, CEffectList::LIST_CUES, {"1.00", "1.00", "", "2.50", "12.00"},
                                 "1", true);
    CEffectList* second = NewList(doc, CEffectList::LIST_CUES, {"1.00", "3.00"}, "", true);
    CEffectList* deaf = NewList(doc, CEffectList::LIST_CUES, {"1.00", "2.50"}, "2", false);
    CEffectList* effects = NewList(doc, CEffectList::LIST_EFFECTS, {"1.00", "12.00"}, "3", true);
    // Something to pause, resume and stop in every list.
    for (CEffectList* list : {first, second, deaf, effects}) {
        list->GetEffect(0)->Cue();
        list->GetEffect(0)->Play(PLAY_MANUAL);
    }
    ProbeEffect::calls.clear();

    CMSCReceiver receiver(&engine);
    receiver.Receive(data + 1, size - 1);
    harness.Pump();

    const std::set<plat::LPARAM> taking = {kivtest::L(first), kivtest::L(second)};
    for (const kivtest::Message& m : doc.messages) {
        if (m.msg != WM_LIST_SELECT && m.msg != WM_LIST_GO) continue;
        KIV_FUZZ_CHECK(taking.count(m.lParam) == 1);
        const auto* list = reinterpret_cast<const CEffectList*>(m.lParam);
        if (m.msg == WM_LIST_SELECT) KIV_FUZZ_CHECK(m.wParam < plat::WPARAM(list->GetCount()));
    }
    // The untouched lists kept what they were doing.
    for (CEffectList* list : {deaf, effects})
        KIV_FUZZ_CHECK(list->GetEffect(0)->GetState() == STATE_PLAYING ||
                       list->GetEffect(0)->GetState() == STATE_IDLE);
    doc.DestroyWindow();  // the lists go with it
    harness.Pump();
    ProbeEffect::calls.clear();
    return 0;
}
