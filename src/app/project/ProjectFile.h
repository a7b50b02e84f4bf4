// Opening and saving a project file by path, with the messages the user sees
// going through the host. GUI thread.
#pragma once

#include "app/project/ProjectHost.h"
#include "app/project/ProjectReader.h"

#include <cstddef>
#include <string>

// Reads the file at `path` (UTF-8) into the set-up, which the caller has
// emptied: ReadProjectFileBytes, then ReadProjectFromBytes.
ProjectReadResult OpenProjectFile(const std::string& path, ProjectHost& host);

// The largest project opened. A project is read whole into memory on the
// GUI thread; twelve drummers' chunks, even of samplers that keep their
// samples in them, stay far below this.
inline constexpr std::size_t kMaxProjectBytes = std::size_t{256} << 20;

enum class ProjectFileRead {
    Read,        // `bytes` holds the whole file
    CannotOpen,  // missing, no regular file, or a read failed
    TooLarge,    // larger than the bound: not read, or not read past it
};

// The whole file at `path` when it is a regular file of at most `maxBytes`.
// A pipe, a folder or a device there, named directly or through links, is
// never opened, so nothing waits and nothing acts. A larger file is refused
// by the size its open gives, before a byte is read, and one that grows
// while it is read is not read past the bound.
ProjectFileRead ReadRegularFileBytes(const std::string& path, std::string& bytes,
                                     std::size_t maxBytes = kMaxProjectBytes);

// The box's text for a project refused as too large, naming it.
std::string ProjectTooLargeText(const std::string& path);

// ReadRegularFileBytes; false, after the error record and a "File Error"
// box ("Failed to open file.", or the text above), when it cannot be read.
bool ReadProjectFileBytes(const std::string& path, std::string& bytes, ProjectHost& host);

// Reads the file's bytes into the set-up; an exception while reading ends it
// with read = false, keeping what was set up (`path` names it in the log).
ProjectReadResult ReadProjectFromBytes(const std::string& path, const std::string& bytes, ProjectHost& host);

// Writes the set-up to `path` as version 5, replacing the file only when
// every byte is on disk. False, after the "Could not create file." box, when
// the set-up cannot be framed or the file not written (an existing file the
// user may not write included); false with no box when the user gives the
// save up at the question about plug-in states that cannot be stored. The
// old file is then untouched.
bool SaveProjectFile(const std::string& path, ProjectHost& host);
