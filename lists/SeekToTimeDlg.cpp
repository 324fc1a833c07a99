/*
 * Converts a time entry between formats by way of milliseconds and checks it on OK. The static
 * functions do the arithmetic on Fields without touching a widget; the rest moves Fields in and
 * out of the spinners. A format change runs OnFormatChanged, which reads the entry under
 * m_nShownPosition, converts it, sets the new limits and then the values. OK runs accept, which
 * reads the spinners' texts, validates them and fills the public members only when the entry is
 * good.
 */
#include "lists/SeekToTimeDlg.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>
#include <cstring>
#include <tuple>

#include "engine/core/TimeCodeConversion.h"
#include "platform/core/Profile.h"
#include "platform/ui/PropertySheet.h"

namespace {

struct FormatItem {
    const char* text;
    int data;
};
// A row's index is the position that the profile stores and m_nFormat returns, so reordering the
// rows changes what a saved position means.
constexpr FormatItem kFormats[CSeekToTimeDlg::kFormatCount] = {
    {"Minutes:Seconds", CSeekToTimeDlg::FORMAT_MINUTES_SECONDS},
    {"Milliseconds", CSeekToTimeDlg::FORMAT_MILLISECONDS},
    {"SMPTE EBU (25)", TIMECODE_25_EBU},
    {"SMPTE Film (24)", TIMECODE_24_FILM},
    {"SMPTE 30 No Drop", TIMECODE_30_NONDROP},
    {"SMPTE 30 Drop", TIMECODE_30_DROP},
};

bool IsSmpte(int data) {
    return data != CSeekToTimeDlg::FORMAT_MINUTES_SECONDS &&
           data != CSeekToTimeDlg::FORMAT_MILLISECONDS;
}

// Minutes and seconds reach a whole day's minutes.
constexpr int kMaxMinutesOfDay = 24 * 60;

}  // namespace

const char* CSeekToTimeDlg::FormatText(int position) {
    return position >= 0 && position < kFormatCount ? kFormats[position].text : "";
}

// A position outside the list, such as the -1 of a combo box with nothing selected, is read as
// minutes and seconds.
int CSeekToTimeDlg::FormatData(int position) {
    return position >= 0 && position < kFormatCount ? kFormats[position].data
                                                    : FORMAT_MINUTES_SECONDS;
}

int CSeekToTimeDlg::LastFrame(int data) {
    switch (data) {
        case TIMECODE_25_EBU:
            return 24;
        case TIMECODE_24_FILM:
            return 23;
        default:
            return 29;
    }
}

plat::DWORD CSeekToTimeDlg::ToMilliseconds(int data, const Fields& f) {
    if (data == FORMAT_MILLISECONDS) return plat::DWORD(std::max(f.milliseconds, 0));
    if (data == FORMAT_MINUTES_SECONDS) {
        // Widened to long long before multiplying, so large minutes cannot overflow an int;
        // negative fields count as 0 and the result stops at the largest DWORD. 90 minutes 30
        // seconds give 5430 seconds, so 5430000.
        long long seconds = std::max(f.seconds, 0) + std::max(f.minutes, 0) * 60LL;
        return plat::DWORD(std::min<long long>(seconds * 1000, 0xFFFFFFFFLL));
    }
    return SmpteToMilli(data, f.hours, f.minutes, f.seconds, f.frames);
}

// Works on its own copy of the fields, so those the format does not show come back as they were.
// In minutes and seconds, 5430500 ms become 90 and 30, and the last 500 ms are dropped.
CSeekToTimeDlg::Fields CSeekToTimeDlg::FromMilliseconds(int data, plat::DWORD ms, Fields f) {
    if (data == FORMAT_MILLISECONDS) {
        f.milliseconds = int(std::min<plat::DWORD>(ms, 0x7FFFFFFF));
    } else if (data == FORMAT_MINUTES_SECONDS) {
        plat::DWORD seconds = ms / 1000;
        f.minutes = int(seconds / 60);  // not held to an hour
        f.seconds = int(seconds % 60);
    } else {
        MilliToSmpte(data, ms, f.hours, f.minutes, f.seconds, f.frames);
    }
    return f;
}

// Returns the first fault found, in the order of the checks. Hidden fields are checked too,
// whatever the format, so they must also hold values in range. Only the frame limit depends on the
// format: at 24 frames a second, frame 24 is refused because 23 is the last.
CSeekToTimeDlg::RangeFault CSeekToTimeDlg::Validate(int data, const Fields& f) {
    // Frames past the last one of the rate shown would land in the next second.
    const int lastFrame = IsSmpte(data) ? LastFrame(data) : 29;
    if (f.frames < 0 || f.frames > lastFrame) return {"frames", 0, lastFrame};
    if (f.minutes < 0) return {"minutes", 0, 0x7FFFFFFF};
    if (f.hours < 0 || f.hours > 23) return {"hours", 0, 23};
    if (f.seconds < 0 || f.seconds > 59) return {"seconds", 0, 59};
    if (f.milliseconds < 0 || plat::DWORD(f.milliseconds) > kMaxMilliseconds)
        return {"milliseconds", 0, long(kMaxMilliseconds)};
    return {};
}

CSeekToTimeDlg::CSeekToTimeDlg(QWidget* parent)
    : QDialog(parent),
      m_pFormat(new QComboBox(this)),
      m_pHours(new QSpinBox(this)),
      m_pMinutes(new QSpinBox(this)),
      m_pSeconds(new QSpinBox(this)),
      m_pFrames(new QSpinBox(this)),
      m_pMilliseconds(new QSpinBox(this)),
      m_pHoursLabel(new QLabel(QStringLiteral("&Hours"), this)),
      m_pMinutesLabel(new QLabel(QStringLiteral("&Minutes"), this)),
      m_pSecondsLabel(new QLabel(QStringLiteral("&Seconds"), this)),
      m_pFramesLabel(new QLabel(QStringLiteral("&Frames"), this)),
      m_pMillisecondsLabel(new QLabel(QStringLiteral("&Milliseconds:"), this)) {
    setWindowTitle(QStringLiteral("Seek To Time"));
    auto* layout = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    auto* formatLabel = new QLabel(QStringLiteral("&Format:"), this);
    formatLabel->setBuddy(m_pFormat);
    grid->addWidget(formatLabel, 0, 0);
    grid->addWidget(m_pFormat, 0, 1, 1, 4);
    grid->addWidget(m_pMillisecondsLabel, 1, 0);
    grid->addWidget(m_pMilliseconds, 1, 1, 1, 2);
    const std::pair<QLabel*, QSpinBox*> fields[] = {{m_pHoursLabel, m_pHours},
                                                    {m_pMinutesLabel, m_pMinutes},
                                                    {m_pSecondsLabel, m_pSeconds},
                                                    {m_pFramesLabel, m_pFrames}};
    int column = 1;
    for (auto [label, spin] : fields) {
        label->setBuddy(spin);
        label->setAlignment(Qt::AlignHCenter);
        grid->addWidget(label, 2, column);
        grid->addWidget(spin, 3, column);
        spin->setMinimumWidth(56);
        ++column;
    }
    m_pMillisecondsLabel->setBuddy(m_pMilliseconds);
    layout->addLayout(grid);
    auto* buttons =
        new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &CSeekToTimeDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CSeekToTimeDlg::reject);
    layout->addWidget(buttons);

    for (int i = 0; i < kFormatCount; ++i)
        m_pFormat->addItem(QString::fromLatin1(kFormats[i].text), kFormats[i].data);
    m_pHours->setRange(0, 23);
    m_pMinutes->setRange(0, 59);
    m_pSeconds->setRange(0, 59);
    m_pFrames->setRange(0, 29);
    m_pMilliseconds->setRange(0, int(kMaxMilliseconds));

    int position = plat::GetProfile().GetProfileInt("Settings", "SeekToTimeFormat", 0);
    if (position < 0 || position >= kFormatCount) position = 0;
    m_nFormat = position;
    m_pFormat->setCurrentIndex(position);
    ShowFieldsOf(position);
    m_nShownPosition = position;
    // Connected last: filling the list and selecting the stored row also change the index, and
    // OnFormatChanged would then convert while m_nShownPosition is still -1.
    connect(m_pFormat, &QComboBox::currentIndexChanged, this, &CSeekToTimeDlg::OnFormatChanged);
}

// The names are those Validate puts in RangeFault::field; accept looks the spinner up by them, so
// the two places must agree. An unknown name gives null.
QSpinBox* CSeekToTimeDlg::GetSpin(const char* field) const {
    if (std::strcmp(field, "hours") == 0) return m_pHours;
    if (std::strcmp(field, "minutes") == 0) return m_pMinutes;
    if (std::strcmp(field, "seconds") == 0) return m_pSeconds;
    if (std::strcmp(field, "frames") == 0) return m_pFrames;
    if (std::strcmp(field, "milliseconds") == 0) return m_pMilliseconds;
    return nullptr;
}

CSeekToTimeDlg::Fields CSeekToTimeDlg::GetFields() const {
    // What a field shows, typed or not; a text that is no number counts as
    // a value no range allows.
    auto shown = [](const QSpinBox* spin) {
        // Reads the text because value() can still hold the last accepted number while the box is
        // empty or half typed; Validate then refuses the -1.
        bool ok = false;
        long value = spin->text().trimmed().toLong(&ok);
        return ok && value >= 0 && value <= 0x7FFFFFFF ? int(value) : -1;
    };
    return Fields{shown(m_pHours), shown(m_pMinutes), shown(m_pSeconds), shown(m_pFrames),
                  shown(m_pMilliseconds)};
}

void CSeekToTimeDlg::SetFields(const Fields& f) {
    m_pHours->setValue(f.hours);
    m_pMinutes->setValue(f.minutes);
    m_pSeconds->setValue(f.seconds);
    m_pFrames->setValue(f.frames);
    m_pMilliseconds->setValue(f.milliseconds);
}

// The combo box's own signal does the conversion, so selecting the row already shown changes
// nothing.
void CSeekToTimeDlg::SetFormatPosition(int position) {
    m_pFormat->setCurrentIndex(position);
}

int CSeekToTimeDlg::GetFormatPosition() const {
    return m_pFormat->currentIndex();
}

void CSeekToTimeDlg::ShowFieldsOf(int position) {
    const int data = FormatData(position);
    const bool ms = data == FORMAT_MILLISECONDS;
    const bool minSec = data == FORMAT_MINUTES_SECONDS;
    const bool smpte = !ms && !minSec;
    m_pMilliseconds->setVisible(ms);
    m_pMillisecondsLabel->setVisible(ms);
    m_pMilliseconds->setEnabled(ms);
    // Minutes and seconds serve both the minutes-and-seconds format and the time codes; hours and
    // frames serve the time codes alone.
    for (auto [label, spin, shown] : {std::tuple{m_pHoursLabel, m_pHours, smpte},
                                      std::tuple{m_pMinutesLabel, m_pMinutes, !ms},
                                      std::tuple{m_pSecondsLabel, m_pSeconds, !ms},
                                      std::tuple{m_pFramesLabel, m_pFrames, smpte}}) {
        label->setVisible(shown);
        spin->setVisible(shown);
        spin->setEnabled(shown);
    }
    // Minutes and seconds count the minutes of a whole day.
    m_pMinutes->setMaximum(minSec ? kMaxMinutesOfDay : 59);
    // Lowering a maximum makes Qt cut the spinner's value at once, hidden or not, so a caller that
    // still needs the old values must read them before this call.
    m_pFrames->setMaximum(LastFrame(data));
    if (ms)
        m_pMilliseconds->setFocus();
    else if (minSec)
        m_pMinutes->setFocus();
    else
        m_pHours->setFocus();
}

void CSeekToTimeDlg::OnFormatChanged(int position) {
    if (position < 0 || position >= kFormatCount) return;
    Fields fields{m_pHours->value(), m_pMinutes->value(), m_pSeconds->value(), m_pFrames->value(),
                  m_pMilliseconds->value()};
    // m_nShownPosition still names the old format here, while the combo box already gives the new
    // one.
    plat::DWORD ms = ToMilliseconds(FormatData(m_nShownPosition), fields);
    fields = FromMilliseconds(FormatData(position), ms, fields);
    // Limits first, so the new values are not cut to the old format's.
    ShowFieldsOf(position);
    // With the time-code limit of 59 still in force, 90 minutes would be stored as 59.
    SetFields(fields);
    m_nShownPosition = position;
}

void CSeekToTimeDlg::accept() {
    const int position = GetFormatPosition();
    const Fields fields = GetFields();
    // Stored before the check, so the chosen format is remembered even when the entry is refused
    // and the dialog stays open.
    plat::GetProfile().WriteProfileInt("Settings", "SeekToTimeFormat", position);
    RangeFault fault = Validate(FormatData(position), fields);
    if (!fault.field.empty()) {
        long value = 0;
        plat::CheckSpinRange(GetSpin(fault.field.c_str()), fault.min, fault.max, value);
        return;
    }
    m_nFormat = position;
    m_nHours = fields.hours;
    m_nMinutes = fields.minutes;
    m_nSeconds = fields.seconds;
    m_nFrames = fields.frames;
    // The spinners' limits of 1440 minutes and 59 seconds give 86459000, well within an int.
    m_nMilliseconds = int(ToMilliseconds(FormatData(position), fields));
    QDialog::accept();
}
