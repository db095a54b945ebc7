// Relies on the HTTP server of Qt 6.4 (QAbstractHttpServer): it reads a connection only when
// the socket it was given signals readyRead, takes what bytesAvailable() and read() give at
// once and parses a request of them, runs the request's handler within that signal, and writes
// the handler's answer to the socket in one go once the handler has returned (its status line,
// each header and the body in writes of their own); it writes no interim answer of its own on
// "Expect: 100-continue" and adds no "Connection" header, nor closes a connection whose request
// asks for it; it reads at most 100 header lines of a head (of more it reads none) and takes a
// connection whose head asks to upgrade to its WebSocket side; and it lets go of the socket
// when the socket signals disconnected.
#include "workers/httpconnectionguard.h"

#include "workers/httpbasics.h"
#include "workers/httpreasonphrases.h"

#include <QAbstractHttpServer>
#include <QDebug>
#include <QElapsedTimer>
#include <QTimer>
#include <cstring>
#include <sys/socket.h>
#include <unistd.h>

namespace {

const QByteArray LINE_END = QByteArrayLiteral("\r\n");
const QByteArray CONTINUE_ANSWER = QByteArrayLiteral("HTTP/1.1 100 Continue\r\n\r\n");
const QByteArray CLOSE_HEADER = QByteArrayLiteral("Connection: close\r\n");

// QTcpServer's own bound of connections accepted and not yet taken by the server.
constexpr int DEFAULT_PENDING_CONNECTIONS = 30;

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

// The head of the guard's own answer of the status with its JSON error body of the length,
// the header line given (if any) and "Connection: close" when asked; the empty line ends it.
QByteArray guardAnswerHead(int status, const QByteArray &header, qsizetype length, bool close)
{
    QByteArray head = "HTTP/1.1 " + QByteArray::number(status) + ' '
                      + HttpReasonPhrases::phrase(status).toLatin1() + LINE_END;
    head += "Content-Type: application/json" + LINE_END;
    if (!header.isEmpty())
        head += header + LINE_END;
    head += "Content-Length: " + QByteArray::number(length) + LINE_END;
    if (close)
        head += CLOSE_HEADER;
    return head + LINE_END;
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
    // The server accepts in a loop as long as connections wait: with those closed at accept
    // opened again at once, the loop would not end, and no connection taken would be read.
    // After the most of a turn it stops (the server stops at its bound of pending connections)
    // until the next turn.
    if (++acceptsThisTurn_ == MAX_ACCEPTS_PER_TURN) {
        setMaxPendingConnections(0);
        QMetaObject::invokeMethod(this, &HttpConnectionGuard::nextTurn, Qt::QueuedConnection);
    }
    // The peer is known from the descriptor: a connection closed at accept costs no socket.
    sockaddr_storage address{};
    socklen_t size = sizeof address;
    if (::getpeername(int(socketDescriptor), reinterpret_cast<sockaddr *>(&address), &size) != 0) {
        ::close(int(socketDescriptor));
        return;
    }
    const QHostAddress peer =
        HttpBasics::addressKey(QHostAddress(reinterpret_cast<const sockaddr *>(&address)));
    // Room made at the cap is made only for an address below the one holding most, so below
    // its own cap too.
    if (connections_ >= limits_.maxConnections && !makeRoomFor(peer)) {
        ::close(int(socketDescriptor));
        refusals_.log(QStringLiteral("HTTP connection refused: ") + QString::number(connections_)
                          + QStringLiteral(" connections open,"),
                      "refused");
        return;
    }
    const int fromPeer = connectionsPerAddress_.value(peer);
    if (fromPeer >= limits_.maxConnectionsPerAddress) {
        ::close(int(socketDescriptor));
        refusals_.log(QStringLiteral("HTTP connection refused: ") + QString::number(fromPeer)
                          + QStringLiteral(" connections open from ") + peer.toString()
                          + QLatin1Char(','),
                      "refused");
        return;
    }
    auto *client = new QTcpSocket;
    if (!client->setSocketDescriptor(socketDescriptor)) {
        delete client;
        ::close(int(socketDescriptor));
        return;
    }
    ++connections_;
    ++connectionsPerAddress_[peer];
    auto *socket = new GuardedHttpSocket(client, this);
    open_.insert(socket);
    addPendingConnection(socket);
}

void HttpConnectionGuard::nextTurn()
{
    acceptsThisTurn_ = 0;
    setMaxPendingConnections(DEFAULT_PENDING_CONNECTIONS);
    resumeAccepting();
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
      framing_(HttpConnectionGuard::MAX_REQUEST_HEAD, HttpConnectionGuard::MAX_REQUEST_BODY,
               client->localAddress().toString().toUtf8() + ':'
                   + QByteArray::number(client->localPort())),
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
    if (guard_)
        timer_->start(guard_->limits_.headTimeoutMs);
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
    if (!checkedLogIn_ || authorization != checkedLogIn_->authorization)
        return false;
    result = checkedLogIn_->result;
    checkedLogIn_.reset();
    return true;
}

void GuardedHttpSocket::handlerStarted()
{
    if (currentDispatch == this)
        dropUnread();
}

qint64 GuardedHttpSocket::bytesAvailable() const
{
    return stage_ == Stage::HandedOver ? QIODevice::bytesAvailable() + released_.size() : 0;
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
    // A lingering connection lingers on: its timer still ends it.
    if (ending_ == Ending::Open)
        setEnding(Ending::Closed);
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
    const qint64 count = stage_ == Stage::HandedOver ? qMin<qint64>(maxSize, released_.size()) : 0;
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
    // A server that answers "Expect: 100-continue" itself does so as it reads the request handed
    // on, before any of its answer: the guard sent "100 Continue" when it awaited the body (a
    // request that came whole needs none, an HTTP/1.0 one gets none), and a second would be
    // taken for the answer. Only that write is dropped; every other goes out as written,
    // whatever its bytes.
    if (stage_ == Stage::HandedOver && QByteArray::fromRawData(data, size) == CONTINUE_ANSWER)
        return size;
    // The answer to a HEAD is the head of its GET's answer: the body is dropped.
    const qint64 passed = answer_ & HeadOnly ? headBytesOf(data, size) : size;
    if (passed > 0 && client_ && client_->state() == QAbstractSocket::ConnectedState) {
        // The answer to a request that asks for the close says so, right after its status line.
        const qsizetype lineEnd =
            answer_ & CloseHeaderDue ? QByteArray::fromRawData(data, passed).indexOf('\n') : -1;
        if (lineEnd >= 0) {
            answer_ &= AnswerRules(~CloseHeaderDue);
            client_->write(data, lineEnd + 1);
            client_->write(CLOSE_HEADER);
            client_->write(data + lineEnd + 1, passed - lineEnd - 1);
        } else {
            client_->write(data, passed);
        }
    }
    if (stage_ == Stage::HandedOver || stage_ == Stage::Answering) {
        // The whole answer is written in one go once the handler has returned; release the
        // next request when control is back in an event loop. Nothing more of the request is
        // read once it is answered.
        setStage(Stage::AnswerQueued);
        QMetaObject::invokeMethod(this, &GuardedHttpSocket::answerWritten, Qt::QueuedConnection);
    }
    return size;
}

void GuardedHttpSocket::clientReadyRead()
{
    if (ending_ != Ending::Lingering) {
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
    if (ending_ == Ending::Lingering) {
        endSending();
        return;
    }
    if (stage_ == Stage::Sending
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
    answered_ = true;
#ifdef TOLVA_STAGE_FAULT
    // Only in a build made to show that the guard's tests fail on a move outside the table.
    setStage(Stage::Head);
#endif
    setStage(Stage::Idle);
    // The request asked for the close: the connection ends once its answer has gone, and
    // nothing the client sent after it is read as a request.
    if (answer_ & CloseAfter) {
        if (ending_ == Ending::Open)
            linger();
        return;
    }
    pump();
}

void GuardedHttpSocket::timedOut()
{
    if (ending_ == Ending::Lingering) {
        if (client_)
            client_->abort();
        finish();
        return;
    }
    if (ending_ == Ending::Closed || stage_ == Stage::CheckingHead || answering())
        return;
    const char *what = stage_ == Stage::Idle      ? "idle"
                       : stage_ == Stage::Sending ? "its answers not read"
                       : stage_ == Stage::Body    ? "no whole request body"
                                                  : "no whole request head";
    qWarning().noquote() << "HTTP connection closed after its time-out:" << what
                         << peerAddress().toString() << peerPort();
    evict();
}

void GuardedHttpSocket::pump()
{
    while (ending_ == Ending::Open && handlerDepth_ == 0 && !answering() && client_) {
        // Only what has come: a read of the whole room would reserve it each time.
        const qint64 room = qMin(heldLimit() - held_.size(), client_->bytesAvailable());
        if (room > 0)
            held_.append(client_->read(room));
        if (held_.isEmpty()) {
            if (!answered_)
                setStage(Stage::Head);
            return;
        }
        const HttpRequestFraming::State state = framing_.advance(held_);
        if (state == HttpRequestFraming::State::Refused) {
            refuse(framing_.refusal());
            return;
        }
        if (framing_.headComplete()) {
            if (!headChecked()) {
                if (!checkHead())
                    return;
                setStage(Stage::Body);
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
            if (!framing_.headComplete())
                setStage(Stage::Head);
            return;
        }
        // A client that does not read its answers gets no more of them: its requests wait.
        if (client_->bytesToWrite() > HttpConnectionGuard::MAX_UNSENT_ANSWERS) {
            setStage(Stage::Sending);
            return;
        }
        const qint64 length = framing_.length();
        const bool head = framing_.head().method == "HEAD";
        if (head && guard_ && guard_->check_.headRefusal) {
            QByteArray allow;
            if (const int status = guard_->check_.headRefusal(framing_.head(), allow)) {
                held_.remove(0, length);
                answerHead(status, allow);
                return;
            }
        }
        const qsizetype start = released_.size();
        released_.append(held_.constData(), length);
        held_.remove(0, length);
        // The server reads the GET whose answer's head a HEAD gets: the method alone differs.
        if (head)
            released_.replace(start, 4, "GET");
        // The body leaves the bodies in flight as it is handed on.
        releaseBody();
        QPointer<GuardedHttpSocket> self(this);
        dispatch();
        if (!self)
            return;
        endRequest();
    }
}

qint64 GuardedHttpSocket::heldLimit() const
{
    // One byte over a head is what shows a head too long.
    const qint64 head = HttpConnectionGuard::MAX_REQUEST_HEAD + 1;
    if (!headChecked())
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
    const HttpHead head = framing_.head();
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
    setStage(Stage::CheckingHead);
    ++handlerDepth_;
    const CoreApiResult result = check.logIn(head, this);
    if (!self || !handlerReturned() || ending_ != Ending::Open)
        return false;
    if (!result.isOk()) {
        refuse(401, result.descr(), challengeLine());
        return false;
    }
    checkedLogIn_ = CheckedLogIn{head.authorization, result};
    return true;
}

void GuardedHttpSocket::dispatch()
{
    QPointer<GuardedHttpSocket> self(this);
    GuardedHttpSocket *outer = currentDispatch;
    currentDispatch = this;
    ++handlerDepth_;
    setStage(Stage::HandedOver);
    handOver_ = ++handOvers;
    answer_ = rulesOf(framing_.head().method == "HEAD");
    answerHeadEnd_ = 0;
    emit readyRead();
    currentDispatch = outer;
    if (!self)
        return;
    handOver_ = 0;
    dropUnread();
    if (!handlerReturned())
        return;
    // The handler has returned without an answer: the server dropped the request (one it
    // could not parse). Nothing more would be read from this connection. Nor is anything more
    // read from one whose request the server read otherwise than it was framed: its answer
    // goes out, then the connection closes.
    if (stage_ == Stage::Answering) {
        setStage(Stage::Idle);
        disconnectFromHost();
    } else if (leftUnread_) {
        disconnectFromHost();
    }
}

GuardedHttpSocket::AnswerRules GuardedHttpSocket::rulesOf(bool headOnly) const
{
    AnswerRules rules = 0;
    if (framing_.closesConnection())
        rules |= CloseAfter | CloseHeaderDue;
    if (headOnly)
        rules |= HeadOnly;
    return rules;
}

qint64 GuardedHttpSocket::headBytesOf(const char *data, qint64 size)
{
    static constexpr char HEAD_END[] = "\r\n\r\n";
    static constexpr int HEAD_END_SIZE = 4;
    qint64 passed = 0;
    // The empty line may be split over writes: the bytes of it met so far are kept.
    while (passed < size && answerHeadEnd_ < HEAD_END_SIZE) {
        const char c = data[passed++];
        if (c == HEAD_END[answerHeadEnd_])
            ++answerHeadEnd_;
        else
            answerHeadEnd_ = c == HEAD_END[0] ? 1 : 0;
    }
    return passed;
}

void GuardedHttpSocket::answerHead(int status, const QByteArray &allow)
{
    // The head of the error answer, its body left out as every answer to a HEAD leaves it.
    answer_ = rulesOf(true);
    const QByteArray answer =
        guardAnswerHead(status, allow.isEmpty() ? QByteArray() : "Allow: " + allow,
                        HttpBasics::errorJson(status, QString()).size(), answer_ & CloseAfter);
    // Its "Connection: close" is written with it.
    answer_ &= AnswerRules(~CloseHeaderDue);
    releaseBody();
    endRequest();
    if (client_)
        client_->write(answer);
    setStage(Stage::AnswerQueued);
    QMetaObject::invokeMethod(this, &GuardedHttpSocket::answerWritten, Qt::QueuedConnection);
}

bool GuardedHttpSocket::handlerReturned()
{
    --handlerDepth_;
    if (state() != QAbstractSocket::UnconnectedState)
        return true;
    // The client went while the handler ran: the server sees it go now.
    emit disconnected();
    deleteLater();
    return false;
}

bool GuardedHttpSocket::dropUnread()
{
    if (stage_ == Stage::HandedOver)
        setStage(Stage::Answering);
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

void GuardedHttpSocket::endRequest()
{
    framing_.reset();
    releaseBody();
    continueSent_ = false;
    // A log-in checked for the request that its handler did not take is not kept for the
    // next.
    checkedLogIn_.reset();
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
    setEnding(Ending::Closed);
    held_.clear();
    if (client_)
        client_->abort();
    finish();
}

void GuardedHttpSocket::touch()
{
    activity_ = ++activities;
}

void GuardedHttpSocket::setStage(Stage stage)
{
    if (stage == stage_)
        return;
    if (!(ALLOWED_STAGES[int(stage_)] & (1u << int(stage))))
        qCritical().noquote() << "HTTP connection: no move from stage" << stageName(stage_) << "to"
                              << stageName(stage);
    stage_ = stage;
    if (ending_ != Ending::Open)
        return;
    int ms = 0;
    if (guard_) {
        const HttpConnectionGuard::Limits &limits = guard_->limits_;
        if (stage == Stage::Head)
            ms = limits.headTimeoutMs;
        else if (stage == Stage::Body)
            ms = limits.bodyTimeoutMs;
        else if (stage == Stage::Idle || stage == Stage::Sending)
            ms = limits.idleTimeoutMs;
    }
    if (ms > 0)
        timer_->start(ms);
    else
        timer_->stop();
}

const char *GuardedHttpSocket::stageName(Stage stage)
{
    static const char *const NAMES[STAGES] = {
        "Head",       "CheckingHead", "Body",         "Sending",
        "HandedOver", "Answering",    "AnswerQueued", "Idle",
    };
    return NAMES[int(stage)];
}

void GuardedHttpSocket::setEnding(Ending ending)
{
    if (ending == ending_ || ending_ == Ending::Closed)
        return;
    ending_ = ending;
    if (ending == Ending::Lingering)
        timer_->start(LINGER_MS);
    else
        timer_->stop();
}

void GuardedHttpSocket::refuse(int status, const QString &message, const QByteArray &header)
{
    // A HEAD gets the head of the answer alone, as every answer to a HEAD; its length is the
    // body's all the same.
    const QByteArray body = HttpBasics::errorJson(status, message);
    QByteArray answer = guardAnswerHead(status, header, body.size(), true);
    if (!framing_.asksHeadOnly())
        answer += body;
    endRequest();
    if (!client_ || client_->state() != QAbstractSocket::ConnectedState) {
        disconnectFromHost();
        return;
    }
    client_->write(answer);
    linger();
}

void GuardedHttpSocket::linger()
{
    // Closing at once with the client's bytes unread would reset the connection, and the
    // client could lose the answer: the daemon ends its sending and drops what comes, until
    // the client closes or the linger ends.
    held_.clear();
    setEnding(Ending::Lingering);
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
    setEnding(Ending::Closed);
    releaseBody();
    // Counted open until here, not until deleted: deletion waits for the event loop a closed
    // connection's handler was nested in.
    uncount();
    setSocketState(QAbstractSocket::UnconnectedState);
    emit clientGone();
    // The server lets go of the request when it sees the connection go: not while the
    // request's handler still uses it (handlerReturned tells it then).
    if (handlerDepth_ > 0)
        return;
    emit disconnected();
    // The server lets go of a connection whose handler is not running; one that is comes
    // back to it when its answer has been written.
    if (!answering())
        deleteLater();
}
