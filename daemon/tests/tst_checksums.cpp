/*
 * Checks two unrelated helpers: Crc for 16 and 32 bits, and Inn, which stores a taxpayer number
 * and verifies its check digits. The CRC tests compare both ways of computing, chosen by the third
 * argument of calc(), with known values, with each other on random data and, for 32 bits, with
 * zlib. The Inn tests run one table through the queries of the class, then check that setValue()
 * and fromString() follow the same rules: blanks at the ends are dropped, zeros count as empty,
 * and anything else needs 10 or 12 digits with matching check digits.
 */
#include <QtTest>

#include <QRandomGenerator>

#include <zlib.h>

#include "utils/crc.h"
#include "utils/inn.h"

namespace {
// The pointer is borrowed from data, so it holds only while the array lives and is not changed.
const uchar *bytes(const QByteArray &data)
{
    return reinterpret_cast<const uchar *>(data.constData());
}
} // namespace

// The CRC helpers and the check digits of taxpayer numbers.
class TestChecksums : public QObject
{
    Q_OBJECT
private slots:
    void crcKnownValues_data();
    void crcKnownValues();
    void crcPathsAgree();
    void crcNullRange();

    void inn_data();
    void inn();
    void innSetValueAndCompare();
    void innFromString();
};

// The empty row exposes the starting state: the 16-bit CRC begins at 0xFFFF and returns it
// untouched, while the 32-bit one gives 0 because its final inversion cancels a start value of all
// ones.
void TestChecksums::crcKnownValues_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<quint16>("crc16");
    QTest::addColumn<quint32>("crc32");
    QTest::newRow("check text") << QByteArray("123456789") << quint16(0x29B1)
                                << quint32(0xCBF43926);
    QTest::newRow("empty") << QByteArray() << quint16(0xFFFF) << quint32(0);
    QTest::newRow("one zero byte")
        << QByteArray::fromHex("00") << quint16(0xE1F0) << quint32(0xD202EF8D);
    // A register frame without data: length 6, code 0x30, id 04 03 02 01; the frame ends in
    // the CRC 9B 7B (little-endian).
    QTest::newRow("register frame")
        << QByteArray::fromHex("0600300004030201") << quint16(0x7B9B) << quint32(0x6F22AA59);
}

void TestChecksums::crcKnownValues()
{
    QFETCH(QByteArray, data);
    QFETCH(quint16, crc16);
    QFETCH(quint32, crc32);
    const Crc<quint16> c16;
    const Crc<quint32> c32;
    QCOMPARE(c16.calc(bytes(data), data.size()), crc16);
    QCOMPARE(c16.calc(bytes(data), data.size(), false), crc16);
    QCOMPARE(c32.calc(bytes(data), data.size()), crc32);
    QCOMPARE(c32.calc(bytes(data), data.size(), false), crc32);
}

void TestChecksums::crcPathsAgree()
{
    // A fixed seed gives the same bytes on each run, so a failure can be repeated.
    QRandomGenerator rng(20240501);
    const Crc<quint16> c16;
    const Crc<quint32> c32;
    // The lengths are 0, 7, 14 and so on up to 294. As 7 and 8 share no factor, they cover each
    // remainder modulo 8, which would expose an error in handling a short tail.
    for (int length = 0; length < 300; length += 7) {
        // The contents are undefined until the loop below has written each byte.
        QByteArray data(length, Qt::Uninitialized);
        for (char &c : data)
            c = char(rng.bounded(256));
        const quint16 table16 = c16.calc(bytes(data), length, true);
        QCOMPARE(c16.calc(bytes(data), length, false), table16);
        const quint32 table32 = c32.calc(bytes(data), length, true);
        QCOMPARE(c32.calc(bytes(data), length, false), table32);
        // zlib's CRC-32 is the same variant.
        QCOMPARE(table32, quint32(crc32(0, reinterpret_cast<const Bytef *>(data.constData()),
                                        uInt(length))));
    }
    // No state is carried from one call to the next.
    const QByteArray check("123456789");
    QCOMPARE(c16.calc(bytes(check), check.size()), quint16(0x29B1));
    QCOMPARE(c32.calc(bytes(check), check.size()), quint32(0xCBF43926));
}

void TestChecksums::crcNullRange()
{
    // A null pointer is accepted with length 0 and gives the same results as the empty row above.
    QCOMPARE(Crc<quint16>().calc(nullptr, 0), quint16(0xFFFF));
    QCOMPARE(Crc<quint32>().calc(nullptr, 0, false), quint32(0));
}

// The column stored is the text after trimming, or nothing for zeros. valid and validOrEmpty are
// the answers of isValid(false) and isValid(true), which differ only for an empty number. type is
// 2 for ten digits, 1 for twelve, 0 for empty and -1 for invalid. fsBytes has twelve characters,
// ten digits being padded with two blanks; an invalid number gives no bytes.
void TestChecksums::inn_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<bool>("validOrEmpty");
    QTest::addColumn<int>("type");
    QTest::addColumn<QByteArray>("fsBytes");
    const QByteArray zeros = QByteArray::fromHex("303030303030303030303030");
    // The first nine digits are weighted 2, 4, 10, 3, 5, 9, 4, 6 and 8. Their sum is 279, and 279
    // mod 11 = 4, the tenth digit.
    QTest::newRow("ten digits") << "1234567894"
                                << "1234567894" << true << true << 2
                                << QByteArray::fromHex("313233343536373839342020");
    QTest::newRow("ten, bad check") << "1234567895"
                                    << "1234567895" << false << false << -1 << QByteArray();
    // The two check digits depend on each other in order. With weights 7, 2, 4, 10, 3, 5, 9, 4, 6
    // and 8 the first ten digits give 257, and 257 mod 11 = 4. With a weight of 3 put in front of
    // these, the first eleven digits give 282, and 282 mod 11 = 7.
    QTest::newRow("twelve digits")
        << "123456789047"
        << "123456789047" << true << true << 1 << QByteArray::fromHex("313233343536373839303437");
    QTest::newRow("twelve, bad 12th") << "123456789048"
                                      << "123456789048" << false << false << -1 << QByteArray();
    QTest::newRow("twelve, bad 11th") << "123456789037"
                                      << "123456789037" << false << false << -1 << QByteArray();
    // Only the first and ninth digits count: 1 * 2 + 1 * 8 = 10. A remainder of 10 does not fit in
    // one digit and becomes 0.
    QTest::newRow("remainder 10") << "1000000010"
                                  << "1000000010" << true << true << 2
                                  << QByteArray::fromHex("313030303030303031302020");
    QTest::newRow("trimmed") << " 1234567894 "
                             << "1234567894" << true << true << 2
                             << QByteArray::fromHex("313233343536373839342020");
    QTest::newRow("empty") << ""
                           << "" << false << true << 0 << zeros;
    QTest::newRow("blanks") << "   "
                            << "" << false << true << 0 << zeros;
    // Zeros would pass the arithmetic, since 0 mod 11 matches the last digit, so they have to be
    // recognized as empty apart from it.
    QTest::newRow("ten zeros") << "0000000000"
                               << "" << false << true << 0 << zeros;
    QTest::newRow("twelve zeros") << "000000000000"
                                  << "" << false << true << 0 << zeros;
    // Ten leading zeros make the number empty even with 1234 after them.
    QTest::newRow("ten zeros first") << "00000000001234"
                                     << "" << false << true << 0 << zeros;
    // Nine zeros are not enough: the text is kept and fails, because a sum of 0 calls for a last
    // digit of 0.
    QTest::newRow("nine zeros and 1") << "0000000001"
                                      << "0000000001" << false << false << -1 << QByteArray();
    QTest::newRow("nine digits") << "123456789"
                                 << "123456789" << false << false << -1 << QByteArray();
    // The eleventh digit would be right in a twelve-digit number, but a length of eleven is
    // refused.
    QTest::newRow("eleven digits") << "12345678904"
                                   << "12345678904" << false << false << -1 << QByteArray();
    QTest::newRow("letter") << "12345678a4"
                            << "12345678a4" << false << false << -1 << QByteArray();
    // "+" read as a digit would give the check digit 3 here; it is not a digit.
    QTest::newRow("plus sign") << "+234567893"
                               << "+234567893" << false << false << -1 << QByteArray();
    // Blanks are dropped at the ends only; this one stays in the stored value and is refused
    // although the length is ten.
    QTest::newRow("inner blank") << "12345 7894"
                                 << "12345 7894" << false << false << -1 << QByteArray();
}

void TestChecksums::inn()
{
    QFETCH(QString, text);
    QFETCH(QString, stored);
    QFETCH(bool, valid);
    QFETCH(bool, validOrEmpty);
    QFETCH(int, type);
    QFETCH(QByteArray, fsBytes);
    const Inn inn(text);
    QCOMPARE(inn.value(), stored);
    QCOMPARE(inn.isEmpty(), stored.isEmpty());
    QCOMPARE(inn.isValid(false), valid);
    QCOMPARE(inn.isValid(true), validOrEmpty);
    QCOMPARE(int(inn.type()), type);
    QCOMPARE(inn.toFsBytes(), fsBytes);
    QVERIFY(fsBytes.isEmpty() || fsBytes.size() == 12);
}

void TestChecksums::innSetValueAndCompare()
{
    Inn inn(QStringLiteral("1234567894"));
    // The ten zeros are recognized only once the blanks around them are gone. The earlier number
    // must not survive the call.
    inn.setValue(QStringLiteral(" 0000000000 "));
    QVERIFY(inn.isEmpty());
    QVERIFY(inn == Inn());
    inn.setValue(QStringLiteral("\t123456789047\n"));
    QCOMPARE(inn.value(), QStringLiteral("123456789047"));
    QVERIFY(inn == Inn(QStringLiteral("123456789047")));
    QVERIFY(inn != Inn(QStringLiteral("1234567894")));
}

void TestChecksums::innFromString()
{
    // An empty number gives no value here, although isValid(true) accepts it. Zeros count as
    // empty, and a wrong check digit is refused as well.
    QVERIFY(!Inn::fromString(QString()).has_value());
    QVERIFY(!Inn::fromString(QStringLiteral("000000000000")).has_value());
    QVERIFY(!Inn::fromString(QStringLiteral("1234567895")).has_value());
    const std::optional<Inn> inn = Inn::fromString(QStringLiteral(" 1234567894"));
    QVERIFY(inn.has_value());
    // QVERIFY has already returned if there was no value, so inn can be dereferenced.
    QCOMPARE(inn->value(), QStringLiteral("1234567894"));
}

QTEST_GUILESS_MAIN(TestChecksums)
#include "tst_checksums.moc"
