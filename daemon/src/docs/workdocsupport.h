#ifndef WORKDOCSUPPORT_H
#define WORKDOCSUPPORT_H

#include <QByteArray>
#include <QDate>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include "fs/tlv.h"

class BaseDoc;
class BaseWorkIncoming;
class CoreRegData;

// What the shift and storage reports share: the text forms of their saved-field rows and
// external maps, and the records that their requests send to the storage.
//
// Saved-field rows are one-entry maps {name: text}: numbers as lower-case hexadecimal without
// prefix or leading zeros, bytes as lower-case hexadecimal, structures as compact JSON.
namespace workdoc {

// Record of the cashier's name and INN, sent with every report that a cashier makes.
constexpr quint16 TAG_CASHIER = 1021;
constexpr quint16 TAG_CASHIER_INN = 1203;
constexpr quint16 TAG_ADDRESS = 1009;
constexpr quint16 TAG_OWNER_NAME = 1048;
constexpr quint16 TAG_PLACE = 1187;

QString hexNumber(quint64 value);
// The text as a hexadecimal number; 0 when it is none.
quint32 numberFromHex(const QString &text);
QString bytesToHex(const QByteArray &bytes);
// The text's Latin-1 bytes read as hexadecimal.
QByteArray bytesFromHex(const QString &text);

// The map as compact JSON text.
QString jsonText(const QVariantMap &map);
// The JSON object of a saved field through BaseDoc::parseJson; false when the text does not
// parse, and the map is then left as it was.
bool jsonMap(const BaseDoc &doc, const QString &text, QVariantMap &map);

void appendRow(QVariantList &rows, const QString &name, const QString &value);
// The row only when the value is not empty.
void appendTextRow(QVariantList &rows, const QString &name, const QString &value);

// Empty values as null, for the external maps.
QVariant textOrNull(const QString &text);
QVariant bytesOrNull(const QByteArray &bytes);

// ISO 8601 date text, empty for a null date.
QString dateText(const QDate &date);
// The ISO text, or null for a date that is not valid.
QVariant dateOrNull(const QDate &date);
// A null date for a text that is no ISO 8601 date.
QDate dateFromText(const QString &text);

// A format version code of a map: 1, 3 or 4, any other value (cut to 8 bits) giving 0.
quint8 ffdCode(const QVariant &value);

// A request's value replaces the document's when overwrite is set or the document has none.
template<typename T>
void take(T &field, const T &value, bool overwrite)
{
    if (overwrite || field.isEmpty())
        field = value;
}

// 1021 with the cashier's name and, for a valid INN, 1203; nothing without a name.
void appendCashierTlv(Tlv::Stlv &list, const BaseWorkIncoming &incoming);
// The additional requisite and data of the report under their tags, each only when given.
void appendAdditionalTlv(Tlv::Stlv &list, const BaseWorkIncoming &incoming, quint16 paramTag,
                         quint16 dataTag);
// 1009 and 1187 for an address and a place that differ exactly from the registered ones.
void appendChangedPlaceTlv(Tlv::Stlv &list, const BaseWorkIncoming &incoming,
                           const CoreRegData &regData);

} // namespace workdoc

#endif // WORKDOCSUPPORT_H
