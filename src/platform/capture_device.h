#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform {

// Wave-format bits as the capability record reports them (WAVE_FORMAT_*).
constexpr uint32_t kAllWaveFormats = 0xFFFFF;

// The first `maxChars` characters of a UTF-8 text: a cut inside a multi-byte
// character would leave a broken name on the window.
inline std::string CutCharacters(const std::string& text, size_t maxChars) {
    size_t chars = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if ((c & 0xC0) != 0x80 && chars++ == maxChars) return text.substr(0, i);
    }
    return text;
}

struct CaptureCaps {
    std::string name; // at most 31 characters, as the capability record holds
    uint32_t formats = 0;
    uint16_t channels = 2;
};

// One queued capture buffer. The device writes into `data` from its own
// thread and publishes `bytesRecorded` (release) once the buffer is full;
// the GUI thread only reads that count.
struct CaptureHeader {
    uint8_t* data = nullptr;
    uint32_t bufferLength = 0;
    std::atomic<uint32_t> bytesRecorded{0};
    uint32_t user = 0;
    uint32_t flags = 0;
};

// A small waveIn-shaped capture interface: open a device at a rate (always
// 16-bit stereo), queue buffers, start, reset, close. Polled, never signalled.
class CaptureDevice {
  public:
    virtual ~CaptureDevice() = default;
    virtual int DeviceCount() = 0;
    virtual bool GetCaps(int id, CaptureCaps& caps) = 0;
    // 0 on success, otherwise an error code for ErrorText.
    virtual int Open(int id, int rate) = 0;
    virtual std::string ErrorText(int code) = 0;
    virtual void AddBuffer(CaptureHeader* hdr) = 0;
    virtual void Start() = 0;
    // Stops capture and forgets every queued buffer (their counts stay as they are).
    virtual void Reset() = 0;
    virtual void Close() = 0;
    // Audio that arrived while no queued buffer was free, in bytes.
    virtual uint64_t DroppedBytes() const = 0;
    // When the last opened stream became ready and when its first audio came,
    // in TickMs() time; -1 while unknown. For the start-up report, which tells
    // the program's own share from the time the sound server took.
    virtual int64_t ReadyMs() const { return -1; }
    virtual int64_t FirstSoundMs() const { return -1; }
};

// The device the program uses; PulseAudio unless a test installed another.
CaptureDevice& Capture();
void SetCaptureDevice(std::unique_ptr<CaptureDevice> dev);
std::unique_ptr<CaptureDevice> MakePulseCaptureDevice();

} // namespace platform
