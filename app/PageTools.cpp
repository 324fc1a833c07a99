/*
 * Edits a working copy of the tool list and stores it only on a save. Row n of the list widget and
 * entry n of m_tools are the same tool, so the current row is the index for both. Removing and
 * moving therefore change m_tools first, rebuild the rows and then select again. Edits in the
 * fields go into the selected tool as they are typed. The Customize sheet at the end hosts the
 * same page by itself.
 */
#include "app/PageTools.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "platform/core/MessageBox.h"
#include "platform/ui/Dialogs.h"

namespace {

// Counts UTF-16 units, as QString does. The limit itself still passes, so a menu text of 25 is
// fine and one of 26 is not. On failure the field gets the focus with its text selected, ready to
// be replaced.
bool CheckLength(QLineEdit* edit, int limit) {
    if (edit->text().size() <= limit) return true;
    plat::MessageBox("Please enter no more than " + std::to_string(limit) + " characters.", "KIV",
                     plat::MB_OK | plat::MB_ICONEXCLAMATION);
    edit->setFocus(Qt::OtherFocusReason);
    edit->selectAll();
    return false;
}

}  // namespace

CPageTools::CPageTools(QWidget* parent) : COptionsPage("Tools", parent) {
    m_pList = new QListWidget(this);
    m_pList->setSelectionMode(QAbstractItemView::SingleSelection);
    auto* listLabel = new QLabel("Menu &contents:", this);
    listLabel->setBuddy(m_pList);
    m_pAdd = new QPushButton("&Add...", this);
    m_pRemove = new QPushButton("&Remove", this);
    m_pUp = new QPushButton("Move &Up", this);
    m_pDown = new QPushButton("Move &Down", this);
    m_pMenuText = new QLineEdit(this);
    m_pCommand = new QLineEdit(this);
    m_pArguments = new QLineEdit(this);
    m_pDirectory = new QLineEdit(this);
    m_pAsk = new QCheckBox("&Prompt for arguments", this);

    auto* buttons = new QVBoxLayout;
    for (QPushButton* b : {m_pAdd, m_pRemove, m_pUp, m_pDown}) buttons->addWidget(b);
    buttons->addStretch();
    auto* top = new QGridLayout;
    top->addWidget(listLabel, 0, 0);
    top->addWidget(m_pList, 1, 0);
    top->addLayout(buttons, 1, 1);
    auto* fields = new QGridLayout;
    auto field = [&](int row, const char* text, QLineEdit* edit) {
        auto* label = new QLabel(text, this);
        label->setBuddy(edit);
        fields->addWidget(label, row, 0);
        fields->addWidget(edit, row, 1);
    };
    field(0, "&Menu text:", m_pMenuText);
    field(1, "C&ommand:", m_pCommand);
    field(2, "Argume&nts:", m_pArguments);
    field(3, "&Initial directory:", m_pDirectory);
    fields->addWidget(m_pAsk, 4, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top, 1);
    layout->addLayout(fields);

    // Selections made in code are muted by m_bFilling, so whoever calls Select must call
    // OnSelChangeList as well.
    connect(m_pList, &QListWidget::currentRowChanged, this, [this] {
        if (!m_bFilling) OnSelChangeList();
    });
    connect(m_pMenuText, &QLineEdit::textEdited, this, [this] { OnMenuTextEdited(); });
    // textEdited fires for typing but not for setText, so showing another tool does not write into
    // it. The tool is looked up at each keystroke because the selection changes after the
    // connection is made.
    auto edited = [this](std::string CToolItem::*field, QLineEdit* edit) {
        connect(edit, &QLineEdit::textEdited, this, [this, field, edit] {
            if (CToolItem* tool = Selected()) tool->*field = edit->text().toStdString();
            SetModified();
        });
    };
    edited(&CToolItem::m_strPathName, m_pCommand);
    edited(&CToolItem::m_strDefaultArguments, m_pArguments);
    edited(&CToolItem::m_strInitialDirectory, m_pDirectory);
    connect(m_pAsk, &QCheckBox::clicked, this, [this](bool on) {
        if (CToolItem* tool = Selected()) tool->m_bAskArguments = on;
        SetModified();
    });
    connect(m_pAdd, &QPushButton::clicked, this, [this] { OnAdd(); });
    connect(m_pRemove, &QPushButton::clicked, this, [this] { OnRemove(); });
    connect(m_pUp, &QPushButton::clicked, this, [this] { OnMoveUp(); });
    connect(m_pDown, &QPushButton::clicked, this, [this] { OnMoveDown(); });
}

void CPageTools::OnInitDialog() {
    LoadSettings();
    FillList();
    Select(m_tools.GetCount() > 0 ? 0 : -1);
    OnSelChangeList();
}

// With no current row the index is -1, and the callers test the result for null.
CToolItem* CPageTools::Selected() const {
    return m_tools.GetAt(m_pList->currentRow());
}

void CPageTools::Select(int index) {
    m_bFilling = true;
    m_pList->setCurrentRow(index);
    if (index < 0) m_pList->clearSelection();
    m_bFilling = false;
}

// Clearing loses the current row, so callers note it beforehand and select again afterwards.
void CPageTools::FillList() {
    m_bFilling = true;
    m_pList->clear();
    for (int i = 0; i < m_tools.GetCount(); ++i)
        m_pList->addItem(QString::fromStdString(m_tools.GetAt(i)->m_strMenuName));
    m_bFilling = false;
}

void CPageTools::OnSelChangeList() {
    const CToolItem* tool = Selected();
    const CToolItem none;
    // With no tool selected an empty item stands in, which blanks the fields.
    const CToolItem& shown = tool ? *tool : none;
    m_pMenuText->setText(QString::fromStdString(shown.m_strMenuName));
    m_pDirectory->setText(QString::fromStdString(shown.m_strInitialDirectory));
    m_pArguments->setText(QString::fromStdString(shown.m_strDefaultArguments));
    m_pCommand->setText(QString::fromStdString(shown.m_strPathName));
    m_pAsk->setChecked(shown.m_bAskArguments);
    EnableButtons();
}

// Of three rows, the first can only move down and the last only up; with no current row, -1 turns
// both moves off.
void CPageTools::EnableButtons() {
    const int selected = m_pList->currentRow();
    const int count = m_pList->count();
    m_pRemove->setEnabled(count > 0);
    m_pUp->setEnabled(selected >= 1);
    m_pDown->setEnabled(selected >= 0 && selected < count - 1);
}

void CPageTools::OnMenuTextEdited() {
    CToolItem* tool = Selected();
    if (tool != nullptr) {
        tool->m_strMenuName = m_pMenuText->text().toStdString();
        // The list item follows every keystroke.
        if (QListWidgetItem* item = m_pList->currentItem())
            item->setText(QString::fromStdString(tool->m_strMenuName));
    }
    SetModified();
}

void CPageTools::OnAdd() {
    if (m_pList->count() >= CTools::kMaxTools) {
        plat::MessageBox("Maximum number of tools.", "KIV", plat::MB_OK);
        return;
    }
    std::string path;
    if (plat::PromptFileName(path, true, "Command", "Programs|*|All Files (*.*)|*.*", "")) {
        CToolItem tool;
        tool.m_strPathName = path;
        // The ampersand makes the first letter the menu's access key. Only the last suffix is
        // dropped: view.old.sh gives &view.old. The length is left for CheckControls to test.
        tool.m_strMenuName = "&" + QFileInfo(QString::fromStdString(path)).completeBaseName().toStdString();
        m_tools.Add(tool);
        m_bFilling = true;
        m_pList->addItem(QString::fromStdString(tool.m_strMenuName));
        m_bFilling = false;
        Select(m_pList->count() - 1);
        OnSelChangeList();
        SetModified();
    }
    EnableButtons();
}

void CPageTools::OnRemove() {
    const int selected = m_pList->currentRow();
    if (selected < 0) return;
    m_tools.RemoveAt(selected, 1);
    FillList();
    const int count = m_pList->count();
    // The tool that moved into the gap is selected. Removing row 2 of three leaves two rows, so
    // the minimum of 2 and 1 picks the new last one.
    Select(count == 0 ? -1 : std::min(selected, count - 1));
    OnSelChangeList();
    SetModified();
}

void CPageTools::OnMoveUp() {
    const int selected = m_pList->currentRow();
    if (selected < 1) return;
    m_tools.MoveUp(selected);
    FillList();
    // The selection follows the moved tool, from row 2 to row 1 for instance, so repeated clicks
    // carry it further.
    Select(selected - 1);
    OnSelChangeList();
    SetModified();
}

void CPageTools::OnMoveDown() {
    const int selected = m_pList->currentRow();
    if (selected < 0 || selected + 1 >= m_pList->count()) return;
    m_tools.MoveDown(selected);
    FillList();
    Select(selected + 1);
    OnSelChangeList();
    SetModified();
}

bool CPageTools::CheckControls() {
    // A long menu text may sit on a tool that is not selected (added from a
    // long file name): that tool is shown for the operator to shorten.
    for (int i = 0; i < m_tools.GetCount(); ++i)
        if (int(QString::fromStdString(m_tools.GetAt(i)->m_strMenuName).size()) > kMaxMenuText &&
            i != m_pList->currentRow()) {
            // CheckLength sees only the text in the fields, so the tool has to be brought into
            // them first. The current tool is passed over above because it is there already.
            Select(i);
            OnSelChangeList();
            break;
        }
    return CheckLength(m_pMenuText, kMaxMenuText) && CheckLength(m_pCommand, kMaxText) &&
           CheckLength(m_pArguments, kMaxText) && CheckLength(m_pDirectory, kMaxText);
}

// Nothing is read from the controls here, since m_tools already holds the edits.
bool CPageTools::SaveSettings() {
    if (!m_bVisited) return true;
    if (!CheckControls()) return false;
    m_tools.Save();
    SetModified(false);
    return true;
}

CCustomizeSheet::CCustomizeSheet(const std::string& caption, QWidget* parent, int firstPage)
    : plat::PropertySheet(caption, parent, firstPage) {
    // The page is a member, built after the base class, so it can be added only here in the body.
    AddPage(&m_pageTools);
}

CCustomizeSheet::~CCustomizeSheet() {
    // Members are destroyed before the base class, so the page is taken out while both still
    // exist.
    RemovePage(&m_pageTools);
}
