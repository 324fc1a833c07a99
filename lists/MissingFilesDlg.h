#pragma once
// The Missing Files dialog: lists the files of a list's cues that are not
// where the cues say, and offers to look for them one at a time ("Locate",
// the result OK) or all at once ("Auto Locate", the result kAutoLocate).
// User-interface thread only.
#include <QDialog>
#include <string>
#include <vector>

class QListWidget;

class CMissingFilesDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int kAutoLocate = 1154;

    explicit CMissingFilesDlg(const std::vector<std::string>& missing, QWidget* parent = nullptr);

    QListWidget* m_list = nullptr;
};
