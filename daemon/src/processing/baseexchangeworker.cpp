/*
 * Drives the exchange of waiting messages between the storage and a server, one message per round.
 * Start and stop create and drop the timer and socket, while the queue handle lives as long as the
 * worker. A pass calls the steps it is given and re-reads the cached status between rounds; the
 * lower helpers prepare the socket, wrap outgoing messages and hand answers back. Because the
 * waits can let a stop in, a null socket pointer is the sign shared by all of them that the worker
 * was stopped.
 */
#include "processing/baseexchangeworker.h"

#include "processing/exchangecommand.h"
#include "processing/internalobjectsorage.h"
#include "processing/processingqueue.h"
#include "utils/loghelpers.h"
#include "utils/sessionmessage.h"
#include "utils/syncsocketwrapper.h"

#include <QTimer>

#include <limits>

BaseExchangeWorker::BaseExchangeWorker(const char *categoryName, const std::function<void()> &tick)
    : queue_(new ProcessingQueue()),
      categoryName_(categoryName),
      category_(categoryName),
      tick_(tick)
{}

BaseExchangeWorker::~BaseExchangeWorker()
{
    // The timer and socket are children of this object and go with it; the queue handle has no
    // parent.
    delete queue_;
}

bool BaseExchangeWorker::doStart()
{
    // A repeated start must not leave a second timer ticking; on the first start both pointers are
    // null and this does nothing.
    doStop();
    timer_ = new QTimer(this);
    connect(timer_, &QTimer::timeout, this, [this]() { tick_(); });
    timer_->setInterval(PASS_INTERVAL_MS);
    timer_->start();
    socket_ = new SyncSocketWrapper(categoryName_, this);
    return true;
}

bool BaseExchangeWorker::doStop()
{
    // A stop can arrive while a pass is still inside a socket call, so deletion is deferred, but
    // the pointers are cleared at once for the pass to notice.
    if (timer_) {
        timer_->stop();
        timer_->deleteLater();
        timer_ = nullptr;
    }
    if (socket_) {
        socket_->disconnectFromHost();
        socket_->deleteLater();
        socket_ = nullptr;
    }
    return true;
}

FsOfdResponse BaseExchangeWorker::exec(const OfdFsCmd &cmd)
{
    return exchange::execCommand(*queue_, cmd, category_);
}

QByteArray BaseExchangeWorker::readMsg(QTcpSocket *socket) const
{
    return session::readSessionMessage(socket, session::ANSWER_READ_LIMIT_MS, category_);
}

void BaseExchangeWorker::wake()
{
    // Only the end of a pass restarts the timer, so a caller must go on to runPasses or the timed
    // passes cease.
    qCWarning(category_) << "SEND";
    if (timer_)
        timer_->stop();
}

void BaseExchangeWorker::runPasses(const PassSteps &steps)
{
    if (!gate_.run([this, &steps]() { pass(steps); }))
        qCWarning(category_) << "pass under way: one more follows it";
}

void BaseExchangeWorker::pass(const PassSteps &steps)
{
    if (timer_)
        timer_->stop();
    // Gives this pass its single reload, however many rounds call prepareSocket.
    settingsReloaded_ = false;
    const SyncSocketWrapper::ReadFunc readFunc = [this](QTcpSocket *socket) {
        return readMsg(socket);
    };
    FsFullStatus status = InternalObjectSorage::getFsFullStatus();
    while (steps.waiting(status)) {
        QByteArray message;
        if (!steps.connect(status))
            break;
        if (!steps.read(message, status.serial()))
            break;
        // A stop inside one of the waits takes the socket away.
        if (!socket_)
            break;
        const QByteArray answer = socket_->sendMsg(message, readFunc);
        if (steps.received)
            steps.received(answer);
        if (answer.isEmpty())
            break;
        if (!steps.write(answer, status.serial()))
            break;
        // Without a fresh status the loop condition would judge the state before this round's
        // write.
        status = InternalObjectSorage::getFsFullStatus();
    }
    // Reached after every break too, even with the socket gone; the status is read anew because a
    // break leaves the local copy old.
    steps.finish(InternalObjectSorage::getFsFullStatus());
    // The next timed pass comes a whole interval after this one ends.
    if (timer_)
        timer_->start();
}

bool BaseExchangeWorker::prepareSocket(OfdSettings &settings)
{
    if (!socket_)
        return false;
    settings = InternalObjectSorage::getOfdSettings();
    if (!settings.isValid() && !settingsReloaded_
        && InternalObjectSorage::getFsFullStatus().isFiscalized()) {
        settingsReloaded_ = true;
        settings = exchange::reloadOfdSettings(*queue_, category_);
        if (!settings.isValid() && !settingsMissing_) {
            settingsMissing_ = true;
            qCWarning(category_) << "no valid operator settings loaded: every pass tries again";
        }
    }
    if (settings.isValid())
        settingsMissing_ = false;
    qCWarning(category_).noquote() << logvariant(settings.toMap());
    // A stop inside the wait for the register thread takes the socket away.
    if (!settings.isValid() || !socket_)
        return false;
    // Capped before narrowing to signed: 3000000000 becomes 2147483647 rather than a negative
    // wait.
    socket_->setWaitTimeout(
        qint32(qMin<quint32>(settings.queryInterval(), std::numeric_limits<qint32>::max())));
    return true;
}

bool BaseExchangeWorker::logResponse(const FsOfdResponse &response) const
{
    qCWarning(category_).noquote() << logvariant(response.toMap());
    return response.error() == 0;
}

bool BaseExchangeWorker::wrapMessage(const BaseMsgContainer &container, const QString &fsNumber,
                                     QByteArray &message) const
{
    message = container.serialize();
    qCWarning(category_).noquote() << fsNumber << logbinary(message);
    return !message.isEmpty();
}

bool BaseExchangeWorker::isSound(const BaseMsgContainer &container) const
{
    // False here keeps writeTicket from ever taking the body.
    if (container.accepted())
        return true;
    qCWarning(category_).noquote() << "ANSWER REFUSED:" << container.refusal();
    return false;
}

bool BaseExchangeWorker::writeBody(quint8 type, const QByteArray &body, const QString &fsNumber)
{
    if (body.isEmpty())
        return false;
    OfdFsCmd cmd(type);
    cmd.setTicket(body);
    const FsOfdResponse response = exec(cmd);
    qCWarning(category_).noquote() << logvariant(response.toMap()) << logbinary(body) << fsNumber;
    // A non-zero error ends the pass.
    return response.error() == 0;
}
