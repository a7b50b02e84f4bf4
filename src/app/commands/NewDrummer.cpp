#include "app/commands/NewDrummer.h"

#include <memory>

#include <wx/msgdlg.h>

#include "app/plugins/PluginBundle.h"
#include "app/plugins/PluginCalls.h"
#include "app/shell/HostFrame.h"
#include "engine/host/tandorHost.h"

int loadNewDrummer(HostFrame& frame, wxString path)
{
    auto bundle = std::make_unique<PluginBundle>();
    AEffect* effect = frame.loadDrummer(path, bundle.get());
    if (!effect) {
        bundle->release();
        return -1;
    }
    const int slot = frame.addDrummer(effect, path, bundle.get());
    if (slot < 0) {
        // Never reached the engine or a window: nobody else will close it.
        dispatchPlugin(effect, effClose);
        bundle->release();
        // A slot still free means the engine refused the plug-in, and
        // addDrummer has said so.
        if (frame.host && frame.host->getFreeSlot() < 0)
            wxMessageBox("All 12 drummer slots are in use.", "Drummer Error", wxOK | wxCENTRE, frame.promptParent());
        return -1;
    }
    // The drummer window owns the holder from now on.
    bundle.release();
    frame.showDrummer(slot);
    return slot;
}
