/*
 * Sends X errors on GDK's own display to the handler installed before, and logs every other X
 * error and carries on. InstallXErrorHandler notes GDK's Xlib display, then installs onXError and
 * keeps the handler it replaces.
 */
#include "app/shell/XErrorHandler.h"

#include <wx/log.h>

#include <gdk/gdkx.h>
#include <X11/Xlib.h>

namespace {

XErrorHandler previousHandler = nullptr;
Display* gdkDisplay = nullptr;

int onXError(Display* display, XErrorEvent* error) {
    // When GDK's display is not X11, gdkDisplay stays null and every error is logged here.
    if (display == gdkDisplay && previousHandler)
        return previousHandler(display, error);
    char text[256] = {};
    XGetErrorText(display, error->error_code, text, sizeof text);
    wxLogWarning("X error on a plug-in's display: %s (request %d.%d, resource 0x%lx)",
                 wxString::FromUTF8(text), int(error->request_code), int(error->minor_code),
                 static_cast<unsigned long>(error->resourceid));
    return 0;
}

}  // namespace

void InstallXErrorHandler() {
    GdkDisplay* display = gdk_display_get_default();
    if (display && GDK_IS_X11_DISPLAY(display))
        gdkDisplay = gdk_x11_display_get_xdisplay(display);
    previousHandler = XSetErrorHandler(onXError);
}
