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

    bool listen(QString *error)
    {
        server_ = std::make_unique<QTcpServer>();
        QObject::connect(server_.get(), &QTcpServer::newConnection, this, [this] { accept(); });
        if (!server_->listen(QHostAddress::LocalHost, 0)) {
            if (error)
                *error = server_->errorString();
            server_.reset();
            return false;
        }
        return true;
    }

    quint16 port() const { return server_ ? server_->serverPort() : 0; }

    void close()
    {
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
    void accept()
    {
        while (QTcpSocket *socket = server_->nextPendingConnection()) {
            socket->setParent(this);
            sockets_.append(socket);
            owner_->addConnection();
            // An answer under way on this connection; new bytes meanwhile are only recorded.
            auto busy = std::make_shared<bool>(false);
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, busy] {
                owner_->addReceived(socket->readAll());
                if (*busy)
                    return;
                play(socket, busy);
            });
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    }

    void play(QTcpSocket *socket, const std::shared_ptr<bool> &busy)
    {
        const Script script = owner_->script();
        switch (script.reply) {
        case EReply::Silent:
            return;
        case EReply::Close:
            socket->disconnectFromHost();
            return;
        case EReply::Answer:
            *busy = true;
            sendFrom(socket, script.segments, 0, busy);
            return;
        }
    }

    static void sendFrom(QTcpSocket *socket, const QList<Segment> &segments, int index,
                         const std::shared_ptr<bool> &busy)
    {
        if (index >= segments.size()) {
            *busy = false;
            return;
        }
        // The socket as context: a connection gone before its turn drops the rest.
        QTimer::singleShot(segments.at(index).delayMs, Qt::PreciseTimer, socket,
                           [socket, segments, index, busy] {
                               socket->write(segments.at(index).bytes);
                               socket->flush();
                               sendFrom(socket, segments, index + 1, busy);
                           });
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
    worker_ = new Worker(this);
    worker_->moveToThread(thread_);
    thread_->start();
    bool ok = false;
    quint16 port = 0;
    QMetaObject::invokeMethod(
        worker_,
        [this, error, &ok, &port] {
            ok = worker_->listen(error);
            port = worker_->port();
        },
        Qt::BlockingQueuedConnection);
    if (!ok) {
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

void FakeTcpServer::neverAnswer()
{
    setScript(EReply::Silent, {});
}

void FakeTcpServer::closeOnRequest()
{
    setScript(EReply::Close, {});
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

quint16 FakeTcpServer::closedPort()
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 0;
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

void FakeTcpServer::setScript(EReply reply, const QList<Segment> &segments)
{
    QMutexLocker lock(&mutex_);
    script_.reply = reply;
    script_.segments = segments;
}

FakeTcpServer::Script FakeTcpServer::script() const
{
    QMutexLocker lock(&mutex_);
    return script_;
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
