// The main window's Tool Box and its run-time menus: the plug-ins' windows
// and the time-code input and output devices.
#include <QApplication>
#include <QGuiApplication>
#include <QMetaObject>
#include <QScreen>
#include <algorithm>

#include "app/DeviceMenuList.h"
#include "app/EffectsToolBar.h"
#include "app/KIVApp.h"
#include "app/MainFrame.h"
#include "engine/core/EffectEngine.h"
#include "engine/core/PlugInHost.h"
#include "lists/CuesView.h"
#include "lists/Desktop.h"
#include "lists/EffectsView.h"
#include "platform/ui/Menu.h"
#include "platform/ui/View.h"
#include "platform/ui/WaitCursor.h"

namespace {

// The built-in buttons in order: button id, the command it inserts, its
// picture's label and colour, its tip.
struct BuiltInButton {
    // What the button inserts. The button's own id is separate and comes from its position in the
    // table.
    plat::UINT command;
    const char* label;
    // Written as 0xRRGGBB without alpha; QColor built from a QRgb ignores alpha and is opaque.
    QRgb colour;
    const char* tip;
};
// The row number fixes a button's id, its icon and its slot in m_toolBoxCommands. With these 13
// rows the plug-in slots start at index 13, so a new row shifts them all by one.
constexpr BuiltInButton kButtons[] = {
    {CCuesView::ID_INSERT_WAVE, "WAV", 0x3d7be0, "Wave file"},
    {CCuesView::ID_INSERT_MIDI_SEQUENCE, "SEQ", 0x2a9d8f, "MIDI sequence"},
    {CCuesView::ID_INSERT_CD, "CD", 0x8e8e8e, "CD track"},
    {CCuesView::ID_INSERT_MIDI_COMMAND, "CMD", 0x52b788, "MIDI command"},
    {CCuesView::ID_INSERT_MSC, "MSC", 0x6a4c93, "MIDI Show Control"},
    {CCuesView::ID_INSERT_MCI, "MCI", 0xb08968, "MCI command"},
    {CCuesView::ID_INSERT_AUTOFOLLOW, "AF", 0xf4a261, "Autofollow"},
    {CCuesView::ID_INSERT_WAIT, "W", 0xe9c46a, "Wait"},
    {CCuesView::ID_INSERT_FADE, "F", 0x90be6d, "Fade"},
    {CCuesView::ID_INSERT_STOP, "S", 0xe63946, "Stop"},
    {CCuesView::ID_INSERT_TRIGGER, "T", 0x9d4edd, "Trigger"},
    {CCuesView::ID_INSERT_RESTART, "R", 0x457b9d, "Restart"},
    {CCuesView::ID_INSERT_MEMO, "M", 0xfefae0, "Memo"},
};
// Both ends of the id range are usable, hence the + 1.
constexpr int kPlugInButtons = int(ID_TOOLBOX_LAST - ID_TOOLBOX_PLUGIN_FIRST + 1);
// The Insert Plug-in Effect commands a button index may carry.
constexpr size_t kPlugInCommands = 48;
// Entry 0 in both device menus. Picking it stores this very text as the engine's device name.
constexpr const char* kNoneSelected = "None Selected";

// Folds a missing engine into a null host, so callers need a single check.
CPlugInHost* PlugIns(CEffectEngine* engine) {
    return engine != nullptr ? engine->GetPlugInHost() : nullptr;
}

}  // namespace

// Makes the built-in buttons and fills the command table for the plug-in buttons too, though those
// appear later through AddPlugInToolBoxButtons(). The box stays hidden until a desktop's setting
// shows it.
bool CMainFrame::CreateToolBox() {
    m_wndToolBox = new CEffectsToolBar(this);
    // Serves as the running index during the loop and afterwards stays the number of built-in
    // buttons, which is where the plug-in slots begin.
    m_nToolBoxButtons = 0;
    std::vector<std::pair<QString, QColor>> pictures;
    for (const BuiltInButton& b : kButtons)
        pictures.emplace_back(QString::fromLatin1(b.label), QColor(b.colour));
    // The icons come back in the order of the pictures, so the same index serves for both.
    const std::vector<QIcon> icons = EffectButtonIcons(pictures);
    for (const BuiltInButton& b : kButtons) {
        m_wndToolBox->InsertButton(-1, ID_TOOLBOX_FIRST + plat::UINT(m_nToolBoxButtons), b.command,
                                   icons[size_t(m_nToolBoxButtons)], QString::fromLatin1(b.tip));
        m_toolBoxCommands[size_t(m_nToolBoxButtons)] = b.command;
        ++m_nToolBoxButtons;
    }
    // The k-th plug-in button inserts the k-th plug-in effect type.
    for (size_t k = 0; k < kPlugInCommands && size_t(m_nToolBoxButtons) + k < m_toolBoxCommands.size(); ++k)
        m_toolBoxCommands[size_t(m_nToolBoxButtons) + k] = CCuesView::ID_INSERT_PLUGIN_FIRST + plat::UINT(k);
    m_wndToolBox->SetColumns(2);
    m_wndToolBox->onDoubleClick = [this](plat::UINT command) { PostToolBoxCommand(command); };
    m_wndToolBox->hide();
    return true;
}

// Needs the box from CreateToolBox() and a plug-in host, and otherwise does nothing.
// m_nToolBoxButtons is not raised here, since it marks the end of the built-in buttons.
void CMainFrame::AddPlugInToolBoxButtons() {
    CPlugInHost* host = PlugIns(m_pEngine);
    if (m_wndToolBox == nullptr || host == nullptr) return;
    int added = 0;
    for (const auto& plugIn : host->GetPlugIns()) {
        // The ids hold sixteen; a seventeenth would take another command's.
        if (added == kPlugInButtons) break;
        QIcon icon;
        const std::vector<uint8_t>& bitmap = plugIn->GetBitmap();
        QPixmap picture;
        // loadFromData() returns false for data it cannot read, so a plug-in with a missing or
        // unreadable picture gets the plain "P" icon.
        if (!bitmap.empty() && picture.loadFromData(bitmap.data(), uint(bitmap.size())))
            icon = QIcon(picture);
        else
            icon = EffectButtonIcon(QStringLiteral("P"), QColor(0xadb5bd));
        // Position, id and command advance together. The second plug-in (added = 1) goes to
        // position 14 with id ID_TOOLBOX_PLUGIN_FIRST + 1 and command ID_INSERT_PLUGIN_FIRST + 1.
        m_wndToolBox->InsertButton(m_nToolBoxButtons + added,
                                   ID_TOOLBOX_PLUGIN_FIRST + plat::UINT(added),
                                   GetToolBoxCommand(m_nToolBoxButtons + added), icon,
                                   QString::fromStdString(plugIn->GetName()));
        ++added;
    }
    if (added > 0) m_wndToolBox->SetColumns(2);
}

// An index outside the table gives 0 in place of a command.
plat::UINT CMainFrame::GetToolBoxCommand(int index) const {
    return index >= 0 && size_t(index) < m_toolBoxCommands.size() ? m_toolBoxCommands[size_t(index)]
                                                                  : 0;
}

void CMainFrame::FloatToolBox() {
    if (m_wndToolBox == nullptr) return;
    QScreen* screen = QGuiApplication::primaryScreen();
    QRect area = screen != nullptr ? screen->geometry() : QRect(0, 0, 1024, 768);
    // Near the right edge, a fifth of the way down. On 1024 x 768 the integer divisions give x =
    // 1024 - 102 = 922 and y = 153.
    m_wndToolBox->move(area.width() - area.width() / 10, area.height() / 5);
    // Shown on the desktop with index 0 and hidden on the one with index 1, whatever was stored
    // before.
    m_bToolBoxVisible = {true, false};
    ShowToolBoxForDesktop();
}

void CMainFrame::ShowToolBoxForDesktop() {
    if (m_wndToolBox == nullptr) return;
    const bool show = m_bToolBoxVisible[size_t(GetCurrentDesktop() & 1)];
    m_wndToolBox->setVisible(show);
}

// Acts only when the active view is a cue list or an effects list; with any other window in front
// the double-click does nothing.
void CMainFrame::PostToolBoxCommand(plat::UINT command) {
    plat::MDIChildWnd* child = MDIGetActive();
    plat::View* view = child != nullptr ? child->GetActiveView() : nullptr;
    if (dynamic_cast<CCuesView*>(view) == nullptr && dynamic_cast<CEffectsView*>(view) == nullptr)
        return;
    // Posted, as a menu command would be: the double-click is over first.
    QPointer<QWidget> target(dynamic_cast<QWidget*>(view));
    // The view may be destroyed before the queued call runs. The QPointer turns null in that case,
    // and the raw `view` is used only after that check.
    QMetaObject::invokeMethod(
        this,
        [target, view, command] {
            if (target.isNull()) return;
            plat::CmdUI ui;
            ui.m_nID = command;
            // The view's update handler is asked first, as a menu would do, so a command that is
            // disabled at this moment is not sent.
            ui.DoUpdate(view, true);
            if (ui.m_bEnabled) view->OnCmdMsg(command, plat::CN_COMMAND, nullptr);
        },
        Qt::QueuedConnection);
}

// Puts plug-in 0 last: a count of 4 gives 1, 2, 3, 0, a count of 1 gives 0, and a count of 0 gives
// an empty order.
std::vector<int> CMainFrame::PlugInMenuOrder(int count) {
    std::vector<int> order;
    for (int i = 1; i < count; ++i) order.push_back(i);
    if (count > 0) order.push_back(0);
    return order;
}

// The devices start at index 1, after the "None Selected" entry. The same index is the offset of
// the menu id, so the menu and its command handler must both use this list.
std::vector<std::string> CMainFrame::TimeCodeDeviceNames(bool inputs) const {
    std::vector<std::string> names{kNoneSelected};
    if (m_pEngine == nullptr) return names;
    std::vector<std::string> devices;
    if (inputs)
        m_pEngine->GetTimeCodeInputs(devices);
    else
        m_pEngine->GetTimeCodeOutputs(devices);
    names.insert(names.end(), devices.begin(), devices.end());
    return names;
}

void CMainFrame::AddToolBoxCommands() {
    AddCommand(ID_VIEW_TOOLBOX, [this] {
        if (m_wndToolBox == nullptr) return;
        // Toggles what is on screen and stores the result for this desktop alone, where
        // ShowToolBoxForDesktop() finds it after a switch.
        const bool show = !m_wndToolBox->isVisible();
        m_bToolBoxVisible[size_t(GetCurrentDesktop() & 1)] = show;
        m_wndToolBox->setVisible(show);
    });
    AddUpdate(ID_VIEW_TOOLBOX, [this](plat::CmdUI* ui) {
        ui->Enable(IsEditDesktop() && m_wndToolBox != nullptr);
        ui->SetCheck(m_wndToolBox != nullptr && m_wndToolBox->isVisible() ? 1 : 0);
    });

    // The plug-ins' windows, checked while shown.
    AddUpdateRange(ID_PLUGIN_WINDOW_FIRST, ID_PLUGIN_WINDOW_LAST, [this](plat::CmdUI* ui) {
        CPlugInHost* host = PlugIns(m_pEngine);
        // Limited to the ids available, so a surplus plug-in cannot run into the ids of another
        // command.
        const int count = host != nullptr
                              ? std::min(int(host->GetPlugIns().size()),
                                         int(ID_PLUGIN_WINDOW_LAST - ID_PLUGIN_WINDOW_FIRST + 1))
                              : 0;
        // The handler is called in two ways: for the placeholder, where it fills the menu, and for
        // a single item, where it just enables or disables it.
        if (plat::PlaceholderMenu(ui) == nullptr) {
            ui->Enable(int(ui->m_nID - ID_PLUGIN_WINDOW_FIRST) < count);
            return;
        }
        std::vector<plat::RunTimeItem> items;
        for (int i : PlugInMenuOrder(count)) {
            const std::string& name = host->GetPlugIns()[size_t(i)]->GetName();
            plat::RunTimeItem item;
            // The id follows the plug-in's index, not its place in the menu. With three plug-ins
            // the menu lists offsets 1, 2, 0, and the command handler still finds the right one.
            item.id = ID_PLUGIN_WINDOW_FIRST + plat::UINT(i);
            // The leading "&" makes the first character the shortcut key; an ampersand inside the
            // name is escaped so that it shows as itself.
            item.text = "&" + plat::EscapeAmpersands(name);
            // The engine needs no check here: a count above zero means there is a host, and the
            // host came from the engine.
            item.check = m_pEngine->IsPlugInVisable(name) != 0 ? 1 : 0;
            items.push_back(std::move(item));
        }
        plat::FillRunTimeItems(ui, ID_PLUGIN_WINDOW_FIRST, ID_PLUGIN_WINDOW_LAST, items);
    });
    AddCommandRange(ID_PLUGIN_WINDOW_FIRST, ID_PLUGIN_WINDOW_LAST, [this](plat::UINT id) {
        CPlugInHost* host = PlugIns(m_pEngine);
        const size_t i = id - ID_PLUGIN_WINDOW_FIRST;
        if (host == nullptr || i >= host->GetPlugIns().size()) return;
        const std::string name = host->GetPlugIns()[i]->GetName();
        // Toggles the window: one that is showing is hidden, any other is shown.
        m_pEngine->ShowPlugIn(name, m_pEngine->IsPlugInVisable(name) != 0 ? 0 : 5);
    });

    // The time-code devices: "None Selected" and the engine's devices.
    for (bool inputs : {true, false}) {
        const plat::UINT first = inputs ? ID_TIMECODE_INPUT_FIRST : ID_TIMECODE_OUTPUT_FIRST;
        const plat::UINT last = inputs ? ID_TIMECODE_INPUT_LAST : ID_TIMECODE_OUTPUT_LAST;
        // `inputs` and `first` are captured by value, because they belong to one pass of the loop
        // and are gone when the handler runs.
        AddUpdateRange(first, last, [this, inputs, first](plat::CmdUI* ui) {
            std::vector<std::string> names = TimeCodeDeviceNames(inputs);
            if (plat::PlaceholderMenu(ui) == nullptr) {
                ui->Enable(int(ui->m_nID - first) < int(names.size()));
                return;
            }
            CDeviceMenuList menu;
            menu.SetList(names);
            // Without an engine the menu holds "None Selected" alone and no current device is set.
            if (m_pEngine != nullptr)
                menu.SetCurrent(inputs ? m_pEngine->m_strTimeCodeInput
                                       : m_pEngine->m_strTimeCodeOutput);
            menu.UpdateMenu(ui);
        });
        AddCommandRange(first, last, [this, inputs, first](plat::UINT id) {
            if (m_pEngine == nullptr) return;
            plat::WaitCursor wait;
            // The names are asked for again when the command runs, so the index is resolved
            // against the devices present now.
            std::vector<std::string> names = TimeCodeDeviceNames(inputs);
            const size_t i = id - first;
            // The list may have become shorter since the menu was built; an index past its end
            // leaves the selection as it was.
            if (i >= names.size()) return;
            (inputs ? m_pEngine->m_strTimeCodeInput : m_pEngine->m_strTimeCodeOutput) = names[i];
        });
    }
}
