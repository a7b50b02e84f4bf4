// The system's sample rate. The application sets it to 44100 before the
// engine exists; the engine copies it into its time information.
#pragma once

extern float defaultSampleRate;
