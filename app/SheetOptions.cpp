/*
 * Assembles the Options sheet, remembers which page was active and stores the program's own pages
 * on Apply. The constructor prepares the spare mixers, adds the pages and only then selects the
 * remembered one, since the pages must exist first. At the end OnDestroy notes the active index
 * and SaveActivePage writes it to the profile, so they have to run in that order.
 */
#include "app/SheetOptions.h"

#include "engine/core/EffectEngine.h"
#include "engine/sheets/ChannelPage.h"
#include "engine/sheets/GroupPage.h"
#include "platform/core/Profile.h"

const char* const CSheetOptions::kPatchCaption =
    "The Default Patch is used only as a template for new files. Changes to it will NOT "
    "affect files previously created.\n\nTo change the Patch of a Cues file, make the Cues "
    "view active by clicking on it and select from the menu CUES | PATCH.";
const char* const CSheetOptions::kVolumeCaption =
    "The Default Volume is used only as a template for new files. Changes to it will NOT "
    "affect files previously created.\n\nTo change the volume of a cue, select that cue, "
    "click PROPERTIES, and select the MIXER tab.";

CSheetOptions::CSheetOptions(const std::string& caption, QWidget* parent, CEffectEngine* engine,
                             int firstPage)
    : plat::PropertySheet(caption, parent, firstPage),
      m_pageMSC(engine),
      m_pageMIDICommand(engine) {
    m_spareWave.SetMode(CSubMixer::MODE_WAVE);
    m_spareMidi.SetMode(CSubMixer::MODE_MIDI);
    AddPages(engine);
    RestoreActivePage();
}

// Members are destroyed after this body but before the base class, which would otherwise still
// hold the pages at that point. Removing from the end keeps each index valid.
CSheetOptions::~CSheetOptions() {
    // The pages leave the sheet before they go.
    while (GetPageCount() > 0) RemovePage(GetPageCount() - 1);
}

// The order of the AddPage calls must match the Page enum, because the stored index counts pages
// in this order: the third one added is PAGE_WAVE_PATCH, 2. The three engine pages edit the
// engine's own objects through pointers, or the spare members when there is no engine.
void CSheetOptions::AddPages(CEffectEngine* engine) {
    AddPage(&m_pagePreferences);
    AddPage(&m_pageDesktop);
    m_pDefaultWavePatch = std::make_unique<CSubPage>(
        engine, engine ? &engine->m_defaultWavePatch : &m_spareWave);
    m_pDefaultWavePatch->SetCaption("Default Wave Patch");
    m_pDefaultWavePatch->SetCaptionText(kPatchCaption);
    AddPage(m_pDefaultWavePatch.get());
    m_pDefaultMidiPatch = std::make_unique<CSubPage>(
        engine, engine ? &engine->m_defaultMidiPatch : &m_spareMidi);
    m_pDefaultMidiPatch->SetCaption("Default MIDI Patch");
    m_pDefaultMidiPatch->SetCaptionText(kPatchCaption);
    AddPage(m_pDefaultMidiPatch.get());
    m_pDefaultVolume = std::make_unique<CChannelPage>();
    m_pDefaultVolume->SetCaption("Default Volume");
    m_pDefaultVolume->SetTargetMixer(engine ? &engine->m_masterMixer : &m_spareLevels);
    m_pDefaultVolume->SetCaptionText(kVolumeCaption);
    AddPage(m_pDefaultVolume.get());
    AddPage(&m_pageTools);
    AddPage(&m_pageMIDICommand);
    AddPage(&m_pageMSC);
    AddPage(&m_pageFolders);
    AddPage(&m_pageOptimization);
}

void CSheetOptions::RestoreActivePage() {
    // Valid values are 0 to 9; a missing entry gives 0, and a stored 10 also falls back to 0.
    int page = plat::GetProfile().GetProfileInt("Environment", "MRUPage", 0);
    // An index that names no page starts on the first.
    if (page < 0 || page >= kPages) page = 0;
    SetActivePage(page);
}

void CSheetOptions::SaveActivePage() {
    // The member is 0 until OnDestroy has set it.
    plat::GetProfile().WriteProfileInt("Environment", "MRUPage", m_nLastActivePage);
}

void CSheetOptions::OnDestroy() {
    // A negative index, meaning no active page, is kept as 0.
    m_nLastActivePage = std::max(0, GetActiveIndex());
}

bool CSheetOptions::OnApplyNow() {
    // Uses the live index, as m_nLastActivePage is not updated until the sheet is destroyed.
    plat::GetProfile().WriteProfileInt("Environment", "MRUPage", std::max(0, GetActiveIndex()));
    // The own pages, in this order; a page that fails its check stores
    // nothing and stays modified, the others go on.
    bool all = true;
    // SaveSettings stands to the left of && so that it runs for each page; with the operands
    // swapped, the first failure would skip the pages after it.
    for (COptionsPage* page : std::initializer_list<COptionsPage*>{
             &m_pagePreferences, &m_pageDesktop, &m_pageMIDICommand, &m_pageMSC, &m_pageTools,
             &m_pageFolders, &m_pageOptimization})
        all = page->SaveSettings() && all;
    UpdateApplyButton();
    // Called even when a page failed, so that the pages that did store take effect; the failure is
    // reported only by the return value.
    if (m_onApplied) m_onApplied();
    return all;
}
