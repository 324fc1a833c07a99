#pragma once
// A CD cue: the whole disc, or part of one track, of a drive of the engine's
// CD drive list (CCDDriveList), read digitally by platform/cd and played on
// every output group the cue is assigned to, each group on its own device at
// its own level, with the decibel law of every other output (volume
// max(L, R) - 10000, pan R - L, in hundredths of a decibel).
//
// Positions are worked out when the cue is cued (the disc must be in the
// drive then), and the drive reads ahead from the start, so a GO reads
// nothing. The drive plays one thing at a time: a CD cue that starts stops
// every CD cue of any list playing on the same drive. A natural end posts
// WM_WAVE_DONE to the list window, which releases the cue as finished; a
// stop, a preemption or a disc that cannot be read releases it as stopped,
// so only a natural end chains.
//
// Threads: the operations run on the user-interface thread; AdjustVolume and
// SetGroupVolume also come from fades on the effect timer's thread, under
// m_lock. The drive's completion notice comes on the drive's timer thread
// and only posts.
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Effect.h"

namespace plat::cd {
class Drive;
struct Toc;
}  // namespace plat::cd

class CDiscEffect : public CEffect {
public:
    static constexpr int kGroups = 8;

    explicit CDiscEffect(plat::HWND notifyWindow = 0);
    // Copies the settings; plays nothing.
    CDiscEffect(const CDiscEffect& source);
    ~CDiscEffect() override;

    int SetGroupVolume(int group, int left, int right) override;
    int Properties(plat::Window* parent) override;
    void Serialize(plat::Archive& ar, CEffectRows* owner) override;
    int Cue() override;
    int Play(int mode) override;
    int Pause() override;
    // Ends the cue and releases it as stopped.
    int Stop() override;
    // Preemption: released as stopped.
    int StopInGroup(int group) override;
    int Seek(int mode, int value) override;
    int Goto(int ms, int keepRunning) override;
    int Release(int reason) override;
    void AdjustVolume(CChannelMixer& levels) override;
    void RefreshDescription() override;
    int HasDuration() const override;
    std::unique_ptr<CEffect> Clone() const override;

    std::string GetDrive() const { return m_strDrive; }
    // Why the last cue or play failed, for the operator; empty when it did not.
    std::string GetFailure() const;

    // Stored settings.
    std::string m_strDrive;
    int m_bWholeDisc = 1;
    int m_nTrack = 1;
    int m_nStartMinutes = 0;
    int m_nStartSeconds = 0;
    int m_nStartFrames = 0;
    int m_nDurationMinutes = 0;
    int m_nDurationSeconds = 0;
    int m_nDurationFrames = 0;
    int m_nAuxDevice = -1;

    // Worked out by Cue and Seek: CD frames (75 a second) on the disc's scale.
    int m_nFromPosition = 0;   // where play starts
    int m_nStartPosition = 0;  // the from position of the last cue, before seeking
    int m_nToPosition = 0;     // where play ends

private:
    struct Notice;

    plat::cd::Drive* FindDrive() const;
    int CueDrive();
    bool StartDrive(plat::cd::Drive& drive);
    void StopDrive();
    void StopOthersOnDrive();
    void RemoveFromGroups();
    void Fail(const std::string& why);

    // Shared with the drive's completion callback, which may outlive the cue.
    std::shared_ptr<Notice> m_notice;
    // The groups of the drive's outputs, in output order.
    std::vector<int> m_outputGroups;
    // The drive holds this cue's play paused.
    bool m_bDrivePaused = false;
    std::string m_strFailure;
};
