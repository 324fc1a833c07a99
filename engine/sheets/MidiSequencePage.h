#pragma once
// The MIDI sequence cue's page of the effect property sheet: the file, chosen
// by name or by browsing, and a preview that plays the working copy (with
// its unsaved channel assignments). Apply writes the file into the cue; a
// file inside the sounds folder is stored by its name relative to it.
// User-interface thread only.
#include <memory>
#include <string>

#include "engine/sheets/EffectProperty.h"
#include "engine/sheets/LentCopy.h"

class CMidiSequenceEffect;
class QLineEdit;
class QPushButton;

class CMidiSequencePage : public plat::PropertyPage {
    Q_OBJECT
public:
    explicit CMidiSequencePage(CEffectProperty& sheet);
    ~CMidiSequencePage() override;

    void OnInitDialog() override;
    bool OnApply() override;
    void OnCancel() override;

    void OnBrowse();
    void OnPlay();
    void OnStop();

    // What the cue stores for a file name: inside the sounds folder
    // (Settings\DirectorySounds) the name relative to it, else the name as is.
    static std::string StoredFileName(const std::string& fileName);

    QLineEdit* FileNameEdit() const { return m_pFileName; }
    QPushButton* BrowseButton() const { return m_pBrowse; }
    QPushButton* PlayButton() const { return m_pPlay; }
    QPushButton* StopButton() const { return m_pStop; }

private:
    class Window;

    CMidiSequenceEffect* Effect() const;
    CMidiSequenceEffect* Copy() const;
    void OnChangeFileName();
    void OnCopyReleased(plat::WPARAM reason);
    void OnTrackDone();
    // Ends a preview still running and gives the copy its own windows back.
    void EndPreview();
    // Ends the preview and tells the operator why the copy cannot play.
    void CannotPlay();
    void ShowPlay(bool play);

    CEffectProperty* m_pSheet = nullptr;
    QLineEdit* m_pFileName = nullptr;
    QPushButton* m_pBrowse = nullptr;
    QPushButton* m_pPlay = nullptr;
    QPushButton* m_pStop = nullptr;
    std::unique_ptr<Window> m_pWindow;
    CLentCopy<CMidiSequenceEffect> m_preview;  // the copy while it has our windows
    bool m_bFileNameModified = false;
};
