/*
 * Runs the program's start and shutdown steps: it resets run values, reads the settings and bounds
 * the boost gain, and settles and enters the output folder. It then starts the audio library and
 * the capture device, choosing the recording input, and places the main window. SettleOutputFolder
 * must run before RememberFolderAndEnter, because the folder name is resolved against the starting
 * directory before the change. FormCloseQuery decides whether closing may go ahead, and only then
 * stops recording, closes capture and saves the settings.
 */
#include "core/startup.h"

#include "audiolib/record.h"
#include "capture/boost.h"
#include "capture/capture.h"
#include "core/session.h"
#include "platform/capture_device.h"
#include "platform/clock.h"
#include "platform/prompt.h"
#include "platform/shell.h"
#include "state/settings.h"
#include "state/state.h"

namespace core {
void ResetRunValues() {
    capture::Block.BoostGain = 1.0f;
    capture::Params.FramesPerBlock = 4096;
}

void LoadSettingsAndBoost() {
    RegistryRead();
    capture::DB2Boost();
    float& g = capture::Block.BoostGain;
    // A gain outside 1..10 falls back to 1. For example, 12 or 0.5 both become 1.
    if (g > 10 || g < 1) g = 1;
}

bool SettleOutputFolder() {
    // The current directory becomes the folder itself (a later step), so a
    // relative name is read once, against the directory the program started in.
    const std::string stored = Settings.FolderName;
    Settings.FolderName = AbsoluteFolderName(stored);
    // A missing folder is replaced by the music folder, which is created if needed. If that fails,
    // startup is marked aborted.
    if (!platform::IsDirectory(Settings.FolderName)) {
        Settings.FolderName = platform::MusicFolder();
        if (!platform::IsDirectory(Settings.FolderName) &&
            !platform::MakeDirectory(Settings.FolderName)) {
            platform::CurrentPrompt().Show(platform::MsgKind::Error,
                                           "Can not create " + Settings.FolderName);
            Startup.StartupAborted = true;
            return false;
        }
        // An empty stored name takes the music folder without a warning.
        if (!stored.empty())
            platform::CurrentPrompt().Show(platform::MsgKind::Warning,
                                           FolderReplacedMessage(stored, Settings.FolderName));
    }
    return true;
}

void RememberFolderAndEnter() {
    Startup.InitialFolder = Settings.FolderName;
    platform::ChangeDirectory(Settings.FolderName);
}

void InitAudioLibrary() {
    // FFmpeg decodes every format: no plug-ins to load.
    audiolib::Init(-1, 44100, 0);
}

bool InitCaptureIfPresent() {
    // With no device, the user is told and the sound control panel opens. False tells the caller
    // that capture was not started.
    if (platform::Capture().DeviceCount() > 0) {
        InitInputDevice();
        return true;
    }
    platform::CurrentPrompt().Show(platform::MsgKind::Info, kNoSourceMessage);
    platform::OpenSoundControlPanel();
    return false;
}

void InitInputDevice() {
    auto& dev = platform::Capture();
    platform::CaptureCaps caps;
    // If GetCaps fails, the device table keeps whatever it held before.
    if (dev.GetCaps(0, caps)) {
        capture::Ring.DeviceTable[0].caps = caps;
        capture::Ring.DeviceTable[0].name = caps.name.substr(0, 32);
        capture::Ring.DeviceFormats = caps.formats;
    }
    Startup.DeviceName = capture::Ring.DeviceTable[0].name;
    Startup.KnownDeviceName = Startup.DeviceName;
    audiolib::RecordFree();
    platform::ProcessEvents();
    capture::OpenCapture();
    audiolib::RecordInit(0);
    // The input search ends at the first input the library does not know
    // (reported as -1, which also carries the "off" bit).
    Startup.InputIndex = 0;
    Startup.InputVolume = 0;
    // The first input without the off flag wins. For example, if input 0 is off and input 1 is on,
    // index 1 is chosen with its volume.
    for (int i = 0;; ++i) {
        float vol = 0;
        uint32_t flags = audiolib::RecordGetInput(i, &vol);
        if (flags == 0xFFFFFFFFu) {
            // None switched on: use the first input, which is switched on below.
            Startup.InputIndex = 0;
            audiolib::RecordGetInput(0, &Startup.InputVolume);
            break;
        }
        if (!(flags & audiolib::INPUT_OFF)) {
            Startup.InputIndex = i;
            Startup.InputVolume = vol;
            break;
        }
    }
    audiolib::RecordSetInput(-1, audiolib::INPUT_ON, -1);
    audiolib::RecordSetInput(0, audiolib::INPUT_ON, -1);
    audiolib::RecordSetInput(Startup.InputIndex, audiolib::INPUT_ON, -1);
    capture::ListCaptureDevices();
}

Placement PlaceMainWindow(int screenWidth, int screenHeight, int windowWidth,
                          int backgroundHeight) {
    Placement p;
    // The window is centred horizontally. For example, a 1080-pixel screen and a 400-pixel
    // background give a top of (1080-400-299)/2 = 190. Only top is clamped at 0; left goes
    // negative when the window is wider than the screen.
    p.left = (screenWidth - windowWidth) / 2;
    p.top = (screenHeight - backgroundHeight - 299) / 2;
    if (p.top < 0) p.top = 0;
    return p;
}

bool FormCloseQuery() {
    // Declining the question leaves the recording running and refuses the close.
    if (Session.IsRecording && !platform::CurrentPrompt().AskYesNo(kInterruptQuestion))
        return false;
    StopRecording();
    platform::ProcessEvents();
    capture::CloseCapture();
    RegistryWrite();
    return true;
}

void ReleaseAudioLibrary() {
    audiolib::Free();
    audiolib::RecordFree();
}

} // namespace core
