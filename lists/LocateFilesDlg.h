#pragma once
// The Locate Files dialog: searches for every missing file in turn and
// keeps the first match of each. A file is first looked for in the folder
// where the previous one was found (most shows keep their sounds together),
// then, when it is not there, from the starting folder. On OK the result
// list holds, per missing path, the full path found or an empty text.
//
// Threading: user-interface thread; the search on the base's worker, which
// writes the results and counts only while it runs (the dialog reads them
// once it has ended).
#include <string>
#include <vector>

#include "lists/LocateSearchDlg.h"

class QLineEdit;

class CLocateFilesDlg : public CLocateSearchDlg {
    Q_OBJECT
public:
    CLocateFilesDlg(const std::vector<std::string>& missing, std::vector<std::string>& results,
                    QWidget* parent = nullptr);
    ~CLocateFilesDlg() override;

    const std::vector<std::string>& m_missing;
    std::vector<std::string>& m_results;
    std::string m_strFileName;
    std::string m_strFoundFolder;
    int m_nCurrent = 1;
    int m_nCount = 0;
    int m_nFound = 0;
    int m_nNotFound = 0;

    QLineEdit* m_name = nullptr;
    QLabel* m_fileOf = nullptr;
    QLabel* m_foundCount = nullptr;
    QLabel* m_notFoundCount = nullptr;

protected:
    void Work() override;
    void PrepareSearch() override;
    void UpdateControls() override;

private:
    void ShowCounts(int found, int notFound);
    void ShowFile(int number, const std::string& name);

    QWidget* m_counts = nullptr;
};

// The first match of `name` in `folder` (and below it when asked); empty
// when there is none or the search was stopped.
std::string FindFirst(const std::atomic<bool>& searching, const std::string& folder,
                      const std::string& name, bool subfolders,
                      const std::function<void(const std::string&)>& onFolder = {});
