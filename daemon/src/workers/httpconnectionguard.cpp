#include "workers/httpconnectionguard.h"

#include "workers/basehttpworker.h"
#include "workers/httpreasonphrases.h"

#include <QAbstractHttpServer>
#include <QDebug>
#include <QTimer>
#include <cstring>
#include <unistd.h>

namespace {

const QByteArray LINE_END = QByteArrayLiteral("\r\n");
const QByteArray HEAD_END = QByteArrayLiteral("\r\n\r\n");
const QByteArray CONTINUE_ANSWER = QByteArrayLiteral("HTTP/1.1 100 Continue\r\n\r\n");
const QByteArray INTERIM_PREFIX = QByteArrayLiteral("HTTP/1.1 100 ");

HttpConnectionGuard::Limits &nextLimits()
{
    static HttpConnectionGuard::Limits limits;
    return limits;
}

GuardedHttpSocket *currentDispatch = nullptr;

} // namespace

HttpConnectionGuard::HttpConnectionGuard(QObject *parent)
    : QTcpServer(parent),
      limits_(nextLimits())
{}

HttpConnectionGuard::~HttpConnectionGuard() = default;

void HttpConnectionGuard::setLimits(const Limits &limits)
{
    nextLimits() = limits;
}

bool HttpConnectionGuard::listen(QAbstractHttpServer *server, const QHostAddress &address,
                                 quint16 port, QString *error, quint16 *boundPort)
{
    if (!server)
        return false;
    auto *guard = new HttpConnectionGuard(server);
    if (!guard->QTcpServer::listen(address, port)) {
        if (error)
            *error = guard->errorString();
        delete guard;
        return false;
    }
    if (boundPort)
        *boundPort = guard->serverPort();
    server->bind(guard);
    return true;
}

void HttpConnectionGuard::incomingConnection(qintptr socketDescriptor)
{
    if (connections_ >= limits_.maxConnections) {
        ::close(int(socketDescriptor));
        // One line a second at most: a flood of connections writes no flood of lines.
        ++refusedUnlogged_;
        if (!refusalLogged_.isValid() || refusalLogged_.elapsed() >= 1000) {
            qWarning().noquote() << "HTTP connection refused:" << connections_
                                 << "connections open," << refusedUnlogged_ << "refused";
            refusedUnlogged_ = 0;
            refusalLogged_.start();
        }
        return;
    }
    auto *client = new QTcpSocket;
    if (!client->setSocketDescriptor(socketDescriptor)) {
        delete client;
        return;
    }
    ++connections_;
    addPendingConnection(new GuardedHttpSocket(client, this));
}

GuardedHttpSocket::GuardedHttpSocket(QTcpSocket *client, HttpConnectionGuard *guard)
    : QTcpSocket(guard),
      client_(client),
      guard_(guard),
      framing_(HttpConnectionGuard::MAX_REQUEST_HEAD, HttpConnectionGuard::MAX_REQUEST_BODY),
      timer_(new QTimer(this))
{
    timer_->setSingleShot(true);
    connect(timer_, &QTimer::timeout, this, &GuardedHttpSocket::timedOut);
    client->setParent(this);
    // While a request is answered the client's later bytes stay with the client socket; this
    // keeps that socket from buffering more than a request head meanwhile.
    client->setReadBufferSize(HttpConnectionGuard::MAX_REQUEST_HEAD);
    setPeerAddress(client->peerAddress());
    setPeerPort(client->peerPort());
    setLocalAddress(client->localAddress());
    setLocalPort(client->localPort());
    setSocketState(QAbstractSocket::ConnectedState);
    QIODevice::open(QIODevice::ReadWrite);
    connect(client, &QTcpSocket::readyRead, this, &GuardedHttpSocket::clientReadyRead);
    connect(client, &QTcpSocket::disconnected, this, &GuardedHttpSocket::clientDisconnected);
    setPhase(Phase::Head);
    // Bytes may have come with the connection itself.
    QMetaObject::invokeMethod(this, &GuardedHttpSocket::clientReadyRead, Qt::QueuedConnection);
}

GuardedHttpSocket::~GuardedHttpSocket()
{
    releaseBody();
    uncount();
    if (currentDispatch == this)
        currentDispatch = nullptr;
    // The base class would shut an engine down that this socket never had.
    setSocketState(QAbstractSocket::UnconnectedState);
}

GuardedHttpSocket *GuardedHttpSocket::dispatching()
{
    return currentDispatch;
}

qint64 GuardedHttpSocket::bytesAvailable() const
{
    return QIODevice::bytesAvailable() + released_.size();
}

void GuardedHttpSocket::close()
{
    disconnectFromHost();
    QIODevice::close();
}

void GuardedHttpSocket::disconnectFromHost()
{
    if (state() == QAbstractSocket::UnconnectedState)
        return;
    closing_ = true;
    held_.clear();
    if (client_ && client_->state() != QAbstractSocket::UnconnectedState) {
        setSocketState(QAbstractSocket::ClosingState);
        client_->disconnectFromHost();
        if (client_->state() != QAbstractSocket::UnconnectedState)
            return;
    }
    finish();
}

qint64 GuardedHttpSocket::readData(char *data, qint64 maxSize)
{
    const qint64 count = qMin<qint64>(maxSize, released_.size());
    if (count <= 0)
        return state() == QAbstractSocket::UnconnectedState && maxSize > 0 ? -1 : 0;
    std::memcpy(data, released_.constData(), size_t(count));
    released_.remove(0, count);
    return count;
}

qint64 GuardedHttpSocket::readLineData(char *data, qint64 maxSize)
{
    return QIODevice::readLineData(data, maxSize);
}

qint64 GuardedHttpSocket::writeData(const char *data, qint64 size)
{
    const QByteArray bytes = QByteArray::fromRawData(data, size);
    // The interim answer went out when the body was awaited: a second one would be taken as
    // the end of this request's answer.
    if (bytes.startsWith(INTERIM_PREFIX))
        return size;
    if (client_ && client_->state() == QAbstractSocket::ConnectedState)
        client_->write(data, size);
    if (answering_ && !answerPending_) {
        // The whole answer is written in one go once the handler has returned; release the
        // next request when control is back in an event loop.
        answerPending_ = true;
        QMetaObject::invokeMethod(this, &GuardedHttpSocket::answerWritten, Qt::QueuedConnection);
    }
    return size;
}

void GuardedHttpSocket::clientReadyRead()
{
    pump();
}

void GuardedHttpSocket::clientDisconnected()
{
    finish();
}

void GuardedHttpSocket::answerWritten()
{
    answerPending_ = false;
    answering_ = false;
    answered_ = true;
    pump();
}

void GuardedHttpSocket::timedOut()
{
    if (closing_ || phase_ == Phase::Answering)
        return;
    const char *what = phase_ == Phase::Idle   ? "idle"
                       : phase_ == Phase::Body ? "no whole request body"
                                               : "no whole request head";
    qWarning().noquote() << "HTTP connection closed after its time-out:" << what
                         << peerAddress().toString() << peerPort();
    closing_ = true;
    held_.clear();
    if (client_)
        client_->abort();
    finish();
}

void GuardedHttpSocket::pump()
{
    while (!answering_ && !closing_ && client_) {
        held_.append(client_->readAll());
        if (held_.isEmpty()) {
            setPhase(answered_ ? Phase::Idle : Phase::Head);
            return;
        }
        const HttpRequestFraming::State state = framing_.advance(held_);
        if (state == HttpRequestFraming::State::Refused) {
            refuse(framing_.refusal());
            return;
        }
        if (framing_.headComplete() && !reserveBody()) {
            refuse(503);
            return;
        }
        if (state == HttpRequestFraming::State::Incomplete) {
            if (framing_.headComplete() && framing_.expectsContinue() && !continueSent_) {
                continueSent_ = true;
                client_->write(CONTINUE_ANSWER);
            }
            setPhase(framing_.headComplete() ? Phase::Body : Phase::Head);
            return;
        }
        const qint64 length = framing_.length();
        released_.append(held_.constData(), length);
        held_.remove(0, length);
        framing_.reset();
        releaseBody();
        continueSent_ = false;
        answering_ = true;
        setPhase(Phase::Answering);
        QPointer<GuardedHttpSocket> self(this);
        dispatch();
        if (!self)
            return;
    }
}

void GuardedHttpSocket::dispatch()
{
    QPointer<GuardedHttpSocket> self(this);
    GuardedHttpSocket *outer = currentDispatch;
    currentDispatch = this;
    handlerRunning_ = true;
    emit readyRead();
    currentDispatch = outer;
    if (!self)
        return;
    handlerRunning_ = false;
    if (disconnectPending_) {
        disconnectPending_ = false;
        emit disconnected();
        deleteLater();
        return;
    }
    // The handler has returned without an answer: the server dropped the request (one it
    // could not parse). Nothing more would be read from this connection.
    if (answering_ && !answerPending_) {
        answering_ = false;
        disconnectFromHost();
    }
}

bool GuardedHttpSocket::reserveBody()
{
    if (reservedBody_ > 0 || !guard_)
        return true;
    const qint64 size = framing_.chunked() ? HttpConnectionGuard::MAX_REQUEST_BODY
                                           : qMax<qint64>(framing_.contentLength(), 0);
    if (size == 0)
        return true;
    if (guard_->bodiesInFlight_ + size > guard_->limits_.maxBodiesInFlight) {
        qWarning().noquote() << "HTTP body refused:" << guard_->bodiesInFlight_
                             << "bytes of bodies in flight";
        return false;
    }
    guard_->bodiesInFlight_ += size;
    reservedBody_ = size;
    return true;
}

void GuardedHttpSocket::releaseBody()
{
    if (guard_)
        guard_->bodiesInFlight_ -= reservedBody_;
    reservedBody_ = 0;
}

void GuardedHttpSocket::uncount()
{
    if (counted_ && guard_)
        --guard_->connections_;
    counted_ = false;
}

void GuardedHttpSocket::setPhase(Phase phase)
{
    if (phase == phase_)
        return;
    phase_ = phase;
    int ms = 0;
    if (guard_) {
        const HttpConnectionGuard::Limits &limits = guard_->limits_;
        if (phase == Phase::Head)
            ms = limits.headTimeoutMs;
        else if (phase == Phase::Body)
            ms = limits.bodyTimeoutMs;
        else if (phase == Phase::Idle)
            ms = limits.idleTimeoutMs;
    }
    if (ms > 0)
        timer_->start(ms);
    else
        timer_->stop();
}

void GuardedHttpSocket::refuse(int status)
{
    const QByteArray body = BaseHttpWorker::errorJson(status, QString());
    QByteArray answer = "HTTP/1.1 " + QByteArray::number(status) + ' '
                        + HttpReasonPhrases::phrase(status).toLatin1() + LINE_END;
    answer += "Content-Type: application/json" + LINE_END;
    answer += "Content-Length: " + QByteArray::number(body.size()) + LINE_END;
    answer += "Connection: close" + HEAD_END + body;
    if (client_)
        client_->write(answer);
    disconnectFromHost();
}

void GuardedHttpSocket::finish()
{
    if (state() == QAbstractSocket::UnconnectedState)
        return;
    closing_ = true;
    timer_->stop();
    releaseBody();
    // Counted open until here, not until deleted: deletion waits for the event loop a closed
    // connection's handler was nested in.
    uncount();
    setSocketState(QAbstractSocket::UnconnectedState);
    emit clientGone();
    // The server lets go of the request when it sees the connection go: not while the
    // request's handler still uses it.
    if (handlerRunning_) {
        disconnectPending_ = true;
        return;
    }
    emit disconnected();
    // The server lets go of a connection whose handler is not running; one that is comes
    // back to it when its answer has been written.
    if (!answering_)
        deleteLater();
}
