#include "fr/frapithread.h"

#include "fr/frapi.h"

#include <QTimer>

FrApiThread::FrApiThread(const QString &portName)
    : QThread(nullptr),
      portName_(portName),
      servingSeen_(serving_.get_future())
{
    // Requests and replies cross between the threads by value.
    qRegisterMetaType<FsReq>("FsReq");
    qRegisterMetaType<FsRep>("FsRep");
    // Emitted on the GUI thread; the request goes to the link thread in its queue.
    connect(this, &FrApiThread::sedReq, this, &FrApiThread::post, Qt::DirectConnection);
}

FrApiThread::~FrApiThread()
{
    // run() schedules this deletion as its last step; the thread may still be ending.
    wait();
    // The queues were last touched by run() under the lock; take it once more before they are
    // destroyed, so that the hand-over is seen by the race detector too (wait() ends inside Qt).
    std::lock_guard<std::mutex> lock(mutex_);
    requests_.clear();
    relayed_.clear();
}

void FrApiThread::waitUntilServing()
{
    servingSeen_.wait();
}

void FrApiThread::post(const FsReq &req, uint readTimeout, uint writeTimeout)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // A thread that no longer serves drops the request; its end releases the caller.
    if (!wake_)
        return;
    requests_.push_back(Request{req, readTimeout, writeTimeout});
    QMetaObject::invokeMethod(wake_, "start", Qt::QueuedConnection, Q_ARG(int, 0));
}

void FrApiThread::serveNext(FrApi *api)
{
    Request request;
    bool more = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (requests_.empty())
            return;
        request = requests_.front();
        requests_.pop_front();
        more = !requests_.empty();
    }
    api->exec(request.req, request.readTimeout, request.writeTimeout);
    // One request per turn of the event loop: a quit asked meanwhile stops the rest.
    if (more)
        wake_->start(0);
}

void FrApiThread::relay(std::function<void()> emitSignal)
{
    std::lock_guard<std::mutex> lock(mutex_);
    relayed_.push_back(std::move(emitSignal));
    QMetaObject::invokeMethod(this, "relayNext", Qt::QueuedConnection);
}

void FrApiThread::relayNext()
{
    std::function<void()> emitSignal;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (relayed_.empty())
            return;
        emitSignal = std::move(relayed_.front());
        relayed_.pop_front();
    }
    emitSignal();
}

void FrApiThread::run()
{
    FrApi *api = new FrApi(portName_, nullptr);
    // Every exchange reopens the port; this first opening only tells the log.
    api->open();

    connect(
        api, qOverload<bool, QString>(&FrApi::showLog), api,
        [this](bool out, const QString &txt) { relay([=]() { emit showLog(out, txt); }); },
        Qt::DirectConnection);
    connect(
        api, qOverload<QString>(&FrApi::showLog), api,
        [this](const QString &txt) { relay([=]() { emit showLog(txt); }); }, Qt::DirectConnection);
    connect(
        api, &FrApi::executed, api,
        [this](const FsRep &rep) { relay([=]() { emit executed(rep); }); }, Qt::DirectConnection);
    connect(
        api, &FrApi::exchangeStarted, api,
        [this]() { relay([this]() { emit exchangeStarted(); }); }, Qt::DirectConnection);
    connect(
        api, &FrApi::exchangeFinished, api,
        [this]() { relay([this]() { emit exchangeFinished(); }); }, Qt::DirectConnection);

    QTimer wake;
    wake.setSingleShot(true);
    connect(&wake, &QTimer::timeout, &wake, [this, api]() { serveNext(api); });
    {
        std::lock_guard<std::mutex> lock(mutex_);
        wake_ = &wake;
    }
    serving_.set_value();

    exec();

    {
        std::lock_guard<std::mutex> lock(mutex_);
        wake_ = nullptr;
        requests_.clear();
    }
    api->close();
    api->blockSignals(true);
    delete api;
    deleteLater();
}
