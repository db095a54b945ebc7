/*
 * Drives an SMTP dialogue as blocking steps over one socket: connect, optionally authenticate,
 * deliver, quit, in that order. Nearly every step goes through command, which writes a line, waits
 * for the whole reply and compares its code with the expected one. waitForResponse leaves the last
 * line's text and code in shared members and throws when no usable reply arrives; the public
 * operations turn that into false. All waits are cut into short turns by waitUntil, so a cancel
 * flag is noticed soon.
 */
#include "smtpclient.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSslSocket>
#include <QThread>

namespace {

// The longest wait of one turn while a reply is awaited past the socket's own wait.
constexpr int WAIT_TURN_MS = 50;
// What the socket buffers of the server's bytes at the most: replies are short, so more is a
// server that will not stop.
constexpr qint64 READ_BUFFER_BYTES = 64 * 1024;

} // namespace

SmtpClient::SmtpClient(const QString &host, int port, ConnectionType type)
    : socket_(nullptr),
      host_(host),
      port_(port),
      connectionType_(type)
{
    // The socket's class is fixed here, and the connection type has no setter: the casts to
    // QSslSocket in connectToHost rely on both.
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
    // The turns of a connection wait end early once the socket has given up.
    const auto connecting = [this](const std::function<bool(int)> &done) {
        // A turn also counts as done when the socket has given up, so the state is tested again
        // afterwards to tell a connection from a failure.
        return waitUntil(connectionTimeout_,
                         [this, &done](int ms) {
                             return done(ms)
                                    || socket_->state() == QAbstractSocket::UnconnectedState;
                         })
               && socket_->state() != QAbstractSocket::UnconnectedState;
    };
    if (connectionType_ == ImplicitSsl) {
        auto *ssl = static_cast<QSslSocket *>(socket_);
        ssl->connectToHostEncrypted(host_, quint16(port_));
        if (!connecting([ssl](int ms) { return ssl->isEncrypted() || ssl->waitForEncrypted(ms); })
            || !ssl->isEncrypted()) {
            // A cancelled wait also ends here, but without an error signal.
            if (!cancelled())
                emit smtpError(ErrConnectTimeout);
            return false;
        }
    } else {
        socket_->connectToHost(host_, quint16(port_));
        if (!connecting([this](int ms) {
                return socket_->state() == QAbstractSocket::ConnectedState
                       || socket_->waitForConnected(ms);
            })) {
            if (!cancelled())
                emit smtpError(ErrConnectTimeout);
            return false;
        }
    }
    // Far above MAX_REPLY_LINE, so a permitted line always fits in the buffer and canReadLine can
    // see its end.
    socket_->setReadBufferSize(READ_BUFFER_BYTES);

    try {
        waitForResponse();
        // The server speaks first: its greeting must be read before EHLO, or it would be taken for
        // the answer to EHLO.
        if (responseCode_ != 220) {
            emit smtpError(ErrServerReply);
            return false;
        }
        if (!command(QStringLiteral("EHLO ") + ehloName_, 250)) {
            emit smtpError(ErrServerReply);
            return false;
        }
        // Plain TCP and implicit TLS are ready after one EHLO; only STARTTLS goes on to upgrade
        // the connection.
        if (connectionType_ != StartTls)
            return true;

        if (!command(QStringLiteral("STARTTLS"), 220)) {
            emit smtpError(ErrServerReply);
            return false;
        }
        auto *ssl = static_cast<QSslSocket *>(socket_);
        // Nothing read before the handshake may pass for an answer inside TLS.
        const QByteArray early = ssl->readAll();
        if (!early.isEmpty())
            qWarning().noquote() << "SmtpClient: dropped" << early.size()
                                 << "bytes the server sent before TLS";
        ssl->startClientEncryption();
        if (!connecting([ssl](int ms) { return ssl->isEncrypted() || ssl->waitForEncrypted(ms); })
            || !ssl->isEncrypted()) {
            qDebug().noquote() << "SmtpClient: TLS handshake failed:" << ssl->errorString();
            return false;
        }
        // What the server announced before the handshake no longer counts once TLS is on, so the
        // client introduces itself again.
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
            // The PLAIN form is an empty authorization identity, a zero byte, the user, a zero
            // byte and the password. User "u" and password "p" give the bytes 00 75 00 70, sent as
            // "AHUAcA==".
            const QByteArray credentials =
                QByteArray(1, '\0') + user.toUtf8() + QByteArray(1, '\0') + password.toUtf8();
            accepted = command(
                QStringLiteral("AUTH PLAIN ") + QString::fromLatin1(credentials.toBase64()), 235);
        } else if (method == AuthLogin) {
            // The chain stops at the first unexpected code, so the password goes out only after
            // the server has answered the user name with 334.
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

// For "a", LF, ".b" the result is "a", CR LF, "..b": the LF gains a CR and the dot after it is
// doubled. Without the doubling, a line holding just "." would end the message early.
QString SmtpClient::dataText(const QString &text)
{
    QString out;
    out.reserve(text.size() + text.size() / 32 + 2);
    // The start of the text counts as a line start, so a leading dot is doubled too.
    bool lineStart = true;
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (lineStart && c == QLatin1Char('.'))
            out += QLatin1Char('.');
        lineStart = false;
        if (c == QLatin1Char('\n')) {
            // An LF that already follows a CR is left as it is, so CR LF does not become CR CR LF.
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
                // Any code but 250 for a single recipient ends the whole delivery before DATA, so
                // no recipient gets the message.
                if (!command(QStringLiteral("RCPT TO: <") + recipient->address() + QLatin1Char('>'),
                             250))
                    return false;
            }
        }
        if (!command(QStringLiteral("DATA"), 354))
            return false;
        // No reply is read here, as the server answers only after the closing dot. The CR LF that
        // sendCommand appends puts that dot on a line of its own.
        sendCommand(dataText(message.mimeText()));
        // The terminator bypasses dataText, which would double it.
        if (!command(QStringLiteral("."), 250))
            return false;
    } catch (const ResponseTimeoutException &) {
        return false;
    }
    return true;
}

void SmtpClient::quit()
{
    // sendCommand waits for the bytes to leave, within the response time-out, so QUIT has a chance
    // to go out before the client is destroyed.
    sendCommand(QStringLiteral("QUIT"));
}

bool SmtpClient::command(const QString &text, int expected)
{
    // A missing reply leaves through the exception instead of false, so callers need a handler for
    // it.
    sendCommand(text);
    waitForResponse();
    return responseCode_ == expected;
}

bool SmtpClient::waitUntil(int msec, const std::function<bool(int)> &turn)
{
    QElapsedTimer stopwatch;
    stopwatch.start();
    for (;;) {
        if (cancelled())
            return false;
        // With 120 ms and turns that use their full time, the turns get 50, 50 and 20 ms. A limit
        // of 0 still allows one turn of 0 ms, so data already there is found.
        const qint64 left = qMax<qint64>(0, msec - stopwatch.elapsed());
        if (turn(int(qMin<qint64>(WAIT_TURN_MS, left))))
            return true;
        if (stopwatch.elapsed() >= msec)
            return false;
    }
}

void SmtpClient::waitForResponse()
{
    // One deadline for the whole reply, however its lines are spread.
    QElapsedTimer stopwatch;
    stopwatch.start();
    int lines = 0;
    const auto failed = [this](const char *why) {
        qWarning().noquote() << "SmtpClient:" << why;
        emit smtpError(ErrReplyTimeout);
        throw ResponseTimeoutException();
    };
    const auto overlong = [this]() {
        // A full line's worth of bytes without a line end can no longer become a permitted line,
        // so the wait stops at once instead of running to the deadline.
        return !socket_->canReadLine() && socket_->bytesAvailable() >= MAX_REPLY_LINE;
    };
    for (;;) {
        // Recomputed for every round from the same stopwatch, so a server that trickles lines
        // cannot stretch the deadline.
        const int left = int(qMax<qint64>(0, responseTimeout_ - stopwatch.elapsed()));
        // Events may bring the data in pieces (e.g. a TLS record): short turns until the
        // deadline.
        const bool ready = waitUntil(left, [this, &overlong](int ms) {
            if (socket_->canReadLine() || overlong())
                return true;
            // Without a connection waitForReadyRead returns at once; sleeping keeps the turns from
            // spinning.
            if (socket_->state() == QAbstractSocket::ConnectedState)
                socket_->waitForReadyRead(ms);
            else
                QThread::msleep(ulong(ms));
            // Slots of this thread's other objects may run here, in the middle of an operation.
            QCoreApplication::processEvents();
            return socket_->canReadLine() || overlong();
        });
        // waitUntil returns false for a cancel as well as for a time-out; testing the flag first
        // keeps a cancel from being reported as a time-out.
        if (cancelled()) {
            qWarning().noquote() << "SmtpClient: cancelled while a reply was awaited";
            throw ResponseTimeoutException();
        }
        if (!ready) {
            qWarning().noquote() << "SmtpClient: no reply within" << responseTimeout_
                                 << "ms, waited" << stopwatch.elapsed() << "ms";
            qWarning().noquote() << "SmtpClient:" << socket_->errorString();
            emit smtpError(ErrReplyTimeout);
            throw ResponseTimeoutException();
        }
        if (overlong())
            failed("a reply line longer than the limit");

        while (socket_->canReadLine()) {
            const QByteArray line = socket_->readLine();
            // Catches a long line that arrived together with its line end, which overlong does not
            // see.
            if (line.size() > MAX_REPLY_LINE)
                failed("a reply line longer than the limit");
            if (++lines > MAX_REPLY_LINES)
                failed("a reply of more lines than the limit");
            responseText_ = QString::fromUtf8(line);
            bool ok = false;
            const int code = responseText_.left(3).toInt(&ok);
            // A line that does not start with a number gets 0, which matches no expected code.
            responseCode_ = ok ? code : 0;
            // Signalled for each such line, in addition to what the calling operation emits
            // itself.
            if (responseCode_ >= 400 && responseCode_ <= 499)
                emit smtpError(ErrServerReply);
            if (responseCode_ >= 500 && responseCode_ <= 599)
                emit smtpError(ErrClientReply);
            // "250-SIZE" has a hyphen after the code, so reading goes on; "250 OK" has a blank
            // there and ends the reply.
            if (responseText_.size() > 3 && responseText_.at(3) == QLatin1Char(' '))
                return;
        }
    }
}

void SmtpClient::sendCommand(const QString &text)
{
    socket_->write(text.toUtf8() + "\r\n");
    waitUntil(responseTimeout_, [this](int ms) {
        // A lost connection ends the wait too, since the remaining bytes could not leave any more.
        if (socket_->bytesToWrite() == 0 || socket_->state() != QAbstractSocket::ConnectedState)
            return true;
        socket_->waitForBytesWritten(ms);
        return socket_->bytesToWrite() == 0;
    });
}

void SmtpClient::socketStateChanged(QAbstractSocket::SocketState state)
{
    Q_UNUSED(state)
}

// Only logs; failures reach the user of the class through the operations' results and smtpError.
void SmtpClient::socketError(QAbstractSocket::SocketError error)
{
    if (socket_)
        qWarning().noquote() << "SmtpClient: socket error" << int(error) << socket_->errorString();
}

void SmtpClient::socketReadyRead() {}
