/*
 * Lets the user edit a wave cue's file, loop segments and total loops, and listen to the result
 * before it is applied. The edit handlers write to the sheet's working copy first and then redraw
 * the list or the info line from it; OnApply carries the copy's values, with the page's own
 * m_strFileName and m_nTotalLoops, over to the cue. OnPlay clones the copy, points the clone's
 * notifications at ReleaseWindow and keeps it in m_pPreview until StopPreview destroys it. List
 * rows and the copy's segments share one index, so each change to the segments is followed by
 * FillSegments.
 */
#include "engine/sheets/DSWavePage.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "engine/core/EffectList.h"
#include "engine/core/LoopEffect.h"
#include "engine/core/TimeCodeConversion.h"
#include "engine/devices/DSWaveEffect.h"
#include "engine/devices/WaveFile.h"
#include "engine/sheets/SegmentDlg.h"
#include "platform/core/Files.h"
#include "platform/core/Profile.h"
#include "platform/core/Strings.h"
#include "platform/ui/Dialogs.h"

// Receives the preview's notifications, so they reach neither the list nor
// the document (the preview is no row of theirs).
class CDSWavePage::ReleaseWindow : public plat::Window {
public:
    explicit ReleaseWindow(CDSWavePage* page) : page_(page) { Create("WavePreview", nullptr, 0); }
    ~ReleaseWindow() override { DestroyWindow(); }
    plat::LRESULT OnMessage(plat::UINT msg, plat::WPARAM wParam, plat::LPARAM lParam) override {
        // The pointer is only compared with m_pPreview until it matches; a message about an effect
        // that is no longer the preview is dropped without touching the object.
        auto* effect = reinterpret_cast<CEffect*>(lParam);
        if (msg == WM_EFFECT_RELEASED) page_->OnEffectReleased(effect, static_cast<int>(wParam));
        // The preview played to its end: released as finished, as a list would.
        if ((msg == WM_WAVE_DONE || msg == WM_WAVE_DONE_ALT) && effect &&
            effect == page_->m_pPreview.get())
            effect->Release(wParam ? RELEASE_STOPPED : RELEASE_FINISHED);
        return 0;
    }

private:
    // Not owned; the page owns this window, so the pointer stays valid for the window's whole
    // life.
    CDSWavePage* page_;
};

namespace {

// One list row: start, end and repeat count, separated by tabs in the order the heading label
// names them.
std::string RowText(const CLoopEffect& s) {
    return SegmentTimeText(s.m_start.m_hours, s.m_start.m_minutes, s.m_start.m_seconds,
                           s.m_start.m_frames) +
           "\t" +
           SegmentTimeText(s.m_end.m_hours, s.m_end.m_minutes, s.m_end.m_seconds,
                           s.m_end.m_frames) +
           plat::Format("\t%d", s.m_repeatCount);
}

// Compares field by field without normalizing: 1 minute 0 seconds and 0 minutes 60 seconds count
// as different times.
bool SameTime(const CTimeCode& a, const CTimeCode& b) {
    return a.m_hours == b.m_hours && a.m_minutes == b.m_minutes && a.m_seconds == b.m_seconds &&
           a.m_frames == b.m_frames;
}

// Order matters here: the same two segments swapped compare as different, so moving a segment is
// enough to make OnApply cue the wave again.
bool SameSegments(const CLoopEffectList& a, const CLoopEffectList& b) {
    if (a.GetCount() != b.GetCount()) return false;
    for (int i = 0; i < a.GetCount(); ++i) {
        const CLoopEffect* x = a.GetAt(i);
        const CLoopEffect* y = b.GetAt(i);
        if (!SameTime(x->m_start, y->m_start) || !SameTime(x->m_end, y->m_end) ||
            x->m_repeatCount != y->m_repeatCount)
            return false;
    }
    return true;
}

// The list holds its segments by pointer and offers no removal: it is
// rebuilt from copies in the wanted order.
void Rebuild(CLoopEffectList& list, const std::vector<CLoopEffect>& segments) {
    // The segments come in as values, not as pointers into the list, so they survive this
    // emptying. The new objects are handed to the list and not deleted here.
    list.RemoveAll();
    for (const CLoopEffect& s : segments) list.AddTail(new CLoopEffect(s));
}

// Copies by value, so that the caller can erase or swap entries and then pass the result to
// Rebuild, which clears the list they came from.
std::vector<CLoopEffect> Segments(const CLoopEffectList& list) {
    std::vector<CLoopEffect> out;
    for (int i = 0; i < list.GetCount(); ++i) out.push_back(*list.GetAt(i));
    return out;
}

// The dialog holds each time as four ints in the order hours, minutes, seconds, frames. FromDialog
// reads them back in the same order, so the two must be changed together.
void ToDialog(const CLoopEffect& s, CSegmentLoopDlg& dlg) {
    const CTimeCode* times[2] = {&s.m_start, &s.m_end};
    int* fields[2] = {dlg.m_nStart, dlg.m_nEnd};
    for (int t = 0; t < 2; ++t) {
        fields[t][0] = times[t]->m_hours;
        fields[t][1] = times[t]->m_minutes;
        fields[t][2] = times[t]->m_seconds;
        fields[t][3] = times[t]->m_frames;
    }
    dlg.m_nRepeatCount = s.m_repeatCount;
}

CLoopEffect FromDialog(const CSegmentLoopDlg& dlg) {
    const int* a = dlg.m_nStart;
    const int* b = dlg.m_nEnd;
    return CLoopEffect(CTimeCode(a[0], a[1], a[2], a[3]), CTimeCode(b[0], b[1], b[2], b[3]),
                       dlg.m_nRepeatCount);
}

}  // namespace

// Only builds and connects the controls; the cue's values arrive in OnInitDialog. The spin box
// gets its range before it is connected, so raising its initial 0 to 1 reports no change.
CDSWavePage::CDSWavePage(CEffectProperty& sheet) : plat::PropertyPage("Wave"), m_pSheet(&sheet) {
    auto* layout = new QVBoxLayout(this);
    auto* fileRow = new QHBoxLayout;
    m_pFileName = new QLineEdit(this);
    m_pBrowse = new QPushButton(QStringLiteral("..."), this);
    m_pBrowse->setFixedWidth(32);
    m_pPlay = new QPushButton(QStringLiteral("&Play"), this);
    m_pStop = new QPushButton(QStringLiteral("&Stop"), this);
    // An explicit hide keeps the button hidden when Qt shows the page with its children.
    m_pStop->hide();
    fileRow->addWidget(m_pFileName, 1);
    fileRow->addWidget(m_pBrowse);
    fileRow->addWidget(m_pPlay);
    fileRow->addWidget(m_pStop);
    layout->addLayout(fileRow);
    m_pInfo = new QLabel(this);
    layout->addWidget(m_pInfo);

    auto* heads = new QLabel(QStringLiteral("&Loop Control:   Start, End, Loop"), this);
    layout->addWidget(heads);
    auto* segmentRow = new QHBoxLayout;
    m_pSegments = new QListWidget(this);
    heads->setBuddy(m_pSegments);
    segmentRow->addWidget(m_pSegments, 1);
    auto* moves = new QVBoxLayout;
    m_pUp = new QToolButton(this);
    m_pUp->setArrowType(Qt::UpArrow);
    m_pDown = new QToolButton(this);
    m_pDown->setArrowType(Qt::DownArrow);
    moves->addWidget(m_pUp);
    moves->addWidget(m_pDown);
    moves->addStretch();
    segmentRow->addLayout(moves);
    layout->addLayout(segmentRow);

    auto* buttons = new QHBoxLayout;
    m_pAdd = new QPushButton(QStringLiteral("&Add"), this);
    m_pDelete = new QPushButton(QStringLiteral("D&elete"), this);
    m_pEdit = new QPushButton(QStringLiteral("Edi&t"), this);
    buttons->addWidget(m_pAdd);
    buttons->addWidget(m_pDelete);
    buttons->addWidget(m_pEdit);
    buttons->addStretch();
    buttons->addWidget(new QLabel(QStringLiteral("Total loops"), this));
    m_pTotalLoops = new QSpinBox(this);
    m_pTotalLoops->setRange(1, 999);
    buttons->addWidget(m_pTotalLoops);
    layout->addLayout(buttons);
    layout->addStretch();

    connect(m_pBrowse, &QPushButton::clicked, this, [this] { OnBrowse(); });
    connect(m_pPlay, &QPushButton::clicked, this, [this] { OnPlay(); });
    connect(m_pStop, &QPushButton::clicked, this, [this] { OnStop(); });
    // Qt emits textEdited for the user's typing but not for setText, so the page's own writes to
    // the box do not come back as changes.
    connect(m_pFileName, &QLineEdit::textEdited, this, [this] { OnChangeFileName(); });
    connect(m_pAdd, &QPushButton::clicked, this, [this] { OnAddSegment(); });
    connect(m_pDelete, &QPushButton::clicked, this, [this] { OnDeleteSegment(); });
    connect(m_pEdit, &QPushButton::clicked, this, [this] { OnEditSegment(); });
    connect(m_pSegments, &QListWidget::itemDoubleClicked, this, [this] { OnEditSegment(); });
    connect(m_pUp, &QToolButton::clicked, this, [this] { OnMoveSegment(-1); });
    connect(m_pDown, &QToolButton::clicked, this, [this] { OnMoveSegment(1); });
    connect(m_pTotalLoops, &QSpinBox::valueChanged, this, [this] {
        if (m_bInitialized) OnChangeTotalLoops();
    });
}

CDSWavePage::~CDSWavePage() {
    // With the sheet pointer cleared, StopPreview makes no calls into the sheet during
    // destruction. It must still run here: m_pReleaseWindow is declared after m_pPreview and so
    // would be destroyed first, leaving the preview with the handle of a window that is gone.
    m_pSheet = nullptr;
    StopPreview();
}

// Null when the sheet pointer is cleared or the sheet's effect is not a wave cue; callers must
// check, as they must for Copy.
CDSWaveEffect* CDSWavePage::Effect() const {
    return m_pSheet ? dynamic_cast<CDSWaveEffect*>(m_pSheet->GetEffect()) : nullptr;
}

CDSWaveEffect* CDSWavePage::Copy() const {
    return m_pSheet ? dynamic_cast<CDSWaveEffect*>(m_pSheet->GetEditCopy()) : nullptr;
}

std::string CDSWavePage::StoredFileName(const std::string& fileName) {
    return SoundsRelativeName(fileName);
}

void CDSWavePage::OnInitDialog() {
    CDSWaveEffect* copy = Copy();
    if (!copy) return;
    m_strFileName = copy->m_strFilePath;
    m_pFileName->setText(QString::fromStdString(m_strFileName));
    // The member is clamped as well as the box, because OnApply writes the member. A stored count
    // of 0 shows and applies as 1, and 1500 as 999.
    m_nTotalLoops = std::clamp(copy->m_nPlayCount, 1, 999);
    {
        QSignalBlocker block(m_pTotalLoops);
        m_pTotalLoops->setValue(m_nTotalLoops);
    }
    FillSegments(-1);
    UpdateFileInfo();
    // Set last, so that value changes of the spin box before this point do not mark the page as
    // modified.
    m_bInitialized = true;
}

// Rebuilds the rows from the working copy. A select of -1, or one past the end, leaves no row
// chosen by this method, which is what a list emptied by a deletion needs.
void CDSWavePage::FillSegments(int select) {
    CDSWaveEffect* copy = Copy();
    QSignalBlocker block(m_pSegments);
    m_pSegments->clear();
    if (!copy) return;
    for (int i = 0; i < copy->m_segments.GetCount(); ++i)
        m_pSegments->addItem(QString::fromStdString(RowText(*copy->m_segments.GetAt(i))));
    if (select >= 0 && select < m_pSegments->count()) m_pSegments->setCurrentRow(select);
}

// Asks the working copy about m_strFileName, so handlers must update both before calling this.
// Values that GetFileInfo does not fill in are shown as 0, and a channel count of 0 or 1 reads
// "Track".
void CDSWavePage::UpdateFileInfo() {
    CDSWaveEffect* copy = Copy();
    int bits = 0, rate = 0, channels = 0, length = 0, duration = 0;
    if (copy) copy->GetFileInfo(m_strFileName, bits, rate, channels, length, duration);
    m_strFileInfo = plat::Format("%d %s, %d Bit, %d Samples, %s Length", channels,
                                 channels < 2 ? "Track" : "Tracks", bits, rate,
                                 SegmentTimeText(length).c_str());
    m_pInfo->setText(QString::fromStdString(m_strFileInfo));
}

void CDSWavePage::OnBrowse() {
    CDSWaveEffect* copy = Copy();
    if (!copy) return;
    // The folder of the last chosen file is the starting place; without one the dialog starts from
    // the bare "*.wav" pattern.
    std::string folder = plat::GetProfile().GetProfileString("FileOpenDialog", "WAV", "");
    std::string path = folder.empty() ? "*.wav" : folder + "/*.wav";
    if (!plat::PromptFileName(path, true, "Change Sound",
                              "Wave Files (*.wav)|*.wav|All Files (*.*)|*.*", "wav"))
        return;
    // Accepts both kinds of slash: "D:/show/a.wav" stores "D:/show". A path without a separator
    // leaves the remembered folder alone.
    size_t cut = path.find_last_of("/\\");
    if (cut != std::string::npos)
        plat::GetProfile().WriteProfileString("FileOpenDialog", "WAV", path.substr(0, cut));
    m_strFileName = path;
    copy->m_strFilePath = path;
    copy->m_strDescription = plat::FileNameOf(path);
    {
        QSignalBlocker block(m_pFileName);
        m_pFileName->setText(QString::fromStdString(path));
    }
    m_bFileNameModified = true;
    // The running preview is a clone that still has the previous file, so it is ended once another
    // file is chosen.
    StopPreview();
    UpdateFileInfo();
    SetModified();
}

void CDSWavePage::OnChangeFileName() {
    CDSWaveEffect* copy = Copy();
    if (!copy) return;
    m_strFileName = m_pFileName->text().toStdString();
    m_bFileNameModified = true;
    SetModified();
    copy->m_strFilePath = m_strFileName;
    // A description the user set survives typing; otherwise the description follows the text of
    // the box.
    if (!copy->m_bCustomDescription) copy->m_strDescription = m_strFileName;
    UpdateFileInfo();
}

void CDSWavePage::OnChangeTotalLoops() {
    CDSWaveEffect* copy = Copy();
    if (!copy) return;
    m_nTotalLoops = m_pTotalLoops->value();
    copy->m_nPlayCount = m_nTotalLoops;
    UpdateFileInfo();
    SetModified();
}

void CDSWavePage::OnAddSegment() {
    CDSWaveEffect* copy = Copy();
    if (!copy) return;
    int bits = 0, rate = 0, channels = 0, length = 0, duration = 0;
    // Only a result of 1 counts as a known duration; otherwise the dialog gets -1, which differs
    // from a real duration of 0.
    const bool known =
        copy->GetFileInfo(m_strFileName, bits, rate, channels, length, duration) == 1;
    CSegmentLoopDlg dlg(known ? duration : -1, this);
    // Milliseconds format: the fourth field counts milliseconds.
    MilliToSmpte(6, plat::DWORD(duration), dlg.m_nEnd[0], dlg.m_nEnd[1], dlg.m_nEnd[2],
                 dlg.m_nEnd[3]);
    if (dlg.Run() != QDialog::Accepted) return;
    copy->m_segments.AddTail(new CLoopEffect(FromDialog(dlg)));
    // AddTail put the segment last, so count minus one is its row: with three segments now
    // present, row 2 is selected.
    FillSegments(copy->m_segments.GetCount() - 1);
    SetModified();
    UpdateFileInfo();
}

void CDSWavePage::OnEditSegment() {
    CDSWaveEffect* copy = Copy();
    const int row = m_pSegments->currentRow();
    // Without a current item the row is -1, so the item is checked before the row is used as an
    // index.
    if (!copy || !m_pSegments->currentItem() || !copy->m_segments.GetAt(row)) return;
    int bits = 0, rate = 0, channels = 0, length = 0, duration = 0;
    const bool known =
        copy->GetFileInfo(m_strFileName, bits, rate, channels, length, duration) == 1;
    // The dialog starts from the segment's own times, not from the file's duration, which is
    // passed along separately.
    CSegmentLoopDlg dlg(known ? duration : -1, this);
    ToDialog(*copy->m_segments.GetAt(row), dlg);
    if (dlg.Run() != QDialog::Accepted) return;
    *copy->m_segments.GetAt(row) = FromDialog(dlg);
    FillSegments(row);
    UpdateFileInfo();
}

void CDSWavePage::OnDeleteSegment() {
    CDSWaveEffect* copy = Copy();
    const int row = m_pSegments->currentRow();
    if (!copy || !m_pSegments->currentItem() || row >= copy->m_segments.GetCount()) return;
    std::vector<CLoopEffect> segments = Segments(copy->m_segments);
    segments.erase(segments.begin() + row);
    Rebuild(copy->m_segments, segments);
    // Selects the row before the deleted one: deleting row 2 selects row 1. Deleting row 0 selects
    // the new row 0, or nothing when no segment is left, as FillSegments ignores a row past the
    // end.
    FillSegments(std::max(row - 1, 0));
    UpdateFileInfo();
}

void CDSWavePage::OnMoveSegment(int delta) {
    CDSWaveEffect* copy = Copy();
    const int row = m_pSegments->currentRow();
    if (!copy || !m_pSegments->currentItem() || row >= copy->m_segments.GetCount()) return;
    const int to = delta >= 1 ? row + 1 : row - 1;
    // The first segment cannot move up (to is -1) nor the last one down (to equals the count); the
    // list then stays as it is.
    if (to < 0 || to >= copy->m_segments.GetCount()) return;
    std::vector<CLoopEffect> segments = Segments(copy->m_segments);
    std::swap(segments[size_t(row)], segments[size_t(to)]);
    Rebuild(copy->m_segments, segments);
    // The selection follows the moved segment, so repeated clicks carry the same one further.
    FillSegments(to);
}

// Writes the edits to the cue, and cues it again only if the file, segments or play count changed.
// Names are compared after ResolveWavePath, so a name whose form alone changed from full to
// relative is not taken for another file.
bool CDSWavePage::OnApply() {
    CDSWaveEffect* wave = Effect();
    CDSWaveEffect* copy = Copy();
    if (!wave || !copy) return true;
    StopPreview();
    // Levels are only raised, so a higher one already pending is kept: 2 stays 2 here and becomes
    // 3 when a new cue is needed.
    wave->m_nChangeLevel = std::max(wave->m_nChangeLevel, 1);
    // Inside the sounds folder the name is stored relative to it, however it
    // was chosen or typed.
    const std::string stored = StoredFileName(m_strFileName);
    // Only what the stream was opened with needs a re-cue; anything else
    // leaves a playing cue playing.
    const bool needsCue = ResolveWavePath(stored) != ResolveWavePath(wave->m_strFilePath) ||
                          !SameSegments(wave->m_segments, copy->m_segments) ||
                          wave->m_nPlayCount != m_nTotalLoops;
    // Decided before the release below, because the same answer later tells whether to cue again.
    const int state = wave->GetState();
    const bool active = state == STATE_CUED || state == STATE_PAUSED || state == STATE_PLAYING;
    if (needsCue) {
        wave->m_nChangeLevel = std::max(wave->m_nChangeLevel, 3);
        // Released before its settings change: no refill ever meets a
        // segment list being replaced.
        if (active) wave->Release(RELEASE_STOPPED);
    }
    wave->m_strFilePath = stored;
    wave->m_strDescription = copy->m_strDescription;
    wave->m_segments = copy->m_segments;
    wave->m_nPlayCount = m_nTotalLoops;
    m_bFileNameModified = false;
    SetModified(false);
    wave->ApplyChanges();
    // Comes after the new settings are in place, so the cue is prepared with them. Play is not
    // called, so a cue that was playing is left cued and does not start again here.
    if (needsCue && active) wave->Cue();
    UpdateFileInfo();
    return true;
}

void CDSWavePage::OnCancel() {
    StopPreview();
}

void CDSWavePage::OnPlay() {
    CDSWaveEffect* copy = Copy();
    if (!m_pSheet || !copy) return;
    StopPreview();
    // A copy of the working copy: it sounds with the unsaved settings and is
    // no row of the list.
    std::unique_ptr<CEffect> preview(copy->Clone());
    if (!preview) return;
    // The clone is set up by hand: idle whatever state the working copy is in, with the cue's
    // owner list if there is a cue, and with both notification handles on this page's window.
    preview->m_nType = copy->m_nType;
    preview->m_nState = STATE_IDLE;
    CEffect* effect = m_pSheet->GetEffect();
    preview->m_pOwnerList = effect ? effect->GetOwnerList() : copy->GetOwnerList();
    if (!m_pReleaseWindow) m_pReleaseWindow = std::make_unique<ReleaseWindow>(this);
    preview->m_hListWnd = m_pReleaseWindow->GetSafeHwnd();
    preview->m_hNotifyWnd = m_pReleaseWindow->GetSafeHwnd();
    ShowPlaying(true);
    // The preview is not in m_pPreview yet, so a failed cue is released here and the local pointer
    // deletes it.
    if (preview->Cue() != 1) {
        preview->Release(RELEASE_QUIET);
        ShowPlaying(false);
        return;
    }
    // Stored before Play, because ReleaseWindow and OnEffectReleased recognize the preview by
    // comparing with m_pPreview.
    m_pPreview = std::move(preview);
    m_pSheet->SetPreviewEffect(m_pPreview.get());
    if (m_pPreview->Play(PLAY_MANUAL) != 1) StopPreview();
}

void CDSWavePage::OnStop() {
    StopPreview();
}

void CDSWavePage::OnEffectReleased(CEffect* effect, int reason) {
    // After a natural end only the buttons change; the preview object stays in m_pPreview until
    // the next StopPreview, so it is not deleted inside its own notification.
    if (reason == RELEASE_STOPPED || !effect || effect != m_pPreview.get()) return;
    ShowPlaying(false);
}

// May be called with no preview. The order matters: release first, then take the pointer out of
// the sheet if it is still this one, and delete last, so that the sheet does not keep a dangling
// pointer.
void CDSWavePage::StopPreview() {
    if (m_pPreview) {
        CEffect* preview = m_pPreview.get();
        preview->Release(RELEASE_QUIET);
        if (m_pSheet && m_pSheet->GetPreviewEffect() == preview)
            m_pSheet->SetPreviewEffect(nullptr);
        m_pPreview.reset();
    }
    ShowPlaying(false);
}

// Hiding a button that has the focus makes Qt pass the focus on to another control, so it is given
// to the button now visible. StopPreview therefore also moves the focus to Play.
void CDSWavePage::ShowPlaying(bool playing) {
    m_pPlay->setVisible(!playing);
    m_pStop->setVisible(playing);
    (playing ? m_pStop : m_pPlay)->setFocus();
}
