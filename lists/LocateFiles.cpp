// The Locate Files command of the list documents: finds the wave and MIDI
// files of the list that are not where the cues say and lets the operator
// point the cues at their new places.
#include <QApplication>

#include "engine/core/Effect.h"
#include "engine/core/EffectList.h"
#include "engine/core/EffectTypes.h"
#include "engine/devices/WaveFile.h"
#include "lists/BaseDoc.h"
#include "lists/Desktop.h"
#include "lists/FileSearch.h"
#include "lists/LocateDialogs.h"
#include "lists/LocateFileDlg.h"
#include "lists/LocateFilesDlg.h"
#include "lists/MissingFilesDlg.h"
#include "lists/ViewHints.h"
#include "platform/core/Files.h"
#include "platform/core/MessageBox.h"
#include "platform/ui/WaitCursor.h"

namespace {

// Not owned. Null stands for the real dialogs.
const LocateDialogs* g_dialogs = nullptr;

// Built on the first call and kept for the life of the program, so the reference handed out stays
// valid.
const LocateDialogs& RealDialogs() {
    static const LocateDialogs dialogs{
        [](const std::vector<std::string>& missing) {
            CMissingFilesDlg dialog(missing, QApplication::activeWindow());
            int result = dialog.exec();
            // Translates Qt's result codes into the platform ones the command switches on. A
            // result that is neither Accepted nor kAutoLocate, such as closing the box, counts as
            // Cancel.
            return result == QDialog::Accepted               ? plat::IDOK
                   : result == CMissingFilesDlg::kAutoLocate ? CMissingFilesDlg::kAutoLocate
                                                             : plat::IDCANCEL;
        },
        [](const std::string& name, std::string& chosen) {
            CLocateFileDlg dialog(name, QApplication::activeWindow());
            int result = dialog.exec();
            if (result == QDialog::Accepted) {
                // Copied out before the dialog goes; on Skip and Cancel the caller's text is left
                // as it was.
                chosen = dialog.m_strResult;
                return plat::IDOK;
            }
            return result == CLocateFileDlg::kSkip ? CLocateFileDlg::kSkip : plat::IDCANCEL;
        },
        [](const std::vector<std::string>& missing, std::vector<std::string>& results) {
            // The dialog keeps references to both vectors and writes the results straight into the
            // caller's.
            CLocateFilesDlg dialog(missing, results, QApplication::activeWindow());
            return dialog.exec() == QDialog::Accepted ? plat::IDOK : plat::IDCANCEL;
        },
    };
    return dialogs;
}

bool IsFileEffect(const CEffect* effect) {
    return effect &&
           (effect->GetType() == EFFECT_WAVE || effect->GetType() == EFFECT_MIDI_SEQUENCE);
}

}  // namespace

const LocateDialogs& GetLocateDialogs() {
    return g_dialogs ? *g_dialogs : RealDialogs();
}

// Keeps the address only, so the table must stay alive until another one or null is set.
void SetLocateDialogs(const LocateDialogs* dialogs) {
    g_dialogs = dialogs;
}

// A list whose single entry is the end marker counts as empty, so there is nothing to locate in
// it.
bool CBaseDoc::CanLocateFiles() const {
    if (!IsEditDesktop() || !m_pList || m_pList->GetCount() == 0) return false;
    return !(m_pList->GetCount() == 1 && m_pList->GetType(0) == EFFECT_END);
}

// Works in three steps: collect the file cues whose file does not exist and mark them as errors,
// ask the operator how to find them, then write the new paths to the cues by id.
void CBaseDoc::OnLocateFiles() {
    if (!m_pList) return;
    plat::WaitCursor wait;
    // The effects themselves are not kept across the dialogs: an effect
    // removed meanwhile (a trigger, the engine) must not be written to.
    struct Missing {
        std::string path;
        int id;
    };
    std::vector<Missing> missing;
    std::vector<std::string> paths;
    for (int i = 0; i < m_pList->GetCount(); ++i) {
        CEffect* effect = m_pList->GetEffect(i);
        if (!IsFileEffect(effect)) continue;
        // Where the cue looks for it: a relative name is in the sounds folder.
        if (plat::FileExists(ResolveWavePath(effect->m_strFilePath))) continue;
        // The mark stays on a cue that is skipped or not found; relocate clears it.
        effect->m_bError = 1;
        // Both lists grow together, so an index in the paths given to the dialogs is also the
        // index of the cue's id.
        missing.push_back({effect->m_strFilePath, effect->m_nId});
        paths.push_back(effect->m_strFilePath);
    }
    if (missing.empty()) {
        plat::MessageBox("All files were found in their specified locations.", "KIV",
                         plat::MB_OK | plat::MB_ICONINFORMATION);
        return;
    }
    // Shows the new error marks in the views before the first dialog opens.
    UpdateAllViews(nullptr, HINT_REFRESH_ALL);

    // Looks the cue up again by id at the time of writing, since its index may have changed while
    // a dialog was open. A cue that is gone is passed over and does not mark the document as
    // modified.
    auto relocate = [this](int id, const std::string& path) {
        int index = m_pList->FindIndexById(id);
        CEffect* effect = m_pList->GetEffect(index);
        if (!effect) return;
        effect->m_strFilePath = path;
        effect->m_bError = 0;
        SetModifiedFlag(true);
    };
    const LocateDialogs& dialogs = GetLocateDialogs();
    switch (dialogs.missingFiles(paths)) {
        case plat::IDOK:
            // Asks for one file at a time. Skip matches neither branch and goes on to the next
            // file; Cancel leaves the loop, but cues already given a new path keep it. With three
            // files, OK, Skip and Cancel change just the first.
            for (const Missing& m : missing) {
                std::string chosen;
                int result = dialogs.locateFile(LocateFileName(m.path), chosen);
                if (result == plat::IDOK && !chosen.empty())
                    relocate(m.id, chosen);
                else if (result == plat::IDCANCEL)
                    break;
            }
            break;
        case CMissingFilesDlg::kAutoLocate: {
            // One empty text per missing path; an entry still empty after OK means not found, and
            // that cue is left alone.
            std::vector<std::string> results(paths.size());
            if (dialogs.locateFiles(paths, results) == plat::IDOK)
                for (size_t i = 0; i < missing.size() && i < results.size(); ++i)
                    if (!results[i].empty()) relocate(missing[i].id, results[i]);
            break;
        }
        default:
            break;
    }
    // relocate sets the modified flag, so the views are drawn again with the new paths and the
    // cleared marks.
    if (IsModified()) UpdateAllViews(nullptr, HINT_REFRESH_ALL);
}
