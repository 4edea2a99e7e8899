/*
 * Returns the program's globals to their start values between tests. Capture is closed first if
 * still open. Settings, session, capture, output, library, playback and window state are then
 * replaced with default-constructed values or reset by their own functions. Last, each seam
 * (prompt, capture device, file-system probe, threshold clock, folder picker, main-window seams)
 * is cleared.
 */
#include "support/global_state.h"

#include "capture/capture.h"
#include "capture/effects.h"
#include "capture/preroll.h"
#include "capture/spectrum.h"
#include "core/startup.h"
#include "core/threshold.h"
#include "inspect/inspect.h"
#include "library/file_ops.h"
#include "library/filelist.h"
#include "library/scan.h"
#include "mainwindow/meters.h"
#include "mainwindow/status.h"
#include "mainwindow/system.h"
#include "output/output.h"
#include "platform/capture_device.h"
#include "platform/drive_type.h"
#include "platform/prompt.h"
#include "playback/player.h"
#include "state/settings.h"
#include "state/state.h"

namespace testsupport {

void ResetGlobalState() {
    // The ring's buffers are the sound server's while capture runs: closing
    // is its reset.
    if (capture::Ring.IsCaptureOpen) capture::CloseCapture();

    core::Settings = core::RecordingSettings{};
    core::ResetSessionState();
    core::Startup = core::StartupState{};
    core::TriggerTime = 0;

    capture::Params = capture::CaptureParams{};
    capture::Block = capture::BlockState{};
    capture::ResetEffectsState();
    capture::Spectrum = capture::SpectrumState{};
    capture::WrittenThrough = 0;

    output::Outputs = output::OutputState{};
    output::Limits = output::OutputLimits{};
    inspect::MediaInfo = inspect::MediaInfoState{};
    library::FileOps = library::FileOpsState{};
    library::FileList = library::FileListState{};
    library::RecordingList = library::RecordingListState{};
    playback::Player = playback::PlayerState{};
    mainwindow::Meters = mainwindow::MeterState{};
    mainwindow::Status = mainwindow::StatusState{};

    // Null or empty arguments clear whatever a test set through these setters, so each later test
    // starts with none of another test's prompt, device, probe, clock or picker.
    platform::SetPrompt(nullptr);
    platform::SetCaptureDevice(nullptr);
    platform::SetFsTypeProbe({});
    core::SetThresholdClock(nullptr);
    library::SetFolderPicker(nullptr);
    mainwindow::ResetSeams();
}

} // namespace testsupport
