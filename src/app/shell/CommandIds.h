// Command ids of the main window's menus, shared by the toolbar tools and
// by the project files (the Controller items). The standard commands use
// the library's ids (wxID_NEW, wxID_OPEN, wxID_SAVE, wxID_SAVEAS, wxID_EXIT,
// wxID_HELP, wxID_ABOUT and the Edit menu's wxID_CUT ... wxID_SELECTALL).
#pragma once

enum CommandId {
    ID_AUDIO_DEVICE = 10,
    ID_RESET_DEVICE = 12,
    ID_OUTPUT_CHANNELS = 13,
    ID_UNUSED_14 = 14,
    ID_LATENCY = 15,
    ID_MIDI_DEVICES = 17,
    ID_NEW_DRUMMER = 19,
    ID_SHOW_PLINKER = 20,
    ID_PLINKER_CHANNEL = 22,
    ID_SHOW_MIXER = 23,
    ID_METRONOME = 24,
    ID_TOGGLE_METRONOME = 25,
    ID_MODES_HELP = 26,
    ID_MIXER_BUTTON = 27,   // the drummer window's output-mixer button
    ID_SET_PATHS = 28,
    ID_UNUSED_29 = 29,
    ID_CONTROLLER_DEFAULT = 100,
    ID_CONTROLLER_MODWHEEL = 101,
    ID_CONTROLLER_EDRUMS = 102,
    ID_CONTROLLER_CC_OFFSET = 103,
    ID_CONTROLLER_FLIP = 104,
    // The drummer and companion windows' MIDI-channel command. Not 100: a
    // child window's command of that id would take the Controller menu's
    // "Default" away from the main window.
    ID_CHILD_MIDI_CHANNEL = 120,
};
