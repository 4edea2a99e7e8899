/*
 * Turns the recording settings, session state and capture device into the recorder window's
 * status: the title, the status, source, folder and file labels, the volume knob and the threshold
 * marker. UpdateStatus is the tick that ties it together: it calls DeviceWatch first, so the knob
 * is placed from the volume read on that same tick, then fills the labels, then UpdateWarnings.
 * The blink flag is flipped last, so the colours chosen on one tick alternate with the next.
 * Status and MeasuredLabels hold what must last between ticks: blink phase, source text,
 * dropped-block baseline and cached label measurements.
 */
#include "mainwindow/status.h"

#include <QApplication>
#include <QFileInfo>
#include <algorithm>

#include "audiolib/record.h"
#include "capture/capture.h"
#include "core/session.h"
#include "core/startup.h"
#include "mainwindow/form1.h"
#include "mainwindow/meters.h"
#include "mainwindow/system.h"
#include "platform/capture_device.h"
#include "platform/disk_space.h"
#include "skin/look.h"
#include "state/rounding.h"
#include "state/settings.h"
#include "state/state.h"

namespace mainwindow {

StatusState Status;

namespace {
// One knob pixel per 1/129 of input volume, so volume 1.0 sits 129 px right of kKnobMin before
// clamping.
const float kVolumeStep = 1.0f / 129;
// Marker pixels 14..360 span 0..100 percent: x = 187 gives 173 * 100 / 346 = 50 percent.
const float kThresholdStep = 100.0f / 346;

// Setting an unchanged text would repaint the label for nothing.
void SetText(QLabel* l, const QString& t) {
    if (l->text() != t) l->setText(t);
}

QString Channels(const core::RecordingSettings& s) {
    return s.Channels == 2 ? "stereo" : "mono";
}
} // namespace

int KnobForVolume(float volume) {
    int left = core::RoundEvenInt(volume / kVolumeStep) + kKnobMin;
    return std::clamp(left, kKnobMin, kKnobMax);
}

float VolumeForKnob(int left) {
    return static_cast<float>(left - kKnobMin) * kVolumeStep;
}

FormatLabel FormatLabelFor(const core::RecordingSettings& s) {
    const QString ch = Channels(s);
    const QString pcm =
        QString::number(s.SamplePerSecond) + "Hz " + QString::number(s.BitPerSample) + "bit " + ch;
    // Formats are tried in this order, so the first flag set wins. For example, 44100 Hz 16-bit
    // stereo WAV gives "WAV 44100Hz 16bit stereo". With no flag set, the WAV picture is returned
    // with a null text.
    if (s.IsWav) return {"ImageWav", "WAV " + pcm};
    if (s.IsFLAC) return {"ImageFlac", "FLAC " + pcm};
    if (s.IsMP3) {
        QString mode = ch;
        // An MP3Mode outside 0..3 keeps the channel word from the settings.
        switch (s.MP3Mode) {
        case 0:
            mode = "stereo";
            break;
        case 1:
            mode = "joint stereo";
            break;
        case 2:
            mode = "dual channel";
            break;
        case 3:
            mode = "mono";
            break;
        default:
            break;
        }
        if (s.IsVBR) return {"ImageMP3", "MP3   VBR  " + mode};
        return {"ImageMP3", "MP3 " + QString::number(s.MP3BitRate) + " kbps " + mode};
    }
    if (s.IsWMA) return {"ImageWMA", "WMA " + QString::number(s.WMARate) + " kbps " + ch};
    if (s.IsOGG) {
        if (s.IsOggQuality)
            return {"ImageOgg", "OGG Quality - " +
                                    QString::number(static_cast<double>(s.OggQuality), 'g', 7) +
                                    " " + ch};
        return {"ImageOgg", "OGG " + QString::number(s.OggRate) + " kbps " + ch};
    }
    return {"ImageWav", QString()};
}

QString RecordHint(const core::RecordingSettings& s) {
    if (!s.IsTresh) return "Record (F5)\nMode - Normal";
    switch (s.ThresholdMode) {
    case 1:
        return "Record (F5)\nMode - Threshold\nPause and Continue Recording";
    case 2:
        return "Record (F5)\nMode - Threshold\nStart New Recording";
    case 3:
        return "Record (F5)\nMode - Threshold\nStop Recording";
    default:
        return "Record (F5)\nMode - Threshold";
    }
}

bool SoundAwaited() {
    return core::Session.IsRecording && core::Session.IsPaused && core::Settings.IsTresh;
}

QString TitleText() {
    const auto& s = core::Session;
    QString t = "Kestrune";
    // Only a minimised window shows state in its title. The later assignments override the earlier
    // ones, so waiting beats pause, pause beats recording, and recording beats playing.
    if (!core::Startup.IsMinimized) return t;
    t = "Monitoring";
    if (s.IsPlaying) t = "Playing";
    if (s.IsRecording)
        t = QString::fromStdString(core::FormatElapsed(s.ElapsedSeconds)) + " Stop-F9";
    if (s.IsPaused) t = "Pause";
    if (SoundAwaited()) t = kWaitingTitle;
    return t;
}

std::string SourceLabelText(const std::string& source, bool& noDevice) {
    noDevice = false;
    std::string t = source;
    // The length is counted in UTF-16 units. A long name is marked with "..." but not cut here;
    // the label's width cut happens in MeasuredLabels::Source.
    if (QString::fromStdString(t).size() >= 31) t += "...";
    if (!t.empty()) {
        // The closing parenthesis completes a "Name (device" that was cut;
        // a name without an open one would otherwise end in a stray ")".
        const auto open = t.rfind('(');
        // For example, a 31-unit name ending in "Mic (USB" becomes "...Mic (USB...)".
        if (open != std::string::npos && t.find(')', open) == std::string::npos) t += ")";
    } else {
        // An empty source means no device, and the caller stores that in NoDeviceEnabled.
        t = core::kNoDeviceText;
        noDevice = true;
    }
    return t;
}

QString ShortenToWidth(QString text, const QFontMetrics& fm, int maxWidth) {
    // Drops one character at a time from the end until the text fits; an empty text comes back as
    // it is.
    while (!text.isEmpty() && fm.horizontalAdvance(text) > maxWidth)
        text.chop(1);
    return text;
}

QString FolderLabelText(const QString& folder, const QFontMetrics& fm) {
    QString t = ShortenToWidth(folder, fm, 250);
    // The result may end up wider than 250 px once "..." and "/" are added.
    if (fm.horizontalAdvance(t) >= 247) t += "...";
    if (!t.endsWith('/')) t += "/";
    return t;
}

const QString& MeasuredLabels::Source(const QString& source, const QFont& font) {
    if (source != sourceIn_ || font != sourceFont_ || sourceOut_.isNull()) {
        sourceIn_ = source;
        sourceFont_ = font;
        sourceOut_ = ShortenToWidth(source, QFontMetrics(font), 150);
        // A null input measures to a null result, which would otherwise force a new measurement on
        // every tick.
        if (sourceOut_.isNull()) sourceOut_ = QString(""); // measured, and empty
    }
    return sourceOut_;
}

const MeasuredLabels::Folder& MeasuredLabels::FolderLabel(const QString& folder,
                                                          const QFont& font) {
    // FolderLabelText always appends "/", so after the first call the text is never null and only
    // a change of folder or font measures again.
    if (folder != folderIn_ || font != folderFont_ || folder_.text.isNull()) {
        folderIn_ = folder;
        folderFont_ = font;
        const QFontMetrics fm(font);
        folder_.text = FolderLabelText(folder, fm);
        folder_.width = fm.horizontalAdvance(folder_.text);
    }
    return folder_;
}

double OutputBytesPerSecond(const core::RecordingSettings& s) {
    // Channels are taken as at least 1 and bits as at least 8: 44100 Hz, 2 channels and 16 bits
    // give 176400 bytes per second.
    const double pcm = static_cast<double>(s.SamplePerSecond) * std::max(s.Channels, 1) *
                       std::max<int>(s.BitPerSample, 8) / 8;
    const auto kbit = [](double k) { return k * 1000 / 8; };
    if (s.IsWav || s.IsFLAC) return pcm;
    // For VBR, the larger of the maximum and nominal rates is used, so the disk estimate errs
    // toward less time left. 128 kbps gives 16000 bytes per second.
    if (s.IsMP3) return kbit(s.IsVBR ? std::max(s.MaxBitRate, s.MP3BitRate) : s.MP3BitRate);
    if (s.IsWMA) return kbit(s.WMARate);
    if (s.IsOGG) {
        if (!s.IsOggQuality) return kbit(s.OggRate);
        // Nominal stereo rates of the encoder's quality steps -1..10.
        static const double nominal[] = {48, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 500};
        // Quality is shifted to an index 0..11. For quality 3.5, q = 4.5 and lo = 4, giving 112 +
        // 16 * 0.5 = 120 kbps. Capping lo at 10 keeps lo + 1 inside the table at quality 10, which
        // gives 500.
        const double q = std::clamp(static_cast<double>(s.OggQuality), -1.0, 10.0) + 1;
        const int lo = std::min(static_cast<int>(q), 10);
        return kbit(nominal[lo] + (nominal[lo + 1] - nominal[lo]) * (q - lo));
    }
    return pcm;
}

QString TimeLeftText(uint64_t freeBytes, double bytesPerSecond) {
    if (bytesPerSecond <= 0) return {};
    const double seconds = static_cast<double>(freeBytes) / bytesPerSecond;
    // An hour or more left is no warning. For example, 10584000 bytes at 176400 per second is 60
    // s, shown as "Disk: 1 min left"; smaller counts are whole seconds, truncated.
    if (seconds >= 3600) return {};
    if (seconds >= 60)
        return "Disk: " + QString::number(static_cast<int>(seconds / 60)) + " min left";
    return "Disk: " + QString::number(static_cast<int>(seconds)) + " s left";
}

QString DroppedText(uint64_t blocks) {
    if (blocks == 0) return {};
    return "Dropped blocks: " + QString::number(blocks);
}

int ThresholdMarkerX() {
    return Meters.ThresholdMarkerX;
}

void SetThresholdMarker(int x) {
    // The settings' level follows the clamped marker, so x = 400 stores 100 percent. Only the
    // level panel is repainted.
    Meters.ThresholdMarkerX = std::clamp(x, 14, 360);
    core::Settings.ThresholdLevel = ThresholdLevelForMarker(Meters.ThresholdMarkerX);
    if (Meters.target) Meters.target->update(LevelRect);
}

float ThresholdLevelForMarker(int x) {
    return static_cast<float>(x - 14) * kThresholdStep;
}

void DeviceWatch() {
    auto& st = core::Startup;
    capture::ListCaptureDevices();
    const int count = capture::Ring.DeviceCount;
    if (count <= 0) {
        capture::CloseCapture();
        Status.SourceText.clear();
        st.DeviceName.clear();
        // Lets pending events run before the meters are cleared.
        QCoreApplication::processEvents();
        if (Form1) Form1->ClearMeters();
        return;
    }
    const std::string first = capture::Ring.DeviceTable[0].name;
    // With no device known yet, or the known device present but not yet named, the input device is
    // initialised again.
    if (st.KnownDeviceName.empty()) core::InitInputDevice();
    if (st.DeviceName.empty() && first == st.KnownDeviceName) core::InitInputDevice();
    if (first == st.KnownDeviceName) {
        Status.SourceText = st.DeviceName;
        float vol = st.InputVolume;
        // A return of 0xFFFFFFFF leaves the stored volume as it was.
        if (audiolib::RecordGetInput(0, &vol) != 0xFFFFFFFFu) st.InputVolume = vol;
        return;
    }
    // A different first device, once one was known, restarts on that device. Nothing happens if
    // none was ever known.
    if (!st.KnownDeviceName.empty()) RestartOnNewDevice();
}

void TForm1::UpdateStatus() {
    auto& s = core::Session;
    const auto& set = core::Settings;

    // 1. Title: the task bar shows the state while minimised.
    const QString title = TitleText();
    if (windowTitle() != title) setWindowTitle(title);

    // 2-3. Device watch.
    DeviceWatch();

    // 4. Volume knob follows the device.
    if (!s.IsDragging) PlaceKnob(KnobForVolume(core::Startup.InputVolume));

    // 5. Status labels. Each colour and place is worked out first and set
    // once: setting a label back and forth would repaint it for nothing.
    const QColor light(221, 221, 221);
    QString text = "Monitoring";
    // Threshold recording moves the status down to make room for LabSAR below it.
    int statusTop = 56;
    bool sar = false;
    QColor statusColour = light;
    // LabStatus0 repeats the text one pixel down and right, shown only on the blink's on phase.
    LabStatus0->setVisible(Status.BlinkOn);
    if (s.IsRecording) {
        text = "Recording";
        // The source can't be changed while recording, so its label loses the hand cursor; step 6
        // restores it otherwise.
        LabSource_->setCursor(Qt::ArrowCursor);
        if (set.IsTresh) {
            statusTop = 61;
            sar = true;
        }
        SetTextColour(LabTime0, QColor(150, 50, 50));
        statusColour = Status.BlinkOn ? QColor(255, 128, 128) : QColor(200, 80, 80);
        SetTextColour(LabSAR, statusColour);
        SetTextColour(LabFile, Status.BlinkOn ? QColor(255, 0, 0) : QColor(155, 0, 0));
    }
    LabStatus->move(22, statusTop);
    LabStatus0->move(23, statusTop + 1);
    SetTextColour(LabStatus, statusColour);
    SetTextColour(LabTime, statusColour);
    LabSAR->setVisible(sar);
    if (s.IsPaused && !set.IsTresh) text = "Pause";
    // Armed but not writing: the user must be able to tell this from recording.
    if (SoundAwaited()) text = kWaitingText;
    SetText(LabStatus, text);
    SetText(LabStatus0, text);
    // The hint says how far the hot keys reach (the portal answers late).
    const QString hotKeys = HotKeysText();
    const QString hint = hotKeys.isEmpty() ? "Program Status" : "Program Status\n" + hotKeys;
    if (LabStatus->toolTip() != hint) LabStatus->setToolTip(hint);

    // 6. Source label, only while not recording.
    if (!s.IsRecording) {
        bool none = false;
        // The result is stored back in SourceText, which DeviceWatch resets to the device name on
        // each tick that device is present.
        Status.SourceText = SourceLabelText(Status.SourceText, none);
        s.NoDeviceEnabled = none;
        SetTextColour(LabSource_, Qt::black);
        const QString src = QString::fromStdString(Status.SourceText);
        LabSource_->setToolTip("Recording Audio Source (Device) :\n" + src);
        LabSource_->setCursor(Qt::PointingHandCursor);
        SetText(LabSource_, Status.Measured.Source(src, font()));
        LabSource_->adjustSize();
        SetTextColour(LabTime, light);
        SetTextColour(LabTime0, QColor(128, 128, 128));
    }

    // 7. Folder and file labels.
    const QString folder = QString::fromStdString(set.FolderName);
    const MeasuredLabels::Folder& shown = Status.Measured.FolderLabel(folder, font());
    SetText(LabFolder, shown.text);
    LabFolder->adjustSize();
    SetText(LabFile, s.IsRecording ? QFileInfo(QString::fromStdString(s.SelectedFile)).fileName()
                                   : QString());
    LabFile->adjustSize();
    // The file name follows the folder text, using the cached width plus a 2 px gap.
    LabFile->move(LabFolder->x() + shown.width + 2, LabFile->y());
    LabFolder->setToolTip("Output Folder: \n" + folder);
    ImagePath->setToolTip("Output Folder: \n" + folder);

    // 8. Warnings while recording: the disk about to fill, audio lost.
    UpdateWarnings();

    // 9. Blink, frozen while paused.
    if (!s.IsPaused) Status.BlinkOn = !Status.BlinkOn;
}

void TForm1::UpdateWarnings() {
    auto& s = core::Session;
    QStringList warnings;
    if (s.IsRecording) {
        const uint64_t dropped = platform::Capture().DroppedBytes();
        if (!Status.RecordingSeen) {
            Status.RecordingSeen = true;
            // The first recording tick takes the device's dropped-byte count as the zero point, so
            // earlier losses are not reported.
            Status.DroppedAtStart = dropped;
        }
        // A reopened device counts afresh.
        if (dropped < Status.DroppedAtStart) Status.DroppedAtStart = 0;
        if (const auto free = platform::FreeBytes(core::Settings.FolderName)) {
            const QString left = TimeLeftText(*free, OutputBytesPerSecond(core::Settings));
            if (!left.isEmpty()) warnings << left;
        }
        // Bytes are turned into whole capture buffers; the minimum of 1 keeps the division defined
        // when no buffer size is set.
        const int block = std::max(capture::Params.CaptureBufferBytes, 1);
        const QString lost =
            DroppedText((dropped - Status.DroppedAtStart) / static_cast<uint64_t>(block));
        if (!lost.isEmpty()) warnings << lost;
    } else {
        Status.RecordingSeen = false;
        // Stopping resets both the baseline and the turn counter, so the next recording starts
        // with its first warning.
        Status.WarnTicks = 0;
    }
    LabWarn->setVisible(!warnings.isEmpty());
    if (warnings.isEmpty()) return;
    // Two warnings take turns, long enough each to be read.
    const int turn = (Status.WarnTicks++ / kWarnTurnTicks) % warnings.size();
    SetText(LabWarn, warnings[turn]);
    SetTextColour(LabWarn, Status.BlinkOn ? QColor(255, 128, 128) : QColor(200, 80, 80));
    LabWarn->setToolTip(warnings.join("\n"));
}

} // namespace mainwindow
