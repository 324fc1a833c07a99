#pragma once
// The array window's view as the cue list document sees it: selecting and
// redrawing a cue. The array view itself derives from this; this base has
// no cells.
// User-interface thread only.
#include "platform/ui/View.h"

class CArrayView : public plat::View {
    Q_OBJECT
public:
    explicit CArrayView(QWidget* parent = nullptr);
    ~CArrayView() override;

    // Selects the cue's cell and scrolls it into view; the cue now selected,
    // -1 when none is.
    virtual int SelectItem(int index);
    virtual void RedrawRow(int index);
};
