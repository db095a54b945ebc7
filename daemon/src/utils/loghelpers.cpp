/*
 * Lays out lists, variants, raw bytes and encoded text for a log. The wrappers only hold a value
 * and, for bytes and text, a codec name; decoding and layout happen when one is streamed. Variants
 * and texts of several lines become a list of lines and go out through the loglist operators,
 * while a byte array writes its own rows with the same indent. Each wrapper has an operator for
 * QTextStream, which writes its spaces itself, and one for QDebug, which normally adds a space
 * after every item, so the two count spaces differently.
 */
#include "utils/loghelpers.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QTextCodec>
#include <QTextDecoder>

#include <memory>
#include <utility>

namespace {

const int INDENT = 15;

QByteArray codecNameOrSystem(const char *name)
{
    return name ? QByteArray(name) : QByteArray("System");
}

// An unknown name falls back to the codec of the locale, just as "System" does. Qt owns the codec
// returned, so callers must not delete it.
QTextCodec *codecFor(const QByteArray &name)
{
    QTextCodec *codec = nullptr;
    if (name != "System")
        codec = QTextCodec::codecForName(name);
    if (!codec)
        codec = QTextCodec::codecForLocale();
    return codec;
}

// Spaces that bring the text column of a short row to where a full row has it. A byte takes 3
// characters and a gap of 3 follows the 8th and the 16th, so a full row is 16 * 3 + 6 = 54 wide; 4
// bytes take 12 and get (8 - 4) * 3 + 30 = 42.
int paddingFor(int n)
{
    if (n < 8)
        return (8 - n) * 3 + 30;
    if (n < 16)
        return (17 - n) * 3;
    return 0;
}

QByteArray printableRow(const QByteArray &row)
{
    QByteArray copy = row;
    for (char &c : copy) {
        // Without the unsigned cast, bytes from 0x80 up would be negative where char is signed and
        // turn into dots before the codec sees them.
        if (static_cast<unsigned char>(c) < 0x20)
            c = '.';
    }
    return copy;
}

QString hexByte(char c)
{
    return QString::asprintf("%02x", static_cast<unsigned char>(c));
}

QString sizeText()
{
    return QCoreApplication::translate("QObject", "Bytearrray size = ");
}

QString emptyText()
{
    return QCoreApplication::translate("QObject", "Byte array is empty");
}

} // namespace

QTextStream &logtab(QTextStream &stream)
{
    stream << Qt::endl << QString(INDENT, QLatin1Char(' '));
    return stream;
}

loglist::loglist(const QStringList &list)
    : list_(list)
{}
loglist::loglist(loglist &&other) noexcept
    : list_(std::move(other.list_))
{}
// Assigns by swapping, so the moved-from object ends up with the old content of this one; the
// other wrappers do the same.
loglist &loglist::operator=(loglist &&other) noexcept
{
    swap(other);
    return *this;
}
void loglist::swap(loglist &other) noexcept
{
    list_.swap(other.list_);
}

logvariant::logvariant(const QVariant &value)
    : value_(value)
{}
logvariant::logvariant(logvariant &&other) noexcept
    : value_(std::move(other.value_))
{}
logvariant &logvariant::operator=(logvariant &&other) noexcept
{
    swap(other);
    return *this;
}
void logvariant::swap(logvariant &other) noexcept
{
    value_.swap(other.value_);
}

QStringList logvariant::lines() const
{
    const QJsonDocument doc = QJsonDocument::fromVariant(value_);
    // A value that is no map or list, such as a plain number, has no JSON document and gives one
    // empty line.
    if (doc.isNull())
        return QStringList{QString()};
    const QByteArray json = doc.toJson(QJsonDocument::Indented);
    const QString text =
        QString::fromUtf8(json.constData(), int(qstrnlen(json.constData(), size_t(json.size()))));
    return text.split(QLatin1Char('\n'), Qt::KeepEmptyParts);
}

logbinary::logbinary(const QByteArray &data, const char *codecName)
    : data_(data),
      codecName_(codecNameOrSystem(codecName))
{}
logbinary::logbinary(logbinary &&other) noexcept
    : data_(std::move(other.data_)),
      codecName_(std::move(other.codecName_))
{}
logbinary &logbinary::operator=(logbinary &&other) noexcept
{
    swap(other);
    return *this;
}
void logbinary::swap(logbinary &other) noexcept
{
    data_.swap(other.data_);
    codecName_.swap(other.codecName_);
}

logtext::logtext(const QByteArray &text, const char *codecName)
    : text_(text),
      codecName_(codecNameOrSystem(codecName))
{}
logtext::logtext(const char *text, const char *codecName)
    : text_(text ? QByteArray(text) : QByteArray()),
      codecName_(codecNameOrSystem(codecName))
{}
logtext::logtext(logtext &&other) noexcept
    : text_(std::move(other.text_)),
      codecName_(std::move(other.codecName_))
{}
logtext &logtext::operator=(logtext &&other) noexcept
{
    swap(other);
    return *this;
}
void logtext::swap(logtext &other) noexcept
{
    text_.swap(other.text_);
    codecName_.swap(other.codecName_);
}

QString logtext::decoded() const
{
    QString s = codecFor(codecName_)->toUnicode(text_);
    // One pass is not enough: "\r\r\n" becomes "\r\n" first and "\n" only on the next. A lone CR
    // stays.
    while (s.contains(QLatin1String("\r\n")))
        s.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    return s;
}

QTextStream &operator<<(QTextStream &stream, const loglist &l)
{
    for (const QString &s : l.list())
        stream << logtab << s;
    return stream;
}

QDebug operator<<(QDebug dbg, const loglist &l)
{
    // Copies of a QDebug share one stream, so this also holds for what the caller writes
    // afterwards.
    dbg.noquote();
    for (const QString &s : l.list())
        dbg << logtab << s;
    return dbg;
}

QTextStream &operator<<(QTextStream &stream, const logvariant &v)
{
    return stream << loglist(v.lines());
}

QDebug operator<<(QDebug dbg, const logvariant &v)
{
    return dbg << loglist(v.lines());
}

QTextStream &operator<<(QTextStream &stream, const logbinary &b)
{
    const QByteArray &data = b.data();
    stream << sizeText() << data.size() << logtab;
    if (data.isEmpty()) {
        stream << emptyText() << "\n";
        return stream;
    }
    // One decoder serves all rows because it keeps state: a multibyte character split between two
    // rows is completed in the second.
    std::unique_ptr<QTextDecoder> decoder(codecFor(b.codecName())->makeDecoder());
    for (int start = 0; start < data.size(); start += 16) {
        const QByteArray row = data.mid(start, 16);
        const int n = row.size();
        for (int i = 0; i < n; ++i) {
            stream << hexByte(row.at(i)) << ' ';
            if (i == 7 || i == 15)
                stream << "   ";
        }
        stream << QString(paddingFor(n), QLatin1Char(' '));
        stream << decoder->toUnicode(printableRow(row));
        if (start + 16 < data.size())
            stream << "\n" << QString(INDENT, QLatin1Char(' '));
    }
    return stream;
}

QDebug operator<<(QDebug dbg, const logbinary &b)
{
    const QByteArray &data = b.data();
    dbg.noquote();
    dbg << sizeText() << data.size() << logtab;
    if (data.isEmpty()) {
        dbg << emptyText() << Qt::endl;
        return dbg;
    }
    std::unique_ptr<QTextDecoder> decoder(codecFor(b.codecName())->makeDecoder());
    for (int start = 0; start < data.size(); start += 16) {
        const QByteArray row = data.mid(start, 16);
        const int n = row.size();
        for (int i = 0; i < n; ++i) {
            dbg << hexByte(row.at(i));
            if (i == 7 || i == 15)
                dbg << QStringLiteral("  ");
        }
        const int pad = paddingFor(n);
        if (pad > 0)
            dbg << QString(pad, QLatin1Char(' '));
        dbg << decoder->toUnicode(printableRow(row));
        // One space less than INDENT, as QDebug adds its own after this item.
        if (start + 16 < data.size())
            dbg << (QStringLiteral("\n") + QString(INDENT - 1, QLatin1Char(' ')));
    }
    return dbg;
}

QTextStream &operator<<(QTextStream &stream, const logtext &t)
{
    const QString s = t.decoded();
    // A single line stays on the current line; "a\n" gives two continuation lines, the second
    // empty.
    if (!s.contains(QLatin1Char('\n')))
        stream << s;
    else
        stream << loglist(s.split(QLatin1Char('\n'), Qt::KeepEmptyParts));
    return stream;
}

QDebug operator<<(QDebug dbg, const logtext &t)
{
    QString rendered;
    {
        QTextStream ts(&rendered);
        ts << t;
    }
    dbg << rendered;
    return dbg;
}
