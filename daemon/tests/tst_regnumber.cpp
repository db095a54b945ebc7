/*
 * Runs RegNumber against fixed numbers, serials and INNs. A valid number is a ten-digit head
 * followed by six digits that carry a CRC of the head, the INN and the serial. The _data functions
 * fill tables, and the test function of the same name then runs once for each row. The tables
 * cover checking, building from a given number and generating from a head; the plain tests cover
 * random heads, setters and comparison. The constants below feed many rows, so changing one also
 * changes which check digits are right there.
 */
#include <QtTest>

#include <QSet>

#include <algorithm>

#include "data/regnumber.h"
#include "tests/testsupport.h"

// The check values below were worked out independently of this code, from the CRC-16
// definition (poly 0x1021, init 0xFFFF, no reflection, no final XOR) over the 42 bytes
// head + INN as 12 characters + serial padded to 20:
//   "0000000001" "001234567894" "00000000000000123456" -> 0x87D2 = 34770
//   "0001234567" "123456789047" "00000000106700012345" -> 0x401C = 16412
//   "0000000000" "001234567894" "00000000000000000042" -> 0x3F84 = 16260
//   "9999999999" "123456789047" "ABCDEFGHIJKLMNOPQRST" -> 0x024B =   587
//   "0000000123" "001234567894" "12345678901234567890" -> 0x3152 = 12626
// 1234567894 and 123456789047 are made-up taxpayer numbers with correct check digits.
namespace {
// The tenth digit is a check digit: 2*1 + 4*2 + 10*3 + 3*4 + 5*5 + 9*6 + 4*7 + 6*8 + 8*9 = 279,
// and 279 mod 11 = 4.
const QString INN10 = QStringLiteral("1234567894");
const QString INN12 = QStringLiteral("123456789047");
// Its own check digit is right (2*1 + 8*1 = 10, last digit 0), so the row that uses it fails on
// the CRC and not on the INN.
const QString OTHER_INN10 = QStringLiteral("1000000010");
// Sixteen characters, so the CRC sees four more zeros in front; SERIAL_B has fourteen and gets
// six.
const QString SERIAL_A = QStringLiteral("0000000000123456");
const QString SERIAL_B = QStringLiteral("00106700012345");
const QString SERIAL_20 = QStringLiteral("ABCDEFGHIJKLMNOPQRST");

// True for an empty text too, so generateRandom compares the size with 16 before it calls this.
bool allDigits(const QString &text)
{
    return std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.isDigit(); });
}
} // namespace

class TestRegNumber : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();

    void check_data();
    void check();

    void construct_data();
    void construct();

    void generate_data();
    void generate();
    void generateRandom();

    void settersStorePlainly();
    void equality();
};

void TestRegNumber::initTestCase()
{
    testsupport::useCLocale();
}

void TestRegNumber::check_data()
{
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("serial");
    QTest::addColumn<QString>("inn");
    QTest::addColumn<bool>("valid");

    QTest::newRow("ten-digit INN") << "0000000001034770" << SERIAL_A << INN10 << true;
    QTest::newRow("twelve-digit INN") << "0001234567016412" << SERIAL_B << INN12 << true;
    QTest::newRow("serial of 20") << "9999999999000587" << SERIAL_20 << INN12 << true;
    // SERIAL_B with its six padding zeros already written: the CRC runs over the same 42 bytes, so
    // the same check digits fit.
    QTest::newRow("serial zero-padded alike") << "0001234567016412"
                                              << "00000000106700012345" << INN12 << true;

    // The next rows each spoil one input of a matching set; a true here would mean that this input
    // does not reach the comparison.
    QTest::newRow("head digit changed") << "0001234568016412" << SERIAL_B << INN12 << false;
    QTest::newRow("check digit changed") << "0001234567016413" << SERIAL_B << INN12 << false;
    QTest::newRow("serial digit changed") << "0001234567016412"
                                          << "00106700012346" << INN12 << false;
    QTest::newRow("other INN") << "0000000001034770" << SERIAL_A << OTHER_INN10 << false;
    QTest::newRow("INN with bad check digit")
        << "0000000001034770" << SERIAL_A << "1234567895" << false;
    QTest::newRow("empty INN") << "0000000001034770" << SERIAL_A << "" << false;
    QTest::newRow("empty serial") << "0000000001034770"
                                  << "" << INN10 << false;

    // The six digits are compared on their low 16 bits: the CRC plus 65536 (or 131072) passes.
    QTest::newRow("check + 65536") << "0001234567081948" << SERIAL_B << INN12 << true;
    // 147484 is 0x2401C, whose low 16 bits are again 0x401C = 16412. In the next row 81947 is
    // 0x1401B, which leaves 0x401B and fails.
    QTest::newRow("check + 131072") << "0001234567147484" << SERIAL_B << INN12 << true;
    QTest::newRow("check + 65535") << "0001234567081947" << SERIAL_B << INN12 << false;
    QTest::newRow("check not decimal") << "000123456701641a" << SERIAL_B << INN12 << false;
    QTest::newRow("check negative") << "0001234567-16412" << SERIAL_B << INN12 << false;

    // Shorter numbers count with "0" in front up to 16 characters.
    QTest::newRow("seven characters") << "1034770" << SERIAL_A << INN10 << true;
    QTest::newRow("seven with zeros") << "0016260"
                                      << "42" << INN10 << true;
    QTest::newRow("eleven characters") << "01234567016412" << SERIAL_B << INN12 << true;
    // Padded, 016260 would be the matching 0000000000016260, just like 0016260 above. It fails on
    // its length: one head digit and six check digits are the least that is accepted.
    QTest::newRow("six characters") << "016260"
                                    << "42" << INN10 << false;
    QTest::newRow("five characters") << "16260"
                                     << "42" << INN10 << false;
    QTest::newRow("empty number") << ""
                                  << "42" << INN10 << false;
    // Without its first "0" this would be the matching 0001234567016412, so a number that is too
    // long is refused and not cut.
    QTest::newRow("seventeen characters") << "00001234567016412" << SERIAL_B << INN12 << false;

    // A serial longer than 20 characters is not cut, so it never matches, not even when
    // dropping its first "0" would give a matching serial.
    QTest::newRow("serial of 21") << "9999999999000587"
                                  << "0ABCDEFGHIJKLMNOPQRST" << INN12 << false;
}

void TestRegNumber::check()
{
    QFETCH(QString, number);
    QFETCH(QString, serial);
    QFETCH(QString, inn);
    QFETCH(bool, valid);
    // The static check judges the texts as given. The constructor keeps the number only if it
    // matches, and isValid then looks at the stored fields; both ways must agree.
    QCOMPARE(RegNumber::check(number, serial, Inn(inn)), valid);
    QCOMPARE(RegNumber(number, serial, inn).isValid(), valid);
}

// The value column is the number padded to 16 characters, or empty when it does not match. fsBytes
// is that value as 16 ASCII bytes plus four spaces (0x20), 20 bytes in all, or empty.
void TestRegNumber::construct_data()
{
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("serial");
    QTest::addColumn<QString>("inn");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("innValue");
    QTest::addColumn<QByteArray>("fsBytes");

    QTest::newRow("full form") << "0001234567016412" << SERIAL_B << INN12 << "0001234567016412"
                               << INN12
                               << QByteArray::fromHex("30303031323334353637303136343132"
                                                      "20202020");
    // The check digits stay as given: 081948 passes on its low 16 bits but is not rewritten as
    // 016412.
    QTest::newRow("check above 65535")
        << "0001234567081948" << SERIAL_B << INN12 << "0001234567081948" << INN12
        << QByteArray::fromHex("3030303132333435363730383139343820202020");
    QTest::newRow("seven characters, INN with blanks")
        << "1034770" << SERIAL_A << " 1234567894\t"
        << "0000000001034770" << INN10
        << QByteArray::fromHex("3030303030303030303130333437373020202020");
    QTest::newRow("eight characters")
        << "00016260"
        << "42" << INN10 << "0000000000016260" << INN10
        << QByteArray::fromHex("3030303030303030303030313632363020202020");
    // A mismatch empties the number only; the valid INN is still stored.
    QTest::newRow("changed digit")
        << "0001234567016413" << SERIAL_B << INN12 << "" << INN12 << QByteArray();
    // Here the INN itself is refused and stored as empty, and without an INN no number can match.
    QTest::newRow("INN of ten zeros first") << "0000000001034770" << SERIAL_A << "000000000012"
                                            << ""
                                            << "" << QByteArray();
    QTest::newRow("too short") << "016260"
                               << "42" << INN10 << "" << INN10 << QByteArray();
}

void TestRegNumber::construct()
{
    QFETCH(QString, number);
    QFETCH(QString, serial);
    QFETCH(QString, inn);
    QFETCH(QString, value);
    QFETCH(QString, innValue);
    QFETCH(QByteArray, fsBytes);

    const RegNumber reg(number, serial, inn);
    QCOMPARE(reg.value(), value);
    QCOMPARE(reg.inn().value(), innValue);
    // The serial comes back as passed in, without the padding used for the CRC.
    QCOMPARE(reg.serial(), serial);
    QCOMPARE(reg.isValid(), !value.isEmpty());
    QCOMPARE(reg.toFsBytes(), fsBytes);
    // Only the number is passed, so the serial and INN must come from reg, and the result must be
    // what the constructor stored.
    QCOMPARE(reg.normalized(number), value);
}

// The number column is the head to use. Its values are wrapped in quint64 because Qt Test asserts
// that a value has the exact type of its column, and a plain 0 is an int.
void TestRegNumber::generate_data()
{
    QTest::addColumn<QString>("serial");
    QTest::addColumn<QString>("inn");
    QTest::addColumn<quint64>("number");
    QTest::addColumn<QString>("generated");
    QTest::addColumn<bool>("valid");

    // Zero is an ordinary head and not a request for a random one: ten zeros and the CRC 16260
    // give 0000000000016260.
    QTest::newRow("number 0") << "42" << INN10 << quint64(0) << "0000000000016260" << true;
    QTest::newRow("number 1, INN with blanks")
        << SERIAL_A << "  1234567894 " << quint64(1) << "0000000001034770" << true;
    QTest::newRow("serial of 20, largest number")
        << SERIAL_20 << INN12 << RegNumber::MAX_NUMBER << "9999999999000587" << true;
    QTest::newRow("number 123") << "12345678901234567890" << INN10 << quint64(123)
                                << "0000000123012626" << true;
    QTest::newRow("bad INN") << "42"
                             << "1234567895" << quint64(0) << "" << false;
    QTest::newRow("empty INN") << "42"
                               << "" << quint64(0) << "" << false;
    QTest::newRow("INN of ten zeros") << "42"
                                      << "0000000000" << quint64(0) << "" << false;
}

void TestRegNumber::generate()
{
    QFETCH(QString, serial);
    QFETCH(QString, inn);
    QFETCH(quint64, number);
    QFETCH(QString, generated);
    QFETCH(bool, valid);

    QCOMPARE(RegNumber::generate(serial, inn, number), generated);
    // The type of the third argument picks the constructor: a quint64 generates from serial, INN
    // and head, while three strings are number, serial and INN to be checked.
    const RegNumber reg(serial, inn, number);
    QCOMPARE(reg.value(), generated);
    QCOMPARE(reg.serial(), serial);
    QCOMPARE(reg.inn().value(), Inn(inn).value());
    QCOMPARE(reg.isValid(), valid);
    // A generated number read back through the checking constructor stays the same.
    if (valid)
        QCOMPARE(RegNumber(generated, serial, inn), reg);
}

void TestRegNumber::generateRandom()
{
    // Above ten digits the number part is drawn at random; the result still matches.
    QSet<QString> heads;
    for (int i = 0; i < 8; ++i) {
        // Even passes leave the number out and odd ones pass the first value above the limit; both
        // must lead to a drawn head.
        const RegNumber drawn = (i % 2 == 0)
                                    ? RegNumber(SERIAL_B, INN12)
                                    : RegNumber(SERIAL_B, INN12, RegNumber::MAX_NUMBER + 1);
        const QString value = drawn.value();
        QCOMPARE(value.size(), 16);
        QVERIFY2(allDigits(value), qPrintable(value));
        // The drawn head stays within 32 bits. The largest, 4294967295, has ten digits, so it
        // fits; smaller ones are filled up with zeros.
        QVERIFY(value.left(10).toULongLong() <= 0xFFFFFFFFULL);
        QVERIFY2(drawn.isValid(), qPrintable(value));
        QCOMPARE(drawn.toFsBytes(), value.toLatin1() + "    ");
        heads.insert(value.left(10));
    }
    // Eight equal heads from a random 32-bit draw are next to impossible, so a single head would
    // mean that nothing was drawn.
    QVERIFY(heads.size() > 1);

    // With a serial longer than 20 characters a number comes out, but it never matches.
    const QString longSerial = QStringLiteral("123456789012345678901");
    const RegNumber tooLong(longSerial, INN10);
    // A value of full length is no proof of a match, so a caller has to ask isValid as well.
    QCOMPARE(tooLong.value().size(), 16);
    QVERIFY(!tooLong.isValid());
    QVERIFY(tooLong.toFsBytes().isEmpty());
}

void TestRegNumber::settersStorePlainly()
{
    RegNumber reg;
    QVERIFY(reg.value().isEmpty());
    QVERIFY(reg.inn().value().isEmpty());
    QVERIFY(reg.serial().isEmpty());
    QVERIFY(!reg.isValid());
    QVERIFY(reg.toFsBytes().isEmpty());

    // A short value is kept as set; the command field still carries the 16-character form.
    reg.setValue(QStringLiteral("1034770"));
    reg.setSerial(SERIAL_A);
    reg.setInn(INN10);
    QCOMPARE(reg.value(), QStringLiteral("1034770"));
    // Validity is worked out from the fields as they are now, with zeros put in front of the value
    // for the check and not written back.
    QVERIFY(reg.isValid());
    QCOMPARE(reg.toFsBytes(), QByteArray::fromHex("3030303030303030303130333437373020202020"));

    // A new serial does not clear the value; the number just stops matching, and toFsBytes then
    // gives nothing.
    reg.setSerial(SERIAL_B);
    QVERIFY(!reg.isValid());
    QVERIFY(reg.toFsBytes().isEmpty());
    QCOMPARE(reg.value(), QStringLiteral("1034770"));
}

void TestRegNumber::equality()
{
    const RegNumber a(QStringLiteral("0000000001034770"), SERIAL_A, INN10);
    RegNumber b = a;
    QVERIFY(a == b);
    QVERIFY(!(a != b));

    // Same value and serial, another INN text: unequal, even though both hold a value.
    b.setInn(OTHER_INN10);
    QCOMPARE(b.value(), a.value());
    QCOMPARE(b.serial(), a.serial());
    QVERIFY(a != b);

    RegNumber c = a;
    c.setSerial(SERIAL_B);
    QVERIFY(a != c);
    // Back to a full copy of a, so that the next comparison differs by the value alone.
    c = a;
    QVERIFY(a == c);
    // Both forms give the same command field, but equality goes by the stored text, so 1034770 and
    // 0000000001034770 differ.
    c.setValue(QStringLiteral("1034770"));
    QVERIFY(a != c);

    RegNumber moved(std::move(c));
    QCOMPARE(moved.value(), QStringLiteral("1034770"));
    QCOMPARE(moved.inn().value(), INN10);
}

// The class is defined in this .cpp, so the code that moc makes for Q_OBJECT has to be included
// after it; without that the program does not link.
QTEST_GUILESS_MAIN(TestRegNumber)
#include "tst_regnumber.moc"
