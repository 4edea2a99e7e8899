/*
 * Checks the startup steps against a scripted prompt and capture device: settling the output
 * folder, placing the main window, opening capture and the close query. Each test starts with the
 * stored settings removed and capture closed. Missing or unusable folders are expected to fall
 * back to the platform's writable music location from QStandardPaths. TearDown deletes the
 * user-dirs.dirs file one test writes under XDG_CONFIG_HOME, which would otherwise redirect that
 * location for the tests after it.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "capture/capture.h"
#include "core/startup.h"
#include "platform/capture_device.h"
#include "platform/prompt.h"
#include "state/settings.h"
#include "state/state.h"
#include "support/scripted_capture.h"
#include "support/scripted_prompt.h"
#include "support/test_util.h"

namespace {

class StartupTest : public ::testing::Test {
  protected:
    testsupport::ScriptedPrompt prompt;
    testsupport::ScriptedCaptureDevice* dev = nullptr;
    void SetUp() override {
        testutil::RemoveSettings();
        platform::SetPrompt(&prompt);
        dev = testsupport::InstallScriptedDevice();
        capture::CloseCapture();
    }
    void TearDown() override {
        capture::CloseCapture();
        platform::SetPrompt(nullptr);
        QFile::remove(QString(getenv("XDG_CONFIG_HOME")) + "/user-dirs.dirs");
    }
    QString Music() { return QStandardPaths::writableLocation(QStandardPaths::MusicLocation); }
};

// The music folder is removed first, so passing shows SettleOutputFolder creates it when no folder
// is stored, with no message.
TEST_F(StartupTest, FirstStartUsesAndCreatesTheMusicFolder) {
    QDir(Music()).removeRecursively();
    core::RegistryRead();
    ASSERT_TRUE(core::Settings.FolderName.empty());
    EXPECT_TRUE(core::SettleOutputFolder());
    EXPECT_EQ(core::Settings.FolderName, Music().toStdString());
    EXPECT_TRUE(QDir(Music()).exists());
    EXPECT_TRUE(prompt.messages.empty());
}

// Unlike the empty setting above, a stored folder that no longer exists is not recreated; the
// music location takes its place and the user gets one message naming both.
TEST_F(StartupTest, VanishedFolderIsReplacedNotCreated) {
    QString gone = QDir::tempPath() + "/kestrune-gone-folder";
    QDir(gone).removeRecursively();
    core::Settings.FolderName = gone.toStdString();
    EXPECT_TRUE(core::SettleOutputFolder());
    EXPECT_EQ(core::Settings.FolderName, Music().toStdString());
    EXPECT_FALSE(QDir(gone).exists());
    // The user is told once where recordings go now.
    EXPECT_EQ(prompt.messages, std::vector<std::string>{core::FolderReplacedMessage(
                                   gone.toStdString(), Music().toStdString())});
}

// A relative folder is read once against the directory the program started
// in; once the program has entered the folder, every recording would
// otherwise look for it one level deeper.
TEST_F(StartupTest, RelativeFolderIsMadeAbsoluteAtStart) {
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const std::string base = tmp.path().toStdString();
    ASSERT_TRUE(QDir(tmp.path()).mkpath("-dash/sub"));
    const std::string cwd = QDir::currentPath().toStdString();
    ASSERT_TRUE(QDir::setCurrent(tmp.path()));
    struct {
        const char* stored;
        std::string settled;
    } cases[] = {
        {"-dash", base + "/-dash"},
        {"./-dash/sub/", base + "/-dash/sub"},
        {"-dash/sub/../sub", base + "/-dash/sub"},
    };
    // The current directory is reset each round because RememberFolderAndEnter moves into the
    // settled folder; the trailing slash, the leading dot and the .. step all collapse to the same
    // absolute path.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        ASSERT_TRUE(QDir::setCurrent(tmp.path()));
        core::Settings.FolderName = c.stored;
        EXPECT_TRUE(core::SettleOutputFolder());
        EXPECT_EQ(core::Settings.FolderName, c.settled);
        core::RememberFolderAndEnter();
        EXPECT_EQ(QDir::currentPath().toStdString(), c.settled);
        EXPECT_TRUE(prompt.messages.empty());
    }
    // A relative name that leads nowhere is a missing folder.
    ASSERT_TRUE(QDir::setCurrent(tmp.path()));
    // Relative to the temporary directory this name does not exist, so it is handled like a
    // vanished folder.
    core::Settings.FolderName = "no-such";
    EXPECT_TRUE(core::SettleOutputFolder());
    EXPECT_EQ(core::Settings.FolderName, Music().toStdString());
    EXPECT_EQ(prompt.messages.size(), 1u);
    QDir::setCurrent(QString::fromStdString(cwd));
}

// The user-dirs.dirs entry sends the music location under /proc, where it cannot be created; with
// no stored folder SettleOutputFolder fails, sets StartupAborted and names the folder it tried,
// which FolderName now holds.
TEST_F(StartupTest, UncreatableMusicFolderIsReported) {
    QString conf = getenv("XDG_CONFIG_HOME");
    QDir().mkpath(conf);
    QFile f(conf + "/user-dirs.dirs");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("XDG_MUSIC_DIR=\"/proc/kestrune-no-such-place\"\n");
    f.close();
    core::Settings.FolderName.clear();
    EXPECT_FALSE(core::SettleOutputFolder());
    ASSERT_EQ(prompt.messages.size(), 1u);
    EXPECT_EQ(prompt.messages[0], "Can not create " + core::Settings.FolderName);
    EXPECT_TRUE(core::Startup.StartupAborted);
}

// The table fits left = (sw - ww) / 2 and top = sh / 2 - bh raised to 0: 1920 gives 760 and 540 -
// 300 = 240; 1025 gives 625 / 2 = 312; 250 - 300 = -50 becomes 0.
TEST_F(StartupTest, WindowPlacement) {
    struct {
        int sw, sh, ww, bh, left, top;
    } cases[] = {
        {1920, 1080, 400, 300, 760, 240},
        {1025, 1000, 400, 300, 312, 200}, // halves truncate toward zero
        {800, 500, 400, 300, 200, 0},     // too short: the top edge
        {300, 200, 400, 300, -50, 0},     // narrower than the window: left as computed
    };
    for (auto c : cases) {
        auto p = core::PlaceMainWindow(c.sw, c.sh, c.ww, c.bh);
        EXPECT_EQ(p.left, c.left);
        EXPECT_EQ(p.top, c.top);
    }
}

// With the device list emptied, InitCaptureIfPresent fails, asks for a source once and leaves
// capture closed.
TEST_F(StartupTest, NoCaptureDeviceAsksForASource) {
    dev->devices.clear();
    EXPECT_FALSE(core::InitCaptureIfPresent());
    ASSERT_EQ(prompt.messages.size(), 1u);
    EXPECT_EQ(prompt.messages[0], core::kNoSourceMessage);
    EXPECT_FALSE(capture::Ring.IsCaptureOpen);
}

// After RegistryRead the scripted device is opened and its name is recorded as both DeviceName and
// KnownDeviceName, with no message.
TEST_F(StartupTest, CaptureDeviceIsInitialisedAndOpened) {
    core::RegistryRead();
    EXPECT_TRUE(core::InitCaptureIfPresent());
    EXPECT_TRUE(capture::Ring.IsCaptureOpen);
    EXPECT_EQ(core::Startup.DeviceName, "Scripted Input");
    EXPECT_EQ(core::Startup.KnownDeviceName, "Scripted Input");
    EXPECT_TRUE(prompt.messages.empty());
}

TEST_F(StartupTest, CloseQuery) {
    // Not recording: nothing is asked and the settings are saved.
    core::RegistryRead();
    core::Settings.MP3BitRate = 192;
    EXPECT_TRUE(core::FormCloseQuery());
    EXPECT_TRUE(prompt.messages.empty());
    // Reading the settings back and finding 192 shows FormCloseQuery saved them.
    core::RegistryRead();
    EXPECT_EQ(core::Settings.MP3BitRate, 192);

    // Recording and the answer No: the recording goes on.
    core::Session.IsRecording = true;
    // Each queued answer serves one yes/no question, and the question text lands in messages, so
    // the test can check it was asked once.
    prompt.yesNoAnswers = {false};
    EXPECT_FALSE(core::FormCloseQuery());
    EXPECT_TRUE(core::Session.IsRecording);
    ASSERT_EQ(prompt.messages.size(), 1u);
    EXPECT_EQ(prompt.messages[0], core::kInterruptQuestion);

    // Yes ends it.
    prompt.yesNoAnswers = {true};
    // Answering Yes lets the window close and ends the recording.
    EXPECT_TRUE(core::FormCloseQuery());
    EXPECT_FALSE(core::Session.IsRecording);
}

} // namespace
