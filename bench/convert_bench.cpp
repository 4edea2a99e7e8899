// WAV to MP3 conversion through the recorder's conversion window, beside
// `lame in.wav out.mp3` on the same file: wall time of each and their ratio.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <QApplication>
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "bench_util.h"
#include "library/convert.h"
#include "library/file_ops.h"
#include "platform/process.h"
#include "state/settings.h"
#include "state/state.h"

// Declared here as well as in bench_util.h; repeating an identical extern declaration is allowed.
extern char** environ;

namespace {

// Looks up args[0] on the search path for the program to start, but leaves args[0] as the bare
// name, so the child sees its usual argv[0]. Its output is thrown away, and the result is true
// only when it exits with status 0.
bool Run(std::vector<std::string> args) {
    const std::string program = platform::FindExecutable(args[0]);
    return RunQuiet(program, std::move(args));
}

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

} // namespace

int main(int argc, char** argv) {
    // Set before QApplication is built, because Qt picks its platform plugin then; offscreen lets
    // the conversion window exist with no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    const std::string wav = dir.filePath("take.wav").toStdString();
    // Five minutes of a stereo tone with some noise, as a recording would hold.
    if (!Run({"sox", "-n", "-r", "44100", "-c", "2", "-b", "16", wav, "synth", "300", "sine",
              "1000", "synth", "300", "whitenoise", "amod", "0.05"})) {
        std::fprintf(stderr, "sox could not make the test file\n");
        return 1;
    }
    // Default settings, so the conversion uses the recorder's default MP3 settings whatever a
    // previous run left behind.
    core::Settings = core::RecordingSettings{};
    core::Session.SelectedFile = wav;
    library::FileOps.ConvertTarget = dir.filePath("take(1).mp3").toStdString();

    auto t0 = std::chrono::steady_clock::now();
    // The timed part covers building the window as well as encoding.
    library::FormConvert().Wave2MP3();
    const double ours = Seconds(t0);

    t0 = std::chrono::steady_clock::now();
    // This time includes starting the process, just as the window's time includes building the
    // window.
    const bool ok = Run({"lame", "--quiet", wav, dir.filePath("plain.mp3").toStdString()});
    const double plain = Seconds(t0);
    if (!ok) {
        std::fprintf(stderr, "lame failed\n");
        return 1;
    }
    std::printf("WAV to MP3, 300 s of stereo audio:\n");
    std::printf("  conversion window      %7.2f s\n", ours);
    std::printf("  lame in.wav out.mp3    %7.2f s\n", plain);
    // Above 1 means the window is slower; for example, 12 s against 8 s prints 1.50.
    std::printf("  ratio                  %7.2f\n", ours / plain);
    return 0;
}
