#ifndef REQUESTTASKS_H
#define REQUESTTASKS_H

#include "data/coreapiresult.h"
#include "data/coretransaction.h"

#include <QFutureWatcher>
#include <QList>
#include <QObject>
#include <QPair>

#include <atomic>
#include <functional>
#include <memory>

// The requests an object (a handler, a catalog model) has running on the global thread pool.
// Each request has a watcher without a parent; its finished signal goes to the owner's slot,
// which takes the result with finish(). The owner's destructor calls dropAll() before anything
// the requests use goes away: a request not yet started is skipped, one running is waited for
// (each is bounded by its time-out), and no result reaches the owner.
class RequestTasks
{
public:
    using TaskResult = QPair<CoreTransaction, CoreApiResult>;
    using Task = std::function<TaskResult()>;

    RequestTasks() = default;
    RequestTasks(const RequestTasks &) = delete;
    RequestTasks &operator=(const RequestTasks &) = delete;
    ~RequestTasks();

    template<typename Owner>
    void start(const Task &task, Owner *owner, void (Owner::*finishedSlot)())
    {
        auto *watcher = new QFutureWatcher<TaskResult>();
        QObject::connect(watcher, &QFutureWatcherBase::finished, owner, finishedSlot,
                         Qt::AutoConnection);
        run(task, watcher);
    }

    // The result of the finished watcher (the sender of the finished signal), which is taken
    // off the list and scheduled for deletion.
    TaskResult finish(QObject *watcher);

    // Drops every request: the owner hears of none of them again.
    void dropAll(QObject *owner);

    // The request's map and the result's map at warning level, every credential masked.
    static void logTransaction(const CoreTransaction &transaction);
    static void logResult(const CoreApiResult &result);

private:
    struct Running
    {
        QFutureWatcher<TaskResult> *watcher = nullptr;
        std::shared_ptr<std::atomic_bool> dropped;
    };

    void run(const Task &task, QFutureWatcher<TaskResult> *watcher);

    QList<Running> running_;
};

#endif // REQUESTTASKS_H
