/*
 * Turns the name list into radio items and hands them to plat::FillRunTimeItems with the id range
 * that starts at the placeholder's.
 */
#include "app/DeviceMenuList.h"

#include "platform/ui/CmdTarget.h"

std::string CDeviceMenuList::GetName(int index) const {
    return index >= 0 && index < GetCount() ? m_names[size_t(index)] : std::string();
}

std::vector<plat::RunTimeItem> CDeviceMenuList::MenuItems(plat::UINT firstId) const {
    std::vector<plat::RunTimeItem> items;
    // Also stays 0 when the matching name lies beyond the first kMaxItems entries.
    int current = 0;
    for (int i = 0; i < GetCount() && i < kMaxItems; ++i)
        if (m_names[size_t(i)] == m_strCurrent) {
            current = i;
            break;
        }
    for (int i = 0; i < GetCount() && i < kMaxItems; ++i) {
        plat::RunTimeItem item;
        item.id = firstId + plat::UINT(i);
        item.text = plat::NumberedItemText(m_nOffset + i + 1, m_names[size_t(i)]);
        item.radio = true;
        // Compared by index, so of two equal names only the first is marked.
        item.check = i == current ? 1 : 0;
        items.push_back(std::move(item));
    }
    return items;
}

void CDeviceMenuList::UpdateMenu(plat::CmdUI* ui) const {
    // The range includes its last id: 100 gives 100 to 123.
    plat::FillRunTimeItems(ui, ui->m_nID, ui->m_nID + kMaxItems - 1, MenuItems(ui->m_nID));
}

void CDeviceMenuList::RemoveMenuItems(plat::CmdUI* ui) {
    plat::FillRunTimeItems(ui, ui->m_nID, ui->m_nID + kMaxItems - 1, {});
}
