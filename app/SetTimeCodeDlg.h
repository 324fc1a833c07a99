#pragma once
// The Set Time Code dialog: hours, minutes, seconds and frames to set the
// clock to, with Reset to zero them all. Frames go up to the last frame of
// the clock's rate (24 at 25 frames, 23 at 24, 29 at 30); OK refuses more.
// The caller fills it with the current time and sets the clock on OK.
// User-interface thread only.
#include <QDialog>

class QSpinBox;
class QPushButton;

class CSetTimeCodeDlg : public QDialog {
    Q_OBJECT
public:
    CSetTimeCodeDlg(int hours, int minutes, int seconds, int frames, int lastFrame = 29,
                    QWidget* parent = nullptr);

    QSpinBox* GetHours() const { return m_pHours; }
    QSpinBox* GetMinutes() const { return m_pMinutes; }
    QSpinBox* GetSeconds() const { return m_pSeconds; }
    QSpinBox* GetFrames() const { return m_pFrames; }
    QPushButton* GetResetButton() const { return m_pReset; }

    int m_nHours, m_nMinutes, m_nSeconds, m_nFrames;
    int m_nLastFrame;

public slots:
    void accept() override;

private:
    QSpinBox* m_pHours;
    QSpinBox* m_pMinutes;
    QSpinBox* m_pSeconds;
    QSpinBox* m_pFrames;
    QPushButton* m_pReset;
};
