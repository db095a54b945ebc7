#ifndef ABSTRACTWORKERCONTROLLER_H
#define ABSTRACTWORKERCONTROLLER_H

#include <QList>
#include <QObject>
#include <QPointer>

class AbstractWorker;
class AbstractWorkerThread;

// Creates a program's workers, each in its own AbstractWorkerThread, and ends them in order
// (stop) or by force (killThreads). The threads are children of the controller: its owner ends
// them before it destroys the controller. Call stop and killThreads from the controller's own
// thread, which receives the threads' deferred deletions.
class AbstractWorkerController : public QObject
{
    Q_OBJECT
public:
    explicit AbstractWorkerController(QObject *parent);
    ~AbstractWorkerController() override;

    // The threads that still exist, in creation order.
    QList<AbstractWorkerThread *> threads() const;

signals:
    void started();
    void stopped();
    // Asks every thread created so far to quit.
    void stopWorker();

public slots:
    void start();
    void beginStopping();
    void stop();
    void killThreads();
    void workerStarted();
    void workerStopped();

protected:
    // Creates the workers, wraps each with addWorker and starts the threads.
    virtual bool createWorkers() = 0;
    // Quits every thread and waits, without a time limit, until all are destroyed.
    virtual bool waitForWorkers();
    // Terminates the threads one by one until all are destroyed.
    virtual bool terminateThreads();
    // Wraps a worker in a new thread owned by the controller; the caller starts it.
    virtual AbstractWorkerThread *addWorker(AbstractWorker *worker);
    virtual void onWorkerStarted();
    virtual void onWorkerStopped();

private:
    void processPendingEvents();

    QList<QPointer<AbstractWorkerThread>> threads_;
};

#endif // ABSTRACTWORKERCONTROLLER_H
