/*
 * Shows one line of text for editing and hands it back through m_strArguments. Only accept copies
 * the edit's text there, so after Cancel the member still holds what it held before.
 */
#include "app/ArgumentsDlg.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

CArgumentsDlg::CArgumentsDlg(QWidget* parent, const std::string& arguments)
    : QDialog(parent), m_strArguments(arguments), m_pEdit(new QLineEdit(this)) {
    setWindowTitle(QStringLiteral("Arguments"));
    auto* layout = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    auto* label = new QLabel(QStringLiteral("&Arguments:"), this);
    label->setBuddy(m_pEdit);
    row->addWidget(label);
    // Set before the text, so a longer initial string is cut to 255 characters in the edit. The
    // limit counts QString characters; the UTF-8 result can have more bytes.
    m_pEdit->setMaxLength(kMaxLength);
    m_pEdit->setMinimumWidth(320);
    m_pEdit->setText(QString::fromStdString(arguments));
    row->addWidget(m_pEdit, 1);
    layout->addLayout(row);
    auto* buttons =
        new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &CArgumentsDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CArgumentsDlg::reject);
    layout->addWidget(buttons);
    m_pEdit->selectAll();
    m_pEdit->setFocus();
}

void CArgumentsDlg::accept() {
    // Stored before the base class closes the dialog, so the caller finds it ready.
    m_strArguments = m_pEdit->text().toStdString();
    QDialog::accept();
}
