/*
 * Shows a text in a read-only, non-modal window that appears as soon as it is constructed and
 * frees itself when closed.
 */
#include "lists/IntegrityNoticeDlg.h"

#include <QDialogButtonBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

CIntegrityNoticeDlg::CIntegrityNoticeDlg(const std::string& caption, const std::string& text,
                                         QWidget* parent)
    : QDialog(parent) {
    // Closing deletes the object, so it has to be created with new, and a pointer to it is dead
    // after OK.
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(false);
    setWindowTitle(QString::fromStdString(caption));
    m_text = new QPlainTextEdit(QString::fromStdString(text), this);
    m_text->setReadOnly(true);
    m_text->setMinimumSize(380, 110);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::close);
    auto* layout = new QVBoxLayout(this);
    // The stretch factor gives the text the extra room when the window grows.
    layout->addWidget(m_text, 1);
    layout->addWidget(buttons);
    show();
}

std::string CIntegrityNoticeDlg::GetText() const {
    return m_text->toPlainText().toStdString();
}
