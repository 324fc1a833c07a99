#pragma once
// The time-code bar of the main window: the format list, the input and
// output device buttons, wind back, start, stop and wind forward, the clock
// and its freeze and set buttons. It only shows and forwards: its commands
// go to the main window, whose handlers drive the engine's clock. The wind
// buttons repeat on a window timer of the user-interface thread while held.
// User-interface thread only.
#include <memory>
#include <string>

#include "lists/RepeatButton.h"
#include "platform/ui/ControlBars.h"

class QComboBox;
class QLabel;
class QPushButton;
class QToolButton;

constexpr plat::UINT IDC_TIMECODE_FORMAT = 1064;
constexpr plat::UINT ID_TIMECODE_INPUT = 1065;
constexpr plat::UINT ID_TIMECODE_OUTPUT = 1066;
constexpr plat::UINT ID_TIMECODE_REWIND = 1067;
constexpr plat::UINT ID_TIMECODE_FORWARD = 1070;
constexpr plat::UINT ID_TIMECODE_FREEZE = 1071;

class CTimeCodeDlgBar : public plat::ToolBar {
    Q_OBJECT
public:
    // `route` takes the bar's commands; `winder` the repeated wind messages.
    CTimeCodeDlgBar(plat::CmdTarget* route, CRepeatTarget* winder, QWidget* parent = nullptr);
    ~CTimeCodeDlgBar() override;

    bool InitControls();
    // Shows the time unless the display is frozen.
    void SetTime(int hours, int minutes, int seconds, int frames);
    void ToggleFreeze();
    // Selects the item for the format; an unknown format changes nothing.
    void SelectFormat(int format);
    // The format of the selected item.
    int GetSelectedFormat() const;
    std::string GetFormatText() const;
    // Selects the first item that begins with the text in any letter case;
    // a text that is in no item changes nothing.
    void SelectFormatText(const std::string& text);
    // Enables the buttons as the main window's update handlers ask; a
    // button whose command has no handler is greyed.
    void UpdateButtons();

    bool IsFrozen() const { return m_bFrozen; }
    std::string GetTimeText() const;
    QComboBox* GetFormatList() const { return m_pFormat; }
    QPushButton* GetFreezeButton() const { return m_pFreeze; }
    QToolButton* GetRewindButton() const { return m_pRewind; }
    QToolButton* GetForwardButton() const { return m_pForward; }
    QPushButton* GetInputButton() const { return m_pInput; }
    QPushButton* GetOutputButton() const { return m_pOutput; }

signals:
    void formatChosen(int format);

private:
    void ShowClockColours();

    plat::CmdTarget* m_pRoute;
    CRepeatTarget* m_pWinder;
    bool m_bFrozen = false;
    std::string m_strTime;
    QComboBox* m_pFormat;
    QPushButton* m_pInput;
    QPushButton* m_pOutput;
    QToolButton* m_pRewind;
    QToolButton* m_pPlay;
    QToolButton* m_pStop;
    QToolButton* m_pForward;
    QLabel* m_pClock;
    QPushButton* m_pFreeze;
    QPushButton* m_pSet;
    std::unique_ptr<CButtonRepeater> m_rewindRepeat;
    std::unique_ptr<CButtonRepeater> m_forwardRepeat;
};
