// Builds the bytes of a project file (version 5) from what the host reports.
// GUI thread (the plug-ins are asked for their chunks).
#pragma once

#include "app/project/ProjectHost.h"

#include <string>

// The whole file into `out`. False when the set-up cannot be framed in the
// format (a plug-in path holding a line end); `out` is then incomplete and
// must not be written.
bool WriteProject(ProjectHost& host, std::string& out);

// The blocks, each appended to `out` (exposed for the per-record tests).
// A drummer's mixer strip: volume, solo, mute, MIDI devices.
void WriteMixerChannelBlock(const DrummerState& state, std::string& out);
// A drummer's window, its chunk and, with one, its output-channel mixer.
// False when the path holds a line end.
bool WriteDrumWindowBlock(ProjectHost& host, const DrummerState& state, std::string& out);
void WriteVellmarkMixerBlock(const std::vector<VellmarkStripState>& strips, std::string& out);
void WritePlkWindowBlock(ProjectHost& host, const CompanionState& state, std::string& out);
