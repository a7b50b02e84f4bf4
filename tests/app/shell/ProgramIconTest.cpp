// The program's icon on its windows and in the About box, and the About
// box's version line.
#include "ShellTestSupport.h"

#include "app/GuiTestSupport.h"
#include "app/plugins/XWindowProbe.h"
#include "app/shell/HostFrame.h"
#include "app/shell/ToolbarWindow.h"
#include "app/mixer/MixerWindow.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdio>
#include <string>

namespace {

// What the window manager reads for a window's icon: _NET_WM_ICON, as
// xprop lists it ("Icon (16 x 16):" for each size), or empty.
std::string netWmIcon(wxWindow* window) {
    // The grep keeps only the size header lines, so pixel data never reaches the pipe.
    const std::string command =
        "xprop -id " + std::to_string(frameXWindow(window->GetHandle())) + " _NET_WM_ICON 2>/dev/null | grep 'Icon ('";
    std::string text;
    // When popen fails the text stays empty, and the caller's polling simply tries again.
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[256];
        // Stops adding after about 4096 bytes, so a large icon list cannot grow the text without
        // bound.
        while (text.size() < 4096 && fgets(buffer, sizeof buffer, pipe))
            text += buffer;
        pclose(pipe);
    }
    return text;
}

GtkAboutDialog* shownAboutDialog() {
    GtkAboutDialog* found = nullptr;
    GList* windows = gtk_window_list_toplevels();
    // Takes the last visible About dialog in the toplevel list. Hidden ones are passed over, so a
    // closed dialog does not count.
    for (GList* item = windows; item; item = item->next)
        if (GTK_IS_ABOUT_DIALOG(item->data) && gtk_widget_get_visible(GTK_WIDGET(item->data)))
            found = GTK_ABOUT_DIALOG(item->data);
    // Frees only the list nodes; the windows themselves stay.
    g_list_free(windows);
    return found;
}

}  // namespace

TEST(ProgramIcon, EveryWindowOfTheProgramCarriesIt) {
    TempHome home;
    RunningFrame running;
    HostFrame& frame = *running.frame;
    wxWindow* windows[] = {&frame, frame.toolbarWindow, frame.mixerWindow};
    for (wxWindow* window : windows) {
        SCOPED_TRACE(window->GetLabel().utf8_str().data());
        // The X window and its properties exist only once the window is shown, so the icon is
        // polled only after that.
        ASSERT_TRUE(PumpUntil([&] { return window->IsShownOnScreen(); }));
        std::string icon;
        // Polled because the window manager property appears some time after the window is mapped.
        EXPECT_TRUE(PumpUntil([&] {
            icon = netWmIcon(window);
            return icon.find("Icon (16 x 16)") != std::string::npos &&
                   icon.find("Icon (48 x 48)") != std::string::npos;
        })) << icon;
    }
}

TEST(ProgramIcon, AboutBoxShowsItAndTheVersionLine) {
    TempHome home;
    RunningFrame running;
    wxCommandEvent about(wxEVT_MENU, wxID_ABOUT);
    // Processing the About command directly runs the frame's own handler, with no menu involved.
    running.frame->GetEventHandler()->ProcessEvent(about);
    GtkAboutDialog* dialog = nullptr;
    ASSERT_TRUE(PumpUntil([&] { return (dialog = shownAboutDialog()) != nullptr; }));
    EXPECT_STREQ(gtk_about_dialog_get_program_name(dialog), "Quillfen tandor");
    EXPECT_STREQ(gtk_about_dialog_get_version(dialog), "Version 1.3.2");
    GdkPixbuf* logo = gtk_about_dialog_get_logo(dialog);
    ASSERT_NE(logo, nullptr);
    EXPECT_EQ(gdk_pixbuf_get_width(logo), 128);
    // Closes the dialog and then waits for it to go, so no later test finds it still shown.
    gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_CLOSE);
    EXPECT_TRUE(PumpUntil([&] { return shownAboutDialog() == nullptr; }));
}
