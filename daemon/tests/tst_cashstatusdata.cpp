/*
 * Checks how a CashStatusData reads, changes, compares and prints nine values: four pairs of a
 * 16-bit count and a 64-bit sum, then the cash. Many tests start from sample(), whose nonzero
 * values reveal a field that parsing failed to reset, and flatten the result with fields() so that
 * one comparison covers all nine. The byte tests cut CASH_ANSWER and expect ANSWER_FIELDS, so
 * these two constants must change together. Sums are in hundredths, and their texts depend on the
 * default QLocale, which some tests replace without restoring; init() runs before each test and
 * data row to undo that.
 */
#include <QtTest>

#include <QJsonDocument>

#include "data/cashstatusdata.h"
#include "tests/testsupport.h"

#include <utility>

namespace {

// The register's cash-status answer, field by field (little-endian):
//   shift introductions 0xFFFF, their sum 12345;
//   shift payouts 2, their sum 150000;
//   total introductions 0x0102, their sum 0x0102030405060708;
//   total payouts 7, their sum -1;
//   cash -30000.
const char CASH_ANSWER[] = "ffff"
                           "3930000000000000"
                           "0200"
                           "f049020000000000"
                           "0201"
                           "0807060504030201"
                           "0700"
                           "ffffffffffffffff"
                           "d08affffffffffff";

// The fields in the order of the answer.
using Fields = QList<qint64>;
// The bytes of CASH_ANSWER decoded by hand, independently of the class under test. The low byte
// comes first, so 3930 is 0x3039, or 12345, and d08a followed by ff bytes is -30000 in two's
// complement.
const Fields ANSWER_FIELDS{0xFFFF, 12345, 2, 150000, 0x0102, 0x0102030405060708, 7, -1, -30000};

// Widens the unsigned 16-bit counts to qint64 so that they fit in one list with the sums. Only the
// raw value of a FixNumber is taken; its multiplier is lost here, so tests that care about the
// scale check it separately.
Fields fields(const CashStatusData &c)
{
    return {c.cycleIntroductions(), c.cycleIntroductionSumm().value(),
            c.cyclePayouts(),       c.cyclePayoutsSumm().value(),
            c.totalIntroductions(), c.totalIntroductionSumm().value(),
            c.totalPayouts(),       c.totalPayoutsSumm().value(),
            c.cash().value()};
}

// Gives each field its own nonzero value, so a swapped or skipped field shows up in a comparison.
// The cash of 99 does not follow from the sums, and the setters must leave it so. Several tests
// spell these numbers out, so a change here has to be carried into their expected lists, JSON and
// HTML.
CashStatusData sample()
{
    CashStatusData c;
    c.setCycleIntroductions(3);
    c.setCycleIntroductionSumm(150050);
    c.setCyclePayouts(1);
    c.setCyclePayoutsSumm(7);
    c.setTotalIntroductions(40);
    c.setTotalIntroductionSumm(12345678);
    c.setTotalPayouts(65535);
    c.setTotalPayoutsSumm(-250);
    c.setCash(99);
    return c;
}

// A QVariantMap is sorted by key, so the compact text has one fixed key order and can be compared
// byte for byte.
QByteArray compactJson(const QVariantMap &map)
{
    return QJsonDocument::fromVariant(map).toJson(QJsonDocument::Compact);
}

// Each ignoreMessage() call covers one message, and Qt Test fails a test whose expected message
// does not arrive. The count must therefore match the number of warnings, and the call must come
// before the code that logs them.
void ignoreMissingSumWarnings(int count)
{
    for (int i = 0; i < count; ++i)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^No amount")));
}

} // namespace

// Qt Test runs the test slots in the order of declaration. A slot ending in _data fills the table
// for the slot of the same name without the suffix, which then runs once per row.
class TestCashStatusData : public QObject
{
    Q_OBJECT
private slots:
    void init();

    void defaults();
    void copyAndMove();
    void setters();
    void parseFsData();
    void parseFsDataLengths_data();
    void parseFsDataLengths();
    void addIntroductionAndPayout();
    void equality();
    void toMap();
    void toExtMap();
    void roundTrips_data();
    void roundTrips();
    void parseMap();
    void parseMapEmpty();
    void html();
    void htmlUnderRussianLocale();
};

void TestCashStatusData::init()
{
    testsupport::useCLocale();
}

void TestCashStatusData::defaults()
{
    const CashStatusData c;
    // The parentheses matter: Fields(9, 0) is nine zeros, while Fields{9, 0} would be a list of
    // the two numbers 9 and 0.
    QCOMPARE(fields(c), Fields(9, 0));
    // fields() drops the multiplier, so the scale of hundredths that a zero sum already has is
    // checked here.
    for (const FixNumber &n : {c.cycleIntroductionSumm(), c.cyclePayoutsSumm(),
                               c.totalIntroductionSumm(), c.totalPayoutsSumm(), c.cash()})
        QCOMPARE(n.multiplier(), 100u);
    // A zero sum is still written out in full, with its multiplier, instead of being left out of
    // the map.
    const QVariantMap zero{{"rm", "100"}, {"value", "0"}};
    const QVariantMap map = c.toMap();
    for (const char *key : {"cycleIntroductionSumm", "cyclePayoutsSumm", "totalIntroductionSumm",
                            "totalPayoutsSumm", "cash"})
        QCOMPARE(map.value(QLatin1String(key)).toMap(), zero);
}

void TestCashStatusData::copyAndMove()
{
    const CashStatusData original = sample();

    CashStatusData copy(original);
    QCOMPARE(copy, original);
    // A write to the copy must not reach the original, whose cash stays 99.
    copy.setCash(1);
    QCOMPARE(original.cash().value(), qint64(99));

    CashStatusData source = sample();
    CashStatusData moved(std::move(source));
    QCOMPARE(moved, original);
    // The moved-from object stays usable and reads as all zero.
    QCOMPARE(fields(source), Fields(9, 0));
    source.addIntroduction(5);
    QCOMPARE(source.cash().value(), qint64(5));

    CashStatusData assigned;
    assigned = original;
    QCOMPARE(assigned, original);

    // Move assignment swaps.
    CashStatusData left = sample();
    // After the assignment each side holds what the other had: left has the cash of -7 and eight
    // zeros, right has the sample. A move that merely cleared its source would fail the last
    // comparison.
    CashStatusData right;
    right.setCash(-7);
    left = std::move(right);
    QCOMPARE(left.cash().value(), qint64(-7));
    QCOMPARE(fields(left), Fields({0, 0, 0, 0, 0, 0, 0, 0, -7}));
    QCOMPARE(right, original);
}

void TestCashStatusData::setters()
{
    // The parentheses of Fields(...) are needed around the braces, because the preprocessor would
    // split the macro arguments at commas enclosed by braces alone.
    QCOMPARE(fields(sample()), Fields({3, 150050, 1, 7, 40, 12345678, 65535, -250, 99}));
    QCOMPARE(sample().cycleIntroductionSumm().toString(), QStringLiteral("1500.50"));
    QCOMPARE(sample().totalPayoutsSumm().toString(), QStringLiteral("-2.50"));
}

void TestCashStatusData::parseFsData()
{
    // Four counts of 2 bytes and five sums of 8 bytes, the cash included, make 48 bytes, which has
    // to equal FS_DATA_SIZE.
    const QByteArray data = QByteArray::fromHex(CASH_ANSWER);
    QCOMPARE(data.size(), CashStatusData::FS_DATA_SIZE);
    CashStatusData c = sample();
    c.parseFsData(data);
    QCOMPARE(fields(c), ANSWER_FIELDS);
    // An unsigned count: 0xFFFF is 65535, not -1.
    QCOMPARE(c.cycleIntroductions(), quint16(65535));
    QCOMPARE(c.cycleIntroductionSumm().toString(), QStringLiteral("123.45"));
    QCOMPARE(c.cycleIntroductionSumm().multiplier(), 100u);
    QCOMPARE(c.cash().toString(), QStringLiteral("-300.00"));
}

// A field that is not wholly present becomes zero, and so do those after it. The counts start at
// bytes 0, 10, 20 and 30, their sums at 2, 12, 22 and 32, and the cash at 40. So 9 bytes hold the
// first count and only 7 of the 8 bytes of its sum, giving 0xFFFF and then zeros, while 21 bytes
// end in the middle of the third count.
void TestCashStatusData::parseFsDataLengths_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<Fields>("expected");
    const Fields &a = ANSWER_FIELDS;
    QTest::newRow("empty") << 0 << Fields(9, 0);
    QTest::newRow("1 byte") << 1 << Fields(9, 0);
    QTest::newRow("first count only") << 2 << Fields({a[0], 0, 0, 0, 0, 0, 0, 0, 0});
    QTest::newRow("sum cut") << 9 << Fields({a[0], 0, 0, 0, 0, 0, 0, 0, 0});
    QTest::newRow("count cut") << 21 << Fields({a[0], a[1], a[2], a[3], 0, 0, 0, 0, 0});
    QTest::newRow("40: no cash") << 40
                                 << Fields({a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], 0});
    QTest::newRow("47: cash cut") << 47
                                  << Fields({a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], 0});
    QTest::newRow("48") << 48 << a;
    QTest::newRow("50: tail ignored") << 50 << a;
}

void TestCashStatusData::parseFsDataLengths()
{
    QFETCH(int, size);
    QFETCH(Fields, expected);
    QByteArray data = QByteArray::fromHex(CASH_ANSWER);
    // Two extra bytes make 50, so that the last row has a tail. truncate() only shortens, so
    // without them that row would repeat the one for 48.
    data.append(QByteArray::fromHex("abcd"));
    data.truncate(size);
    // Fields that the data does not reach must become zero, not keep the sample's values.
    CashStatusData c = sample();
    c.parseFsData(data);
    QCOMPARE(fields(c), expected);
}

void TestCashStatusData::addIntroductionAndPayout()
{
    CashStatusData c;
    // An introduction raises the shift and total counts and sums as well as the cash. A payout
    // does the same on its own side but lowers the cash, so 500 - 800 leaves -300; a negative cash
    // is accepted.
    c.addIntroduction(500);
    QCOMPARE(fields(c), Fields({1, 500, 0, 0, 1, 500, 0, 0, 500}));
    c.addPayout(800);
    QCOMPARE(fields(c), Fields({1, 500, 1, 800, 1, 500, 1, 800, -300}));

    // Counts wrap at 16 bits.
    c.setCycleIntroductions(65535);
    c.setTotalPayouts(65535);
    c.addIntroduction(1);
    c.addPayout(1);
    // 65535 + 1 gives 0 for the shift's introductions and the total payouts, while the total
    // introductions, left at 1, go on to 2. The cash gains 1 and loses 1, so it is -300 again.
    QCOMPARE(c.cycleIntroductions(), quint16(0));
    QCOMPARE(c.totalIntroductions(), quint16(2));
    QCOMPARE(c.totalPayouts(), quint16(0));
    QCOMPARE(c.cash().value(), qint64(-300));
}

void TestCashStatusData::equality()
{
    const CashStatusData a = sample();
    QVERIFY(a == sample());
    QVERIFY(!(a != sample()));
    // One field of each kind is changed in turn: the cash, a count and a sum. b is taken anew from
    // sample() each time, so a single difference decides the result.
    CashStatusData b = sample();
    b.setCash(100);
    QVERIFY(a != b);
    QVERIFY(!(a == b));
    b = sample();
    b.setTotalPayouts(0);
    QVERIFY(a != b);
    b = sample();
    b.setCyclePayoutsSumm(8);
    QVERIFY(a != b);
}

void TestCashStatusData::toMap()
{
    // Keys sort by character code, so cycleIntroductionSumm precedes cycleIntroductions: an
    // upper-case S comes before a lower-case s. Counts are JSON numbers, while both parts of a sum
    // are strings.
    QCOMPARE(compactJson(sample().toMap()),
             QByteArray(R"({"cash":{"rm":"100","value":"99"},)"
                        R"("cycleIntroductionSumm":{"rm":"100","value":"150050"},)"
                        R"("cycleIntroductions":3,)"
                        R"("cyclePayouts":1,)"
                        R"("cyclePayoutsSumm":{"rm":"100","value":"7"},)"
                        R"("totalIntroductionSumm":{"rm":"100","value":"12345678"},)"
                        R"("totalIntroductions":40,)"
                        R"("totalPayouts":65535,)"
                        R"("totalPayoutsSumm":{"rm":"100","value":"-250"}})"));
}

void TestCashStatusData::toExtMap()
{
    // Sums become plain texts in whole units, without the multiplier: 7 hundredths are 0.07.
    // Counts stay numbers, as in toMap().
    const QByteArray expected(R"({"cash":"0.99",)"
                              R"("cycleIntroductionSumm":"1500.50",)"
                              R"("cycleIntroductions":3,)"
                              R"("cyclePayouts":1,)"
                              R"("cyclePayoutsSumm":"0.07",)"
                              R"("totalIntroductionSumm":"123456.78",)"
                              R"("totalIntroductions":40,)"
                              R"("totalPayouts":65535,)"
                              R"("totalPayoutsSumm":"-2.50"})");
    QCOMPARE(compactJson(sample().toExtMap()), expected);

    // The texts follow the locale's decimal point.
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    // Replacing each dot is enough, because the decimal points are the only dots in the expected
    // text.
    QByteArray russian = expected;
    russian.replace('.', ',');
    QCOMPARE(compactJson(sample().toExtMap()), russian);
}

// Two locales, two map forms and two ways of passing the map make eight rows, with names such as
// "ru_RU external through JSON".
void TestCashStatusData::roundTrips_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<bool>("external");
    QTest::addColumn<bool>("throughJson");
    for (const char *locale : {"C", "ru_RU"}) {
        for (bool external : {false, true}) {
            for (bool json : {false, true}) {
                QTest::addRow("%s %s%s", locale, external ? "external" : "internal",
                              json ? " through JSON" : "")
                    << QString::fromLatin1(locale) << external << json;
            }
        }
    }
}

void TestCashStatusData::roundTrips()
{
    QFETCH(QString, locale);
    QFETCH(bool, external);
    QFETCH(bool, throughJson);
    // Writing and reading happen under the same default locale, so a decimal comma written by
    // toExtMap() has to be understood by parseMap().
    QLocale::setDefault(QLocale(locale));

    // The answer holds harder values than the sample: 0x0102030405060708 is above 2^53 and has no
    // exact double, so a sum passed through a double on the way would come back changed.
    CashStatusData answered;
    answered.parseFsData(QByteArray::fromHex(CASH_ANSWER));
    for (const CashStatusData &original : {sample(), answered}) {
        QVariantMap map = external ? original.toExtMap() : original.toMap();
        if (throughJson)
            map = QJsonDocument::fromJson(compactJson(map)).toVariant().toMap();
        CashStatusData read;
        read.parseMap(map);
        QCOMPARE(fields(read), fields(original));
        QCOMPARE(read, original);
    }
}

void TestCashStatusData::parseMap()
{
    // Counts are taken modulo 65536: 70000 - 65536 = 4464, and -1 gives 65535. Sums are brought to
    // hundredths: "15,5" is 1550, its comma read as a decimal point, and 1505 thousandths, or
    // 150.5 hundredths, give 150. The texts "many" and "1e3" and the number 12.5 give 0.
    const QVariantMap map{
        {"cycleIntroductions", "12"},
        {"cycleIntroductionSumm", "15,5"},
        {"cyclePayouts", 70000},
        {"cyclePayoutsSumm", QVariantMap{{"rm", "1000"}, {"value", "1505"}}},
        {"totalIntroductions", -1},
        // A sum in whole units is brought to hundredths.
        {"totalIntroductionSumm", QVariantMap{{"rm", "1"}, {"value", "5"}}},
        {"totalPayouts", "many"},
        // A JSON number is not an amount.
        {"totalPayoutsSumm", 12.5},
        {"cash", "1e3"},
    };
    // Entries that cannot be read must overwrite the sample's values with 0 instead of leaving old
    // numbers behind.
    CashStatusData c = sample();
    c.parseMap(map);
    QCOMPARE(fields(c), Fields({12, 1550, 4464, 150, 65535, 500, 0, 0, 0}));
}

void TestCashStatusData::parseMapEmpty()
{
    // Every sum takes the missing-key path, which logs.
    ignoreMissingSumWarnings(5);
    CashStatusData c = sample();
    c.parseMap(QVariantMap());
    QCOMPARE(fields(c), Fields(9, 0));
    QCOMPARE(c, CashStatusData());
}

void TestCashStatusData::html()
{
    // The nine rows follow two opening lines in the order of the answer, so the field at index i
    // of fields() is at index i + 2 here. The four sum rows share one label, and only their
    // position tells them apart.
    const QStringList expected{
        "<p align=\"center\"><b>Наличность в кассе</b></p>",
        "<table align=\"center\" width=100%><tbody>",
        "<tr><td>Внесений за смену:</td><td align=\"right\">3</td></tr>",
        "<tr><td>На сумму:</td><td align=\"right\">1500.50</td></tr>",
        "<tr><td>Выплат за смену:</td><td align=\"right\">1</td></tr>",
        "<tr><td>На сумму:</td><td align=\"right\">0.07</td></tr>",
        "<tr><td>Внесений всего:</td><td align=\"right\">40</td></tr>",
        "<tr><td>На сумму:</td><td align=\"right\">123456.78</td></tr>",
        "<tr><td>Выплат всего:</td><td align=\"right\">65535</td></tr>",
        "<tr><td>На сумму:</td><td align=\"right\">-2.50</td></tr>",
        "<tr><td>Наличность в кассе:</td><td align=\"right\">0.99</td></tr>",
        "</tbody></table><hr>",
    };
    const QStringList lines = sample().toHtml();
    // QCOMPARE returns from the test on a mismatch, so the loop does not run with an index beyond
    // the list.
    QCOMPARE(lines.size(), 12);
    for (int i = 0; i < expected.size(); ++i)
        QCOMPARE(lines.at(i), expected.at(i));

    // A zero count prints as 0, but a zero sum keeps its two decimals.
    const QStringList zero = CashStatusData().toHtml();
    QCOMPARE(zero.at(2),
             QStringLiteral("<tr><td>Внесений за смену:</td><td align=\"right\">0</td></tr>"));
    QCOMPARE(zero.at(10),
             QStringLiteral("<tr><td>Наличность в кассе:</td><td align=\"right\">0.00</td></tr>"));
}

void TestCashStatusData::htmlUnderRussianLocale()
{
    // The texts are built inside toHtml(), so the locale has to be set before that call.
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    const QStringList lines = sample().toHtml();
    // No digit grouping, the locale's decimal point.
    QCOMPARE(lines.at(7),
             QStringLiteral("<tr><td>На сумму:</td><td align=\"right\">123456,78</td></tr>"));
    QCOMPARE(lines.at(8),
             QStringLiteral("<tr><td>Выплат всего:</td><td align=\"right\">65535</td></tr>"));
}

// Values and strings need no GUI application, so the test runs without a display. The moc file is
// included after the class because a Q_OBJECT class defined in a source file needs its meta-object
// code there.
QTEST_GUILESS_MAIN(TestCashStatusData)
#include "tst_cashstatusdata.moc"
