#include "workers/httprequestframing.h"

#include <QList>

namespace {

const QByteArray LINE_END = QByteArrayLiteral("\r\n");
const QByteArray HEAD_END = QByteArrayLiteral("\r\n\r\n");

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

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

} // namespace

HttpRequestFraming::HttpRequestFraming(qint64 maxHead, qint64 maxBody)
    : maxHead_(maxHead),
      maxBody_(maxBody)
{}

void HttpRequestFraming::reset()
{
    const qint64 scanned = scanned_;
    *this = HttpRequestFraming(maxHead_, maxBody_);
    scanned_ = scanned;
}

HttpRequestFraming::State HttpRequestFraming::refuse(int status)
{
    refusal_ = status;
    state_ = State::Refused;
    return state_;
}

HttpRequestFraming::State HttpRequestFraming::advance(const QByteArray &bytes)
{
    if (state_ != State::Incomplete)
        return state_;
    if (headLength_ == 0) {
        const qint64 from = qMax<qint64>(0, headScan_ - (HEAD_END.size() - 1));
        const qsizetype headEnd = bytes.indexOf(HEAD_END, from);
        scanned_ += (headEnd < 0 ? bytes.size() : headEnd + HEAD_END.size()) - from;
        if (headEnd < 0) {
            headScan_ = bytes.size();
            if (bytes.size() > maxHead_)
                return refuse(431);
            return state_;
        }
        headLength_ = headEnd + HEAD_END.size();
        if (headLength_ > maxHead_)
            return refuse(431);
        if (!readHead(bytes))
            return refuse(400);
        pos_ = headLength_;
        lineScan_ = pos_;
    }

    if (chunked_)
        return advanceChunks(bytes);
    if (contentLength_ > maxBody_)
        return refuse(413);
    const qint64 whole = headLength_ + qMax<qint64>(contentLength_, 0);
    if (bytes.size() >= whole) {
        length_ = whole;
        state_ = State::Complete;
    }
    return state_;
}

bool HttpRequestFraming::readHead(const QByteArray &bytes)
{
    scanned_ += headLength_;
    const QList<QByteArray> lines = bytes.left(headLength_ - HEAD_END.size()).split('\n');
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray &line = lines.at(i);
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0)
            continue;
        const QByteArray name = line.left(colon).trimmed().toLower();
        const QByteArray value = line.mid(colon + 1).trimmed();
        if (name == "content-length") {
            qint64 length = 0;
            if (!parseDecimal(value, length) || (contentLength_ >= 0 && contentLength_ != length))
                return false;
            contentLength_ = length;
        } else if (name == "transfer-encoding") {
            chunked_ = chunked_ || value.toLower().contains("chunked");
        } else if (name == "expect") {
            expectContinue_ = value.toLower() == "100-continue";
        }
    }
    if (chunked_)
        contentLength_ = -1;
    return true;
}

HttpRequestFraming::State HttpRequestFraming::advanceChunks(const QByteArray &bytes)
{
    for (;;) {
        if (step_ == ChunkStep::Data) {
            if (bytes.size() < pos_ + chunk_ + LINE_END.size())
                break;
            pos_ += chunk_ + LINE_END.size();
            lineScan_ = pos_;
            step_ = ChunkStep::SizeLine;
            continue;
        }
        const qint64 end = lineEnd(bytes, pos_);
        if (end < 0)
            break;
        if (step_ == ChunkStep::Trailer) {
            // Trailer lines up to an empty one.
            if (end == pos_ + LINE_END.size()) {
                length_ = end;
                state_ = State::Complete;
                return state_;
            }
        } else {
            qint64 size = 0;
            bool tooLarge = false;
            if (!chunkSize(bytes.constData() + pos_, bytes.constData() + end - LINE_END.size(),
                           size, tooLarge))
                return refuse(400);
            // Both at most the body limit: the sum cannot overflow.
            if (tooLarge || body_ + size > maxBody_)
                return refuse(413);
            body_ += size;
            chunk_ = size;
            step_ = size == 0 ? ChunkStep::Trailer : ChunkStep::Data;
        }
        pos_ = end;
        lineScan_ = pos_;
    }
    if (bytes.size() > maxHeld())
        return refuse(413);
    return state_;
}

qint64 HttpRequestFraming::lineEnd(const QByteArray &bytes, qint64 from)
{
    const qint64 start = qMax(from, lineScan_ - (LINE_END.size() - 1));
    const qsizetype found = bytes.indexOf(LINE_END, start);
    scanned_ += (found < 0 ? bytes.size() : found + LINE_END.size()) - start;
    if (found < 0) {
        lineScan_ = bytes.size();
        return -1;
    }
    return found + LINE_END.size();
}

bool HttpRequestFraming::chunkSize(const char *begin, const char *end, qint64 &size,
                                   bool &tooLarge) const
{
    const char *stop = begin;
    while (stop < end && *stop != ';')
        ++stop;
    while (begin < stop && isBlank(*begin))
        ++begin;
    while (stop > begin && isBlank(stop[-1]))
        --stop;
    if (begin == stop)
        return false;
    size = 0;
    tooLarge = false;
    for (const char *c = begin; c < stop; ++c) {
        const int digit = hexDigit(*c);
        if (digit < 0)
            return false;
        // Checked before it can grow past the limit: no size overflows.
        if (!tooLarge) {
            size = size * 16 + digit;
            tooLarge = size > maxBody_;
        }
    }
    return true;
}
