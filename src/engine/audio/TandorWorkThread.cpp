#include "engine/audio/TandorWorkThread.h"

#include <cstdio>

#include "engine/host/tandorHost.h"

TandorWorkThread::TandorWorkThread(tandorhost* host) : host(host), lock(std::make_unique<CMutex>()) {}

TandorWorkThread::~TandorWorkThread()
{
    // The worker reads this relay: it must be gone before the relay is.
    stop();
    host = nullptr;
}

bool TandorWorkThread::render(float** outputs, void* input, int frames, int channels, int64_t blockTime)
{
    // One render at a time: a JACK client let go while a plug-in was busy
    // in its process call still renders until that call returns, while the
    // next client already asks for blocks. Refused, never waited for.
    if (rendering.exchange(true, std::memory_order_acquire))
        return false;
    // Cleared also when the thread is cancelled inside.
    struct Done {
        std::atomic<bool>& flag;
        ~Done() { flag.store(false, std::memory_order_release); }
    } done{rendering};
    this->outputs = outputs;
    this->input = input;
    this->frames = frames;
    this->channels = channels;
    this->blockTime = blockTime;
    if (host)
        host->renderBlock(outputs, static_cast<float**>(input), frames, static_cast<std::uint64_t>(blockTime));
    return true;
}

bool TandorWorkThread::start()
{
    stop();
    event = std::make_unique<ThreadEvent>();
    stopRequest = false;
    if (pthread_create(&thread, nullptr, &TandorWorkThread::threadProc, this) != 0) {
        std::printf("Could not create thread\n");
        stop();
        return false;
    }
    threadRunning = true;
    return true;
}

void TandorWorkThread::stop()
{
    if (!event)
        return;
    if (threadRunning) {
        stopRequest = true;
        event->set();
        // Joined, not forgotten: the worker still uses the event and the
        // relay until it has left its loop.
        pthread_join(thread, nullptr);
        threadRunning = false;
        // A request the worker left unserved is dropped with it; kept
        // outstanding, it would refuse every later request.
        lock->Lock();
        busy = false;
        lock->Unlock();
    }
    event.reset();
}

void* TandorWorkThread::threadProc(void* self)
{
    auto* relay = static_cast<TandorWorkThread*>(self);
    while (!relay->stopRequest) {
        relay->event->wait();
        if (relay->stopRequest)
            break;
        relay->renderRequest();
    }
    relay->stopRequest = false;
    return nullptr;
}

bool TandorWorkThread::accept()
{
    if (isBusy() || !lock->TryLock())
        return false;
    const bool refused = busy;   // taken by another thread since isBusy
    busy = true;
    lock->Unlock();
    return !refused;
}

void TandorWorkThread::storeRequest(float** outputs, int frames, int channels, int64_t blockTime)
{
    this->outputs = outputs;
    this->frames = frames;
    this->channels = channels;
    this->blockTime = blockTime;
}

void TandorWorkThread::renderRequest()
{
    renderStored();
    // The request is done: the next one may come.
    lock->Lock();
    busy = false;
    lock->Unlock();
}

bool TandorWorkThread::renderAsync(float** outputs, int frames, int channels, int64_t blockTime)
{
    // Without a worker, an accepted request would stay busy for ever.
    if (!threadRunning)
        return false;
    if (!accept())
        return false;
    storeRequest(outputs, frames, channels, blockTime);
    event->set();
    return true;
}

bool TandorWorkThread::renderSync(float** outputs, int frames, int channels, int64_t blockTime)
{
    if (!accept())
        return false;
    storeRequest(outputs, frames, channels, blockTime);
    renderRequest();
    return true;
}

bool TandorWorkThread::isBusy()
{
    if (!lock->TryLock()) {
        std::printf("could not lock\n");
        return true;
    }
    const bool result = busy;
    lock->Unlock();
    return result;
}

void TandorWorkThread::renderStored()
{
    if (host)
        host->renderBlock(outputs, static_cast<float**>(input), frames, static_cast<std::uint64_t>(blockTime));
}
