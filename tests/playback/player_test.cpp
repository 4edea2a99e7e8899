/*
 * Exercises the playback window TFormPlayer against real audio streams. Each test installs a
 * scripted prompt, resets the shared Player state and the volume, builds the form on fake peer
 * windows, selects a file through core::Session, and then calls the form's click, drag, key and
 * timer handlers directly. Results are read from three places: the audio library's position and
 * activity for Player.PlayStream, the shared Session flags, and the form's labels and widget
 * positions. Tests that need a sound server begin with REQUIRE_PULSE. WaitFor pumps the Qt event
 * loop so that playback can advance between checks.
 */
#include <gtest/gtest.h>

#include <functional>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <QThread>
#include <fstream>

#include "audiolib/stream.h"
#include "platform/prompt.h"
#include "playback/player.h"
#include "skin/hint.h"
#include "state/settings.h"
#include "state/state.h"
#include "support/scripted_prompt.h"
#include "support/sound_files.h"
#include "support/test_util.h"

namespace {

using namespace playback;

// Runs events until the condition holds; the bound only stops a hung test.
template <class F> bool WaitFor(F cond, int boundMs = 15000) {
    QElapsedTimer t;
    t.start();
    while (!cond()) {
        if (t.elapsed() > boundMs) return false;
        // Processing events lets queued Qt work and timers run between polls, and the short sleep
        // keeps the loop from spinning while the stream advances.
        QApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    }
    return true;
}

// Positions are byte offsets, not times, so thresholds such as 44100 below are counts of bytes.
uint64_t Pos() {
    return audiolib::ChannelGetPosition(Player.PlayStream, audiolib::POS_BYTE);
}
uint32_t Active() {
    return audiolib::ChannelIsActive(Player.PlayStream);
}

// The table shows seconds rounding to the nearest whole second with halves going to the even
// neighbour: 0.5 gives 0, 1.5 gives 2, and 59.5 gives 60, shown as 00:01:00. Negative input shows
// as zero.
TEST(SecondsToTimeText, Table) {
    struct Case {
        double seconds;
        const char* text;
    } cases[] = {
        {0, "00:00:00"},      {59.5, "00:01:00"},   {3599.6, "01:00:00"},
        {3725.4, "01:02:05"}, {360000, "10:00:00"}, {0.5, "00:00:00"},
        {1.5, "00:00:02"},    {-1, "00:00:00"},     {59.4, "00:00:59"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SecondsToTimeText(c.seconds), c.text) << c.seconds;
}

// Each test starts from a fresh PlayerState and a volume of 0.5, so no stream or flag carries over
// from an earlier test. The prompt is installed before the form exists, so any message from
// construction or playback lands in prompt.messages.
class PlayerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        platform::SetPrompt(&prompt);
        core::Settings.Volume = 0.5f;
        Player = PlayerState{};
        ASSERT_TRUE(dir.isValid());
    }
    void TearDown() override {
        // Closing before deleting lets the form's close handling run. The prompt is uninstalled
        // last so that the global hook does not point at a destroyed fixture member.
        if (form) form->close();
        delete form;
        platform::SetPrompt(nullptr);
    }
    void Open() {
        form = new TFormPlayer(peers);
        form->show();
    }
    // The windows around the player, as it sees them.
    struct Peers : PlayerPeers {
        // Holds the last EnableMainWindow argument. Tests read it to see the player disable the
        // main window while shown and enable it again on close.
        bool mainEnabled = true;
        std::function<void()> onDelete;
        void EnableMainWindow(bool on) override { mainEnabled = on; }
        // A fixed anchor; from it the form opens at (135, 215), as
        // StopPlayAndCloseSetTheSharedFlags checks.
        QPoint MainWindowPos() override { return {100, 200}; }
        // Lets a test observe the Session state at the moment the form asks for a delete.
        void FileDelete() override {
            if (onDelete) onDelete();
        }
    } peers;
    QTemporaryDir dir;
    TFormPlayer* form = nullptr;
    testsupport::ScriptedPrompt prompt;
};

TEST_F(PlayerTest, EachFormatPlaysPausesSeeksAndEnds) {
    REQUIRE_PULSE();
    Open();
    // The same 3-second file is made in each format and played through one form, so every check
    // below runs once per decoder.
    for (const char* ext : {"wav", "mp3", "ogg", "flac", "wma"}) {
        SCOPED_TRACE(ext);
        const std::string path = dir.filePath(QString("take.") + ext).toStdString();
        ASSERT_TRUE(soundfiles::MakeFile(path, 3));
        core::Session.SelectedFile = path;
        form->PlayFile();
        ASSERT_NE(Player.PlayStream, 0u);
        EXPECT_EQ(form->LabTotalTime->text(), "00:00:03");
        EXPECT_TRUE(core::Session.IsPlaying);
        EXPECT_EQ(Active(), audiolib::ACTIVE_PLAYING);
        // The bound turns a stream that never advances into a failure here instead of a hang.
        ASSERT_TRUE(WaitFor([] { return Pos() > 44100; })) << "position does not advance";

        // Pause freezes the position; a second Pause resumes from there.
        form->ImagePauseClick();
        EXPECT_TRUE(core::Session.IsPaused);
        EXPECT_EQ(Active(), audiolib::ACTIVE_PAUSED);
        const uint64_t paused = Pos();
        QThread::msleep(150);
        EXPECT_EQ(Pos(), paused);
        form->ImagePauseClick();
        EXPECT_FALSE(core::Session.IsPaused);
        EXPECT_EQ(Active(), audiolib::ACTIVE_PLAYING);
        ASSERT_TRUE(WaitFor([&] { return Pos() > paused; }));

        // Drag the position handle to the middle and let go.
        form->ImagePPMouseDown(Qt::LeftButton, 0);
        // The move argument is an offset from the press point added to the handle's x at press
        // time. Subtracting the current x therefore lands the handle on 103 however far playback
        // had already moved it. The track runs from 24 to 182, so 103 is its middle.
        form->ImagePPMouseMove(103 - form->ImagePP->x()); // the handle follows the playback
        EXPECT_EQ(form->ImagePP->x(), 103);
        // While the handle is held, the seek waits in PendingSeek; release applies it and resets
        // it to -1.
        const int32_t target = Player.PendingSeek;
        EXPECT_NEAR(target, Player.PlayLengthBytes / 2, Player.PlayLengthBytes / 100);
        form->ImagePPMouseUp();
        EXPECT_EQ(Player.PendingSeek, -1);
        EXPECT_EQ(Active(), audiolib::ACTIVE_PLAYING);
        // The slack of 4 bytes allows the landed position to sit just below the requested byte.
        EXPECT_GE(Pos(), static_cast<uint64_t>(target) - 4);
        form->TimerStatusTimer();
        // After a status tick, the time lies within the first ten seconds and the handle has not
        // jumped back toward the start.
        EXPECT_EQ(form->LabTime->text().left(7), "00:00:0");
        EXPECT_GE(form->ImagePP->x(), 102);

        // Playing on to the end: stopped, and the display returns to the start.
        ASSERT_TRUE(WaitFor([] { return Active() == audiolib::ACTIVE_STOPPED; }));
        form->TimerStatusTimer();
        EXPECT_FALSE(core::Session.IsPlaying);
        EXPECT_EQ(form->LabTime->text(), "00:00:00");
        EXPECT_EQ(form->ImagePP->x(), 24);
        EXPECT_FALSE(form->ImagePos->isVisible());
    }
    EXPECT_TRUE(prompt.messages.empty()) << "a readable file plays without a message";
}

TEST_F(PlayerTest, StopPlayAndCloseSetTheSharedFlags) {
    REQUIRE_PULSE();
    // A reference, so later checks see the peer's value as it stands after each call.
    const bool& mainEnabled = peers.mainEnabled;
    Open();
    EXPECT_TRUE(core::Session.IsPlayerShown);
    EXPECT_FALSE(mainEnabled);
    EXPECT_EQ(form->pos(), QPoint(135, 215));
    const std::string path = dir.filePath("take.wav").toStdString();
    ASSERT_TRUE(soundfiles::MakeFile(path, 3));
    core::Session.SelectedFile = path;
    form->PlayFile();
    ASSERT_TRUE(WaitFor([] { return Pos() > 0; }));

    // Pause, then Stop clears the pause; Play restarts from the start.
    form->ImagePauseClick();
    form->ImageStopClick();
    EXPECT_FALSE(core::Session.IsPaused);
    EXPECT_EQ(Active(), audiolib::ACTIVE_STOPPED);
    form->ImagePlayClick();
    EXPECT_EQ(Active(), audiolib::ACTIVE_PLAYING);
    // A small byte position shows that Play started over from the beginning instead of resuming.
    EXPECT_LT(Pos(), 44100u * 4 / 2);

    // Releasing the handle while paused only moves the paused position.
    form->ImagePauseClick();
    form->ImagePPMouseDown(Qt::LeftButton, 0);
    // The handle is clamped to the track: 200 px pushes it to the right end at 182, and -400 px to
    // the left end at 24, where the hint reads a zero time.
    form->ImagePPMouseMove(200); // past the right end
    EXPECT_EQ(form->ImagePP->x(), 182);
    form->ImagePPMouseMove(-400); // past the left end
    EXPECT_EQ(form->ImagePP->x(), 24);
    EXPECT_EQ(form->FormHint->LabHint->text(), "Playback Position - 00:00:00");
    // From the press at 0 with the handle at 24, an offset of 79 lands on 103, the middle of the
    // track. Release then moves only the paused position, about half the length in bytes.
    form->ImagePPMouseMove(79);
    form->ImagePPMouseUp();
    EXPECT_EQ(Active(), audiolib::ACTIVE_PAUSED);
    EXPECT_TRUE(core::Session.IsPaused);
    EXPECT_NEAR(static_cast<double>(Pos()), Player.PlayLengthBytes / 2.0,
                Player.PlayLengthBytes / 100.0);

    // Enter restarts the file, and a file that plays is not paused.
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(form, &enter);
    EXPECT_EQ(Active(), audiolib::ACTIVE_PLAYING);
    EXPECT_FALSE(core::Session.IsPaused);
    EXPECT_LT(Pos(), Player.PlayLengthBytes / 4);

    // Escape closes: the stream is gone, the main window back, the pause cleared.
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(form, &esc);
    EXPECT_FALSE(form->isVisible());
    EXPECT_FALSE(core::Session.IsPlayerShown);
    EXPECT_FALSE(core::Session.IsPaused);
    EXPECT_TRUE(mainEnabled);
    EXPECT_EQ(Player.PlayStream, 0u);
    // The status timer handler still runs after close and reports nothing playing.
    form->TimerStatusTimer();
    EXPECT_FALSE(core::Session.IsPlaying);
}

// Hidden and with nothing to show, the player stops waking up (a recording
// selects its file, which kept it drawing a spectrum nobody saw); shown, it
// is as it would have been, and it keeps ticking while it plays unseen.
TEST_F(PlayerTest, AHiddenPlayerAtRestSleepsUntilShownOrPlaying) {
    form = new TFormPlayer(peers);
    // Awake means both timers are running and asleep means neither is; a state with only one
    // running satisfies neither check.
    const auto awake = [this] { return form->Timer1.isActive() && form->TimerStatus.isActive(); };
    const auto asleep = [this] {
        return !form->Timer1.isActive() && !form->TimerStatus.isActive();
    };
    EXPECT_TRUE(awake());
    // One status tick while hidden with no file stops both timers.
    form->TimerStatusTimer();
    EXPECT_TRUE(asleep()) << "no file, hidden";

    // A recording's file is selected meanwhile: shown, the player has drawn
    // its stopped picture before its first paint, and ticks again.
    const std::string path = dir.filePath("rec.wav").toStdString();
    ASSERT_TRUE(soundfiles::MakeFile(path, 1));
    core::Session.SelectedFile = path;
    // Showing restarts both timers and puts the spectrum's rest picture onto PaintScreen before
    // the first paint, so the label's pixmap equals the spectrum bitmap.
    form->show();
    EXPECT_TRUE(awake());
    EXPECT_TRUE(form->Spectrum->RestShownOn(form->PaintScreen));
    // The label's pixmap is converted to RGB32 so that the comparison is about pixels, not about
    // the pixmap's storage format.
    EXPECT_EQ(form->PaintScreen->pixmap().toImage().convertToFormat(QImage::Format_RGB32),
              form->Spectrum->Bitmap());
    form->TimerStatusTimer();
    EXPECT_TRUE(awake()) << "shown";
    form->close();
    // Once closed, stopped and with the spectrum at rest, one tick puts both timers to sleep.
    form->TimerStatusTimer();
    EXPECT_TRUE(asleep()) << "closed, stopped, at rest";
}

// Playing unseen (the program minimised) keeps the player ticking until the
// file has ended and its spectrum has fallen.
TEST_F(PlayerTest, AHiddenPlayerTicksWhilePlaying) {
    REQUIRE_PULSE();
    Open();
    const std::string path = dir.filePath("short.wav").toStdString();
    ASSERT_TRUE(soundfiles::MakeFile(path, 1));
    core::Session.SelectedFile = path;
    form->PlayFile();
    ASSERT_EQ(Active(), audiolib::ACTIVE_PLAYING);
    ASSERT_TRUE(WaitFor([] { return Pos() > 44100; }));
    // Three spectrum ticks raise bars from the tone, so after the end there is something left to
    // fall.
    for (int i = 0; i < 3; ++i)
        form->Timer1Timer();
    form->hide();
    form->TimerStatusTimer();
    EXPECT_TRUE(form->Timer1.isActive() && form->TimerStatus.isActive());
    ASSERT_TRUE(WaitFor([] { return Active() == audiolib::ACTIVE_STOPPED; }));
    EXPECT_FALSE(form->Spectrum->AtRest()) << "the tone's bars are still up";
    int ticks = 0;
    // Ticks by hand with a cap of 200, so a timer that never stops fails the test instead of
    // looping forever.
    while (form->TimerStatus.isActive() && ticks < 200) {
        form->TimerStatusTimer();
        ++ticks;
    }
    EXPECT_FALSE(form->TimerStatus.isActive());
    EXPECT_FALSE(form->Timer1.isActive());
    EXPECT_GT(ticks, 1) << "not before the spectrum fell";
    EXPECT_FALSE(core::Session.IsPlaying);
    EXPECT_TRUE(form->Spectrum->RestShownOn(form->PaintScreen));
}

TEST_F(PlayerTest, FileThatCannotBeOpenedLeavesAClearState) {
    const std::string bad = dir.filePath("broken.mp3").toStdString();
    { std::ofstream(bad) << "not audio at all"; }
    Open();
    // A file that cannot be decoded and a path that does not exist both go through the same
    // checks.
    for (const std::string& path : {bad, dir.filePath("missing.wav").toStdString()}) {
        core::Session.SelectedFile = path;
        form->PlayFile();
        EXPECT_EQ(Player.PlayStream, 0u);
        EXPECT_FALSE(core::Session.IsPlaying);
        EXPECT_EQ(form->LabTotalTime->text(), "00:00:00");
        EXPECT_EQ(form->LabTime->text(), "00:00:00");
        EXPECT_EQ(Player.PlayLengthBytes, 0u);
        ASSERT_EQ(prompt.messages.size(), 1u) << "one message saying what could not be played";
        EXPECT_NE(prompt.messages[0].find("Can not play " + path), std::string::npos)
            << prompt.messages[0];
        prompt.messages.clear();
        // Play, Pause and a status tick on the empty state must not start anything or close the
        // window.
        form->ImagePlayClick();
        form->ImagePauseClick();
        form->TimerStatusTimer();
        EXPECT_FALSE(core::Session.IsPlaying);
        EXPECT_TRUE(form->isVisible()) << "the window stays open";
        // Cleared by hand so that a flag left by the Pause click does not carry into the next
        // path.
        core::Session.IsPaused = false;
    }
    // Delete closes the window first, then asks the file list to delete.
    bool shownAtDelete = true;
    // Records IsPlayerShown at the moment FileDelete is called; a false value shows the form
    // closed before asking.
    peers.onDelete = [&] { shownAtDelete = core::Session.IsPlayerShown; };
    QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
    QApplication::sendEvent(form, &del);
    EXPECT_FALSE(shownAtDelete);
    EXPECT_FALSE(form->isVisible());
}

TEST_F(PlayerTest, VolumeSliderAndStoredVolume) {
    core::Settings.Volume = 1.7f;
    Open();
    // The volume track runs from 208 to 294, so a clamped volume of 1.0 puts the handle at 294.
    EXPECT_EQ(core::Settings.Volume, 1.0f) << "clamped when the window is created";
    EXPECT_EQ(form->ImagePV->x(), 294);
    form->ImagePVMouseDown(Qt::LeftButton, 5);
    form->ImagePVMouseMove(-200);
    EXPECT_EQ(form->ImagePV->x(), 208);
    EXPECT_EQ(core::Settings.Volume, 0.0f);
    // With the press at 5, an argument of 48 moves the handle 43 px from the left end: 43 of the
    // 86 px gives a volume of 0.5.
    form->ImagePVMouseMove(48); // 43 px to the right of the left end
    EXPECT_EQ(form->ImagePV->x(), 251);
    EXPECT_NEAR(core::Settings.Volume, 0.5f, 1e-6);
    EXPECT_EQ(form->ImageVol->width(), 40);
    form->ImagePVMouseMove(500);
    EXPECT_EQ(core::Settings.Volume, 1.0f);
    form->ImagePVMouseUp();
    EXPECT_FALSE(core::Session.IsDragging);
    // A right-button press does not drag.
    form->ImagePVMouseDown(Qt::RightButton, 5);
    form->ImagePVMouseMove(-100);
    EXPECT_EQ(form->ImagePV->x(), 294);
    delete form;
    form = nullptr;
    // Rebuilding the form with a negative stored volume shows the clamp to 0.
    core::Settings.Volume = -0.3f;
    Open();
    EXPECT_EQ(core::Settings.Volume, 0.0f);
}

TEST_F(PlayerTest, TitleLineAndIcon) {
    Open();
    QFontMetrics fm(form->font());
    core::Session.SelectedFileInfo = "1411 kbps, 44100 Hz, 16 bit stereo";
    core::Session.SelectedFile = dir.filePath("short.Wav").toStdString();
    form->PlayFile();
    // LabProp holds the bracketed info, cut from its end so that name plus info fit in 260 px, and
    // it starts right where the name's text ends.
    EXPECT_EQ(form->LabFile->text(), "short.Wav");
    const QString prop = form->LabProp->text();
    EXPECT_TRUE(QString("  [1411 kbps, 44100 Hz, 16 bit stereo]").startsWith(prop));
    EXPECT_LE(fm.horizontalAdvance(prop), 260 - fm.horizontalAdvance("short.Wav"));
    EXPECT_EQ(form->LabProp->x(), form->LabFile->x() + fm.horizontalAdvance("short.Wav"));
    const QImage wavIcon = form->ImageFileProp->pixmap().toImage();

    // A 64-character name leaves no room for info, and the name itself is cut to a prefix that
    // fits in 260 px.
    const QString longName = QString(60, 'n') + ".mp3";
    core::Session.SelectedFile = dir.filePath(longName).toStdString();
    form->PlayFile();
    EXPECT_TRUE(form->LabProp->text().isEmpty());
    EXPECT_LE(fm.horizontalAdvance(form->LabFile->text()), 260);
    EXPECT_TRUE(longName.startsWith(form->LabFile->text()));
    // The .mp3 extension swaps the file icon, while an extension with no icon of its own leaves
    // the previous one in place.
    EXPECT_NE(form->ImageFileProp->pixmap().toImage(), wavIcon);
    const QImage mp3Icon = form->ImageFileProp->pixmap().toImage();
    core::Session.SelectedFile = dir.filePath("notes.aiff").toStdString();
    form->PlayFile();
    EXPECT_EQ(form->ImageFileProp->pixmap().toImage(), mp3Icon) << "other extensions keep it";
}

TEST_F(PlayerTest, ScreenshotWhilePlayingASine) {
    REQUIRE_PULSE();
    Open();
    const std::string path = dir.filePath("sine.wav").toStdString();
    ASSERT_TRUE(soundfiles::MakeFile(path, 3));
    core::Session.SelectedFile = path;
    core::Session.SelectedFileInfo = "1411 kbps, 44100 Hz, 16 bit stereo";
    form->PlayFile();
    // Waits past 44100 * 4 bytes so that the analysed audio lies well into the tone.
    ASSERT_TRUE(WaitFor([] { return Pos() > 44100 * 4; }));
    for (int i = 0; i < 3; ++i)
        form->Timer1Timer();
    form->TimerStatusTimer();
    EXPECT_EQ(form->Spectrum->BarAt(18), 100) << "the 1000 Hz bin (23) is column 18";
    // The picture is saved under the build folder for people to look at; only the save itself is
    // checked.
    QDir().mkpath(KESTRUNE_BUILD_DIR "/screenshots");
    EXPECT_TRUE(form->grab().save(KESTRUNE_BUILD_DIR "/screenshots/player.png"));
}

} // namespace
