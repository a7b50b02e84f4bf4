// The drum-note mapping modes and the pure rules behind them: which note a
// drummer receives for an incoming note, and the hi-hat pedal boost.
#pragma once

// Drum-note mapping mode, kept in the engine's `hiHatPreset`.
enum HiHatPreset : int {
    HIHAT_PRESET_DEFAULT = 100,   // "Default": notes unchanged
    HIHAT_PRESET_MODWHEEL = 101,  // "Modwheel": 24-26 -> 7, 61-63 -> 8
    HIHAT_PRESET_EDRUMS = 102,    // "E-Drums": the electronic kit table
};

// The note sent to the drummers for incoming `note` (0..127) in `preset`;
// unknown presets change nothing.
int mapDrumNote(int preset, int note);

// The boosted value of a hi-hat pedal controller value (0..127): v x 1.2 up
// to 85, v x 1.4 above, in single precision, truncated, at most 127.
int boostHiHatController(int value);
