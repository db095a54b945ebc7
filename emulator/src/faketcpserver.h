#ifndef FAKETCPSERVER_H
#define FAKETCPSERVER_H

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QString>

class QThread;

// A TCP server on 127.0.0.1 that stands in for an outside server in tests. It runs on a thread
// of its own, so that a client blocked in a wait on the test's thread still gets the delayed
// parts of its answer. Whenever request bytes arrive on a connection and no answer is under
// way there, it plays the reply set last: answer segments, each after its delay from the one
// before; silence; or closing the connection. The reply can be changed while it runs, from any
// thread.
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
    void neverAnswer();
    void closeOnRequest();

    // Every byte received so far, over all connections.
    QByteArray received() const;
    int connectionCount() const;

    // A loopback port that nothing listens on, for "connection refused".
    static quint16 closedPort();

private:
    class Worker;
    struct Script
    {
        EReply reply = EReply::Silent;
        QList<Segment> segments;
    };

    void setScript(EReply reply, const QList<Segment> &segments);
    Script script() const;
    void addReceived(const QByteArray &bytes);
    void addConnection();

    mutable QMutex mutex_;
    Script script_;
    QByteArray received_;
    int connections_ = 0;
    quint16 port_ = 0;
    QThread *thread_ = nullptr;
    Worker *worker_ = nullptr;
};

#endif // FAKETCPSERVER_H
