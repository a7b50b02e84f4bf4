// What the mixer window tests share: an engine of their own, a recorder in
// the main window's place, and synthetic mouse events delivered the way the
// library delivers them.
#pragma once

#include "app/mixer/MixerWindow.h"
#include "app/mixer/MixerWindowHost.h"
#include "engine/host/tandorHost.h"

#include <wx/event.h>

#include <memory>
#include <string>
#include <vector>

namespace mixertest {

// The calls the window made of the main window, as text ("show 2",
// "channel 1 5", "device 0 -1 0", "close 1"). closeDrummer removes the
// strip again, as the main window does after unloading.
class RecordingHost : public MixerWindowHost {
public:
    void showDrummer(int slot) override;
    void hideDrummer(int slot) override;
    void closeDrummer(int slot) override;
    void setDrummerMidiChannel(int slot, int channel) override;
    void setDrummerMidiDevice(int slot, int device, bool on) override;

    MixerWindow* window = nullptr;
    std::vector<std::string> calls;
};

// Mouse button presses and moves at (x, y) of a window.
enum class Button { Left, Right };
struct Modifiers {
    bool control = false;
    bool meta = false;
};
void press(wxWindow* window, int x, int y, Button button = Button::Left, Modifiers modifiers = {});
void release(wxWindow* window, int x, int y, Button button = Button::Left);
void doubleClick(wxWindow* window, int x, int y);
// A motion with the left button held (or not).
void move(wxWindow* window, int x, int y, bool leftDown = true);
// One wheel event of the given rotation (positive: away from the user).
void wheel(wxWindow* window, int x, int y, int rotation,
           wxMouseWheelAxis axis = wxMOUSE_WHEEL_VERTICAL);

// An engine for one test (one may exist at a time).
std::unique_ptr<tandorhost> makeEngine();

}  // namespace mixertest
