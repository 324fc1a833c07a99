#include "engine/core/EndShowEffect.h"

#include "engine/core/EffectFactory.h"

KIV_REGISTER_EFFECT(EFFECT_END, CEndShowEffect)

CEndShowEffect::CEndShowEffect(plat::HWND /*notifyWindow*/) : CEffect(0) {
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
    return 0;
}

int CEndShowEffect::Release(int /*reason*/) {
    return 1;
}

std::unique_ptr<CEffect> CEndShowEffect::Clone() const {
    return std::unique_ptr<CEffect>(new CEndShowEffect(*this));
}
