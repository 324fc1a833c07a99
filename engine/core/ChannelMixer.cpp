/*
 * Stores the levels and flags of output channels and gives two ways to reach them. The pair-aware
 * methods go through Resolve, which turns a channel number into an element and a side; the others
 * index the elements directly. Setters clamp what they store, and volume readers take off the
 * engine's master attenuation, so a value read back can be lower than the one set. Copying and
 * saving work on the stored levels instead. A mixer keeps its elements in itself or in a separate
 * block, and m_channels must point to whichever is in use.
 */
#include "engine/core/ChannelMixer.h"

#include <algorithm>
#include <limits>

#include "engine/core/EffectEngine.h"
#include "platform/core/Archive.h"

PLAT_IMPLEMENT_SERIAL(CChannel, 1)
PLAT_IMPLEMENT_SERIAL(CChannelMixer, 1)

namespace {

constexpr int kDefaultLevel = 9500;

int ClampLevel(int level) {
    return std::clamp(level, 0, CChannelMixer::kFullLevel);
}

// The master attenuation never reaches the stored levels: it is taken off on
// every read, so setting it back to 0 restores every output.
int Attenuate(int level, bool left) {
    const CEffectEngine* engine = GetEffectEngine();
    // Without an engine the level is returned unreduced. With one, a level of 300 under an
    // attenuation of 500 gives 0, not -200.
    int attenuation = 0;
    if (engine != nullptr)
        attenuation =
            left ? engine->GetMasterAttenuationLeft() : engine->GetMasterAttenuationRight();
    // Loaded levels are unchecked: keep the difference in range.
    const long long result = static_cast<long long>(level) - attenuation;
    return int(std::clamp<long long>(result, 0, std::numeric_limits<int>::max()));
}

int Decibels(int level) {
    // A positive number of decibels: 9500 gives 5, and 9950 gives 0, since the division drops the
    // rest.
    return (CChannelMixer::kFullLevel - level) / 100;
}

}  // namespace

void CChannel::Serialize(plat::Archive& ar) {
    if (ar.IsStoring()) {
        ar << plat::LONG(GetAssign()) << plat::LONG(GetGang()) << plat::LONG(GetLeft())
           << plat::LONG(GetRight());
    } else {
        plat::LONG assign, gang, left, right;
        ar >> assign >> gang >> left >> right;
        SetAssign(assign);
        SetGang(gang);
        // A level outside 0..10000 from a damaged or foreign file would reach
        // the devices and the MIDI velocity scaling unchecked.
        SetLeft(ClampLevel(left));
        SetRight(ClampLevel(right));
    }
}

namespace {

// A channel's record: its class tag and four 32-bit fields.
constexpr size_t kChannelRecordBytes = 2 + 4 * 4;

// The output is left out, because it belongs to the effect that opened it. Levels go over as
// stored, without clamping or attenuation.
void CopyChannel(CChannel& to, const CChannel& from) {
    to.SetAssign(from.GetAssign());
    to.SetGang(from.GetGang());
    to.SetLeft(from.GetLeft());
    to.SetRight(from.GetRight());
}

}  // namespace

CChannelMixer::CChannelMixer(int count) {
    if (count >= 0) {
        m_count = size_t(count) + 1;
        // The default count of 8 gives 9 elements, which still fit inside the object; 9 gives 10
        // and needs the block.
        if (m_count > kInlineChannels) {
            m_block.reset(new CChannel[m_count]);
            m_channels = m_block.get();
        }
    }
    if (CChannel* first = GetChannel(1)) {
        first->SetAssign(1);
        first->SetGang(1);
        first->SetLeft(kDefaultLevel);
        first->SetRight(kDefaultLevel);
    }
}

CChannelMixer::~CChannelMixer() = default;

CChannelMixer::Slot CChannelMixer::Resolve(int channel) const {
    if (channel < 0) return {nullptr, false, false};
    // In normal mode channel 12 lands on element 0, while a number up to 8 that the mixer lacks
    // gives nullptr.
    if (m_pairMode == 0) return {GetChannel(channel > kNormalChannels ? 0 : channel), false, false};
    // Mono channels 2k-1 and 2k share element k.
    const bool odd = channel % 2 == 1;
    // Channels 5 and 6 both give element 3: 5 uses the assign flag and right level, 6 the gang
    // flag and left level. Channel 17 gives element 9, which a mixer of 8 channels does not have.
    return {GetChannel((channel + 1) / 2), !odd, odd};
}

int CChannelMixer::GetAssignFlag(int channel) const {
    const Slot slot = Resolve(channel);
    if (slot.channel == nullptr) return 0;
    return slot.flagInGang ? slot.channel->GetGang() : slot.channel->GetAssign();
}

void CChannelMixer::SetAssignFlag(int channel, int flag) {
    const Slot slot = Resolve(channel);
    if (slot.channel == nullptr) return;
    if (slot.flagInGang)
        slot.channel->SetGang(flag);
    else
        slot.channel->SetAssign(flag);
}

int CChannelMixer::GetVolume(int channel) const {
    const Slot slot = Resolve(channel);
    if (slot.channel == nullptr) return 0;
    if (slot.levelOnRight) return Attenuate(slot.channel->GetRight(), false);
    return Attenuate(slot.channel->GetLeft(), true);
}

void CChannelMixer::SetVolume(int channel, int level) {
    const Slot slot = Resolve(channel);
    if (slot.channel == nullptr) return;
    if (slot.levelOnRight)
        slot.channel->SetRight(ClampLevel(level));
    else
        slot.channel->SetLeft(ClampLevel(level));
}

// Takes the element number itself, whatever the pair mode: 12 in a mixer of 8 channels reads 0
// here instead of going to element 0.
int CChannelMixer::GetVolumeLeft(int channel) const {
    const CChannel* c = GetChannel(channel);
    return c ? Attenuate(c->GetLeft(), true) : 0;
}

int CChannelMixer::GetVolumeRight(int channel) const {
    const CChannel* c = GetChannel(channel);
    return c ? Attenuate(c->GetRight(), false) : 0;
}

int CChannelMixer::GetVolumeLeftdB(int channel) const {
    return Decibels(GetVolumeLeft(channel));
}

int CChannelMixer::GetVolumeRightdB(int channel) const {
    return Decibels(GetVolumeRight(channel));
}

void CChannelMixer::SetVolumeLeft(int channel, int level) {
    if (CChannel* c = GetChannel(channel)) c->SetLeft(ClampLevel(level));
}

void CChannelMixer::SetVolumeRight(int channel, int level) {
    if (CChannel* c = GetChannel(channel)) c->SetRight(ClampLevel(level));
}

int CChannelMixer::GetGangFlag(int channel) const {
    const CChannel* c = GetChannel(channel);
    return c ? c->GetGang() : 0;
}

void CChannelMixer::SetGangFlag(int channel, int flag) {
    if (CChannel* c = GetChannel(channel)) c->SetGang(flag);
}

void* CChannelMixer::GetChannelOn(int channel) const {
    const CChannel* c = GetChannel(channel);
    return c ? c->GetOutput() : nullptr;
}

void CChannelMixer::SetChannelOn(int channel, void* output) {
    if (CChannel* c = GetChannel(channel)) c->SetOutput(output);
}

void CChannelMixer::CopyFrom(const CChannelMixer& other) {
    for (int n = 0; n <= GetChannelCount(); ++n) {
        CChannel* to = GetChannel(n);
        const CChannel* from = other.GetChannel(n);
        if (from == nullptr) break;
        CopyChannel(*to, *from);
    }
    m_pairMode = other.m_pairMode;
}

void CChannelMixer::Serialize(plat::Archive& ar) {
    if (ar.IsStoring()) {
        ar.WriteOwnedObjects(m_channels, m_count);
        return;
    }
    // Only a complete record replaces the channels: they are read aside.
    CChannel aside[kInlineChannels];
    std::unique_ptr<CChannel[]> block;
    size_t count = 0;
    ar.ReadOwnedObjectList<CChannel>(kChannelRecordBytes, [&](size_t n) {
        count = n;
        if (n <= kInlineChannels) return aside;
        block.reset(new CChannel[n]);
        return block.get();
    });
    if (block) {
        m_block = std::move(block);
        m_channels = m_block.get();
    } else {
        for (size_t i = 0; i < count; ++i) {
            CopyChannel(m_inline[i], aside[i]);
            // CopyChannel skips the output, so a pointer from before the load would otherwise
            // stay.
            m_inline[i].SetOutput(nullptr);
        }
        // Set before the block is released, so that m_channels does not point into freed memory.
        m_channels = m_inline;
        m_block.reset();
    }
    // A count of 0 leaves no elements at all, not even element 0.
    m_count = count;
}
