#include "client/httpexchange.h"

#include <QEventLoop>
#include <QList>
#include <QNetworkProxy>
#include <QTcpSocket>
#include <QTimer>

namespace quillon {

namespace {

// Reads one HTTP/1.1 answer from the bytes of a connection as they come.
class AnswerReader
{
public:
    enum class State {
        More,
        Done,
        Broken
    };

    // With ended, the server has closed the connection after these bytes.
    State feed(const QByteArray &bytes, bool ended)
    {
        buffer_ += bytes;
        if (buffer_.size() > HttpExchange::MAX_ANSWER_BYTES)
            return State::Broken;
        if (headEnd_ < 0) {
            const qsizetype end = buffer_.indexOf("\r\n\r\n");
            if (end < 0)
                return buffer_.size() > HttpExchange::MAX_HEAD_BYTES || ended ? State::Broken
                                                                              : State::More;
            if (!readHead(buffer_.left(end)))
                return State::Broken;
            headEnd_ = end + 4;
        }
        return readBody(ended);
    }

    int status() const { return status_; }
    QByteArray body() const { return body_; }

private:
    bool readHead(const QByteArray &head)
    {
        const QList<QByteArray> lines = head.split('\n');
        const QList<QByteArray> first = lines.first().trimmed().split(' ');
        if (first.size() < 2 || !first.at(0).startsWith("HTTP/1."))
            return false;
        bool ok = false;
        status_ = first.at(1).toInt(&ok);
        if (!ok || status_ < 100 || status_ > 999)
            return false;
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype colon = lines.at(i).indexOf(':');
            if (colon <= 0)
                return false;
            const QByteArray name = lines.at(i).left(colon).trimmed().toLower();
            const QByteArray value = lines.at(i).mid(colon + 1).trimmed();
            if (name == "content-length") {
                const qlonglong length = value.toLongLong(&ok);
                if (!ok || length < 0 || (length_ >= 0 && length_ != length))
                    return false;
                length_ = length;
            } else if (name == "transfer-encoding") {
                chunked_ = value.toLower().contains("chunked");
            }
        }
        // No body in these answers, whatever the headers say.
        if (status_ == 204 || status_ == 304 || status_ < 200)
            length_ = 0;
        return true;
    }

    State readBody(bool ended)
    {
        const QByteArray rest = buffer_.mid(headEnd_);
        if (chunked_ && length_ != 0)
            return readChunks(rest);
        if (length_ >= 0) {
            if (rest.size() < length_)
                return ended ? State::Broken : State::More;
            body_ = rest.left(length_);
            return State::Done;
        }
        // Neither length nor chunks: the body runs to the end of the connection.
        if (!ended)
            return State::More;
        body_ = rest;
        return State::Done;
    }

    State readChunks(const QByteArray &rest)
    {
        QByteArray body;
        qsizetype at = 0;
        for (;;) {
            const qsizetype lineEnd = rest.indexOf("\r\n", at);
            if (lineEnd < 0)
                return State::More;
            QByteArray sizeText = rest.mid(at, lineEnd - at);
            const qsizetype extension = sizeText.indexOf(';');
            if (extension >= 0)
                sizeText.truncate(extension);
            bool ok = false;
            const qlonglong size = sizeText.trimmed().toLongLong(&ok, 16);
            if (!ok || size < 0 || size > HttpExchange::MAX_ANSWER_BYTES)
                return State::Broken;
            at = lineEnd + 2;
            if (size == 0) {
                body_ = body;
                return State::Done;
            }
            if (rest.size() < at + size + 2)
                return State::More;
            body += rest.mid(at, size);
            at += size + 2;
        }
    }

    QByteArray buffer_;
    qsizetype headEnd_ = -1;
    int status_ = 0;
    qint64 length_ = -1;
    bool chunked_ = false;
    QByteArray body_;
};

} // namespace

HttpExchange HttpExchange::run(const QString &host, quint16 port, const QByteArray &request,
                               int timeoutMs)
{
    HttpExchange exchange;
    // Everything here belongs to this call and this thread: no parent, no object of the caller.
    QEventLoop loop;
    QTcpSocket socket;
    socket.setProxy(QNetworkProxy::NoProxy);
    QTimer timer;
    timer.setSingleShot(true);
    AnswerReader reader;
    bool sent = false;
    bool finished = false;

    const auto finish = [&](Outcome outcome) {
        if (finished)
            return;
        finished = true;
        exchange.outcome = outcome;
        loop.quit();
    };
    const auto readSome = [&](bool ended) {
        switch (reader.feed(socket.readAll(), ended)) {
        case AnswerReader::State::Done:
            exchange.status = reader.status();
            exchange.body = reader.body();
            finish(Outcome::Answered);
            break;
        case AnswerReader::State::Broken:
            finish(Outcome::NoAnswer);
            break;
        case AnswerReader::State::More:
            if (ended)
                finish(Outcome::NoAnswer);
            break;
        }
    };

    QObject::connect(&timer, &QTimer::timeout, &loop,
                     [&]() { finish(sent ? Outcome::NoAnswer : Outcome::NotSent); });
    QObject::connect(&socket, &QTcpSocket::connected, &loop, [&]() {
        sent = true;
        socket.write(request);
    });
    QObject::connect(&socket, &QTcpSocket::readyRead, &loop, [&]() { readSome(false); });
    QObject::connect(&socket, &QTcpSocket::disconnected, &loop, [&]() {
        if (sent)
            readSome(true);
        else
            finish(Outcome::NotSent);
    });
    QObject::connect(&socket, &QTcpSocket::errorOccurred, &loop,
                     [&](QAbstractSocket::SocketError error) {
                         if (!sent) {
                             finish(Outcome::NotSent);
                         } else if (error == QAbstractSocket::RemoteHostClosedError) {
                             readSome(true);
                         } else {
                             finish(Outcome::NoAnswer);
                         }
                     });

    timer.start(timeoutMs);
    socket.connectToHost(host, port);
    if (!finished)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    timer.stop();
    QObject::disconnect(&socket, nullptr, &loop, nullptr);
    socket.abort();
    return exchange;
}

} // namespace quillon
