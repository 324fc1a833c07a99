#pragma once
// The group page ("Group Assign"): for each of the eight output groups of one
// set the device it stands for and its preempt flag. Pages come in pairs, a
// wave set's and a MIDI set's, and the preempt boxes are shared by every
// group page of the process, so both pages of a sheet show and write the
// same flags. Apply stops everything that plays, then writes the set and
// opens its devices. A group naming a device that is not present now is
// shown as missing and keeps its device. User-interface thread only.
#include <QString>
#include <string>

#include "platform/ui/PropertySheet.h"

class CEffectEngine;
class CSubMixer;
class QCheckBox;
class QComboBox;
class QLabel;

class CSubPage : public plat::PropertyPage {
    Q_OBJECT
public:
    static constexpr int kGroups = 8;

    // Clears the shared preempt values' loaded mark.
    explicit CSubPage(CEffectEngine* engine = nullptr, CSubMixer* set = nullptr,
                      QWidget* parent = nullptr);
    ~CSubPage() override;

    // Before the page is first shown.
    void SetEngine(CEffectEngine* engine) { m_pEngine = engine; }
    void SetGroupSet(CSubMixer* set) { m_pSet = set; }
    void SetCaptionText(const std::string& text);

    void OnInitDialog() override;
    bool OnSetActive() override;
    bool OnApply() override;

    // Controls, for the owner and tests; groups count from 1.
    QComboBox* DeviceBox(int group) const;
    QCheckBox* PreemptBox(int group) const;

private:
    bool Valid(int group) const { return group >= 1 && group <= kGroups; }
    void ShowSharedPreempt();

    CEffectEngine* m_pEngine = nullptr;
    CSubMixer* m_pSet = nullptr;
    QLabel* m_pCaption = nullptr;
    QComboBox* m_pDevice[kGroups + 1] = {};
    QCheckBox* m_pPreempt[kGroups + 1] = {};
};
