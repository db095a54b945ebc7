#ifndef PROCESSINGQUEUE_H
#define PROCESSINGQUEUE_H

#include "data/coreapiresult.h"
#include "data/coretransaction.h"

#include <functional>

// A handle onto the one process-wide queue between the threads that ask for operations and
// the register thread that carries them out. All instances see the same queue.
//
// For one request: append (caller), takeNext (register thread), store (register thread; runs
// the callback on that thread), takeResult (caller). Requests, callbacks and results are keyed
// by the request's uid. A uid stays taken from append until takeResult; while it is taken a
// second append with it is refused. The queue has no time-out of its own.
//
// Two locks guard the tables: one the pending requests, their uids and the callbacks, the
// other the results. No operation holds both, and callbacks run with neither held, so a
// callback may call the queue again.
class ProcessingQueue
{
public:
    typedef std::function<void()> Callback;

    ProcessingQueue();
    virtual ~ProcessingQueue();

    // Queues a copy of the request. False, with nothing queued and the callback dropped, when
    // its uid is already pending or empty.
    bool append(const CoreTransaction &transaction, const Callback &callback);
    // Moves the oldest request into transaction (a default request when there is none).
    bool takeNext(CoreTransaction &transaction);
    CoreTransaction takeNext(bool *ok = nullptr);
    // Stores the result under its uid, replacing an earlier one, then runs the uid's callback
    // (every time a result is stored). False, with nothing stored, for an empty uid.
    bool store(const CoreApiResult &result);
    // The result stored under the uid (found true) or a default result, code 511 (found
    // false). In either case the uid, its result and its callback are forgotten.
    CoreApiResult takeResult(const QString &uid, bool *found = nullptr);
    bool hasResult(const QString &uid) const;
    // The number of requests waiting to be taken.
    int count() const;

    // The answer to a caller whose request append refused: code 5, "Дублирование ид
    // транзакции".
    static CoreApiResult duplicateUidResult(const QString &uid);
};

#endif // PROCESSINGQUEUE_H
