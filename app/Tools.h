#pragma once
// The external tools of the Tools menu: up to 16 outside programs (sound
// editors, utilities) with their menu text, default arguments, working
// folder and whether to ask for the arguments each time. They live in the
// settings, section Tools. A tool runs as its program with an argument
// list, never through a shell: what the arguments say cannot change what is
// started. User-interface thread only.
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QWidget;

struct CToolItem {
    std::string m_strMenuName;  // "&" marks the access key
    std::string m_strPathName;  // the program
    std::string m_strDefaultArguments;
    std::string m_strInitialDirectory;  // empty: the program's own working folder
    bool m_bAskArguments = false;
};

class CTools {
public:
    static constexpr int kMaxTools = 16;

    CTools() = default;
    CTools(const CTools&) = delete;
    CTools& operator=(const CTools&) = delete;

    // Reads the settings: at most kMaxTools tools; more that are stored stay
    // in the settings untouched.
    void Load();
    // Writes the tools, replacing the stored ones. Values stored beyond
    // kMaxTools are left as they are, and still counted while the list is
    // full.
    void Save() const;
    void RemoveAll();
    void RemoveAt(int index, int count = 1);
    void MoveUp(int index);
    void MoveDown(int index);
    void Add(const CToolItem& item);

    int GetCount() const { return m_nCount; }
    CToolItem* GetAt(int index) const;

private:
    std::vector<std::unique_ptr<CToolItem>> m_items;
    int m_nCount = 0;
};

// The argument text as a list: split at blanks, with double quotes keeping
// blanks inside one argument (a quote is written as three quotes).
std::vector<std::string> SplitToolArguments(const std::string& text);

// Starts the tool: its program with the arguments asked for (when it asks;
// `askArguments` gets the text to edit and false cancels, running nothing)
// or its default arguments, in its initial folder when it has one. A
// program that cannot be started is reported with "Could not execute the
// application %s". True when the program started.
bool StartTool(const CToolItem& tool,
               const std::function<bool(std::string& arguments)>& askArguments);
// The command line shown in that message: the program, a blank and the
// arguments when there are any.
std::string ToolCommandLine(const CToolItem& tool, const std::string& arguments);
