/*
 * Runs requests on the global thread pool and keeps a record of each watcher until its result is
 * taken or everything is dropped. run() starts a task, finish() takes its result and retires the
 * watcher, and dropAll() silences and waits for the rest. These methods change running_ without a
 * lock, so they must not be called concurrently.
 */
#include "utils/requesttasks.h"

#include "utils/loghelpers.h"
#include "utils/logsafe.h"

#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

RequestTasks::~RequestTasks()
{
    // The owner has dropped everything already; this only frees what a careless owner left.
    dropAll(nullptr);
}

void RequestTasks::run(const Task &task, QFutureWatcher<TaskResult> *watcher)
{
    // Shared with the pool's lambda: a task still queued when dropAll() sets the flag returns an
    // empty result without calling task(), while one already past the check runs to its end.
    auto dropped = std::make_shared<std::atomic_bool>(false);
    running_.append(Running{watcher, dropped});
    watcher->setFuture(QtConcurrent::run(QThreadPool::globalInstance(), [task, dropped]() {
        if (dropped->load())
            return TaskResult();
        return task();
    }));
}

RequestTasks::TaskResult RequestTasks::finish(QObject *watcherObject)
{
    auto *watcher = static_cast<QFutureWatcher<TaskResult> *>(watcherObject);
    for (int i = 0; i < running_.size(); ++i) {
        if (running_.at(i).watcher == watcher) {
            running_.removeAt(i);
            break;
        }
    }
    const TaskResult pair = watcher->result();
    // Deletion is deferred because the watcher may be the sender of the signal being handled.
    watcher->deleteLater();
    return pair;
}

void RequestTasks::dropAll(QObject *owner)
{
    // Every watcher goes silent first, so no result is delivered while the others are waited
    // for.
    for (const Running &task : std::as_const(running_)) {
        task.dropped->store(true);
        if (owner != nullptr)
            task.watcher->disconnect(owner);
        else
            task.watcher->disconnect();
    }
    for (const Running &task : std::as_const(running_)) {
        // Blocks until the task ends, so none outlives this call.
        task.watcher->waitForFinished();
        delete task.watcher;
    }
    running_.clear();
}

void RequestTasks::logTransaction(const CoreTransaction &transaction)
{
    qWarning().noquote() << logvariant(logMaskedInput(QVariant(transaction.toMap())));
}

void RequestTasks::logResult(const CoreApiResult &result)
{
    qWarning().noquote() << logvariant(logMaskedInput(QVariant(result.toMap())));
}
