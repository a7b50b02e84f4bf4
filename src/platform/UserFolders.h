// Where the current user's own settings and data live: the desktop's
// per-user configuration and data folders. Stands in for the shared
// user-data folder lookup of the original platform, but every folder here
// belongs to the user alone.
#pragma once

#include <string>

// The user's configuration folder: $XDG_CONFIG_HOME when it is an absolute
// path, else $HOME/.config. Empty when no home folder can be found.
// Reads the environment on every call; any thread.
std::string UserConfigFolder();

// The user's data folder: $XDG_DATA_HOME when it is an absolute path, else
// $HOME/.local/share. Empty when no home folder can be found. Any thread.
std::string UserDataFolder();

// The user's home folder: $HOME when set, else the password database entry.
// Empty when neither gives one. Any thread.
std::string UserHomeFolder();
