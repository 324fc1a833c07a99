/*
 * Lets the operator set assignment, gang and left and right levels for each mixer strip. Slider
 * and edit handlers meet in SetSide, which stores the level in m_private, brings the controls in
 * line and, with Ctrl held, moves the other assigned strips; LivePreview then sends the levels to
 * what is playing. WriteBack carries m_private to the target on Apply, and sooner when an Assign
 * box changes on the effect sheet. m_committed is the state Cancel returns to, and m_bWrittenEarly
 * tells whether the target has to be put back. Code that sets the controls must silence their
 * handlers, or they would run again.
 */
#include "engine/sheets/ChannelPage.h"

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "engine/core/Effect.h"
#include "engine/sheets/EffectProperty.h"

namespace {

constexpr int kFull = CChannelMixer::kFullLevel;

// Set while a mixer page writes its own edits, so their change handlers
// leave the levels alone.
bool g_bUpdatingEdits = false;

// Sets the flag for a scope and then restores the earlier value instead of clearing it. Guards
// nest, as when OnEdit calls SetSide, and the flag must stay set until the outermost one ends.
class EditGuard {
public:
    EditGuard() : m_was(g_bUpdatingEdits) { g_bUpdatingEdits = true; }
    ~EditGuard() { g_bUpdatingEdits = m_was; }
    EditGuard(const EditGuard&) = delete;
    EditGuard& operator=(const EditGuard&) = delete;

private:
    bool m_was;
};

// Levels are hundredths of a decibel below kFull: kFull shows as "0.00" and kFull - 650 as "6.50".
QString Attenuation(int level) {
    return QString::number((kFull - level) * 0.01, 'f', 2);
}

bool IsPlaying(const CEffect* effect) {
    return effect && effect->GetState() == STATE_PLAYING;
}

}  // namespace

CChannelPage::CChannelPage() : plat::PropertyPage("Mixer") {
    Build();
}

CChannelPage::CChannelPage(CEffectProperty& sheet) : plat::PropertyPage("Mixer"), m_pSheet(&sheet) {
    Build();
}

CChannelPage::~CChannelPage() = default;

void CChannelPage::Build() {
    // Asks for the key state at this moment, not the state as of the last event handled.
    // SetCtrlProbe can replace it.
    m_ctrlDown = [] {
        return QApplication::queryKeyboardModifiers().testFlag(Qt::ControlModifier);
    };
    auto* layout = new QVBoxLayout(this);
    m_pCaption = new QLabel(this);
    m_pCaption->setWordWrap(true);
    m_pCaption->hide();
    layout->addWidget(m_pCaption);
    auto* grid = new QGridLayout;
    layout->addLayout(grid);
    for (int n = 1; n <= kStrips; ++n) {
        Strip& strip = m_strips[n];
        const int column = (n - 1) * 2;
        auto* title = new QLabel(QString::number(n), this);
        grid->addWidget(title, 0, column, 1, 2, Qt::AlignHCenter);
        strip.assign = new QCheckBox(QStringLiteral("Assign"), this);
        strip.gang = new QCheckBox(QStringLiteral("Gang"), this);
        grid->addWidget(strip.assign, 1, column, 1, 2);
        grid->addWidget(strip.gang, 2, column, 1, 2);
        grid->addWidget(new QLabel(QStringLiteral("L:"), this), 3, column, Qt::AlignHCenter);
        grid->addWidget(new QLabel(QStringLiteral("R:"), this), 3, column + 1, Qt::AlignHCenter);
        for (Side side : {LEFT, RIGHT}) {
            auto* slider = new QSlider(Qt::Vertical, this);
            slider->setRange(0, kFull);
            // Position 0 at the top: full level sits there.
            slider->setInvertedAppearance(true);
            // Wheel up and Page Up now lower the position, which raises the level, in keeping with
            // the inverted appearance.
            slider->setInvertedControls(true);
            slider->setMinimumHeight(120);
            strip.slider[side] = slider;
            grid->addWidget(slider, 4, column + side, Qt::AlignHCenter);
            auto* edit = new QLineEdit(this);
            edit->setFixedWidth(48);
            strip.edit[side] = edit;
            grid->addWidget(edit, 5, column + side);
            connect(slider, &QSlider::valueChanged, this,
                    [this, n, side](int position) { OnSlider(n, side, position); });
            connect(edit, &QLineEdit::textChanged, this, [this, n, side] { OnEdit(n, side); });
        }
        grid->addWidget(new QLabel(QStringLiteral("-dB"), this), 6, column, 1, 2, Qt::AlignHCenter);
        connect(strip.assign, &QCheckBox::toggled, this, [this, n](bool on) { OnAssign(n, on); });
        connect(strip.gang, &QCheckBox::toggled, this, [this, n](bool on) { OnGang(n, on); });
    }
    layout->addStretch();
}

void CChannelPage::SetCaptionText(const std::string& text) {
    m_caption = QString::fromStdString(text);
    m_pCaption->setText(m_caption);
    m_pCaption->setVisible(!m_caption.isEmpty());
}

QCheckBox* CChannelPage::AssignBox(int strip) const {
    return Valid(strip) ? m_strips[strip].assign : nullptr;
}
QCheckBox* CChannelPage::GangBox(int strip) const {
    return Valid(strip) ? m_strips[strip].gang : nullptr;
}
QSlider* CChannelPage::Slider(int strip, Side side) const {
    return Valid(strip) ? m_strips[strip].slider[side] : nullptr;
}
QLineEdit* CChannelPage::Edit(int strip, Side side) const {
    return Valid(strip) ? m_strips[strip].edit[side] : nullptr;
}

// A mixer set by the owner takes precedence over the sheet's; with neither the result is null and
// callers skip the copy.
CChannelMixer* CChannelPage::TargetMixer() const {
    if (m_pTarget) return m_pTarget;
    return m_pSheet ? m_pSheet->GetMixer() : nullptr;
}

bool CChannelPage::AssignmentOnly() const {
    return m_bAssignmentOnly || (m_pSheet && !m_pSheet->MixerLevelsEnabled());
}

void CChannelPage::OnInitDialog() {
    if (CChannelMixer* target = TargetMixer()) {
        m_private.CopyFrom(*target);
        m_committed.CopyFrom(*target);
    }
    for (int n = 1; n <= kStrips; ++n) {
        Strip& strip = m_strips[n];
        // Without the blockers, setting the boxes would run OnAssign, which writes to the target
        // and applies changes to the effect merely because the page opened.
        QSignalBlocker a(strip.assign), g(strip.gang);
        strip.assign->setChecked(m_private.GetAssignFlag(n) != 0);
        strip.gang->setChecked(m_private.GetGangFlag(n) != 0);
    }
    RefreshAll();
    // Comes after the boxes are set, because EnableStrips reads the Assign boxes to decide which
    // levels can be edited.
    EnableStrips();
    if (!m_caption.isEmpty()) m_pCaption->setMinimumHeight(m_pCaption->sizeHint().height() + 64);
}

bool CChannelPage::OnSetActive() {
    if (!m_pSheet) return true;
    // Levels not yet applied are heard again when the operator comes back to this tab.
    if (CEffect* playing = PlayingEffect()) playing->AdjustVolume(m_private);
    return true;
}

CEffect* CChannelPage::PlayingEffect() const {
    if (!m_pSheet) return nullptr;
    if (IsPlaying(m_pSheet->GetWorkingCopy())) return m_pSheet->GetWorkingCopy();
    if (IsPlaying(m_pSheet->GetEffect())) return m_pSheet->GetEffect();
    return nullptr;
}

void CChannelPage::WriteBack(const CChannelMixer& from) {
    auto write = [&from](CChannelMixer& to) {
        const int pairMode = to.GetPairMode();
        to.CopyFrom(from);
        to.SetPairMode(pairMode);
    };
    if (CChannelMixer* target = TargetMixer()) write(*target);
    // The edit copy's mixer is kept in step too, unless it is the target itself and has just been
    // written.
    if (m_pSheet)
        if (CEffect* copy = m_pSheet->GetEditCopy())
            if (&copy->m_assignments != TargetMixer()) write(copy->m_assignments);
}

bool CChannelPage::OnApply() {
    WriteBack(m_private);
    // The applied state becomes the new point of return, so a later Cancel undoes only what was
    // changed after this Apply.
    m_committed.CopyFrom(m_private);
    m_bWrittenEarly = false;
    SetModified(false);
    return true;
}

void CChannelPage::OnCancel() {
    // Without a sheet nothing leaves m_private before Apply, so there is nothing to undo.
    if (!m_pSheet) return;
    // Assign changes went to the effect at once: put back what it had.
    if (m_bWrittenEarly) {
        // The mixers are restored first, so that ApplyAssignmentsNow works from the old
        // assignments and not the abandoned ones.
        WriteBack(m_committed);
        m_private.CopyFrom(m_committed);
        m_bWrittenEarly = false;
        ApplyAssignmentsNow(m_committed);
    }
    CEffect* effect = m_pSheet->GetEffect();
    // The edit copy's mixer is the right source here: this page changes it only through WriteBack,
    // so it holds no levels that were merely previewed.
    CEffect* copy = m_pSheet->GetEditCopy();
    // Undoes what the live preview changed.
    if (effect && copy) effect->AdjustVolume(copy->m_assignments);
}

void CChannelPage::ApplyAssignmentsNow(CChannelMixer& levels) {
    if (!m_pSheet) return;
    CEffect* effect = m_pSheet->GetEffect();
    CEffect* copy = m_pSheet->GetWorkingCopy();
    CEffect* playing = IsPlaying(effect) ? effect : IsPlaying(copy) ? copy : nullptr;
    if (playing) {
        // max keeps a higher change level that is already pending. The level is raised before
        // ApplyChanges is called.
        playing->m_nChangeLevel = std::max(playing->m_nChangeLevel, 2);
        playing->ApplyChanges();
        // ApplyChanges may have cued it anew: the levels the page shows.
        playing->AdjustVolume(levels);
    } else if (effect) {
        effect->m_nChangeLevel = std::max(effect->m_nChangeLevel, 3);
        effect->ApplyChanges();
    }
}

void CChannelPage::RefreshStrip(int strip) {
    // The two guards cover different handlers: this one makes OnEdit return early, and the signal
    // blocker keeps OnSlider from running.
    EditGuard guard;
    Strip& s = m_strips[strip];
    const int level[2] = {m_private.GetVolumeLeft(strip), m_private.GetVolumeRight(strip)};
    for (Side side : {LEFT, RIGHT}) {
        QSignalBlocker block(s.slider[side]);
        s.slider[side]->setValue(kFull - level[side]);
        s.edit[side]->setText(Attenuation(level[side]));
    }
}

void CChannelPage::RefreshAll() {
    for (int n = 1; n <= kStrips; ++n) RefreshStrip(n);
}

void CChannelPage::EnableStrips() {
    // Assign stays available even when only assignments may be edited. A strip's sliders and edits
    // also need its Assign box checked.
    const bool levels = !AssignmentOnly();
    for (int n = 1; n <= kStrips; ++n) {
        Strip& s = m_strips[n];
        s.assign->setEnabled(true);
        s.gang->setEnabled(levels);
        const bool on = levels && s.assign->isChecked();
        for (Side side : {LEFT, RIGHT}) {
            s.slider[side]->setEnabled(on);
            s.edit[side]->setEnabled(on);
        }
    }
}

void CChannelPage::SetSide(int strip, Side side, int level, QLineEdit* typed) {
    level = std::clamp(level, 0, kFull);
    // Read before the store below overwrites it, since the Ctrl move needs the distance travelled.
    const int before =
        side == LEFT ? m_private.GetVolumeLeft(strip) : m_private.GetVolumeRight(strip);
    auto store = [&](Side which) {
        if (which == LEFT)
            m_private.SetVolumeLeft(strip, level);
        else
            m_private.SetVolumeRight(strip, level);
        EditGuard guard;
        QSignalBlocker block(m_strips[strip].slider[which]);
        m_strips[strip].slider[which]->setValue(kFull - level);
        QLineEdit* edit = m_strips[strip].edit[which];
        // Rewriting the edit being typed in would turn "6" into "6.00" under the operator's
        // cursor.
        if (edit != typed) edit->setText(Attenuation(level));
    };
    store(side);
    // Gang gives the other side the same level, not the same movement: a difference between left
    // and right is lost at the first change.
    if (m_private.GetGangFlag(strip)) store(side == LEFT ? RIGHT : LEFT);
    m_bCtrl = m_ctrlDown && m_ctrlDown();
    if (!m_bCtrl) return;
    // Other assigned strips shift by the distance, so each keeps its own setting: going from kFull
    // - 1000 to kFull - 400 adds 600 to both of their sides. The distance uses the clamped level,
    // so input beyond the range does not push them further.
    const int moved = level - before;
    for (int n = 1; n <= kStrips; ++n) {
        if (n == strip || !m_private.GetAssignFlag(n)) continue;
        m_private.SetVolumeLeft(n, m_private.GetVolumeLeft(n) + moved);
        m_private.SetVolumeRight(n, m_private.GetVolumeRight(n) + moved);
        RefreshStrip(n);
    }
}

void CChannelPage::OnSlider(int strip, Side side, int position) {
    SetSide(strip, side, kFull - position, nullptr);
    LivePreview();
    SetModified();
}

void CChannelPage::OnEdit(int strip, Side side) {
    if (g_bUpdatingEdits) return;
    EditGuard guard;
    Strip& s = m_strips[strip];
    const QString text = s.edit[side]->text();
    bool ok = false;
    const double dB = text.trimmed().toDouble(&ok);
    // Half-typed text ("", "-") moves nothing: an emptied edit must not
    // jump a playing effect to full level.
    if (!ok || !std::isfinite(dB)) return;
    // "6.5" becomes 650, hence level kFull - 650. The clamp comes before the cast because
    // converting a double outside the range of int is undefined. "-3" gives -300, which SetSide
    // limits to full level.
    const int a = static_cast<int>(std::clamp(dB * 100.0, -1.0e6, 1.0e6));
    {
        QSignalBlocker block(s.slider[side]);
        s.slider[side]->setValue(a);
    }
    SetSide(strip, side, kFull - a, s.edit[side]);
    // Replaces the formatted text SetSide put there, so both ganged edits read alike while typing.
    // The guard above keeps this from starting OnEdit for the other side.
    if (m_private.GetGangFlag(strip)) s.edit[side == LEFT ? RIGHT : LEFT]->setText(text);
    LivePreview();
    SetModified();
}

void CChannelPage::OnAssign(int strip, bool on) {
    m_private.SetAssignFlag(strip, on ? 1 : 0);
    SetModified();
    if (m_pSheet) {
        // The effect's outputs follow at once; Cancel still takes it back.
        WriteBack(m_private);
        m_bWrittenEarly = true;
        ApplyAssignmentsNow(m_private);
    }
    EnableStrips();
}

void CChannelPage::OnGang(int strip, bool on) {
    // Checking Gang does not level the two sides; they meet at the next level change on the strip.
    m_private.SetGangFlag(strip, on ? 1 : 0);
    SetModified();
}

void CChannelPage::LivePreview() {
    if (!m_pSheet) return;
    if (CEffect* playing = PlayingEffect()) playing->AdjustVolume(m_private);
    // The sheet's preview effect is separate from the one PlayingEffect finds, so both may receive
    // the levels.
    CEffect* preview = m_pSheet->GetPreviewEffect();
    if (IsPlaying(preview)) preview->AdjustVolume(m_private);
}
