/*
 * Drives the recorder's source menu against a private PulseAudio server: each test pops the menu
 * up, picks or names a source, and checks the server's default source, the menu's check marks and
 * the prompts given. The fixture swaps the restart and quit seams for a counter and a no-op, so a
 * change of default that would relaunch the program is only counted. A test calls Start() again to
 * stand for the relaunch. RecordASecond and WavPeak turn a short WAV recording into its loudest
 * sample, which tells whether the source carrying the tone was the one recorded.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QMenu>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>

#include "app/program.h"
#include "capture/capture.h"
#include "core/session.h"
#include "mainwindow/form1.h"
#include "mainwindow/system.h"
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

using testsupport::TickUntil;

// The loudest 16-bit sample of a WAV file's data.
int WavPeak(const std::string& path) {
    // -1 marks a file that could not be opened; an empty or header-only file gives 0.
    QFile f(QString::fromStdString(path));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    const QByteArray b = f.readAll();
    int peak = 0;
    // Samples start after the 44-byte canonical WAV header and are read as little-endian byte
    // pairs; the i + 1 bound drops a trailing odd byte. Example: bytes 0x00 0x80 make -32768,
    // whose absolute value 32768 fits the int.
    for (qsizetype i = 44; i + 1 < b.size(); i += 2) {
        const int v = static_cast<int16_t>(static_cast<uint8_t>(b[i]) |
                                           (static_cast<uint8_t>(b[i + 1]) << 8));
        peak = std::max(peak, std::abs(v));
    }
    return peak;
}

class SourceMenuTest : public testsupport::ProgramFixture {
  protected:
    testutil::PrivatePulse pulse;
    int restarts = 0;

    void SetUp() override {
        START_PRIVATE_PULSE(pulse);
        // Failing to connect ends SetUp before the program is started.
        ASSERT_TRUE(platform::pulse::Connect(3000));
        // The restart seam only counts calls, so a change of default source launches no new
        // process; the no-op Quit keeps the test's own process alive.
        mainwindow::Seams().StartProgram = [this](const QString&, const QStringList&, qint64*) {
            ++restarts;
            return true;
        };
        mainwindow::Seams().Quit = [] {};
        Start();
    }
    // One run of the program, as a start or a restart makes it.
    void Start() {
        StartProgram(platform::MakePulseCaptureDevice());
        // The output is forced to WAV so WavPeak can read the raw samples of each recording.
        core::Settings.IsWav = true;
        core::Settings.IsMP3 = false;
    }
    mainwindow::TForm1& Form() { return program->Recorder(); }
    // Matches the caption exactly and returns nullptr when no action has it, so callers assert
    // before using the result.
    QAction* Item(const QString& caption) {
        for (QAction* a : Form().PmenuSource->actions())
            if (a->text() == caption) return a;
        return nullptr;
    }
    // A recording of about a second; returns its loudest sample.
    int RecordASecond() {
        // Hot key 101 starts the recording and 103 stops it, as the expectations after each call
        // check.
        Form().WMHotKey(101);
        EXPECT_TRUE(core::Session.IsRecording);
        TickUntil([] { return core::Session.ElapsedSeconds >= 1.0f; });
        const std::string file = core::Session.SelectedFile;
        Form().WMHotKey(103);
        EXPECT_FALSE(core::Session.IsRecording);
        return WavPeak(file);
    }
};

TEST_F(SourceMenuTest, ListsTheSourcesWithTheDefaultCheckedAndRefusesWhileRecording) {
    Form().PMenuPopup();
    QStringList captions;
    for (QAction* a : Form().PmenuSource->actions())
        if (!a->isSeparator()) captions << a->text() + (a->isChecked() ? " *" : "");
    EXPECT_EQ(captions, (QStringList{"Monitor of Test_Sink *", "Monitor of Quiet_Sink"}));
    EXPECT_TRUE(Form().PmenuSource->menuAction()->isEnabled());

    // A source that appears is listed the next time the menu opens.
    ASSERT_TRUE(pulse.Pactl({"load-module", "module-null-sink", "sink_name=extra",
                             "sink_properties=device.description=Extra_Sink"}));
    // The source list is read again at each popup, so the newly loaded null sink shows without a
    // restart.
    Form().PMenuPopup();
    EXPECT_NE(Item("Monitor of Extra_Sink"), nullptr);

    Form().WMHotKey(101);
    ASSERT_TRUE(core::Session.IsRecording);
    // While recording, the whole submenu is disabled, and ChooseSource called directly is refused
    // too: the server's default stays put.
    Form().PMenuPopup();
    EXPECT_FALSE(Form().PmenuSource->menuAction()->isEnabled());
    Form().ChooseSource("quietsink.monitor");
    EXPECT_EQ(platform::pulse::DefaultSourceName(), "testsink.monitor");
    Form().WMHotKey(103);
}

TEST_F(SourceMenuTest, ChosenSourceBecomesTheDefaultAndTheNextRecordingCarriesIt) {
    // The first recording must carry the tone, so the quiet result later can only come from the
    // switch of source.
    ASSERT_TRUE(TickUntil([] { return capture::Block.PeakLeft > 8000; }))
        << "the tone does not reach the meters";
    EXPECT_GT(RecordASecond(), 8000);

    Form().PMenuPopup();
    QAction* quiet = Item("Monitor of Quiet_Sink");
    ASSERT_NE(quiet, nullptr);
    quiet->trigger();
    EXPECT_EQ(platform::pulse::DefaultSourceName(), "quietsink.monitor");
    // No prompt means the switch went through without an error message.
    EXPECT_TRUE(prompt.messages.empty());

    // The device watch follows the new default (the program restarts on it).
    Form().UpdateStatus();
    // One status tick sees the new default and asks for exactly one restart through the counting
    // seam.
    EXPECT_EQ(restarts, 1);
    Start();
    Form().PMenuPopup();
    ASSERT_NE(Item("Monitor of Quiet_Sink"), nullptr);
    EXPECT_TRUE(Item("Monitor of Quiet_Sink")->isChecked());
    EXPECT_LT(RecordASecond(), 100) << "the recording still carries the tone";
}

TEST_F(SourceMenuTest, ASourceGoneBeforeItIsChosenGetsAMessage) {
    // The name is not on the server, so the choice fails with one message naming it and the
    // default source is left as it was.
    Form().ChooseSource("vanished.monitor");
    ASSERT_EQ(prompt.messages.size(), 1u);
    EXPECT_NE(prompt.messages[0].find("vanished.monitor"), std::string::npos);
    EXPECT_EQ(platform::pulse::DefaultSourceName(), "testsink.monitor");
}

} // namespace
