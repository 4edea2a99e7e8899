/*
 * Checks that audiolib decode streams report the format, file size and length of recordings made
 * in several formats, hand out PCM that matches the encoded tone, and seek to whole-frame byte
 * positions. A parameterized fixture writes one four-second recording per format case into a
 * temporary directory in SetUp. Each test opens that recording with StreamCreateFile, reads it
 * through ChannelGetData in 10000-byte chunks via DrainPcm, and frees it. Lossless cases are
 * compared sample by sample with the expected PCM, while lossy cases are judged by decoded length
 * and by where the tone first gets loud. Further tests cover 8-bit WAV, streams opened for
 * playback, dead handles, WAV headers that misstate their data size, and damaged or non-audio
 * input.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QTemporaryDir>
#include <cstdlib>
#include <string>
#include <vector>

#include "audiolib/stream.h"
#include "support/audio_fixtures.h"

using namespace audiolib;

namespace {

// One recording to test: its container extension, sample rate and channel count, whether it is
// lossless, and how far a lossy decode may drift. Every lossless case has both tolerances at zero,
// so its checks are exact.
struct FormatCase {
    const char* ext;
    int rate;
    int chans;
    double lengthTolerance; // seconds the reported length may differ from what was encoded
    bool lossless;
    double onsetTolerance; // seconds the decoded tone may start off its place
};

// Encoder delay, padding and container granularity differ per format.
const FormatCase kFormats[] = {
    {"wav", 44100, 2, 0.0, true, 0},
    {"wav", 48000, 1, 0.0, true, 0},
    {"flac", 44100, 2, 0.0, true, 0},
    {"flac", 32000, 1, 0.0, true, 0},
    {"mp3", 44100, 2, 0.06, false, 0.02},
    {"ogg", 44100, 2, 0.02, false, 0.02},
    // The WMA encoder's first 2048-sample block does not come back.
    {"wma", 44100, 2, 0.08, false, 0.05},
};

// Builds the test name suffix from the case, e.g. {"flac", 32000, 1} gives "flac32000_1". The rate
// and channel count are what keep the two wav cases apart, and the two flac cases too.
std::string Name(const testing::TestParamInfo<FormatCase>& i) {
    return std::string(i.param.ext) + std::to_string(i.param.rate) + "_" +
           std::to_string(i.param.chans);
}

// Reads the whole stream from where it is, in the 10000-byte chunks callers use.
std::vector<int16_t> DrainPcm(HSTREAM h) {
    std::vector<int16_t> pcm;
    // 5000 int16 samples are exactly the 10000 bytes requested per call.
    std::vector<int16_t> buf(5000);
    for (;;) {
        // ChannelGetData returns a byte count. A zero or negative result ends the loop, so both
        // the end of the stream and an error stop the drain.
        int32_t n = ChannelGetData(h, buf.data(), 10000);
        if (n <= 0) break;
        // n counts bytes, so only the first n / 2 samples of the buffer are kept.
        pcm.insert(pcm.end(), buf.begin(), buf.begin() + n / 2);
    }
    return pcm;
}

// Frame index of the first sample louder than the silence the fixtures lead with.
long FirstLoudFrame(const std::vector<int16_t>& pcm, int chans) {
    // Scans interleaved samples, so dividing the sample index by chans gives the frame; e.g.
    // stereo sample 88201 lies in frame 44100. A threshold of 2000 skips the silent lead-in. The
    // function returns -1 if nothing is loud.
    for (size_t i = 0; i < pcm.size(); ++i)
        if (std::abs(pcm[i]) > 2000) return static_cast<long>(i) / chans;
    return -1;
}

// Gives each test a fresh temporary directory holding one recording at path. dir lives as long as
// the test, so the file stays on disk while streams read it.
class DecodeFormat : public testing::TestWithParam<FormatCase> {
  protected:
    QTemporaryDir dir;
    std::string path;
    void SetUp() override {
        const FormatCase& c = GetParam();
        path = dir.path().toStdString() + "/take." + c.ext;
        // One second of silence then three of tone: the onset shows where a
        // seek really landed.
        ASSERT_TRUE(fixtures::MakeRecording(path, c.ext, 4.0, c.rate, c.chans, 1.0));
    }
};

// Opens the recording as a decode-only stream. Checks the reported format, the file size, and the
// length in bytes and seconds. Then checks that draining it yields the expected PCM and takes the
// stream from playing to stopped.
TEST_P(DecodeFormat, InfoLengthAndFullDecode) {
    const FormatCase& c = GetParam();
    HSTREAM h = StreamCreateFile(path, 0, 0, STREAM_DECODE);
    ASSERT_NE(h, 0u);
    ChannelInfo info;
    ASSERT_TRUE(ChannelGetInfo(h, &info));
    EXPECT_EQ(info.freq, static_cast<uint32_t>(c.rate));
    EXPECT_EQ(info.chans, static_cast<uint32_t>(c.chans));
    // Every case here decodes to 16-bit samples, so the 8-bit flag must be clear.
    EXPECT_EQ(info.flags & SAMPLE_8BITS, 0u);
    // The WAV PCM type must be reported for the wav cases and for no other.
    EXPECT_EQ(info.ctype == CTYPE_STREAM_WAV_PCM, std::string(c.ext) == "wav");

    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    // The end file position must equal the size that stat reports for the file on disk.
    EXPECT_EQ(StreamGetFilePosition(h, FILEPOS_END), static_cast<uint64_t>(st.st_size));

    const uint64_t len = ChannelGetLength(h, POS_BYTE);
    // Bytes per frame: 2 bytes per 16-bit sample times the channel count, e.g. 4 for stereo.
    const uint64_t bpf = 2u * static_cast<uint64_t>(c.chans);
    EXPECT_EQ(len % bpf, 0u);
    const double secs = ChannelBytes2Seconds(h, len);
    // The added 1e-9 keeps lossless cases, whose tolerance is zero, from failing on floating-point
    // rounding.
    EXPECT_NEAR(secs, 4.0, c.lengthTolerance + 1e-9);
    if (c.lossless) {
        // For lossless formats the length is exact, e.g. 4 s x 44100 Hz x 4 bytes = 705600 bytes
        // for stereo wav.
        EXPECT_EQ(len, static_cast<uint64_t>(4 * c.rate) * bpf);
    }

    // A fresh decode stream counts as playing and starts at byte 0.
    EXPECT_EQ(ChannelIsActive(h), ACTIVE_PLAYING);
    EXPECT_EQ(ChannelGetPosition(h, POS_BYTE), 0u);
    std::vector<int16_t> pcm = DrainPcm(h);
    EXPECT_EQ(ChannelIsActive(h), ACTIVE_STOPPED);
    // The position advances by exactly the bytes handed out.
    EXPECT_EQ(ChannelGetPosition(h, POS_BYTE), pcm.size() * 2);
    if (c.lossless) {
        EXPECT_EQ(pcm, fixtures::TonePcm(4.0, c.rate, c.chans, 1.0));
    } else {
        // Encoder delay and padding may make a lossy decode run slightly long or short, but it
        // must stay within 0.1 s of four seconds.
        EXPECT_NEAR(static_cast<double>(pcm.size() * 2) / (c.rate * bpf), 4.0, 0.1);
        // The tone starts after one second of silence, so the first loud frame should sit near
        // frame rate, e.g. 44100 +/- 882 for mp3's 0.02 s tolerance.
        EXPECT_NEAR(FirstLoudFrame(pcm, c.chans), c.rate, c.rate * c.onsetTolerance);
    }
    EXPECT_TRUE(StreamFree(h));
}

// Seeks one stream by byte position to three targets in turn. For each, checks that the reported
// position matches exactly, that the remainder has the right length, and that the tone onset falls
// where the target implies.
TEST_P(DecodeFormat, SeekLandsExactlyOnTheTarget) {
    const FormatCase& c = GetParam();
    HSTREAM h = StreamCreateFile(path, 0, 0, STREAM_DECODE);
    ASSERT_NE(h, 0u);
    const uint64_t bpf = 2u * static_cast<uint64_t>(c.chans);
    // Forward past the onset, back before it, and to the very start.
    for (double target : {2.5, 0.75, 0.0}) {
        // The target is truncated to whole frames: 2.5 s at 44100 Hz stereo gives 110250 frames x
        // 4 = 441000 bytes.
        const uint64_t pos = static_cast<uint64_t>(target * c.rate) * bpf;
        ASSERT_TRUE(ChannelSetPosition(h, pos, POS_BYTE)) << target;
        EXPECT_EQ(ChannelGetPosition(h, POS_BYTE), pos);
        std::vector<int16_t> pcm = DrainPcm(h);
        const double rest = static_cast<double>(pcm.size() * 2) / (c.rate * bpf);
        // After the seek, 4 - target seconds remain, e.g. 1.5 s for a target of 2.5.
        EXPECT_NEAR(rest, 4.0 - target, c.lossless ? 1e-9 : 0.1) << target;
        if (target < 1.0) {
            // Before the onset, the tone should start (1 - target) seconds into the remainder,
            // e.g. 0.25 s = 11025 frames for 0.75 at 44100 Hz. The extra rate / 1000 frames allows
            // one millisecond.
            EXPECT_NEAR(FirstLoudFrame(pcm, c.chans), (1.0 - target) * c.rate,
                        c.rate * c.onsetTolerance + c.rate / 1000)
                << target;
        } else {
            // Past the onset the tone is already sounding, so a loud sample must appear within
            // rate / 200 frames, i.e. 5 ms.
            EXPECT_LT(FirstLoudFrame(pcm, c.chans), c.rate / 200) << target;
        }
        if (c.lossless) {
            std::vector<int16_t> all = fixtures::TonePcm(4.0, c.rate, c.chans, 1.0);
            // pos / 2 turns the byte offset into a sample index, so the drained remainder must
            // equal the expected PCM from that index on.
            EXPECT_TRUE(std::equal(pcm.begin(), pcm.end(), all.begin() + pos / 2)) << target;
        }
    }
    // The end is a place to be; beyond it is not.
    const uint64_t len = ChannelGetLength(h, POS_BYTE);
    // Seeking to the length itself must succeed; seeking ten frames past it must fail.
    EXPECT_TRUE(ChannelSetPosition(h, len, POS_BYTE));
    EXPECT_FALSE(ChannelSetPosition(h, len + 10 * bpf, POS_BYTE));
    StreamFree(h);
}

// Runs both DecodeFormat tests once for each kFormats entry, named by Name.
INSTANTIATE_TEST_SUITE_P(Formats, DecodeFormat, testing::ValuesIn(kFormats), Name);

// An 8-bit mono WAV is reported as 8-bit, with one byte per frame, so one second at 22050 Hz is
// 22050 bytes. The bytes handed out equal the file after its 44-byte header, unchanged.
TEST(Decode, EightBitWavHandsOutUnsignedBytes) {
    QTemporaryDir dir;
    const std::string path = dir.path().toStdString() + "/eight.wav";
    ASSERT_TRUE(fixtures::MakeWav(path, 1.0, 22050, 1, 8, 0.5));
    HSTREAM h = StreamCreateFile(path, 0, 0, STREAM_DECODE);
    ASSERT_NE(h, 0u);
    ChannelInfo info;
    ASSERT_TRUE(ChannelGetInfo(h, &info));
    EXPECT_EQ(info.flags & SAMPLE_8BITS, SAMPLE_8BITS);
    EXPECT_EQ(info.ctype, CTYPE_STREAM_WAV_PCM);
    EXPECT_EQ(ChannelGetLength(h, POS_BYTE), 22050u);
    EXPECT_DOUBLE_EQ(ChannelBytes2Seconds(h, 22050), 1.0);
    std::vector<uint8_t> buf(22050);
    ASSERT_EQ(ChannelGetData(h, buf.data(), 22050), 22050);
    const std::string file = fixtures::ReadFile(path);
    EXPECT_EQ(std::string(buf.begin(), buf.end()), file.substr(44));
    StreamFree(h);
}

// Without STREAM_DECODE the stream is for playback. Its length is known (1 s x 44100 x 4 = 176400
// bytes), but it stays stopped until played and refuses ChannelGetData with -1.
TEST(Decode, PlayableStreamWithoutPlaybackHasLengthButNoData) {
    QTemporaryDir dir;
    const std::string path = dir.path().toStdString() + "/a.wav";
    ASSERT_TRUE(fixtures::MakeWav(path, 1.0, 44100, 2));
    HSTREAM h = StreamCreateFile(path, 0, 0, 0);
    ASSERT_NE(h, 0u);
    EXPECT_EQ(ChannelGetLength(h, POS_BYTE), 176400u);
    EXPECT_EQ(ChannelIsActive(h), ACTIVE_STOPPED);
    int16_t buf[16];
    EXPECT_EQ(ChannelGetData(h, buf, sizeof buf), -1);
    EXPECT_TRUE(StreamFree(h));
}

// Two opens of one file give different handles. After one is freed, that handle, 0, and a
// never-issued number all fail every call with its error value, while the other stream keeps
// working.
TEST(Decode, HandlesAreDistinctAndDeadOnesFailSafely) {
    QTemporaryDir dir;
    const std::string path = dir.path().toStdString() + "/a.wav";
    ASSERT_TRUE(fixtures::MakeWav(path, 0.5, 44100, 2));
    HSTREAM a = StreamCreateFile(path, 0, 0, STREAM_DECODE);
    HSTREAM b = StreamCreateFile(path, 0, 0, STREAM_DECODE);
    ASSERT_NE(a, 0u);
    ASSERT_NE(b, 0u);
    EXPECT_NE(a, b);
    EXPECT_TRUE(StreamFree(a));
    int16_t buf[64];
    ChannelInfo info;
    for (HSTREAM dead : {a, 0u, 12345678u}) {
        EXPECT_FALSE(StreamFree(dead));
        EXPECT_FALSE(ChannelGetInfo(dead, &info));
        // Calls that return a length or position report failure with all bits set.
        EXPECT_EQ(ChannelGetLength(dead, POS_BYTE), static_cast<uint64_t>(-1));
        EXPECT_EQ(ChannelGetPosition(dead, POS_BYTE), static_cast<uint64_t>(-1));
        EXPECT_EQ(StreamGetFilePosition(dead, FILEPOS_END), static_cast<uint64_t>(-1));
        EXPECT_FALSE(ChannelSetPosition(dead, 0, POS_BYTE));
        EXPECT_LT(ChannelBytes2Seconds(dead, 100), 0);
        EXPECT_EQ(ChannelIsActive(dead), ACTIVE_STOPPED);
        EXPECT_EQ(ChannelGetData(dead, buf, sizeof buf), -1);
    }
    // b is untouched by a's end.
    EXPECT_EQ(ChannelGetData(b, buf, sizeof buf), static_cast<int32_t>(sizeof buf));
    // Partial frames are never handed out; a request below one frame gets none.
    EXPECT_EQ(ChannelGetData(b, buf, 7), 4);
    EXPECT_EQ(ChannelGetData(b, buf, 3), 0);
    StreamFree(b);
}

// A header written when the recording began, never completed, or a file cut
// short: the length is what the file holds, not what the header claims.
TEST(Decode, WavLengthComesFromTheDataPresent) {
    QTemporaryDir dir;
    const std::string pcm(44100 * 4, '\0'); // one second, 44100 Hz stereo 16-bit
    const struct {
        const char* name;
        // claimed is the data size written into the header: zero, all bits set, or ten seconds
        // when only one second follows.
        uint32_t claimed;
    } cases[] = {{"provisional", 0}, {"unknown", 0xFFFFFFFFu}, {"cut", 10 * 44100 * 4}};
    for (const auto& c : cases) {
        const std::string path = dir.path().toStdString() + "/" + c.name + ".wav";
        ASSERT_TRUE(fixtures::WriteFile(path, fixtures::WavHeader(44100, 2, 16, c.claimed) + pcm));
        HSTREAM h = StreamCreateFile(path, 0, 0, STREAM_DECODE);
        ASSERT_NE(h, 0u) << c.name;
        // Both the reported length and the drained bytes must equal the 176400 bytes actually
        // written.
        EXPECT_EQ(ChannelGetLength(h, POS_BYTE), pcm.size()) << c.name;
        EXPECT_EQ(DrainPcm(h).size() * 2, pcm.size()) << c.name;
        StreamFree(h);
    }
}

// Nothing that is not a recording opens, and nothing damaged crashes or hangs.
TEST(Decode, BadInputGivesNoHandleOrAShortStream) {
    QTemporaryDir dir;
    const std::string d = dir.path().toStdString();
    const std::string mp3 = d + "/good.mp3";
    ASSERT_TRUE(fixtures::MakeRecording(mp3, "mp3", 2.0));
    const std::string mp3Bytes = fixtures::ReadFile(mp3);
    const std::string ogg = d + "/good.ogg";
    ASSERT_TRUE(fixtures::MakeRecording(ogg, "ogg", 2.0));
    const std::string oggBytes = fixtures::ReadFile(ogg);
    // 20000 bytes of a fixed arithmetic pattern rather than audio, saved as noise.mp3.
    std::string garbage(20000, '\0');
    for (size_t i = 0; i < garbage.size(); ++i)
        garbage[i] = static_cast<char>((i * 2654435761u) >> 13);

    ASSERT_TRUE(fixtures::WriteFile(d + "/empty.wav", ""));
    ASSERT_TRUE(fixtures::WriteFile(d + "/text.wav", "not a recording\n"));
    ASSERT_TRUE(fixtures::WriteFile(d + "/header.wav", fixtures::WavHeader(44100, 2, 16, 0)));
    ASSERT_TRUE(fixtures::WriteFile(d + "/noise.mp3", garbage));
    // Only the first 3000 bytes of a valid mp3.
    ASSERT_TRUE(fixtures::WriteFile(d + "/cut.mp3", mp3Bytes.substr(0, 3000)));
    ASSERT_TRUE(fixtures::WriteFile(d + "/cut.ogg", oggBytes.substr(0, oggBytes.size() / 2)));
    std::string holed = mp3Bytes;
    // Sets every 997th byte from offset 2000 to 0xFF, damaging the stream throughout while leaving
    // its start intact.
    for (size_t i = 2000; i < holed.size(); i += 997)
        holed[i] = static_cast<char>(0xFF);
    ASSERT_TRUE(fixtures::WriteFile(d + "/holed.mp3", holed));
    // A FIFO and a directory named as .wav must both be refused. If opening waited on the FIFO for
    // a writer, this test would hang.
    ASSERT_EQ(mkfifo((d + "/fifo.wav").c_str(), 0600), 0);
    ASSERT_EQ(mkdir((d + "/folder.wav").c_str(), 0700), 0);

    for (const char* name : {"missing.wav", "empty.wav", "text.wav", "fifo.wav", "folder.wav"})
        EXPECT_EQ(StreamCreateFile(d + "/" + name, 0, 0, STREAM_DECODE), 0u) << name;
    EXPECT_EQ(StreamCreateFile("", 0, 0, STREAM_DECODE), 0u);
    // Opening the valid mp3 with 100 as the second argument is refused.
    EXPECT_EQ(StreamCreateFile(mp3, 100, 0, STREAM_DECODE), 0u);

    // These may open; whatever they hold must decode without harm, and never
    // beyond a sane length.
    for (const char* name : {"header.wav", "noise.mp3", "cut.mp3", "cut.ogg", "holed.mp3"}) {
        HSTREAM h = StreamCreateFile(d + "/" + name, 0, 0, STREAM_DECODE);
        // Refusing a file here is acceptable; only files that open are exercised.
        if (!h) continue;
        ChannelInfo info;
        EXPECT_TRUE(ChannelGetInfo(h, &info));
        // Caps the output at 10 s of 48000 Hz stereo samples, a bound on what damaged input may
        // yield.
        EXPECT_LE(DrainPcm(h).size(), 10u * 48000 * 2) << name;
        // Seeks to 4 x chans x 1000 bytes (8000 for stereo) and drains again. Neither result is
        // checked, only that both calls return.
        ChannelSetPosition(h, 4 * info.chans * 1000, POS_BYTE);
        DrainPcm(h);
        StreamFree(h);
    }
}

} // namespace
