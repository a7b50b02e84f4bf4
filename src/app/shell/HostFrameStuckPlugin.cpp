// The close when a plug-in does not return from a call of the render.
//
// The render holds the engine's host lock for its whole block, the call into
// each plug-in included; unloading a plug-in waits on that lock, and MIDI's,
// the audio stream's and the drum kit's ends wait on threads that wait on
// it. A drummer that never returns (a sampler hung loading a kit) would hold
// the close for ever, the windows dead. So the close waits for such a call
// only as long as the windows wait on a plug-in anywhere else (as long as
// for a command to the audio server), repainting as then, and past that
// the program ends as it stands: the project was
// saved at the close's question and the preferences are written; nothing
// is stopped, unloaded or waited for, since each would wait on the plug-in.
#include "app/shell/HostFrame.h"

#include "app/plugins/DrumWindow.h"
#include "app/plugins/PlkWindow.h"
#include "app/shell/ProcessEnd.h"
#include "engine/audio/BoundedCall.h"
#include "engine/host/BoundedRegion.h"
#include "engine/host/PluginCallWatch.h"
#include "engine/host/tandorHost.h"

#include <wx/filename.h>
#include <wx/log.h>

#include <algorithm>
#include <chrono>

int HostFrame::waitOutPluginCall() {
    using Clock = std::chrono::steady_clock;
    const PluginCallWatch& calls = host->pluginCalls;
    Clock::time_point since;
    const int caller = calls.current(&since);
    if (caller < 0)
        return -1;
    // The call seen now, not the render's next one: a busy render is in one
    // plug-in or another most of the time.
    const auto sameCall = [&] {
        Clock::time_point now;
        return calls.current(&now) == caller && now == since;
    };
    // The bound every other wait of the windows on a plug-in keeps.
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(BoundedRegionGuard::limit() - (Clock::now() - since));
    if (BoundedCall::waitUntil([&] { return !sameCall(); }, std::max(left, std::chrono::milliseconds(0))) ||
        !sameCall())
        return -1;
    return caller;
}

wxString HostFrame::pluginCallName(int caller) const {
    if (caller < 0)
        return "A plug-in";
    if (caller == PluginCallWatch::kCompanion)
        return plkWindow ? plkWindow->GetTitle() : wxString("The companion");
    if (DrumWindow* drummer = drummerAt(caller))
        return wxString::Format("%s (%s)", windowOf(drummer)->GetLabel(),
                                wxFileName(drummer->getPath()).GetFullName());
    return wxString::Format("Drummer %i", caller + 1);
}

void HostFrame::endWithPluginInCall(int caller) {
    using Clock = std::chrono::steady_clock;
    // How long the call has run; one that has returned meanwhile ran for
    // the bound at least.
    Clock::time_point since;
    const bool running = caller >= 0 && host && host->pluginCalls.current(&since) == caller;
    const Clock::duration ran = running ? Clock::now() - since : Clock::duration(BoundedRegionGuard::limit());
    wxLogMessage("%s does not answer: it has been in its process call for %lld s. "
                 "Tandor ends without unloading the plug-ins.",
                 pluginCallName(caller),
                 static_cast<long long>(std::chrono::duration_cast<std::chrono::seconds>(ran).count()));
    ProcessEnd::now(0);
}
