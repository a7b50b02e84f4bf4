#include "app/resources/ProgramIcon.h"

#include "app/resources/Bitmaps.h"

#include <gtk/gtk.h>
#include <wx/toplevel.h>

#include <vector>

namespace {

constexpr int kSizes[] = {16, 32, 48, 64, 128, 256};

}  // namespace

wxIcon programIcon(int size) {
    wxIcon icon;
    const wxBitmap bitmap = loadBitmap(wxString::Format("program_icon_%d", size));
    if (bitmap.IsOk())
        icon.CopyFromBitmap(bitmap);
    return icon;
}

wxIconBundle programIcons() {
    wxIconBundle bundle;
    for (int size : kSizes)
        if (const wxIcon icon = programIcon(size); icon.IsOk())
            bundle.AddIcon(icon);
    return bundle;
}

void useProgramIcon(wxTopLevelWindow& window) {
    window.SetIcons(programIcons());
    // GTK's default list serves every window made later without icons of
    // its own, dialogs included.
    // The bitmaps own their images until GTK has taken references of its own.
    std::vector<wxBitmap> bitmaps;
    GList* list = nullptr;
    for (int size : kSizes) {
        bitmaps.push_back(loadBitmap(wxString::Format("program_icon_%d", size)));
        if (GdkPixbuf* pixbuf = bitmaps.back().IsOk() ? bitmaps.back().GetPixbuf() : nullptr)
            list = g_list_append(list, pixbuf);
    }
    gtk_window_set_default_icon_list(list);
    g_list_free(list);
}
