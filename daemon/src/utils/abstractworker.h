#ifndef ABSTRACTWORKER_H
#define ABSTRACTWORKER_H

#include <QObject>

// A long-lived service object that runs in a thread of its own (AbstractWorkerThread).
// Subclasses do their work in doStart and doStop, which always run in the worker's thread.
class AbstractWorker : public QObject
{
    Q_OBJECT
public:
    AbstractWorker();
    ~AbstractWorker() override;

signals:
    void started();
    void stopped();
    // The worker asks its thread to end.
    void needQuit();

public slots:
    // doStart; started() when it succeeded.
    void start();
    // doStop; stopped() when it succeeded.
    void stop();
    // doStop and then doStart. Nothing is emitted when both succeed; stopped() is emitted when
    // the worker stopped but could not start again. A failed doStop changes nothing.
    void restart();

protected:
    virtual bool doStart() = 0;
    virtual bool doStop() = 0;
};

#endif // ABSTRACTWORKER_H
