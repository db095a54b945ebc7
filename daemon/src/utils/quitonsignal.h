#ifndef QUITONSIGNAL_H
#define QUITONSIGNAL_H

#include <QObject>

#include <functional>

class QSocketNotifier;

// Ends the application's event loop on SIGTERM, SIGINT or SIGHUP, so that the code after the
// loop (the orderly shutdown) runs; or, when given a stop of its own, runs that instead, which
// ends the loop once it has wound down. The signal handler only writes a byte to a pipe; the
// loop reads it and quits. catchSignals comes first thing in main, so that a signal during
// start-up waits in the pipe; the object, made once the application object exists, reads it.
class QuitOnSignal : public QObject
{
    Q_OBJECT
public:
    // Sets up the pipe and the handlers, once; false when either failed.
    static bool catchSignals();

    explicit QuitOnSignal(QObject *parent = nullptr, std::function<void()> stop = {});
    ~QuitOnSignal() override;

    // False when the pipe or a handler could not be set up.
    bool isActive() const { return notifier_ != nullptr; }

private:
    void readSignal();

    QSocketNotifier *notifier_ = nullptr;
    std::function<void()> stop_;
};

#endif // QUITONSIGNAL_H
