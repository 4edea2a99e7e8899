// A scan of an output folder holding 1,000 recordings (WAV, MP3, OGG, FLAC
// and WMA alike), beside the same folder measured by starting ffprobe once per
// file. Also shows the longest wait between two event-processing points
// during the scan: the 100 ms recording tick needs it well below 100 ms.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "audiolib/encode.h"
#include "bench_util.h"
#include "library/scan.h"
#include "platform/clock.h"
#include "platform/process.h"
#include "state/settings.h"

extern char** environ;

namespace {

// Fixed so that BM_ScanFolder can check that the list found exactly this many recordings.
constexpr int kFiles = 1000;
// Made on the heap in MakeFolder so that it lives through every benchmark; deleting it in main
// removes the folder and its files.
QTemporaryDir* folder = nullptr;
// Full paths in creation order, kept for BM_FfprobePerFile.
std::vector<std::string> files;
// Times of the last iteration of each benchmark. A 0 means that benchmark did not finish, and main
// then prints no ratio.
double scanSeconds = 0, probeSeconds = 0;

// Builds a 44-byte PCM WAV header followed by a 16-bit 440 Hz tone. For 5 s at 44100 Hz in stereo
// that is 220500 frames and 882000 data bytes, with a byte rate of 176400 and a block align of 4.
std::string WavBytes(double seconds, int rate, int chans) {
    const uint32_t frames = static_cast<uint32_t>(seconds * rate);
    const uint32_t data = frames * static_cast<uint32_t>(chans) * 2;
    std::string h = "RIFF";
    auto le = [&](uint32_t v, int n) {
        for (int i = 0; i < n; ++i)
            h.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    };
    // The RIFF size counts everything after its own 8 bytes: the data plus the other 36 header
    // bytes.
    le(data + 36, 4);
    h += "WAVEfmt ";
    le(16, 4);
    le(1, 2);
    le(static_cast<uint32_t>(chans), 2);
    le(static_cast<uint32_t>(rate), 4);
    le(static_cast<uint32_t>(rate * chans * 2), 4);
    le(static_cast<uint32_t>(chans * 2), 2);
    le(16, 2);
    h += "data";
    le(data, 4);
    for (uint32_t i = 0; i < frames; ++i) {
        int16_t v = static_cast<int16_t>(12000 * std::sin(2 * M_PI * 440 * i / rate));
        for (int c = 0; c < chans; ++c) {
            h.push_back(static_cast<char>(v & 0xFF));
            h.push_back(static_cast<char>((v >> 8) & 0xFF));
        }
    }
    return h;
}

// Failures to open or write are not reported; a missing file shows up later as a wrong count in
// the scan.
void Write(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// An unreadable file gives an empty string.
std::string Read(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// One recording of each format (encoded once), copied into 1,000 files.
bool MakeFolder() {
    // WAV is always in kinds, so the list is never empty and the modulo below cannot divide by
    // zero. An encoder that is missing or fails only removes its format, and the function always
    // returns true.
    folder = new QTemporaryDir;
    const std::string d = folder->path().toStdString();
    const std::string wav = d + "/src.wav.tmp";
    Write(wav, WavBytes(5.0, 44100, 2));
    std::vector<std::pair<std::string, std::string>> kinds;
    kinds.emplace_back("wav", Read(wav));
    const std::string lame = platform::FindExecutable("lame");
    const std::string oggenc = platform::FindExecutable("oggenc");
    const std::string flac = platform::FindExecutable("flac");
    if (!lame.empty() && RunQuiet(lame, {"lame", "--quiet", wav, d + "/x.mp3.tmp"}))
        kinds.emplace_back("mp3", Read(d + "/x.mp3.tmp"));
    if (!oggenc.empty() && RunQuiet(oggenc, {"oggenc", "-Q", "-o", d + "/x.ogg.tmp", wav}))
        kinds.emplace_back("ogg", Read(d + "/x.ogg.tmp"));
    if (!flac.empty() && RunQuiet(flac, {"flac", "-s", "-f", "-o", d + "/x.flac.tmp", wav}))
        kinds.emplace_back("flac", Read(d + "/x.flac.tmp"));
    {
        // Drops the 44-byte header so that the WMA encoder gets bare PCM.
        std::string pcm = WavBytes(5.0, 44100, 2).substr(44);
        audiolib::HENCODE h = audiolib::WMA_EncodeOpenFile(44100, 2, 0, 128000, d + "/x.wma.tmp");
        if (h) {
            audiolib::WMA_EncodeWrite(h, pcm.data(), static_cast<uint32_t>(pcm.size()));
            // WMA counts only if closing the encoder succeeds; otherwise the format is left out
            // like any other that failed.
            if (audiolib::WMA_EncodeClose(h)) kinds.emplace_back("wma", Read(d + "/x.wma.tmp"));
        }
    }
    // The .tmp sources are removed so that the folder holds only the recordings being scanned.
    for (const char* t : {"/src.wav.tmp", "/x.mp3.tmp", "/x.ogg.tmp", "/x.flac.tmp", "/x.wma.tmp"})
        std::remove((d + t).c_str());
    // Formats are handed out in turn. With all five present, record0001 is WAV, record0002 MP3 and
    // so on, 200 of each.
    for (int i = 0; i < kFiles; ++i) {
        const auto& k = kinds[static_cast<size_t>(i) % kinds.size()];
        char name[64];
        std::snprintf(name, sizeof name, "/record%04d.%s", i + 1, k.first.c_str());
        Write(d + name, k.second);
        files.push_back(d + name);
    }
    std::printf("folder: %d recordings in %zu formats\n", kFiles, kinds.size());
    return true;
}

void BM_ScanFolder(benchmark::State& state) {
    core::Settings.FolderName = folder->path().toStdString();
    // The longest stretch without events, as the recorder's tick would see it.
    int64_t last = 0, worst = 0;
    // A zero-interval timer fires only when events are processed, so the gap between two firings
    // is how long the scan kept the event loop from running.
    QTimer probe;
    probe.setInterval(0);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        const int64_t now = platform::TickMs();
        // A 0 in last marks the first firing of an iteration, so no gap is taken from it. worst is
        // never reset, so it is the largest gap over all iterations.
        if (last) worst = std::max(worst, now - last);
        last = now;
    });
    for (auto _ : state) {
        last = 0;
        probe.start();
        const auto t0 = std::chrono::steady_clock::now();
        library::FindFiles();
        library::ShowFiles();
        scanSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        probe.stop();
        // A wrong count marks the run as failed but still reports its time.
        if (library::RecordingList.Count != kFiles) state.SkipWithError("scan missed files");
    }
    state.counters["files"] = kFiles;
    state.counters["max_event_gap_ms"] = static_cast<double>(worst);
}
// Three iterations; scanSeconds keeps the last one for the closing ratio.
BENCHMARK(BM_ScanFolder)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_FfprobePerFile(benchmark::State& state) {
    const std::string ffprobe = platform::FindExecutable("ffprobe");
    if (ffprobe.empty()) {
        // The benchmark is skipped, probeSeconds stays 0, and main prints no ratio.
        state.SkipWithError("ffprobe not installed (Debian package ffmpeg)");
        return;
    }
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        for (const std::string& f : files)
            RunQuiet(ffprobe, {"ffprobe", "-v", "quiet", "-show_entries", "format=duration", f});
        probeSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    state.counters["files"] = kFiles;
}
BENCHMARK(BM_FfprobePerFile)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv) {
    // QTimer in BM_ScanFolder needs an application object to run.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // The folder is built once, before any benchmark runs, so building it is not timed.
    if (!MakeFolder()) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Below 1 means the scan is faster; for example, 0.5 s against 20 s prints 0.025.
    if (scanSeconds > 0 && probeSeconds > 0)
        std::printf("scan of %d files: %.3f s; ffprobe once per file: %.3f s; ratio %.3f\n", kFiles,
                    scanSeconds, probeSeconds, scanSeconds / probeSeconds);
    delete folder;
    return 0;
}
