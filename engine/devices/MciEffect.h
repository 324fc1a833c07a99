#pragma once
// An MCI cue: command scripts the operator writes, one per action (cue,
// play, pause, resume, stop, close), sent line by line to the media control
// interpreter (platform/mci). The cue script opens the media and names its
// alias, the play script's last play asks for "notify" so that the media's
// natural end releases the cue as finished, and every release runs the close
// script. Scripts only drive playback: a line the interpreter does not take
// (recording, saving, a file that is no media file, anything undocumented)
// fails its script and marks the cue invalid; it is never run.
//
// A stop (the operator's, a stop cue's, a preemption's) releases the cue as
// stopped, so it never starts its autofollow.
//
// Threading: the user-interface thread only; notices arrive as messages of
// the cue's own notify window on that thread.
#include <memory>
#include <string>

#include "engine/core/Effect.h"
#include "engine/devices/MciDevice.h"
#include "engine/devices/MciNotifyWnd.h"

class CMCIEffect : public CEffect {
public:
    explicit CMCIEffect(plat::HWND notifyWindow = 0);
    CMCIEffect(const CMCIEffect& source);
    ~CMCIEffect() override;

    int Properties(plat::Window* parent) override;
    void Serialize(plat::Archive& ar, CEffectRows* owner) override;
    int Cue() override;
    int Play(int mode) override;
    int Pause() override;
    int Stop() override;
    // An MCI cue cannot be positioned: 0, nothing changes.
    int Seek(int mode, int value) override;
    int Release(int reason) override;
    // 0 (and the error flag) when a script holds a line the interpreter
    // refuses; the device's last error then says why.
    int IntegrityCheck() override;
    int HasDuration() const override { return 1; }
    std::unique_ptr<CEffect> Clone() const override;

    // The page's apply: the other cue's six scripts.
    void CopyScripts(const CMCIEffect& other);
    // The page's "Test...": runs a script on a device of its own, without
    // notices, then closes whatever the script opened. "MCI Reported no
    // error." or the error text of the line that failed.
    static std::string TestScript(const std::string& script);

    CMCINotifyWnd* GetNotifyWnd() const { return m_pNotifyWnd.get(); }

    std::unique_ptr<CMCINotifyWnd> m_pNotifyWnd;
    CMCIDevice m_device;
    std::string m_strDeviceType;
    std::string m_strCloseScript;
    std::string m_strCueScript;
    std::string m_strPauseScript;
    std::string m_strPlayScript;
    std::string m_strResumeScript;
    std::string m_strStopScript;
    int m_bScript = 1;

private:
    void CreateNotifyWnd();
    plat::HWND NotifyHandle() const;
    // Runs one script with the notify window; a failure is written to the
    // trace when `report` is set.
    int Run(const std::string& script, long handle, const char* which, bool report = true);
};
