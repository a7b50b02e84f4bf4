// Counts the xruns a JACK server reports for a given time and prints the
// count: run beside the program, and alone for the baseline.
//   jack_xrun_counter SERVER SECONDS
#include <jack/jack.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace {

std::atomic<int> xruns{0};

int onXrun(void*) {
    xruns.fetch_add(1, std::memory_order_relaxed);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: jack_xrun_counter SERVER SECONDS\n");
        return 2;
    }
    jack_status_t status;
    jack_client_t* client = jack_client_open("tandor-xrun-counter",
        static_cast<jack_options_t>(JackNoStartServer | JackServerName), &status, argv[1]);
    if (!client) {
        std::fprintf(stderr, "jack_xrun_counter: no server %s\n", argv[1]);
        return 1;
    }
    jack_set_xrun_callback(client, onXrun, nullptr);
    jack_activate(client);
    std::this_thread::sleep_for(std::chrono::duration<double>(std::atof(argv[2])));
    jack_deactivate(client);
    jack_client_close(client);
    std::printf("%d\n", xruns.load());
    return 0;
}
