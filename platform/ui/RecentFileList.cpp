/*
 * Keeps paths newest first, stores them in numbered profile entries and shows them in a menu.
 * ReadList and WriteList are the only traffic with the profile, so changes by Add and Remove stay
 * in memory until WriteList runs. UpdateMenu rebuilds its items and finds the old ones by a
 * property holding the list's address, which lets several lists share a menu.
 */
#include "platform/ui/RecentFileList.h"

#include <QMenu>
#include <algorithm>

#include "platform/core/Files.h"
#include "platform/core/Profile.h"
#include "platform/ui/ActionCmdUI.h"
#include "platform/ui/Menu.h"

namespace plat {

namespace {
constexpr const char* kListProperty = "kivRecentList";
}

RecentFileList::RecentFileList(UINT firstNumber, const std::string& section,
                               const std::string& entryFormat, int size, int maxDisplayLength)
    : firstNumber_(firstNumber),
      section_(section),
      entryFormat_(entryFormat),
      size_(std::clamp(size, 0, 16)),
      maxDisplayLength_(maxDisplayLength) {}

std::string RecentFileList::EntryName(int index) const {
    std::string name = entryFormat_;
    auto at = name.find("%d");
    if (at != std::string::npos) name.replace(at, 2, std::to_string(index + 1));
    return name;
}

void RecentFileList::Add(const std::string& path) {
    if (path.empty() || size_ == 0) return;
    // An exact match moves up instead of repeating: with a, b, c, d in a list of four, adding c
    // gives c, a, b, d, while adding e gives e, a, b, c.
    auto it = std::find(paths_.begin(), paths_.end(), path);
    if (it != paths_.end()) paths_.erase(it);
    paths_.insert(paths_.begin(), path);
    if (int(paths_.size()) > size_) paths_.resize(size_t(size_));
}

void RecentFileList::Remove(int index) {
    if (index >= 0 && index < GetCount()) paths_.erase(paths_.begin() + index);
}

std::string RecentFileList::GetDisplayName(int index, const std::string& currentFolder) const {
    if (index < 0 || index >= GetCount()) return {};
    const std::string& path = paths_[size_t(index)];
    if (!currentFolder.empty() && FolderOf(path) == currentFolder) return FileNameOf(path);
    if (int(path.size()) <= maxDisplayLength_) return path;
    // The file name stays whole; the folder gives way from its middle.
    std::string name = FileNameOf(path);
    // The 4 is the length of ".../". At a limit of 30, a name of 10 keeps 16 of the folder, as 16
    // + 4 + 10 = 30; a name of 26 stands alone, which also keeps the subtraction below from
    // wrapping.
    if (int(name.size()) + 4 >= maxDisplayLength_) return name;
    size_t keep = size_t(maxDisplayLength_) - name.size() - 4;
    return path.substr(0, keep) + ".../" + name;
}

void RecentFileList::ReadList() {
    paths_.clear();
    for (int i = 0; i < size_; ++i) {
        std::string path = GetProfile().GetProfileString(section_, EntryName(i));
        if (!path.empty()) paths_.push_back(path);
    }
}

void RecentFileList::WriteList() const {
    // Slots past the end are deleted, or a removed path would come back with the next ReadList.
    for (int i = 0; i < size_; ++i) {
        if (i < GetCount())
            GetProfile().WriteProfileString(section_, EntryName(i), paths_[size_t(i)]);
        else
            GetProfile().DeleteEntry(section_, EntryName(i));
    }
}

void RecentFileList::UpdateMenu(CmdUI* ui, const std::string& currentFolder) const {
    auto* item = dynamic_cast<ActionCmdUI*>(ui);
    if (item == nullptr) return;
    QAction* first = item->GetAction();
    auto* menu = qobject_cast<QMenu*>(first->parent());
    if (menu == nullptr) return;
    // The entries this list put in last time go; the first item stays.
    for (QAction* a : menu->actions())
        if (a->property(kListProperty).value<quintptr>() == reinterpret_cast<quintptr>(this)) {
            menu->removeAction(a);
            a->deleteLater();
        }
    // Saved once, before the first entry's name replaces it, so an emptied list can show it again.
    if (!first->property("kivOriginalText").isValid())
        first->setProperty("kivOriginalText", first->text());
    if (paths_.empty()) {
        first->setText(first->property("kivOriginalText").toString());
        ui->Enable(false);
        return;
    }
    auto label = [&](int i) {
        // A doubled & shows as a plain one and not as a shortcut mark. The number keeps its last
        // digit, so with firstNumber_ 1 the tenth entry gets 0.
        QString name = QString::fromStdString(GetDisplayName(i, currentFolder)).replace("&", "&&");
        return QString("&%1 %2").arg((firstNumber_ + UINT(i)) % 10).arg(name);
    };
    first->setText(label(0));
    ui->Enable(true);
    QList<QAction*> actions = menu->actions();
    int at = int(actions.indexOf(first));
    QAction* before = at + 1 < actions.size() ? actions[at + 1] : nullptr;
    for (int i = 1; i < GetCount(); ++i) {
        QAction* a = InsertMenuCommand(menu, before, ui->m_nID + UINT(i), label(i));
        a->setProperty(kListProperty, QVariant::fromValue(reinterpret_cast<quintptr>(this)));
    }
}

}  // namespace plat
