// Runs the engine block by block with a silent drummer and ramp clicks and
// collects the left and right output of pair 0 into one timeline, so a test
// can say at which frame each click starts and which samples it plays.
#pragma once

#include "engine/RenderRig.h"

#include <cmath>
#include <vector>

namespace renderrig {

class ClickTimeline {
public:
    // Normal click: sample n is 1 + n; first-beat click: -(1 + n).
    ClickTimeline(int normalLength, int accentLength)
    {
        rig.addDrummer("TestDrummer2.vst", 0).signal.store(testdrummer::kSignalSilence);
        rig.host.accentClick = nullptr;
        rig.host.click = nullptr;
        rig.host.clicks.clear();
        rig.host.clicks.push_back(rampClick("Normal", normalLength, 1.0f, 1.0f));
        rig.host.clicks.push_back(rampClick("Accent", accentLength, -1.0f, -1.0f));
        rig.host.setClick(0);
        rig.host.setAccentClick(1);
    }

    // Renders blocks until `frames` more frames are in the timeline.
    void run(long frames, int blockFrames = 256)
    {
        for (long done = 0; done < frames; done += blockFrames)
            block(blockFrames);
    }

    // Renders one block of `frames` onto the timeline.
    void block(int frames)
    {
        rig.render(frames);
        left.insert(left.end(), rig.buffers[0].begin(), rig.buffers[0].begin() + frames);
        right.insert(right.end(), rig.buffers[1].begin(), rig.buffers[1].begin() + frames);
    }

    // Frame of the timeline at which a click on grid position `ppq` starts
    // when the run began at transport position `startPpq` (120 bpm: 22050
    // frames per quarter note). The block's own position is its end, as the
    // transport has moved before the block is rendered.
    static long frameOf(double ppq, double startPpq, int blockFrames = 256)
    {
        return std::lround((ppq - startPpq) * 22050.0) - blockFrames;
    }

    Rig rig;
    std::vector<float> left;
    std::vector<float> right;
};

}  // namespace renderrig
