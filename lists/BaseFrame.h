#pragma once
// The frame of every document window: its caption is built from the
// document (kind, title, modified mark, "(Recovered)", the lock and
// learning marks, the cue list's letter), refreshed at idle through the
// caption indicators. It keeps its place, minimised state and bar layout
// once per desktop and refuses window commands while the views are locked.
// User-interface thread only.
#include <string>

#include "lists/FrameRecord.h"
#include "lists/BaseDoc.h"
#include "lists/TitleBar.h"
#include "platform/ui/Frame.h"

class CBaseFrame : public plat::MDIChildWnd {
    Q_OBJECT
public:
    CBaseFrame();
    ~CBaseFrame() override;

    // Makes the frame's sub-window in `parent`'s area and sets its
    // indicators; the kind name ("Cues", "Effects") is the template's.
    virtual bool CreateFrame(plat::MDIFrameWnd* parent, const std::string& kindName);

    // The requested text is replaced by the document's caption.
    void SetWindowText(const std::string& text) override;
    void OnUpdateFrameTitle(bool addToTitle) override;
    void OnIdleUpdateCmdUI() override;
    // The caption built from the document, trailing blanks removed; empty
    // without a document.
    std::string BuildCaption() const;

    // Reads the grid settings.
    virtual void LoadSettings();
    // Forgets every saved place: both desktops start from the current one.
    virtual void ResetPlacement();
    virtual void RedrawControlBars() {}
    // true stores the frame's place for the current desktop (snapped to the
    // grid), false puts it back where it was stored.
    virtual void SavePlacement(bool save);
    // When `bar` is one of the frame's movable bars, stores the placement.
    virtual bool SaveBarPlacement(QWidget* bar);
    // Refused while the views are locked on the current desktop.
    bool OnSysCommand(plat::UINT command) override;

    // The frame's part of the workspace file: its placement is stored for
    // the current desktop first.
    FrameRecord GetRecord();
    void SetRecord(const FrameRecord& record);
    // Shown on a desktop: the cue list and array windows choose.
    virtual bool HasDesktopVisibility() const { return false; }
    virtual std::array<plat::LONG, 2> GetDesktopVisibility() const { return {1, 1}; }
    virtual void SetDesktopVisibility(const std::array<plat::LONG, 2>&) {}

    std::string m_strListLetter;
    CTitleBar m_titleBar;
    bool m_bRestoring = false;
    bool m_bSnapToGrid = false;
    int m_nGridSize = 8;
    bool m_bMoving = false;
    bool m_bPlacementReady = false;
    bool m_bActive = false;
    // Per desktop (edit, play): where the frame stands normal and minimised,
    // whether it is minimised, its placement and its bars' layouts.
    std::array<FrameDesktopLayout, 2> m_layout;

protected:
    // Whether a placement was ever stored on `desktop`.
    bool WasPlaced(int desktop) const;
    // The bars' layout (Qt's saved state) and putting one back.
    std::vector<uint8_t> SaveBars() const;
    void RestoreBars(const std::vector<uint8_t>& state);
    bool eventFilter(QObject* watched, QEvent* event) override;
};

// Gives every tool bar of `window` a name (its title) where it has none: Qt
// saves and restores only named bars' layout.
void NameBarsForState(QMainWindow* window);

// A frame's rectangle moved so that its top-left corner lies on the grid of
// `grid` pixels (0 counts as 1), rounding toward zero.
plat::RECT SnapRectToGrid(const plat::RECT& rect, int grid);
