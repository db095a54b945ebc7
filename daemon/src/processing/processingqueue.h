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
// Register status reads share: a status read appended while another one of the same form is
// queued or being carried out is not queued itself; it waits for that read, and when its
// result is stored a copy goes under each sharer's own uid, with the sharer's callback run.
// A request that has not been taken yet can be withdrawn: it never runs.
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

    // Queues a copy of the request (or lets it share a status read queued or running). False,
    // with nothing queued and the callback dropped, when its uid is already pending or empty.
    bool append(const CoreTransaction &transaction, const Callback &callback);
    // Takes the request out of the queue while it has not been taken: it never runs, its uid
    // and callback are forgotten, and a request sharing its read takes its place. False, with
    // nothing changed, once it has been taken (or was never appended).
    bool withdraw(const QString &uid);
    // Moves the oldest request into transaction (a default request when there is none).
    bool takeNext(CoreTransaction &transaction);
    CoreTransaction takeNext(bool *ok = nullptr);
    // Stores the result under its uid, replacing an earlier one, then runs the uid's callback
    // (every time a result is stored); the same for each request sharing its read, under the
    // sharer's uid. False, with nothing stored, for an empty uid.
    bool store(const CoreApiResult &result);
    // The result stored under the uid (found true) or a default result, code 511 (found
    // false). In either case the uid, its result and its callback are forgotten.
    CoreApiResult takeResult(const QString &uid, bool *found = nullptr);
    bool hasResult(const QString &uid) const;
    // The number of requests waiting to be taken (those sharing a read not counted).
    int count() const;

    // The answer to a caller whose request append refused: code 5, "Дублирование ид
    // транзакции".
    static CoreApiResult duplicateUidResult(const QString &uid);
    // What a status read's answer depends on, for requests that may share one read; empty for
    // a request that reads alone: every other operation, and a status read with an external
    // id, which may be answered from a stored document.
    static QString shareKey(const CoreTransaction &transaction);
};

#endif // PROCESSINGQUEUE_H
