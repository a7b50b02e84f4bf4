// For the tests of a plug-in that stays inside its process call (a sampler
// loading a kit): the engine with a test drummer whose call a test holds for
// as long as it likes.
#pragma once

#include "WaitFor.h"
#include "common/TestPlugins.h"
#include "engine/audio/TandorWorkThread.h"
#include "engine/host/HostCallback.h"
#include "engine/host/tandorHost.h"
#include "plugins/TestDrummerControl.h"

// The engine with the test drummer in slot 0, held at will.
struct HeldDrummer {
    HeldDrummer() : drummer("TestDrummer2.vst", &HostCallback)
    {
        if (drummer.ok() && engine.setEffect(drummer.effect(), 0))
            control = testdrummer::testDrummerControl(drummer.effect());
    }
    ~HeldDrummer()
    {
        if (control)
            control->holdProcess = 0;
        engine.removeEffect(0);
    }
    // Holds the next process call and waits until it is inside.
    bool hold()
    {
        control->holdProcess = 1;
        return waitFor([this] { return control->heldInProcess.load() == 1; }, 30.0);
    }
    void release() { control->holdProcess = 0; }

    tandorhost engine;
    testplugins::TestPlugin drummer;
    testdrummer::TestDrummerControl* control = nullptr;
    TandorWorkThread relay{&engine};
};
