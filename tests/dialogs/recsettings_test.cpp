/*
 * Tests the format settings dialog through its widgets, global settings and two free helpers. A
 * fixture installs a scripted capture device, whose format mask decides the offered sample rates,
 * and a scripted prompt that records messages. Each test builds the dialog from the settings of
 * that moment, drives it with page changes, picks, clicks and slider moves, then reads the
 * settings back; showing the dialog, switching pages and closing it are the points where flags and
 * layouts get applied. WMA tests swap the rate query for a scripted one, and OpenFormatSettings
 * tests run inside the modal loop through a zero-delay timer.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFrame>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QSlider>
#include <QTabWidget>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <utility>

#include "capture/capture.h"
#include "dialogs/recsettings.h"
#include "platform/capture_device.h"
#include "platform/prompt.h"
#include "skin/images.h"
#include "state/settings.h"
#include "state/state.h"
#include "support/scripted_capture.h"
#include "support/scripted_prompt.h"
#include "support/session_double.h"

namespace {

using dialogs::kPageFLAC;
using dialogs::kPageMP3;
using dialogs::kPageOGG;
using dialogs::kPageWAV;
using dialogs::kPageWMA;

// One device format bit per constant; the rate-list cases below show which extra rate each one
// unlocks for which channel count and sample width.
constexpr uint32_t k48S16 = 0x8000, k96S16 = 0x80000, k48M16 = 0x4000, k96M16 = 0x40000;
constexpr uint32_t k48S08 = 0x2000, k96S08 = 0x20000, k48M08 = 0x1000, k96M08 = 0x10000;
// Always present, so 11025, 22050 and 44100 are offered in every case.
constexpr uint32_t kBase = 0xFFF; // 11.025 to 44.1 kHz in every layout

// The prompt text expected each time the WMA encoder refuses a channel count.
const char* const kMessage = "Unavailable Format Settings!";

// Collects item texts in order so whole lists compare in one expectation.
QStringList Items(const QComboBox* c) {
    QStringList out;
    for (int i = 0; i < c->count(); ++i)
        out << c->itemText(i);
    return out;
}

// What a user's choice in a drop-down list does: select, then tell the dialog.
void Pick(QComboBox* c, const QString& text) {
    // findText gives -1 for a missing entry; the fatal assertion then returns from Pick only, so
    // the caller goes on with an unchanged selection while the test is already failed.
    const int i = c->findText(text);
    ASSERT_GE(i, 0) << text.toStdString() << " not offered by " << c->objectName().toStdString();
    // setCurrentIndex alone does not emit activated, which Qt sends only for user choices, so the
    // signal is emitted by hand for the dialog to react as it would to a click.
    c->setCurrentIndex(i);
    emit c->activated(i);
}

// An encoder whose rate lists the test decides, per channel count.
struct ScriptedRates {
    // Rates per channel count; a count missing here gets only the terminating 0, which yields an
    // empty list.
    std::map<uint32_t, std::vector<uint32_t>> byChannels;
    std::vector<uint32_t> asked; // channel counts, in order
    // The third argument is ignored; every query is expected at 44100 Hz.
    std::vector<uint32_t> operator()(uint32_t freq, uint32_t chans, uint32_t) {
        EXPECT_EQ(freq, 44100u);
        asked.push_back(chans);
        auto it = byChannels.find(chans);
        return it == byChannels.end() ? std::vector<uint32_t>{0} : it->second;
    }
};

// Settings are global and are not reset here, so each test sets the fields it depends on.
class RecSettingsTest : public ::testing::Test {
  protected:
    testsupport::ScriptedCaptureDevice* dev = nullptr;
    testsupport::ScriptedPrompt prompt;
    std::unique_ptr<dialogs::TFormRecSettings> form;

    void SetUp() override {
        // The C locale keeps decimal text as "2.5" whatever the machine's locale is.
        QLocale::setDefault(QLocale::c());
        dev = testsupport::InstallScriptedDevice();
        SetFormats(platform::kAllWaveFormats);
        platform::SetPrompt(&prompt);
    }
    void TearDown() override {
        // The dialog is destroyed first, then capture closes and the prompt is unset, so the next
        // test starts with neither.
        form.reset();
        capture::CloseCapture();
        platform::SetPrompt(nullptr);
    }

    // Changes the mask the device reports, then lists devices again so capture picks up the new
    // mask.
    void SetFormats(uint32_t formats) {
        dev->devices[0].formats = formats;
        capture::ListCaptureDevices();
    }
    // Creates the dialog from the settings of this moment, as start-up does.
    void Create() { form = std::make_unique<dialogs::TFormRecSettings>(); }
    // Reuses an existing dialog, so a second Open shows the same instance with its last page.
    void Open() {
        if (!form) Create();
        form->show();
    }
    // Changing the tab index is what applies a page: its format flag, caption and tab image.
    void Tab(int page) { form->PControlFormat->setCurrentIndex(page); }
    void Ok() { form->BitBtnOK->click(); }
};

// ---------------------------------------------------------------- pages

TEST_F(RecSettingsTest, ShowingAPageMakesItTheOnlyFormat) {
    struct Case {
        int page;
        const char* caption;
        // Pointer to the one flag this row's page must leave set.
        bool core::RecordingSettings::*flag;
    };
    const Case cases[] = {
        {kPageMP3, "Format Settings : MP3", &core::RecordingSettings::IsMP3},
        {kPageOGG, "Format Settings : OGG", &core::RecordingSettings::IsOGG},
        {kPageWMA, "Format Settings : WMA", &core::RecordingSettings::IsWMA},
        {kPageWAV, "Format Settings : WAV", &core::RecordingSettings::IsWav},
        {kPageFLAC, "Format Settings : FLAC", &core::RecordingSettings::IsFLAC},
    };
    core::Settings.IsMP3 = true;
    Open();
    // The tab texts carry trailing spaces and are checked as they are.
    const QStringList tabs = {"MP3   ", "OGG", "WMA   ", "WAV   ", "FLAC"};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(form->PControlFormat->tabText(i), tabs[i]);
    // Go away from MP3 first so that every row really changes the page.
    Tab(kPageFLAC);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caption);
        Tab(c.page);
        EXPECT_EQ(form->windowTitle(), c.caption);
        const auto& s = core::Settings;
        // Exactly one of the five format flags may be set after any page change.
        EXPECT_EQ(s.IsMP3 + s.IsOGG + s.IsWMA + s.IsWav + s.IsFLAC, 1);
        EXPECT_TRUE(s.*c.flag);
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(form->TabImage(i), i == c.page ? 1 : 0);
    }
}

// When several flags are set, the last in the order Wav, MP3, WMA, OGG, FLAC picks the page; with
// none set, MP3 is shown.
TEST_F(RecSettingsTest, CreationPicksThePageOfTheFormatLastFlagWins) {
    struct Case {
        bool wav, mp3, wma, ogg, flac;
        int page;
    };
    const Case cases[] = {
        {true, false, false, false, false, kPageWAV},
        {false, false, true, false, false, kPageWMA},
        {false, false, false, false, true, kPageFLAC},
        {true, true, false, true, false, kPageOGG}, // order Wav, MP3, WMA, OGG, FLAC
        {false, false, false, false, false, kPageMP3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.page);
        auto& s = core::Settings;
        s.IsWav = c.wav, s.IsMP3 = c.mp3, s.IsWMA = c.wma, s.IsOGG = c.ogg, s.IsFLAC = c.flac;
        Create();
        EXPECT_EQ(form->PControlFormat->currentIndex(), c.page);
        // The flags only change once the dialog is really shown.
        EXPECT_EQ(s.IsWav, c.wav);
        // Showing then closing applies the page, leaving one flag; the row with no flags ends with
        // IsMP3 only.
        form->show();
        Ok();
        EXPECT_EQ(s.IsWav + s.IsMP3 + s.IsWMA + s.IsOGG + s.IsFLAC, 1);
        form.reset();
    }
}

TEST_F(RecSettingsTest, WavTabTakesTheStoredLayoutAndClosingStoresIt) {
    auto& s = core::Settings;
    s.IsMP3 = true;
    // Mode 3 is "mono" in the order the MP3 close test walks, so the starting MP3 page agrees with
    // the one-channel layout.
    s.MP3Mode = 3;
    s.Channels = 1;
    s.BitPerSample = 8;
    s.SamplePerSecond = 22050;
    Open();
    Tab(kPageWAV);
    EXPECT_EQ(form->CBoxWavChannel->currentText(), "mono");
    EXPECT_EQ(form->CBoxWavBits->currentText(), "8  bit");
    EXPECT_EQ(form->CBoxSpsWav->currentText(), "22050");
    Ok();
    EXPECT_TRUE(s.IsWav);
    EXPECT_FALSE(s.IsMP3);
    EXPECT_EQ(s.Channels, 1);
    EXPECT_EQ(s.BitPerSample, 8);
    EXPECT_EQ(s.SamplePerSecond, 22050u);

    // The user's changes apply at once and are what the closing stores.
    Open();
    // The reused dialog reopens on WAV without a Tab call.
    EXPECT_EQ(form->PControlFormat->currentIndex(), kPageWAV) << "the page persists";
    Pick(form->CBoxWavChannel, "stereo");
    EXPECT_EQ(s.Channels, 2);
    Pick(form->CBoxWavBits, "16 bit");
    EXPECT_EQ(s.BitPerSample, 16);
    Pick(form->CBoxSpsWav, "96000");
    EXPECT_EQ(s.SamplePerSecond, 96000u);
    Ok();
    EXPECT_EQ(s.Channels, 2);
    EXPECT_EQ(s.BitPerSample, 16);
    EXPECT_EQ(s.SamplePerSecond, 96000u);
}

TEST_F(RecSettingsTest, FlacPageForces16Bit) {
    auto& s = core::Settings;
    s.IsMP3 = false;
    s.IsWav = true;
    s.BitPerSample = 8;
    s.Channels = 1;
    s.SamplePerSecond = 11025;
    Open();
    Tab(kPageFLAC);
    // Switching to FLAC rewrites the stored 8 bits at once, before any close.
    EXPECT_EQ(s.BitPerSample, 16);
    EXPECT_EQ(form->CBoxFlacChannel->currentText(), "mono");
    EXPECT_EQ(form->CBoxSpsFlac->currentText(), "11025");
    Pick(form->CBoxSpsFlac, "44100");
    Ok();
    EXPECT_TRUE(s.IsFLAC);
    EXPECT_EQ(s.BitPerSample, 16);
    EXPECT_EQ(s.Channels, 1);
    EXPECT_EQ(s.SamplePerSecond, 44100u);
}

TEST_F(RecSettingsTest, Mp3CloseTakesChannelsFromTheMode) {
    const std::pair<const char*, int> cases[] = {
        {"stereo", 2}, {"joint stereo", 2}, {"dual channel", 2}, {"mono", 1}};
    int mode = 0;
    for (auto [text, channels] : cases) {
        SCOPED_TRACE(text);
        // 3 - channels turns 2 into 1 and 1 into 2, so the check after Ok proves the close wrote
        // the count.
        core::Settings.Channels = 3 - channels; // the other value
        Open();
        Pick(form->CBoxMP3Mode, text);
        Ok();
        EXPECT_TRUE(core::Settings.IsMP3);
        // The mode index follows the list order: stereo 0, joint stereo 1, dual channel 2, mono 3.
        EXPECT_EQ(core::Settings.MP3Mode, mode++);
        EXPECT_EQ(core::Settings.Channels, channels);
    }
}

TEST_F(RecSettingsTest, Mp3ValuesAreStoredAsChosen) {
    auto& s = core::Settings;
    s.MP3BitRate = 100;  // not offered: "32"
    s.MaxBitRate = 1000; // not offered: "320"
    s.MinBitRate = 33;   // not offered: "32"
    s.MP3Mode = 7;       // not a mode: the selection stays
    Open();
    EXPECT_EQ(form->CBoxMP3BitRate->currentText(), "32");
    EXPECT_EQ(form->CBoxMP3MaxBRate->currentText(), "320");
    EXPECT_EQ(form->CBoxMP3MinBRate->currentText(), "32");
    EXPECT_EQ(form->CBoxMP3Mode->currentText(), "stereo");
    // click toggles and emits like a user, unlike setChecked.
    form->ChBoxMP3VBR->click();
    EXPECT_TRUE(s.IsVBR) << "applied at once";
    Pick(form->CBoxMP3MinBRate, "256"); // above the maximum: nothing is validated
    Pick(form->CBoxMP3MaxBRate, "128");
    form->TBarMP3_VBR_Quality->setValue(7);
    Ok();
    EXPECT_TRUE(s.IsVBR);
    EXPECT_EQ(s.MinBitRate, 256);
    EXPECT_EQ(s.MaxBitRate, 128);
    EXPECT_EQ(s.MP3Quality, 7);
    EXPECT_EQ(s.MP3BitRate, 32);
    EXPECT_EQ(s.MP3Mode, 0);
}

TEST_F(RecSettingsTest, EnableStatesFollowTheCheckBoxes) {
    Open();
    // Each pass clicks both boxes once, so the first pass expects them on and the second off; the
    // loop needs both to start unchecked.
    for (bool on : {true, false}) {
        SCOPED_TRACE(on);
        form->ChBoxMP3VBR->click();
        EXPECT_EQ(core::Settings.IsVBR, on);
        EXPECT_EQ(form->CBoxMP3BitRate->isEnabled(), !on);
        EXPECT_EQ(form->CBoxMP3MinBRate->isEnabled(), on);
        EXPECT_EQ(form->CBoxMP3MaxBRate->isEnabled(), on);
        EXPECT_EQ(form->TBarMP3_VBR_Quality->isEnabled(), on);

        form->ChBoxOggQuality->click();
        EXPECT_EQ(core::Settings.IsOggQuality, on);
        EXPECT_EQ(form->CBoxOggRate->isEnabled(), !on);
        // The OGG quality slider and its three labels all follow the quality box together.
        for (QWidget* w :
             {static_cast<QWidget*>(form->TBarOGG_Quality),
              static_cast<QWidget*>(form->LabOggQuality), static_cast<QWidget*>(form->LabOggLow),
              static_cast<QWidget*>(form->LabOggHigh)})
            EXPECT_EQ(w->isEnabled(), on) << w->objectName().toStdString();
    }
}

// ---------------------------------------------------------------- sliders

TEST_F(RecSettingsTest, SlidersApplyAtOnceAndShowingChangesNothing) {
    auto& s = core::Settings;
    s.OggQuality = 2.5f;
    s.FlacCompression = 5;
    Open();
    EXPECT_EQ(form->LabOggQuality->text(), "Quality - 2.5");
    // Showing 2.5 on an integer slider rounds half to even, giving 2, while the stored 2.5 stays
    // untouched.
    EXPECT_EQ(form->TBarOGG_Quality->value(), 2); // 2.5 rounds to even
    EXPECT_EQ(s.OggQuality, 2.5f) << "showing the value must not change it";
    EXPECT_EQ(form->LabFlacLevel->text(), "Compression Level - 5");

    // Slider moves store at once and relabel, before any close.
    form->TBarOGG_Quality->setValue(7);
    EXPECT_EQ(s.OggQuality, 7.0f);
    EXPECT_EQ(form->LabOggQuality->text(), "Quality - 7");
    form->TBarFlac_Level->setValue(8);
    EXPECT_EQ(s.FlacCompression, 8);
    EXPECT_EQ(form->LabFlacLevel->text(), "Compression Level - 8");
}

TEST(OggQualityText, ShortestForm) {
    // No trailing zeros: 0 and 10 print as integers, 2.5 and 0.1 keep one decimal.
    const std::pair<float, const char*> cases[] = {
        {0, "Quality - 0"}, {10, "Quality - 10"}, {2.5f, "Quality - 2.5"}, {0.1f, "Quality - 0.1"}};
    for (auto [q, text] : cases)
        EXPECT_EQ(dialogs::OggQualityText(q), text);
}

TEST_F(RecSettingsTest, OggCloseStoresItsPage) {
    auto& s = core::Settings;
    s.OggRate = 100; // not offered (an edited store): the default shows
    Open();
    // The unoffered stored 100 leaves the default "128" selected.
    EXPECT_EQ(form->CBoxOggRate->currentText(), "128");
    Tab(kPageOGG);
    Pick(form->CBoxOggRate, "192");
    Pick(form->CBoxOggChannels, "mono");
    form->ChBoxOggQuality->click();
    form->TBarOGG_Quality->setValue(9);
    Ok();
    EXPECT_TRUE(s.IsOGG);
    EXPECT_EQ(s.OggRate, 192);
    EXPECT_EQ(s.Channels, 1);
    EXPECT_TRUE(s.IsOggQuality);
    EXPECT_EQ(s.OggQuality, 9.0f);
}

// Create only: marks get their geometry at construction, without showing.
TEST_F(RecSettingsTest, TickMarksSitAtTheSliderPositions) {
    Create();
    struct Row {
        QSlider* slider;
        int count, dx, dy;
        double step;
    };
    const Row rows[] = {
        {form->TBarMP3_VBR_Quality, 9, 15, 55, 19.2},
        {form->TBarOGG_Quality, 11, 21, 60, 17.8},
        {form->TBarFlac_Level, 9, 11, -2, 22.2},
    };
    // 29 marks are 9 for MP3, 11 for OGG and 9 for FLAC, stored in that order, which the running
    // index k relies on.
    ASSERT_EQ(form->TickMarks.size(), 29u);
    size_t k = 0;
    for (const Row& r : rows) {
        for (int i = 0; i < r.count; ++i, ++k) {
            const QFrame* t = form->TickMarks[k];
            SCOPED_TRACE(t->objectName().toStdString());
            // Round half to even: 17.8 * 5 = 89, 22.2 * 5 = 111, 19.2 * 5 = 96.
            const int x = r.slider->x() + r.dx + static_cast<int>(std::nearbyint(i * r.step));
            // Each mark is a 1-pixel-wide, 7-pixel-high line at a fixed offset below or beside its
            // slider.
            EXPECT_EQ(t->geometry(), QRect(x, r.slider->y() + r.dy, 1, 7));
            EXPECT_EQ(t->palette().color(QPalette::Window), QColor(100, 100, 100));
        }
    }
}

// ---------------------------------------------------------------- rate lists

TEST_F(RecSettingsTest, SampleRatesFollowTheDeviceFormats) {
    const QStringList base = {"11025", "22050", "44100"};
    struct Case {
        uint32_t formats;
        int channels, bits;
        QStringList extra;
    };
    // An extra rate appears only when the bit for the exact channel count and width is set; the
    // sixth row sets every extra bit but k48M08 and k96M08, so mono 8-bit gets none.
    const Case cases[] = {
        {kBase | k48S16 | k96S16, 2, 16, {"48000", "96000"}},
        {kBase | k48S16 | k96S16, 1, 16, {}},
        {kBase | k48M16 | k96M16, 1, 16, {"48000", "96000"}},
        {kBase | k48S08 | k96S08, 2, 8, {"48000", "96000"}},
        {kBase | k48M08 | k96M08, 1, 8, {"48000", "96000"}},
        {kBase | k48S16 | k48M16 | k48S08 | k96S16 | k96M16 | k96S08, 1, 8, {}},
        {kBase | k96S16, 2, 16, {"96000"}},
        {kBase | k48M08, 1, 8, {"48000"}},
        {kBase, 2, 16, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.formats << std::dec << " " << c.channels
                                        << "ch " << c.bits << "bit");
        SetFormats(c.formats);
        core::Settings.Channels = c.channels;
        core::Settings.BitPerSample = static_cast<uint16_t>(c.bits);
        // 44100 is in every list, so the selection check below holds for every row.
        core::Settings.SamplePerSecond = 44100;
        Create();
        // Called directly to rebuild from the current device mask and settings.
        form->BuildRateLists();
        EXPECT_EQ(Items(form->CBoxSpsWav), base + c.extra);
        // The FLAC list is built from the same mask and layout as the WAV list.
        EXPECT_EQ(Items(form->CBoxSpsFlac), base + c.extra);
        EXPECT_EQ(form->CBoxSpsWav->currentText(), "44100");
        form.reset();
    }
}

TEST_F(RecSettingsTest, RateListIsRebuiltOnlyWhenThePageIsShownAgain) {
    SetFormats(kBase | k48S16 | k96S16);
    core::Settings.IsMP3 = false;
    core::Settings.IsWav = true;
    Open();
    EXPECT_TRUE(Items(form->CBoxSpsWav).contains("96000"));
    // The device here has only the stereo 16-bit extras, so mono should lose 48000 and 96000, but
    // only after the page is shown again.
    Pick(form->CBoxWavChannel, "mono");
    EXPECT_TRUE(Items(form->CBoxSpsWav).contains("96000")) << "not rebuilt on a channel change";
    Tab(kPageMP3);
    Tab(kPageWAV);
    EXPECT_FALSE(Items(form->CBoxSpsWav).contains("96000"));
    EXPECT_FALSE(Items(form->CBoxSpsWav).contains("48000"));
}

TEST_F(RecSettingsTest, UnsupportedStoredRateIsNotSelectedAndKept) {
    SetFormats(kBase);
    auto& s = core::Settings;
    s.IsMP3 = false;
    s.IsWav = true;
    s.SamplePerSecond = 48000;
    Open();
    // A rate the device lacks leaves both lists without a selection instead of falling back to
    // another rate.
    EXPECT_EQ(form->CBoxSpsWav->currentIndex(), -1);
    EXPECT_EQ(form->CBoxSpsFlac->currentIndex(), -1);
    Ok();
    EXPECT_EQ(s.SamplePerSecond, 48000u) << "an empty selection keeps the stored rate";
}

// ---------------------------------------------------------------- WMA

TEST(WmaRateItems, OnlyTheUsualStepsInTheEncodersOrder) {
    // Only the usual steps are kept, in the encoder's order: 80000 and 24000 are dropped, bit/s
    // become kbit/s by truncation, and reading stops at the first 0.
    const std::pair<std::vector<uint32_t>, QStringList> cases[] = {
        {{80000, 0}, {}},
        {{20000, 0}, {"20"}},
        {{320000, 80000, 64000, 24000, 20000, 0}, {"320", "64", "20"}},
        {{128999, 127999, 0}, {"128"}}, // kbit/s by truncation
        {{64000, 0, 128000}, {"64"}},   // nothing after the terminating 0
        {{0}, {}},
        {{}, {}},
    };
    for (const auto& [rates, items] : cases)
        EXPECT_EQ(dialogs::WmaRateItems(rates), items);
}

// No scripted rates are set here, so the dialog queries the real encoder for each channel count.
TEST_F(RecSettingsTest, WmaListFromTheRealEncoder) {
    core::Settings.WMARate = 96;
    for (int channels : {2, 1}) {
        SCOPED_TRACE(channels);
        core::Settings.Channels = channels;
        Open();
        // The encoder takes 80 kbit/s but the list leaves it out; it refuses 20.
        EXPECT_EQ(Items(form->CBoxWmaRate),
                  QStringList({"320", "256", "192", "160", "128", "96", "64", "48", "32"}));
        // The stored 96 is in the list, so it stays selected for both channel counts.
        EXPECT_EQ(form->CBoxWmaRate->currentText(), "96");
        EXPECT_TRUE(prompt.messages.empty());
        // Hiding lets the next Open show the same dialog again and rebuild for the new channel
        // count.
        form->hide();
    }
}

TEST_F(RecSettingsTest, WmaSelectionAndClose) {
    ScriptedRates enc;
    enc.byChannels[2] = {160000, 80000, 64000, 20000, 0};
    auto& s = core::Settings;
    s.IsMP3 = false;
    s.IsWMA = true;
    s.WMARate = 80; // not in the list: the first item
    Create();
    // std::ref keeps the stored callable pointing at this enc, so its record of queries stays
    // readable here; a plain copy would record into the copy.
    form->GetWmaRates = std::ref(enc);
    form->show();
    // 80000 is dropped from the list, and the stored 80 is missing, so the first item, 160, is
    // selected.
    EXPECT_EQ(Items(form->CBoxWmaRate), QStringList({"160", "64", "20"}));
    EXPECT_EQ(form->CBoxWmaRate->currentText(), "160");
    // Without activated, only the close reads this selection, giving 20.
    form->CBoxWmaRate->setCurrentIndex(2);
    Ok();
    EXPECT_TRUE(s.IsWMA);
    EXPECT_EQ(s.WMARate, 20);
    EXPECT_EQ(s.Channels, 2);
}

TEST_F(RecSettingsTest, WmaRefusedChannelCounts) {
    const std::vector<uint32_t> stereo = {128000, 64000, 0};
    struct Case {
        const char* name;
        int channels;
        bool monoOk, stereoOk;
        size_t messages;
        int channelsAfter;
        // "old" is added before showing, so a list still equal to {"old"} proves no rebuild
        // happened.
        QStringList items; // the list starts with "old"
        const char* shown;
    };
    // A refused mono costs one message and falls back to stereo; a refused stereo costs another;
    // the list is rebuilt only from a count the encoder accepts.
    const Case cases[] = {
        {"mono refused", 1, false, true, 1, 2, {"128", "64"}, "stereo"},
        {"both refused from mono", 1, false, false, 2, 2, {"old"}, "stereo"},
        {"stereo refused", 2, true, false, 1, 2, {"old"}, "stereo"},
        {"mono offered", 1, true, true, 0, 1, {"64"}, "mono"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        prompt.messages.clear();
        ScriptedRates enc;
        if (c.monoOk) enc.byChannels[1] = {64000, 0};
        if (c.stereoOk) enc.byChannels[2] = stereo;
        // Fresh default settings each row, so channels and flags from the row before cannot leak
        // in.
        core::Settings = core::RecordingSettings{};
        core::Settings.IsMP3 = false;
        core::Settings.IsWMA = true;
        core::Settings.Channels = c.channels;
        Create();
        form->GetWmaRates = std::ref(enc);
        // Added after creation and before showing, so the first showing decides whether the list
        // is rebuilt.
        form->CBoxWmaRate->addItem("old");
        form->show();
        EXPECT_EQ(prompt.messages, std::vector<std::string>(c.messages, kMessage));
        EXPECT_EQ(core::Settings.Channels, c.channelsAfter);
        EXPECT_EQ(Items(form->CBoxWmaRate), c.items);
        EXPECT_EQ(form->CBoxWmaChannels->currentText(), c.shown);
        Ok();
        // Closing on the list's channels must not bring back a refused mono.
        EXPECT_EQ(core::Settings.Channels, c.channelsAfter);
        form.reset();
    }
}

TEST_F(RecSettingsTest, WmaChannelChoiceFallsBackToStereo) {
    ScriptedRates enc;
    enc.byChannels[2] = {128000, 0};
    Open();
    form->GetWmaRates = std::ref(enc);
    Tab(kPageWMA);
    Pick(form->CBoxWmaChannels, "mono");
    // One message for the refused mono, followed by a second query for stereo, which succeeds.
    EXPECT_EQ(prompt.messages, std::vector<std::string>{kMessage});
    EXPECT_EQ(core::Settings.Channels, 2);
    EXPECT_EQ(form->CBoxWmaChannels->currentText(), "stereo");
    // The queries show the order: the chosen mono first, then the stereo fallback.
    EXPECT_EQ(enc.asked, (std::vector<uint32_t>{1, 2}));
}

// ---------------------------------------------------------------- closing

TEST_F(RecSettingsTest, EveryWayOfClosingApplies) {
    // OK, the close box and Escape must all apply the settings the same way.
    const std::pair<const char*, std::function<void(dialogs::TFormRecSettings&)>> ways[] = {
        {"OK", [](dialogs::TFormRecSettings& f) { f.BitBtnOK->click(); }},
        {"close box", [](dialogs::TFormRecSettings& f) { f.close(); }},
        {"Escape", [](dialogs::TFormRecSettings& f) { f.reject(); }},
    };
    for (const auto& [name, close] : ways) {
        SCOPED_TRACE(name);
        core::Settings = core::RecordingSettings{};
        core::Settings.Channels = 1;
        Open();
        Tab(kPageOGG);
        Pick(form->CBoxOggRate, "64");
        close(*form);
        EXPECT_FALSE(form->isVisible());
        EXPECT_TRUE(core::Settings.IsOGG);
        EXPECT_EQ(core::Settings.OggRate, 64);
        // Channels come from the OGG page's channel box, which showed mono because the settings
        // held 1.
        EXPECT_EQ(core::Settings.Channels, 1); // "mono" from the OGG page
    }
}

TEST_F(RecSettingsTest, ClosingRereadsTheDeviceFormats) {
    SetFormats(platform::kAllWaveFormats);
    Open();
    // Changed behind the open dialog; only the close re-lists devices and reads the new mask.
    dev->devices[0].formats = kBase | k48S16;
    Ok();
    EXPECT_EQ(capture::Ring.DeviceFormats, kBase | k48S16);
    Open();
    // With no device at all, the close stores an empty mask.
    dev->devices.clear();
    Ok();
    EXPECT_EQ(capture::Ring.DeviceFormats, 0u) << "no device, no formats";
}

// ---------------------------------------------------------------- OpenFormatSettings

class OpenFormatSettingsTest : public RecSettingsTest {
  protected:
    // A real parent window so the dialog can be centred on it and parented to it.
    QWidget mainWindow;
    void TearDown() override {
        // The dialog created by OpenFormatSettings is global and is deleted here before the
        // fixture's teardown.
        delete dialogs::FormRecSettings;
        RecSettingsTest::TearDown();
    }
    // Runs `inside` once the modal dialog's loop is running.
    static std::unique_ptr<QTimer> WhenModal(std::function<void()> inside) {
        // A single-shot zero-delay timer fires at the first pass of the event loop, which during a
        // modal call is the dialog's own loop.
        auto t = std::make_unique<QTimer>();
        t->setSingleShot(true);
        QObject::connect(t.get(), &QTimer::timeout, [inside] { inside(); });
        t->start(0);
        // Returned to the caller so the timer lives until the modal call has run.
        return t;
    }
};

TEST_F(OpenFormatSettingsTest, ReopensCaptureForTheNewFormat) {
    capture::OpenCapture();
    ASSERT_TRUE(capture::Ring.IsCaptureOpen);
    ASSERT_EQ(dev->openedRate, 44100);
    mainWindow.setGeometry(100, 100, 400, 300);
    bool sawDialog = false;
    QPoint dialogAt; // centre of its frame
    // The whole user session runs inside the modal loop: check the dialog is the active modal
    // widget, note where it sits, choose WAV at 96000, then press OK.
    auto t = WhenModal([&] {
        auto* f = dialogs::FormRecSettings;
        ASSERT_NE(f, nullptr);
        sawDialog = QApplication::activeModalWidget() == f;
        dialogAt = f->frameGeometry().center();
        f->PControlFormat->setCurrentIndex(kPageWAV);
        Pick(f->CBoxSpsWav, "96000");
        f->BitBtnOK->click();
    });
    int labelRefreshed = 0;
    int rateAtRefresh = 0;
    // The callback records the device rate at the moment the label is refreshed, to prove the
    // order of the two steps.
    EXPECT_TRUE(dialogs::OpenFormatSettings(&mainWindow, [&] {
        ++labelRefreshed;
        rateAtRefresh = dev->openedRate;
    }));
    EXPECT_TRUE(sawDialog);
    // Centred on the main window, give or take a window frame not known
    // before the first showing.
    EXPECT_NEAR(dialogAt.x(), mainWindow.frameGeometry().center().x(), 4);
    EXPECT_NEAR(dialogAt.y(), mainWindow.frameGeometry().center().y(), 4);
    EXPECT_EQ(dialogs::FormRecSettings->parentWidget(), &mainWindow);
    EXPECT_EQ(labelRefreshed, 1);
    // The refresh still sees 44100, so it runs before capture reopens at the new rate.
    EXPECT_EQ(rateAtRefresh, 44100) << "the label first, then capture";
    EXPECT_TRUE(core::Settings.IsWav);
    EXPECT_TRUE(capture::Ring.IsCaptureOpen);
    EXPECT_TRUE(dev->isOpen);
    EXPECT_EQ(dev->openedRate, 96000);
    // 9600 frames is a tenth of a second at 96000, as 2205 is at 22050.
    EXPECT_EQ(capture::Params.FramesPerBlock, 9600);
    // Reopening queues the full ring of buffers again.
    EXPECT_EQ(dev->queued.size(), static_cast<size_t>(capture::kRingBuffers));
}

TEST_F(OpenFormatSettingsTest, RefusedWhileRecordingOrPlaying) {
    const std::pair<const char*, bool core::SessionState::*> cases[] = {
        {"recording", &core::SessionState::IsRecording},
        {"player shown", &core::SessionState::IsPlayerShown},
    };
    capture::OpenCapture();
    for (auto [name, flag] : cases) {
        SCOPED_TRACE(name);
        // Session state starts fresh each row so only this row's flag is set.
        core::ResetSessionState();
        core::Session.*flag = true;
        bool shown = false;
        // Should the dialog come up anyway, close it so the test can fail.
        auto t = WhenModal([&] {
            if (QWidget* w = QApplication::activeModalWidget()) {
                shown = true;
                w->close();
            }
        });
        bool refreshed = false;
        EXPECT_FALSE(dialogs::OpenFormatSettings(&mainWindow, [&] { refreshed = true; }));
        // A refused call runs no loop of its own, so events are processed here to let the timer
        // fire and catch any dialog shown by mistake.
        QApplication::processEvents();
        EXPECT_FALSE(shown);
        EXPECT_FALSE(refreshed);
        // The format stays MP3 and the buffer queue stays full: nothing was applied and capture
        // was left as opened.
        EXPECT_TRUE(core::Settings.IsMP3);
        EXPECT_EQ(dev->queued.size(), static_cast<size_t>(capture::kRingBuffers));
    }
}

// ---------------------------------------------------------------- screenshots

// One picture per page for a person to look at; run under Xvfb for the real
// window system, offscreen works too.
TEST_F(RecSettingsTest, ScreenshotsOfEveryPage) {
    // The build directory comes from a compile-time macro; mkpath succeeds when the folder already
    // exists.
    const QString dir = QStringLiteral(KESTRUNE_BUILD_DIR "/screenshots");
    ASSERT_TRUE(QDir().mkpath(dir));
    // VBR on and set OGG and FLAC values, so the pictures show enabled controls and non-default
    // labels.
    core::Settings.IsVBR = true;
    core::Settings.OggQuality = 6;
    core::Settings.FlacCompression = 5;
    Open();
    const char* names[] = {"mp3", "ogg", "wma", "wav", "flac"};
    for (int page = 0; page < 5; ++page) {
        Tab(page);
        QApplication::processEvents();
        const QImage img = form->grab().toImage();
        // The dialog measures 345 by 271 logical pixels; grab returns device pixels, hence the
        // scaling.
        ASSERT_EQ(img.size(), QSize(345, 271) * img.devicePixelRatio());
        // The dialog's own surface is the skin's, not the desktop's grey.
        EXPECT_EQ(img.pixelColor(2, img.height() - 2), mainwindow::SkinColor) << names[page];
        EXPECT_TRUE(img.save(dir + QStringLiteral("/format_settings_%1.png").arg(names[page])));
    }
}

// The marks must lie under the drawn handle's centre at each position.
TEST_F(RecSettingsTest, TickMarksMatchTheHandle) {
    // Both boxes on, so the MP3 and OGG handles are drawn in their enabled colour, which the pixel
    // search looks for.
    core::Settings.IsVBR = core::Settings.IsOggQuality = true; // handles drawn enabled
    Open();
    size_t k = 0;
    for (QSlider* s : {form->TBarMP3_VBR_Quality, form->TBarOGG_Quality, form->TBarFlac_Level}) {
        // A slider sits either on its page or inside a group box on the page; the page is what the
        // tab widget shows.
        QWidget* page = s->parentWidget()->inherits("QGroupBox") ? s->parentWidget()->parentWidget()
                                                                 : s->parentWidget();
        form->PControlFormat->setCurrentWidget(page);
        // Events are processed so the page is laid out before the first grab.
        QApplication::processEvents();
        for (int v = 0; v <= s->maximum(); ++v, ++k) {
            s->setValue(v);
            const QImage img = s->grab().toImage();
            // The handle's horizontal span is the range of accent-coloured pixels; right stays -1
            // if none are found.
            int left = img.width(), right = -1;
            for (int y = 0; y < img.height(); ++y)
                for (int x = 0; x < img.width(); ++x)
                    if (img.pixelColor(x, y) == mainwindow::AccentColor) {
                        left = std::min(left, x);
                        right = std::max(right, x);
                    }
            ASSERT_GE(right, 0) << "no handle drawn";
            // The span's centre is mapped into page coordinates, the frame the marks are placed
            // in.
            const int centre = s->mapTo(page, QPoint((left + right) / 2, 0)).x();
            ASSERT_LT(k, form->TickMarks.size());
            // k runs over all three sliders in turn, matching the order the marks are stored in;
            // one pixel of tolerance is allowed.
            EXPECT_NEAR(form->TickMarks[k]->x(), centre, 1)
                << s->objectName().toStdString() << " position " << v;
        }
    }
}

} // namespace
