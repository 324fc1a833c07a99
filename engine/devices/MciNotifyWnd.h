#pragma once
// The hidden window each MCI and CD cue owns for the completion notices of
// the commands it sends with "notify": a successful one (the media reached
// its end) releases the cue as finished; aborted, superseded and failed ones
// are ignored.
//
// Threading: notices arrive as window messages on the user-interface thread.
#include "platform/core/Window.h"

class CEffect;

class CMCINotifyWnd : public plat::Window {
public:
    explicit CMCINotifyWnd(CEffect* owner) : m_pOwner(owner) {}

    plat::LRESULT OnMessage(plat::UINT msg, plat::WPARAM wParam, plat::LPARAM lParam) override;
    plat::LRESULT OnMCINotify(plat::WPARAM code, plat::LPARAM deviceId);

    CEffect* GetOwner() const { return m_pOwner; }

private:
    CEffect* m_pOwner;
};
