/*
 * Holds the starting place of a search, its stored settings and the life of the worker thread.
 * FindNow prepares the derived dialog, raises the searching flag and starts the thread, which runs
 * Work(), lowers the flag and queues OnSearchEnded to join it. Between the lowered flag and that
 * join the search still counts as running, so the checks that refuse a new search or a close look
 * at both the flag and the thread. Stop only lowers the flag; the normal end of the worker then
 * does the rest.
 */
#include "lists/LocateSearchDlg.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/core/Profile.h"
#include "platform/core/Thread.h"

namespace {

// An unset and an empty HOME both give the root, so the result is never empty.
std::string HomeFolder() {
    const char* home = std::getenv("HOME");
    return home && *home ? home : "/";
}

// Mount points of removable and extra disks, where shows are carried.
std::vector<std::string> MediaFolders() {
    std::vector<std::string> folders;
    std::ifstream mounts("/proc/mounts");
    std::string line;
    while (std::getline(mounts, line)) {
        std::istringstream fields(line);
        std::string device, folder;
        fields >> device >> folder;
        // Tests for a prefix with its trailing slash: "/media/usb" is taken, "/mnt" itself is not.
        // If the mount table cannot be read, the list stays empty.
        for (const char* under : {"/media/", "/mnt/", "/run/media/"})
            if (folder.rfind(under, 0) == 0) folders.push_back(folder);
    }
    return folders;
}

// The part after the last slash, so "/media/usb" gives "usb". A text without a slash, or ending in
// one, comes back whole.
std::string LastName(const std::string& folder) {
    size_t cut = folder.find_last_of('/');
    return cut == std::string::npos || cut + 1 == folder.size() ? folder : folder.substr(cut + 1);
}

}  // namespace

CLocateSearchDlg::CLocateSearchDlg(const char* title, QWidget* parent) : QDialog(parent) {
    setWindowTitle(QString::fromUtf8(title));
    plat::Profile& profile = plat::GetProfile();
    m_strDrive = profile.GetProfileString("LocateFile", "Drive", "");
    m_strDirectory = profile.GetProfileString("LocateFile", "Directory", "");
    m_bIncludeSubfolders = profile.GetProfileInt("LocateFile", "IncludeSubfolders", 1) != 0;
    // A cancelled folder dialog returns an empty text; the caller's folder is then left unchanged
    // and the result is false.
    browseFolder = [this](std::string& folder) {
        QString chosen = QFileDialog::getExistingDirectory(this, QStringLiteral("Choose Folder"),
                                                           QString::fromStdString(folder));
        if (chosen.isEmpty()) return false;
        folder = chosen.toStdString();
        return true;
    };
}

// Finds no thread when the derived destructor has already ended the search. A thread still
// joinable when its std::thread is destroyed would terminate the program.
CLocateSearchDlg::~CLocateSearchDlg() {
    EndSearch();
}

void CLocateSearchDlg::EndSearch() {
    // The flag has to drop before the join, or the join would wait for the whole search to run its
    // course.
    m_bSearching = false;
    JoinWorker();
}

std::vector<std::string> CLocateSearchDlg::Places() {
    std::string home = HomeFolder();
    std::vector<std::string> places = {"Home (" + home + ")", "Computer (/)"};
    for (const std::string& media : MediaFolders())
        places.push_back(LastName(media) + " (" + media + ")");
    return places;
}

// Undoes the "name (folder)" form: "usb (/media/usb)" gives "/media/usb".
std::string CLocateSearchDlg::PlaceFolder(const std::string& item) {
    size_t open = item.rfind('(');
    size_t close = item.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close < open) return item;
    return item.substr(open + 1, close - open - 1);
}

// Creates the controls but leaves placing them to the derived dialog. The handlers use m_findNow,
// which the derived constructor must create before the operator can act.
void CLocateSearchDlg::BuildPlaceControls() {
    m_placeList = new QComboBox(this);
    m_placeList->setObjectName("lookIn");
    for (const std::string& place : Places()) m_placeList->addItem(QString::fromStdString(place));
    // The stored place is matched by its full text. A disk that is no longer mounted is not in the
    // list, so the first entry, Home, is chosen and m_strDrive follows it.
    int stored = m_placeList->findText(QString::fromStdString(m_strDrive));
    m_placeList->setCurrentIndex(stored >= 0 ? stored : 0);
    m_strDrive = m_placeList->currentText().toStdString();
    m_browse = new QPushButton(QStringLiteral("&Browse..."), this);
    m_folderText = new QLabel(QString::fromStdString(m_strDirectory), this);
    m_folderText->setObjectName("folder");
    m_folderText->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_subfolders = new QCheckBox(QStringLiteral("&Include subfolders"), this);
    m_subfolders->setChecked(m_bIncludeSubfolders);
    m_searchText = new QLabel(this);
    m_searchText->setObjectName("searching");
    m_searchText->setMinimumWidth(360);

    // activated comes from a choice by the operator, not from setCurrentIndex, so restoring the
    // stored place does not overwrite the stored folder.
    connect(m_placeList, &QComboBox::activated, this, &CLocateSearchDlg::OnPlaceChosen);
    connect(m_browse, &QPushButton::clicked, this, &CLocateSearchDlg::OnBrowse);
    connect(m_subfolders, &QCheckBox::clicked, this, [this](bool on) {
        m_bIncludeSubfolders = on;
        m_findNow->setEnabled(true);
    });
}

void CLocateSearchDlg::OnPlaceChosen(int index) {
    m_strDrive = m_placeList->itemText(index).toStdString();
    // Picking a place replaces a folder browsed to earlier, since StartFolder prefers the folder
    // over the place.
    m_strDirectory = PlaceFolder(m_strDrive);
    m_folderText->setText(QString::fromStdString(m_strDirectory));
    m_findNow->setEnabled(true);
}

void CLocateSearchDlg::OnBrowse() {
    std::string folder = StartFolder();
    if (browseFolder && browseFolder(folder)) {
        m_strDirectory = folder;
        m_folderText->setText(QString::fromStdString(folder));
    }
    m_findNow->setEnabled(true);
}

std::string CLocateSearchDlg::StartFolder() const {
    if (!m_strDirectory.empty()) return m_strDirectory;
    std::string place = PlaceFolder(m_strDrive);
    return place.empty() ? HomeFolder() : place;
}

void CLocateSearchDlg::SaveSettings() const {
    plat::Profile& profile = plat::GetProfile();
    profile.WriteProfileString("LocateFile", "Drive", m_strDrive);
    profile.WriteProfileString("LocateFile", "Directory", m_strDirectory);
    profile.WriteProfileInt("LocateFile", "IncludeSubfolders", m_bIncludeSubfolders ? 1 : 0);
}

void CLocateSearchDlg::FindNow() {
    // Only one search at a time, whatever asks.
    if (m_bSearching.load() || m_worker.joinable()) return;
    m_searchText->setText(QString());
    PrepareSearch();
    // Raised before UpdateControls, which reads it to disable the controls, and before the thread
    // starts, since the worker would otherwise see a search already stopped.
    m_bSearching = true;
    UpdateControls();
    // Linux keeps the nice value per thread, so giving setpriority the thread's own id slows this
    // worker and not the rest of the program.
    m_worker = std::thread([this] {
        plat::SetThreadName("kiv-locate");
        // The lowest priority: the show comes first.
        ::setpriority(PRIO_PROCESS, pid_t(::syscall(SYS_gettid)), 19);
        Work();
        m_bSearching = false;
        Post([this] { OnSearchEnded(); });
    });
}

// Does not wait: the controls stay as they are until the worker has noticed the flag and
// OnSearchEnded has run.
void CLocateSearchDlg::Stop() {
    m_bSearching = false;
    m_searchText->setText(QStringLiteral(" "));
}

void CLocateSearchDlg::OnSearchEnded() {
    JoinWorker();
    UpdateControls();
    // Must follow UpdateControls, which enables Find Now with the rest. Choosing a place, browsing
    // or clicking the subfolders box enables it again.
    m_findNow->setEnabled(false);
}

void CLocateSearchDlg::JoinWorker() {
    if (m_worker.joinable()) m_worker.join();
}

// Joins first, so everything the worker queued is already waiting when the events are sent.
// OnSearchEnded then finds nothing left to join.
void CLocateSearchDlg::WaitForSearch() {
    JoinWorker();
    // What the worker queued, its end included.
    QCoreApplication::sendPostedEvents(this);
    QCoreApplication::processEvents();
}

// Calls queued by the worker run in the order they were made, so OnSearchEnded comes after its
// text and match updates.
void CLocateSearchDlg::Post(std::function<void()> f) {
    // Runs on this dialog's thread; dropped when the dialog has gone.
    QMetaObject::invokeMethod(this, std::move(f), Qt::QueuedConnection);
}

// QDialog's accept() and reject() both end here, so this one check covers OK, Skip and Cancel.
void CLocateSearchDlg::done(int result) {
    if (m_bSearching.load() || m_worker.joinable()) return;
    QDialog::done(result);
}

void CLocateSearchDlg::closeEvent(QCloseEvent* event) {
    if (m_bSearching.load() || m_worker.joinable()) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void CLocateSearchDlg::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && (m_bSearching.load() || m_worker.joinable())) {
        // Accepted so that the key goes no further; QDialog would answer Escape with reject().
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}
