#ifndef QUOTEDPRINTABLE_H
#define QUOTEDPRINTABLE_H

#include <QByteArray>
#include <QObject>
#include <QString>

// The quoted-printable encoding of RFC 2045 (without line breaking, which the content
// formatter adds).
class QuotedPrintable : public QObject
{
    Q_OBJECT
public:
    // Printable ASCII but "=" as it is; every other byte as "=" and two upper-case hex digits.
    static QString encode(const QByteArray &input);
    // The reverse. An "=" not followed by two characters of the digit table gives the byte "="
    // and decoding goes on with the next character; a character above U+00FF gives 0.
    static QByteArray decode(const QString &input);
};

#endif // QUOTEDPRINTABLE_H
