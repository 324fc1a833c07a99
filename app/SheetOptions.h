#pragma once
// The Options sheet: ten pages in a fixed order. Seven are the program's own
// (preferences, desktop, tools, MIDI command control, MIDI show control,
// folders, optimization) and store only when they were shown; three are the
// engine's own pages on its default wave and MIDI patches and its default
// levels, which take effect with OK. The page shown first is the one shown
// last time (Environment\MRUPage).
//
// Apply stores the own pages in a fixed order, writes the engine's
// configuration file so that the engine values just chosen stay, and asks
// the program to apply the options; OK does the same for every page shown
// (the caller then saves the active page, the configuration and applies).
// User-interface thread only.
#include <functional>
#include <memory>
#include <string>

#include "app/PageDesktop.h"
#include "app/PageFolders.h"
#include "app/PageMidiControl.h"
#include "app/PageOptimization.h"
#include "app/PagePreferences.h"
#include "app/PageTools.h"
#include "engine/core/ChannelMixer.h"
#include "engine/core/SubMixer.h"
#include "platform/ui/PropertySheet.h"

class CChannelPage;
class CEffectEngine;
class CSubPage;

class CSheetOptions : public plat::PropertySheet {
    Q_OBJECT
public:
    enum Page {
        PAGE_PREFERENCES,
        PAGE_DESKTOP,
        PAGE_WAVE_PATCH,
        PAGE_MIDI_PATCH,
        PAGE_VOLUME,
        PAGE_TOOLS,
        PAGE_MIDI_COMMAND,
        PAGE_MSC,
        PAGE_FOLDERS,
        PAGE_OPTIMIZATION,
        kPages
    };
    static const char* const kPatchCaption;
    static const char* const kVolumeCaption;

    CSheetOptions(const std::string& caption, QWidget* parent, CEffectEngine* engine,
                  int firstPage = 0);
    ~CSheetOptions() override;

    // Writes the page shown when the sheet closed to Environment\MRUPage.
    void SaveActivePage();
    int GetLastActivePage() const { return m_nLastActivePage; }

    // What Apply asks of the program once the pages stored: write the
    // engine's configuration and apply the options. Unset, Apply only stores.
    std::function<void()> m_onApplied;

    CPagePreferences m_pagePreferences;
    CPageDesktop m_pageDesktop;
    CPageTools m_pageTools;
    CPageFolders m_pageFolders;
    std::unique_ptr<CSubPage> m_pDefaultWavePatch;
    std::unique_ptr<CSubPage> m_pDefaultMidiPatch;
    std::unique_ptr<CChannelPage> m_pDefaultVolume;
    CPageMSC m_pageMSC;
    CPageMIDICommand m_pageMIDICommand;
    CPageOptimization m_pageOptimization;

protected:
    bool OnApplyNow() override;
    void OnDestroy() override;

private:
    void AddPages(CEffectEngine* engine);
    void RestoreActivePage();

    int m_nLastActivePage = 0;
    // What the engine pages edit when there is no engine.
    CSubMixer m_spareWave{8};
    CSubMixer m_spareMidi{8};
    CChannelMixer m_spareLevels{8};
};
