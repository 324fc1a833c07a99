#pragma once
// The array window's frame: no bars; it is shown or hidden per desktop by
// View List, Array and Both, and closing it closes the whole cue list
// after a question.
// User-interface thread only.
#include <array>

#include "lists/BaseFrame.h"
#include "lists/Desktop.h"

class CArrayFrm : public CBaseFrame, public CDesktopVisibility {
    Q_OBJECT
public:
    CArrayFrm();
    bool CreateFrame(plat::MDIFrameWnd* parent, const std::string& kindName) override;
    // "Close %s?": Yes closes the document with all its windows.
    void OnClose() override;

    void SavePlacement(bool save) override;
    void ResetPlacement() override;
    bool HasDesktopVisibility() const override { return true; }
    std::array<plat::LONG, 2> GetDesktopVisibility() const override;
    void SetDesktopVisibility(const std::array<plat::LONG, 2>& visible) override;
    void SetVisibleOnDesktop(int desktop, bool visible) override;
    bool IsVisibleOnDesktop(int desktop) const override;

    std::array<bool, 2> m_bVisible{false, false};
};

// Asks "Close <title>?" and, on Yes, closes the frame's whole document
// (its save question included) and lays the remaining windows out again.
void CloseListDocumentAfterQuestion(plat::FrameWnd* frame);
