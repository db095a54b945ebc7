/*
 * Tests a worker, the thread that hosts it and the controller that runs several such threads, from
 * start through restart, renaming and quitting to an end by force. TestWorker counts its starts
 * and stops and notes the thread they ran in; TestController creates such workers when it is
 * started, and the test slots read the counters from the test thread. Once a thread runs, its
 * worker is reached through atomics, signal spies or calls queued to it, and the worker is deleted
 * as the thread finishes.
 */
#include <QtTest>

#include "utils/abstractworker.h"
#include "utils/abstractworkercontroller.h"
#include "utils/abstractworkerthread.h"

#include <atomic>

namespace {

class TestWorker : public AbstractWorker
{
    Q_OBJECT
public:
    // The plain settings are written before the thread starts and are left alone afterwards; the
    // fields that both threads use while the worker runs are atomic.
    bool startResult = true;
    bool stopResult = true;
    bool blockInStart = false; // doStart never returns: only a forced stop ends the thread
    std::atomic<int> starts{0};
    std::atomic<int> stops{0};
    std::atomic<QThread *> startThread{nullptr};
    std::atomic<QThread *> stopThread{nullptr};
    // Points to a flag outside the worker, since a deleted worker can no longer be asked. Null
    // means that no test wants to know.
    std::atomic<bool> *destroyedFlag = nullptr;

    ~TestWorker() override
    {
        if (destroyedFlag)
            *destroyedFlag = true;
    }

public slots:
    void askToQuit() { emit needQuit(); }

protected:
    bool doStart() override
    {
        // Stored before the counter goes up: a test that has seen starts reach 1 can then read
        // startThread without waiting again.
        startThread = QThread::currentThread();
        ++starts;
        while (blockInStart)
            QThread::msleep(5);
        return startResult;
    }
    bool doStop() override
    {
        stopThread = QThread::currentThread();
        ++stops;
        return stopResult;
    }
};

// Ends a thread when a test leaves early, so that no running thread is destroyed.
struct Joiner
{
    QThread &thread;
    // The tests declare the Joiner after the thread, so this destructor runs first. quit() must
    // come before wait(), or a running event loop would keep the thread alive for the full 5
    // seconds.
    ~Joiner()
    {
        thread.quit();
        thread.wait(5000);
    }
};

// Adds nothing but a class name of its own, which threadNames expects in the name of a thread
// whose worker has no object name.
class OtherWorker : public TestWorker
{
    Q_OBJECT
};

class TestController : public AbstractWorkerController
{
    Q_OBJECT
public:
    explicit TestController(QObject *parent)
        : AbstractWorkerController(parent)
    {}

    int count = 2;
    bool result = true;
    bool blocking = false;
    QList<QPointer<TestWorker>> workers;
    std::atomic<int> startedHooks{0};

    using AbstractWorkerController::addWorker;

protected:
    // Starts the threads while creating them, so with result set to false the controller is left
    // with threads already started that it has to end itself.
    bool createWorkers() override
    {
        for (int i = 0; i < count; ++i) {
            auto *worker = new TestWorker;
            worker->blockInStart = blocking;
            workers << worker;
            addWorker(worker)->start();
        }
        return result;
    }
    void onWorkerStarted() override { ++startedHooks; }
};

} // namespace

class TestWorkers : public QObject
{
    Q_OBJECT
private slots:
    void threadRunsWorkerInItself();
    void failedStartStillRunsEventLoop();
    void restart_data();
    void restart();
    void needQuitEndsThread();
    void threadNames_data();
    void threadNames();
    void workerGoneBeforeStart();
    void controllerStartAndStop();
    void controllerFailedCreation();
    void controllerEmpty();
    void controllerKillsThreads();
};

void TestWorkers::threadRunsWorkerInItself()
{
    auto *worker = new TestWorker;
    std::atomic<bool> destroyed{false};
    worker->destroyedFlag = &destroyed;
    AbstractWorkerThread thread(worker);
    Joiner joiner{thread};
    QSignalSpy started(worker, &AbstractWorker::started);
    QSignalSpy stopped(worker, &AbstractWorker::stopped);
    QCOMPARE(worker->thread(), &thread);

    thread.start();
    QTRY_COMPARE(worker->starts.load(), 1);
    QCOMPARE(worker->startThread.load(), &thread);
    QTRY_COMPARE(started.count(), 1);
    QVERIFY(thread.isRunning());

    thread.quit();
    // wait() handles no events in this thread, so the deletion and the stopped signal must be
    // complete in the worker's thread by the time it returns.
    QVERIFY(thread.wait(5000));
    QVERIFY(destroyed); // deleted as the thread finished
    QCOMPARE(stopped.count(), 1);
    QVERIFY(thread.worker() == nullptr);
}

void TestWorkers::failedStartStillRunsEventLoop()
{
    auto *worker = new TestWorker;
    worker->startResult = false;
    AbstractWorkerThread thread(worker);
    Joiner joiner{thread};
    QSignalSpy started(worker, &AbstractWorker::started);
    thread.start();
    QTRY_COMPARE(worker->starts.load(), 1);
    // Leaves time for a late started signal or an early end of the thread to show up, as neither
    // may happen.
    QTest::qWait(50);
    QVERIFY(thread.isRunning());
    QCOMPARE(started.count(), 0);
    thread.quit();
    QVERIFY(thread.wait(5000));
}

void TestWorkers::restart_data()
{
    QTest::addColumn<bool>("stopResult");
    QTest::addColumn<bool>("startResult");
    QTest::addColumn<int>("starts");
    QTest::addColumn<int>("stoppedSignals");

    // The numbers count what restart() itself adds. A failed stop ends the restart before doStart,
    // so that row expects 0 further starts; a failed start after a good stop is reported by one
    // stopped signal.
    QTest::newRow("both succeed") << true << true << 1 << 0;
    QTest::newRow("start fails") << true << false << 1 << 1;
    QTest::newRow("stop fails") << false << true << 0 << 0;
}

void TestWorkers::restart()
{
    QFETCH(bool, stopResult);
    QFETCH(bool, startResult);
    QFETCH(int, starts);
    QFETCH(int, stoppedSignals);

    auto *worker = new TestWorker;
    worker->stopResult = stopResult;
    worker->startResult = startResult;
    AbstractWorkerThread thread(worker);
    Joiner joiner{thread};
    thread.start();
    QTRY_COMPARE(worker->starts.load(), 1);

    QSignalSpy started(worker, &AbstractWorker::started);
    QSignalSpy stopped(worker, &AbstractWorker::stopped);
    // The blocking call returns after restart() has run in the worker's thread, so the counters
    // can be compared at once. It needs a running event loop there, which the thread keeps even
    // when its first start failed.
    QMetaObject::invokeMethod(worker, &AbstractWorker::restart, Qt::BlockingQueuedConnection);
    QCOMPARE(worker->stops.load(), 1);
    QCOMPARE(worker->starts.load(), 1 + starts);
    QCOMPARE(started.count(), 0);
    QCOMPARE(stopped.count(), stoppedSignals);
    QCOMPARE(worker->stopThread.load(), &thread);

    thread.quit();
    QVERIFY(thread.wait(5000));
}

void TestWorkers::needQuitEndsThread()
{
    auto *worker = new TestWorker;
    AbstractWorkerThread thread(worker);
    Joiner joiner{thread};
    thread.start();
    QTRY_COMPARE(worker->starts.load(), 1);
    // Queued into the worker's thread, from where the request has to come back. Waiting with
    // thread.wait() would block its delivery here, while QTRY_VERIFY keeps handling events.
    QMetaObject::invokeMethod(worker, "askToQuit", Qt::QueuedConnection);
    // The quit request travels to the thread object's own thread, this one.
    QTRY_VERIFY(thread.isFinished());
}

void TestWorkers::threadNames_data()
{
    QTest::addColumn<QString>("initial");
    QTest::addColumn<QString>("atStart");
    QTest::addColumn<QString>("renamed");
    QTest::addColumn<QString>("afterRename");

    // The prefix AWT goes with the class name and with a later rename, but not with the name that
    // the worker had when the thread object was made.
    QTest::newRow("unnamed") << QString() << "AWTOtherWorker"
                             << "ofd"
                             << "AWTofd";
    QTest::newRow("named") << "register"
                           << "register"
                           << "printer"
                           << "AWTprinter";
    QTest::newRow("renamed empty") << "register"
                                   << "register" << QString() << "AWTOtherWorker";
}

void TestWorkers::threadNames()
{
    QFETCH(QString, initial);
    QFETCH(QString, atStart);
    QFETCH(QString, renamed);
    QFETCH(QString, afterRename);

    auto *worker = new OtherWorker;
    worker->setObjectName(initial);
    AbstractWorkerThread thread(worker);
    Joiner joiner{thread};
    QCOMPARE(thread.objectName(), atStart);

    thread.start();
    QTRY_COMPARE(worker->starts.load(), 1);
    QMetaObject::invokeMethod(
        worker, [worker, renamed] { worker->setObjectName(renamed); },
        Qt::BlockingQueuedConnection);
    QTRY_COMPARE(thread.objectName(), afterRename);

    thread.quit();
    QVERIFY(thread.wait(5000));
}

void TestWorkers::workerGoneBeforeStart()
{
    auto *worker = new TestWorker;
    AbstractWorkerThread thread(worker);
    Joiner joiner{thread};
    // Allowed from here because the worker's thread is not running yet. With no worker left the
    // thread has to finish by itself: nothing calls quit() before the wait.
    delete worker;
    thread.start();
    QVERIFY(thread.wait(5000));
    QVERIFY(thread.isFinished());
}

void TestWorkers::controllerStartAndStop()
{
    QObject owner;
    auto *controller = new TestController(&owner);
    QSignalSpy started(controller, &AbstractWorkerController::started);
    QSignalSpy stopped(controller, &AbstractWorkerController::stopped);

    controller->start();
    QCOMPARE(started.count(), 1);
    QCOMPARE(controller->threads().size(), 2);
    // The hooks come in after start() has returned, so they are retried, while the started signal
    // and the list of threads are ready at once.
    QTRY_COMPARE(controller->startedHooks.load(), 2);
    for (const auto &thread : controller->threads())
        QVERIFY(thread->isRunning());

    QList<QPointer<AbstractWorkerThread>> threads;
    for (auto *thread : controller->threads())
        threads << thread;
    const QList<QPointer<TestWorker>> workers = controller->workers;

    controller->stop();
    QCOMPARE(stopped.count(), 1);
    QVERIFY(controller->threads().isEmpty());
    for (const auto &thread : threads)
        QVERIFY(thread.isNull());
    for (const auto &worker : workers)
        QVERIFY(worker.isNull());
}

void TestWorkers::controllerFailedCreation()
{
    QObject owner;
    auto *controller = new TestController(&owner);
    controller->result = false;
    QSignalSpy started(controller, &AbstractWorkerController::started);
    QSignalSpy stopWorker(controller, &AbstractWorkerController::stopWorker);

    controller->start();
    QCOMPARE(started.count(), 0);
    QCOMPARE(stopWorker.count(), 1);
    // The threads made so far were asked to quit and go away on their own.
    QTRY_VERIFY(controller->threads().isEmpty());
}

void TestWorkers::controllerEmpty()
{
    QObject owner;
    auto *controller = new TestController(&owner);
    QVERIFY(controller->addWorker(nullptr) == nullptr);
    QVERIFY(controller->threads().isEmpty());

    QSignalSpy stopped(controller, &AbstractWorkerController::stopped);
    QElapsedTimer timer;
    timer.start();
    controller->stop();
    QCOMPARE(stopped.count(), 1);
    QVERIFY(timer.elapsed() < 1000);
}

void TestWorkers::controllerKillsThreads()
{
#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
    QSKIP("the race detector cannot follow a thread that is ended by force");
#endif
#endif
    QObject owner;
    auto *controller = new TestController(&owner);
    controller->blocking = true; // doStart never returns, so quit() cannot end the threads
    controller->start();
    // Both workers must be inside doStart before the kill, so that it meets threads that are
    // really blocked and not ones that have yet to begin.
    QTRY_COMPARE(controller->workers.at(0)->starts.load(), 1);
    QTRY_COMPARE(controller->workers.at(1)->starts.load(), 1);

    QList<QPointer<AbstractWorkerThread>> threads;
    for (auto *thread : controller->threads())
        threads << thread;
    QSignalSpy stopped(controller, &AbstractWorkerController::stopped);

    controller->killThreads();
    QCOMPARE(stopped.count(), 1);
    QVERIFY(controller->threads().isEmpty());
    for (const auto &thread : threads)
        QVERIFY(thread.isNull());
}

QTEST_GUILESS_MAIN(TestWorkers)
#include "tst_workers.moc"
