/*
 * Fills one row per output group with a device combo and a preempt box, and writes them to the
 * page's set on Apply. The two halves of a row travel differently. A device choice stays in this
 * page's combo until Apply, while a preempt click goes at once into one process-wide array that a
 * sibling page rereads when it becomes active. The array is read from a set once after pages are
 * constructed, and each page's Apply writes it to that page's own set.
 */
#include "engine/sheets/GroupPage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>

#include "engine/core/EffectEngine.h"
#include "engine/core/SubMixer.h"

namespace {

// Shared by every group page: the two pages of one sheet edit one set of
// flags (effects consult the wave set's).
struct SharedPreempt {
    // Index 0 is unused, so a group number indexes the array directly.
    int value[CSubPage::kGroups + 1] = {};
    bool loaded = false;
};

SharedPreempt& Shared() {
    static SharedPreempt shared;
    return shared;
}

}  // namespace

CSubPage::CSubPage(CEffectEngine* engine, CSubMixer* set, QWidget* parent)
    : plat::PropertyPage("Group Assign", parent), m_pEngine(engine), m_pSet(set) {
    // Only the mark is dropped; the old values stay until the next OnInitDialog with a set reads
    // them afresh. A page constructed after another was initialised therefore causes a second
    // read, which replaces clicks not yet applied.
    Shared().loaded = false;
    auto* row = new QHBoxLayout(this);
    auto* grid = new QGridLayout;
    row->addLayout(grid);
    for (int n = 1; n <= kGroups; ++n) {
        auto* label = new QLabel(QStringLiteral("Group %1").arg(n), this);
        m_pDevice[n] = new QComboBox(this);
        m_pDevice[n]->setMinimumContentsLength(24);
        m_pDevice[n]->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        label->setBuddy(m_pDevice[n]);
        m_pPreempt[n] = new QCheckBox(QStringLiteral("Preempt"), this);
        grid->addWidget(label, n - 1, 0);
        grid->addWidget(m_pDevice[n], n - 1, 1);
        grid->addWidget(m_pPreempt[n], n - 1, 2);
        // activated and clicked fire for the operator's choices only, so filling the controls from
        // code does not mark the page modified.
        connect(m_pDevice[n], &QComboBox::activated, this, [this] { SetModified(); });
        connect(m_pPreempt[n], &QCheckBox::clicked, this, [this, n](bool on) {
            Shared().value[n] = on ? 1 : 0;
            SetModified();
        });
    }
    m_pCaption = new QLabel(this);
    m_pCaption->setWordWrap(true);
    m_pCaption->hide();
    row->addWidget(m_pCaption);
}

CSubPage::~CSubPage() = default;

void CSubPage::SetCaptionText(const std::string& text) {
    m_pCaption->setText(QString::fromStdString(text));
    m_pCaption->setVisible(!text.empty());
}

QComboBox* CSubPage::DeviceBox(int group) const {
    return Valid(group) ? m_pDevice[group] : nullptr;
}

QCheckBox* CSubPage::PreemptBox(int group) const {
    return Valid(group) ? m_pPreempt[group] : nullptr;
}

void CSubPage::ShowSharedPreempt() {
    for (int n = 1; n <= kGroups; ++n) {
        QSignalBlocker block(m_pPreempt[n]);
        m_pPreempt[n]->setChecked(Shared().value[n] != 0);
    }
}

// Item positions equal device numbers, because "None Selected" is item 0 and device d + 1 follows
// at d + 1. With three devices present, device 2 selects index 2, while device 5 is appended at
// index 4 with 5 as its data.
void CSubPage::OnInitDialog() {
    COutputDeviceList* devices =
        m_pEngine && m_pSet ? m_pEngine->GetOutputDeviceList(m_pSet->GetMode()) : nullptr;
    const int count = devices ? devices->GetCount() : 0;
    for (int n = 1; n <= kGroups; ++n) {
        QComboBox* box = m_pDevice[n];
        QSignalBlocker block(box);
        box->clear();
        // The item's data is the device number stored on Apply.
        box->addItem(QStringLiteral("None Selected"), 0);
        for (int d = 0; d < count; ++d)
            box->addItem(QString::fromStdString(devices->GetDisplayName(d)), d + 1);
        const int device = m_pSet ? m_pSet->GetDevice(n) : 0;
        if (device > count) {
            // Not present now (unplugged, another machine): kept, not
            // turned into "None Selected" behind the operator's back.
            box->addItem(QStringLiteral("Device %1 (missing)").arg(device), device);
            box->setCurrentIndex(box->count() - 1);
        } else {
            box->setCurrentIndex(device);
        }
    }
    // The first page initialised with a set supplies the flags for its sibling too; a page without
    // a set leaves the mark clear for the next one.
    if (!Shared().loaded && m_pSet) {
        for (int n = 1; n <= kGroups; ++n) Shared().value[n] = m_pSet->GetPreempt(n);
        Shared().loaded = true;
    }
    ShowSharedPreempt();
    if (!m_pCaption->text().isEmpty())
        m_pCaption->setMinimumWidth(m_pCaption->sizeHint().width() + 120);
}

bool CSubPage::OnSetActive() {
    ShowSharedPreempt();
    return true;
}

bool CSubPage::OnApply() {
    if (!m_pSet) return true;
    // Everything that plays stops before the patch changes.
    if (m_pEngine) m_pEngine->Panic();
    for (int n = 1; n <= kGroups; ++n) {
        // A combo with no current item, as before OnInitDialog has filled it, gives an invalid
        // variant, and the group then keeps its device.
        const QVariant device = m_pDevice[n]->currentData();
        if (device.isValid()) m_pSet->SetDevice(n, device.toInt());
    }
    for (int n = 1; n <= kGroups; ++n) m_pSet->SetPreempt(n, Shared().value[n]);
    // Reopening comes after both loops, so it works from the device numbers and flags just
    // written.
    m_pSet->CloseDevices(m_pEngine, nullptr);
    m_pSet->OpenDevices(m_pEngine);
    SetModified(false);
    return true;
}
