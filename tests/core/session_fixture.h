/*
 * Sets up a recorder session on the scripted capture device. SetUp points the settings at a fresh
 * temporary folder with WAV output only, installs the scripted prompt, a manual clock for the
 * threshold logic and window hooks that log into Seen, then opens capture. Time moves only when a
 * test calls Tick, which completes one constant block, adds 100 ms to the clock and runs the timer
 * handler once. TearDown stops the session and closes capture before unhooking the device, prompt,
 * filesystem probe and clock and restoring the default output limits.
 */
#pragma once
// A recorder session on the scripted capture device: blocks of constant
// samples are completed by hand and each tick is run by the test.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QTemporaryDir>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "capture/capture.h"
#include "core/session.h"
#include "core/threshold.h"
#include "output/output.h"
#include "platform/capture_device.h"
#include "platform/drive_type.h"
#include "platform/prompt.h"
#include "state/settings.h"
#include "state/state.h"
#include "support/files.h"
#include "support/scripted_capture.h"
#include "support/scripted_prompt.h"
#include "support/session_double.h"

namespace sessiontest {

// Shared milliseconds read by the threshold clock; SetUp resets it to 1000000 and each Tick adds
// 100, so thresholds see only the time a test advances.
inline int64_t gNowMs = 1000000;
inline int64_t ManualClock() {
    return gNowMs;
}

// What the window hooks saw.
struct Seen {
    // Tags are kept in the order the hooks fired, so tests can compare whole sequences; count
    // tallies exact matches.
    std::vector<std::string> calls; // "find", "show", "clear", "select", "busy1", "busy0"
    std::string labTime, labTime0;
    std::vector<std::string> labTimes;
    int count(const std::string& what) const {
        int n = 0;
        for (const auto& c : calls)
            n += c == what;
        return n;
    }
};

using testsupport::ReadBytes;
// Little-endian read of the four bytes starting at at; the top byte is widened to uint32_t before
// the 24-bit shift so a byte of 0x80 or more cannot land in the sign bit of int.
inline uint32_t Le32(const std::vector<uint8_t>& b, size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}
inline bool Exists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

class SessionTest : public ::testing::Test {
  protected:
    static constexpr int16_t kLoud = 20000;
    // 4410 frames are 100 ms at that rate, and at 4 bytes a frame one block is 17640 bytes.
    static constexpr uint32_t kBlockBytes = 4410 * 4; // 44100 Hz 16-bit stereo
    QTemporaryDir dir;
    std::string folder;
    testsupport::ScriptedPrompt prompt;
    testsupport::ScriptedCaptureDevice* dev = nullptr;
    Seen seen;

    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        folder = dir.path().toStdString();
        core::Settings.FolderName = folder;
        core::Settings.IsMP3 = false;
        core::Settings.IsWav = true;
        platform::SetPrompt(&prompt);
        gNowMs = 1000000;
        core::SetThresholdClock(&ManualClock);
        InstallHooks();
        dev = testsupport::OpenScriptedCapture();
        ASSERT_TRUE(capture::Ring.IsCaptureOpen);
    }
    void TearDown() override {
        core::Stop();
        capture::CloseCapture();
        platform::SetCaptureDevice(nullptr);
        platform::SetPrompt(nullptr);
        platform::SetFsTypeProbe({});
        core::SetThresholdClock(nullptr);
        output::Limits = output::OutputLimits{};
    }
    // Can be called again mid-test to start a fresh view with the same hooks; the busy-cursor hook
    // logs busy1 for true and busy0 for false.
    void InstallHooks() {
        testsupport::ResetView();
        auto& v = testsupport::View();
        v.onShowTime = [this](const std::string& t) {
            seen.labTime = t;
            seen.labTimes.push_back(t);
            seen.labTime0 = t;
        };
        v.onFindFiles = [this] { seen.calls.push_back("find"); };
        v.onShowFiles = [this] { seen.calls.push_back("show"); };
        v.onClearStatus = [this] { seen.calls.push_back("clear"); };
        v.onSelectFile = [this] { seen.calls.push_back("select"); };
        v.onSetBusyCursor = [this](bool b) { seen.calls.push_back(b ? "busy1" : "busy0"); };
    }

    // One captured block of constant samples, then one tick 100 ms later.
    void Tick(int16_t left, int16_t right) {
        // A fatal assert here returns only from Tick, not from the test that called it.
        ASSERT_NE(dev->CompleteNext(left, right), nullptr);
        gNowMs += 100;
        core::TimerRecTimer();
    }
    void Ticks(int n, int16_t left, int16_t right) {
        for (int i = 0; i < n; ++i)
            Tick(left, right);
    }
    void Loud(int n) { Ticks(n, kLoud, kLoud); }
    void Quiet(int n) { Ticks(n, 0, 0); }

    std::string Record(int n, const char* ext = ".wav") const {
        return folder + "/record" + output::RecordNumberText(n) + ext;
    }
    std::vector<std::string> Files() const { return testsupport::FileNames(dir.path()); }
    // Left samples of each written block of a finished 16-bit stereo WAV: one
    // value per block (the blocks are constant), after checking the header
    // sizes agree with the file.
    std::vector<int16_t> BlockValues(const std::string& path) const {
        // Example: three blocks give 44 + 52920 = 52964 bytes, so offset 40 must hold 52920 and
        // offset 4 must hold 52956; a file under 44 bytes yields an empty list.
        auto b = ReadBytes(path);
        std::vector<int16_t> v;
        EXPECT_GE(b.size(), 44u);
        if (b.size() < 44) return v;
        EXPECT_EQ(Le32(b, 40), b.size() - 44) << path;
        EXPECT_EQ(Le32(b, 4), b.size() - 8) << path;
        EXPECT_EQ((b.size() - 44) % kBlockBytes, 0u) << path;
        // A trailing partial block is not read; the first two bytes of each block are its left
        // sample, so bytes E8 03 give 1000.
        for (size_t at = 44; at + kBlockBytes <= b.size(); at += kBlockBytes)
            v.push_back(static_cast<int16_t>(b[at] | b[at + 1] << 8));
        return v;
    }
};

} // namespace sessiontest
