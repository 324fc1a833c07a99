/*
 * Implements the text row of a cue list, whose Play goes straight to a finished release without
 * calling CEffect::Play.
 */
#include "engine/core/MemoEffect.h"

#include "engine/core/EffectFactory.h"
#include "engine/core/EffectSheet.h"

KIV_REGISTER_EFFECT(EFFECT_MEMO, CMemoEffect)

CMemoEffect::CMemoEffect(plat::HWND notifyWindow) : CMemoEffect(notifyWindow, EffectForLoading{}) {}

// The one-argument constructor delegates here, so the type and its names are set in one place for
// both.
CMemoEffect::CMemoEffect(plat::HWND notifyWindow, EffectForLoading how)
    : CEffect(notifyWindow, how) {
    m_nType = EFFECT_MEMO;
    m_strTypeName = "Memo";
    m_strDescription = "MEMO";
}

int CMemoEffect::Properties(plat::Window* parent) {
    return OpenEffectPropertySheet(parent, this, nullptr);
}

int CMemoEffect::Play(int /*mode*/) {
    Release(RELEASE_FINISHED);
    return 1;
}

int CMemoEffect::Pause() {
    return 0;
}

std::unique_ptr<CEffect> CMemoEffect::Clone() const {
    return std::unique_ptr<CEffect>(new CMemoEffect(*this));
}
