#pragma once
// A row that notes each operation the engine, a list or a trigger carries
// out on it, so a test can compare the whole sequence.
#include <string>
#include <vector>

#include "engine/core/Effect.h"
#include "engine/core/EffectTypes.h"

namespace kivtest {

// Notes go to one journal shared by every probe, as "name.Operation", in
// order; a fixture clears it when it starts and ends.
class ProbeEffect : public CEffect {
public:
    explicit ProbeEffect(plat::HWND notify, int type = EFFECT_WAVE) : CEffect(notify) {
        m_nType = type;
    }
    ProbeEffect(const ProbeEffect& other) : CEffect(other), name(other.name) {}
    std::unique_ptr<CEffect> Clone() const override { return std::make_unique<ProbeEffect>(*this); }

    int Cue() override {
        Note("Cue");
        return CEffect::Cue();
    }
    int Play(int mode) override {
        Note("Play " + std::to_string(mode));
        if (playFails) return 0;
        return CEffect::Play(mode);
    }
    int Pause() override {
        Note("Pause");
        return CEffect::Pause();
    }
    int Stop() override {
        Note("Stop");
        return CEffect::Stop();
    }
    int Release(int reason) override {
        Note("Release " + std::to_string(reason));
        return CEffect::Release(reason);
    }

    std::string name = "?";
    // Play fails and changes nothing, as a device that went away makes it.
    bool playFails = false;
    static inline std::vector<std::string> calls;

protected:
    void Note(const std::string& what) const { calls.push_back(name + "." + what); }
};

}  // namespace kivtest
