#ifndef EMUJSONREADER_H
#define EMUJSONREADER_H

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>

#include <limits>
#include <memory>
#include <type_traits>

// Reads the members of the state file's JSON objects, each against the type it is kept in, so
// that a damaged file is refused rather than taken for another state. A member that is missing
// gives the default it is read with. One of another JSON type, or a number that is no whole
// number within its type's range, is an error named by the member's path in the file
// ("archive.documents[2].number: -1 is outside 0..4294967295"); it gives the default too. The
// first error is kept, shared by the readers of the object's members and lists.
class EmuJsonReader
{
public:
    explicit EmuJsonReader(const QJsonObject &object);

    // The first member that failed, with what is wrong with it; empty while none did.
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
    // A text of hexadecimal digits as its bytes; empty for a missing member.
    QByteArray bytes(const char *key) const;
    bool flag(const char *key, bool fallback = false) const;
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

private:
    struct Shared
    {
        QString error;
    };

    EmuJsonReader(const QJsonObject &object, const QString &path, std::shared_ptr<Shared> shared);

    QString pathOf(const char *key) const;
    // The member when it is of the type; undefined when it is missing, or of another type (the
    // error then names it).
    QJsonValue member(const char *key, QJsonValue::Type type) const;
    void fail(const QString &path, const QString &what) const;
    bool wholeNumber(const char *key, qint64 low, qint64 high, qint64 &out) const;
    bool checkWhole(const QJsonValue &value, const QString &path, qint64 low, qint64 high,
                    qint64 &out) const;
    QList<qint64> wholeNumbers(const char *key, qint64 low, qint64 high) const;
    QMap<qint64, QString> textsByWholeNumber(const char *key, qint64 low, qint64 high) const;

    QJsonObject object_;
    QString path_;
    std::shared_ptr<Shared> shared_;
};

#endif // EMUJSONREADER_H
