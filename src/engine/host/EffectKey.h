// A key press that the GUI passes to a plug-in editor. The application fills
// it from the GUI library's key event, so the engine needs no GUI header.
#pragma once

struct EffectKey {
    int keyCode = 0;  // the GUI library's key code (127 delete, 32 space, ...)
    bool shift = false;
    bool alt = false;
    bool meta = false;
    bool control = false;
};
