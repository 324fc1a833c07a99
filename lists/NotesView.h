#pragma once
// The notes window of a cue list: the current cue's notes, and in the
// script-info bar above them its act, scene and page. The window follows
// the cue list's selection; on the edit desktop what the operator types is
// stored in the current cue, on the play desktop everything is read-only
// and the bar's spinners disappear. New notes flash the caption so that a
// cue that carries a note is noticed. Without a current cue nothing can be
// typed: there would be no cue to keep it.
// User-interface thread only; the flash runs on a window timer.
#include <QWidget>
#include <array>
#include <memory>
#include <string>

#include "lists/BaseFrame.h"
#include "platform/core/Types.h"
#include "platform/ui/Color.h"
#include "platform/ui/ControlBars.h"
#include "platform/ui/View.h"

class QLineEdit;
class QPlainTextEdit;
class QToolButton;
class CCuesDoc;
class CNotesFrm;

// Commands and panes of the notes window.
constexpr plat::UINT ID_NOTES_DELETE = 32865;
constexpr plat::UINT ID_NOTES_CLEAR = 32930;
constexpr plat::UINT ID_NOTES_SCRIPT_BAR = 32928;
constexpr plat::UINT ID_NOTES_STATUS_BAR = 32929;
constexpr plat::UINT ID_NOTES_UNDO = 57643;
constexpr plat::UINT ID_NOTES_CUT = 57635;
constexpr plat::UINT ID_NOTES_COPY = 57634;
constexpr plat::UINT ID_NOTES_PASTE = 57637;
constexpr plat::UINT ID_INDICATOR_NOTES_CUE = 32858;
constexpr plat::UINT ID_INDICATOR_NOTES_SCRIPT = 32860;

// The act texts by spinner position: "", "I" ... "X".
extern const std::array<const char*, 11> kActNumerals;

// Two arrow buttons with a position in a range: a spinner beside an entry.
class CSpinButton : public QWidget {
    Q_OBJECT
public:
    CSpinButton(int low, int high, QWidget* parent = nullptr);
    int GetPos() const { return m_nPos; }
    void SetPos(int pos);
    // The operator asked to move by `delta` (before the position changes).
    void Step(int delta);

signals:
    void deltaRequested(int position, int delta);
    void positionChanged(int position);

private:
    int m_nLow, m_nHigh, m_nPos = 0;
};

// The bar of act, scene and page above the notes.
class CScriptInfoBar : public plat::ToolBar {
    Q_OBJECT
public:
    explicit CScriptInfoBar(QWidget* parent = nullptr);

    void InitBar();
    void UpdateForDesktop();
    // true reads the members from the entries, false writes them in.
    bool UpdateBar(bool save);
    void SyncActSpinner();
    void NotifyChanged();
    void SetReadOnly(bool readOnly);

    // The spinners' moves as the operator makes them.
    void OnActDeltaPos(int position, int delta);

    QLineEdit* GetActEdit() const { return m_pAct; }
    QLineEdit* GetSceneEdit() const { return m_pScene; }
    QLineEdit* GetPageEdit() const { return m_pPage; }
    CSpinButton* GetActSpin() const { return m_pSpinAct; }
    CSpinButton* GetSceneSpin() const { return m_pSpinScene; }
    CSpinButton* GetPageSpin() const { return m_pSpinPage; }

    bool m_bInitialized = false;
    std::string m_strAct, m_strScene, m_strPage;

private:
    void OnActChanged();
    QLineEdit* m_pAct;
    QLineEdit* m_pScene;
    QLineEdit* m_pPage;
    CSpinButton* m_pSpinAct;
    CSpinButton* m_pSpinScene;
    CSpinButton* m_pSpinPage;
    bool m_bExchanging = false;
};

class CNotesView : public plat::View {
    Q_OBJECT
public:
    explicit CNotesView(QWidget* parent = nullptr);
    ~CNotesView() override;

    void LoadSettings();
    void SetNotesFont();
    // Read-only on the play desktop, and while no cue is current.
    void UpdateReadOnly();
    void SetScriptInfo(const std::string& act, const std::string& scene, const std::string& page);
    void GetScriptInfo(std::string& act, std::string& scene, std::string& page);
    bool IsOwnScriptInfoBar(const CScriptInfoBar* bar) const;
    // A floating bar's edit, passed on by the main window; true when it is
    // this view's bar.
    bool OnScriptInfoEdited(const CScriptInfoBar* bar);

    void OnInitialUpdate() override;
    void OnUpdate(plat::View* sender, plat::LPARAM hint, plat::Object* hintObject) override;

    std::string GetText() const;
    // The text without reporting it as an edit (a workspace's record).
    void SetText(const std::string& text);
    QPlainTextEdit* GetEdit() const { return m_pEdit; }
    CScriptInfoBar* GetScriptInfoBar() const;

    // The caption flash: inverted now, runs left.
    bool IsCaptionInverted() const { return m_bInverted; }
    bool IsFlashing() const { return m_nFlashTimer != 0; }
    void OnFlashTimer();

    plat::COLORREF m_crText = 0x800000;
    bool m_bFlashNotes = true;
    plat::UINT m_nFlashTimer = 0;
    int m_nFlashCount = 6;
    bool m_bNumberWaitAuto = false;
    long long m_timeStatus = 0;

private:
    CCuesDoc* GetCuesDoc() const;
    void OnNotesChanged();
    void FlashCaption(bool invert);
    void RegisterCommands();
    bool CanEdit() const;

    class FlashWindow;
    QPlainTextEdit* m_pEdit;
    std::unique_ptr<FlashWindow> m_flash;
    bool m_bSetting = false;
    bool m_bInverted = false;
};

// The notes window's frame: the script-info bar docked at the top (or
// floating) and the status bar with the cue and script panes.
class CNotesFrm : public CBaseFrame {
    Q_OBJECT
public:
    CNotesFrm();
    bool CreateFrame(plat::MDIFrameWnd* parent, const std::string& kindName) override;
    bool ToggleScriptInfoBar();
    bool ToggleStatusBar();
    void SavePlacement(bool save) override;
    bool SaveBarPlacement(QWidget* bar) override;
    void RedrawControlBars() override;

    CScriptInfoBar* m_wndScriptInfoBar = nullptr;
    plat::StatusBar* m_wndStatusBar = nullptr;
};

// The edit of a floating script-info bar, posted to whoever passes it on to
// every notes view (the main window); null sends nothing.
using ScriptInfoEditedHandler = void (*)(CScriptInfoBar* bar);
void SetScriptInfoEditedHandler(ScriptInfoEditedHandler handler);
