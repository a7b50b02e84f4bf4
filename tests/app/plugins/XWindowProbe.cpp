/*
 * Reads X11 windows through the same Xlib connection GDK uses for the GUI. Before querying, each
 * function calls XSync so requests already sent, such as windows an editor just made, reach the
 * server first. Each query sits inside a GDK error trap, so a window that has vanished yields an
 * ignored X error rather than a fatal one. isXAncestor walks the tree upward through probeXWindow,
 * and xPixelRgb reads a single pixel.
 */
#include "XWindowProbe.h"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <X11/Xlib.h>

namespace {

Display* guiDisplay() {
    return gdk_x11_display_get_xdisplay(gdk_display_get_default());
}

}  // namespace

XWindowFacts probeXWindow(unsigned long id) {
    XWindowFacts facts;
    Display* display = guiDisplay();
    // Flushes and waits, so the attributes and tree below reflect every request sent so far.
    XSync(display, False);
    XWindowAttributes attributes;
    gdk_x11_display_error_trap_push(gdk_display_get_default());
    const bool ok = XGetWindowAttributes(display, id, &attributes) != 0;
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    // The tree is queried only when the attributes were read; otherwise treeOk stays false.
    const bool treeOk = ok && XQueryTree(display, id, &root, &parent, &children, &count) != 0;
    gdk_x11_display_error_trap_pop_ignored(gdk_display_get_default());
    // The child list is freed even though only its count would be used.
    if (children) {
        XFree(children);
    }
    // On any failure the facts come back with exists false and zero fields.
    if (!ok || !treeOk) {
        return facts;
    }
    facts.exists = true;
    facts.parent = parent;
    facts.width = attributes.width;
    facts.height = attributes.height;
    return facts;
}

int xChildCount(unsigned long id) {
    Display* display = guiDisplay();
    XSync(display, False);
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    gdk_x11_display_error_trap_push(gdk_display_get_default());
    const bool ok = XQueryTree(display, id, &root, &parent, &children, &count) != 0;
    gdk_x11_display_error_trap_pop_ignored(gdk_display_get_default());
    if (children) {
        XFree(children);
    }
    return ok ? static_cast<int>(count) : -1;
}

bool isXAncestor(unsigned long ancestor, unsigned long id) {
    // Stops at id 0, the parent reported for a root window, or after 64 steps, so a bad parent
    // chain cannot loop forever.
    for (int depth = 0; id != 0 && depth < 64; ++depth) {
        if (id == ancestor) {
            return true;
        }
        const XWindowFacts facts = probeXWindow(id);
        if (!facts.exists) {
            return false;
        }
        id = facts.parent;
    }
    return false;
}

unsigned long frameXWindow(void* gtkWidget) {
    GdkWindow* window = gtk_widget_get_window(static_cast<GtkWidget*>(gtkWidget));
    return window ? gdk_x11_window_get_xid(window) : 0;
}

unsigned long xPixelRgb(unsigned long id, int x, int y) {
    Display* display = guiDisplay();
    XSync(display, False);
    gdk_x11_display_error_trap_push(gdk_display_get_default());
    XImage* image = XGetImage(display, id, x, y, 1, 1, AllPlanes, ZPixmap);
    gdk_x11_display_error_trap_pop_ignored(gdk_display_get_default());
    // ~0ul cannot clash with a pixel that was read, because every read pixel is masked to 24 bits.
    if (!image) {
        return ~0ul;
    }
    const unsigned long pixel = XGetPixel(image, 0, 0);
    XDestroyImage(image);
    // Keeps the low 24 bits, which is 0xRRGGBB on a 24-bit visual.
    return pixel & 0xFFFFFF;
}
