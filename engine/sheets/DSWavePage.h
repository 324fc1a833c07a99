#pragma once
// The wave cue's page of the effect property sheet: the file, its format
// and length, the loop segments and the total loops, and a preview. Edits
// go to the sheet's working copy at once; Apply writes the cue itself. The
// preview plays a copy of the working copy made for this page, so it sounds
// with the unsaved settings and never touches the row of the show.
// User-interface thread only.
#include <memory>
#include <string>

#include "engine/sheets/EffectProperty.h"

class CDSWaveEffect;
class CEffect;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSpinBox;
class QToolButton;

class CDSWavePage : public plat::PropertyPage {
    Q_OBJECT
public:
    explicit CDSWavePage(CEffectProperty& sheet);
    ~CDSWavePage() override;

    void OnInitDialog() override;
    bool OnApply() override;
    void OnCancel() override;

    void OnBrowse();
    void OnPlay();
    void OnStop();
    void OnAddSegment();
    void OnDeleteSegment();
    void OnEditSegment();
    // delta >= 1 moves the selected segment down one place, else up one.
    void OnMoveSegment(int delta);
    // The preview ended (a release with a non-zero reason).
    void OnEffectReleased(CEffect* effect, int reason);

    // What the cue stores for a chosen file: inside the sounds folder
    // (Settings\DirectorySounds) a name relative to it, else the name as chosen.
    static std::string StoredFileName(const std::string& fileName);

    // Controls, for tests.
    QLineEdit* FileNameEdit() const { return m_pFileName; }
    QLabel* InfoLine() const { return m_pInfo; }
    QListWidget* SegmentList() const { return m_pSegments; }
    QSpinBox* TotalLoopsEdit() const { return m_pTotalLoops; }
    QPushButton* BrowseButton() const { return m_pBrowse; }
    QPushButton* PlayButton() const { return m_pPlay; }
    QPushButton* StopButton() const { return m_pStop; }
    QPushButton* AddButton() const { return m_pAdd; }
    QPushButton* DeleteButton() const { return m_pDelete; }
    QPushButton* EditButton() const { return m_pEdit; }
    QToolButton* UpButton() const { return m_pUp; }
    QToolButton* DownButton() const { return m_pDown; }

private:
    class ReleaseWindow;

    CDSWaveEffect* Effect() const;
    CDSWaveEffect* Copy() const;
    void UpdateFileInfo();
    void FillSegments(int select);
    void OnChangeFileName();
    void OnChangeTotalLoops();
    void ShowPlaying(bool playing);
    void StopPreview();

    CEffectProperty* m_pSheet = nullptr;
    QLineEdit* m_pFileName = nullptr;
    QPushButton* m_pBrowse = nullptr;
    QPushButton* m_pPlay = nullptr;
    QPushButton* m_pStop = nullptr;
    QLabel* m_pInfo = nullptr;
    QListWidget* m_pSegments = nullptr;
    QToolButton* m_pUp = nullptr;
    QToolButton* m_pDown = nullptr;
    QPushButton* m_pAdd = nullptr;
    QPushButton* m_pDelete = nullptr;
    QPushButton* m_pEdit = nullptr;
    QSpinBox* m_pTotalLoops = nullptr;

    std::string m_strFileName;
    std::string m_strFileInfo;
    int m_nTotalLoops = 1;
    bool m_bInitialized = false;
    // The operator chose or typed a file since the last Apply.
    bool m_bFileNameModified = false;
    std::unique_ptr<CEffect> m_pPreview;
    std::unique_ptr<ReleaseWindow> m_pReleaseWindow;
};
