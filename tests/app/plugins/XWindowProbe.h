// Looks at X11 windows by id on the GUI's own display (Xlib's macros stay
// out of the tests).
#pragma once

#include <string>

struct XWindowFacts {
    bool exists = false;
    unsigned long parent = 0;
    int width = 0;
    int height = 0;
};

// Parent and size of window `id`.
XWindowFacts probeXWindow(unsigned long id);
// Number of child windows of window `id` (-1 when it does not exist).
int xChildCount(unsigned long id);
// Whether `ancestor` is `id` or one of its ancestors.
bool isXAncestor(unsigned long ancestor, unsigned long id);
// The colour of pixel (x, y) of window `id` as 0xRRGGBB (a 24-bit visual, as
// Xvfb's); ~0 when it cannot be read.
unsigned long xPixelRgb(unsigned long id, int x, int y);
// The X11 id of a top-level wx window (its GTK window).
unsigned long frameXWindow(void* gtkWidget);
