#ifndef HTTPREQUESTFRAMING_H
#define HTTPREQUESTFRAMING_H

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>
#include <QtGlobal>

// A whole request head as the framing read it.
struct HttpHead
{
    QByteArray method;
    QByteArray target; // as it came
    QString path; // decoded, as the server decodes it
    QUrl url; // as the server makes it, with the "Host" value (else the local address)
    QByteArray authorization; // the first such header's value, its blanks around removed
    QList<QPair<QByteArray, QByteArray>> headers; // every header, its blanks around removed
};

// Finds where one HTTP/1.1 request ends in the bytes a connection has sent: its head (request
// line and headers, up to the empty line) and its body, by "Content-Length" or in chunks. It
// keeps its place between calls, so that bytes arriving a few at a time are looked at once
// each: the work is linear in the request's length however it is split.
//
// A head is read strictly, and refused (400) where another parser could frame it otherwise:
// lines end with CR LF alone; the request line is "METHOD SP target SP HTTP/1.x"; each header
// line is a token, its colon right after it, and a value without NUL (so no folded lines); and
// "Content-Length" and "Transfer-Encoding" (which must be "chunked") stand once, not both. A
// chunked body ends with its last chunk and an empty line: trailer fields are refused too. A head
// of more than MAX_HEADER_LINES header lines is refused with 431 (the HTTP server would read it
// without its headers), and one that asks to upgrade the connection (an "Upgrade" header with
// "upgrade" in a "Connection" value) with 400: the server would take what follows to another
// protocol, which the daemon does not serve.
//
// The bytes given to advance() are those of the connection from the request's first byte on;
// between two calls they only grow at their end. reset() starts the next request, whose bytes
// then begin at 0 again. The head it read is handed out by head() once it is complete: the one
// reading of a head that every check before the server takes.
class HttpRequestFraming
{
public:
    enum class State {
        Incomplete, // more bytes are needed
        Complete, // length() bytes make the request
        Refused, // answer refusal() and close
    };

    // The most header lines the HTTP server reads of a head.
    static constexpr int MAX_HEADER_LINES = 100;

    // localHost: the "host:port" a URL takes for a head without "Host".
    HttpRequestFraming(qint64 maxHead, qint64 maxBody, const QByteArray &localHost = QByteArray());

    State advance(const QByteArray &bytes);
    void reset();

    State state() const { return state_; }
    qint64 length() const { return length_; }
    int refusal() const { return refusal_; }
    bool headComplete() const { return headLength_ > 0; }
    // The head read; empty until headComplete(), and for a refused head.
    const HttpHead &head() const { return head_; }
    // The bytes of the request line and headers with their empty line; 0 while incomplete.
    qint64 headLength() const { return headLength_; }
    bool chunked() const { return chunked_; }
    // The declared body length; -1 when none is declared or the body is chunked.
    qint64 contentLength() const { return contentLength_; }
    // Whether the request line begins "HEAD ": known from its fifth byte on, also for a head
    // refused before it was read whole, so that a refusal's answer leaves out its body.
    bool asksHeadOnly() const { return headOnly_; }
    // Whether the head asks for "100 Continue" before its body: never an HTTP/1.0 one.
    bool expectsContinue() const { return expectContinue_; }
    // Whether the head asks for the connection to end with its answer: "close" among the
    // "Connection" values, or HTTP/1.0 without "keep-alive" among them.
    bool closesConnection() const { return closes_; }
    // Bytes looked at since the object was made, over every request.
    qint64 scanned() const { return scanned_; }

    // The most a chunked request may hold in framing (sizes, extensions, trailers) beside its
    // body and head.
    qint64 maxHeld() const { return maxHead_ + 2 * maxBody_; }

private:
    enum class ChunkStep {
        SizeLine,
        Data,
        Trailer,
    };

    State refuse(int status);
    // 0 for a head that is read, else the status that refuses it.
    int readHead(const QByteArray &bytes);
    State advanceChunks(const QByteArray &bytes);
    // The end of the line that begins at from (the position after its CR LF), -1 while the
    // line has no end yet; the bytes already searched are not searched again.
    qint64 lineEnd(const QByteArray &bytes, qint64 from);
    // The chunk size of a size line (extensions after ';' ignored); false for a malformed one.
    // A size above the body limit stops reading and sets tooLarge.
    bool chunkSize(const char *begin, const char *end, qint64 &size, bool &tooLarge) const;

    qint64 maxHead_;
    qint64 maxBody_;
    QByteArray localHost_;
    HttpHead head_;
    State state_ = State::Incomplete;
    qint64 length_ = 0;
    int refusal_ = 0;
    qint64 headScan_ = 0; // the head's end was not found before this position
    qint64 headLength_ = 0; // 0 while the head is incomplete
    qint64 contentLength_ = -1;
    bool chunked_ = false;
    bool headOnly_ = false;
    bool expectContinue_ = false;
    bool closes_ = false;
    ChunkStep step_ = ChunkStep::SizeLine;
    qint64 pos_ = 0; // the start of the chunk step being read
    qint64 lineScan_ = 0; // no line end was found between pos_ and this position
    qint64 chunk_ = 0; // the size of the chunk being read
    qint64 body_ = 0; // chunk bytes so far
    qint64 scanned_ = 0;
};

#endif // HTTPREQUESTFRAMING_H
