/*
 * Edits an effect's six scripts through one text box, with a tab bar choosing which is shown. Each
 * change to the text goes straight to the sheet's working copy, and Apply carries the scripts from
 * there to the effect itself. m_nTab records whose script the box holds, and m_bFilling keeps text
 * and tab changes made by code from being stored as edits.
 */
#include "engine/sheets/MciPage.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTabBar>
#include <QVBoxLayout>
#include <algorithm>

#include "engine/devices/MciEffect.h"

namespace {

// Scripts keep CR LF at the line ends, as typed; the edit shows plain lines.
std::string StoredOf(const QString& shown) {
    // Dropping each CR first keeps an existing CR LF from gaining a second CR: "a\nb" and "a\r\nb"
    // both become "a\r\nb".
    std::string text;
    for (const char c : shown.toStdString()) {
        if (c == '\r') continue;
        if (c == '\n')
            text += "\r\n";
        else
            text += c;
    }
    return text;
}

QString ShownOf(const std::string& script) {
    QString shown = QString::fromStdString(script);
    // Pairs go first; replacing lone CRs first would turn each CR LF into two line breaks.
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return shown;
}

}  // namespace

CMCIPage::CMCIPage(CEffectProperty& sheet) : plat::PropertyPage("MCI"), m_pSheet(&sheet) {
    auto* layout = new QVBoxLayout(this);
    m_pTabs = new QTabBar(this);
    for (const char* name : {"Cue", "Play", "Pause", "Stop", "Resume", "Close"})
        m_pTabs->addTab(QString::fromLatin1(name));
    m_pScript = new QPlainTextEdit(this);
    m_pScript->setLineWrapMode(QPlainTextEdit::NoWrap);
    layout->addWidget(m_pTabs);
    layout->addWidget(m_pScript, 1);
    auto* row = new QHBoxLayout;
    m_pTest = new QPushButton(QStringLiteral("Test..."), this);
    m_pResult = new QLabel(this);
    m_pResult->setTextInteractionFlags(Qt::TextSelectableByMouse);
    row->addWidget(m_pTest);
    row->addWidget(m_pResult, 1);
    layout->addLayout(row);

    connect(m_pTabs, &QTabBar::currentChanged, this, [this] {
        if (!m_bFilling) OnSelChangeTab();
    });
    connect(m_pScript, &QPlainTextEdit::textChanged, this, [this] {
        if (!m_bFilling) OnChangeScript();
    });
    connect(m_pTest, &QPushButton::clicked, this, [this] { OnTest(); });
}

CMCIEffect* CMCIPage::Effect() const {
    return m_pSheet ? dynamic_cast<CMCIEffect*>(m_pSheet->GetEffect()) : nullptr;
}

CMCIEffect* CMCIPage::Copy() const {
    return m_pSheet ? dynamic_cast<CMCIEffect*>(m_pSheet->GetEditCopy()) : nullptr;
}

// The reference points into the effect, so the same lookup serves reading and writing. A tab
// outside the named cases gives the cue script.
std::string& CMCIPage::ScriptOf(CMCIEffect& effect, int tab) {
    switch (tab) {
        case kPlay:
            return effect.m_strPlayScript;
        case kPause:
            return effect.m_strPauseScript;
        case kStop:
            return effect.m_strStopScript;
        case kResume:
            return effect.m_strResumeScript;
        case kClose:
            return effect.m_strCloseScript;
        default:
            return effect.m_strCueScript;
    }
}

void CMCIPage::OnInitDialog() {
    m_bFilling = true;
    // Without the flag, going back to the first tab would run OnSelChangeTab and store the box's
    // old text.
    m_pTabs->setCurrentIndex(0);
    m_bFilling = false;
    m_pResult->clear();
    LoadScript();
}

void CMCIPage::LoadScript() {
    // A tab bar without a current tab reports -1, which becomes 0 here.
    m_nTab = std::clamp(m_pTabs->currentIndex(), 0, kScripts - 1);
    CMCIEffect* copy = Copy();
    m_bFilling = true;
    m_pScript->setPlainText(copy ? ShownOf(ScriptOf(*copy, m_nTab)) : QString());
    m_bFilling = false;
}

void CMCIPage::StoreScript() {
    if (CMCIEffect* copy = Copy()) ScriptOf(*copy, m_nTab) = StoredOf(m_pScript->toPlainText());
}

// Storing must come first, while m_nTab still names the tab being left. From Cue to Play, the text
// goes to the cue script, and only then does LoadScript move m_nTab on.
void CMCIPage::OnSelChangeTab() {
    StoreScript();
    LoadScript();
    m_pResult->clear();
    m_pScript->setFocus();
}

void CMCIPage::OnChangeScript() {
    SetModified();
    StoreScript();
}

// Runs the text of the shown tab only, in its stored CR LF form.
void CMCIPage::OnTest() {
    m_pResult->clear();
    m_pResult->setText(
        QString::fromStdString(CMCIEffect::TestScript(StoredOf(m_pScript->toPlainText()))));
}

bool CMCIPage::OnApply() {
    CMCIEffect* effect = Effect();
    if (!effect) return true;
    // Raises the level to at least 1 and never lowers it: 0 becomes 1, 2 stays 2.
    effect->m_nChangeLevel = std::max(effect->m_nChangeLevel, 1);
    // The copy may be missing or be the effect itself; the scripts are then left as they are, and
    // ApplyChanges still runs.
    if (CMCIEffect* copy = Copy(); copy && copy != effect) effect->CopyScripts(*copy);
    effect->ApplyChanges();
    SetModified(false);
    return true;
}
