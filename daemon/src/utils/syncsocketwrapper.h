#ifndef SYNCSOCKETWRAPPER_H
#define SYNCSOCKETWRAPPER_H

#include <QAbstractSocket>
#include <QByteArray>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QObject>
#include <QString>

#include <functional>

class QAuthenticator;
class QEventLoop;
class QNetworkProxy;
class QTcpSocket;
class QTimer;

// A blocking request/answer conversation over one TCP connection for the exchange workers.
// Every wait runs a nested event loop on the owner's thread, so that thread's timers and queued
// calls go on meanwhile; a wait ends on a socket event or when the wait time-out has passed.
// The wrapper knows nothing of the messages: the caller gives the bytes to send and a read
// function that takes the answer off the socket. Used only on the thread that created it.
class SyncSocketWrapper : public QObject
{
    Q_OBJECT
public:
    // Takes the socket and returns one complete answer, read by the caller's own rules.
    using ReadFunc = std::function<QByteArray(QTcpSocket *)>;

    static constexpr qint32 DEFAULT_WAIT_TIMEOUT = 30000;
    static constexpr qint32 MIN_WAIT_TIMEOUT = 1000;
    static constexpr qint32 FALLBACK_WAIT_TIMEOUT = 10000;

    // categoryName names the log category of every line; it must outlive the wrapper.
    explicit SyncSocketWrapper(const char *categoryName, QObject *parent = nullptr);
    ~SyncSocketWrapper() override;

    // Milliseconds for every wait; a value under 1000 is stored as 10000.
    void setWaitTimeout(qint32 ms);
    qint32 waitTimeout() const { return waitTimeout_; }

    bool isConnected() const;
    // Unconnected while no socket exists.
    QAbstractSocket::SocketState state() const;

    // Connects and waits until connected, refused or the wait time-out; whether connected.
    bool connectToHost(const QString &host, quint16 port);
    // Writes the message, waits for the first answer bytes and hands the socket to readFunc.
    // Empty when not connected or when nothing arrived.
    QByteArray sendMsg(const QByteArray &message, const ReadFunc &readFunc);
    // True when the socket is, or becomes within the wait time-out, unconnected.
    bool disconnectFromHost();

    // One wait with a timer of interval ms.
    void execLoop(qint32 interval);

private slots:
    void timeout();
    void connected();
    void disconnected();
    void errorOccurred(QAbstractSocket::SocketError error);
    void hostFound();
    void proxyAuthenticationRequired(const QNetworkProxy &proxy, QAuthenticator *authenticator);
    void stateChanged(QAbstractSocket::SocketState socketState);
    void readyRead();

private:
    QTcpSocket *socket();
    QEventLoop *eventLoop();
    QTimer *timer();
    void quitLoop();

    QLoggingCategory category_;
    QTcpSocket *socket_ = nullptr;
    QEventLoop *eventLoop_ = nullptr;
    QTimer *timer_ = nullptr;
    QElapsedTimer elapsed_;
    qint32 waitTimeout_ = DEFAULT_WAIT_TIMEOUT;
};

#endif // SYNCSOCKETWRAPPER_H
