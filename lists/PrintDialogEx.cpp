#include "lists/PrintDialogEx.h"

#include <QDialogButtonBox>
#include <QPushButton>
#include <QVBoxLayout>

#include "lists/PrintAttributes.h"
#include "lists/PrintOptionsDlg.h"
#include "platform/ui/Dialogs.h"

CPrintDialogEx::CPrintDialogEx(QPrinter* printer, QWidget* parent, std::string section)
    : QPrintDialog(printer, parent), m_strSection(std::move(section)) {
    // Before the options: giving a range also offers it.
    setMinMax(1, 65535);
    setOption(QAbstractPrintDialog::PrintSelection, false);
    setOption(QAbstractPrintDialog::PrintPageRange, false);
    setOption(QAbstractPrintDialog::PrintCurrentPage, false);
    setOption(QAbstractPrintDialog::PrintCollateCopies, true);
    m_pOptions = new QPushButton(QStringLiteral("&Options..."));
    m_pOptions->setAutoDefault(false);
    connect(m_pOptions, &QPushButton::clicked, this, &CPrintDialogEx::OnOptions);
    // Qt's button that unfolds the rest of the dialog is called Options too;
    // it gets another name, so that the operator does not take one for the
    // other (it names itself again each time it is pressed).
    for (QPushButton* button : findChildren<QPushButton*>()) {
        if (button == m_pOptions || !button->text().startsWith(QStringLiteral("&Options")))
            continue;
        auto rename = [button] {
            button->setText(button->text().endsWith(QStringLiteral("<<"))
                                ? QStringLiteral("&Details <<")
                                : QStringLiteral("&Details >>"));
        };
        rename();
        connect(button, &QPushButton::clicked, button, rename);
    }
    // Beside the dialog's own buttons; on a tab of its own where it has none.
    if (auto* buttons = findChild<QDialogButtonBox*>()) {
        buttons->addButton(m_pOptions, QDialogButtonBox::ActionRole);
    } else {
        auto* tab = new QWidget;
        tab->setWindowTitle(QStringLiteral("Options"));
        auto* layout = new QVBoxLayout(tab);
        layout->addWidget(m_pOptions);
        layout->addStretch();
        setOptionTabs({tab});
    }
}

void CPrintDialogEx::OnOptions() {
    if (m_strSection == CPrintAttributes::kEffectsSection) {
        CPrintOptionsEffectsDlg dialog(this);
        plat::ExecModal(dialog);
    } else {
        CPrintOptionsCuesDlg dialog(this);
        plat::ExecModal(dialog);
    }
}
