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
        // an answer that cannot be read).
        NoAnswer,
        Answered
    };

    // The largest answer taken whole; a longer one counts as no answer.
    static constexpr qint64 MAX_ANSWER_BYTES = 256 * 1024 * 1024;
    static constexpr int MAX_HEAD_BYTES = 64 * 1024;

    Outcome outcome = Outcome::NotSent;
    int status = 0;
    QByteArray body;

    // The whole exchange within timeoutMs; then it is aborted.
    static HttpExchange run(const QString &host, quint16 port, const QByteArray &request,
                            int timeoutMs);
};

} // namespace quillon

#endif // QUILLON_HTTPEXCHANGE_H
