// Where the program finds its resources (click sounds, documents): the
// stand-in for the main bundle's resources folder.
#pragma once

#include <string>

namespace platform {

// Any thread: the resources folder, without a trailing '/', or empty when none
// exists. In order: the folder named by the environment variable
// TANDOR_RESOURCES (when set and not empty, and only it); "resources" next to
// the executable (the build tree); "../share/tandor/resources" from the
// executable's folder (an installed tree).
std::string ResourcesFolder();

}  // namespace platform
