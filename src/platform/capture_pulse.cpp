#include <pulse/pulseaudio.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

#include "platform/capture_device.h"
#include "platform/clock.h"
#include "platform/pulse.h"

namespace platform {
namespace {

enum ErrorCode { kNoServer = 1, kNoDevice = 2, kStreamFailed = 3 };

// Records 16-bit stereo from one source on the server's thread and copies it
// into the queued buffers in queue order. The GUI thread only sees each
// buffer's published byte count.
class PulseCaptureDevice : public CaptureDevice {
  public:
    ~PulseCaptureDevice() override { Close(); }

    int DeviceCount() override {
        Refresh();
        return static_cast<int>(sources_.size());
    }

    bool GetCaps(int id, CaptureCaps& caps) override {
        if (id < 0 || id >= static_cast<int>(sources_.size())) return false;
        caps.name = CutCharacters(sources_[id].description, 31);
        caps.formats = kAllWaveFormats; // the server resamples to any rate we ask
        caps.channels = 2;
        return true;
    }

    int Open(int id, int rate) override {
        Close();
        if (!pulse::Connect()) return kNoServer;
        Refresh();
        if (id < 0 || id >= static_cast<int>(sources_.size())) return kNoDevice;
        auto* loop = pulse::Mainloop();
        pa_sample_spec ss{PA_SAMPLE_S16LE, static_cast<uint32_t>(rate), 2};
        pa_threaded_mainloop_lock(loop);
        stream_ = pa_stream_new(pulse::Context(), "Kestrune capture", &ss, nullptr);
        if (!stream_) {
            pa_threaded_mainloop_unlock(loop);
            return kStreamFailed;
        }
        pa_stream_set_read_callback(stream_, &PulseCaptureDevice::ReadCb, this);
        pa_stream_set_state_callback(stream_, &PulseCaptureDevice::StateCb, this);
        // A small fragment: the server's default hands audio over in lumps of
        // a second or more, which would make the 100 ms blocks arrive in bursts.
        // Half a block is small enough for that; each fragment wakes this
        // thread and maps the server's memory, which is most of what
        // monitoring costs here.
        pa_buffer_attr attr;
        std::memset(&attr, 0xff, sizeof attr);
        attr.fragsize = static_cast<uint32_t>(rate / 20 * 4); // 50 ms
        // Both are stamped on the server's thread: sound may come while the
        // wait below has the loop unlocked.
        readyMs_.store(-1, std::memory_order_relaxed);
        firstSoundMs_.store(-1, std::memory_order_relaxed);
        int rc = pa_stream_connect_record(stream_, sources_[id].name.c_str(), &attr,
                                          PA_STREAM_ADJUST_LATENCY);
        const bool ready =
            rc == 0 && pulse::WaitLocked(
                           [this] {
                               auto st = pa_stream_get_state(stream_);
                               return st == PA_STREAM_READY ? 1 : PA_STREAM_IS_GOOD(st) ? 0 : -1;
                           },
                           3000);
        if (!ready) {
            DropStreamLocked();
            pa_threaded_mainloop_unlock(loop);
            return kStreamFailed;
        }
        pa_threaded_mainloop_unlock(loop);
        return 0;
    }

    std::string ErrorText(int code) override {
        switch (code) {
        case kNoServer:
            return "The sound server does not answer.";
        case kNoDevice:
            return "The recording device is not available.";
        default:
            return "The recording device could not be opened.";
        }
    }

    void AddBuffer(CaptureHeader* hdr) override {
        std::lock_guard<std::mutex> g(mu_);
        queue_.push_back(hdr);
    }
    // Audio the server sent between the stream becoming ready and this call
    // waited in the stream (ReadCb leaves it there): a source may send its
    // first second or two at once and then nothing until the next lump.
    void Start() override {
        if (started_.exchange(true) || !stream_) return;
        auto* loop = pulse::Mainloop();
        pa_threaded_mainloop_lock(loop);
        if (pa_stream_readable_size(stream_) > 0) ReadCb(stream_, 0, this);
        pa_threaded_mainloop_unlock(loop);
    }

    void Reset() override {
        started_.store(false);
        std::lock_guard<std::mutex> g(mu_);
        queue_.clear();
        fill_ = 0;
    }

    void Close() override {
        Reset();
        if (!stream_) return;
        auto* loop = pulse::Mainloop();
        pa_threaded_mainloop_lock(loop);
        DropStreamLocked();
        pa_threaded_mainloop_unlock(loop);
    }

    uint64_t DroppedBytes() const override { return dropped_.load(); }
    int64_t ReadyMs() const override { return readyMs_.load(std::memory_order_relaxed); }
    int64_t FirstSoundMs() const override { return firstSoundMs_.load(std::memory_order_relaxed); }

  private:
    // The device watch counts the sources every status tick. The connection
    // hears of every source added, removed or changed and of a new default,
    // so the list is asked of the server again only after such an event.
    void Refresh() {
        if (!pulse::Connect(1000)) {
            sources_.clear();
            listed_ = false;
            return;
        }
        const uint64_t events = pulse::SourceEventCount();
        if (listed_ && events == listedEvents_) return;
        sources_ = pulse::ListSources();
        listed_ = true;
        listedEvents_ = events;
    }

    void DropStreamLocked() {
        if (!stream_) return;
        pa_stream_set_read_callback(stream_, nullptr, nullptr);
        pa_stream_set_state_callback(stream_, nullptr, nullptr);
        pa_stream_disconnect(stream_);
        pa_stream_unref(stream_);
        stream_ = nullptr;
        held_ = false;
    }

    // Wakes Open, which waits on the main loop for the stream to be ready.
    static void StateCb(pa_stream* s, void* ud) {
        auto* self = static_cast<PulseCaptureDevice*>(ud);
        if (pa_stream_get_state(s) == PA_STREAM_READY && self->readyMs_.load() < 0)
            self->readyMs_.store(TickMs(), std::memory_order_relaxed);
        pa_threaded_mainloop_signal(pulse::Mainloop(), 0);
    }

    // The newest fragment stays in the stream's queue after it was copied,
    // until the next one is there. A server without memfd hands the audio over
    // in POSIX shared memory, which the client maps while some fragment from it
    // is alive and unmaps when the last one is dropped: dropping every fragment
    // at once cost a map, an unmap and a TLB flush on every core per fragment.
    static void ReadCb(pa_stream* s, size_t, void* ud) {
        auto* self = static_cast<PulseCaptureDevice*>(ud);
        if (self->firstSoundMs_.load(std::memory_order_relaxed) < 0)
            self->firstSoundMs_.store(TickMs(), std::memory_order_relaxed);
        // Not started yet: the audio stays in the stream until Start.
        if (!self->started_.load()) return;
        const void* data = nullptr;
        size_t n = 0;
        for (;;) {
            if (pa_stream_peek(s, &data, &n) < 0 || n == 0) return;
            if (self->held_) {
                // Copied in an earlier call; what came since keeps the memory mapped.
                self->held_ = false;
                pa_stream_drop(s);
                continue;
            }
            self->Deliver(static_cast<const uint8_t*>(data), n);
            if (data && pa_stream_readable_size(s) == n) {
                self->held_ = true;
                return;
            }
            pa_stream_drop(s);
        }
    }

    // data == nullptr is a hole in the stream: keep the timing with silence.
    void Deliver(const uint8_t* data, size_t n) {
        std::lock_guard<std::mutex> g(mu_);
        size_t off = 0;
        while (off < n) {
            if (queue_.empty()) {
                dropped_.fetch_add(n - off);
                return;
            }
            CaptureHeader* h = queue_.front();
            size_t room = h->bufferLength - fill_;
            size_t take = std::min(room, n - off);
            if (data)
                std::memcpy(h->data + fill_, data + off, take);
            else
                std::memset(h->data + fill_, 0, take);
            fill_ += take;
            off += take;
            if (fill_ == h->bufferLength) {
                h->bytesRecorded.store(h->bufferLength, std::memory_order_release);
                queue_.pop_front();
                fill_ = 0;
            }
        }
    }

    std::vector<pulse::SourceInfo> sources_;
    // sources_ is the server's list as it was at event count listedEvents_.
    bool listed_ = false;
    uint64_t listedEvents_ = 0;
    pa_stream* stream_ = nullptr;
    // The front fragment of the stream's queue was delivered already (ReadCb).
    bool held_ = false;
    std::mutex mu_;
    std::deque<CaptureHeader*> queue_;
    size_t fill_ = 0;
    std::atomic<bool> started_{false};
    std::atomic<uint64_t> dropped_{0};
    std::atomic<int64_t> readyMs_{-1};
    std::atomic<int64_t> firstSoundMs_{-1};
};

std::unique_ptr<CaptureDevice> gDevice;

} // namespace

std::unique_ptr<CaptureDevice> MakePulseCaptureDevice() {
    return std::make_unique<PulseCaptureDevice>();
}

CaptureDevice& Capture() {
    if (!gDevice) gDevice = MakePulseCaptureDevice();
    return *gDevice;
}

void SetCaptureDevice(std::unique_ptr<CaptureDevice> dev) {
    gDevice = std::move(dev);
}

} // namespace platform
