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

// The metronome fields that scheduling and the block's click playback change.
struct ClickState {
    double lastClickPpq = 0.0;   // grid position of the last scheduled click
    double lastAccentPpq = 0.0;  // grid position of the last first-beat click
    // Read position in the click sound at the start of the next block. A
    // negative value means the click starts that many frames into a later
    // block; kSilentClickPos or beyond means nothing sounds.
    int64_t playPos = 0;
    int offset = 0;              // frame of this block at which a new click starts
    bool accent = false;         // the click now playing is a first beat
    // Every grid point before this position has had its click (or was
    // passed on purpose): the end of the last block's scheduling window.
    // NaN when unknown (the metronome or the transport has just moved).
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

// Decides whether a click starts in this block and where: the grid point
// after the last click, once the block reaches it (the nearest grid point,
// silent, when the grid is still to be found). A grid point that no earlier
// block's window covered (the window grows when the tempo rises or the block
// gets longer) is due at once, at offset 0, never passed; at most one click
// starts per block, so a second due point waits for the next block. Moves
// coveredUntil to where this block's scheduling ends. Returns true when one starts
// (the state then holds its position, offset and accent, and barStartPos
// moves to an accented click's position). Nothing changes while the tempo,
// interval or bar length is not positive, or the position, tempo or sample
// rate is not a finite number.
bool scheduleClick(ClickState& state, double& barStartPos, const BeatGrid& grid);

// Moves the click on after a block in which it was mixed: the next block
// continues where this one left off.
void advanceClick(ClickState& state, int frames);

// One click sound as the block reads it; null samples mean no sound chosen.
struct ClickSound {
    const float* samples = nullptr;
    int64_t length = 0;
    float gain = 1.0f;
};

// Writes the click samples of this block into out[0, frames): the first-beat
// sound while `accent` is set and it lasts, else the other-beats sound, 0.0
// where neither sounds. Never reads outside a sound's samples. Returns
// whether any frame took a sample.
bool renderClickBlock(float* out, int frames, const ClickSound& accentSound,
                      const ClickSound& clickSound, const ClickState& state);
