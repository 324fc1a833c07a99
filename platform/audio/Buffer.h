#pragma once
// A sound buffer on a device: a ring of PCM samples the caller writes through
// Lock/Unlock while the mixer plays it.
//
// Positions are byte offsets. The write cursor is the point up to which the
// mixer has consumed the samples: everything before it (back to the previous
// write cursor) may be rewritten. A converting mixer reads a little ahead of
// what is heard (some 25 ms with the high-quality converter), so the cursor
// runs that much ahead. The play cursor is where the period the device plays
// now began. A buffer played without looping stops at its end and goes back
// to 0. A silent buffer (volume -10000) still advances in real time.
//
// Stop fades the buffer out over 5 ms before it really stops: GetStatus says
// stopped at once, but the position moves on over the fade. The position
// kept is where the fade ended (what the fade played counts as played, and
// with a converter, what it read ahead), and Play resumes exactly there, at
// the buffer's level and with the converter's state kept, so a resume
// continues the sound without a gap. Play during the fade glides back up.
// SetVolume and SetPan glide to the new level over 10 ms.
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
// Threading: every method may be called on any thread but the audio thread,
// while the device mixes, and from several threads at once, with these
// limits:
// - Lock/Unlock: one writer thread at a time per family. The regions Lock
//   gives belong to that writer until Unlock, which publishes what was
//   written (a release the mixer acquires each period). Write only behind
//   the write cursor that GetCurrentPosition gave (it acquires the mixer's
//   release of that cursor): that part is no longer read.
// - Play, Stop, SetVolume, SetPan, SetCurrentPosition, GetStatus,
//   GetCurrentPosition, GetVolume, GetPan and Restore may come from any
//   thread at any time; the last call wins.
// - The destructor runs when no other call on that buffer is in progress.
// Play, SetVolume, SetPan and SetCurrentPosition may make the converter an
// audible buffer needs when its rate differs from the device's (a fraction
// of a millisecond); nothing else allocates.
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
    // Makes now the rate converter this buffer will need once it sounds, so
    // that neither Play nor a level change has to: for a thread that prepares
    // sounds ahead of a GO. Nothing when its rate is the device's.
    void PrepareConverter();
    HRESULT Stop();                          // fades out over 5 ms, then stops; see above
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
    // included), stopped, with this buffer's volume and pan. It takes one of
    // the device's voices: DSERR_ALLOCATED (and a warning in the trace) when
    // every one is in use.
    HRESULT Duplicate(Device& device, std::unique_ptr<Buffer>* duplicate) const;

    const WaveFormat& GetFormat() const;
    DWORD GetSize() const;  // bytes

private:
    friend class Device;
    Buffer(std::shared_ptr<detail::Mixer> mixer, std::unique_ptr<detail::Voice> voice);
    // Whether the device lost this buffer; `report` also writes the device's
    // dropouts to the trace.
    bool IsLost(bool report = true) const;
    HRESULT SetLevels(bool volume, LONG value);

    std::shared_ptr<detail::Mixer> mixer_;
    std::unique_ptr<detail::Voice> voice_;
};

}  // namespace plat::audio
