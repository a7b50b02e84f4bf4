// The test drummer's editor: a plain X11 child window, filled with one
// colour, inside the window the host gives to effEditOpen.
#include "TestDrummerInstance.h"

#include <X11/Xlib.h>

namespace testdrummer {
namespace {

int ignoreXErrors(Display*, XErrorEvent*) {
    return 0;
}

}  // namespace

bool openEditor(Instance& instance, unsigned long parent) {
    TestDrummerControl& c = instance.control;
    if (instance.display || parent == 0) {
        return false;
    }
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        return false;
    }
    const int width = c.editorRect.right - c.editorRect.left;
    const int height = c.editorRect.bottom - c.editorRect.top;
    // A parent that is not a window must not end the process through Xlib's
    // default error handler.
    XErrorHandler previous = XSetErrorHandler(&ignoreXErrors);
    XWindowAttributes attributes;
    const bool parentExists = XGetWindowAttributes(display, parent, &attributes) != 0;
    Window child = 0;
    if (parentExists) {
        child = XCreateSimpleWindow(display, parent, 0, 0, width > 0 ? width : 1, height > 0 ? height : 1, 0,
                                    BlackPixel(display, DefaultScreen(display)), 0x3060A0);
        XMapWindow(display, child);
        XSync(display, False);
    }
    XSetErrorHandler(previous);
    if (!child) {
        XCloseDisplay(display);
        return false;
    }
    instance.display = display;
    c.editorParent = parent;
    c.editorWindow = child;
    c.editorOpen = 1;
    return true;
}

void idleEditor(Instance& instance) {
    auto* display = static_cast<Display*>(instance.display);
    TestDrummerControl& c = instance.control;
    if (!display) {
        return;
    }
    if (c.countEditorClicks.load() && !c.editorCounting.load()) {
        XSelectInput(display, c.editorWindow, ButtonPressMask);
        XSync(display, False);
        c.editorCounting = 1;
    }
    while (XPending(display) > 0) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == ButtonPress) {
            instance.control.editorClicks.fetch_add(1);
        }
    }
}

void closeEditor(Instance& instance) {
    TestDrummerControl& c = instance.control;
    auto* display = static_cast<Display*>(instance.display);
    if (!display) {
        return;
    }
    // The host may have destroyed the parent (and with it our window) first.
    XErrorHandler previous = XSetErrorHandler(&ignoreXErrors);
    XDestroyWindow(display, c.editorWindow);
    XSync(display, False);
    XSetErrorHandler(previous);
    XCloseDisplay(display);
    instance.display = nullptr;
    c.editorOpen = 0;
}

}  // namespace testdrummer
