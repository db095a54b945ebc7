/*
 * Drives ProcessingQueue through the life of a request: append() with a callback, takeNext() by a
 * worker, store() of the answer, which runs the callback, and takeResult(), which hands the answer
 * over and frees the uid. All instances work on one process-wide queue, so the cases use several
 * of them freely but have to leave nothing behind. Later cases cover status reads that wait for
 * another read's result, and withdrawing a request before it is carried out. Where a lock could
 * hang, the work runs on a separate thread with a time limit.
 */
#include <QtTest>

#include "processing/processingqueue.h"

#include <QAtomicInt>
#include <QMutex>
#include <QSemaphore>
#include <QThread>

#include <memory>

namespace {

CoreTransaction request(const QString &uid, const QVariantMap &params = QVariantMap())
{
    CoreTransaction t;
    // A receipt is used as the plain kind of request, which is queued for itself; only status
    // reads can share a result.
    t.setOperation(CoreApiConst::OpReceipt);
    t.setUid(uid);
    t.setParams(params);
    return t;
}

CoreTransaction statusRead(const QString &uid, bool toExt = true,
                           const QString &externalId = QString())
{
    CoreTransaction t;
    t.setOperation(CoreApiConst::OpGetStatus);
    t.setUid(uid);
    // This flag and the external id decide whether two status reads may share one result, so both
    // can be set by the caller.
    t.setToExt(toExt);
    t.setExternalId(externalId);
    return t;
}

// The uids of the requests waiting to be taken, in their order; the queue is left empty.
QStringList drain()
{
    ProcessingQueue q;
    QStringList uids;
    CoreTransaction t;
    // Taking a request does not free its uid. A case that drains the queue still has to call
    // takeResult() for each uid before it can be appended again.
    while (q.takeNext(t))
        uids << t.uid();
    return uids;
}

CoreApiResult answer(const QString &uid, CoreApiConst::ErrorCode code = CoreApiConst::Ok,
                     const QVariantMap &data = QVariantMap())
{
    CoreApiResult r(code, QString(), data);
    // The uid ties the answer to its request; store() refuses an answer without one.
    r.setUid(uid);
    return r;
}

// Runs f on a thread of its own and waits for it. A thread that has not finished in time is
// stuck on a lock of the queue, which no later case could then use: the run ends at once.
bool finishesInTime(std::function<void()> f, int ms = 5000)
{
    std::unique_ptr<QThread> thread(QThread::create(std::move(f)));
    thread->start();
    // Returning false would not do: the unique_ptr would then destroy a QThread that is still
    // running, which Qt does not allow. Hence the function either returns true or ends the
    // process.
    if (!thread->wait(ms))
        qFatal("deadlock: a queue operation did not finish within %d ms", ms);
    return true;
}

} // namespace

class TestProcessingQueue : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void oneRequestRoad();
    void duplicateUidRefused();
    void emptyUidRefused();
    void instancesShareOneQueue();
    void takeNextOnEmptyQueueResets();
    void storeWithoutUid();
    void secondStoreReplacesAndCallsAgain();
    void takeResultWithoutResult();
    void emptyCallback();
    void callbackMayUseTheQueue();
    void producersAndOneConsumer();
    void statusReadsShared();
    void statusReadsThatReadAlone();
    void withdrawn_data();
    void withdrawn();
    void withdrawnReaderHandsOn();
};

void TestProcessingQueue::init()
{
    // A request left waiting by an earlier case is reported here, before it can disturb this one.
    QCOMPARE(ProcessingQueue().count(), 0);
}

// Every case leaves the process-wide queue empty for the next one.
void TestProcessingQueue::cleanup()
{
    ProcessingQueue q;
    CoreTransaction t;
    // This reaches only requests still waiting. Calling takeResult() without a result is enough to
    // forget a uid and its callback, but a case must itself release the uids it has taken from the
    // queue.
    while (q.takeNext(t))
        q.takeResult(t.uid());
}

void TestProcessingQueue::oneRequestRoad()
{
    ProcessingQueue caller;
    ProcessingQueue worker;
    QThread *callbackThread = nullptr;
    int calls = 0;
    QVERIFY(caller.append(request("road", {{"cash", "1.00"}}), [&] {
        ++calls;
        callbackThread = QThread::currentThread();
    }));
    QCOMPARE(caller.count(), 1);
    QVERIFY(!caller.hasResult("road"));

    CoreTransaction taken;
    // The worker runs on its own thread so that the check below can tell that the callback runs on
    // the thread that calls store(), not on the one that called append().
    QVERIFY(finishesInTime([&] {
        QVERIFY(worker.takeNext(taken));
        QVERIFY(worker.store(answer(taken.uid(), CoreApiConst::Ok, {{"n", 7}})));
    }));
    QCOMPARE(taken, request("road", {{"cash", "1.00"}}));
    QCOMPARE(calls, 1);
    QVERIFY(callbackThread && callbackThread != QThread::currentThread());
    // count() covers waiting requests only, so it drops to 0 when the request is taken, while the
    // answer is still held.
    QCOMPARE(caller.count(), 0);
    QVERIFY(caller.hasResult("road"));

    bool found = false;
    const CoreApiResult r = caller.takeResult("road", &found);
    QVERIFY(found);
    QVERIFY(r.isOk());
    QCOMPARE(r.data().value("n").toInt(), 7);
    QVERIFY(!caller.hasResult("road"));
}

void TestProcessingQueue::duplicateUidRefused()
{
    ProcessingQueue q;
    int first = 0;
    int second = 0;
    QVERIFY(q.append(request("dup", {{"v", 1}}), [&] { ++first; }));
    // The parameters differ to show which request survives: the refused one must neither replace
    // the first (v stays 1) nor leave its callback behind.
    QVERIFY(!q.append(request("dup", {{"v", 2}}), [&] { ++second; }));
    QCOMPARE(q.count(), 1);

    // Still refused while the request runs and after it is answered.
    CoreTransaction t;
    QVERIFY(q.takeNext(t));
    QCOMPARE(t.params().value("v").toInt(), 1);
    QVERIFY(!q.append(request("dup"), {}));
    QVERIFY(q.store(answer("dup")));
    QVERIFY(!q.append(request("dup"), {}));
    QCOMPARE(q.count(), 0);
    QCOMPARE(first, 1);
    QCOMPARE(second, 0);

    const CoreApiResult refused = ProcessingQueue::duplicateUidResult("dup");
    // Callers see the bare number, so the value 5 is pinned along with the text.
    QCOMPARE(int(refused.result()), 5);
    QCOMPARE(refused.descr(), QStringLiteral("Дублирование ид транзакции"));
    QCOMPARE(refused.uid(), QStringLiteral("dup"));

    // Once the result is taken the uid is free again.
    q.takeResult("dup");
    QVERIFY(q.append(request("dup"), {}));
    QCOMPARE(q.count(), 1);
}

void TestProcessingQueue::emptyUidRefused()
{
    ProcessingQueue q;
    int calls = 0;
    // The refusal is told by the return value alone; the callback is not run.
    QVERIFY(!q.append(request(QString()), [&] { ++calls; }));
    QCOMPARE(q.count(), 0);
    QCOMPARE(calls, 0);
}

void TestProcessingQueue::instancesShareOneQueue()
{
    auto a = std::make_unique<ProcessingQueue>();
    QVERIFY(a->append(request("shared"), {}));
    // Destroying the instance that appended the request must not lose it.
    a.reset();
    ProcessingQueue b;
    QCOMPARE(b.count(), 1);
    bool ok = false;
    QCOMPARE(b.takeNext(&ok).uid(), QStringLiteral("shared"));
    QVERIFY(ok);
    b.takeResult("shared");
}

void TestProcessingQueue::takeNextOnEmptyQueueResets()
{
    ProcessingQueue q;
    // Filled beforehand so that a failed takeNext() can be seen to reset its output and not merely
    // leave it alone.
    CoreTransaction t = request("held", {{"a", 1}});
    t.setCashierLogin("x");
    QVERIFY(!q.takeNext(t));
    QCOMPARE(t, CoreTransaction());

    bool ok = true;
    QCOMPARE(q.takeNext(&ok), CoreTransaction());
    QVERIFY(!ok);
    QCOMPARE(q.takeNext(), CoreTransaction());
}

void TestProcessingQueue::storeWithoutUid()
{
    ProcessingQueue q;
    int calls = 0;
    QVERIFY(q.append(request("nouid"), [&] { ++calls; }));
    CoreTransaction t;
    QVERIFY(q.takeNext(t));
    // An answer without a uid belongs to no request. It is dropped without a callback, and the
    // request taken above can still be answered afterwards.
    QVERIFY(!q.store(answer(QString())));
    QCOMPARE(calls, 0);
    QVERIFY(!q.hasResult(QString()));
    QVERIFY(q.store(answer("nouid")));
    QCOMPARE(calls, 1);
}

void TestProcessingQueue::secondStoreReplacesAndCallsAgain()
{
    ProcessingQueue q;
    int calls = 0;
    QVERIFY(q.append(request("twice"), [&] { ++calls; }));
    CoreTransaction t;
    QVERIFY(q.takeNext(t));
    QVERIFY(q.store(answer("twice", CoreApiConst::ErrNoPaper)));
    // The callback stays registered until the result is taken, so a second store() runs it again,
    // and the later answer (ErrCycleClosed, 25) replaces the first.
    QVERIFY(q.store(answer("twice", CoreApiConst::ErrCycleClosed)));
    QCOMPARE(calls, 2);
    bool found = false;
    QCOMPARE(int(q.takeResult("twice", &found).result()), 25);
    QVERIFY(found);
}

void TestProcessingQueue::takeResultWithoutResult()
{
    ProcessingQueue q;
    int calls = 0;
    QVERIFY(q.append(request("never"), [&] { ++calls; }));
    CoreTransaction t;
    QVERIFY(q.takeNext(t));

    bool found = true;
    // With no answer stored, takeResult() returns error 511 with its text and clears the flag,
    // which starts as true to make that visible.
    const CoreApiResult r = q.takeResult("never", &found);
    QVERIFY(!found);
    QCOMPARE(int(r.result()), 511);
    QCOMPARE(r.descr(), QStringLiteral("Странноватая ошибка"));

    // The uid and its callback are forgotten: a late result runs nothing, and the uid is free.
    QVERIFY(q.store(answer("never")));
    QCOMPARE(calls, 0);
    q.takeResult("never");
    QVERIFY(q.append(request("never"), {}));

    found = true;
    QCOMPARE(int(q.takeResult(QString(), &found).result()), 511);
    QVERIFY(!found);
}

void TestProcessingQueue::emptyCallback()
{
    ProcessingQueue q;
    // A request may come without a callback; store() then has to keep the result and skip the
    // call.
    QVERIFY(q.append(request("nocb"), ProcessingQueue::Callback()));
    CoreTransaction t;
    QVERIFY(q.takeNext(t));
    QVERIFY(q.store(answer("nocb", CoreApiConst::ErrDbRead)));
    bool found = false;
    QCOMPARE(int(q.takeResult("nocb", &found).result()), 21);
    QVERIFY(found);
}

void TestProcessingQueue::callbackMayUseTheQueue()
{
    ProcessingQueue q;
    int seenCount = -1;
    bool seenResult = false;
    bool appended = false;
    CoreApiResult takenInside;
    // Each call in here needs the queue's lock, so store() must run callbacks with the lock
    // released. Otherwise the worker would wait for itself, and finishesInTime() would end the
    // run.
    QVERIFY(q.append(request("reenter"), [&] {
        ProcessingQueue inner;
        seenCount = inner.count();
        seenResult = inner.hasResult("reenter");
        appended = inner.append(request("follow-up"), {});
        takenInside = inner.takeResult("reenter");
    }));
    QVERIFY(q.append(request("waiting"), {}));

    QVERIFY(finishesInTime([&] {
        ProcessingQueue worker;
        CoreTransaction t;
        QVERIFY(worker.takeNext(t));
        QVERIFY(worker.store(answer(t.uid(), CoreApiConst::ErrBadVatRate)));
    }));
    // One request is counted inside the callback: "waiting", since "reenter" was already taken.
    // Afterwards there are two, with "follow-up" added from within.
    QCOMPARE(seenCount, 1);
    // The result is stored before the callback runs, so the callback can take it at once.
    QVERIFY(seenResult);
    QVERIFY(appended);
    QCOMPARE(int(takenInside.result()), 43);
    QCOMPARE(q.count(), 2);
    QVERIFY(!q.hasResult("reenter"));
}

// Several producers on threads of their own, each appending requests in batches and waiting
// for their answers; one consumer thread, which answers each request with its own parameters.
// Every producer's requests must come out in the order it appended them, every callback must
// run on the consumer thread, and every producer must get back its own answers.
void TestProcessingQueue::producersAndOneConsumer()
{
    const int producers = 4;
    const int perProducer = 400;
    // perProducer has to be a multiple of batch, as the inner loop always appends a full batch:
    // 400 / 8 gives 50 rounds per producer and 1600 requests in total.
    const int batch = 8;
    const int total = producers * perProducer;

    // Failures on the other threads are only counted here and checked on the main thread at the
    // end, since a QVERIFY in a thread's lambda would merely leave that lambda.
    QAtomicInt wrongThread;
    QAtomicInt outOfOrder;
    QAtomicInt wrongAnswers;
    QAtomicInt refused;
    QAtomicInt callbacks;
    QAtomicInt answered;
    QThread *consumerThread = nullptr;
    QMutex consumerThreadLock;

    std::unique_ptr<QThread> consumer(QThread::create([&] {
        {
            QMutexLocker locker(&consumerThreadLock);
            consumerThread = QThread::currentThread();
        }
        ProcessingQueue q;
        // Starts at -1 so that a producer's first request, n = 0, already fits the rule n == last
        // + 1.
        QVector<int> last(producers, -1);
        QElapsedTimer idle;
        idle.start();
        // The time limit counts from the last request taken, so a stalled producer ends the loop
        // after 20 s and does not hang the test.
        while (answered.loadRelaxed() < total && idle.elapsed() < 20000) {
            CoreTransaction t;
            if (!q.takeNext(t)) {
                QThread::usleep(50);
                continue;
            }
            idle.restart();
            const QVariantMap p = t.params();
            const int producer = p.value("producer").toInt();
            const int n = p.value("n").toInt();
            if (n != last[producer] + 1)
                outOfOrder.fetchAndAddRelaxed(1);
            last[producer] = n;
            // Counted before store(), because the callback may let a producer finish; the loop
            // ends once the last answer has been stored.
            answered.fetchAndAddRelaxed(1);
            q.store(answer(t.uid(), CoreApiConst::Ok, p));
        }
    }));
    consumer->start();

    QList<QThread *> threads;
    for (int producer = 0; producer < producers; ++producer) {
        // The number is captured by value because the loop variable changes while the threads run;
        // the rest is shared by reference and outlives them.
        threads << QThread::create([&, producer] {
            ProcessingQueue q;
            QSemaphore done;
            for (int first = 0; first < perProducer; first += batch) {
                QStringList uids;
                for (int n = first; n < first + batch; ++n) {
                    CoreTransaction t = request(QString());
                    t.setCashierLogin(QStringLiteral("p%1").arg(producer));
                    t.setParams({{"producer", producer}, {"n", n}});
                    // genUid() is called after the parameters are set and before append(), which
                    // would refuse the empty uid that request() was given.
                    uids << t.genUid();
                    const bool ok = q.append(t, [&] {
                        QMutexLocker locker(&consumerThreadLock);
                        if (QThread::currentThread() != consumerThread)
                            wrongThread.fetchAndAddRelaxed(1);
                        // Released before the queue is entered, so this mutex is never held while
                        // waiting for the queue's lock.
                        locker.unlock();
                        ProcessingQueue().count();
                        callbacks.fetchAndAddRelaxed(1);
                        // Last step of the callback: when the producer has acquired the whole
                        // batch, its callbacks have all been counted and its results are stored.
                        done.release();
                    });
                    if (!ok)
                        refused.fetchAndAddRelaxed(1);
                }
                if (!done.tryAcquire(batch, 20000))
                    return;
                for (int i = 0; i < uids.size(); ++i) {
                    bool found = false;
                    const CoreApiResult r = q.takeResult(uids.at(i), &found);
                    const QVariantMap d = r.data();
                    // Results are taken in the order of appending, so entry i of a batch must
                    // carry n = first + i: in the batch starting at 16, entry 3 carries 19.
                    if (!found || r.uid() != uids.at(i) || d.value("producer").toInt() != producer
                        || d.value("n").toInt() != first + i)
                        wrongAnswers.fetchAndAddRelaxed(1);
                }
            }
        });
    }
    for (QThread *t : threads)
        t->start();
    bool allDone = true;
    for (QThread *t : threads) {
        // wait() stands on the left so that it is called for each thread even after an earlier one
        // has timed out; with the operands swapped, the remaining threads would be deleted without
        // waiting.
        allDone = t->wait(60000) && allDone;
        delete t;
    }
    QVERIFY(consumer->wait(60000));

    QVERIFY(allDone);
    QCOMPARE(refused.loadRelaxed(), 0);
    QCOMPARE(answered.loadRelaxed(), total);
    QCOMPARE(callbacks.loadRelaxed(), total);
    QCOMPARE(outOfOrder.loadRelaxed(), 0);
    QCOMPARE(wrongThread.loadRelaxed(), 0);
    QCOMPARE(wrongAnswers.loadRelaxed(), 0);
    QCOMPARE(ProcessingQueue().count(), 0);
}

void TestProcessingQueue::statusReadsShared()
{
    // Status reads appended while one is queued, and while it runs, wait for it; each gets the
    // one result under its own uid, with its own callback run once.
    ProcessingQueue q;
    QStringList called;
    auto note = [&](const QString &uid) { return [&called, uid] { called << uid; }; };
    QVERIFY(q.append(statusRead("reader"), note("reader")));
    QVERIFY(q.append(request("receipt"), note("receipt")));
    QVERIFY(q.append(statusRead("queued"), note("queued")));
    // Three requests were appended but two are counted: "queued" is attached to "reader" and takes
    // no place of its own.
    QCOMPARE(q.count(), 2);

    CoreTransaction t;
    QVERIFY(q.takeNext(t));
    QCOMPARE(t.uid(), QStringLiteral("reader"));
    QVERIFY(q.append(statusRead("running"), note("running")));
    // The uid of a sharing read is reserved like that of a queued request, so a second use is
    // refused.
    QVERIFY(!q.append(statusRead("running"), {}));
    QCOMPARE(q.count(), 1);

    QVERIFY(q.store(answer("reader", CoreApiConst::Ok, {{"dt", "12:00"}})));
    // One store() runs the reader's callback first and then those of the sharing reads in the
    // order they were appended.
    QCOMPARE(called, QStringList({"reader", "queued", "running"}));
    for (const QString uid : {"reader", "queued", "running"}) {
        bool found = false;
        const CoreApiResult r = q.takeResult(uid, &found);
        QVERIFY2(found, qPrintable(uid));
        QCOMPARE(r.uid(), uid);
        QCOMPARE(r.data().value("dt").toString(), QStringLiteral("12:00"));
    }

    // Once the result is stored the next status read reads again.
    QVERIFY(q.append(statusRead("later"), {}));
    // "later" has a place of its own because "reader" is finished; it does not receive the old
    // result.
    QCOMPARE(drain(), QStringList({"receipt", "later"}));
    QVERIFY(q.store(answer("later")));
    q.takeResult("later");
    q.takeResult("receipt");
}

void TestProcessingQueue::statusReadsThatReadAlone()
{
    // The internal and the external form are read apart, and a status request with an
    // external id (which may be answered from a stored document) reads on its own.
    ProcessingQueue q;
    QVERIFY(q.append(statusRead("ext"), {}));
    QVERIFY(q.append(statusRead("int", false), {}));
    QVERIFY(q.append(statusRead("ext id", true, "E-1"), {}));
    QVERIFY(q.append(statusRead("ext 2"), {}));
    QVERIFY(q.append(statusRead("int 2", false), {}));
    QVERIFY(q.append(statusRead("ext id 2", true, "E-1"), {}));
    // Four of six are queued: "ext 2" joins "ext" and "int 2" joins "int", while the two with
    // external id "E-1" stay apart even though their ids are equal.
    QCOMPARE(drain(), QStringList({"ext", "int", "ext id", "ext id 2"}));
    for (const QString uid : {"ext", "int", "ext id", "ext id 2"})
        QVERIFY(q.store(answer(uid)));
    // The four answers stored above have to give all six uids a result.
    for (const QString uid : {"ext", "int", "ext id", "ext id 2", "ext 2", "int 2"})
        QVERIFY2(q.hasResult(uid), qPrintable(uid));
    for (const QString uid : {"ext", "int", "ext id", "ext id 2", "ext 2", "int 2"})
        q.takeResult(uid);
}

void TestProcessingQueue::withdrawn_data()
{
    QTest::addColumn<bool>("status");
    QTest::addColumn<bool>("taken");
    QTest::addColumn<bool>("withdrawn");
    QTest::newRow("queued") << false << false << true;
    QTest::newRow("being carried out") << false << true << false;
    QTest::newRow("sharing a read") << true << false << true;
    // The read itself is running, but the request that shares it is not the one being carried out,
    // so it can still be withdrawn.
    QTest::newRow("sharing a running read") << true << true << true;
}

void TestProcessingQueue::withdrawn()
{
    // A request withdrawn before it is taken never runs, is never called back and frees its
    // uid; one being carried out stays, and its result is stored and called back.
    QFETCH(bool, status);
    QFETCH(bool, taken);
    QFETCH(bool, withdrawn);
    ProcessingQueue q;
    QStringList called;
    QVERIFY(q.append(statusRead("reader"), [&] { called << "reader"; }));
    // As a status read "asked" attaches to "reader"; as a receipt it is queued behind it.
    const CoreTransaction asked = status ? statusRead("asked") : request("asked");
    QVERIFY(q.append(asked, [&] { called << "asked"; }));
    CoreTransaction t;
    if (taken) {
        QVERIFY(q.takeNext(t));
        // A receipt needs a second take, the first one having returned "reader". A sharing read
        // never comes out of takeNext(), so one take is enough.
        if (!status)
            QVERIFY(q.takeNext(t));
    }

    QCOMPARE(q.withdraw("asked"), withdrawn);
    // False in all rows: either the request is already gone or it is still being carried out.
    QVERIFY(!q.withdraw("asked"));
    QVERIFY(!q.withdraw("never appended"));
    // Only "reader" can still be waiting here. In the rows where nothing was taken, this also
    // takes it, so that it can be answered next.
    QCOMPARE(drain(), taken ? QStringList() : QStringList({"reader"}));
    QVERIFY(q.store(answer("reader")));
    if (!withdrawn)
        QVERIFY(q.store(answer("asked")));
    QCOMPARE(called.contains("asked"), !withdrawn);
    QCOMPARE(q.hasResult("asked"), !withdrawn);
    q.takeResult("reader");
    q.takeResult("asked");
    if (withdrawn) {
        // The uid is free: appended again, it is queued again.
        QVERIFY(q.append(request("asked"), {}));
        QCOMPARE(drain(), QStringList({"asked"}));
        q.takeResult("asked");
    }
}

void TestProcessingQueue::withdrawnReaderHandsOn()
{
    // The request whose read others share is withdrawn before it is taken: the first of them
    // reads in its place, at its place in the queue, for the others too.
    ProcessingQueue q;
    QStringList called;
    auto note = [&](const QString &uid) { return [&called, uid] { called << uid; }; };
    QVERIFY(q.append(request("before"), note("before")));
    QVERIFY(q.append(statusRead("reader"), note("reader")));
    QVERIFY(q.append(request("after"), note("after")));
    QVERIFY(q.append(statusRead("first"), note("first")));
    QVERIFY(q.append(statusRead("second"), note("second")));
    QVERIFY(q.withdraw("reader"));
    // The three are "before", "first" in the place of "reader", and "after"; "second" now waits
    // for "first".
    QCOMPARE(q.count(), 3);

    CoreTransaction t;
    QVERIFY(q.takeNext(t));
    QCOMPARE(t.uid(), QStringLiteral("before"));
    QVERIFY(q.takeNext(t));
    // The whole transaction is compared: the successor runs as its own request, not as the
    // withdrawn one under a new uid.
    QCOMPARE(t, statusRead("first"));
    // A read appended now shares the new reader's.
    QVERIFY(q.append(statusRead("third"), note("third")));
    QVERIFY(q.store(answer("first")));
    // "reader" is missing because it was withdrawn, and "before" because it was taken but never
    // answered.
    QCOMPARE(called, QStringList({"first", "second", "third"}));
    QVERIFY(!q.hasResult("reader"));
    QCOMPARE(drain(), QStringList({"after"}));
    // Also frees the uids that got no answer, "before" and "after", for which takeResult() finds
    // nothing.
    for (const QString uid : {"before", "after", "first", "second", "third"})
        q.takeResult(uid);
}

// The guiless main creates a QCoreApplication, so the test needs no display. The moc file is
// included because the Q_OBJECT class is declared in a source file.
QTEST_GUILESS_MAIN(TestProcessingQueue)
#include "tst_processingqueue.moc"
