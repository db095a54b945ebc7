/*
 * Encodes and decodes tag-length-value records: a 16-bit tag, a 16-bit length and the value, all
 * numbers little-endian. A record keeps its value as raw bytes; the typed setters and getters
 * convert on each call, and nothing remembers which type was written, so the reader must choose
 * the matching getter. Tag 0 marks the absence of a record and is how the stream reader reports
 * failure. Nested records are a value made of whole records, read back through the same stream
 * operator.
 */
#include "fs/tlv.h"

#include "fs/fscodecname.h"
#include "utils/cp866.h"
#include <QDebug>
#include <QIODevice>
#include <QTextCodec>
#include <QTimeZone>
#include <QtEndian>

#include <algorithm>

#include "utils/loghelpers.h"

namespace {

// Tag of the document's fiscal sign, which some storages deliver as 6 bytes.
constexpr quint16 TAG_FISCAL_SIGN = 1077;
// The 6-byte form carries its 4-byte number in the last four bytes, as toUInt32 reads it.
constexpr int FISCAL_SIGN_LONG_SIZE = 6;
constexpr int VLN_SIZE = 8;
// One byte for the count of decimal digits, then up to eight bytes of number.
constexpr int FVLN_SIZE = 1 + VLN_SIZE;
// UnixTime of a date-time that has no 32-bit count of seconds.
constexpr quint32 NO_TIME = 0xFFFFFFFFu;

// Twelve ASCII zeros, written by setInn in place of an INN that fails its check.
const QByteArray EMPTY_INN_FIELD = QByteArrayLiteral("000000000000");

void setOk(bool *ok, bool value)
{
    if (ok)
        *ok = value;
}

// Fixes the byte order whatever the host's own order is; the result is exactly sizeof(T) bytes.
template<typename T>
QByteArray littleEndianBytes(T v)
{
    QByteArray bytes(int(sizeof(T)), Qt::Uninitialized);
    qToLittleEndian<T>(v, bytes.data());
    return bytes;
}

// A value of exactly sizeof(T) bytes, little-endian; 0 for any other length.
template<typename T>
T fixedWidth(const QByteArray &value, bool *ok)
{
    const bool good = value.size() == int(sizeof(T));
    setOk(ok, good);
    return good ? qFromLittleEndian<T>(value.constData()) : T(0);
}

// Shortest little-endian form: high zero bytes are cut, but zero keeps one byte. 300 (0x012C)
// becomes 2C 01. A negative number has its top bit set, so it keeps all eight bytes.
QByteArray vlnBytes(qint64 v)
{
    QByteArray bytes = littleEndianBytes<qint64>(v);
    while (!bytes.isEmpty() && bytes.endsWith('\0'))
        bytes.chop(1);
    if (bytes.isEmpty())
        bytes.append('\0');
    return bytes;
}

// Extends a short value with zeros at its high end so that a fixed-width read stays inside the
// buffer. A longer value is returned unchanged.
QByteArray paddedTo(const QByteArray &value, int size)
{
    QByteArray padded = value;
    if (padded.size() < size)
        padded.append(QByteArray(size - int(padded.size()), '\0'));
    return padded;
}

// Reads nested records until the end of the value; the callback takes each record that came
// out (valid or not) and returns false to stop.
template<typename Callback>
void readNested(const QByteArray &value, Callback take)
{
    QDataStream stream(value);
    stream.setByteOrder(QDataStream::LittleEndian);
    while (!stream.atEnd()) {
        Tlv t;
        stream >> t;
        if (!take(t))
            return;
    }
}

// All or nothing: one unusable record discards the whole map. With QMap a repeated tag keeps its
// last record, while QMultiMap keeps them all. An empty result reports false through ok.
template<typename Map>
Map nestedMap(const Tlv &tlv, bool *ok)
{
    setOk(ok, false);
    Map map;
    if (!tlv.isValid())
        return map;
    bool broken = false;
    readNested(tlv.value(), [&](const Tlv &t) {
        // The stream operator gives tag 0 for a truncated record and also for one of length 0, so
        // either makes the map empty.
        if (t.tag() == 0 || !t.isValid()) {
            broken = true;
            return false;
        }
        map.insert(t.tag(), t);
        return true;
    });
    if (broken)
        return Map();
    setOk(ok, !map.isEmpty());
    return map;
}

// A record of the tag whose value the writer sets.
template<typename Writer>
Tlv built(quint16 tag, Writer write)
{
    // The writer must be a setter without a tag, which changes the value and leaves this tag in
    // place.
    Tlv t;
    t.setTag(tag);
    write(t);
    return t;
}

} // namespace

Tlv::Tlv() = default;

Tlv Tlv::fromUInt8(quint16 tag, quint8 v)
{
    return built(tag, [v](Tlv &t) { t.setUInt8(v); });
}

Tlv Tlv::fromUInt32(quint16 tag, quint32 v)
{
    return built(tag, [v](Tlv &t) { t.setUInt32(v); });
}

Tlv Tlv::fromVln(quint16 tag, qint64 v)
{
    return built(tag, [v](Tlv &t) { t.setVln(v); });
}

Tlv Tlv::fromFvln(quint16 tag, const FixNumber &v)
{
    return built(tag, [&v](Tlv &t) { t.setFvln(v); });
}

Tlv Tlv::fromDateTime(quint16 tag, const QDateTime &dt)
{
    return built(tag, [&dt](Tlv &t) { t.setDateTime(dt); });
}

Tlv Tlv::fromDate(quint16 tag, const QDate &d)
{
    return built(tag, [&d](Tlv &t) { t.setDate(d); });
}

Tlv Tlv::fromString(quint16 tag, const QString &s)
{
    return built(tag, [&s](Tlv &t) { t.setString(s); });
}

Tlv Tlv::fromInn(quint16 tag, const Inn &inn)
{
    return built(tag, [&inn](Tlv &t) { t.setInn(inn); });
}

Tlv Tlv::fromBytes(quint16 tag, const QByteArray &value)
{
    return built(tag, [&value](Tlv &t) { t.setValue(value); });
}

Tlv Tlv::fromStlv(quint16 tag, const Stlv &list)
{
    return built(tag, [&list](Tlv &t) { t.setStlv(list); });
}

bool Tlv::operator==(const Tlv &other) const
{
    return tag_ == other.tag_ && value_ == other.value_;
}

bool Tlv::operator!=(const Tlv &other) const
{
    return !(*this == other);
}

int Tlv::rawSize() const
{
    // The mask matches the 16-bit length field; for a value that isValid accepts, toRawData gives
    // this many bytes.
    return int(value_.size() & 0xFFFF) + HEAD_SIZE;
}

bool Tlv::isValid() const
{
    // An empty value is allowed here, although operator>> reports a record of length 0 as tag 0.
    return tag_ != 0 && value_.size() <= MAX_VALUE_SIZE;
}

void Tlv::clear()
{
    tag_ = 0;
    value_.clear();
}

QByteArray Tlv::toRawData() const
{
    // No bytes at all for an invalid record, so setStlv and operator<< silently leave it out.
    if (!isValid())
        return QByteArray();
    QByteArray raw = littleEndianBytes<quint16>(tag_);
    raw.append(littleEndianBytes<quint16>(quint16(value_.size())));
    raw.append(value_);
    return raw;
}

bool Tlv::setRawData(const QByteArray &raw)
{
    // Cleared before the checks, so a refused input leaves tag 0 rather than the old record.
    clear();
    if (raw.size() < HEAD_SIZE)
        return false;
    const quint16 tag = qFromLittleEndian<quint16>(raw.constData());
    const quint16 length = qFromLittleEndian<quint16>(raw.constData() + 2);
    // The input must be exactly one record: with length 3 it has to be 7 bytes, and trailing bytes
    // are refused as well as missing ones.
    if (int(length) + HEAD_SIZE != raw.size()) {
        qWarning().noquote() << "Wrong raw TLV: tag" << tag << "length" << length << "size"
                             << raw.size() << logtab << logbinary(raw, FsCodecName.constData());
        return false;
    }
    tag_ = tag;
    value_ = raw.mid(HEAD_SIZE);
    return true;
}

quint8 Tlv::toUInt8(bool *ok) const
{
    return fixedWidth<quint8>(value_, ok);
}

void Tlv::setUInt8(quint8 v)
{
    value_ = littleEndianBytes<quint8>(v);
}

void Tlv::setUInt8(const quint16 &tag, quint8 v)
{
    tag_ = tag;
    setUInt8(v);
}

void Tlv::setInt8(qint8 v)
{
    value_ = littleEndianBytes<qint8>(v);
}

void Tlv::setInt8(const quint16 &tag, qint8 v)
{
    tag_ = tag;
    setInt8(v);
}

bool Tlv::toBool(bool *ok) const
{
    // Only the byte 1 is true. A byte of 2 gives false with ok set to true; a wrong length gives
    // false with ok set to false.
    return fixedWidth<quint8>(value_, ok) == 1;
}

void Tlv::setBool(bool v)
{
    setUInt8(v ? 1 : 0);
}

void Tlv::setBool(const quint16 &tag, bool v)
{
    tag_ = tag;
    setBool(v);
}

quint16 Tlv::toUInt16(bool *ok) const
{
    return fixedWidth<quint16>(value_, ok);
}

void Tlv::setUInt16(quint16 v)
{
    value_ = littleEndianBytes<quint16>(v);
}

void Tlv::setUInt16(const quint16 &tag, quint16 v)
{
    tag_ = tag;
    setUInt16(v);
}

quint32 Tlv::toUInt32(bool *ok) const
{
    // Must come before the fixed-width read, which refuses 6 bytes. The number is big-endian here,
    // unlike elsewhere: 00 00 12 34 56 78 gives 0x12345678.
    if (tag_ == TAG_FISCAL_SIGN && value_.size() == FISCAL_SIGN_LONG_SIZE) {
        qWarning().noquote() << logbinary(value_, "UTF-8");
        setOk(ok, true);
        return qFromBigEndian<quint32>(value_.constData() + 2);
    }
    return fixedWidth<quint32>(value_, ok);
}

void Tlv::setUInt32(quint32 v)
{
    value_ = littleEndianBytes<quint32>(v);
}

void Tlv::setUInt32(const quint16 &tag, quint32 v)
{
    tag_ = tag;
    setUInt32(v);
}

qint64 Tlv::toVln(bool *ok) const
{
    // Any length is accepted: an empty value reads as 0 and bytes past the eighth are ignored.
    // Padding is with zeros, not the sign, so a lone FF reads as 255.
    const QByteArray bytes = paddedTo(value_, VLN_SIZE);
    setOk(ok, true);
    return qFromLittleEndian<qint64>(bytes.constData());
}

void Tlv::setVln(qint64 v)
{
    value_ = vlnBytes(v);
}

void Tlv::setVln(const quint16 &tag, qint64 v)
{
    tag_ = tag;
    setVln(v);
}

FixNumber Tlv::toFvln(bool *ok) const
{
    setOk(ok, false);
    // An empty value becomes nine zero bytes and so reads as 0 with 0 digits.
    const QByteArray bytes = paddedTo(value_, FVLN_SIZE);
    FixNumber result;
    result.setDigits(qint8(bytes.at(0)));
    result.setValue(qFromLittleEndian<qint64>(bytes.constData() + 1));
    setOk(ok, true);
    return result;
}

void Tlv::setFvln(const FixNumber &v)
{
    // The digit count goes first and is present even for zero. Value 1500 with 3 digits becomes 03
    // DC 05.
    value_ = QByteArray(1, char(quint8(v.digits() & 0xFF)));
    value_.append(vlnBytes(v.value()));
}

void Tlv::setFvln(const quint16 &tag, const FixNumber &v)
{
    tag_ = tag;
    setFvln(v);
}

QDateTime Tlv::toDateTime(bool *ok) const
{
    setOk(ok, false);
    bool good = false;
    const quint32 secs = toUInt32(&good);
    if (!good)
        return QDateTime();
    // The seconds encode clock reading, not an instant: they are split in UTC and the same date
    // and time are then labelled local. 3600 gives 01:00 on 1 January 1970 in whatever zone the
    // host uses; a real conversion to local time would shift it.
    const QDateTime utc = QDateTime::fromSecsSinceEpoch(qint64(secs), QTimeZone::utc());
    const QDateTime local(utc.date(), utc.time(), Qt::LocalTime);
    setOk(ok, local.isValid());
    return local;
}

void Tlv::setDateTime(const QDateTime &dt)
{
    // Stays in place for an invalid date-time, one before 1970 or one beyond 32 bits of seconds.
    quint32 secs = NO_TIME;
    if (dt.isValid()) {
        // The reverse of toDateTime: date and time fields are taken as if they were UTC, so the
        // host's zone does not alter the stored number. Milliseconds are dropped.
        const QDateTime asUtc(dt.date(), dt.time(), QTimeZone::utc());
        const qint64 msecs = asUtc.toMSecsSinceEpoch();
        if (asUtc.isValid() && msecs >= 0 && msecs / 1000 <= qint64(NO_TIME))
            secs = quint32(msecs / 1000);
    }
    setUInt32(secs);
}

void Tlv::setDateTime(const quint16 &tag, const QDateTime &dt)
{
    tag_ = tag;
    setDateTime(dt);
}

QDate Tlv::toDate(bool *ok) const
{
    bool good = false;
    const QDateTime dt = toDateTime(&good);
    setOk(ok, good);
    return good ? dt.date() : QDate();
}

void Tlv::setDate(const QDate &d)
{
    // Stored as midnight of that day in the date-time format; toDate discards the time again.
    setDateTime(QDateTime(d, QTime(0, 0), Qt::LocalTime));
}

void Tlv::setDate(const quint16 &tag, const QDate &d)
{
    tag_ = tag;
    setDate(d);
}

QString Tlv::toString() const
{
    if (value_.isEmpty())
        return QString();
    return cp866::decode(value_);
}

void Tlv::setString(const QString &s)
{
    value_ = s.isEmpty() ? QByteArray() : cp866::encode(s);
}

void Tlv::setString(const quint16 &tag, const QString &s)
{
    tag_ = tag;
    setString(s);
}

Inn Tlv::toInn(bool *ok) const
{
    setOk(ok, false);
    QByteArray digits = value_;
    // The field may be filled up with NUL bytes or spaces. The cut handles the first and trimmed()
    // the second, so "1234567890" plus two filler characters gives ten digits.
    const int end = int(digits.indexOf('\0'));
    if (end >= 0)
        digits.truncate(end);
    const Inn inn(QString::fromLatin1(digits).trimmed());
    // The parsed INN is returned even when the check fails, so callers must look at ok.
    setOk(ok, inn.isValid(false));
    return inn;
}

void Tlv::setInn(const Inn &inn)
{
    value_ = inn.isValid(false) ? inn.toFsBytes() : EMPTY_INN_FIELD;
}

void Tlv::setInn(const QString &inn)
{
    setInn(Inn(inn));
}

void Tlv::setInn(const quint16 &tag, const Inn &inn)
{
    tag_ = tag;
    setInn(inn);
}

void Tlv::setInn(const quint16 &tag, const QString &inn)
{
    tag_ = tag;
    setInn(inn);
}

void Tlv::setStlv(const Stlv &list)
{
    // Records are joined in list order with no count or separator; each one's own length field
    // marks where the next begins.
    value_.clear();
    for (const Tlv &t : list)
        value_.append(t.toRawData());
}

void Tlv::setStlv(const quint16 &tag, const Stlv &list)
{
    tag_ = tag;
    setStlv(list);
}

Tlv::Stlv Tlv::toStlv(bool *ok) const
{
    setOk(ok, false);
    Stlv list;
    if (!isValid())
        return list;
    // More lenient than the map readers: an unusable record is skipped and reading goes on to the
    // end. ok is true once at least one record was kept.
    readNested(value_, [&list](const Tlv &t) {
        if (t.tag() != 0 && t.isValid())
            list.append(t);
        return true;
    });
    setOk(ok, !list.isEmpty());
    return list;
}

QMultiMap<quint16, Tlv> Tlv::toStlvMultiMap(bool *ok) const
{
    return nestedMap<QMultiMap<quint16, Tlv>>(*this, ok);
}

QMap<quint16, Tlv> Tlv::toStlvMap(bool *ok) const
{
    return nestedMap<QMap<quint16, Tlv>>(*this, ok);
}

QDataStream &operator<<(QDataStream &stream, const Tlv &tlv)
{
    const QByteArray raw = tlv.toRawData();
    // writeRawData adds no length prefix, which streaming the QByteArray itself would do and so
    // spoil the format.
    if (!raw.isEmpty())
        stream.writeRawData(raw.constData(), int(raw.size()));
    return stream;
}

QDataStream &operator>>(QDataStream &stream, Tlv &tlv)
{
    tlv.clear();
    quint16 tag = 0;
    quint16 length = 0;
    // Uses the byte order set on the stream. QDataStream defaults to big-endian, so the caller
    // must set little-endian first, as readNested does.
    stream >> tag >> length;
    tlv.setTag(tag);
    QIODevice *device = stream.device();
    // Comparing the stated length with what is left avoids filling a value from a truncated
    // record.
    const qint64 remaining = device ? device->size() - device->pos() : 0;
    if (stream.status() != QDataStream::Ok || stream.atEnd() || length == 0
        || remaining < qint64(length)) {
        // Failure shows as tag 0 with an empty value. Only the header has been consumed at this
        // point, and the stream status is left as it was.
        tlv.setTag(0);
        return stream;
    }
    QByteArray value(int(length), Qt::Uninitialized);
    if (stream.readRawData(value.data(), int(length)) != int(length)) {
        tlv.setTag(0);
        return stream;
    }
    tlv.setValue(value);
    return stream;
}
