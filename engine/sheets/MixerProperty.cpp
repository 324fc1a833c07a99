/*
 * Builds the mixer sheet from pages it owns: two group pages, plus the effect's mixer page or,
 * without an effect mixer, the list's trigger page. The sheet works with plain pointers to pages
 * held by unique_ptr, so the destructor must remove them before the members are destroyed.
 */
#include "engine/sheets/MixerProperty.h"

#include "engine/sheets/ChannelPage.h"
#include "engine/sheets/GroupPage.h"
#include "engine/sheets/ListTriggerPage.h"

CMixerProperty::CMixerProperty(CEffectEngine* engine, CEffectList* list, CChannelMixer* effectMixer,
                               CSubMixer* waveSet, CSubMixer* midiSet, QWidget* parent)
    : plat::PropertySheet("Mixer Property", parent) {
    if (effectMixer) {
        m_pMixer = std::make_unique<CChannelPage>();
        m_pMixer->SetTargetMixer(effectMixer);
        AddPage(m_pMixer.get());
    }
    m_pWave = std::make_unique<CSubPage>(engine, waveSet);
    m_pMidi = std::make_unique<CSubPage>(engine, midiSet);
    AddPage(m_pWave.get());
    AddPage(m_pMidi.get());
    // Added last, so the trigger page follows the group pages.
    if (!effectMixer) {
        m_pTrigger = std::make_unique<CListTriggerPage>(list);
        AddPage(m_pTrigger.get());
    }
}

CMixerProperty::~CMixerProperty() {
    // The pages go before the sheet that shows them.
    for (plat::PropertyPage* page : {static_cast<plat::PropertyPage*>(m_pTrigger.get()),
                                     static_cast<plat::PropertyPage*>(m_pMidi.get()),
                                     static_cast<plat::PropertyPage*>(m_pWave.get()),
                                     static_cast<plat::PropertyPage*>(m_pMixer.get())})
        if (page) RemovePage(page);
}
