/*
 * Shows one cue's progress and turns buttons and menu commands into calls on that cue. The view
 * looks its effect up in the document's slots for each command; hints from the document make it
 * redraw through ShowEffect, which fills the view's own progress bar and passes caption and times
 * to the frame. The frame composes the final caption from that text and the slot's state, so a
 * slot must be filled or cleared before ShowEffect is called. Held seek buttons travel from a
 * repeater to the frame and on to the view as messages.
 */
#include "lists/CueStatusView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <algorithm>
#include <cstdio>

#include "engine/core/Effect.h"
#include "engine/core/EffectList.h"
#include "lists/CuesDoc.h"
#include "lists/Hints.h"
#include "lists/ViewHints.h"
#include "platform/core/Profile.h"
#include "platform/ui/ControlBars.h"
#include "platform/ui/Frame.h"

namespace {

// Two digits are a minimum width, so long times grow instead of being cut: 125 minutes and 7
// seconds give "125:07".
std::string TwoDigits(const char* format, int a, int b) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, format, a, b);
    return buffer;
}

}  // namespace

CCueStatusView::CCueStatusView(QWidget* parent) : plat::View(parent) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(10, 2, 4, 2);
    m_pProgress = new QProgressBar(this);
    m_pProgress->setTextVisible(false);
    m_pProgress->setRange(0, 100);
    m_pPercent = new QLabel("0%", this);
    m_pPercent->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_pPercent->setMinimumWidth(QFontMetrics(m_pPercent->font()).horizontalAdvance("100%") + 4);
    layout->addWidget(m_pProgress, 1);
    layout->addWidget(m_pPercent);
    resize(256, 30);
    RegisterCommands();
    LoadSettings();
}

CCueStatusView::~CCueStatusView() {
    if (auto* doc = dynamic_cast<CCuesDoc*>(GetDocument())) doc->m_slots.RemoveView(this);
}

void CCueStatusView::LoadSettings() {
    plat::Profile& profile = plat::GetProfile();
    m_nSeekStep = profile.GetProfileInt("Settings", "SeekSpeed", 2000);
    // The backward step is derived here, so both directions move by the same amount; the seek
    // commands read both fields when they run and so follow a later reload.
    m_nSeekStepBack = -m_nSeekStep;
    m_bNumberWaitAuto = profile.GetProfileInt("Settings", "NumberWaitAuto", 0) != 0;
}

CEffect* CCueStatusView::GetEffect() const {
    auto* doc = dynamic_cast<CCuesDoc*>(GetDocument());
    return doc != nullptr ? doc->m_slots.GetEffect(this) : nullptr;
}

// The frame asks the slot, not this argument, whether a cue is shown, so callers change the slot
// first. With position 83500 and length 100000 the elapsed time is 1 minute 23 seconds and the
// remaining 16500 ms show as 0 minutes 16 seconds; both drop the part below a second, so they need
// not add up to the length.
void CCueStatusView::ShowEffect(CEffect* effect) {
    m_pShown = effect;
    m_nPercent = 0;
    int elapsedMinutes = 0, elapsedSeconds = 0, leftMinutes = 0, leftSeconds = 0;
    std::string caption = "Cue Status";
    if (effect != nullptr) {
        effect->AdjustTime();
        const int position = effect->GetPosition();
        elapsedMinutes = position / 60000;
        elapsedSeconds = (position % 60000) / 1000;
        effect->AdjustTime();
        // Past its end a cue has nothing left, never a negative time.
        const int remaining = std::max(0, effect->GetLength() - effect->GetPosition());
        leftMinutes = remaining / 60000;
        leftSeconds = (remaining % 60000) / 1000;
        m_nPercent = effect->GetPercent();
        const int type = effect->GetType();
        const bool follower = type == EFFECT_AUTOFOLLOW || type == EFFECT_WAIT || type == EFFECT_MEMO;
        // A wait, autofollow or memo cue gets a blank in place of its number unless the setting
        // asks for it, even if it carries one.
        std::string number = m_bNumberWaitAuto || !follower ? effect->m_strCueNumber : " ";
        caption = number + " " + effect->GetDescription();
    }
    // Only the bar is limited: at 104 percent it stands at 100 while the label reads "104%".
    m_pProgress->setValue(std::clamp(m_nPercent, 0, 100));
    if (plat::FrameWnd* frame = GetParentFrame()) frame->SetWindowText(caption);
    m_pPercent->setText(QString::number(m_nPercent) + "%");
    if (auto* frame = dynamic_cast<CCueStatusFrm*>(GetParentFrame())) {
        frame->SetElapsedText(elapsedMinutes, elapsedSeconds);
        frame->SetRemainingText(leftMinutes, leftSeconds);
    }
}

void CCueStatusView::OnInitialUpdate() {
    if (auto* frame = dynamic_cast<CBaseFrame*>(GetParentFrame())) frame->ResetPlacement();
    m_pProgress->setValue(0);
    ShowEffect(nullptr);
}

// An empty slot blanks the window on a cue status hint about any cue, which is how it clears after
// the document has freed the slot. A filled slot answers only a hint that carries its own effect,
// compared by address; a title hint redraws in either case, since number or description may have
// changed.
void CCueStatusView::OnUpdate(plat::View*, plat::LPARAM hint, plat::Object* hintObject) {
    CEffect* mine = GetEffect();
    if (hint == HINT_CUE_STATUS) {
        if (mine == nullptr) {
            ShowEffect(nullptr);
            return;
        }
        if (auto* status = dynamic_cast<CHintCueStatus*>(hintObject);
            status != nullptr && status->m_pEffect == mine)
            ShowEffect(mine);
    } else if (hint == HINT_TITLE) {
        ShowEffect(mine);
    }
}

// Both ends of a scrub pass a distance of 0; the movement comes from the seek commands the held
// button repeats in between.
plat::LRESULT CCueStatusView::OnScrub(plat::WPARAM, plat::LPARAM lParam) {
    auto* doc = dynamic_cast<CCuesDoc*>(GetDocument());
    CEffect* effect = GetEffect();
    // Only a cue with a length scrubs; nothing is left seeking.
    if (effect != nullptr && effect->HasDuration())
        effect->Seek(lParam != 0 ? SEEK_BEGIN : SEEK_END_SCRUB, 0);
    if (doc != nullptr) {
        doc->UpdatePlayingStatus();
        doc->RedrawEffect(effect);
    }
    return 0;
}

std::string CCueStatusView::GetPercentText() const {
    return m_pPercent->text().toStdString();
}

int CCueStatusView::GetProgress() const {
    return m_pProgress->value();
}

// The handlers look the effect up again rather than rely on the update state: the slot can empty
// between the two, for instance while a seek button is held.
void CCueStatusView::RegisterCommands() {
    auto shown = [this](plat::CmdUI* ui) { ui->Enable(GetEffect() != nullptr); };
    AddCommand(ID_CUESTATUS_CLEAR, [this] {
        // The slot goes first: with the effect still in it, the frame would take "Cue Status" for
        // a cue's caption instead of building its plain one.
        if (auto* doc = dynamic_cast<CCuesDoc*>(GetDocument())) doc->m_slots.ClearView(this);
        ShowEffect(nullptr);
    });
    AddUpdate(ID_CUESTATUS_CLEAR, shown);
    AddCommand(ID_CUESTATUS_PAUSE, [this] {
        if (CEffect* effect = GetEffect(); effect != nullptr && effect->GetState() == STATE_PLAYING)
            effect->Pause();
    });
    AddUpdate(ID_CUESTATUS_PAUSE, shown);
    AddCommand(ID_CUESTATUS_PLAY, [this] {
        CEffect* effect = GetEffect();
        // The cue is played by its row in the list that owns it; an effect without a list, or no
        // longer a row of it, is left alone.
        if (effect == nullptr || effect->GetOwnerList() == nullptr) return;
        CEffectList* list = effect->GetOwnerList();
        int index = list->GetIndex(effect);
        if (index != -1) list->Play(index, PLAY_MANUAL);
    });
    AddUpdate(ID_CUESTATUS_PLAY, shown);
    AddCommand(ID_CUESTATUS_STOP, [this] {
        CEffect* effect = GetEffect();
        if (effect == nullptr) return;
        int state = effect->GetState();
        if (state == STATE_PLAYING || state == STATE_PAUSED) effect->Stop();
    });
    AddUpdate(ID_CUESTATUS_STOP, shown);
    for (plat::UINT id : {ID_CUESTATUS_SEEK_REVERSE, ID_CUESTATUS_SEEK_FORWARD}) {
        AddCommand(id, [this, id] {
            CEffect* effect = GetEffect();
            if (effect == nullptr || !effect->HasDuration()) return;
            effect->Seek(SEEK_RELATIVE, id == ID_CUESTATUS_SEEK_FORWARD ? m_nSeekStep : m_nSeekStepBack);
            if (auto* doc = dynamic_cast<CCuesDoc*>(GetDocument())) doc->UpdatePlayingStatus();
        });
        AddUpdate(id, shown);
    }
}

// ---------------------------------------------------------------------------
// The frame

CCueStatusFrm::CCueStatusFrm() = default;

bool CCueStatusFrm::CreateFrame(plat::MDIFrameWnd* parent, const std::string& kindName) {
    // The base frame comes first. Until the labels below exist the time setters do nothing, so a
    // view that shows its cue during creation does no harm.
    if (!CBaseFrame::CreateFrame(parent, kindName)) return false;
    m_wndRemainingBar = new plat::ToolBar("Time Left");
    m_pRemaining = new QLabel("<00:00>");
    m_wndRemainingBar->addWidget(m_pRemaining);
    m_wndElapsedBar = new plat::ToolBar("Time Elapsed");
    m_pElapsed = new QLabel("00:00");
    m_wndElapsedBar->addWidget(m_pElapsed);
    m_wndToolBar = new plat::ToolBar("Button");
    m_wndToolBar->SetButtons({{ID_CUESTATUS_SEEK_REVERSE, {}, "<<"},
                              {ID_CUESTATUS_PLAY, ":/icons/play.svg", "Play"},
                              {ID_CUESTATUS_PAUSE, {}, "||"},
                              {ID_CUESTATUS_STOP, ":/icons/stop.svg", "Stop"},
                              {ID_CUESTATUS_SEEK_FORWARD, {}, ">>"}},
                             this);
    for (plat::ToolBar* bar : {m_wndRemainingBar, m_wndElapsedBar, m_wndToolBar}) {
        bar->setAllowedAreas(Qt::BottomToolBarArea);
        AddToolBar(bar, Qt::BottomToolBarArea);
    }
    // A held seek button scrubs: the begin, a step on the window timer
    // while held, the end.
    auto attach = [this](plat::UINT id, plat::UINT step) {
        // Needs the buttons set above, as the repeater works on the toolbar's real button; without
        // one the result is an empty pointer and that direction does not repeat.
        int index = m_wndToolBar->CommandToIndex(id);
        auto* button = qobject_cast<QAbstractButton*>(
            m_wndToolBar->widgetForAction(m_wndToolBar->GetAction(index)));
        if (button == nullptr) return std::unique_ptr<CButtonRepeater>();
        auto repeater = std::make_unique<CButtonRepeater>(button);
        repeater->m_pTarget = this;
        repeater->m_nStartMessage = WM_CUESTATUS_SCRUB;
        // The repeated message is the seek command's own id, which OnRepeatMessage passes on to
        // the view like a click; start and end use two values 0x100 apart so that they can be told
        // from it and from each other.
        repeater->m_nRepeatMessage = step;
        repeater->m_nEndMessage = WM_CUESTATUS_SCRUB + 0x100;
        return repeater;
    };
    m_reverse = attach(ID_CUESTATUS_SEEK_REVERSE, ID_CUESTATUS_SEEK_REVERSE);
    m_forward = attach(ID_CUESTATUS_SEEK_FORWARD, ID_CUESTATUS_SEEK_FORWARD);
    AddCommand(ID_CUESTATUS_TOOLBAR, [this] { ToggleToolBar(); });
    AddCommand(ID_CUESTATUS_ELAPSED_BAR, [this] { ToggleTimeBar(); });
    AddCommand(ID_CUESTATUS_REMAINING_BAR, [this] { ToggleRemainingBar(); });
    for (plat::UINT id : {ID_CUESTATUS_TOOLBAR, ID_CUESTATUS_ELAPSED_BAR, ID_CUESTATUS_REMAINING_BAR})
        AddUpdate(id, [this, id](plat::CmdUI* ui) {
            ui->Enable(true);
            ui->SetCheck(IsBarVisible(id) ? 1 : 0);
        });
    return true;
}

plat::LRESULT CCueStatusFrm::OnRepeatMessage(plat::UINT message) {
    auto* view = dynamic_cast<CCueStatusView*>(GetActiveView());
    if (view == nullptr) return 0;
    if (message == WM_CUESTATUS_SCRUB) return view->OnScrub(0, 1);
    if (message == WM_CUESTATUS_SCRUB + 0x100) return view->OnScrub(0, 0);
    view->OnCmdMsg(message, plat::CN_COMMAND, nullptr);
    return 0;
}

void CCueStatusFrm::SetElapsedText(int minutes, int seconds) {
    if (m_pElapsed) m_pElapsed->setText(QString::fromStdString(TwoDigits("%02d:%02d", minutes, seconds)));
}

void CCueStatusFrm::SetRemainingText(int minutes, int seconds) {
    if (m_pRemaining)
        m_pRemaining->setText(QString::fromStdString(TwoDigits("<%02d:%02d>", minutes, seconds)));
}

std::string CCueStatusFrm::GetElapsedText() const {
    return m_pElapsed ? m_pElapsed->text().toStdString() : std::string();
}

std::string CCueStatusFrm::GetRemainingText() const {
    return m_pRemaining ? m_pRemaining->text().toStdString() : std::string();
}

bool CCueStatusFrm::IsBarVisible(plat::UINT commandId) const {
    const QWidget* bar = commandId == ID_CUESTATUS_TOOLBAR        ? m_wndToolBar
                         : commandId == ID_CUESTATUS_ELAPSED_BAR ? m_wndElapsedBar
                         : commandId == ID_CUESTATUS_REMAINING_BAR ? m_wndRemainingBar
                                                                   : nullptr;
    // isHidden() asks for the bar's own state: a bar that is switched on stays checked even while
    // the frame itself is not on screen, where isVisible() would say no.
    return bar != nullptr && !bar->isHidden();
}

bool CCueStatusFrm::ToggleToolBar() {
    ShowControlBar(m_wndToolBar, m_wndToolBar->isHidden());
    return !m_wndToolBar->isHidden();
}

bool CCueStatusFrm::ToggleTimeBar() {
    ShowControlBar(m_wndElapsedBar, m_wndElapsedBar->isHidden());
    return !m_wndElapsedBar->isHidden();
}

bool CCueStatusFrm::ToggleRemainingBar() {
    ShowControlBar(m_wndRemainingBar, m_wndRemainingBar->isHidden());
    return !m_wndRemainingBar->isHidden();
}

// Works from the raw text to the cue's caption: a list prefix of four characters and everything
// from the first asterisk on are cut, then this frame's own letter is put in front. With the
// letter B, "{A} 12 Thunder*" becomes "12 Thunder" and then "{B} 12 Thunder".
std::string CCueStatusFrm::BuildStatusCaption(const std::string& requested) const {
    auto* doc = GetActiveDocument();
    if (doc == nullptr) return requested;
    auto* view = dynamic_cast<CCueStatusView*>(GetActiveView());
    if (view == nullptr || view->GetEffect() == nullptr) return BuildCaption();
    std::string text = requested;
    if (text.size() > 3 && text[0] == '{' && text[2] == '}') text = text.substr(4);
    if (size_t star = text.find('*'); star != std::string::npos) text.erase(star);
    // Not a cue's caption: the last one stays.
    if (text.empty() || text == doc->GetTitle() || text.find(':') != std::string::npos)
        return m_strLastCaption;
    return m_strListLetter.empty() ? text : "{" + m_strListLetter + "} " + text;
}

void CCueStatusFrm::SetWindowText(const std::string& text) {
    // The text is kept as requested, so OnUpdateFrameTitle can build the caption anew when the
    // letter or the slot has changed.
    m_strRequested = text;
    std::string caption = BuildStatusCaption(text);
    if (caption == m_strLastCaption) return;
    m_strLastCaption = caption;
    plat::MDIChildWnd::SetWindowText(caption);
}

void CCueStatusFrm::OnUpdateFrameTitle(bool) {
    SetWindowText(m_strRequested);
    if (GetMDIFrame() != nullptr) GetMDIFrame()->OnUpdateFrameTitle(true);
}

void CCueStatusFrm::DockBars() {
    for (plat::ToolBar* bar : {m_wndRemainingBar, m_wndElapsedBar, m_wndToolBar})
        if (bar != nullptr && toolBarArea(bar) != Qt::BottomToolBarArea)
            addToolBar(Qt::BottomToolBarArea, bar);
}

void CCueStatusFrm::SavePlacement(bool save) {
    CBaseFrame::SavePlacement(save);
    // Restoring may bring back another dock area, so the bars are put at the bottom again
    // afterwards.
    if (!save) DockBars();
}

bool CCueStatusFrm::SaveBarPlacement(QWidget* bar) {
    if (bar != m_wndElapsedBar && bar != m_wndRemainingBar) return false;
    SavePlacement(true);
    return true;
}

void CCueStatusFrm::RedrawControlBars() {
    // repaint() draws at once, where update() would wait for the event loop.
    for (QWidget* bar : {static_cast<QWidget*>(m_wndToolBar), static_cast<QWidget*>(m_wndElapsedBar),
                         static_cast<QWidget*>(m_wndRemainingBar)})
        if (bar != nullptr) bar->repaint();
}
