#pragma once
// The GO window of a cue list: one large button that fills the window and
// GOes the list's current cue, moving the selection on as the cue list
// window's GO does. Its caption grows and shrinks with the window.
// User-interface thread only.
#include "lists/BaseFrame.h"
#include "platform/ui/Color.h"
#include "platform/ui/LogFont.h"
#include "platform/ui/View.h"

class CColorButton;

constexpr plat::UINT ID_GO_BUTTON = 32867;

class CGoButtonView : public plat::View {
    Q_OBJECT
public:
    explicit CGoButtonView(QWidget* parent = nullptr);

    void LoadButtonColor();
    void LoadButtonFont();
    // The caption as high as the button and each character a quarter of
    // its width.
    void FitButtonFont();

    void OnInitialUpdate() override;
    void OnUpdate(plat::View*, plat::LPARAM, plat::Object*) override {}

    CColorButton* GetButton() const { return m_pButton; }

    bool m_bInitializing = true;
    plat::LOGFONT m_logFont{};
    plat::COLORREF m_crText = 0;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void OnGo();
    CColorButton* m_pButton;
};

// The GO window's frame: no bars.
class CGoButtonFrm : public CBaseFrame {
    Q_OBJECT
public:
    CGoButtonFrm() = default;
};
