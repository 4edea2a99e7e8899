/*
 * Runs the capture ring: a fixed set of device buffers, each holding one 100 ms block, which the
 * device fills and the GUI thread drains. ComputeGeometry derives block sizes from the settings,
 * and OpenCapture sizes the ring memory, queues every buffer and starts the device. Each
 * DrainCapture tick takes full buffers oldest first, converts and measures each one, keeps it,
 * sends it to the meters and writer, and queues it again with a new sequence number. Events go to
 * the listener given to ConnectDrain; any report without one aborts the program.
 */
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "capture/capture.h"
#include "capture/preroll.h"
#include "platform/clock.h"
#include "platform/debug.h"
#include "platform/inhibit.h"
#include "platform/prompt.h"
#include "state/settings.h"
#include "state/state.h"

namespace capture {

CaptureParams Params;
RingState Ring;
BlockState Block;

namespace {

// Only WAV and FLAC come here. 11025 and 22050 still capture 4410 frames at 44100 but write 1102
// or 2205. 48000 and 96000 capture at their own rate with a larger transform. Any other rate keeps
// the 44100 geometry.
void ApplyRate(uint32_t rate) {
    switch (rate) {
    case 11025:
        Params.OutFramesPerBlock = 1102;
        break;
    case 22050:
        Params.OutFramesPerBlock = 2205;
        break;
    case 48000:
        Params.CaptureRate = 48000;
        Params.FramesPerBlock = Params.OutFramesPerBlock = 4800;
        Params.FftSize = 4096;
        break;
    case 96000:
        Params.CaptureRate = 96000;
        Params.FramesPerBlock = Params.OutFramesPerBlock = 9600;
        Params.FftSize = 8192;
        break;
    default:
        break;
    }
}

DrainListener* gListener = nullptr;

// Stops the program rather than dereferencing a null pointer when ConnectDrain was never called.
DrainListener& Listener() {
    if (!gListener) {
        std::fprintf(stderr, "kestrune: the capture drain runs without its listener\n");
        std::abort();
    }
    return *gListener;
}

void ReportError(const std::string& text) {
    Listener().CaptureError(text);
}

} // namespace

void ConnectDrain(DrainListener* listener) {
    gListener = listener;
}

void ComputeGeometry() {
    const auto& s = core::Settings;
    // The 44100 Hz defaults come first; ApplyRate changes only what differs.
    Params.CaptureRate = 44100;
    Params.FramesPerBlock = 4410;
    Params.OutFramesPerBlock = 4410;
    Params.FftSize = 4096;
    Params.OutBlockAlign = static_cast<uint16_t>(s.Channels * s.BitPerSample / 8);
    Params.OutByteRate = static_cast<int>(s.SamplePerSecond * Params.OutBlockAlign);
    if (s.IsWav) ApplyRate(s.SamplePerSecond);
    if (s.IsFLAC) ApplyRate(s.SamplePerSecond);
    // 4 bytes per captured frame, two 16-bit channels; at 44100 that is 4410 * 4 = 17640 bytes.
    Params.CaptureBufferBytes = Params.FramesPerBlock * 4;
    Params.OutBlockBytes = s.Channels * 2 * Params.OutFramesPerBlock;
    // 8-bit output takes one byte per sample; for example, 22050 Hz mono 8-bit gives 2205 bytes.
    if ((s.IsWav && s.BitPerSample == 8) || (s.IsFLAC && s.BitPerSample == 8))
        Params.OutBlockBytes = s.Channels * Params.OutFramesPerBlock;
    // A garbage channel count must never make a block larger than its buffer.
    if (Params.OutBlockBytes < 0 || Params.OutBlockBytes > static_cast<int>(sizeof Block.OutBlock))
        Params.OutBlockBytes = 0;
}

void OpenCapture() {
    // Nothing happens when the ring is already open or the device's formats value is below this
    // threshold.
    if (Ring.IsCaptureOpen || Ring.DeviceFormats < 0x800) return;
    ComputeGeometry();
    ForgetKeptBlocks(); // their size may not be the new geometry's
    Ring.SequenceCounter = 0;
    Ring.CaptureMemory.assign(static_cast<size_t>(kRingBuffers) * Params.CaptureBufferBytes, 0);
    auto& dev = platform::Capture();
    int rc = dev.Open(0, Params.CaptureRate);
    // After a failed open the ring stays closed and only the error is reported, so a later call
    // can try again.
    if (rc != 0) {
        ReportError(dev.ErrorText(rc));
        return;
    }
    Ring.IsCaptureOpen = true;
    // Every buffer is queued before Start, so the device never runs with an empty queue.
    for (int i = 0; i < kRingBuffers; ++i)
        QueueCaptureBuffer(i);
    dev.Start();
    Listener().CaptureOpened();
}

void QueueCaptureBuffer(int index) {
    // Each queued buffer gets a higher number in user, and DrainBlocks uses it to take full
    // buffers oldest first.
    Ring.SequenceCounter += 1;
    auto& h = Ring.CaptureHeaders[index];
    h.data = Ring.CaptureMemory.data() + static_cast<size_t>(index) * Params.CaptureBufferBytes;
    h.bufferLength = static_cast<uint32_t>(Params.CaptureBufferBytes);
    h.bytesRecorded.store(0, std::memory_order_relaxed);
    h.user = Ring.SequenceCounter;
    h.flags = 0;
    platform::Capture().AddBuffer(&h);
}

namespace {

// With KESTRUNE_DEBUG=1 the program tells on standard error, once a minute
// and at exit, how much audio the device had to throw away because every
// queued buffer was full, and the longest tick so far. Nothing otherwise.
struct DebugReport {
    int64_t worstTickMs = 0;
    int64_t lastPrintMs = -1;
    int64_t lastStartMs = -1;

    // A tick more than 20 ms late (the GUI thread was held up) is told at once.
    void Started(int64_t startMs) {
        // 120 ms between starts means a 100 ms tick came more than 20 ms late.
        if (lastStartMs >= 0 && startMs - lastStartMs > 120)
            platform::DebugPrint("late tick: %lld ms after the one before",
                                 static_cast<long long>(startMs - lastStartMs));
        lastStartMs = startMs;
    }

    void Print() const {
        const uint64_t dropped = platform::Capture().DroppedBytes();
        const int block = Params.CaptureBufferBytes > 0 ? Params.CaptureBufferBytes : 1;
        platform::DebugPrint(
            "dropped capture blocks %llu (%llu bytes), worst tick %lld ms",
            static_cast<unsigned long long>(dropped / static_cast<uint64_t>(block)),
            static_cast<unsigned long long>(dropped), static_cast<long long>(worstTickMs));
    }
    void Tick(int64_t startMs, int64_t endMs) {
        worstTickMs = std::max(worstTickMs, endMs - startMs);
        // The first tick only starts the minute count and sets up the report at exit.
        if (lastPrintMs < 0) {
            lastPrintMs = endMs;
            std::atexit([] { Report().Print(); });
        } else if (endMs - lastPrintMs >= 60000) {
            lastPrintMs = endMs;
            Print();
        }
    }
    static DebugReport& Report() {
        static DebugReport r;
        return r;
    }
};

void DrainBlocks();

} // namespace

void DrainCapture() {
    // Without debugging the drain is not timed at all.
    if (!platform::DebugEnabled()) {
        DrainBlocks();
        return;
    }
    const int64_t start = platform::TickMs();
    DebugReport::Report().Started(start);
    DrainBlocks();
    DebugReport::Report().Tick(start, platform::TickMs());
}

namespace {

void DrainBlocks() {
    // A laptop must not suspend in the middle of a lecture; a sound-activated
    // recording waiting for sound counts as recording too.
    platform::KeepAwake(core::Session.IsRecording);
    if (!Ring.IsCaptureOpen) return;
    auto& dev = platform::Capture();
    const uint32_t full = static_cast<uint32_t>(Params.CaptureBufferBytes);
    // At most one pass per buffer, so a tick handles at most the whole ring.
    for (int round = 0; round < kRingBuffers; ++round) {
        int best = -1;
        for (int i = 0; i < kRingBuffers; ++i) {
            auto& h = Ring.CaptureHeaders[i];
            // Only a completely filled buffer counts; a partly filled one waits for a later tick.
            if (h.bytesRecorded.load(std::memory_order_acquire) != full) continue;
            // The lowest sequence number is the oldest buffer: with full buffers numbered 5, 6 and
            // 7, this takes 5, then 6, then 7.
            if (best < 0 || h.user < Ring.CaptureHeaders[best].user) best = i;
        }
        if (best < 0) return;
        Ring.CurrentBufferIndex = best;
        ConvertBlock();
        MeasurePeaks();
        KeepBlock();
        // The meters are not updated while the player window is shown.
        if (!core::Session.IsPlayerShown) Listener().UpdateMeters();
        // Paused or idle, the block is still converted, measured and kept but not written.
        if (core::Session.IsRecording && !core::Session.IsPaused) {
            core::CountWrittenBlock();
            Listener().WriteBlock();
            WrittenThrough = NewestBlock();
        }
        // A hook may have closed the ring (a device error, a restart).
        if (!Ring.IsCaptureOpen) return;
        auto& h = Ring.CaptureHeaders[best];
        // Re-queued with a new number, so this buffer becomes the newest.
        Ring.SequenceCounter += 1;
        h.bytesRecorded.store(0, std::memory_order_relaxed);
        h.user = Ring.SequenceCounter;
        dev.AddBuffer(&h);
        dev.Start();
    }
}

} // namespace

void CloseCapture() {
    if (!Ring.IsCaptureOpen) return;
    auto& dev = platform::Capture();
    // Reset comes before Close, while the ring is still marked open.
    dev.Reset();
    dev.Close();
    Ring.IsCaptureOpen = false;
}

void ListCaptureDevices() {
    auto& dev = platform::Capture();
    int n = dev.DeviceCount();
    // Keeps the full count even beyond kMaxDevices; only the first kMaxDevices get table entries.
    Ring.DeviceCount = n;
    for (int id = 0; id < n && id < kMaxDevices; ++id) {
        platform::CaptureCaps caps;
        // A device whose capabilities cannot be read keeps whatever its entry held before.
        if (!dev.GetCaps(id, caps)) continue;
        Ring.DeviceTable[id].caps = caps;
        Ring.DeviceTable[id].name = caps.name.substr(0, 32);
    }
    // The formats used by OpenCapture come from device 0 only.
    if (n > 0) Ring.DeviceFormats = Ring.DeviceTable[0].caps.formats;
}

int FindCaptureDevice(const std::string& name) {
    int found = -1;
    // The last match wins, and -1 means no device has that name.
    for (int i = 0; i < Ring.DeviceCount && i < kMaxDevices; ++i)
        if (Ring.DeviceTable[i].name == name) found = i;
    return found;
}

} // namespace capture
