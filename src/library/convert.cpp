/*
 * Converts a WAV recording to MP3 behind a small progress window. ReadWavPcm walks the file's RIFF
 * chunks to find the PCM format and the byte range of the samples. Wave2MP3 then reads that range
 * in fixed chunks, hands each chunk to an encoder started on a feed stream with the LAME command
 * line, and pumps events between chunks so Cancel can clear IsConverting. While IsConverting is
 * set, closeEvent and reject refuse every close request, so the window closes only when Wave2MP3
 * ends. FormConvert hands out one window, created on first use and kept for later conversions.
 */
#include "library/convert.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <cstring>
#include <vector>

#include "audiolib/encode.h"
#include "library/file_ops.h"
#include "output/output.h"
#include "platform/clock.h"
#include "platform/prompt.h"
#include "skin/look.h"
#include "state/state.h"

namespace library {

namespace {

// Bytes read from the source and written to the encoder per step; the progress bar moves once per
// step.
constexpr uint32_t kTransferBytes = 10000;

// Little-endian: the last byte ends up highest. Example: bytes 44 AC 00 00 with n = 4 give
// 0x0000AC44 = 44100.
uint32_t LE(const unsigned char* p, int n) {
    uint32_t v = 0;
    for (int i = n - 1; i >= 0; --i)
        v = (v << 8) | p[i];
    return v;
}

// Only a full read counts: a short read near the end of the file or an error gives false.
bool ReadAt(int fd, uint64_t at, void* buf, size_t n) {
    ssize_t r = ::pread(fd, buf, n, static_cast<off_t>(at));
    return r == static_cast<ssize_t>(n);
}

// Closes the descriptor on every return path; a negative value means there is nothing to close.
class Fd {
  public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    int get() const { return fd_; }

  private:
    int fd_;
};

} // namespace

// `out` is written only on success, and the walk stops at the first data chunk, so chunks after it
// are never read.
bool ReadWavPcm(const std::string& path, WavPcm* out) {
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) return false;
    struct stat st;
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    const uint64_t size = static_cast<uint64_t>(st.st_size);
    unsigned char head[12];
    if (!ReadAt(fd.get(), 0, head, 12) || std::memcmp(head, "RIFF", 4) != 0 ||
        std::memcmp(head + 8, "WAVE", 4) != 0)
        return false;
    WavPcm w;
    bool haveFmt = false;
    uint64_t at = 12;
    // Ends when fewer than 8 bytes are left for a chunk header; a file without a data chunk gives
    // false.
    while (at + 8 <= size) {
        unsigned char ch[8];
        if (!ReadAt(fd.get(), at, ch, 8)) return false;
        const uint64_t len = LE(ch + 4, 4);
        const uint64_t body = at + 8;
        if (std::memcmp(ch, "fmt ", 4) == 0) {
            unsigned char f[16];
            // Only the first 16 bytes of fmt are read; byte rate and block align are skipped, and
            // any longer fmt body is stepped over by `len`.
            if (len < 16 || !ReadAt(fd.get(), body, f, 16)) return false;
            w.formatTag = static_cast<uint16_t>(LE(f, 2));
            w.channels = static_cast<uint16_t>(LE(f + 2, 2));
            w.sampleRate = LE(f + 4, 4);
            w.bitsPerSample = static_cast<uint16_t>(LE(f + 14, 2));
            haveFmt = true;
        } else if (std::memcmp(ch, "data", 4) == 0) {
            // A data chunk before fmt is rejected, since its format would be unknown.
            if (!haveFmt) return false;
            w.dataOffset = body;
            // A header written by a recorder that was stopped hard may claim
            // more than the file holds.
            w.dataBytes = std::min<uint64_t>(len, size - body);
            if ((w.formatTag != 1 && w.formatTag != 0xFFFE) || w.channels == 0 || w.channels > 8 ||
                w.sampleRate == 0 || (w.bitsPerSample != 8 && w.bitsPerSample != 16))
                return false;
            // Example: 2 channels of 16 bits make a frame of 4 bytes; 1003 data bytes become 1000,
            // so the encoder never gets half a frame.
            const uint64_t frame = w.channels * (w.bitsPerSample / 8u);
            w.dataBytes -= w.dataBytes % frame;
            *out = w;
            return true;
        }
        // Example: a chunk at 12 with len 17 puts the next one at 12 + 8 + 17 + 1 = 38.
        at = body + len + (len & 1); // chunks are padded to even sizes
    }
    return false;
}

TFormConvert::TFormConvert(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowStaysOnTopHint) {
    setWindowTitle("Converting WAV to MP3");
    setFixedSize(319, 137);
    mainwindow::FillBackground(this, QColor(228, 233, 231));
    LabSource = new QLabel("Source:", this);
    LabSource->move(6, 6);
    LabTarget = new QLabel("Target:", this);
    LabTarget->move(6, 24);
    Label1 = new QLabel("Converting... ", this);
    Label1->move(6, 46);
    for (QLabel* l : {LabSource, LabTarget, Label1})
        l->resize(307, 16);
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setGeometry(6, 60, 307, 21);
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setTextVisible(false);
    BtnCancel = new QPushButton("Cancel", this);
    BtnCancel->move(122, 102);
    connect(BtnCancel, &QPushButton::clicked, this, [this] { BtnCancelClick(); });
}

// Clearing the flag first lets closeEvent accept this close; the loop in Wave2MP3 sees the flag
// after its next ProcessEvents and stops.
void TFormConvert::BtnCancelClick() {
    IsConverting = false;
    close();
}

// While converting, the window's close button is ignored; Wave2MP3 clears the flag itself before
// its own close.
void TFormConvert::closeEvent(QCloseEvent* e) {
    if (IsConverting)
        e->ignore();
    else
        e->accept();
}

void TFormConvert::reject() {
    if (!IsConverting) QDialog::reject();
}

// Source and target come from shared state, so ConvertCurrentToMp3 must set FileOps.ConvertTarget
// before calling this.
void TFormConvert::Wave2MP3() {
    const std::string source = core::Session.SelectedFile;
    const std::string target = FileOps.ConvertTarget;
    LabSource->setText(QString::fromStdString("Source: " + FileNameOf(source)));
    LabTarget->setText(QString::fromStdString("Target:  " + FileNameOf(target)));
    ProgressBar1->setValue(0);
    Label1->setText("Converting... ");

    // Set before any events are pumped, so a close request during the conversion is refused.
    IsConverting = true;
    WavPcm wav;
    const bool readable = ReadWavPcm(source, &wav);
    // An unreadable header leaves -1 here, which skips the encoder and the loop but still ends
    // with close.
    Fd in(readable ? ::open(source.c_str(), O_RDONLY | O_CLOEXEC) : -1);
    audiolib::HSTREAM feed = 0;
    audiolib::HENCODE encoder = 0;
    if (in.get() >= 0) {
        feed = audiolib::StreamCreate(wav.sampleRate, wav.channels,
                                      wav.bitsPerSample == 8 ? audiolib::SAMPLE_8BITS : 0, nullptr,
                                      nullptr);
        const std::string commandLine = output::BuildLameCommandLine(target);
        encoder = feed ? audiolib::Encode_Start(feed, commandLine, audiolib::ENCODE_PAUSE) : 0;
    }
    // At most one message: an unreadable source is reported before an encoder that would not
    // start.
    if (in.get() < 0)
        platform::CurrentPrompt().Show(platform::MsgKind::Error,
                                       "Could not read " + FileNameOf(source) + " as a WAV file.");
    else if (!encoder)
        platform::CurrentPrompt().Show(platform::MsgKind::Error, "Could not start encoding");

    bool encoderFailed = false;
    std::vector<unsigned char> buffer(kTransferBytes);
    uint64_t position = 0;
    while (in.get() >= 0 && position < wav.dataBytes) {
        const size_t want =
            static_cast<size_t>(std::min<uint64_t>(kTransferBytes, wav.dataBytes - position));
        ssize_t got =
            ::pread(in.get(), buffer.data(), want, static_cast<off_t>(wav.dataOffset + position));
        if (got <= 0) break; // the file shrank under us: what is there is converted
        position += static_cast<uint64_t>(got);
        // After the first failed write no more writes are tried, but reading goes on so the
        // progress ends; the failure is handled after the loop.
        if (encoder && !encoderFailed &&
            !audiolib::Encode_Write(feed, buffer.data(), static_cast<uint32_t>(got)))
            encoderFailed = true;

        // Lets the Cancel click run during the conversion; it clears IsConverting.
        platform::ProcessEvents();
        if (!IsConverting) break;

        // dataBytes is above zero here because the loop runs only while position is below it.
        // Example: 250000 of 1000000 bytes gives 25.
        const int percent = static_cast<int>(position * 100 / wav.dataBytes);
        ProgressBar1->setValue(percent);
        Label1->setText(QString("Converting file ...%1%").arg(percent));
        if (!IsConverting) break;
    }

    // The encoder is stopped before its feed is freed; a failed stop counts as an encoder failure
    // too.
    if (feed) {
        if (encoder && !audiolib::Encode_Stop(feed)) encoderFailed = true;
        audiolib::StreamFreeDummy(feed);
    }
    // A cancelled conversion removes its partial MP3 without a message.
    if (!IsConverting) {
        ::unlink(target.c_str());
    } else if (encoder && encoderFailed) {
        // An encoder that died leaves a cut-off file that would pass for the
        // whole recording.
        ::unlink(target.c_str());
        platform::CurrentPrompt().Show(platform::MsgKind::Error,
                                       "The MP3 encoder stopped before the end of " +
                                           FileNameOf(source) + "; no MP3 file was written.");
    }
    // Cleared before close so closeEvent accepts it.
    IsConverting = false;
    close();
}

// Created without a parent on the first call and never deleted; every conversion reuses the same
// widgets.
TFormConvert& FormConvert() {
    static TFormConvert* form = new TFormConvert();
    return *form;
}

} // namespace library
