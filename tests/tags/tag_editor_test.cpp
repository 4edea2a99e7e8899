/*
 * Tests the ID3v1 tag support: the genre name table, how BuildTag and ParseTag cut and encode
 * fields, and the TFormTag editor saving tags into files in a temporary folder. The fixture points
 * the settings folder at that folder, installs a scripted prompt that collects every error
 * message, and picks a fixed file date. Select repeats what the file list does, so each test first
 * picks a file and then edits the form fields and calls SaveTag. The tests then check file bytes,
 * size, modification time and prompt messages.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QComboBox>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <cstring>
#include <fstream>
#include <string>

#include "platform/drive_type.h"
#include "platform/prompt.h"
#include "state/settings.h"
#include "state/state.h"
#include "support/scripted_prompt.h"
#include "tags/id3v1.h"
#include "tags/tags.h"

namespace {

QByteArray ReadAll(const std::string& path) {
    QFile f(QString::fromStdString(path));
    // A file that cannot be opened reads as an empty array.
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll();
}

QByteArray Hash(const QByteArray& bytes) {
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
}

int64_t MTime(const std::string& path) {
    struct stat st {};
    // The return value of stat is not checked. Because `st` is zero-initialised, a path that
    // cannot be read gives 0.
    stat(path.c_str(), &st);
    return st.st_mtime;
}

// A stand-in for MP3 audio: bytes that are no tag, of a given size.
void WriteAudio(const std::string& path, size_t size) {
    // Fills the file with a non-constant byte pattern, so the same size always gives the same
    // bytes for the hash comparisons.
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 131 + 7) & 0xFF);
    std::ofstream(path, std::ios::binary) << bytes;
}

tags::TagBytes Tail(const QByteArray& file) {
    tags::TagBytes b{};
    // An ID3v1 tag is the last 128 bytes of a file; a file shorter than that gives an all-zero
    // block.
    if (file.size() >= 128) std::memcpy(b.data(), file.constData() + file.size() - 128, 128);
    return b;
}

class TagEditorTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // A failed assertion here stops the test before it uses an invalid folder.
        ASSERT_TRUE(dir.isValid());
        core::Settings.FolderName = dir.path().toStdString();
        path = dir.filePath("take.mp3").toStdString();
        platform::SetPrompt(&prompt);
        // A stamp two days back, on an even second (the packing keeps 2 s steps).
        stamp = tags::TimeToDosStamp(time(nullptr) - 2 * 86400);
    }
    void TearDown() override {
        // Removes the global prompt and filesystem probe, so later tests never reach this
        // fixture's objects after it is destroyed.
        platform::SetPrompt(nullptr);
        platform::SetFsTypeProbe({});
    }
    // What the file list does on selecting an MP3: empty, disable, then show.
    void Select(const std::string& p) {
        // SaveTag writes to whatever SelectedFile names, so tests can also set it directly to
        // point a save at another path.
        core::Session.SelectedFile = p;
        for (QLineEdit* e :
             {form.EditTitle, form.EditAlbum, form.EditArtist, form.EditComment, form.EditYear})
            e->clear();
        form.DisableTags();
        form.CmbBoxGenre->clear();
        // The extension is compared in upper case, so only MP3 files, in any case, load a block
        // and enable the fields; other files keep everything cleared and disabled.
        if (tags::UpperExtension(p) == ".MP3") {
            QByteArray bytes = ReadAll(p);
            block = Tail(bytes);
            form.EnableTags();
            form.ShowID3v1Tags();
        }
    }

    QTemporaryDir dir;
    std::string path;
    testsupport::ScriptedPrompt prompt;
    tags::TagBytes block{};
    int32_t stamp = 0;
    struct ClosedCount : tags::TagEditorPeers {
        int closed = 0;
        void TagEditorClosed() override { ++closed; }
    } peers;
    // Members are initialised in declaration order, so `form` must stay after `block`, `stamp` and
    // `peers`, which it receives at construction.
    tags::TFormTag form{block, stamp, peers};
};

TEST(GenreNames, TableHasThePublishedSpellings) {
    // 148 entries, indexes 0 to 147. GenreByte returns 255 for any name not found, including the
    // empty string and a name in a different case.
    ASSERT_EQ(tags::GenreNames.size(), 148u);
    struct Case {
        size_t index;
        const char* name;
    } cases[] = {{0, "Blues"},      {17, "Rock"},        {67, "Psychadelic"},
                 {79, "Hard Rock"}, {80, "Folk"},        {93, "Psychedelic Rock"},
                 {132, "BritPop"},  {134, "Polsk Punk"}, {143, "Salsa"},
                 {147, "Synthpop"}};
    for (const auto& c : cases)
        EXPECT_STREQ(tags::GenreNames[c.index], c.name) << c.index;
    EXPECT_EQ(tags::GenreByte("Synthpop"), 147);
    EXPECT_EQ(tags::GenreByte("rock"), 255) << "names match case-sensitively";
    EXPECT_EQ(tags::GenreByte(""), 255);
}

TEST(Id3v1Record, FieldsAreCutToTheirWidthsWithoutSplittingCharacters) {
    tags::Id3v1Fields f;
    // Widths come from the fixed layout: title at offset 3, artist at 33, album at 63 and year at
    // 93. The 40 'x' become 30. The artist "a" plus 40 bytes would be cut after 29 of them, in the
    // middle of a two-byte character, so only 28 are kept. The album's 40 bytes cut at 30 end
    // exactly after 15 characters.
    f.Title = std::string(40, 'x');
    std::string umlauts;
    for (int i = 0; i < 20; ++i)
        umlauts += "\xC3\xA4"; // 20 x "ä", 40 bytes
    f.Artist = "a" + umlauts;  // a cut at 30 would split one
    f.Album = umlauts;
    f.Year = "99";
    f.Comment = "c";
    tags::TagBytes b = tags::BuildTag(f);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.data()), 3), "TAG");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.data() + 93), 4), "99  ");
    tags::Id3v1Fields back = tags::ParseTag(b);
    EXPECT_EQ(back.Title, std::string(30, 'x'));
    EXPECT_EQ(back.Artist, "a" + umlauts.substr(0, 28));
    EXPECT_EQ(back.Album, umlauts.substr(0, 30));
    EXPECT_EQ(back.Year, "99  ") << "trailing blanks stay part of the text";
    EXPECT_EQ(back.Comment, "c");
    EXPECT_EQ(back.Genre, 255);
    EXPECT_EQ(b[33 + 29], 0) << "the byte after the shortened artist is zero";

    // Bytes written elsewhere in Latin-1 read as Latin-1, not as garbage.
    tags::TagBytes latin = b;
    // Byte 0xE9 followed by a zero terminator parses as one Latin-1 character and comes back as
    // two-byte UTF-8.
    latin[3] = 0xE9; // "é"
    latin[4] = 0;
    EXPECT_EQ(tags::ParseTag(latin).Title, "\xC3\xA9");
}

TEST_F(TagEditorTest, SaveAppendsToAFileWithoutTagAndKeepsAudioAndDate) {
    WriteAudio(path, 5000);
    QByteArray before = ReadAll(path);
    Select(path);
    EXPECT_TRUE(form.EditTitle->text().isEmpty());
    EXPECT_TRUE(form.EditTitle->isEnabled());
    EXPECT_EQ(form.LabTitle->palette().color(QPalette::WindowText), QColor(Qt::black));

    form.EditTitle->setText(QString(40, 'T'));
    form.EditArtist->setText("Artist name");
    form.EditAlbum->setText("Album name");
    form.EditComment->setText(QString(31, 'C'));
    // Over-long input is cut to its field: title 40 to 30, comment 31 to 30, and year "20245" to
    // "2024". Genre Synthpop is stored as byte 147 at the end.
    form.EditYear->setText("20245");
    form.CmbBoxGenre->setCurrentText("Synthpop");
    EXPECT_TRUE(form.SaveEnabled());
    form.SaveTag();
    EXPECT_TRUE(prompt.messages.empty());

    QByteArray after = ReadAll(path);
    ASSERT_EQ(after.size(), before.size() + 128);
    EXPECT_EQ(Hash(after.left(before.size())), Hash(before)) << "audio bytes changed";
    EXPECT_EQ(MTime(path), tags::DosStampToTime(stamp));
    // The file had no tag before the save, so the block holds the last 128 audio bytes.
    EXPECT_EQ(block, Tail(before)) << "TagBlock holds the bytes found before the write";

    // Read back through the editor, as selecting the file again does.
    Select(path);
    EXPECT_EQ(form.EditTitle->text(), QString(30, 'T'));
    EXPECT_EQ(form.EditArtist->text(), "Artist name");
    EXPECT_EQ(form.EditAlbum->text(), "Album name");
    EXPECT_EQ(form.EditComment->text(), QString(30, 'C'));
    EXPECT_EQ(form.EditYear->text(), "2024");
    EXPECT_EQ(form.CmbBoxGenre->currentText(), "Synthpop");
    EXPECT_EQ(static_cast<uint8_t>(after.back()), 147);

    // A second save replaces the tag in place.
    form.EditTitle->setText("Second");
    // Index -1 means no genre, which is written as 255.
    form.CmbBoxGenre->setCurrentIndex(-1);
    form.SaveTag();
    QByteArray again = ReadAll(path);
    // With a tag already present, the size stays the same, so the tag is overwritten in place.
    ASSERT_EQ(again.size(), after.size());
    EXPECT_EQ(Hash(again.left(before.size())), Hash(before));
    EXPECT_EQ(tags::ParseTag(Tail(again)).Title, "Second");
    EXPECT_EQ(static_cast<uint8_t>(again.back()), 255) << "no genre chosen";
    EXPECT_EQ(MTime(path), tags::DosStampToTime(stamp));
}

TEST_F(TagEditorTest, ShowsTheStoredGenre) {
    struct Case {
        uint8_t byte;
        QString shown;
    } cases[] = {
        {17, "Rock"}, {147, "Synthpop"}, {133, tags::GenreNames[133]}, {255, ""}, {148, ""}};
    for (const auto& c : cases) {
        tags::Id3v1Fields f;
        f.Title = "t";
        f.Genre = c.byte;
        tags::TagBytes rec = tags::BuildTag(f);
        // The genre byte is set explicitly, so the stored value does not depend on BuildTag. Bytes
        // 148 and 255 have no name and show as empty text, while the list keeps all 148 entries.
        rec[127] = c.byte;
        // WriteAudio truncates the file, so each pass ends with exactly one appended tag.
        WriteAudio(path, 2000);
        {
            std::ofstream out(path, std::ios::binary | std::ios::app);
            out.write(reinterpret_cast<const char*>(rec.data()), 128);
        }
        Select(path);
        EXPECT_EQ(form.CmbBoxGenre->currentText(), c.shown) << int(c.byte);
        EXPECT_EQ(form.CmbBoxGenre->count(), 148);
    }
}

TEST_F(TagEditorTest, GenreListIsSorted) {
    QStringList names;
    for (int i = 0; i < form.CmbBoxGenre->count(); ++i)
        names << form.CmbBoxGenre->itemText(i);
    ASSERT_EQ(names.size(), 148);
    // As a sorted list box keeps them: without regard to case.
    QStringList sorted = names;
    sorted.sort(Qt::CaseInsensitive);
    EXPECT_EQ(names, sorted);
    // Ignoring case, "alternative" comes before "alternrock" because 'a' < 'r'. A case-sensitive
    // sort would put 'R' (0x52) before 'a' (0x61) and reverse them.
    EXPECT_LT(names.indexOf("Alternative"), names.indexOf("AlternRock"));
}

TEST_F(TagEditorTest, RefusedSavesChangeNothing) {
    WriteAudio(path, 3000);
    Select(path);
    form.EditTitle->setText("x");

    // Read-only file: the open error, nothing written.
    chmod(path.c_str(), 0444);
    QByteArray before = ReadAll(path);
    int64_t mtime = MTime(path);
    form.SaveTag();
    ASSERT_EQ(prompt.messages.size(), 1u);
    // Only the start of the message is checked, since the rest is the system's error text.
    EXPECT_EQ(prompt.messages[0].rfind("Cannot open file \"" + path + "\". ", 0), 0u)
        << prompt.messages[0];
    EXPECT_EQ(ReadAll(path), before);
    EXPECT_EQ(MTime(path), mtime);
    // Restores write permission so the later steps can use the file again.
    chmod(path.c_str(), 0644);

    // A file that vanished since it was selected.
    std::string gone = dir.filePath("gone.mp3").toStdString();
    core::Session.SelectedFile = gone;
    form.SaveTag();
    // The wording of this message is not checked; the test only checks that the save does not
    // create the file.
    ASSERT_EQ(prompt.messages.size(), 2u);
    EXPECT_FALSE(QFile::exists(QString::fromStdString(gone)));

    // Output folder on an optical disc.
    core::Session.SelectedFile = path;
    // The probe reports ISO 9660 for every path, so SaveTag refuses before it writes anything.
    platform::SetFsTypeProbe([](const std::string&) { return platform::kIso9660Magic; });
    form.SaveTag();
    ASSERT_EQ(prompt.messages.size(), 3u);
    EXPECT_EQ(prompt.messages[2], "Could not save to the CDROM drive");
    EXPECT_EQ(ReadAll(path), before);
    platform::SetFsTypeProbe({});

    // Not an MP3: no tag is written and nothing is said.
    std::string wav = dir.filePath("take.wav").toStdString();
    WriteAudio(wav, 3000);
    QByteArray wavBefore = ReadAll(wav);
    Select(wav);
    EXPECT_FALSE(form.EditTitle->isEnabled());
    EXPECT_FALSE(form.CmbBoxGenre->isEnabled());
    // A disabled form shows its labels in grey (128, 128, 128) and has an empty genre list.
    EXPECT_EQ(form.LabYear->palette().color(QPalette::WindowText), QColor(128, 128, 128));
    EXPECT_EQ(form.CmbBoxGenre->count(), 0);
    form.SaveTag();
    EXPECT_EQ(ReadAll(wav), wavBefore);
    EXPECT_EQ(prompt.messages.size(), 3u);
}

TEST_F(TagEditorTest, ShortFileGetsATagAppended) {
    // Under 128 bytes there can be no tag even if the bytes start with "TAG".
    std::ofstream(path, std::ios::binary) << "TAGxx";
    Select(path);
    form.EditTitle->setText("short");
    form.SaveTag();
    QByteArray after = ReadAll(path);
    // The five original bytes stay in place and a full 128-byte tag follows them.
    ASSERT_EQ(after.size(), 5 + 128);
    EXPECT_EQ(after.left(5), "TAGxx");
    EXPECT_EQ(tags::ParseTag(Tail(after)).Title, "short");
}

TEST_F(TagEditorTest, Screenshot) {
    WriteAudio(path, 3000);
    Select(path);
    form.EditTitle->setText("Morning birds");
    form.EditArtist->setText("Field recording");
    form.EditAlbum->setText("Garden");
    form.EditComment->setText("Recorded at dawn");
    form.EditYear->setText("2026");
    form.CmbBoxGenre->setCurrentText("Ambient");
    form.show();
    // The form is drawn on the offscreen platform; the test only checks that the image was saved
    // under the build folder.
    QDir().mkpath(KESTRUNE_BUILD_DIR "/screenshots");
    EXPECT_TRUE(form.grab().save(KESTRUNE_BUILD_DIR "/screenshots/tag_editor.png"));
}

} // namespace
