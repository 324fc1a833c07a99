/*
 * Builds a modal question and turns the user's answer into a result code. Each button closes the
 * dialog with its own code, which DoModal passes on to the caller. The dialog handles one question
 * only: repeating it for further items, and acting on Yes to All, is up to the caller.
 */
#include "lists/DeleteDlg.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "platform/core/MessageBox.h"
#include "platform/core/Strings.h"
#include "platform/ui/Dialogs.h"

CDeleteDlg::CDeleteDlg(const std::string& name, int count, QWidget* parent,
                       const std::string& detail)
    : QDialog(parent), m_nCount(count) {
    setWindowTitle(QStringLiteral("Delete"));
    // Keeps the bare question; the detail is added only to the label's text.
    m_strPrompt = plat::Format("Delete %s?", name.c_str());
    std::string text = m_strPrompt;
    if (!detail.empty()) text += "\n\n" + detail;

    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    auto* icon = new QLabel(this);
    // The icon takes the size the current style uses for message boxes.
    const int size = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxQuestion, nullptr, this).pixmap(size));
    icon->setAlignment(Qt::AlignTop);
    top->addWidget(icon);
    m_pPrompt = new QLabel(QString::fromStdString(text), this);
    // Without this Qt would guess the format, and a name containing something like <b> could be
    // shown as markup.
    m_pPrompt->setTextFormat(Qt::PlainText);
    m_pPrompt->setWordWrap(true);
    m_pPrompt->setMinimumWidth(260);
    top->addWidget(m_pPrompt, 1);
    layout->addLayout(top);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    m_pYes = new QPushButton(QStringLiteral("&Yes"), this);
    m_pYesToAll = new QPushButton(QStringLiteral("Yes to &All"), this);
    m_pNo = new QPushButton(QStringLiteral("&No"), this);
    m_pCancel = new QPushButton(QStringLiteral("&Cancel"), this);
    for (QPushButton* b : {m_pYes, m_pYesToAll, m_pNo, m_pCancel}) buttons->addWidget(b);
    layout->addLayout(buttons);
    // Enter answers Yes unless another button has the focus.
    m_pYes->setDefault(true);
    // Yes to All makes sense only when there is more than one to delete.
    m_pYesToAll->setEnabled(count >= 2);

    connect(m_pYes, &QPushButton::clicked, this, [this] { done(plat::IDOK); });
    connect(m_pYesToAll, &QPushButton::clicked, this, [this] { done(ID_YES_TO_ALL); });
    connect(m_pNo, &QPushButton::clicked, this, [this] { done(ID_NO); });
    connect(m_pCancel, &QPushButton::clicked, this, [this] { done(plat::IDCANCEL); });
}

// Reads the label, so the result includes the detail text, unlike m_strPrompt.
std::string CDeleteDlg::GetPrompt() const {
    return m_pPrompt->text().toStdString();
}

int CDeleteDlg::DoModal() {
    // Returns only once the dialog is closed. A button's code comes back as given to done, while
    // closing by other means gives Rejected, which is translated below.
    int result = plat::ExecModal(*this);
    // Closing the window or Escape is Cancel.
    if (result == QDialog::Rejected) return plat::IDCANCEL;
    return result;
}
