#pragma once
// The folder picker: a file dialog that shows folders only, titled
// "Choose Folder". OK leaves the chosen folder in m_strFolder.
// User-interface thread only.
#include <QFileDialog>
#include <string>

class CDirectoryPickerDlg : public QFileDialog {
    Q_OBJECT
public:
    explicit CDirectoryPickerDlg(QWidget* parent = nullptr, const std::string& start = {});

    // Runs the dialog (through plat::ExecModal); true with m_strFolder set.
    bool Pick();

    std::string m_strFolder;
};
