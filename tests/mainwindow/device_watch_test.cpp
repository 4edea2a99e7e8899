/*
 * Tests how the main window follows a capture source that disappears and returns, using a private
 * PulseAudio server. A null sink fed by a sine tone gives a monitor source. Unloading it must
 * close capture, show the no-device text and refuse recording; loading it again must reopen
 * capture without a restart. The status timers are stopped, so the test calls UpdateStatus itself
 * after each server event.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <QApplication>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <chrono>
#include <memory>

#include "app/program.h"
#include "capture/capture.h"
#include "core/session.h"
#include "mainwindow/form1.h"
#include "mainwindow/status.h"
#include "platform/capture_device.h"
#include "platform/prompt.h"
#include "platform/pulse.h"
#include "state/settings.h"
#include "state/state.h"
#include "support/private_pulse.h"
#include "support/program_fixture.h"
#include "support/scripted_capture.h"
#include "support/scripted_prompt.h"
#include "support/test_util.h"

namespace {

// The test's own server, whose sinks go away and come back.
class PrivatePulse : public testutil::PrivatePulse {
  public:
    // Creates the test sink, feeds a 1000 Hz sine into it and makes its monitor the default
    // source; all three pactl calls must succeed.
    bool LoadSink() {
        return Pactl({"load-module", "module-null-sink", "sink_name=testsink", "rate=44100",
                      "sink_properties=device.description=Test_Sink"}) &&
               Pactl({"load-module", "module-sine", "sink=testsink", "frequency=1000"}) &&
               Pactl({"set-default-source", "testsink.monitor"});
    }
    // Every null sink goes, and with them every source.
    bool UnloadSink() { return Pactl({"unload-module", "module-null-sink"}); }
};

using testsupport::TickUntil;

// Skipped when no server can be started, unless the environment requires PulseAudio, in which case
// it fails.
TEST(DeviceWatchTest, LastSourceGoneAndBack) {
    PrivatePulse pulse;
    if (!pulse.Start()) {
        if (testutil::PulseRequired()) FAIL() << "could not start a private PulseAudio server";
        GTEST_SKIP() << "no pulseaudio to start";
    }
    // The program's PulseAudio connection must be up before the capture device is made from it.
    ASSERT_TRUE(platform::pulse::Connect(3000));
    testsupport::ScriptedPrompt prompt;
    platform::SetPrompt(&prompt);
    // Clears saved settings, session and startup state so the program opens the default source
    // afresh.
    testutil::RemoveSettings();
    core::ResetSessionState();
    core::Startup = core::StartupState{};
    platform::SetCaptureDevice(platform::MakePulseCaptureDevice());
    auto program = std::make_unique<app::Program>();
    mainwindow::TForm1* form = &program->Recorder();
    // With both timers stopped, capture and status change only when the test drives them.
    form->TimerRec.stop();
    form->TimerStatus.stop();
    ASSERT_TRUE(capture::Ring.IsCaptureOpen);
    form->UpdateStatus();
    EXPECT_EQ(form->LabSource_->text(), "Monitor of Test_Sink");
    ASSERT_TRUE(TickUntil([] { return capture::Block.PeakLeft > 8000; }))
        << "the tone does not reach the meters";

    // Waits until the program's event count passes the value taken before unloading, so
    // UpdateStatus runs only after the server has reported the change.
    uint64_t events = platform::pulse::SourceEventCount();
    ASSERT_TRUE(pulse.UnloadSink());
    ASSERT_TRUE(testutil::ServerToldSince(events));
    // Up to two status passes are allowed for the label to reach the no-device text.
    for (int tick = 0; tick < 2 && form->LabSource_->text() != core::kNoDeviceText; ++tick)
        form->UpdateStatus();
    EXPECT_EQ(form->LabSource_->text(), "no recording device is enabled");
    EXPECT_FALSE(capture::Ring.IsCaptureOpen);
    EXPECT_TRUE(core::Session.NoDeviceEnabled);

    // F5 is refused with exactly one prompt message while no device is enabled.
    prompt.messages.clear();
    form->WMHotKey(101); // F5
    EXPECT_FALSE(core::Session.IsRecording);
    ASSERT_EQ(prompt.messages.size(), 1u);
    EXPECT_EQ(prompt.messages[0], "no recording device is enabled");

    events = platform::pulse::SourceEventCount();
    ASSERT_TRUE(pulse.LoadSink());
    ASSERT_TRUE(testutil::ServerToldSince(events));
    // Resetting the peak means the later tone check can only pass on data from the new source.
    capture::Block.PeakLeft = 0;
    for (int tick = 0; tick < 2 && !capture::Ring.IsCaptureOpen; ++tick)
        form->UpdateStatus();
    EXPECT_TRUE(capture::Ring.IsCaptureOpen);
    // A further pass after capture reopens clears the no-device flag and shows the source name
    // again.
    form->UpdateStatus();
    EXPECT_FALSE(core::Session.NoDeviceEnabled);
    EXPECT_EQ(form->LabSource_->text(), "Monitor of Test_Sink");
    EXPECT_TRUE(TickUntil([] { return capture::Block.PeakLeft > 8000; }))
        << "capture did not resume on the new source";

    // Destroys the program, closes capture and restores the scripted prompt and capture device
    // that other tests expect.
    program.reset();
    capture::CloseCapture();
    platform::SetPrompt(nullptr);
    platform::SetCaptureDevice(std::make_unique<testsupport::ScriptedCaptureDevice>());
}

} // namespace
