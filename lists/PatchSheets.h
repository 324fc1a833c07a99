#pragma once
// The two small sheets a list window opens on its own list: the patch (the
// list's wave and MIDI output-group sets on two group pages) and the show
// control and triggers (the list's triggers and its show-control switch on
// the list trigger page). The pages belong to the engine library and do
// their own applying; the sheets only host them. The document is marked
// modified after OK, and also after Cancel when Apply had already changed the
// list. User-interface thread only.
#include <memory>
#include <string>

#include "platform/ui/PropertySheet.h"

class CBaseDoc;
class CEffectEngine;
class CEffectList;
class CListTriggerPage;
class CSubMixer;
class CSubPage;

// Patch: "Wave Patch" and "MIDI Patch".
class CSheetPatch : public plat::PropertySheet {
    Q_OBJECT
public:
    CSheetPatch(CSubMixer* waveSet, CSubMixer* midiSet, const std::string& caption,
                QWidget* parent = nullptr, int firstPage = 0, CEffectEngine* engine = nullptr);
    ~CSheetPatch() override;

    CSubPage* GetWavePage() const { return m_pWavePage.get(); }
    CSubPage* GetMidiPage() const { return m_pMidiPage.get(); }
    // Whether Apply changed the sets while the sheet was open.
    bool WasApplied() const { return m_bApplied; }

protected:
    bool OnApplyNow() override;

private:
    CSubMixer* m_pWaveSet;
    CSubMixer* m_pMidiSet;
    std::unique_ptr<CSubPage> m_pWavePage;
    std::unique_ptr<CSubPage> m_pMidiPage;
    bool m_bApplied = false;
};

// Show Control & Triggers: the list trigger page of one list.
class CSheetControl : public plat::PropertySheet {
    Q_OBJECT
public:
    CSheetControl(CEffectList* list, const std::string& caption, QWidget* parent = nullptr,
                  int firstPage = 0);
    ~CSheetControl() override;

    CListTriggerPage* GetTriggerPage() const { return m_pTriggerPage.get(); }
    bool WasApplied() const { return m_bApplied; }

protected:
    bool OnApplyNow() override;

private:
    CEffectList* m_pList;
    std::unique_ptr<CListTriggerPage> m_pTriggerPage;
    bool m_bApplied = false;
};

// The commands of the list windows: the sheet on the document's list, run
// modally with `parent` as its parent; the document is marked modified
// after OK or after an Apply. True when it was marked.
bool EditListPatch(CBaseDoc& doc, QWidget* parent);
bool EditListControl(CBaseDoc& doc, QWidget* parent);
