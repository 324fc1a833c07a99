#pragma once
// The effect property sheet: one modal sheet on which every effect is edited.
// The pages that fit the effect's type edit a working copy as the operator
// types and write the effect itself on Apply or OK. The sheet closes only
// through OK and Cancel. It remembers its active tab in the profile, apart
// for effects lists and cue lists. Extension libraries (*.ext, see
// engine/plugin/KivSheetExtension.h) from the program's folder add pages
// after the sheet's own. User-interface thread only.
//
// Adding a page kind: give its class a constructor taking the sheet
// (`explicit CFadePage(CEffectProperty& sheet)`), then add one line
// `{PAGE_FADE, MakePage<CFadePage>},` to kPageMakers in EffectProperty.cpp.
// The sheet builds one of each there and shows it where the type table
// names its kind; GetPageOf(PAGE_FADE) finds it.
#include <QAbstractSpinBox>
#include <QElapsedTimer>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Library.h"
#include "platform/core/Window.h"
#include "platform/ui/PropertySheet.h"

class CEffect;
class CChannelMixer;

// The page kinds, in the order the members of the sheet are built.
enum EffectPageKind : int {
    PAGE_WAVE,
    PAGE_ATTRIBUTES,
    PAGE_TRIGGER,  // only for effects of cue lists
    PAGE_MIDI_SEQUENCE,
    PAGE_DISC,
    PAGE_MCI,
    PAGE_WAIT,
    PAGE_FADE,
    PAGE_STOP,
    PAGE_RESTART,
    PAGE_MIXER,
    PAGE_PLUGIN_MIXER,
    PAGE_TRIGGER_EFFECT,
    PAGE_MIDI_COMMAND,
    PAGE_MSC,
    PAGE_KIND_COUNT,
};

// The answer of the sheet window to an extension asking for the sheet.
constexpr plat::UINT WM_GET_EFFECTPROPERTY = 0x8000 + 999;

// The library handles of the loaded extensions.
using CEffectPropertyModules = std::vector<std::unique_ptr<plat::Library>>;

struct KivSheetPage;

class CEffectProperty : public plat::PropertySheet {
    Q_OBJECT
public:
    // `workingCopy` may be null (effects edited in place).
    CEffectProperty(CEffect* effect, CEffect* workingCopy, QWidget* parent = nullptr);
    ~CEffectProperty() override;

    CEffect* GetEffect() const { return m_pEffect; }
    CEffect* GetWorkingCopy() const { return m_pWorkingCopy; }
    // What the pages edit at once: the working copy, or for an effect opened
    // without one (autofollow, memo) a copy of the sheet's own, so that
    // Cancel leaves the effect as it was.
    CEffect* GetEditCopy() const;
    // The effect a page is previewing, or null.
    CEffect* GetPreviewEffect() const { return m_pPreviewEffect; }
    void SetPreviewEffect(CEffect* effect) { m_pPreviewEffect = effect; }
    // 1 when the effect belongs to an effects list, 0 for a cue list.
    int IsEffectsList() const { return m_bEffectsList; }

    // The sheet's page of that kind; null for kinds not built.
    plat::PropertyPage* GetPageOf(EffectPageKind kind) const;
    // The mixer the mixer pages edit: the effect's assignments.
    CChannelMixer* GetMixer() const;
    // 0 for MIDI command and MIDI Show Control effects: their mixer page
    // shows the assignments without level controls.
    int MixerLevelsEnabled() const { return m_bMixerLevels; }
    // Swaps the mixer page: the plug-in mixer for pair mode 1, else the
    // stereo one (the fade page calls it when its target changes).
    void SetMixerPage(int pairMode);

    // The sheet's message window, for extensions (WM_GET_EFFECTPROPERTY).
    plat::HWND GetMessageWindow() const { return m_window.GetSafeHwnd(); }
    // What was said about extensions that were skipped.
    const std::vector<std::string>& GetNotices() const { return m_notices; }
    int GetExtensionCount() const { return static_cast<int>(m_modules.size()); }
    // Where extensions come from: the program's folder; tests set another.
    static std::string GetExtensionFolder();
    static void SetExtensionFolderForTests(const std::string& folder);

    // The profile value that keeps the active tab.
    static constexpr const char* kSection = "Environment";
    static constexpr const char* kTabOfEffectsList = "PropertiesTabSelectedSounds";
    static constexpr const char* kTabOfCueList = "PropertiesTabSelected";

protected:
    bool OnSystemClose() override { return false; }
    void OnDestroy() override;

private:
    class MessageWindow : public plat::Window {
    public:
        explicit MessageWindow(CEffectProperty& sheet) : m_sheet(sheet) {}
        plat::LRESULT OnMessage(plat::UINT msg, plat::WPARAM wParam, plat::LPARAM lParam) override;

    private:
        CEffectProperty& m_sheet;
    };

    const char* TabEntry() const { return m_bEffectsList ? kTabOfEffectsList : kTabOfCueList; }
    // The pages of the effect's type, in their fixed order.
    void AddPages();
    void AddPageOf(EffectPageKind kind);
    void AddExtensions();
    void LoadExtension(const std::string& path, void* context);
    // The plug-in effect's own page, when its plug-in gives one.
    void AddPlugInPage();
    // Shows a page an extension or a plug-in gave; false, touching nothing
    // of it, when it is built for another interface version.
    bool AdoptOutsidePage(KivSheetPage* page);
    void Notice(const std::string& text);

    int m_bTriggersEnabled = 1;
    int m_bEffectsList = 0;
    int m_bMixerLevels = 1;
    std::unique_ptr<CEffect> m_pOwnCopy;  // outlives the pages
    std::unique_ptr<plat::PropertyPage> m_pages[PAGE_KIND_COUNT];
    std::vector<std::unique_ptr<plat::PropertyPage>> m_extensionPages;
    CEffectPropertyModules m_modules;
    CEffect* m_pEffect = nullptr;
    CEffect* m_pWorkingCopy = nullptr;
    CEffect* m_pPreviewEffect = nullptr;
    MessageWindow m_window{*this};
    std::vector<std::string> m_notices;
};

// Installs the door's opener (engine/core/EffectSheet.h): the sheet runs
// modally over the active window and gives 1 for OK, 2 for Cancel.
void InstallEffectPropertySheet();

// An edit with an up-down beside it, for numbers the operator types or steps.
// The owner decides what a step does; the step grows while a button is held:
// 1 at first, `later` after `laterAfterMs`, `fast` after `fastAfterMs`.
class CSheetSpinEdit : public QAbstractSpinBox {
public:
    explicit CSheetSpinEdit(QWidget* parent = nullptr);
    void SetText(const QString& text);
    // Called with the signed step, and with every change of the text.
    std::function<void(int)> onStep;
    std::function<void()> onTextChanged;
    void SetAcceleration(int laterAfterMs, int later, int fastAfterMs, int fast);
    void stepBy(int steps) override;

protected:
    StepEnabled stepEnabled() const override { return StepUpEnabled | StepDownEnabled; }

private:
    QElapsedTimer m_held;
    qint64 m_lastStepMs = -1;
    int m_laterAfterMs = 1000, m_later = 1, m_fastAfterMs = 4000, m_fast = 10;
};

// A file chosen inside the sounds folder (Settings\DirectorySounds) is kept
// relative to it; any other name is kept as given. Only a whole folder name
// matches: "/sounds2/a.wav" is not inside "/sounds".
std::string SoundsRelativeName(const std::string& fileName);
