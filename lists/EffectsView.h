#pragma once
// The effects list view as far as its document needs it: the current row,
// redrawing one row and the status text of its frame. The full view derives
// from this.
//
// Threading: user-interface thread only.
#include <string>

#include "platform/ui/View.h"

class CEffectsView : public plat::View {
    Q_OBJECT
public:
    explicit CEffectsView(QWidget* parent = nullptr) : plat::View(parent) {}

    // The selected row, else the focused row; -1 when there is none.
    virtual int GetCurrentIndex() const;
    // Redraws the row at `index` at once.
    virtual void RedrawItem(int index);
    // Shows a transient message in the frame's status bar.
    virtual void ShowStatusText(const std::string& text);
};
