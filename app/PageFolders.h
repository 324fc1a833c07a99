#pragma once
// The Options sheet's "Folders" page: the backup files folder, the folder of
// cue lists, effects lists and workspaces, and the sound effects folder, each
// with a Browse button. The documents folder is created (one level) when it
// does not exist; when that fails the operator is told and the old value
// stays. User-interface thread only.
#include <functional>
#include <string>

#include "app/OptionsPage.h"

class QLineEdit;
class QPushButton;

class CPageFolders : public COptionsPage {
    Q_OBJECT
public:
    enum Folder { AUTOSAVE = 0, DOCS = 1, SOUNDS = 2, kFolders = 3 };
    static const char* const kEntries[kFolders];  // section Settings

    explicit CPageFolders(QWidget* parent = nullptr);

    void LoadSettings() override;
    bool SaveSettings() override;
    void OnInitDialog() override;
    // "&Browse..." of one folder.
    void OnBrowse(int folder);

    // Asks for a folder starting at `path`; true with `path` chosen. Tests
    // replace it; the program asks with the folder picker.
    std::function<bool(std::string& path)> m_chooseFolder;

    std::string m_strFolder[kFolders];
    QLineEdit* m_pEdit[kFolders];
    QPushButton* m_pBrowse[kFolders];
};
