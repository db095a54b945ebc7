#ifndef RECORDHELPERS_H
#define RECORDHELPERS_H

#include "data/coreapiconst.h"
#include "utils/fixnumber.h"
#include "utils/formatutils.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <initializer_list>
#include <optional>

// Small helpers that the record files share: failing a check with a result code and a message,
// the requisite text check, the fixed translation context and the map readers and writers.
namespace record {

// A text of the records' translation context.
inline QString tr(const char *text)
{
    return QCoreApplication::translate("QObject", text);
}

// Sets the code and the message of a failed check; always false.
inline bool fail(CoreApiConst::ErrorCode &code, QString &message, CoreApiConst::ErrorCode newCode,
                 const QString &newMessage)
{
    code = newCode;
    message = newMessage;
    return false;
}

// As fail, the message only when one is asked for.
inline bool fail(CoreApiConst::ErrorCode &code, QString *message, CoreApiConst::ErrorCode newCode,
                 const QString &newMessage)
{
    code = newCode;
    if (message)
        *message = newMessage;
    return false;
}

// FormatUtils::checkString; a failure reports newCode and the requisite's name followed by the
// checker's own text.
inline bool checkRequisite(const QString &text, int maxLength, bool exactLength, bool allowEmpty,
                           const QString &requisite, CoreApiConst::ErrorCode newCode,
                           CoreApiConst::ErrorCode &code, QString &message)
{
    QString tail;
    if (FormatUtils::checkString(text, maxLength, exactLength, allowEmpty, tail))
        return true;
    return fail(code, message, newCode, requisite + tail);
}

// A sum of a record that is given below zero. The fiscal storage takes sums as unsigned numbers,
// so such a sum would reach it as a huge one: the check refuses it with the code of a bad sum
// and a message naming the field.
struct SignedSum
{
    QString key;
    const std::optional<FixNumber> *sum;
};

inline bool checkNotNegative(std::initializer_list<SignedSum> sums, CoreApiConst::ErrorCode &code,
                             QString &message)
{
    for (const SignedSum &s : sums) {
        if (*s.sum && (*s.sum)->value() < 0)
            return fail(code, message, CoreApiConst::ErrBadSumFormat,
                        tr("Сумма не может быть отрицательной") + QStringLiteral(": ") + s.key);
    }
    return true;
}

// The low byte of a map number.
inline quint8 lowByte(const QVariant &value)
{
    return quint8(value.toInt() & 0xFF);
}

// A one-byte field of a request map: a whole number 0 to 255, as a JSON number or a text of
// digits (FormatUtils::wholeNumber). Anything else is not read as a byte: a number with a
// fractional part or outside 0 to 255, true or false, a text that is no whole number (a
// fraction included), a list or a map turn ok false and the field reads 0. A missing value or
// a JSON null gives nothing to read: 0, ok.
inline quint8 requestByte(const QVariant &value, bool &ok)
{
    ok = true;
    if (!value.isValid() || value.typeId() == QMetaType::Nullptr)
        return 0;
    qint64 whole = 0;
    if (!FormatUtils::wholeNumber(value, whole) || whole < 0 || whole > 0xFF) {
        ok = false;
        return 0;
    }
    return quint8(whole);
}

// The message of code 11 for a requisite: its name as the message gives it, and its tag.
inline QString badRequisiteText(const QString &name, quint16 tag)
{
    return QStringLiteral("Некорректное значение реквизита '%1' (%2)").arg(name).arg(tag);
}

// Bytes as text of lower-case hexadecimal digits, two a byte, no separators.
inline QString hexText(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toHex());
}

// The bytes of a hexadecimal text (its Latin-1 bytes decoded); no bytes for a missing value.
inline QByteArray hexBytes(const QVariant &value)
{
    return QByteArray::fromHex(value.toString().toLatin1());
}

// The value under the key as a map, empty when the key is missing or holds no map.
inline QVariantMap subMap(const QVariantMap &map, const QString &key)
{
    const auto it = map.constFind(key);
    return it == map.cend() ? QVariantMap() : it.value().toMap();
}

// The text under the key as CP866 can hold it.
inline QString mapText(const QVariantMap &map, const QString &key)
{
    return FormatUtils::toCp866Text(map.value(key).toString());
}

// The sum's map form under the key, only when the sum is set.
inline void putSum(QVariantMap &map, const QString &key, const std::optional<FixNumber> &sum)
{
    if (sum)
        map.insert(key, sum->toMap());
}

// The text under the key, only when it is not empty.
inline void insertText(QVariantMap &map, const QString &key, const QString &text)
{
    if (!text.isEmpty())
        map.insert(key, text);
}

} // namespace record

#endif // RECORDHELPERS_H
