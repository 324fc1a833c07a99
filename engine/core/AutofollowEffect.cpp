/*
 * Supplies the armed row of a list: it sets its type once, lets Cue reach the base only from a
 * state that is not yet active, and leaves Pause without effect, while Stop works through Release.
 */
#include "engine/core/AutofollowEffect.h"

#include "engine/core/EffectFactory.h"
#include "engine/core/EffectSheet.h"

KIV_REGISTER_EFFECT(EFFECT_AUTOFOLLOW, CAutofollowEffect)

CAutofollowEffect::CAutofollowEffect(plat::HWND notifyWindow)
    : CAutofollowEffect(notifyWindow, EffectForLoading{}) {}

CAutofollowEffect::CAutofollowEffect(plat::HWND notifyWindow, EffectForLoading how)
    : CEffect(notifyWindow, how) {
    m_nType = EFFECT_AUTOFOLLOW;
    m_strTypeName = "Auto";
    m_strDescription = "     AUTOFOLLOW";
}

int CAutofollowEffect::Properties(plat::Window* parent) {
    return OpenEffectPropertySheet(parent, this, nullptr);
}

int CAutofollowEffect::Cue() {
    int state = m_nState;
    // Reports 1 without reaching the base, so an armed row, which is playing, stays armed.
    if (state == STATE_CUED || state == STATE_PLAYING || state == STATE_PAUSED) return 1;
    return CEffect::Cue();
}

int CAutofollowEffect::Pause() {
    return 0;
}

int CAutofollowEffect::Stop() {
    return Release(RELEASE_STOPPED);
}

std::unique_ptr<CEffect> CAutofollowEffect::Clone() const {
    return std::unique_ptr<CEffect>(new CAutofollowEffect(*this));
}
