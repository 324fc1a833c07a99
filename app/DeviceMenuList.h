#pragma once
// The model of a device menu (the time-code input and output devices): a
// list of names, the current name, and the menu items they make, numbered
// by their access keys 1 to 9, then 0, 1, ... from an offset, at most 24,
// the current one marked (the first when none matches).
//
// Threading: user-interface thread only.
#include <string>
#include <vector>

#include "platform/ui/Menu.h"

class CDeviceMenuList {
public:
    static constexpr int kMaxItems = 24;

    void SetList(const std::vector<std::string>& names) { m_names = names; }
    void SetCurrent(const std::string& name) { m_strCurrent = name; }
    void SetOffset(int offset) { m_nOffset = offset; }
    int GetCount() const { return int(m_names.size()); }
    // The name of entry i; empty past the end.
    std::string GetName(int index) const;
    // The items, with ids from `firstId`.
    std::vector<plat::RunTimeItem> MenuItems(plat::UINT firstId) const;
    // Fills the menu of the placeholder `ui` (see plat::FillRunTimeItems).
    void UpdateMenu(plat::CmdUI* ui) const;
    // Leaves only the placeholder, disabled.
    static void RemoveMenuItems(plat::CmdUI* ui);

private:
    std::string m_strCurrent;
    int m_nOffset = 0;
    std::vector<std::string> m_names;
};
