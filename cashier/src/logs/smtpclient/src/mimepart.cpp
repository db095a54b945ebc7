/*
 * Builds the text of one entity in a single pass: content type with its optional parameters,
 * transfer encoding, content ID, extra header lines, a blank line, then the encoded body. The
 * result is cached in mimeString_, which mimeText hands out. Subclasses set the protected fields
 * and can reuse this rendering.
 */
#include "mimepart.h"

#include "quotedprintable.h"

namespace {

// The content as UTF-8 text up to its first zero byte.
QString utf8UpToZero(const QByteArray &content)
{
    // For "ab", a zero byte and "cd" the index is 2 and "ab" remains; without a zero byte the
    // index is -1 and all is taken.
    const int zero = content.indexOf('\0');
    return QString::fromUtf8(zero < 0 ? content : content.left(zero));
}

} // namespace

MimePart::MimePart()
    : formatter_(76)
{}

MimePart::~MimePart() = default;

void MimePart::addHeaderLine(const QString &line)
{
    header_ += line + QStringLiteral("\r\n");
}

QString MimePart::mimeText()
{
    // The setters leave prepared_ alone, so a part changed after its first rendering shows the
    // change only after another render().
    if (!prepared_)
        render();
    return mimeString_;
}

void MimePart::render()
{
    QString text = QStringLiteral("Content-Type: ") + contentType_;
    if (!contentName_.isEmpty())
        text += QStringLiteral("; name=\"") + contentName_ + QLatin1Char('"');
    if (!charset_.isEmpty())
        text += QStringLiteral("; charset=") + charset_;
    if (!boundary_.isEmpty())
        text += QStringLiteral("; boundary=") + boundary_;
    text += QStringLiteral("\r\n");

    text += QStringLiteral("Content-Transfer-Encoding: ");
    switch (encoding_) {
    case Encoding7Bit:
        text += QStringLiteral("7bit");
        break;
    case Encoding8Bit:
        text += QStringLiteral("8bit");
        break;
    case EncodingBase64:
        text += QStringLiteral("base64");
        break;
    case EncodingQuotedPrintable:
        text += QStringLiteral("quoted-printable");
        break;
    }
    text += QStringLiteral("\r\n");

    if (!contentId_.isEmpty())
        text += QStringLiteral("Content-ID: <") + contentId_ + QStringLiteral(">\r\n");
    // Lines from addHeaderLine already end in CR LF, so this extra CR LF makes the blank line that
    // separates header and body.
    text += header_ + QStringLiteral("\r\n");

    switch (encoding_) {
    case Encoding7Bit:
        text += QString::fromUtf8(utf8UpToZero(content_).toLatin1());
        break;
    case Encoding8Bit:
        text += utf8UpToZero(content_);
        break;
    case EncodingBase64:
        text += formatter_.format(QString::fromLatin1(content_.toBase64()));
        break;
    case EncodingQuotedPrintable:
        text += formatter_.format(QuotedPrintable::encode(content_), true);
        break;
    }
    text += QStringLiteral("\r\n");
    mimeString_ = text;
    prepared_ = true;
}
