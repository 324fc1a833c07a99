#pragma once
// A cue list of sound rows under an engine, for the pages of the control
// effects (fade, stop, restart, trigger): rows are added in order and the
// sheet is opened on one of them and a working copy as Properties would.
#include <memory>
#include <string>

#include "engine/core/Effect.h"
#include "engine/core/EffectEngine.h"
#include "engine/core/EffectList.h"
#include "engine/sheets/EffectProperty.h"
#include "support/EngineAtRest.h"
#include "support/Harness.h"
#include "support/RecordingWindow.h"
#include "support/ScopedEffectClass.h"
#include "support/ScriptedAnswers.h"
#include "tests/platform/ui/QtTestMain.h"

namespace kivtest {

// A sound row that only keeps its state; it counts what was asked of it.
class SheetSound : public CEffect {
public:
    explicit SheetSound(plat::HWND notify) : CEffect(notify) {}
    SheetSound(const SheetSound& other) : CEffect(other) {}
    std::unique_ptr<CEffect> Clone() const override { return std::make_unique<SheetSound>(*this); }
    int Cue() override {
        ++cues;
        return CEffect::Cue();
    }
    int Play(int mode) override {
        ++plays;
        return CEffect::Play(mode);
    }
    int Stop() override {
        ++stops;
        return CEffect::Stop();
    }
    int cues = 0;
    int plays = 0;
    int stops = 0;
};

class ControlPagesFixture : public QtTest {
protected:
    ControlPagesFixture() { list->SetName("Act One"); }
    ~ControlPagesFixture() override {
        sheet.reset();
        copy.reset();
        owner.DestroyWindow();
        other.DestroyWindow();
    }

    CEffect* Add(int type, const std::string& cue, const std::string& description,
                 CEffectList* to = nullptr) {
        to = to ? to : list;
        std::unique_ptr<CEffect> ownedE = to->CreateEffect(type);
        CEffect* e = ownedE.get();
        EXPECT_NE(e, nullptr) << type;
        if (!e) return nullptr;
        e->m_strCueNumber = cue;
        e->m_strDescription = description;
        // Before the end-of-show row of a cue list.
        int last = to->GetCount() - 1;
        EXPECT_GE(to->InsertEffect(last >= 0 && to->GetType(last) == EFFECT_END ? last : last + 1,
                                   std::move(ownedE)),
                  0);
        return e;
    }
    template <class T>
    T* AddAs(int type, const std::string& cue, CEffectList* to = nullptr) {
        auto* e = dynamic_cast<T*>(Add(type, cue, "", to));
        EXPECT_NE(e, nullptr);
        return e;
    }

    // The sheet on the effect and a copy made for its list, shown.
    CEffectProperty& Open(CEffect* effect) {
        copy = effect->GetOwnerList()->CreateEffect(effect);
        sheet = std::make_unique<CEffectProperty>(effect, copy.get());
        sheet->Create();
        return *sheet;
    }
    template <class Page>
    Page& PageOf(EffectPageKind kind) {
        auto* page = dynamic_cast<Page*>(sheet->GetPageOf(kind));
        EXPECT_NE(page, nullptr);
        EXPECT_TRUE(page->IsInitialised()) << "shown first";
        return *page;
    }

    Harness harness;
    EngineAtRest rest;
    RecordingWindow frame{"MainFrame"};
    CEffectEngine engine{&frame};
    ScopedEffectClass waves{EFFECT_WAVE, [](plat::HWND h) -> std::unique_ptr<CEffect> {
                                auto e = std::make_unique<SheetSound>(h);
                                e->m_nType = EFFECT_WAVE;
                                e->m_strTypeName = "Wave";
                                return e;
                            }};
    ScopedEffectClass discs{EFFECT_CD, [](plat::HWND h) -> std::unique_ptr<CEffect> {
                                auto e = std::make_unique<SheetSound>(h);
                                e->m_nType = EFFECT_CD;
                                e->m_strTypeName = "CD";
                                return e;
                            }};
    RecordingWindow owner{"CuesDoc"};
    RecordingWindow other{"OtherDoc"};
    // Deleted with their owner windows.
    CEffectList* list = new CEffectList(&owner, 0);
    std::unique_ptr<CEffect> copy;
    std::unique_ptr<CEffectProperty> sheet;
};

}  // namespace kivtest
