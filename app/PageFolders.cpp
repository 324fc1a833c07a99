/*
 * Shows three folder settings in line edits, lets the user type or browse for another, and writes
 * them back to the profile's Settings section. OnInitDialog loads the strings and puts them in the
 * edits; from then on the edits hold the working values, and m_strFolder catches up in
 * SaveSettings. The Folder index ties entry name, label, edit and button together, so those arrays
 * must share one order.
 */
#include "app/PageFolders.h"

#include <QDir>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "app/DirectoryPickerDlg.h"
#include "platform/core/MessageBox.h"
#include "platform/core/Profile.h"

const char* const CPageFolders::kEntries[kFolders] = {"DirectoryAutosave", "DirectoryDocs",
                                                      "DirectorySounds"};

namespace {

constexpr int kMaxFolder = 255;

bool AskFolder(QWidget* parent, std::string& path) {
    CDirectoryPickerDlg picker(parent, path);
    if (!picker.Pick()) return false;
    path = picker.m_strFolder;
    return true;
}

}  // namespace

CPageFolders::CPageFolders(QWidget* parent) : COptionsPage("Folders", parent) {
    m_chooseFolder = [this](std::string& path) { return AskFolder(this, path); };
    static const char* const kLabels[kFolders] = {
        "&Backup files folder:", "&Cues, Effects, && Workspace files folder:",
        "Sound Effects folder:"};
    auto* grid = new QGridLayout;
    for (int i = 0; i < kFolders; ++i) {
        auto* label = new QLabel(kLabels[i], this);
        m_pEdit[i] = new QLineEdit(this);
        m_pEdit[i]->setMaxLength(kMaxFolder);
        m_pEdit[i]->setMinimumWidth(320);
        label->setBuddy(m_pEdit[i]);
        m_pBrowse[i] = new QPushButton("&Browse...", this);
        // Two grid rows per folder: for i = 1 the label takes row 2 across both columns, the edit
        // and its button row 3.
        grid->addWidget(label, 2 * i, 0, 1, 2);
        grid->addWidget(m_pEdit[i], 2 * i + 1, 0);
        grid->addWidget(m_pBrowse[i], 2 * i + 1, 1);
        // textEdited reports typing but not setText, so OnBrowse has to call SetModified itself.
        connect(m_pEdit[i], &QLineEdit::textEdited, this, [this] { SetModified(); });
        connect(m_pBrowse[i], &QPushButton::clicked, this, [this, i] { OnBrowse(i); });
    }
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addStretch();
}

void CPageFolders::LoadSettings() {
    for (int i = 0; i < kFolders; ++i)
        m_strFolder[i] = plat::GetProfile().GetProfileString("Settings", kEntries[i], "");
}

void CPageFolders::OnInitDialog() {
    LoadSettings();
    for (int i = 0; i < kFolders; ++i) {
        QSignalBlocker block(m_pEdit[i]);
        m_pEdit[i]->setText(QString::fromStdString(m_strFolder[i]));
    }
}

void CPageFolders::OnBrowse(int folder) {
    if (folder < 0 || folder >= kFolders) return;
    std::string path = m_pEdit[folder]->text().toStdString();
    if (!m_chooseFolder || !m_chooseFolder(path)) return;
    m_pEdit[folder]->setText(QString::fromStdString(path));
    SetModified();
}

bool CPageFolders::SaveSettings() {
    // The edits are empty until OnInitDialog fills them; reading them earlier would store empty
    // folders over the real ones.
    if (!m_bVisited) return true;
    for (int i = 0; i < kFolders; ++i) m_strFolder[i] = m_pEdit[i]->text().toStdString();
    plat::Profile& p = plat::GetProfile();
    // These two are stored before the documents folder is checked, so they are kept even when that
    // check returns false.
    p.WriteProfileString("Settings", kEntries[AUTOSAVE], m_strFolder[AUTOSAVE]);
    p.WriteProfileString("Settings", kEntries[SOUNDS], m_strFolder[SOUNDS]);
    const std::string& docs = m_strFolder[DOCS];
    // An empty name skips the creation and is stored as it is. mkdir makes just the last level:
    // for a/b/c, a/b must already exist.
    const QString folder = QString::fromStdString(docs);
    // The documents folder is made when missing (one level); one that cannot
    // be made is not stored as if it were there.
    if (!docs.empty() && !QDir(folder).exists() && !QDir().mkdir(folder)) {
        plat::MessageBox("The folder " + docs + " could not be created.", "KIV",
                         plat::MB_OK | plat::MB_ICONEXCLAMATION);
        // Puts the user on the rejected name with its text selected, ready to be overtyped. The
        // return below comes before SetModified(false), so the page keeps its modified state.
        m_pEdit[DOCS]->setFocus(Qt::OtherFocusReason);
        m_pEdit[DOCS]->selectAll();
        return false;
    }
    p.WriteProfileString("Settings", kEntries[DOCS], docs);
    SetModified(false);
    return true;
}
