#pragma once
// The frame of every document window: its caption is built from the
// document (kind, title, modified mark, "(Recovered)", the lock and
// learning marks, the cue list's letter), refreshed at idle through the
// caption indicators. User-interface thread only.
#include <string>

#include "app/TitleBar.h"
#include "lists/BaseDoc.h"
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

    std::string m_strListLetter;
    CTitleBar m_titleBar;
};
