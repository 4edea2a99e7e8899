/*
 * Shows the player window for the session's selected file and drives playback through audiolib,
 * keeping the stream handle, byte length, drag state and slider scales in the global Player and
 * flags in core::Session. The constructor builds skin pictures, labels, buttons and two slider
 * handles whose MouseLabel callbacks feed the drag handlers; PlayFile opens the stream and lays
 * out title, times and sliders. Timer1 draws the spectrum while playing and TimerStatus runs
 * StatusStep to move the position handle and time label; both stop when the window is hidden and
 * resting, and WakeTimers restarts them before anything plays. A position drag keeps its byte
 * target in PendingSeek and seeks only on release.
 */
#include "playback/player.h"

#include <QCloseEvent>
#include <QCursor>
#include <QFileInfo>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <algorithm>
#include <cmath>

#include "audiolib/stream.h"
#include "platform/prompt.h"
#include "skin/blit.h"
#include "skin/hint.h"
#include "skin/images.h"
#include "skin/look.h"
#include "skin/skin_button.h"
#include "state/duration.h"
#include "state/rounding.h"
#include "state/settings.h"
#include "state/state.h"

namespace playback {

// Holds the stream handle, byte length, scales, drag start and pending seek used across the
// handlers below.
PlayerState Player;
// Set by the constructor; the destructor clears it only when it still points at that window.
TFormPlayer* FormPlayer = nullptr;

namespace {

// Left edges of the position and volume bars; the handles themselves start at 24 and 208.
constexpr int kPosBarLeft = 24, kVolBarLeft = 211;
constexpr int kSliderTop = 181, kBarTop = 189, kBarHeight = 5;
// Pixel width that the file name plus its info may take in the title row.
constexpr int kTitleLimit = 260;
const char* const kZeroTime = "00:00:00";
const char* const kPosHint = "Playback Position - ";

QFont FormFont() {
    QFont f("Liberation Sans");
    f.setPixelSize(11);
    return f;
}

// Pads values below ten with a leading zero and keeps the first two characters, so 7 gives "07"
// and 123 gives "12".
std::string TwoDigits(uint16_t v) {
    std::string s = std::to_string(v);
    if (s.size() > 2) s.resize(2);
    if (v < 10) s = "0" + s;
    return s;
}

// A picture that reports mouse moves (and, for the slider handles, presses
// and releases) to the window.
class MouseLabel : public mainwindow::PictureLabel {
  public:
    using PictureLabel::PictureLabel;
    // Unset callbacks are skipped, but the events are still accepted so they stop at this label.
    std::function<void(Qt::MouseButton, int)> onDown;
    std::function<void(int)> onMove;
    std::function<void()> onUp;

  protected:
    void mousePressEvent(QMouseEvent* e) override {
        if (onDown) onDown(e->button(), static_cast<int>(e->position().x()));
        e->accept();
    }
    void mouseMoveEvent(QMouseEvent* e) override {
        if (onMove) onMove(static_cast<int>(e->position().x()));
        e->accept();
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (onUp) onUp();
        e->accept();
    }
};

// An empty selected file name means there is nothing to play; handlers return early on it.
bool HasFile() {
    return !core::Session.SelectedFile.empty();
}

// Keeps the low 32 bits of a 64-bit byte count or position.
uint32_t Low32(uint64_t v) {
    return static_cast<uint32_t>(v & 0xFFFFFFFFu);
}

} // namespace

std::string SecondsToTimeText(double s) {
    // A failed length (negative) or absurd value must not reach the unsigned casts.
    if (!(s >= 0)) s = 0;
    // Caps at 65535 hours so the hour value fits the uint16_t cast.
    if (s > 65535.0 * 3600) s = 65535.0 * 3600;
    const core::Hms t = core::SplitSeconds(s);
    // Seconds are clamped into 0..59 before the cast.
    return TwoDigits(static_cast<uint16_t>(t.h)) + ":" + TwoDigits(static_cast<uint16_t>(t.m)) +
           ":" + TwoDigits(static_cast<uint16_t>(std::clamp(t.s, 0.0, 59.0)));
}

TFormPlayer::TFormPlayer(PlayerPeers& peers, QWidget* parent) : QWidget(parent), peers_(peers) {
    FormPlayer = this;
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setWindowTitle(QString::fromStdString(core::Session.SelectedFile));
    setFixedSize(332, 269);
    setFont(FormFont());
    setFocusPolicy(Qt::StrongFocus);

    auto* bg = new MouseLabel(this);
    bg->setPixmap(mainwindow::Form4().Picture("ImagePlayer"));
    bg->setGeometry(0, 0, 333, 270);
    bg->setMouseTracking(true);
    // Any move over the background clears hover pictures and hides the hint.
    bg->onMove = [this](int) { ResetPlayerHover(); };
    ImagePlayer = bg;

    PaintScreen = new QLabel(this);
    PaintScreen->setGeometry(24, 62, 279, 111);
    mainwindow::FillBackground(PaintScreen, mainwindow::SkinColor);

    ImageFileProp = new QLabel(this);
    ImageFileProp->setGeometry(28, 33, 16, 16);
    ImageFileProp->setToolTip("File Properties");
    auto label = [this](const char* text, int x, int y, QColor color, const char* hint) {
        auto* l = new QLabel(text, this);
        l->move(x, y);
        mainwindow::SetTextColour(l, color);
        if (hint) l->setToolTip(hint);
        l->adjustSize();
        return l;
    };
    LabFile = label("", 44, 35, mainwindow::PlateTextColor, "File Properties");
    // Starts on the same spot as LabFile; PlayFile moves it to where the name ends.
    LabProp = label("", 44, 35, QColor(0, 90, 0), "File Properties");
    LabLength = label("Duration:", 132, 226, mainwindow::AccentColor, nullptr);
    LabTotalTime = label(kZeroTime, 184, 226, mainwindow::AccentColor, "File Length");
    LabTime = label(kZeroTime, 184, 241, mainwindow::AccentColor, "Playback Position");

    auto button = [this](const char* base, QPoint at, const char* hint) {
        auto* b = new mainwindow::SkinButton(this, QString(base) + "1", QString(base) + "2", at);
        b->setToolTip(hint);
        // Any hover marks HoverPending so the next move over the background restores the normal
        // pictures.
        b->onHover = [] { core::Session.HoverPending = true; };
        return b;
    };
    ImagePlay = button("ImagePlay", {24, 224}, "Play");
    ImagePlay->onClick = [this] { ImagePlayClick(); };
    ImagePause = button("ImagePause", {58, 224}, "Pause/Resume");
    ImagePause->onClick = [this] { ImagePauseClick(); };
    ImageStop = button("ImageStop", {92, 224}, "Stop");
    ImageStop->onClick = [this] { ImageStopClick(); };
    ImageClose = button("ImageClose", {308, 4}, "Close");
    ImageClose->onClick = [this] {
        core::Session.IsPaused = false;
        close();
    };
    ImageCloseP = button("ImageCloseP", {285, 225}, "Close");
    // Both close buttons share one handler, which clears the pause before closing.
    ImageCloseP->onClick = ImageClose->onClick;

    auto bar = [this](int left) {
        auto* b = new MouseLabel(this);
        b->setPixmap(mainwindow::Form4().Picture("ImageVolLine"));
        b->setScaledContents(true);
        // Bars start with zero width and hidden; SetPosBar and SetVolBar size them up to their
        // handle.
        b->setGeometry(left, kBarTop, 0, kBarHeight);
        b->setMouseTracking(true);
        b->onMove = [this](int) { ResetPlayerHover(); };
        b->hide();
        return b;
    };
    ImagePos = bar(kPosBarLeft);
    ImageVol = bar(kVolBarLeft);
    auto handle = [this](int left, const char* hint) {
        auto* h = new MouseLabel(this);
        h->setPixmap(mainwindow::Form4().Picture("ImageHandle1"));
        h->setGeometry(left, kSliderTop, 11, 21);
        h->setMouseTracking(true);
        h->setToolTip(hint);
        return h;
    };
    auto* pp = handle(24, nullptr); // the hint window shows the target time instead
    pp->onDown = [this](Qt::MouseButton b, int x) { ImagePPMouseDown(b, x); };
    pp->onMove = [this](int x) { ImagePPMouseMove(x); };
    pp->onUp = [this] { ImagePPMouseUp(); };
    ImagePP = pp;
    auto* pv = handle(208, "Playback Volume");
    pv->onDown = [this](Qt::MouseButton b, int x) { ImagePVMouseDown(b, x); };
    pv->onMove = [this](int x) { ImagePVMouseMove(x); };
    pv->onUp = [this] { ImagePVMouseUp(); };
    ImagePV = pv;
    mainwindow::MakeAccessibleSlider(
        pp, {"Playback Position",
             0,
             100,
             [this] {
                 // The range is at least 1 to avoid dividing by zero; e.g. x 103 on 24..182
                 // reports 50.
                 const int range = std::max(PosMax - PosMin, 1);
                 return std::clamp((ImagePP->x() - PosMin) * 100.0 / range, 0.0, 100.0);
             },
             {}});
    mainwindow::MakeAccessibleSlider(
        pv, {"Playback Volume", 0, 100, [] { return core::Settings.Volume * 100.0; }, {}});

    FormHint = &mainwindow::FormHint();

    spectrum_ = std::make_unique<TSpectrum>(PaintScreen->width(), PaintScreen->height());
    Spectrum = spectrum_.get();
    // Ranges must be set before the volume handle is placed because that placement divides by
    // VolScale.
    SetSliderRanges();
    core::Settings.Volume = std::clamp(core::Settings.Volume, 0.0f, 1.0f);
    // NaN passes through std::clamp unchanged, so it is caught separately by the self-comparison.
    if (!(core::Settings.Volume == core::Settings.Volume)) core::Settings.Volume = 0;
    // E.g. Volume 0.5 gives 0.5 ÷ (1/86) = 43, so the handle sits at 208 + 43 = 251.
    ImagePV->move(core::RoundEvenInt(core::Settings.Volume / Player.VolScale) + VolMin, kSliderTop);
    SetVolBar();

    // Timer1 ticks every 33 ms for the spectrum, TimerStatus every 100 ms for times and handles.
    Timer1.setInterval(33);
    connect(&Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
    TimerStatus.setInterval(100);
    connect(&TimerStatus, &QTimer::timeout, this, [this] { TimerStatusTimer(); });
    Timer1.start();
    TimerStatus.start();
}

TFormPlayer::~TFormPlayer() {
    // Leaves the pointer alone if a newer window has replaced it.
    if (FormPlayer == this) FormPlayer = nullptr;
}

void TFormPlayer::SetSliderRanges() {
    // The position handle travels 182 − 24 = 158 px and the volume handle 294 − 208 = 86 px;
    // PosScale is bytes per pixel, so a 1,580,000-byte file gives 10,000.
    PosMin = 24;
    PosMax = 182;
    VolMin = 208;
    VolMax = 294;
    Player.PosScale = static_cast<float>(Player.PlayLengthBytes) / 158.0f;
    Player.VolScale = 1.0f / 86.0f;
}

void TFormPlayer::SetPosBar() {
    // The bar spans from its left edge to the handle; zero or negative width hides it.
    int w = ImagePP->x() - kPosBarLeft;
    ImagePos->resize(std::max(w, 0), kBarHeight);
    ImagePos->setVisible(w > 0);
}

void TFormPlayer::SetVolBar() {
    int w = ImagePV->x() - kVolBarLeft;
    ImageVol->resize(std::max(w, 0), kBarHeight);
    ImageVol->setVisible(w > 0);
}

void TFormPlayer::ResetPlayerHover() {
    // Pictures are restored only when something was hovered since the last reset; the hint is
    // hidden either way.
    if (core::Session.HoverPending) {
        for (auto* b : {ImageClose, ImagePlay, ImagePause, ImageStop, ImageCloseP})
            b->RestoreNormal();
        ImagePP->setPixmap(mainwindow::Form4().Picture("ImageHandle1"));
        ImagePV->setPixmap(mainwindow::Form4().Picture("ImageHandle1"));
    }
    core::Session.HoverPending = false;
    FormHint->hide();
}

void TFormPlayer::HandleHover(QLabel* handle) {
    handle->setPixmap(mainwindow::Form4().Picture("ImageHandle2"));
    core::Session.HoverPending = true;
}

void TFormPlayer::PlayFile() {
    using namespace audiolib;
    // The previous stream is stopped and freed before a new handle replaces it.
    if (Player.PlayStream) {
        ChannelStop(Player.PlayStream);
        StreamFree(Player.PlayStream);
    }
    Player.PlayStream = StreamCreateFile(core::Session.SelectedFile, 0, 0, 0);
    const HSTREAM s = Player.PlayStream;
    // A file that cannot be opened leaves a clear, silent state.
    Player.PlayLengthBytes = s ? Low32(ChannelGetLength(s, POS_BYTE)) : 0;
    // A failed open shows 00:00:00 as the total length.
    double duration = s ? ChannelBytes2Seconds(s, Player.PlayLengthBytes) : 0;
    LabTotalTime->setText(QString::fromStdString(SecondsToTimeText(duration)));
    LabTotalTime->adjustSize();
    LabTime->setText(kZeroTime);
    LabTime->adjustSize();

    QFontMetrics fm(font());
    QString name = QFileInfo(QString::fromStdString(core::Session.SelectedFile)).fileName();
    QString info = "  [" + QString::fromStdString(core::Session.SelectedFileInfo) + "]";
    // A name wider than the limit is shortened until it fits and the info is dropped; otherwise
    // the info is shortened to the width left, e.g. a 200 px name leaves 60 px.
    if (fm.horizontalAdvance(name) > kTitleLimit) {
        while (!name.isEmpty() && fm.horizontalAdvance(name) > kTitleLimit)
            name.chop(1);
        LabProp->setText("");
    } else {
        while (!info.isEmpty() &&
               fm.horizontalAdvance(info) > kTitleLimit - fm.horizontalAdvance(name))
            info.chop(1);
        LabProp->setText(info);
    }
    LabFile->setText(name);
    LabFile->adjustSize();
    LabProp->adjustSize();
    // The info label starts exactly where the drawn name ends.
    LabProp->move(LabFile->x() + fm.horizontalAdvance(name), LabProp->y());

    QString ext = QFileInfo(QString::fromStdString(core::Session.SelectedFile)).suffix().toUpper();
    // The icon is picked by upper-cased extension; any other type keeps the icon already shown.
    const char* icon = ext == "MP3"    ? "ImageMP3"
                       : ext == "WAV"  ? "ImageWav"
                       : ext == "OGG"  ? "ImageOgg"
                       : ext == "WMA"  ? "ImageWMA"
                       : ext == "FLAC" ? "ImageFlac"
                                       : nullptr;
    if (icon) ImageFileProp->setPixmap(mainwindow::Form4().Picture(icon));

    ResetPlayerHover();
    SetSliderRanges();
    // Clears any unfinished drag target so StatusStep moves the handle again.
    Player.PendingSeek = -1;
    ImagePP->move(PosMin, kSliderTop);
    SetPosBar();
    ImagePV->move(core::RoundEvenInt(core::Settings.Volume / Player.VolScale) + VolMin, kSliderTop);
    SetVolBar();
    if (!s) {
        // A silent player alone would look like a recording with nothing in it.
        platform::CurrentPrompt().Show(platform::MsgKind::Warning,
                                       "Can not play " + core::Session.SelectedFile +
                                           "\nThe file is missing or is not a sound file that "
                                           "can be read.");
        return;
    }
    // The stored volume is applied before playing starts.
    ChannelSetAttribute(s, ATTRIB_VOL, core::Settings.Volume);
    // Timers are woken before playing so that resting timers tick again.
    WakeTimers();
    if (ChannelPlay(s, true)) {
        core::Session.IsPlaying = true;
        // A file that starts playing is not paused, whoever started it.
        core::Session.IsPaused = false;
    }
}

void TFormPlayer::FreePlayStream() {
    if (!Player.PlayStream) return;
    audiolib::ChannelStop(Player.PlayStream);
    audiolib::StreamFree(Player.PlayStream);
    // The freed handle is not kept: a later stream could be given its number.
    Player.PlayStream = 0;
}

// Stops the channel but keeps the stream; StatusStep returns the handle and time to the start on
// its next tick.
void TFormPlayer::StopPlaying() {
    if (!HasFile()) return;
    audiolib::ChannelStop(Player.PlayStream);
    core::Session.IsPaused = false;
}

void TFormPlayer::Timer1Timer() {
    // Draws only while actually playing; a paused or stopped player leaves the picture to
    // StatusStep.
    if (!HasFile() || audiolib::ChannelIsActive(Player.PlayStream) != audiolib::ACTIVE_PLAYING)
        return;
    audiolib::ChannelGetData(Player.PlayStream, Player.FftBuffer.data(), audiolib::DATA_FFT1024);
    Spectrum->Draw(PaintScreen, Player.FftBuffer, 5, -3);
}

void TFormPlayer::TimerStatusTimer() {
    using namespace audiolib;
    // The tick runs first so the resting check sees what it has just set.
    StatusStep();
    // A hidden player with nothing to show does not need waking 40 times a
    // second (a recording selects its file, which would keep this ticking);
    // showing it or playing wakes it again.
    if (!isVisible() && Resting()) {
        Timer1.stop();
        TimerStatus.stop();
    }
}

bool TFormPlayer::Resting() const {
    // Still playing or a spectrum still falling means not resting.
    if (core::Session.IsPlaying || !Spectrum->AtRest()) return false;
    if (!HasFile()) return true; // a tick changes nothing then
    // What a tick of a stopped player sets is set already.
    return audiolib::ChannelIsActive(Player.PlayStream) == audiolib::ACTIVE_STOPPED &&
           ImagePP->x() == PosMin && LabTime->text() == kZeroTime &&
           Spectrum->RestShownOn(PaintScreen);
}

void TFormPlayer::WakeTimers() {
    if (!Timer1.isActive()) Timer1.start();
    if (!TimerStatus.isActive()) TimerStatus.start();
}

void TFormPlayer::StatusStep() {
    using namespace audiolib;
    if (!HasFile()) return;
    const uint32_t active = ChannelIsActive(Player.PlayStream);
    // Skipped while dragging so a stopped stream does not pull the handle away from the user's
    // drag.
    if (active == ACTIVE_STOPPED && !core::Session.IsDragging) {
        core::Session.IsPlaying = false;
        ImagePP->move(PosMin, kSliderTop);
        SetPosBar();
        LabTime->setText(kZeroTime);
        LabTime->adjustSize();
        // Fallen to rest and shown so, another frame of silence is the same picture.
        if (!Spectrum->RestShownOn(PaintScreen))
            Spectrum->Draw(PaintScreen, Player.FftBuffer, 5, -3);
    } else if (active == ACTIVE_PLAYING) {
        uint32_t pos = Low32(ChannelGetPosition(Player.PlayStream, POS_BYTE));
        QString t =
            QString::fromStdString(SecondsToTimeText(ChannelBytes2Seconds(Player.PlayStream, pos)));
        LabTime->setText(t);
        LabTime->adjustSize();
        if (!core::Session.IsDragging) FormHint->SetText(kPosHint + t);
        // The handle follows playback only with no drag target and a known length; e.g. PosScale
        // 10,000 and position 790,000 gives 79 px, x 103.
        if (Player.PendingSeek == -1 && Player.PosScale > 0)
            ImagePP->move(core::RoundEvenInt(pos / Player.PosScale) + PosMin, kSliderTop);
        SetPosBar();
    }
}

void TFormPlayer::ImagePPMouseDown(Qt::MouseButton button, int X) {
    if (button == Qt::LeftButton) {
        core::Session.IsDragging = true;
        Player.DragStartX = X;
        // The current position becomes the target, masked to 31 bits to stay non-negative, so a
        // press without a move seeks back to where it was.
        Player.PendingSeek = static_cast<int32_t>(
            Low32(audiolib::ChannelGetPosition(Player.PlayStream, audiolib::POS_BYTE)) &
            0x7FFFFFFFu);
    } else {
        // Any other button ends a drag.
        core::Session.IsDragging = false;
    }
}

void TFormPlayer::ImagePPMouseMove(int X) {
    HandleHover(ImagePP);
    // The hint follows the cursor 16 px down and right.
    FormHint->move(QCursor::pos() + QPoint(16, 16));
    FormHint->show();
    if (core::Session.IsDragging) {
        // The handle moves by the distance from the press point, clamped to 24..182.
        int left = std::clamp(ImagePP->x() + X - Player.DragStartX, PosMin, PosMax);
        ImagePP->move(left, kSliderTop);
        SetPosBar();
        // Target bytes are pixels times PosScale; e.g. left 103 with PosScale 10,000 gives
        // 790,000.
        Player.PendingSeek = core::RoundEvenInt((left - PosMin) * Player.PosScale);
        double sec = Player.PlayStream
                         ? audiolib::ChannelBytes2Seconds(Player.PlayStream,
                                                          static_cast<uint64_t>(Player.PendingSeek))
                         : 0;
        FormHint->SetText(kPosHint + QString::fromStdString(SecondsToTimeText(sec)));
    }
    // At the start position the hint shows zero time, whatever the drag computed.
    if (ImagePP->x() == PosMin) FormHint->SetText(QString(kPosHint) + kZeroTime);
}

void TFormPlayer::ImagePPMouseUp() {
    core::Session.IsDragging = false;
    WakeTimers();
    // Playback resumes unless paused, and only then is the dragged target applied.
    if (!core::Session.IsPaused && HasFile() && Player.PlayStream &&
        audiolib::ChannelPlay(Player.PlayStream, true))
        core::Session.IsPlaying = true;
    // -1 means no target; clearing it lets StatusStep move the handle again.
    if (Player.PendingSeek >= 0)
        audiolib::ChannelSetPosition(Player.PlayStream, static_cast<uint64_t>(Player.PendingSeek),
                                     audiolib::POS_BYTE);
    Player.PendingSeek = -1;
}

void TFormPlayer::ImagePVMouseDown(Qt::MouseButton button, int X) {
    // Only the left button starts a drag.
    core::Session.IsDragging = button == Qt::LeftButton;
    if (button == Qt::LeftButton) Player.DragStartX = X;
}

void TFormPlayer::ImagePVMouseMove(int X) {
    HandleHover(ImagePV);
    if (!core::Session.IsDragging) return;
    // Volume is pixels times 1/86; e.g. left 251 gives 43 ÷ 86 = 0.5, stored in Settings and
    // applied to the stream at once.
    int left = std::clamp(ImagePV->x() + X - Player.DragStartX, VolMin, VolMax);
    ImagePV->move(left, kSliderTop);
    SetVolBar();
    core::Settings.Volume = std::clamp((left - VolMin) * Player.VolScale, 0.0f, 1.0f);
    audiolib::ChannelSetAttribute(Player.PlayStream, audiolib::ATTRIB_VOL, core::Settings.Volume);
}

void TFormPlayer::ImagePVMouseUp() {
    core::Session.IsDragging = false;
}

void TFormPlayer::ImagePlayClick() {
    // Pressing Play always clears the pause flag.
    core::Session.IsPaused = false;
    WakeTimers();
    if (HasFile() && audiolib::ChannelPlay(Player.PlayStream, true)) core::Session.IsPlaying = true;
}

void TFormPlayer::ImagePauseClick() {
    if (!HasFile()) return;
    // Toggles: pausing only pauses, resuming wakes the timers first and clears the flag.
    if (!core::Session.IsPaused) {
        audiolib::ChannelPause(Player.PlayStream);
        core::Session.IsPaused = true;
    } else {
        WakeTimers();
        audiolib::ChannelPlay(Player.PlayStream, false);
        core::Session.IsPaused = false;
    }
}

void TFormPlayer::ImageStopClick() {
    if (!HasFile()) return;
    audiolib::ChannelStop(Player.PlayStream);
    core::Session.IsPaused = false;
}

void TFormPlayer::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    // Resting timers: what their tick would have set while hidden is set
    // before the window is first painted.
    if (!TimerStatus.isActive()) StatusStep();
    WakeTimers();
    // The main window stays disabled while the player shows; closeEvent enables it again.
    peers_.EnableMainWindow(false);
    core::Session.IsPlayerShown = true;
    // Placed at a fixed offset from the main window.
    move(peers_.MainWindowPos() + QPoint(35, 15));
    ImagePos->resize(0, kBarHeight);
    ImagePos->hide();
    // Forcing HoverPending makes ResetPlayerHover restore every picture.
    core::Session.HoverPending = true;
    ResetPlayerHover();
}

void TFormPlayer::closeEvent(QCloseEvent* e) {
    // The stream is freed on close, so showing the player again needs PlayFile.
    FreePlayStream();
    peers_.EnableMainWindow(true);
    core::Session.IsPlayerShown = false;
    core::Session.IsPaused = false;
    FormHint->hide();
    QWidget::closeEvent(e);
}

void TFormPlayer::keyPressEvent(QKeyEvent* e) {
    switch (e->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        PlayFile();
        break;
    case Qt::Key_Escape:
        close();
        break;
    case Qt::Key_Delete:
        close();
        // close runs closeEvent, which frees the stream, before FileDelete is asked.
        peers_.FileDelete();
        break;
    default:
        // Other keys go to QWidget and are not accepted here.
        QWidget::keyPressEvent(e);
        return;
    }
    e->accept();
}

} // namespace playback
