#pragma once
// The Find File dialog the workspace reader shows for a document it cannot
// find: the message, then "Find..." (IDOK), "Find All..." (kFindAll) or
// "Skip" (IDCANCEL). ShowFileNotFound runs it modally; tests replace it.
// User-interface thread only.
#include <QDialog>
#include <functional>
#include <string>

class CFileNotFoundDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int kFindAll = 6;

    explicit CFileNotFoundDlg(const std::string& text, QWidget* parent = nullptr);
};

// Shows the dialog with `text` and returns IDOK, CFileNotFoundDlg::kFindAll
// or IDCANCEL.
int ShowFileNotFound(const std::string& text, QWidget* parent = nullptr);
using FileNotFoundHandler = std::function<int(const std::string& text)>;
// An empty handler restores the dialog; returns the previous handler.
FileNotFoundHandler SetFileNotFoundHandler(FileNotFoundHandler handler);
