#include "engine/audio/CMutex.h"

#include <cxxabi.h>

#include <exception>

#include <wx/log.h>

bool CMutex::TryLock()
{
    try {
        return region.try_lock();
    } catch (const abi::__forced_unwind&) {
        // A cancelled thread (JACK stops its threads so) must unwind.
        throw;
    } catch (...) {
        wxLogError("Could not lock mutex");
        return false;
    }
}
