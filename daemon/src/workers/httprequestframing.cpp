#include "workers/httprequestframing.h"

#include <QByteArrayView>
#include <QList>

#include <algorithm>

namespace {

const QByteArray LINE_END = QByteArrayLiteral("\r\n");
const QByteArray HEAD_END = QByteArrayLiteral("\r\n\r\n");

bool parseDecimal(QByteArrayView text, qint64 &value)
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

// The characters of an HTTP token: a method or a header name.
bool isToken(QByteArrayView text)
{
    static constexpr QByteArrayView OTHERS("!#$%&'*+-.^_`|~");
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
               || OTHERS.contains(c);
    });
}

// The lines of a head without its empty last line, cut at CR LF; false when a CR or an LF
// stands alone, which another reader could take as a line end.
bool headLines(QByteArrayView head, QList<QByteArrayView> &lines)
{
    for (;;) {
        const qsizetype end = head.indexOf(LINE_END);
        const QByteArrayView line = end < 0 ? head : head.first(end);
        if (line.contains('\r') || line.contains('\n'))
            return false;
        lines.append(line);
        if (end < 0)
            return true;
        head = head.sliced(end + LINE_END.size());
    }
}

// "METHOD SP target SP HTTP/1.x", with one blank each and nothing else.
bool isRequestLine(QByteArrayView line)
{
    const qsizetype first = line.indexOf(' ');
    const qsizetype last = line.lastIndexOf(' ');
    if (first <= 0 || last <= first + 1)
        return false;
    const QByteArrayView target = line.sliced(first + 1, last - first - 1);
    const QByteArrayView version = line.sliced(last + 1);
    return isToken(line.first(first))
           && std::all_of(target.begin(), target.end(),
                          [](char c) { return uchar(c) > 0x20 && uchar(c) != 0x7f; })
           && version.size() == 8 && version.startsWith("HTTP/1.") && version.at(7) >= '0'
           && version.at(7) <= '9';
}

// A header line: a token, the colon right after it, and the value without its blanks around.
// Nothing may stand between the name and the colon, nor a line begin with a blank (the folding
// of a value onto a second line), and a value holds no NUL.
bool splitField(QByteArrayView line, QByteArrayView &name, QByteArrayView &value)
{
    const qsizetype colon = line.indexOf(':');
    if (colon <= 0 || !isToken(line.first(colon)))
        return false;
    name = line.first(colon);
    value = line.sliced(colon + 1);
    while (!value.isEmpty() && isBlank(value.front()))
        value = value.sliced(1);
    while (!value.isEmpty() && isBlank(value.back()))
        value.chop(1);
    return !value.contains('\0');
}

QByteArray bytesOf(QByteArrayView view)
{
    return QByteArray(view.data(), view.size());
}

// The path the server reads of a target: of an origin-form target as it stands, up to its
// query, decoded.
QString decodedPath(const QByteArray &target)
{
    const qsizetype end = target.indexOf('?');
    const QByteArray path = end >= 0 ? target.left(end) : target;
    if (path.startsWith('/')) {
        QUrl url;
        url.setPath(QString::fromUtf8(path), QUrl::TolerantMode);
        return url.path();
    }
    return QUrl::fromEncoded(path).path();
}

} // namespace

HttpRequestFraming::HttpRequestFraming(qint64 maxHead, qint64 maxBody, const QByteArray &localHost)
    : maxHead_(maxHead),
      maxBody_(maxBody),
      localHost_(localHost)
{}

void HttpRequestFraming::reset()
{
    const qint64 scanned = scanned_;
    *this = HttpRequestFraming(maxHead_, maxBody_, localHost_);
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
        headOnly_ = bytes.startsWith("HEAD ");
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
        if (const int status = readHead(bytes)) {
            head_ = HttpHead();
            return refuse(status);
        }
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

int HttpRequestFraming::readHead(const QByteArray &bytes)
{
    scanned_ += headLength_;
    QList<QByteArrayView> lines;
    if (!headLines(QByteArrayView(bytes).first(headLength_ - HEAD_END.size()), lines)
        || !isRequestLine(lines.first()))
        return 400;
    if (lines.size() - 1 > MAX_HEADER_LINES)
        return 431;
    const QByteArrayView requestLine = lines.first();
    const qsizetype first = requestLine.indexOf(' ');
    head_.method = bytesOf(requestLine.first(first));
    head_.target = bytesOf(requestLine.sliced(first + 1, requestLine.lastIndexOf(' ') - first - 1));
    // An HTTP/1.0 client knows no interim answer: it would take one for its answer. Its
    // 100-continue expectation is ignored.
    const bool http10 = requestLine.endsWith("HTTP/1.0");
    QByteArray host;
    bool haveAuthorization = false;
    bool haveHost = false;
    bool haveLength = false;
    bool haveEncoding = false;
    bool upgrade = false;
    bool connectionUpgrade = false;
    bool connectionClose = false;
    bool keepAlive = false;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        QByteArrayView name;
        QByteArrayView value;
        if (!splitField(lines.at(i), name, value))
            return 400;
        head_.headers.append({bytesOf(name), bytesOf(value)});
        if (name.compare("authorization", Qt::CaseInsensitive) == 0) {
            if (!haveAuthorization)
                head_.authorization = bytesOf(value);
            haveAuthorization = true;
        } else if (name.compare("host", Qt::CaseInsensitive) == 0) {
            if (!haveHost)
                host = bytesOf(value);
            haveHost = true;
        } else if (name.compare("content-length", Qt::CaseInsensitive) == 0) {
            // One length only, even twice the same: readers differ on which one counts.
            if (haveLength || !parseDecimal(value, contentLength_))
                return 400;
            haveLength = true;
        } else if (name.compare("transfer-encoding", Qt::CaseInsensitive) == 0) {
            // Only the chunked coding is taken, once: any other would be read as a length.
            if (haveEncoding || value.compare("chunked", Qt::CaseInsensitive) != 0)
                return 400;
            haveEncoding = true;
            chunked_ = true;
        } else if (name.compare("expect", Qt::CaseInsensitive) == 0) {
            expectContinue_ = !http10 && value.compare("100-continue", Qt::CaseInsensitive) == 0;
        } else if (name.compare("upgrade", Qt::CaseInsensitive) == 0) {
            upgrade = true;
        } else if (name.compare("connection", Qt::CaseInsensitive) == 0) {
            // Any value that holds the word, however listed: more than a parser takes as an
            // upgrade, never less.
            const QByteArray values = QByteArray(value.data(), value.size()).toLower();
            connectionUpgrade = connectionUpgrade || values.contains("upgrade");
            // The options of the connection's end, as listed.
            for (const QByteArray &option : values.split(',')) {
                const QByteArray word = option.trimmed();
                connectionClose = connectionClose || word == "close";
                keepAlive = keepAlive || word == "keep-alive";
            }
        }
    }
    // A length beside chunks: which frames the body is a matter of the reader.
    if ((haveLength && haveEncoding) || (upgrade && connectionUpgrade))
        return 400;
    closes_ = connectionClose || (http10 && !keepAlive);
    head_.path = decodedPath(head_.target);
    head_.url = QUrl::fromEncoded("http://" + (host.isEmpty() ? localHost_ : host) + head_.target);
    return 0;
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
            // The empty line after the last chunk. Trailer fields are refused: parsers differ
            // on where they end.
            if (end != pos_ + LINE_END.size())
                return refuse(400);
            length_ = end;
            state_ = State::Complete;
            return state_;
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
