/*
 * Edits one on/off flag and one level for each strip of a mixer, without left and right sides or
 * ganging. Changes gather in m_private and reach the target only in OnApply, so abandoning the
 * page needs no undo, and nothing playing is adjusted from here. OnSlider and OnEdit store a level
 * and then call ShowStrip, which sets the controls from the mixer. m_bShowing is set meanwhile, so
 * the handlers ignore changes the page makes itself.
 */
#include "engine/sheets/ChannelPluginPage.h"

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

#include "engine/sheets/EffectProperty.h"

namespace {

constexpr int kFull = CChannelMixer::kFullLevel;

// Shows the level itself and not the attenuation, so the text grows with the level: 7550 reads
// "75.50".
QString Hundredths(int level) {
    return QString::number(level * 0.01, 'f', 2);
}

}  // namespace

CChannelPluginPage::CChannelPluginPage() : plat::PropertyPage("Mixer") {
    Build();
}

CChannelPluginPage::CChannelPluginPage(CEffectProperty& sheet)
    : plat::PropertyPage("Mixer"), m_pSheet(&sheet) {
    Build();
}

CChannelPluginPage::~CChannelPluginPage() = default;

void CChannelPluginPage::Build() {
    m_ctrlDown = [] {
        return QApplication::queryKeyboardModifiers().testFlag(Qt::ControlModifier);
    };
    m_private.SetPairMode(1);
    auto* layout = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    layout->addLayout(grid);
    for (int n = 1; n <= kStrips; ++n) {
        Strip& strip = m_strips[n];
        const int column = n - 1;
        grid->addWidget(new QLabel(QString::number(n), this), 0, column, Qt::AlignHCenter);
        strip.on = new QCheckBox(QStringLiteral("On"), this);
        grid->addWidget(strip.on, 1, column, Qt::AlignHCenter);
        strip.slider = new QSlider(Qt::Vertical, this);
        strip.slider->setRange(0, kFull);
        // Position 0 at the top: full level sits there.
        strip.slider->setInvertedAppearance(true);
        // Wheel up and Page Up lower the position and so raise the level.
        strip.slider->setInvertedControls(true);
        strip.slider->setMinimumHeight(120);
        grid->addWidget(strip.slider, 2, column, Qt::AlignHCenter);
        strip.edit = new QLineEdit(this);
        strip.edit->setFixedWidth(48);
        grid->addWidget(strip.edit, 3, column);
        connect(strip.on, &QCheckBox::toggled, this, [this, n](bool on) {
            m_private.SetAssignFlag(n, on ? 1 : 0);
            SetModified();
        });
        connect(strip.slider, &QSlider::valueChanged, this,
                [this, n](int position) { OnSlider(n, position); });
        connect(strip.edit, &QLineEdit::textChanged, this, [this, n] { OnEdit(n); });
    }
    layout->addStretch();
}

QCheckBox* CChannelPluginPage::OnBox(int strip) const {
    return Valid(strip) ? m_strips[strip].on : nullptr;
}
QSlider* CChannelPluginPage::Slider(int strip) const {
    return Valid(strip) ? m_strips[strip].slider : nullptr;
}
QLineEdit* CChannelPluginPage::Edit(int strip) const {
    return Valid(strip) ? m_strips[strip].edit : nullptr;
}

// A mixer set directly is preferred to the sheet's; null means OnInitDialog and OnApply copy
// nothing.
CChannelMixer* CChannelPluginPage::TargetMixer() const {
    if (m_pTarget) return m_pTarget;
    return m_pSheet ? m_pSheet->GetMixer() : nullptr;
}

void CChannelPluginPage::ShowStrip(int strip, bool withEdit) {
    // The earlier value is put back at the end, so a nested call does not clear the flag too soon.
    const bool was = m_bShowing;
    m_bShowing = true;
    Strip& s = m_strips[strip];
    const int level = m_private.GetVolume(strip);
    {
        QSignalBlocker block(s.slider);
        s.slider->setValue(kFull - level);
    }
    // OnEdit passes false so that the text being typed is not reformatted under the cursor.
    if (withEdit) s.edit->setText(Hundredths(level));
    m_bShowing = was;
}

void CChannelPluginPage::OnInitDialog() {
    if (CChannelMixer* target = TargetMixer()) m_private.CopyFrom(*target);
    for (int n = 1; n <= kStrips; ++n) {
        // Keeps the toggled handler from marking the page modified while it is only being filled.
        QSignalBlocker block(m_strips[n].on);
        m_strips[n].on->setChecked(m_private.GetAssignFlag(n) != 0);
        ShowStrip(n, true);
    }
}

bool CChannelPluginPage::OnApply() {
    if (CChannelMixer* target = TargetMixer()) target->CopyFrom(m_private);
    SetModified(false);
    return true;
}

void CChannelPluginPage::OnSlider(int strip, int position) {
    if (m_bShowing) return;
    const int level = std::clamp(kFull - position, 0, kFull);
    // Taken before SetVolume replaces the old level, because the Ctrl move below needs the
    // distance.
    const int moved = level - m_private.GetVolume(strip);
    m_private.SetVolume(strip, level);
    ShowStrip(strip, true);
    if (m_ctrlDown && m_ctrlDown()) {
        for (int n = 1; n <= kStrips; ++n) {
            // Strips that are off do not follow, though their own slider still works when dragged.
            if (n == strip || !m_private.GetAssignFlag(n)) continue;
            // Each follower stops at the ends of the range: with a move of 300, a strip at kFull -
            // 100 ends at kFull.
            m_private.SetVolume(n, std::clamp(m_private.GetVolume(n) + moved, 0, kFull));
            ShowStrip(n, true);
        }
    }
    SetModified();
}

void CChannelPluginPage::OnEdit(int strip) {
    if (m_bShowing) return;
    bool ok = false;
    const double value = m_strips[strip].edit->text().trimmed().toDouble(&ok);
    // Half-typed text moves nothing.
    if (!ok || !std::isfinite(value)) return;
    // "75.5" becomes 7550. The clamp keeps the double within the range of int, outside which the
    // cast is undefined.
    const int level = static_cast<int>(std::clamp(value * 100.0, -1.0e6, 1.0e6));
    // Typing changes this strip alone; Ctrl moves other strips only with the slider.
    m_private.SetVolume(strip, level);
    ShowStrip(strip, false);
    SetModified();
}
