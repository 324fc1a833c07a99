#pragma once
// The cue list view as the cue list document sees it: which row is selected
// or focused, selecting and redrawing a row, and the transient status text.
// The list view itself derives from this and overrides these operations;
// this base shows nothing and has no rows.
// User-interface thread only.
#include <string>

#include "platform/ui/View.h"

class CCuesView : public plat::View {
    Q_OBJECT
public:
    explicit CCuesView(QWidget* parent = nullptr);
    ~CCuesView() override;

    // The selected row, -1 when none.
    virtual int GetSelectedIndex() const;
    // The row with the focus, -1 when none.
    virtual int GetFocusedIndex() const;
    // Selects the row alone, focuses it and scrolls it into view; the row
    // now selected, -1 when none is.
    virtual int SelectItem(int index);
    virtual void RedrawRow(int index);
    // Shown in the frame's status bar, the idle text back later.
    virtual void ShowStatusMessage(const std::string& text);
};
