/*
 * Builds the sheet from two tables: kPageMakers constructs the pages, and PageTable picks which of
 * them are shown for the effect's type and in what order. The constructor works in a fixed
 * sequence, because adding pages reads the list kind and hands out the message window that earlier
 * steps set up. Pages from *.ext libraries or from a plug-in are wrapped in CExtensionPage and
 * have to go before the library that holds their code. The engine's triggers are off from
 * construction to destruction. The openers near the end run the sheets modally, and CSheetSpinEdit
 * and SoundsRelativeName are helpers that pages can share.
 */
#include "engine/sheets/EffectProperty.h"

#include "engine/sheets/MixerProperty.h"

#include <QApplication>
#include <QLineEdit>
#include <QVBoxLayout>
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <mutex>

#include "engine/core/Effect.h"
#include "engine/core/EffectEngine.h"
#include "engine/core/EffectList.h"
#include "engine/core/EffectSheet.h"
#include "engine/core/PlugInEffect.h"
#include "engine/core/PlugInHost.h"
#include "engine/devices/MidiCommandEffect.h"
#include "engine/plugin/KivSheetExtension.h"
#include "engine/sheets/AttributePage.h"
#include "engine/sheets/ChannelPage.h"
#include "engine/sheets/ChannelPluginPage.h"
#include "engine/sheets/DSWavePage.h"
#include "engine/sheets/FadePage.h"
#include "engine/sheets/DiscPage.h"
#include "engine/sheets/MciPage.h"
#include "engine/sheets/MidiCommandPage.h"
#include "engine/sheets/MidiSequencePage.h"
#include "engine/sheets/MscPage.h"
#include "engine/sheets/RestartPage.h"
#include "engine/sheets/StopPage.h"
#include "engine/sheets/TriggerEffectPage.h"
#include "engine/sheets/TriggerPage.h"
#include "engine/sheets/WaitPage.h"
#include "platform/core/Files.h"
#include "platform/core/Library.h"
#include "platform/core/Log.h"
#include "platform/core/Profile.h"
#include "platform/core/Strings.h"

namespace {

using PageMaker = std::unique_ptr<plat::PropertyPage> (*)(CEffectProperty&);

// Gives each page class a function of one and the same signature, so that kPageMakers can hold
// plain pointers.
template <typename Page>
std::unique_ptr<plat::PropertyPage> MakePage(CEffectProperty& sheet) {
    return std::make_unique<Page>(sheet);
}

// One line per page kind that exists.
const struct {
    // The index into m_pages, so the lines may stand in any order. A kind without a line leaves
    // its slot null, and AddPageOf then shows nothing for it.
    EffectPageKind kind;
    PageMaker make;
} kPageMakers[] = {
    {PAGE_WAVE, MakePage<CDSWavePage>},
    {PAGE_ATTRIBUTES, MakePage<CAttributePage>},
    {PAGE_WAIT, MakePage<CWaitPage>},
    {PAGE_FADE, MakePage<CFadePage>},
    {PAGE_STOP, MakePage<CStopPage>},
    {PAGE_RESTART, MakePage<CRestartPage>},
    {PAGE_TRIGGER_EFFECT, MakePage<CTriggerEffectPage>},
    {PAGE_TRIGGER, MakePage<CTriggerPage>},
    {PAGE_MIXER, MakePage<CChannelPage>},
    {PAGE_PLUGIN_MIXER, MakePage<CChannelPluginPage>},
    {PAGE_MIDI_COMMAND, MakePage<CMidiCommandPage>},
    {PAGE_MSC, MakePage<CMSCPage>},
    {PAGE_MIDI_SEQUENCE, MakePage<CMidiSequencePage>},
    {PAGE_MCI, MakePage<CMCIPage>},
    {PAGE_DISC, MakePage<CDiscPage>},
};

// The pages of each type, in the order shown. Mixer pages for plug-in
// effects depend on the plug-in and are added apart.
struct TypePages {
    // Compared with the effect's type; AddPages looks up EFFECT_PLUGIN for each plug-in type.
    int type;
    std::vector<EffectPageKind> pages;
    // True when the extension libraries are asked for pages for this type.
    bool extensions;
    // Becomes m_bMixerLevels when the row is chosen.
    bool mixerLevels;
};

// Built once, on first use. A type that has no row here gets a sheet without pages.
const std::vector<TypePages>& PageTable() {
    static const std::vector<TypePages> table = {
        {EFFECT_AUTOFOLLOW, {PAGE_ATTRIBUTES}, false, true},
        {EFFECT_MEMO, {PAGE_ATTRIBUTES}, false, true},
        {EFFECT_CD, {PAGE_DISC, PAGE_ATTRIBUTES, PAGE_TRIGGER, PAGE_MIXER}, true, true},
        // The fade page adds the mixer page that suits its target.
        {EFFECT_FADE, {PAGE_FADE, PAGE_ATTRIBUTES, PAGE_TRIGGER}, false, true},
        {EFFECT_TRIGGER, {PAGE_TRIGGER_EFFECT, PAGE_ATTRIBUTES, PAGE_TRIGGER}, false, true},
        {EFFECT_MCI, {PAGE_MCI, PAGE_ATTRIBUTES, PAGE_TRIGGER}, true, true},
        {EFFECT_MIDI_SEQUENCE,
         {PAGE_MIDI_SEQUENCE, PAGE_ATTRIBUTES, PAGE_TRIGGER, PAGE_MIXER},
         true,
         true},
        {EFFECT_MIDI_COMMAND,
         {PAGE_MIDI_COMMAND, PAGE_ATTRIBUTES, PAGE_TRIGGER, PAGE_MIXER},
         true,
         false},
        {EFFECT_RESTART, {PAGE_RESTART, PAGE_ATTRIBUTES, PAGE_TRIGGER}, false, true},
        {EFFECT_STOP, {PAGE_STOP, PAGE_ATTRIBUTES, PAGE_TRIGGER}, false, true},
        {EFFECT_WAIT, {PAGE_WAIT, PAGE_ATTRIBUTES}, false, true},
        {EFFECT_WAVE, {PAGE_WAVE, PAGE_ATTRIBUTES, PAGE_TRIGGER, PAGE_MIXER}, true, true},
        {EFFECT_MSC, {PAGE_MSC, PAGE_ATTRIBUTES, PAGE_TRIGGER, PAGE_MIXER}, true, false},
        // Plug-ins: their own page first (when they give one), the plug-in
        // mixer when they handle levels.
        {EFFECT_PLUGIN, {PAGE_ATTRIBUTES, PAGE_TRIGGER}, true, true},
    };
    return table;
}

// One folder object shared by all sheets, so a folder set for tests also holds for sheets opened
// later.
plat::LibraryFolder& ExtensionFolder() {
    static plat::LibraryFolder folder;
    return folder;
}

// A plain function, because its address is stored in the page's send_message for outside code to
// call.
intptr_t SendToSheet(uint32_t window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    return plat::SendMessage(window, message, wParam, lParam);
}

// An extension's page: its widget inside, its callbacks on Apply and Cancel.
class CExtensionPage : public plat::PropertyPage {
public:
    // The caption comes with its own length, so it need not end in a null; a null caption gives an
    // empty title. The page structure is borrowed, not copied, and must outlive this object.
    explicit CExtensionPage(KivSheetPage* page)
        : plat::PropertyPage(std::string(page->caption ? page->caption : "",
                                         page->caption ? page->caption_length : 0)),
          m_page(page) {
        auto* layout = new QVBoxLayout(this);
        // The layout makes the widget a child of this page, which is how the destructor finds it
        // again.
        if (auto* body = static_cast<QWidget*>(page->widget)) layout->addWidget(body);
    }
    ~CExtensionPage() override {
        // The widget's code lives in the library: it goes before the library.
        for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) delete child;
        // Comes last: m_page is not read after this call.
        if (m_page->destroy) m_page->destroy(m_page->user);
    }
    // A page without the callback accepts the Apply; one that has it refuses by returning 0.
    bool OnApply() override { return !m_page->apply || m_page->apply(m_page->user) != 0; }
    void OnCancel() override {
        if (m_page->cancel) m_page->cancel(m_page->user);
    }

private:
    KivSheetPage* m_page;
};

}  // namespace

plat::LRESULT CEffectProperty::MessageWindow::OnMessage(plat::UINT msg, plat::WPARAM wParam,
                                                        plat::LPARAM lParam) {
    // The reply is the address of the sheet itself, carried as an integer.
    if (msg == WM_GET_EFFECTPROPERTY) return reinterpret_cast<plat::LRESULT>(&m_sheet);
    return plat::Window::OnMessage(msg, wParam, lParam);
}

CEffectProperty::CEffectProperty(CEffect* effect, CEffect* workingCopy, QWidget* parent)
    : plat::PropertySheet("Effect Properties", parent),
      m_pEffect(effect),
      m_pWorkingCopy(workingCopy) {
    // The pages start from a copy equal to the effect; a copy made by the
    // list's factory (as for pasting) comes without the cue number.
    if (m_pWorkingCopy && m_pEffect) m_pWorkingCopy->m_strCueNumber = m_pEffect->m_strCueNumber;
    // Made before the pages, which may ask the sheet for GetEditCopy as soon as they hold a
    // reference to it.
    if (!m_pWorkingCopy && m_pEffect) m_pOwnCopy = m_pEffect->Clone();
    for (const auto& maker : kPageMakers) m_pages[maker.kind] = maker.make(*this);
    // Needed before AddPages, since AdoptOutsidePage writes this window's handle into each outside
    // page.
    m_window.Create("EffectProperty", nullptr, 0);
    CEffectList* list = effect ? effect->GetOwnerList() : nullptr;
    // Decides both whether the trigger page is shown and which profile entry keeps the tab. An
    // effect without an owner list counts as one of a cue list.
    m_bEffectsList = list && list->GetKind() == CEffectList::LIST_EFFECTS ? 1 : 0;
    // MIDI and key triggers stay quiet while an effect is edited.
    if (CEffectEngine* engine = GetEffectEngine()) {
        // The former value is remembered rather than assumed to be 1, so triggers that were off
        // already stay off after the sheet has gone.
        m_bTriggersEnabled = engine->m_bTriggersEnabled.load();
        engine->m_bTriggersEnabled = 0;
    }
    AddPages();
    // Used only when smaller than the page count when the sheet opens.
    SetStartPage(plat::GetProfile().GetProfileInt(kSection, TabEntry(), 0));
}

CEffectProperty::~CEffectProperty() {
    // Extension pages before their libraries; the libraries before the
    // triggers come back.
    for (auto& page : m_extensionPages) RemovePage(page.get());
    m_extensionPages.clear();
    m_modules.clear();
    if (CEffectEngine* engine = GetEffectEngine()) engine->m_bTriggersEnabled = m_bTriggersEnabled;
    // Only taken off the sheet here. The members go after this body and before the base class, so
    // the base would otherwise be left with pages already deleted.
    for (auto& page : m_pages)
        if (page) RemovePage(page.get());
}

CEffect* CEffectProperty::GetEditCopy() const {
    // Three steps: the working copy, the sheet's own clone, and the effect itself when cloning
    // gave nothing. The result is null only for a sheet without an effect.
    if (m_pWorkingCopy) return m_pWorkingCopy;
    return m_pOwnCopy ? m_pOwnCopy.get() : m_pEffect;
}

plat::PropertyPage* CEffectProperty::GetPageOf(EffectPageKind kind) const {
    return kind >= 0 && kind < PAGE_KIND_COUNT ? m_pages[kind].get() : nullptr;
}

// Leads into the effect itself, not into the edit copy, and is valid only as long as the effect
// lives.
CChannelMixer* CEffectProperty::GetMixer() const {
    return m_pEffect ? &m_pEffect->m_assignments : nullptr;
}

void CEffectProperty::AddPageOf(EffectPageKind kind) {
    if (kind == PAGE_TRIGGER && m_bEffectsList) return;
    if (plat::PropertyPage* page = GetPageOf(kind)) AddPage(page);
}

void CEffectProperty::AddPages() {
    if (!m_pEffect) return;
    const int type = m_pEffect->GetType();
    // All plug-in types share one row of the table.
    const int row = IsPlugInType(type) ? EFFECT_PLUGIN : type;
    for (const TypePages& entry : PageTable()) {
        if (entry.type != row) continue;
        m_bMixerLevels = entry.mixerLevels ? 1 : 0;
        if (row == EFFECT_PLUGIN) AddPlugInPage();
        for (EffectPageKind kind : entry.pages) AddPageOf(kind);
        if (row == EFFECT_PLUGIN) {
            auto* plugIn = dynamic_cast<CPlugInEffect*>(m_pEffect);
            if (plugIn && plugIn->GetPlugIn() && plugIn->GetPlugIn()->HandlesVolume())
                AddPageOf(PAGE_PLUGIN_MIXER);
        }
        if (entry.extensions) AddExtensions();
        return;
    }
}

void CEffectProperty::SetMixerPage(int pairMode) {
    // A page being built does not mean it is shown: GetPageOf also finds pages that are not on the
    // sheet, so the tab index decides.
    auto shown = [this](EffectPageKind kind) {
        plat::PropertyPage* page = GetPageOf(kind);
        return page && GetPageIndex(page) >= 0;
    };
    // Only a fade's sheet, or one that shows levels already, has a mixer.
    if (!m_pEffect) return;
    if (m_pEffect->GetType() != EFFECT_FADE && !shown(PAGE_MIXER) && !shown(PAGE_PLUGIN_MIXER))
        return;
    const EffectPageKind wanted = pairMode == 1 ? PAGE_PLUGIN_MIXER : PAGE_MIXER;
    const EffectPageKind other = pairMode == 1 ? PAGE_MIXER : PAGE_PLUGIN_MIXER;
    // Already right: the tab keeps its place (and stays active).
    if (shown(wanted) && !shown(other)) return;
    // Both kinds go before the wanted one is added, so the sheet never shows two mixers. With the
    // stereo page shown and pair mode 1, PAGE_MIXER is removed and PAGE_PLUGIN_MIXER takes over.
    for (EffectPageKind kind : {PAGE_MIXER, PAGE_PLUGIN_MIXER})
        if (shown(kind)) RemovePage(GetPageOf(kind));
    AddPageOf(wanted);
}

std::string CEffectProperty::GetExtensionFolder() {
    return ExtensionFolder().Get();
}

void CEffectProperty::SetExtensionFolderForTests(const std::string& folder) {
    ExtensionFolder().SetForTests(folder);
}

// A skipped extension does not stop the sheet from opening; the text is kept for GetNotices and
// logged as a warning.
void CEffectProperty::Notice(const std::string& text) {
    m_notices.push_back(text);
    plat::log::Warn(text);
}

void CEffectProperty::AddExtensions() {
    CEffect* copy = GetEditCopy();
    void* context = nullptr;
    // What an extension is given depends on the type: the file path, the MIDI command text or the
    // plug-in's instance. It is borrowed from the edit copy, and it stays null when the copy is of
    // none of these classes.
    switch (m_pEffect->GetType()) {
        case EFFECT_WAVE:
        case EFFECT_MIDI_SEQUENCE:
            context = const_cast<char*>(copy->m_strFilePath.c_str());
            break;
        case EFFECT_MIDI_COMMAND:
            if (auto* command = dynamic_cast<CMidiCommandEffect*>(copy))
                context = const_cast<char*>(command->m_strCommand.c_str());
            break;
        default:
            if (auto* plugIn = dynamic_cast<CPlugInEffect*>(copy)) context = plugIn->GetInstance();
            break;
    }
    for (const std::string& file : plat::FindLibraries(GetExtensionFolder(), ".ext"))
        LoadExtension(file, context);
}

// Load, find the entry, ask it for a page, adopt the page. A failure at any step leaves a notice
// and drops the library, so m_modules holds only libraries whose page is on the sheet.
void CEffectProperty::LoadExtension(const std::string& path, void* context) {
    const std::string file = plat::FileNameOf(path);
    auto library = std::make_unique<plat::Library>();
    std::string error;
    if (!library->Load(path, &error)) {
        Notice(plat::Format("Sheet extension %s was not loaded: %s", file.c_str(), error.c_str()));
        return;
    }
    auto entry = reinterpret_cast<KivSheetExtensionRegister>(
        library->Symbol(KIV_SHEET_EXTENSION_ENTRY_NAME));
    if (!entry) {
        Notice(plat::Format("Sheet extension %s was not loaded: it has no %s", file.c_str(),
                            KIV_SHEET_EXTENSION_ENTRY_NAME));
        return;
    }
    KivSheetPage* page = entry(m_pEffect->GetType(), context);
    if (!page) {
        Notice(plat::Format("Sheet extension %s adds no page", file.c_str()));
        return;
    }
    // Its page goes before its library, which must stay while the page lives.
    m_modules.push_back(std::move(library));
    if (!AdoptOutsidePage(page)) {
        Notice(
            plat::Format("Sheet extension %s was not loaded: it is built for interface "
                         "version %u, not %u",
                         file.c_str(), page->version, unsigned(KIV_SHEET_EXTENSION_VERSION)));
        // Only after the notice, which still reads page->version: the structure may lie in the
        // library's own memory.
        m_modules.pop_back();
    }
}

void CEffectProperty::AddPlugInPage() {
    auto* effect = dynamic_cast<CPlugInEffect*>(m_pEffect);
    CPlugIn* plugIn = effect ? effect->GetPlugIn() : nullptr;
    // The page edits the plug-in's data of the effect in the list: the
    // plug-in takes the operator's changes into it on Apply or OK.
    auto* page = plugIn ? static_cast<KivSheetPage*>(effect->GetPlugInPage()) : nullptr;
    // A refused page costs only that tab; the sheet's other pages for the plug-in follow as usual.
    if (page && !AdoptOutsidePage(page))
        Notice(plat::Format(
            "The page of plug-in %s was left out: it is built for interface "
            "version %u, not %u",
            plugIn->GetName().c_str(), page->version, unsigned(KIV_SHEET_EXTENSION_VERSION)));
}

bool CEffectProperty::AdoptOutsidePage(KivSheetPage* page) {
    // Of another version its layout is unknown: nothing of it is touched,
    // not even destroy.
    if (page->version != KIV_SHEET_EXTENSION_VERSION) return false;
    // The window and the function are filled in before the page is shown, so its callbacks can use
    // them from the start.
    page->sheet_window = m_window.GetSafeHwnd();
    page->send_message = &SendToSheet;
    // The vector owns the wrapper and the sheet gets a bare pointer. That pointer survives later
    // growth of the vector, since only the unique_ptrs move.
    m_extensionPages.push_back(std::make_unique<CExtensionPage>(page));
    AddPage(m_extensionPages.back().get());
    return true;
}

void CEffectProperty::OnDestroy() {
    // A negative index means no page is active; the stored tab is then left as it was.
    if (GetActiveIndex() >= 0)
        plat::GetProfile().WriteProfileInt(kSection, TabEntry(), GetActiveIndex());
}

namespace {

int RunEffectPropertySheet(plat::Window*, CEffect* effect, CEffect* workingCopy) {
    // Lives on the stack, so its destructor has put the triggers back by the time the caller gets
    // the answer.
    CEffectProperty sheet(effect, workingCopy, QApplication::activeWindow());
    return sheet.DoModal() == plat::IDOK ? 1 : 2;
}

int RunListMixerSheet(CEffectEngine* engine, CEffectList* list) {
    CMixerProperty sheet(engine, list, nullptr, &list->m_waveGroups, &list->m_midiGroups,
                         QApplication::activeWindow());
    return sheet.DoModal() == plat::IDOK ? 1 : 2;
}

}  // namespace

void InstallEffectPropertySheet() {
    SetEffectSheetOpener(RunEffectPropertySheet);
    SetListMixerSheetOpener(RunListMixerSheet);
}

// ------------------------------------------------------------- CSheetSpinEdit

CSheetSpinEdit::CSheetSpinEdit(QWidget* parent) : QAbstractSpinBox(parent) {
    setButtonSymbols(QAbstractSpinBox::UpDownArrows);
    // textChanged also fires when SetText changes the text, so an owner that fills the field
    // itself has to tell that apart from typing.
    connect(lineEdit(), &QLineEdit::textChanged, this, [this] {
        if (onTextChanged) onTextChanged();
    });
}

void CSheetSpinEdit::SetText(const QString& text) {
    lineEdit()->setText(text);
}

// Both times count from the start of the press. stepBy tests the fast stage first, so fastAfterMs
// should be the larger of the two.
void CSheetSpinEdit::SetAcceleration(int laterAfterMs, int later, int fastAfterMs, int fast) {
    m_laterAfterMs = laterAfterMs;
    m_later = later;
    m_fastAfterMs = fastAfterMs;
    m_fast = fast;
}

void CSheetSpinEdit::stepBy(int steps) {
    // Steps closer together than this belong to one press held down.
    constexpr qint64 kSamePressMs = 600;
    if (!m_held.isValid()) m_held.start();
    qint64 now = m_held.elapsed();
    // The first step ever, or one after a pause longer than 600 ms, starts a new press at time 0
    // and so has size 1.
    if (m_lastStepMs < 0 || now - m_lastStepMs > kSamePressMs) {
        m_held.restart();
        now = 0;
    }
    m_lastStepMs = now;
    // With the default settings a press held for 4000 ms moves from steps of 1 to steps of 10. The
    // sign of the step is kept: -1 becomes -10.
    int size = now >= m_fastAfterMs ? m_fast : now >= m_laterAfterMs ? m_later : 1;
    if (onStep) onStep(steps * size);
}

// With the folder "/sounds/", the name "/sounds/a.wav" gives "a.wav": the trailing separator is
// dropped, the first 7 characters match, a separator follows, and the rest is taken from position
// 8. The folder's own name, with nothing after it, is returned as given.
std::string SoundsRelativeName(const std::string& fileName) {
    auto separator = [](char c) { return c == '/' || c == '\\'; };
    std::string folder = plat::GetProfile().GetProfileString("Settings", "DirectorySounds", "");
    while (!folder.empty() && separator(folder.back())) folder.pop_back();
    if (folder.empty()) return fileName;
    // Normalised forms serve only for the comparison; the result is cut from the name as it was
    // given.
    const std::string name = plat::NormalizeSeparators(fileName);
    folder = plat::NormalizeSeparators(folder);
    if (name.size() <= folder.size() + 1 || name.compare(0, folder.size(), folder) != 0 ||
        !separator(name[folder.size()]))
        return fileName;
    return fileName.substr(folder.size() + 1);
}
