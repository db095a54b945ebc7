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
    t.setOperation(CoreApiConst::OpReceipt);
    t.setUid(uid);
    t.setParams(params);
    return t;
}

CoreApiResult answer(const QString &uid, CoreApiConst::ErrorCode code = CoreApiConst::Ok,
                     const QVariantMap &data = QVariantMap())
{
    CoreApiResult r(code, QString(), data);
    r.setUid(uid);
    return r;
}

// Runs f on a thread of its own and waits for it. A thread that has not finished in time is
// stuck on a lock of the queue, which no later case could then use: the run ends at once.
bool finishesInTime(std::function<void()> f, int ms = 5000)
{
    std::unique_ptr<QThread> thread(QThread::create(std::move(f)));
    thread->start();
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
};

void TestProcessingQueue::init()
{
    QCOMPARE(ProcessingQueue().count(), 0);
}

// Every case leaves the process-wide queue empty for the next one.
void TestProcessingQueue::cleanup()
{
    ProcessingQueue q;
    CoreTransaction t;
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
    QVERIFY(finishesInTime([&] {
        QVERIFY(worker.takeNext(taken));
        QVERIFY(worker.store(answer(taken.uid(), CoreApiConst::Ok, {{"n", 7}})));
    }));
    QCOMPARE(taken, request("road", {{"cash", "1.00"}}));
    QCOMPARE(calls, 1);
    QVERIFY(callbackThread && callbackThread != QThread::currentThread());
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
    QVERIFY(!q.append(request(QString()), [&] { ++calls; }));
    QCOMPARE(q.count(), 0);
    QCOMPARE(calls, 0);
}

void TestProcessingQueue::instancesShareOneQueue()
{
    auto a = std::make_unique<ProcessingQueue>();
    QVERIFY(a->append(request("shared"), {}));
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
    QCOMPARE(seenCount, 1);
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
    const int batch = 8;
    const int total = producers * perProducer;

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
        QVector<int> last(producers, -1);
        QElapsedTimer idle;
        idle.start();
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
            answered.fetchAndAddRelaxed(1);
            q.store(answer(t.uid(), CoreApiConst::Ok, p));
        }
    }));
    consumer->start();

    QList<QThread *> threads;
    for (int producer = 0; producer < producers; ++producer) {
        threads << QThread::create([&, producer] {
            ProcessingQueue q;
            QSemaphore done;
            for (int first = 0; first < perProducer; first += batch) {
                QStringList uids;
                for (int n = first; n < first + batch; ++n) {
                    CoreTransaction t = request(QString());
                    t.setCashierLogin(QStringLiteral("p%1").arg(producer));
                    t.setParams({{"producer", producer}, {"n", n}});
                    uids << t.genUid();
                    const bool ok = q.append(t, [&] {
                        QMutexLocker locker(&consumerThreadLock);
                        if (QThread::currentThread() != consumerThread)
                            wrongThread.fetchAndAddRelaxed(1);
                        locker.unlock();
                        ProcessingQueue().count();
                        callbacks.fetchAndAddRelaxed(1);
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

QTEST_GUILESS_MAIN(TestProcessingQueue)
#include "tst_processingqueue.moc"
