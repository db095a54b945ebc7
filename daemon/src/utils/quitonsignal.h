#ifndef QUITONSIGNAL_H
#define QUITONSIGNAL_H

#include <QObject>

class QSocketNotifier;

// Ends the application's event loop on SIGTERM, SIGINT or SIGHUP, so that the code after the
// loop (the orderly shutdown) runs. The signal handler only writes a byte to a pipe; the loop
// reads it and quits. catchSignals comes first thing in main, so that a signal during start-up
// waits in the pipe; the object, made once the application object exists, reads it.
class QuitOnSignal : public QObject
{
    Q_OBJECT
public:
    // Sets up the pipe and the handlers, once; false when either failed.
    static bool catchSignals();

    explicit QuitOnSignal(QObject *parent = nullptr);
    ~QuitOnSignal() override;

    // False when the pipe or a handler could not be set up.
    bool isActive() const { return notifier_ != nullptr; }

private:
    void readSignal();

    QSocketNotifier *notifier_ = nullptr;
};

#endif // QUITONSIGNAL_H
