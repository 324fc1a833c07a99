/*
 * Runs a dialog in which pages_, the tabs and the list rows share one index, with active_ naming
 * the current page. A tab click goes through SetActivePage, which asks the old page to leave and
 * has ActivatePage enter the new one. Create and DoModal both start with Prepare; OK, Cancel and
 * an allowed system close end in EndSheet, which clears created_ so that the sheet can run again.
 * The range checks at the end are for pages to call before they let themselves be left.
 */
#include "platform/ui/PropertySheet.h"

#include <QAbstractSpinBox>
#include <QCloseEvent>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QTabBar>
#include <QVBoxLayout>
#include <cfloat>
#include <cstdio>

namespace plat {

// ---------------------------------------------------------------- PropertyPage

PropertyPage::PropertyPage(const std::string& caption, QWidget* parent)
    : QWidget(parent), caption_(caption) {}

// The base destructors, which clear the QPointer, have not run yet, so DetachPage can still find
// this page in pages_ and take out its tab.
PropertyPage::~PropertyPage() {
    if (sheet_) sheet_->DetachPage(this);
}

void PropertyPage::SetCaption(const std::string& caption) {
    caption_ = caption;
    if (sheet_) sheet_->RenameTab(this);
}

void PropertyPage::SetModified(bool modified) {
    modified_ = modified;
    if (sheet_) sheet_->UpdateApplyButton();
}

// --------------------------------------------------------------- PropertySheet

PropertySheet::PropertySheet(const std::string& caption, QWidget* parent, int startPage)
    : QDialog(parent), startPage_(startPage) {
    setWindowTitle(QString::fromStdString(caption));

    tabBar_ = new QTabBar(this);
    tabBar_->setExpanding(false);
    tabBar_->setDrawBase(false);
    sideList_ = new QListWidget(this);
    sideList_->setSelectionMode(QAbstractItemView::SingleSelection);
    sideList_->hide();
    stack_ = new QStackedWidget(this);
    stack_->setFrameShape(QFrame::StyledPanel);

    buttons_ = new QDialogButtonBox(this);
    okButton_ = buttons_->addButton(QDialogButtonBox::Ok);
    cancelButton_ = buttons_->addButton(QDialogButtonBox::Cancel);
    applyButton_ = buttons_->addButton(QDialogButtonBox::Apply);
    okButton_->setDefault(true);
    applyButton_->setEnabled(false);
    connect(okButton_, &QPushButton::clicked, this, [this] { PressButton(IDOK); });
    connect(cancelButton_, &QPushButton::clicked, this, [this] { PressButton(IDCANCEL); });
    connect(applyButton_, &QPushButton::clicked, this, [this] { PressButton(ID_APPLY_NOW); });

    connect(tabBar_, &QTabBar::currentChanged, this, [this](int index) { OnTabChosen(index); });
    connect(sideList_, &QListWidget::currentRowChanged, this,
            [this](int index) { OnTabChosen(index); });

    auto* body = new QHBoxLayout;
    body->setSpacing(0);
    body->addWidget(sideList_);
    body->addWidget(stack_, 1);
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(0);
    layout->addWidget(tabBar_);
    layout->addLayout(body, 1);
    layout->addSpacing(8);
    layout->addWidget(buttons_);
}

PropertySheet::~PropertySheet() {
    // Pages still here belong to someone else: hand them back undeleted.
    for (PropertyPage* page : LivePages()) {
        // Clearing sheet_ stops the page's destructor from calling into a dead sheet; clearing the
        // parent stops Qt from deleting the page along with the stack.
        page->sheet_ = nullptr;
        stack_->removeWidget(page);
        page->setParent(nullptr);
    }
}

std::vector<PropertyPage*> PropertySheet::LivePages() const {
    std::vector<PropertyPage*> pages;
    for (const auto& page : pages_)
        if (page) pages.push_back(page.data());
    return pages;
}

void PropertySheet::AddPage(PropertyPage* page) {
    if (!page || page->sheet_ == this) return;
    if (page->sheet_) page->sheet_->RemovePage(page);
    page->sheet_ = this;
    pages_.emplace_back(page);
    stack_->addWidget(page);
    QString caption = QString::fromStdString(page->GetCaption());
    {
        // QTabBar makes its first tab current and signals it. Unblocked, that would reach
        // SetActivePage(0) before creation and overwrite a startPage_ of, say, 2.
        QSignalBlocker blockTabs(tabBar_);
        QSignalBlocker blockList(sideList_);
        tabBar_->addTab(caption);
        sideList_->addItem(caption);
    }
    if (created_ && active_ < 0) ActivatePage(GetPageCount() - 1);
    ShowIndex(active_);
    UpdateApplyButton();
}

void PropertySheet::RemovePage(PropertyPage* page) {
    RemovePage(GetPageIndex(page));
}

void PropertySheet::RemovePage(int index) {
    PropertyPage* page = GetPage(index);
    if (!page) return;
    // Must be read before DetachPage, which resets active_ to -1. With page 2 active, removing it
    // enters page 1; removing an active page 0 enters the page that moved into its place. The
    // removed page gets no OnKillActive.
    bool wasActive = index == active_;
    DetachPage(page);
    page->sheet_ = nullptr;
    page->setParent(nullptr);
    if (wasActive && created_ && GetPageCount() > 0) ActivatePage(index > 0 ? index - 1 : 0);
}

void PropertySheet::DetachPage(PropertyPage* page) {
    int index = GetPageIndex(page);
    if (index < 0) return;
    pages_.erase(pages_.begin() + index);
    stack_->removeWidget(page);
    {
        // Removing the current tab makes QTabBar pick another and signal it, which would enter a
        // page from inside the removal.
        QSignalBlocker blockTabs(tabBar_);
        QSignalBlocker blockList(sideList_);
        tabBar_->removeTab(index);
        delete sideList_->takeItem(index);
    }
    // Keeps active_ on the same page: with 3 active, removing 1 makes it 2. Removing the active
    // page itself leaves -1, and choosing a successor is left to RemovePage.
    if (index == active_)
        active_ = -1;
    else if (index < active_)
        --active_;
    ShowIndex(active_);
    UpdateApplyButton();
}

void PropertySheet::RenameTab(PropertyPage* page) {
    int index = GetPageIndex(page);
    if (index < 0) return;
    QString caption = QString::fromStdString(page->GetCaption());
    tabBar_->setTabText(index, caption);
    sideList_->item(index)->setText(caption);
}

PropertyPage* PropertySheet::GetPage(int index) const {
    if (index < 0 || index >= GetPageCount()) return nullptr;
    return pages_[index].data();
}

int PropertySheet::GetPageIndex(const PropertyPage* page) const {
    // Without the null test, a null argument would match an entry whose QPointer has cleared.
    for (size_t i = 0; i < pages_.size(); ++i)
        if (page && pages_[i].data() == page) return static_cast<int>(i);
    return -1;
}

bool PropertySheet::SetActivePage(PropertyPage* page) {
    return SetActivePage(GetPageIndex(page));
}

// The old page may refuse before anything changes, and only then is the new one entered. If the
// new one refuses, the previous page is entered again and gets another OnSetActive, but no second
// OnInitDialog.
bool PropertySheet::SetActivePage(int index) {
    if (index < 0 || index >= GetPageCount()) return false;
    if (!created_) {
        startPage_ = index;
        return true;
    }
    if (index == active_) return true;
    int previous = active_;
    PropertyPage* old = GetPage(previous);
    if (old && !old->OnKillActive()) {
        ShowIndex(previous);
        return false;
    }
    if (ActivatePage(index)) return true;
    if (previous >= 0) ActivatePage(previous);
    return false;
}

// Sets active_ and initialised_ before the callbacks, so a page that asks the sheet sees itself as
// active, and a nested activation does not run OnInitDialog twice. A refusal from OnSetActive does
// not undo active_; SetActivePage goes back to the previous page, while Prepare lets the refusing
// one stay.
bool PropertySheet::ActivatePage(int index) {
    PropertyPage* page = GetPage(index);
    if (!page) return false;
    active_ = index;
    ShowIndex(index);
    if (!page->initialised_) {
        page->initialised_ = true;
        page->OnInitDialog();
    }
    return page->OnSetActive();
}

void PropertySheet::ShowIndex(int index) {
    QSignalBlocker blockTabs(tabBar_);
    QSignalBlocker blockList(sideList_);
    if (PropertyPage* page = GetPage(index)) stack_->setCurrentWidget(page);
    tabBar_->setCurrentIndex(index);
    sideList_->setCurrentRow(index);
}

// The view that was clicked has already moved, so after a refused choice, or an index of -1, it
// has to be moved back.
void PropertySheet::OnTabChosen(int index) {
    if (!SetActivePage(index)) ShowIndex(active_);
}

void PropertySheet::SetTitle(const std::string& caption) {
    setWindowTitle(QString::fromStdString(caption));
}

void PropertySheet::EnableStackedTabs(bool stacked) {
    stacked_ = stacked;
    tabBar_->setVisible(!stacked);
    sideList_->setVisible(stacked);
}

void PropertySheet::UpdateApplyButton() {
    bool modified = false;
    for (PropertyPage* page : LivePages()) modified = modified || page->modified_;
    applyButton_->setEnabled(modified);
}

bool PropertySheet::IsApplyEnabled() const {
    return applyButton_->isEnabled();
}

void PropertySheet::Prepare() {
    if (created_) return;
    // Set before the start page is entered, since SetActivePage called from a page callback would
    // otherwise only store a start page. A start page of 5 in a sheet of 3 falls back to 0.
    created_ = true;
    result_ = 0;
    active_ = -1;
    if (GetPageCount() > 0)
        ActivatePage(startPage_ >= 0 && startPage_ < GetPageCount() ? startPage_ : 0);
    if (stacked_) {
        sideList_->setFixedWidth(sideList_->sizeHintForColumn(0) + 2 * sideList_->frameWidth() +
                                 16);
    }
    OnInitDialog();
    UpdateApplyButton();
}

void PropertySheet::Create() {
    Prepare();
    show();
}

int PropertySheet::DoModal() {
    Prepare();
    exec();
    // Hidden some other way (its parent went): that is a Cancel.
    if (created_) OnCancelButton();
    return result_ == IDOK ? IDOK : IDCANCEL;
}

bool PropertySheet::PressButton(int id) {
    if (!created_) return false;
    switch (id) {
        case IDOK:
            return OnOkButton();
        case IDCANCEL:
            return OnCancelButton();
        case ID_APPLY_NOW:
            OnApplyNow();
            return false;
        default:
            return false;
    }
}

bool PropertySheet::OnApplyNow() {
    // The active page was left to apply; it is entered again to show what
    // was applied.
    if (!ApplyAll()) return false;
    if (PropertyPage* page = GetActivePage()) page->OnSetActive();
    return true;
}

// Nothing is applied until the active page agrees to be left. Pages never shown are skipped, as
// OnInitDialog has not filled them. If the second of three shown pages refuses, the first has
// already applied and the modified marks stay, so the next try calls its OnApply again.
bool PropertySheet::ApplyAll() {
    PropertyPage* active = GetActivePage();
    if (active && !active->OnKillActive()) return false;
    for (PropertyPage* page : LivePages()) {
        if (page->initialised_ && !page->OnApply()) return false;
    }
    for (PropertyPage* page : LivePages()) page->modified_ = false;
    UpdateApplyButton();
    return true;
}

bool PropertySheet::OnOkButton() {
    if (!ApplyAll()) return false;
    for (PropertyPage* page : LivePages())
        if (page->initialised_) page->OnOK();
    EndSheet(IDOK);
    return true;
}

bool PropertySheet::OnCancelButton() {
    // OnKillActive is not asked here, so a value out of range cannot block Cancel.
    for (PropertyPage* page : LivePages()) {
        if (!page->initialised_) continue;
        page->OnReset();
        page->OnCancel();
    }
    EndSheet(IDCANCEL);
    return true;
}

bool PropertySheet::SystemClose() {
    if (!created_ || !OnSystemClose()) return false;
    return OnCancelButton();
}

// Sets result_ before OnDestroy, which can therefore read it, and keeps active_ until the next
// Prepare. closing_ covers done(), so a close or reject arriving meanwhile is not taken for a new
// Cancel.
void PropertySheet::EndSheet(int result) {
    result_ = result;
    OnDestroy();
    // The page windows go with the sheet's: a later run starts them afresh.
    for (PropertyPage* page : LivePages()) {
        page->initialised_ = false;
        page->modified_ = false;
    }
    created_ = false;
    initialised_ = false;
    closing_ = true;
    done(result);
    closing_ = false;
}

// QDialog::reject is not called: the sheet closes through done() in EndSheet, so when
// OnSystemClose refuses, Escape does nothing.
void PropertySheet::reject() {
    // Escape, and QDialog's own handling of a close request.
    if (!closing_) SystemClose();
}

void PropertySheet::closeEvent(QCloseEvent* event) {
    if (closing_ || !created_ || SystemClose())
        event->accept();
    else
        event->ignore();
}

void PropertySheet::moveEvent(QMoveEvent* event) {
    QDialog::moveEvent(event);
    if (!initialised_) return;
    for (PropertyPage* page : LivePages())
        if (page->initialised_) page->OnSheetMoved();
}

void PropertySheet::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (created_) initialised_ = true;
}

// ---------------------------------------------------------------- Range checks

namespace {

// A null control gets the message only; selecting the text lets the next key typed replace the
// wrong value.
void RangeFailed(QWidget* control, const char* text) {
    MessageBox(text, "KIV", MB_OK | MB_ICONEXCLAMATION);
    if (!control) return;
    control->setFocus(Qt::OtherFocusReason);
    if (auto* edit = qobject_cast<QLineEdit*>(control))
        edit->selectAll();
    else if (auto* spin = qobject_cast<QAbstractSpinBox*>(control))
        spin->selectAll();
}

}  // namespace

bool CheckRange(QWidget* control, long value, long min, long max) {
    if (value >= min && value <= max) return true;
    char text[128];
    std::snprintf(text, sizeof text, "Please enter an integer between %ld and %ld.", min, max);
    RangeFailed(control, text);
    return false;
}

bool CheckRange(QWidget* control, double value, double min, double max) {
    if (value >= min && value <= max) return true;  // false for NaN too
    char low[64];
    char high[64];
    // Fifteen significant digits show 0.1 as 0.1, where seventeen would give 0.10000000000000001.
    std::snprintf(low, sizeof low, "%.*g", DBL_DIG, min);
    std::snprintf(high, sizeof high, "%.*g", DBL_DIG, max);
    char text[192];
    std::snprintf(text, sizeof text, "Please enter a number between %s and %s.", low, high);
    RangeFailed(control, text);
    return false;
}

// text() includes a prefix or suffix, so this suits spin boxes that have neither. Empty text and
// numbers too large for a long fail in toLong and get the same message as a range error.
bool CheckSpinRange(QAbstractSpinBox* spin, long min, long max, long& value) {
    const QString text = spin->text().trimmed();
    bool ok = false;
    const long typed = text.toLong(&ok);
    if (!ok) {
        char message[128];
        std::snprintf(message, sizeof message, "Please enter an integer between %ld and %ld.",
                      min, max);
        RangeFailed(spin, message);
        return false;
    }
    if (!CheckRange(spin, typed, min, max)) return false;
    value = typed;
    return true;
}

}  // namespace plat
