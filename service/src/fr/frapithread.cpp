#include "fr/frapithread.h"

#include "fr/frapi.h"

FrApiThread::FrApiThread(const QString &portName)
    : QThread(nullptr),
      portName_(portName)
{
    // Requests and replies cross between the threads by value.
    qRegisterMetaType<FsReq>("FsReq");
    qRegisterMetaType<FsRep>("FsRep");
}

FrApiThread::~FrApiThread()
{
    // run() schedules this deletion as its last step; the thread may still be ending.
    wait();
}

void FrApiThread::waitUntilServing()
{
    serving_.acquire();
}

void FrApiThread::run()
{
    FrApi *api = new FrApi(portName_, nullptr);
    // Every exchange reopens the port; this first opening only tells the log.
    api->open();

    connect(api, qOverload<bool, QString>(&FrApi::showLog), this,
            qOverload<bool, QString>(&FrApiThread::showLog), Qt::QueuedConnection);
    connect(api, qOverload<QString>(&FrApi::showLog), this,
            qOverload<QString>(&FrApiThread::showLog), Qt::QueuedConnection);
    connect(api, &FrApi::executed, this, &FrApiThread::executed, Qt::QueuedConnection);
    connect(api, &FrApi::exchangeStarted, this, &FrApiThread::exchangeStarted,
            Qt::QueuedConnection);
    connect(api, &FrApi::exchangeFinished, this, &FrApiThread::exchangeFinished,
            Qt::QueuedConnection);
    connect(this, &FrApiThread::sedReq, api, &FrApi::exec, Qt::QueuedConnection);
    serving_.release();

    exec();

    api->close();
    api->blockSignals(true);
    delete api;
    deleteLater();
}
