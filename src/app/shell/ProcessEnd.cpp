#include "app/shell/ProcessEnd.h"

#include <wx/log.h>

#include <cstdio>
#include <unistd.h>

namespace {

ProcessEnd::Replacement replacement = nullptr;  // GUI thread

}  // namespace

void ProcessEnd::now(int status) {
    wxLog::FlushActive();
    // The debug log's file among them.
    std::fflush(nullptr);
    if (replacement) {
        replacement(status);
        return;
    }
    _exit(status);
}

void ProcessEnd::replace(Replacement with) {
    replacement = with;
}
