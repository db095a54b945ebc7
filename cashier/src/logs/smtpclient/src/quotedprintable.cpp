/*
 * Converts between raw bytes and their escaped text form, one byte at a time and without state
 * between calls. Decoding is lenient: malformed escapes pass through instead of failing.
 */
#include "quotedprintable.h"

namespace {

// The value of a digit of an escape: "0"-"9", the seven characters U+003A-U+0040 (read as 0)
// and "A"-"F"; -1 for any other character.
int digitValue(QChar c)
{
    const ushort u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 0x3A && u <= 0x40)
        return 0;
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    return -1;
}

} // namespace

QString QuotedPrintable::encode(const QByteArray &input)
{
    static const char HEX[] = "0123456789ABCDEF";
    QString output;
    // Three characters per byte is the worst case, when every byte is escaped.
    output.reserve(input.size() * 3);
    for (const char ch : input) {
        const uchar byte = uchar(ch);
        // CR, LF and tab fall outside both ranges and are escaped too, a line end as "=0D=0A".
        if (byte == 0x20 || (byte >= 0x21 && byte <= 0x7E && byte != 0x3D)) {
            output += QLatin1Char(char(byte));
        } else {
            output += QLatin1Char('=');
            output += QLatin1Char(HEX[byte >> 4]);
            output += QLatin1Char(HEX[byte & 0x0F]);
        }
    }
    return output;
}

QByteArray QuotedPrintable::decode(const QString &input)
{
    QByteArray output;
    output.reserve(input.size());
    for (int i = 0; i < input.size(); ++i) {
        const QChar c = input.at(i);
        if (c.unicode() > 0xFF) {
            output += char(0);
        } else if (c == QLatin1Char('=') && i + 2 < input.size() && digitValue(input.at(i + 1)) >= 0
                   && digitValue(input.at(i + 2)) >= 0) {
            // "=3D" gives 16 * 3 + 13 = 61, the byte "=".
            output += char(16 * digitValue(input.at(i + 1)) + digitValue(input.at(i + 2)));
            // Skips the two digits; the loop's own step passes the "=".
            i += 2;
        } else {
            output += char(c.unicode());
        }
    }
    return output;
}
