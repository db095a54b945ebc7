#ifndef HTTPCONNECTIONGUARD_H
#define HTTPCONNECTIONGUARD_H

#include "workers/httprequestframing.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

class QAbstractHttpServer;
class QTimer;

// The listening socket of the HTTP server. It looks at every request of a connection before
// the server's parser reads it, and hands the parser one whole request at a time:
// - a body larger than MAX_REQUEST_BODY (declared, or arriving in chunks) is answered 413 and
//   the connection closed before the body is buffered; "Expect: 100-continue" within the
//   limit gets "100 Continue";
// - while a request is being answered (its handler may wait in a nested event loop), the
//   later bytes of its connection wait here until the answer has been written, so pipelined
//   requests are answered one after another, in order;
// - a connection that has not sent its whole request head within the head time-out (from its
//   start, or from the first byte after an answer), or its body within the body time-out (from
//   the end of the head), or that stays idle after an answer longer than the idle time-out, is
//   closed; at most maxConnections are open at once, the next one is closed at accept;
// - bodies being received are counted against maxBodiesInFlight (a chunked one at
//   MAX_REQUEST_BODY, since its size is not known): a body beyond it gets 503 before it is read;
// - a request's handler finds its connection through GuardedHttpSocket::dispatching(), whose
//   clientGone() tells it the client has gone; the server itself sees the disconnection only
//   once the handler has returned, since it would let go of the request the handler still uses.
// The server works on a stand-in socket per connection, which passes the released bytes on
// and writes straight to the client's socket.
class HttpConnectionGuard : public QTcpServer
{
    Q_OBJECT
public:
    static constexpr qint64 MAX_REQUEST_BODY = 1048576;
    // Request line and headers together.
    static constexpr qint64 MAX_REQUEST_HEAD = 65536;

    struct Limits
    {
        int headTimeoutMs = 30000;
        int bodyTimeoutMs = 60000;
        int idleTimeoutMs = 120000;
        int maxConnections = 256;
        qint64 maxBodiesInFlight = 16 * 1048576;
    };

    explicit HttpConnectionGuard(QObject *parent = nullptr);
    ~HttpConnectionGuard() override;

    // The limits of the guards made from now on (the defaults above until it is called).
    static void setLimits(const Limits &limits);
    const Limits &limits() const { return limits_; }
    int connectionCount() const { return connections_; }
    qint64 bodiesInFlight() const { return bodiesInFlight_; }

    // Makes a guard as the server's child, listens on the address and port and binds the
    // server to it. False, with the guard gone, when listening fails; error then gets the text.
    static bool listen(QAbstractHttpServer *server, const QHostAddress &address, quint16 port,
                       QString *error = nullptr, quint16 *boundPort = nullptr);

protected:
    void incomingConnection(qintptr socketDescriptor) override;

private:
    friend class GuardedHttpSocket;

    Limits limits_;
    int connections_ = 0;
    int refusedUnlogged_ = 0;
    QElapsedTimer refusalLogged_;
    qint64 bodiesInFlight_ = 0;
};

// The socket the server sees for one connection.
class GuardedHttpSocket : public QTcpSocket
{
    Q_OBJECT
public:
    GuardedHttpSocket(QTcpSocket *client, HttpConnectionGuard *guard);
    ~GuardedHttpSocket() override;

    // The connection whose request is being handed to the server right now (its handler runs
    // within), null outside of that.
    static GuardedHttpSocket *dispatching();
    // Whether the client has gone (closed, timed out or refused).
    bool isGone() const { return closing_; }

    qint64 bytesAvailable() const override;
    void close() override;
    void disconnectFromHost() override;

signals:
    // The client has gone; emitted at once, also while a handler of this connection runs
    // (whose disconnected() the server sees only once the handler has returned).
    void clientGone();

protected:
    qint64 readData(char *data, qint64 maxSize) override;
    qint64 readLineData(char *data, qint64 maxSize) override;
    qint64 writeData(const char *data, qint64 size) override;

private slots:
    void clientReadyRead();
    void clientDisconnected();
    void answerWritten();
    void timedOut();

private:
    enum class Phase {
        None,
        Head, // awaiting a request head
        Body, // awaiting the body of a read head
        Idle, // between an answer and the next request's first byte
        Answering, // a request is with the server
    };

    // Releases the next request's bytes when none is being answered.
    void pump();
    // Hands the released request to the server, which runs its handler within.
    void dispatch();
    // Counts the body of the read head against the guard's total; false when it does not fit.
    bool reserveBody();
    void releaseBody();
    // Takes the connection off the guard's count of open ones, once.
    void uncount();
    void setPhase(Phase phase);
    void refuse(int status);
    void finish();

    QPointer<QTcpSocket> client_;
    QPointer<HttpConnectionGuard> guard_;
    HttpRequestFraming framing_;
    QTimer *timer_;
    Phase phase_ = Phase::None;
    QByteArray held_; // received, not yet given to the parser
    QByteArray released_; // given to the parser, not yet read by it
    qint64 reservedBody_ = 0; // counted in the guard's bodies in flight
    bool answering_ = false; // a whole request went to the parser, its answer is not written
    bool answerPending_ = false; // the release after an answer is queued
    bool handlerRunning_ = false;
    bool disconnectPending_ = false; // the client went while the handler ran
    bool answered_ = false; // at least one answer was written
    bool counted_ = true; // in the guard's count of open connections
    bool continueSent_ = false;
    bool closing_ = false;
};

#endif // HTTPCONNECTIONGUARD_H
