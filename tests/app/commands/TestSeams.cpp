// The engine tests' own JACK server and scripted PortMidi, and the dialog
// tests' helpers, built into this binary too.
#include "app/dialogs/DialogTestSupport.cpp"
#include "engine/FakeMidiBackend.cpp"
#include "engine/JackTestServer.cpp"
