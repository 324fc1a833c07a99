#pragma once
// The hidden window of a list document: the owner of its engine list, to
// which the engine posts its effect and list notifications. Each message
// becomes a call of one of the document's operations; the window does no
// work of its own.
//
// A posted message may name an effect that was removed and deleted while it
// waited in the queue: such a message is dropped (answer 0). A sent
// WM_EFFECT_REMOVING names an effect that is still alive.
//
// Threading: user-interface thread only (the engine's threads post).
#include "platform/core/Window.h"

class CBaseDoc;
class CEffect;

class CMessageWnd : public plat::Window {
public:
    CMessageWnd() = default;
    explicit CMessageWnd(CBaseDoc* document) : m_pDocument(document) {}

    plat::LRESULT OnMessage(plat::UINT msg, plat::WPARAM wParam, plat::LPARAM lParam) override;

    // Null after the document started to go: messages then do nothing.
    CBaseDoc* m_pDocument = nullptr;

protected:
    // The window deletes itself when it is destroyed.
    void PostNcDestroy() override { delete this; }

private:
    // The effect of lParam when it is still in the document's list (or
    // the message was sent, so its sender keeps it alive); else null.
    CEffect* LiveEffect(plat::LPARAM lParam) const;
};
