/*
 * Registers and implements the closing row of a cue list, whose transport overrides give fixed
 * answers and never call the base versions, so none of them changes the row's state.
 */
#include "engine/core/EndShowEffect.h"

#include "engine/core/EffectFactory.h"

KIV_REGISTER_EFFECT(EFFECT_END, CEndShowEffect)

CEndShowEffect::CEndShowEffect(plat::HWND notifyWindow)
    : CEndShowEffect(notifyWindow, EffectForLoading{}) {}

// The end row never notifies.
CEndShowEffect::CEndShowEffect(plat::HWND /*notifyWindow*/, EffectForLoading how)
    : CEffect(0, how) {
    m_nType = EFFECT_END;
    m_strTypeName = "END";
    m_strDescription = "End of Show";
    m_strNotes = "--- End of Show ---";
}

int CEndShowEffect::Cue() {
    return 1;
}

int CEndShowEffect::Play(int /*mode*/) {
    return 1;
}

int CEndShowEffect::Pause() {
    // Unlike the other overrides this reports 0, as nothing was paused.
    return 0;
}

int CEndShowEffect::Release(int /*reason*/) {
    return 1;
}

std::unique_ptr<CEffect> CEndShowEffect::Clone() const {
    return std::unique_ptr<CEffect>(new CEndShowEffect(*this));
}
