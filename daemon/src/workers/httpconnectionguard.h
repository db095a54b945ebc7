#ifndef HTTPCONNECTIONGUARD_H
#define HTTPCONNECTIONGUARD_H

#include "workers/httprequestframing.h"

#include "data/coreapiresult.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QPair>
#include <QPointer>
#include <QSet>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

#include <functional>

class GuardedHttpSocket;
class QAbstractHttpServer;
class QTimer;

// What the guard read of a whole request head, for the checks before its body.
struct HttpHead
{
    QByteArray method;
    QByteArray target; // as it came
    QString path; // decoded, as the server decodes it
    QUrl url; // as the server makes it, with the "Host" value (else the local address)
    QByteArray authorization; // the first such header's value, trimmed
    QList<QPair<QByteArray, QByteArray>> headers; // every header, its value trimmed
};

// What the guard asks of the routes it serves, once a request head that declares a body has
// been read and before the body is taken. The server's owner sets it where it sets up the
// routes; a part left empty asks nothing (every body is taken, no log-in runs).
struct HttpHeadCheck
{
    // The status that refuses the body of a request of the head before it is taken (404 for
    // no route, 413 for a route that takes no body; a 405 may name the methods in "Allow");
    // 0 when the route takes the body.
    std::function<int(const HttpHead &head, QByteArray &allow)> bodyRefusal;
    // Whether the request's route must have a cashier's log-in before its body is taken.
    std::function<bool(const HttpHead &head)> needsLogIn;
    // Runs the log-in of the head's credentials for the connection (which it may follow, so as
    // to stop once the client has gone) and gives the register's answer. It may wait in a
    // nested event loop, as a request's handler does.
    std::function<CoreApiResult(const HttpHead &head, GuardedHttpSocket *connection)> logIn;
};

// The listening socket of the HTTP server. It looks at every request of a connection before
// the server's parser reads it, and hands the parser one whole request at a time:
// - a body larger than MAX_REQUEST_BODY (declared, or arriving in chunks) is answered 413 and
//   the connection closed before the body is buffered; "Expect: 100-continue" within the
//   limit gets "100 Continue";
// - a connection's bytes are read only as far as its next request needs: up to a request head
//   (MAX_REQUEST_HEAD) until that head has been read and checked, then up to the end of its
//   body. While a request is being answered (its handler may wait in a nested event loop),
//   and while the earlier answers not yet sent exceed MAX_UNSENT_ANSWERS (a client that
//   does not read them), nothing more is read nor released: the client's later bytes wait in
//   the client socket's small buffer and the kernel's, and TCP holds the client back. So
//   pipelined requests are answered one after another, in order, within bounded memory;
// - a request that declares a body is checked when its head has been read, before its body is
//   taken, by the head check its owner set: one without a route, or whose route needs no log-in
//   and takes no body by its method, is answered as the check says (404, 413) and its
//   body never counted; one whose route needs a log-in, without Basic credentials or with
//   credentials the register refuses, is answered 401 (with good ones its body is taken, and
//   its route answers it); the log-in found good serves as the request's own;
// - a connection that has not sent its whole request head within the head time-out (from its
//   start, or from the first byte after an answer), or its body within the body time-out (from
//   the end of the head), or that stays idle after an answer (or leaves its answers unread)
//   longer than the idle time-out, is closed; at most maxConnections are open at once, and
//   maxConnectionsPerAddress from one peer address: the next one is closed at accept. At
//   maxConnections a connection from an address holding fewer than the address that holds
//   most is taken all the same: that address's connection idle longest (none of whose
//   requests is being answered) is closed to make room;
// - the body bytes received of the requests not yet handed on are counted against
//   maxBodiesInFlight: a body whose bytes go beyond it, or that begins while it is full, gets
//   503;
// - a refused request's answer is followed by the end of the daemon's sending; what the client
//   still sends is read and dropped for a short while, so that the refusal reaches it before
//   the connection is closed;
// - a request's handler finds its connection through GuardedHttpSocket::dispatching(), whose
//   clientGone() tells it the client has gone; the server itself sees the disconnection only
//   once the handler has returned, since it would let go of the request the handler still uses;
// - the server reads a connection only while a request is handed to it, and only that
//   request's bytes: before and after, it finds nothing to read. Heads that a parser could read
//   otherwise than the framing (see HttpRequestFraming) are refused with 400 before they are
//   handed on; should the server still leave bytes of the request it was handed, they are
//   dropped and the connection is closed after the answer, so that the server never serves a
//   request the guard did not frame, count and check.
// The server works on a stand-in socket per connection, which passes the released bytes on
// and writes straight to the client's socket.
class HttpConnectionGuard : public QTcpServer
{
    Q_OBJECT
public:
    static constexpr qint64 MAX_REQUEST_BODY = 1048576;
    // Request line and headers together.
    static constexpr qint64 MAX_REQUEST_HEAD = 65536;
    // Answer bytes not yet sent above which no further request of the connection is released.
    static constexpr qint64 MAX_UNSENT_ANSWERS = 65536;

    struct Limits
    {
        int headTimeoutMs = 30000;
        int bodyTimeoutMs = 60000;
        int idleTimeoutMs = 120000;
        int maxConnections = 256;
        int maxConnectionsPerAddress = 32;
        qint64 maxBodiesInFlight = 16 * 1048576;
    };

    HttpConnectionGuard(const Limits &limits, HttpHeadCheck check, QObject *parent = nullptr);
    ~HttpConnectionGuard() override;

    const Limits &limits() const { return limits_; }
    int connectionCount() const { return connections_; }
    qint64 bodiesInFlight() const { return bodiesInFlight_; }

    // Makes a guard with the limits and the head check as the server's child, listens on the
    // address and port and binds the server to it. False, with the guard gone, when listening
    // fails; error then gets the text.
    static bool listen(QAbstractHttpServer *server, const QHostAddress &address, quint16 port,
                       const Limits &limits, HttpHeadCheck check, QString *error = nullptr,
                       quint16 *boundPort = nullptr);

protected:
    void incomingConnection(qintptr socketDescriptor) override;

private:
    friend class GuardedHttpSocket;

    // Lines of which at most one a second is written, with the count since the last.
    struct Throttled
    {
        int unlogged = 0;
        QElapsedTimer logged;
        void log(const QString &what, const char *counted);
    };

    // At the connection cap: closes the connection idle longest of the address holding most
    // connections, when the peer holds fewer; false when none was closed.
    bool makeRoomFor(const QHostAddress &peer);

    Limits limits_;
    HttpHeadCheck check_;
    int connections_ = 0;
    QHash<QHostAddress, int> connectionsPerAddress_;
    QSet<GuardedHttpSocket *> open_; // the connections counted open
    Throttled refusals_;
    Throttled evictions_;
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
    // The log-in checked at the head of the request being handed on, when its "Authorization"
    // value is the one given; taken once.
    bool takeCheckedLogIn(const QByteArray &authorization, CoreApiResult &result);

    // The number of the request being handed to the server now, unique in the process; 0 while
    // none is.
    quint64 handOver() const { return handOver_; }
    // Called by a request's handler as it begins: the server has read the request by then.
    // What it left of the bytes it was handed is dropped, and the connection is closed after
    // the answer.
    void handlerStarted();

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
    void clientBytesWritten();
    void clientDisconnected();
    void answerWritten();
    void timedOut();

private:
    friend class HttpConnectionGuard;

    enum class Phase {
        None,
        Head, // awaiting a request head
        Body, // awaiting the body of a read head
        Idle, // between an answer and the next request's first byte
        Answering, // a request is with the server, or its head's log-in with the register
        Sending, // the earlier answers wait for the client to read them
        Lingering, // refused: what the client still sends is dropped until it closes
    };

    // Releases the next request's bytes when none is being answered.
    void pump();
    // The most bytes to hold for the request being read: its head, then its whole body.
    qint64 heldLimit() const;
    // The checks of a whole head before its body is taken: room for a body, and the log-in
    // the route needs. False when the request was refused, or the connection has gone.
    bool checkHead();
    // Hands the released request to the server, which runs its handler within.
    void dispatch();
    // Ends the server's reading of the request handed on; true when it left bytes of it, which
    // are dropped.
    bool dropUnread();
    // Counts the body bytes received of the read head against the guard's total; false when
    // they do not fit.
    bool countBody();
    void releaseBody();
    // Takes the connection off the guard's count of open ones, once.
    void uncount();
    // Whether the guard may close it to make room: none of its requests is being answered.
    bool isEvictable() const { return counted_ && !answering_ && !handlerRunning_; }
    // Closes it at once: timed out, or to make room for another.
    void evict();
    // Marks it active now: its idle time is counted from here.
    void touch();
    void setPhase(Phase phase);
    // Answers the status with its JSON error body (the message, or the status's phrase), and
    // with the header line given (the Basic challenge, "Allow"), then lingers and closes.
    void refuse(int status, const QString &message = QString(),
                const QByteArray &header = QByteArray());
    // Ends the sending side once the refusal has been written.
    void endSending();
    void finish();

    QPointer<QTcpSocket> client_;
    QPointer<HttpConnectionGuard> guard_;
    HttpRequestFraming framing_;
    QTimer *timer_;
    Phase phase_ = Phase::None;
    QByteArray held_; // received, not yet given to the parser
    QByteArray released_; // given to the parser, not yet read by it
    QHostAddress address_; // the peer, as the guard counts it
    qint64 countedBody_ = 0; // counted in the guard's bodies in flight
    qint64 dropped_ = 0; // bytes dropped while lingering
    QByteArray checkedAuthorization_; // the credentials whose log-in the head's check ran
    CoreApiResult checkedLogIn_;
    bool hasCheckedLogIn_ = false;
    bool headChecked_ = false; // the checks of the read head have passed
    bool answering_ = false; // a whole request went to the parser, its answer is not written
    bool answerPending_ = false; // the release after an answer is queued
    bool handlerRunning_ = false;
    bool readable_ = false; // the server may read the request being handed on
    bool leftUnread_ = false; // the server left bytes of the request handed on
    quint64 handOver_ = 0;
    quint64 activity_ = 0; // when it was last active, in the process's order of such moments
    bool disconnectPending_ = false; // the client went while the handler ran
    bool answered_ = false; // at least one answer was written
    bool counted_ = true; // in the guard's count of open connections
    bool continueSent_ = false;
    bool closing_ = false;
    bool lingering_ = false;
    bool sendingEnded_ = false;
};

#endif // HTTPCONNECTIONGUARD_H
