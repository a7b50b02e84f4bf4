// The tokens this program's dynamic loader (glibc's, on 64-bit x86 Debian)
// fills in when it reads a library name or a search folder of an object,
// and LD_LIBRARY_PATH: "$ORIGIN", the folder of the object (for
// LD_LIBRARY_PATH, of the program); "$LIB", the system's library folder
// name; "$PLATFORM", a name the loader picks from the processor. Each may
// be spelt "${...}" too; one followed by a letter, a digit or '_' is none
// of them. A '$' that starts no token stays as written. A name is expanded
// before the loader decides whether it is a path: "${ORIGIN}-x.so" is a
// file beside the object's folder, "dsp$LIB.so" a relative path. Any
// thread; no shared state.
#pragma once

#include <optional>
#include <string>
#include <vector>

// `text` with every "$ORIGIN" and "${ORIGIN}" replaced by `origin`; any
// other '$' left as it stands.
std::string ExpandOriginToken(const std::string& text, const std::string& origin);

// `text` with every "$ORIGIN" and "${ORIGIN}" replaced by `origin`, as the
// dynamic loader expands it; nothing when a '$' is left (the loader would
// fill in a value of its own choosing there, or keep a '$' as written).
std::optional<std::string> ExpandOrigin(const std::string& text, const std::string& origin);

// Every text the loader could make of `text`: "$ORIGIN" read as `origin`,
// "$LIB" as "lib/x86_64-linux-gnu", "$PLATFORM" as each of "x86_64",
// "haswell" and "xeon_phi" (the loader picks one from the processor and
// uses it for every "$PLATFORM" of the text: at most three texts), any
// other '$' as written. One text when `text` holds no "$PLATFORM".
std::vector<std::string> LoaderExpansions(const std::string& text, const std::string& origin);

// The names the loader may take for "$PLATFORM" on this program's kind of
// processor, in no order.
const std::vector<std::string>& LoaderPlatforms();
