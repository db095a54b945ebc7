#ifndef ABSTRACTWORKERTHREAD_H
#define ABSTRACTWORKERTHREAD_H

#include <QPointer>
#include <QThread>

class AbstractWorker;

// The thread that carries one worker: it moves the worker into itself, starts it when the
// thread runs, runs the event loop, and stops and deletes the worker when the loop ends.
// The thread is named after the worker ("AWT" and the worker's class name when it has none).
class AbstractWorkerThread : public QThread
{
    Q_OBJECT
public:
    AbstractWorkerThread(AbstractWorker *worker, QObject *parent = nullptr);
    ~AbstractWorkerThread() override;

    AbstractWorker *worker() const;

public slots:
    void threadStarted();
    void threadFinished();
    void workerObjectNameChanged(const QString &name);

protected:
    void run() override;

private:
    QPointer<AbstractWorker> worker_;
    // The worker's class name, taken here: the worker lives on this thread, and reading its
    // meta-object from the owner's thread could meet the worker's destruction.
    QString workerClassName_;
};

#endif // ABSTRACTWORKERTHREAD_H
