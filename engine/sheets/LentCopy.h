#pragma once
// The sheet's working copy of an effect, lent to a page's Play or Test
// button. While it plays, its notices come to the page's own window, so they
// reach neither the list nor the document (the copy is no row of theirs);
// when the test ends they go back to where they went, and a copy that is
// has not gone back to idle is released quietly.
#include "engine/core/Effect.h"
#include "engine/core/EffectTypes.h"
#include "platform/core/Types.h"

template <class T>
class CLentCopy {
public:
    T* Get() const { return m_copy; }
    explicit operator bool() const { return m_copy != nullptr; }
    // Whether a notice's effect pointer names the lent copy.
    bool Names(plat::LPARAM lParam) const {
        return m_copy && lParam == reinterpret_cast<plat::LPARAM>(m_copy);
    }

    void Lend(T* copy, plat::HWND window) {
        Return();
        m_notify = copy->m_hNotifyWnd;
        m_list = copy->m_hListWnd;
        copy->m_hNotifyWnd = window;
        copy->m_hListWnd = window;
        m_copy = copy;
    }

    void Return() {
        T* copy = m_copy;
        if (!copy) return;
        m_copy = nullptr;
        if (copy->m_nState != STATE_IDLE)
            copy->Release(RELEASE_QUIET);
        copy->m_hNotifyWnd = m_notify;
        copy->m_hListWnd = m_list;
    }

private:
    T* m_copy = nullptr;
    plat::HWND m_notify = 0;
    plat::HWND m_list = 0;
};
