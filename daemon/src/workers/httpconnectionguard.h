#ifndef HTTPCONNECTIONGUARD_H
#define HTTPCONNECTIONGUARD_H

#include <QByteArray>
#include <QHostAddress>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

class QAbstractHttpServer;

// The listening socket of the HTTP server. It looks at every request of a connection before
// the server's parser reads it, and hands the parser one whole request at a time:
// - a body larger than MAX_REQUEST_BODY (declared, or arriving in chunks) is answered 413 and
//   the connection closed before the body is buffered; "Expect: 100-continue" within the
//   limit gets "100 Continue";
// - while a request is being answered (its handler may wait in a nested event loop), the
//   later bytes of its connection wait here until the answer has been written, so pipelined
//   requests are answered one after another, in order.
// The server works on a stand-in socket per connection, which passes the released bytes on
// and writes straight to the client's socket.
class HttpConnectionGuard : public QTcpServer
{
    Q_OBJECT
public:
    static constexpr qint64 MAX_REQUEST_BODY = 1048576;
    // Request line and headers together.
    static constexpr qint64 MAX_REQUEST_HEAD = 65536;

    explicit HttpConnectionGuard(QObject *parent = nullptr);
    ~HttpConnectionGuard() override;

    // Makes a guard as the server's child, listens on the address and port and binds the
    // server to it. False, with the guard gone, when listening fails; error then gets the text.
    static bool listen(QAbstractHttpServer *server, const QHostAddress &address, quint16 port,
                       QString *error = nullptr, quint16 *boundPort = nullptr);

protected:
    void incomingConnection(qintptr socketDescriptor) override;
};

// The socket the server sees for one connection.
class GuardedHttpSocket : public QTcpSocket
{
    Q_OBJECT
public:
    explicit GuardedHttpSocket(QTcpSocket *client, QObject *parent = nullptr);
    ~GuardedHttpSocket() override;

    qint64 bytesAvailable() const override;
    void close() override;
    void disconnectFromHost() override;

protected:
    qint64 readData(char *data, qint64 maxSize) override;
    qint64 readLineData(char *data, qint64 maxSize) override;
    qint64 writeData(const char *data, qint64 size) override;

private slots:
    void clientReadyRead();
    void clientDisconnected();
    void answerWritten();

private:
    // Releases the next request's bytes when none is being answered.
    void pump();
    // Where the request that begins the held bytes ends: its length, 0 while it is not
    // complete, -1 when it must be refused (status in refusal).
    qint64 requestLength(int &refusal);
    void refuse(int status);
    void finish();

    QPointer<QTcpSocket> client_;
    QByteArray held_; // received, not yet given to the parser
    QByteArray released_; // given to the parser, not yet read by it
    qint64 releaseLeft_ = 0; // bytes of the current request still to release
    bool answering_ = false; // a whole request went to the parser, its answer is not written
    bool answerPending_ = false; // the release after an answer is queued
    bool continueSent_ = false;
    bool closing_ = false;
};

#endif // HTTPCONNECTIONGUARD_H
