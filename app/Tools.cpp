/*
 * Keeps an ordered list of external programs in memory, copies it to and from the settings, and
 * starts one of them as a separate process. Load and Save share one key scheme, a field name
 * followed by the tool's position, so the list order is also the stored order. The methods that
 * add or remove keep m_nCount equal to the vector's size. Edits reach the settings only when Save
 * runs.
 */
#include "app/Tools.h"

#include <QProcess>
#include <QString>
#include <QStringList>
#include <algorithm>

#include "platform/core/MessageBox.h"
#include "platform/core/Profile.h"

namespace {

constexpr const char* kSection = "Tools";

// "MenuName#" with index 3 gives "MenuName#3". Load and Save must build the same keys, or stored
// tools are not found.
std::string Name(const char* format, int index) {
    return std::string(format) + std::to_string(index);
}

}  // namespace

void CTools::Load() {
    RemoveAll();
    plat::Profile& p = plat::GetProfile();
    const int stored = p.GetProfileInt(kSection, "NumTools", 0);
    // The stored number may be negative or too large: -2 becomes 0 and 20 becomes 16.
    const int count = std::clamp(stored, 0, kMaxTools);
    for (int i = 0; i < count; ++i) {
        auto item = std::make_unique<CToolItem>();
        item->m_strMenuName = p.GetProfileString(kSection, Name("MenuName#", i), "");
        item->m_strPathName = p.GetProfileString(kSection, Name("PathName#", i), "");
        item->m_strDefaultArguments = p.GetProfileString(kSection, Name("DefaultArguments#", i), "");
        item->m_strInitialDirectory = p.GetProfileString(kSection, Name("InitialDirectory#", i), "");
        item->m_bAskArguments = p.GetProfileInt(kSection, Name("AskArguments#", i), 0) != 0;
        m_items.push_back(std::move(item));
        ++m_nCount;
    }
}

void CTools::Save() const {
    plat::Profile& p = plat::GetProfile();
    // Read before the entry is deleted below, because the old number decides later whether tools
    // beyond the list are still counted.
    const int stored = p.GetProfileInt(kSection, "NumTools", 0);
    // The tools this list stands for go; values beyond them stay.
    p.DeleteEntry(kSection, "NumTools");
    for (int i = 0; i < kMaxTools; ++i)
        for (const char* format : {"MenuName#", "PathName#", "DefaultArguments#",
                                   "InitialDirectory#", "AskArguments#"})
            p.DeleteEntry(kSection, Name(format, i));
    // With 20 stored and a full list of 16, 20 is written back and entries 16 to 19 stay counted.
    // With the list cut to 5, 5 is written and they no longer count.
    const bool keepsMore = stored > kMaxTools && m_nCount == kMaxTools;
    p.WriteProfileInt(kSection, "NumTools", keepsMore ? stored : m_nCount);
    for (int i = 0; i < m_nCount; ++i) {
        const CToolItem& item = *m_items[size_t(i)];
        p.WriteProfileString(kSection, Name("MenuName#", i), item.m_strMenuName);
        p.WriteProfileString(kSection, Name("PathName#", i), item.m_strPathName);
        p.WriteProfileString(kSection, Name("DefaultArguments#", i), item.m_strDefaultArguments);
        p.WriteProfileString(kSection, Name("InitialDirectory#", i), item.m_strInitialDirectory);
        p.WriteProfileInt(kSection, Name("AskArguments#", i), item.m_bAskArguments ? 1 : 0);
    }
}

void CTools::RemoveAll() {
    m_items.clear();
    m_nCount = 0;
}

void CTools::RemoveAt(int index, int count) {
    // Erasing moves the later tools down, so the same index is erased again. With three tools,
    // index 1 and count 5 remove two, then the range check ends the loop.
    for (int n = 0; n < count; ++n) {
        if (index < 0 || index >= int(m_items.size())) return;
        m_items.erase(m_items.begin() + index);
        --m_nCount;
    }
}

void CTools::MoveUp(int index) {
    if (index < 1 || index >= int(m_items.size())) return;
    std::swap(m_items[size_t(index)], m_items[size_t(index - 1)]);
}

void CTools::MoveDown(int index) {
    if (index < 0 || index + 1 >= int(m_items.size())) return;
    std::swap(m_items[size_t(index)], m_items[size_t(index + 1)]);
}

void CTools::Add(const CToolItem& item) {
    m_items.push_back(std::make_unique<CToolItem>(item));
    ++m_nCount;
}

// The list keeps ownership. The pointer survives MoveUp and MoveDown, which swap only the owning
// pointers, but not the tool's removal or a Load.
CToolItem* CTools::GetAt(int index) const {
    if (index < 0 || index >= int(m_items.size())) return nullptr;
    return m_items[size_t(index)].get();
}

std::vector<std::string> SplitToolArguments(const std::string& text) {
    std::vector<std::string> arguments;
    for (const QString& piece : QProcess::splitCommand(QString::fromStdString(text)))
        arguments.push_back(piece.toStdString());
    return arguments;
}

std::string ToolCommandLine(const CToolItem& tool, const std::string& arguments) {
    return arguments.empty() ? tool.m_strPathName : tool.m_strPathName + " " + arguments;
}

bool StartTool(const CToolItem& tool,
               const std::function<bool(std::string& arguments)>& askArguments) {
    std::string arguments;
    if (tool.m_bAskArguments) {
        // An empty answer runs the program alone, without its defaults.
        arguments = tool.m_strDefaultArguments;
        // Without a callback, a tool that asks does not run: the result is false with no message,
        // as for a cancel.
        if (!askArguments || !askArguments(arguments)) return false;
    } else {
        arguments = tool.m_strDefaultArguments;
    }
    QStringList list;
    for (const std::string& argument : SplitToolArguments(arguments))
        list << QString::fromStdString(argument);
    const QString program = QString::fromStdString(tool.m_strPathName);
    // An empty path skips the launch and ends in the same message as a failed one.
    bool started = !program.isEmpty() &&
                   QProcess::startDetached(program, list,
                                           QString::fromStdString(tool.m_strInitialDirectory));
    if (!started)
        plat::MessageBox("Could not execute the application " + ToolCommandLine(tool, arguments),
                         "KIV", plat::MB_OK);
    return started;
}
