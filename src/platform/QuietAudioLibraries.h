// Keeps the ALSA and JACK client libraries from printing their diagnostics
// to the terminal while PortAudio probes them at initialisation (about 60
// lines per start without it).
#pragma once

// Installs empty error and info handlers in ALSA and JACK. Call before
// Pa_Initialize (or portaudio::AutoSystem / System::initialize) and before
// Pm_Initialize; any thread, usually the GUI thread at start-up. Calling it
// again does no harm.
void SilenceAudioLibraryChatter();
