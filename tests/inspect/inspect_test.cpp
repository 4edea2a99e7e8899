// Summaries of real recordings made by the encoders, and of damaged files.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <QTemporaryDir>
#include <QTimer>
#include <cmath>
#include <ctime>

#include "audiolib/stream.h"
#include "inspect/inspect.h"
#include "state/state.h"
#include "support/audio_fixtures.h"

using namespace inspect;

namespace {

// Presetting the summary to "stale" means an empty result proves InspectFile cleared it itself
// rather than leaving an earlier line in place.
std::string Summary(const std::string& path) {
    core::Session.SelectedFileInfo = "stale";
    InspectFile(path);
    return core::Session.SelectedFileInfo;
}

// The file's average bitrate as the inspection computes it: the whole file
// over the decoded length.
int32_t Average(const std::string& path) {
    // Mirrors the inspection's own figure so tests can build the expected VBR, Ogg and FLAC lines;
    // returns -1 when the file cannot be opened as a decode stream.
    audiolib::HSTREAM h = audiolib::StreamCreateFile(path, 0, 0, audiolib::STREAM_DECODE);
    if (!h) return -1;
    double secs = audiolib::ChannelBytes2Seconds(h, audiolib::ChannelGetLength(h, 0));
    double bytes = static_cast<double>(audiolib::StreamGetFilePosition(h, audiolib::FILEPOS_END));
    audiolib::StreamFree(h);
    // Whole file size in bits over the decoded seconds, in kbps, rounded to nearest: e.g. 1764044
    // bytes over 10 s gives 1411.2352, so 1411.
    return static_cast<int32_t>(std::nearbyint(bytes * 8 / (secs * 1000)));
}

// Each test gets a fresh temporary directory, removed with the fixture, and P() builds paths
// inside it.
class Inspect : public testing::Test {
  protected:
    QTemporaryDir dir;
    std::string d;
    void SetUp() override {
        d = dir.path().toStdString();
        // MediaInfo is shared state that InspectFile fills in, so it is reset here to keep one
        // test's fields from showing up in the next.
        MediaInfo = MediaInfoState{};
    }
    std::string P(const std::string& n) const { return d + "/" + n; }
};

TEST_F(Inspect, Wav) {
    ASSERT_TRUE(fixtures::MakeWav(P("ten.wav"), 10.0, 44100, 2));
    // 10 s of 44100 Hz 16-bit stereo is 1764000 data bytes plus a 44-byte header; the summary's
    // 1411 comes from those bytes over 10 s.
    ASSERT_EQ(fixtures::ReadFile(P("ten.wav")).size(), 1764044u);
    EXPECT_EQ(Summary(P("ten.wav")), "1411 kbps, 44100 Hz, 16 bit stereo");
    EXPECT_EQ(MediaInfo.ChannelCount, 2);

    // 22094 bytes a second: 176.752 kbps.
    ASSERT_TRUE(fixtures::MakeWav(P("eight.WAV"), 1.0, 22050, 1, 8));
    EXPECT_EQ(Summary(P("eight.WAV")), "177 kbps, 22050 Hz, 8 bit mono");
    EXPECT_EQ(MediaInfo.BitsPerSample, 8);
}

TEST_F(Inspect, WavThatIsNotPlainPcmGetsItsWidthFromTheAverage) {
    // 32-bit float, format tag 3: not the PCM header, so the width is the
    // file's bits over its samples (header included, rounded).
    const int rate = 8000;
    std::string h = fixtures::WavHeader(rate, 1, 32, rate * 4);
    // Byte 20 of a WAV header holds the format tag; only its low byte is changed, from 1 to 3.
    h[20] = 3;
    ASSERT_TRUE(fixtures::WriteFile(P("float.wav"), h + std::string(rate * 4, '\0')));
    const std::string s = Summary(P("float.wav"));
    if (s.empty()) GTEST_SKIP() << "this FFmpeg does not read float WAV";
    // 32000 data bytes plus 44 header bytes over 1 s is 256352 bits a second, so 256 kbps, and
    // that over 8000 one-channel samples rounds to 32 bits.
    EXPECT_EQ(s, "256 kbps, 8000 Hz, 32 bit mono");
}

TEST_F(Inspect, Mp3ConstantAndVariable) {
    const std::string wav = P("src.wav");
    ASSERT_TRUE(fixtures::MakeWav(wav, 10.0, 44100, 2));
    ASSERT_TRUE(fixtures::Encode(wav, P("cbr.mp3"), "mp3", {"-b", "128", "-m", "j"}));
    EXPECT_EQ(Summary(P("cbr.mp3")), "128 kbps, 44100 Hz, joint stereo");
    EXPECT_FALSE(MediaInfo.VbrDetected);

    ASSERT_TRUE(fixtures::Encode(wav, P("vbr.mp3"), "mp3", {"-V", "2"}));
    const int32_t avg = Average(P("vbr.mp3"));
    // A variable-rate file is shown as "VBR" plus the average, so the expected text is built from
    // Average() rather than a fixed number.
    EXPECT_EQ(Summary(P("vbr.mp3")),
              "VBR " + std::to_string(avg) + " kbps, 44100 Hz, joint stereo");
    EXPECT_TRUE(MediaInfo.VbrDetected);

    ASSERT_TRUE(fixtures::MakeWav(wav, 3.0, 48000, 1));
    ASSERT_TRUE(fixtures::Encode(wav, P("mono.mp3"), "mp3", {"-b", "64", "-m", "m"}));
    EXPECT_EQ(Summary(P("mono.mp3")), "64 kbps, 48000 Hz, mono");
    EXPECT_EQ(MediaInfo.ChannelCount, 1);
}

TEST_F(Inspect, Mp3TagAreaAndStamp) {
    ASSERT_TRUE(fixtures::MakeRecording(P("t.mp3"), "mp3", 2.0));
    std::string tag = "TAG" + std::string(125, 'x');
    ASSERT_TRUE(fixtures::WriteFile(P("t.mp3"), fixtures::ReadFile(P("t.mp3")) + tag));
    std::tm t{};
    t.tm_year = 2024 - 1900;
    t.tm_mon = 2;
    t.tm_mday = 5;
    t.tm_hour = 9;
    t.tm_min = 7;
    t.tm_sec = 3;
    t.tm_isdst = -1;
    // Access and modification times are both set to the same local time; the expected TagStamp
    // below is derived from this modification time.
    struct timespec times[2] = {{mktime(&t), 0}, {mktime(&t), 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, P("t.mp3").c_str(), times, 0), 0);
    InspectFile(P("t.mp3"));
    // The 128 bytes appended after the audio, starting "TAG", must come back unchanged as the tag
    // block.
    EXPECT_EQ(std::string(MediaInfo.TagBlock.begin(), MediaInfo.TagBlock.end()), tag);
    EXPECT_EQ(MediaInfo.TagStamp, (22629 << 16) | 18657);

    // Under 1000 bytes: no tag, no header parse; the previous tag is gone.
    ASSERT_TRUE(fixtures::WriteFile(P("small.mp3"), std::string(999, '\x55')));
    InspectFile(P("small.mp3"));
    // The 999-byte file is inspected right after the tagged one, so an all-zero block shows the
    // earlier tag was cleared, not kept.
    EXPECT_EQ(MediaInfo.TagBlock, (std::array<uint8_t, 128>{}));
}

TEST_F(Inspect, Mp3CraftedFramesAt48000) {
    // Frames of exactly 384 bytes (128 kbps, 48000 Hz), silent side info.
    std::string frame(384, '\0');
    frame[0] = '\xFF';
    frame[1] = '\xFB';
    frame[2] = '\x94';
    frame[3] = '\x44';
    std::string file;
    for (int i = 0; i < 200; ++i)
        file += frame;
    ASSERT_TRUE(fixtures::WriteFile(P("crafted.mp3"), file));
    InspectFile(P("crafted.mp3"));
    EXPECT_EQ(MediaInfo.SampleRate, 48000);
    EXPECT_EQ(MediaInfo.ChannelText, "joint stereo");
    // The header fields above come from the frames themselves and are checked first; only the
    // summary depends on FFmpeg accepting these frames.
    if (core::Session.SelectedFileInfo.empty()) GTEST_SKIP() << "FFmpeg refused the frames";
    EXPECT_EQ(core::Session.SelectedFileInfo, "128 kbps, 48000 Hz, joint stereo");
}

TEST_F(Inspect, OggWithNominalBitrate) {
    const std::string wav = P("src.wav");
    ASSERT_TRUE(fixtures::MakeWav(wav, 5.0, 44100, 2));
    // A name that needs its quotes: blanks and a double quote.
    const std::string ogg = P("my \"take\" 1.ogg");
    ASSERT_TRUE(fixtures::Encode(wav, ogg, "ogg", {"-b", "128"}));
    const int32_t avg = Average(ogg);
    // Ogg summaries show the nominal bitrate, a slash, then the measured average.
    EXPECT_EQ(Summary(ogg), "128/" + std::to_string(avg) + " kbps, 44100 Hz, stereo");
}

TEST_F(Inspect, FlacAndWma) {
    ASSERT_TRUE(fixtures::MakeRecording(P("a.flac"), "flac", 4.0, 44100, 2));
    EXPECT_EQ(Summary(P("a.flac")),
              std::to_string(Average(P("a.flac"))) + " kbps, 44100 Hz, 16 bit stereo");

    // The average lies a little above what the encoder was asked for; the
    // summary shows the list step at or below it.
    const struct {
        uint32_t bitrate;
        int chans;
        const char* summary;
    } wma[] = {{128000, 2, "128 kbps, 44100 Hz, stereo"},
               {96000, 2, "96 kbps, 44100 Hz, stereo"},
               {64000, 1, "64 kbps, 44100 Hz, mono"}};
    for (const auto& c : wma) {
        const std::string path = P("w" + std::to_string(c.bitrate) + ".wma");
        ASSERT_TRUE(fixtures::MakeWma(path, 6.0, 44100, c.chans, c.bitrate));
        const int32_t avg = Average(path);
        // The average must lie in [asked, asked × 5/4), e.g. 128 to 159 for 128000, so the
        // expected line holds only the rounded-down step.
        ASSERT_GE(avg, static_cast<int32_t>(c.bitrate / 1000));
        ASSERT_LT(avg, static_cast<int32_t>(c.bitrate / 1000) * 5 / 4);
        EXPECT_EQ(Summary(path), c.summary) << avg;
    }
}

TEST_F(Inspect, DamagedAndForeignFilesGiveNoSummaryOrASafeOne) {
    const std::string mp3 = P("good.mp3");
    ASSERT_TRUE(fixtures::MakeRecording(mp3, "mp3", 2.0));
    const std::string bytes = fixtures::ReadFile(mp3);
    ASSERT_TRUE(fixtures::WriteFile(P("empty.wav"), ""));
    ASSERT_TRUE(fixtures::WriteFile(P("header.wav"), fixtures::WavHeader(44100, 2, 16, 0)));
    ASSERT_TRUE(fixtures::WriteFile(P("cut.mp3"), bytes.substr(0, 1000)));
    ASSERT_TRUE(fixtures::WriteFile(P("garbage.ogg"), std::string(5000, '\xA5')));
    ASSERT_TRUE(fixtures::WriteFile(P("empty.flac"), ""));
    ASSERT_TRUE(fixtures::MakeWav(P("notes.txt"), 1.0, 8000, 1));
    ASSERT_EQ(mkfifo(P("pipe.mp3").c_str(), 0600), 0);
    // A missing file, a FIFO, an empty file, filler bytes and a WAV under a .txt name must all end
    // with an empty summary.
    for (const char* n :
         {"empty.wav", "empty.flac", "garbage.ogg", "missing.wma", "notes.txt", "pipe.mp3"})
        EXPECT_EQ(Summary(P(n)), "") << n;
    // These may or may not open; they must not crash and give a sane line.
    for (const char* n : {"header.wav", "cut.mp3"}) {
        const std::string s = Summary(P(n));
        if (!s.empty()) {
            // Any line given for a header-only WAV or a 1000-byte cut MP3 must at least contain
            // the rate field.
            EXPECT_NE(s.find(" Hz, "), std::string::npos) << n << ": " << s;
        }
    }
}

TEST(ConsoleTool, CollectsOutputWithoutAShellAndNeverBlocks) {
    // Larger than a pipe holds.
    std::string big = RunConsoleTool("seq 100000");
    // seq prints 9 two-byte, 90 three-byte, 900 four-byte, 9000 five-byte, 90000 six-byte lines
    // and one seven-byte line: 588895 bytes, more than a pipe buffer, so output must be read while
    // the tool runs.
    EXPECT_EQ(big.size(), 588895u);
    EXPECT_EQ(big.substr(big.size() - 7), "100000\n");
    EXPECT_EQ(RunConsoleTool("true"), "");
    // An unknown program, like an empty command, yields an empty string rather than an error.
    EXPECT_EQ(RunConsoleTool("no-such-tool-kestrune \"x\""), "");
    EXPECT_EQ(RunConsoleTool(""), "");
    // Shell syntax is just text to the tool.
    EXPECT_EQ(RunConsoleTool("echo \"a; rm -rf x\" '$(id)' `b`"), "a; rm -rf x '$(id)' `b`\n");
    // A tool that never ends is stopped.
    EXPECT_EQ(RunConsoleTool("sleep 30", 300), "");
}

// A stand-in ogginfo on PATH that takes its time, so the inspection waits
// and lets events run.
class SlowTool : public testing::Test {
  protected:
    QTemporaryDir dir;
    std::string oldPath;
    void SetUp() override {
        // The stub ogginfo sleeps 0.4 s, then prints a fixed nominal bitrate of 112.
        const std::string tool = dir.path().toStdString() + "/ogginfo";
        ASSERT_TRUE(fixtures::WriteFile(
            tool, "#!/bin/sh\nsleep 0.4\necho 'Nominal bitrate: 112.000000 kb/s'\n"));
        chmod(tool.c_str(), 0755);
        oldPath = getenv("PATH");
        // The stub's directory is put first on PATH so it is found before any real ogginfo;
        // TearDown puts the old PATH back.
        setenv("PATH", (dir.path().toStdString() + ":" + oldPath).c_str(), 1);
        MediaInfo = MediaInfoState{};
    }
    void TearDown() override { setenv("PATH", oldPath.c_str(), 1); }
};

TEST_F(SlowTool, EventsRunAndANewerInspectionWins) {
    const std::string ogg = dir.path().toStdString() + "/a.ogg";
    const std::string wav = dir.path().toStdString() + "/b.wav";
    ASSERT_TRUE(fixtures::MakeRecording(ogg, "ogg", 2.0));
    ASSERT_TRUE(fixtures::MakeWav(wav, 10.0, 44100, 2));

    int ticks = 0;
    QTimer tick;
    tick.setInterval(0);
    // A zero-interval timer only ticks when the event loop runs, so a nonzero count shows
    // InspectFile kept processing events while waiting for the tool.
    QObject::connect(&tick, &QTimer::timeout, [&] { ++ticks; });
    tick.start();
    InspectFile(ogg);
    tick.stop();
    EXPECT_GT(ticks, 0);
    EXPECT_EQ(core::Session.SelectedFileInfo.substr(0, 4), "112/");

    // The user picks another file while ogginfo runs.
    bool once = false;
    // This fires during the slow ogg inspection below and starts a WAV inspection in the middle of
    // it.
    QTimer::singleShot(0, [&] {
        once = true;
        InspectFile(wav);
    });
    InspectFile(ogg);
    EXPECT_TRUE(once);
    // The WAV result must survive: when the ogg inspection resumes after its tool ends, it must
    // not overwrite the newer summary or bit depth.
    EXPECT_EQ(core::Session.SelectedFileInfo, "1411 kbps, 44100 Hz, 16 bit stereo");
    EXPECT_EQ(MediaInfo.BitsPerSample, 16);
}

} // namespace
