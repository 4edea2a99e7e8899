/*
 * Tests what the main window offers to assistive technology through QAccessible. The Record and
 * Stop images act as pressable push buttons named by their hints, and the volume and threshold
 * controls act as sliders that read and set 0–100 values. Each test starts a full program through
 * ProgramFixture and leaves it not recording.
 */
#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QAccessibleValueInterface>
#include <QTemporaryDir>
#include <memory>

#include "app/program.h"
#include "capture/capture.h"
#include "core/session.h"
#include "mainwindow/form1.h"
#include "mainwindow/status.h"
#include "mainwindow/system.h"
#include "platform/capture_device.h"
#include "platform/prompt.h"
#include "state/settings.h"
#include "state/state.h"
#include "support/program_fixture.h"
#include "support/scripted_capture.h"
#include "support/scripted_prompt.h"
#include "support/test_util.h"

namespace {

class AccessibleTest : public testsupport::ProgramFixture {
  protected:
    void SetUp() override { StartProgram(); }
    // Stops a recording a test may have left running before the fixture shuts the program down.
    void TearDown() override {
        if (core::Session.IsRecording) core::StopRecording();
        ProgramFixture::TearDown();
    }
};

TEST_F(AccessibleTest, ButtonsArePushButtonsNamedByTheirHintAndPressable) {
    QAccessibleInterface* record = QAccessible::queryAccessibleInterface(form->ImageRecord);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->role(), QAccessible::Button);
    // Before any hover the name is the default hint.
    EXPECT_EQ(record->text(QAccessible::Name), "Record F5");
    // A hint of several lines: its first line names the button, all of it describes it.
    form->ImageRecordMouseMove();
    EXPECT_EQ(record->text(QAccessible::Name), "Record (F5)");
    EXPECT_EQ(record->text(QAccessible::Description), "Record (F5)\nMode - Normal");

    // Press is the only action, and it runs the same path as a mouse click, starting a recording.
    QAccessibleActionInterface* action = record->actionInterface();
    ASSERT_NE(action, nullptr);
    ASSERT_EQ(action->actionNames(), QStringList{QAccessibleActionInterface::pressAction()});
    EXPECT_FALSE(record->state().disabled);
    action->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_TRUE(core::Session.IsRecording);
    // Refused while recording, as the mouse is.
    EXPECT_TRUE(record->state().disabled);
    QAccessibleInterface* stop = QAccessible::queryAccessibleInterface(form->ImageStop);
    ASSERT_NE(stop, nullptr);
    EXPECT_EQ(stop->text(QAccessible::Name), "Stop F9");
    stop->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_FALSE(core::Session.IsRecording);
}

// The volume knob's 0–100 value maps through KnobForVolume; 50 gives the knob position for half
// volume.
TEST_F(AccessibleTest, SlidersReadAndSetTheirValues) {
    QAccessibleInterface* volume = QAccessible::queryAccessibleInterface(form->ImageVol);
    ASSERT_NE(volume, nullptr);
    EXPECT_EQ(volume->role(), QAccessible::Slider);
    EXPECT_EQ(volume->text(QAccessible::Name), "Recording Volume");
    QAccessibleValueInterface* v = volume->valueInterface();
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->minimumValue().toDouble(), 0);
    EXPECT_EQ(v->maximumValue().toDouble(), 100);
    v->setCurrentValue(50.0);
    EXPECT_EQ(form->KnobLeft(), mainwindow::KnobForVolume(0.5f));
    EXPECT_NEAR(v->currentValue().toDouble(), 50, 0.5);
    v->setCurrentValue(250.0); // clamped to the range
    EXPECT_EQ(form->KnobLeft(), mainwindow::kKnobMax);

    QAccessibleInterface* threshold = nullptr;
    // The threshold slider has no member on the form, so it is found among the form's children by
    // object name.
    for (QObject* c : form->children())
        if (c->objectName() == "ThresholdSlider")
            threshold = QAccessible::queryAccessibleInterface(c);
    ASSERT_NE(threshold, nullptr);
    EXPECT_EQ(threshold->role(), QAccessible::Slider);
    EXPECT_EQ(threshold->text(QAccessible::Name), "Threshold Level");
    threshold->valueInterface()->setCurrentValue(25.0);
    EXPECT_EQ(mainwindow::ThresholdMarkerX(), 14 + 86); // 25 % of 346 pixels, half to even
    // The level is set through the pixel marker, so it only comes back to within 0.2 of 25.
    EXPECT_NEAR(core::Settings.ThresholdLevel, 25, 0.2);
    EXPECT_NEAR(threshold->valueInterface()->currentValue().toDouble(), 25, 0.2);
}

} // namespace
