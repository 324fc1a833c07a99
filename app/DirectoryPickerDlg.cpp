/*
 * Sets up a Qt file dialog for choosing a folder and copies the accepted choice into a string.
 */
#include "app/DirectoryPickerDlg.h"

#include "platform/ui/Dialogs.h"

CDirectoryPickerDlg::CDirectoryPickerDlg(QWidget* parent, const std::string& start)
    : QFileDialog(parent, QStringLiteral("Choose Folder"), QString::fromStdString(start)) {
    setFileMode(QFileDialog::Directory);
    setOption(QFileDialog::ShowDirsOnly, true);
    setAcceptMode(QFileDialog::AcceptOpen);
}

bool CDirectoryPickerDlg::Pick() {
    // Cancelling leaves m_strFolder as it was.
    if (plat::ExecModal(*this) != QDialog::Accepted) return false;
    QStringList chosen = selectedFiles();
    // With nothing selected, the folder the dialog is showing counts as chosen.
    m_strFolder = chosen.isEmpty() ? directory().absolutePath().toStdString()
                                   : chosen.front().toStdString();
    return true;
}
