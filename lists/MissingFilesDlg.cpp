/*
 * Builds the dialog's widgets and ends it with one of three results, which are all it decides: it
 * searches for nothing itself and changes no path.
 */
#include "lists/MissingFilesDlg.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

CMissingFilesDlg::CMissingFilesDlg(const std::vector<std::string>& missing, QWidget* parent)
    : QDialog(parent) {
    setWindowTitle(QStringLiteral("Missing Files"));
    m_list = new QListWidget(this);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    for (const std::string& path : missing) m_list->addItem(QString::fromStdString(path));
    m_list->setMinimumWidth(420);
    auto* advice = new QLabel(
        QStringLiteral("You may locate these files yourself by selecting Properties from the Main "
                       "menu, or you may have KIV automatically locate them.  To have KIV locate "
                       "them, click on the Locate button."),
        this);
    advice->setWordWrap(true);
    auto* locate = new QPushButton(QStringLiteral("&Locate"), this);
    auto* autoLocate = new QPushButton(QStringLiteral("&Auto Locate"), this);
    auto* cancel = new QPushButton(QStringLiteral("&Cancel"), this);
    locate->setDefault(true);
    connect(locate, &QPushButton::clicked, this, &QDialog::accept);
    // 1154 is neither Accepted (1) nor Rejected (0), so QDialog emits finished but not accepted or
    // rejected; a caller has to compare the result itself.
    connect(autoLocate, &QPushButton::clicked, this, [this] { done(kAutoLocate); });
    // Escape and the window's close button end the dialog with this same result.
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    // The inner layouts have no owner until addLayout hands them to the dialog's layout; the
    // widgets already belong to the dialog.
    auto* buttons = new QVBoxLayout;
    for (QPushButton* b : {locate, autoLocate, cancel}) buttons->addWidget(b);
    buttons->addStretch();
    auto* left = new QVBoxLayout;
    left->addWidget(new QLabel(QStringLiteral("KIV was unable to locate these files:"), this));
    left->addWidget(m_list, 1);
    left->addWidget(advice);
    auto* layout = new QHBoxLayout(this);
    layout->addLayout(left, 1);
    layout->addLayout(buttons);
}
