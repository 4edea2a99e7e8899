// The file list through the real program: selecting, playing (heard on the
// quiet sink), the popup menu's file operations and the tag editor.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

#include "e2e/e2e_harness.h"
#include "support/decode.h"

namespace {

using namespace e2e;

// File list window coordinates.
constexpr int kRowX = 90;
// Maps a row number counted from 1 to the point clicked in the file list window; rows are 17
// pixels apart, so row 3 is at (90, 44 + 2 * 17 = 78). Tests rely on the name sort set in Start,
// which puts a.wav in row 1 and b.wav in row 2.
QPoint Row(int row) { // 1 = first recording
    return {kRowX, 44 + (row - 1) * 17};
}
const QPoint kTagButton{377, 281};

// Player window coordinates.
const QPoint kPlayerPause{71, 237}, kPlayerStop{105, 237}, kPlayerClose{298, 238};
// The player's position track starts at x 24 and spans 158 pixels at height 191; the seek test
// drags from 29 to 29 + 158 * 3 / 4 = 29 + 118 = 147, the integer division dropping the half
// pixel.
constexpr int kHandleY = 191, kPosLeft = 24, kPosSteps = 158;

// Tag editor window coordinates.
const QPoint kTitleField{200, 39}, kSaveButton{225, 278};

// The popup menu's commands, as the arrow keys reach them (a WAV that can
// be converted shows one item more).
enum class Cmd { Play, Stop, Rename, Convert, Move, Delete };

// Levels compared with what AwaitTone returns: a tone counts as sounding above kLoud and as
// silenced below kQuiet, with a wide gap between them.
constexpr double kLoud = 0.05, kQuiet = 0.004;

// Each test writes its audio files through p before calling Start, so the program finds them in
// its list when it opens.
class FileListE2E : public E2E {
  protected:
    Profile p;
    // Stays null until Start; the MP3 test resets it after each try, and TearDown checks only a
    // program that is still held.
    std::unique_ptr<Recorder> r;
    QString main, list;

    // Starts the program with the file list shown, sorted by name.
    void Start() {
        // Both settings are written to the profile before the Recorder is made from it.
        p.Set("IsFileList", 1);
        p.Set("Sort", 1);
        r = std::make_unique<Recorder>(p);
        main = r->MainWindow();
        // An ASSERT inside this helper returns only from Start, not from the calling test, which
        // then goes on with empty window ids.
        ASSERT_FALSE(main.isEmpty()) << "no recorder window: " << r->State().toStdString();
        list = r->FileList();
        ASSERT_FALSE(list.isEmpty()) << "the file list is not shown";
        Pause(500);
    }
    void TearDown() override {
        if (r) {
            // EXPECT rather than ASSERT, so a program that died during a test is reported as a
            // failure after the test's own results.
            EXPECT_TRUE(r->Running()) << "the program ended: " << r->State().toStdString();
        }
    }
    void Select(int row) {
        const QPoint at = Row(row);
        Click(list, at.x(), at.y());
        // Each selection is followed by a fixed 300 ms wait; DoubleClickRow has none, so its
        // callers wait for the player or pause themselves.
        Pause(300);
    }
    void DoubleClickRow(int row) {
        const QPoint at = Row(row);
        DoubleClick(list, at.x(), at.y());
    }
    // Opens the popup menu on a row and chooses a command with the keys.
    void Menu(int row, Cmd cmd, bool convertShown) {
        const QPoint at = Row(row);
        // Button 3 is the right button, which opens the popup menu on the clicked row.
        Click(list, at.x(), at.y(), 3);
        Pause(300);
        // The first Down reaches the first item, hence the extra one: Delete, index 5, takes 6
        // presses when Convert is listed and 5 when it is not.
        int downs = static_cast<int>(cmd) + 1;
        // Only the items below Convert move up when it is missing; Play, Stop and Rename keep
        // their places.
        if (!convertShown && cmd > Cmd::Convert) --downs;
        for (int i = 0; i < downs; ++i)
            Key("Down");
        Key("Return");
    }
    // A window of the program that is none of its own skinned windows.
    QString Box(int ms = 5000) {
        QString found;
        WaitFor(
            [&] {
                for (const QString& id : r->Windows()) {
                    const QSize s = Recorder::Size(id);
                    // Excludes the sizes of the program's own skinned windows and anything 50
                    // pixels wide or narrower; the first other window found is taken as a dialog
                    // or message box.
                    if (s != QSize(400, 300) && s != QSize(399, 299) && s != QSize(249, 299) &&
                        s != QSize(332, 269) && s.width() > 50) {
                        found = id;
                        return true;
                    }
                }
                return false;
            },
            ms, 150);
        return found;
    }
};

// Plays, pauses, resumes, seeks into the second half and stops; each step
// heard on the sink.
TEST_F(FileListE2E, DoubleClickPlaysPauseSeekAndStop) {
    // Five seconds of tone: 440 Hz in the first half and 880 Hz in the second, which is what the
    // seek check below listens for.
    WriteToneWav(p.File("a.wav"), {440, 880}, 5.0);
    Start();
    Select(1);
    DoubleClickRow(1);
    const QString player = r->Player();
    ASSERT_FALSE(player.isEmpty()) << "no player window: " << r->State().toStdString();
    EXPECT_GT(AwaitTone(440, true), kLoud) << "the first half does not sound";
    Shot(player, "player-playing");

    Click(player, kPlayerPause.x(), kPlayerPause.y());
    // The second argument set to false waits for the tone to fade, so a value under kQuiet means
    // the playback went silent.
    EXPECT_LT(AwaitTone(440, false), kQuiet) << "Pause did not silence the playback";
    Click(player, kPlayerPause.x(), kPlayerPause.y());
    EXPECT_GT(AwaitTone(440, true), kLoud) << "Pause again did not resume";

    // Three quarters of the length: the 880 Hz half.
    Drag(player, kPosLeft + 5, kHandleY, kPosLeft + 5 + kPosSteps * 3 / 4, kHandleY);
    EXPECT_GT(AwaitTone(880, true), kLoud) << "the seek did not reach the second half";
    // After the seek the first half's tone must be gone, not just the second half's tone present.
    EXPECT_LT(AwaitTone(440, false), kQuiet);

    Click(player, kPlayerStop.x(), kPlayerStop.y());
    EXPECT_LT(AwaitTone(880, false), kQuiet) << "Stop did not silence the playback";

    Click(player, kPlayerClose.x(), kPlayerClose.y());
    // Player(0) asks without waiting, so the outer WaitFor polls it for up to 3 s.
    EXPECT_TRUE(WaitFor([&] { return r->Player(0).isEmpty(); }, 3000)) << "player still shown";
}

TEST_F(FileListE2E, SelectingAnotherRowStopsThePlayback) {
    // Ten seconds, so a.wav is still playing when b.wav is selected.
    WriteToneWav(p.File("a.wav"), {440}, 10.0);
    WriteToneWav(p.File("b.wav"), {880}, 10.0);
    Start();
    Select(1);
    DoubleClickRow(1);
    ASSERT_FALSE(r->Player().isEmpty());
    ASSERT_GT(AwaitTone(440, true), kLoud) << "a.wav does not sound";
    Select(2);
    EXPECT_LT(AwaitTone(440, false), kQuiet) << "a.wav still plays after b.wav was selected";
}

TEST_F(FileListE2E, PlayingAnMp3KeepsTheProgramRunning) {
    ASSERT_TRUE(WriteToneMp3(p.File("b.mp3"), 660, 6.0));
    // Three tries, each with a new program started from the same profile.
    for (int i = 0; i < 3; ++i) {
        Start();
        Select(1);
        DoubleClickRow(1);
        const QString player = r->Player();
        ASSERT_FALSE(player.isEmpty()) << "try " << i << ": " << r->State().toStdString();
        Pause(1200);
        Focus(player);
        Key("Return"); // plays it again from the start
        EXPECT_GT(AwaitTone(660, true), kLoud) << "try " << i;
        // ASSERT ends the remaining tries once the program has stopped.
        ASSERT_TRUE(r->Running()) << "try " << i << ": " << r->State().toStdString();
        // Drops the program before the next Start; after the last try r is null, so TearDown
        // checks nothing.
        r.reset();
    }
}

// Delete asks first: No keeps the file, Yes removes it from disk and list.
TEST_F(FileListE2E, DeleteAsksAndRemovesTheFile) {
    WriteToneWav(p.File("a.wav"), {440}, 1.0);
    WriteToneWav(p.File("b.wav"), {880}, 1.0);
    Start();
    Select(1);
    // true because a.wav is a WAV, so the menu lists Convert.
    Menu(1, Cmd::Delete, true);
    QString box = Box();
    ASSERT_FALSE(box.isEmpty()) << "no question before deleting";
    Shot(box, "delete-question");
    Focus(box);
    // Escape answers the question with No.
    Key("Escape");
    ASSERT_TRUE(WaitFor([&] { return Box(0).isEmpty(); }, 3000));
    EXPECT_TRUE(QFileInfo::exists(p.File("a.wav"))) << "No deleted the file";

    Menu(1, Cmd::Delete, true);
    box = Box();
    ASSERT_FALSE(box.isEmpty());
    Focus(box);
    // Alt+Y chooses Yes.
    Key("alt+y");
    EXPECT_TRUE(WaitFor([&] { return !QFileInfo::exists(p.File("a.wav")); }, 3000))
        << "Yes did not delete a.wav";
    // Only the chosen file goes; its neighbour stays on disk.
    EXPECT_TRUE(QFileInfo::exists(p.File("b.wav")));
    Shot(list, "filelist-after-delete");
}

TEST_F(FileListE2E, DeleteQuestionIsTitledDeleteFiles) {
    WriteToneWav(p.File("a.wav"), {440}, 1.0);
    Start();
    // Away from the screen's centre, where a box without an owner opens.
    Drag(main, 150, 12, -150, -138);
    Select(1);
    Menu(1, Cmd::Delete, true);
    const QString box = Box();
    ASSERT_FALSE(box.isEmpty());
    // The box is matched by exact title.
    EXPECT_EQ(WindowName(box).toStdString(), "Delete File(s)");
    // With the recorder moved off centre, the box's centre must fall inside the recorder window.
    EXPECT_TRUE(WindowRect(main).contains(WindowRect(box).center()))
        << "the question is not over the recorder";
    Focus(box);
    Key("Escape");
}

TEST_F(FileListE2E, AfterADeleteTheRowThatMovedUpPlays) {
    WriteToneWav(p.File("a.wav"), {440}, 1.0);
    WriteToneWav(p.File("b.wav"), {880}, 8.0);
    Start();
    Select(1);
    Menu(1, Cmd::Delete, true);
    const QString box = Box();
    ASSERT_FALSE(box.isEmpty());
    Focus(box);
    Key("alt+y");
    ASSERT_TRUE(WaitFor([&] { return !QFileInfo::exists(p.File("a.wav")); }, 3000));
    Pause(300);
    // After a.wav is removed, b.wav moves up to row 1, so the same row now names another file.
    DoubleClickRow(1); // b.wav, moved up
    Pause(500);
    // Waits up to 1 s for any box; an empty id means no message appeared.
    const QString message = Box(1000);
    if (!message.isEmpty()) Shot(message, "play-after-delete-message");
    EXPECT_TRUE(message.isEmpty())
        << "a message instead of playing: " << WindowName(message).toStdString();
    EXPECT_GT(AwaitTone(880, true), kLoud) << "b.wav does not sound";
}

TEST_F(FileListE2E, RenameRenamesTheFileOnDisk) {
    WriteToneWav(p.File("a.wav"), {440}, 1.0);
    Start();
    Select(1);
    Menu(1, Cmd::Rename, true);
    const QString box = Box();
    ASSERT_FALSE(box.isEmpty()) << "no rename box";
    EXPECT_EQ(WindowName(box).toStdString(), "Rename File");
    Focus(box);
    // Selects the whole shown name so the typed text replaces it; the expected result take2.wav
    // keeps the .wav extension.
    Key("ctrl+a");
    Type("take2");
    Key("Return");
    EXPECT_TRUE(WaitFor([&] { return QFileInfo::exists(p.File("take2.wav")); }, 3000));
    EXPECT_FALSE(QFileInfo::exists(p.File("a.wav")));
    Shot(list, "filelist-after-rename");
}

TEST_F(FileListE2E, MoveMovesTheFileToTheChosenFolder) {
    WriteToneWav(p.File("a.wav"), {440}, 1.0);
    // The target folder sits inside the profile's folder and is created before the program starts.
    const QString target = p.dir.filePath("elsewhere");
    QDir().mkpath(target);
    Start();
    Select(1);
    Menu(1, Cmd::Move, true);
    const QString box = Box();
    ASSERT_FALSE(box.isEmpty()) << "no folder browser";
    Shot(box, "move-folder-browser");
    Focus(box);
    Key("ctrl+a");
    // The full path is typed into the folder browser in place of its selected text.
    Type(target);
    Key("Return");
    EXPECT_TRUE(WaitFor([&] { return QFileInfo::exists(target + "/a.wav"); }, 5000))
        << "a.wav not in the chosen folder";
    EXPECT_FALSE(QFileInfo::exists(p.File("a.wav")));
}

TEST_F(FileListE2E, ConvertWritesAnMp3BesideTheWav) {
    WriteToneWav(p.File("a.wav"), {440}, 3.0);
    Start();
    Select(1);
    Menu(1, Cmd::Convert, true);
    // The MP3 is written under this name in the WAV's own folder.
    const QString mp3 = p.File("a(1).mp3");
    ASSERT_TRUE(WaitFor([&] { return QFileInfo::exists(mp3); }, 5000)) << "no a(1).mp3";
    // Waits until the encoder has finished the file before decoding it.
    ASSERT_TRUE(WaitSettled(mp3));
    const auto d = testdecode::DecodeFile(mp3.toStdString());
    ASSERT_TRUE(d.ok) << d.error;
    EXPECT_EQ(d.codec, "mp3float");
    // The MP3 must last within 0.15 s of the 3 s WAV.
    EXPECT_NEAR(d.seconds(), 3.0, 0.15);
    EXPECT_TRUE(QFileInfo::exists(p.File("a.wav"))) << "the WAV went away";
    Pause(500);
    Shot(list, "filelist-after-convert");
}

TEST_F(FileListE2E, ConversionWindowIsCentredOnTheRecorder) {
    // Two minutes of audio keep the conversion window open long enough to find and measure it.
    WriteToneWav(p.File("a.wav"), {440}, 120.0);
    Start();
    Select(1);
    Menu(1, Cmd::Convert, true);
    const QString conv = r->WindowTitled("Converting WAV to MP3", 5000);
    ASSERT_FALSE(conv.isEmpty()) << "no conversion window";
    const QRect cr = WindowRect(conv), mr = WindowRect(main);
    Shot(conv, "converting");
    // Manhattan distance of at most 2 pixels between the two centres allows for rounding of odd
    // sizes.
    EXPECT_LE((cr.center() - mr.center()).manhattanLength(), 2)
        << "centred at " << cr.center().x() << "," << cr.center().y() << ", the recorder at "
        << mr.center().x() << "," << mr.center().y();
    // Waits up to 30 s for the conversion to end; the result is not checked.
    WaitFor([&] { return r->WindowTitled("Converting WAV to MP3", 0).isEmpty(); }, 30000);
}

// An MP3 without a tag: the typed title is appended as a new tag.
TEST_F(FileListE2E, TagEditorSavesATitleIntoAnUntaggedMp3) {
    ASSERT_TRUE(WriteToneMp3(p.File("c.mp3"), 440, 1.0));
    const qint64 before = QFileInfo(p.File("c.mp3")).size();
    Start();
    Select(1);
    Click(list, kTagButton.x(), kTagButton.y());
    const QString tag = r->TagEditor();
    ASSERT_FALSE(tag.isEmpty()) << "no tag editor";
    const QRect lr = WindowRect(list), tr = WindowRect(tag);
    // The tag editor's top left corner must sit at the list's right edge and share its top.
    EXPECT_EQ(tr.topLeft(), QPoint(lr.x() + lr.width(), lr.y())) << "not docked to the list";
    Click(tag, kTitleField.x(), kTitleField.y());
    Type("Gamma");
    Click(tag, kSaveButton.x(), kSaveButton.y());
    EXPECT_TRUE(WaitFor([&] { return Id3Title(p.File("c.mp3")) == "Gamma"; }, 3000))
        << Id3Title(p.File("c.mp3")).toStdString();
    // An ID3v1 tag is 128 bytes long, so appending one to an untagged file grows it by exactly
    // that much.
    EXPECT_EQ(QFileInfo(p.File("c.mp3")).size(), before + 128);
    Shot(tag, "tag-editor-saved");
}

TEST_F(FileListE2E, TagEditorShowsTheTagAndSavesOnTopOfIt) {
    ASSERT_TRUE(WriteToneMp3(p.File("a.mp3"), 440, 1.0, "Alpha"));
    const qint64 before = QFileInfo(p.File("a.mp3")).size();
    Start();
    Select(1);
    Click(list, kTagButton.x(), kTagButton.y());
    const QString tag = r->TagEditor();
    ASSERT_FALSE(tag.isEmpty());
    Shot(tag, "tag-editor-tagged-mp3");
    Click(tag, kTitleField.x(), kTitleField.y());
    // End moves the caret past the title already shown, so the typed X is appended and gives
    // AlphaX.
    Key("End");
    Type("X");
    Click(tag, kSaveButton.x(), kSaveButton.y());
    EXPECT_TRUE(WaitFor([&] { return Id3Title(p.File("a.mp3")) == "AlphaX"; }, 3000))
        << "title: " << Id3Title(p.File("a.mp3")).toStdString();
    // An unchanged size shows the old 128-byte tag was overwritten rather than a second one
    // appended.
    EXPECT_EQ(QFileInfo(p.File("a.mp3")).size(), before) << "the tag was not replaced in place";
}

TEST_F(FileListE2E, ASecondMp3NeverReceivesTheFirstOnesTag) {
    ASSERT_TRUE(WriteToneMp3(p.File("a.mp3"), 440, 1.0, "Alpha"));
    ASSERT_TRUE(WriteToneMp3(p.File("b.mp3"), 880, 1.0));
    Start();
    Select(1);
    Click(list, kTagButton.x(), kTagButton.y());
    const QString tag = r->TagEditor();
    ASSERT_FALSE(tag.isEmpty());
    Click(tag, kTitleField.x(), kTitleField.y());
    Key("End");
    Type("X");
    Click(tag, kSaveButton.x(), kSaveButton.y());
    Pause(500);
    // With the editor still open, selecting b.mp3 must replace the shown title with b.mp3's empty
    // one.
    Select(2);
    Click(tag, kTitleField.x(), kTitleField.y());
    Key("End");
    Type("Y");
    Click(tag, kSaveButton.x(), kSaveButton.y());
    Pause(800);
    // Exactly Y proves the field held b.mp3's empty title; AlphaXY would mean a.mp3's tag was
    // carried over.
    EXPECT_EQ(Id3Title(p.File("b.mp3")).toStdString(), "Y");
}

} // namespace
