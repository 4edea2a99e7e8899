/*
 * Builds a modal, tabbed dialog for choosing the recording format (MP3, OGG, WMA, WAV or FLAC) and
 * that format's options, all read from and written to the shared core::Settings. On a
 * non-spontaneous show, FormShow loads every page's controls from the settings, then PageShow
 * marks the current tab's format as the only one chosen. Some user edits write to the settings at
 * once. The rest are collected by FormClose, which runs from done() on every way the dialog can
 * close. OpenFormatSettings centres and runs the single dialog, then closes and reopens capture so
 * that the new format takes effect.
 */
#include "dialogs/recsettings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFont>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <QPushButton>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QSlider>
#include <QTabBar>
#include <QTabWidget>
#include <charconv>

#include "audiolib/encode.h"
#include "capture/capture.h"
#include "platform/capture_device.h"
#include "platform/prompt.h"
#include "skin/images.h"
#include "skin/look.h"
#include "state/rounding.h"
#include "state/settings.h"
#include "state/state.h"

namespace dialogs {

// The dialog registered by the first constructor to run and cleared by its destructor;
// OpenFormatSettings creates the dialog through it and then reads it back.
TFormRecSettings* FormRecSettings = nullptr;

namespace {

// List texts must parse as integers, because ReadNumber turns the selected text straight into the
// stored kbps value.
const QStringList kMp3Rates = {"32",  "40",  "48",  "56",  "64",  "80",  "96",
                               "112", "128", "160", "192", "224", "256", "320"};
const QStringList kOggRates = {"48",  "56",  "64",  "80",  "96",  "112",
                               "128", "160", "192", "224", "256", "320"};
// Index order matters: FormShow selects by the stored MP3Mode index, and FormClose treats index 3
// ("mono") as one channel.
const QStringList kMp3Modes = {"stereo", "joint stereo", "dual channel", "mono"};
const QStringList kChannelItems = {"stereo", "mono"};
// Index 1 stands for 8 bits per sample and any other index for 16, both when showing and when
// reading back.
const QStringList kWavBits = {"16 bit", "8  bit"};
// Only encoder rates whose kbps equals one of these values are offered in the WMA rate list.
const int kWmaSteps[] = {20, 32, 48, 64, 96, 128, 160, 192, 256, 320};

// Device format bits that allow 48 and 96 kHz for each channel/bit layout.
constexpr uint32_t kFormat48S16 = 0x8000, kFormat96S16 = 0x80000;
constexpr uint32_t kFormat48M16 = 0x4000, kFormat96M16 = 0x40000;
constexpr uint32_t kFormat48S08 = 0x2000, kFormat96S08 = 0x20000;
constexpr uint32_t kFormat48M08 = 0x1000, kFormat96M08 = 0x10000;

const QColor kDisabledText(122, 134, 139);
const QColor kTickColor(100, 100, 100);

// A light groove and an accent handle; the handle width fixes where each
// position lies, which the tick marks below the dialog's sliders rely on.
const char* kSliderStyle =
    "QSlider::groove:horizontal { height: 4px; background: rgb(30, 38, 41);"
    " border: 1px solid rgb(96, 112, 118); border-radius: 2px; }"
    "QSlider::handle:horizontal { width: %1px; margin: -6px 0; border-radius: 3px;"
    " background: rgb(160, 200, 255); border: 1px solid rgb(20, 30, 34); }"
    "QSlider::handle:horizontal:disabled { background: rgb(110, 122, 127); }";

// Labels get a fixed height of 17 px; the width defaults to 150 unless a caller narrows or widens
// it.
QLabel* MakeLabel(QWidget* parent, const char* name, const QString& text, int x, int y,
                  int w = 150) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setGeometry(x, y, w, 17);
    return l;
}

// The list starts with nothing selected (index -1), so ReadNumber leaves the setting alone until a
// selection is made.
QComboBox* MakeCombo(QWidget* parent, const char* name, const QStringList& items, int x, int y,
                     int w) {
    auto* c = new QComboBox(parent);
    c->setObjectName(QString::fromLatin1(name));
    c->setEditable(false);
    c->addItems(items);
    c->setCurrentIndex(-1);
    c->setGeometry(x, y, w, 22);
    return c;
}

// Page step 1 makes a click on the groove move one position, like the arrow keys; handleWidth
// fills the %1 in kSliderStyle.
QSlider* MakeSlider(QWidget* parent, const char* name, int max, QRect at, int handleWidth = 10) {
    auto* s = new QSlider(Qt::Horizontal, parent);
    s->setObjectName(QString::fromLatin1(name));
    s->setRange(0, max);
    s->setPageStep(1);
    s->setSingleStep(1);
    s->setStyleSheet(QString::fromLatin1(kSliderStyle).arg(handleWidth));
    s->setGeometry(at);
    return s;
}

// Draws the 16x16 tab icon: a filled accent circle with a check mark in the skin colour for the
// chosen format, or a plain grey outline otherwise.
QPixmap TabPicture(bool active) {
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    if (active) {
        p.setPen(QPen(mainwindow::AccentColor, 1.5));
        p.setBrush(mainwindow::AccentColor);
        p.drawEllipse(QRectF(3, 3, 10, 10));
        p.setPen(QPen(mainwindow::SkinColor, 2));
        p.drawLine(QPointF(5.5, 8), QPointF(7.5, 10));
        p.drawLine(QPointF(7.5, 10), QPointF(11, 5.5));
    } else {
        p.setPen(QPen(kDisabledText, 1.5));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QRectF(4, 4, 8, 8));
    }
    return pm;
}

// Falls back to a given index when the text is absent, such as a stored rate that the list does
// not offer.
void SelectText(QComboBox* c, const QString& text, int fallback) {
    const int i = c->findText(text);
    c->setCurrentIndex(i >= 0 ? i : fallback);
}

// Any text other than "mono" counts as two channels, including an empty selection.
int ChannelsOf(const QComboBox* c) {
    return c->currentText() == "mono" ? 1 : 2;
}

// The selected number; an empty list or no selection keeps the stored value.
template <typename T> void ReadNumber(const QComboBox* c, T& target) {
    if (c->currentIndex() < 0) return;
    bool ok = false;
    const int v = c->currentText().toInt(&ok);
    if (ok) target = static_cast<T>(v);
}

// The rate list ends at its first zero, so a leading zero, like an empty vector, means the encoder
// offers nothing for that layout.
bool NoRates(const std::vector<uint32_t>& rates) {
    return rates.empty() || rates.front() == 0;
}

void ReportUnavailable() {
    platform::CurrentPrompt().ShowCaptioned(platform::MsgKind::Error, "Error",
                                            "Unavailable Format Settings!");
}

} // namespace

// Stops at the first zero entry and converts each rate to whole kbps by integer division. For
// example, 128000 and 128500 both give "128", 22050 gives 22, which is not a step and is dropped,
// and a rate listed twice appears twice.
QStringList WmaRateItems(const std::vector<uint32_t>& rates) {
    QStringList items;
    for (uint32_t r : rates) {
        if (r == 0) break;
        const uint32_t kbps = r / 1000;
        for (int step : kWmaSteps)
            if (kbps == static_cast<uint32_t>(step)) items << QString::number(kbps);
    }
    return items;
}

// std::to_chars writes the shortest text that reads back as the same float, with no locale and no
// terminator. The length therefore comes from res.ptr, and 5.0f becomes "Quality - 5".
QString OggQualityText(float quality) {
    char buf[32];
    auto res = std::to_chars(buf, buf + sizeof buf, quality);
    return QStringLiteral("Quality - ") + QString::fromLatin1(buf, static_cast<int>(res.ptr - buf));
}

// Controls are placed at fixed pixel positions on a fixed-size dialog. The tick marks made at the
// end take their coordinates from those positions.
TFormRecSettings::TFormRecSettings(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint) {
    setObjectName(QStringLiteral("FormRecSettings"));
    setWindowTitle(QStringLiteral("Format Settings"));
    setFixedSize(345, 271);
    setModal(true);
    // Kept as a member so that FillWmaRates asks through this pointer rather than calling the
    // encoder directly.
    GetWmaRates = audiolib::WMA_EncodeGetRates;

    // The skin's dark surface with light text, so it matches the recorder.
    QPalette pal = mainwindow::DarkPalette();
    setPalette(pal);
    setAutoFillBackground(true);
    QFont font(QStringLiteral("Liberation Sans"));
    font.setPixelSize(12);
    setFont(font);

    // Index 0 is the unchosen-tab icon and index 1 the chosen one; SetTabImage indexes this list
    // by that convention.
    ImageList1 = {QIcon(TabPicture(false)), QIcon(TabPicture(true))};

    // Tab order fixes the page indices compared against kPageMP3 through kPageFLAC, and
    // SetTabImage and PageShow assume exactly five pages.
    PControlFormat = new QTabWidget(this);
    PControlFormat->setObjectName(QStringLiteral("PControlFormat"));
    PControlFormat->setGeometry(6, 6, 333, 226);
    PControlFormat->setIconSize(QSize(14, 14));
    PControlFormat->setUsesScrollButtons(false);
    PControlFormat->setElideMode(Qt::ElideNone);
    // Compact tabs, so all five fit in one row on the narrow dialog.
    // Only the tab bar is styled: a style sheet on the whole control would
    // hide the dialog's palette from the pages.
    PControlFormat->tabBar()->setStyleSheet(QStringLiteral(
        "QTabBar::tab { background: rgb(40, 51, 55); color: rgb(176, 188, 194); font-size: 11px;"
        " border: 1px solid rgb(96, 112, 118); border-bottom: none; padding: 3px 2px;"
        " width: 54px;"
        " margin-right: 1px; border-top-left-radius: 3px; border-top-right-radius: 3px; }"
        "QTabBar::tab:selected { background: rgb(53, 67, 72); color: rgb(224, 224, 232); }"
        "QTabBar::tab:hover { color: rgb(160, 200, 255); }"));
    // Pages are created without a parent; addTab reparents each one into the tab widget. Every
    // page starts with the unchosen icon.
    auto addPage = [this](QWidget*& sheet, const char* name, const char* caption) {
        sheet = new QWidget;
        sheet->setObjectName(QString::fromLatin1(name));
        sheet->setAutoFillBackground(true);
        PControlFormat->addTab(sheet, ImageList1[0], QString::fromLatin1(caption));
    };
    addPage(TSheetMP3, "TSheetMP3", "MP3   ");
    addPage(TSheetOGG, "TSheetOGG", "OGG");
    addPage(TSheetWma, "TSheetWma", "WMA   ");
    addPage(TSheetWav, "TSheetWav", "WAV   ");
    addPage(TSheetFLAC, "TSheetFLAC", "FLAC");

    // MP3
    LabMP3BitRate = MakeLabel(TSheetMP3, "LabMP3BitRate", "Bitrate, kbps", 12, 8);
    CBoxMP3BitRate = MakeCombo(TSheetMP3, "CBoxMP3BitRate", kMp3Rates, 12, 26, 100);
    LabMP3Mode = MakeLabel(TSheetMP3, "LabMP3Mode", "Channel mode", 170, 8);
    CBoxMP3Mode = MakeCombo(TSheetMP3, "CBoxMP3Mode", kMp3Modes, 170, 26, 140);
    GBoxMP3_VBR = new QGroupBox(QStringLiteral("VBR - Variable Bit Rate"), TSheetMP3);
    GBoxMP3_VBR->setObjectName(QStringLiteral("GBoxMP3_VBR"));
    GBoxMP3_VBR->setGeometry(8, 57, 311, 136);
    ChBoxMP3VBR = new QCheckBox(QStringLiteral("Enable VBR"), GBoxMP3_VBR);
    ChBoxMP3VBR->setObjectName(QStringLiteral("ChBoxMP3VBR"));
    ChBoxMP3VBR->setGeometry(10, 20, 150, 20);
    LabMinBRate = MakeLabel(GBoxMP3_VBR, "LabMinBRate", "Min Bitrate", 10, 47, 70);
    CBoxMP3MinBRate = MakeCombo(GBoxMP3_VBR, "CBoxMP3MinBRate", kMp3Rates, 80, 44, 64);
    LabMaxBRate = MakeLabel(GBoxMP3_VBR, "LabMaxBRate", "Max Bitrate", 160, 47, 70);
    CBoxMP3MaxBRate = MakeCombo(GBoxMP3_VBR, "CBoxMP3MaxBRate", kMp3Rates, 232, 44, 64);
    LabVBRQuality = MakeLabel(GBoxMP3_VBR, "LabVBRQuality", "VBR Quality", 10, 94, 84);
    // Nine positions (0 to 8), matching the nine tick marks that CreateTickMarks places for this
    // slider.
    TBarMP3_VBR_Quality = MakeSlider(GBoxMP3_VBR, "TBarMP3_VBR_Quality", 8, {98, 92, 169, 20});
    LabBest = MakeLabel(GBoxMP3_VBR, "LabBest", "better", 98, 112, 60);
    LabWorst = MakeLabel(GBoxMP3_VBR, "LabWorst", "faster", 207, 112, 60);
    LabWorst->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    // OGG
    LabOggBitRate = MakeLabel(TSheetOGG, "LabOggBitRate", "Nominal Bitrate, kbps", 12, 8);
    CBoxOggRate = MakeCombo(TSheetOGG, "CBoxOggRate", kOggRates, 12, 26, 100);
    LabOggChannels = MakeLabel(TSheetOGG, "LabOggChannels", "Channels", 170, 8);
    CBoxOggChannels = MakeCombo(TSheetOGG, "CBoxOggChannels", kChannelItems, 170, 26, 100);
    GrBoxOgg_QualityMode = new QGroupBox(QStringLiteral("Quality Mode "), TSheetOGG);
    GrBoxOgg_QualityMode->setObjectName(QStringLiteral("GrBoxOgg_QualityMode"));
    GrBoxOgg_QualityMode->setGeometry(14, 62, 299, 118);
    ChBoxOggQuality = new QCheckBox(QStringLiteral("Enable"), GrBoxOgg_QualityMode);
    ChBoxOggQuality->setObjectName(QStringLiteral("ChBoxOggQuality"));
    ChBoxOggQuality->setGeometry(10, 20, 150, 20);
    LabOggQuality = MakeLabel(GrBoxOgg_QualityMode, "LabOggQuality", "Quality", 10, 46);
    // Eleven positions (0 to 10) for whole-number OGG quality, each with its own tick mark.
    TBarOGG_Quality = MakeSlider(GrBoxOgg_QualityMode, "TBarOGG_Quality", 10, {38, 66, 193, 20});
    TBarOGG_Quality->setToolTip(QStringLiteral("OGG Quality"));
    LabOggLow = MakeLabel(GrBoxOgg_QualityMode, "LabOggLow", "Low", 38, 86, 60);
    LabOggHigh = MakeLabel(GrBoxOgg_QualityMode, "LabOggHigh", "High", 171, 86, 60);
    LabOggHigh->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    // WMA
    LabWmaBitRate = MakeLabel(TSheetWma, "LabWmaBitRate", "Bitrate, kbps", 12, 8);
    // Left empty here; FillWmaRates fills it from what the encoder reports for the current channel
    // count.
    CBoxWmaRate = MakeCombo(TSheetWma, "CBoxWmaRate", {}, 12, 26, 100);
    LabWmaChannels = MakeLabel(TSheetWma, "LabWmaChannels", "Channels", 170, 8);
    CBoxWmaChannels = MakeCombo(TSheetWma, "CBoxWmaChannels", kChannelItems, 170, 26, 100);

    // WAV
    LabWavSpsIn = MakeLabel(TSheetWav, "LabWavSpsIn", "Sample Rate, Hz", 12, 8);
    // The WAV and FLAC sample rate lists are built by BuildRateLists on each show, since they
    // depend on what the device supports.
    CBoxSpsWav = MakeCombo(TSheetWav, "CBoxSpsWav", {}, 12, 26, 100);
    LabWavChannels = MakeLabel(TSheetWav, "LabWavChannels", "Channels", 170, 8);
    CBoxWavChannel = MakeCombo(TSheetWav, "CBoxWavChannel", kChannelItems, 170, 26, 100);
    LabWavBits = MakeLabel(TSheetWav, "LabWavBits", "Bit Per Sample", 12, 62);
    CBoxWavBits = MakeCombo(TSheetWav, "CBoxWavBits", kWavBits, 12, 80, 100);

    // FLAC: a wider handle, so that position 0 sits 11 px into its slider.
    LabSpsFlac = MakeLabel(TSheetFLAC, "LabSpsFlac", "Sample Rate, Hz", 12, 8);
    CBoxSpsFlac = MakeCombo(TSheetFLAC, "CBoxSpsFlac", {}, 12, 26, 100);
    LabFlacChannels = MakeLabel(TSheetFLAC, "LabFlacChannels", "Channels", 170, 8);
    CBoxFlacChannel = MakeCombo(TSheetFLAC, "CBoxFlacChannel", kChannelItems, 170, 26, 100);
    LabFlacLevel = MakeLabel(TSheetFLAC, "LabFlacLevel", "Compression Level", 12, 66, 200);
    // Compression levels 0 to 8; the handle width of 18 matches the 11 px tick offset in
    // CreateTickMarks.
    TBarFlac_Level = MakeSlider(TSheetFLAC, "TBarFlac_Level", 8, {50, 98, 201, 20}, 18);
    TBarFlac_Level->setToolTip(QStringLiteral("Compression Level"));
    LabFlacFast = MakeLabel(TSheetFLAC, "LabFlacFast", "Fast", 56, 118, 60);
    LabFlacBest = MakeLabel(TSheetFLAC, "LabFlacBest", "Best", 184, 118, 60);
    LabFlacBest->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    BitBtnOK = new QPushButton(QStringLiteral("OK"), this);
    BitBtnOK->setObjectName(QStringLiteral("BitBtnOK"));
    BitBtnOK->setGeometry(135, 240, 75, 25);
    BitBtnOK->setDefault(true);
    // accept ends in the overridden done(), so the controls are read back into the settings there.
    // The close button takes the same path through reject.
    connect(BitBtnOK, &QPushButton::clicked, this, &QDialog::accept);

    // Lists react to the user's choice only (activated), never to the
    // selections the dialog itself makes while showing.
    connect(ChBoxMP3VBR, &QCheckBox::clicked, this, [this] { ChBoxMP3VBRClick(); });
    connect(ChBoxOggQuality, &QCheckBox::clicked, this, [this] { ChBoxOggQualityClick(); });
    connect(TBarOGG_Quality, &QSlider::valueChanged, this, [this] { TBarOGG_QualityChange(); });
    connect(TBarFlac_Level, &QSlider::valueChanged, this, [this] { TBarFlac_LevelChange(); });
    connect(CBoxWavChannel, &QComboBox::activated, this, [this] { CBoxWavChannelChange(); });
    connect(CBoxFlacChannel, &QComboBox::activated, this, [this] { CBoxFlacChannelChange(); });
    connect(CBoxWavBits, &QComboBox::activated, this, [this] { CBoxWavBitsChange(); });
    connect(CBoxSpsWav, &QComboBox::activated, this, [this] { CBoxSpsWavChange(); });
    connect(CBoxSpsFlac, &QComboBox::activated, this, [this] { CBoxSpsFlacChange(); });
    connect(CBoxWmaChannels, &QComboBox::activated, this, [this] { CBoxWmaChannelsChange(); });
    // Switching tabs while visible makes the new page's format the chosen one straight away, not
    // only on OK.
    connect(PControlFormat, &QTabWidget::currentChanged, this, [this](int page) {
        // Choosing the page at creation is not showing it.
        if (isVisible()) PageShow(page);
    });

    // Initial selections; the run-time lists are filled on show.
    CBoxWavChannel->setCurrentIndex(0);
    // Defaults for a first showing before FormShow runs. MP3 index 8 is "128", minimum index 0 is
    // "32" and maximum index 13 is "320".
    CBoxWavBits->setCurrentIndex(0);
    CBoxMP3BitRate->setCurrentIndex(8);
    CBoxMP3Mode->setCurrentIndex(0);
    CBoxMP3MinBRate->setCurrentIndex(0);
    CBoxMP3MaxBRate->setCurrentIndex(13);
    CBoxWmaChannels->setCurrentIndex(0);
    // Its setCurrentIndex calls raise currentChanged, but the dialog is not yet visible, so
    // PageShow does not run and the settings stay as they are.
    SelectFormatPage();
    // Must follow creation of the sliders, because the ticks are placed from the sliders'
    // positions.
    CreateTickMarks();

    // A second dialog built while one exists leaves the global pointing at the first one.
    if (!FormRecSettings) FormRecSettings = this;
}

TFormRecSettings::~TFormRecSettings() {
    if (FormRecSettings == this) FormRecSettings = nullptr;
}

// page must be 0 to 4 and image 0 or 1; neither index is checked. tabImage_ records which icon
// each tab shows.
void TFormRecSettings::SetTabImage(int page, int image) {
    tabImage_[static_cast<size_t>(page)] = image;
    PControlFormat->setTabIcon(page, ImageList1[static_cast<size_t>(image)]);
}

// Marks every tab whose format flag is set and makes the last such tab in this order current, so
// FLAC wins over WAV if both are set. With no flag set, the first tab (MP3) stays current.
void TFormRecSettings::SelectFormatPage() {
    for (int page = 0; page < 5; ++page)
        SetTabImage(page, 0);
    const auto& s = core::Settings;
    const std::pair<bool, int> order[] = {
        {s.IsWav, kPageWAV}, {s.IsMP3, kPageMP3},   {s.IsWMA, kPageWMA},
        {s.IsOGG, kPageOGG}, {s.IsFLAC, kPageFLAC},
    };
    for (auto [set, page] : order) {
        if (!set) continue;
        SetTabImage(page, 1);
        PControlFormat->setCurrentIndex(page);
    }
}

void TFormRecSettings::CreateTickMarks() {
    // Group box sliders: their offsets inside the group serve as page offsets.
    struct Row {
        QWidget* page;
        QSlider* slider;
        int count, dx, dy;
        double step;
    };
    // Each row gives the tick count (one per slider position), the offset from the slider's origin
    // and the spacing. For the MP3 row, the slider's group position is (98, 92), so tick 0 lands
    // at page (113, 147) and tick 8 at 113 + 154 (8 x 19.2 = 153.6, rounded).
    const Row rows[] = {
        {TSheetMP3, TBarMP3_VBR_Quality, 9, 15, 55, 19.2},
        {TSheetOGG, TBarOGG_Quality, 11, 21, 60, 17.8},
        {TSheetFLAC, TBarFlac_Level, 9, 11, -2, 22.2},
    };
    for (const Row& r : rows) {
        const QPoint at = r.slider->pos();
        for (int i = 0; i < r.count; ++i) {
            auto* tick = new QFrame(r.page);
            tick->setObjectName(QStringLiteral("Tick%1_%2").arg(r.slider->objectName()).arg(i));
            tick->setAutoFillBackground(true);
            mainwindow::SetColour(tick, QPalette::Window, kTickColor);
            // Ticks are 1 px wide and 7 px tall, with x rounded through core::RoundEvenInt. FLAC
            // tick 0 is at (50 + 11, 98 - 2) = (61, 96), and OGG spans 59 to 237 across its 11
            // ticks.
            tick->setGeometry(at.x() + r.dx + core::RoundEvenInt(i * r.step), at.y() + r.dy, 1, 7);
            tick->raise();
            TickMarks.push_back(tick);
        }
    }
}

// Rebuilds both sample rate lists from the current channel count and bit depth. For example, 8-bit
// mono checks kFormat48M08 and kFormat96M08 against the device's format mask.
void TFormRecSettings::BuildRateLists() {
    const auto& s = core::Settings;
    const bool mono = s.Channels == 1;
    const bool eight = s.BitPerSample == 8;
    const uint32_t bit48 =
        eight ? (mono ? kFormat48M08 : kFormat48S08) : (mono ? kFormat48M16 : kFormat48S16);
    const uint32_t bit96 =
        eight ? (mono ? kFormat96M08 : kFormat96S08) : (mono ? kFormat96M16 : kFormat96S16);
    // The mask is refreshed by FormClose, so this reflects the device as it was at the last close
    // of the dialog.
    const uint32_t formats = capture::Ring.DeviceFormats;
    for (QComboBox* c : {CBoxSpsWav, CBoxSpsFlac}) {
        c->clear();
        c->addItems({"11025", "22050", "44100"});
        if (formats & bit48) c->addItem(QStringLiteral("48000"));
        if (formats & bit96) c->addItem(QStringLiteral("96000"));
        // A stored rate missing from the rebuilt list leaves nothing selected (index -1), which
        // ReadNumber later treats as keeping the stored rate.
        c->setCurrentIndex(c->findText(QString::number(s.SamplePerSecond)));
    }
}

// Asks the encoder for rates at 44100 Hz with the current channel count. If mono is refused, it
// reports the error, falls back to stereo and asks again. If stereo is refused, the old list is
// left in place.
void TFormRecSettings::FillWmaRates() {
    auto& s = core::Settings;
    std::vector<uint32_t> rates = GetWmaRates(44100, static_cast<uint32_t>(s.Channels), 0);
    if (NoRates(rates)) {
        ReportUnavailable();
        // A refused stereo layout has no fallback, so the list and settings stay as they were
        // after the error message.
        if (s.Channels != 1) return;
        s.Channels = 2;
        // The list must say what is now chosen, or closing on it would
        // bring back the refused mono.
        CBoxWmaChannels->setCurrentIndex(0);
        // A second refusal produces a second error message and leaves the previous list untouched,
        // with Channels now 2.
        rates = GetWmaRates(44100, 2, 0);
        if (NoRates(rates)) {
            ReportUnavailable();
            return;
        }
    }
    // Selects the first offered rate, then moves to the stored WMARate when it is among the
    // offered rates.
    CBoxWmaRate->clear();
    CBoxWmaRate->addItems(WmaRateItems(rates));
    CBoxWmaRate->setCurrentIndex(0);
    const int i = CBoxWmaRate->findText(QString::number(s.WMARate));
    if (i >= 0) CBoxWmaRate->setCurrentIndex(i);
}

// Constant bitrate and VBR controls are mutually exclusive: with VBR on, only the minimum, maximum
// and quality controls can be changed.
void TFormRecSettings::UpdateVbrControls() {
    const bool vbr = core::Settings.IsVBR;
    CBoxMP3BitRate->setEnabled(!vbr);
    CBoxMP3MinBRate->setEnabled(vbr);
    CBoxMP3MaxBRate->setEnabled(vbr);
    TBarMP3_VBR_Quality->setEnabled(vbr);
}

// Quality mode and nominal bitrate exclude each other; the quality labels follow the slider so
// that they grey out with it.
void TFormRecSettings::UpdateOggQualityControls() {
    const bool q = core::Settings.IsOggQuality;
    CBoxOggRate->setEnabled(!q);
    TBarOGG_Quality->setEnabled(q);
    LabOggQuality->setEnabled(q);
    LabOggLow->setEnabled(q);
    LabOggHigh->setEnabled(q);
}

// Loads every page from the settings, not only the current one, so switching tabs later shows
// stored values. Order matters: the WMA channel list is set before FillWmaRates, which may change
// it back to stereo.
void TFormRecSettings::FormShow() {
    auto& s = core::Settings;
    BuildRateLists();
    {
        // Showing reflects the settings; only the user's moves change them.
        const QSignalBlocker block(TBarFlac_Level);
        TBarFlac_Level->setValue(s.FlacCompression);
    }
    LabFlacLevel->setText(QStringLiteral("Compression Level - ") +
                          QString::number(s.FlacCompression));
    // Unknown stored rates show 32 for the bitrate and minimum, and 320 for the maximum.
    SelectText(CBoxMP3BitRate, QString::number(s.MP3BitRate), 0);
    // A stored mode outside 0 to 3 leaves the list on its previous selection.
    if (s.MP3Mode >= 0 && s.MP3Mode <= 3) CBoxMP3Mode->setCurrentIndex(s.MP3Mode);
    SelectText(CBoxMP3MinBRate, QString::number(s.MinBitRate), 0);
    SelectText(CBoxMP3MaxBRate, QString::number(s.MaxBitRate), 13);
    TBarMP3_VBR_Quality->setValue(s.MP3Quality);
    ChBoxMP3VBR->setChecked(s.IsVBR);
    UpdateVbrControls();
    CBoxWmaChannels->setCurrentIndex(s.Channels == 1 ? 1 : 0);
    FillWmaRates();
    // A rate the list does not hold (an edited store) shows the default 128.
    SelectText(CBoxOggRate, QString::number(s.OggRate), kOggRates.indexOf("128"));
    CBoxOggChannels->setCurrentIndex(s.Channels == 1 ? 1 : 0);
    ChBoxOggQuality->setChecked(s.IsOggQuality);
    {
        const QSignalBlocker block(TBarOGG_Quality);
        // The slider takes whole positions, so a fractional stored quality is rounded for the
        // slider, while the label shows the exact stored value.
        TBarOGG_Quality->setValue(core::RoundEvenInt(s.OggQuality));
    }
    LabOggQuality->setText(OggQualityText(s.OggQuality));
    UpdateOggQualityControls();
}

// Runs on every visible tab change and once after FormShow. It makes the given page the only
// chosen format in the settings and refreshes that page's dependent controls.
void TFormRecSettings::PageShow(int page) {
    static const char* const kCaptions[] = {"Format Settings : MP3", "Format Settings : OGG",
                                            "Format Settings : WMA", "Format Settings : WAV",
                                            "Format Settings : FLAC"};
    // Pages outside 0 to 4, such as -1 when no tab exists, change nothing.
    if (page < 0 || page > 4) return;
    setWindowTitle(QString::fromLatin1(kCaptions[page]));
    for (int i = 0; i < 5; ++i)
        SetTabImage(i, i == page ? 1 : 0);
    auto& s = core::Settings;
    s.IsMP3 = page == kPageMP3;
    s.IsOGG = page == kPageOGG;
    s.IsWMA = page == kPageWMA;
    s.IsWav = page == kPageWAV;
    s.IsFLAC = page == kPageFLAC;
    // WAV shows the stored channels and bits, then rebuilds the rate lists for that layout.
    if (page == kPageWAV) {
        CBoxWavChannel->setCurrentIndex(s.Channels == 1 ? 1 : 0);
        CBoxWavBits->setCurrentIndex(s.BitPerSample == 8 ? 1 : 0);
        BuildRateLists();
    } else if (page == kPageFLAC) {
        CBoxFlacChannel->setCurrentIndex(s.Channels == 1 ? 1 : 0);
        // FLAC is always 16-bit here, so the rate lists are built with the 16-bit format bits.
        s.BitPerSample = 16;
        BuildRateLists();
    }
}

// Also refreshes the device's format mask from capture device 0, then reads back only the pages
// whose flag is set. Each of those pages sets Channels from its own control.
void TFormRecSettings::FormClose() {
    auto& s = core::Settings;
    platform::CaptureCaps caps;
    // A device that is gone supports no format, so capture stays closed.
    capture::Ring.DeviceFormats = platform::Capture().GetCaps(0, caps) ? caps.formats : 0;
    // Defaults to stereo, so a chosen format whose page has no channel control, or no chosen
    // format at all, records two channels.
    s.Channels = 2;
    if (s.IsWav) {
        s.Channels = ChannelsOf(CBoxWavChannel);
        s.BitPerSample = CBoxWavBits->currentIndex() == 1 ? 8 : 16;
        ReadNumber(CBoxSpsWav, s.SamplePerSecond);
    }
    if (s.IsFLAC) {
        s.Channels = ChannelsOf(CBoxFlacChannel);
        ReadNumber(CBoxSpsFlac, s.SamplePerSecond);
    }
    // The mode is found by its text, and the channel count follows from it: only "mono" (index 3)
    // gives one channel.
    if (s.IsMP3) {
        ReadNumber(CBoxMP3BitRate, s.MP3BitRate);
        const int mode = kMp3Modes.indexOf(CBoxMP3Mode->currentText());
        if (mode >= 0) s.MP3Mode = mode;
        s.IsVBR = ChBoxMP3VBR->isChecked();
        ReadNumber(CBoxMP3MinBRate, s.MinBitRate);
        ReadNumber(CBoxMP3MaxBRate, s.MaxBitRate);
        s.MP3Quality = TBarMP3_VBR_Quality->value();
        s.Channels = s.MP3Mode == 3 ? 1 : 2;
    }
    // WMA and OGG compare the list text with "mono" directly, which gives the same result as
    // ChannelsOf.
    if (s.IsWMA) {
        ReadNumber(CBoxWmaRate, s.WMARate);
        s.Channels = CBoxWmaChannels->currentText() == "mono" ? 1 : 2;
    }
    if (s.IsOGG) {
        ReadNumber(CBoxOggRate, s.OggRate);
        s.Channels = CBoxOggChannels->currentText() == "mono" ? 1 : 2;
        s.IsOggQuality = ChBoxOggQuality->isChecked();
        s.OggQuality = static_cast<float>(TBarOGG_Quality->value());
    }
}

// The VBR checkbox writes to the settings at once, so the enabled state of the controls matches it
// even before closing.
void TFormRecSettings::ChBoxMP3VBRClick() {
    core::Settings.IsVBR = ChBoxMP3VBR->isChecked();
    UpdateVbrControls();
}

void TFormRecSettings::ChBoxOggQualityClick() {
    core::Settings.IsOggQuality = ChBoxOggQuality->isChecked();
    UpdateOggQualityControls();
}

// Quality is stored as a whole number, so the label shows that integer, unlike FormShow's exact
// float text.
void TFormRecSettings::TBarOGG_QualityChange() {
    const int v = TBarOGG_Quality->value();
    core::Settings.OggQuality = static_cast<float>(v);
    LabOggQuality->setText(QStringLiteral("Quality - ") + QString::number(v));
}

// Shown values are set with signals blocked, so this runs only for the user's own moves of the
// slider.
void TFormRecSettings::TBarFlac_LevelChange() {
    const int v = TBarFlac_Level->value();
    core::Settings.FlacCompression = v;
    LabFlacLevel->setText(QStringLiteral("Compression Level - ") + QString::number(v));
}

// The channel lists write Channels at once but do not rebuild the rate lists; the next show or
// page switch does that.
void TFormRecSettings::CBoxWavChannelChange() {
    core::Settings.Channels = ChannelsOf(CBoxWavChannel);
}

void TFormRecSettings::CBoxFlacChannelChange() {
    core::Settings.Channels = ChannelsOf(CBoxFlacChannel);
}

// Index 1 means 8 bits and anything else 16, the same rule FormClose applies.
void TFormRecSettings::CBoxWavBitsChange() {
    core::Settings.BitPerSample = CBoxWavBits->currentIndex() == 1 ? 8 : 16;
}

// A failed parse or no selection keeps the current sample rate.
void TFormRecSettings::CBoxSpsWavChange() {
    ReadNumber(CBoxSpsWav, core::Settings.SamplePerSecond);
}

void TFormRecSettings::CBoxSpsFlacChange() {
    ReadNumber(CBoxSpsFlac, core::Settings.SamplePerSecond);
}

// Re-queries the encoder for the new channel count. If mono is refused, FillWmaRates switches to
// stereo, and the list is set back to "stereo" to match.
void TFormRecSettings::CBoxWmaChannelsChange() {
    auto& s = core::Settings;
    s.Channels = ChannelsOf(CBoxWmaChannels);
    FillWmaRates();
    if (s.Channels == 2) CBoxWmaChannels->setCurrentIndex(0);
}

// Loading the controls before PageShow matters: PageShow then overrides the WAV and FLAC controls
// and flags for the current page.
void TFormRecSettings::showEvent(QShowEvent* event) {
    // A window manager's restore is not a new showing.
    if (!event->spontaneous()) {
        FormShow();
        PageShow(PControlFormat->currentIndex());
    }
    QDialog::showEvent(event);
}

// Every close goes through here, so the settings are read back whether the user pressed OK or
// closed the window.
void TFormRecSettings::done(int r) {
    FormClose();
    QDialog::done(r);
}

// Returns false and opens nothing while recording or while the player is shown. Otherwise it runs
// the dialog modally and returns true after capture has been reopened.
bool OpenFormatSettings(QWidget* mainWindow, const std::function<void()>& refreshFormatLabel) {
    if (core::Session.IsRecording || core::Session.IsPlayerShown) return false;
    // The constructor registers itself in FormRecSettings, which is why the new pointer is not
    // kept here.
    if (!FormRecSettings) new TFormRecSettings(mainWindow);
    TFormRecSettings* dlg = FormRecSettings;
    // Centres the dialog's frame on the main window's frame.
    if (mainWindow) {
        const QRect main = mainWindow->frameGeometry();
        const QSize own = dlg->frameGeometry().size();
        dlg->move(main.left() + (main.width() - own.width()) / 2,
                  main.top() + (main.height() - own.height()) / 2);
    }
    // exec blocks until done(), so the settings are final before the label is refreshed.
    dlg->exec();
    refreshFormatLabel();
    // Capture is closed and reopened so that it restarts with the new settings. Pending events are
    // handled in between.
    capture::CloseCapture();
    QCoreApplication::processEvents();
    capture::OpenCapture();
    return true;
}

} // namespace dialogs
