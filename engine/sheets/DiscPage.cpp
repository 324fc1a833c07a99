/*
 * Edits a disc cue: drive, aux device, and either the whole disc or a track with start and
 * duration. The controls hold the current values; UpdateCopy mirrors them into the sheet's working
 * copy while that copy is idle, and OnApply writes them to the cue itself. The preview plays the
 * working copy directly, lent through m_preview with its notifications going to the page's own
 * window, so it has to be returned before the copy can take edits again. m_bInitialised keeps the
 * filling of the controls from counting as a user's change.
 */
#include "engine/sheets/DiscPage.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>

#include "engine/core/EffectTypes.h"
#include "engine/devices/CDDriveList.h"
#include "engine/devices/DiscEffect.h"
#include "platform/core/MessageBox.h"
#include "platform/core/Profile.h"
#include "platform/core/Window.h"

// Takes the previewed copy's notifications, so they reach neither the list
// nor the document (the copy is no row of theirs).
class CDiscPage::Window : public plat::Window {
public:
    Window() { Create("DiscPage", nullptr, 0); }
    ~Window() override { DestroyWindow(); }
    // Drops each message, so the Play and Stop buttons change only through the page's own calls to
    // ShowPlay.
    plat::LRESULT OnMessage(plat::UINT, plat::WPARAM, plat::LPARAM) override { return 0; }
};

namespace {

// Both tables are indexed by Field: track, then start and duration as minutes, seconds, frames.
// The value arrays in OnInitDialog and WriteTo use the same order and must change with them.
constexpr int kMin[CDiscPage::kFields] = {1, 0, 0, 0, 0, 0, 0};
constexpr int kMax[CDiscPage::kFields] = {99, 99, 59, 29, 99, 59, 29};

// Returns -1 for empty or non-numeric text. Since no field allows a value below 0, -1 fails each
// range check without a separate error flag.
int Parse(const QString& text) {
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    return ok ? value : -1;
}

}  // namespace

CDiscPage::CDiscPage(CEffectProperty& sheet)
    : plat::PropertyPage("Disc"), m_pSheet(&sheet), m_pWindow(std::make_unique<Window>()) {
    auto* layout = new QVBoxLayout(this);
    auto* top = new QGridLayout;
    layout->addLayout(top);
    m_pDrive = new QComboBox(this);
    auto* driveLabel = new QLabel(QStringLiteral("CD &Drive:"), this);
    driveLabel->setBuddy(m_pDrive);
    top->addWidget(driveLabel, 0, 0);
    top->addWidget(m_pDrive, 0, 1);
    m_pAux = new QSpinBox(this);
    m_pAux->setRange(-1, 99);
    auto* auxLabel = new QLabel(QStringLiteral("&Aux Device"), this);
    auxLabel->setBuddy(m_pAux);
    top->addWidget(auxLabel, 1, 0);
    top->addWidget(m_pAux, 1, 1);

    m_pWhole = new QRadioButton(QStringLiteral("Play Entire CD"), this);
    m_pSpecified = new QRadioButton(
        QStringLiteral("Play Specified (Track - Minutes : Seconds . Frames)"), this);
    layout->addWidget(m_pWhole);
    layout->addWidget(m_pSpecified);

    for (int f = 0; f < kFields; ++f) {
        auto* edit = m_fields[f] = new CSheetSpinEdit(this);
        const int low = kMin[f], high = kMax[f];
        edit->onStep = [edit, low, high](int step) {
            // Text that is no number or too low counts as the minimum before the step: an empty
            // track box stepped up gives 2. The result stops at the limits without carrying, so 59
            // seconds stepped up stays 59.
            const int value = std::clamp(std::max(Parse(edit->text()), low) + step, low, high);
            edit->SetText(QString::number(value));
        };
        edit->onTextChanged = [this] { OnChangeValue(2); };
    }
    auto* grid = new QGridLayout;
    layout->addLayout(grid);
    grid->addWidget(new QLabel(QStringLiteral("Track"), this), 0, 0);
    grid->addWidget(m_fields[kTrack], 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Start"), this), 1, 0);
    grid->addWidget(new QLabel(QStringLiteral("Duration"), this), 2, 0);
    // Relies on minutes, seconds and frames being consecutive in Field for both groups.
    for (int i = 0; i < 3; ++i) {
        grid->addWidget(m_fields[kStartMinutes + i], 1, 1 + i);
        grid->addWidget(m_fields[kDurationMinutes + i], 2, 1 + i);
    }
    m_pResetStart = new QPushButton(QStringLiteral("Reset"), this);
    m_pResetDuration = new QPushButton(QStringLiteral("Reset"), this);
    grid->addWidget(m_pResetStart, 1, 4);
    grid->addWidget(m_pResetDuration, 2, 4);
    layout->addWidget(
        new QLabel(QStringLiteral("Leave Duration all 0's to play remainder of track."), this));

    auto* buttons = new QHBoxLayout;
    m_pPlay = new QPushButton(QStringLiteral("&Play"), this);
    m_pStop = new QPushButton(QStringLiteral("&Stop"), this);
    m_pStop->hide();
    buttons->addWidget(m_pPlay);
    buttons->addWidget(m_pStop);
    buttons->addStretch(1);
    layout->addLayout(buttons);
    layout->addStretch(1);

    // The two radio buttons share a parent and so exclude each other; a switch in either direction
    // toggles this one, and a single connection reports it once.
    connect(m_pWhole, &QRadioButton::toggled, this, [this] {
        EnableSpecified();
        OnChangeValue(2);
    });
    connect(m_pDrive, &QComboBox::currentIndexChanged, this, [this] { OnChangeValue(2); });
    // Level 1 for the aux device, 2 for what is played; OnChangeValue keeps the highest until
    // Apply.
    connect(m_pAux, &QSpinBox::valueChanged, this, [this] { OnChangeValue(1); });
    connect(m_pResetStart, &QPushButton::clicked, this, [this] {
        // The track goes back to 1, not 0, because 0 is below its minimum and would fail
        // CheckRanges.
        m_fields[kTrack]->SetText(QStringLiteral("1"));
        for (Field f : {kStartMinutes, kStartSeconds, kStartFrames})
            m_fields[f]->SetText(QStringLiteral("0"));
    });
    connect(m_pResetDuration, &QPushButton::clicked, this, [this] {
        for (Field f : {kDurationMinutes, kDurationSeconds, kDurationFrames})
            m_fields[f]->SetText(QStringLiteral("0"));
    });
    connect(m_pPlay, &QPushButton::clicked, this, [this] { OnPlay(); });
    connect(m_pStop, &QPushButton::clicked, this, [this] { OnStop(); });
}

CDiscPage::~CDiscPage() {
    // Signals from the controls are ignored from here on, and the lent copy goes back while the
    // page's window still exists.
    m_bInitialised = false;
    EndPreview();
}

CDiscEffect* CDiscPage::Effect() const {
    return m_pSheet ? dynamic_cast<CDiscEffect*>(m_pSheet->GetEffect()) : nullptr;
}

CDiscEffect* CDiscPage::Copy() const {
    return m_pSheet ? dynamic_cast<CDiscEffect*>(m_pSheet->GetEditCopy()) : nullptr;
}

void CDiscPage::OnInitDialog() {
    // Cleared while the controls are filled, since their signals lead to OnChangeValue. If there
    // is no disc copy it stays false, and OnPlay then does nothing.
    m_bInitialised = false;
    EndPreview();
    m_nChangeLevel = 0;
    CDiscEffect* copy = Copy();
    if (!copy) return;
    (copy->m_bWholeDisc ? m_pWhole : m_pSpecified)->setChecked(true);
    FillDrives(copy->m_strDrive);
    const int values[kFields] = {copy->m_nTrack,           copy->m_nStartMinutes,
                                 copy->m_nStartSeconds,    copy->m_nStartFrames,
                                 copy->m_nDurationMinutes, copy->m_nDurationSeconds,
                                 copy->m_nDurationFrames};
    for (int f = 0; f < kFields; ++f) m_fields[f]->SetText(QString::number(values[f]));
    // A stored -1 means no device was chosen, so the box shows what FindCDAudioAuxDevice returns;
    // Apply then stores the number shown.
    m_pAux->setValue(copy->m_nAuxDevice == -1 ? FindCDAudioAuxDevice() : copy->m_nAuxDevice);
    // Needed although the toggled handler does the same: on a new page, checking "Play Specified"
    // leaves m_pWhole unchecked as before, so its signal does not fire.
    EnableSpecified();
    m_bInitialised = true;
}

void CDiscPage::FillDrives(const std::string& drive) {
    const QSignalBlocker quiet(m_pDrive);
    m_pDrive->clear();
    if (const CCDDriveList* drives = GetCDDriveList()) {
        QStringList aliases;
        for (int i = 0; i < drives->GetCount(); ++i)
            aliases << QString::fromStdString(drives->GetAlias(i));
        aliases.sort();
        m_pDrive->addItems(aliases);
    }
    // findText gives -1 for a drive that is not in the list, which becomes 0 and selects the first
    // alias.
    m_pDrive->setCurrentIndex(std::max(m_pDrive->findText(QString::fromStdString(drive)), 0));
}

void CDiscPage::EnableSpecified() {
    const bool specified = m_pSpecified->isChecked();
    for (CSheetSpinEdit* edit : m_fields) edit->setEnabled(specified);
    m_pResetStart->setEnabled(specified);
    m_pResetDuration->setEnabled(specified);
}

int CDiscPage::Value(Field field) const {
    return Parse(m_fields[field]->text());
}

// Copies the controls into disc. With aux false the disc keeps its own aux device, which is how
// OnPlay calls it.
void CDiscPage::WriteTo(CDiscEffect& disc, bool aux) const {
    disc.m_strDrive = m_pDrive->currentText().toStdString();
    disc.m_bWholeDisc = m_pWhole->isChecked() ? 1 : 0;
    // Unchecked while the whole disc plays: a value out of range is not taken.
    int* targets[kFields] = {&disc.m_nTrack,           &disc.m_nStartMinutes,
                             &disc.m_nStartSeconds,    &disc.m_nStartFrames,
                             &disc.m_nDurationMinutes, &disc.m_nDurationSeconds,
                             &disc.m_nDurationFrames};
    for (int f = 0; f < kFields; ++f) {
        // An unusable entry leaves the target's old value: 75 typed as seconds while the whole
        // disc is selected does not replace a stored 10.
        const int value = Value(Field(f));
        if (value >= kMin[f] && value <= kMax[f]) *targets[f] = value;
    }
    if (aux) disc.m_nAuxDevice = m_pAux->value();
}

void CDiscPage::OnChangeValue(int level) {
    if (!m_bInitialised) return;
    SetModified();
    // The cue learns of it on Apply, so that Cancel leaves it as it was.
    m_nChangeLevel = std::max(m_nChangeLevel, level);
    UpdateCopy();
}

void CDiscPage::UpdateCopy() {
    CDiscEffect* copy = Copy();
    // A copy that is being previewed is left alone; edits made meanwhile stay in the controls and
    // reach it on the next write.
    if (!copy || copy->m_nState != STATE_IDLE) return;
    WriteTo(*copy, true);
    copy->RefreshDescription();
}

// Stops at the first field that fails. The fields are disabled when the whole disc plays, so their
// contents must not block Play or Apply then.
bool CDiscPage::CheckRanges() {
    if (!m_pSpecified->isChecked()) return true;
    for (int f = 0; f < kFields; ++f)
        if (!plat::CheckRange(m_fields[f], long(Value(Field(f))), long(kMin[f]), long(kMax[f])))
            return false;
    return true;
}

void CDiscPage::ShowPlay(bool play) {
    m_pPlay->setVisible(play);
    m_pStop->setVisible(!play);
}

void CDiscPage::OnPlay() {
    CDiscEffect* copy = Copy();
    // m_preview tests true while the copy is lent, so a second Play during a preview is ignored.
    if (!m_bInitialised || !copy || m_preview || !CheckRanges()) return;
    WriteTo(*copy, false);
    m_preview.Lend(copy, m_pWindow->GetSafeHwnd());
    ShowPlay(false);
    if (copy->Cue() == 1 && copy->Play(PLAY_MANUAL) == 1) return;
    // Read before EndPreview, while the copy is still in the state that the failed call left it
    // in.
    const std::string why = copy->GetFailure();
    EndPreview();
    // The buttons are set back before the message box, which holds up this method until it is
    // closed.
    ShowPlay(true);
    plat::MessageBox(
        why.empty() ? "The disc cannot be played." : "The disc cannot be played: " + why, "KIV",
        plat::MB_OK | plat::MB_ICONEXCLAMATION);
}

void CDiscPage::EndPreview() {
    m_preview.Return();
}

void CDiscPage::OnStop() {
    EndPreview();
    ShowPlay(true);
}

bool CDiscPage::OnApply() {
    CDiscEffect* effect = Effect();
    if (!effect) return true;
    // Checked before anything is stopped or written: a value out of range returns false with the
    // cue unchanged and a preview still running.
    if (!CheckRanges()) return false;
    // Ends the preview first, because UpdateCopy skips a copy that is not idle and its refreshed
    // description is taken over below.
    OnStop();
    UpdateCopy();
    WriteTo(*effect, true);
    plat::GetProfile().WriteProfileInt("Disc", "AuxDevice", effect->m_nAuxDevice);
    if (CDiscEffect* copy = Copy(); copy && copy != effect)
        effect->m_strDescription = copy->m_strDescription;
    // The cue keeps a higher level it already had; the page's own level then starts again from 0
    // for the next round of edits.
    effect->m_nChangeLevel = std::max(effect->m_nChangeLevel, m_nChangeLevel);
    m_nChangeLevel = 0;
    effect->ApplyChanges();
    SetModified(false);
    return true;
}

void CDiscPage::OnCancel() {
    OnStop();
}
