#include "smtpclient.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSslSocket>
#include <QThread>

namespace {

// The longest wait of one turn while a reply is awaited past the socket's own wait.
constexpr int WAIT_TURN_MS = 50;

} // namespace

SmtpClient::SmtpClient(const QString &host, int port, ConnectionType type)
    : socket_(nullptr),
      host_(host),
      port_(port),
      connectionType_(type)
{
    if (type == PlainTcp)
        socket_ = new QTcpSocket(this);
    else
        socket_ = new QSslSocket(this);
    connect(socket_, &QAbstractSocket::stateChanged, this, &SmtpClient::socketStateChanged);
    connect(socket_, &QAbstractSocket::errorOccurred, this, &SmtpClient::socketError);
    connect(socket_, &QIODevice::readyRead, this, &SmtpClient::socketReadyRead);
}

SmtpClient::~SmtpClient() = default;

bool SmtpClient::connectToHost()
{
    if (connectionType_ == ImplicitSsl) {
        auto *ssl = static_cast<QSslSocket *>(socket_);
        ssl->connectToHostEncrypted(host_, quint16(port_));
        if (!ssl->waitForEncrypted(connectionTimeout_)) {
            emit smtpError(ErrConnectTimeout);
            return false;
        }
    } else {
        socket_->connectToHost(host_, quint16(port_));
        if (!socket_->waitForConnected(connectionTimeout_)) {
            emit smtpError(ErrConnectTimeout);
            return false;
        }
    }

    try {
        waitForResponse();
        if (responseCode_ != 220) {
            emit smtpError(ErrServerReply);
            return false;
        }
        if (!command(QStringLiteral("EHLO ") + ehloName_, 250)) {
            emit smtpError(ErrServerReply);
            return false;
        }
        if (connectionType_ != StartTls)
            return true;

        if (!command(QStringLiteral("STARTTLS"), 220)) {
            emit smtpError(ErrServerReply);
            return false;
        }
        auto *ssl = static_cast<QSslSocket *>(socket_);
        ssl->startClientEncryption();
        if (!ssl->waitForEncrypted(connectionTimeout_)) {
            qDebug().noquote() << "SmtpClient: TLS handshake failed:" << ssl->errorString();
            return false;
        }
        if (!command(QStringLiteral("EHLO ") + ehloName_, 250)) {
            emit smtpError(ErrServerReply);
            return false;
        }
    } catch (const ResponseTimeoutException &) {
        return false;
    }
    return true;
}

bool SmtpClient::authenticate(const QString &user, const QString &password, AuthMethod method)
{
    try {
        bool accepted = true;
        if (method == AuthPlain) {
            const QByteArray credentials =
                QByteArray(1, '\0') + user.toUtf8() + QByteArray(1, '\0') + password.toUtf8();
            accepted = command(
                QStringLiteral("AUTH PLAIN ") + QString::fromLatin1(credentials.toBase64()), 235);
        } else if (method == AuthLogin) {
            accepted = command(QStringLiteral("AUTH LOGIN"), 334)
                       && command(QString::fromLatin1(user.toUtf8().toBase64()), 334)
                       && command(QString::fromLatin1(password.toUtf8().toBase64()), 235);
        }
        if (!accepted) {
            emit smtpError(ErrAuthRefused);
            return false;
        }
    } catch (const ResponseTimeoutException &) {
        emit smtpError(ErrAuthRefused);
        return false;
    }
    return true;
}

bool SmtpClient::authenticate()
{
    return authenticate(user_, password_, authMethod_);
}

QString SmtpClient::dataText(const QString &text)
{
    QString out;
    out.reserve(text.size() + text.size() / 32 + 2);
    bool lineStart = true;
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (lineStart && c == QLatin1Char('.'))
            out += QLatin1Char('.');
        lineStart = false;
        if (c == QLatin1Char('\n')) {
            if (i == 0 || text.at(i - 1) != QLatin1Char('\r'))
                out += QLatin1Char('\r');
            lineStart = true;
        }
        out += c;
    }
    return out;
}

bool SmtpClient::deliver(MimeMessage &message)
{
    try {
        if (!command(QStringLiteral("MAIL FROM: <") + message.sender().address() + QLatin1Char('>'),
                     250))
            return false;
        for (const MimeMessage::RecipientType type :
             {MimeMessage::To, MimeMessage::Cc, MimeMessage::Bcc}) {
            for (const EmailAddress *recipient : message.recipients(type)) {
                if (!command(QStringLiteral("RCPT TO: <") + recipient->address() + QLatin1Char('>'),
                             250))
                    return false;
            }
        }
        if (!command(QStringLiteral("DATA"), 354))
            return false;
        sendCommand(dataText(message.mimeText()));
        if (!command(QStringLiteral("."), 250))
            return false;
    } catch (const ResponseTimeoutException &) {
        return false;
    }
    return true;
}

void SmtpClient::quit()
{
    sendCommand(QStringLiteral("QUIT"));
}

bool SmtpClient::command(const QString &text, int expected)
{
    sendCommand(text);
    waitForResponse();
    return responseCode_ == expected;
}

void SmtpClient::waitForResponse()
{
    for (;;) {
        QElapsedTimer stopwatch;
        stopwatch.start();
        // A line already buffered needs no wait.
        if (!socket_->canReadLine() && !socket_->waitForReadyRead(responseTimeout_)) {
            // Events may still bring the data (e.g. a TLS record in pieces): wait in short
            // turns until the deadline.
            while (stopwatch.elapsed() < responseTimeout_ && !socket_->canReadLine()) {
                QCoreApplication::processEvents();
                const int left =
                    int(qMin<qint64>(WAIT_TURN_MS, responseTimeout_ - stopwatch.elapsed()));
                if (left <= 0)
                    break;
                if (socket_->state() == QAbstractSocket::ConnectedState)
                    socket_->waitForReadyRead(left);
                else
                    QThread::msleep(ulong(left));
            }
            qWarning().noquote() << "SmtpClient: no reply within" << responseTimeout_
                                 << "ms, waited" << stopwatch.elapsed() << "ms";
            if (!socket_->canReadLine()) {
                qWarning().noquote() << "SmtpClient:" << socket_->errorString();
                emit smtpError(ErrReplyTimeout);
                throw ResponseTimeoutException();
            }
        }

        while (socket_->canReadLine()) {
            responseText_ = QString::fromUtf8(socket_->readLine());
            bool ok = false;
            const int code = responseText_.left(3).toInt(&ok);
            responseCode_ = ok ? code : 0;
            if (responseCode_ >= 400 && responseCode_ <= 499)
                emit smtpError(ErrServerReply);
            if (responseCode_ >= 500 && responseCode_ <= 599)
                emit smtpError(ErrClientReply);
            if (responseText_.size() > 3 && responseText_.at(3) == QLatin1Char(' '))
                return;
        }
    }
}

void SmtpClient::sendCommand(const QString &text)
{
    socket_->write(text.toUtf8() + "\r\n");
    socket_->waitForBytesWritten(responseTimeout_);
}

void SmtpClient::socketStateChanged(QAbstractSocket::SocketState state)
{
    Q_UNUSED(state)
}

void SmtpClient::socketError(QAbstractSocket::SocketError error)
{
    if (socket_)
        qWarning().noquote() << "SmtpClient: socket error" << int(error) << socket_->errorString();
}

void SmtpClient::socketReadyRead() {}
