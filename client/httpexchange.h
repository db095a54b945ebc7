#ifndef QUILLON_HTTPEXCHANGE_H
#define QUILLON_HTTPEXCHANGE_H

#include <QByteArray>
#include <QString>

namespace quillon {

// One HTTP exchange on a connection of its own, run in an event loop of the calling thread:
// connect (never through a proxy), write the request, read one whole answer, close. No retry,
// no redirect, no second request: a request is on the line at most once.
struct HttpExchange
{
    enum class Outcome {
        // Nothing reached the server: no connection within the time.
        NotSent,
        // The request was written, but no whole answer came (time-out, connection dropped,
        // an answer that cannot be read or is larger than MAX_ANSWER_BYTES).
        NoAnswer,
        Answered
    };

    // The largest body taken. The daemon's answers are a few kilobytes but for a receipt's,
    // which repeats its items at about 430 bytes each: a receipt at the daemon's 1 MiB request
    // body limit (some 12 000 short items) is answered with about 5 MiB. A longer answer counts
    // as no answer, so that a hostile server costs the caller at most this much.
    static constexpr qint64 MAX_ANSWER_BYTES = 8 * 1024 * 1024;
    static constexpr int MAX_HEAD_BYTES = 64 * 1024;
    // A chunk's size line with its extensions.
    static constexpr int MAX_CHUNK_LINE_BYTES = 4096;
    // Bytes taken from the socket at a time, so that the time-out is seen between reads.
    static constexpr qint64 READ_BUFFER_BYTES = 256 * 1024;

    enum class Body {
        Kept,
        // Read and dropped, of any size: the caller needs the status alone.
        Dropped
    };

    Outcome outcome = Outcome::NotSent;
    int status = 0;
    QByteArray body;

    // The whole exchange within timeoutMs, wherever it is (connecting, the head, the body);
    // then it is aborted.
    static HttpExchange run(const QString &host, quint16 port, const QByteArray &request,
                            int timeoutMs, Body body = Body::Kept);
};

} // namespace quillon

#endif // QUILLON_HTTPEXCHANGE_H
