/*
 * Chooses the MIDI file of a sequence cue and previews it. Typing or browsing puts the name into
 * the working copy at once, while the cue gets it in OnApply, in the form StoredFileName returns.
 * A preview lends the copy to the private window, then cues and plays it; the window's messages
 * lead through OnTrackDone and OnCopyReleased to EndPreview. Every preview has to pass through
 * EndPreview, which returns the copy and brings the Play button back, before the file changes by
 * browsing, the page is applied or the page goes away.
 */
#include "engine/sheets/MidiSequencePage.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <algorithm>

#include "engine/core/EffectTypes.h"
#include "engine/devices/MidiSequenceEffect.h"
#include "platform/core/Files.h"
#include "platform/core/MessageBox.h"
#include "platform/core/Profile.h"
#include "platform/core/Window.h"
#include "platform/ui/Dialogs.h"

// Takes the previewed copy's notifications, so they reach neither the list
// nor the document (the copy is no row of theirs).
class CMidiSequencePage::Window : public plat::Window {
public:
    explicit Window(CMidiSequencePage* page) : page_(page) {
        Create("MidiSequencePage", nullptr, 0);
    }
    ~Window() override { DestroyWindow(); }
    plat::LRESULT OnMessage(plat::UINT msg, plat::WPARAM wParam, plat::LPARAM lParam) override {
        // Worked out once for both messages. Those that do not name the previewed copy are
        // consumed without any action.
        const bool preview = page_->m_preview.Names(lParam);
        if (msg == WM_EFFECT_RELEASED) {
            if (preview) page_->OnCopyReleased(wParam);
            return 0;
        }
        if (msg == WM_MIDITRACK_DONE) {
            if (preview) page_->OnTrackDone();
            return 0;
        }
        return plat::Window::OnMessage(msg, wParam, lParam);
    }

private:
    CMidiSequencePage* page_;
};

CMidiSequencePage::CMidiSequencePage(CEffectProperty& sheet)
    : plat::PropertyPage("MIDI"), m_pSheet(&sheet), m_pWindow(std::make_unique<Window>(this)) {
    auto* layout = new QVBoxLayout(this);
    auto* label = new QLabel(QStringLiteral("File Name"), this);
    auto* row = new QHBoxLayout;
    m_pFileName = new QLineEdit(this);
    label->setBuddy(m_pFileName);
    m_pBrowse = new QPushButton(QStringLiteral("..."), this);
    row->addWidget(m_pFileName, 1);
    row->addWidget(m_pBrowse);
    layout->addWidget(label);
    layout->addLayout(row);
    auto* buttons = new QHBoxLayout;
    m_pPlay = new QPushButton(QStringLiteral("&Play"), this);
    m_pStop = new QPushButton(QStringLiteral("&Stop"), this);
    m_pStop->hide();
    buttons->addWidget(m_pPlay);
    buttons->addWidget(m_pStop);
    buttons->addStretch(1);
    layout->addLayout(buttons);
    layout->addStretch(1);

    connect(m_pBrowse, &QPushButton::clicked, this, [this] { OnBrowse(); });
    connect(m_pPlay, &QPushButton::clicked, this, [this] { OnPlay(); });
    connect(m_pStop, &QPushButton::clicked, this, [this] { OnStop(); });
    // textEdited is raised by the user's typing and not by setText, so filling the edit from code
    // does not mark the file as changed.
    connect(m_pFileName, &QLineEdit::textEdited, this, [this] { OnChangeFileName(); });
}

CMidiSequencePage::~CMidiSequencePage() {
    // Has to happen while m_pWindow exists, since a running preview sends its notifications there.
    EndPreview();
}

CMidiSequenceEffect* CMidiSequencePage::Effect() const {
    return m_pSheet ? dynamic_cast<CMidiSequenceEffect*>(m_pSheet->GetEffect()) : nullptr;
}

CMidiSequenceEffect* CMidiSequencePage::Copy() const {
    return m_pSheet ? dynamic_cast<CMidiSequenceEffect*>(m_pSheet->GetEditCopy()) : nullptr;
}

std::string CMidiSequencePage::StoredFileName(const std::string& fileName) {
    return SoundsRelativeName(fileName);
}

void CMidiSequencePage::OnInitDialog() {
    EndPreview();
    m_bFileNameModified = false;
    CMidiSequenceEffect* effect = Effect();
    // The edit starts from the cue's own path, not from the copy's.
    const std::string name = effect ? effect->m_strFilePath : std::string();
    {
        const QSignalBlocker quiet(m_pFileName);
        m_pFileName->setText(QString::fromStdString(name));
    }
    if (CMidiSequenceEffect* copy = Copy()) {
        const std::string& d = copy->m_strDescription;
        // Decides whether the description follows the file name. With the path "a.mid", an empty
        // description or "a.mid" gives 0 and is replaced as the name is typed; "Intro" gives 1 and
        // is kept.
        copy->m_bCustomDescription = d.empty() || d == name ? 0 : 1;
    }
}

// Runs for each edit by the user. The copy gets the name exactly as typed; conversion to the
// stored form waits for OnApply.
void CMidiSequencePage::OnChangeFileName() {
    m_bFileNameModified = true;
    SetModified();
    if (CMidiSequenceEffect* copy = Copy()) {
        const std::string name = m_pFileName->text().toStdString();
        // The preview plays what the edit shows.
        copy->m_strFilePath = name;
        if (!copy->m_bCustomDescription) copy->m_strDescription = name;
    }
}

void CMidiSequencePage::OnBrowse() {
    CMidiSequenceEffect* copy = Copy();
    if (!copy) return;
    // The last folder used is kept in the profile. It only shapes the pattern the dialog starts
    // with: "*.mid" alone when none is stored.
    const std::string folder = plat::GetProfile().GetProfileString("FileOpenDialog", "MID", "");
    std::string path = folder.empty() ? "*.mid" : folder + "/*.mid";
    if (!plat::PromptFileName(path, true, "Change Sound",
                              "MIDI Files (*.mid)|*.mid|All Files (*.*)|*.*", "mid"))
        return;
    // Either kind of slash ends the folder: "C:\music\a.mid" is cut at index 8, which stores
    // "C:\music". A bare file name leaves the stored folder alone.
    const size_t cut = path.find_last_of("/\\");
    if (cut != std::string::npos)
        plat::GetProfile().WriteProfileString("FileOpenDialog", "MID", path.substr(0, cut));
    // Comes after the dialog, so cancelling the dialog leaves a running preview alone, and before
    // the path changes under the copy.
    EndPreview();
    copy->m_strFilePath = path;
    copy->m_strDescription = plat::FileNameOf(path);
    // Choosing a file replaces even a description the user had written, and later typing will
    // replace it again.
    copy->m_bCustomDescription = 0;
    {
        const QSignalBlocker quiet(m_pFileName);
        m_pFileName->setText(QString::fromStdString(path));
    }
    // Set by hand, because the edit was filled with its signals blocked.
    m_bFileNameModified = true;
    SetModified();
}

// Shows one of the two buttons and moves the focus to it, since the one just pressed is the one
// being hidden.
void CMidiSequencePage::ShowPlay(bool play) {
    m_pPlay->setVisible(play);
    m_pStop->setVisible(!play);
    (play ? m_pPlay : m_pStop)->setFocus();
}

void CMidiSequencePage::OnPlay() {
    CMidiSequenceEffect* copy = Copy();
    if (!copy || m_preview) return;
    // Taken from the edit again because OnInitDialog fills the edit without setting the copy's
    // path.
    copy->m_strFilePath = m_pFileName->text().toStdString();
    // Lent before Cue, so that notifications already come to this page's window. The test of
    // m_preview above allows one preview at a time.
    m_preview.Lend(copy, m_pWindow->GetSafeHwnd());
    ShowPlay(false);
    if (copy->Cue() != 1) {
        CannotPlay();
        return;
    }
    // No group with a MIDI port: nothing sounds, nothing to wait for.
    if (copy->Play(0) != 1) EndPreview();
}

void CMidiSequencePage::OnStop() {
    EndPreview();
}

// The preview is not over here: EndPreview follows when the release is reported with a nonzero
// reason.
void CMidiSequencePage::OnTrackDone() {
    // The list does this for its rows; the copy is none of them.
    if (m_preview) m_preview.Get()->Release(RELEASE_FINISHED);
}

void CMidiSequencePage::OnCopyReleased(plat::WPARAM reason) {
    // A file that cannot be read fails the copy once its reader is done,
    // after the click.
    if (reason == RELEASE_STOPPED && m_preview && m_preview.Get()->m_bError) {
        // Must come before the general case below, because CannotPlay reads the error from the
        // copy while it is still lent.
        CannotPlay();
        return;
    }
    if (reason != 0) EndPreview();
}

void CMidiSequencePage::CannotPlay() {
    // Read first, since the copy is no longer at hand after EndPreview. The message box comes
    // last, when the buttons are already back to normal.
    const std::string why = m_preview ? m_preview.Get()->GetLastError() : std::string();
    EndPreview();
    plat::MessageBox(
        why.empty() ? "The sequence cannot be played." : "The sequence cannot be played: " + why,
        "KIV", plat::MB_OK | plat::MB_ICONEXCLAMATION);
}

// Also called with no preview running, and then still shows Play and gives it the focus.
void CMidiSequencePage::EndPreview() {
    m_preview.Return();
    if (m_pPlay) ShowPlay(true);
}

bool CMidiSequencePage::OnApply() {
    EndPreview();
    CMidiSequenceEffect* effect = Effect();
    if (!effect) return true;
    // Applying raises the level to at least 1, and to 3 when the file changed; a higher level
    // already pending is kept.
    effect->m_nChangeLevel = std::max(effect->m_nChangeLevel, 1);
    if (m_bFileNameModified) {
        effect->m_nChangeLevel = std::max(effect->m_nChangeLevel, 3);
        // An untouched name is not written back, so the cue's path changes only after typing or
        // browsing.
        effect->m_strFilePath = StoredFileName(m_pFileName->text().toStdString());
        m_bFileNameModified = false;
    }
    if (CMidiSequenceEffect* copy = Copy(); copy && copy != effect)
        effect->m_strDescription = copy->m_strDescription;
    SetModified(false);
    effect->ApplyChanges();
    return true;
}

void CMidiSequencePage::OnCancel() {
    EndPreview();
}
