#include "app/RunningFrame.h"

#include "app/GuiTestSupport.h"
#include "app/resources/Bitmaps.h"
#include "app/shell/HostFrame.h"
#include "engine/host/SampleRate.h"
#include "engine/host/tandorHost.h"

#include <wx/app.h>

RunningFrame::RunningFrame() {
    if (wxTheApp)
        wxTheApp->SetVendorName("Quillfen tandor");
    defaultSampleRate = 44100.0f;
    initBitmapResources();
    engine = std::make_unique<tandorhost>();
    frame = new HostFrame;
    frame->Bind(wxEVT_DESTROY, [this](wxWindowDestroyEvent& event) {
        if (event.GetEventObject() == frame)
            frame = nullptr;
        event.Skip();
    });
    frame->init("Quillfen tandor", engine.get());
    PumpEvents(std::chrono::milliseconds(20));
}

bool RunningFrame::close(bool force) {
    if (!frame)
        return true;
    frame->Close(force);
    // The close stops the audio stream and unloads every plug-in: on a busy
    // machine that can take seconds.
    return PumpUntil([this] { return frame == nullptr; }, std::chrono::seconds(30));
}

RunningFrame::~RunningFrame() {
    close(true);
    engine.reset();
}
