/*
 * Helpers for the mixer window tests. A global googletest environment loads the program's bitmaps
 * before any test runs. RecordingHost turns each call from the window into a line of text. The
 * mouse helpers fill in a wxMouseEvent and push it through the target window's own event handler,
 * so the handlers run at once without a real pointer.
 */
#include "app/mixer/MixerTestSupport.h"

#include "app/resources/Bitmaps.h"

#include <gtest/gtest.h>

namespace mixertest {

namespace {

// The strips paint the program's own bitmaps.
class BitmapEnvironment : public testing::Environment {
public:
    void SetUp() override { initBitmapResources(); }
};

// Registration happens during static initialization. googletest takes ownership of the environment
// and calls SetUp before the first test.
const testing::Environment* const bitmaps = testing::AddGlobalTestEnvironment(new BitmapEnvironment);

}  // namespace

void RecordingHost::showDrummer(int slot) {
    calls.push_back("show " + std::to_string(slot));
}

void RecordingHost::hideDrummer(int slot) {
    calls.push_back("hide " + std::to_string(slot));
}

void RecordingHost::closeDrummer(int slot) {
    calls.push_back("close " + std::to_string(slot));
    // With no window set, the call is only recorded.
    if (window)
        window->removeChannel(slot);
}

void RecordingHost::setDrummerMidiChannel(int slot, int channel) {
    calls.push_back("channel " + std::to_string(slot) + " " + std::to_string(channel));
}

void RecordingHost::setDrummerMidiDevice(int slot, int device, bool on) {
    calls.push_back("device " + std::to_string(slot) + " " + std::to_string(device) + " " + (on ? "1" : "0"));
}

namespace {

void deliver(wxWindow* window, wxMouseEvent& event, int x, int y) {
    event.SetEventObject(window);
    // The event names the target window as its source and id, as a real click on it would.
    event.SetId(window->GetId());
    event.m_x = x;
    event.m_y = y;
    // ProcessEvent runs the handlers synchronously, so a test can check the result on its next
    // line.
    window->GetEventHandler()->ProcessEvent(event);
}

}  // namespace

void press(wxWindow* window, int x, int y, Button button, Modifiers modifiers) {
    wxMouseEvent event(button == Button::Left ? wxEVT_LEFT_DOWN : wxEVT_RIGHT_DOWN);
    event.m_leftDown = button == Button::Left;
    event.m_rightDown = button == Button::Right;
    event.m_controlDown = modifiers.control;
    event.m_metaDown = modifiers.meta;
    deliver(window, event, x, y);
}

void release(wxWindow* window, int x, int y, Button button) {
    wxMouseEvent event(button == Button::Left ? wxEVT_LEFT_UP : wxEVT_RIGHT_UP);
    deliver(window, event, x, y);
}

void doubleClick(wxWindow* window, int x, int y) {
    wxMouseEvent event(wxEVT_LEFT_DCLICK);
    event.m_leftDown = true;
    deliver(window, event, x, y);
}

void move(wxWindow* window, int x, int y, bool leftDown) {
    wxMouseEvent event(wxEVT_MOTION);
    event.m_leftDown = leftDown;
    deliver(window, event, x, y);
}

void wheel(wxWindow* window, int x, int y, int rotation, wxMouseWheelAxis axis) {
    wxMouseEvent event(wxEVT_MOUSEWHEEL);
    event.m_wheelRotation = rotation;
    // 120 is the usual delta of one wheel notch, so a rotation of 120 counts as one notch.
    event.m_wheelDelta = 120;
    event.m_wheelAxis = axis;
    deliver(window, event, x, y);
}

std::unique_ptr<tandorhost> makeEngine() {
    return std::make_unique<tandorhost>();
}

}  // namespace mixertest
