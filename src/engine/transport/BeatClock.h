// The metronome's arithmetic on the transport's beat grid: how far a block
// moves the transport, the bar length, and when and where a click starts.
// Pure functions of their arguments, so the engine only wires them up.
#pragma once

#include <cstdint>
#include <limits>

// Read position that lies beyond the end of every click sound: a click that
// was scheduled but must not be heard.
constexpr int64_t kSilentClickPos = 0xFFFFFFF;

// Quarter notes that `frames` frames last at `tempo` beats per minute.
double ppqForFrames(int frames, double tempo, double sampleRate);

// Quarter notes per bar, numerator × 4 / denominator, in single precision.
// The caller passes a positive denominator.
float barLengthFor(int numerator, int denominator);

// The most clicks that start in one block. The shortest interval the
// program offers at its fastest tempo and lowest rate starts a handful in
// the longest block; grid points beyond this many in one block are passed.
constexpr int kMaxClickStarts = 64;

// One click that starts in a block.
struct ClickStart {
    float position = 0.0f;  // grid position in quarter notes
    int frame = 0;        // frame of the block at which it starts
    bool accent = false;  // a first beat
    bool silent = false;  // the point that found the grid: heard not
};

// The clicks that start in one block, in frame order. Fixed size, so the
// audio thread fills it without allocating.
struct BlockClicks {
    int count = 0;
    ClickStart starts[kMaxClickStarts];
};

// The metronome fields that scheduling and the block's click playback change.
//
// Two things are known or not, each on its own:
// - The grid (lastClickPpq): unknown while it is 0. The next block that
//   schedules finds it: the grid point nearest the block's first frame is
//   taken silently, and only the points after it sound. Switching the
//   metronome off and moving the transport back make it unknown.
// - The beat line (nextBlockPpq, coveredUntil): which beat each frame of a
//   block stands on. When it is known, a block's first frame lies where the
//   last block's frames ended, so a block longer or shorter than the last
//   (or at another tempo) neither skips nor repeats a stretch of the grid.
//   When it is unknown (NaN), the next block starts the line afresh: its
//   first frame stands on the transport position after that block's own
//   advance (the transport moves before a block is rendered). Every block
//   that does not schedule (metronome off, transport not playing), every
//   move of the transport and a grid scheduling cannot use (no tempo,
//   interval or bar, a position or rate that is not a number) make the line
//   unknown. Only switching off and a move back forget the grid as well: after
//   a forward move the next grid point sounds and none of those passed over.
struct ClickState {
    double lastClickPpq = 0.0;   // grid position of the last scheduled click; 0: grid unknown
    double lastAccentPpq = 0.0;  // grid position of the last first-beat click
    // Read position in the sound of the click playing at the start of the
    // next block; kSilentClickPos or beyond means nothing sounds. It moves
    // on with every block, heard or not: a click keeps to its grid point.
    int64_t playPos = 0;
    bool accent = false;         // the click now playing is a first beat
    // The beat of the next block's first frame; NaN: the line is unknown.
    double nextBlockPpq = std::numeric_limits<double>::quiet_NaN();
    // Every grid point before this position has had its click (or was
    // passed on purpose): where the last block's last frame's share ends.
    // NaN together with nextBlockPpq.
    double coveredUntil = std::numeric_limits<double>::quiet_NaN();
};

// One block's view of the beat grid, every value read once for the block.
struct BeatGrid {
    double ppqPos;      // transport position after this block's advance
    double tempo;       // beats per minute; scheduling needs it positive
    double sampleRate;
    float interval;     // quarter notes between clicks, positive
    float barLength;    // quarter notes per bar, positive
    int frames;
};

// Decides which clicks start in this block and where. The block's frames
// continue the beat line where the last block ended (or start it at
// ppqPos), each frame lasting one frame at this block's tempo; every grid
// point whose nearest frame is one of this block's starts its click there,
// however many fall in the block. When the grid is still to be found
// (lastClickPpq 0) the grid point nearest ppqPos is taken silently first;
// the points after it sound. Each click's position becomes lastClickPpq; a
// first beat sets lastAccentPpq and barStartPos. Fills `clicks` (count 0
// when none starts) and returns whether any starts. Nothing starts, and the
// beat line is forgotten, while the tempo, interval or bar length is not
// positive, or the position, tempo or sample rate is not a finite number.
bool scheduleClicks(ClickState& state, double& barStartPos, const BeatGrid& grid, BlockClicks& clicks);

// After a block: the last click started in it becomes the one playing, and
// the playing click has moved on by the frames it lasted in the block,
// whether the block was heard or not (no drummer mixed): a drummer heard
// again hears the rest of that click, where it would be, never a click
// away from its grid point.
void advanceClick(ClickState& state, int frames, const BlockClicks& clicks);

// One click sound as the block reads it; null samples mean no sound chosen.
struct ClickSound {
    const float* samples = nullptr;
    int64_t length = 0;
    float gain = 1.0f;
};

// Writes the click samples of this block into out[0, frames): the click
// playing from earlier blocks until the first start, then each started
// click until the next (a new click restarts the sound). Each click plays
// the first-beat sound while it is a first beat and that sound lasts, else
// the other-beats sound; 0.0 where neither sounds. Never reads outside a
// sound's samples. Returns whether any frame took a sample.
bool renderClickBlock(float* out, int frames, const ClickSound& accentSound, const ClickSound& clickSound,
                      const ClickState& state, const BlockClicks& clicks);
