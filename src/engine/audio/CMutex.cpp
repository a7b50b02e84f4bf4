#include "engine/audio/CMutex.h"

#include <exception>

#include <wx/log.h>

bool CMutex::TryLock()
{
    try {
        return region.try_lock();
    } catch (...) {
        wxLogError("Could not lock mutex");
        return false;
    }
}
