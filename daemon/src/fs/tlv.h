#ifndef TLV_H
#define TLV_H

#include <QByteArray>
#include <QDataStream>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QMetaType>
#include <QMultiMap>
#include <QString>

#include "utils/fixnumber.h"
#include "utils/inn.h"

// One record of the fiscal data format: a 16-bit tag, a 16-bit length and the value bytes, all
// little-endian on the wire. Tag 0 means "no record". A structured record (STLV) is a record
// whose value is the concatenation of the raw forms of its nested records.
//
// Value encodings of the typed operations:
//   byte, boolean   exactly 1 byte (a boolean reads true only for the byte 1)
//   16/32-bit       exactly 2/4 bytes, unsigned little-endian
//   VLN             1 to 8 bytes: a 64-bit two's-complement number with its high zero bytes
//                   dropped
//   FVLN            a byte with the number of decimal digits, then the scaled value as a VLN
//   UnixTime        4 bytes: seconds since 1970-01-01 of the local clock reading counted as if
//                   it were UTC (the storage keeps local time without a zone)
//   text            CP866
//   INN             the 12-byte field of the taxpayer number
//
// Every reader takes an optional ok flag: it is set to false first and to true on success.
// Every writer replaces the whole value; each typed writer has an overload that takes the tag
// first and sets it too.
class Tlv
{
public:
    // Nested records of a structured record, in order; a tag may repeat.
    using Stlv = QList<Tlv>;

    // A value longer than this makes the record invalid.
    static constexpr int MAX_VALUE_SIZE = 65534;
    // Size of the tag and length head of the raw form.
    static constexpr int HEAD_SIZE = 4;

    Tlv();
    // A record of the tag holding one value, for building record lists in one expression.
    static Tlv fromUInt8(quint16 tag, quint8 v);
    static Tlv fromUInt32(quint16 tag, quint32 v);
    static Tlv fromVln(quint16 tag, qint64 v);
    static Tlv fromFvln(quint16 tag, const FixNumber &v);
    static Tlv fromDateTime(quint16 tag, const QDateTime &dt);
    static Tlv fromDate(quint16 tag, const QDate &d);
    static Tlv fromString(quint16 tag, const QString &s);
    static Tlv fromInn(quint16 tag, const Inn &inn);
    // The value bytes as they are.
    static Tlv fromBytes(quint16 tag, const QByteArray &value);
    static Tlv fromStlv(quint16 tag, const Stlv &list);
    Tlv(const Tlv &other) = default;
    Tlv(Tlv &&other) noexcept = default;
    Tlv &operator=(const Tlv &other) = default;
    Tlv &operator=(Tlv &&other) noexcept = default;
    ~Tlv() = default;

    bool operator==(const Tlv &other) const;
    bool operator!=(const Tlv &other) const;

    quint16 tag() const { return tag_; }
    void setTag(quint16 tag) { tag_ = tag; }
    const QByteArray &value() const { return value_; }
    void setValue(const QByteArray &value) { value_ = value; }

    int length() const { return int(value_.size()); }
    // The low 16 bits of the value size plus the head.
    int rawSize() const;
    // Tag not 0 and at most MAX_VALUE_SIZE value bytes.
    bool isValid() const;
    void clear();

    // Tag, length, value; empty for an invalid record.
    QByteArray toRawData() const;
    // Exactly one raw record; anything else leaves tag 0 and an empty value and gives false.
    bool setRawData(const QByteArray &raw);

    quint8 toUInt8(bool *ok = nullptr) const;
    void setUInt8(quint8 v);
    void setUInt8(const quint16 &tag, quint8 v);
    void setInt8(qint8 v);
    void setInt8(const quint16 &tag, qint8 v);

    bool toBool(bool *ok = nullptr) const;
    void setBool(bool v);
    void setBool(const quint16 &tag, bool v);

    quint16 toUInt16(bool *ok = nullptr) const;
    void setUInt16(quint16 v);
    void setUInt16(const quint16 &tag, quint16 v);

    // A fiscal sign (tag 1077) of 6 bytes is read from its last four bytes, big-endian.
    quint32 toUInt32(bool *ok = nullptr) const;
    void setUInt32(quint32 v);
    void setUInt32(const quint16 &tag, quint32 v);

    // Never fails: a short value is padded with zeros, bytes after the eighth are ignored.
    qint64 toVln(bool *ok = nullptr) const;
    void setVln(qint64 v);
    void setVln(const quint16 &tag, qint64 v);

    FixNumber toFvln(bool *ok = nullptr) const;
    void setFvln(const FixNumber &v);
    void setFvln(const quint16 &tag, const FixNumber &v);

    // The stored clock reading as local time.
    QDateTime toDateTime(bool *ok = nullptr) const;
    // The clock reading of dt as it stands; FF FF FF FF when it is outside 1970 to 2106.
    void setDateTime(const QDateTime &dt);
    void setDateTime(const quint16 &tag, const QDateTime &dt);
    QDate toDate(bool *ok = nullptr) const;
    void setDate(const QDate &d);
    void setDate(const quint16 &tag, const QDate &d);

    // CP866; a character that CP866 cannot hold is written as "?".
    QString toString() const;
    void setString(const QString &s);
    void setString(const quint16 &tag, const QString &s);

    Inn toInn(bool *ok = nullptr) const;
    // An invalid number is written as twelve "0" characters.
    void setInn(const Inn &inn);
    void setInn(const QString &inn);
    void setInn(const quint16 &tag, const Inn &inn);
    void setInn(const quint16 &tag, const QString &inn);

    // The raw forms of the valid records of the list; invalid ones are left out.
    void setStlv(const Stlv &list);
    void setStlv(const quint16 &tag, const Stlv &list);
    // Nested records; broken ones are skipped. ok when at least one was read.
    Stlv toStlv(bool *ok = nullptr) const;
    // Nested records by tag, the one read last first among equal tags. A broken nested record
    // gives an empty map.
    QMultiMap<quint16, Tlv> toStlvMultiMap(bool *ok = nullptr) const;
    // As toStlvMultiMap, a later record of a tag replacing the earlier one.
    QMap<quint16, Tlv> toStlvMap(bool *ok = nullptr) const;

private:
    quint16 tag_ = 0;
    QByteArray value_;
};

using Stlv = Tlv::Stlv;

// Writes the raw form of a valid record (little-endian whatever the stream's byte order);
// nothing for an invalid record.
QDataStream &operator<<(QDataStream &stream, const Tlv &tlv);
// Reads one record in the stream's byte order. A record of length 0, or one whose value runs
// past the end of the device, comes out with tag 0; the stream then stands after its head.
QDataStream &operator>>(QDataStream &stream, Tlv &tlv);

Q_DECLARE_METATYPE(Tlv)

#endif // TLV_H
