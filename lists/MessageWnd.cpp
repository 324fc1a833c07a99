/*
 * Turns window messages about effects and lists into calls on the document this window belongs to.
 * The message number picks the call, lParam carries an effect's address and wParam a mode, index
 * or flag. Effect addresses pass through LiveEffect first, because a queued message can arrive
 * after its effect was deleted. With no document attached, no call is made and a fixed value is
 * returned.
 */
#include "lists/MessageWnd.h"

#include "engine/core/Effect.h"
#include "engine/core/EffectList.h"
#include "engine/core/EffectTypes.h"
#include "lists/AutosaveWriter.h"
#include "lists/BaseDoc.h"
#include "lists/DocumentLookups.h"

// While a sent message is handled its sender is waiting, so the pointer is taken as it is. A
// posted one may be stale, so it counts only if the document's list still holds that address;
// otherwise the result is null. Reads m_pDocument without a check, so callers test the document
// first.
CEffect* CMessageWnd::LiveEffect(plat::LPARAM lParam) const {
    auto* effect = reinterpret_cast<CEffect*>(lParam);
    if (!effect) return nullptr;
    if (plat::InSendMessage()) return effect;
    CEffectList* list = m_pDocument->m_pList;
    return list && list->GetIndex(effect) >= 0 ? effect : nullptr;
}

plat::LRESULT CMessageWnd::OnMessage(plat::UINT msg, plat::WPARAM wParam, plat::LPARAM lParam) {
    CBaseDoc* doc = m_pDocument;
    switch (msg) {
        case WM_EFFECT_CUED:
        case WM_EFFECT_PLAYING:
        case WM_EFFECT_PAUSED:
        case WM_EFFECT_RELEASED:
        case WM_EFFECT_REMOVING: {
            if (!doc) return 0;
            CEffect* effect = LiveEffect(lParam);
            if (!effect) return 0;
            switch (msg) {
                case WM_EFFECT_CUED: {
                    plat::BOOL result = doc->RedrawEffect(effect);
                    // Added to the cue status only when the redraw reported success.
                    if (result) doc->AddToCueStatus(effect);
                    return result;
                }
                case WM_EFFECT_PLAYING: {
                    int mode = static_cast<int>(wParam);
                    // Only these three ways of starting are reported as automatic; with other
                    // modes the effect is just redrawn.
                    if (mode == PLAY_BY_AUTOFOLLOW || mode == PLAY_BY_WAIT ||
                        mode == PLAY_BY_TIMECODE)
                        doc->OnEffectAutoStarted(mode, effect);
                    return doc->RedrawEffect(effect);
                }
                case WM_EFFECT_PAUSED:
                    return doc->RedrawEffect(effect);
                case WM_EFFECT_RELEASED: {
                    // A zero wParam means released but not finished; another value means the
                    // effect has finished.
                    if (wParam == 0) return doc->OnEffectReleased(effect);
                    // The type is read before OnEffectFinished, so the effect is not touched after
                    // that call.
                    bool restart = effect->GetType() == EFFECT_RESTART;
                    plat::BOOL result = doc->OnEffectFinished(effect);
                    if (result && restart) doc->OnRestart();
                    return result;
                }
                default:  // WM_EFFECT_REMOVING, sent before the effect is deleted
                    return doc->OnEffectFinished(effect);
            }
        }
        case WM_EFFECT_RESTART:
            if (doc) doc->OnRestartCue(static_cast<int>(wParam));
            return 1;
        case WM_EFFECT_CHANGED: {
            if (!doc) return 1;
            // The two parameters are handled independently: lParam names one effect to redraw, and
            // a nonzero wParam refreshes all effects and revalidates those of all documents. A
            // stale effect makes the result 0 but does not hold back the second part. With lParam
            // 0 and wParam 1 only the refresh runs and the result is 1.
            plat::LRESULT result = 1;
            if (lParam != 0) {
                CEffect* effect = LiveEffect(lParam);
                if (effect) {
                    result = doc->RedrawEffect(effect);
                    doc->UpdateEffectStatus(effect);
                } else {
                    result = 0;
                }
            }
            if (wParam != 0) {
                doc->RefreshEffects();
                RevalidateEffectsInAllDocuments();
            }
            return result;
        }
        // The list commands return the same value with or without a document, so the sender cannot
        // tell from it whether anything was done.
        case WM_LIST_CUE:
            if (doc) doc->OnListCue();
            return 0;
        case WM_LIST_GO:
            if (doc) doc->OnListGo();
            return 0;
        case WM_LIST_PAUSE:
            if (doc) doc->OnListPause();
            return 0;
        case WM_LIST_STOP:
            if (doc) doc->OnListStop();
            return 0;
        case WM_LIST_SELECT:
            if (doc) doc->OnListSelect(static_cast<int>(wParam));
            return 0;
        case WM_LIST_SELECT_NEXT:
            if (doc) doc->OnListSelectNext();
            return 0;
        case WM_LIST_SELECT_PREVIOUS:
            if (doc) doc->OnListSelectPrevious();
            return 0;
        case WM_LIST_ADVANCE:
            if (doc) doc->OnListAdvance();
            return 1;
        case WM_AUTOSAVE_WRITTEN:
            if (doc) doc->OnAutosaveWritten(static_cast<unsigned>(wParam));
            return 0;
        case WM_LIST_CHANGED:
            if (doc) doc->OnListChanged();
            return 1;
        default:
            // Messages not handled above go to the base window, whose result is passed on.
            return plat::Window::OnMessage(msg, wParam, lParam);
    }
}
