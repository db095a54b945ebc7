#include "workers/httpconnectionguard.h"

#include "workers/httpbasics.h"
#include "workers/httpreasonphrases.h"

#include <QAbstractHttpServer>
#include <QDebug>
#include <QElapsedTimer>
#include <QTimer>
#include <QUrl>
#include <cstring>
#include <sys/socket.h>
#include <unistd.h>

namespace {

const QByteArray LINE_END = QByteArrayLiteral("\r\n");
const QByteArray HEAD_END = QByteArrayLiteral("\r\n\r\n");
const QByteArray CONTINUE_ANSWER = QByteArrayLiteral("HTTP/1.1 100 Continue\r\n\r\n");
const QByteArray INTERIM_PREFIX = QByteArrayLiteral("HTTP/1.1 100 ");
const QByteArray AUTHORIZATION = QByteArrayLiteral("authorization");

// How long a refused connection reads and drops what its client still sends, and how much.
constexpr int LINGER_MS = 2000;
constexpr qint64 LINGER_BYTES =
    HttpConnectionGuard::MAX_REQUEST_HEAD + HttpConnectionGuard::MAX_REQUEST_BODY;

GuardedHttpSocket *currentDispatch = nullptr;
quint64 handOvers = 0;
// The moments connections were last active at, counted in their order.
quint64 activities = 0;

QByteArray challengeLine()
{
    return "WWW-Authenticate: " + HttpBasics::AUTH_CHALLENGE;
}

// The head's request line and headers, and the path and URL the server will read of it. The
// server takes the path of an origin-form target as it stands, up to its query, and decodes it.
HttpHead readHead(const QByteArray &bytes, const QByteArray &localHost)
{
    HttpHead head;
    const QList<QByteArray> lines = bytes.split('\n');
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    head.method = requestLine.value(0);
    head.target = requestLine.value(1);
    QByteArray host;
    bool haveAuthorization = false;
    bool haveHost = false;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray &line = lines.at(i);
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0)
            continue;
        const QByteArray name = line.left(colon).trimmed();
        const QByteArray value = line.mid(colon + 1).trimmed();
        head.headers.append({name, value});
        const QByteArray lower = name.toLower();
        if (!haveAuthorization && lower == AUTHORIZATION) {
            head.authorization = value;
            haveAuthorization = true;
        } else if (!haveHost && lower == "host") {
            host = value;
            haveHost = true;
        }
    }
    const qsizetype end = head.target.indexOf('?');
    const QByteArray path = end >= 0 ? head.target.left(end) : head.target;
    if (path.startsWith('/')) {
        QUrl url;
        url.setPath(QString::fromUtf8(path), QUrl::TolerantMode);
        head.path = url.path();
    } else {
        head.path = QUrl::fromEncoded(path).path();
    }
    head.url = QUrl::fromEncoded("http://" + (host.isEmpty() ? localHost : host) + head.target);
    return head;
}

} // namespace

HttpConnectionGuard::HttpConnectionGuard(const Limits &limits, HttpHeadCheck check, QObject *parent)
    : QTcpServer(parent),
      limits_(limits),
      check_(std::move(check))
{}

HttpConnectionGuard::~HttpConnectionGuard() = default;

bool HttpConnectionGuard::listen(QAbstractHttpServer *server, const QHostAddress &address,
                                 quint16 port, const Limits &limits, HttpHeadCheck check,
                                 QString *error, quint16 *boundPort)
{
    if (!server)
        return false;
    auto *guard = new HttpConnectionGuard(limits, std::move(check), server);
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

void HttpConnectionGuard::Throttled::log(const QString &what, const char *counted)
{
    // One line a second at most: a flood of connections writes no flood of lines.
    ++unlogged;
    if (!logged.isValid() || logged.elapsed() >= 1000) {
        qWarning().noquote() << what << unlogged << counted;
        unlogged = 0;
        logged.start();
    }
}

void HttpConnectionGuard::incomingConnection(qintptr socketDescriptor)
{
    auto *client = new QTcpSocket;
    if (!client->setSocketDescriptor(socketDescriptor)) {
        delete client;
        ::close(int(socketDescriptor));
        return;
    }
    const QHostAddress peer = HttpBasics::addressKey(client->peerAddress());
    // Room made at the cap is made only for an address below the one holding most, so below
    // its own cap too.
    if (connections_ >= limits_.maxConnections && !makeRoomFor(peer)) {
        delete client;
        refusals_.log(QStringLiteral("HTTP connection refused: ") + QString::number(connections_)
                          + QStringLiteral(" connections open,"),
                      "refused");
        return;
    }
    const int fromPeer = connectionsPerAddress_.value(peer);
    if (fromPeer >= limits_.maxConnectionsPerAddress) {
        delete client;
        refusals_.log(QStringLiteral("HTTP connection refused: ") + QString::number(fromPeer)
                          + QStringLiteral(" connections open from ") + peer.toString()
                          + QLatin1Char(','),
                      "refused");
        return;
    }
    ++connections_;
    ++connectionsPerAddress_[peer];
    auto *socket = new GuardedHttpSocket(client, this);
    open_.insert(socket);
    addPendingConnection(socket);
}

bool HttpConnectionGuard::makeRoomFor(const QHostAddress &peer)
{
    int most = 0;
    for (auto it = connectionsPerAddress_.cbegin(); it != connectionsPerAddress_.cend(); ++it)
        most = qMax(most, it.value());
    if (connectionsPerAddress_.value(peer) >= most)
        return false;
    GuardedHttpSocket *idlest = nullptr;
    for (GuardedHttpSocket *socket : std::as_const(open_)) {
        if (connectionsPerAddress_.value(socket->address_) == most && socket->isEvictable()
            && (!idlest || socket->activity_ < idlest->activity_))
            idlest = socket;
    }
    if (!idlest)
        return false;
    evictions_.log(QStringLiteral("HTTP connection closed to make room for another address: ")
                       + idlest->address_.toString() + QStringLiteral(" held ")
                       + QString::number(most) + QLatin1Char(','),
                   "closed");
    idlest->evict();
    return connections_ < limits_.maxConnections;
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
    address_ = HttpBasics::addressKey(client->peerAddress());
    touch();
    setPeerAddress(client->peerAddress());
    setPeerPort(client->peerPort());
    setLocalAddress(client->localAddress());
    setLocalPort(client->localPort());
    setSocketState(QAbstractSocket::ConnectedState);
    QIODevice::open(QIODevice::ReadWrite);
    connect(client, &QTcpSocket::readyRead, this, &GuardedHttpSocket::clientReadyRead);
    connect(client, &QTcpSocket::bytesWritten, this, &GuardedHttpSocket::clientBytesWritten);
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

bool GuardedHttpSocket::takeCheckedLogIn(const QByteArray &authorization, CoreApiResult &result)
{
    if (!hasCheckedLogIn_ || authorization != checkedAuthorization_)
        return false;
    result = checkedLogIn_;
    hasCheckedLogIn_ = false;
    checkedAuthorization_.clear();
    checkedLogIn_ = CoreApiResult();
    return true;
}

void GuardedHttpSocket::handlerStarted()
{
    if (currentDispatch == this)
        dropUnread();
}

qint64 GuardedHttpSocket::bytesAvailable() const
{
    return readable_ ? QIODevice::bytesAvailable() + released_.size() : 0;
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
    const qint64 count = readable_ ? qMin<qint64>(maxSize, released_.size()) : 0;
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
    if (!lingering_) {
        touch();
        pump();
        return;
    }
    if (!client_)
        return;
    dropped_ += client_->readAll().size();
    if (dropped_ > LINGER_BYTES) {
        client_->abort();
        finish();
    }
}

void GuardedHttpSocket::clientBytesWritten()
{
    if (!client_)
        return;
    if (lingering_) {
        endSending();
        return;
    }
    if (phase_ == Phase::Sending
        && client_->bytesToWrite() <= HttpConnectionGuard::MAX_UNSENT_ANSWERS)
        pump();
}

void GuardedHttpSocket::clientDisconnected()
{
    finish();
}

void GuardedHttpSocket::answerWritten()
{
    touch();
    answerPending_ = false;
    answering_ = false;
    answered_ = true;
    pump();
}

void GuardedHttpSocket::timedOut()
{
    if (lingering_) {
        if (client_)
            client_->abort();
        finish();
        return;
    }
    if (closing_ || phase_ == Phase::Answering)
        return;
    const char *what = phase_ == Phase::Idle      ? "idle"
                       : phase_ == Phase::Sending ? "its answers not read"
                       : phase_ == Phase::Body    ? "no whole request body"
                                                  : "no whole request head";
    qWarning().noquote() << "HTTP connection closed after its time-out:" << what
                         << peerAddress().toString() << peerPort();
    evict();
}

void GuardedHttpSocket::pump()
{
    while (!answering_ && !handlerRunning_ && !closing_ && client_) {
        // Only what has come: a read of the whole room would reserve it each time.
        const qint64 room = qMin(heldLimit() - held_.size(), client_->bytesAvailable());
        if (room > 0)
            held_.append(client_->read(room));
        if (held_.isEmpty()) {
            setPhase(answered_ ? Phase::Idle : Phase::Head);
            return;
        }
        const HttpRequestFraming::State state = framing_.advance(held_);
        if (state == HttpRequestFraming::State::Refused) {
            refuse(framing_.refusal());
            return;
        }
        if (framing_.headComplete()) {
            if (!headChecked_) {
                if (!checkHead())
                    return;
                headChecked_ = true;
                // The bound of what is read has grown to the whole request.
                continue;
            }
            if (!countBody()) {
                refuse(503);
                return;
            }
        }
        if (state == HttpRequestFraming::State::Incomplete) {
            if (framing_.headComplete() && framing_.expectsContinue() && !continueSent_) {
                continueSent_ = true;
                client_->write(CONTINUE_ANSWER);
            }
            setPhase(framing_.headComplete() ? Phase::Body : Phase::Head);
            return;
        }
        // A client that does not read its answers gets no more of them: its requests wait.
        if (client_->bytesToWrite() > HttpConnectionGuard::MAX_UNSENT_ANSWERS) {
            setPhase(Phase::Sending);
            return;
        }
        const qint64 length = framing_.length();
        released_.append(held_.constData(), length);
        held_.remove(0, length);
        framing_.reset();
        releaseBody();
        continueSent_ = false;
        headChecked_ = false;
        answering_ = true;
        setPhase(Phase::Answering);
        QPointer<GuardedHttpSocket> self(this);
        dispatch();
        if (!self)
            return;
        // A log-in checked for this request that its handler did not take is not kept for
        // the next.
        hasCheckedLogIn_ = false;
        checkedAuthorization_.clear();
        checkedLogIn_ = CoreApiResult();
    }
}

qint64 GuardedHttpSocket::heldLimit() const
{
    // One byte over a head is what shows a head too long.
    const qint64 head = HttpConnectionGuard::MAX_REQUEST_HEAD + 1;
    if (!headChecked_)
        return head;
    // Likewise one byte over what a chunked request may hold.
    if (framing_.chunked())
        return qMax(head, framing_.maxHeld() + 1);
    return qMax(head, framing_.headLength() + qMax<qint64>(framing_.contentLength(), 0));
}

bool GuardedHttpSocket::checkHead()
{
    if (!guard_ || (!framing_.chunked() && framing_.contentLength() <= 0))
        return true;
    const HttpHeadCheck &check = guard_->check_;
    const HttpHead head =
        readHead(held_.left(framing_.headLength()),
                 localAddress().toString().toUtf8() + ':' + QByteArray::number(localPort()));
    // A body its route would not read is refused before a byte of it counts: at once without
    // a route; for a route that needs a log-in, only the log-in's refusal comes before the
    // body (with good credentials its route answers the body, as it would without the guard).
    const bool logIn =
        head.method != "OPTIONS" && check.needsLogIn && check.logIn && check.needsLogIn(head);
    QByteArray allow;
    const int refusal = check.bodyRefusal ? check.bodyRefusal(head, allow) : 0;
    if (refusal == 404 || (refusal != 0 && !logIn)) {
        refuse(refusal, QString(), allow.isEmpty() ? QByteArray() : "Allow: " + allow);
        return false;
    }
    if (guard_->bodiesInFlight_ >= guard_->limits_.maxBodiesInFlight) {
        qWarning().noquote() << "HTTP body refused:" << guard_->bodiesInFlight_
                             << "bytes of bodies in flight";
        refuse(503);
        return false;
    }
    if (!logIn)
        return true;
    QString login;
    QString password;
    if (!HttpBasics::basicCredentials(head.authorization, login, password)) {
        refuse(401, CoreApiResult(CoreApiConst::ErrAccessDenied).descr(), challengeLine());
        return false;
    }
    // The log-in waits for the register in a nested event loop, as a request's handler does:
    // it takes a place among the requests being served.
    const HttpBasics::ServingSlot slot(address_, head.authorization);
    if (!slot.isHeld()) {
        refuse(503);
        return false;
    }
    QPointer<GuardedHttpSocket> self(this);
    handlerRunning_ = true;
    setPhase(Phase::Answering);
    const CoreApiResult result = check.logIn(head, this);
    if (!self)
        return false;
    handlerRunning_ = false;
    if (disconnectPending_) {
        disconnectPending_ = false;
        emit disconnected();
        deleteLater();
        return false;
    }
    if (closing_)
        return false;
    if (!result.isOk()) {
        refuse(401, result.descr(), challengeLine());
        return false;
    }
    checkedAuthorization_ = head.authorization;
    checkedLogIn_ = result;
    hasCheckedLogIn_ = true;
    return true;
}

void GuardedHttpSocket::dispatch()
{
    QPointer<GuardedHttpSocket> self(this);
    GuardedHttpSocket *outer = currentDispatch;
    currentDispatch = this;
    handlerRunning_ = true;
    readable_ = true;
    handOver_ = ++handOvers;
    emit readyRead();
    currentDispatch = outer;
    if (!self)
        return;
    handOver_ = 0;
    dropUnread();
    handlerRunning_ = false;
    if (disconnectPending_) {
        disconnectPending_ = false;
        emit disconnected();
        deleteLater();
        return;
    }
    // The handler has returned without an answer: the server dropped the request (one it
    // could not parse). Nothing more would be read from this connection. Nor is anything more
    // read from one whose request the server read otherwise than it was framed: its answer
    // goes out, then the connection closes.
    if ((answering_ && !answerPending_) || leftUnread_) {
        answering_ = false;
        disconnectFromHost();
    }
}

bool GuardedHttpSocket::dropUnread()
{
    readable_ = false;
    const qint64 unread = QIODevice::bytesAvailable() + released_.size();
    if (unread <= 0)
        return false;
    released_.clear();
    char sink[4096];
    while (QIODevice::bytesAvailable() > 0 && QIODevice::read(sink, sizeof sink) > 0) {}
    if (!leftUnread_)
        qWarning().noquote() << "HTTP connection broken off: the server left" << unread
                             << "bytes of its request unread" << peerAddress().toString()
                             << peerPort();
    leftUnread_ = true;
    return true;
}

bool GuardedHttpSocket::countBody()
{
    if (!guard_)
        return true;
    const qint64 head = framing_.headLength();
    // A chunked body's end is not known until it is whole: every byte after the head counts.
    const qint64 end =
        framing_.chunked()
            ? held_.size()
            : qMin<qint64>(held_.size(), head + qMax<qint64>(framing_.contentLength(), 0));
    const qint64 more = end - head - countedBody_;
    if (more <= 0)
        return true;
    if (guard_->bodiesInFlight_ + more > guard_->limits_.maxBodiesInFlight) {
        qWarning().noquote() << "HTTP body refused:" << guard_->bodiesInFlight_
                             << "bytes of bodies in flight";
        return false;
    }
    guard_->bodiesInFlight_ += more;
    countedBody_ += more;
    return true;
}

void GuardedHttpSocket::releaseBody()
{
    if (guard_)
        guard_->bodiesInFlight_ -= countedBody_;
    countedBody_ = 0;
}

void GuardedHttpSocket::uncount()
{
    if (counted_ && guard_) {
        guard_->open_.remove(this);
        --guard_->connections_;
        const auto it = guard_->connectionsPerAddress_.find(address_);
        if (it != guard_->connectionsPerAddress_.end() && --it.value() <= 0)
            guard_->connectionsPerAddress_.erase(it);
    }
    counted_ = false;
}

void GuardedHttpSocket::evict()
{
    closing_ = true;
    held_.clear();
    if (client_)
        client_->abort();
    finish();
}

void GuardedHttpSocket::touch()
{
    activity_ = ++activities;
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
        else if (phase == Phase::Idle || phase == Phase::Sending)
            ms = limits.idleTimeoutMs;
        else if (phase == Phase::Lingering)
            ms = LINGER_MS;
    }
    if (ms > 0)
        timer_->start(ms);
    else
        timer_->stop();
}

void GuardedHttpSocket::refuse(int status, const QString &message, const QByteArray &header)
{
    const QByteArray body = HttpBasics::errorJson(status, message);
    QByteArray answer = "HTTP/1.1 " + QByteArray::number(status) + ' '
                        + HttpReasonPhrases::phrase(status).toLatin1() + LINE_END;
    answer += "Content-Type: application/json" + LINE_END;
    if (!header.isEmpty())
        answer += header + LINE_END;
    answer += "Content-Length: " + QByteArray::number(body.size()) + LINE_END;
    answer += "Connection: close" + HEAD_END + body;
    closing_ = true;
    held_.clear();
    releaseBody();
    if (!client_ || client_->state() != QAbstractSocket::ConnectedState) {
        disconnectFromHost();
        return;
    }
    // Closing at once with the client's bytes unread would reset the connection, and the
    // client could lose the answer: the daemon ends its sending and drops what comes, until
    // the client closes or the linger ends.
    client_->write(answer);
    lingering_ = true;
    setPhase(Phase::Lingering);
    endSending();
    if (client_)
        clientReadyRead();
}

void GuardedHttpSocket::endSending()
{
    if (sendingEnded_ || !client_)
        return;
    client_->flush();
    if (!client_ || client_->bytesToWrite() > 0)
        return;
    sendingEnded_ = true;
    ::shutdown(int(client_->socketDescriptor()), SHUT_WR);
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
