/*
 * Turns Qt's asynchronous TCP socket into blocking calls: connecting, sending and disconnecting
 * each start an operation and then run a nested event loop. The loop ends when the socket becomes
 * connected or unconnected, when data arrives, or when the timer finds the time used up. A wait
 * does not report which of these ended it, so each caller examines the socket afterwards. Other
 * events of the thread are delivered during a wait, so its callers must expect other code to run
 * before the call returns.
 */
#include "utils/syncsocketwrapper.h"

#include "utils/loghelpers.h"

#include <QAuthenticator>
#include <QEventLoop>
#include <QHostInfo>
#include <QNetworkProxy>
#include <QTcpSocket>
#include <QTimer>

SyncSocketWrapper::SyncSocketWrapper(const char *categoryName, QObject *parent)
    : QObject(parent),
      category_(categoryName)
{}

SyncSocketWrapper::~SyncSocketWrapper()
{
    // Socket and timer are children of this object and are deleted with it; here they are only
    // brought to rest.
    if (socket_)
        socket_->disconnectFromHost();
    if (timer_)
        timer_->stop();
}

void SyncSocketWrapper::setWaitTimeout(qint32 ms)
{
    // A time below the minimum is replaced by the fallback, not raised to the minimum.
    waitTimeout_ = ms < MIN_WAIT_TIMEOUT ? FALLBACK_WAIT_TIMEOUT : ms;
}

bool SyncSocketWrapper::isConnected() const
{
    return socket_ && socket_->state() == QAbstractSocket::ConnectedState;
}

QAbstractSocket::SocketState SyncSocketWrapper::state() const
{
    return socket_ ? socket_->state() : QAbstractSocket::UnconnectedState;
}

bool SyncSocketWrapper::connectToHost(const QString &host, quint16 port)
{
    // This lookup blocks and lies outside the timed wait. Its result decides only whether the line
    // is logged; the socket gets the host name either way.
    const QHostInfo info = QHostInfo::fromName(host);
    if (!info.addresses().isEmpty())
        qCWarning(category_) << "connect to" << host << port;
    socket()->connectToHost(host, port, QIODevice::ReadWrite, QAbstractSocket::AnyIPProtocol);
    // A failed attempt ends the wait too, by falling back to the unconnected state, so the state
    // has to be tested afterwards.
    execLoop(waitTimeout_);
    if (isConnected())
        return true;
    qCWarning(category_).noquote() << "not connected to" << host << port << "socket state"
                                   << socket_->state() << logtab << socket_->errorString();
    return false;
}

QByteArray SyncSocketWrapper::sendMsg(const QByteArray &message, const ReadFunc &readFunc)
{
    if (!isConnected())
        return QByteArray();
    socket_->write(message);
    socket_->flush();
    qCWarning(category_) << "socket state" << socket_->state();
    // Bytes that are already buffered need not raise readyRead again, so waiting for it could last
    // until the time-out.
    if (socket_->bytesAvailable() <= 0)
        execLoop(waitTimeout_);
    qCWarning(category_) << "socket state" << socket_->state() << socket_ << "bytes available"
                         << socket_->bytesAvailable();
    if (socket_->bytesAvailable() > 0) {
        // The wait ends with the first bytes, which may be only a part of the answer; collecting
        // the rest is up to readFunc.
        if (readFunc)
            return readFunc(socket_);
        // Without a read function nothing can tell where the answer ends.
        qCCritical(category_) << "no read function for the answer";
        return QByteArray();
    }
    qCWarning(category_).noquote()
        << "no answer, socket state" << socket_->state() << "bytes available"
        << socket_->bytesAvailable() << logtab << socket_->errorString();
    return QByteArray();
}

bool SyncSocketWrapper::disconnectFromHost()
{
    if (!socket_ || socket_->state() == QAbstractSocket::UnconnectedState)
        return true;
    socket_->disconnectFromHost();
    qCWarning(category_) << "socket state" << socket_->state();
    // Data still to be written keeps the socket in its closing state, and the wait lets the event
    // loop send it.
    if (socket_->state() != QAbstractSocket::UnconnectedState) {
        execLoop(waitTimeout_);
        return socket_->state() == QAbstractSocket::UnconnectedState;
    }
    return true;
}

void SyncSocketWrapper::execLoop(qint32 interval)
{
    // The clock starts before the timer, so the first tick finds the whole interval passed and
    // a wait ends at its time-out rather than a tick later.
    elapsed_.invalidate();
    elapsed_.start();
    timer()->start(interval);
    qCWarning(category_) << "wait" << interval << "elapsed" << elapsed_.elapsed();
    eventLoop()->exec();
    qCWarning(category_) << "waited" << interval << "elapsed" << elapsed_.elapsed();
    timer_->stop();
    timer_->deleteLater();
    // Clearing the pointer makes the next wait create a fresh timer instead of using the one due
    // for deletion.
    timer_ = nullptr;
}

void SyncSocketWrapper::timeout()
{
    qCWarning(category_).nospace() << "timeout " << elapsed_.elapsed();
    // The timer repeats, so a tick that comes too early lets the wait go on. With an interval of
    // 100 and a waitTimeout_ of 1000, ticks would look for data until about the tenth one ends the
    // wait.
    if (!socket_ || socket_->bytesAvailable() > 0 || elapsed_.elapsed() >= waitTimeout_)
        quitLoop();
}

void SyncSocketWrapper::connected()
{
    qCWarning(category_) << "connected" << elapsed_.elapsed();
}

void SyncSocketWrapper::disconnected()
{
    qCWarning(category_) << "disconnected" << elapsed_.elapsed();
}

void SyncSocketWrapper::errorOccurred(QAbstractSocket::SocketError error)
{
    // Does not end the wait itself; that is left to stateChanged, once the socket is unconnected.
    qCWarning(category_).noquote() << "socket error" << error << elapsed_.elapsed() << logtab
                                   << (socket_ ? socket_->errorString() : QString());
}

void SyncSocketWrapper::hostFound()
{
    qCWarning(category_).noquote() << "hostFound" << elapsed_.elapsed() << logtab
                                   << (socket_ ? socket_->peerAddress().toString() : QString());
}

void SyncSocketWrapper::proxyAuthenticationRequired(const QNetworkProxy &proxy,
                                                    QAuthenticator *authenticator)
{
    Q_UNUSED(proxy)
    Q_UNUSED(authenticator)
    // No credentials are given, so the connection through this proxy fails.
    qCCritical(category_) << "NEED_PROXY";
}

void SyncSocketWrapper::stateChanged(QAbstractSocket::SocketState socketState)
{
    qCWarning(category_) << "socket state" << socketState << elapsed_.elapsed();
    if (socket_)
        qCWarning(category_) << socket_->peerAddress() << socket_->peerPort();
    // Passing states such as host lookup, connecting and closing must not end a wait. The
    // unconnected state also releases a sendMsg whose peer closes without answering.
    if (socketState == QAbstractSocket::ConnectedState
        || socketState == QAbstractSocket::UnconnectedState) {
        qCWarning(category_) << "BEFORE LOOP QUIT";
        quitLoop();
        qCWarning(category_) << "AFTER LOOP QUIT";
    }
}

void SyncSocketWrapper::readyRead()
{
    qCWarning(category_) << "socket ready read" << elapsed_.elapsed() << "bytes available"
                         << (socket_ ? socket_->bytesAvailable() : 0);
    // The bytes are left in the socket for sendMsg to hand to its read function.
    quitLoop();
}

QTcpSocket *SyncSocketWrapper::socket()
{
    // The signals are connected just once, with the socket's creation; later connections reuse
    // both, so no slot runs twice for one signal.
    if (!socket_) {
        socket_ = new QTcpSocket(this);
        connect(socket_, &QTcpSocket::connected, this, &SyncSocketWrapper::connected);
        connect(socket_, &QTcpSocket::disconnected, this, &SyncSocketWrapper::disconnected);
        connect(socket_, &QTcpSocket::errorOccurred, this, &SyncSocketWrapper::errorOccurred);
        connect(socket_, &QTcpSocket::hostFound, this, &SyncSocketWrapper::hostFound);
        connect(socket_, &QTcpSocket::proxyAuthenticationRequired, this,
                &SyncSocketWrapper::proxyAuthenticationRequired);
        connect(socket_, &QTcpSocket::stateChanged, this, &SyncSocketWrapper::stateChanged);
        connect(socket_, &QTcpSocket::readyRead, this, &SyncSocketWrapper::readyRead);
    }
    return socket_;
}

QEventLoop *SyncSocketWrapper::eventLoop()
{
    if (!eventLoop_)
        eventLoop_ = new QEventLoop(this);
    return eventLoop_;
}

void SyncSocketWrapper::quitLoop()
{
    // A socket event outside a wait (the last state change while the wrapper goes away) has no
    // loop to end.
    if (eventLoop_)
        eventLoop_->quit();
}

QTimer *SyncSocketWrapper::timer()
{
    if (!timer_) {
        timer_ = new QTimer(this);
        timer_->setSingleShot(false);
        // A coarse timer may fire a little early; timeout would then find the time not yet passed
        // and wait another whole interval.
        timer_->setTimerType(Qt::PreciseTimer);
        connect(timer_, &QTimer::timeout, this, &SyncSocketWrapper::timeout);
    }
    return timer_;
}
