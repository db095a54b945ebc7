#include "utils/abstractworkerthread.h"

#include "utils/abstractworker.h"

namespace {
const QString PREFIX = QStringLiteral("AWT");
}

AbstractWorkerThread::AbstractWorkerThread(AbstractWorker *worker, QObject *parent)
    : QThread(parent),
      worker_(worker)
{
    if (!worker) {
        setObjectName(PREFIX);
        return;
    }
    workerClassName_ = QString::fromLatin1(worker->metaObject()->className());
    setObjectName(worker->objectName().isEmpty() ? PREFIX + workerClassName_
                                                 : worker->objectName());
    worker->moveToThread(this);

    connect(worker, &QObject::objectNameChanged, this,
            &AbstractWorkerThread::workerObjectNameChanged, Qt::QueuedConnection);
    connect(this, &QThread::started, this, &AbstractWorkerThread::threadStarted);
    connect(this, &QThread::finished, this, &AbstractWorkerThread::threadFinished);
    connect(worker, &AbstractWorker::needQuit, this, &QThread::quit, Qt::QueuedConnection);
}

AbstractWorkerThread::~AbstractWorkerThread()
{
    // The thread ends before this object's members go. It is most often deleted from its own
    // finished() signal, which the thread emits before its last steps: QThread's destructor
    // waits for those only after the members are gone (and ends the program for a thread still
    // running). A thread that has ended returns at once; wait() is also what tells a race
    // detector that the thread's work happened before.
    quit();
    wait();
}

AbstractWorker *AbstractWorkerThread::worker() const
{
    return worker_.data();
}

void AbstractWorkerThread::run()
{
    if (!worker_)
        return;
    worker_->start();
    exec();
    if (worker_) {
        worker_->stop();
        // Delivered when the thread finishes.
        worker_->deleteLater();
    }
    worker_.clear();
}

void AbstractWorkerThread::threadStarted() {}

void AbstractWorkerThread::threadFinished() {}

void AbstractWorkerThread::workerObjectNameChanged(const QString &name)
{
    if (!name.isEmpty()) {
        setObjectName(PREFIX + name);
        return;
    }
    setObjectName(PREFIX + workerClassName_);
}
