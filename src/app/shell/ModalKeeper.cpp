#include "app/shell/ModalKeeper.h"

#include <gtk/gtk.h>
#include <wx/dialog.h>
#include <wx/toplevel.h>

#include <algorithm>

ModalKeeper::ModalKeeper() { Register(); }

ModalKeeper::~ModalKeeper() {
    unwatchWindows();
    Unregister();
}

int ModalKeeper::Enter(wxDialog* dialog) {
    modals.emplace_back(dialog);
    if (modals.size() == 1)
        watchWindows();
    // Never answers for the dialog: it is shown as usual.
    return wxID_NONE;
}

void ModalKeeper::Exit(wxDialog* dialog) {
    modals.erase(std::remove_if(modals.begin(), modals.end(),
                                [dialog](const wxWeakRef<wxDialog>& modal) { return !modal || modal.get() == dialog; }),
                 modals.end());
    if (modals.empty())
        unwatchWindows();
}

void ModalKeeper::watchWindows() {
    for (wxWindow* window : wxTopLevelWindows) {
        auto* top = wxDynamicCast(window, wxTopLevelWindow);
        if (!top || top->IsBeingDeleted())
            continue;
        top->Bind(wxEVT_ACTIVATE, &ModalKeeper::OnActivate, this);
        watched.emplace_back(top);
    }
}

void ModalKeeper::unwatchWindows() {
    for (const wxWeakRef<wxTopLevelWindow>& window : watched)
        if (window)
            window->Unbind(wxEVT_ACTIVATE, &ModalKeeper::OnActivate, this);
    watched.clear();
}

void ModalKeeper::OnActivate(wxActivateEvent& event) {
    event.Skip();
    if (!event.GetActive() || modals.empty())
        return;
    wxDialog* modal = modals.back().get();
    auto* activated = wxDynamicCast(event.GetEventObject(), wxTopLevelWindow);
    if (!modal || !activated || activated == modal)
        return;
    // A dialog the modal opened itself (a selector over it) is left alone.
    for (const wxWeakRef<wxDialog>& other : modals)
        if (other.get() == activated)
            return;
    // Native dialogs (message boxes, file selectors) are GTK windows that
    // the toolkit does not count as shown: work on the GTK window itself.
    GtkWidget* dialogWidget = modal->GetHandle();
    GtkWidget* windowWidget = activated->GetHandle();
    if (!dialogWidget || !windowWidget || !GTK_IS_WINDOW(dialogWidget) || !GTK_IS_WINDOW(windowWidget) ||
        !gtk_widget_get_visible(dialogWidget))
        return;
    gtk_window_set_transient_for(GTK_WINDOW(dialogWidget), GTK_WINDOW(windowWidget));
    if (GdkWindow* window = gtk_widget_get_window(dialogWidget))
        gdk_window_raise(window);
}
