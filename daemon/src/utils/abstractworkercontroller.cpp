/*
 * Tracks worker threads through guarded pointers and counts a thread as gone only once its object
 * is destroyed. addWorker wires the chain: stopWorker quits the thread's event loop, finished()
 * schedules the deletion, and the destruction leads to workerStopped, which prunes the list. The
 * two stopping loops process events themselves, because those deletions are delivered on the
 * controller's own thread.
 */
#include "utils/abstractworkercontroller.h"

#include "utils/abstractworker.h"
#include "utils/abstractworkerthread.h"

#include <QCoreApplication>
#include <QThread>

AbstractWorkerController::AbstractWorkerController(QObject *parent)
    : QObject(parent)
{}

AbstractWorkerController::~AbstractWorkerController() = default;

QList<AbstractWorkerThread *> AbstractWorkerController::threads() const
{
    QList<AbstractWorkerThread *> result;
    for (const auto &thread : threads_) {
        if (thread)
            result << thread.data();
    }
    return result;
}

void AbstractWorkerController::start()
{
    if (createWorkers())
        emit started();
    else
        emit stopWorker();
}

void AbstractWorkerController::beginStopping()
{
    emit stopWorker();
}

void AbstractWorkerController::stop()
{
    waitForWorkers();
    emit stopped();
}

void AbstractWorkerController::killThreads()
{
    terminateThreads();
    emit stopped();
}

void AbstractWorkerController::workerStarted()
{
    onWorkerStarted();
}

void AbstractWorkerController::workerStopped()
{
    onWorkerStopped();
}

AbstractWorkerThread *AbstractWorkerController::addWorker(AbstractWorker *worker)
{
    if (!worker)
        return nullptr;
    auto *thread = new AbstractWorkerThread(worker, this);
    threads_ << QPointer<AbstractWorkerThread>(thread);
    // A thread that is added but not started emits no finished(), so it would keep waitForWorkers
    // looping without end.
    connect(this, &AbstractWorkerController::stopWorker, thread, &QThread::quit);
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    connect(worker, &AbstractWorker::started, this, &AbstractWorkerController::workerStarted,
            Qt::QueuedConnection);
    connect(thread, &QObject::destroyed, this, &AbstractWorkerController::workerStopped);
    return thread;
}

void AbstractWorkerController::processPendingEvents()
{
    QCoreApplication::processEvents();
    // A plain processEvents outside an event loop leaves deferred deletions pending.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

bool AbstractWorkerController::waitForWorkers()
{
    // Repeating the signal after beginStopping is harmless, since quitting a thread twice has no
    // further effect.
    emit stopWorker();
    while (!threads_.isEmpty()) {
        QThread::msleep(10);
        processPendingEvents();
        onWorkerStopped();
    }
    return true;
}

bool AbstractWorkerController::terminateThreads()
{
    while (!threads_.isEmpty()) {
        // Walk a copy: the events processed below may drop entries from the list.
        const QList<QPointer<AbstractWorkerThread>> pass = threads_;
        for (const auto &thread : pass) {
            if (thread)
                thread->terminate();
            // The pause follows each entry, so a pass over three threads takes at least 300 ms.
            QThread::msleep(100);
            processPendingEvents();
        }
        onWorkerStopped();
    }
    return true;
}

void AbstractWorkerController::onWorkerStarted() {}

// An override has to call this version: threads_ is private, and both stopping loops end only when
// it is empty.
void AbstractWorkerController::onWorkerStopped()
{
    threads_.removeIf([](const QPointer<AbstractWorkerThread> &thread) { return thread.isNull(); });
}
