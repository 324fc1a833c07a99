/*
 * Builds the About box and the version line it shows. The constructor first formats the line from
 * the two version constants, then makes a label from that string, so m_strVersion must stay
 * declared before m_pVersion. The widgets and nested layouts end up owned by the dialog.
 */
#include "app/AboutDlg.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QVBoxLayout>
#include <algorithm>
#include <vector>

#include "platform/core/Strings.h"

// Splits the version text at its commas and puts the first three fields into the line: "5,20,2"
// with letter "d" gives "5.20d Build 2" after the title. A fourth field would be ignored.
std::string CAboutDlg::VersionLine(const std::string& title, const std::string& productVersion,
                                   const std::string& releaseLetter) {
    std::vector<std::string> fields;
    size_t start = 0;
    for (;;) {
        size_t comma = productVersion.find(',', start);
        // Without a further comma, comma is npos and the count is huge; substr cuts it to the rest
        // of the text.
        fields.push_back(productVersion.substr(start, comma - start));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    // Padding to three fields keeps the indexes below valid for short text such as "5".
    fields.resize(std::max<size_t>(fields.size(), 3));
    return plat::Format("%s %s.%s%s Build %s", title.c_str(), fields[0].c_str(), fields[1].c_str(),
                        releaseLetter.c_str(), fields[2].c_str());
}

CAboutDlg::CAboutDlg(QWidget* parent)
    : QDialog(parent),
      m_strVersion(VersionLine("KIV", kProductVersion, kReleaseLetter)),
      m_pVersion(new QLabel(QString::fromStdString(m_strVersion), this)) {
    setWindowTitle(QStringLiteral("About KIV"));
    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    auto* icon = new QLabel(this);
    icon->setPixmap(QIcon(QStringLiteral(":/icons/kiv.svg")).pixmap(48, 48));
    icon->setAlignment(Qt::AlignTop);
    top->addWidget(icon);
    auto* text = new QVBoxLayout;
    auto* title = new QLabel(QStringLiteral("KIV: theatrical sound playback and show control"), this);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    text->addWidget(title);
    auto* purpose = new QLabel(
        QStringLiteral("KIV is designed to aid sound designers and technicians in theatrical "
                       "sound playback and show control situations."),
        this);
    purpose->setWordWrap(true);
    purpose->setMinimumWidth(320);
    text->addWidget(purpose);
    text->addWidget(m_pVersion);
    top->addLayout(text, 1);
    layout->addLayout(top);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, Qt::Horizontal, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    layout->addWidget(buttons);
}
