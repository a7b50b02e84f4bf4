/* Preloaded into the program by program_realtime.sh: wraps the process
 * callback that the program's audio library registers with JACK and times
 * every call, without changing the program. Calls are recorded from
 * $TANDOR_CALLBACK_WARMUP seconds after the first one for
 * $TANDOR_CALLBACK_SECONDS seconds; then a thread of ours writes the
 * durations (nanoseconds, one per line) to $TANDOR_CALLBACK_TIMES and the
 * file "<that path>.done" to say it has finished. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <jack/jack.h>
#include <stdatomic.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#define MAX_CALLS (1 << 22)

static JackProcessCallback wrapped;
static void* wrappedArg;
static unsigned int durations[MAX_CALLS];
static atomic_uint calls;
static atomic_ullong firstCall;
static unsigned long long warmupNs, windowNs;

static unsigned long long nowNs(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (unsigned long long)t.tv_sec * 1000000000ull + (unsigned long long)t.tv_nsec;
}

static int timedProcess(jack_nframes_t frames, void* arg) {
    (void)arg;
    unsigned long long start = nowNs();
    int result = wrapped(frames, wrappedArg);
    unsigned long long end = nowNs();
    unsigned long long expected = 0;
    atomic_compare_exchange_strong(&firstCall, &expected, start);
    unsigned long long since = start - atomic_load(&firstCall);
    if (since >= warmupNs && since < warmupNs + windowNs) {
        unsigned int index = atomic_fetch_add_explicit(&calls, 1, memory_order_relaxed);
        if (index < MAX_CALLS)
            durations[index] = (unsigned int)(end - start);
    }
    return result;
}

int jack_set_process_callback(jack_client_t* client, JackProcessCallback callback, void* arg) {
    typedef int (*Real)(jack_client_t*, JackProcessCallback, void*);
    Real real = (Real)dlsym(RTLD_NEXT, "jack_set_process_callback");
    if (!real)
        return -1;
    /* The program opens one stream at a time; the last one registered is
     * the one measured. */
    wrapped = callback;
    wrappedArg = arg;
    return real(client, timedProcess, NULL);
}

static void* writer(void* unused) {
    (void)unused;
    while (atomic_load(&firstCall) == 0)
        usleep(10000);
    while (nowNs() - atomic_load(&firstCall) < warmupNs + windowNs + 100000000ull)
        usleep(10000);
    const char* path = getenv("TANDOR_CALLBACK_TIMES");
    FILE* out = fopen(path, "w");
    if (!out)
        return NULL;
    unsigned int n = atomic_load(&calls);
    if (n > MAX_CALLS)
        n = MAX_CALLS;
    for (unsigned int i = 0; i < n; ++i)
        fprintf(out, "%u\n", durations[i]);
    fclose(out);
    char done[4096];
    snprintf(done, sizeof done, "%s.done", path);
    FILE* mark = fopen(done, "w");
    if (mark)
        fclose(mark);
    return NULL;
}

__attribute__((constructor)) static void startWriter(void) {
    if (!getenv("TANDOR_CALLBACK_TIMES"))
        return;
    const char* warmup = getenv("TANDOR_CALLBACK_WARMUP");
    const char* seconds = getenv("TANDOR_CALLBACK_SECONDS");
    warmupNs = (unsigned long long)((warmup ? atof(warmup) : 5.0) * 1e9);
    windowNs = (unsigned long long)((seconds ? atof(seconds) : 30.0) * 1e9);
    pthread_t thread;
    if (pthread_create(&thread, NULL, writer, NULL) == 0)
        pthread_detach(thread);
}
