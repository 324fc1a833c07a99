#pragma once
// A cue list and an effects list under the test harness, with the sheet
// opened without its own event loop, and an effect's record for comparing
// what OK left in the effect with an effect set up by hand.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/Effect.h"
#include "engine/core/EffectList.h"
#include "engine/sheets/EffectProperty.h"
#include "platform/core/Archive.h"
#include "support/ByteFixture.h"
#include "support/Harness.h"
#include "tests/platform/ui/QtTestMain.h"

namespace kivtest {

inline Bytes RecordOf(CEffect& effect) {
    Bytes bytes;
    plat::Archive ar(plat::Archive::store, bytes);
    effect.Serialize(ar, effect.GetOwnerList());
    return bytes;
}

class SheetTest : public HarnessTest {
protected:
    void SetUp() override { TestApplication(); }
    void TearDown() override {
        sheet.reset();
        copy.reset();
    }

    CEffect* Add(int type, const std::string& cue, CEffectList* to = nullptr) {
        to = to ? to : &cues;
        std::unique_ptr<CEffect> ownedEffect = to->CreateEffect(type);
        CEffect* effect = ownedEffect.get();
        EXPECT_NE(effect, nullptr) << type;
        if (!effect) return nullptr;
        effect->m_strCueNumber = cue;
        EXPECT_GE(to->InsertEffect(to->GetCount(), std::move(ownedEffect)), 0) << type;
        return effect;
    }

    // Opens the sheet on the effect and a working copy, as Properties does.
    CEffectProperty& Open(CEffect* effect, bool withCopy = true) {
        sheet.reset();
        copy = withCopy ? effect->GetOwnerList()->CreateEffect(effect) : nullptr;
        sheet = std::make_unique<CEffectProperty>(effect, copy.get());
        sheet->Create();
        return *sheet;
    }

    std::vector<std::string> Captions() const {
        std::vector<std::string> captions;
        for (int i = 0; i < sheet->GetPageCount(); ++i)
            captions.push_back(sheet->GetPage(i)->GetCaption());
        return captions;
    }

    CEffectList cues{nullptr, CEffectList::LIST_CUES};
    CEffectList effects{nullptr, CEffectList::LIST_EFFECTS};
    std::unique_ptr<CEffect> copy;
    std::unique_ptr<CEffectProperty> sheet;
};

}  // namespace kivtest
