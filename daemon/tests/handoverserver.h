#ifndef HANDOVERSERVER_H
#define HANDOVERSERVER_H

#include "workers/httpconnectionguard.h"

#include <QAbstractHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QMutex>
#include <QSet>
#include <QStringList>
#include <QTcpSocket>

#include <utility>

// An HTTP server behind the connection guard that records every request it starts: its method,
// path with query and body, and the guard's hand-over it came in. Each request is answered 200
// with the text "<path> <body>", so that a client can tell which request an answer is for; one
// to "/echo" with its body alone, as it came (as a stored file is served). A request that asks
// for "100 Continue" gets one from the server first, as it reads the request, as an HTTP
// server may write it.
class HandOverServer : public QAbstractHttpServer
{
public:
    struct Served
    {
        QByteArray method;
        QByteArray target; // the path with its query
        QByteArray body;
        // 0 when the guard was not handing a request of this connection on; the hand-over's
        // number otherwise.
        quint64 handOver = 0;
    };

    explicit HandOverServer(QObject *parent = nullptr)
        : QAbstractHttpServer(parent)
    {}

    // Listens on 127.0.0.1 through a guard with the head check given (by default none: every
    // body is taken) and the limits (by default the guard's); 0 when that fails.
    quint16 listenGuarded(HttpHeadCheck check = HttpHeadCheck(),
                          const HttpConnectionGuard::Limits &limits = {})
    {
        quint16 port = 0;
        return HttpConnectionGuard::listen(this, QHostAddress::LocalHost, 0, limits,
                                           std::move(check), nullptr, &port)
                   ? port
                   : 0;
    }

    const QList<Served> &served() const { return served_; }
    // Requests started outside a hand-over, or more than one in a hand-over.
    int unguarded() const { return unguarded_; }
    void clear()
    {
        served_.clear();
        unguarded_ = 0;
    }

protected:
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override
    {
        auto *guarded = qobject_cast<GuardedHttpSocket *>(socket);
        Served served;
        served.method = methodName(request.method());
        served.target = request.url().toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority);
        served.body = request.body();
        if (guarded && GuardedHttpSocket::dispatching() == guarded && guarded->handOver() != 0
            && !handOvers_.contains(guarded->handOver())) {
            served.handOver = guarded->handOver();
            handOvers_.insert(served.handOver);
        } else {
            ++unguarded_;
        }
        served_.append(served);
        for (const auto &header : request.headers()) {
            if (header.first.compare("expect", Qt::CaseInsensitive) == 0
                && header.second.compare("100-continue", Qt::CaseInsensitive) == 0)
                socket->write("HTTP/1.1 100 Continue\r\n\r\n");
        }
        const QString path = request.url().path();
        makeResponder(request, socket)
            .write(path == QLatin1String("/echo") ? request.body()
                                                  : path.toUtf8() + ' ' + request.body(),
                   "text/plain");
        return true;
    }

    void missingHandler(const QHttpServerRequest &, QTcpSocket *) override {}

private:
    static QByteArray methodName(QHttpServerRequest::Method method)
    {
        switch (method) {
        case QHttpServerRequest::Method::Get:
            return "GET";
        case QHttpServerRequest::Method::Post:
            return "POST";
        case QHttpServerRequest::Method::Options:
            return "OPTIONS";
        default:
            return "OTHER";
        }
    }

    QList<Served> served_;
    QSet<quint64> handOvers_;
    int unguarded_ = 0;
};

// Catches, while it lives, the guard's line for a move outside its table of stages; every
// message goes on to the handler installed before it. One at a time; from any thread.
class StageFaultWatch
{
public:
    StageFaultWatch()
    {
        instance() = this;
        previous_ = qInstallMessageHandler(&StageFaultWatch::handler);
    }
    ~StageFaultWatch()
    {
        qInstallMessageHandler(previous_);
        instance() = nullptr;
    }
    StageFaultWatch(const StageFaultWatch &) = delete;
    StageFaultWatch &operator=(const StageFaultWatch &) = delete;

    // The lines caught since the last call.
    QStringList take()
    {
        QMutexLocker locker(&mutex_);
        return std::exchange(lines_, QStringList());
    }

private:
    static StageFaultWatch *&instance()
    {
        static StageFaultWatch *current = nullptr;
        return current;
    }
    static void handler(QtMsgType type, const QMessageLogContext &context, const QString &text)
    {
        StageFaultWatch *self = instance();
        if (!self)
            return;
        if (text.startsWith(QLatin1String("HTTP connection: no move from stage"))) {
            QMutexLocker locker(&self->mutex_);
            self->lines_.append(text);
        }
        if (self->previous_)
            self->previous_(type, context, text);
    }

    QMutex mutex_;
    QStringList lines_;
    QtMessageHandler previous_ = nullptr;
};

#endif // HANDOVERSERVER_H
