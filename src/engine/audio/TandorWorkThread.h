// The render relay between the audio output host and the engine: each
// render runs the engine's block render at once on the calling (audio)
// thread. It also carries an asynchronous facility that moves the block
// render to a worker thread; the program does not use it.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <pthread.h>

#include "engine/audio/CMutex.h"
#include "engine/audio/CWorkThread.h"
#include "platform/ThreadEvent.h"

class tandorhost;

class TandorWorkThread : public CWorkThread {
public:
    // Relays to `host`; null makes every render a no-op. GUI thread.
    explicit TandorWorkThread(tandorhost* host);
    // Stops the worker if it runs. GUI thread, after the audio stream stopped.
    virtual ~TandorWorkThread();
    TandorWorkThread(const TandorWorkThread&) = delete;
    TandorWorkThread& operator=(const TandorWorkThread&) = delete;

    // Renders one block into `outputs` now; true. False without rendering
    // while another render is inside the engine (another audio thread).
    // Audio thread.
    bool render(float** outputs, void* input, int frames, int channels, int64_t blockTime) override;

    // The asynchronous facility.
    // Starts the worker thread (stopping a running one first). GUI thread.
    bool start();
    // Asks the worker to leave and waits for it; nothing when none runs. GUI thread.
    void stop();
    // Hands a block to the worker; false while a request is outstanding or
    // when no worker runs. Requesting thread.
    bool renderAsync(float** outputs, int frames, int channels, int64_t blockTime);
    // Renders a block now unless a request is outstanding. Requesting thread.
    bool renderSync(float** outputs, int frames, int channels, int64_t blockTime);
    // Whether a request is outstanding. Any thread.
    bool isBusy();
    // Renders the stored request now. Requesting thread.
    void renderStored();

private:
    static void* threadProc(void* relay);
    bool accept();          // takes busy under the lock, or refuses
    void storeRequest(float** outputs, int frames, int channels, int64_t blockTime);
    void renderRequest();   // the stored request, then busy cleared

    std::unique_ptr<ThreadEvent> event;   // GUI thread; null while no worker
    pthread_t thread{};
    std::atomic<bool> threadRunning{false};   // written by the GUI thread
    std::atomic<bool> stopRequest{false};
    tandorhost* host;
    // Set while render() is inside the engine. Audio threads.
    std::atomic<bool> rendering{false};
    // The last request: written by the requesting thread before the event
    // is set, read by the worker after it wakes.
    int channels = 0;
    int frames = 0;
    float** outputs = nullptr;
    void* input = nullptr;
    int64_t blockTime = 0;
    bool busy = false;                    // under lock
    std::unique_ptr<CMutex> lock;
};
