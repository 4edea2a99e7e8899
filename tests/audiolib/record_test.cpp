#include "audiolib/record.h"

#include <gtest/gtest.h>

#include "platform/pulse.h"
#include "support/private_pulse.h"
#include "support/test_util.h"

namespace {

// The input's level and switch as the recorder reads them back, which the
// volume knob follows: its own changes at once, another program's once the
// server has told of them.
TEST(RecordInput, ReadsBackEveryChangeOfTheSource) {
    testutil::PrivatePulse pulse;
    START_PRIVATE_PULSE(pulse);
    ASSERT_TRUE(audiolib::RecordInit(0)); // the default source, the tone's monitor
    float volume = -1;
    EXPECT_EQ(audiolib::RecordGetInput(0, &volume), 0u);
    for (float v : {0.25f, 0.8f, 0.5f}) {
        ASSERT_TRUE(audiolib::RecordSetInput(0, 0, v));
        EXPECT_EQ(audiolib::RecordGetInput(0, &volume), 0u);
        EXPECT_NEAR(volume, v, 0.001f);
    }
    ASSERT_TRUE(audiolib::RecordSetInput(0, audiolib::INPUT_OFF, -1));
    EXPECT_EQ(audiolib::RecordGetInput(0, &volume), audiolib::INPUT_OFF);
    ASSERT_TRUE(audiolib::RecordSetInput(0, audiolib::INPUT_ON, -1));
    EXPECT_EQ(audiolib::RecordGetInput(0, &volume), 0u);

    const uint64_t before = platform::pulse::SourceEventCount();
    ASSERT_TRUE(pulse.Pactl({"set-source-volume", "testsink.monitor", "30%"}));
    ASSERT_TRUE(testutil::ServerToldSince(before));
    EXPECT_EQ(audiolib::RecordGetInput(0, &volume), 0u);
    EXPECT_NEAR(volume, 0.3f, 0.001f);
    audiolib::RecordFree();
    EXPECT_EQ(audiolib::RecordGetInput(0, &volume), 0xFFFFFFFFu) << "no input once freed";
}

} // namespace
