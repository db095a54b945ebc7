#ifndef RAWHTTPCLIENT_H
#define RAWHTTPCLIENT_H

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QPair>
#include <QString>
#include <QTcpSocket>

// A client that speaks exact HTTP bytes over a loopback socket, and the request helpers of the
// HTTP tests. Qt alone: the tests of the client library use it beside quillon.
namespace httptest {

// The safety limit of every wait; never a measure of speed.
constexpr int WAIT_MS = 20000;

struct Response
{
    int status = 0;
    QByteArray reason;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;

    QByteArray header(const QByteArray &name) const
    {
        for (const auto &h : headers) {
            if (h.first.compare(name, Qt::CaseInsensitive) == 0)
                return h.second;
        }
        return QByteArray();
    }
    bool hasHeader(const QByteArray &name) const
    {
        for (const auto &h : headers) {
            if (h.first.compare(name, Qt::CaseInsensitive) == 0)
                return true;
        }
        return false;
    }
};

// A client on a raw socket: writes the bytes it is given and reads answers one by one, by
// their Content-Length. Blocking: it lives on the test's thread, the server on its own.
class RawClient
{
public:
    bool connectTo(quint16 port)
    {
        socket_.connectToHost(QHostAddress::LocalHost, port);
        return socket_.waitForConnected(WAIT_MS);
    }
    void send(const QByteArray &bytes)
    {
        socket_.write(bytes);
        socket_.waitForBytesWritten(WAIT_MS);
    }
    // The next answer; false when none came whole.
    bool read(Response &response)
    {
        response = Response();
        qsizetype headEnd = -1;
        while ((headEnd = buffer_.indexOf("\r\n\r\n")) < 0) {
            if (!fill())
                return false;
        }
        const QList<QByteArray> lines = buffer_.left(headEnd).split('\n');
        const QList<QByteArray> statusLine = lines.first().trimmed().split(' ');
        if (statusLine.size() < 2)
            return false;
        response.status = statusLine.at(1).toInt();
        response.reason =
            lines.first().trimmed().mid(statusLine.at(0).size() + statusLine.at(1).size() + 2);
        qint64 length = 0;
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype colon = lines.at(i).indexOf(':');
            const QByteArray name = lines.at(i).left(colon).trimmed();
            const QByteArray value = lines.at(i).mid(colon + 1).trimmed();
            response.headers.append({name, value});
            if (name.compare("content-length", Qt::CaseInsensitive) == 0)
                length = value.toLongLong();
        }
        buffer_.remove(0, headEnd + 4);
        while (buffer_.size() < length) {
            if (!fill())
                return false;
        }
        response.body = buffer_.left(length);
        buffer_.remove(0, length);
        return true;
    }
    // Whether the server closed the connection (after what was read).
    bool waitClosed()
    {
        while (socket_.state() == QAbstractSocket::ConnectedState) {
            if (!socket_.waitForReadyRead(WAIT_MS)
                && socket_.state() == QAbstractSocket::ConnectedState)
                return false;
            buffer_.append(socket_.readAll());
        }
        return true;
    }
    QByteArray unread() const { return buffer_; }
    QTcpSocket &socket() { return socket_; }

    // One request and its answer.
    static Response request(quint16 port, const QByteArray &bytes)
    {
        RawClient client;
        Response response;
        if (client.connectTo(port)) {
            client.send(bytes);
            client.read(response);
        }
        return response;
    }

private:
    bool fill()
    {
        if (socket_.bytesAvailable() == 0 && !socket_.waitForReadyRead(WAIT_MS))
            return false;
        buffer_.append(socket_.readAll());
        return true;
    }

    QTcpSocket socket_;
    QByteArray buffer_;
};

// Request heads that a parser could read otherwise than the guard's framing, each followed by
// the body (declared by its length where the head declares one).
inline QList<std::pair<const char *, QByteArray>> ambiguousHeads(const QByteArray &body)
{
    const QByteArray start = "POST /nothing HTTP/1.1\r\nHost: x\r\n";
    const QByteArray length =
        "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
    return {
        {"blank in a name", start + "X Y: 1\r\n" + length},
        {"blank before the colon", start + "X-Y : 1\r\n" + length},
        {"NUL in a name", start + QByteArray("X\0Y: 1\r\n", 9) + length},
        {"control byte in a name", start + "X\x01Y: 1\r\n" + length},
        {"non-ASCII byte in a name", start + "X\xd0Y: 1\r\n" + length},
        {"NUL in a value", start + QByteArray("X: a\0b\r\n", 9) + length},
        {"line without a colon", start + "XY\r\n" + length},
        {"empty name", start + ": 1\r\n" + length},
        {"folded line", start + "X: 1\r\n 2\r\n" + length},
        {"bare LF", start + "X: 1\n" + length},
        {"bare CR", start + "X: 1\rY: 2\r\n" + length},
        {"length twice, the same",
         start + "Content-Length: " + QByteArray::number(body.size()) + "\r\n" + length},
        {"length with chunks", start + "Transfer-Encoding: chunked\r\n" + length},
        {"chunks twice",
         start + "Transfer-Encoding: chunked\r\nTransfer-Encoding: chunked\r\n\r\n" + body},
        {"other coding", start + "Transfer-Encoding: gzip, chunked\r\n\r\n" + body},
        {"request line of two words", "POST /nothing\r\nHost: x\r\n" + length},
        {"request line of four words", "POST /nothing x HTTP/1.1\r\n" + length},
        {"two blanks in the request line", "POST  /nothing HTTP/1.1\r\n" + length},
        {"not HTTP/1", "POST /nothing HTTP/2.0\r\n" + length},
        {"method not a token", "P(ST /nothing HTTP/1.1\r\n" + length},
        {"control byte in the target", "POST /nothing\x7f HTTP/1.1\r\n" + length},
        {"empty line first", "\r\nPOST /nothing HTTP/1.1\r\n" + length},
        {"upgrade", start + "Connection: keep-alive, Upgrade\r\nUpgrade: websocket\r\n" + length},
    };
}

// Bodies that begin as an answer (or an interim answer) would, as a stored file may: each goes
// out as it is, and a client reads it as the answer's body alone.
inline QList<std::pair<const char *, QByteArray>> answerLikeBodies()
{
    const QByteArray interim = "HTTP/1.1 100 Continue\r\n\r\n";
    const QByteArray forged = "{\"result\":0,\"forged\":\"x\"}";
    return {
        {"interim answer, then a forged one",
         interim + "HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(forged.size())
             + "\r\n\r\n" + forged},
        {"interim answer alone", interim},
        {"start of an interim answer", "HTTP/1.1 100 "},
        {"interim answer of HTTP/1.0", "HTTP/1.0 100 Continue\r\n\r\n"},
        {"final answer", "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n"},
    };
}

// A head of the given number of header lines ("Host", fillers, then the "Content-Length" of the
// body), followed by the body.
inline QByteArray headOfLines(const QByteArray &target, int lines, const QByteArray &body)
{
    QByteArray head = "POST " + target + " HTTP/1.1\r\nHost: x\r\n";
    for (int i = 2; i < lines; ++i)
        head += "X-" + QByteArray::number(i) + ": " + QByteArray::number(i) + "\r\n";
    return head + "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

inline QByteArray get(const QByteArray &path, const QByteArray &extraHeaders = QByteArray())
{
    return "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + extraHeaders + "\r\n";
}

inline QByteArray basic(const QString &login, const QString &password)
{
    return "Basic " + (login + QLatin1Char(':') + password).toUtf8().toBase64();
}

} // namespace httptest

#endif // RAWHTTPCLIENT_H
