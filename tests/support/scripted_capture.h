#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/capture_device.h"

namespace testsupport {

using platform::CaptureCaps;
using platform::CaptureHeader;

// A capture device for tests: each Complete() call fills the given queued buffer
// (by queue order or by index) with samples from a generator.
class ScriptedCaptureDevice : public platform::CaptureDevice {
  public:
    std::vector<CaptureCaps> devices{{"Scripted Input", platform::kAllWaveFormats, 2}};
    int openResult = 0;
    int openedRate = 0;
    bool isOpen = false;
    bool started = false;
    std::vector<CaptureHeader*> queued; // in queue order, not yet completed

    int DeviceCount() override { return static_cast<int>(devices.size()); }
    bool GetCaps(int id, CaptureCaps& caps) override;
    int Open(int id, int rate) override;
    std::string ErrorText(int code) override;
    void AddBuffer(CaptureHeader* hdr) override { queued.push_back(hdr); }
    void Start() override { started = true; }
    void Reset() override {
        queued.clear();
        started = false;
    }
    void Close() override { isOpen = false; }
    uint64_t DroppedBytes() const override { return 0; }

    // Fills the oldest queued buffer with frames from `frame(i)` (left, right) and
    // marks it complete. Returns the header, or nullptr when none is queued.
    CaptureHeader* CompleteNext(int16_t left, int16_t right);
    CaptureHeader* CompleteNext(const std::vector<int16_t>& interleaved);
    // Completes the queued buffer at queue position `pos` (0 oldest).
    CaptureHeader* CompleteAt(size_t pos, const std::vector<int16_t>& interleaved);
};

// Makes a fresh scripted device the capture device; the program owns it.
ScriptedCaptureDevice* InstallScriptedDevice();
// The same, then the capture ring opened on it as the program opens it at start.
ScriptedCaptureDevice* OpenScriptedCapture();

} // namespace testsupport
