#ifndef FAKETCPSERVER_H
#define FAKETCPSERVER_H

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QString>

#include <functional>
#include <optional>

class QThread;

// A TCP server on 127.0.0.1 that stands in for an outside server in tests. It runs on a thread
// of its own, so that a client blocked in a wait on the test's thread still gets the delayed
// parts of its answer. Whenever request bytes arrive on a connection and no answer is under
// way there, it plays the reply set last: answer segments, each after its delay from the one
// before; silence; or closing the connection. A responder, when set, frames the requests
// instead and chooses each reply. The reply can be changed while it runs, from any thread.
class FakeTcpServer
{
public:
    struct Segment
    {
        int delayMs = 0;
        QByteArray bytes;
    };

    enum class EReply {
        Answer, // send the segments
        Silent, // read the request and never answer
        Close // close the connection when a request arrives
    };

    // Bytes made as they are sent, after the segments: the piece again and again, each after
    // intervalMs, or with no interval as fast as the peer reads, a few pieces at most waiting in
    // the socket; an answer of any size costs the server no memory.
    struct Stream
    {
        QByteArray piece;
        // Negative: until the connection ends.
        qint64 repeats = 0;
        int intervalMs = 0;
    };

    struct Reply
    {
        EReply kind = EReply::Silent;
        QList<Segment> segments;
        std::optional<Stream> stream;
        // Closes the connection once the answer is written.
        bool closeAfter = false;
    };

    // Given the bytes of a connection that no reply has used yet, takes one complete request off
    // their front and gives its reply, or gives nothing and leaves them while the request is
    // incomplete. Runs on the server's thread, once at a time.
    using Responder = std::function<std::optional<Reply>(QByteArray &pending)>;

    FakeTcpServer();
    ~FakeTcpServer();
    FakeTcpServer(const FakeTcpServer &) = delete;
    FakeTcpServer &operator=(const FakeTcpServer &) = delete;

    // Listens on 127.0.0.1 at a free port.
    bool start(QString *error = nullptr);
    // Closes every connection and the listening socket; start may follow again.
    void stop();
    quint16 port() const { return port_; }

    void answerAtOnce(const QByteArray &bytes);
    void answerLate(int delayMs, const QByteArray &bytes);
    void answerInSegments(const QList<Segment> &segments);
    // The head at once, then the stream.
    void answerStreamed(const QByteArray &head, const Stream &stream);
    // The bytes at once, then the connection closed.
    void answerAndClose(const QByteArray &bytes);
    void neverAnswer();
    void closeOnRequest();
    // Replaces the scripted reply; an empty responder brings the script back.
    void setResponder(const Responder &responder);

    // Stops listening and keeps the port number, so that connecting to it is refused; the open
    // connections stay. acceptConnections listens on that port again.
    void refuseConnections();
    bool acceptConnections(QString *error = nullptr);

    // Every byte received so far, over all connections.
    QByteArray received() const;
    int connectionCount() const;
    // Connections that ended, closed by either side.
    int disconnectionCount() const;

    // A loopback port that nothing listens on, for "connection refused".
    static quint16 closedPort();

private:
    class Worker;
    void setScript(EReply reply, const QList<Segment> &segments,
                   const std::optional<Stream> &stream = std::nullopt, bool closeAfter = false);
    // The reply to the pending bytes of a connection, by the responder or the script.
    std::optional<Reply> replyFor(QByteArray &pending);
    void addReceived(const QByteArray &bytes);
    void addConnection();
    void addDisconnection();

    mutable QMutex mutex_;
    Reply script_;
    Responder responder_;
    QByteArray received_;
    int connections_ = 0;
    int disconnections_ = 0;
    quint16 port_ = 0;
    QThread *thread_ = nullptr;
    Worker *worker_ = nullptr;
};

#endif // FAKETCPSERVER_H
