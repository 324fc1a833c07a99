/*
 * Builds a dialog of four spin boxes for a time code and checks them on OK. The constructor keeps
 * the caller's numbers in the public members and shows them in the boxes. Edits and Reset touch
 * only the boxes; accept() copies them to the members once all four pass, so after Cancel the
 * members still hold what they held before.
 */
#include "app/SetTimeCodeDlg.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>

#include "platform/ui/PropertySheet.h"

// The last frame is forced into 0 to 29, so 40 becomes 29 and -1 becomes 0. The four time values
// are stored unclamped.
CSetTimeCodeDlg::CSetTimeCodeDlg(int hours, int minutes, int seconds, int frames, int lastFrame,
                                 QWidget* parent)
    : QDialog(parent),
      m_nHours(hours),
      m_nMinutes(minutes),
      m_nSeconds(seconds),
      m_nFrames(frames),
      m_nLastFrame(std::clamp(lastFrame, 0, 29)),
      m_pHours(new QSpinBox(this)),
      m_pMinutes(new QSpinBox(this)),
      m_pSeconds(new QSpinBox(this)),
      m_pFrames(new QSpinBox(this)),
      m_pReset(new QPushButton(QStringLiteral("&Reset"), this)) {
    setWindowTitle(QStringLiteral("Set Time Code"));
    auto* layout = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    const std::pair<const char*, QSpinBox*> fields[] = {{"&Hours", m_pHours},
                                                        {"&Minutes", m_pMinutes},
                                                        {"&Seconds", m_pSeconds},
                                                        {"&Frames", m_pFrames}};
    int column = 0;
    for (auto [text, spin] : fields) {
        auto* label = new QLabel(QString::fromLatin1(text), this);
        // The buddy link makes the label's underlined letter move the focus to its spin box.
        label->setBuddy(spin);
        label->setAlignment(Qt::AlignHCenter);
        grid->addWidget(label, 0, column);
        grid->addWidget(spin, 1, column);
        spin->setMinimumWidth(56);
        ++column;
    }
    // After the loop the column is 4, which puts Reset to the right of Frames, level with the
    // boxes.
    grid->addWidget(m_pReset, 1, column);
    layout->addLayout(grid);
    auto* buttons =
        new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &CSetTimeCodeDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CSetTimeCodeDlg::reject);
    layout->addWidget(buttons);

    // The ranges come before the values because setValue clamps to the range in force: 27 frames
    // with a last frame of 24 shows as 24, while m_nFrames stays 27 until OK.
    m_pHours->setRange(0, 23);
    m_pMinutes->setRange(0, 59);
    m_pSeconds->setRange(0, 59);
    m_pFrames->setRange(0, m_nLastFrame);
    m_pHours->setValue(hours);
    m_pMinutes->setValue(minutes);
    m_pSeconds->setValue(seconds);
    m_pFrames->setValue(frames);
    connect(m_pReset, &QPushButton::clicked, this, [this] {
        for (QSpinBox* spin : {m_pHours, m_pMinutes, m_pSeconds, m_pFrames}) spin->setValue(0);
    });
    m_pHours->setFocus();
}

void CSetTimeCodeDlg::accept() {
    // The first field that fails ends the checks. Returning without QDialog::accept keeps the
    // dialog open and all four members unchanged.
    long h = 0, m = 0, sec = 0, f = 0;
    if (!plat::CheckSpinRange(m_pHours, 0, 23, h) || !plat::CheckSpinRange(m_pMinutes, 0, 59, m) ||
        !plat::CheckSpinRange(m_pSeconds, 0, 59, sec) ||
        !plat::CheckSpinRange(m_pFrames, 0, m_nLastFrame, f))
        return;
    m_nHours = int(h);
    m_nMinutes = int(m);
    m_nSeconds = int(sec);
    m_nFrames = int(f);
    QDialog::accept();
}
