/*
 * Edits a MIDI command as hexadecimal text, sends it as a test and types captured input into the
 * edit. Text reaches the working copy through TakeText, and OnApply reads the copy, not the edit.
 * A test lends the copy to the private window, then cues and plays it; the window's messages lead
 * through OnTrackDone and OnCopyReleased to EndTest, which hands the copy back. A capture polls
 * the shared MIDI ring on a timer of the same window until StopCapture.
 */
#include "engine/sheets/MidiCommandPage.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextCursor>
#include <QVBoxLayout>
#include <algorithm>

#include "engine/core/EffectTypes.h"
#include "engine/devices/MidiCommandEffect.h"
#include "engine/devices/MidiInput.h"
#include "engine/sheets/TriggerPage.h"
#include "platform/core/MessageBox.h"
#include "platform/core/Window.h"

// Takes the tested copy's notifications, so they reach neither the list nor
// the document (the copy is no row of theirs), and the capture's ticks.
class CMidiCommandPage::Window : public plat::Window {
public:
    explicit Window(CMidiCommandPage* page) : page_(page) { Create("MidiCommandPage", nullptr, 0); }
    ~Window() override { DestroyWindow(); }
    // Both effect messages are consumed even when they do not name the lent copy, so nothing about
    // another effect reaches the page or the base class.
    plat::LRESULT OnMessage(plat::UINT msg, plat::WPARAM wParam, plat::LPARAM lParam) override {
        switch (msg) {
            case WM_EFFECT_RELEASED:
                if (page_->m_tested.Names(lParam))
                    page_->OnCopyReleased(wParam);
                return 0;
            case WM_MIDITRACK_DONE:
                if (page_->m_tested.Names(lParam))
                    page_->OnTrackDone();
                return 0;
            case plat::WM_TIMER:
                if (wParam == kCaptureTimer) page_->OnTimer();
                return 0;
            default:
                return plat::Window::OnMessage(msg, wParam, lParam);
        }
    }

private:
    CMidiCommandPage* page_;
};

namespace {

// Lower-case digits do not pass, so whatever types into the edit must use capitals, as OnTimer
// does.
bool IsCommandCharacter(QChar c) {
    return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
           (c >= QLatin1Char('A') && c <= QLatin1Char('F')) || c == QLatin1Char('\r') ||
           c == QLatin1Char('\n');
}

// Tells the page when its edit loses the focus.
class FocusOutFilter : public QObject {
public:
    FocusOutFilter(QObject* parent, std::function<void()> lost)
        : QObject(parent), lost_(std::move(lost)) {}
    // Passing on the base class's result, false, lets the edit still handle its own focus loss.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::FocusOut) lost_();
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> lost_;
};

}  // namespace

CMidiCommandPage::CMidiCommandPage(CEffectProperty& sheet)
    : plat::PropertyPage("MIDI Command"),
      m_pSheet(&sheet),
      m_pWindow(std::make_unique<Window>(this)) {
    auto* layout = new QVBoxLayout(this);
    auto* label = new QLabel(QStringLiteral("MIDI Command String"), this);
    m_pCommand = new QPlainTextEdit(this);
    // Tab moves on to the next control; a tab character in the text would only be stripped by
    // TakeText.
    m_pCommand->setTabChangesFocus(true);
    label->setBuddy(m_pCommand);
    layout->addWidget(label);
    layout->addWidget(m_pCommand, 1);
    auto* buttons = new QHBoxLayout;
    m_pPlay = new QPushButton(QStringLiteral("&Play"), this);
    m_pCapture = new QPushButton(QStringLiteral("&Capture!"), this);
    m_pFinish = new QPushButton(QStringLiteral("&Finish!"), this);
    m_pFinish->hide();
    buttons->addWidget(m_pPlay);
    buttons->addStretch(1);
    buttons->addWidget(m_pCapture);
    buttons->addWidget(m_pFinish);
    layout->addLayout(buttons);
    m_pStatus = new QLabel(this);
    layout->addWidget(m_pStatus);

    // Only ShowCommand sets m_bFilling. Clearing for a capture, typing captured bytes and
    // stripping characters all count as changes by the user.
    connect(m_pCommand, &QPlainTextEdit::textChanged, this, [this] {
        if (!m_bFilling) OnChangeCommand();
    });
    m_pFocusFilter = new FocusOutFilter(m_pCommand, [this] { OnKillFocusCommand(); });
    m_pCommand->installEventFilter(m_pFocusFilter);
    connect(m_pPlay, &QPushButton::clicked, this, [this] { OnPlay(); });
    connect(m_pCapture, &QPushButton::clicked, this, [this] { OnCapture(); });
    connect(m_pFinish, &QPushButton::clicked, this, [this] { OnFinish(); });
}

CMidiCommandPage::~CMidiCommandPage() {
    // The widgets outlive this part of the page: nothing of theirs calls back.
    delete m_pFocusFilter;
    m_pCommand->disconnect(this);
    // Needs m_pWindow for its timer, and the window lives until the members are destroyed after
    // this body.
    StopCapture();
    EndTest();
}

// Null without a sheet or an effect, or when the effect is of another type, so callers test the
// result.
CMidiCommandEffect* CMidiCommandPage::Effect() const {
    return m_pSheet ? dynamic_cast<CMidiCommandEffect*>(m_pSheet->GetEffect()) : nullptr;
}

CMidiCommandEffect* CMidiCommandPage::Copy() const {
    return m_pSheet ? dynamic_cast<CMidiCommandEffect*>(m_pSheet->GetEditCopy()) : nullptr;
}

// Each line feed becomes CR LF and a CR already there is dropped, so a pair is not doubled.
// "903C7F", a line feed and "B0" are 9 characters here and 10 in the result.
std::string CMidiCommandPage::CommandOf(const QString& shown) {
    std::string command;
    for (QChar c : shown) {
        if (c == QLatin1Char('\r')) continue;
        if (c == QLatin1Char('\n'))
            command += "\r\n";
        else
            command += static_cast<char>(c.toLatin1());
    }
    return command;
}

QString CMidiCommandPage::ShownOf(const std::string& command) {
    QString shown = QString::fromLatin1(command.c_str(), qsizetype(command.size()));
    // Pairs go first: replacing single CRs before them would turn each CR LF into two line breaks.
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return shown;
}

void CMidiCommandPage::ShowCommand(const std::string& command) {
    // textChanged is raised inside setPlainText, so the flag has to be up just for that call to
    // keep the page unmodified.
    m_bFilling = true;
    m_pCommand->setPlainText(ShownOf(command));
    m_bFilling = false;
}

void CMidiCommandPage::OnInitDialog() {
    StopCapture();
    m_bCommandChanged = false;
    m_pPlay->setEnabled(true);
    if (CMidiCommandEffect* copy = Copy()) ShowCommand(copy->m_strCommand);
    m_pStatus->setText(MidiCaptureText());
}

bool CMidiCommandPage::OnSetActive() {
    if (CMidiCommandEffect* copy = Copy()) ShowCommand(copy->m_strCommand);
    return true;
}

bool CMidiCommandPage::OnKillActive() {
    // Leaving the page is not refused over bad characters; they are removed and the rest is
    // stored.
    TakeText(true);
    return true;
}

void CMidiCommandPage::OnChangeCommand() {
    // The cue is marked for a reload on Apply, so that Cancel leaves it as it was.
    m_bCommandChanged = true;
    SetModified();
}

void CMidiCommandPage::OnKillFocusCommand() {
    TakeText(true);
}

void CMidiCommandPage::TakeText(bool warn) {
    // The message box takes the focus from the edit: one pass at a time.
    if (m_bTaking) return;
    m_bTaking = true;
    QString text = m_pCommand->toPlainText();
    QString kept;
    for (QChar c : text)
        if (IsCommandCharacter(c)) kept += c;
    // The edit is rewritten only when something was removed, so a plain focus loss neither marks
    // the page changed nor moves the cursor. "90 3c 7F" loses its two spaces and the small c and
    // becomes "9037F".
    if (kept != text) {
        m_pCommand->setPlainText(kept);
        if (warn) plat::MessageBox("Only characters A-F and 0-9 are valid.", "KIV", plat::MB_OK);
        m_pCommand->moveCursor(QTextCursor::End);
    }
    if (CMidiCommandEffect* copy = Copy()) copy->m_strCommand = CommandOf(kept);
    m_bTaking = false;
}

void CMidiCommandPage::OnPlay() {
    CMidiCommandEffect* copy = Copy();
    if (!copy || m_tested) return;
    // The text is stored first so that the test sends what the edit shows, and the copy is lent
    // before Cue so that its notifications already come to this page.
    TakeText(true);
    m_tested.Lend(copy, m_pWindow->GetSafeHwnd());
    if (copy->Cue() != 1) {
        // The reason is fetched while the copy is still lent, before EndTest gives it back.
        const std::string why = copy->GetLastError();
        EndTest();
        plat::MessageBox(
            why.empty() ? "The command cannot be sent." : "The command cannot be sent: " + why,
            "KIV", plat::MB_OK | plat::MB_ICONEXCLAMATION);
        return;
    }
    if (copy->Play(0) != 1) {
        // Nothing went out (no group with a MIDI port): nothing to wait for.
        EndTest();
        return;
    }
    // Stays disabled until EndTest, which runs when the release is reported.
    m_pPlay->setEnabled(false);
}

void CMidiCommandPage::OnTrackDone() {
    // The list does this for its rows; the copy is none of them.
    if (m_tested) m_tested.Get()->Release(RELEASE_FINISHED);
}

void CMidiCommandPage::OnCopyReleased(plat::WPARAM reason) {
    // Reason 0 does not end the test: the copy stays lent and Play stays disabled.
    if (reason == 0) return;
    EndTest();
}

// Also called with no test running, from OnCancel and the destructor.
void CMidiCommandPage::EndTest() {
    m_tested.Return();
    m_pPlay->setEnabled(true);
}

// Clears the edit alone: the copy keeps its former command until TakeText next runs.
void CMidiCommandPage::OnCapture() {
    m_pCommand->selectAll();
    m_pCommand->clear();
    m_pCapture->hide();
    m_pFinish->show();
    m_pFinish->setFocus();
    // The inputs' threads own the ring's counter: the capture starts where
    // it stands and only reads.
    m_nRead = GetMidiCaptureCounter();
    m_nCaptured = 0;
    m_bCapturing = true;
    m_pWindow->SetTimer(kCaptureTimer, kCaptureMs);
}

void CMidiCommandPage::OnTimer() {
    if (!m_bCapturing) return;
    // The counter is read once per tick, so bytes arriving during the loop wait for the next tick.
    const int counter = GetMidiCaptureCounter();
    if (m_nRead == counter) return;
    QString text = m_pCommand->toPlainText();
    while (m_nRead != counter) {
        // Padding to two digits keeps the bytes apart in text without separators: 5 becomes "05".
        text += QStringLiteral("%1")
                    .arg(GetMidiCaptureByte(m_nRead), 2, 16, QLatin1Char('0'))
                    .toUpper();
        // The read position wraps with the ring. For a ring of N bytes, reading from N-2 up to a
        // counter of 1 takes positions N-2, N-1 and 0.
        m_nRead = (m_nRead + 1) % kMidiCaptureSize;
        // The count runs on across ticks, so a line holds three bytes however they arrive: 90 3C
        // 7F 80 shows as "903C7F" and, on the next line, "80".
        if (++m_nCaptured % 3 == 0) text += QLatin1Char('\n');
    }
    m_pCommand->setPlainText(text);
    m_pCommand->moveCursor(QTextCursor::End);
}

// May be called with no capture running; then it just makes sure that Capture is shown instead of
// Finish.
void CMidiCommandPage::StopCapture() {
    if (m_bCapturing && m_pWindow) m_pWindow->KillTimer(kCaptureTimer);
    m_bCapturing = false;
    if (m_pFinish) m_pFinish->hide();
    if (m_pCapture) m_pCapture->show();
}

void CMidiCommandPage::OnFinish() {
    StopCapture();
    // Finish, which had the focus, has just been hidden.
    m_pCapture->setFocus();
    TakeText(false);
}

bool CMidiCommandPage::OnApply() {
    CMidiCommandEffect* effect = Effect();
    if (!effect) return true;
    CMidiCommandEffect* copy = Copy();
    if (copy && copy != effect) {
        effect->m_strCommand = copy->m_strCommand;
        effect->m_strDescription = copy->m_strDescription;
    }
    // The level is only ever raised, so a higher one still pending survives. With 2 pending, an
    // unchanged command leaves 2 and a changed one gives 3. It must be set before ApplyChanges.
    effect->m_nChangeLevel = std::max(effect->m_nChangeLevel, m_bCommandChanged ? 3 : 1);
    m_bCommandChanged = false;
    effect->ApplyChanges();
    SetModified(false);
    return true;
}

// The effect itself is written in OnApply alone, so there is nothing to restore here.
void CMidiCommandPage::OnCancel() {
    StopCapture();
    EndTest();
}
