#include "workers/httpconnectionguard.h"

#include "workers/basehttpworker.h"
#include "workers/httpreasonphrases.h"

#include <QAbstractHttpServer>
#include <QList>
#include <cstring>

namespace {

const QByteArray LINE_END = QByteArrayLiteral("\r\n");
const QByteArray HEAD_END = QByteArrayLiteral("\r\n\r\n");
const QByteArray CONTINUE_ANSWER = QByteArrayLiteral("HTTP/1.1 100 Continue\r\n\r\n");
const QByteArray INTERIM_PREFIX = QByteArrayLiteral("HTTP/1.1 100 ");

// Chunked bodies are held whole before they are released; their framing may add this much.
constexpr qint64 MAX_HELD_CHUNKED =
    HttpConnectionGuard::MAX_REQUEST_HEAD + 2 * HttpConnectionGuard::MAX_REQUEST_BODY;

bool parseDecimal(const QByteArray &text, qint64 &value)
{
    if (text.isEmpty())
        return false;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return false;
    }
    bool ok = false;
    value = text.toLongLong(&ok);
    return ok;
}

} // namespace

HttpConnectionGuard::HttpConnectionGuard(QObject *parent)
    : QTcpServer(parent)
{}

HttpConnectionGuard::~HttpConnectionGuard() = default;

bool HttpConnectionGuard::listen(QAbstractHttpServer *server, const QHostAddress &address,
                                 quint16 port, QString *error, quint16 *boundPort)
{
    if (!server)
        return false;
    auto *guard = new HttpConnectionGuard(server);
    if (!guard->QTcpServer::listen(address, port)) {
        if (error)
            *error = guard->errorString();
        delete guard;
        return false;
    }
    if (boundPort)
        *boundPort = guard->serverPort();
    server->bind(guard);
    return true;
}

void HttpConnectionGuard::incomingConnection(qintptr socketDescriptor)
{
    auto *client = new QTcpSocket;
    if (!client->setSocketDescriptor(socketDescriptor)) {
        delete client;
        return;
    }
    addPendingConnection(new GuardedHttpSocket(client, this));
}

GuardedHttpSocket::GuardedHttpSocket(QTcpSocket *client, QObject *parent)
    : QTcpSocket(parent),
      client_(client)
{
    client->setParent(this);
    // While a request is answered the client's later bytes stay with the client socket; this
    // keeps that socket from buffering more than a request head meanwhile.
    client->setReadBufferSize(HttpConnectionGuard::MAX_REQUEST_HEAD);
    setPeerAddress(client->peerAddress());
    setPeerPort(client->peerPort());
    setLocalAddress(client->localAddress());
    setLocalPort(client->localPort());
    setSocketState(QAbstractSocket::ConnectedState);
    QIODevice::open(QIODevice::ReadWrite);
    connect(client, &QTcpSocket::readyRead, this, &GuardedHttpSocket::clientReadyRead);
    connect(client, &QTcpSocket::disconnected, this, &GuardedHttpSocket::clientDisconnected);
    // Bytes may have come with the connection itself.
    QMetaObject::invokeMethod(this, &GuardedHttpSocket::clientReadyRead, Qt::QueuedConnection);
}

GuardedHttpSocket::~GuardedHttpSocket()
{
    // The base class would shut an engine down that this socket never had.
    setSocketState(QAbstractSocket::UnconnectedState);
}

qint64 GuardedHttpSocket::bytesAvailable() const
{
    return QIODevice::bytesAvailable() + released_.size();
}

void GuardedHttpSocket::close()
{
    disconnectFromHost();
    QIODevice::close();
}

void GuardedHttpSocket::disconnectFromHost()
{
    if (state() == QAbstractSocket::UnconnectedState)
        return;
    closing_ = true;
    held_.clear();
    if (client_ && client_->state() != QAbstractSocket::UnconnectedState) {
        setSocketState(QAbstractSocket::ClosingState);
        client_->disconnectFromHost();
        if (client_->state() != QAbstractSocket::UnconnectedState)
            return;
    }
    finish();
}

qint64 GuardedHttpSocket::readData(char *data, qint64 maxSize)
{
    const qint64 count = qMin<qint64>(maxSize, released_.size());
    if (count <= 0)
        return state() == QAbstractSocket::UnconnectedState && maxSize > 0 ? -1 : 0;
    std::memcpy(data, released_.constData(), size_t(count));
    released_.remove(0, count);
    return count;
}

qint64 GuardedHttpSocket::readLineData(char *data, qint64 maxSize)
{
    return QIODevice::readLineData(data, maxSize);
}

qint64 GuardedHttpSocket::writeData(const char *data, qint64 size)
{
    const QByteArray bytes = QByteArray::fromRawData(data, size);
    // The interim answer went out when the body was awaited: a second one would be taken as
    // the end of this request's answer.
    if (bytes.startsWith(INTERIM_PREFIX))
        return size;
    if (client_ && client_->state() == QAbstractSocket::ConnectedState)
        client_->write(data, size);
    if (answering_ && !answerPending_) {
        // The whole answer is written in one go once the handler has returned; release the
        // next request when control is back in an event loop.
        answerPending_ = true;
        QMetaObject::invokeMethod(this, &GuardedHttpSocket::answerWritten, Qt::QueuedConnection);
    }
    return size;
}

void GuardedHttpSocket::clientReadyRead()
{
    pump();
}

void GuardedHttpSocket::clientDisconnected()
{
    finish();
}

void GuardedHttpSocket::answerWritten()
{
    answerPending_ = false;
    answering_ = false;
    pump();
}

void GuardedHttpSocket::pump()
{
    while (!answering_ && !closing_ && client_) {
        held_.append(client_->readAll());
        if (held_.isEmpty())
            return;
        int refusal = 0;
        const qint64 length = requestLength(refusal);
        if (length < 0) {
            refuse(refusal);
            return;
        }
        if (length == 0)
            return;
        released_.append(held_.constData(), length);
        held_.remove(0, length);
        continueSent_ = false;
        answering_ = true;
        emit readyRead();
    }
}

qint64 GuardedHttpSocket::requestLength(int &refusal)
{
    const qsizetype headEnd = held_.indexOf(HEAD_END);
    if (headEnd < 0) {
        if (held_.size() > HttpConnectionGuard::MAX_REQUEST_HEAD) {
            refusal = 431;
            return -1;
        }
        return 0;
    }
    const qint64 headLength = headEnd + HEAD_END.size();
    if (headLength > HttpConnectionGuard::MAX_REQUEST_HEAD) {
        refusal = 431;
        return -1;
    }

    qint64 contentLength = -1;
    bool chunked = false;
    bool expectContinue = false;
    const QList<QByteArray> lines = held_.left(headEnd).split('\n');
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray &line = lines.at(i);
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0)
            continue;
        const QByteArray name = line.left(colon).trimmed().toLower();
        const QByteArray value = line.mid(colon + 1).trimmed();
        if (name == "content-length") {
            qint64 length = 0;
            if (!parseDecimal(value, length) || (contentLength >= 0 && contentLength != length)) {
                refusal = 400;
                return -1;
            }
            contentLength = length;
        } else if (name == "transfer-encoding") {
            chunked = chunked || value.toLower().contains("chunked");
        } else if (name == "expect") {
            expectContinue = value.toLower() == "100-continue";
        }
    }

    qint64 end = 0;
    if (chunked) {
        qint64 pos = headLength;
        qint64 body = 0;
        for (;;) {
            const qsizetype lineEnd = held_.indexOf(LINE_END, pos);
            if (lineEnd < 0)
                break;
            QByteArray sizeText = held_.mid(pos, lineEnd - pos);
            const qsizetype extension = sizeText.indexOf(';');
            if (extension >= 0)
                sizeText.truncate(extension);
            bool ok = false;
            const qint64 chunk = sizeText.trimmed().toLongLong(&ok, 16);
            if (!ok || chunk < 0) {
                refusal = 400;
                return -1;
            }
            body += chunk;
            if (body > HttpConnectionGuard::MAX_REQUEST_BODY) {
                refusal = 413;
                return -1;
            }
            pos = lineEnd + LINE_END.size();
            if (chunk == 0) {
                // Trailer lines up to an empty one.
                for (;;) {
                    const qsizetype trailerEnd = held_.indexOf(LINE_END, pos);
                    if (trailerEnd < 0)
                        break;
                    if (trailerEnd == pos) {
                        end = pos + LINE_END.size();
                        break;
                    }
                    pos = trailerEnd + LINE_END.size();
                }
                break;
            }
            if (held_.size() < pos + chunk + LINE_END.size())
                break;
            pos += chunk + LINE_END.size();
        }
        if (end == 0 && held_.size() > MAX_HELD_CHUNKED) {
            refusal = 413;
            return -1;
        }
    } else {
        if (contentLength > HttpConnectionGuard::MAX_REQUEST_BODY) {
            refusal = 413;
            return -1;
        }
        const qint64 whole = headLength + qMax<qint64>(contentLength, 0);
        if (held_.size() >= whole)
            end = whole;
    }

    if (end == 0 && expectContinue && !continueSent_ && client_) {
        continueSent_ = true;
        client_->write(CONTINUE_ANSWER);
    }
    return end;
}

void GuardedHttpSocket::refuse(int status)
{
    const QByteArray body = BaseHttpWorker::errorJson(status, QString());
    QByteArray answer = "HTTP/1.1 " + QByteArray::number(status) + ' '
                        + HttpReasonPhrases::phrase(status).toLatin1() + LINE_END;
    answer += "Content-Type: application/json" + LINE_END;
    answer += "Content-Length: " + QByteArray::number(body.size()) + LINE_END;
    answer += "Connection: close" + HEAD_END + body;
    if (client_)
        client_->write(answer);
    disconnectFromHost();
}

void GuardedHttpSocket::finish()
{
    if (state() == QAbstractSocket::UnconnectedState)
        return;
    closing_ = true;
    setSocketState(QAbstractSocket::UnconnectedState);
    emit disconnected();
    // The server lets go of a connection whose handler is not running; one that is comes
    // back to it when its answer has been written.
    if (!answering_)
        deleteLater();
}
