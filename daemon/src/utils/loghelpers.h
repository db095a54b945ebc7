#ifndef LOGHELPERS_H
#define LOGHELPERS_H

#include <QByteArray>
#include <QDebug>
#include <QStringList>
#include <QTextStream>
#include <QVariant>

// Formatting aids for log messages. A value that spans several lines is written as continuation
// lines: a line end and 15 spaces, the width of the "[hh:mm:ss.zzz] " prefix of a log entry, so
// that continuation lines stand under the first character after the time.

QTextStream &logtab(QTextStream &stream);

// A list of texts, one per continuation line.
class loglist
{
public:
    explicit loglist(const QStringList &list);
    loglist(const loglist &other) = default;
    loglist(loglist &&other) noexcept;
    loglist &operator=(const loglist &other) = default;
    loglist &operator=(loglist &&other) noexcept;
    void swap(loglist &other) noexcept;

    const QStringList &list() const { return list_; }

private:
    QStringList list_;
};

// A variant (a map, a list) as indented JSON, one JSON line per log line.
class logvariant
{
public:
    explicit logvariant(const QVariant &value);
    logvariant(const logvariant &other) = default;
    logvariant(logvariant &&other) noexcept;
    logvariant &operator=(const logvariant &other) = default;
    logvariant &operator=(logvariant &&other) noexcept;
    void swap(logvariant &other) noexcept;

    const QVariant &value() const { return value_; }
    QStringList lines() const;

private:
    QVariant value_;
};

// A byte array as a hexadecimal dump with a text column.
class logbinary
{
public:
    logbinary(const QByteArray &data, const char *codecName = nullptr);
    logbinary(const logbinary &other) = default;
    logbinary(logbinary &&other) noexcept;
    logbinary &operator=(const logbinary &other) = default;
    logbinary &operator=(logbinary &&other) noexcept;
    void swap(logbinary &other) noexcept;

    const QByteArray &data() const { return data_; }
    const QByteArray &codecName() const { return codecName_; }

private:
    QByteArray data_;
    QByteArray codecName_;
};

// Bytes of a text in a named code page, line by line.
class logtext
{
public:
    logtext(const QByteArray &text, const char *codecName = nullptr);
    logtext(const char *text, const char *codecName = nullptr);
    logtext(const logtext &other) = default;
    logtext(logtext &&other) noexcept;
    logtext &operator=(const logtext &other) = default;
    logtext &operator=(logtext &&other) noexcept;
    void swap(logtext &other) noexcept;

    const QByteArray &text() const { return text_; }
    const QByteArray &codecName() const { return codecName_; }
    // The decoded text with every CR LF turned into LF.
    QString decoded() const;

private:
    QByteArray text_;
    QByteArray codecName_;
};

QDebug operator<<(QDebug dbg, const loglist &l);
QDebug operator<<(QDebug dbg, const logvariant &v);
QDebug operator<<(QDebug dbg, const logbinary &b);
QDebug operator<<(QDebug dbg, const logtext &t);

QTextStream &operator<<(QTextStream &stream, const loglist &l);
QTextStream &operator<<(QTextStream &stream, const logvariant &v);
QTextStream &operator<<(QTextStream &stream, const logbinary &b);
QTextStream &operator<<(QTextStream &stream, const logtext &t);

#endif // LOGHELPERS_H
