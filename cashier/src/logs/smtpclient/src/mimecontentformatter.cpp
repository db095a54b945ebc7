/*
 * Copies the text character by character, counting places in the line and breaking when it is
 * full.
 */
#include "mimecontentformatter.h"

MimeContentFormatter::MimeContentFormatter(int maxLength)
    : QObject(nullptr),
      maxLength_(maxLength)
{}

MimeContentFormatter::~MimeContentFormatter() = default;

QString MimeContentFormatter::format(const QString &text, bool quotedPrintable) const
{
    QString out;
    // qMax keeps a length of zero from dividing by zero.
    out.reserve(text.size() + text.size() / qMax(1, maxLength_) * 3 + 3);
    int chars = 0;
    for (const QChar c : text) {
        ++chars;
        if (!quotedPrintable) {
            // With a length of 4, "abcdef" becomes "abcd", a break and "ef".
            if (chars > maxLength_) {
                out += QStringLiteral("\r\n");
                chars = 1;
            }
        } else {
            if (c == QLatin1Char('\n')) {
                out += c;
                chars = 0;
                continue;
            }
            // An escape ("=XX") is carried to the next line when fewer than three places
            // remain for it.
            if (chars >= maxLength_ || (c == QLatin1Char('=') && chars >= maxLength_ - 2)) {
                // The "=" needs a place itself: at 76 a line holds 75 characters and the mark.
                out += QStringLiteral("=\r\n");
                chars = 1;
            }
        }
        out += c;
    }
    return out;
}
