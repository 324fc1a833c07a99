#pragma once
// The Locate File dialog: searches a folder (and its subfolders) for one
// file name and lists every match with its folder, size and time; the
// operator picks one. Results: OK with the chosen full path in m_strResult,
// Skip (kSkip), or Cancel.
//
// Threading: user-interface thread; the search on the base's worker.
#include <mutex>
#include <string>

#include "lists/FileSearch.h"
#include "lists/LocateSearchDlg.h"

class QTreeWidget;

class CLocateFileDlg : public CLocateSearchDlg {
    Q_OBJECT
public:
    static constexpr int kSkip = 1166;

    CLocateFileDlg(const std::string& fileName, QWidget* parent = nullptr);
    ~CLocateFileDlg() override;

    std::string m_strFileName;
    std::string m_strResult;  // the selected match; empty without one

    QTreeWidget* m_found = nullptr;
    QPushButton* m_skip = nullptr;

protected:
    void Work() override;
    void PrepareSearch() override;
    void UpdateControls() override;

private:
    void AddMatch(const FoundFile& file);
    void OnSelectionChanged();
};
