// Ending the process at once: no destructor, exit handler, stream stop or
// thread join runs (_exit), for a close that must not wait on a plug-in
// that does not return. The logs are flushed first.
#pragma once

namespace ProcessEnd {

// Flushes the logs and ends the process with `status`. With a replacement
// set, calls that instead and returns. GUI thread.
void now(int status);

// For tests: what now() calls instead of ending the process; null to end it
// again.
using Replacement = void (*)(int status);
void replace(Replacement replacement);

}  // namespace ProcessEnd
