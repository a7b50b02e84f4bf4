// Finding a file by a name whose letter case on disk may differ: plug-in
// bundles named on a system whose file names ignore case arrive on Linux
// spelt in whatever case their maker chose. GUI thread only (reads folders).
#pragma once

#include <optional>
#include <string>

// The name of the entry of `folder` that is `name` letter case ignored (ASCII
// letters only; other bytes compare as they are): `name` itself when an entry
// of exactly that name exists, otherwise the first matching entry in byte
// order of the names. Nothing when none matches, the folder cannot be read,
// or `name` names no entry of a folder ("." or "..", a '/' or a NUL byte in
// it; also a NUL byte in `folder`).
std::optional<std::string> FindNameIgnoringCase(const std::string& folder, const std::string& name);

// Whether `a` and `b` are equal with ASCII letter case ignored.
bool EqualIgnoringCase(const std::string& a, const std::string& b);
