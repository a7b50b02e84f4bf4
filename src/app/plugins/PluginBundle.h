// The holder of one plug-in bundle on its way from a folder to a plug-in
// window: the loaders fill it, the window that hosts the instance owns it
// and releases it when it closes the plug-in. Never copied. GUI thread.
#pragma once

#include "platform/Bundle.h"
#include "platform/VstInterface.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class PluginBundle {
public:
    PluginBundle() = default;
    PluginBundle(const PluginBundle&) = delete;
    PluginBundle& operator=(const PluginBundle&) = delete;

    // Decides, before anything of it runs, whether an opened bundle may be
    // loaded: it sees the resolved executable that would be loaded.
    using LoadCheck = std::function<bool(const Bundle& opened)>;

    // Forgets any earlier bundle, opens the bundle at `path` (bytes, UTF-8
    // where they are text; a NUL byte in them names no bundle) and loads its
    // executable from the path resolved when it was opened. False when there
    // is no bundle there, `mayLoad` (when given) refuses it (the holder is
    // then empty), its executable uses GTK 2 or exports nothing (then it is
    // not loaded at all) or does not load; in the latter cases the holder
    // keeps the bundle so that usesGtk2, exportsNothing and is32BitOnly can
    // still look at it.
    bool load(const std::string& path, const LoadCheck& mayLoad = nullptr);
    bool load(const char* path) { return path && load(std::string(path)); }
    // True when the bundle carries 32-bit Intel code and no x86-64 code.
    bool is32BitOnly() const;
    // True when the last load refused the bundle because its executable
    // names GTK 2 among its needed libraries: GTK 2 and the program's GTK 3
    // cannot live in one process. Libraries reaching GTK 2 only through
    // other libraries are not seen.
    bool usesGtk2() const { return bundle != nullptr && refusedGtk2; }
    // True when the last load refused the bundle because its executable has
    // no symbol, string or hash table (see Bundle::canExport): it can hold
    // no plug-in entry, and the dynamic loader may crash on it.
    bool exportsNothing() const { return bundle != nullptr && refusedNoExports; }
    // The main entry ("VSTPluginMain", else "main_macho", else "main"), or
    // null (nothing loaded, no entry).
    VstPluginMainProc getMainEntry() const;
    // Empties the holder. The executable stays loaded until the process
    // ends: an instance's code must outlive every pointer into it.
    void release();

    // Whether the holder holds a bundle (also one whose executable failed).
    bool holdsBundle() const { return bundle != nullptr; }

private:
    std::unique_ptr<Bundle> bundle;
    bool refusedGtk2 = false;
    bool refusedNoExports = false;
};

// Whether an executable needing `libraries` would bring GTK 2 (its toolkit or
// its drawing layer for X11) into the process.
bool NeedsGtk2(const std::vector<std::string>& libraries);
