// The drum plug-ins this host knows by their bundle file names, with the
// names shown to the user and their families, and the companion's bundle.
#pragma once

#include <wx/string.h>

// The family of a drum plug-in, from its bundle file name.
using PluginKind = int;
inline constexpr PluginKind kKindKitbox = 10000;
// The large multi-output family: gets the per-output-channel mixer. Also
// the kind of every file name that is not in the table.
inline constexpr PluginKind kKindVellmark = 10001;
inline constexpr PluginKind kKindVellmark2 = 10002;
inline constexpr PluginKind kKindGroovecell = 10003;

inline constexpr int kKnownPluginCount = 6;

// Parallel rows, in search order.
extern const wxString knownPluginFiles[kKnownPluginCount];
extern const wxString knownPluginNames[kKnownPluginCount];
extern const PluginKind knownPluginKinds[kKnownPluginCount];

// What the companion search appends to a folder.
inline constexpr const char* kPlinkerBundleName = "/Plinker.vst";

// The row whose file name equals the file name of `path` (after the last
// '/' or '\'), letter case ignored; -1 when none.
int findKnownPlugin(const wxString& path);
// The kind of that row; kKindVellmark when there is none.
PluginKind pluginKindOf(const wxString& path);
// The display name of that row; the whole `path` when there is none.
wxString pluginDisplayNameOf(const wxString& path);
