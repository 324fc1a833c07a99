#pragma once
// The effect of types 240 to 255: a plug-in plays it. Every operation goes to
// the plug-in whose id is the effect's type as a command about the effect's
// own instance; the base behaviour follows when the plug-in reports success.
// Without its plug-in the effect cannot play, keeps its type code, and keeps
// the plug-in's part of its record untouched, so a show saved where the
// plug-in is missing works again where it exists.
//
// Both mixers run in pair mode: sixteen mono channels.
//
// Threads: the user-interface thread only (a plug-in's end of play arrives
// there through the host).
#include <memory>
#include <vector>

#include "engine/core/Effect.h"
#include "engine/core/PlugInHost.h"

class CPlugInEffect : public CEffect {
public:
    explicit CPlugInEffect(plat::HWND notifyWindow = 0);
    // The plug-in clones the source's instance; without one the stored data is copied.
    CPlugInEffect(const CPlugInEffect& source);
    ~CPlugInEffect() override;

    // Gives a new effect its type code and, when a loaded plug-in serves the
    // type, that plug-in and a new instance of it.
    void AttachPlugIn(int type);

    void SetDuration(int ms) override;
    int Properties(plat::Window* parent) override;
    void Serialize(plat::Archive& ar, CEffectRows* owner) override;
    int Cue() override;
    int Play(int mode) override;
    int Pause() override;
    int Stop() override;
    int Seek(int mode, int value) override;
    int Goto(int ms, int keepRunning) override;
    int Release(int reason) override;
    void AdjustVolume(CChannelMixer& levels) override;
    int IntegrityCheck() override;
    int HasDuration() const override;
    std::unique_ptr<CEffect> Clone() const override;

    // The page the plug-in adds to the effect's sheet; null without one.
    void* GetPlugInPage();

    CPlugIn* GetPlugIn() const { return m_pPlugIn.get(); }
    void* GetInstance() const { return m_pInstance; }
    // The plug-in's part of the record, kept while no plug-in is attached.
    const std::vector<uint8_t>& GetStoredData() const { return m_storedData; }

private:
    KivPlugInCall NewCall(int command) const;
    int32_t Send(KivPlugInCall& call);
    int SetError(int result);

    std::shared_ptr<CPlugIn> m_pPlugIn;
    void* m_pInstance = nullptr;
    std::vector<uint8_t> m_storedData;
};

// The factory's step for plug-in types: a CPlugInEffect made for a type of
// 240 to 255 gets that type and its plug-in. Other effects are left alone.
void AttachPlugInToEffect(CEffect* effect, int type);
