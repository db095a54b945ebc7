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

AbstractWorkerThread::~AbstractWorkerThread() = default;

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
