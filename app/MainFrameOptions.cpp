// The main window's Options and Customize commands, the re-reading of every
// setting after them, and the Tools menu with its external tools.
#include <QApplication>
#include <QMenu>

#include "app/ArgumentsDlg.h"
#include "app/DesktopBackgroundWnd.h"
#include "app/KIVApp.h"
#include "app/MainFrame.h"
#include "app/SheetOptions.h"
#include "engine/core/Effect.h"
#include "engine/core/EffectEngine.h"
#include "engine/core/EffectList.h"
#include "engine/devices/SoundDeviceList.h"
#include "lists/ArrayView.h"
#include "lists/BaseDoc.h"
#include "lists/BaseFrame.h"
#include "lists/CueStatusView.h"
#include "lists/CuesDoc.h"
#include "lists/CuesView.h"
#include "lists/EffectsDoc.h"
#include "lists/EffectsView.h"
#include "lists/GoButtonView.h"
#include "lists/NotesView.h"
#include "platform/core/MessageBox.h"
#include "platform/core/Profile.h"
#include "platform/ui/ActionCmdUI.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/DocTemplate.h"
#include "platform/ui/Menu.h"
#include "platform/ui/View.h"
#include "platform/ui/WaitCursor.h"

namespace {

// The pointers are borrowed; the documents stay with their templates. Callers loop over this
// snapshot, not over the templates' own lists. Documents that are not CBaseDoc are left out.
std::vector<CBaseDoc*> AllDocuments() {
    std::vector<CBaseDoc*> docs;
    if (CKIVApp* app = GetKIVApp())
        for (const auto& t : app->GetDocTemplates())
            for (const auto& d : t->GetDocuments())
                if (auto* doc = dynamic_cast<CBaseDoc*>(d.get())) docs.push_back(doc);
    return docs;
}

// Stops at the first cue in STATE_PLAYING. Cues in any other state do not count, and neither do
// documents without a list or empty entries.
bool AnyCuePlaying() {
    for (CBaseDoc* doc : AllDocuments())
        if (CEffectList* list = doc->GetList())
            for (int i = 0; i < list->GetCount(); ++i)
                if (CEffect* effect = list->GetEffect(i);
                    effect != nullptr && effect->GetState() == STATE_PLAYING)
                    return true;
    return false;
}

// `arguments` supplies the dialog's starting text and receives the result. On cancel it keeps its
// old value and false is returned.
bool AskArguments(QWidget* parent, std::string& arguments) {
    CArgumentsDlg dialog(parent, arguments);
    if (plat::ExecModal(dialog) != QDialog::Accepted) return false;
    arguments = dialog.m_strArguments;
    return true;
}

}  // namespace

void CMainFrame::AddOptionsCommands() {
    // Kept in a member so that RunTool() can pass the question on to StartTool() without knowing
    // about the dialog.
    m_askToolArguments = [this](std::string& arguments) { return AskArguments(this, arguments); };
    AddCommand(ID_OPTIONS, [this] { OnOptions(); });
    AddCommand(ID_CUSTOMIZE, [this] { OnCustomize(); });
    AddCommandRange(ID_TOOL_FIRST, ID_TOOL_LAST,
                    [this](plat::UINT id) { RunTool(int(id - ID_TOOL_FIRST)); });
    AddUpdateRange(ID_TOOL_FIRST, ID_TOOL_LAST, [this](plat::CmdUI* ui) {
        // The offset from the first id is the tool's index: with three tools, offsets 0 to 2 are
        // enabled and the rest of the range is greyed.
        ui->Enable(int(ui->m_nID - ID_TOOL_FIRST) < m_tools.GetCount());
    });
}

// The order is samples, channels, bits. ApplyOptions() compares the whole array with m_waveFormat,
// so both must keep this order.
std::array<int, 3> CMainFrame::ReadWaveFormat() const {
    plat::Profile& p = plat::GetProfile();
    return {p.GetProfileInt("DSWave", "Samples", kDefaultWaveSamples),
            p.GetProfileInt("DSWave", "Channels", kDefaultWaveChannels),
            p.GetProfileInt("DSWave", "Bits", kDefaultWaveBits)};
}

// Apply and OK share one sequence, save and then apply. Apply can run several times while the
// sheet is open. The inner block destroys the sheet before the focus goes back to the console.
void CMainFrame::OnOptions() {
    {
        CSheetOptions sheet("Options", this, m_pEngine);
        sheet.EnableStackedTabs(m_bStackedTabs);
        // Apply keeps the engine's values it stored: the configuration file
        // is written before the options are applied, which reads it back.
        sheet.m_onApplied = [this] {
            SaveConfiguration();
            ApplyOptions();
        };
        if (sheet.DoModal() == plat::IDOK) {
            // The page in front is stored first, so that its values are in place when the
            // configuration is written and read back.
            sheet.SaveActivePage();
            SaveConfiguration();
            ApplyOptions();
        }
    }
    // Opened from the console: the operator goes on typing there.
    if (m_bFocusConsole) {
        m_bFocusConsole = false;
        FocusCommandInterface();
    }
}

void CMainFrame::ApplyOptions() {
    plat::WaitCursor wait;
    LoadSettings();
    if (background_) background_->LoadSettings();
    LoadConfiguration();
    plat::Profile& p = plat::GetProfile();
    // "DlgChange" marks a pending change of the wave settings. It is reset before the work starts,
    // so a later Apply without such a change does not touch the audio.
    if (p.GetProfileInt("DSWave", "DlgChange", 0) != 0) {
        p.WriteProfileInt("DSWave", "DlgChange", 0);
        // Buffers, cache and timer count from the next cue; only a new output
        // format stops what plays, and the operator hears why first.
        const std::array<int, 3> format = ReadWaveFormat();
        if (m_pEngine != nullptr) {
            // A difference in any one of the three values counts: going from {44100, 2, 16} to
            // {48000, 2, 16} is a new format and leads to Panic(), while a change of buffers alone
            // is not.
            if (format != m_waveFormat) {
                if (AnyCuePlaying())
                    plat::MessageBox(
                        "The wave output format changed: every playing cue stops now.", "KIV",
                        plat::MB_OK | plat::MB_ICONINFORMATION);
                // Runs for every new format, even with no cue playing; the test above decides only
                // whether the operator is told.
                m_pEngine->Panic();
            }
            ResetWaveSettings();
            m_pEngine->SettingsOptimized();
        }
        // Remembered even without an engine, so the next comparison is made against the settings
        // last applied.
        m_waveFormat = format;
    }
    RefreshAllViews();
}

// Works in two passes. The first reloads settings in the existing views and notes which kind of
// list needs a new font; the second makes those list windows again.
void CMainFrame::RefreshAllViews() {
    // A list whose font changed is made again below: its rows take their
    // height from the font when the list is made.
    bool remakeEffects = false;
    // Remaking waits until the loops are done, because it adds and removes views of the very
    // documents being walked.
    bool remakeCues = false;
    for (CBaseDoc* doc : AllDocuments()) {
        doc->LoadSettings();
        for (plat::View* view : doc->GetViews()) {
            if (auto* effects = dynamic_cast<CEffectsView*>(view)) {
                if (FontSettingDiffers(*effects, "FontEffects", CEffectsView::kDefaultFontText)) {
                    remakeEffects = true;
                } else {
                    // The widths on screen must be saved before ResetColumns() sets the columns up
                    // again, or the operator's adjustments would be lost.
                    effects->SaveColumnWidths();
                    effects->LoadSettings();
                    effects->ResetColumns();
                }
            } else if (auto* cues = dynamic_cast<CCuesView*>(view)) {
                if (FontSettingDiffers(*cues, "FontCues", CCuesView::kDefaultFontText)) {
                    remakeCues = true;
                } else {
                    cues->ReloadSettings();
                    cues->SaveColumnWidths();
                    cues->ClearFollowerCueNumbers();
                    cues->ResetColumns();
                }
            } else if (auto* array = dynamic_cast<CArrayView*>(view)) {
                array->LoadSettings();
                array->SetArrayFont();
            } else if (auto* notes = dynamic_cast<CNotesView*>(view)) {
                notes->LoadSettings();
                notes->SetNotesFont();
            } else if (auto* go = dynamic_cast<CGoButtonView*>(view)) {
                go->LoadButtonColor();
                go->LoadButtonFont();
            } else if (auto* status = dynamic_cast<CCueStatusView*>(view)) {
                status->LoadSettings();
            }
            view->update();
            // Done for list windows about to be remade as well, since the frame's settings do not
            // depend on the list's font.
            if (auto* frame = dynamic_cast<CBaseFrame*>(view->GetParentFrame()))
                frame->LoadSettings();
        }
    }
    // One differing view is enough to have the window of every effects document remade; the cue
    // lists below follow the same rule.
    if (remakeEffects)
        for (CBaseDoc* doc : AllDocuments())
            if (auto* effects = dynamic_cast<CEffectsDoc*>(doc)) RecreateEffectsWindow(effects);
    if (remakeCues)
        for (CBaseDoc* doc : AllDocuments())
            if (auto* cues = dynamic_cast<CCuesDoc*>(doc)) RecreateCuesWindow(cues);
    update();
}

// The tools are read again after OK, so the menu and RunTool() work from the new list. Cancelling
// keeps the list already loaded.
void CMainFrame::OnCustomize() {
    CCustomizeSheet sheet("Customize", this);
    if (sheet.DoModal() != plat::IDOK) return;
    plat::WaitCursor wait;
    m_tools.Load();
}

void CMainFrame::RunTool(int index) {
    const CToolItem* tool = m_tools.GetAt(index);
    if (tool == nullptr) return;
    StartTool(*tool, m_askToolArguments);
}

// Made to be run each time the menu opens: it removes its own earlier items by id, then inserts
// the current tools where they stood.
void CMainFrame::BuildToolsMenu(QMenu* menu) {
    // What the previous opening put there goes; the rest of the menu stays.
    QAction* before = nullptr;
    // actions() returns a copy of the list, so removing items inside the loop is fine. `before`
    // ends up as the first item that is not a tool: in {tool, tool, Customize} it is Customize,
    // and the new tools go ahead of it.
    for (QAction* action : menu->actions()) {
        const plat::UINT id = plat::MenuCommandId(action);
        if (id >= ID_TOOL_FIRST && id <= ID_TOOL_LAST) {
            menu->removeAction(action);
            // removeAction() does not delete the action. Deletion waits for the event loop, in
            // case the action is still in use.
            action->deleteLater();
        } else if (before == nullptr) {
            before = action;
        }
    }
    const int count = std::min(m_tools.GetCount(), CTools::kMaxTools);
    if (count == 0) {
        // The placeholder carries the first tool id, so the next run finds it in the tool range
        // and removes it.
        QAction* placeholder = plat::InsertMenuCommand(menu, before, ID_TOOL_FIRST, "Tool1");
        placeholder->setEnabled(false);
        return;
    }
    for (int i = 0; i < count; ++i) {
        QAction* action =
            plat::InsertMenuCommand(menu, before, ID_TOOL_FIRST + plat::UINT(i),
                                    QString::fromStdString(m_tools.GetAt(i)->m_strMenuName));
        // Runs the update handler from AddOptionsCommands() at once, so the item already has its
        // proper state when it is shown.
        plat::ActionCmdUI ui(action, plat::MenuCommandId(action), plat::UINT(i));
        ui.DoUpdate(this, true);
    }
}
