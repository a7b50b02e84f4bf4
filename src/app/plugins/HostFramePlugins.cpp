// The main window's loading and unloading of plug-ins: drummers from a
// bundle path (searched again by name in the plug-in folders when it moved),
// the companion from the folders, and taking everything down again.
#include "app/shell/HostFrame.h"

#include "app/plugins/DrumWindow.h"
#include "app/plugins/KnownPlugins.h"
#include "app/plugins/MixerCalls.h"
#include "app/plugins/PlkWindow.h"
#include "app/plugins/PluginBundle.h"
#include "app/plugins/PluginCalls.h"
#include "app/plugins/PluginFoldersPrompt.h"
#include "app/plugins/PluginNotAnswering.h"
#include "app/plugins/PluginPath.h"
#include "app/plugins/PluginTrustQuestion.h"
#include "app/shell/DeskPlaces.h"
#include "app/shell/PluginFolders.h"
#include "engine/host/tandorHost.h"

#include <wx/log.h>
#include <wx/menuitem.h>
#include <wx/msgdlg.h>

#include <set>

namespace {

// The companion's product page; the maker's site stands in as example.com.
constexpr const char* kPlinkerProductPage = "http://www.example.com/products.asp?item=27";

void showError(wxWindow* parent, const wxString& caption, const wxString& text) {
    wxMessageBox(text, caption, wxOK | wxCENTRE, parent);
}

}  // namespace

int HostFrame::getPluginKind(const wxString& path) {
    return pluginKindOf(path);
}

wxString HostFrame::getPluginDisplayName(const wxString& path) {
    return PluginPathForDisplay(pluginDisplayNameOf(path));
}

AEffect* HostFrame::loadDrummer(wxString& path, PluginBundle* bundle) {
    wxString working = path;
    const wxString displayName = getPluginDisplayName(path);
    wxLogMessage("Loading drummer %s", PluginPathForDisplay(working));
    // Every bundle tried, by its resolved executable: the search by name
    // may find the very bundle that just failed, and need not try it again.
    std::set<std::string> tried;
    const PluginBundle::LoadCheck mayLoad = [this, &tried](const Bundle& opened) {
        if (!tried.insert(opened.executablePath()).second)
            return false;
        return mayLoadBundle(opened);
    };
    // A NUL byte would end the path early for the system: the bundle it
    // names is not the one the path spells, so it is missing.
    const std::string bytes = PluginPathBytes(working);
    bool loaded = bytes.find('\0') == std::string::npos && bundle->load(bytes, mayLoad);
    if (!loaded && bundle->is32BitOnly()) {
        // A 64-bit copy elsewhere is not looked for: the user should learn
        // why the bundle they chose cannot load.
        wxLogError("Failed to load drummer because it's not 64-bit: %s", PluginPathForDisplay(working));
        showError(promptParent(), "Drummer Error",
                  "Failed to load drummer " + displayName +
                      " because it's 32-bit only and you are currently running tandor in 64-bit mode. "
                      "See the Help menu on how to switch modes.");
        bundle->release();
        return nullptr;
    }
    bool refusedGtk2 = !loaded && bundle->usesGtk2();
    bool exportsNothing = !loaded && bundle->exportsNothing();
    if (!loaded && !refusedGtk2 && !exportsNothing) {
        std::vector<std::string> folders;
        for (const wxString& folder : vstSearchPaths)
            folders.push_back(PluginPathBytes(folder));
        // Each candidate goes through the same check as the path itself.
        for (const std::string& candidate : MovedBundleCandidates(PluginPathBytes(path), folders)) {
            if (bundle->load(candidate, mayLoad)) {
                working = PluginPathFromBytes(candidate);
                loaded = true;
                break;
            }
            refusedGtk2 = refusedGtk2 || bundle->usesGtk2();
            exportsNothing = exportsNothing || bundle->exportsNothing();
        }
    }
    if (!loaded && refusedGtk2) {
        wxLogError("Failed to load drummer because it uses GTK 2: %s", path);
        showError(promptParent(), "Drummer Error",
                  "Failed to load drummer " + displayName + " because it uses GTK 2 and cannot run inside tandor.");
        bundle->release();
        return nullptr;
    }
    if (!loaded && exportsNothing) {
        wxLogError("Failed to load drummer because it exports nothing: %s", PluginPathForDisplay(path));
        showError(promptParent(), "Drummer Error",
                  "Failed to load drummer " + displayName + " because it exports nothing and cannot be a plug-in.");
        bundle->release();
        return nullptr;
    }
    if (!loaded) {
        wxLogError("Failed to load drummer: %s", PluginPathForDisplay(path));
        showError(promptParent(), "Drummer Error", "Failed to load drummer " + displayName + ".");
        bundle->release();
        return nullptr;
    }
    VstPluginMainProc entry = bundle->getMainEntry();
    if (!entry) {
        showError(promptParent(), "Drummer Error", "Drummer main entry not found in " + displayName + ".");
        bundle->release();
        return nullptr;
    }
    const std::string who(displayName.utf8_str());
    bool threw = false;
    AEffect* effect = callMainEntry(entry, who.c_str(), threw);
    if (!effect && !threw) {
        showError(promptParent(), "Drummer Error", "Failed to create drummer instance of " + displayName + ".");
        bundle->release();
        return nullptr;
    }
    if (threw || !prepareInstance(effect, who.c_str())) {
        // Whatever state the throw left it in, nothing more reaches it, not
        // even its close; its code stays loaded, as for every plug-in.
        tellDrummerSetUpFailed(displayName);
        bundle->release();
        return nullptr;
    }
    path = working;
    wxLogMessage("Drummer loaded");
    return effect;
}

void HostFrame::tellDrummerSetUpFailed(const wxString& displayName) {
    showError(promptParent(), "Drummer Error",
              "Failed to load drummer " + displayName + " because it failed while being set up.");
}

int HostFrame::addDrummer(AEffect* effect, const wxString& path, PluginBundle* bundle) {
    if (!host) {
        return -1;
    }
    const int slot = host->getFreeSlot();
    if (slot < 0) {
        return slot;
    }
    if (!host->setEffect(effect, slot)) {
        // The engine could not set the slot up for this plug-in (its channel
        // counts, say): no window for a drummer that would never play. As
        // with a full set of slots the caller closes the instance and lets
        // go of the holder.
        wxLogError("Failed to set up drummer: %s", PluginPathForDisplay(path));
        showError(promptParent(), "Drummer Error",
                  "Failed to create drummer instance of " + getPluginDisplayName(path) + ".");
        return -1;
    }
    const int kind = getPluginKind(path);
    auto* window = new DrumWindow(this, wxString::Format("Drummer %i", slot + 1), effect, host, slot, path,
                                  kind == kKindVellmark, bundle, mixerWindow);
    PlaceBelowMenus(*this, *window);
    // Entered only now, fully built: the audio thread reads this entry.
    drumWindows[slot].store(window);
    ++drummerCount;
    // Asked for as the plug-ins expect to be; the answers are not used.
    readPluginText(effect, effGetEffectName);
    readPluginText(effect, effGetVendorString);
    readPluginText(effect, effGetProductString);
    addMixerChannel(mixerWindow, slot, kind, midiDeviceNames);
    updateOutputPairs();
    return slot;
}

void HostFrame::removeDrummer(int slot) {
    if (slot < 0 || slot >= kDrumSlots || !drumWindows[slot].load()) {
        return;
    }
    --drummerCount;
    drumWindows[slot].store(nullptr);
    removeMixerChannel(mixerWindow, slot);
}

bool HostFrame::closeAll() {
    // Nothing goes unless every plug-in answers now; one that goes into a
    // long call later stops the removal part-way (below).
    if (!pluginsAnswer())
        return false;
    int calling = -1;
    wxArrayString removed;
    if (unloadAll(calling, &removed))
        return true;
    // The render went into a long call between two removals. What went is
    // gone and the rest stays; saving that part over the project's file
    // would lose the drummers that went.
    if (!removed.empty())
        projectPath.clear();
    reportPluginNotAnswering(promptParent(), calling, removed);
    return false;
}

bool HostFrame::unloadAll(int& calling, wxArrayString* removed) {
    for (int slot = 0; slot < kDrumSlots; ++slot) {
        DrumWindow* window = drumWindows[slot].load();
        if (!window)
            continue;
        const wxString title = window->GetTitle();
        if (!window->closePlugin()) {
            calling = host ? host->pluginInCall() : -1;
            return false;
        }
        if (removed)
            removed->Add(title);
    }
    if (plkWindow) {
        if (!plkWindow->closePlugin()) {
            calling = host ? host->pluginInCall() : -1;
            return false;
        }
        plkWindow = nullptr;
        if (plinkerChannelItem) {
            plinkerChannelItem->Enable(false);
        }
    }
    return true;
}

bool HostFrame::pluginsAnswer() {
    if (!host)
        return true;
    const int plugin = host->notAnswering();
    if (plugin < 0)
        return true;
    reportPluginNotAnswering(promptParent(), plugin);
    return false;
}

void HostFrame::startPLinker() {
    if (plkWindow) {
        plkWindow->Show();
        plkWindow->Raise();
        return;
    }
    auto bundle = std::make_unique<PluginBundle>();
    bool loaded = false;
    // Remembered over every folder: a 32-bit-only Plinker in an early folder
    // is what the user must hear about, even when later folders hold none.
    bool found32BitOnly = false;
    // The first Plinker the check refused (one that others can change, or
    // one left out in a project's question).
    std::string refused;
    const PluginBundle::LoadCheck mayLoad = [this, &refused](const Bundle& opened) {
        if (mayLoadBundle(opened))
            return true;
        if (refused.empty())
            refused = opened.path();
        return false;
    };
    while (!loaded) {
        refused.clear();
        for (int i = 0; preferences && i < kPluginFolderCount && !loaded; ++i) {
            if (vstSearchPaths[i].empty()) {
                continue;
            }
            loaded = bundle->load(PluginPathBytes(vstSearchPaths[i]) + kPlinkerBundleName, mayLoad);
            found32BitOnly = found32BitOnly || (!loaded && bundle->is32BitOnly());
        }
        if (loaded) {
            break;
        }
        bundle->release();
        if (found32BitOnly) {
            showError(promptParent(), "Plinker Error",
                      "Plinker cannot be loaded in tandor 64-bit as it is incompatible. "
                      "Please update to the latest version of Plinker.");
            return;
        }
        if (!refused.empty()) {
            // In a project the user has been asked already; the section is
            // read past.
            if (!pluginTrust.opening())
                showError(promptParent(), "Plinker Error",
                          "Plinker was not loaded from " + PathForQuestion(refused) +
                              ": other users of this computer can change it.");
            return;
        }
        wxMessageDialog box(promptParent(),
                            "Cannot find Plinker. If you have it installed, please verify the path. Note that "
                            "Plinker is a separate product. See the Quillfen web site for more details about "
                            "Plinker.",
                            "Plinker Error", wxYES_NO | wxCANCEL | wxCENTRE);
        box.SetYesNoLabels("Set Path...", "Go to Web Page");
        const int answer = box.ShowModal();
        if (answer == wxID_YES) {
            if (askForPluginFolders(promptParent(), preferences.get())) {
                continue;
            }
            return;
        }
        if (answer == wxID_NO) {
            openDocument(kPlinkerProductPage);
        }
        return;
    }
    VstPluginMainProc entry = bundle->getMainEntry();
    if (!entry) {
        showError(promptParent(), "Plinker Error", "Plinker main entry not found.");
        return;
    }
    bool threw = false;
    AEffect* effect = callMainEntry(entry, "Plinker", threw);
    if (!effect && !threw) {
        showError(promptParent(), "Plinker Error", "Failed to create Plinker instance.");
        return;
    }
    if (threw || !prepareInstance(effect, "Plinker")) {
        // Left as it is, unclosed, as a drummer that fails so.
        showError(promptParent(), "Plinker Error", "Failed to load Plinker because it failed while being set up.");
        return;
    }
    wxLogMessage("Plinker loaded");
    auto* window = new PlkWindow(this, effect, host, bundle.release(), "Plinker");
    if (host && !window->isInEngine()) {
        // The engine refused the companion's set-up: the window goes again,
        // closing the instance and letting go of its bundle.
        window->closePlugin();
        wxLogError("Failed to set up Plinker");
        showError(promptParent(), "Plinker Error", "Failed to create Plinker instance.");
        return;
    }
    plkWindow = window;
    PlaceBelowMenus(*this, *plkWindow);
    plkWindow->Show();
    if (plinkerChannelItem) {
        plinkerChannelItem->Enable(true);
    }
}
