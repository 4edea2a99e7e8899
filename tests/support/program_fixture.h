#pragma once
// The whole program as its composition root builds it, on a capture device of
// the test's choosing (the scripted one unless told), over a folder of its own,
// with the timers stopped so that a test drives every tick itself.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QThread>
#include <chrono>
#include <memory>

#include "app/program.h"
#include "capture/capture.h"
#include "core/session.h"
#include "mainwindow/form1.h"
#include "platform/capture_device.h"
#include "platform/prompt.h"
#include "state/settings.h"
#include "state/state.h"
#include "support/scripted_capture.h"
#include "support/scripted_prompt.h"
#include "support/test_util.h"

namespace testsupport {

// Runs the 100 ms tick of a live capture until `done` holds or `seconds` passed.
template <class F> bool TickUntil(F done, int seconds = 10) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
        QThread::msleep(100);
        QCoreApplication::processEvents();
        core::TimerRecTimer();
        if (done()) return true;
    }
    return false;
}

class ProgramFixture : public ::testing::Test {
  protected:
    ScriptedPrompt prompt;
    QTemporaryDir folder;
    std::unique_ptr<app::Program> program;
    mainwindow::TForm1* form = nullptr;

    // Builds every window, as a start of the program does: a run before it
    // in the same test ends first, and no settings file is left from it.
    void StartProgram(std::unique_ptr<platform::CaptureDevice> device =
                          std::make_unique<ScriptedCaptureDevice>()) {
        if (program) StopProgram();
        testutil::RemoveSettings();
        core::Startup = core::StartupState{};
        platform::SetPrompt(&prompt);
        platform::SetCaptureDevice(std::move(device));
        program = std::make_unique<app::Program>();
        form = &program->Recorder();
        form->TimerRec.stop();
        form->TimerStatus.stop();
        form->TimerForms.stop();
        core::Settings.FolderName = folder.path().toStdString();
    }
    // The session flags a test set by hand are not the program's to act on
    // when it closes: they go first, then the windows, then capture.
    void StopProgram() {
        core::ResetSessionState();
        program.reset();
        form = nullptr;
        capture::CloseCapture();
    }
    void TearDown() override {
        StopProgram();
        platform::SetPrompt(nullptr);
    }
    std::string Path(const std::string& name) const {
        return folder.path().toStdString() + "/" + name;
    }
};

} // namespace testsupport
