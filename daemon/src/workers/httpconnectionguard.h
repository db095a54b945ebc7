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
#include <optional>

class GuardedHttpSocket;
class QAbstractHttpServer;
class QTimer;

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
    // For a HEAD request: 0 when it is answered as its GET would be (its route serves GET, or
    // no route takes the path and the GET's 404 answers it), else the status that refuses it
    // (405) with the methods its route serves for "Allow". Left empty, every HEAD is answered
    // as a GET.
    std::function<int(const HttpHead &head, QByteArray &allow)> headRefusal;
};

// The listening socket of the HTTP server. It looks at every request of a connection before
// the server's parser reads it, and hands the parser one whole request at a time:
// - a body larger than MAX_REQUEST_BODY (declared, or arriving in chunks) is answered 413 and
//   the connection closed before the body is buffered; "Expect: 100-continue" within the
//   limit gets one "100 Continue" (a server that writes its own as it reads the request handed
//   on has that one write dropped), but never from an HTTP/1.0 request, whose expectation is
//   ignored;
// - a HEAD request is handed to the server as a GET of the same target, and its answer reaches
//   the client as that GET's head (its "Content-Length" included) without the body; a HEAD to a
//   route that serves no GET is answered 405 by the guard, with "Allow" and no body, and the
//   connection goes on;
// - every other write of the server reaches the client as written, whatever its bytes. The
//   answer to a request that asks for the close ("close" in its "Connection" value, or
//   HTTP/1.0 without "keep-alive" there) carries "Connection: close" after its status line;
//   once it has been written the daemon ends its sending, and what the client sent after that
//   request is dropped, never read as a request, until the client closes or the short linger
//   of a refusal ends;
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
//   otherwise than the framing (see HttpRequestFraming) are refused with 400 (431 for more
//   header lines than the server reads) before they are handed on, and the server finds
//   nothing more to read once it has answered; should the server still leave bytes of the
//   request it was handed, they are dropped and the connection is closed after the answer, so
//   that the server never serves a request the guard did not frame, count and check;
// - at most MAX_ACCEPTS_PER_TURN connections are accepted in one turn of the event loop, and
//   one closed at accept is closed before anything is made for it: a storm of connections
//   opened again as soon as they are closed waits in the kernel's queue, and the connections
//   already taken are read and answered in every turn.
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
    static constexpr int MAX_ACCEPTS_PER_TURN = 8;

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
    // Takes connections again in the turn of the event loop after one that took its most.
    void nextTurn();

    Limits limits_;
    HttpHeadCheck check_;
    int connections_ = 0;
    QHash<QHostAddress, int> connectionsPerAddress_;
    QSet<GuardedHttpSocket *> open_; // the connections counted open
    Throttled refusals_;
    Throttled evictions_;
    qint64 bodiesInFlight_ = 0;
    int acceptsThisTurn_ = 0;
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
    bool isGone() const { return ending_ != Ending::Open; }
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

    // Where the connection's current request is. A connection starts in Head; the stages
    // follow one another as ALLOWED_STAGES lists, each with its timer (head, body or idle
    // time-out, or none while the request is with the register or the server):
    //   Head         -> CheckingHead, Body          a whole head read: its log-in, or its body
    //   CheckingHead -> Body                        the head's log-in was accepted
    //   Body         -> HandedOver, Sending,        the whole request is handed to the server,
    //                   AnswerQueued                or waits for the earlier answers to be
    //                                               read, or the guard answered it itself (a
    //                                               HEAD its route serves no GET for)
    //   Sending      -> HandedOver                  the answers were read
    //   HandedOver   -> Answering, AnswerQueued     the server read it and its handler runs, or
    //                                               the server answered it at once
    //   Answering    -> AnswerQueued, Idle          the answer is written, or the handler
    //                                               returned without one (the connection
    //                                               closes)
    //   AnswerQueued -> Idle                        the next request may be read
    //   Idle         -> Head, CheckingHead, Body    the next request's bytes came
    // (staying in a stage is no move: its timer goes on). A move outside the table is a fault of
    // the guard: it is logged at critical level, "HTTP connection: no move from stage <from> to
    // <to>" with the stages' names, and made all the same; the guard's tests and its fuzz
    // target fail on that line.
    // How the connection ends is the other half of its state (Ending); once it is no longer
    // Open, the stage still follows the request but starts no timer: the ending's runs (the
    // linger's), or none.
    enum class Stage {
        Head, // reading a request head (none of it may have come yet)
        CheckingHead, // the read head's log-in waits for the register
        Body, // the head was checked: reading its body (none for a head without)
        Sending, // the whole request waits until the client has read the earlier answers
        HandedOver, // the server may read the request now given to it
        Answering, // the server has read it; its handler runs
        AnswerQueued, // the answer is written; the next request is released from the loop
        Idle, // between an answer and the next request's first byte
    };
    //   Open -> Lingering: a refusal went out; what the client still sends is dropped
    //   Open, Lingering -> Closed: closing or closed, nothing more is read or answered
    enum class Ending {
        Open,
        Lingering,
        Closed,
    };
    static constexpr int STAGES = int(Stage::Idle) + 1;
    // ALLOWED_STAGES[from] has the bit 1 << to set for each stage a request may move to.
    static constexpr quint32 ALLOWED_STAGES[STAGES] = {
        /* Head */ 1u << int(Stage::CheckingHead) | 1u << int(Stage::Body),
        /* CheckingHead */ 1u << int(Stage::Body),
        /* Body */ 1u << int(Stage::HandedOver) | 1u << int(Stage::Sending)
            | 1u << int(Stage::AnswerQueued),
        /* Sending */ 1u << int(Stage::HandedOver),
        /* HandedOver */ 1u << int(Stage::Answering) | 1u << int(Stage::AnswerQueued),
        /* Answering */ 1u << int(Stage::AnswerQueued) | 1u << int(Stage::Idle),
        /* AnswerQueued */ 1u << int(Stage::Idle),
        /* Idle */ 1u << int(Stage::Head) | 1u << int(Stage::CheckingHead) | 1u << int(Stage::Body),
    };

    // What the request handed on (or answered by the guard) last asks of its answer, as its
    // head says: a fact of that request, set as it leaves the framing and carried out by the
    // answer's writes.
    enum AnswerRule : quint8 {
        CloseAfter = 1, // it asked for the close: the connection ends once the answer has gone
        CloseHeaderDue = 2, // the answer's "Connection: close" is not written yet
        HeadOnly = 4, // a HEAD: the answer's body is dropped after its head
    };
    using AnswerRules = quint8; // AnswerRule bits

    // The log-in the head's check ran, kept for the route of the request.
    struct CheckedLogIn
    {
        QByteArray authorization;
        CoreApiResult result;
    };

    // Moves the request to the stage (one the table allows) and, while the connection is open,
    // starts that stage's timer.
    void setStage(Stage stage);
    static const char *stageName(Stage stage);
    // Moves the connection towards its end and starts the linger's timer, or stops the timer.
    void setEnding(Ending ending);
    // Whether the head being read has passed its checks: its body may be read.
    bool headChecked() const { return stage_ == Stage::Body || stage_ == Stage::Sending; }
    // Whether a whole request went to the server, its answer not yet written.
    bool answering() const
    {
        return stage_ == Stage::HandedOver || stage_ == Stage::Answering
               || stage_ == Stage::AnswerQueued;
    }
    // Releases the next request's bytes when none is being answered.
    void pump();
    // The most bytes to hold for the request being read: its head, then its whole body.
    qint64 heldLimit() const;
    // The checks of a whole head before its body is taken: room for a body, and the log-in
    // the route needs. False when the request was refused, or the connection has gone.
    bool checkHead();
    // Hands the released request to the server, which runs its handler within.
    void dispatch();
    // The rules of the answer to the request the framing holds now.
    AnswerRules rulesOf(bool headOnly) const;
    // Of a write of the answer to a HEAD: how many of its bytes belong to the answer's head
    // (all of them until the empty line that ends it has been written, none after).
    qint64 headBytesOf(const char *data, qint64 size);
    // Answers the whole HEAD request held, whose route serves no GET, with the status's head
    // and "Allow"; the connection then goes on as after any answer.
    void answerHead(int status, const QByteArray &allow);
    // The work after a handler (the head's log-in, or a request's) has returned. The client
    // may have gone meanwhile: the server is told now, as it could not be while the handler
    // ran, and false is returned.
    bool handlerReturned();
    // Ends the server's reading of the request handed on; true when it left bytes of it, which
    // are dropped.
    bool dropUnread();
    // Counts the body bytes received of the read head against the guard's total; false when
    // they do not fit.
    bool countBody();
    void releaseBody();
    // Ends the current request: its framing, its body counted in flight, its "100 Continue"
    // and the log-in checked at its head.
    void endRequest();
    // Takes the connection off the guard's count of open ones, once.
    void uncount();
    // Whether the guard may close it to make room: none of its requests is being answered.
    bool isEvictable() const { return counted_ && !answering() && handlerDepth_ == 0; }
    // Closes it at once: timed out, or to make room for another.
    void evict();
    // Marks it active now: its idle time is counted from here.
    void touch();
    // Answers the status with its JSON error body (the message, or the status's phrase), and
    // with the header line given (the Basic challenge, "Allow"), then lingers and closes. A
    // HEAD's answer is the same head, its "Content-Length" the body's, without the body.
    void refuse(int status, const QString &message = QString(),
                const QByteArray &header = QByteArray());
    // Ends the sending once what was written has gone, and drops what the client still sends
    // until it closes or the linger ends: after a refusal, or the answer to a request that
    // asked for the close.
    void linger();
    // Ends the sending side once the answers written have gone.
    void endSending();
    void finish();

    QPointer<QTcpSocket> client_;
    QPointer<HttpConnectionGuard> guard_;
    HttpRequestFraming framing_;
    QTimer *timer_;
    Stage stage_ = Stage::Head;
    Ending ending_ = Ending::Open;
    QByteArray held_; // received, not yet given to the parser
    QByteArray released_; // given to the parser, not yet read by it
    QHostAddress address_; // the peer, as the guard counts it
    qint64 countedBody_ = 0; // counted in the guard's bodies in flight
    qint64 dropped_ = 0; // bytes dropped while lingering
    std::optional<CheckedLogIn> checkedLogIn_;
    quint64 handOver_ = 0;
    quint64 activity_ = 0; // when it was last active, in the process's order of such moments
    int handlerDepth_ = 0; // handlers of it running: its head's log-in, or a request's
    bool counted_ = true; // in the guard's count of open connections
    bool answered_ = false; // at least one answer was written
    bool continueSent_ = false;
    AnswerRules answer_ = 0;
    // Of the answer to a HEAD: the bytes of the empty line ending its head written so far (4
    // once the head is whole).
    int answerHeadEnd_ = 0;
    bool leftUnread_ = false; // the server left bytes of a request handed on
    bool sendingEnded_ = false;
};

#endif // HTTPCONNECTIONGUARD_H
