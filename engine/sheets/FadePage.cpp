/*
 * Edits a fade cue: its target row, its length and its curve, with a preview that plays the
 * target. Changes of target and length go at once to the sheet's edit copy, whose description
 * follows them, while OnApply reads the controls again and writes the fade itself. One thing
 * reaches the fade early: choosing a target sets its pair modes, so these are remembered and
 * OnCancel puts them back. The preview plays a clone that the page owns and whose notifications go
 * to a private window; StopPreview ends it and clears the sheet's pointer to it.
 */
#include "engine/sheets/FadePage.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "engine/core/EffectList.h"
#include "engine/core/FadeEffect.h"
#include "engine/core/PlugInEffect.h"
#include "engine/sheets/EffectProperty.h"

// Receives the preview copy's notifications, so they reach neither the list
// nor the document (the copy is no row of theirs).
class CFadePage::ReleaseWindow : public plat::Window {
public:
    explicit ReleaseWindow(CFadePage* page) : page_(page) { Create("FadePreview", nullptr, 0); }
    ~ReleaseWindow() override { DestroyWindow(); }
    plat::LRESULT OnMessage(plat::UINT msg, plat::WPARAM wParam, plat::LPARAM lParam) override {
        // The effect arrives in lParam and the reason in wParam. Other messages are swallowed with
        // 0 and do not reach the base class.
        if (msg == WM_EFFECT_RELEASED)
            page_->OnPreviewReleased(reinterpret_cast<CEffect*>(lParam), static_cast<int>(wParam));
        return 0;
    }

private:
    CFadePage* page_;
};

namespace {

// The longest fade. In milliseconds it is 1,000,000, so the conversions to int below cannot
// overflow once the range is checked.
constexpr int kMaxSeconds = 1000;

// A picture of a fade curve; a click on it selects its radio button.
class CurvePicture : public QLabel {
public:
    CurvePicture(int fadeType, QRadioButton* button, QWidget* parent)
        : QLabel(parent), button_(button) {
        constexpr int w = 48;
        constexpr int h = 32;
        QPixmap picture(w, h);
        picture.fill(Qt::white);
        QPainter painter(&picture);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(Qt::gray, 1));
        painter.drawRect(0, 0, w - 1, h - 1);
        QPainterPath path;
        // x runs from 0 to 43, so percent covers exactly 0 to 100. A level of 10000 lands at y = 2
        // near the top and a level of 0 at y = 29, which keeps the curve inside the frame.
        for (int x = 0; x <= w - 5; ++x) {
            double percent = 100.0 * x / (w - 5);
            double level = CFadeEffect::CurveValue(fadeType, 10000.0, 0.0, percent);
            QPointF p(2 + x, 2 + (h - 5) * (1.0 - level / 10000.0));
            if (x == 0)
                path.moveTo(p);
            else
                path.lineTo(p);
        }
        painter.setPen(QPen(QColor(0, 0, 160), 2));
        painter.drawPath(path);
        painter.end();
        setPixmap(picture);
        setFixedSize(w, h);
    }

protected:
    void mousePressEvent(QMouseEvent* event) override {
        // A click rather than setChecked, because the button group reports idClicked only for
        // clicks, and that signal marks the page as modified.
        if (event->button() == Qt::LeftButton) button_->click();
    }

private:
    QRadioButton* button_;
};

// The up-down steps whole numbers within the range; a fraction is dropped.
void StepWithin(CSheetSpinEdit* edit, int d, double min, double max) {
    // From "2.7" a step up gives 3 and a step down gives 1. Text that is no finite number counts
    // as the minimum before the step is added.
    bool ok = false;
    double value = edit->text().trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(value)) value = min;
    edit->SetText(QString::number(std::clamp(std::trunc(value) + d, min, max), 'g', 15));
}

// Offered as a fade's target: rows whose levels the fade can move.
bool IsFadeTarget(const CEffect* effect) {
    switch (effect->GetType()) {
        case EFFECT_CD:
        case EFFECT_MIDI_SEQUENCE:
        case EFFECT_WAVE:
            return true;
        default:
            break;
    }
    // A plug-in effect qualifies only when its plug-in is present and handles volume.
    if (!IsPlugInType(effect->GetType())) return false;
    auto* plugIn = dynamic_cast<const CPlugInEffect*>(effect);
    return plugIn && plugIn->GetPlugIn() && plugIn->GetPlugIn()->HandlesVolume();
}

// Narrower than IsFadeTarget: a plug-in row can be faded but not previewed.
bool CanPreview(const CEffect* effect) {
    int type = effect->GetType();
    return type == EFFECT_CD || type == EFFECT_MIDI_SEQUENCE || type == EFFECT_WAVE;
}

}  // namespace

CFadePage::CFadePage(CEffectProperty& sheet) : plat::PropertyPage("Fade"), m_pSheet(&sheet) {
    auto* layout = new QVBoxLayout(this);
    auto* targetLabel = new QLabel(QStringLiteral("Fade this effect"), this);
    m_pTarget = new QComboBox(this);
    m_pTarget->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_pTarget->setMinimumContentsLength(40);
    targetLabel->setBuddy(m_pTarget);
    layout->addWidget(targetLabel);
    layout->addWidget(m_pTarget);

    auto* lengthRow = new QHBoxLayout;
    auto* lengthLabel = new QLabel(QStringLiteral("Duration of fade in seconds"), this);
    m_pLength = new CSheetSpinEdit(this);
    m_pLength->setFixedWidth(90);
    m_pLength->SetAcceleration(1000, 1, 5000, 10);
    lengthLabel->setBuddy(m_pLength);
    lengthRow->addWidget(lengthLabel);
    lengthRow->addWidget(m_pLength);
    lengthRow->addStretch();
    layout->addLayout(lengthRow);

    auto* typeBox = new QGroupBox(QStringLiteral("Fade Type"), this);
    auto* typeLayout = new QGridLayout(typeBox);
    auto* group = new QButtonGroup(this);
    const char* names[3] = {"Linear", "Log", "Anti-log"};
    for (int type = 0; type < 3; ++type) {
        m_pType[type] = new QRadioButton(QString::fromLatin1(names[type]), typeBox);
        group->addButton(m_pType[type], type);
        typeLayout->addWidget(m_pType[type], 0, type, Qt::AlignHCenter);
        typeLayout->addWidget(new CurvePicture(type, m_pType[type], typeBox), 1, type,
                              Qt::AlignHCenter);
    }
    layout->addWidget(typeBox);

    auto* buttons = new QHBoxLayout;
    m_pPreview = new QPushButton(QStringLiteral("&Preview"), this);
    m_pStop = new QPushButton(QStringLiteral("&Stop"), this);
    m_pStop->hide();
    buttons->addWidget(m_pPreview);
    buttons->addWidget(m_pStop);
    buttons->addStretch();
    layout->addLayout(buttons);
    layout->addStretch();

    // The flag keeps the filling of the controls in OnInitDialog from counting as an edit; the
    // length field below does the same.
    connect(m_pTarget, &QComboBox::currentIndexChanged, this, [this] {
        if (m_bInitialised) OnSelectionChanged();
    });
    m_pLength->onStep = [this](int d) { StepWithin(m_pLength, d, 0, kMaxSeconds); };
    m_pLength->onTextChanged = [this] {
        if (m_bInitialised) OnLengthChanged();
    };
    // The curve goes to no copy here; OnApply reads the buttons.
    connect(group, &QButtonGroup::idClicked, this, [this] { SetModified(); });
    connect(m_pPreview, &QPushButton::clicked, this, [this] { OnPreview(); });
    connect(m_pStop, &QPushButton::clicked, this, [this] { OnStopPreview(); });
}

CFadePage::~CFadePage() {
    // The sheet is going too: only the copy is stopped.
    m_pSheet = nullptr;
    // With m_pSheet cleared, StopPreview leaves the sheet's preview pointer alone.
    StopPreview();
}

QRadioButton* CFadePage::FadeTypeButton(int type) const {
    return type >= 0 && type < 3 ? m_pType[type] : nullptr;
}

CFadeEffect* CFadePage::Effect() const {
    return m_pSheet ? dynamic_cast<CFadeEffect*>(m_pSheet->GetEffect()) : nullptr;
}

CFadeEffect* CFadePage::Copy() const {
    return m_pSheet ? dynamic_cast<CFadeEffect*>(m_pSheet->GetEditCopy()) : nullptr;
}

CEffect* CFadePage::SelectedTarget() const {
    if (m_pTarget->currentIndex() < 0) return nullptr;
    // The row was stored as a CEffect pointer turned into void*, so it has to be read back as
    // exactly that type.
    return static_cast<CEffect*>(m_pTarget->currentData().value<void*>());
}

int CFadePage::SelectedFadeType() const {
    for (int type = 0; type < 3; ++type)
        if (m_pType[type]->isChecked()) return type;
    return CFadeEffect::FADE_LINEAR;
}

bool CFadePage::ReadLength(double& seconds) const {
    bool ok = false;
    seconds = m_pLength->text().trimmed().toDouble(&ok);
    return ok && std::isfinite(seconds);
}

void CFadePage::SwitchMixerPage(int pairMode) {
    if (m_pSheet) m_pSheet->SetMixerPage(pairMode);
}

void CFadePage::OnInitDialog() {
    CFadeEffect* fade = Effect();
    CFadeEffect* copy = Copy();
    if (!fade || !copy) return;
    // Remembered before OnSelectionChanged below overwrites them with the target's pair mode.
    m_nPairModes[0] = fade->m_assignments.GetPairMode();
    m_nPairModes[1] = fade->m_liveLevels.GetPairMode();

    copy->AdjustTime();
    m_pLength->SetText(QString::number(copy->GetLength() * 0.001, 'g', 15));
    int type = copy->GetFadeType();
    // An unknown curve type is shown as linear, which also keeps the index within the three
    // buttons.
    m_pType[type == CFadeEffect::FADE_LOG || type == CFadeEffect::FADE_ANTILOG
                ? type
                : CFadeEffect::FADE_LINEAR]
        ->setChecked(true);

    // The rows above the fade whose levels it can move.
    {
        QSignalBlocker block(m_pTarget);
        m_pTarget->clear();
        if (CEffectList* list = fade->GetOwnerList()) {
            int current = -1;
            for (int i = 0; i < list->GetCount(); ++i) {
                CEffect* effect = list->GetEffect(i);
                // The list is walked from the top and ends at the fade itself, so a fade can
                // target only rows before it.
                if (!effect || effect == fade) break;
                SwitchMixerPage(effect->m_assignments.GetPairMode());
                if (!IsFadeTarget(effect)) continue;
                m_pTarget->addItem(QString::fromStdString(effect->GetListText()),
                                   QVariant::fromValue(static_cast<void*>(effect)));
                if (effect == copy->GetTargetAsSet()) current = m_pTarget->count() - 1;
            }
            // Without a known target the last candidate is chosen, the one nearest above the fade.
            // With no candidates the index is -1 and SelectedTarget gives null.
            m_pTarget->setCurrentIndex(current >= 0 ? current : m_pTarget->count() - 1);
        }
    }
    m_bInitialised = true;
    // Called by hand, as the combo's signals were blocked while it was filled.
    OnSelectionChanged();
}

void CFadePage::OnSelectionChanged() {
    CFadeEffect* copy = Copy();
    if (!copy) return;
    // max only raises the level, so a higher one set elsewhere survives.
    copy->m_nChangeLevel = std::max(copy->m_nChangeLevel, 3);
    // A running preview plays the former target, so it ends here.
    StopPreview();
    SetModified();
    if (CEffect* target = SelectedTarget()) {
        copy->SetTarget(target);
        int pairMode = target->m_assignments.GetPairMode();
        SwitchMixerPage(pairMode);
        // The fade gets the pair mode at once, together with the switch of the mixer page, which
        // edits the fade's own assignments.
        if (CFadeEffect* fade = Effect()) {
            fade->m_assignments.SetPairMode(pairMode);
            fade->m_liveLevels.SetPairMode(pairMode);
        }
        copy->m_assignments.SetPairMode(pairMode);
        copy->m_liveLevels.SetPairMode(pairMode);
    }
    copy->RefreshDescription();
}

void CFadePage::OnLengthChanged() {
    CFadeEffect* copy = Copy();
    if (!copy) return;
    copy->m_nChangeLevel = std::max(copy->m_nChangeLevel, 3);
    SetModified();
    double seconds = 0;
    // Half-typed or out-of-range text is ignored and the copy keeps its last good duration: "2.5"
    // sets 2500 ms, "1001" changes nothing.
    if (ReadLength(seconds) && seconds >= 0 && seconds <= kMaxSeconds) {
        copy->SetDuration(static_cast<int>(seconds * 1000));
        copy->RefreshDescription();
    }
}

bool CFadePage::OnKillActive() {
    double seconds = 0;
    // A failed conversion leaves 0, which would count as within 0 to 1000; NaN lies in no range.
    if (!ReadLength(seconds)) seconds = std::nan("");
    return plat::CheckRange(m_pLength, seconds, 0.0, double(kMaxSeconds));
}

bool CFadePage::OnApply() {
    CFadeEffect* fade = Effect();
    CFadeEffect* copy = Copy();
    if (!fade || !copy) return true;
    double seconds = 0;
    if (!ReadLength(seconds) || !plat::CheckRange(m_pLength, seconds, 0.0, double(kMaxSeconds)))
        return false;
    fade->m_nChangeLevel = std::max(fade->m_nChangeLevel, 1);
    fade->SetDuration(static_cast<int>(seconds * 1000));
    fade->SetFadeType(SelectedFadeType());
    if (CEffect* target = SelectedTarget()) fade->SetTarget(target);
    // What was applied becomes the new state to return to, so a Cancel after an Apply does not
    // undo it.
    m_nPairModes[0] = fade->m_assignments.GetPairMode();
    m_nPairModes[1] = fade->m_liveLevels.GetPairMode();
    // The copy's description has followed the edits, so it is taken over as it is.
    fade->m_strDescription = copy->m_strDescription;
    SetModified(false);
    // Last, when the duration, curve, target and description are all in place.
    fade->ApplyChanges();
    return true;
}

void CFadePage::OnCancel() {
    StopPreview();
    if (CFadeEffect* copy = Copy()) copy->m_nChangeLevel = 0;
    // The fade took its new target's pair mode at once; it keeps its own.
    if (CFadeEffect* fade = Effect()) {
        fade->m_assignments.SetPairMode(m_nPairModes[0]);
        fade->m_liveLevels.SetPairMode(m_nPairModes[1]);
    }
}

void CFadePage::OnPreview() {
    CEffect* target = SelectedTarget();
    if (!m_pSheet || !target || !CanPreview(target)) return;
    StopPreview();
    // A copy of the row, never the row itself: in a running show the row may
    // be playing or cued for its GO.
    // Not made by the list: that would spend one of the list's row ids.
    std::unique_ptr<CEffect> copy(target->Clone());
    if (!copy) return;
    copy->m_nType = target->m_nType;
    // The clone starts idle whatever the row is doing at the moment.
    copy->m_nState = STATE_IDLE;
    copy->m_pOwnerList = target->GetOwnerList();
    if (!m_pReleaseWindow) m_pReleaseWindow = std::make_unique<ReleaseWindow>(this);
    copy->m_hListWnd = 0;
    copy->m_hNotifyWnd = m_pReleaseWindow->GetSafeHwnd();
    // The clone is still local here: if it cannot be cued it is released quietly and deleted on
    // return, and neither the page nor the sheet has seen it.
    if (copy->Cue() != 1) {
        copy->Release(RELEASE_QUIET);
        return;
    }
    m_pPreviewCopy = std::move(copy);
    m_pSheet->SetPreviewEffect(m_pPreviewCopy.get());
    if (m_pPreviewCopy->Play(PLAY_MANUAL) == 1) ShowPreviewButtons(true);
}

void CFadePage::OnStopPreview() {
    StopPreview();
}

void CFadePage::OnPreviewReleased(CEffect* effect, int reason) {
    // RELEASE_STOPPED comes from StopPreview, which sets the buttons itself. After any other end
    // only the buttons change; the clone stays owned until the next StopPreview. A late message
    // about an earlier clone fails the pointer comparison.
    if (reason == RELEASE_STOPPED || !effect || effect != m_pPreviewCopy.get()) return;
    ShowPreviewButtons(false);
}

// May be called at any time, also without a preview, when it only resets the buttons.
void CFadePage::StopPreview() {
    if (m_pPreviewCopy) {
        CEffect* preview = m_pPreviewCopy.get();
        preview->Stop();
        preview->Release(RELEASE_STOPPED);
        // The sheet's pointer is cleared before the clone is deleted, so that it never dangles,
        // and only if it still names this clone.
        if (m_pSheet && m_pSheet->GetPreviewEffect() == preview)
            m_pSheet->SetPreviewEffect(nullptr);
        m_pPreviewCopy.reset();
    }
    ShowPreviewButtons(false);
}

void CFadePage::ShowPreviewButtons(bool playing) {
    m_pPreview->setVisible(!playing);
    m_pStop->setVisible(playing);
}
