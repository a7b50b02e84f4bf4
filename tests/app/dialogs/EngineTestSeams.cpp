// The engine tests' own JACK server and scripted PortMidi, built into this
// binary too.
#include "engine/FakeMidiBackend.cpp"
#include "engine/JackTestServer.cpp"
