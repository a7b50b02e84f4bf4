// Small glue between the program and the desktop: the About box, the Edit
// menu, and the help documents that ship with the program. No state.
#pragma once

#include <wx/string.h>

#include <functional>

class wxAboutDialogInfo;
class wxMenu;
class wxWindow;

// File names of the two help documents, in the documentation folder.
inline constexpr const char* kManualFileName = "Quillfen tandor Manual.pdf";
inline constexpr const char* kModesFileName = "About 32-bit and 64-bit Modes.pdf";

// The maker's web address shown in the About box.
inline constexpr const char* kMakerWebAddress = "https://www.example.com/";

// Shows the library's About box with the program's icon, the record's name
// and version ("Version x.y.z"), the line "64-bit" and the maker's web
// address. GUI thread.
void showAboutPanel(wxAboutDialogInfo& info, wxWindow* parent = nullptr);

// A new Edit menu (the caller owns it): Cut, Copy, Paste, Delete, Select
// All with the library's standard ids; the main window applies them to the
// focused text entry, or the one last focused in the window the user was in.
// GUI thread.
wxMenu* createEditMenu();

// The folder that holds the help documents: TANDOR_DOCS when set, else
// "doc" beside the executable (the build tree), else the installed
// "../share/doc/tandor" from the executable's folder; empty when none exists.
wxString documentationFolder();

// Opens "About 32-bit and 64-bit Modes.pdf" from the documentation folder
// with the desktop's default application; nothing when it is missing (0).
// The opener's start status; whenEnded (if any) gets its exit status later.
int openModesPdf(std::function<void(int status)> whenEnded = nullptr);
