#pragma once
// The array window: the operator's show panel for a cue list. Every cue is
// a tall coloured row (the end-of-show row last); below the rows the GO
// button (Pause and Stop while the selected cue runs), the selected cue's
// progress and time, and two seek buttons that scrub the selected cue while
// held. It follows the document's current cue, can start a cue with one
// click (Instant Play) and can move on when the selected cue finishes (Auto
// Advance). Its switches are its workspace record.
// User-interface thread only; the seek buttons repeat on a window timer of
// that thread.
#include <QFont>
#include <string>

#include "lists/RepeatButton.h"
#include "platform/ui/View.h"

class QProgressBar;
class QLabel;
class QScrollBar;
class CArrayListBox;
class CColorButton;
class CCuesDoc;
class CEffect;
namespace plat {
class Archive;
}

// Commands of the array window.
constexpr plat::UINT ID_ARRAY_GO = 1097;
constexpr plat::UINT ID_ARRAY_PAUSE = 1106;
constexpr plat::UINT ID_ARRAY_STOP = 1107;
constexpr plat::UINT ID_ARRAY_INSTANT_PLAY = 32931;
constexpr plat::UINT ID_ARRAY_STATUS_ELAPSED = 32932;
constexpr plat::UINT ID_ARRAY_STATUS_REMAINING = 32933;
constexpr plat::UINT ID_ARRAY_STATUS_PERCENT = 32934;
constexpr plat::UINT ID_ARRAY_SEEK_BUTTONS = 32940;
constexpr plat::UINT ID_ARRAY_AUTO_ADVANCE = 33134;
constexpr plat::UINT ID_ARRAY_GO_BUTTON = 33136;

// What the seek buttons send the view.
constexpr plat::UINT WM_SEEKBUTTON_DOWN = plat::WM_APP + 6;
constexpr plat::UINT WM_SEEKBUTTON_UP = plat::WM_APP + 7;
constexpr plat::UINT WM_SEEK_REVERSE = plat::WM_APP + 8;
constexpr plat::UINT WM_SEEK_FORWARD = plat::WM_APP + 9;

class CArrayView : public plat::View, public CRepeatTarget {
    Q_OBJECT
public:
    enum StatusFormat { STATUS_ELAPSED = 0, STATUS_REMAINING = 1, STATUS_PERCENT = 2 };

    explicit CArrayView(QWidget* parent = nullptr);
    ~CArrayView() override;

    // From the document: selects the cue's row and scrolls it into sight
    // without telling the document; the row now selected.
    virtual int SelectCue(int index);
    // Repaints one row at once; -1 does nothing.
    virtual void RedrawRow(int index);
    void LoadSettings();
    void SetArrayFont();
    // The five switches; a workspace older than 5.02 has no GO-button switch.
    void Serialize(plat::Archive& ar);

    void OnInitialUpdate() override;
    void OnUpdate(plat::View* sender, plat::LPARAM hint, plat::Object* hintObject) override;
    plat::LRESULT OnRepeatMessage(plat::UINT message) override;

    // The operator's click on a row; a key that moves the selection.
    void ClickRow(int index);
    void KeyRow(int index);
    void SelectRow(int index);
    void EnsureRowVisible(int index);
    int GetVisibleRowCount(bool partial) const;
    bool IsRowVisible(int index, bool partial) const;
    void SyncRowCount();
    void FillRows();
    bool UpdateScrollBar();
    void LayoutControls();
    void InitButtons();
    void ShowSeekButtons();
    void UpdateButtons();
    void ShowGoButton();
    void RedrawList();
    void UpdateTimeDisplay();
    void ShowEffectTime(CEffect* effect);
    bool CheckIntegrity();

    void OnGoButton();
    void OnPauseButton();
    void OnStopButton();

    int GetSelectedRow() const { return m_nSelectedRow; }
    // The time text and the progress shown.
    std::string GetTimeText() const;
    int GetProgress() const;

    CArrayListBox* GetRowList() const { return m_pRows; }
    QScrollBar* GetScrollBar() const { return m_pScrollBar; }
    CColorButton* GetGoButton() const { return m_pGo; }
    CColorButton* GetPauseButton() const { return m_pPause; }
    CColorButton* GetStopButton() const { return m_pStop; }
    CRepeatButton* GetReverseButton() const { return m_pReverse; }
    CRepeatButton* GetForwardButton() const { return m_pForward; }
    QProgressBar* GetProgressBar() const { return m_pProgress; }
    QLabel* GetTimeControl() const { return m_pTime; }

    bool m_bInitializing = true;
    int m_nSelectedRow = 0;
    bool m_bInstantPlay = false;
    int m_nSeekStep = 2000;
    int m_nSeekStepBack = -2000;
    bool m_bNumberWaitAuto = false;
    bool m_bNumberFollowed = false;
    int m_nStatusFormat = STATUS_REMAINING;
    bool m_bSeekButtons = false;
    bool m_bAutoAdvance = true;
    bool m_bGoButton = true;
    double m_dWorkspaceVersion = 5.0;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    CCuesDoc* GetCuesDoc() const;
    CEffect* GetEffectAt(int index) const;
    CEffect* GetSelectedEffect() const;
    int GetEndIndex() const;
    void RegisterCommands();
    void ApplyGoLook();
    void OnScrollBar(int value);

    QScrollBar* m_pScrollBar;
    CArrayListBox* m_pRows;
    CRepeatButton* m_pForward;
    CRepeatButton* m_pReverse;
    QLabel* m_pTime;
    QProgressBar* m_pProgress;
    CColorButton* m_pStop;
    CColorButton* m_pPause;
    CColorButton* m_pGo;
    QFont m_rowFont;
    // The effect a held seek button began scrubbing, and its id: the end of
    // the scrub goes to it even if the selection moved meanwhile.
    CEffect* m_pScrubbing = nullptr;
    int m_nScrubbingId = 0;
};
