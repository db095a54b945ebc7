/*
 * Checks a tag-length-value record class: its typed setters and getters, its raw form, lists and
 * maps of nested records, and reading and writing through QDataStream. The raw form is a two-byte
 * tag, a two-byte length and the value, with tag and length little-endian. Many tests are table
 * driven, with a _data function supplying rows of input and expected bytes. Readers report success
 * through an ok flag, which tests often preset to the opposite of the expected answer, so that a
 * reader that leaves it alone is caught. Broken, cut and random input is used to check that
 * parsing ends in a defined result.
 */
#include <QtTest>

#include <QBuffer>
#include <QRandomGenerator>

#include "fs/tlv.h"
#include "tests/testsupport.h"

namespace {

using testsupport::hex;
using testsupport::useCLocale;

// Sets tag and value separately, so tests can build records that cannot be written out, such as
// one with tag 0 or an overlong value.
Tlv record(quint16 tag, const QByteArray &value)
{
    Tlv t;
    t.setTag(tag);
    t.setValue(value);
    return t;
}

// The warning that a raw record has the wrong size.
void expectRawWarning()
{
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Wrong raw TLV")));
}

// Turns any warning that follows in the current test function into a failure. The pattern matches
// every text.
void failOnAnyWarning()
{
    QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
}

} // namespace

class TestTlv : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();

    void defaults();
    void equality();
    void fixedWidthWrite_data();
    void fixedWidthWrite();
    void fixedWidthRead_data();
    void fixedWidthRead();
    void fiscalSignOfSixBytes();
    void vlnWrite_data();
    void vlnWrite();
    void vlnRead_data();
    void vlnRead();
    void fvlnWrite_data();
    void fvlnWrite();
    void fvlnRead_data();
    void fvlnRead();
    void dateTimeWrite_data();
    void dateTimeWrite();
    void dateTimeRoundTrip_data();
    void dateTimeRoundTrip();
    void dateTimeRead();
    void dateWrite();
    void text_data();
    void text();
    void textRead();
    void innWrite_data();
    void innWrite();
    void innRead_data();
    void innRead();

    void rawData();
    void setRawData_data();
    void setRawData();
    void sizeLimit();

    void setStlv();
    void nestedRoundTrip();
    void toStlvSkipsBrokenRecords_data();
    void toStlvSkipsBrokenRecords();
    void stlvMaps();
    void stlvMapsRefuseBrokenRecords();
    void stlvOfInvalidRecord();
    void truncatedInput();
    void randomInput();

    void streamWrite();
    void streamRead();
    void streamReadBroken_data();
    void streamReadBroken();
};

void TestTlv::initTestCase()
{
    useCLocale();
    // The date cases are only worth running in several zones when the zone is in effect.
    const QByteArray zone = qgetenv("TZ");
    // With TZ empty or set to UTC there is nothing to check. Otherwise noon on 1 March 2021 must
    // differ from UTC, or the local-time cases would prove nothing about zones.
    if (!zone.isEmpty() && zone != "UTC") {
        const QDateTime local(QDate(2021, 3, 1), QTime(12, 0), Qt::LocalTime);
        QVERIFY2(local.offsetFromUtc() != 0, zone.constData());
    }
}

void TestTlv::defaults()
{
    Tlv t;
    QCOMPARE(t.tag(), quint16(0));
    QVERIFY(t.value().isEmpty());
    QVERIFY(!t.isValid());
    QVERIFY(t.toRawData().isEmpty());
    // rawSize counts the four header bytes even for a record that toRawData refuses to write, so
    // the two sizes differ here: 4 against 0.
    QCOMPARE(t.rawSize(), 4);

    t.setUInt8(1, 5);
    QVERIFY(t.isValid());
    t.clear();
    QCOMPARE(t, Tlv());
}

void TestTlv::equality()
{
    QCOMPARE(record(1, "ab"), record(1, "ab"));
    QVERIFY(record(1, "ab") != record(2, "ab"));
    QVERIFY(record(1, "ab") != record(1, "abc"));
    // A null and an empty byte array count as the same value.
    QVERIFY(record(1, QByteArray()) == record(1, QByteArray("")));
}

// Every typed writer with the tag-first overload; the record's raw form in hex.
void TestTlv::fixedWidthWrite_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<qint64>("input");
    QTest::addColumn<QByteArray>("raw");

    // In each row 0a00 is tag 10, the next two bytes are the length, and the value follows low
    // byte first. For 0x1234 that gives 0a00, 0200, 3412.
    QTest::newRow("u8 0") << "u8" << qint64(0) << hex("0a00 0100 00");
    QTest::newRow("u8 255") << "u8" << qint64(255) << hex("0a00 0100 ff");
    QTest::newRow("i8 -1") << "i8" << qint64(-1) << hex("0a00 0100 ff");
    QTest::newRow("i8 -128") << "i8" << qint64(-128) << hex("0a00 0100 80");
    QTest::newRow("bool true") << "bool" << qint64(1) << hex("0a00 0100 01");
    QTest::newRow("bool false") << "bool" << qint64(0) << hex("0a00 0100 00");
    QTest::newRow("u16") << "u16" << qint64(0x1234) << hex("0a00 0200 3412");
    QTest::newRow("u16 max") << "u16" << qint64(0xffff) << hex("0a00 0200 ffff");
    QTest::newRow("u32") << "u32" << qint64(0x12345678) << hex("0a00 0400 78563412");
    QTest::newRow("u32 max") << "u32" << qint64(0xffffffff) << hex("0a00 0400 ffffffff");
}

void TestTlv::fixedWidthWrite()
{
    QFETCH(QString, kind);
    QFETCH(qint64, input);
    QFETCH(QByteArray, raw);

    // The same number is written in two ways, and both must give the same bytes.
    Tlv tagFirst;
    Tlv valueOnly;
    valueOnly.setTag(10);
    // Longer than any number written below, so a setter that overwrote the front of the old value
    // without replacing it would leave a tail. The tag set before must survive.
    valueOnly.setValue("old value replaced");
    if (kind == QLatin1String("u8")) {
        tagFirst.setUInt8(10, quint8(input));
        valueOnly.setUInt8(quint8(input));
    } else if (kind == QLatin1String("i8")) {
        tagFirst.setInt8(10, qint8(input));
        valueOnly.setInt8(qint8(input));
    } else if (kind == QLatin1String("bool")) {
        tagFirst.setBool(10, input != 0);
        valueOnly.setBool(input != 0);
    } else if (kind == QLatin1String("u16")) {
        tagFirst.setUInt16(10, quint16(input));
        valueOnly.setUInt16(quint16(input));
    } else {
        tagFirst.setUInt32(10, quint32(input));
        valueOnly.setUInt32(quint32(input));
    }
    QCOMPARE(tagFirst.toRawData(), raw);
    QCOMPARE(valueOnly.toRawData(), raw);
    QCOMPARE(tagFirst.length(), raw.size() - 4);
    QCOMPARE(tagFirst.rawSize(), raw.size());

    bool ok = false;
    if (kind == QLatin1String("u8") || kind == QLatin1String("i8")) {
        // Signed bytes are read back through the unsigned getter, so -1 is expected as 255, which
        // is -1 & 0xff.
        QCOMPARE(qint64(tagFirst.toUInt8(&ok)), input & 0xff);
    } else if (kind == QLatin1String("bool")) {
        QCOMPARE(qint64(tagFirst.toBool(&ok)), input);
    } else if (kind == QLatin1String("u16")) {
        QCOMPARE(qint64(tagFirst.toUInt16(&ok)), input);
    } else {
        QCOMPARE(qint64(tagFirst.toUInt32(&ok)), input);
    }
    QVERIFY(ok);
}

// Readers against values of every length; a wrong length gives 0 with ok false.
void TestTlv::fixedWidthRead_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<qint64>("expected");
    QTest::addColumn<bool>("expectedOk");

    QTest::newRow("u8 empty") << "u8" << QByteArray() << qint64(0) << false;
    QTest::newRow("u8 two bytes") << "u8" << hex("0102") << qint64(0) << false;
    // Only 01 reads as true. Other single bytes read as false but still count as a good read,
    // whereas a wrong length clears ok.
    QTest::newRow("bool 02") << "bool" << hex("02") << qint64(0) << true;
    QTest::newRow("bool ff") << "bool" << hex("ff") << qint64(0) << true;
    QTest::newRow("bool 01") << "bool" << hex("01") << qint64(1) << true;
    QTest::newRow("bool empty") << "bool" << QByteArray() << qint64(0) << false;
    QTest::newRow("bool 0101") << "bool" << hex("0101") << qint64(0) << false;
    QTest::newRow("u16 one byte") << "u16" << hex("01") << qint64(0) << false;
    QTest::newRow("u16 three bytes") << "u16" << hex("010203") << qint64(0) << false;
    QTest::newRow("u32 three bytes") << "u32" << hex("010203") << qint64(0) << false;
    QTest::newRow("u32 five bytes") << "u32" << hex("0102030405") << qint64(0) << false;
    // Six bytes are accepted under tag 1077, as fiscalSignOfSixBytes shows. The record here has
    // tag 1012, so the same bytes are refused.
    QTest::newRow("u32 six bytes, other tag") << "u32" << hex("01020a0b0c0d") << qint64(0) << false;
    QTest::newRow("u32 empty") << "u32" << QByteArray() << qint64(0) << false;
}

void TestTlv::fixedWidthRead()
{
    QFETCH(QString, kind);
    QFETCH(QByteArray, value);
    QFETCH(qint64, expected);
    QFETCH(bool, expectedOk);

    const Tlv t = record(1012, value);
    bool ok = !expectedOk;
    // The readers return bool or unsigned numbers, so -1 cannot come from any of them.
    qint64 result = -1;
    if (kind == QLatin1String("u8"))
        result = t.toUInt8(&ok);
    else if (kind == QLatin1String("bool"))
        result = t.toBool(&ok);
    else if (kind == QLatin1String("u16"))
        result = t.toUInt16(&ok);
    else
        result = t.toUInt32(&ok);
    QCOMPARE(result, expected);
    QCOMPARE(ok, expectedOk);
}

// Under tag 1077 a six-byte value is read differently: the first two bytes are passed over and the
// last four are taken high byte first, giving 0x0a0b0c0d. That read also logs a warning with all
// six bytes.
void TestTlv::fiscalSignOfSixBytes()
{
    bool ok = false;
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression(QStringLiteral("01 ?02 ?0a ?0b ?0c ?0d")));
    QCOMPARE(record(1077, hex("01020a0b0c0d")).toUInt32(&ok), quint32(0x0a0b0c0d));
    QVERIFY(ok);

    // The usual four bytes are little-endian, as for any tag.
    failOnAnyWarning();
    // The bytes are reversed compared with the six-byte case, yet the number is the same. From
    // here on no warning is allowed, which is why the ban starts after the six-byte read and not
    // at the top.
    QCOMPARE(record(1077, hex("0d0c0b0a")).toUInt32(&ok), quint32(0x0a0b0c0d));
    QVERIFY(ok);
    QCOMPARE(record(1077, hex("010203")).toUInt32(&ok), quint32(0));
    QVERIFY(!ok);
}

void TestTlv::vlnWrite_data()
{
    QTest::addColumn<qint64>("n");
    QTest::addColumn<QByteArray>("value");

    // A number takes as few bytes as it needs, low byte first, and zero still takes one. 300 is
    // 0x012c and becomes 2c 01.
    QTest::newRow("0") << qint64(0) << hex("00");
    QTest::newRow("1") << qint64(1) << hex("01");
    QTest::newRow("255") << qint64(255) << hex("ff");
    QTest::newRow("256") << qint64(256) << hex("0001");
    QTest::newRow("300") << qint64(300) << hex("2c01");
    QTest::newRow("65536") << qint64(65536) << hex("000001");
    QTest::newRow("max") << std::numeric_limits<qint64>::max() << hex("ffffffffffffff7f");
    // Negative numbers take all eight bytes. A shorter form would read back as positive, since
    // readers do not extend the sign.
    QTest::newRow("-1") << qint64(-1) << hex("ffffffffffffffff");
    QTest::newRow("min") << std::numeric_limits<qint64>::min() << hex("0000000000000080");
}

void TestTlv::vlnWrite()
{
    QFETCH(qint64, n);
    QFETCH(QByteArray, value);

    Tlv t;
    t.setVln(1020, n);
    QCOMPARE(t.tag(), quint16(1020));
    QCOMPARE(t.value(), value);
    bool ok = false;
    QCOMPARE(t.toVln(&ok), n);
    QVERIFY(ok);
}

void TestTlv::vlnRead_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<qint64>("n");

    // An empty value is a valid zero here, unlike for the fixed-width readers.
    QTest::newRow("empty") << QByteArray() << qint64(0);
    QTest::newRow("2c01") << hex("2c01") << qint64(300);
    QTest::newRow("high zeros kept") << hex("2c01000000") << qint64(300);
    // Seven bytes of ff stay positive: the missing eighth byte is taken as zero.
    QTest::newRow("seven ff") << hex("ffffffffffffff") << qint64(0x00ffffffffffffff);
    // Bytes after the eighth are ignored, and the read still succeeds.
    QTest::newRow("nine bytes") << hex("0100000000000000ff") << qint64(1);
}

void TestTlv::vlnRead()
{
    QFETCH(QByteArray, value);
    QFETCH(qint64, n);

    bool ok = false;
    QCOMPARE(record(1, value).toVln(&ok), n);
    QVERIFY(ok);
}

void TestTlv::fvlnWrite_data()
{
    QTest::addColumn<quint32>("multiplier");
    QTest::addColumn<qint64>("scaled");
    QTest::addColumn<QByteArray>("value");

    // The first byte is the number of decimals, and the scaled number follows in the form setVln
    // writes. 12.50 has multiplier 100, hence 02, and 1250 is 0x04e2, hence e2 04.
    QTest::newRow("12.50") << 100u << qint64(1250) << hex("02e204");
    QTest::newRow("0.00") << 100u << qint64(0) << hex("0200");
    QTest::newRow("1.000") << 1000u << qint64(1000) << hex("03e803");
    QTest::newRow("7") << 1u << qint64(7) << hex("0007");
    // The sign makes the scaled part eight bytes long, so with the leading byte the value reaches
    // nine bytes.
    QTest::newRow("-0.001") << 1000u << qint64(-1) << hex("03ffffffffffffffff");
    QTest::newRow("0.00001") << 100000u << qint64(1) << hex("0501");
}

void TestTlv::fvlnWrite()
{
    QFETCH(quint32, multiplier);
    QFETCH(qint64, scaled);
    QFETCH(QByteArray, value);

    const FixNumber x(multiplier, scaled);
    Tlv t;
    t.setFvln(1023, x);
    QCOMPARE(t.tag(), quint16(1023));
    QCOMPARE(t.value(), value);

    bool ok = false;
    const FixNumber back = t.toFvln(&ok);
    QVERIFY(ok);
    // The multiplier is compared too, because 0.00 and 0 are equal as numbers but not as stored
    // records.
    QCOMPARE(back.multiplier(), multiplier);
    QCOMPARE(back.value(), scaled);
}

void TestTlv::fvlnRead_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<quint32>("multiplier");
    QTest::addColumn<qint64>("scaled");

    // With no byte for the decimals the multiplier is 1, and with that byte alone the number is
    // zero. Both count as good reads.
    QTest::newRow("empty") << QByteArray() << 1u << qint64(0);
    QTest::newRow("digits only") << hex("03") << 1000u << qint64(0);
    // The leading 02 gives multiplier 100 and the next eight bytes hold 1. The tenth byte, 7f, is
    // beyond the number and has no effect.
    QTest::newRow("ten bytes") << hex("0201000000000000007f") << 100u << qint64(1);
    // A negative digit count leaves the default multiplier.
    QTest::newRow("negative digits") << hex("ff05") << 100u << qint64(5);
}

void TestTlv::fvlnRead()
{
    QFETCH(QByteArray, value);
    QFETCH(quint32, multiplier);
    QFETCH(qint64, scaled);

    bool ok = false;
    const FixNumber x = record(1, value).toFvln(&ok);
    QVERIFY(ok);
    QCOMPARE(x.multiplier(), multiplier);
    QCOMPARE(x.value(), scaled);
}

// The local clock reading is stored as if it were UTC, so the bytes do not depend on the zone
// the test runs in.
void TestTlv::dateTimeWrite_data()
{
    QTest::addColumn<QDateTime>("dt");
    QTest::addColumn<QByteArray>("value");

    // Noon on 1 March 2021 taken as UTC is 1614600000 seconds, or 0x603cd740, which is stored low
    // byte first as 40 d7 3c 60.
    QTest::newRow("2021-03-01 12:00 local")
        << QDateTime(QDate(2021, 3, 1), QTime(12, 0), Qt::LocalTime) << hex("40d73c60");
    QTest::newRow("2021-03-01 12:00 UTC")
        << QDateTime(QDate(2021, 3, 1), QTime(12, 0), Qt::UTC) << hex("40d73c60");
    // As an instant this is 02:00 UTC, yet the bytes match the rows above: the clock reading of
    // the given date-time counts, not the moment it names.
    QTest::newRow("2021-03-01 12:00 +10:00")
        << QDateTime(QDate(2021, 3, 1), QTime(12, 0), Qt::OffsetFromUTC, 36000) << hex("40d73c60");
    QTest::newRow("milliseconds dropped")
        << QDateTime(QDate(2021, 3, 1), QTime(12, 0, 0, 999), Qt::LocalTime) << hex("40d73c60");
    QTest::newRow("epoch") << QDateTime(QDate(1970, 1, 1), QTime(0, 0), Qt::LocalTime)
                           << hex("00000000");
    QTest::newRow("summer 2010") << QDateTime(QDate(2010, 7, 1), QTime(3, 30), Qt::LocalTime)
                                 << hex("b80b2c4c");
    // This is 4294967294, the last second with bytes of its own. One more would be ffffffff, the
    // value that dates out of range and invalid dates get.
    QTest::newRow("last second") << QDateTime(QDate(2106, 2, 7), QTime(6, 28, 14), Qt::LocalTime)
                                 << hex("feffffff");
    QTest::newRow("before 1970") << QDateTime(QDate(1969, 12, 31), QTime(23, 59, 59), Qt::LocalTime)
                                 << hex("ffffffff");
    // Far enough before 1970 that a wrapped count of seconds would give other bytes.
    QTest::newRow("1960-01-01") << QDateTime(QDate(1960, 1, 1), QTime(0, 0), Qt::LocalTime)
                                << hex("ffffffff");
    QTest::newRow("after 2106") << QDateTime(QDate(2107, 1, 1), QTime(0, 0), Qt::LocalTime)
                                << hex("ffffffff");
    QTest::newRow("invalid") << QDateTime() << hex("ffffffff");
}

void TestTlv::dateTimeWrite()
{
    QFETCH(QDateTime, dt);
    QFETCH(QByteArray, value);

    Tlv t;
    t.setDateTime(1012, dt);
    QCOMPARE(t.tag(), quint16(1012));
    QCOMPARE(t.value().toHex(), value.toHex());
}

void TestTlv::dateTimeRoundTrip_data()
{
    QTest::addColumn<QDateTime>("dt");

    QTest::newRow("2021-03-01 12:00") << QDateTime(QDate(2021, 3, 1), QTime(12, 0), Qt::LocalTime);
    QTest::newRow("2010-07-01 03:30") << QDateTime(QDate(2010, 7, 1), QTime(3, 30), Qt::LocalTime);
    QTest::newRow("2024-12-31 23:59:59")
        << QDateTime(QDate(2024, 12, 31), QTime(23, 59, 59), Qt::LocalTime);
    // Zero seconds is an ordinary date and must not be taken for a missing one.
    QTest::newRow("1970-01-01 00:00") << QDateTime(QDate(1970, 1, 1), QTime(0, 0), Qt::LocalTime);
}

void TestTlv::dateTimeRoundTrip()
{
    QFETCH(QDateTime, dt);

    Tlv t;
    t.setDateTime(1012, dt);
    bool ok = false;
    const QDateTime back = t.toDateTime(&ok);
    QVERIFY(ok);
    // The result is in local time whatever was stored, so date and time are compared as clock
    // readings.
    QCOMPARE(back.timeSpec(), Qt::LocalTime);
    QCOMPARE(back.date(), dt.date());
    QCOMPARE(back.time(), dt.time());
    QCOMPARE(t.toDate(&ok), dt.date());
    QVERIFY(ok);
}

void TestTlv::dateTimeRead()
{
    bool ok = false;
    const QDateTime dt = record(1012, hex("40d73c60")).toDateTime(&ok);
    QVERIFY(ok);
    QCOMPARE(dt, QDateTime(QDate(2021, 3, 1), QTime(12, 0), Qt::LocalTime));

    // ok is set to true again before each failing read, so the reader itself has to clear it.
    // Three bytes and no bytes are both wrong lengths.
    ok = true;
    QVERIFY(!record(1012, hex("40d73c")).toDateTime(&ok).isValid());
    QVERIFY(!ok);
    ok = true;
    QVERIFY(record(1012, QByteArray()).toDate(&ok).isNull());
    QVERIFY(!ok);
}

void TestTlv::dateWrite()
{
    Tlv t;
    // A date is stored as its midnight: 1614556800 seconds, or 0x603c2e80, which is 43200 less
    // than the noon value used in the other tests.
    t.setDate(1012, QDate(2021, 3, 1));
    QCOMPARE(t.tag(), quint16(1012));
    QCOMPARE(t.value(), hex("802e3c60"));
    bool ok = false;
    QCOMPARE(t.toDate(&ok), QDate(2021, 3, 1));
    QVERIFY(ok);
    QCOMPARE(t.toDateTime().time(), QTime(0, 0));

    // A null date goes the same way as an invalid date-time and leaves ffffffff rather than an
    // empty value.
    t.setDate(QDate());
    QCOMPARE(t.value(), hex("ffffffff"));
}

void TestTlv::text_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QString>("readBack");

    QTest::newRow("empty") << QString() << QByteArray() << QString();
    QTest::newRow("ascii") << "Tea 2" << QByteArray("Tea 2") << "Tea 2";
    // One byte per character, with the values of code page 866.
    QTest::newRow("cyrillic") << "Привет" << hex("8fe0a8a2a5e2") << "Привет";
    QTest::newRow("yo and numero") << "Ёё№" << hex("f0f1fc") << "Ёё№";
    QTest::newRow("spaces kept") << " a " << QByteArray(" a ") << " a ";
    // A character the code page lacks is written as a question mark. The loss is final, so the
    // text read back differs from the text given.
    QTest::newRow("euro sign") << "5€" << QByteArray("5?") << "5?";
    QTest::newRow("latin accent") << "é" << QByteArray("?") << "?";
}

void TestTlv::text()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, value);
    QFETCH(QString, readBack);

    Tlv t;
    // Gives the empty row something to replace; a setter that skipped empty text would leave this
    // behind.
    t.setValue("previous");
    t.setString(1048, text);
    QCOMPARE(t.tag(), quint16(1048));
    QCOMPARE(t.value().toHex(), value.toHex());
    QCOMPARE(t.toString(), readBack);
}

void TestTlv::textRead()
{
    // Zero bytes do not end the text. The pattern puts a null character at both places marked %1,
    // which makes four characters in all.
    QCOMPARE(record(1, hex("41004200")).toString(),
             QString(QStringLiteral("A%1B%1")).arg(QChar(0)));
    QCOMPARE(record(1, hex("41004200")).toString().size(), 4);
    QCOMPARE(record(1, hex("ad")).toString(), QStringLiteral("н"));
    QVERIFY(record(1, QByteArray()).toString().isEmpty());
}

void TestTlv::innWrite_data()
{
    QTest::addColumn<QString>("inn");
    QTest::addColumn<QByteArray>("value");

    // The value is twelve bytes wide. Ten digits are followed by two spaces (20 20), and twelve
    // digits fill it.
    QTest::newRow("ten digits") << "1234567894" << hex("313233343536373839342020");
    QTest::newRow("twelve digits") << "123456789047" << hex("313233343536373839303437");
    QTest::newRow("trimmed") << " 1234567894 " << hex("313233343536373839342020");
    // Text that is not a valid number is not stored as given: twelve characters '0' take its
    // place, so the width holds for bad input too.
    QTest::newRow("bad check digit") << "1234567895" << QByteArray("000000000000");
    QTest::newRow("empty") << "" << QByteArray("000000000000");
    QTest::newRow("letters") << "12345678AB" << QByteArray("000000000000");
}

void TestTlv::innWrite()
{
    QFETCH(QString, inn);
    QFETCH(QByteArray, value);

    Tlv fromText;
    fromText.setInn(1018, inn);
    QCOMPARE(fromText.tag(), quint16(1018));
    QCOMPARE(fromText.value(), value);

    // The four overloads take text or an Inn, with or without a tag. Those without a tag are
    // compared by value, since their records still have tag 0.
    Tlv fromInn;
    fromInn.setInn(Inn(inn));
    QCOMPARE(fromInn.value(), value);
    Tlv fromInnTagFirst;
    fromInnTagFirst.setInn(1018, Inn(inn));
    QCOMPARE(fromInnTagFirst, fromText);
    Tlv fromTextValueOnly;
    fromTextValueOnly.setInn(inn);
    QCOMPARE(fromTextValueOnly.value(), value);
}

void TestTlv::innRead_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QString>("inn");
    QTest::addColumn<bool>("expectedOk");

    QTest::newRow("ten and spaces") << hex("313233343536373839342020") << "1234567894" << true;
    QTest::newRow("twelve") << hex("313233343536373839303437") << "123456789047" << true;
    QTest::newRow("ten and zero bytes") << hex("313233343536373839340000") << "1234567894" << true;
    // Reading ends at the first zero byte, so the digits 31 32 after it are not joined to the
    // number.
    QTest::newRow("stops at zero byte")
        << hex("31323334353637383934003132") << "1234567894" << true;
    // This is what the writer stores for an invalid number. It reads back as empty text with ok
    // false, so the filler is not mistaken for a number.
    QTest::newRow("all zeros") << QByteArray("000000000000") << "" << false;
    // Unlike the filler, a wrong number is still returned as text, and only ok tells that it
    // failed the check.
    QTest::newRow("bad check digit") << QByteArray("1234567895  ") << "1234567895" << false;
    QTest::newRow("empty") << QByteArray() << "" << false;
}

void TestTlv::innRead()
{
    QFETCH(QByteArray, value);
    QFETCH(QString, inn);
    QFETCH(bool, expectedOk);

    bool ok = !expectedOk;
    QCOMPARE(record(1018, value).toInn(&ok).value(), inn);
    QCOMPARE(ok, expectedOk);
}

void TestTlv::rawData()
{
    // A tag with an empty value can be written and gives the header alone. Tag 0 gives nothing,
    // whatever the value.
    QCOMPARE(record(6, QByteArray()).toRawData(), hex("06000000"));
    QCOMPARE(record(0x0401, "AB").toRawData(), hex("01040200 4142"));
    QVERIFY(record(0, "AB").toRawData().isEmpty());
}

void TestTlv::setRawData_data()
{
    QTest::addColumn<QByteArray>("raw");
    QTest::addColumn<bool>("result");
    QTest::addColumn<bool>("logged");
    QTest::addColumn<quint16>("tag");
    QTest::addColumn<QByteArray>("value");

    QTest::newRow("length 0") << hex("06000000") << true << false << quint16(6) << QByteArray();
    QTest::newRow("two bytes") << hex("01040200 4142") << true << false << quint16(0x0401)
                               << QByteArray("AB");
    // Tag 0 is accepted when read, although toRawData would not write it again. The test leaves
    // out the comparison of raw forms for this row.
    QTest::newRow("tag 0") << hex("00000100 41") << true << false << quint16(0) << QByteArray("A");
    QTest::newRow("empty") << QByteArray() << false << false << quint16(0) << QByteArray();
    // Fewer than four bytes hold no full header and are refused without a warning. Once there is a
    // header, a length that does not match the rest is refused with one.
    QTest::newRow("three bytes") << hex("060000") << false << false << quint16(0) << QByteArray();
    QTest::newRow("value longer than length")
        << hex("06000100 4142") << false << true << quint16(0) << QByteArray();
    QTest::newRow("value shorter than length")
        << hex("06000300 4142") << false << true << quint16(0) << QByteArray();
    // The first length covers 1 byte, but 6 follow the header. Exactly one record is accepted, so
    // the second is not silently dropped.
    QTest::newRow("two records") << hex("06000100 41 07000100 42") << false << true << quint16(0)
                                 << QByteArray();
}

void TestTlv::setRawData()
{
    QFETCH(QByteArray, raw);
    QFETCH(bool, result);
    QFETCH(bool, logged);
    QFETCH(quint16, tag);
    QFETCH(QByteArray, value);

    if (logged)
        expectRawWarning();
    else
        failOnAnyWarning();
    // Starts from a filled record, so that a failed call is seen to clear both tag and value.
    Tlv t = record(99, "left over");
    QCOMPARE(t.setRawData(raw), result);
    QCOMPARE(t.tag(), tag);
    QCOMPARE(t.value(), value);
    if (result && tag != 0)
        QCOMPARE(t.toRawData(), raw);
}

void TestTlv::sizeLimit()
{
    // The longest value a valid record may have. Its length 0xfffe is written as fe ff, and header
    // and value together make 65538 bytes, more than 16 bits can hold.
    const Tlv largest = record(1, QByteArray(65534, 'x'));
    QVERIFY(largest.isValid());
    QCOMPARE(largest.rawSize(), 65538);
    const QByteArray raw = largest.toRawData();
    QCOMPARE(raw.size(), 65538);
    QCOMPARE(raw.left(4), hex("0100feff"));

    // 65535 would still fit the length field, but such a record counts as invalid: it is not
    // written, and its value is not parsed.
    const Tlv tooLong = record(1, QByteArray(65535, 'x'));
    QVERIFY(!tooLong.isValid());
    QVERIFY(tooLong.toRawData().isEmpty());
    QCOMPARE(tooLong.rawSize(), 65535 + 4);
    bool ok = true;
    QVERIFY(tooLong.toStlv(&ok).isEmpty());
    QVERIFY(!ok);

    // The size is taken modulo 65536 by rawSize.
    QCOMPARE(record(1, QByteArray(65536 + 3, 'x')).rawSize(), 7);

    // Such a record disappears from a structured value.
    Tlv outer;
    // The overlong record leaves no trace, not even a header; the result is the five bytes of
    // record 2.
    outer.setStlv(1, {tooLong, record(2, "a")});
    QCOMPARE(outer.value(), hex("02000100 61"));
}

void TestTlv::setStlv()
{
    Tlv outer;
    outer.setValue("old");
    // Records with tag 0 are dropped, while 1079 with an empty value is kept as a bare header. The
    // value is thus 6 + 4 = 10 bytes long, the 0a in the outer header.
    outer.setStlv(1059,
                  {record(1030, "AB"), Tlv(), record(1079, QByteArray()), record(0, "dropped")});
    QCOMPARE(outer.tag(), quint16(1059));
    QCOMPARE(outer.value().toHex(), hex("06040200 4142 37040000").toHex());
    QCOMPARE(outer.toRawData().toHex(), hex("23040a00 06040200 4142 37040000").toHex());

    Tlv empty;
    // An empty list is a legal argument and gives an empty value.
    empty.setStlv(Tlv::Stlv());
    QVERIFY(empty.value().isEmpty());
}

void TestTlv::nestedRoundTrip()
{
    Tlv name;
    name.setString(1030, QStringLiteral("Чай"));
    Tlv price;
    price.setVln(1079, 1250);
    Tlv quantity;
    quantity.setFvln(1023, FixNumber(1000, qint64(1500)));
    Tlv agentPhone;
    agentPhone.setString(1073, QStringLiteral("+70000000000"));
    Tlv agent;
    agent.setStlv(1223, {agentPhone});
    Tlv item;
    item.setStlv(1059, Stlv{name, price, quantity, agent});

    // The outer length 28 is 40 in decimal: 7 bytes for the name, 6 for the price, 7 for the
    // quantity and 20 for the agent. The agent's own length 10 is 16, the header and 12 characters
    // of the phone.
    const QByteArray expected = hex("23042800"
                                    "06040300 97a0a9"
                                    "37040200 e204"
                                    "ff030300 03dc05"
                                    "c7041000"
                                    "31040c00 2b3730303030303030303030");
    QCOMPARE(item.toRawData().toHex(), expected.toHex());

    Tlv parsed;
    QVERIFY(parsed.setRawData(expected));
    bool ok = false;
    const Tlv::Stlv list = parsed.toStlv(&ok);
    QVERIFY(ok);
    // The extra parentheses keep the commas inside the braces from being read as separate macro
    // arguments.
    QCOMPARE(list, (Tlv::Stlv{name, price, quantity, agent}));
    QCOMPARE(list.at(0).toString(), QStringLiteral("Чай"));
    QCOMPARE(list.at(1).toVln(), qint64(1250));
    QCOMPARE(list.at(2).toFvln().toString(), QStringLiteral("1.500"));
    const Tlv::Stlv inner = list.at(3).toStlv(&ok);
    QVERIFY(ok);
    QCOMPARE(inner.size(), 1);
    QCOMPARE(inner.at(0).toString(), QStringLiteral("+70000000000"));

    const QMap<quint16, Tlv> map = parsed.toStlvMap(&ok);
    QVERIFY(ok);
    // The list keeps the order in which records were stored, but the map is sorted by tag, so 1023
    // comes first.
    QCOMPARE(map.keys(), (QList<quint16>{1023, 1030, 1079, 1223}));
    QCOMPARE(map.value(1223), agent);
}

void TestTlv::toStlvSkipsBrokenRecords_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QByteArray>("records");
    QTest::addColumn<bool>("expectedOk");

    // Expected records as their raw forms, one after another.
    QTest::newRow("length 0 in the middle")
        << hex("01000100 41 02000000 03000100 43") << hex("01000100 41 03000100 43") << true;
    // A record with tag 0 is skipped together with its value. If just its header were skipped,
    // reading would go on at 42 and record 3 would be missed.
    QTest::newRow("tag 0 in the middle")
        << hex("01000100 41 00000100 42 03000100 43") << hex("01000100 41 03000100 43") << true;
    // The last head declares 5 bytes where 4 remain: they are read as a further head.
    QTest::newRow("last record too long")
        << hex("01000100 41 02000500 03000000") << hex("01000100 41") << true;
    // Record 2 declares 8 bytes where 5 remain. Its header alone is skipped, and the remaining
    // bytes then turn out to be a whole record.
    QTest::newRow("remaining bytes form a record")
        << hex("01000100 41 02000800 03000100 43") << hex("01000100 41 03000100 43") << true;
    // One to three bytes at the end cannot be a header. They are ignored and do not spoil the
    // records found before them.
    QTest::newRow("trailing partial head") << hex("01000100 41 0200") << hex("01000100 41") << true;
    QTest::newRow("only a partial head") << hex("0100") << QByteArray() << false;
    // ok says whether at least one record was found, not whether the input was well formed.
    QTest::newRow("only length 0") << hex("01000000") << QByteArray() << false;
    QTest::newRow("empty value") << QByteArray() << QByteArray() << false;
}

void TestTlv::toStlvSkipsBrokenRecords()
{
    QFETCH(QByteArray, value);
    QFETCH(QByteArray, records);
    QFETCH(bool, expectedOk);

    bool ok = !expectedOk;
    const Tlv::Stlv list = record(1059, value).toStlv(&ok);
    QCOMPARE(ok, expectedOk);
    QByteArray raw;
    // Joining the raw forms compares tags, values and order at once.
    for (const Tlv &t : list)
        raw += t.toRawData();
    QCOMPARE(raw.toHex(), records.toHex());
}

void TestTlv::stlvMaps()
{
    // Tag 1 occurs twice, with values A and C, to show how each kind of map treats a repeated tag.
    const Tlv outer = record(1, hex("01000100 41 02000100 42 01000100 43"));
    bool ok = false;
    const QMultiMap<quint16, Tlv> multi = outer.toStlvMultiMap(&ok);
    QVERIFY(ok);
    QCOMPARE(multi.size(), 3);
    // QMultiMap lists values of one key with the latest insertion first, so C comes before A.
    QCOMPARE(multi.values(1), (QList<Tlv>{record(1, "C"), record(1, "A")}));
    QCOMPARE(multi.value(1), record(1, "C"));
    QCOMPARE(multi.value(2), record(2, "B"));

    ok = false;
    const QMap<quint16, Tlv> map = outer.toStlvMap(&ok);
    QVERIFY(ok);
    QCOMPARE(map.size(), 2);
    // In the plain map the later record replaces the earlier one, leaving two entries out of three
    // records.
    QCOMPARE(map.value(1), record(1, "C"));
    QCOMPARE(map.value(2), record(2, "B"));
}

// The maps are stricter than toStlv. One record with length 0, tag 0 or too great a length, or a
// few bytes left at the end, makes the whole result empty, even though record 1 is intact in the
// first four values.
void TestTlv::stlvMapsRefuseBrokenRecords()
{
    const QList<QByteArray> values{
        hex("01000100 41 02000000 03000100 43"),
        hex("01000100 41 00000100 42"),
        hex("01000100 41 02000500 03000000"),
        hex("01000100 41 0200"),
        QByteArray(),
    };
    for (const QByteArray &value : values) {
        bool ok = true;
        QVERIFY2(record(1, value).toStlvMap(&ok).isEmpty(), value.toHex().constData());
        QVERIFY(!ok);
        ok = true;
        QVERIFY2(record(1, value).toStlvMultiMap(&ok).isEmpty(), value.toHex().constData());
        QVERIFY(!ok);
    }
}

void TestTlv::stlvOfInvalidRecord()
{
    // The value holds a well-formed record, so it is the outer tag 0 alone that makes all three
    // parsers refuse.
    const Tlv tagless = record(0, hex("01000100 41"));
    bool ok = true;
    QVERIFY(tagless.toStlv(&ok).isEmpty());
    QVERIFY(!ok);
    ok = true;
    QVERIFY(tagless.toStlvMap(&ok).isEmpty());
    QVERIFY(!ok);
    ok = true;
    QVERIFY(tagless.toStlvMultiMap(&ok).isEmpty());
    QVERIFY(!ok);
    // No ok pointer at all.
    QVERIFY(tagless.toStlv().isEmpty());
}

// Every prefix of a valid nested record parses without a crash, and the complete form only
// succeeds at its full length.
void TestTlv::truncatedInput()
{
    // The outer length 15 is 21 in decimal, made of nested records of 7, 6 and 8 bytes, which with
    // the header gives 25 bytes. The loop cuts at each length from 0 to 24.
    const QByteArray full = hex("23041500 06040300 97a0a9 37040200 e204 c7040400 01000000");
    for (int n = 0; n < full.size(); ++n) {
        const QByteArray part = full.left(n);
        // A shorter prefix lacks a full header and is refused without a warning. Expecting one
        // there would fail the test.
        if (n >= 4)
            expectRawWarning();
        Tlv t;
        QVERIFY(!t.setRawData(part));
        QCOMPARE(t, Tlv());

        // Removes the outer header and parses what is left of the content under a valid tag, since
        // setRawData has refused the whole. For a prefix of up to four bytes this content is
        // empty.
        const Tlv cut = record(1059, part.mid(4));
        bool ok = false;
        const Tlv::Stlv list = cut.toStlv(&ok);
        // Skipping a bad header may turn later bytes into a record of their own, but the number
        // must not exceed that of the complete input.
        QVERIFY(list.size() <= 3);
        for (const Tlv &nested : list)
            QVERIFY(nested.isValid() && nested.length() > 0);
        // The results are not looked at; both calls just have to return on cut input.
        cut.toStlvMap(&ok);
        cut.toStlvMultiMap(&ok);

        QDataStream stream(part);
        stream.setByteOrder(QDataStream::LittleEndian);
        Tlv streamed;
        stream >> streamed;
        // A read cut short must leave an empty record, not a tag without its value.
        QCOMPARE(streamed.tag(), quint16(0));
        QVERIFY(streamed.value().isEmpty());
    }
    Tlv t;
    QVERIFY(t.setRawData(full));
    bool ok = false;
    QCOMPARE(t.toStlv(&ok).size(), 3);
    QVERIFY(ok);
}

void TestTlv::randomInput()
{
    // The fixed seed gives the same bytes in each run, so a failing round can be repeated.
    QRandomGenerator random(20210301);
    for (int round = 0; round < 2000; ++round) {
        // The upper bound is exclusive, so sizes run from 0 to 63, which includes empty values and
        // ones too short for a header. The bytes start uninitialized and the loop below fills
        // them.
        QByteArray bytes(int(random.bounded(64)), Qt::Uninitialized);
        for (char &c : bytes)
            c = char(random.bounded(256));
        // Small lengths now and then, so that some records fit.
        if (bytes.size() >= 4 && round % 2 == 0)
            bytes[2] = char(random.bounded(8)), bytes[3] = 0;
        const Tlv t = record(1, bytes);
        bool ok = false;
        const Tlv::Stlv list = t.toStlv(&ok);
        // For toStlv success and a non-empty list mean the same, whatever the input.
        QCOMPARE(ok, !list.isEmpty());
        int rawTotal = 0;
        // Each byte may belong to one record at most, so the raw sizes together cannot exceed the
        // input. They may be smaller, since skipped bytes are not in the list.
        for (const Tlv &nested : list) {
            QVERIFY(nested.isValid());
            rawTotal += nested.rawSize();
        }
        QVERIFY(rawTotal <= bytes.size());
        const QMap<quint16, Tlv> map = t.toStlvMap(&ok);
        QCOMPARE(ok, !map.isEmpty());
        const QMultiMap<quint16, Tlv> multi = t.toStlvMultiMap(&ok);
        QCOMPARE(ok, !multi.isEmpty());
        // A map is all or nothing, and then holds exactly the listed records.
        if (!multi.isEmpty())
            QCOMPARE(multi.size(), list.size());
        // The typed getters must cope with a value of any length; their answers do not matter
        // here.
        t.toUInt32(&ok);
        t.toFvln(&ok);
        t.toInn(&ok);
        t.toString();
    }
}

void TestTlv::streamWrite()
{
    QByteArray bytes;
    {
        QDataStream stream(&bytes, QIODevice::WriteOnly);
        // The raw form is little-endian whatever the stream's byte order.
        stream.setByteOrder(QDataStream::BigEndian);
        // Four records go in and two come out. The empty record and the overlong one write
        // nothing, while tag 6 with an empty value writes its header.
        stream << record(0x0401, "AB") << Tlv() << record(1, QByteArray(65535, 'x'))
               << record(6, QByteArray());
    }
    QCOMPARE(bytes.toHex(), hex("01040200 4142 06000000").toHex());
}

void TestTlv::streamRead()
{
    const QByteArray bytes = hex("01040200 4142 37040100 05");
    QDataStream stream(bytes);
    stream.setByteOrder(QDataStream::LittleEndian);
    Tlv first;
    Tlv second;
    // Each read takes exactly one record and leaves the stream at the start of the next, which is
    // why atEnd holds after the second.
    stream >> first >> second;
    QCOMPARE(first, record(0x0401, "AB"));
    QCOMPARE(second.tag(), quint16(1079));
    QCOMPARE(second.toUInt8(), quint8(5));
    QVERIFY(stream.atEnd());

    // The head follows the stream's byte order.
    QDataStream bigEndian(hex("0401 0002 4142"));
    // QDataStream starts out big-endian, so 0401 0002 is read as tag 0x0401 and length 2. The
    // value bytes are taken as they stand.
    Tlv third;
    bigEndian >> third;
    QCOMPARE(third, record(0x0401, "AB"));

    // A record read from a file.
    QTemporaryFile file;
    QVERIFY(file.open());
    file.write(hex("23040500 01000100 41 07000000"));
    // Writing left the position at the end of the file, where there would be nothing to read.
    file.seek(0);
    QDataStream fromFile(&file);
    fromFile.setByteOrder(QDataStream::LittleEndian);
    Tlv fromDisk;
    fromFile >> fromDisk;
    QCOMPARE(fromDisk.tag(), quint16(1059));
    QCOMPARE(fromDisk.toStlv(), (Tlv::Stlv{record(1, "A")}));
    // The next header has length 0. Reading it uses up its four bytes but gives an empty record,
    // and what fromDisk held before is gone.
    fromFile >> fromDisk;
    QCOMPARE(fromDisk, Tlv());
    QVERIFY(fromFile.atEnd());
}

void TestTlv::streamReadBroken_data()
{
    QTest::addColumn<QByteArray>("bytes");
    // Tells how far the stream moves on a failed read, since that decides where the next read
    // begins.
    QTest::addColumn<qint64>("positionAfter");

    QTest::newRow("length 0 then more") << hex("06000000 01000100 41") << qint64(4);
    QTest::newRow("length 0 at the end") << hex("06000000") << qint64(4);
    QTest::newRow("value missing") << hex("06000100") << qint64(4);
    // The header is used up, but the two value bytes stay unread because three were declared. The
    // position is 4, not 6.
    QTest::newRow("value short") << hex("06000300 4142") << qint64(4);
    QTest::newRow("partial head") << hex("0600") << qint64(2);
    QTest::newRow("nothing") << QByteArray() << qint64(0);
}

void TestTlv::streamReadBroken()
{
    QFETCH(QByteArray, bytes);
    QFETCH(qint64, positionAfter);

    // Kept as a named device so that its position can be asked for after the read.
    QBuffer buffer(&bytes);
    QVERIFY(buffer.open(QIODevice::ReadOnly));
    QDataStream stream(&buffer);
    stream.setByteOrder(QDataStream::LittleEndian);
    // Holds old content, so a read that fails without clearing its target is noticed.
    Tlv t = record(5, "left over");
    stream >> t;
    QCOMPARE(t.tag(), quint16(0));
    QVERIFY(t.value().isEmpty());
    QCOMPARE(buffer.pos(), positionAfter);
}

QTEST_GUILESS_MAIN(TestTlv)
#include "tst_tlv.moc"
