/*
 * Measures how often a JACK server runs late, both with only this process's one-channel recorder
 * on it and over a stretch a test's monitor watched. It then turns a sound that never played
 * cleanly into either a skip reason or a test failure, depending on that idle rate.
 */
#include "JackMachineLoad.h"

#include "JackMonitor.h"

#include <gtest/gtest.h>

#include <limits>

double xrunsWithoutTheProgram(const std::string& server, int rate) {
    JackMonitor idle(server, 1, 4 * static_cast<size_t>(rate));
    // Without half a second recorded the rate is infinite, so the caller treats the machine as
    // unable to carry JACK.
    if (!idle.connected() || !idle.waitForFrames(static_cast<size_t>(rate) / 2, 30))
        return std::numeric_limits<double>::infinity();
    const size_t marks = idle.marked();
    const size_t from = idle.frames();
    idle.waitForFrames(from + 3 * static_cast<size_t>(rate), 30);
    const size_t frames = idle.frames() - from;
    if (frames == 0)
        return std::numeric_limits<double>::infinity();
    // Marks per frame scaled to a second: 3 marks over 132300 frames at 44100 give 1 xrun a
    // second.
    return static_cast<double>(idle.marked() - marks) * rate / static_cast<double>(frames);
}

double xrunsSince(const JackMonitor& monitor, size_t marksBefore, size_t from, int rate) {
    const size_t frames = monitor.frames() - from;
    return frames == 0 ? 0.0 : static_cast<double>(monitor.marked() - marksBefore) * rate / static_cast<double>(frames);
}

std::string notPlayedCleanly(const std::string& what, double withoutProgram, double withProgram) {
    // The skip reason starts with a space, so it can be appended to other text.
    if (withoutProgram >= kMachineCannotCarry)
        return " " + what + " (" + std::to_string(withoutProgram) + " xruns a second with nothing on the server)";
    ADD_FAILURE() << what << " was not heard cleanly: " << withProgram << " xruns a second with the program, "
                  << withoutProgram << " without it";
    return "";
}
