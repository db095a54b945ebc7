#include "processing/processingqueue.h"

#include <QCoreApplication>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QQueue>
#include <QSet>
#include <QStringList>

namespace {

// A request waiting for the status read of another one.
struct Sharer
{
    QString reader; // the uid of the request that reads
    CoreTransaction transaction; // queued in the reader's place should the reader be withdrawn
};

struct QueueState
{
    QMutex queueLock;
    QQueue<CoreTransaction> pending;
    QSet<QString> pendingIds;
    QHash<QString, ProcessingQueue::Callback> callbacks;
    // The status reads others may share, queued or being carried out: the share key to the
    // reader's uid and back; the reader's uid to the uids sharing its read, in their order.
    QHash<QString, QString> readers;
    QHash<QString, QString> readerKeys;
    QHash<QString, QStringList> sharersOf;
    QHash<QString, Sharer> sharers;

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
    if (callback)
        s.callbacks.insert(uid, callback);
    const QString key = shareKey(transaction);
    if (!key.isEmpty()) {
        const QString reader = s.readers.value(key);
        if (!reader.isEmpty()) {
            s.sharersOf[reader].append(uid);
            s.sharers.insert(uid, Sharer{reader, transaction});
            return true;
        }
        s.readers.insert(key, uid);
        s.readerKeys.insert(uid, key);
    }
    s.pending.enqueue(transaction);
    return true;
}

bool ProcessingQueue::withdraw(const QString &uid)
{
    QueueState &s = state();
    QMutexLocker locker(&s.queueLock);
    const auto sharer = s.sharers.constFind(uid);
    if (sharer != s.sharers.constEnd()) {
        s.sharersOf[sharer->reader].removeOne(uid);
        s.sharers.erase(sharer);
    } else {
        qsizetype at = 0;
        while (at < s.pending.size() && s.pending.at(at).uid() != uid)
            ++at;
        if (at == s.pending.size())
            return false;
        s.pending.removeAt(at);
        const QString key = s.readerKeys.take(uid);
        QStringList waiting = s.sharersOf.take(uid);
        if (!key.isEmpty() && waiting.isEmpty()) {
            s.readers.remove(key);
        } else if (!key.isEmpty()) {
            // The first request sharing the read reads in its place, at its place in the queue.
            const QString next = waiting.takeFirst();
            s.pending.insert(at, s.sharers.take(next).transaction);
            s.readers.insert(key, next);
            s.readerKeys.insert(next, key);
            for (const QString &other : std::as_const(waiting))
                s.sharers[other].reader = next;
            if (!waiting.isEmpty())
                s.sharersOf.insert(next, waiting);
        }
    }
    s.pendingIds.remove(uid);
    s.callbacks.remove(uid);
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
    // The requests that shared this read get its result under their own uids. From here on a
    // new status read is queued again.
    QStringList uids{uid};
    {
        QMutexLocker locker(&s.queueLock);
        const QString key = s.readerKeys.take(uid);
        if (!key.isEmpty())
            s.readers.remove(key);
        const QStringList waiting = s.sharersOf.take(uid);
        for (const QString &other : waiting)
            s.sharers.remove(other);
        uids += waiting;
    }
    {
        QMutexLocker locker(&s.resultLock);
        for (const QString &each : std::as_const(uids)) {
            CoreApiResult copy = result;
            copy.setUid(each);
            s.results.insert(each, copy);
        }
    }
    for (const QString &each : std::as_const(uids)) {
        Callback callback;
        {
            QMutexLocker locker(&s.queueLock);
            callback = s.callbacks.value(each);
        }
        if (callback)
            callback();
    }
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

QString ProcessingQueue::shareKey(const CoreTransaction &transaction)
{
    if (transaction.operation() != CoreApiConst::OpGetStatus || !transaction.externalId().isEmpty())
        return QString();
    // The form of the answer is all a status read's answer depends on.
    return transaction.toExt() ? QStringLiteral("status/ext") : QStringLiteral("status/int");
}

CoreApiResult ProcessingQueue::duplicateUidResult(const QString &uid)
{
    return CoreApiResult(
               CoreApiConst::ErrBadTransactionType,
               QCoreApplication::translate("CashboxServiceApi", "Дублирование ид транзакции"))
        .setUid(uid);
}
