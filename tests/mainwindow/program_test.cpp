/*
 * Tests the program as its composition root builds and joins the windows, over a temporary folder
 * of two MP3 recordings and one WAV. Fixture helpers read and append ID3v1 tags in a file's last
 * 128 bytes. Tests select rows as a click would, then check the format summary, the tag editor's
 * fields and saves, the player's stream, minimising and restoring the docked windows, the record
 * button picture and where the conversion window opens.
 */
#include "app/program.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QTemporaryDir>
#include <fstream>
#include <memory>
#include <string>

#include "capture/capture.h"
#include "core/session.h"
#include "library/convert.h"
#include "library/file_ops.h"
#include "library/filelist.h"
#include "mainwindow/form1.h"
#include "mainwindow/system.h"
#include "platform/capture_device.h"
#include "platform/prompt.h"
#include "playback/player.h"
#include "skin/images.h"
#include "state/settings.h"
#include "state/state.h"
#include "support/audio_fixtures.h"
#include "support/program_fixture.h"
#include "support/scripted_capture.h"
#include "support/scripted_prompt.h"
#include "support/test_util.h"
#include "tags/id3v1.h"
#include "tags/tags.h"

namespace {

// The last 128 bytes of a file.
tags::TagBytes Tail(const std::string& path) {
    // Zero-initialised, so a file too short to seek back 128 bytes yields an all-zero tag instead
    // of stale bytes.
    tags::TagBytes b{};
    std::ifstream f(path, std::ios::binary);
    f.seekg(-128, std::ios::end);
    f.read(reinterpret_cast<char*>(b.data()), 128);
    return b;
}

void AppendTag(const std::string& path, const std::string& title) {
    tags::Id3v1Fields f;
    f.Title = title;
    f.Artist = "Band";
    const tags::TagBytes t = tags::BuildTag(f);
    // Append mode leaves the audio data intact and makes the tag the file's last 128 bytes, where
    // Tail reads it.
    std::ofstream(path, std::ios::binary | std::ios::app)
        .write(reinterpret_cast<const char*>(t.data()), 128);
}

// Every window built and joined by the program's own composition root, on
// the scripted capture device, over a folder of recordings.
class ProgramTest : public testsupport::ProgramFixture {
  protected:
    void SetUp() override {
        // a.mp3 gets a tag titled "Alpha" and b.mp3 none, so the editor's tests can tell the two
        // files' tags apart. The files exist before StartProgram, so FindFiles lists all three.
        ASSERT_TRUE(fixtures::MakeRecording(Path("a.mp3"), "mp3", 0.5));
        AppendTag(Path("a.mp3"), "Alpha");
        ASSERT_TRUE(fixtures::MakeRecording(Path("b.mp3"), "mp3", 0.5));
        ASSERT_TRUE(fixtures::MakeWav(Path("c.wav"), 1.0, 22050, 1, 16));
        StartProgram();
        program->FindFiles();
        program->ShowFiles();
    }
    // Selects the file's row as a click on it does.
    void Select(const std::string& name) {
        library::TForm2& list = program->FileList();
        // The search starts at row 1, so row 0 is never matched.
        for (int r = 1; r < list.RowCount(); ++r)
            if (list.RowPath(r) == Path(name)) {
                list.SGridFilesSelectCell(r);
                return;
            }
        // FAIL() only returns from this helper; the calling test goes on.
        FAIL() << name << " is not listed";
    }
    std::string Title(const std::string& name) { return tags::ParseTag(Tail(Path(name))).Title; }
};

// Selecting a recording in the file list shows its format summary beside its
// name, as the inspection of the file gives it.
TEST_F(ProgramTest, SelectingARecordingShowsItsFormatSummary) {
    Select("c.wav");
    EXPECT_NE(core::Session.SelectedFileInfo.find("22050 Hz"), std::string::npos)
        << core::Session.SelectedFileInfo;
    EXPECT_NE(program->FileList().LabProp->text().toStdString().find("22050 Hz"),
              std::string::npos);
}

// The tag editor works on the selected file's own tag: a save changes that
// file only, and the next file never receives it.
TEST_F(ProgramTest, TheTagEditorShowsAndSavesOnlyTheSelectedFilesTag) {
    tags::TFormTag& tag = program->TagEditor();
    Select("a.mp3");
    EXPECT_EQ(tag.EditTitle->text(), "Alpha");
    EXPECT_EQ(tag.EditArtist->text(), "Band");
    tag.EditTitle->setText("X");
    tag.SaveTag();
    // The title is read back from the file's bytes, not from the editor.
    EXPECT_EQ(Title("a.mp3"), "X");

    Select("b.mp3");
    EXPECT_EQ(tag.EditTitle->text(), "") << "b.mp3 has no tag";
    EXPECT_EQ(tag.EditArtist->text(), "");
    tag.SaveTag();
    // Saving from an untagged file's empty editor must not carry a.mp3's "X" over, and a.mp3 keeps
    // its own title.
    EXPECT_EQ(Title("b.mp3"), "");
    EXPECT_EQ(Title("a.mp3"), "X");

    Select("a.mp3");
    EXPECT_EQ(tag.EditTitle->text(), "X") << "the saved tag is read back";
}

TEST_F(ProgramTest, SelectingAWavEmptiesAndDisablesTheTagEditor) {
    tags::TFormTag& tag = program->TagEditor();
    Select("a.mp3");
    ASSERT_EQ(tag.EditTitle->text(), "Alpha");
    Select("c.wav");
    for (QLineEdit* e :
         {tag.EditTitle, tag.EditArtist, tag.EditAlbum, tag.EditYear, tag.EditComment}) {
        EXPECT_TRUE(e->text().isEmpty());
        EXPECT_FALSE(e->isEnabled());
    }
    // The genre list is emptied as well as disabled.
    EXPECT_EQ(tag.CmbBoxGenre->count(), 0);
    EXPECT_FALSE(tag.CmbBoxGenre->isEnabled());
}

TEST_F(ProgramTest, SelectingAnotherRowFreesThePlayersStream) {
    Select("c.wav");
    program->PlaySelected();
    // A stream handle of 0 means no stream is held.
    ASSERT_NE(playback::Player.PlayStream, 0u);
    Select("a.mp3");
    EXPECT_EQ(playback::Player.PlayStream, 0u);
    program->ClosePlayer();
}

TEST_F(ProgramTest, TheRecordingControlButtonShowsTheMicrophone) {
    const QImage shown = program->Recorder().ImageControl->pixmap().toImage();
    const QImage micro = mainwindow::Form4().Picture("ImageMicroOff").toImage();
    EXPECT_EQ(program->Recorder().ImageControl->size(), mainwindow::Form4().Size("ImageMicroOff"));
    // Both images are converted to one format so only the pixels are compared.
    EXPECT_EQ(shown.convertToFormat(QImage::Format_ARGB32),
              micro.convertToFormat(QImage::Format_ARGB32));
}

TEST_F(ProgramTest, MinimiseTakesTheDockedWindowsAlongAndRestoreBringsThemBack) {
    auto& f1 = program->Recorder();
    f1.show();
    program->ShowFileList({0, 300});
    program->PlaceTagEditor(399, 300, true);
    // The flag marks the tag editor as shown, and the test then expects restore to show it again.
    library::FileList.IsTagEditorShown = true;
    f1.setWindowState(Qt::WindowMinimized);
    EXPECT_TRUE(core::Startup.IsMinimized);
    EXPECT_FALSE(program->FileList().isVisible());
    EXPECT_FALSE(program->TagEditor().isVisible());
    f1.setWindowState(Qt::WindowNoState);
    EXPECT_FALSE(core::Startup.IsMinimized);
    EXPECT_TRUE(program->FileList().isVisible());
    EXPECT_TRUE(program->TagEditor().isVisible());
}

TEST_F(ProgramTest, TheConversionWindowOpensOverTheRecorder) {
    auto& f1 = program->Recorder();
    f1.move(40, 60);
    f1.show();
    Select("c.wav");
    library::ConvertCurrentToMp3(program->FileList());
    const QPoint want = f1.frameGeometry().center();
    const QPoint got = library::FormConvert().frameGeometry().center();
    // Within the rounding of two odd-sized centres.
    EXPECT_LE((want - got).manhattanLength(), 4) << got.x() << "," << got.y();
    library::FormConvert().close();
}

} // namespace
