/*
 * Makes each register command look like a blocking call while the serial work runs on another
 * thread. exec puts a Waiter on its own stack, lists it in waiters_, emits sedReq and turns a
 * nested event loop until deliver hands over the reply or release gives up on the thread. The
 * waiters need no lock, because both of these run on the wrapper's thread. threads_ keeps closed
 * links as well, so that the destructor can stop those still running.
 */
#include "fr/frwrapper.h"

#include "cfg/serviceconfig.h"
#include "fr/frapithread.h"
#include "fr/fsprefix.h"
#include "utils/loghelpers.h"

#include <QDebug>
#include <QEventLoop>

FsWrapper::FsWrapper(QObject *parent)
    : QObject(parent),
      cashier_(0),
      password_(0),
      fallbackPassword_(ServiceConfig::fallbackAccessPassword())
{}

FsWrapper::~FsWrapper()
{
    // An exec still waiting (a destruction from inside its nested loop) stops at once.
    for (Waiter *waiter : qAsConst(waiters_)) {
        // Set before quit, which has no effect on a loop that is not running yet; exec checks the
        // flag before it enters its loop.
        waiter->done = true;
        waiter->loop->quit();
    }
    waiters_.clear();
    for (const QPointer<FrApiThread> &thread : qAsConst(threads_))
        stopThread(thread);
}

void FsWrapper::stopThread(FrApiThread *thread)
{
    if (!thread)
        return;
    // Cuts the signals first, so that nothing more reaches the wrapper being destroyed.
    thread->disconnect();
    thread->quit();
    if (!thread->wait(STOP_WAIT_MS)) {
        qWarning().noquote() << "Link thread still busy; ended";
        thread->terminate();
        // terminate may return before the thread has ended.
        thread->wait();
    }
    delete thread;
}

bool FsWrapper::open(const QString &portName)
{
    if (isOpen())
        return true;
    portName_ = portName;
    startLink(true);
    return true;
}

void FsWrapper::close()
{
    if (!link_)
        return;
    // A running exchange ends first; requests still queued are dropped, and their waiters are
    // freed when the thread finishes.
    link_->quit();
    link_.clear();
}

bool FsWrapper::isOpen() const
{
    return !link_.isNull();
}

QString FsWrapper::portName() const
{
    return portName_;
}

quint8 FsWrapper::cashier() const
{
    return cashier_ == 0 ? FALLBACK_CASHIER : cashier_;
}

void FsWrapper::startLink(bool relayBusy)
{
    FrApiThread *thread = new FrApiThread(portName_);
    link_ = thread;
    // Threads that deleted themselves have left null pointers here.
    threads_.removeAll(QPointer<FrApiThread>());
    threads_ << QPointer<FrApiThread>(thread);

    connect(thread, qOverload<bool, QString>(&FrApiThread::showLog), this,
            qOverload<bool, QString>(&FsWrapper::showLog));
    connect(thread, qOverload<QString>(&FrApiThread::showLog), this,
            qOverload<QString>(&FsWrapper::showLog));
    if (relayBusy) {
        connect(thread, &FrApiThread::exchangeStarted, this, &FsWrapper::exchangeStarted);
        connect(thread, &FrApiThread::exchangeFinished, this, &FsWrapper::exchangeFinished);
    }
    connect(this, &FsWrapper::sedReq, thread, &FrApiThread::sedReq);
    connect(thread, &FrApiThread::executed, this,
            [this, thread](const FsRep &rep) { deliver(thread, rep); });
    connect(thread, &QThread::finished, this, [this, thread]() { release(thread); });
    // The thread object goes while its thread may still serve a request of another wrapper
    // signal: stop waiting on it then too.
    connect(thread, &QObject::destroyed, this, [this, thread]() { release(thread); });

    thread->start();
    thread->waitUntilServing();
}

void FsWrapper::deliver(FrApiThread *thread, const FsRep &rep)
{
    for (Waiter *waiter : qAsConst(waiters_)) {
        // With exec B nested inside exec A on one thread, the first reply goes to A. A stays
        // listed as done until B's loop returns, so the second reply must skip it and go to B.
        if (waiter->thread == thread && !waiter->done) {
            *waiter->rep = rep;
            waiter->done = true;
            waiter->loop->quit();
            return;
        }
    }
}

void FsWrapper::release(FrApiThread *thread)
{
    // Runs for both finished and destroyed; the pointer is only compared, and done makes the
    // second call harmless.
    for (Waiter *waiter : qAsConst(waiters_)) {
        if (waiter->thread == thread && !waiter->done) {
            waiter->done = true;
            waiter->loop->quit();
        }
    }
}

fs::RepCode FsWrapper::exec(const FsReq &req, FsRep &rep, const FsRwTimeout &timeout)
{
    // A length field of 16 bits cannot describe more data; nothing goes out.
    if (req.data().size() > FsMsg::MAX_DATA_SIZE) {
        qWarning().noquote() << "Request" << QString::number(req.code(), 16) << "data size"
                             << req.data().size() << "does not fit a frame";
        return fs::REP_TOO_LARGE;
    }
    if (!isOpen())
        startLink(false);

    QEventLoop loop;
    Waiter waiter;
    waiter.thread = link_;
    waiter.rep = &rep;
    waiter.loop = &loop;
    waiters_ << &waiter;
    // The nested loop may delete the wrapper; this pointer then turns null, and no member may be
    // touched afterwards.
    const QPointer<FsWrapper> self(this);

    emit sedReq(req, timeout.readTimeout, timeout.writeTimeout);
    // The link thread always answers, or ends; the application's exit ends the loop as well.
    if (!waiter.done)
        loop.exec();
    if (!self)
        return fs::REP_BAD_MODEL;
    waiters_.removeOne(&waiter);

    // Shown before the parsing check, so the text has the reply's own code: 0x1FD appears as
    // "01fd".
    if (rep.repCode() != 0)
        emit showLog(QStringLiteral("Ошибка %1")
                         .arg(uint(rep.repCode()), 4, 16, QLatin1Char('0'))
                         .trimmed());
    if (rep.parsingRes() != fs::RepParsingOk) {
        qWarning().noquote().nospace()
            << "FS REP PARSING ERROR " << logtab << logbinary(fs::maskedRequestFrame(req), "UTF-8")
            << logtab << rep.repCode() << " " << int(rep.parsingRes()) << logtab
            << logbinary(fs::maskedReplyFrame(rep.toRawData(), req), "UTF-8");
        return fs::REP_BAD_MODEL;
    }
    return rep.repCode();
}
