#pragma once
// The plug-in mixer page ("Mixer"): sixteen mono strips of a mixer in pair
// mode, each an "On" box, a slider and the level in hundredths (100.00 is
// full level). It edits a private copy and writes it back on Apply only; it
// plays nothing and Cancel leaves the target as it was. User-interface
// thread only.
#include <functional>

#include "engine/core/ChannelMixer.h"
#include "platform/ui/PropertySheet.h"

class CEffectProperty;
class QCheckBox;
class QLineEdit;
class QSlider;

class CChannelPluginPage : public plat::PropertyPage {
    Q_OBJECT
public:
    static constexpr int kStrips = 2 * CChannelMixer::kNormalChannels;

    CChannelPluginPage();
    explicit CChannelPluginPage(CEffectProperty& sheet);
    ~CChannelPluginPage() override;

    // Before the page is first shown; else the sheet's mixer.
    void SetTargetMixer(CChannelMixer* mixer) { m_pTarget = mixer; }
    // Whether Ctrl is held; the keyboard by default.
    void SetCtrlProbe(std::function<bool()> probe) { m_ctrlDown = std::move(probe); }

    void OnInitDialog() override;
    bool OnApply() override;

    // Controls and state, for tests; strips count from 1.
    QCheckBox* OnBox(int strip) const;
    QSlider* Slider(int strip) const;
    QLineEdit* Edit(int strip) const;
    const CChannelMixer& PrivateMixer() const { return m_private; }
    CChannelMixer* TargetMixer() const;

private:
    struct Strip {
        QCheckBox* on = nullptr;
        QSlider* slider = nullptr;
        QLineEdit* edit = nullptr;
    };
    void Build();
    bool Valid(int strip) const { return strip >= 1 && strip <= kStrips; }
    void ShowStrip(int strip, bool withEdit);
    void OnSlider(int strip, int position);
    void OnEdit(int strip);

    CEffectProperty* m_pSheet = nullptr;
    CChannelMixer* m_pTarget = nullptr;
    Strip m_strips[kStrips + 1];
    CChannelMixer m_private{CChannelMixer::kNormalChannels};
    bool m_bShowing = false;  // the page writes its own controls
    std::function<bool()> m_ctrlDown;
};
