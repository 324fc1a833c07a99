/*
 * Shows the current cue's notes with its act, scene and page, and writes what is typed back into
 * the document. Changes come in as hints to OnUpdate, which fills the editor or the bar; typing
 * goes out through OnNotesChanged for the text and NotifyChanged for the bar. A floating bar's
 * edit goes to the registered handler instead, and the view owning the bar claims it in
 * OnScriptInfoEdited. m_bSetting and m_bExchanging mark the program's own writes, so that they do
 * not count as edits. The frame has to create the bar before OnInitialUpdate, which switches it
 * on.
 */
#include "lists/NotesView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QToolButton>
#include <algorithm>
#include <cctype>
#include <chrono>

#include "engine/core/Effect.h"
#include "lists/CuesDoc.h"
#include "lists/Desktop.h"
#include "lists/Hints.h"
#include "lists/SharedFunctions.h"
#include "lists/ViewHints.h"
#include "platform/core/Profile.h"
#include "platform/core/Window.h"
#include "platform/ui/Color.h"
#include "platform/ui/Frame.h"

const std::array<const char*, 11> kActNumerals = {"",   "I",  "II", "III", "IV", "V",
                                                  "VI", "VII", "VIII", "IX", "X"};

namespace {

constexpr plat::UINT_PTR kFlashTimer = 1;
constexpr plat::UINT kFlashIntervalMs = 500;
// The header starts m_nFlashCount with the same 6; change both together, or the first flash
// differs in length from the later ones.
constexpr int kFlashCount = 6;
constexpr int kMaxNotes = 10000;

// While this is null, a floating bar's edit takes the same direct way to the document as a docked
// bar's.
ScriptInfoEditedHandler g_scriptInfoEdited = nullptr;

// The lengths are compared first, so the loop can index both texts and an empty text equals only
// an empty one. The casts are needed because tolower is undefined for negative char values.
bool EqualIgnoringCase(const std::string& a, const char* b) {
    std::string lower(b);
    if (a.size() != lower.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(lower[i])))
            return false;
    return true;
}

long long NowSeconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

}  // namespace

void SetScriptInfoEditedHandler(ScriptInfoEditedHandler handler) {
    g_scriptInfoEdited = handler;
}

// ---------------------------------------------------------------------------
// The spinners

CSpinButton::CSpinButton(int low, int high, QWidget* parent)
    : QWidget(parent), m_nLow(low), m_nHigh(high) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* down = new QToolButton(this);
    down->setArrowType(Qt::DownArrow);
    auto* up = new QToolButton(this);
    up->setArrowType(Qt::UpArrow);
    for (QToolButton* b : {down, up}) {
        b->setAutoRaise(true);
        // A click on an arrow leaves the keyboard focus where it was, for example in the entry
        // beside it.
        b->setFocusPolicy(Qt::NoFocus);
        b->setFixedSize(16, 20);
        layout->addWidget(b);
    }
    connect(up, &QToolButton::clicked, this, [this] { Step(1); });
    connect(down, &QToolButton::clicked, this, [this] { Step(-1); });
}

// Emits no signal, so a caller can bring the spinner in line with a text without causing another
// edit. A position outside the range moves to its nearer end.
void CSpinButton::SetPos(int pos) {
    m_nPos = std::clamp(pos, m_nLow, m_nHigh);
}

// deltaRequested goes out for each click, even at the end of the range, and carries the position
// from before the step; positionChanged follows only when the position really moves. With the
// range 0 to 10 and position 10, a step up emits deltaRequested(10, 1) and nothing more.
void CSpinButton::Step(int delta) {
    emit deltaRequested(m_nPos, delta);
    int next = std::clamp(m_nPos + delta, m_nLow, m_nHigh);
    if (next == m_nPos) return;
    m_nPos = next;
    emit positionChanged(m_nPos);
}

// ---------------------------------------------------------------------------
// The script-info bar

CScriptInfoBar::CScriptInfoBar(QWidget* parent) : plat::ToolBar("Script Info", parent) {
    setAllowedAreas(Qt::TopToolBarArea | Qt::BottomToolBarArea);
    // Makes one caption, entry and spinner and stores the last two in the members passed by
    // reference. The five-character limit matches the cut in UpdateBar.
    auto entry = [this](const char* label, QLineEdit*& edit, CSpinButton*& spin, int high) {
        auto* caption = new QLabel(label, this);
        edit = new QLineEdit(this);
        edit->setMaxLength(5);
        edit->setFixedWidth(QFontMetrics(edit->font()).horizontalAdvance("VIIIW") + 12);
        caption->setBuddy(edit);
        spin = new CSpinButton(0, high, this);
        addWidget(caption);
        addWidget(edit);
        addWidget(spin);
        addSeparator();
    };
    entry("&Act:", m_pAct, m_pSpinAct, 10);
    entry("&Scene:", m_pScene, m_pSpinScene, 100);
    entry("&Page:", m_pPage, m_pSpinPage, 500);
    // textEdited fires for the operator's typing but not for setText, so filling the entries from
    // the program does not come back as an edit.
    connect(m_pAct, &QLineEdit::textEdited, this, [this] { OnActChanged(); });
    connect(m_pScene, &QLineEdit::textEdited, this, [this] { NotifyChanged(); });
    connect(m_pPage, &QLineEdit::textEdited, this, [this] { NotifyChanged(); });
    // The act entry takes a numeral, not the position's number, so its spinner goes through
    // OnActDeltaPos instead of the loop below.
    connect(m_pSpinAct, &CSpinButton::deltaRequested, this, &CScriptInfoBar::OnActDeltaPos);
    // The scene and page spinners write their position into their entry.
    for (auto [spin, edit] : {std::pair{m_pSpinScene, m_pScene}, std::pair{m_pSpinPage, m_pPage}})
        connect(spin, &CSpinButton::positionChanged, this, [this, edit = edit](int position) {
            // setText does not raise textEdited, so the change has to be reported explicitly.
            edit->setText(QString::number(position));
            NotifyChanged();
        });
}

// Until this has run, NotifyChanged and SyncActSpinner return at once, so nothing reaches a
// document from a bar that has not been filled yet.
void CScriptInfoBar::InitBar() {
    UpdateBar(false);
    m_bInitialized = true;
}

bool CScriptInfoBar::UpdateBar(bool save) {
    m_bExchanging = true;
    if (save) {
        m_strAct = m_pAct->text().toStdString();
        m_strScene = m_pScene->text().toStdString();
        m_strPage = m_pPage->text().toStdString();
    } else {
        for (auto [edit, text] : {std::pair{m_pAct, &m_strAct}, std::pair{m_pScene, &m_strScene},
                                  std::pair{m_pPage, &m_strPage}}) {
            // Only five characters are shown, and a later UpdateBar(true) reads back just those: a
            // scene "1234567" becomes "12345" in the member.
            QString value = QString::fromStdString(*text).left(5);
            // setText would move the cursor to the end and clear the selection and undo history,
            // so an entry that already holds the text is left alone.
            if (edit->text() != value) edit->setText(value);
        }
    }
    m_bExchanging = false;
    return true;
}

void CScriptInfoBar::SetReadOnly(bool readOnly) {
    for (QLineEdit* edit : {m_pAct, m_pScene, m_pPage}) edit->setReadOnly(readOnly);
    for (CSpinButton* spin : {m_pSpinAct, m_pSpinScene, m_pSpinPage}) {
        spin->setVisible(!readOnly);
        spin->setEnabled(!readOnly);
    }
}

// Looks at the desktop only; the additional lock for a missing current cue is applied by
// CNotesView::UpdateReadOnly.
void CScriptInfoBar::UpdateForDesktop() {
    SetReadOnly(!IsEditDesktop());
    repaint();
}

// Finds the position for the act text: first as a numeral in either case, then as leading decimal
// digits. "iv" gives 4, "7b" gives 7 and an empty text gives 0; "12" or "Prologue" leaves the
// spinner where it is.
void CScriptInfoBar::SyncActSpinner() {
    if (!m_bInitialized) return;
    for (size_t i = 0; i < kActNumerals.size(); ++i)
        if (EqualIgnoringCase(m_strAct, kActNumerals[i])) {
            m_pSpinAct->SetPos(int(i));
            return;
        }
    int n = 0;
    for (char c : m_strAct) {
        // Stopping above 1000 keeps a long row of digits from overflowing n, which can reach 10009
        // at most.
        if (!std::isdigit(static_cast<unsigned char>(c)) || n > 1000) break;
        n = n * 10 + (c - '0');
    }
    if (n >= 1 && n <= 10) m_pSpinAct->SetPos(n);
}

// Turns a click on the act spinner into a numeral: position 3 with delta 1 writes "IV", and
// position 1 with delta -1 empties the entry. A step beyond 0 or 10 is ignored.
void CScriptInfoBar::OnActDeltaPos(int position, int delta) {
    int n = position + delta;
    if (n < 0 || n > 10) return;
    // All three entries are read first, because the write below fills all three: without this,
    // text typed into scene or page could be replaced by an older member value.
    UpdateBar(true);
    m_strAct = kActNumerals[size_t(n)];
    UpdateBar(false);
    NotifyChanged();
}

void CScriptInfoBar::OnActChanged() {
    if (m_bExchanging) return;
    UpdateBar(true);
    SyncActSpinner();
    NotifyChanged();
}

// Reports an edit by one of two ways. A floating bar hands itself to the handler, which has to
// find the owning view; otherwise the active document of the parent frame gets the texts directly.
// Without such a frame or cue document the edit is dropped.
void CScriptInfoBar::NotifyChanged() {
    if (!m_bInitialized || m_bExchanging) return;
    if (isFloating() && g_scriptInfoEdited != nullptr) {
        g_scriptInfoEdited(this);
        return;
    }
    auto* frame = dynamic_cast<plat::FrameWnd*>(parentWidget());
    auto* doc = frame != nullptr ? dynamic_cast<CCuesDoc*>(frame->GetActiveDocument()) : nullptr;
    if (doc == nullptr) return;
    doc->SetModifiedFlag(true);
    // The members may still hold the texts from before this edit, so they are read anew before
    // they go to the document.
    UpdateBar(true);
    doc->SetScriptInfo(m_strAct, m_strScene, m_strPage);
}

// ---------------------------------------------------------------------------
// The notes view

class CNotesView::FlashWindow : public plat::Window {
public:
    // A window of its own is needed to receive WM_TIMER; it passes the flash timer's ticks to the
    // view and leaves other messages to the base class.
    explicit FlashWindow(CNotesView* view) : m_view(view) { Create("NotesFlash", nullptr, 0); }
    plat::LRESULT OnMessage(plat::UINT msg, plat::WPARAM wParam, plat::LPARAM lParam) override {
        if (msg == plat::WM_TIMER && wParam == kFlashTimer) {
            m_view->OnFlashTimer();
            return 0;
        }
        return plat::Window::OnMessage(msg, wParam, lParam);
    }

private:
    CNotesView* m_view;
};

CNotesView::CNotesView(QWidget* parent)
    : plat::View(parent), m_flash(std::make_unique<FlashWindow>(this)) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_pEdit = new QPlainTextEdit(this);
    m_pEdit->setTabChangesFocus(false);
    layout->addWidget(m_pEdit);
    // Focus given to the view lands in the editor, so typing works as soon as the window is
    // activated.
    setFocusProxy(m_pEdit);
    // textChanged fires for program changes as well as for typing; m_bSetting tells them apart.
    connect(m_pEdit, &QPlainTextEdit::textChanged, this, [this] {
        if (m_bSetting) return;
        // At most 10000 characters: what goes past the limit is taken back.
        if (m_pEdit->document()->characterCount() - 1 > kMaxNotes) {
            m_bSetting = true;
            QTextCursor cursor = m_pEdit->textCursor();
            // setPlainText puts the cursor back at the start, so its position is kept and
            // restored, limited to the shortened text: 10003 becomes 10000.
            int position = cursor.position();
            m_pEdit->setPlainText(m_pEdit->toPlainText().left(kMaxNotes));
            cursor = m_pEdit->textCursor();
            cursor.setPosition(std::min(position, kMaxNotes));
            m_pEdit->setTextCursor(cursor);
            m_bSetting = false;
        }
        // Runs after the cut, so the document never gets more than the editor keeps.
        OnNotesChanged();
    });
    RegisterCommands();
}

CNotesView::~CNotesView() {
    if (m_nFlashTimer != 0) m_flash->KillTimer(kFlashTimer);
}

CCuesDoc* CNotesView::GetCuesDoc() const {
    return dynamic_cast<CCuesDoc*>(GetDocument());
}

// Null when the view is not inside a CNotesFrm or that frame has not created its bar yet; callers
// have to check.
CScriptInfoBar* CNotesView::GetScriptInfoBar() const {
    auto* frame = dynamic_cast<CNotesFrm*>(GetParentFrame());
    return frame != nullptr ? frame->m_wndScriptInfoBar : nullptr;
}

void CNotesView::LoadSettings() {
    plat::Profile& profile = plat::GetProfile();
    m_bFlashNotes = profile.GetProfileInt("Settings", "FlashNotes", 1) != 0;
    m_bNumberWaitAuto = profile.GetProfileInt("Settings", "NumberWaitAuto", 0) != 0;
    m_crText = plat::COLORREF(profile.GetProfileInt("Options", "ColorNotes", 0x800000));
    QPalette palette = m_pEdit->palette();
    palette.setColor(QPalette::Text, plat::ColorFromColorRef(m_crText));
    m_pEdit->setPalette(palette);
}

void CNotesView::SetNotesFont() {
    plat::LOGFONT lf;
    StringToLogFont(lf, plat::GetProfile().GetProfileString(
                            "Options", "FontNotes", "-13,0,0,0,400,0,0,0,0,1,2,1,34,MS Sans Serif"));
    // The stored height taken as points: -13 gives a 13-point font.
    QFont font = plat::FontFromLogFont(lf);
    // The sign is dropped and the size limited to 200: -13 gives 13 and -250 gives 200. A height
    // of 0 keeps the size FontFromLogFont chose.
    const int points = lf.lfHeight < 0 ? int(-lf.lfHeight) : int(lf.lfHeight);
    if (points > 0) font.setPointSize(std::min(points, 200));
    m_pEdit->setFont(font);
    m_pEdit->update();
}

bool CNotesView::CanEdit() const {
    CCuesDoc* doc = GetCuesDoc();
    return IsEditDesktop() && doc != nullptr && doc->GetCurrentEffect() != nullptr;
}

void CNotesView::UpdateReadOnly() {
    const bool readOnly = !CanEdit();
    if (m_pEdit->isReadOnly() != readOnly) m_pEdit->setReadOnly(readOnly);
    if (CScriptInfoBar* bar = GetScriptInfoBar()) {
        bar->SetReadOnly(!IsEditDesktop());
        // Without a current cue the entries take nothing either.
        if (IsEditDesktop() && readOnly)
            for (QLineEdit* edit : {bar->GetActEdit(), bar->GetSceneEdit(), bar->GetPageEdit()})
                edit->setReadOnly(true);
    }
}

// Fills the bar without calling NotifyChanged, so showing a cue does not mark the document as
// modified. The act is set before SyncActSpinner, which reads it, and the entries are written once
// all three members are in place.
void CNotesView::SetScriptInfo(const std::string& act, const std::string& scene,
                               const std::string& page) {
    CScriptInfoBar* bar = GetScriptInfoBar();
    if (bar == nullptr) return;
    bar->m_strAct = act;
    bar->SyncActSpinner();
    bar->m_strScene = scene;
    bar->m_strPage = page;
    bar->UpdateBar(false);
}

// Without a bar the arguments keep the values they came with.
void CNotesView::GetScriptInfo(std::string& act, std::string& scene, std::string& page) {
    CScriptInfoBar* bar = GetScriptInfoBar();
    if (bar == nullptr) return;
    bar->UpdateBar(true);
    act = bar->m_strAct;
    scene = bar->m_strScene;
    page = bar->m_strPage;
}

bool CNotesView::IsOwnScriptInfoBar(const CScriptInfoBar* bar) const {
    return bar != nullptr && bar == GetScriptInfoBar();
}

bool CNotesView::OnScriptInfoEdited(const CScriptInfoBar* bar) {
    if (!IsOwnScriptInfoBar(bar)) return false;
    CCuesDoc* doc = GetCuesDoc();
    // True means that the bar belongs to this view, not that anything was stored.
    if (doc == nullptr) return true;
    doc->SetModifiedFlag(true);
    std::string act, scene, page;
    GetScriptInfo(act, scene, page);
    doc->SetScriptInfo(act, scene, page);
    return true;
}

void CNotesView::OnInitialUpdate() {
    m_timeStatus = NowSeconds();
    LoadSettings();
    SetNotesFont();
    if (CScriptInfoBar* bar = GetScriptInfoBar()) bar->InitBar();
    UpdateReadOnly();
}

std::string CNotesView::GetText() const {
    return m_pEdit->toPlainText().toStdString();
}

// Cuts the text to the same limit as typing. The flag keeps the textChanged handler from storing
// it in the document as an edit.
void CNotesView::SetText(const std::string& text) {
    m_bSetting = true;
    m_pEdit->setPlainText(QString::fromStdString(text).left(kMaxNotes));
    m_bSetting = false;
}

void CNotesView::OnUpdate(plat::View*, plat::LPARAM hint, plat::Object* hintObject) {
    if (hint == HINT_NOTES) {
        if (auto* notes = dynamic_cast<CHintNotes*>(hintObject)) {
            // The old text has to be read before SetText replaces it: only a differing, non-empty
            // note flashes, so text that comes back unchanged does not.
            const std::string old = GetText();
            SetText(notes->m_strNotes);
            if (m_bFlashNotes && notes->m_strNotes != old && !notes->m_strNotes.empty()) {
                FlashCaption(true);
                m_nFlashTimer = m_flash->SetTimer(kFlashTimer, kFlashIntervalMs) != 0 ? 1 : 0;
                // Without a timer nothing would end the flash, so the caption returns to normal at
                // once.
                if (m_nFlashTimer == 0) FlashCaption(false);
            }
        }
    } else if (hint == HINT_SCRIPT_INFO) {
        if (auto* info = dynamic_cast<CHintScriptInfo*>(hintObject))
            SetScriptInfo(info->m_strAct, info->m_strScene, info->m_strPage);
    }
    // Done for each hint, whatever its kind, because the current cue or its absence decides
    // whether typing is allowed.
    UpdateReadOnly();
}

void CNotesView::FlashCaption(bool invert) {
    // Inverting is a swap of two colours, so a second call with the same value would undo it.
    // m_bInverted has to stay in step with the palette for this check to work.
    if (invert == m_bInverted) return;
    m_bInverted = invert;
    plat::FrameWnd* frame = GetParentFrame();
    QWidget* window = frame;
    // For an MDI child the caption belongs to the surrounding subwindow, not to the frame itself.
    if (auto* child = dynamic_cast<plat::MDIChildWnd*>(frame); child && child->GetSubWindow())
        window = child->GetSubWindow();
    if (window == nullptr) return;
    // The caption's colours swapped, as the system's window flash inverts it;
    // the window's own colours stay.
    QPalette palette = window->palette();
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        QColor highlight = palette.color(group, QPalette::Highlight);
        QColor text = palette.color(group, QPalette::HighlightedText);
        palette.setColor(group, QPalette::Highlight, text);
        palette.setColor(group, QPalette::HighlightedText, highlight);
    }
    window->setPalette(palette);
}

// The caption is already inverted when the timer starts. With the count at 6, six ticks toggle it,
// ending inverted, and the seventh, after about 3.5 seconds, restores it, stops the timer and
// resets the count for the next flash.
void CNotesView::OnFlashTimer() {
    --m_nFlashCount;
    if (m_nFlashCount >= 0) {
        FlashCaption(!m_bInverted);
        return;
    }
    FlashCaption(false);
    m_flash->KillTimer(kFlashTimer);
    m_nFlashTimer = 0;
    m_nFlashCount = kFlashCount;
}

// Stores the whole text at each change, not just the part that was edited.
void CNotesView::OnNotesChanged() {
    CCuesDoc* doc = GetCuesDoc();
    if (doc == nullptr) return;
    doc->SetModifiedFlag(true);
    doc->SetNotes(GetText());
}

void CNotesView::RegisterCommands() {
    auto editable = [this](plat::CmdUI* ui) { ui->Enable(CanEdit()); };
    AddCommand(ID_NOTES_CLEAR, [this] {
        if (!CanEdit()) return;
        // The flag silences textChanged, so the document is told once, by the explicit call below,
        // and not twice.
        m_bSetting = true;
        m_pEdit->clear();
        m_bSetting = false;
        OnNotesChanged();
    });
    AddUpdate(ID_NOTES_CLEAR, editable);
    AddCommand(ID_NOTES_DELETE, [this] {
        if (!CanEdit()) return;
        QTextCursor cursor = m_pEdit->textCursor();
        // Without a selection the character after the cursor is taken, as the Delete key does: in
        // "abc" with the cursor behind "a", "b" goes.
        if (!cursor.hasSelection()) cursor.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor);
        m_bSetting = true;
        cursor.removeSelectedText();
        m_bSetting = false;
        m_pEdit->setTextCursor(cursor);
        OnNotesChanged();
    });
    AddUpdate(ID_NOTES_DELETE, editable);
    // Undo, cut and paste leave m_bSetting alone, so their changes reach the document through the
    // textChanged handler.
    AddCommand(ID_NOTES_UNDO, [this] { m_pEdit->undo(); });
    AddUpdate(ID_NOTES_UNDO, [this](plat::CmdUI* ui) {
        ui->Enable(CanEdit() && m_pEdit->document()->isUndoAvailable());
    });
    AddCommand(ID_NOTES_CUT, [this] { m_pEdit->cut(); });
    AddUpdate(ID_NOTES_CUT, [this](plat::CmdUI* ui) {
        ui->Enable(CanEdit() && m_pEdit->textCursor().hasSelection());
    });
    AddCommand(ID_NOTES_COPY, [this] { m_pEdit->copy(); });
    // Copying changes nothing, so it needs only a selection and stays available on the play
    // desktop.
    AddUpdate(ID_NOTES_COPY,
              [this](plat::CmdUI* ui) { ui->Enable(m_pEdit->textCursor().hasSelection()); });
    AddCommand(ID_NOTES_PASTE, [this] { m_pEdit->paste(); });
    AddUpdate(ID_NOTES_PASTE, [this](plat::CmdUI* ui) { ui->Enable(CanEdit() && m_pEdit->canPaste()); });
    AddUpdate(ID_INDICATOR_NOTES_CUE, [this](plat::CmdUI* ui) {
        // The update of this pane also refreshes the locks, so they follow a change of cue or
        // desktop that came without a hint.
        UpdateReadOnly();
        CCuesDoc* doc = GetCuesDoc();
        CEffect* effect = doc != nullptr ? doc->GetCurrentEffect() : nullptr;
        std::string number;
        if (effect != nullptr) {
            const int type = effect->GetType();
            const bool follower =
                type == EFFECT_AUTOFOLLOW || type == EFFECT_WAIT || type == EFFECT_MEMO;
            // Autofollow, wait and memo cues show their number only when NumberWaitAuto is set. A
            // cue "12" gives "Q12"; no cue, or a number held back here, gives a disabled "Q ".
            if (m_bNumberWaitAuto || !follower) number = effect->m_strCueNumber;
        }
        ui->SetText(number.empty() ? "Q " : "Q" + number);
        ui->Enable(!number.empty());
    });
    AddUpdate(ID_INDICATOR_NOTES_SCRIPT, [this](plat::CmdUI* ui) {
        CCuesDoc* doc = GetCuesDoc();
        // -1 also stands for a missing document, so the check below protects the calls through
        // doc.
        const int current = doc != nullptr ? doc->GetCurrentCue() : -1;
        std::string act, scene, page;
        if (current != -1) {
            act = doc->GetAct(current);
            scene = doc->GetScene(current);
            page = doc->GetPage(current);
        }
        if (act.empty() && scene.empty() && page.empty()) {
            ui->SetText(" ");
            ui->Enable(false);
        } else {
            // The hyphens stay when a part is empty: act "II", scene "4" and page "37" give
            // "II-4-37", and without the act it is "-4-37".
            ui->SetText(act + "-" + scene + "-" + page);
            ui->Enable(true);
        }
    });
}

// ---------------------------------------------------------------------------
// The frame

CNotesFrm::CNotesFrm() = default;

bool CNotesFrm::CreateFrame(plat::MDIFrameWnd* parent, const std::string& kindName) {
    // When the base class fails, both bars stay null; SavePlacement and RedrawControlBars allow
    // for that.
    if (!CBaseFrame::CreateFrame(parent, kindName)) return false;
    m_wndScriptInfoBar = new CScriptInfoBar;
    AddToolBar(m_wndScriptInfoBar, Qt::TopToolBarArea);
    m_wndStatusBar = new plat::StatusBar;
    m_wndStatusBar->SetIndicators(
        {plat::ID_SEPARATOR, ID_INDICATOR_NOTES_CUE, ID_INDICATOR_NOTES_SCRIPT},
        {"", "Q999.99", "I-22-100"});
    SetStatusBar(m_wndStatusBar);
    AddCommand(ID_NOTES_SCRIPT_BAR, [this] { ToggleScriptInfoBar(); });
    AddUpdate(ID_NOTES_SCRIPT_BAR, [this](plat::CmdUI* ui) {
        ui->Enable(true);
        // isHidden is true only for a bar that was itself hidden; isVisible would also be false
        // while the whole window is not shown.
        ui->SetCheck(m_wndScriptInfoBar->isHidden() ? 0 : 1);
    });
    AddCommand(ID_NOTES_STATUS_BAR, [this] { ToggleStatusBar(); });
    AddUpdate(ID_NOTES_STATUS_BAR, [this](plat::CmdUI* ui) {
        ui->Enable(true);
        ui->SetCheck(m_wndStatusBar->isHidden() ? 0 : 1);
    });
    return true;
}

// Shows the bar if it is hidden and hides it otherwise; the result is the state afterwards, true
// for shown.
bool CNotesFrm::ToggleScriptInfoBar() {
    ShowControlBar(m_wndScriptInfoBar, m_wndScriptInfoBar->isHidden());
    return !m_wndScriptInfoBar->isHidden();
}

bool CNotesFrm::ToggleStatusBar() {
    ShowControlBar(m_wndStatusBar, m_wndStatusBar->isHidden());
    return !m_wndStatusBar->isHidden();
}

void CNotesFrm::SavePlacement(bool save) {
    CBaseFrame::SavePlacement(save);
    // After the base class has restored the placement, a docked bar found anywhere but at the top
    // or bottom is moved to the top. A floating bar stays where it is.
    if (!save && m_wndScriptInfoBar != nullptr && !m_wndScriptInfoBar->isFloating() &&
        toolBarArea(m_wndScriptInfoBar) != Qt::TopToolBarArea &&
        toolBarArea(m_wndScriptInfoBar) != Qt::BottomToolBarArea)
        addToolBar(Qt::TopToolBarArea, m_wndScriptInfoBar);
}

// False tells the caller that the bar belongs to another frame. For its own bar the placement of
// the whole frame is saved.
bool CNotesFrm::SaveBarPlacement(QWidget* bar) {
    if (bar != m_wndScriptInfoBar) return false;
    SavePlacement(true);
    return true;
}

void CNotesFrm::RedrawControlBars() {
    if (m_wndScriptInfoBar != nullptr) {
        m_wndScriptInfoBar->UpdateForDesktop();
        m_wndScriptInfoBar->repaint();
    }
    if (m_wndStatusBar != nullptr) m_wndStatusBar->repaint();
}
