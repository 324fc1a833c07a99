/*
 * Searches for a whole list of missing files in one run and collects one path for each. The worker
 * takes the files in order, tries the folder of the last hit first and falls back to the chosen
 * starting folder. Its progress reaches the labels through Post, while the paths go directly into
 * the caller's result vector. That vector is sized in the constructor, so position i in it belongs
 * to missing file i. The caller's vectors are held by reference and must outlive the dialog.
 */
#include "lists/LocateFilesDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "lists/FileSearch.h"

// Runs on the calling thread and returns when the search is over. The callback writes to a local
// by reference, which holds because Search has returned before the local goes.
std::string FindFirst(const std::atomic<bool>& searching, const std::string& folder,
                      const std::string& name, bool subfolders,
                      const std::function<void(const std::string&)>& onFolder) {
    std::string found;
    CFileSearch search(searching);
    search.onFolder = onFolder;
    search.onMatch = [&found](const FoundFile& file) {
        found = file.Path();
        return false;  // the first match ends the search for this file
    };
    search.Search(folder, name, subfolders);
    return found;
}

CLocateFilesDlg::CLocateFilesDlg(const std::vector<std::string>& missing,
                                 std::vector<std::string>& results, QWidget* parent)
    : CLocateSearchDlg("Locate Files", parent),
      m_missing(missing),
      m_results(results),
      m_nCount(int(missing.size())) {
    // Drops whatever the caller passed in and gives each missing path an empty entry, so the
    // worker's index is in range and OK without a search reports nothing found.
    m_results.assign(missing.size(), std::string());
    // An empty list has no first name to show; front() on it would be undefined.
    m_strFileName = missing.empty() ? std::string() : LocateFileName(missing.front());
    m_name = new QLineEdit(QString::fromStdString(m_strFileName), this);
    m_name->setReadOnly(true);
    m_fileOf = new QLabel(this);
    m_fileOf->setObjectName("fileOf");
    // Must precede the layout, which places the controls it creates.
    BuildPlaceControls();
    m_findNow = new QPushButton(QStringLiteral("&Find Now"), this);
    m_stop = new QPushButton(QStringLiteral("&Stop"), this);
    m_ok = new QPushButton(QStringLiteral("OK"), this);
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_findNow->setDefault(true);
    m_foundCount = new QLabel(QStringLiteral("0"), this);
    m_notFoundCount = new QLabel(QStringLiteral("0"), this);
    m_foundCount->setObjectName("foundCount");
    m_notFoundCount->setObjectName("notFoundCount");

    m_counts = new QWidget(this);
    auto* counts = new QHBoxLayout(m_counts);
    counts->setContentsMargins(0, 0, 0, 0);
    counts->addWidget(new QLabel(QStringLiteral("Found:"), m_counts));
    counts->addWidget(m_foundCount);
    counts->addSpacing(24);
    counts->addWidget(new QLabel(QStringLiteral("Not Found:"), m_counts));
    counts->addWidget(m_notFoundCount);
    counts->addStretch();
    m_counts->hide();  // until the first search

    auto* grid = new QGridLayout;
    auto* locate = new QLabel(QStringLiteral("&Locate:"), this);
    locate->setBuddy(m_name);
    grid->addWidget(locate, 0, 0);
    grid->addWidget(m_name, 0, 1);
    grid->addWidget(m_fileOf, 0, 2);
    auto* lookIn = new QLabel(QStringLiteral("&Look in:"), this);
    lookIn->setBuddy(m_placeList);
    grid->addWidget(lookIn, 1, 0);
    grid->addWidget(m_placeList, 1, 1);
    grid->addWidget(m_browse, 1, 2);
    grid->addWidget(m_folderText, 2, 1, 1, 2);
    grid->addWidget(m_subfolders, 3, 1);
    grid->addWidget(m_counts, 4, 1, 1, 2);
    grid->addWidget(m_searchText, 5, 1, 1, 2);
    auto* side = new QVBoxLayout;
    for (QPushButton* b : {m_findNow, m_stop, m_ok, m_cancel}) side->addWidget(b);
    side->addStretch();
    auto* layout = new QHBoxLayout(this);
    layout->addLayout(grid, 1);
    layout->addLayout(side);

    // Shows the first file before any search has run, as in "File 1 of 3".
    ShowFile(1, m_strFileName);
    connect(m_findNow, &QPushButton::clicked, this, &CLocateSearchDlg::FindNow);
    connect(m_stop, &QPushButton::clicked, this, &CLocateSearchDlg::Stop);
    connect(m_ok, &QPushButton::clicked, this, [this] {
        SaveSettings();
        accept();
    });
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    UpdateControls();
}

// Ends the worker while the members it uses still exist; by the time the base destructor runs they
// are gone.
CLocateFilesDlg::~CLocateFilesDlg() {
    EndSearch();
}

// The number counts from one, while the worker's index counts from zero.
void CLocateFilesDlg::ShowFile(int number, const std::string& name) {
    m_fileOf->setText(QString::asprintf("File %d of %d", number, m_nCount));
    m_name->setText(QString::fromStdString(name));
}

void CLocateFilesDlg::ShowCounts(int found, int notFound) {
    m_foundCount->setText(QString::asprintf("%d", found));
    m_notFoundCount->setText(QString::asprintf("%d", notFound));
}

// Resets the counters on the user-interface thread. The worker writes them without a lock, which
// works because FindNow calls this before it starts the thread and refuses a second search until
// the first is joined.
void CLocateFilesDlg::PrepareSearch() {
    m_nCurrent = 1;
    m_nFound = 0;
    m_nNotFound = 0;
    ShowCounts(0, 0);
    m_counts->show();
    m_searchText->setText(QStringLiteral(" "));
}

void CLocateFilesDlg::Work() {
    // Start folder and subfolder choice are read once, so all files of a run are searched for with
    // the same settings.
    const std::string start = StartFolder();
    const bool subfolders = m_bIncludeSubfolders;
    auto onFolder = [this](const std::string& folder) {
        Post([this, folder] { m_searchText->setText(QString::fromStdString(folder)); });
    };
    // Stop clears the flag, which ends the loop before the next file; files not reached keep the
    // result they had.
    for (int i = 0; i < m_nCount && IsSearching(); ++i) {
        m_nCurrent = i + 1;
        const std::string name = LocateFileName(m_missing[size_t(i)]);
        Post([this, i, name] { ShowFile(i + 1, name); });
        std::string found;
        // Where the last one was found first; from the start when it is not there.
        if (!m_strFoundFolder.empty())
            found = FindFirst(m_bSearching, m_strFoundFolder, name, false, onFolder);
        // Reached when there is no earlier folder or the file is not in it. The flag is tested
        // again because an empty result can also mean that the search was stopped.
        if (found.empty() && IsSearching())
            found = FindFirst(m_bSearching, start, name, subfolders, onFolder);
        if (!found.empty()) {
            m_results[size_t(i)] = found;
            // Keeps the folder with its slash: in "/mnt/usb/a.wav" the last slash is at position
            // 8, so the first 9 characters, "/mnt/usb/", are kept. The next file is looked for
            // there first, without subfolders.
            m_strFoundFolder = found.substr(0, found.find_last_of('/') + 1);
            ++m_nFound;
        } else if (IsSearching()) {
            // A file whose search was cut short counts as neither found nor missing. Stopped
            // during the third file after one hit and one miss, the counts stay at 1 and 1.
            ++m_nNotFound;
        }
        // Captures the counts by value, since the worker may have changed the members by the time
        // the queued call runs.
        Post([this, f = m_nFound, n = m_nNotFound] { ShowCounts(f, n); });
    }
    Post([this] { m_searchText->setText(QStringLiteral(" ")); });
}

// OK depends on no result here: it is available whenever no search runs, even before the first
// one.
void CLocateFilesDlg::UpdateControls() {
    const bool searching = IsSearching();
    m_stop->setEnabled(searching);
    for (QWidget* w : std::initializer_list<QWidget*>{m_ok, m_cancel, m_findNow, m_placeList,
                                                      m_browse, m_subfolders})
        w->setEnabled(!searching);
}
