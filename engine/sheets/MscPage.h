#pragma once
// The MIDI Show Control cue's page of the effect property sheet: the message
// composed field by field, with the fields its command carries shown, the
// built bytes and the working copy's description kept up to date as the
// operator types, and a test that sends the message. The page keeps its own
// message; Apply writes it into the cue. The test plays the working copy,
// whose notifications come to the page while the sheet is open.
// User-interface thread only.
#include <QString>
#include <memory>

#include "engine/devices/MscMessage.h"
#include "engine/sheets/EffectProperty.h"
#include "engine/sheets/LentCopy.h"

class CMSCEffect;
class QComboBox;
class QLineEdit;
class QPushButton;

class CMSCPage : public plat::PropertyPage {
    Q_OBJECT
public:
    // Longer messages are refused: receivers take no more.
    static constexpr int kMaxSendBytes = 128;
    enum TimeField { kHours, kMinutes, kSeconds, kFrames, kFractions, kTimeFields };
    enum HexField { kDeviceId, kNumberLow, kNumberHigh, kValueLow, kValueHigh, kMacro, kHexFields };
    enum Group { kQNumber, kQList, kQPath, kTimeCode, kControl, kMacroGroup, kData, kGroups };

    explicit CMSCPage(CEffectProperty& sheet);
    ~CMSCPage() override;

    void OnInitDialog() override;
    bool OnApply() override;
    void OnCancel() override;

    QComboBox* CommandCombo() const { return m_pCommand; }
    QComboBox* FormatCombo() const { return m_pFormat; }
    CSheetSpinEdit* Hex(HexField field) const { return m_hex[field]; }
    CSheetSpinEdit* Time(TimeField field) const { return m_time[field]; }
    QLineEdit* QNumberEdit() const { return m_pQNumber; }
    QLineEdit* QListEdit() const { return m_pQList; }
    QLineEdit* QPathEdit() const { return m_pQPath; }
    QLineEdit* DataEdit() const { return m_pData; }
    QLineEdit* BytesEdit() const { return m_pBytes; }
    QPushButton* PlayButton() const { return m_pPlay; }
    QWidget* GroupWidget(Group group) const { return m_groups[group]; }
    const CMSCMessage& Message() const { return m_message; }

    void OnPlay();

private:
    class Window;

    CMSCEffect* Effect() const;
    CMSCEffect* Copy() const;
    void ShowMessage();
    void SelectCommand(const QString& text);
    void SelectFormat(const QString& text);
    // The command's data kind as the combo shows it.
    int CommandKind() const;
    void ShowGroups();
    // The fields into the page's message; the built length.
    int BuildFromControls();
    void ShowBytes();
    // After every change: build, show, describe.
    void OnChange();
    void OnCommandEdited();
    void OnFormatEdited();
    // The values out of range, each said once; false keeps the page open.
    bool CheckRanges();
    void OnCopyReleased(plat::WPARAM reason);
    void OnTrackDone();
    void EndTest();

    CEffectProperty* m_pSheet = nullptr;
    CMSCMessage m_message;
    QComboBox* m_pCommand = nullptr;
    QComboBox* m_pFormat = nullptr;
    CSheetSpinEdit* m_hex[kHexFields] = {};
    CSheetSpinEdit* m_time[kTimeFields] = {};
    QLineEdit* m_pQNumber = nullptr;
    QLineEdit* m_pQList = nullptr;
    QLineEdit* m_pQPath = nullptr;
    QLineEdit* m_pData = nullptr;
    QLineEdit* m_pBytes = nullptr;
    QPushButton* m_pPlay = nullptr;
    QWidget* m_groups[kGroups] = {};
    std::unique_ptr<Window> m_pWindow;
    CLentCopy<CMSCEffect> m_tested;  // the copy while it has our windows
    bool m_bReady = false;  // the handlers wait for OnInitDialog
};
