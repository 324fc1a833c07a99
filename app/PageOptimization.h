#pragma once
// The Options sheet's "Optimization" page: how waves are played (section
// DSWave): the output's sample rate, channels and bits, the buffer length,
// the file cache and the refill timer. It notes in DlgChange that the engine
// has yet to take the values over; the main window does that when it applies
// the options. User-interface thread only.
#include "app/OptionsPage.h"

class CSpinEdit;
class QComboBox;
class QPushButton;
class QRadioButton;

class CPageOptimization : public COptionsPage {
    Q_OBJECT
public:
    explicit CPageOptimization(QWidget* parent = nullptr);

    void LoadSettings() override;
    bool SaveSettings() override;
    bool CheckControls() override;
    void OnInitDialog() override;
    void MarkChanged(bool changed);
    void OnRestoreDefaults();

    int m_nSamples = 44100;
    int m_nChannels = 2;
    int m_nBits = 16;
    int m_nBuffers = 1;
    int m_nBufferSize = 256;
    int m_nTimer = 250;
    bool m_bInitialised = false;
    bool m_bChanged = false;

    QComboBox* m_pSamples;
    QRadioButton* m_pMono;
    QRadioButton* m_pStereo;
    QRadioButton* m_pBits8;
    QRadioButton* m_pBits16;
    CSpinEdit* m_pBuffers;
    CSpinEdit* m_pBufferSize;
    CSpinEdit* m_pTimer;
    QPushButton* m_pRestore;

private:
    void ShowValues();
    bool m_bFilling = false;
};
