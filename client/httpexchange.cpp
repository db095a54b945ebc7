/*
 * Sends one request over a fresh TCP connection and gathers the answer under a single deadline.
 * run() ties the socket's and the timer's signals to lambdas that share its locals; incoming bytes
 * are drained into AnswerReader, which parses the head and then the body by chunks, by declared
 * length or up to the close of the connection. The first outcome reached wins: finish() records it
 * and ends the event loop, and later events change nothing.
 */
#include "client/httpexchange.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QList>
#include <QNetworkProxy>
#include <QTcpSocket>
#include <QTimer>

namespace quillon {

namespace {

// Reads one HTTP/1.1 answer from the bytes of a connection as they come. Each byte is looked
// at a bounded number of times: the head is searched from where the last search stopped, and
// body bytes are taken as they arrive, never held to be scanned again.
class AnswerReader
{
public:
    enum class State {
        More,
        Done,
        Broken
    };

    explicit AnswerReader(HttpExchange::Body body)
        : keep_(body == HttpExchange::Body::Kept)
    {}

    // With ended, the server has closed the connection after these bytes.
    State feed(const QByteArray &bytes, bool ended)
    {
        // headEnd_ also marks the phase: once it is set, all further bytes belong to the body.
        if (headEnd_ >= 0)
            return readBody(bytes, ended);
        head_ += bytes;
        // Steps back 3 bytes because the blank line may be split between reads: if the first 100
        // bytes end in "\r\n\r", the search resumes at 97 and finds the whole mark.
        const qsizetype end = head_.indexOf("\r\n\r\n", qMax<qsizetype>(0, searched_ - 3));
        if (end < 0) {
            searched_ = head_.size();
            return head_.size() > HttpExchange::MAX_HEAD_BYTES || ended ? State::Broken
                                                                        : State::More;
        }
        // The size is checked again here, since one read can bring both an oversized head and its
        // end.
        if (end > HttpExchange::MAX_HEAD_BYTES || !readHead(head_.left(end)))
            return State::Broken;
        headEnd_ = end + 4;
        // The read that ended the head may already hold body bytes: with the mark at 50, the body
        // starts at 54.
        const QByteArray rest = head_.mid(headEnd_);
        head_.clear();
        // Must come before the reserve, so that a declared length cannot claim more memory than
        // the cap.
        if (keep_ && length_ > HttpExchange::MAX_ANSWER_BYTES)
            return State::Broken;
        // A declared body is held in one block, not grown piece by piece.
        if (keep_ && length_ > 0 && !chunked_)
            body_.reserve(qsizetype(length_));
        // Called even when rest is empty: an answer without a body is complete now, and no further
        // bytes may come to say so.
        return readBody(rest, ended);
    }

    int status() const { return status_; }
    QByteArray body() const { return body_; }

private:
    enum class Chunk {
        SizeLine,
        Data,
        DataEnd
    };

    bool readHead(const QByteArray &head)
    {
        // Splitting at '\n' leaves a '\r' on the lines, which the trims below remove.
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
            // One line without a name before a colon refuses the whole answer.
            if (colon <= 0)
                return false;
            const QByteArray name = lines.at(i).left(colon).trimmed().toLower();
            const QByteArray value = lines.at(i).mid(colon + 1).trimmed();
            if (name == "content-length") {
                const qlonglong length = value.toLongLong(&ok);
                // A repeated header is accepted only with the same value: 10 and 10 pass, 10 and
                // 12 do not.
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

    // Body bytes, kept (up to the cap) or only counted.
    bool take(const char *data, qsizetype size)
    {
        // Counted even for a dropped body, because readBody() finds the end of a declared length
        // by this number.
        received_ += size;
        if (!keep_)
            return true;
        if (received_ > HttpExchange::MAX_ANSWER_BYTES)
            return false;
        body_.append(data, size);
        return true;
    }

    State readBody(const QByteArray &bytes, bool ended)
    {
        // Chunks take precedence over a declared length, except that a length of 0, as readHead()
        // sets for a 204, means there is nothing to read.
        if (chunked_ && length_ != 0)
            return readChunks(bytes, ended);
        if (length_ >= 0) {
            // Bytes past the declared length are ignored: with a length of 10, 8 received and 5
            // arriving, 2 are used and the answer is done.
            const qsizetype used = qsizetype(qMin<qint64>(bytes.size(), length_ - received_));
            if (!take(bytes.constData(), used))
                return State::Broken;
            if (received_ == length_)
                return State::Done;
            return ended ? State::Broken : State::More;
        }
        // Neither length nor chunks: the body runs to the end of the connection.
        if (!take(bytes.constData(), bytes.size()))
            return State::Broken;
        // Only the close can mark the end of such a body, so a cut one cannot be told from a whole
        // one.
        return ended ? State::Done : State::More;
    }

    State readChunks(const QByteArray &bytes, bool ended)
    {
        // What is left unread between calls is at most a part of a size line or of the line
        // end after the data: both short.
        pending_ += bytes;
        qsizetype at = 0;
        const State state = parseChunks(at);
        pending_.remove(0, at);
        return state == State::More && ended ? State::Broken : state;
    }

    // Moves at past what it has used and keeps its place in chunk_ and chunkLeft_, so input may
    // stop anywhere. From "3\r\nab" it takes "ab", leaves at on 5 and chunkLeft_ on 1, and returns
    // More; a following "c\r\n0\r\n" completes the chunk and returns Done.
    State parseChunks(qsizetype &at)
    {
        for (;;) {
            switch (chunk_) {
            case Chunk::SizeLine: {
                const qsizetype lineEnd = pending_.indexOf("\r\n", at);
                if (lineEnd < 0)
                    return pending_.size() - at > HttpExchange::MAX_CHUNK_LINE_BYTES ? State::Broken
                                                                                     : State::More;
                if (lineEnd - at > HttpExchange::MAX_CHUNK_LINE_BYTES)
                    return State::Broken;
                QByteArray sizeText = pending_.mid(at, lineEnd - at);
                const qsizetype extension = sizeText.indexOf(';');
                // The size is hexadecimal and may carry an extension: "1a;x=y" means 26 bytes.
                if (extension >= 0)
                    sizeText.truncate(extension);
                bool ok = false;
                const qlonglong size = sizeText.trimmed().toLongLong(&ok, 16);
                // Refuses a single oversized chunk before its data arrives; the sum over several
                // chunks is capped in take().
                if (!ok || size < 0 || (keep_ && size > HttpExchange::MAX_ANSWER_BYTES))
                    return State::Broken;
                at = lineEnd + 2;
                // The trailers that may follow the last chunk are not needed.
                if (size == 0)
                    return State::Done;
                chunkLeft_ = size;
                chunk_ = Chunk::Data;
                break;
            }
            case Chunk::Data: {
                const qsizetype used = qsizetype(qMin<qint64>(pending_.size() - at, chunkLeft_));
                if (!take(pending_.constData() + at, used))
                    return State::Broken;
                at += used;
                chunkLeft_ -= used;
                if (chunkLeft_ > 0)
                    return State::More;
                chunk_ = Chunk::DataEnd;
                break;
            }
            case Chunk::DataEnd:
                // Half of the line end stays in pending_ until the next bytes come.
                if (pending_.size() - at < 2)
                    return State::More;
                if (pending_.at(at) != '\r' || pending_.at(at + 1) != '\n')
                    return State::Broken;
                at += 2;
                chunk_ = Chunk::SizeLine;
                break;
            }
        }
    }

    const bool keep_;
    QByteArray head_;
    qsizetype searched_ = 0;
    qsizetype headEnd_ = -1;
    int status_ = 0;
    // -1 means that no length was declared, which differs from a declared 0.
    qint64 length_ = -1;
    bool chunked_ = false;
    QByteArray pending_;
    Chunk chunk_ = Chunk::SizeLine;
    qint64 chunkLeft_ = 0;
    qint64 received_ = 0;
    QByteArray body_;
};

} // namespace

HttpExchange HttpExchange::run(const QString &host, quint16 port, const QByteArray &request,
                               int timeoutMs, Body body)
{
    HttpExchange exchange;
    const QDeadlineTimer deadline(timeoutMs);
    // Everything here belongs to this call and this thread: no parent, no object of the caller.
    QEventLoop loop;
    QTcpSocket socket;
    socket.setProxy(QNetworkProxy::NoProxy);
    // Without a limit Qt would buffer whatever the server sends; with it, a large answer waits in
    // the connection until it is read.
    socket.setReadBufferSize(READ_BUFFER_BYTES);
    QTimer timer;
    timer.setSingleShot(true);
    AnswerReader reader(body);
    // Turns true on connection, just before the write. From then on a failure is NoAnswer, since
    // the server may have acted on the request.
    bool sent = false;
    bool finished = false;

    // Several signals can report one event, such as errorOccurred and then disconnected on a close
    // by the server; only the first call counts.
    const auto finish = [&](Outcome outcome) {
        if (finished)
            return;
        finished = true;
        exchange.outcome = outcome;
        loop.quit();
    };
    const auto readSome = [&](bool ended) {
        // Bytes that keep coming do not outlast the time-out, whether or not its timer has
        // had its turn yet.
        while (!finished) {
            if (deadline.hasExpired()) {
                finish(Outcome::NoAnswer);
                return;
            }
            const QByteArray bytes = socket.read(READ_BUFFER_BYTES);
            // The reader hears of the close only with the last buffered bytes, or it would take an
            // answer still being drained for a cut one. The read may be empty: a body without a
            // length still needs that final call to be done.
            const bool last = ended && socket.bytesAvailable() == 0;
            switch (reader.feed(bytes, last)) {
            case AnswerReader::State::Done:
                // Copied only for a whole answer; with the other outcomes status stays 0 and body
                // empty.
                exchange.status = reader.status();
                exchange.body = reader.body();
                finish(Outcome::Answered);
                return;
            case AnswerReader::State::Broken:
                finish(Outcome::NoAnswer);
                return;
            case AnswerReader::State::More:
                if (last)
                    finish(Outcome::NoAnswer);
                break;
            }
            // Returns to the event loop only with the buffer drained, since bytes left behind may
            // bring no readyRead of their own.
            if (socket.bytesAvailable() == 0)
                return;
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
                             // A close by the server can be the regular end of the body, so the
                             // reader decides whether the answer is whole.
                             readSome(true);
                         } else {
                             finish(Outcome::NoAnswer);
                         }
                     });

    timer.start(timeoutMs);
    socket.connectToHost(host, port);
    // connectToHost() may fail at once. A quit() before exec() has no effect, and finish() acts
    // only once, so a loop entered then would not be ended even by the timer. Other events of this
    // thread still run during the wait, but user input is held back.
    if (!finished)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    timer.stop();
    // Comes before abort(), which can emit disconnected and would otherwise call back into the
    // handlers.
    QObject::disconnect(&socket, nullptr, &loop, nullptr);
    socket.abort();
    return exchange;
}

} // namespace quillon
