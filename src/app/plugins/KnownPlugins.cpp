/*
 * Three parallel tables share row indices. Lookups take the file name after the last separator and
 * compare it with each row's file, ignoring case, returning the first match. Unknown names fall
 * back to defaults.
 */
#include "app/plugins/KnownPlugins.h"

const wxString knownPluginFiles[kKnownPluginCount] = {
    "KitBox.vst", "Kitcraft.vst", "Shakerline.vst", "Brushset.vst", "Vellmark Kitcraft.vst", "Groovecell.vst",
};

const wxString knownPluginNames[kKnownPluginCount] = {
    "Kitbox", "Vellmark Drummer", "Vellmark Shakerline", "Vellmark Brushset", "Vellmark Drummer 2", "Groovecell",
};

const PluginKind knownPluginKinds[kKnownPluginCount] = {
    kKindKitbox, kKindVellmark, kKindVellmark, kKindVellmark, kKindVellmark2, kKindGroovecell,
};

int findKnownPlugin(const wxString& path) {
    // Bundles written on other systems may name their folders with '\'.
    const size_t slash = path.find_last_of("/\\");
    // "C:\VST\kitbox.VST" gives "kitbox.VST", which matches row 0. "/x/Vellmark Kitcraft.vst"
    // matches row 4 only, because whole names are compared.
    const wxString fileName = slash == wxString::npos ? path : path.Mid(slash + 1);
    for (int row = 0; row < kKnownPluginCount; ++row) {
        if (fileName.CmpNoCase(knownPluginFiles[row]) == 0) {
            return row;
        }
    }
    return -1;
}

PluginKind pluginKindOf(const wxString& path) {
    const int row = findKnownPlugin(path);
    // A file that is not in the table gets the multi-output family.
    return row < 0 ? kKindVellmark : knownPluginKinds[row];
}

wxString pluginDisplayNameOf(const wxString& path) {
    const int row = findKnownPlugin(path);
    return row < 0 ? path : knownPluginNames[row];
}
