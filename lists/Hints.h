#pragma once
// The objects that go with the view hints (lists/ViewHints.h). A document
// builds one on the stack for a single UpdateAllViews call; the views read it
// only during that call and keep no pointer to it.
// User-interface thread only.
#include <string>

#include "platform/core/Object.h"

class CEffect;

// HINT_EFFECT_ROW and HINT_EFFECT_DONE: a row and its effect.
class CHintEffect : public plat::Object {
    PLAT_DECLARE_SERIAL(CHintEffect)
    CHintEffect() = default;
    CHintEffect(int index, CEffect* effect) : m_nIndex(index), m_pEffect(effect) {}

    int m_nIndex = -1;
    CEffect* m_pEffect = nullptr;
};

// HINT_NOTES: the notes of the current cue.
class CHintNotes : public plat::Object {
    PLAT_DECLARE_SERIAL(CHintNotes)
    CHintNotes() = default;
    explicit CHintNotes(std::string notes) : m_strNotes(std::move(notes)) {}

    std::string m_strNotes;
};

// HINT_SCRIPT_INFO: act, scene and page of the current cue.
class CHintScriptInfo : public plat::Object {
    PLAT_DECLARE_SERIAL(CHintScriptInfo)
    CHintScriptInfo() = default;
    CHintScriptInfo(std::string act, std::string scene, std::string page)
        : m_strAct(std::move(act)), m_strScene(std::move(scene)), m_strPage(std::move(page)) {}

    std::string m_strAct;
    std::string m_strScene;
    std::string m_strPage;
};

// HINT_CUE_STATUS: the effect whose time or state is to be shown again.
class CHintCueStatus : public plat::Object {
    PLAT_DECLARE_SERIAL(CHintCueStatus)
    CHintCueStatus() = default;
    explicit CHintCueStatus(CEffect* effect) : m_pEffect(effect) {}

    CEffect* m_pEffect = nullptr;
};
