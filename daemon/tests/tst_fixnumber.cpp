/*
 * Checks a decimal number kept as a 64-bit integer value over an unsigned multiplier, so 1.50 is
 * the value 150 with multiplier 100. Most tests are pairs: a `_data` slot fills a table of inputs
 * and expected results, and the slot of the same name runs once per row. Together they pin
 * conversion from text, doubles and maps, formatting, rounding, comparison, arithmetic and
 * behaviour at the 64-bit limits. Multiplier and value are nearly always checked separately,
 * because the number's own equality is looser than that. Some tests change the process-wide
 * default locale, so each run relies on the setup done before it.
 */
#include <QtTest>

#include <QJsonDocument>

#include <limits>

#include "tests/testsupport.h"
#include "utils/fixnumber.h"

namespace {
constexpr qint64 I64_MAX = std::numeric_limits<qint64>::max();
constexpr qint64 I64_MIN = std::numeric_limits<qint64>::min();

// Builds a number with multiplier 0, which has no scale. The tests treat it as a case of its own:
// it maps to an empty map, takes the other operand's multiplier in arithmetic and sorts below
// -5.00.
FixNumber empty()
{
    return FixNumber(0u, qint64(0));
}
} // namespace

// Qt Test finds the private slots through the meta-object and calls them by name. A `_data` slot
// must keep the exact name of its test plus the suffix, or the test runs without its rows.
class TestFixNumber : public QObject
{
    Q_OBJECT
private slots:
    void init();

    void fromText_data();
    void fromText();
    void rescaled_data();
    void rescaled();
    void setDouble_data();
    void setDouble();
    void parseText_data();
    void parseText();
    void textForms_data();
    void textForms();
    void toStringFollowsDefaultLocale();
    void digits_data();
    void digits();
    void setDigits();
    void mapForm();
    void fromMap_data();
    void fromMap();
    void comparison_data();
    void comparison();
    void arithmetic_data();
    void arithmetic();
    void overflow();
};

// Qt Test calls this before every test function and again before each data row. The reset matters
// because `setDouble` and `toStringFollowsDefaultLocale` leave a Russian default locale behind
// them.
void TestFixNumber::init()
{
    testsupport::useCLocale();
}

void TestFixNumber::fromText_data()
{
    QTest::addColumn<QString>("text");
    // Qt Test checks at run time that each cell has exactly the type of its column, which is why
    // the rows spell out `qint64(...)` and the `u` suffix elsewhere. A plain `150` would be an int
    // and abort the test.
    QTest::addColumn<qint64>("value");
    QTest::newRow("comma") << "1,5" << qint64(150);
    QTest::newRow("negative") << "-0.5" << qint64(-50);
    QTest::newRow("trailing point") << "7." << qint64(700);
    QTest::newRow("integer") << "12" << qint64(1200);
    // At multiplier 100 this is 124.5, an exact tie, so the even 124 wins. The next row is 124.51,
    // past the half, and goes up to 125.
    QTest::newRow("rounded tie to even") << "1.245" << qint64(124);
    QTest::newRow("rounded up") << "1.2451" << qint64(125);
    // From here on the texts are refused and yield 0. The accepted form is strict: no blanks, no
    // plus sign, no exponent, and at least one digit before the point. `parseText` is more lenient
    // and takes both ".5" and surrounding blanks.
    QTest::newRow("letters") << "abc" << qint64(0);
    QTest::newRow("leading blank") << " 1" << qint64(0);
    QTest::newRow("plus sign") << "+1" << qint64(0);
    QTest::newRow("no integer digit") << ".5" << qint64(0);
    QTest::newRow("exponent") << "1e3" << qint64(0);
    QTest::newRow("two points") << "1.2.3" << qint64(0);
}

void TestFixNumber::fromText()
{
    QFETCH(QString, text);
    QFETCH(qint64, value);
    const FixNumber n(100, text);
    QCOMPARE(n.multiplier(), 100u);
    QCOMPARE(n.value(), value);

    // A text that does not match leaves what was there.
    FixNumber kept(100, qint64(4242));
    // The expectation below uses a value of 0 as the mark of a refused text. That holds only while
    // no row contains a valid text worth zero: a row "0" would store 0, yet the check would demand
    // 4242.
    kept.fromString(text);
    QCOMPARE(kept.value(), value == 0 ? qint64(4242) : value);
}

void TestFixNumber::rescaled_data()
{
    QTest::addColumn<quint32>("multiplier");
    QTest::addColumn<qint64>("value");
    QTest::addColumn<quint32>("newMultiplier");
    QTest::addColumn<qint64>("expected");
    // The whole dropped part decides; exactly one half goes to the even neighbour.
    QTest::newRow("1.251 -> 1.3") << 1000u << qint64(1251) << 10u << qint64(13);
    QTest::newRow("1.249 -> 1.2") << 1000u << qint64(1249) << 10u << qint64(12);
    // Dividing 125 by 10 leaves exactly half, so the result is the even neighbour, 12. In the next
    // row 13.5 has 14 as its even neighbour, so a tie can go either way.
    QTest::newRow("1.25 -> 1.2") << 100u << qint64(125) << 10u << qint64(12);
    QTest::newRow("1.35 -> 1.4") << 100u << qint64(135) << 10u << qint64(14);
    QTest::newRow("1.26 -> 1.3") << 100u << qint64(126) << 10u << qint64(13);
    QTest::newRow("0.05 -> 0.0") << 100u << qint64(5) << 10u << qint64(0);
    QTest::newRow("0.15 -> 0.2") << 100u << qint64(15) << 10u << qint64(2);
    QTest::newRow("1.23456 -> 1.23") << 100000u << qint64(123456) << 100u << qint64(123);
    QTest::newRow("1.235 -> 1.24") << 100000u << qint64(123500) << 100u << qint64(124);
    QTest::newRow("1.225 -> 1.22") << 100000u << qint64(122500) << 100u << qint64(122);
    // The dropped part is 501 of 1000, just over half, so 122 becomes 123. Rounding one digit at a
    // time would lose the final 1: 122501, 12250, 1225, then 122 by the tie rule.
    QTest::newRow("1.22501 -> 1.23") << 100000u << qint64(122501) << 100u << qint64(123);
    QTest::newRow("66.666 -> 66.67") << 1000u << qint64(66666) << 100u << qint64(6667);
    // Negative numbers round as their absolute values do.
    QTest::newRow("-1.26 -> -1.3") << 100u << qint64(-126) << 10u << qint64(-13);
    QTest::newRow("-1.251 -> -1.3") << 1000u << qint64(-1251) << 10u << qint64(-13);
    QTest::newRow("-1.24 -> -1.2") << 100u << qint64(-124) << 10u << qint64(-12);
    QTest::newRow("-1.5 -> -2") << 10u << qint64(-15) << 1u << qint64(-2);
    QTest::newRow("-1.50 -> -2") << 100u << qint64(-150) << 1u << qint64(-2);
    QTest::newRow("-2.5 -> -2") << 10u << qint64(-25) << 1u << qint64(-2);
    QTest::newRow("2.5 -> 2") << 10u << qint64(25) << 1u << qint64(2);
    QTest::newRow("3.5 -> 4") << 10u << qint64(35) << 1u << qint64(4);
    // Going to a larger multiplier is exact: 5 over 10 is multiplied by 100 and gives 500 over
    // 1000.
    QTest::newRow("finer 0.5 -> 0.500") << 10u << qint64(5) << 1000u << qint64(500);
    QTest::newRow("finer negative") << 100u << qint64(-125) << 100000u << qint64(-125000);
    QTest::newRow("same multiplier") << 100u << qint64(-125) << 100u << qint64(-125);
    // With multiplier 0 on either side there is no ratio to scale by, so the result takes the new
    // multiplier and the value becomes 0; the 7 is not carried over.
    QTest::newRow("empty to 100") << 0u << qint64(7) << 100u << qint64(0);
    QTest::newRow("to empty") << 100u << qint64(7) << 0u << qint64(0);
}

void TestFixNumber::rescaled()
{
    QFETCH(quint32, multiplier);
    QFETCH(qint64, value);
    QFETCH(quint32, newMultiplier);
    QFETCH(qint64, expected);
    const FixNumber n(multiplier, value);
    const FixNumber r = n.rescaled(newMultiplier);
    QCOMPARE(r.multiplier(), newMultiplier);
    QCOMPARE(r.value(), expected);
    // The source stays as it was.
    QCOMPARE(n.multiplier(), multiplier);
    QCOMPARE(n.value(), value);
}

void TestFixNumber::setDouble_data()
{
    QTest::addColumn<quint32>("multiplier");
    QTest::addColumn<double>("number");
    QTest::addColumn<qint64>("expected");
    // Rounded once, from the shortest text of the double.
    QTest::newRow("1.255 -> 1.26") << 100u << 1.255 << qint64(126);
    QTest::newRow("1.245 -> 1.24") << 100u << 1.245 << qint64(124);
    QTest::newRow("1.2451 -> 1.25") << 100u << 1.2451 << qint64(125);
    QTest::newRow("2.5 -> 2") << 1u << 2.5 << qint64(2);
    QTest::newRow("3.5 -> 4") << 1u << 3.5 << qint64(4);
    QTest::newRow("-1.257 -> -1.26") << 100u << -1.257 << qint64(-126);
    QTest::newRow("-1.5 -> -2") << 1u << -1.5 << qint64(-2);
    QTest::newRow("-2.5 -> -2") << 1u << -2.5 << qint64(-2);
    // The double nearest to 2.675 lies slightly below it, so scaling its binary value would give
    // 267. The shortest text "2.675" makes 267.5 a true tie, and the even neighbour is 268.
    QTest::newRow("2.675 -> 2.68") << 100u << 2.675 << qint64(268);
    QTest::newRow("2.675 exact at 3") << 1000u << 2.675 << qint64(2675);
    QTest::newRow("0.1 + 0.2") << 100u << 0.1 + 0.2 << qint64(30);
    QTest::newRow("large") << 100u << 12345678.9 << qint64(1234567890);
    QTest::newRow("tiny") << 100000u << 1e-7 << qint64(0);
    // 5e-6 times 100000 is exactly 0.5 and ties to the even 0, while 5.1e-6 gives 0.51 and rounds
    // up to 1.
    QTest::newRow("tiny half") << 100000u << 5e-6 << qint64(0);
    QTest::newRow("tiny above half") << 100000u << 5.1e-6 << qint64(1);
    QTest::newRow("exponent form") << 100u << 1.5e15 << qint64(150000000000000000);
    // 1e20 times 100 is far above the 64-bit limit of about 9.2e18. Conversion from a double
    // clamps to the nearest limit, infinity included, whereas the integer operations in `overflow`
    // wrap around.
    QTest::newRow("beyond 64 bits") << 100u << 1e20 << I64_MAX;
    QTest::newRow("beyond 64 bits, negative") << 100u << -1e20 << I64_MIN;
    QTest::newRow("infinity") << 100u << std::numeric_limits<double>::infinity() << I64_MAX;
    QTest::newRow("not a number") << 100u << std::numeric_limits<double>::quiet_NaN() << qint64(0);
    QTest::newRow("empty number") << 0u << 1.5 << qint64(0);
}

void TestFixNumber::setDouble()
{
    QFETCH(quint32, multiplier);
    QFETCH(double, number);
    QFETCH(qint64, expected);
    // The start value 99 appears in no expected result, so rows that expect 0 prove that
    // `setDouble` really stored it. The constructor taking a double must agree with the setter.
    FixNumber n(multiplier, qint64(99));
    n.setDouble(number);
    QCOMPARE(n.multiplier(), multiplier);
    QCOMPARE(n.value(), expected);
    QCOMPARE(FixNumber(multiplier, number).value(), expected);

    // The decimal point of the locale plays no part.
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    QCOMPARE(FixNumber(multiplier, number).value(), expected);
}

void TestFixNumber::parseText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<quint32>("multiplier");
    QTest::addColumn<qint64>("value");
    // Unlike `fromString`, `parseText` chooses the multiplier itself from the count of decimals:
    // "1.25" gives 100 and "-0.5" gives 10. An empty or blank text counts as a valid zero with
    // multiplier 1.
    QTest::newRow("empty") << "" << true << 1u << qint64(0);
    QTest::newRow("blanks") << "   " << true << 1u << qint64(0);
    QTest::newRow("integer") << "12" << true << 1u << qint64(12);
    QTest::newRow("two decimals") << "1.25" << true << 100u << qint64(125);
    QTest::newRow("comma") << "1,25" << true << 100u << qint64(125);
    QTest::newRow("trimmed") << " 3.10 " << true << 100u << qint64(310);
    QTest::newRow("negative") << "-0.5" << true << 10u << qint64(-5);
    QTest::newRow("trailing point") << "1." << true << 1u << qint64(1);
    QTest::newRow("leading point") << ".5" << true << 10u << qint64(5);
    // Nine decimals are the limit: 10^9 still fits the 32-bit multiplier, 10^10 does not.
    QTest::newRow("nine decimals") << "0.000000001" << true << 1000000000u << qint64(1);
    // A false result does not mean the number was left alone. These two texts reset the value to 0
    // and change the multiplier, so a caller that needs the old number must keep a copy.
    QTest::newRow("not a number") << "abc" << false << 1u << qint64(0);
    QTest::newRow("bad fraction") << "1.x" << false << 10u << qint64(0);
    // Refused texts leave the number unchanged.
    QTest::newRow("two points") << "1.2.3" << false << 100u << qint64(777);
    QTest::newRow("ten decimals") << "0.0000000001" << false << 100u << qint64(777);
}

void TestFixNumber::parseText()
{
    QFETCH(QString, text);
    QFETCH(bool, ok);
    QFETCH(quint32, multiplier);
    QFETCH(qint64, value);
    // 100 and 777 are the sentinels that the refused rows expect to find again.
    FixNumber n(100, qint64(777));
    QCOMPARE(n.parseText(text), ok);
    QCOMPARE(n.multiplier(), multiplier);
    QCOMPARE(n.value(), value);
}

void TestFixNumber::textForms_data()
{
    QTest::addColumn<quint32>("multiplier");
    QTest::addColumn<qint64>("value");
    QTest::addColumn<QChar>("point");
    QTest::addColumn<QChar>("separator");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shortText");
    const QChar dot('.');
    const QChar comma(',');
    const QChar blank(' ');
    // A default QChar is the null character, and passing it as separator turns grouping off.
    const QChar none;
    QTest::newRow("grouped negative")
        << 100u << qint64(-123456789) << dot << blank << "-1 234 567.89"
        << "-1234567.89";
    QTest::newRow("grouped padded") << 100u << qint64(100000005) << dot << blank << "1 000 000.05"
                                    << "1000000.05";
    QTest::newRow("three digits, no separator") << 100u << qint64(99999) << dot << blank << "999.99"
                                                << "999.99";
    // The whole part of -5 / 100 is 0 and carries no sign, so the minus has to come from the value
    // itself.
    QTest::newRow("small negative") << 100u << qint64(-5) << dot << none << "-0.05"
                                    << "-0.05";
    QTest::newRow("zero") << 100u << qint64(0) << dot << none << "0.00"
                          << "0";
    QTest::newRow("integer") << 1u << qint64(42) << dot << blank << "42"
                             << "42";
    // Without a fractional part the digits are not grouped, even though a separator is given:
    // -3000 stays "-3000".
    QTest::newRow("negative integer") << 1u << qint64(-3000) << dot << blank << "-3000"
                                      << "-3000";
    QTest::newRow("empty number") << 0u << qint64(7) << dot << blank << "7"
                                  << "7";
    QTest::newRow("whole") << 100u << qint64(200) << dot << none << "2.00"
                           << "2";
    QTest::newRow("whole negative") << 100u << qint64(-200) << dot << none << "-2.00"
                                    << "-2";
    // The short form drops the fraction only when all of it is zero. 200 becomes "2", but 150
    // stays "1.50" with its last zero.
    QTest::newRow("half") << 100u << qint64(150) << dot << none << "1.50"
                          << "1.50";
    QTest::newRow("quantity") << 1000u << qint64(1500) << dot << none << "1.500"
                              << "1.500";
    QTest::newRow("quantity comma") << 1000u << qint64(2500) << comma << none << "2,500"
                                    << "2,500";
    QTest::newRow("quantity whole") << 1000u << qint64(2000) << comma << none << "2,000"
                                    << "2";
    QTest::newRow("five decimals") << 100000u << qint64(-12) << comma << none << "-0,00012"
                                   << "-0,00012";
    // The absolute value of this number does not fit a qint64, so formatting cannot simply negate
    // it first.
    QTest::newRow("most negative") << 100u << I64_MIN << dot << none << "-92233720368547758.08"
                                   << "-92233720368547758.08";
}

void TestFixNumber::textForms()
{
    QFETCH(quint32, multiplier);
    QFETCH(qint64, value);
    QFETCH(QChar, point);
    QFETCH(QChar, separator);
    QFETCH(QString, text);
    QFETCH(QString, shortText);
    const FixNumber n(multiplier, value);
    QCOMPARE(n.toString(point, separator), text);
    QCOMPARE(n.toShortString(point), shortText);
}

void TestFixNumber::toStringFollowsDefaultLocale()
{
    const FixNumber n(100, qint64(123456));
    QCOMPARE(n.toString(), QStringLiteral("1234.56"));
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    // The default locale is looked up at the time of the call, so the same object now prints a
    // comma. It supplies only the decimal point, not digit grouping; a point passed explicitly
    // overrides it, as the next line shows.
    QCOMPARE(n.toString(), QStringLiteral("1234,56"));
    QCOMPARE(n.toShortString(QLatin1Char('.')), QStringLiteral("1234.56"));
}

void TestFixNumber::digits_data()
{
    QTest::addColumn<quint32>("multiplier");
    QTest::addColumn<int>("digits");
    QTest::newRow("empty") << 0u << 0;
    QTest::newRow("1") << 1u << 0;
    QTest::newRow("10") << 10u << 1;
    QTest::newRow("100") << 100u << 2;
    QTest::newRow("1000") << 1000u << 3;
    QTest::newRow("100000") << 100000u << 5;
    QTest::newRow("10^9") << 1000000000u << 9;
}

void TestFixNumber::digits()
{
    QFETCH(quint32, multiplier);
    QFETCH(int, digits);
    QCOMPARE(FixNumber(multiplier).digits(), digits);
}

void TestFixNumber::setDigits()
{
    FixNumber n(100, qint64(150));
    // Only 0 to 9 digits are accepted; anything outside leaves the multiplier as it was.
    n.setDigits(-1);
    QCOMPARE(n.multiplier(), 100u);
    n.setDigits(10);
    QCOMPARE(n.multiplier(), 100u);
    n.setDigits(3);
    QCOMPARE(n.multiplier(), 1000u);
    // `setDigits` replaces the multiplier and keeps the raw value, so 1.50 turns into 0.150.
    // `rescaled` is the call that preserves the amount.
    QCOMPARE(n.value(), qint64(150));
    QCOMPARE(n.toString(QLatin1Char('.'), QChar()), QStringLiteral("0.150"));
    n.setDigits(0);
    QCOMPARE(n.multiplier(), 1u);
    n.setDigits(9);
    QCOMPARE(n.multiplier(), 1000000000u);
}

void TestFixNumber::mapForm()
{
    QVERIFY(empty().toMap().isEmpty());

    const QVariantMap map = FixNumber(100, qint64(1234)).toMap();
    QCOMPARE(map.size(), 2);
    // Both fields are stored as text, which carries all 64 bits; a double is exact for integers
    // only up to 2^53. The map sorts its keys, so the JSON compared below has a fixed order.
    QCOMPARE(map.value("rm").typeId(), QMetaType::QString);
    QCOMPARE(map.value("value").typeId(), QMetaType::QString);
    QCOMPARE(map.value("rm").toString(), QStringLiteral("100"));
    QCOMPARE(map.value("value").toString(), QStringLiteral("1234"));
    QCOMPARE(QJsonDocument::fromVariant(FixNumber(1000, qint64(-5)).toMap())
                 .toJson(QJsonDocument::Compact),
             QByteArray(R"({"rm":"1000","value":"-5"})"));

    // The braces are needed: with parentheses this line would declare a function instead of an
    // object.
    const FixNumber fromEmptyMap{QVariantMap()};
    QCOMPARE(fromEmptyMap.multiplier(), 0u);
    QCOMPARE(fromEmptyMap.value(), qint64(0));

    const FixNumber big(100000, I64_MIN);
    const FixNumber back(big.toMap());
    QCOMPARE(back.multiplier(), big.multiplier());
    QCOMPARE(back.value(), big.value());
}

void TestFixNumber::fromMap_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<quint32>("multiplier");
    QTest::addColumn<qint64>("value");
    QTest::newRow("texts") << QByteArray(R"({"rm":"100","value":"-150"})") << 100u << qint64(-150);
    QTest::newRow("numbers") << QByteArray(R"({"rm":1000,"value":2500})") << 1000u << qint64(2500);
    QTest::newRow("no rm") << QByteArray(R"({"value":"5"})") << 0u << qint64(5);
    QTest::newRow("no value") << QByteArray(R"({"rm":"100"})") << 100u << qint64(0);
    // Each field is read on its own, and one that is missing or does not parse becomes 0 rather
    // than keeping its old content. "1.5" fails because the value must be an integer, and "-100"
    // below because the multiplier is unsigned.
    QTest::newRow("bad texts") << QByteArray(R"({"rm":"x","value":"1.5"})") << 0u << qint64(0);
    QTest::newRow("negative rm") << QByteArray(R"({"rm":"-100","value":"1"})") << 0u << qint64(1);
    QTest::newRow("large value") << QByteArray(R"({"rm":"1","value":"9223372036854775807"})") << 1u
                                 << I64_MAX;
}

void TestFixNumber::fromMap()
{
    QFETCH(QByteArray, json);
    QFETCH(quint32, multiplier);
    QFETCH(qint64, value);
    const QVariantMap map = QJsonDocument::fromJson(json).toVariant().toMap();
    FixNumber n(10, qint64(99));
    n.fromMap(map);
    QCOMPARE(n.multiplier(), multiplier);
    QCOMPARE(n.value(), value);
}

void TestFixNumber::comparison_data()
{
    QTest::addColumn<FixNumber>("a");
    QTest::addColumn<FixNumber>("b");
    QTest::addColumn<bool>("equal");
    QTest::addColumn<bool>("less");
    QTest::addColumn<bool>("greater");
    QTest::newRow("1.50 and 1.500")
        << FixNumber(100, 150) << FixNumber(1000, 1500) << true << false << false;
    QTest::newRow("zeros") << FixNumber(100, 0) << FixNumber(1000, 0) << true << false << false;
    QTest::newRow("zero and 0.01")
        << FixNumber(100, 0) << FixNumber(100, 1) << false << true << false;
    // Operands are compared on a common scale: 15 over 10 becomes 150 over 100, which is more than
    // 149.
    QTest::newRow("1.5 and 1.49") << FixNumber(10, 15) << FixNumber(100, 149) << false << false
                                  << true;
    QTest::newRow("negatives") << FixNumber(100, -150) << FixNumber(10, -14) << false << true
                               << false;
    // Equality falls back to a fuzzy compare of the doubles, even at one multiplier; the
    // ordering stays exact.
    QTest::newRow("fuzzy at 10^15")
        << FixNumber(1, qint64(1000000000000000)) << FixNumber(1, qint64(1000000000000001)) << true
        << true << false;
    QTest::newRow("empty and -5.00") << empty() << FixNumber(100, -500) << false << true << false;
    QTest::newRow("-5.00 and empty") << FixNumber(100, -500) << empty() << false << false << true;
    // Here, as in the fuzzy row, equal and less are both true. Code that branches on these
    // operators must not assume that exactly one of them holds.
    QTest::newRow("empty and zero") << empty() << FixNumber(100, 0) << true << true << false;
    QTest::newRow("empties") << empty() << empty() << true << false << false;
    // Scaling the left side to multiplier 1000 overflows 64 bits. Wrapped arithmetic would give
    // -1000 and make it the smaller one, so the ordering has to work in a wider range.
    QTest::newRow("beyond 64 bits when scaled")
        << FixNumber(1, I64_MAX) << FixNumber(1000, 1) << false << false << true;
}

void TestFixNumber::comparison()
{
    QFETCH(FixNumber, a);
    QFETCH(FixNumber, b);
    QFETCH(bool, equal);
    QFETCH(bool, less);
    QFETCH(bool, greater);
    QCOMPARE(a == b, equal);
    QCOMPARE(a != b, !equal);
    QCOMPARE(a < b, less);
    QCOMPARE(a > b, greater);
    // The combined operators must follow the two results above, so when equal and less are both
    // true, `<=` and `>=` both hold as well.
    QCOMPARE(a <= b, equal || less);
    QCOMPARE(a >= b, equal || greater);
}

void TestFixNumber::arithmetic_data()
{
    QTest::addColumn<FixNumber>("a");
    QTest::addColumn<FixNumber>("b");
    QTest::addColumn<FixNumber>("sum");
    QTest::addColumn<FixNumber>("difference");
    QTest::addColumn<FixNumber>("added");
    QTest::addColumn<FixNumber>("subtracted");
    QTest::newRow("same multiplier")
        << FixNumber(100, 150) << FixNumber(100, 275) << FixNumber(100, 425) << FixNumber(100, -125)
        << FixNumber(100, 425) << FixNumber(100, -125);
    // The result takes the finer multiplier: 150 over 100 becomes 1500 over 1000, and adding 1
    // gives 1501. The compound operators do the same, so `+=` can change the multiplier of its
    // left operand.
    QTest::newRow("finer right") << FixNumber(100, 150) << FixNumber(1000, 1)
                                 << FixNumber(1000, 1501) << FixNumber(1000, 1499)
                                 << FixNumber(1000, 1501) << FixNumber(1000, 1499);
    QTest::newRow("finer left") << FixNumber(100000, 1) << FixNumber(10, -5)
                                << FixNumber(100000, -49999) << FixNumber(100000, 50001)
                                << FixNumber(100000, -49999) << FixNumber(100000, 50001);
    QTest::newRow("empty right") << FixNumber(100, 150) << empty() << FixNumber(100, 150)
                                 << FixNumber(100, 150) << FixNumber(100, 150)
                                 << FixNumber(100, 150);
    QTest::newRow("empty left") << empty() << FixNumber(100, 150) << FixNumber(100, 150)
                                << FixNumber(100, -150) << FixNumber(100, 150)
                                << FixNumber(100, -150);
    // The one row where the operators differ: `+` and `-` combine the raw values to 7 and -1,
    // while `+=` and `-=` with an empty right operand leave the left one at 3. This is why they
    // have columns of their own.
    QTest::newRow("both empty") << FixNumber(0, 3) << FixNumber(0, 4) << FixNumber(0, 7)
                                << FixNumber(0, -1) << FixNumber(0, 3) << FixNumber(0, 3);
}

void TestFixNumber::arithmetic()
{
    QFETCH(FixNumber, a);
    QFETCH(FixNumber, b);
    QFETCH(FixNumber, sum);
    QFETCH(FixNumber, difference);
    QFETCH(FixNumber, added);
    QFETCH(FixNumber, subtracted);
    // Compares both fields exactly. The number's own `==` would accept 1.50 for 1.500 and nearly
    // equal large values, hiding a wrong multiplier or an off-by-one.
    const auto same = [](const FixNumber &x, const FixNumber &y) {
        return x.multiplier() == y.multiplier() && x.value() == y.value();
    };
    QVERIFY(same(a + b, sum));
    QVERIFY(same(a - b, difference));
    FixNumber x = a;
    x += b;
    QVERIFY(same(x, added));
    x = a;
    x -= b;
    QVERIFY(same(x, subtracted));
}

// Sums, differences and rescaling wrap silently at the limits, while `parseText` reports a text
// that is out of range by returning false.
void TestFixNumber::overflow()
{
    // Integer arithmetic wraps around at 64 bits.
    const FixNumber sum = FixNumber(1, I64_MAX) + FixNumber(1, 1);
    QCOMPARE(sum.value(), I64_MIN);
    FixNumber x(1, I64_MIN);
    x -= FixNumber(1, 1);
    QCOMPARE(x.value(), I64_MAX);
    // 2^62 * 10 = 0x2'8000'0000'0000'0000: the low 64 bits are the sign bit alone.
    QCOMPARE(FixNumber(1, qint64(0x4000000000000000)).rescaled(10).value(), I64_MIN);
    // The largest value survives the round trip through its text forms.
    FixNumber n;
    // Without its point this text is exactly the largest qint64. The .08 variant further down is
    // one more and must be refused.
    QVERIFY(n.parseText(QStringLiteral("92233720368547758.07")));
    QCOMPARE(n.value(), I64_MAX);
    QCOMPARE(n.toString(QLatin1Char('.'), QChar()), QStringLiteral("92233720368547758.07"));
    QVERIFY(!n.parseText(QStringLiteral("92233720368547758.08")));
}

// Supplies a main function with a QCoreApplication, so no display is needed. The moc include has
// to follow because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestFixNumber)
#include "tst_fixnumber.moc"
