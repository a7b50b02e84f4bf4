// The engine tests' own JACK server and monitor and scripted PortMidi, the dialog
// tests' helpers and the plug-in window tests' fixture, built into this
// binary too.
#include "app/dialogs/DialogTestSupport.cpp"
#include "engine/FakeMidiBackend.cpp"
#include "engine/JackMonitor.cpp"
#include "engine/JackTestServer.cpp"
#include "app/plugins/PluginTestFixture.cpp"
