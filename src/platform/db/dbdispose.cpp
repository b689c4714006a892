#include "platform/db/dbdispose.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>

namespace db::detail {

namespace {

class Disposer
{
public:
    // Ends the thread after it has freed what is queued; later hand-overs are freed at once.
    void stop()
    {
        std::unique_lock lock(FMutex);
        FStopping = true;
        FWake.notify_all();
        lock.unlock();
        if (FThread.joinable())
            FThread.join(); // frees what is still queued, then ends
    }

    void add(std::function<void()> free)
    {
        std::unique_lock lock(FMutex);
        ++FHanded;
        if (!FStopping && !FThread.joinable()) {
            try {
                FThread = std::thread([this] { run(); });
            } catch (const std::system_error &) {
                FStopping = true; // no thread to be had: free on the caller from now on
            }
        }
        if (FStopping) {
            lock.unlock();
            free();
            return;
        }
        FQueue.push_back(std::move(free));
        ++FQueued;
        FWake.notify_all();
    }

    void wait()
    {
        std::unique_lock lock(FMutex);
        const unsigned long long target = FQueued;
        FDoneCond.wait(lock, [&] { return FDone >= target; });
    }

    unsigned long long count()
    {
        std::lock_guard lock(FMutex);
        return FHanded;
    }

private:
    void run()
    {
        std::unique_lock lock(FMutex);
        for (;;) {
            FWake.wait(lock, [this] { return FStopping || !FQueue.empty(); });
            if (FQueue.empty())
                return; // stopping, nothing left
            std::function<void()> free = std::move(FQueue.front());
            FQueue.pop_front();
            lock.unlock();
            free();
            free = nullptr; // whatever the function object itself held goes here too
            lock.lock();
            ++FDone;
            FDoneCond.notify_all();
        }
    }

    std::mutex FMutex;
    std::condition_variable FWake, FDoneCond;
    std::deque<std::function<void()>> FQueue;
    std::thread FThread;
    unsigned long long FQueued = 0, FDone = 0, FHanded = 0;
    bool FStopping = false;
};

// Never destroyed: a data set released during the program's exit, after the thread has been
// stopped, still finds the object (and frees on its own thread).
Disposer &TheDisposer()
{
    static auto *d = new Disposer;
    return *d;
}

// Stops the thread when the program's statics are torn down, so it does not outlive them.
struct StopAtExit {
    StopAtExit() { TheDisposer(); }
    ~StopAtExit() { TheDisposer().stop(); }
} stopAtExit;

} // namespace

void FreeAside(std::function<void()> free) { TheDisposer().add(std::move(free)); }

void WaitFreedAside() { TheDisposer().wait(); }

unsigned long long FreedAsideCount() { return TheDisposer().count(); }

} // namespace db::detail
