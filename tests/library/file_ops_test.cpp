/*
 * Exercises the library's file operations (rename, delete, move, MP3 conversion naming, the
 * context-menu state and WAV header reading) against a temporary output folder. Each FileOpsTest
 * points the output-folder setting at a fresh QTemporaryDir and installs a ScriptedPrompt. The
 * prompt's queued text and yes/no answers drive the dialogs, and its recorded messages and
 * captions are checked afterwards. FakeList stands in for the file list and counts rescans,
 * caption refreshes and grid enable changes, so each test can assert which side effects followed.
 * MoveTest adds a second temporary folder and a scripted folder picker, and the conversion tests
 * build real sine WAVs and decode what the encoder wrote.
 */
#include "library/file_ops.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "library/convert.h"
#include "platform/prompt.h"
#include "state/settings.h"
#include "state/state.h"
#include "support/decode.h"
#include "support/files.h"
#include "support/scripted_prompt.h"

namespace fs = std::filesystem;
using library::FileOps;

namespace {

using testsupport::ReadFile;
using testsupport::WriteFile;

// Appends the low `n` bytes of `v`, least significant first, which is the byte order of RIFF
// header fields; for example v = 0x1234 with n = 2 appends 0x34 then 0x12.
void PutLE(std::string& s, uint32_t v, int n) {
    for (int i = 0; i < n; ++i)
        s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// A 16-bit PCM WAV holding a sine of `freq` Hz.
void WriteSineWav(const std::string& path, uint32_t rate, uint16_t chans, double seconds,
                  double freq = 440) {
    // Frames are truncated toward zero: 3.0 s at 44100 Hz gives 132300 frames, and with 2 channels
    // the data chunk holds 132300 * 2 * 2 = 529200 bytes.
    const uint32_t frames = static_cast<uint32_t>(seconds * rate);
    const uint32_t data = frames * chans * 2;
    std::string h = "RIFF";
    // The RIFF size counts everything after its own field: 36 bytes for the WAVE tag, the whole
    // fmt chunk and the data chunk header, plus the samples.
    PutLE(h, 36 + data, 4);
    h += "WAVEfmt ";
    // The fmt fields follow in order: chunk length 16, format 1 (PCM), channels, sample rate, byte
    // rate, block align and bits per sample.
    PutLE(h, 16, 4);
    PutLE(h, 1, 2);
    PutLE(h, chans, 2);
    PutLE(h, rate, 4);
    PutLE(h, rate * chans * 2, 4);
    PutLE(h, chans * 2, 2);
    PutLE(h, 16, 2);
    h += "data";
    PutLE(h, data, 4);
    for (uint32_t i = 0; i < frames; ++i) {
        // Amplitude 12000 keeps the sine inside the int16 range. The same sample goes to every
        // channel, and the cast to uint16 lets PutLE emit its two's-complement bytes.
        auto v = static_cast<int16_t>(12000 * std::sin(2 * M_PI * freq * i / rate));
        for (uint16_t c = 0; c < chans; ++c)
            PutLE(h, static_cast<uint16_t>(v), 2);
    }
    WriteFile(path, h);
}

// The file list as the file operations see it.
struct FakeList : library::ListAccess {
    // Paths handed out as the selected rows; each test fills this before calling an operation.
    std::vector<std::string> selected;
    // Returned by IsEmpty; FileDelete is expected to do nothing while it is true.
    bool empty = false;
    // Counters that let tests assert exactly how many rescans and caption refreshes an operation
    // caused.
    int rescans = 0, captions = 0;
    // Each SetGridEnabled call is appended, so the conversion test can check the
    // disable-then-enable order.
    std::vector<bool> gridStates;
    std::vector<std::string> SelectedRowPaths() const override { return selected; }
    bool IsEmpty() const override { return empty; }
    void Rescan() override { ++rescans; }
    void ShowFileCaption() override { ++captions; }
    void SetGridEnabled(bool on) override { gridStates.push_back(on); }
    QWidget* MainWindow() override { return nullptr; }
};

// The output folder with a few recordings, the prompt scripted and the list
// seen through ListAccess.
class FileOpsTest : public ::testing::Test {
  protected:
    // The settings' folder is routed to the temporary directory so every operation stays inside
    // it, and the scripted prompt is installed before any operation can ask something.
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        folder = dir.path().toStdString();
        core::Settings.FolderName = folder;
        platform::SetPrompt(&prompt);
    }
    // Uninstalls the prompt and the picker so no later test reaches objects of this fixture after
    // it is destroyed.
    void TearDown() override {
        platform::SetPrompt(nullptr);
        library::SetFolderPicker(nullptr);
    }
    std::string Path(const std::string& name) const { return folder + "/" + name; }
    // Writes `bytes` under `name` in the output folder and returns the full path, so one call both
    // creates a recording and yields its path.
    std::string Make(const std::string& name, const std::string& bytes = "recording") {
        WriteFile(Path(name), bytes);
        return Path(name);
    }

    QTemporaryDir dir;
    std::string folder;
    testsupport::ScriptedPrompt prompt;
    FakeList list;
    // References into the fake list give test bodies short names. They bind after `list` is
    // constructed because `list` is declared above them.
    std::vector<std::string>& selected = list.selected;
    bool& empty = list.empty;
    int& rescans = list.rescans;
    int& captions = list.captions;
    std::vector<bool>& gridStates = list.gridStates;
};

// ---- rename ----

TEST_F(FileOpsTest, RenameMovesTheFileAndMakesTheNewNameCurrent) {
    // The answer is the name without its extension; the rename is expected to keep .wav, giving
    // take2.wav.
    core::Session.SelectedFile = Make("take.wav", "take");
    prompt.textAnswers.push_back("take2");
    library::RenameRecording(list);
    EXPECT_FALSE(fs::exists(Path("take.wav")));
    EXPECT_EQ(ReadFile(Path("take2.wav")), "take");
    EXPECT_EQ(core::Session.SelectedFile, Path("take2.wav"));
    EXPECT_EQ(rescans, 1);
    EXPECT_EQ(captions, 1);
}

// The first call is cancelled and the second answers the unchanged name. Neither may rename or
// rescan, or show anything beyond the two input boxes.
TEST_F(FileOpsTest, RenameCancelledOrUnchangedDoesNothing) {
    core::Session.SelectedFile = Make("take.wav");
    prompt.textAnswers.push_back(std::nullopt); // Cancel gives the proposal back
    prompt.textAnswers.push_back("take");
    library::RenameRecording(list);
    library::RenameRecording(list);
    EXPECT_TRUE(fs::exists(Path("take.wav")));
    EXPECT_EQ(rescans, 0);
    ASSERT_EQ(prompt.messages.size(), 2u); // the two input boxes, nothing else
}

TEST_F(FileOpsTest, RenameOntoAnExistingFileAsksOnTwoLines) {
    // Each case gives the answer to the replace question, the expected contents of take2.wav
    // afterwards and whether take.wav should still exist.
    struct Case {
        bool yes;
        std::string take2After;
        bool takeAfter;
    } cases[] = {{true, "take", false}, {false, "other", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.yes);
        core::Session.SelectedFile = Make("take.wav", "take");
        Make("take2.wav", "other");
        // Messages are cleared per case so that index 1 is this case's replace question, after the
        // input box at index 0.
        prompt.messages.clear();
        prompt.textAnswers.push_back("take2");
        prompt.yesNoAnswers.push_back(c.yes);
        library::RenameRecording(list);
        ASSERT_EQ(prompt.messages.size(), 2u);
        EXPECT_EQ(prompt.messages[1], "take2 already exists.\nDo you want to replace it?");
        EXPECT_EQ(ReadFile(Path("take2.wav")), c.take2After);
        EXPECT_EQ(fs::exists(Path("take.wav")), c.takeAfter);
        EXPECT_EQ(core::Session.SelectedFile, c.yes ? Path("take2.wav") : Path("take.wav"));
        // Both files are removed so the next case starts again from the same two-file folder.
        fs::remove(Path("take.wav"));
        fs::remove(Path("take2.wav"));
    }
}

// Each answer holds a separator or an embedded NUL, is a dot entry, or is empty. Every one must be
// refused with a message, while the folder keeps only the one original file.
TEST_F(FileOpsTest, RenameRefusesNamesThatAreNoFileNames) {
    // The explicit length keeps the embedded NUL, which a plain literal would end at.
    const std::string names[] = {"a/b", std::string("a\0b", 3), ".", "..", "", "/"};
    for (const auto& name : names) {
        SCOPED_TRACE(name);
        core::Session.SelectedFile = Make("take.wav", "take");
        prompt.messages.clear();
        prompt.textAnswers.push_back(name);
        library::RenameRecording(list);
        ASSERT_EQ(prompt.messages.size(), 2u) << "a refusal must be said";
        EXPECT_FALSE(prompt.messages[1].empty());
        EXPECT_EQ(ReadFile(Path("take.wav")), "take");
        EXPECT_EQ(core::Session.SelectedFile, Path("take.wav"));
        EXPECT_EQ(rescans, 0);
        // Counting the folder's entries shows that no file appeared under some other name.
        EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator{}), 1);
    }
}

TEST_F(FileOpsTest, FailedRenameIsReportedAndKeepsTheOldName) {
    core::Session.SelectedFile = Make("take.wav", "take");
    // The output folder has gone (or cannot be written): rename must fail.
    core::Settings.FolderName = folder + "/missing";
    prompt.textAnswers.push_back("new");
    library::RenameRecording(list);
    ASSERT_EQ(prompt.messages.size(), 2u);
    // Index 1 follows the input box; only the leading part of the message is checked.
    EXPECT_NE(prompt.messages[1].find("Could not rename take.wav"), std::string::npos);
    EXPECT_EQ(core::Session.SelectedFile, Path("take.wav"));
    EXPECT_EQ(ReadFile(Path("take.wav")), "take");
    EXPECT_EQ(rescans, 0);
}

TEST_F(FileOpsTest, FailedReplacingRenameKeepsTheFileItWouldReplace) {
    core::Session.SelectedFile = Make("take.wav", "take");
    fs::create_directory(Path("take2.wav")); // a folder cannot be replaced by a file
    // A file inside the folder makes it non-empty, so the test can show that nothing in it is
    // lost.
    Make("take2.wav/inside", "keep");
    prompt.textAnswers.push_back("take2");
    library::RenameRecording(list);
    EXPECT_EQ(ReadFile(Path("take2.wav/inside")), "keep");
    EXPECT_EQ(ReadFile(Path("take.wav")), "take");
    EXPECT_EQ(core::Session.SelectedFile, Path("take.wav"));
    // Only the last message is checked, so the number of prompts before it does not matter here.
    EXPECT_NE(prompt.messages.back().find("Could not rename"), std::string::npos);
}

// ---- delete ----

TEST_F(FileOpsTest, DeleteAsksWithTheNamesAndDeletesOnlyOnYes) {
    // One row gives a single sentence with the name. Several rows give the count, then a blank
    // line and each name on its own line.
    struct Case {
        std::vector<std::string> rows;
        std::string question;
    } cases[] = {
        {{"a.wav"}, "Are you sure you want to delete the selected file a.wav?"},
        {{"a.wav", "b.mp3", "c.ogg"},
         "Are you sure you want to delete the 3 selected files?\n\na.wav\nb.mp3\nc.ogg\n"},
    };
    for (const auto& c : cases) {
        // Each row set is tried with no and then with yes; Make recreates the same paths for the
        // yes round.
        for (bool yes : {false, true}) {
            SCOPED_TRACE(c.question + (yes ? " yes" : " no"));
            selected.clear();
            for (const auto& r : c.rows)
                selected.push_back(Make(r));
            // An unselected file that must survive, showing that only the selected rows are
            // deleted.
            Make("other.wav");
            core::Session.SelectedFile = selected[0];
            prompt.messages.clear();
            prompt.yesNoAnswers.push_back(yes);
            // Rescans are reset per round because the expectation is 1 after yes and 0 after no.
            rescans = 0;
            library::FileDelete(list);
            ASSERT_EQ(prompt.messages.size(), 1u);
            EXPECT_EQ(prompt.messages[0], c.question);
            EXPECT_EQ(prompt.captions.back(), "Delete File(s)");
            for (const auto& p : selected)
                EXPECT_EQ(fs::exists(p), !yes);
            EXPECT_TRUE(fs::exists(Path("other.wav")));
            // A yes forgets the current file; a no keeps it.
            EXPECT_EQ(core::Session.SelectedFile.empty(), yes);
            EXPECT_EQ(rescans, yes ? 1 : 0);
        }
    }
}

// An empty list makes FileDelete return before asking, even though a row path is selected.
TEST_F(FileOpsTest, DeleteInAnEmptyListDoesNothing) {
    empty = true;
    selected = {Make("a.wav")};
    library::FileDelete(list);
    EXPECT_TRUE(prompt.messages.empty());
    EXPECT_TRUE(fs::exists(Path("a.wav")));
}

// ---- move ----

class MoveTest : public FileOpsTest {
  protected:
    // The picker records its title and start folder and returns `pick`; a test sets `pick` to
    // nullopt to stand for a cancelled browser.
    void SetUp() override {
        FileOpsTest::SetUp();
        ASSERT_TRUE(target.isValid());
        library::SetFolderPicker([this](const std::string& title, const std::string& start) {
            pickerTitle = title;
            pickerStart = start;
            return pick;
        });
    }
    std::string Target(const std::string& name) const {
        return target.path().toStdString() + "/" + name;
    }
    QTemporaryDir target;
    // Initialised from `target`, which is declared just above and so is constructed first.
    std::optional<std::string> pick = target.path().toStdString();
    std::string pickerTitle, pickerStart;
};

// Both rows reach the picked folder with their contents intact, and the picked folder is stored in
// FileOps.MoveTarget. The current file is forgotten, and a successful move shows no message.
TEST_F(MoveTest, MovesTheSelectedRowsAndForgetsTheCurrentFile) {
    selected = {Make("a.wav", "A"), Make("b.mp3", "B")};
    core::Session.SelectedFile = selected[0];
    library::MoveRecordings(list);
    EXPECT_EQ(pickerTitle, "Browse For Folder");
    EXPECT_EQ(pickerStart, folder);
    EXPECT_EQ(FileOps.MoveTarget, target.path().toStdString());
    EXPECT_EQ(ReadFile(Target("a.wav")), "A");
    EXPECT_EQ(ReadFile(Target("b.mp3")), "B");
    EXPECT_FALSE(fs::exists(selected[0]));
    EXPECT_FALSE(fs::exists(selected[1]));
    EXPECT_TRUE(core::Session.SelectedFile.empty());
    EXPECT_EQ(rescans, 1);
    EXPECT_TRUE(prompt.messages.empty());
}

// First the picker returns nothing, then a folder is picked while a recording runs. Neither call
// may move, rescan or change the current file.
TEST_F(MoveTest, CancelledBrowserOrRecordingMovesNothing) {
    selected = {Make("a.wav")};
    core::Session.SelectedFile = selected[0];
    pick = std::nullopt;
    library::MoveRecordings(list);
    pick = target.path().toStdString();
    core::Session.IsRecording = true;
    library::MoveRecordings(list);
    EXPECT_TRUE(fs::exists(selected[0]));
    EXPECT_EQ(core::Session.SelectedFile, selected[0]);
    EXPECT_EQ(rescans, 0);
}

TEST_F(MoveTest, ExistingTargetStopsTheMoveWithoutOverwriting) {
    selected = {Make("a.wav", "A"), Make("b.wav", "B"), Make("c.wav", "C")};
    WriteFile(Target("b.wav"), "old");
    core::Session.SelectedFile = selected[0];
    library::MoveRecordings(list);
    ASSERT_EQ(prompt.messages.size(), 1u);
    EXPECT_EQ(prompt.messages[0], "The specified file already exists");
    EXPECT_EQ(ReadFile(Target("a.wav")), "A"); // moved before the failure: stays moved
    EXPECT_EQ(ReadFile(Target("b.wav")), "old");
    EXPECT_EQ(ReadFile(Path("b.wav")), "B");
    EXPECT_EQ(ReadFile(Path("c.wav")), "C"); // after it: not moved
    EXPECT_FALSE(fs::exists(Target("c.wav")));
    EXPECT_EQ(rescans, 0);
}

// A real write error in the middle of a copy, as on a disk that fills up: while
// it lives, no file of this process may grow past `bytes` (writes fail EFBIG).
class FileSizeLimit {
  public:
    // Saves the current limit and ignores SIGXFSZ, because by default a write past RLIMIT_FSIZE
    // kills the process with that signal instead of failing. Only the soft limit is lowered; the
    // hard limit is kept.
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &old_);
        oldSignal_ = ::signal(SIGXFSZ, SIG_IGN);
        const struct rlimit lower = {bytes, old_.rlim_max};
        EXPECT_EQ(::setrlimit(RLIMIT_FSIZE, &lower), 0);
    }
    // The limit is restored first, so the signal is never back at its default action while the
    // lower limit still holds.
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &old_);
        ::signal(SIGXFSZ, oldSignal_);
    }

  private:
    // Zero-initialised so the destructor has a defined value to restore even if getrlimit did not
    // fill it.
    struct rlimit old_ {};
    sighandler_t oldSignal_;
};

// A second file system for the copy path; skipped where there is none.
std::string OtherFileSystem(const std::string& from) {
    // Two paths are on different file systems when their st_dev values differ. /dev/shm is chosen
    // only if it exists, is writable and is on another device than the folder; an empty result
    // makes the caller skip.
    struct stat a, b;
    if (::stat(from.c_str(), &a) != 0 || ::stat("/dev/shm", &b) != 0) return "";
    if (a.st_dev == b.st_dev || ::access("/dev/shm", W_OK) != 0) return "";
    return "/dev/shm";
}

// A rename cannot cross devices, so MoveOneFile has to copy and then delete. The cases run in
// order: a copy that fails, an existing target, then a complete copy that consumes the source.
TEST_F(FileOpsTest, MoveAcrossFileSystemsCopiesThenDeletes) {
    const std::string shm = OtherFileSystem(folder);
    if (shm.empty()) GTEST_SKIP() << "no second file system";
    // QTemporaryDir replaces the XXXXXX suffix with a unique name.
    QTemporaryDir other(QString::fromStdString(shm + "/kestrune-move-XXXXXX"));
    ASSERT_TRUE(other.isValid());
    const std::string big(300000, 'x'); // several copy chunks
    const std::string src = Make("a.wav", big);
    const std::string dst = other.path().toStdString() + "/a.wav";
    // The source is back-dated by 30 hours, so a copy stamped with the current time would show a
    // different date.
    const auto written = fs::last_write_time(src) - std::chrono::hours(30);
    fs::last_write_time(src, written);

    struct Case {
        const char* what;
        rlim_t fileSizeLimit; // 0: none
        bool ok;
    } cases[] = {
        {"copy fails midway", 100000, false},
        {"target exists", 0, false},
        {"copy completes", 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Only the existing-target case writes a destination beforehand.
        const bool exists = std::string(c.what) == "target exists";
        if (exists) WriteFile(dst, "old");
        std::string error;
        bool moved;
        // The limit object lives for this one call only, so the checks and later cases run without
        // it; 100000 bytes cuts the 300000-byte copy partway through.
        if (c.fileSizeLimit) {
            FileSizeLimit limit(c.fileSizeLimit);
            moved = library::MoveOneFile(src, dst, &error);
        } else {
            moved = library::MoveOneFile(src, dst, &error);
        }
        EXPECT_EQ(moved, c.ok) << error;
        if (c.ok) {
            EXPECT_FALSE(fs::exists(src));
            EXPECT_EQ(ReadFile(dst), big);
            EXPECT_EQ(fs::last_write_time(dst), written) << "the recording's date must stay";
        } else {
            EXPECT_EQ(ReadFile(src), big);
            if (exists) {
                EXPECT_EQ(ReadFile(dst), "old");
                EXPECT_EQ(error, "The specified file already exists");
            } else {
                EXPECT_FALSE(fs::exists(dst)) << "the partial copy must go";
            }
            // Each failing case removes the destination so the next case starts without one; in
            // the existing-target case this also deletes the "old" file.
            fs::remove(dst);
        }
    }
}

// ---- conversion naming and menu ----

TEST_F(FileOpsTest, ConversionTakesTheNumberAfterTheHighestInUse) {
    // The cases show the rule: the new name is the stem with (n), one above the highest number in
    // use among stem(n).mp3. Other extensions and other stems do not count. take(50) leads to
    // take(51), but take(51) on its own does not count, so it leads to take(1).
    struct Case {
        std::vector<std::string> present;
        std::string expected;
    } cases[] = {
        {{}, "take(1).mp3"},
        {{"take(1).mp3"}, "take(2).mp3"},
        {{"take(1).mp3", "take(3).mp3"}, "take(4).mp3"},
        {{"take(2).mp3"}, "take(3).mp3"},
        {{"take(50).mp3"}, "take(51).mp3"},
        {{"take(51).mp3"}, "take(1).mp3"},
        {{"take(1).ogg", "other(5).mp3"}, "take(1).mp3"},
    };
    // One source WAV serves every case; each case's extra files are removed after it.
    const std::string wav = Make("take.wav");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        for (const auto& p : c.present)
            Make(p);
        EXPECT_EQ(library::ConvertTargetFor(wav), Path(c.expected));
        for (const auto& p : c.present)
            fs::remove(Path(p));
    }
}

// With take(50) present the target is take(51), even though it already exists, so the overwrite
// question is asked. A no leaves the file untouched and skips the rescan.
TEST_F(FileOpsTest, ConversionAsksBeforeOverwritingTake51) {
    core::Session.SelectedFile = Make("take.wav");
    Make("take(50).mp3");
    Make("take(51).mp3", "old");
    prompt.yesNoAnswers.push_back(false);
    library::ConvertCurrentToMp3(list);
    ASSERT_EQ(prompt.messages.size(), 1u);
    EXPECT_EQ(prompt.messages[0],
              Path("take(51).mp3") + " already exists.\nDo you want to overwrite it?");
    EXPECT_EQ(ReadFile(Path("take(51).mp3")), "old");
    EXPECT_EQ(rescans, 0);
}

// A current file that is not a WAV returns before any prompt, rescan or grid change.
TEST_F(FileOpsTest, ConversionOnlyStartsFromAWav) {
    core::Session.SelectedFile = Make("take.mp3");
    library::ConvertCurrentToMp3(list);
    EXPECT_TRUE(prompt.messages.empty());
    EXPECT_EQ(rescans, 0);
    EXPECT_TRUE(gridStates.empty());
}

// Commands need a current file and no recording. The convert item also needs a .wav extension in
// either case and 16 bits; of the rates tried, 44100, 48000 and 32000 pass and 22050 does not.
TEST_F(FileOpsTest, MenuOffersConversionOnlyFor16BitWavAtTheEncoderRates) {
    struct Case {
        std::string file;
        bool recording;
        int bits, rate;
        bool commands, convert;
    } cases[] = {
        {"take.wav", false, 16, 44100, true, true},  {"take.WAV", false, 16, 48000, true, true},
        {"take.wav", false, 16, 32000, true, true},  {"take.wav", false, 16, 22050, true, false},
        {"take.wav", false, 8, 44100, true, false},  {"take.mp3", false, 16, 44100, true, false},
        {"take.wav", true, 16, 44100, false, false}, {"", false, 16, 44100, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file + " " + std::to_string(c.rate));
        // An empty file case leaves no current file at all, rather than a path to the folder.
        core::Session.SelectedFile = c.file.empty() ? "" : Path(c.file);
        core::Session.IsRecording = c.recording;
        auto m = library::MenuStateFor(c.bits, c.rate);
        EXPECT_EQ(m.commandsEnabled, c.commands);
        EXPECT_EQ(m.convertShown, c.convert);
    }
}

// Item 4 shows the constant bit rate, or min-max once VBR is on; item 0 has no text, and item 6 is
// the delete entry.
TEST_F(FileOpsTest, ConvertItemShowsTheMp3BitRates) {
    core::Settings.MP3BitRate = 192;
    EXPECT_EQ(library::MenuItemText(4), "Convert to MP3 (192 kbps)");
    core::Settings.IsVBR = true;
    core::Settings.MinBitRate = 96;
    core::Settings.MaxBitRate = 256;
    EXPECT_EQ(library::MenuItemText(4), "Convert to MP3 (96-256 kbps)");
    EXPECT_EQ(library::MenuItemText(0), "");
    EXPECT_EQ(library::MenuItemText(6), "Delete File...");
}

// ---- conversion with the real encoder ----

TEST_F(FileOpsTest, ConversionWritesAnMp3OfTheSameLengthAndTone) {
    // Each rate and channel layout is converted from a 3-second 440 Hz WAV. The MP3 is decoded
    // back to check its rate, channels, length within 0.1 s and pitch within 5 Hz.
    struct Case {
        uint32_t rate;
        uint16_t chans;
    } cases[] = {{44100, 2}, {44100, 1}, {48000, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.rate) + "/" + std::to_string(c.chans));
        const std::string wav = Path("take.wav");
        WriteSineWav(wav, c.rate, c.chans, 3.0, 440);
        core::Session.SelectedFile = wav;
        gridStates.clear();
        rescans = 0;
        library::ConvertCurrentToMp3(list);
        EXPECT_TRUE(prompt.messages.empty()) << prompt.messages[0];
        // The grid is disabled for the conversion and enabled again afterwards, in that order.
        EXPECT_EQ(gridStates, (std::vector<bool>{false, true}));
        EXPECT_EQ(rescans, 1);
        EXPECT_EQ(core::Session.SelectedFile, wav);
        EXPECT_FALSE(library::FormConvert().isVisible());
        auto d = testdecode::DecodeFile(Path("take(1).mp3"));
        ASSERT_TRUE(d.ok) << d.error;
        EXPECT_EQ(d.container, "mp3");
        EXPECT_EQ(d.rate, static_cast<int>(c.rate));
        EXPECT_EQ(d.channels, c.chans);
        EXPECT_NEAR(d.seconds(), 3.0, 0.1);
        // Takes channel 0 over a stretch that lies inside the tone, away from its ends.
        auto x = testdecode::Channel(d, 0, 0.5, 2.0);
        EXPECT_NEAR(testdecode::ZeroCrossingFrequency(x, d.rate), 440, 5);
        // The label still holds the final percentage after the form has been hidden.
        EXPECT_EQ(library::FormConvert().Label1->text(), "Converting file ...100%");
        // Removing the output lets the next case produce take(1).mp3 again.
        fs::remove(Path("take(1).mp3"));
    }
}

// Reacts to the progress bar. At 20% or more it tries once to close the form and records whether
// the form stayed open and converting; at 40% or more it clicks Cancel. The last value seen must
// stay below 50, and no partial MP3 may remain.
TEST_F(FileOpsTest, CancelAtFortyPercentLeavesNoMp3) {
    WriteSineWav(Path("take.wav"), 44100, 2, 5.0);
    core::Session.SelectedFile = Path("take.wav");
    auto& form = library::FormConvert();
    std::vector<int> seen;
    bool closeRefused = false;
    // The bar is what a person watches; the test acts when it moves.
    const auto watch =
        QObject::connect(form.ProgressBar1, &QProgressBar::valueChanged, [&](int percent) {
            seen.push_back(percent);
            if (percent >= 20 && !closeRefused) {
                form.close(); // the window's close request is refused while converting
                closeRefused = form.isVisible() && form.IsConverting;
            }
            if (percent >= 40) form.BtnCancel->click();
        });
    library::ConvertCurrentToMp3(list);
    // Disconnecting stops the lambda, which captures locals by reference, from firing after the
    // test returns.
    QObject::disconnect(watch);
    EXPECT_TRUE(closeRefused);
    ASSERT_FALSE(seen.empty());
    EXPECT_GE(seen.back(), 40);
    EXPECT_LT(seen.back(), 50);
    EXPECT_FALSE(fs::exists(Path("take(1).mp3")));
    EXPECT_FALSE(form.isVisible());
    EXPECT_FALSE(form.IsConverting);
    // A cancelled conversion still rescans once.
    EXPECT_EQ(rescans, 1);
}

// Pointing PATH at a folder that does not exist leaves the encoder nowhere to be found. PATH is
// restored right after the call so later tests can find it again.
TEST_F(FileOpsTest, MissingEncoderIsReportedAndWritesNothing) {
    WriteSineWav(Path("take.wav"), 44100, 2, 0.5);
    core::Session.SelectedFile = Path("take.wav");
    const std::string path = getenv("PATH") ? getenv("PATH") : "";
    setenv("PATH", "/nonexistent", 1);
    library::ConvertCurrentToMp3(list);
    setenv("PATH", path.c_str(), 1);
    ASSERT_EQ(prompt.messages.size(), 1u);
    EXPECT_EQ(prompt.messages[0], "Could not start encoding");
    EXPECT_FALSE(fs::exists(Path("take(1).mp3")));
}

// Each case lacks something a PCM WAV needs: it is empty, a bare RIFF tag, has no chunks, a data
// chunk without fmt, or an fmt chunk whose size field is all ones.
TEST(ReadWavPcm, RefusesWhatIsNoPcmWav) {
    QTemporaryDir dir;
    const std::string p = dir.path().toStdString() + "/x.wav";
    using namespace std::string_literals;
    const std::string cases[] = {""s, "RIFF"s, "RIFF\0\0\0\0WAVE"s,
                                 "RIFF\0\0\0\0WAVEdata\4\0\0\0abcd"s,
                                 "RIFF\0\0\0\0WAVEfmt \xff\xff\xff\xff"s};
    for (const auto& c : cases) {
        WriteFile(p, c);
        library::WavPcm w;
        EXPECT_FALSE(library::ReadWavPcm(p, &w));
    }
    // 0.1 s of mono at 32000 Hz is 3200 frames, which is 6400 data bytes after the 44-byte header.
    WriteSineWav(p, 32000, 1, 0.1);
    std::string bytes = ReadFile(p);
    bytes.resize(bytes.size() - 101); // cut mid-frame, as a hard stop leaves it
    WriteFile(p, bytes);
    library::WavPcm w;
    ASSERT_TRUE(library::ReadWavPcm(p, &w));
    EXPECT_EQ(w.sampleRate, 32000u);
    EXPECT_EQ(w.channels, 1);
    EXPECT_EQ(w.dataOffset, 44u);
    // An odd tail is dropped. Cutting 101 bytes leaves 6299 data bytes, and the reader reports
    // 6298, whole 2-byte frames only.
    EXPECT_EQ(w.dataBytes, (bytes.size() - 44) / 2 * 2);
}

} // namespace
