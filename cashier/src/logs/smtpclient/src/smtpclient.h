#ifndef SMTPCLIENT_H
#define SMTPCLIENT_H

#include "mimemessage.h"

#include <QAbstractSocket>
#include <QObject>
#include <QString>
#include <QTcpSocket>

#include <atomic>
#include <functional>

// Sends one message to an SMTP server: plain TCP, TLS from the first byte or STARTTLS, AUTH
// PLAIN or LOGIN. Every operation blocks its thread until the server has answered or a time-out
// has passed. TLS uses the library's checks (peer certificate and host name verified); a failed
// handshake is a failed connection. A reply must be whole within the response time-out, with
// lines of at most MAX_REPLY_LINE octets and at most MAX_REPLY_LINES lines; what the server sent
// before STARTTLS is dropped when TLS starts. A cancel flag, when given, ends any wait within a
// short turn.
class SmtpClient : public QObject
{
    Q_OBJECT
public:
    enum ConnectionType {
        PlainTcp = 0,
        ImplicitSsl = 1,
        StartTls = 2,
    };
    Q_ENUM(ConnectionType)

    // The longest reply line (RFC 5321: 512 octets with its CR LF) and the most lines of one
    // reply the client reads.
    static constexpr int MAX_REPLY_LINE = 512;
    static constexpr int MAX_REPLY_LINES = 256;

    enum AuthMethod {
        AuthPlain = 0,
        AuthLogin = 1,
    };
    Q_ENUM(AuthMethod)

    enum SmtpError {
        ErrConnectTimeout = 0,
        ErrReplyTimeout = 1,
        ErrAuthRefused = 2,
        ErrServerReply = 3,
        ErrClientReply = 4,
    };
    Q_ENUM(SmtpError)

    explicit SmtpClient(const QString &host = QStringLiteral("localhost"), int port = 25,
                        ConnectionType type = PlainTcp);
    ~SmtpClient() override;

    const QString &host() const { return host_; }
    void setHost(const QString &host) { host_ = host; }
    int port() const { return port_; }
    void setPort(int port) { port_ = port; }
    ConnectionType connectionType() const { return connectionType_; }
    const QString &ehloName() const { return ehloName_; }
    void setEhloName(const QString &name) { ehloName_ = name; }
    const QString &user() const { return user_; }
    void setUser(const QString &user) { user_ = user; }
    const QString &password() const { return password_; }
    void setPassword(const QString &password) { password_ = password; }
    AuthMethod authMethod() const { return authMethod_; }
    void setAuthMethod(AuthMethod method) { authMethod_ = method; }
    int connectionTimeout() const { return connectionTimeout_; }
    void setConnectionTimeout(int msec) { connectionTimeout_ = msec; }
    int responseTimeout() const { return responseTimeout_; }
    void setResponseTimeout(int msec) { responseTimeout_ = msec; }
    const QString &responseText() const { return responseText_; }
    int responseCode() const { return responseCode_; }
    QTcpSocket *socket() { return socket_; }
    // A flag another thread may set to end the dialogue: every wait then ends at its next turn
    // and the operation fails without a signal. Null for none; it must outlive the client.
    void setCancelFlag(const std::atomic_bool *flag) { cancel_ = flag; }

    bool connectToHost();
    bool authenticate(const QString &user, const QString &password, AuthMethod method = AuthPlain);
    bool authenticate();
    bool deliver(MimeMessage &message);
    // Sends QUIT; reads no reply and leaves the connection to the destructor.
    void quit();

    // The message text as it goes out between DATA and ".": every bare LF made CR LF, and
    // every line that begins with "." given a second one.
    static QString dataText(const QString &text);

signals:
    void smtpError(SmtpClient::SmtpError e);

protected slots:
    void socketStateChanged(QAbstractSocket::SocketState state);
    void socketError(QAbstractSocket::SocketError error);
    void socketReadyRead();

private:
    // Raised by waitForResponse when no complete reply came in time; caught by the operation.
    class ResponseTimeoutException
    {};

    void waitForResponse();
    void sendCommand(const QString &text);
    // Sends the command and reads the reply; true when its code is the expected one.
    bool command(const QString &text, int expected);
    bool cancelled() const { return cancel_ && cancel_->load(); }
    // Waits in short turns until the condition holds, the time has passed or the send is
    // cancelled; true when the condition holds.
    bool waitUntil(int msec, const std::function<bool(int)> &turn);

    QTcpSocket *socket_;
    QString host_;
    qint32 port_;
    ConnectionType connectionType_;
    QString ehloName_ = QStringLiteral("localhost");
    QString user_;
    QString password_;
    AuthMethod authMethod_ = AuthPlain;
    qint32 connectionTimeout_ = 10000;
    qint32 responseTimeout_ = 10000;
    QString responseText_;
    qint32 responseCode_ = 0;
    const std::atomic_bool *cancel_ = nullptr;
};

#endif // SMTPCLIENT_H
