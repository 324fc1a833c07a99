#include "lists/CueStatusSlots.h"

#include <QAction>
#include <QMenu>
#include <algorithm>

#include "lists/CueStatusView.h"
#include "platform/ui/CmdTarget.h"
#include "platform/ui/Frame.h"

namespace {

// The property the framework's menus keep an item's command id in: the
// update pass finds the items by it.
constexpr const char* kIdProperty = "kivCommandId";

std::string DoubleAmpersands(const std::string& text) {
    std::string out;
    for (char c : text) {
        out += c;
        if (c == '&') out += '&';
    }
    return out;
}

}  // namespace

void CCueStatusSlots::AddView(CCueStatusView* view) {
    m_views.push_back(view);
    m_effects.push_back(nullptr);
}

bool CCueStatusSlots::RemoveView(CCueStatusView* view) {
    auto it = std::find(m_views.begin(), m_views.end(), view);
    if (it == m_views.end()) return false;
    auto at = it - m_views.begin();
    m_views.erase(it);
    m_effects.erase(m_effects.begin() + at);
    return true;
}

int CCueStatusSlots::ClearAll() {
    int held = 0;
    for (CEffect*& e : m_effects) {
        if (e) ++held;
        e = nullptr;
    }
    return held;
}

int CCueStatusSlots::AssignFree(CEffect* effect) {
    for (size_t i = 0; i < m_effects.size(); ++i) {
        if (m_effects[i] == nullptr) {
            m_effects[i] = effect;
            return static_cast<int>(i);
        }
    }
    return -1;
}

bool CCueStatusSlots::Remove(CEffect* effect) {
    if (!effect) return false;
    bool found = false;
    for (CEffect*& e : m_effects) {
        if (e == effect) {
            e = nullptr;
            found = true;
        }
    }
    return found;
}

bool CCueStatusSlots::ClearView(CCueStatusView* view) {
    auto it = std::find(m_views.begin(), m_views.end(), view);
    if (it == m_views.end()) return false;
    m_effects[static_cast<size_t>(it - m_views.begin())] = nullptr;
    return true;
}

int CCueStatusSlots::Find(const CEffect* effect) const {
    if (!effect) return -1;
    auto it = std::find(m_effects.begin(), m_effects.end(), effect);
    return it == m_effects.end() ? -1 : static_cast<int>(it - m_effects.begin());
}

CEffect* CCueStatusSlots::GetEffect(const CCueStatusView* view) const {
    auto it = std::find(m_views.begin(), m_views.end(), view);
    return it == m_views.end() ? nullptr : m_effects[static_cast<size_t>(it - m_views.begin())];
}

CCueStatusView* CCueStatusSlots::GetView(int index) const {
    if (index < 0 || index >= GetSize()) return nullptr;
    return m_views[static_cast<size_t>(index)];
}

CEffect* CCueStatusSlots::GetEffectAt(int index) const {
    if (index < 0 || index >= GetSize()) return nullptr;
    return m_effects[static_cast<size_t>(index)];
}

bool CCueStatusSlots::GetViewTitle(int index, std::string& text) const {
    CCueStatusView* view = GetView(index);
    if (!view) return false;
    plat::FrameWnd* frame = view->GetParentFrame();
    if (!frame) return false;
    text = frame->GetWindowText();
    return true;
}

int CCueStatusSlots::BuildMenu(QMenu* menu, plat::UINT firstId, plat::CmdTarget* route) const {
    if (!menu) return 0;
    // Out with the old items, remembering where the first stood.
    int position = -1;
    const QList<QAction*> actions = menu->actions();
    for (int i = 0; i < actions.size(); ++i) {
        QVariant id = actions[i]->property(kIdProperty);
        if (!id.isValid() || actions[i]->menu() != nullptr) continue;
        plat::UINT value = id.toUInt();
        if (value < firstId || value >= firstId + kMenuItems) continue;
        if (position < 0) position = i;  // nothing was removed before it
        menu->removeAction(actions[i]);
        actions[i]->deleteLater();
    }
    QList<QAction*> remaining = menu->actions();
    if (position < 0 || position > remaining.size()) position = static_cast<int>(remaining.size());
    QAction* before = position < remaining.size() ? remaining[position] : nullptr;

    plat::UINT id = firstId;
    for (int slot = 0; slot < GetSize() && id < firstId + kMenuItems; ++slot) {
        std::string caption;
        if (!GetViewTitle(slot, caption) || caption.empty()) break;
        std::string text = "&" + std::to_string((slot + 1) % 10) + " " + DoubleAmpersands(caption);
        auto* action = new QAction(QString::fromStdString(text), menu);
        action->setProperty(kIdProperty, id);
        if (route) {
            plat::UINT command = id;
            QObject::connect(action, &QAction::triggered, menu, [route, command] {
                route->OnCmdMsg(command, plat::CN_COMMAND, nullptr);
            });
        }
        menu->insertAction(before, action);
        ++id;
    }
    return static_cast<int>(menu->actions().size());
}
