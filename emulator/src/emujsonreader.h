#ifndef EMUJSONREADER_H
#define EMUJSONREADER_H

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include <limits>
#include <memory>
#include <type_traits>

// Reads the members of the state file's JSON objects, each against the type it is kept in, so
// that a damaged file is refused rather than taken for another state. A member that is missing
// gives the default it is read with. One of another JSON type, a number that is no whole number
// within its type's range, or a text of bytes that is no even number of hexadecimal digits, is an
// error named by the member's path in the file ("archive.documents[2].number: -1 is outside
// 0..4294967295"); it gives the default too. So is a member of a name that no reader of its
// object asked for ("archivf": a name damaged in the file would otherwise read as a missing
// member, its default written back at the next change). The first error is kept, shared by the
// readers of the object's members and lists; the names are checked once the whole file was read,
// when its error is asked for.
class EmuJsonReader
{
public:
    explicit EmuJsonReader(const QJsonObject &object);

    // The first member that failed, with what is wrong with it; empty while none did. Asked once
    // every member was read, it names a member of the file that no reader asked for too.
    QString error() const;
    bool ok() const;

    // A whole number within the range of T (an integer type of at most 64 bits, signed or not).
    template<typename T>
    T number(const char *key, T fallback = T()) const
    {
        static_assert(std::is_integral_v<T> && sizeof(T) <= sizeof(qint64),
                      "an integer of at most 64 bits");
        qint64 value = 0;
        if (!wholeNumber(key, qint64(std::numeric_limits<T>::min()),
                         qint64(std::numeric_limits<T>::max()), value))
            return fallback;
        return T(value);
    }
    QString text(const char *key, const QString &fallback = QString()) const;
    // A text of hexadecimal digits, two a byte, as its bytes; empty for a missing member.
    QByteArray bytes(const char *key) const;
    bool flag(const char *key, bool fallback = false) const;
    // A text of hexadecimal digits, two a byte, as its bytes; false, with what is wrong, for any
    // other text.
    static bool fromHexDigits(const QString &text, QByteArray &out, QString *what = nullptr);
    // The object of a member, empty for a missing one.
    EmuJsonReader object(const char *key) const;
    // The objects of a list member.
    QList<EmuJsonReader> objects(const char *key) const;
    // The numbers of a list member, each within the range of T.
    template<typename T>
    QList<T> numbers(const char *key) const
    {
        static_assert(std::is_integral_v<T> && sizeof(T) <= sizeof(qint64),
                      "an integer of at most 64 bits");
        QList<T> out;
        for (const qint64 value : wholeNumbers(key, qint64(std::numeric_limits<T>::min()),
                                               qint64(std::numeric_limits<T>::max())))
            out.append(T(value));
        return out;
    }
    // The texts of an object member by the numbers their names are, each within T's range.
    template<typename T>
    QMap<T, QString> textsByNumber(const char *key) const
    {
        static_assert(std::is_integral_v<T> && sizeof(T) <= sizeof(int), "an integer of an int");
        QMap<T, QString> out;
        const QMap<qint64, QString> texts = textsByWholeNumber(
            key, qint64(std::numeric_limits<T>::min()), qint64(std::numeric_limits<T>::max()));
        for (auto it = texts.cbegin(); it != texts.cend(); ++it)
            out.insert(T(it.key()), it.value());
        return out;
    }

    // The byte texts of an object member by the numbers their names are, each within T's range.
    template<typename T>
    QMap<T, QByteArray> bytesByNumber(const char *key) const
    {
        QMap<T, QByteArray> out;
        const QMap<T, QString> texts = textsByNumber<T>(key);
        for (auto it = texts.cbegin(); it != texts.cend(); ++it)
            out.insert(it.key(), hexBytes(it.value(), pathOf(key) + QLatin1Char('.')
                                                          + QString::number(it.key())));
        return out;
    }

private:
    // The names of one object of the file and those its readers asked for.
    struct Visit
    {
        QString path;
        QStringList names;
        std::shared_ptr<QSet<QString>> asked;
    };
    struct Shared
    {
        QString error;
        QList<Visit> visits;
    };

    EmuJsonReader(const QJsonObject &object, const QString &path, std::shared_ptr<Shared> shared);

    QString pathOf(const char *key) const;
    // The member when it is of the type; undefined when it is missing, or of another type (the
    // error then names it).
    QJsonValue member(const char *key, QJsonValue::Type type) const;
    void fail(const QString &path, const QString &what) const;
    // The first member of the file that no reader asked for, as the error.
    void failOnUnknownNames() const;
    QByteArray hexBytes(const QString &text, const QString &path) const;
    bool wholeNumber(const char *key, qint64 low, qint64 high, qint64 &out) const;
    bool checkWhole(const QJsonValue &value, const QString &path, qint64 low, qint64 high,
                    qint64 &out) const;
    QList<qint64> wholeNumbers(const char *key, qint64 low, qint64 high) const;
    QMap<qint64, QString> textsByWholeNumber(const char *key, qint64 low, qint64 high) const;

    QJsonObject object_;
    QString path_;
    std::shared_ptr<Shared> shared_;
    // Shared by the copies of this reader.
    std::shared_ptr<QSet<QString>> asked_;
};

#endif // EMUJSONREADER_H
