/*
 * Lets the operator enter one loop segment and accepts it only if its times make sense. Values
 * travel from the public members to the fields in ShowValues and back in TakeValues, so a caller
 * sets the members, calls Run and reads them after Accepted. Both the OK button and accept() end
 * in TryAccept, which makes the checks. Run can hand the dialog to a test's runner instead of
 * showing it.
 */
#include "engine/sheets/SegmentDlg.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "platform/core/MessageBox.h"
#include "platform/core/Strings.h"

namespace {

// Holds the one runner shared by all dialogs; it starts empty, which means a real modal run.
CSegmentLoopDlg::Runner& TestRunner() {
    static CSegmentLoopDlg::Runner runner;
    return runner;
}

// Expects hours, minutes, seconds, milliseconds in that order: {0, 1, 2, 500} gives 62500.
long long Milliseconds(const int (&t)[4]) {
    return t[0] * 3600000LL + t[1] * 60000LL + t[2] * 1000LL + t[3];
}

}  // namespace

std::string SegmentTimeText(int hours, int minutes, int seconds, int ms) {
    return plat::Format("%d:%d:%d.%03d", hours, minutes, seconds, ms);
}

// Each remainder strips the larger units first: 3723045 gives 1, 2, 3 and 45, shown as 1:2:3.045.
// A negative time is shown as zero, and hours are not wrapped at 24.
std::string SegmentTimeText(long long ms) {
    if (ms < 0) ms = 0;
    return SegmentTimeText(int(ms / 3600000), int(ms % 3600000 / 60000), int(ms % 60000 / 1000),
                           int(ms % 1000));
}

CSegmentLoopDlg::CSegmentLoopDlg(int fileMs, QWidget* parent) : QDialog(parent), m_nFileMs(fileMs) {
    setWindowTitle(QStringLiteral("Wave Segmented Loop"));
    auto* layout = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    const char* heads[4] = {"Hours", "Minutes", "Seconds", "Milliseconds"};
    const int maxima[4] = {24, 59, 59, 999};
    for (int i = 0; i < 4; ++i)
        grid->addWidget(new QLabel(QString::fromLatin1(heads[i])), 0, i + 1);
    grid->addWidget(new QLabel(QStringLiteral("Start")), 1, 0);
    grid->addWidget(new QLabel(QStringLiteral("End")), 2, 0);
    for (int i = 0; i < 4; ++i) {
        m_pStart[i] = new QSpinBox(this);
        m_pEnd[i] = new QSpinBox(this);
        m_pStart[i]->setRange(0, maxima[i]);
        m_pEnd[i]->setRange(0, maxima[i]);
        grid->addWidget(m_pStart[i], 1, i + 1);
        grid->addWidget(m_pEnd[i], 2, i + 1);
    }
    m_pResetStart = new QPushButton(QStringLiteral("Reset"), this);
    m_pResetEnd = new QPushButton(QStringLiteral("Reset"), this);
    grid->addWidget(m_pResetStart, 1, 5);
    grid->addWidget(m_pResetEnd, 2, 5);
    m_pRepeat = new QSpinBox(this);
    m_pRepeat->setRange(0, 99);
    grid->addWidget(m_pRepeat, 3, 1);
    grid->addWidget(new QLabel(QStringLiteral("Loop(s)")), 3, 2);
    layout->addLayout(grid);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, [this] { TryAccept(); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Reset clears the fields only; the members follow when TryAccept takes the values.
    connect(m_pResetStart, &QPushButton::clicked, this, [this] {
        for (QSpinBox* field : m_pStart) field->setValue(0);
    });
    connect(m_pResetEnd, &QPushButton::clicked, this, [this] {
        for (QSpinBox* field : m_pEnd) field->setValue(0);
    });
    ShowValues();
}

// A spin box clamps to its range, so a member outside it is shown, and later taken back, as the
// nearest limit.
void CSegmentLoopDlg::ShowValues() {
    for (int i = 0; i < 4; ++i) {
        m_pStart[i]->setValue(m_nStart[i]);
        m_pEnd[i]->setValue(m_nEnd[i]);
    }
    m_pRepeat->setValue(m_nRepeatCount);
}

void CSegmentLoopDlg::TakeValues() {
    for (int i = 0; i < 4; ++i) {
        m_nStart[i] = m_pStart[i]->value();
        m_nEnd[i] = m_pEnd[i]->value();
    }
    m_nRepeatCount = m_pRepeat->value();
}

bool CSegmentLoopDlg::TryAccept() {
    // The members are overwritten even when the checks below refuse, so they count as entered only
    // after Accepted.
    TakeValues();
    // A wave cue cannot play a segment that ends before it starts or after the file.
    const long long start = Milliseconds(m_nStart);
    const long long end = Milliseconds(m_nEnd);
    if (end <= start) {
        plat::MessageBox(kEndNotAfterStart, "KIV", plat::MB_OK | plat::MB_ICONEXCLAMATION);
        m_pEnd[0]->setFocus();
        return false;
    }
    // An end exactly at the file's length passes: with a file of 10000 ms, 0:0:10.000 is accepted
    // and 0:0:10.001 refused.
    if (m_nFileMs >= 0 && end > m_nFileMs) {
        plat::MessageBox(plat::Format(kEndPastFile, SegmentTimeText(m_nFileMs).c_str()), "KIV",
                         plat::MB_OK | plat::MB_ICONEXCLAMATION);
        m_pEnd[0]->setFocus();
        return false;
    }
    // The base class is named because the plain accept() is overridden to call TryAccept and would
    // recurse without end.
    QDialog::accept();
    return true;
}

void CSegmentLoopDlg::accept() {
    TryAccept();
}

int CSegmentLoopDlg::Run() {
    // The constructor showed the defaults; this second call brings in what the caller has set
    // since.
    ShowValues();
    if (TestRunner()) return TestRunner()(*this);
    return exec();
}

CSegmentLoopDlg::Runner CSegmentLoopDlg::SetRunnerForTests(Runner runner) {
    // The old runner is handed back so that a test can put it in place again when it ends.
    Runner previous = std::move(TestRunner());
    TestRunner() = std::move(runner);
    return previous;
}
