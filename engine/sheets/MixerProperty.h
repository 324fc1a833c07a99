#pragma once
// The mixer sheet ("Mixer Property") of a cue list or an effect: the mixer
// page on an effect's mixer when there is one, the group pages of a wave set
// and a MIDI set, and without an effect mixer the list's trigger page.
// User-interface thread only.
#include <memory>

#include "platform/ui/PropertySheet.h"

class CChannelMixer;
class CChannelPage;
class CEffectEngine;
class CEffectList;
class CListTriggerPage;
class CSubMixer;
class CSubPage;

class CMixerProperty : public plat::PropertySheet {
    Q_OBJECT
public:
    // `effectMixer` may be null.
    CMixerProperty(CEffectEngine* engine, CEffectList* list, CChannelMixer* effectMixer,
                   CSubMixer* waveSet, CSubMixer* midiSet, QWidget* parent = nullptr);
    ~CMixerProperty() override;

    // Null for pages the sheet does not show.
    CChannelPage* GetMixerPage() const { return m_pMixer.get(); }
    CSubPage* GetWavePage() const { return m_pWave.get(); }
    CSubPage* GetMidiPage() const { return m_pMidi.get(); }
    CListTriggerPage* GetTriggerPage() const { return m_pTrigger.get(); }

private:
    std::unique_ptr<CChannelPage> m_pMixer;
    std::unique_ptr<CSubPage> m_pWave;
    std::unique_ptr<CSubPage> m_pMidi;
    std::unique_ptr<CListTriggerPage> m_pTrigger;
};
