#pragma once
// The stereo mixer page ("Mixer"): eight channel strips, each with Assign and
// Gang boxes and a left and right level shown as a slider and as decibels of
// attenuation. It edits a private copy of its mixer and writes it back on
// Apply. On the effect property sheet a playing effect hears the levels at
// once, and an Assign change is applied at once so that the effect's outputs
// follow it; Cancel puts back the mixer the page opened with. On the
// program's Options sheet it edits the engine's default levels (no sheet).
// User-interface thread only.
#include <QString>
#include <functional>
#include <string>

#include "engine/core/ChannelMixer.h"
#include "platform/ui/PropertySheet.h"

class CEffect;
class CEffectProperty;
class QCheckBox;
class QLabel;
class QLineEdit;
class QSlider;

class CChannelPage : public plat::PropertyPage {
    Q_OBJECT
public:
    static constexpr int kStrips = CChannelMixer::kNormalChannels;
    enum Side { LEFT = 0, RIGHT = 1 };

    // The Options sheet's page: the owner sets the target mixer.
    CChannelPage();
    // The effect property sheet's page: the target is the sheet's mixer.
    explicit CChannelPage(CEffectProperty& sheet);
    ~CChannelPage() override;

    // Before the page is first shown.
    void SetTargetMixer(CChannelMixer* mixer) { m_pTarget = mixer; }
    void SetAssignmentOnly(bool only) { m_bAssignmentOnly = only; }
    void SetCaptionText(const std::string& text);
    // Whether Ctrl is held; the keyboard by default.
    void SetCtrlProbe(std::function<bool()> probe) { m_ctrlDown = std::move(probe); }

    void OnInitDialog() override;
    bool OnSetActive() override;
    bool OnApply() override;
    void OnCancel() override;

    // Controls and state, for the owner and tests; strips count from 1.
    QCheckBox* AssignBox(int strip) const;
    QCheckBox* GangBox(int strip) const;
    QSlider* Slider(int strip, Side side) const;
    QLineEdit* Edit(int strip, Side side) const;
    const CChannelMixer& PrivateMixer() const { return m_private; }
    CChannelMixer* TargetMixer() const;

private:
    struct Strip {
        QCheckBox* assign = nullptr;
        QCheckBox* gang = nullptr;
        QSlider* slider[2] = {};
        QLineEdit* edit[2] = {};
    };
    void Build();
    bool Valid(int strip) const { return strip >= 1 && strip <= kStrips; }
    bool AssignmentOnly() const;
    void OnSlider(int strip, Side side, int position);
    void OnEdit(int strip, Side side);
    void OnAssign(int strip, bool on);
    void OnGang(int strip, bool on);
    // One side of a strip takes a level; `typed` is the edit the operator is
    // typing in, left as it is.
    void SetSide(int strip, Side side, int level, QLineEdit* typed);
    void RefreshStrip(int strip);
    void RefreshAll();
    void EnableStrips();
    void LivePreview();
    // The working copy when it plays, else the effect when it plays.
    CEffect* PlayingEffect() const;
    // The mixer written into the target (and the working copy); the pair
    // mode is the target's own, which this page never changes.
    void WriteBack(const CChannelMixer& from);
    // An Assign change reaches the effect's outputs now.
    void ApplyAssignmentsNow(CChannelMixer& levels);

    CEffectProperty* m_pSheet = nullptr;
    CChannelMixer* m_pTarget = nullptr;
    bool m_bAssignmentOnly = false;
    QString m_caption;
    QLabel* m_pCaption = nullptr;
    Strip m_strips[kStrips + 1];
    CChannelMixer m_private{kStrips};
    // The target as last applied by the operator (the page opening counts):
    // Cancel goes back to it.
    CChannelMixer m_committed{kStrips};
    bool m_bWrittenEarly = false;
    bool m_bCtrl = false;
    std::function<bool()> m_ctrlDown;
};
