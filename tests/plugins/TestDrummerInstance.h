// Inside the test drummer: one plug-in instance and the operations the
// entry, the dispatcher and the editor share. Not seen by tests.
#pragma once

#include "TestDrummerControl.h"

namespace testdrummer {

struct Instance {
    AEffect effect;
    TestDrummerControl control;
    audioMasterCallback host = nullptr;
    void* display = nullptr;  // the editor's X11 connection (Display*), GUI thread
};

// Makes an instance for the host; null when the host gives no callback or
// reports no VST version, or when the instance pool is full.
AEffect* createTestDrummer(audioMasterCallback host, int numOutputs, int numInputs, Entry entry);

// Instances this shared object made, and effClose calls it received.
void instanceCounts(int* made, int* closed);
// The control block of the last instance this shared object made, or null.
TestDrummerControl* lastControl();

// Editor (GUI thread): a plain X11 child window inside `parent`.
bool openEditor(Instance& instance, unsigned long parent);
void closeEditor(Instance& instance);
// Reads the editor's pending X events (effEditIdle), counting clicks.
void idleEditor(Instance& instance);

}  // namespace testdrummer
