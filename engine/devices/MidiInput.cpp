#include "engine/devices/MidiInput.h"

#include <algorithm>
#include <mutex>

#include "engine/core/EffectEngine.h"
#include "platform/core/Profile.h"

namespace {

using plat::midi::InputEvent;
using plat::midi::InputMessage;
using plat::midi::MidiHeader;

std::mutex g_captureLock;  // the writers; the pages read without it
std::array<std::atomic<std::uint8_t>, kMidiCaptureSize> g_capture{};
std::atomic<int> g_captureCounter{0};

// Byte by byte, so a message that does not fit before the end goes on at the
// start rather than past the end.
void Capture(const std::uint8_t* bytes, std::size_t size) {
    std::lock_guard lock(g_captureLock);
    int at = g_captureCounter.load(std::memory_order_relaxed);
    for (std::size_t i = 0; i < size; ++i) {
        g_capture[std::size_t(at)].store(bytes[i], std::memory_order_relaxed);
        at = (at + 1) % kMidiCaptureSize;
    }
    g_captureCounter.store(at, std::memory_order_release);
}

}  // namespace

int GetMidiCaptureCounter() {
    return g_captureCounter.load(std::memory_order_acquire);
}

std::uint8_t GetMidiCaptureByte(int position) {
    if (position < 0 || position >= kMidiCaptureSize) return 0;
    return g_capture[std::size_t(position)].load(std::memory_order_relaxed);
}

// ---------------------------------------------------------------------------

CMidiInput::CMidiInput(CEffectEngine* owner) : m_pOwner(owner) {
    std::lock_guard lock(g_captureLock);
    g_captureCounter = 0;
}

CMidiInput::~CMidiInput() {
    Close();
}

bool CMidiInput::IsOpen() const {
    return m_pPort != nullptr;
}

int CMidiInput::Open(plat::midi::Input* port, int deviceId) {
    if (!port || m_pPort) return 0;
    m_bClosing = false;
    m_nDeviceId = deviceId;
    if (port->Open([this](const InputEvent& event) { OnInput(event); }) !=
        plat::midi::MMSYSERR_NOERROR)
        return 0;
    m_pPort = port;
    if (m_buffers.empty()) {
        m_buffers.reserve(kBuffers);
        for (int i = 0; i < kBuffers; ++i) {
            auto buffer = std::make_unique<Buffer>();
            buffer->header.data = buffer->data.data();
            buffer->header.bufferLength = kBufferSize;
            m_buffers.push_back(std::move(buffer));
        }
    }
    for (const auto& buffer : m_buffers) Queue(&buffer->header);
    port->Start();
    return 1;
}

int CMidiInput::Close() {
    if (!m_pPort) return 1;
    m_bClosing = true;
    m_pPort->Stop();
    if (plat::GetProfile().GetProfileInt("Settings", "MidiInReset", 1) != 0) m_pPort->Reset();
    // The port hands back every buffer it holds before Close returns, and
    // calls nothing after; buffers with the receiver stay with this input.
    m_pPort->Close();
    for (const auto& buffer : m_buffers) m_pPort->UnprepareHeader(&buffer->header);
    m_pPort = nullptr;
    return 1;
}

bool CMidiInput::OwnsBuffer(const MidiHeader* header) const {
    for (const auto& buffer : m_buffers)
        if (&buffer->header == header) return true;
    return false;
}

void CMidiInput::AddBuffer(MidiHeader* header) {
    if (!OwnsBuffer(header)) return;
    Queue(header);
}

void CMidiInput::Queue(MidiHeader* header) {
    if (m_bClosing || !m_pPort) return;
    header->user = reinterpret_cast<plat::DWORD_PTR>(this);
    header->bytesRecorded = 0;
    header->flags = 0;
    // A buffer that cannot be queued leaves its slot empty.
    if (m_pPort->PrepareHeader(header) != plat::midi::MMSYSERR_NOERROR) return;
    m_pPort->AddBuffer(header);
}

void CMidiInput::OnInput(const InputEvent& event) {
    if (m_bClosing) return;
    const auto instance = reinterpret_cast<plat::DWORD_PTR>(this);
    switch (event.type) {
        case InputMessage::Data: {
            if (!m_bTrigger) return;
            const plat::DWORD channel = m_pOwner ? plat::DWORD(m_pOwner->GetMidiChannel()) : 0;
            if ((event.message & 0x0F) == channel) {
                const std::uint8_t bytes[3] = {std::uint8_t(event.message),
                                               std::uint8_t(event.message >> 8),
                                               std::uint8_t(event.message >> 16)};
                Capture(bytes, sizeof bytes);
            }
            DispatchMidiInput(plat::DWORD(m_nDeviceId), MIM_DATA, instance, event.message,
                              event.timestampMs);
            return;
        }
        case InputMessage::LongData:
        case InputMessage::LongError: {
            MidiHeader* header = event.header;
            if (!header) return;  // data with no buffer queued: nothing to keep
            const plat::DWORD recorded = std::min(header->bytesRecorded, header->bufferLength);
            Capture(header->data, recorded);
            // An empty buffer has nothing to read, and without an engine no
            // receiver gives it back: queued again at once, as any other
            // input's, or it would be lost to the pool.
            if (!m_bShowControl || recorded == 0 || !GetEffectEngine()) {
                Queue(header);
                return;
            }
            DispatchMidiInput(plat::DWORD(m_nDeviceId),
                              event.type == InputMessage::LongData ? MIM_LONGDATA : MIM_LONGERROR,
                              instance, reinterpret_cast<plat::DWORD_PTR>(header),
                              event.timestampMs);
            return;
        }
    }
}
