/*
 * Implements the scripted test capture device. Caps and open are checked against the `devices`
 * list. Buffers handed in through AddBuffer wait in `queued` until a test completes one.
 * Completing a buffer fills it with a repeating interleaved pattern of little-endian 16-bit
 * samples, publishes its length through `bytesRecorded`, and removes it from the queue. The
 * install helpers give ownership of the device to the platform and return a raw pointer to it.
 */
#include "support/scripted_capture.h"

#include <atomic>
#include <memory>

#include "capture/capture.h"

namespace testsupport {

bool ScriptedCaptureDevice::GetCaps(int id, CaptureCaps& caps) {
    // Any negative id or id past the end of `devices` fails without touching `caps`.
    if (id < 0 || id >= static_cast<int>(devices.size())) return false;
    caps = devices[id];
    return true;
}

int ScriptedCaptureDevice::Open(int id, int rate) {
    // A scripted nonzero `openResult` takes priority over the id check; an out-of-range id gives 2
    // and leaves the device closed.
    if (openResult != 0) return openResult;
    if (id < 0 || id >= static_cast<int>(devices.size())) return 2;
    openedRate = rate;
    isOpen = true;
    return 0;
}

std::string ScriptedCaptureDevice::ErrorText(int code) {
    return "Scripted capture error " + std::to_string(code);
}

CaptureHeader* ScriptedCaptureDevice::CompleteAt(size_t pos, const std::vector<int16_t>& inter) {
    if (pos >= queued.size()) return nullptr;
    CaptureHeader* h = queued[pos];
    // The buffer holds bufferLength / 2 samples; an odd last byte is left as it was. For example,
    // 8 bytes with the pattern {L, R} become L, R, L, R.
    size_t samples = h->bufferLength / 2;
    for (size_t i = 0; i < samples; ++i) {
        // An empty pattern writes silence.
        int16_t v = inter.empty() ? 0 : inter[i % inter.size()];
        h->data[2 * i] = static_cast<uint8_t>(v & 0xff);
        h->data[2 * i + 1] = static_cast<uint8_t>((v >> 8) & 0xff);
    }
    // The release store follows all the data writes, so a reader that loads `bytesRecorded` with
    // acquire ordering sees the filled samples.
    h->bytesRecorded.store(h->bufferLength, std::memory_order_release);
    // Later buffers move down one position, so their positions shift after each completion.
    queued.erase(queued.begin() + static_cast<long>(pos));
    return h;
}

CaptureHeader* ScriptedCaptureDevice::CompleteNext(const std::vector<int16_t>& inter) {
    return CompleteAt(0, inter);
}

CaptureHeader* ScriptedCaptureDevice::CompleteNext(int16_t left, int16_t right) {
    return CompleteAt(0, {left, right});
}

ScriptedCaptureDevice* InstallScriptedDevice() {
    auto d = std::make_unique<ScriptedCaptureDevice>();
    ScriptedCaptureDevice* raw = d.get();
    // The returned pointer stays valid only while the platform keeps this device installed.
    platform::SetCaptureDevice(std::move(d));
    return raw;
}

ScriptedCaptureDevice* OpenScriptedCapture() {
    ScriptedCaptureDevice* dev = InstallScriptedDevice();
    capture::ListCaptureDevices();
    capture::OpenCapture();
    return dev;
}

} // namespace testsupport
