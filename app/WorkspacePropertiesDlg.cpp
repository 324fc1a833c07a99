/*
 * Builds a read-only window once, in the constructor, from a path and ready-made lines of text.
 * The public copies of both arguments do not drive the display: changing them later leaves the
 * label and the list as they are.
 */
#include "app/WorkspacePropertiesDlg.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QVBoxLayout>

CWorkspacePropertiesDlg::CWorkspacePropertiesDlg(const std::string& path,
                                                 const std::vector<std::string>& documents,
                                                 QWidget* parent)
    : QDialog(parent),
      m_strPath(path),
      m_documents(documents),
      m_pPath(new QLabel(QString::fromStdString(path), this)),
      m_pDocuments(new QListWidget(this)) {
    setWindowTitle(QStringLiteral("Workspace Properties"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Workspace Path:"), this));
    // By default QLabel guesses the format, and a path that looks like HTML would be shown as rich
    // text instead of literally.
    m_pPath->setTextFormat(Qt::PlainText);
    m_pPath->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_pPath->setFrameShape(QFrame::StyledPanel);
    layout->addWidget(m_pPath);
    layout->addWidget(new QLabel(QStringLiteral("Documents:"), this));
    m_pDocuments->setSelectionMode(QAbstractItemView::NoSelection);
    // Keeps keyboard focus off a list that has nothing to select.
    m_pDocuments->setFocusPolicy(Qt::NoFocus);
    for (const std::string& line : documents) m_pDocuments->addItem(QString::fromStdString(line));
    layout->addWidget(m_pDocuments);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, Qt::Horizontal, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    layout->addWidget(buttons);
    resize(460, 300);
}
