#include "engine/devices/MciNotifyWnd.h"

#include "engine/core/Effect.h"
#include "platform/mci/Mci.h"

plat::LRESULT CMCINotifyWnd::OnMessage(plat::UINT msg, plat::WPARAM wParam, plat::LPARAM lParam) {
    if (msg == plat::mci::MM_MCINOTIFY) return OnMCINotify(wParam, lParam);
    return plat::Window::OnMessage(msg, wParam, lParam);
}

plat::LRESULT CMCINotifyWnd::OnMCINotify(plat::WPARAM code, plat::LPARAM /*deviceId*/) {
    // Only a cue still running ends: a notice that arrives after the cue was
    // stopped and released must not release it again as finished, which
    // would start its autofollow.
    if (code == plat::mci::MCI_NOTIFY_SUCCESSFUL && m_pOwner && m_pOwner->GetState() != STATE_IDLE)
        m_pOwner->Release(RELEASE_FINISHED);
    return 0;
}
