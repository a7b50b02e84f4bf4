// The program's entry: the X11 set-up that must come before GTK starts,
// then the GUI library's entry, which creates the application object
// (HostApp) and runs it.
#include "app/shell/HostApp.h"

#include <wx/app.h>

#include <cstdio>
#include <cstdlib>

// From Xlib; its header's macros clash with the GUI library's names.
extern "C" int XInitThreads(void);

wxIMPLEMENT_APP_NO_MAIN(HostApp);

int main(int argc, char** argv) {
    if (HostApp::asksForHelp(argc, argv)) {
        std::fputs(HostApp::usageText(), stdout);
        return 0;
    }
    // Plug-in editors call Xlib from threads of their own.
    XInitThreads();
    // Plug-in editors open into X11 windows by id: GDK must use X11 even
    // under a Wayland session.
    setenv("GDK_BACKEND", "x11", 1);
    return wxEntry(argc, argv);
}
