/*
 * Checks how product marking codes are recognised, stored and turned into other forms. Scanned
 * text goes through ProductCodeCreator, which yields a LabelCode holding the code text, a
 * ProductCode (type and data) and the 91, 92 and 93 elements; the tests then compare maps, TLV
 * bytes, checksums, offsets and amounts derived from these. QuantityFraction is tested by itself,
 * in the same map and TLV forms. Expected values are literals or simple slices of the input, so a
 * change in a derived value shows up here. Most tests are table driven, and the longCodes and
 * concurrentRecognition tests swap the process-wide message handler while they run.
 */
#include <QtTest>

#include "data/productcode.h"
#include "data/quantityfraction.h"
#include "fs/tlv.h"
#include "tests/testsupport.h"
#include "utils/labelcode.h"
#include "utils/productcodecreator.h"

#include <QThread>

#include <algorithm>
#include <atomic>
#include <vector>

// Known check digits (independent of this code): EAN-8 96385074, EAN-13 4006381333931 and the
// GTIN-14 00012345600012 are right; changing their last digit makes them wrong.
//
// T92_OK is the base64 form of the bytes 01..1C followed by their CRC-32 (0x582A244C) written
// little-endian; T92_BAD is the same with byte 5 changed, so that the stored check no longer
// matches. T92_LONG is the base64 form of the bytes 00..3F (88 characters).
namespace {

using testsupport::hex;
using testsupport::useCLocale;
// The GS1 group separator, which ends an element of variable length such as the serial number
// after 21.
const QChar GS(0x1D);
// A valid GTIN-14: the weighted sum of its first thirteen digits is 94, so the check digit is 6.
// GS1 rows put 01 before it and 21 after it.
const QString GTIN = QStringLiteral("04600439931256");
const QString T92_OK = QStringLiteral("AQIDBAUGBwgJCgsMDQ4PEBESExQVFhcYGRobHEwkKlg=");
const QString T92_BAD = QStringLiteral("AQIDBAUHBwgJCgsMDQ4PEBESExQVFhcYGRobHEwkKlg=");
const QString T92_LONG = QStringLiteral(
    "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8gISIjJCUmJygpKissLS4vMDEyMzQ1Njc4OTo7PD0+Pw==");
const QString FUR = QStringLiteral("RU-430302-ABC1234567");

// Lets the tables show separators as a visible bar: gs("21|93dGVz") is 21, one GS character, then
// 93dGVz. A text that needs a real bar cannot go through here.
QString gs(const QString &text)
{
    QString s = text;
    s.replace(QLatin1Char('|'), GS);
    return s;
}

// The length is that of the result, not a repeat count: repeated("XYZ4", 61) builds 64 characters
// and cuts them to 61, ending in X. The unit must not be empty, or the loop would never end.
QString repeated(const QString &unit, int length)
{
    QString s;
    while (s.size() < length)
        s += unit;
    return s.left(length);
}

// Stops the whole run when the hex text does not parse as a record, because that is a mistake in
// the test's own data and not a result to compare.
Tlv fromRaw(const char *hexText)
{
    Tlv tlv;
    if (!tlv.setRawData(hex(hexText)))
        qFatal("bad raw record in test");
    return tlv;
}
} // namespace

// Qt Test calls each private slot as a test function. A slot whose name ends in _data fills the
// table for the slot of the same name without that ending, which then runs once per row, so the
// two names and the column names must stay in step.
class TestMarking : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();

    void productCodeValidity_data();
    void productCodeValidity();
    void productCodeMaps();
    void productCodeTlv();
    void productCodePredicates();

    void fractionValidity_data();
    void fractionValidity();
    void fractionTlv();
    void fractionLargeValues();
    void fractionMapReading_data();
    void fractionMapReading();

    void checkDigit_data();
    void checkDigit();
    void recognise_data();
    void recognise();
    void recogniserEmptiesLabel();
    void recognisersAreIndependent();
    void longCodes_data();
    void longCodes();

    void lct2100_data();
    void lct2100();
    void tailCrc();
    void calc2115_data();
    void calc2115();
    void offsetsAndReadiness_data();
    void offsetsAndReadiness();

    void typeNamesAndSets_data();
    void typeNamesAndSets();
    void defaultCode();
    void equality();
    void labelMaps();
    void identifiersAndNumber();
    void base80();
    void shortCodeAmount();

    void prepareGs1_data();
    void prepareGs1();
    void prepareKis_data();
    void prepareKis();

    void concurrentRecognition();
};

void TestMarking::initTestCase()
{
    // Runs once before the first test function, so the locale setting is in place for the whole
    // class.
    useCLocale();
}

// ---------------------------------------------------------------- product code

void TestMarking::productCodeValidity_data()
{
    // The rows sit on both sides of each edge of the two accepted ranges, 1300 to 1309 and 1320 to
    // 1325. The last row, 66838, is 0x10516; its low 16 bits are 0x0516, which is 1302 again.
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("valid");
    QTest::newRow("0") << 0 << false;
    QTest::newRow("1299") << 1299 << false;
    QTest::newRow("1300") << 1300 << true;
    QTest::newRow("1305") << 1305 << true;
    QTest::newRow("1309") << 1309 << true;
    QTest::newRow("1310") << 1310 << false;
    QTest::newRow("1319") << 1319 << false;
    QTest::newRow("1320") << 1320 << true;
    QTest::newRow("1325") << 1325 << true;
    QTest::newRow("1326") << 1326 << false;
    QTest::newRow("-1") << -1 << false;
    // The type is looked up by its low 16 bits.
    QTest::newRow("1302+65536") << 1302 + 65536 << true;
}

void TestMarking::productCodeValidity()
{
    QFETCH(int, type);
    QFETCH(bool, valid);
    // The data is the same correct EAN-13 in each row, so the type alone decides the result, even
    // where the data does not suit the type.
    const ProductCode code(type, QStringLiteral("4006381333931"));
    QCOMPARE(code.isValid(), valid);
    // The 1304 passed here is the expected error number; it has nothing to do with code type 1304.
    testsupport::verifyValidity(code, valid, valid ? 0 : 1304,
                                valid ? QString() : QStringLiteral("Некорректный тип кода товара"));
}

void TestMarking::productCodeMaps()
{
    const ProductCode def;
    // The default has a real type, 1300, yet counts as empty and gives an empty map, so the type
    // is not written out for a code without data.
    QCOMPARE(def.type(), 1300);
    QVERIFY(def.isEmpty());
    QVERIFY(def.toMap().isEmpty());

    // A map without "type" gives type 0, which validation rejects.
    const ProductCode noType(QVariantMap{{"data", "  4006381333931 "}});
    QCOMPARE(noType.type(), 0);
    QCOMPARE(noType.data(), QStringLiteral("4006381333931"));
    QVERIFY(!noType.isValid());

    // A type that is not a number ends up the same as a missing one: 0, not the default 1300.
    const ProductCode badType(QVariantMap{{"type", "x"}, {"data", "1"}});
    QCOMPARE(badType.type(), 0);

    const ProductCode code(QVariantMap{{"type", 1302}, {"data", "4006381333931"}});
    QCOMPARE(code.type(), 1302);
    const QVariantMap map = code.toMap();
    // QVariantMap keeps its keys sorted, hence data before type whatever the order of insertion.
    QCOMPARE(map.keys(), QStringList({"data", "type"}));
    QCOMPARE(map.value("type").toInt(), 1302);
    QCOMPARE(map.value("data").toString(), QStringLiteral("4006381333931"));
    // The map form must read back to an equal code; the external form is the same map.
    QCOMPARE(ProductCode(map), code);
    QCOMPARE(code.toExternalMap(), map);

    // Texts from maps and setters are cut down to what CP866 holds.
    ProductCode spaced;
    // Both the no-break space and the soft hyphen come out as a plain space, so the text keeps its
    // length of five.
    spaced.setData(QString::fromUtf8("A\u00A0B\u00ADC"));
    QCOMPARE(spaced.data(), QStringLiteral("A B C"));
    // The constructor stores its text as passed.
    QCOMPARE(ProductCode(1300, QString::fromUtf8("A\u00A0B")).data(),
             QString::fromUtf8("A\u00A0B"));

    ProductCode cleaned(1305, QStringLiteral("x"));
    cleaned.clean();
    QCOMPARE(cleaned, ProductCode());
    // Two codes without data still differ when their types differ, so the type takes part in the
    // comparison.
    QVERIFY(cleaned != ProductCode(1301, QString()));
}

void TestMarking::productCodeTlv()
{
    // 1163 holding 1302 "4006381333931".
    const ProductCode code(1302, QStringLiteral("4006381333931"));
    // Numbers are little-endian: 8b04 is tag 1163 and 1100 is length 17, made of a 4-byte child
    // header and 13 digits. The child's tag 1605 is 0x0516, or 1302: the code type itself serves
    // as the tag.
    QCOMPARE(code.toTlv().toRawData(), hex("8b04 1100 1605 0d00 34303036333831333333393331"));

    // An empty code is still written, with an empty child of its type.
    QCOMPARE(ProductCode().toTlv().toRawData(), hex("8b04 0400 1405 0000"));
    // A child of tag 0 is no record, so nothing is nested.
    QCOMPARE(ProductCode(0, QString()).toTlv().toRawData(), hex("8b04 0000"));

    // The first child counts, its text trimmed; further children are ignored.
    ProductCode read(1305, QStringLiteral("old"));
    // The child has 15 bytes: thirteen digits with a blank on each side. The object starts with
    // other contents, so this also shows that reading replaces both fields.
    read.parseTlv(fromRaw("8b04 1300 1605 0f00 203430303633383133333339333120"));
    QCOMPARE(read.type(), 1302);
    QCOMPARE(read.data(), QStringLiteral("4006381333931"));

    // Two children, 1301 with "1" and 1302 with "999"; the length 12 is 5 bytes for the first and
    // 7 for the second.
    read.parseTlv(fromRaw("8b04 0c00 1505 0100 31 1605 0300 393939"));
    QCOMPARE(read, ProductCode(1301, QStringLiteral("1")));

    // Another tag or no child leaves the default.
    read.parseTlv(fromRaw("8c04 0500 1605 0100 31"));
    QCOMPARE(read, ProductCode());
    // Filled again first, because the previous read already left the default and a parse that did
    // nothing would otherwise pass.
    read = ProductCode(1305, QStringLiteral("x"));
    read.parseTlv(fromRaw("8b04 0000"));
    QCOMPARE(read, ProductCode());

    // Written and read back, the code must be equal to the one it came from.
    ProductCode back;
    back.parseTlv(code.toTlv());
    QCOMPARE(back, code);
}

void TestMarking::productCodePredicates()
{
    // Walks from one below the first type to one above the last, so the gap from 1310 to 1319 is
    // covered too. This GS set is narrower than the one LabelCode::isGs uses, which
    // typeNamesAndSets expects to hold 1300 and 1307 to 1309 as well.
    for (int type = 1299; type <= 1326; ++type) {
        const ProductCode code(type, QString());
        QCOMPARE(code.isGsType(), type >= 1304 && type <= 1306);
        QCOMPARE(code.isMarkingType(), type == 1305 || type == 1306);
    }
}

// ---------------------------------------------------------------- fraction

void TestMarking::fractionValidity_data()
{
    // A fraction is valid only when the nominator is above 0 and below the denominator. The row
    // -1/-4 shows that the sign of each part counts, although the quotient would be positive.
    QTest::addColumn<qint64>("nominator");
    QTest::addColumn<qint64>("denominator");
    QTest::addColumn<bool>("valid");
    QTest::newRow("1/4") << qint64(1) << qint64(4) << true;
    QTest::newRow("3/4") << qint64(3) << qint64(4) << true;
    QTest::newRow("0/4") << qint64(0) << qint64(4) << false;
    QTest::newRow("4/4") << qint64(4) << qint64(4) << false;
    QTest::newRow("5/4") << qint64(5) << qint64(4) << false;
    QTest::newRow("1/0") << qint64(1) << qint64(0) << false;
    QTest::newRow("1/1") << qint64(1) << qint64(1) << false;
    QTest::newRow("-1/4") << qint64(-1) << qint64(4) << false;
    QTest::newRow("-1/-4") << qint64(-1) << qint64(-4) << false;
    QTest::newRow("0/0") << qint64(0) << qint64(0) << false;
}

void TestMarking::fractionValidity()
{
    QFETCH(qint64, nominator);
    QFETCH(qint64, denominator);
    QFETCH(bool, valid);

    QuantityFraction f;
    f.setNominator(nominator);
    f.setDenominator(denominator);
    QCOMPARE(f.isValid(), valid);
    // One whole, 1/1, has its own predicate and is still not a valid fraction.
    QCOMPARE(f.isOne(), nominator == 1 && denominator == 1);

    // Both outputs start with values that no row expects, so the checks below fail if the call
    // leaves either of them untouched. On success the code must become 0 and the message empty.
    CoreApiConst::ErrorCode err = CoreApiConst::ErrUnset;
    QString msg = QStringLiteral("old");
    QCOMPARE(f.isValid(err, msg), valid);
    QCOMPARE(int(err), valid ? 0 : 1304);
    QCOMPARE(msg, valid ? QString()
                        : QStringLiteral("Некорректное значение дробного количества "
                                         "маркированного товара (1291)"));

    if (valid) {
        QCOMPARE(f.toString(), QStringLiteral("%1/%2").arg(nominator).arg(denominator));
        QCOMPARE(f.toQuantity().multiplier(), 100000u);
        // The quantity is held in units of 1/100000: 1/4 gives 25000 and 3/4 gives 75000. The
        // division is done on integers, after the multiplication, so the part below one unit is
        // dropped.
        QCOMPARE(f.toQuantity().value(), nominator * 100000 / denominator);
        const QVariantMap map = f.toMap();
        // Small values go out as integers; fractionLargeValues covers the change to text.
        QCOMPARE(map.value("nominator").typeId(), int(QMetaType::Int));
        QCOMPARE(map.value("nominator").toLongLong(), nominator);
        QCOMPARE(map.value("denominator").toLongLong(), denominator);
        QCOMPARE(QuantityFraction(map), f);
        QCOMPARE(f.toTlv().tag(), quint16(1291));
    } else {
        // An invalid fraction gives empty forms rather than partial ones. The zero quantity has
        // the multiplier 100, not the 100000 of a valid fraction, so code that reads the value
        // must look at the multiplier too.
        QVERIFY(f.toString().isEmpty());
        QCOMPARE(f.toQuantity().multiplier(), 100u);
        QCOMPARE(f.toQuantity().value(), qint64(0));
        QVERIFY(f.toMap().isEmpty());
        // The result is a default record with tag 0, not a 1291 record with zeros in it.
        QCOMPARE(f.toTlv(), Tlv());
        QCOMPARE(f.toTlv().tag(), quint16(0));
        QVERIFY(f.toTlv().value().isEmpty());
    }
}

void TestMarking::fractionTlv()
{
    QuantityFraction quarter;
    quarter.setNominator(1);
    quarter.setDenominator(4);
    // Tag 0b05 is 1291, and its length 10 covers two 5-byte children, 1293 for the nominator and
    // 1294 for the denominator. Each number takes only the bytes it needs, here one.
    QCOMPARE(quarter.toTlv().toRawData(), hex("0b05 0a00 0d05 0100 01 0e05 0100 04"));

    QuantityFraction read;
    // The children come in reverse order and must still reach the right fields, so they are found
    // by tag and not by position.
    read.parseTlv(fromRaw("0b05 0a00 0e05 0100 04 0d05 0100 01"));
    QCOMPARE(read, quarter);

    // A missing child leaves its field 0; another tag leaves 0/0.
    read.parseTlv(fromRaw("0b05 0500 0e05 0100 07"));
    QCOMPARE(read.nominator(), qint64(0));
    QCOMPARE(read.denominator(), qint64(7));
    // The children are correct but the outer tag is 1292, so they must not be read.
    read.parseTlv(fromRaw("0c05 0a00 0d05 0100 01 0e05 0100 04"));
    QCOMPARE(read, QuantityFraction());
}

void TestMarking::fractionLargeValues()
{
    QuantityFraction f;
    f.setNominator(1);
    // This value does not fit in a signed 32-bit integer.
    f.setDenominator(3000000000LL);
    const QVariantMap map = f.toMap();
    // One large part turns both into text: the nominator is only 1 and would fit, but the two
    // fields share one format.
    QCOMPARE(map.value("nominator").typeId(), int(QMetaType::QString));
    QCOMPARE(map.value("nominator").toString(), QStringLiteral("1"));
    QCOMPARE(map.value("denominator").toString(), QStringLiteral("3000000000"));
    QCOMPARE(QuantityFraction(map), f);

    // 3000000000 = 0xB2D05E00.
    QCOMPARE(f.toTlv().toRawData(), hex("0b05 0d00 0d05 0100 01 0e05 0400 005ed0b2"));
    QuantityFraction back;
    back.parseTlv(f.toTlv());
    QCOMPARE(back, f);

    // The last value still written as an integer.
    f.setNominator(2147483645);
    f.setDenominator(2147483646);
    QCOMPARE(f.toMap().value("denominator").typeId(), int(QMetaType::Int));
    // The largest 32-bit signed integer already goes out as text, so the limit for the integer
    // form is exclusive.
    f.setDenominator(2147483647);
    QCOMPARE(f.toMap().value("denominator").typeId(), int(QMetaType::QString));
}

void TestMarking::fractionMapReading_data()
{
    // Numbers are accepted as integers, doubles or text, and text may exceed 32 bits. A field that
    // cannot be converted or is missing becomes 0 without affecting the other one.
    QTest::addColumn<QVariantMap>("map");
    QTest::addColumn<qint64>("nominator");
    QTest::addColumn<qint64>("denominator");
    QTest::newRow("ints") << QVariantMap{{"nominator", 1}, {"denominator", 4}} << qint64(1)
                          << qint64(4);
    QTest::newRow("texts") << QVariantMap{{"nominator", "2"}, {"denominator", "9000000000"}}
                           << qint64(2) << qint64(9000000000LL);
    QTest::newRow("doubles") << QVariantMap{{"nominator", 1.0}, {"denominator", 3.0}} << qint64(1)
                             << qint64(3);
    QTest::newRow("bad text") << QVariantMap{{"nominator", "one"}, {"denominator", "4"}}
                              << qint64(0) << qint64(4);
    QTest::newRow("missing") << QVariantMap{{"denominator", 4}} << qint64(0) << qint64(4);
    QTest::newRow("list") << QVariantMap{{"nominator", QVariantList{1}}, {"denominator", 4}}
                          << qint64(0) << qint64(4);
}

void TestMarking::fractionMapReading()
{
    QFETCH(QVariantMap, map);
    QFETCH(qint64, nominator);
    QFETCH(qint64, denominator);
    // Reading a map does not reject anything: 0/4 is stored as it is, and only isValid refuses it
    // afterwards.
    const QuantityFraction f(map);
    QCOMPARE(f.nominator(), nominator);
    QCOMPARE(f.denominator(), denominator);
}

// ---------------------------------------------------------------- recognition

void TestMarking::checkDigit_data()
{
    // Digits are weighted 3 and 1 in turn, starting with 3 beside the check digit. For 96385074
    // that is 21+0+15+8+9+6+27 = 86, and 4 more reach the next ten, so the last digit must be 4.
    QTest::addColumn<QString>("digits");
    QTest::addColumn<bool>("valid");
    QTest::newRow("ean8") << "96385074" << true;
    QTest::newRow("ean8 wrong") << "96385075" << false;
    QTest::newRow("gtin14") << "00012345600012" << true;
    QTest::newRow("gtin14 wrong") << "00012345600013" << false;
    QTest::newRow("gtin14 b") << GTIN << true;
    QTest::newRow("ean13") << "4006381333931" << true;
    QTest::newRow("ean13 wrong") << "4006381333932" << false;
    // The sum is 0 and so is the check digit, so a row of zeros passes the arithmetic.
    QTest::newRow("zeros") << "00000000" << true;
    QTest::newRow("letters") << "9638507A" << false;
    QTest::newRow("empty") << "" << false;
    // A lone 0 would satisfy the same sum, but it has no digits for the check to cover and must be
    // refused.
    QTest::newRow("one digit") << "0" << false;
}

void TestMarking::checkDigit()
{
    QFETCH(QString, digits);
    QFETCH(bool, valid);
    QCOMPARE(ProductCodeCreator::isCheckDigitValid(digits), valid);
}

void TestMarking::recognise_data()
{
    // Each row gives the text, then the type, the stored code text, the product data and the three
    // check elements. The elements are expected only with type 1305; elsewhere they stay empty
    // even when the text contains them.
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("tradeMark");
    QTest::addColumn<QString>("data");
    QTest::addColumn<QString>("t91");
    QTest::addColumn<QString>("t92");
    QTest::addColumn<QString>("t93");

    // For a GS1 code the product data is 01, GTIN, 21 and the serial; here that is the whole text,
    // so both names hold the same value.
    const QString gs1Head = QStringLiteral("01") + GTIN + QStringLiteral("21JgXJ5.T");
    const QString gs1Data = gs1Head;
    // Longer than 32 characters, to show where the product data of an unrecognised text is cut.
    const QString text40 = repeated(QStringLiteral("abcdefghij"), 40);
    // 29 characters in three parts: 14 digits, then 11 characters whose last four hold the amount,
    // then four more that do not enter the product data.
    const QString shortCode =
        QStringLiteral("04606203098187") + QStringLiteral("aB%&-/:AAAB") + QStringLiteral("?_zQ");
    // 7 fixed characters and 61 repeated ones make the 68 that this kind needs.
    const QString egais2 = QStringLiteral("22N0000") + repeated(QStringLiteral("XYZ4"), 61);
    const QString egais3 = repeated(QStringLiteral("ABC9"), 150);

    QTest::newRow("ean8") << "96385074" << 1301 << "96385074"
                          << "96385074"
                          << ""
                          << ""
                          << "";
    // A wrong check digit does not lose the scan: the text is kept under type 1300.
    QTest::newRow("ean8 wrong digit") << "96385075" << 1300 << "96385075"
                                      << "96385075"
                                      << ""
                                      << ""
                                      << "";
    QTest::newRow("ean13") << "4006381333931" << 1302 << "4006381333931"
                           << "4006381333931"
                           << ""
                           << ""
                           << "";
    QTest::newRow("ean13 trimmed") << " 4006381333931\t" << 1302 << "4006381333931"
                                   << "4006381333931"
                                   << ""
                                   << ""
                                   << "";
    // GS1 refuses 13 characters, so a wrong check digit leaves the text unrecognised.
    QTest::newRow("ean13 wrong digit") << "4006381333932" << 1300 << "4006381333932"
                                       << "4006381333932"
                                       << ""
                                       << ""
                                       << "";
    // The leading zeros belong to the code and stay in both the text and the data.
    QTest::newRow("itf14") << "00012345600012" << 1303 << "00012345600012"
                           << "00012345600012"
                           << ""
                           << ""
                           << "";
    QTest::newRow("itf14 wrong digit") << "00012345600013" << 1300 << "00012345600013"
                                       << "00012345600013"
                                       << ""
                                       << ""
                                       << "";
    // The code text stays whole at 40 characters, and only the product data is cut to its first
    // 32.
    QTest::newRow("unrecognised 40") << text40 << 1300 << text40 << text40.left(32) << ""
                                     << ""
                                     << "";
    // Recognised texts are stored trimmed, but an unrecognised one keeps its blanks in both
    // fields.
    QTest::newRow("unrecognised keeps blanks") << " abc " << 1300 << " abc "
                                               << " abc "
                                               << ""
                                               << ""
                                               << "";

    QTest::newRow("gs1.0") << gs1Head << 1304 << gs1Head << gs1Data << ""
                           << ""
                           << "";
    // A separator in front of the code is dropped from the stored text as well as from the data.
    QTest::newRow("gs1.0 leading gs") << gs("|") + gs1Head << 1304 << gs1Head << gs1Data << ""
                                      << ""
                                      << "";
    const QString full = gs1Head + gs("|91EE06|92") + T92_OK;
    // Type 1305 needs either 91 together with 92, or 93 by itself. The rows after this one take
    // the parts away one at a time.
    QTest::newRow("gs1.m 91 92") << full << 1305 << full << gs1Data << "EE06" << T92_OK << "";
    QTest::newRow("gs1.m leading gs")
        << gs("|") + full << 1305 << full << gs1Data << "EE06" << T92_OK << "";
    const QString only92 = gs1Head + gs("|92") + T92_OK;
    // With 92 but no 91 the code falls back to 1304, and t92 stays empty although the text holds a
    // well-formed value.
    QTest::newRow("gs1 92 only") << only92 << 1304 << only92 << gs1Data << ""
                                 << ""
                                 << "";
    const QString only91 = gs1Head + gs("|91EE06");
    QTest::newRow("gs1 91 only") << only91 << 1304 << only91 << gs1Data << ""
                                 << ""
                                 << "";
    const QString only93 = gs1Head + gs("|93dGVz");
    QTest::newRow("gs1.m 93") << only93 << 1305 << only93 << gs1Data << ""
                              << ""
                              << "dGVz";
    const QString long92 = gs1Head + gs("|91FFD0|92") + T92_LONG;
    // The 92 value may have 44 or 88 characters; this is the longer form.
    QTest::newRow("gs1.m 88") << long92 << 1305 << long92 << gs1Data << "FFD0" << T92_LONG << "";
    // Base64 text without its "=" ending is not a 92 value.
    const QString unpadded = gs1Head + gs("|91EE06|92") + T92_OK.chopped(1);
    // The 92 value is 43 characters long here and does not count, which leaves 91 alone, and so
    // the type is 1304.
    QTest::newRow("gs1 92 unpadded") << unpadded << 1304 << unpadded << gs1Data << ""
                                     << ""
                                     << "";
    const QString trailing = gs1Head + gs("|93dGVz  ");
    QTest::newRow("gs1 trimmed") << trailing << 1305 << trailing.trimmed() << gs1Data << ""
                                 << ""
                                 << "dGVz";
    // A serial of more than 20 characters is cut; the rest is searched for 91, 92 and 93.
    const QString longSerial =
        QStringLiteral("01") + GTIN + QStringLiteral("21ABCDEFGHIJKLMNOPQRST93WXYZ");
    // The serial ends after its twentieth character, T. No separator follows, yet 93WXYZ is found
    // directly behind it and makes the type 1305.
    QTest::newRow("gs1 long serial")
        << longSerial << 1305 << longSerial
        << QStringLiteral("01") + GTIN + QStringLiteral("21ABCDEFGHIJKLMNOPQRST") << ""
        << ""
        << "WXYZ";
    // A 93 inside the serial is not the 93 element.
    const QString inSerial = QStringLiteral("01") + GTIN + gs("21X93ABCD|91EE06");
    QTest::newRow("gs1 93 in serial")
        << inSerial << 1304 << inSerial << QStringLiteral("01") + GTIN + QStringLiteral("21X93ABCD")
        << ""
        << ""
        << "";
    const QString emptySerial = QStringLiteral("01") + GTIN + gs("21|93dGVz");
    // The serial may be empty: the product data then ends with a bare 21, and the 93 element still
    // counts.
    QTest::newRow("gs1 empty serial") << emptySerial << 1305 << emptySerial
                                      << QStringLiteral("01") + GTIN + QStringLiteral("21") << ""
                                      << ""
                                      << "dGVz";
    // Element 17 follows the GTIN where 21 is required, so the text is not taken as GS1.
    const QString noSerial = QStringLiteral("01") + GTIN + QStringLiteral("17250101");
    QTest::newRow("gs1 without 21") << noSerial << 1300 << noSerial << noSerial << ""
                                    << ""
                                    << "";

    // The product data is rebuilt in GS1 form, 01 + 14 digits + 21 + the next 11 characters,
    // giving 010460620309818721aB%&-/:AAAB. The last four characters remain only in the code text.
    QTest::newRow("short code") << shortCode << 1306 << shortCode
                                << QStringLiteral("01") + shortCode.left(14) + QStringLiteral("21")
                                       + shortCode.mid(14, 11)
                                << ""
                                << ""
                                << "";
    // The length is still 29, but the fourteenth character is a letter where a digit is needed.
    const QString shortLetters = QStringLiteral("0460620309818A") + shortCode.mid(14);
    QTest::newRow("short code letters")
        << shortLetters << 1300 << shortLetters << shortLetters.left(32) << ""
        << ""
        << "";
    // Replaces the colon at index 20 with a character outside the permitted set and keeps the
    // length at 29, so only the character can be the cause.
    const QString shortBadChar = shortCode.left(20) + QStringLiteral("#") + shortCode.mid(21);
    QTest::newRow("short code bad char")
        << shortBadChar << 1300 << shortBadChar << shortBadChar << ""
        << ""
        << "";

    QTest::newRow("fur") << FUR << 1307 << FUR << FUR << ""
                         << ""
                         << "";
    // Letter case matters: the same code in lower case is not recognised.
    QTest::newRow("fur lower case") << FUR.toLower() << 1300 << FUR.toLower() << FUR.toLower() << ""
                                    << ""
                                    << "";
    // The product data is 23 characters from index 8, so the first eight are skipped.
    QTest::newRow("egais2") << egais2 << 1308 << egais2 << egais2.mid(8, 23) << ""
                            << ""
                            << "";
    QTest::newRow("egais2 lower") << egais2.toLower() << 1300 << egais2.toLower()
                                  << egais2.toLower().left(32) << ""
                                  << ""
                                  << "";
    // 67 characters plus one Cyrillic letter keep the length at 68, so the refusal comes from the
    // letter.
    const QString egais2Cyrillic = egais2.left(67) + QString::fromUtf8("Ж");
    QTest::newRow("egais2 non-latin")
        << egais2Cyrillic << 1300 << egais2Cyrillic << egais2Cyrillic.left(32) << ""
        << ""
        << "";
    QTest::newRow("egais3") << egais3 << 1309 << egais3 << egais3.left(14) << ""
                            << ""
                            << "";
    // One character short of the 150 needed; the first 14, which would be the product data, are
    // unchanged.
    QTest::newRow("egais3 149") << egais3.left(149) << 1300 << egais3.left(149) << egais3.left(32)
                                << ""
                                << ""
                                << "";
}

void TestMarking::recognise()
{
    QFETCH(QString, text);
    QFETCH(int, type);
    QFETCH(QString, tradeMark);
    QFETCH(QString, data);
    QFETCH(QString, t91);
    QFETCH(QString, t92);
    QFETCH(QString, t93);

    // A new creator for each row, so no row can depend on an earlier one.
    const LabelCode code = ProductCodeCreator().create(text);
    QCOMPARE(code.type(), type);
    QCOMPARE(code.tradeMark(), tradeMark);
    QCOMPARE(code.productCode().data(), data);
    QCOMPARE(code.t91(), t91);
    QCOMPARE(code.t92(), t92);
    QCOMPARE(code.t93(), t93);
    // Valid even for type 1300: being unrecognised is not an error as long as there is a text.
    QVERIFY(code.isValid());

    // Reading the code's map form recognises it again from the code text.
    LabelCode fromMap;
    // The map holds only the text, so the type and the 92 value can come only from a new
    // recognition.
    fromMap.parseMap(QVariantMap{{"label", text}});
    QCOMPARE(fromMap.type(), type);
    QCOMPARE(fromMap.t92(), t92);
}

void TestMarking::recogniserEmptiesLabel()
{
    const ProductCodeCreator creator;
    // Starts with all the checked fields filled, to tell a label that was emptied from one that
    // was left alone.
    LabelCode label(QStringLiteral("old"), 1305, QStringLiteral("old"));
    label.setT93(QStringLiteral("abcd"));
    // A recogniser that refuses the text still empties the label it was given. Nothing of an
    // earlier result is left for the next recogniser, but a caller must not expect its label to
    // survive a failed check.
    QVERIFY(!creator.checkEan13(QStringLiteral("96385074"), label));
    QCOMPARE(label.tradeMark(), QString());
    QCOMPARE(label.productCode(), ProductCode());
    QCOMPARE(label.t93(), QString());

    // The recogniser trims the text itself, so it gives the same result when called without
    // create.
    QVERIFY(creator.checkEan8(QStringLiteral(" 96385074 "), label));
    QCOMPARE(label.tradeMark(), QStringLiteral("96385074"));

    // An empty text and a lone separator both give an empty result.
    QVERIFY(ProductCodeCreator().create(QString()).tradeMark().isEmpty());
    QCOMPARE(ProductCodeCreator().create(QString(GS)).productCode(), ProductCode());
}

void TestMarking::longCodes_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("recognisersRun");

    // The head is 131 characters long, so 69 fillers reach the limit of 200 and 70 go past it. The
    // separator after 93dGVz keeps the filler out of that element.
    const QString head =
        QStringLiteral("01") + GTIN + gs("21JgXJ5.T|91FFD0|92") + T92_LONG + gs("|93dGVz|");
    const int limit = ProductCodeCreator::MAX_CODE_LENGTH;
    // The row lengths are computed from the constant and would follow any change to it, so its
    // value is pinned here.
    QCOMPARE(limit, 200);
    QTest::newRow("gs1 at the limit")
        << head + repeated(QStringLiteral("x"), limit - int(head.size())) << 1305 << true;
    QTest::newRow("gs1 one above the limit")
        << head + repeated(QStringLiteral("x"), limit + 1 - int(head.size())) << 1300 << false;
    // The text is 203 characters with its blanks and 200 without them: the limit applies after
    // trimming.
    QTest::newRow("at the limit with blanks around")
        << QStringLiteral("  ") + head + repeated(QStringLiteral("x"), limit - int(head.size()))
               + QStringLiteral("\t")
        << 1305 << true;
    // 100 KB of a 92 element that never ends: the pattern once backtracked over all of it.
    QTest::newRow("100 KB unfinished 92") << QStringLiteral("01") + GTIN + gs("21JgXJ5.T|92")
                                                 + repeated(QStringLiteral("AbC+"), 100 * 1024)
                                          << 1300 << false;
    QTest::newRow("100 KB of letters")
        << repeated(QStringLiteral("ABC9"), 100 * 1024) << 1300 << false;
}

void TestMarking::longCodes()
{
    QFETCH(QString, text);
    QFETCH(int, type);
    QFETCH(bool, recognisersRun);

    // The handler below must be a plain function pointer, so its lambda cannot capture anything
    // and needs a static list. The list outlives the row and is cleared for each one.
    static QStringList messages;
    messages.clear();
    QtMessageHandler previous =
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &message) {
            // Only the start of a message is kept, which is enough for the search below and avoids
            // storing long texts.
            messages.append(message.left(20));
        });
    const LabelCode code = ProductCodeCreator().create(text);
    const QString prepared = ProductCodeCreator::checkAndPrepareGs1(text);
    // Put back before the first comparison, since a failing QCOMPARE returns at once and would
    // leave the handler installed for later tests.
    qInstallMessageHandler(previous);

    QCOMPARE(code.type(), type);
    // A text over the limit is stored exactly as passed, while one within it is trimmed.
    QCOMPARE(code.tradeMark(), recognisersRun ? text.trimmed() : text);
    // A refused text runs no recogniser: none of them logs its check.
    const bool ran = std::any_of(messages.cbegin(), messages.cend(), [](const QString &m) {
        // The log line of the EAN-8 check stands for the recognisers having run, so this test
        // depends on the wording of that message.
        return m.startsWith(QLatin1String("CHECK EAN8"));
    });
    QCOMPARE(ran, recognisersRun);
    if (!recognisersRun) {
        QCOMPARE(code.productCode().data(), text.left(32));
        QCOMPARE(prepared, text);
        // The limit holds inside the recogniser as well, not only on the way through create.
        LabelCode label;
        QVERIFY(!ProductCodeCreator().checkGs1(text, label));
    }
}

void TestMarking::recognisersAreIndependent()
{
    // Each recogniser on its own accepts its kind only; GS1 refuses the barcode lengths.
    const ProductCodeCreator c;
    LabelCode l;
    QVERIFY(!c.checkGs1(QStringLiteral("01") + GTIN.left(11), l)); // 13 characters
    QVERIFY(!c.checkGs1(QStringLiteral("00012345600012"), l));
    // The GS1 pattern need not start at the first character: what stands before 01 is skipped. The
    // serial is empty here too.
    QVERIFY(c.checkGs1(QStringLiteral("xx01") + GTIN + QStringLiteral("21"), l));
    QCOMPARE(l.type(), 1304);
    // One blank and 28 characters make 29 in all, so the length must be taken after trimming.
    QVERIFY(
        !c.checkShortCode(QStringLiteral(" ") + QStringLiteral("04606203098187aB%&-/:AAAB?_z"), l));
    QVERIFY(c.checkShortCode(QStringLiteral(" 04606203098187aB%&-/:AAAB?_zQ "), l));
    QCOMPARE(l.tradeMark(), QStringLiteral("04606203098187aB%&-/:AAAB?_zQ"));
    // The total length is right, 20 characters, but the groups have 7 and 9 characters instead of
    // 6 and 10.
    QVERIFY(!c.checkFur(QStringLiteral("RU-4303020-ABC123456"), l));
    QVERIFY(c.checkFur(QStringLiteral("  ") + FUR, l));
    QCOMPARE(l.tradeMark(), FUR);
    // 68 characters, the right length, but with hyphens among them.
    QVERIFY(!c.checkEgais2(repeated(QStringLiteral("AB-C"), 68), l));
    QVERIFY(!c.checkEgais3(repeated(QStringLiteral("AB1"), 68), l));
}

// ---------------------------------------------------------------- derived values

void TestMarking::lct2100_data()
{
    // For type 1305 the 92 value decides first: 88 characters give 2, and 44 give 3 or 4 depending
    // on whether the stored CRC matches. Only when 92 has neither length does a 93 of exactly four
    // characters give 5. Type 1306 gives 1 and the other types listed give 0, whatever the
    // elements hold.
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("t92");
    QTest::addColumn<QString>("t93");
    QTest::addColumn<int>("lct");
    QTest::newRow("1305 44 ok") << 1305 << T92_OK << "" << 3;
    QTest::newRow("1305 44 changed") << 1305 << T92_BAD << "" << 4;
    QTest::newRow("1305 88") << 1305 << T92_LONG << "" << 2;
    QTest::newRow("1305 88 with 93") << 1305 << T92_LONG << "abcd" << 2;
    QTest::newRow("1305 93") << 1305 << ""
                             << "abcd" << 5;
    QTest::newRow("1305 93 of 3") << 1305 << ""
                                  << "abc" << 0;
    QTest::newRow("1305 nothing") << 1305 << ""
                                  << "" << 0;
    QTest::newRow("1305 other 92 with 93") << 1305 << "AAAA"
                                           << "abcd" << 5;
    QTest::newRow("1306") << 1306 << T92_OK << "" << 1;
    QTest::newRow("1304") << 1304 << T92_OK << "abcd" << 0;
    QTest::newRow("1300") << 1300 << ""
                          << "" << 0;
    QTest::newRow("1302") << 1302 << ""
                          << "" << 0;
}

void TestMarking::lct2100()
{
    QFETCH(int, type);
    QFETCH(QString, t92);
    QFETCH(QString, t93);
    QFETCH(int, lct);
    // The text and the data are dummies: the level comes from the type and the elements alone.
    LabelCode code(QStringLiteral("x"), type, QStringLiteral("y"));
    code.setT92(t92);
    code.setT93(t93);
    QCOMPARE(int(code.lct2100()), lct);
}

void TestMarking::tailCrc()
{
    LabelCode code;
    QCOMPARE(code.tailCrc(), 0u);
    code.setT92(T92_OK);
    // The 44 characters decode to 32 bytes: 28 of data and 4 of stored CRC. Here the stored and
    // the computed values agree.
    QCOMPARE(code.tailCrc(), 0x582A244Cu);
    code.setT92(T92_LONG);
    // The longer form has no such tail, so the result is 0.
    QCOMPARE(code.tailCrc(), 0u);
    // 44 characters of zero bytes: the CRC-32 of 28 zero bytes.
    code.setT92(QString(43, QLatin1Char('A')) + QLatin1Char('='));
    // The stored tail is 0 in this value, yet the result is not, which shows that the CRC is
    // computed from the first 28 bytes and not read from the last four.
    QCOMPARE(code.tailCrc(), 0x807077E9u);
}

void TestMarking::calc2115_data()
{
    // The control text is the last four decimal digits of the CRC-32 of the code text, filled up
    // with zeros: 891568578 gives 8578 and 0 gives 0000.
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("control");
    // CRC-32: "abc" 891568578, "" 0; the 25-character code 0104600439931256215Zt3XgE ends in 8684.
    QTest::newRow("abc") << "abc"
                         << "8578";
    // Zero characters at the end are dropped before the CRC is taken, so the result equals that of
    // plain abc.
    QTest::newRow("abc with zeros") << QStringLiteral("abc") + QChar(0) + QChar(0) << "8578";
    QTest::newRow("empty") << ""
                           << "0000";
    QTest::newRow("gs1") << "0104600439931256215Zt3XgE"
                         << "8684";
    QTest::newRow("fur") << FUR << "7186";
}

void TestMarking::calc2115()
{
    QFETCH(QString, text);
    QFETCH(QString, control);
    LabelCode code;
    code.setTradeMark(text);
    QCOMPARE(code.calc2115(), control);
}

void TestMarking::offsetsAndReadiness_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("t91");
    QTest::addColumn<QString>("t92");
    QTest::addColumn<QString>("t93");
    QTest::addColumn<int>("off91");
    QTest::addColumn<int>("off92");
    QTest::addColumn<bool>("complete");
    QTest::addColumn<bool>("checkReady");

    // 01 + 14 digits + 21JgXJ5.T is 25 characters; the GS puts 91 at 26 and 92 at 33.
    const QString head = QStringLiteral("01") + GTIN + QStringLiteral("21JgXJ5.T");
    // The 91 element is 6 characters, at 26 to 31, and the separator at 32 puts 92 at 33.
    QTest::newRow("both inside") << head + gs("|91EE06|92") + T92_OK << "EE06" << T92_OK << "" << 26
                                 << 33 << true << true;
    // The 92 value is set on the label but does not occur in its text, so its offset is 0 and the
    // code is neither complete nor ready.
    QTest::newRow("92 missing in text")
        << head + gs("|91EE06") << "EE06" << T92_OK << "" << 26 << 0 << false << false;
    // A 93 element alone is enough for both states, although both offsets are 0.
    QTest::newRow("93 instead") << head + gs("|93dGVz") << ""
                                << ""
                                << "dGVz" << 0 << 0 << true << true;
    // At offset 0 an element counts as absent for the offsets, not for the check readiness.
    QTest::newRow("91 at start") << QStringLiteral("91EE0692") + T92_OK << "EE06" << T92_OK << ""
                                 << 0 << 6 << false << true;
    // The element is at index 300, which does not fit in one byte, so the offset is given as 0 and
    // not as the low byte, 44.
    QTest::newRow("beyond a byte")
        << repeated(QStringLiteral("x"), 300) + QStringLiteral("91EE06") << "EE06"
        << ""
        << "" << 0 << 0 << false << false;
}

void TestMarking::offsetsAndReadiness()
{
    QFETCH(QString, text);
    QFETCH(QString, t91);
    QFETCH(QString, t92);
    QFETCH(QString, t93);
    QFETCH(int, off91);
    QFETCH(int, off92);
    QFETCH(bool, complete);
    QFETCH(bool, checkReady);

    // Built directly instead of through the creator, so that the text and the elements can
    // disagree in ways recognition would not produce.
    LabelCode code(text, 1305, QStringLiteral("data"));
    code.setT91(t91);
    code.setT92(t92);
    code.setT93(t93);
    QCOMPARE(int(code.t91Offset()), off91);
    QCOMPARE(int(code.t92Offset()), off92);
    QCOMPARE(code.isComplete(), complete);
    QCOMPARE(code.isCheckReady(), checkReady);

    // Any other kind is complete and ready whenever it has a text.
    code.setProductCode(ProductCode(1304, QStringLiteral("data")));
    QVERIFY(code.isComplete());
    QVERIFY(code.isCheckReady());
    // Without a text even the simple kinds are neither complete nor ready.
    code.setTradeMark(QString());
    QVERIFY(!code.isComplete());
    QVERIFY(!code.isCheckReady());
}

void TestMarking::typeNamesAndSets_data()
{
    // Four sets that overlap but differ: 1300 is valid and in the GS set but not known, 1320 to
    // 1325 are valid only, and a type outside the ranges takes the name of 1300.
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("gs");
    QTest::addColumn<bool>("encoded");
    QTest::addColumn<bool>("known");
    QTest::addColumn<bool>("valid");
    QTest::newRow("1300") << 1300 << "КТ Н" << true << false << false << true;
    QTest::newRow("1301") << 1301 << "КТ EAN-8" << false << false << true << true;
    QTest::newRow("1302") << 1302 << "КТ EAN-13" << false << false << true << true;
    QTest::newRow("1303") << 1303 << "КТ ITF-14" << false << false << true << true;
    QTest::newRow("1304") << 1304 << "КТ GS1.0" << true << false << true << true;
    QTest::newRow("1305") << 1305 << "КТ GS1.M" << true << true << true << true;
    QTest::newRow("1306") << 1306 << "КТ КМК" << true << true << true << true;
    QTest::newRow("1307") << 1307 << "КТ МИ" << true << false << true << true;
    QTest::newRow("1308") << 1308 << "КТ ЕГАИС-2.0" << true << false << true << true;
    QTest::newRow("1309") << 1309 << "КТ ЕГАИС-3.0" << true << false << true << true;
    QTest::newRow("1310") << 1310 << "КТ Н" << false << false << false << false;
    QTest::newRow("1320") << 1320 << "КТ Ф.1" << false << false << false << true;
    QTest::newRow("1325") << 1325 << "КТ Ф.6" << false << false << false << true;
    QTest::newRow("1326") << 1326 << "КТ Н" << false << false << false << false;
}

void TestMarking::typeNamesAndSets()
{
    QFETCH(int, type);
    QFETCH(QString, name);
    QFETCH(bool, gs);
    QFETCH(bool, encoded);
    QFETCH(bool, known);
    QFETCH(bool, valid);
    // The constructor takes the type as given and does not look at the text, so one text serves
    // for all rows.
    const LabelCode code(QStringLiteral("12345678"), type, QStringLiteral("12345678"));
    QCOMPARE(code.typeName(), name);
    QCOMPARE(code.isGs(), gs);
    // Having a product id goes together with the GS set in each row.
    QCOMPARE(code.hasProductId(), gs);
    QCOMPARE(code.isEncodedTradeMark(), encoded);
    QCOMPARE(code.isKnownType(), known);
    QCOMPARE(code.isValid(), valid);
    // Types from 1320 on give no identifiers, although the label has both a text and data.
    if (type >= 1320)
        QVERIFY(code.identifiers().isEmpty());
}

void TestMarking::defaultCode()
{
    const LabelCode code;
    // The type is the valid 1300, so it is the missing text that makes a default label invalid. An
    // unrecognised text under the same type is valid, as recognise checks.
    QVERIFY(!code.isValid());
    QVERIFY(!code.isComplete());
    QVERIFY(!code.isCheckReady());
    QCOMPARE(code.type(), 1300);
    QCOMPARE(code.typeName(), QStringLiteral("КТ Н"));
    QVERIFY(code.isGs());
    QCOMPARE(int(code.lct2100()), 0);
    QCOMPARE(code.tailCrc(), 0u);
    QVERIFY(code.rawBytes().isEmpty());
    QCOMPARE(int(code.t91Offset()), 0);
    QCOMPARE(code.calc2115(), QStringLiteral("0000"));
    QCOMPARE(code.toLongLong(), qint64(0));

    LabelCode filled(QStringLiteral("x"), 1305, QStringLiteral("y"));
    filled.setT91(QStringLiteral("a"));
    filled.setT92(QStringLiteral("b"));
    filled.setT93(QStringLiteral("c"));
    filled.clean();
    // Compared by map because the equality operator would not notice text or elements left behind.
    QCOMPARE(filled.toMap(), code.toMap());
    QCOMPARE(filled.productCode(), ProductCode());

    // Non-Latin-1 characters become "?", trailing zero characters are dropped.
    LabelCode bytes;
    bytes.setTradeMark(QString::fromUtf8("aЖ\u00e9") + QChar(0));
    // The Cyrillic letter has no Latin-1 form and becomes a question mark, é becomes the byte E9,
    // and the final zero character disappears.
    QCOMPARE(bytes.rawBytes(), QByteArray("a?\xe9"));
}

void TestMarking::equality()
{
    LabelCode a(QStringLiteral("text one"), 1302, QStringLiteral("4006381333931"));
    LabelCode b(QStringLiteral("text two"), ProductCode(1302, QStringLiteral("4006381333931")));
    b.setT93(QStringLiteral("abcd"));
    // The texts and the 93 values differ and the labels are still equal: only the product code is
    // compared. Use toMap where the whole label matters, as other tests here do.
    QVERIFY(a == b);
    b.setProductCode(ProductCode(1303, QStringLiteral("4006381333931")));
    QVERIFY(a != b);
}

void TestMarking::labelMaps()
{
    const LabelCode def;
    const QVariantMap defMap = def.toMap();
    // The five keys are present even in an empty label, unlike the map of an empty ProductCode.
    QCOMPARE(defMap.keys(), QStringList({"code", "label", "t91", "t92", "t93"}));
    QCOMPARE(defMap.value("code").toMap(), QVariantMap());
    QCOMPARE(defMap.value("t91").toString(), QString());

    const QString text = QStringLiteral("01") + GTIN + gs("21JgXJ5.T|91EE06|92") + T92_OK;
    const LabelCode code = ProductCodeCreator().create(text);
    const QVariantMap map = code.toMap();
    QCOMPARE(map.value("label").toString(), text);
    QCOMPARE(map.value("code").toMap(), code.productCode().toMap());
    QCOMPARE(map.value("t91").toString(), QStringLiteral("EE06"));
    QCOMPARE(map.value("t92").toString(), T92_OK);
    // A label has no external form, even when it is filled; ProductCode does have one.
    QVERIFY(code.toExternalMap().isEmpty());

    LabelCode back;
    back.parseMap(map);
    // Holds because parseMap gets the type and the elements from the label text again, and they
    // match what the map was made from.
    QCOMPARE(back.toMap(), map);

    // "label" wins over "rawLabel"; the text is trimmed and one leading GS dropped.
    LabelCode read;
    read.parseMap(QVariantMap{{"label", QStringLiteral(" ") + gs("|") + QStringLiteral("96385074")},
                              {"rawLabel", "4006381333931"}});
    QCOMPARE(read.tradeMark(), QStringLiteral("96385074"));
    QCOMPARE(read.type(), 1301);
    read.parseMap(QVariantMap{{"rawLabel", gs("|4006381333931")}});
    QCOMPARE(read.tradeMark(), QStringLiteral("4006381333931"));
    QCOMPARE(read.type(), 1302);
    // Neither key is present, so the values left from the previous parse must be cleared.
    read.parseMap(QVariantMap{{"other", "96385074"}});
    QCOMPARE(read.toMap(), defMap);

    // The code text stays as read, even where recognition keeps something else.
    read.parseMap(QVariantMap{{"label", gs("|") + gs("|96385074")}});
    // One of the two separators is dropped from the stored text, and recognition ignores the
    // other. The text and the product data therefore differ here.
    QCOMPARE(read.tradeMark(), gs("|96385074"));
    QCOMPARE(read.type(), 1301);
}

void TestMarking::identifiersAndNumber()
{
    const ProductCodeCreator c;
    QCOMPARE(c.create(QStringLiteral("4006381333931")).identifiers(),
             QStringList({"4006381333931"}));
    QCOMPARE(c.create(QStringLiteral("4006381333931")).toLongLong(), qint64(4006381333931LL));
    // The code contains letters, so it has no numeric value and gives 0 instead of an error.
    QCOMPARE(c.create(FUR).toLongLong(), qint64(0));

    const QString gs1 = QStringLiteral("01") + GTIN + QStringLiteral("21JgXJ5.T");
    // A GS1 code has two identifiers: the full form with serial and the bare 14-digit GTIN, which
    // is shared by other items of the same product.
    QCOMPARE(c.create(gs1).identifiers(), QStringList({gs1, GTIN}));

    const QString egais3 = repeated(QStringLiteral("ABC9"), 150);
    // The second identifier is the 12 characters from index 2, that is the 14 characters of
    // product data without their first two.
    QCOMPARE(c.create(egais3).identifiers(), QStringList({egais3, egais3.mid(2, 12)}));

    // Without a code text the product data is read as the number.
    LabelCode dataOnly(QString(), 1302, QStringLiteral("4006381333931"));
    QCOMPARE(dataOnly.toLongLong(), qint64(4006381333931LL));
    // A numeric text does not stand in for missing product data, so the result is 0.
    LabelCode textOnly(QStringLiteral("123"), 1302, QString());
    QCOMPARE(textOnly.toLongLong(), qint64(0));
}

void TestMarking::base80()
{
    // Four digits with the highest first and A as 0, so moving B one place to the left multiplies
    // it by 80: 1, 80, 6400. The multiplier 100 makes the result a number of hundredths.
    QCOMPARE(LabelCode::decodeBase80("AAAA").value(), qint64(0));
    QCOMPARE(LabelCode::decodeBase80("AAAB").value(), qint64(1));
    QCOMPARE(LabelCode::decodeBase80("AAAB").multiplier(), 100u);
    QCOMPARE(LabelCode::decodeBase80("AABA").value(), qint64(80));
    QCOMPARE(LabelCode::decodeBase80("ABAA").value(), qint64(6400));
    // ? is digit 79: 79 * (80^3 + 80^2 + 80 + 1).
    QCOMPARE(LabelCode::decodeBase80("????").value(), qint64(79LL * 518481));
    // The letter a is digit 26, 0 is 52, the exclamation mark 62 and the double quote 63, which
    // together give 13649823.
    QCOMPARE(LabelCode::decodeBase80("a0!\"").value(),
             qint64(26LL * 512000 + 52LL * 6400 + 62LL * 80 + 63));
    // One character outside the alphabet makes the whole value 0, the same result as for AAAA, so
    // the value alone does not tell the two apart.
    QCOMPARE(LabelCode::decodeBase80("AA#B").value(), qint64(0));
    QCOMPARE(LabelCode::decodeBase80("").value(), qint64(0));
}

void TestMarking::shortCodeAmount()
{
    const ProductCodeCreator c;
    bool ok = true;
    // "AABA" is 80, that is 0.80.
    const LabelCode shortCode = c.create(QStringLiteral("04606203098187aB%&-/:AABA?_zQ"));
    QCOMPARE(shortCode.type(), 1306);
    // The amount is taken from the four characters at index 21, after the 14 digits and the 7
    // characters that follow them.
    const FixNumber amount = shortCode.shortCodeAmount(&ok);
    QVERIFY(ok);
    QCOMPARE(amount.value(), qint64(80));
    QCOMPARE(amount.multiplier(), 100u);

    const LabelCode zero = c.create(QStringLiteral("04606203098187aB%&-/:AAAA?_zQ"));
    QCOMPARE(zero.shortCodeAmount(&ok).value(), qint64(0));
    // A zero amount is reported as no amount, although the text decodes without trouble.
    QVERIFY(!ok);

    // Set back to true so that the check below proves the call wrote false.
    ok = true;
    QCOMPARE(c.create(QStringLiteral("4006381333931")).shortCodeAmount(&ok).value(), qint64(0));
    QVERIFY(!ok);

    // A GS1 code is not read as a short code.
    ok = true;
    const LabelCode gs1 = c.create(QStringLiteral("01") + GTIN + QStringLiteral("21ABCDEFGHIAABA"));
    QCOMPARE(gs1.type(), 1304);
    // The product data has the same 01 and 21 layout as that of a short code and ends in AABA, so
    // the type must be what decides.
    QCOMPARE(gs1.shortCodeAmount(&ok).value(), qint64(0));
    QVERIFY(!ok);
    // The success flag is optional and may be left out.
    QCOMPARE(shortCode.shortCodeAmount().value(), qint64(80));
}

// ---------------------------------------------------------------- repair of scanned texts

void TestMarking::prepareGs1_data()
{
    // The repair puts lost separators back, and it leaves a text alone unless it begins with a
    // GTIN element and has a 91 or 93 part.
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    const QString head = QStringLiteral("01") + GTIN + QStringLiteral("21JgXJ5.T");
    const QString withGs = head + gs("|91EE06|92") + T92_OK;

    // A text that already has a separator is returned unchanged.
    QTest::newRow("has gs") << withGs << withGs;
    // The space before 92 stays, because neither 91 nor 93 is present to show that a separator was
    // lost.
    QTest::newRow("no check part")
        << head + QStringLiteral(" 92") + T92_OK << head + QStringLiteral(" 92") + T92_OK;
    // This is the length of a short code, which has no separators to restore.
    QTest::newRow("29 characters") << "04606203098187aB%&-/:AABA?_zQ"
                                   << "04606203098187aB%&-/:AABA?_zQ";
    QTest::newRow("13 characters") << "4006381333931"
                                   << "4006381333931";
    QTest::newRow("no gtin") << "hello world 91EE06"
                             << "hello world 91EE06";
    QTest::newRow("spaces") << head + QStringLiteral(" 91EE06 92") + T92_OK << withGs;
    // The scanner text holds the escape as six visible characters, a backslash and u001d, and each
    // such group becomes one separator.
    QTest::newRow("escaped gs") << head + QStringLiteral("\\u001d91EE06\\u001d92") + T92_OK
                                << withGs;
    // The carriage return and line feed count as one separator, not two.
    QTest::newRow("crlf") << head + QStringLiteral("\r\n91EE06\r\n92") + T92_OK << withGs;
    QTest::newRow("tabs") << head + QStringLiteral("\t93dGVz") << head + gs("|93dGVz");
    // The first kind found wins; the others stay.
    QTest::newRow("escaped before space")
        << head + QStringLiteral("\\u001d91EE06 92") + T92_OK << head + gs("|91EE06 92") + T92_OK;
    // With nothing to replace, separators are inserted in front of 91 and 92. The serial here ends
    // before its maximum length, so the elements are found by their form.
    QTest::newRow("no separators") << head + QStringLiteral("91EE0692") + T92_OK << withGs;
    QTest::newRow("no separators 93") << head + QStringLiteral("93dGVz") << head + gs("|93dGVz");
    // A 93 in the serial is found here: the search starts after the GTIN.
    QTest::newRow("93 in serial") << QStringLiteral("01") + GTIN
                                         + QStringLiteral("21X93ABCD 91EE06")
                                  << QStringLiteral("01") + GTIN + gs("21X93ABCD|91EE06");
}

void TestMarking::prepareGs1()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    // The expected text with separators is the one recognise_data lists as type 1305, so a
    // repaired scan can go straight to create.
    const QString prepared = ProductCodeCreator::checkAndPrepareGs1(text);
    QCOMPARE(prepared, expected);
}

void TestMarking::prepareKis_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("plain") << FUR << FUR;
    // The code is taken out of the link, and the blanks after it are dropped.
    QTest::newRow("url") << QStringLiteral("https://example.test/check?kiz=") + FUR
                                + QStringLiteral("  ")
                         << FUR;
    // The code in the link must be in upper case. If none is found, the text is returned whole,
    // with nothing cut from it.
    QTest::newRow("url lower case")
        << QStringLiteral("https://example.test/check?kiz=") + FUR.toLower()
        << QStringLiteral("https://example.test/check?kiz=") + FUR.toLower();
    QTest::newRow("url other") << QStringLiteral("https://example.test/?kiz=abc")
                               << QStringLiteral("https://example.test/?kiz=abc");
}

void TestMarking::prepareKis()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(ProductCodeCreator::checkAndPrepareKis(text), expected);
}

// ---------------------------------------------------------------- threads

void TestMarking::concurrentRecognition()
{
    // One creator shared by several threads gives every thread the same answers.
    const ProductCodeCreator creator;
    // The entries match those of the types list by position, so both lists must be changed
    // together.
    const QStringList texts = {QStringLiteral("96385074"), QStringLiteral("4006381333931"),
                               QStringLiteral("01") + GTIN + gs("21JgXJ5.T|91EE06|92") + T92_OK,
                               FUR, QStringLiteral("04606203098187aB%&-/:AABA?_zQ")};
    const QList<int> types = {1301, 1302, 1305, 1307, 1306};
    // Worker threads only count mismatches, and the main thread does the comparing once they are
    // done.
    std::atomic<int> failures{0};
    std::vector<std::unique_ptr<QThread>> threads;
    // Drops the log output of the recognisers, which would otherwise be written from four threads
    // at once.
    QtMessageHandler previous =
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    for (int t = 0; t < 4; ++t) {
        // The lambda captures by reference, so the creator, the lists and the counter must exist
        // until the threads have ended; the wait below sees to that.
        threads.emplace_back(QThread::create([&] {
            for (int round = 0; round < 50; ++round) {
                for (int i = 0; i < texts.size(); ++i) {
                    const LabelCode code = creator.create(texts.at(i));
                    // Checks the text as well as the type, since a label mixed up between threads
                    // could still have the right type. Four threads with 50 rounds of five texts
                    // make 1000 recognitions.
                    if (code.type() != types.at(i) || code.tradeMark() != texts.at(i))
                        ++failures;
                }
            }
        }));
        threads.back()->start();
    }
    // The counter is read only after each thread has finished, and the time limit turns a hang
    // into a failure.
    for (auto &thread : threads)
        QVERIFY(thread->wait(60000));
    qInstallMessageHandler(previous);
    QCOMPARE(failures.load(), 0);
}

// Provides main with a core application and no GUI, so the test runs without a display. The moc
// output is included after it because the Q_OBJECT class is declared in a source file.
QTEST_GUILESS_MAIN(TestMarking)
#include "tst_marking.moc"
