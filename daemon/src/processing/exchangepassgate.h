#ifndef EXCHANGEPASSGATE_H
#define EXCHANGEPASSGATE_H

#include <functional>

// Keeps the exchange passes of one worker apart. The worker's waits (for the register thread,
// for the network) run nested event loops on its thread, so a timer tick or a queued wake-up
// can arrive while a pass runs. Such a request does not start a pass inside the running one: it
// is noted, and one more pass runs right after the current one ends. Requests noted during one
// pass give a single further pass. Used on the worker's thread only.
class ExchangePassGate
{
public:
    using Pass = std::function<void()>;

    // Runs the pass, then again while requests were noted during it; true. Inside a running
    // pass it only notes the request and gives false.
    bool run(const Pass &pass)
    {
        if (running_) {
            pending_ = true;
            return false;
        }
        running_ = true;
        do {
            pending_ = false;
            pass();
        } while (pending_);
        running_ = false;
        return true;
    }

    bool isRunning() const { return running_; }

private:
    bool running_ = false;
    bool pending_ = false;
};

#endif // EXCHANGEPASSGATE_H
