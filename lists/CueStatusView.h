#pragma once
// A cue status window's view as the cue list document sees it: it is told
// which effect to show. The status view itself derives from this. Going
// away, it gives up its slot in its document, so the document never holds
// a view that no longer exists.
// User-interface thread only.
#include "platform/ui/View.h"

class CEffect;

class CCueStatusView : public plat::View {
    Q_OBJECT
public:
    explicit CCueStatusView(QWidget* parent = nullptr);
    ~CCueStatusView() override;

    // The effect now in this view's slot; the base keeps it for the caller.
    virtual void ShowEffect(CEffect* effect);
    CEffect* GetShownEffect() const { return m_pShown; }

private:
    CEffect* m_pShown = nullptr;  // not owned
};
