/*
 * Converts values between their typed form and the text kept in rows and maps, and builds the
 * records that a report request sends to the storage. Reading is lenient: a number that does not
 * parse becomes 0 and a date that does not parse becomes a null date, so callers get no error from
 * either. The record builders append to the caller's list, which makes the order of the calls the
 * order of the records.
 */
#include "docs/workdocsupport.h"

#include "data/coreregdata.h"
#include "docs/basedoc.h"
#include "utils/inn.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace workdoc {

QString hexNumber(quint64 value)
{
    return QString::number(value, 16);
}

quint32 numberFromHex(const QString &text)
{
    bool ok = false;
    // A number beyond 32 bits fails the conversion too: "1f" gives 31, "100000000" gives 0.
    const quint32 value = text.toUInt(&ok, 16);
    return ok ? value : 0;
}

QString bytesToHex(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toHex());
}

QByteArray bytesFromHex(const QString &text)
{
    return QByteArray::fromHex(text.toLatin1());
}

QString jsonText(const QVariantMap &map)
{
    return QString::fromUtf8(
        QJsonDocument(QJsonObject::fromVariantMap(map)).toJson(QJsonDocument::Compact));
}

bool jsonMap(const BaseDoc &doc, const QString &text, QVariantMap &map)
{
    QVariant parsed;
    if (!doc.parseJson(text, parsed))
        return false;
    // A parsed value that is not an object becomes an empty map here, and the result is still
    // true.
    map = parsed.toMap();
    return true;
}

void appendRow(QVariantList &rows, const QString &name, const QString &value)
{
    rows.append(QVariantMap{{name, value}});
}

void appendTextRow(QVariantList &rows, const QString &name, const QString &value)
{
    if (!value.isEmpty())
        appendRow(rows, name, value);
}

QVariant textOrNull(const QString &text)
{
    return text.isEmpty() ? QVariant() : QVariant(text);
}

QVariant bytesOrNull(const QByteArray &bytes)
{
    return bytes.isEmpty() ? QVariant() : QVariant(bytesToHex(bytes));
}

QString dateText(const QDate &date)
{
    return date.isValid() ? date.toString(Qt::ISODate) : QString();
}

QVariant dateOrNull(const QDate &date)
{
    return date.isValid() ? QVariant(dateText(date)) : QVariant();
}

QDate dateFromText(const QString &text)
{
    return QDate::fromString(text, Qt::ISODate);
}

quint8 ffdCode(const QVariant &value)
{
    // The cut comes before the lookup: 260 is 0x104, so it is treated as 4. A code for which
    // CoreRegData has no text gives 0.
    const quint8 code = quint8(value.toUInt() & 0xFF);
    return CoreRegData::ffdText(code).isEmpty() ? 0 : code;
}

void appendCashierTlv(Tlv::Stlv &list, const BaseWorkIncoming &incoming)
{
    if (incoming.cashier().isEmpty())
        return;
    list.append(Tlv::fromString(TAG_CASHIER, incoming.cashier()));
    const Inn inn(incoming.cashierInn());
    // An INN that fails the check is left out without an error, and the name's record still goes.
    if (inn.isValid(false))
        list.append(Tlv::fromInn(TAG_CASHIER_INN, inn));
}

void appendAdditionalTlv(Tlv::Stlv &list, const BaseWorkIncoming &incoming, quint16 paramTag,
                         quint16 dataTag)
{
    if (!incoming.additionalParam().isEmpty())
        list.append(Tlv::fromString(paramTag, incoming.additionalParam()));
    if (!incoming.additionalData().isEmpty())
        list.append(Tlv::fromBytes(dataTag, incoming.additionalData()));
}

void appendChangedPlaceTlv(Tlv::Stlv &list, const BaseWorkIncoming &incoming,
                           const CoreRegData &regData)
{
    // An empty value adds no record, so a request cannot blank the registered address or place
    // this way.
    if (!incoming.address().isEmpty() && incoming.address() != regData.address())
        list.append(Tlv::fromString(TAG_ADDRESS, incoming.address()));
    if (!incoming.place().isEmpty() && incoming.place() != regData.place())
        list.append(Tlv::fromString(TAG_PLACE, incoming.place()));
}

} // namespace workdoc
