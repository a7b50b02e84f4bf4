// Checks, in every test process it is linked into, the order of the JACK
// calls the program's own clients make: libjack keeps a client's port list
// without a lock and walks it in its notification thread after any
// connection change on the server, so a port registered or unregistered
// while its client is active can crash the process, however rarely. The
// calls below are taken over here (the test binary's definitions come before
// libjack's) and handed on to libjack; for a client whose name begins with
// "tandor", a port registered or unregistered while it is active fails the
// running test, and the process ends with status 97 even when the failure
// came after the test or in a child process. A client closed while active is
// only reported: jack2 deactivates it inside jack_client_close.
//
// Threads: the program makes these calls from its bounded-call threads as
// well as the GUI thread; the record of active clients is under one lock.
#include <dlfcn.h>
#include <jack/jack.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>

#include <gtest/gtest.h>

namespace {

std::mutex& activeMutex()
{
    static auto* mutex = new std::mutex;   // never destroyed: calls may come at exit
    return *mutex;
}

// Clients between jack_activate and the end of jack_deactivate.
std::set<jack_client_t*>& activeClients()
{
    static auto* clients = new std::set<jack_client_t*>;
    return *clients;
}

std::atomic<int> faults{0};

template <typename Function>
Function libjack(const char* name)
{
    void* found = dlsym(RTLD_NEXT, name);
    if (!found) {
        std::fprintf(stderr, "JackCallOrder: libjack has no %s\n", name);
        std::abort();
    }
    return reinterpret_cast<Function>(found);
}

bool programsClient(jack_client_t* client)
{
    const char* name = client ? jack_get_client_name(client) : nullptr;
    return name && std::strncmp(name, "tandor", 6) == 0;
}

bool isActive(jack_client_t* client)
{
    std::lock_guard<std::mutex> lock(activeMutex());
    return activeClients().count(client) > 0;
}

void portChangedWhileActive(jack_client_t* client, const char* what, const char* port)
{
    if (!programsClient(client) || !isActive(client))
        return;
    faults.fetch_add(1);
    std::fprintf(stderr, "JackCallOrder: port %s %s while client \"%s\" is active\n", port ? port : "?", what,
                 jack_get_client_name(client));
    ADD_FAILURE() << "JACK port " << (port ? port : "?") << " " << what << " while client \""
                  << jack_get_client_name(client) << "\" is active";
}

// A fault found after its test (an abandoned call) or in a death test's
// child still ends the process with a failure.
void failAtExitAfterFaults()
{
    if (faults.load() > 0)
        _exit(97);
}

const bool registered = [] {
    std::atexit(&failAtExitAfterFaults);
    return true;
}();

}  // namespace

extern "C" {

int jack_activate(jack_client_t* client)
{
    static const auto real = libjack<int (*)(jack_client_t*)>("jack_activate");
    {
        // Active from the request on: the server may run it before the call returns.
        std::lock_guard<std::mutex> lock(activeMutex());
        activeClients().insert(client);
    }
    const int result = real(client);
    if (result != 0) {
        std::lock_guard<std::mutex> lock(activeMutex());
        activeClients().erase(client);
    }
    return result;
}

int jack_deactivate(jack_client_t* client)
{
    static const auto real = libjack<int (*)(jack_client_t*)>("jack_deactivate");
    const int result = real(client);
    if (result == 0) {
        std::lock_guard<std::mutex> lock(activeMutex());
        activeClients().erase(client);
    }
    return result;
}

int jack_client_close(jack_client_t* client)
{
    static const auto real = libjack<int (*)(jack_client_t*)>("jack_client_close");
    if (programsClient(client) && isActive(client))
        std::fprintf(stderr, "JackCallOrder: client \"%s\" closed while active\n", jack_get_client_name(client));
    {
        // Forgotten first: a client opened after the close may get its address.
        std::lock_guard<std::mutex> lock(activeMutex());
        activeClients().erase(client);
    }
    return real(client);
}

jack_port_t* jack_port_register(jack_client_t* client, const char* port_name, const char* port_type,
                                unsigned long flags, unsigned long buffer_size)
{
    static const auto real =
        libjack<jack_port_t* (*)(jack_client_t*, const char*, const char*, unsigned long, unsigned long)>(
            "jack_port_register");
    portChangedWhileActive(client, "registered", port_name);
    return real(client, port_name, port_type, flags, buffer_size);
}

int jack_port_unregister(jack_client_t* client, jack_port_t* port)
{
    static const auto real = libjack<int (*)(jack_client_t*, jack_port_t*)>("jack_port_unregister");
    portChangedWhileActive(client, "unregistered", port ? jack_port_name(port) : nullptr);
    return real(client, port);
}

}  // extern "C"
