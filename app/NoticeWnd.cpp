/*
 * Keeps timestamped notices in a small tool window that comes up without taking the keyboard. Post
 * converts the text and passes it to Show, which writes it to the status bar, adds a row, drops
 * the oldest rows beyond the limit and brings the window up if it is hidden. Texts reads the
 * messages back.
 */
#include "app/NoticeWnd.h"

#include <QTime>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/MainFrame.h"

CNoticeWnd::CNoticeWnd(CMainFrame* main)
    : QWidget(main, Qt::Tool | Qt::WindowDoesNotAcceptFocus | Qt::WindowStaysOnTopHint),
      main_(main) {
    setObjectName("ShowNotices");
    setWindowTitle("KIV Notices");
    // Shown without becoming the active window: the keyboard stays where it was.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    list_ = new QListWidget(this);
    list_->setFocusPolicy(Qt::NoFocus);
    list_->setSelectionMode(QAbstractItemView::NoSelection);
    list_->setWordWrap(true);
    auto* close = new QPushButton("Close", this);
    close->setFocusPolicy(Qt::NoFocus);
    connect(close, &QPushButton::clicked, this, &QWidget::hide);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(list_);
    layout->addLayout(buttons);
    resize(460, 160);
}

void CNoticeWnd::Post(const std::string& text) {
    Show(QString::fromStdString(text));
}

QStringList CNoticeWnd::Texts() const {
    QStringList texts;
    for (int i = 0; i < list_->count(); ++i) texts << list_->item(i)->data(Qt::UserRole).toString();
    return texts;
}

void CNoticeWnd::Show(const QString& text) {
    if (main_ != nullptr && main_->m_wndStatusBar != nullptr)
        main_->m_wndStatusBar->SetPaneText(0, text.toStdString());
    auto* item = new QListWidgetItem(QTime::currentTime().toString("HH:mm:ss") + "  " + text);
    // The row displays the time before the message, so the bare text is kept separately for Texts.
    item->setData(Qt::UserRole, text);
    // takeItem hands over ownership, hence the delete: the 51st notice removes row 0, the oldest.
    list_->addItem(item);
    while (list_->count() > kMaxNotices) delete list_->takeItem(0);
    list_->scrollToBottom();
    // Placed only when hidden, so a window the user has moved stays put while more notices arrive.
    if (!isVisible()) {
        // The top right corner of the main window, clear of the lists' rows.
        QRect area = main_ != nullptr ? main_->geometry() : QRect();
        if (area.isValid()) move(area.right() - width() - 24, area.top() + 80);
        show();
    }
}
