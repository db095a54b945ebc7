/*
 * Runs a loopback TCP server on a thread of its own and plays scripted or computed replies. The
 * public methods run on the caller's thread and reach the sockets only through blocking calls into
 * Worker, so they must not be called from the server's thread. Incoming bytes go from accept() to
 * serve(), which asks replyFor() for a reply; sendFrom() and streamFrom() write it and replyDone()
 * turns to the bytes that waited. The script, the responder and the counts are shared between the
 * threads under mutex_.
 */
#include "faketcpserver.h"

#include <QHostAddress>
#include <QMutexLocker>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

#include <memory>

// Lives on the server's thread: the listening socket and the connections.
class FakeTcpServer::Worker : public QObject
{
public:
    explicit Worker(FakeTcpServer *owner)
        : owner_(owner)
    {}

    bool listen(quint16 port, QString *error)
    {
        server_ = std::make_unique<QTcpServer>();
        // Connected before listening starts, so no connection can arrive unnoticed.
        QObject::connect(server_.get(), &QTcpServer::newConnection, this, [this] { accept(); });
        if (!server_->listen(QHostAddress::LocalHost, port)) {
            if (error)
                *error = server_->errorString();
            // Without a server object port() gives 0, which acceptConnections() reads as not
            // listening.
            server_.reset();
            return false;
        }
        return true;
    }

    quint16 port() const { return server_ ? server_->serverPort() : 0; }

    // Accepted connections go on, because accept() made them children of the worker and not of the
    // server.
    void stopListening() { server_.reset(); }

    void close()
    {
        // Sockets that have already deleted themselves are null here. Aborting an open one runs
        // its disconnected handler, which counts it and takes the owner's mutex, so the caller
        // must not hold that.
        for (const QPointer<QTcpSocket> &socket : std::as_const(sockets_)) {
            if (socket) {
                socket->abort();
                delete socket.data();
            }
        }
        sockets_.clear();
        server_.reset();
    }

private:
    // The bytes of a connection that no reply has used yet, and whether a reply is under way;
    // bytes that arrive meanwhile wait for its end.
    struct Connection
    {
        // Not owned. The handlers and timers that use it have the socket as context, so they end
        // with it.
        QTcpSocket *socket = nullptr;
        QByteArray pending;
        bool busy = false;
    };

    void accept()
    {
        while (QTcpSocket *socket = server_->nextPendingConnection()) {
            // A new socket is a child of the listening server and would be deleted with it when
            // connections are refused.
            socket->setParent(this);
            sockets_.append(socket);
            owner_->addConnection();
            auto connection = std::make_shared<Connection>();
            connection->socket = socket;
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, connection] {
                const QByteArray bytes = connection->socket->readAll();
                owner_->addReceived(bytes);
                // Kept even while a reply is under way; serve() then returns at once and
                // replyDone() calls it again.
                connection->pending.append(bytes);
                serve(connection);
            });
            QObject::connect(socket, &QTcpSocket::disconnected, socket, [this, socket] {
                owner_->addDisconnection();
                // The socket is still emitting this signal, so it cannot be deleted on the spot.
                socket->deleteLater();
            });
        }
    }

    void serve(const std::shared_ptr<Connection> &connection)
    {
        if (connection->busy || connection->pending.isEmpty())
            return;
        // The call removes the bytes it uses from pending. No value means an incomplete request,
        // which waits for the next readyRead.
        const std::optional<Reply> reply = owner_->replyFor(connection->pending);
        if (!reply)
            return;
        switch (reply->kind) {
        case EReply::Silent:
            // Goes on with a request that is already buffered. This ends only because each silent
            // reply has used up bytes; a responder must not return Silent and leave pending as it
            // was.
            serve(connection);
            return;
        case EReply::Close:
            connection->socket->disconnectFromHost();
            return;
        case EReply::Answer:
            // Stays set until replyDone(), so replies on one connection never overlap.
            connection->busy = true;
            sendFrom(connection, *reply, 0);
            return;
        }
    }

    void sendFrom(const std::shared_ptr<Connection> &connection, const Reply &reply, int index)
    {
        // Also true at once for a reply without segments. A stream, if there is one, takes over
        // here, and closeAfter counts only without it.
        if (index >= reply.segments.size()) {
            if (reply.stream && reply.stream->repeats != 0) {
                streamFrom(connection, *reply.stream, reply.stream->repeats);
                return;
            }
            replyDone(connection, reply.closeAfter);
            return;
        }
        // The socket as context: a connection gone before its turn drops the rest.
        QTcpSocket *socket = connection->socket;
        // Each delay runs from the previous write: three segments of 20 ms go out at about 20, 40
        // and 60 ms. The lambda holds a copy of the reply, since the caller's is gone by then.
        QTimer::singleShot(reply.segments.at(index).delayMs, Qt::PreciseTimer, socket,
                           [this, connection, reply, index] {
                               connection->socket->write(reply.segments.at(index).bytes);
                               // Hands the piece to the system now, so that it does not sit in the
                               // socket's buffer and leave together with the next one.
                               connection->socket->flush();
                               sendFrom(connection, reply, index + 1);
                           });
    }

    void replyDone(const std::shared_ptr<Connection> &connection, bool close = false)
    {
        if (close) {
            // Data still buffered is written before the connection ends. busy stays set, so
            // nothing more is served.
            connection->socket->disconnectFromHost();
            return;
        }
        connection->busy = false;
        serve(connection);
    }

    // Writes the stream's pieces; left counts those still to send (negative: endless).
    void streamFrom(const std::shared_ptr<Connection> &connection, const Stream &stream,
                    qint64 left)
    {
        QTcpSocket *socket = connection->socket;
        if (stream.intervalMs > 0) {
            QTimer::singleShot(stream.intervalMs, Qt::PreciseTimer, socket,
                               [this, connection, stream, left] {
                                   connection->socket->write(stream.piece);
                                   connection->socket->flush();
                                   // A count of 3 gives three writes, with next going 2, 1, 0; a
                                   // negative count stays as it is and never ends.
                                   const qint64 next = left > 0 ? left - 1 : left;
                                   if (next == 0)
                                       replyDone(connection);
                                   else
                                       streamFrom(connection, stream, next);
                               });
            return;
        }
        // As fast as the peer reads: topped up whenever the socket has written some.
        const qint64 waiting = 4 * qMax<qint64>(stream.piece.size(), 1);
        // Shared, because the connected slot and the direct call below use separate copies of the
        // lambda that must count down together.
        auto remaining = std::make_shared<qint64>(left);
        auto topping = std::make_shared<QMetaObject::Connection>();
        const auto topUp = [this, connection, stream, waiting, remaining, topping] {
            QTcpSocket *s = connection->socket;
            // A closed socket takes nothing and an empty piece adds nothing: either would keep
            // this loop going for ever.
            while (*remaining != 0 && s->bytesToWrite() < waiting) {
                if (s->state() != QAbstractSocket::ConnectedState || s->write(stream.piece) <= 0) {
                    QObject::disconnect(*topping);
                    return;
                }
                if (*remaining > 0)
                    --*remaining;
            }
            // The last piece has to leave the buffer first. The slot is disconnected before
            // replyDone(), as the next reply's writes would otherwise run it again.
            if (*remaining == 0 && s->bytesToWrite() == 0) {
                QObject::disconnect(*topping);
                replyDone(connection);
            }
        };
        *topping = QObject::connect(socket, &QTcpSocket::bytesWritten, socket, topUp);
        // bytesWritten comes only after a write, so the first fill has to be started by hand.
        // topping is already set, in case this run ends the stream.
        topUp();
    }

    FakeTcpServer *owner_;
    std::unique_ptr<QTcpServer> server_;
    QList<QPointer<QTcpSocket>> sockets_;
};

FakeTcpServer::FakeTcpServer() = default;

FakeTcpServer::~FakeTcpServer()
{
    stop();
}

bool FakeTcpServer::start(QString *error)
{
    if (thread_)
        return true;
    thread_ = new QThread;
    thread_->setObjectName(QStringLiteral("FakeTcpServer"));
    // Without a parent, since an object that has one cannot be moved to another thread.
    worker_ = new Worker(this);
    worker_->moveToThread(thread_);
    thread_->start();
    bool ok = false;
    quint16 port = 0;
    // The sockets must be created on the thread that serves them. Blocking keeps ok, port and
    // error valid while the lambda writes to them.
    QMetaObject::invokeMethod(
        worker_,
        [this, error, &ok, &port] {
            // Port 0 lets the system choose a free one.
            ok = worker_->listen(0, error);
            port = worker_->port();
        },
        Qt::BlockingQueuedConnection);
    if (!ok) {
        // Takes the thread down again, so that a later start() begins afresh.
        stop();
        return false;
    }
    port_ = port;
    return true;
}

void FakeTcpServer::stop()
{
    if (!thread_)
        return;
    // The order matters: sockets are closed on their own thread while its event loop still runs,
    // then the loop ends, and only after wait() can the worker be deleted from here.
    QMetaObject::invokeMethod(
        worker_, [this] { worker_->close(); }, Qt::BlockingQueuedConnection);
    thread_->quit();
    thread_->wait();
    delete worker_;
    worker_ = nullptr;
    delete thread_;
    thread_ = nullptr;
    port_ = 0;
}

void FakeTcpServer::refuseConnections()
{
    if (!thread_)
        return;
    // port_ is kept, so acceptConnections() can return to the same number.
    QMetaObject::invokeMethod(
        worker_, [this] { worker_->stopListening(); }, Qt::BlockingQueuedConnection);
}

bool FakeTcpServer::acceptConnections(QString *error)
{
    if (!thread_)
        return false;
    bool ok = false;
    QMetaObject::invokeMethod(
        worker_,
        [this, error, &ok] { ok = worker_->port() == port_ || worker_->listen(port_, error); },
        Qt::BlockingQueuedConnection);
    return ok;
}

void FakeTcpServer::answerAtOnce(const QByteArray &bytes)
{
    setScript(EReply::Answer, {Segment{0, bytes}});
}

void FakeTcpServer::answerLate(int delayMs, const QByteArray &bytes)
{
    setScript(EReply::Answer, {Segment{delayMs, bytes}});
}

void FakeTcpServer::answerInSegments(const QList<Segment> &segments)
{
    setScript(EReply::Answer, segments);
}

void FakeTcpServer::answerStreamed(const QByteArray &head, const Stream &stream)
{
    setScript(EReply::Answer, {Segment{0, head}}, stream);
}

void FakeTcpServer::answerAndClose(const QByteArray &bytes)
{
    setScript(EReply::Answer, {Segment{0, bytes}}, std::nullopt, true);
}

void FakeTcpServer::neverAnswer()
{
    setScript(EReply::Silent, {});
}

void FakeTcpServer::closeOnRequest()
{
    setScript(EReply::Close, {});
}

void FakeTcpServer::setResponder(const Responder &responder)
{
    // A responder takes precedence over the script; an empty one brings the script back.
    QMutexLocker lock(&mutex_);
    responder_ = responder;
}

QByteArray FakeTcpServer::received() const
{
    QMutexLocker lock(&mutex_);
    return received_;
}

int FakeTcpServer::connectionCount() const
{
    QMutexLocker lock(&mutex_);
    return connections_;
}

int FakeTcpServer::disconnectionCount() const
{
    QMutexLocker lock(&mutex_);
    return disconnections_;
}

quint16 FakeTcpServer::closedPort()
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 0;
    // The number was free a moment ago and nothing here listens on it afterwards, but it is not
    // reserved.
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

void FakeTcpServer::setScript(EReply reply, const QList<Segment> &segments,
                              const std::optional<Stream> &stream, bool closeAfter)
{
    QMutexLocker lock(&mutex_);
    // All four fields are set, so no stream or close of an earlier script lives on.
    script_.kind = reply;
    script_.segments = segments;
    script_.stream = stream;
    script_.closeAfter = closeAfter;
}

std::optional<FakeTcpServer::Reply> FakeTcpServer::replyFor(QByteArray &pending)
{
    Responder responder;
    {
        QMutexLocker lock(&mutex_);
        if (!responder_) {
            // A script does not look at the request: whatever has arrived by now counts as one and
            // gets one reply.
            pending.clear();
            return script_;
        }
        // Copied, so that setResponder() may replace it while this call is running.
        responder = responder_;
    }
    // Outside the lock: the responder may read the server's counts.
    return responder(pending);
}

void FakeTcpServer::addReceived(const QByteArray &bytes)
{
    QMutexLocker lock(&mutex_);
    received_.append(bytes);
}

void FakeTcpServer::addConnection()
{
    QMutexLocker lock(&mutex_);
    ++connections_;
}

void FakeTcpServer::addDisconnection()
{
    QMutexLocker lock(&mutex_);
    ++disconnections_;
}
