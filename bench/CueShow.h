#pragma once
// A cue list document with an engine behind it, for the benchmarks that
// open, save or back up a large show, and the rows that fill it: wait,
// memo, fade and autofollow cues whose text fields all carry something.
// Header only; the user-interface thread (the benchmark's only one).
#include <memory>
#include <string>

#include "engine/core/Effect.h"
#include "engine/core/EffectEngine.h"
#include "engine/core/EffectList.h"
#include "engine/core/EffectTypes.h"
#include "lists/BaseDoc.h"
#include "lists/MessageWnd.h"
#include "platform/core/Clock.h"

namespace kivbench {

// A cue list document as far as opening, saving and autosaving need it.
class ShowDoc : public CBaseDoc {
public:
    ShowDoc() {
        m_strHeader = "KIV Cues";
        m_pList = new CEffectList(m_pMessageWnd, CEffectList::LIST_CUES);
        m_bAutoDelete = false;
    }
    plat::BOOL Autosave() override {
        return CBaseDoc::Autosave("KIV v5.20 Autosave Cues file", "~q");
    }
};

// The engine on a clock of our own, for as long as this lives.
struct Engine {
    plat::ManualClock clock{1000};
    std::unique_ptr<CEffectEngine> engine;
    Engine() {
        plat::SetClock(&clock);
        engine = std::make_unique<CEffectEngine>();
    }
    ~Engine() {
        engine.reset();
        plat::SetClock(nullptr);
    }
};

// Appends `cues` rows before the list's end row.
inline void FillShow(CEffectList* list, int cues) {
    static const int kTypes[] = {EFFECT_MEMO, EFFECT_WAIT, EFFECT_AUTOFOLLOW, EFFECT_FADE};
    for (int i = 0; i < cues; ++i) {
        std::unique_ptr<CEffect> effect = list->CreateEffect(kTypes[i % 4]);
        effect->m_strCueNumber = std::to_string(i + 1);
        effect->m_strDescription = "Cue " + std::to_string(i + 1) + " of the show";
        effect->m_strNotes = "Stand by sound " + std::to_string(i + 1);
        effect->m_strAct = "Act " + std::to_string(i / 2500 + 1);
        effect->m_strScene = "Scene " + std::to_string(i / 250 + 1);
        effect->m_strPage = std::to_string(i / 20 + 1);
        list->InsertEffect(list->GetCount() - 1, std::move(effect));
    }
}

}  // namespace kivbench
