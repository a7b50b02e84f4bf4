// The program's X error handler. Some plug-in editors make X requests that
// fail on their own display connections; Xlib's default handler would end
// the whole program for them.
#pragma once

// Installs a handler that logs errors of other displays and returns, and
// passes errors of GDK's own display to the handler it replaces (GDK's own
// rules for its display stay as they are). Call once, on the GUI thread,
// after GTK has opened its display.
void InstallXErrorHandler();
