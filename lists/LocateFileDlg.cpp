/*
 * Looks for one file name on the base's worker thread and fills a four-column list with the
 * matches as they come in. Work() runs on the worker and hands each match to AddMatch through
 * Post, so the list is touched on the user-interface thread. The first match becomes the
 * selection, and OnSelectionChanged turns the selected row back into the full path the caller
 * reads after OK. The base starts a search by calling PrepareSearch, then UpdateControls, then
 * Work, and calls UpdateControls again once the worker has been joined.
 */
#include "lists/LocateFileDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <ctime>

namespace {

// The columns, each as wide as its sample text and 15 pixels.
struct Column {
    // AddMatch and OnSelectionChanged address the columns by number, so a change of order here
    // must be made there too.
    const char* title;
    const char* sample;
    Qt::Alignment alignment;
} const kColumns[] = {
    {"Name", "ABCDEFGHIJKLM", Qt::AlignLeft},
    {"In Folder", "ABCDEFGHIJKLMNOPQ", Qt::AlignLeft},
    {"Size", "10000000", Qt::AlignRight},
    {"Modified", "01/01/96 12:00 am", Qt::AlignLeft},
};

// Local time in the shape of the Modified sample: date, space and 12-hour time take 17 characters,
// such as 01/01/96 12:00 AM, which fits the 32-byte buffer with its terminator. localtime_r fills
// the caller's own struct instead of the shared one localtime uses.
QString ModifiedText(std::time_t time) {
    std::tm local{};
    localtime_r(&time, &local);
    char text[32];
    std::strftime(text, sizeof text, "%m/%d/%y %I:%M %p", &local);
    return QString::fromUtf8(text);
}

}  // namespace

CLocateFileDlg::CLocateFileDlg(const std::string& fileName, QWidget* parent)
    : CLocateSearchDlg("Locate File", parent), m_strFileName(fileName) {
    auto* name = new QLineEdit(QString::fromStdString(fileName), this);
    name->setEnabled(false);
    // Creates the place list, Browse, folder text, subfolders box and search text; the layout
    // below uses them, so this has to come first.
    BuildPlaceControls();
    m_findNow = new QPushButton(QStringLiteral("&Find Now"), this);
    m_stop = new QPushButton(QStringLiteral("&Stop"), this);
    m_ok = new QPushButton(QStringLiteral("OK"), this);
    m_skip = new QPushButton(QStringLiteral("Skip"), this);
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_ok->setDefault(true);

    m_found = new QTreeWidget(this);
    m_found->setObjectName("found");
    m_found->setRootIsDecorated(false);
    m_found->setSelectionMode(QAbstractItemView::SingleSelection);
    m_found->setColumnCount(int(std::size(kColumns)));
    QStringList titles;
    QFontMetrics metrics(m_found->font());
    for (int i = 0; i < int(std::size(kColumns)); ++i) {
        titles << QString::fromUtf8(kColumns[i].title);
        m_found->setColumnWidth(i, metrics.horizontalAdvance(kColumns[i].sample) + 15);
        m_found->headerItem()->setTextAlignment(i, kColumns[i].alignment | Qt::AlignVCenter);
    }
    m_found->setHeaderLabels(titles);
    // The four columns are added by number here, so a column added to kColumns must be added to
    // this sum as well.
    m_found->setMinimumWidth(m_found->columnWidth(0) + m_found->columnWidth(1) +
                             m_found->columnWidth(2) + m_found->columnWidth(3) + 24);

    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("File name:"), this), 0, 0);
    grid->addWidget(name, 0, 1);
    auto* lookIn = new QLabel(QStringLiteral("&Look in:"), this);
    // The label's access key, Alt+L, moves the focus to its buddy, the place list.
    lookIn->setBuddy(m_placeList);
    grid->addWidget(lookIn, 1, 0);
    grid->addWidget(m_placeList, 1, 1);
    grid->addWidget(m_browse, 1, 2);
    grid->addWidget(m_folderText, 2, 1, 1, 2);
    grid->addWidget(m_subfolders, 3, 1);
    // No access key of its own: Alt+F belongs to Find Now, and a key shared
    // by two controls only moves the focus between them.
    grid->addWidget(new QLabel(QStringLiteral("Found:"), this), 4, 0);
    grid->addWidget(m_searchText, 4, 1, 1, 2);
    auto* side = new QVBoxLayout;
    for (QPushButton* b : {m_findNow, m_stop}) side->addWidget(b);
    side->addStretch();
    auto* top = new QHBoxLayout;
    top->addLayout(grid, 1);
    top->addLayout(side);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    for (QPushButton* b : {m_ok, m_skip, m_cancel}) buttons->addWidget(b);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(m_found, 1);
    layout->addLayout(buttons);

    connect(m_findNow, &QPushButton::clicked, this, &CLocateSearchDlg::FindNow);
    connect(m_stop, &QPushButton::clicked, this, &CLocateSearchDlg::Stop);
    // The place settings are stored on OK alone; Skip and Cancel close the dialog without writing
    // them.
    connect(m_ok, &QPushButton::clicked, this, [this] {
        SaveSettings();
        accept();
    });
    connect(m_skip, &QPushButton::clicked, this, [this] { done(kSkip); });
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_found, &QTreeWidget::itemSelectionChanged, this, &CLocateFileDlg::OnSelectionChanged);
    // Comes last because it enables or disables the buttons and reads the list, all of which must
    // exist by now. With an empty list OK starts disabled.
    UpdateControls();
}

// The worker calls back into this class and uses its members, so it must have ended before they
// are destroyed; the base destructor would be too late.
CLocateFileDlg::~CLocateFileDlg() {
    EndSearch();
}

// The result is cleared here directly, so it is empty whether or not emptying the list raises a
// selection change.
void CLocateFileDlg::PrepareSearch() {
    m_found->clear();
    m_strResult.clear();
}

// Reads the file name and the place settings without a lock: the controls that change the settings
// stay disabled from before the worker starts until it has been joined.
void CLocateFileDlg::Work() {
    CFileSearch search(m_bSearching);
    search.onFolder = [this](const std::string& folder) {
        Post([this, folder] { m_searchText->setText(QString::fromStdString(folder)); });
    };
    // The match is captured by value, because the queued call runs later, when the search may have
    // moved on or ended.
    search.onMatch = [this](const FoundFile& file) {
        Post([this, file] { AddMatch(file); });
        return true;  // every match is listed
    };
    bool subfolders = m_bIncludeSubfolders;
    search.Search(StartFolder(), m_strFileName, subfolders);
    // Queued after the matches, so it runs once they are all in the list and the row count is
    // final.
    Post([this] {
        m_searchText->setText(m_found->topLevelItemCount() == 0 ? QStringLiteral("No files found.")
                                                                : QString());
    });
}

void CLocateFileDlg::AddMatch(const FoundFile& file) {
    // Constructing the item with the tree as parent appends it, and the tree owns and deletes it.
    auto* row = new QTreeWidgetItem(m_found);
    row->setText(0, QString::fromStdString(file.name));
    row->setText(1, QString::fromStdString(file.folder));
    row->setText(2, QString::number(qlonglong(file.size)));
    row->setTextAlignment(2, Qt::AlignRight | Qt::AlignVCenter);
    row->setText(3, ModifiedText(file.modified));
    // Only a match that arrives while nothing is selected takes the selection, so later matches do
    // not move the operator's choice. Selecting the row leads to OnSelectionChanged, which sets
    // the result.
    if (m_found->selectedItems().isEmpty()) {
        m_found->setCurrentItem(row);
        row->setSelected(true);
    }
    m_found->scrollToItem(row);
}

void CLocateFileDlg::OnSelectionChanged() {
    QList<QTreeWidgetItem*> selected = m_found->selectedItems();
    if (selected.isEmpty()) {
        m_strResult.clear();
    } else {
        std::string folder = selected.front()->text(1).toStdString();
        std::string name = selected.front()->text(0).toStdString();
        // Adds a slash only where one is needed: "/sounds" and "a.wav" give "/sounds/a.wav", while
        // "/" and "a.wav" give "/a.wav". An empty folder gives the bare name.
        m_strResult = folder.empty() || folder.back() == '/' ? folder + name : folder + "/" + name;
    }
    UpdateControls();
}

void CLocateFileDlg::UpdateControls() {
    const bool searching = IsSearching();
    // The first match is selected while the search still runs, so a selection alone does not
    // enable OK; the search must have ended too.
    m_ok->setEnabled(!searching && !m_found->selectedItems().isEmpty());
    m_stop->setEnabled(searching);
    for (QWidget* w : std::initializer_list<QWidget*>{m_cancel, m_skip, m_findNow, m_placeList,
                                                      m_browse, m_subfolders})
        w->setEnabled(!searching);
}
