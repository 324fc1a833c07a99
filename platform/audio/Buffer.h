#pragma once
// A sound buffer on a device: a ring of PCM samples the caller writes through
// Lock/Unlock while the mixer plays it.
//
// Positions are byte offsets. The write cursor is the point up to which the
// mixer has consumed the samples: everything before it (back to the previous
// write cursor) may be rewritten. The play cursor is where the period the
// device plays now began. A stopped buffer keeps its position; Play resumes
// there. A buffer played without looping stops at its end and goes back to 0.
// A silent buffer (volume -10000) still advances in real time.
//
// Duplicates share the sample memory of their master and have their own
// volume, pan and play state, on any device. They follow the master on one
// clock, the master's device: a duplicate that starts playing starts where
// the master is heard (its play cursor), and while both play, a duplicate on
// another device whose clock drifts more than 100 ms from the master's jumps
// back to it. Devices on one clock (the same device, or test devices stepped
// together) stay in step sample for sample. Position calls on any member
// answer for the family: the play cursor is the master's, the write cursor
// the least advanced of the playing members, so the rule above holds for
// every device that plays the samples. Without a playing master a duplicate
// runs on its own device's clock. A position set on one member applies to
// all of them.
//
// Methods are safe on any thread except the audio thread.
#include <memory>

#include "platform/audio/AudioTypes.h"
#include "platform/audio/WaveFormat.h"

namespace plat::audio {

class Device;

namespace detail {
class Mixer;
struct Voice;
}  // namespace detail

class Buffer {
public:
    ~Buffer();
    Buffer(const Buffer&) = delete;
    Buffer& operator=(const Buffer&) = delete;

    // Gives the memory from `offset` for `bytes` as one or two regions: the
    // second, from offset 0, when the range crosses the end of the ring.
    // Without p2/n2 only the first region is given. DSERR_BUFFERLOST while
    // lost; DSERR_INVALIDPARAM for an offset outside or a size of 0 or
    // larger than the buffer.
    HRESULT Lock(DWORD offset, DWORD bytes, void** p1, DWORD* n1, void** p2 = nullptr,
                 DWORD* n2 = nullptr, DWORD flags = 0);
    // Hands the regions back (their contents become visible to the mixer).
    HRESULT Unlock(void* p1, DWORD n1, void* p2 = nullptr, DWORD n2 = 0);

    HRESULT Play(bool looping);
    HRESULT Stop();
    HRESULT GetStatus(DWORD* status) const;  // DSBSTATUS_* flags

    HRESULT GetCurrentPosition(DWORD* play, DWORD* write) const;
    // Rounded down to a whole frame.
    HRESULT SetCurrentPosition(DWORD offset);

    HRESULT SetVolume(LONG volume);  // DSBVOLUME_MIN..DSBVOLUME_MAX
    HRESULT GetVolume(LONG* volume) const;
    HRESULT SetPan(LONG pan);  // DSBPAN_LEFT..DSBPAN_RIGHT
    HRESULT GetPan(LONG* pan) const;

    // Brings back every member of the family after its device was lost: the
    // devices are reopened, every member is stopped and the position is 0.
    // The contents are kept. DS_OK also when nothing was lost.
    HRESULT Restore();

    // A new member of this buffer's family on `device` (any device, this one
    // included), stopped, with this buffer's volume and pan.
    HRESULT Duplicate(Device& device, std::unique_ptr<Buffer>* duplicate) const;

    const WaveFormat& GetFormat() const;
    DWORD GetSize() const;  // bytes

private:
    friend class Device;
    Buffer(std::shared_ptr<detail::Mixer> mixer, std::unique_ptr<detail::Voice> voice);
    bool IsLost() const;
    HRESULT SetLevels(bool volume, LONG value);

    std::shared_ptr<detail::Mixer> mixer_;
    std::unique_ptr<detail::Voice> voice_;
};

}  // namespace plat::audio
