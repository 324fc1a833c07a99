/*
 * Builds the time-code tool bar, shows the clock text and passes the user's actions on. Most
 * buttons send a command id to the route object, while the two wind buttons work through repeaters
 * aimed at the winder. The constructor creates and connects the widgets; InitControls must follow
 * to create the repeaters and fill the format list. Time arrives through SetTime, which the frozen
 * flag blocks, and UpdateButtons asks the same route which commands are available.
 */
#include "app/TimeCodeBar.h"

#include <QComboBox>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <cstdio>

#include "app/MainFrame.h"
#include "engine/core/TimeCodeConversion.h"
#include "platform/ui/CmdTarget.h"

namespace {

// Pairs the text shown in the list with the TIMECODE value stored as the item's data, which is how
// SelectFormat finds an item.
struct FormatItem {
    const char* text;
    int format;
};
// The order matters: InitControls selects index 2, and SelectFormatText takes the first match from
// the top.
constexpr FormatItem kFormats[] = {
    {"SMPTE EBU (25)", TIMECODE_25_EBU},   {"SMPTE Film (24)", TIMECODE_24_FILM},
    {"SMPTE 30 No Drop", TIMECODE_30_NONDROP}, {"SMPTE 30 Drop", TIMECODE_30_DROP},
    {"Computer Clock", TIMECODE_CLOCK},
};

}  // namespace

// Both pointers are kept but not owned here. The route must not be null and must outlive the bar's
// use, as clicks and UpdateButtons call it unchecked.
CTimeCodeDlgBar::CTimeCodeDlgBar(plat::CmdTarget* route, CRepeatTarget* winder, QWidget* parent)
    : plat::ToolBar("Time Code", parent), m_pRoute(route), m_pWinder(winder) {
    setObjectName("Time Code");
    m_pFormat = new QComboBox(this);
    m_pFormat->setMinimumContentsLength(16);
    m_pInput = new QPushButton("&Input...", this);
    m_pOutput = new QPushButton("&Output...", this);
    // Our own pictures: the style's media icons come from the desktop's icon
    // theme, whose index the toolkit reads whole (a tenth of the program's
    // start) on the first look-up.
    auto tool = [this](const char* icon, const char* tip) {
        auto* button = new QToolButton(this);
        button->setIcon(QIcon(QString::fromLatin1(icon)));
        button->setToolTip(tip);
        button->setFocusPolicy(Qt::NoFocus);
        return button;
    };
    m_pRewind = tool(":/icons/clock-rewind.svg", "Rewind");
    m_pPlay = tool(":/icons/clock-play.svg", "Start the clock");
    m_pStop = tool(":/icons/clock-stop.svg", "Stop the clock");
    m_pForward = tool(":/icons/clock-forward.svg", "Fast forward");
    m_pClock = new QLabel("00:00:00.00", this);
    m_pClock->setAlignment(Qt::AlignCenter);
    m_pClock->setAutoFillBackground(true);
    QFont mono = m_pClock->font();
    // The style hint lets Qt choose another fixed-pitch font where the named family is not
    // installed.
    mono.setStyleHint(QFont::Monospace);
    mono.setFamily("DejaVu Sans Mono");
    m_pClock->setFont(mono);
    // Measured from the eleven-character pattern in the clock's own font, plus 16 pixels, so the
    // usual text fits.
    m_pClock->setMinimumWidth(QFontMetrics(mono).horizontalAdvance("00:00:00.00") + 16);
    m_pFreeze = new QPushButton("&Freeze", this);
    m_pSet = new QPushButton("&Set...", this);
    for (QWidget* w : std::initializer_list<QWidget*>{m_pFormat, m_pInput, m_pOutput, m_pRewind, m_pPlay,
                                                       m_pStop, m_pForward, m_pClock, m_pFreeze, m_pSet})
        addWidget(w);
    // The buttons are commands of the main window, enabled by its handlers.
    auto command = [this](QAbstractButton* button, plat::UINT id) {
        // The id is captured by value because the parameter is gone by the time a click arrives.
        connect(button, &QAbstractButton::clicked, this,
                [this, id] { m_pRoute->OnCmdMsg(id, plat::CN_COMMAND, nullptr); });
    };
    // Rewind and Forward are not wired here; they act through the repeaters made in InitControls.
    command(m_pInput, ID_TIMECODE_INPUT);
    command(m_pOutput, ID_TIMECODE_OUTPUT);
    command(m_pPlay, ID_TIMECODE_PLAY);
    command(m_pStop, ID_TIMECODE_STOP);
    command(m_pFreeze, ID_TIMECODE_FREEZE);
    command(m_pSet, ID_TIMECODE_SET);
    // The activated signal comes only from a choice by the user, so SelectFormat and
    // SelectFormatText change the list without emitting formatChosen.
    connect(m_pFormat, &QComboBox::activated, this, [this] { emit formatChosen(GetSelectedFormat()); });
    ShowClockColours();
}

CTimeCodeDlgBar::~CTimeCodeDlgBar() = default;

bool CTimeCodeDlgBar::InitControls() {
    // A time set before this call is kept; otherwise the clock starts at zeros.
    m_pClock->setText(QString::fromStdString(m_strTime.empty() ? "00:00:00.00" : m_strTime));
    m_rewindRepeat = std::make_unique<CButtonRepeater>(m_pRewind);
    m_rewindRepeat->m_pTarget = m_pWinder;
    m_rewindRepeat->m_nRepeatMessage = WM_TIMECODE_REWIND;
    m_forwardRepeat = std::make_unique<CButtonRepeater>(m_pForward);
    m_forwardRepeat->m_pTarget = m_pWinder;
    m_forwardRepeat->m_nRepeatMessage = WM_TIMECODE_FORWARD;
    // Emptied first, so that a second call does not add the items twice. The selection then
    // returns to SMPTE 30 No Drop.
    m_pFormat->clear();
    for (const FormatItem& item : kFormats) m_pFormat->addItem(item.text, item.format);
    m_pFormat->setCurrentIndex(2);
    return true;
}

void CTimeCodeDlgBar::SetTime(int hours, int minutes, int seconds, int frames) {
    // A time that arrives while frozen is dropped, not stored, so after unfreezing the old text
    // stays until the next call.
    if (m_bFrozen) return;
    // Four 32-bit numbers of at most 11 characters, three separators and the terminator need 48
    // bytes. Fields are padded to two digits, so 1, 2, 3, 4 gives 01:02:03.04.
    char text[48];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d.%02d", hours, minutes, seconds, frames);
    // An unchanged text leaves the label alone and saves a redraw.
    if (m_strTime == text) return;
    m_strTime = text;
    m_pClock->setText(text);
}

std::string CTimeCodeDlgBar::GetTimeText() const {
    // Read from the label because m_strTime is still empty before the first SetTime, when the
    // label already shows zeros.
    return m_pClock->text().toStdString();
}

void CTimeCodeDlgBar::ShowClockColours() {
    // Red on white while it runs, blue on cyan while frozen.
    QPalette palette = m_pClock->palette();
    // The Window colour shows only because the constructor turned on the label's automatic
    // background fill.
    palette.setColor(QPalette::Window, m_bFrozen ? QColor(0, 255, 255) : QColor(Qt::white));
    palette.setColor(QPalette::WindowText, m_bFrozen ? QColor(0, 0, 255) : QColor(255, 0, 0));
    m_pClock->setPalette(palette);
}

void CTimeCodeDlgBar::ToggleFreeze() {
    m_bFrozen = !m_bFrozen;
    m_pFreeze->setText(m_bFrozen ? "Unfreeze" : "Freeze");
    ShowClockColours();
    // Draws the new colours at once instead of waiting for the event loop.
    m_pClock->repaint();
}

void CTimeCodeDlgBar::SelectFormat(int format) {
    int index = m_pFormat->findData(format);
    if (index != -1) m_pFormat->setCurrentIndex(index);
}

int CTimeCodeDlgBar::GetSelectedFormat() const {
    // An empty list, as before InitControls, has no valid data and yields the same format that
    // InitControls selects.
    return m_pFormat->currentData().isValid() ? m_pFormat->currentData().toInt() : TIMECODE_30_NONDROP;
}

std::string CTimeCodeDlgBar::GetFormatText() const {
    return m_pFormat->currentText().toStdString();
}

void CTimeCodeDlgBar::SelectFormatText(const std::string& text) {
    const QString wanted = QString::fromStdString(text);
    // Every item begins with an empty text: it chooses none.
    if (wanted.isEmpty()) return;
    // Stops at the first match: "smpte 30" fits both 30-frame items and selects No Drop, while
    // "comp" selects Computer Clock.
    for (int i = 0; i < m_pFormat->count(); ++i)
        if (m_pFormat->itemText(i).startsWith(wanted, Qt::CaseInsensitive)) {
            m_pFormat->setCurrentIndex(i);
            return;
        }
}

namespace {

// The enabling a command's update handler asks for, applied to a button.
class ButtonCmdUI : public plat::CmdUI {
public:
    explicit ButtonCmdUI(QWidget* widget) : m_widget(widget) {}
    void Enable(bool on) override {
        // Acts only on a difference, so a repeated update pass does not disturb the button.
        if (m_widget->isEnabled() != on) m_widget->setEnabled(on);
    }

private:
    QWidget* m_widget;
};

}  // namespace

// Each command is first offered to its update handler, which may call Enable on the button through
// ButtonCmdUI. Only if nobody answers is the route asked whether the command is handled at all: a
// yes leaves the button as it is, a no disables it. The wind buttons are not in this table, so
// their state is not touched here.
void CTimeCodeDlgBar::UpdateButtons() {
    const std::pair<QWidget*, plat::UINT> buttons[] = {
        {m_pInput, ID_TIMECODE_INPUT}, {m_pOutput, ID_TIMECODE_OUTPUT}, {m_pPlay, ID_TIMECODE_PLAY},
        {m_pStop, ID_TIMECODE_STOP},   {m_pSet, ID_TIMECODE_SET},       {m_pFreeze, ID_TIMECODE_FREEZE}};
    for (const auto& [widget, id] : buttons) {
        ButtonCmdUI ui(widget);
        ui.m_nID = id;
        // A command nobody answers is greyed.
        if (!m_pRoute->OnCmdMsg(id, plat::CN_UPDATE_COMMAND_UI, &ui) &&
            !m_pRoute->OnCmdMsg(id, plat::CN_QUERY, nullptr))
            widget->setEnabled(false);
    }
}
