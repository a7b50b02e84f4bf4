/*
 * Keeps plug-in editors from taking input while any modal dialog is up. Every EditorHost adds
 * itself to a shared list when made and removes itself when gone. As a modal hook, the class
 * counts nested modal dialogs. The first Enter lays an InputOnly X child window over each shown
 * host, and the Exit that brings the count back to zero destroys them all. The cover ids are kept
 * in `covers`. Nothing is done when the default GDK display is not X11.
 */
#include "app/plugins/EditorCovers.h"

#include "app/plugins/EditorHost.h"

#include <gdk/gdkx.h>
#include <X11/Xlib.h>

#include <algorithm>

namespace {

// A function-local static exists before the first host registers, whatever the static
// initialisation order. It is shared by every EditorCovers.
std::vector<EditorHost*>& liveHosts() {
    static std::vector<EditorHost*> hosts;
    return hosts;
}

// Null without a display or on a non-X11 backend; cover and uncover then make no X calls.
Display* guiDisplay() {
    GdkDisplay* display = gdk_display_get_default();
    if (!display || !GDK_IS_X11_DISPLAY(display))
        return nullptr;
    return GDK_DISPLAY_XDISPLAY(display);
}

}  // namespace

EditorCovers::EditorCovers() { Register(); }

EditorCovers::~EditorCovers() {
    uncover();
    Unregister();
}

void EditorCovers::hostMade(EditorHost* host) { liveHosts().push_back(host); }

void EditorCovers::hostGone(EditorHost* host) {
    auto& hosts = liveHosts();
    hosts.erase(std::remove(hosts.begin(), hosts.end(), host), hosts.end());
}

std::vector<unsigned long> EditorCovers::coverIds() const { return covers; }

int EditorCovers::Enter(wxDialog*) {
    // Nested dialogs go 0→1 (cover), 1→2 (nothing), then in Exit 2→1 (nothing) and 1→0 (uncover).
    if (modalDepth++ == 0)
        cover();
    // Never answers for the dialog: it is shown as usual.
    return wxID_NONE;
}

void EditorCovers::Exit(wxDialog*) {
    // An Exit with no matching Enter leaves the count at 0 instead of going negative.
    if (modalDepth > 0 && --modalDepth == 0)
        uncover();
}

void EditorCovers::cover() {
    Display* display = guiDisplay();
    if (!display)
        return;
    // A host that is not shown now gets no cover, even if it is shown later during the same modal.
    for (EditorHost* host : liveHosts()) {
        if (!host->IsShownOnScreen())
            continue;
        const Window parent = host->nativeWindowId();
        XWindowAttributes area{};
        // An id of 0 means the host has no X window, and X cannot create a zero-sized window.
        if (parent == 0 || !XGetWindowAttributes(display, parent, &area) || area.width <= 0 ||
            area.height <= 0)
            continue;
        // Nobody selects events on the cover, and none may travel on to the
        // host window behind it: a click ends here.
        XSetWindowAttributes attributes{};
        attributes.do_not_propagate_mask = ButtonPressMask | ButtonReleaseMask | PointerMotionMask |
                                           KeyPressMask | KeyReleaseMask;
        // The cover sits at the host's origin and has the host's full size. Being InputOnly, it
        // draws nothing, so the editor stays visible.
        const Window coverWindow =
            XCreateWindow(display, parent, 0, 0, static_cast<unsigned>(area.width),
                          static_cast<unsigned>(area.height), 0, CopyFromParent, InputOnly, CopyFromParent,
                          CWDontPropagate, &attributes);
        if (coverWindow == 0)
            continue;
        // Raising it puts the cover above its siblings, among them the editor's own child window.
        XMapRaised(display, coverWindow);
        covers.push_back(coverWindow);
    }
    // Flushed so the covers exist on the server before the dialog's event loop runs.
    XFlush(display);
}

void EditorCovers::uncover() {
    Display* display = guiDisplay();
    if (display) {
        for (const unsigned long coverWindow : covers)
            XDestroyWindow(display, coverWindow);
        XFlush(display);
    }
    // The list is cleared even without a display, so a later cover starts empty.
    covers.clear();
}
