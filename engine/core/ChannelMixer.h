#pragma once
// The output channels of an effect, an effect list or the engine: per channel
// an assign flag, a gang flag and a left and right level. Levels run from 0
// (-100 dB, silence) to 10000 (0 dB) in hundredths of a decibel.
//
// Element 0 exists in every mixer and is shown nowhere: reads and writes of
// channel numbers above 8 land there in normal mode. In pair mode sixteen
// mono channels are carried two by two by elements 1 to 8.
#include <atomic>
#include <cstddef>
#include <memory>

#include "platform/core/Object.h"
#include "platform/core/Types.h"

class CChannel : public plat::Object {
    PLAT_DECLARE_SERIAL(CChannel)
public:
    CChannel() = default;
    CChannel(const CChannel&) = delete;
    CChannel& operator=(const CChannel&) = delete;

    // A running fade writes levels on the timer thread while other threads
    // read them: every field is a single atomic 32-bit value.
    int GetAssign() const { return m_assign.load(std::memory_order_relaxed); }
    int GetGang() const { return m_gang.load(std::memory_order_relaxed); }
    int GetLeft() const { return m_left.load(std::memory_order_relaxed); }
    int GetRight() const { return m_right.load(std::memory_order_relaxed); }
    void* GetOutput() const { return m_output.load(std::memory_order_relaxed); }
    // Stored as given: clamping belongs to the mixer's setters.
    void SetAssign(int v) { m_assign.store(v, std::memory_order_relaxed); }
    void SetGang(int v) { m_gang.store(v, std::memory_order_relaxed); }
    void SetLeft(int v) { m_left.store(v, std::memory_order_relaxed); }
    void SetRight(int v) { m_right.store(v, std::memory_order_relaxed); }
    void SetOutput(void* v) { m_output.store(v, std::memory_order_relaxed); }

    // Assign, gang, left, right; the output slot is run-time only.
    void Serialize(plat::Archive& ar) override;

private:
    std::atomic<int> m_assign{0};
    std::atomic<int> m_gang{0};
    std::atomic<int> m_left{0};
    std::atomic<int> m_right{0};
    // The output a playing device effect opened for this channel's group;
    // owned by that effect, never by the mixer.
    std::atomic<void*> m_output{nullptr};
};

class CChannelMixer : public plat::Object {
    PLAT_DECLARE_SERIAL(CChannelMixer)
public:
    static constexpr int kFullLevel = 10000;
    static constexpr int kNormalChannels = 8;

    // count + 1 zeroed elements (none for a negative count), then channel 1
    // assigned and ganged at 9500/9500.
    explicit CChannelMixer(int count = kNormalChannels);
    ~CChannelMixer() override;
    CChannelMixer(const CChannelMixer&) = delete;
    CChannelMixer& operator=(const CChannelMixer&) = delete;

    // Channels not counting element 0; -1 for a mixer loaded without any.
    int GetChannelCount() const { return int(m_count) - 1; }
    // nullptr for a channel that does not exist. Direct addressing.
    CChannel* GetChannel(int channel) const {
        if (channel < 0 || size_t(channel) >= m_count) return nullptr;
        return &m_channels[channel];
    }

    // 0 normal, 1 pair mode. Not part of the mixer's record.
    int GetPairMode() const { return m_pairMode; }
    void SetPairMode(int mode) { m_pairMode = mode; }

    // A channel that does not exist reads 0 and is not written.

    // Pair-mode addressed.
    int GetAssignFlag(int channel) const;
    void SetAssignFlag(int channel, int flag);
    // One mono channel's level (the left level in normal mode), less the
    // master attenuation of the side that holds it, at least 0.
    int GetVolume(int channel) const;
    void SetVolume(int channel, int level);

    // Direct addressing. The readers subtract the engine's master attenuation
    // and floor at 0; the setters clamp to 0..10000.
    int GetVolumeLeft(int channel) const;
    int GetVolumeRight(int channel) const;
    // Whole decibels of attenuation, (10000 - level) / 100 cut toward zero.
    int GetVolumeLeftdB(int channel) const;
    int GetVolumeRightdB(int channel) const;
    void SetVolumeLeft(int channel, int level);
    void SetVolumeRight(int channel, int level);
    int GetGangFlag(int channel) const;
    void SetGangFlag(int channel, int flag);
    void* GetChannelOn(int channel) const;
    void SetChannelOn(int channel, void* output);

    // Copies assign, gang and both levels of every channel number both
    // mixers have, then the pair mode; output slots stay as they are.
    void CopyFrom(const CChannelMixer& other);
    void CopyVolumesFrom(const CChannelMixer& other) { CopyFrom(other); }

    // A count, then one object reference and four 32-bit fields per element.
    // Loading replaces every channel (output slots are lost) and keeps the
    // pair mode.
    void Serialize(plat::Archive& ar) override;

private:
    // Where a pair-mode addressed channel keeps its flag and its level. In
    // normal mode: the assign flag and the left level.
    struct Slot {
        CChannel* channel;  // nullptr when the number does not exist
        bool flagInGang;    // pair mode, even mono channel
        bool levelOnRight;  // pair mode, odd mono channel
    };
    Slot Resolve(int channel) const;

    // A mixer of up to this many elements (every mixer the program makes for
    // an effect, and every one a show stores) keeps its channels in itself: a
    // show holds two or three mixers per cue, and making each one's channels
    // apart cost more than the rest of making and reading the cue.
    static constexpr size_t kInlineChannels = kNormalChannels + 1;
    CChannel m_inline[kInlineChannels];
    // The channels of a larger mixer, in one block.
    std::unique_ptr<CChannel[]> m_block;
    // Element n is channel n: m_inline or m_block.
    CChannel* m_channels = m_inline;
    size_t m_count = 0;
    int m_pairMode = 0;
};
