// When the drummer and master meters get their level report: in the first
// block after more than 4095 frames have been rendered since the last one.
#pragma once

// Steps the frame counter for one block of `frames` and says whether this
// block reports levels. A reporting block resets the counter and does not
// count its own frames. Pure; the audio thread calls it once per block.
bool stepMeterCadence(int& framesSinceReport, int frames);
