// Reads the bytes of a project file (versions 1 to 5) into the running
// set-up through a ProjectHost. GUI thread. The set-up is expected to be
// empty when reading starts.
#pragma once

#include "app/project/ProjectHost.h"

#include <string_view>

struct ProjectReadResult {
    // The file was read by its reader (what makes it the current project).
    bool read = false;
    // Every record of the file was set up: no plug-in missing, no chunk cut
    // short, no drummer without a slot, no companion that could not load.
    // Without it, saving back to the same file would lose those records.
    bool complete = true;
};

// The whole file. A first token other than "SaveFileVersion" gives
// read = false with nothing shown.
ProjectReadResult ReadProject(std::string_view bytes, ProjectHost& host);
// The top part and the records after the version token (2 selects the
// version-2 layout; 1 is read as the token reader reads any other number).
ProjectReadResult ReadProjectBody(std::string_view rest, int version, ProjectHost& host);
// Drummer records and the companion section alone.
ProjectReadResult ReadDrummerRecords(std::string_view rest, int version, ProjectHost& host);

// Fader limits the reader holds file values to, as stored in the file.
// The top of every fader is +12 dB.
constexpr float kTopFaderGain = 3.981f;
// Topmost stored fader rows of old files (the drummer mixer adds 3 to a
// strip's row and 12 to the master's; output strips are taken as they are).
constexpr int kTopDrummerRow = 30;
constexpr int kTopMasterRow = 27;
constexpr int kTopVellmarkRow = 47;
// Rows below a fader's bottom are kept (the fader is off there); beyond this
// they are held, so that the mixer's row arithmetic stays in range.
constexpr int kLowestStoredRow = 100000;
// The most MIDI device names one drummer record may list.
constexpr int kMaxRecordDevices = 256;
