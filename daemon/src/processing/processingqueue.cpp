#include "processing/processingqueue.h"

#include <QCoreApplication>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QQueue>
#include <QSet>

namespace {

struct QueueState
{
    QMutex queueLock;
    QQueue<CoreTransaction> pending;
    QSet<QString> pendingIds;
    QHash<QString, ProcessingQueue::Callback> callbacks;

    QMutex resultLock;
    QHash<QString, CoreApiResult> results;
};

// Made on first use and never destroyed, so that threads still running at program exit
// never meet a destroyed queue.
QueueState &state()
{
    static QueueState *const s = new QueueState;
    return *s;
}

// Built before main runs, so that the first use never races.
const bool STATE_READY = (state(), true);

} // namespace

ProcessingQueue::ProcessingQueue()
{
    Q_UNUSED(STATE_READY);
}

ProcessingQueue::~ProcessingQueue() = default;

bool ProcessingQueue::append(const CoreTransaction &transaction, const Callback &callback)
{
    QueueState &s = state();
    const QString uid = transaction.uid();
    // A result can only be stored under a uid, so a request without one would never be
    // answered and its caller would wait for ever.
    if (uid.isEmpty())
        return false;
    QMutexLocker locker(&s.queueLock);
    if (s.pendingIds.contains(uid))
        return false;
    s.pendingIds.insert(uid);
    s.pending.enqueue(transaction);
    if (callback)
        s.callbacks.insert(uid, callback);
    return true;
}

bool ProcessingQueue::takeNext(CoreTransaction &transaction)
{
    transaction = CoreTransaction();
    QueueState &s = state();
    QMutexLocker locker(&s.queueLock);
    if (s.pending.isEmpty())
        return false;
    transaction = s.pending.dequeue();
    return true;
}

CoreTransaction ProcessingQueue::takeNext(bool *ok)
{
    CoreTransaction transaction;
    const bool taken = takeNext(transaction);
    if (ok)
        *ok = taken;
    return transaction;
}

bool ProcessingQueue::store(const CoreApiResult &result)
{
    const QString uid = result.uid();
    if (uid.isEmpty())
        return false;
    QueueState &s = state();
    {
        QMutexLocker locker(&s.resultLock);
        s.results.insert(uid, result);
    }
    Callback callback;
    {
        QMutexLocker locker(&s.queueLock);
        callback = s.callbacks.value(uid);
    }
    if (callback)
        callback();
    return true;
}

CoreApiResult ProcessingQueue::takeResult(const QString &uid, bool *found)
{
    QueueState &s = state();
    CoreApiResult answer;
    bool have = false;
    {
        QMutexLocker locker(&s.resultLock);
        const auto it = uid.isEmpty() ? s.results.end() : s.results.find(uid);
        if (it != s.results.end()) {
            answer = it.value();
            have = true;
            s.results.erase(it);
        } else {
            s.results.remove(uid);
        }
    }
    {
        QMutexLocker locker(&s.queueLock);
        s.pendingIds.remove(uid);
        s.callbacks.remove(uid);
    }
    if (found)
        *found = have;
    return answer;
}

bool ProcessingQueue::hasResult(const QString &uid) const
{
    QueueState &s = state();
    QMutexLocker locker(&s.resultLock);
    return s.results.contains(uid);
}

int ProcessingQueue::count() const
{
    QueueState &s = state();
    QMutexLocker locker(&s.queueLock);
    return int(s.pending.size());
}

CoreApiResult ProcessingQueue::duplicateUidResult(const QString &uid)
{
    return CoreApiResult(
               CoreApiConst::ErrBadTransactionType,
               QCoreApplication::translate("CashboxServiceApi", "Дублирование ид транзакции"))
        .setUid(uid);
}
