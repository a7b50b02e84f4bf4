// Plug-in paths as the program holds them. Linux file names are bytes, not
// text: a path read from a project may not be valid UTF-8 and must still
// load, and save back, byte for byte. Such a path lives in a wxString with
// each byte that is not UTF-8 kept as a private-use character, and shows in
// messages with those characters replaced. Any thread (no shared state).
#pragma once

#include <wx/string.h>

#include <string>
#include <string_view>

// The path of these bytes; valid UTF-8 reads as text, other bytes are kept.
wxString PluginPathFromBytes(std::string_view bytes);
// The bytes of a path made by PluginPathFromBytes (UTF-8 for a text path).
std::string PluginPathBytes(const wxString& path);
// The path for messages and log lines: each kept byte shows as U+FFFD.
wxString PluginPathForDisplay(const wxString& path);
