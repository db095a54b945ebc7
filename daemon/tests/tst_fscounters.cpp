/*
 * Checks the counter classes: blocks with a receipt count and sums, and the records that group
 * four such blocks with corrections. Values enter as raw little-endian bytes, as TLV trees or as
 * maps, and come back through getters, two kinds of map and HTML rows. toMap keeps a sum as
 * multiplier and value so that parseMap can restore it, while toExternalMap gives it as decimal
 * text. Much of the code pins what an object holds after refused or partial input, and that
 * differs from class to class. Tests share just the constant byte strings and build their own
 * objects, so they do not depend on order.
 */
#include <QtTest>

#include <QJsonDocument>

#include "fs/fscorrectioncounters.h"
#include "fs/fscorrectionoperationcounters.h"
#include "fs/fscounters.h"
#include "fs/fsoperationcounters.h"
#include "fs/fsshortcounters.h"
#include "fs/fsshortoperationcounters.h"
#include "fs/fstotalcounters.h"
#include "fs/tlv.h"
#include "tests/testsupport.h"

namespace {

using testsupport::hex;

// QVariantMap keeps its keys sorted and the compact form adds no spaces, so equal maps give equal
// bytes. Comparing text also shows whether a value is a JSON string or a number: "100" for rm, but
// a bare 2 for count.
QByteArray json(const QVariantMap &map)
{
    return QJsonDocument::fromVariant(map).toJson(QJsonDocument::Compact);
}

// The size is passed explicitly because the bytes are NUL: building from a C string literal would
// stop at the first one and give an empty array.
QByteArray zeros(int n)
{
    return QByteArray(n, '\0');
}

// A 76-byte block: count 3, total 100.00, then 66 zero bytes.
const QByteArray BLOCK = hex("03000000"
                             "102700000000")
                         + zeros(66);

// Every field of a 76-byte block distinct: count 0x01020304, then sums 1 to 12 (kopecks), the
// last one 0x0000FFFFFFFFFFFF to reach the top of the 6 bytes.
const QByteArray FULL_BLOCK = hex("04030201"
                                  "010000000000"
                                  "020000000000"
                                  "030000000000"
                                  "040000000000"
                                  "050000000000"
                                  "060000000000"
                                  "070000000000"
                                  "080000000000"
                                  "090000000000"
                                  "0a0000000000"
                                  "0b0000000000"
                                  "ffffffffffff");

// Both values go into one arg() call, which fills the two places in a single pass. With chained
// calls, a label containing a place marker could be filled by the second value.
QString row(const QString &label, const QString &value)
{
    return QStringLiteral("<tr><td align=\"left\">%1</td><td align=\"right\">%2</td></tr>")
        .arg(label, value);
}

QString heading(const QString &title)
{
    return QStringLiteral("<tr><td align=\"center\" colspan=2>%1</td></tr>").arg(title);
}

// Tag 1194 (shift totals) with the count 1134 = 7, the debit block 1129 holding 1135 = 3 and
// 1201 = 100.00, and the corrections 1133 holding 1144 = 2.
const QByteArray CYCLE_TOTALS_TLV = hex("aa042600"
                                        "6e040400"
                                        "07000000"
                                        "69040e00"
                                        "6f040400"
                                        "03000000"
                                        "b1040200"
                                        "1027"
                                        "6d040800"
                                        "78040400"
                                        "02000000");

} // namespace

// Qt Test finds the tests through the meta-object, so a new one must be declared under private
// slots to run. A slot whose name ends in _data is not a test itself: it supplies the rows for the
// slot named without the suffix.
class TestFsCounters : public QObject
{
    Q_OBJECT
private slots:
    void init();

    // Operation counters
    void blockRawData();
    void blockFields();
    void blockRefused_data();
    void blockRefused();
    void blockMaps();
    void blockParseMap();
    void blockHtml();
    void blockParseTlv();
    void shortBlockPolymorphic();
    void correctionBlock();

    // Counter records
    void countersPage();
    void countersTotalsType();
    void countersRefused();
    void countersParts();
    void countersMaps();
    void correctionCountersHtml();
    void totalCountersTlv();
    void totalCountersRefused();
    void totalCountersHtml();
    void shortCountersTlv();
    void shortCountersMaps();
};

// Qt Test calls a slot of this name before every test function, and before every row of a
// data-driven one, so the locale setup is repeated even if a test changes it.
void TestFsCounters::init()
{
    testsupport::useCLocale();
}

void TestFsCounters::blockRawData()
{
    FsOperationCounters c;
    QVERIFY(c.setRawData(BLOCK));
    QCOMPARE(c.count(), 3u);
    // The sum's bytes 10 27 00 00 00 00 are 0x2710 = 10000 kopecks, least significant byte first.
    // Multiplier 100 makes that 100.00, and toMap gives both numbers unscaled.
    QCOMPARE(c.totalAmount().value(), qint64(10000));
    QCOMPARE(c.totalAmount().multiplier(), 100u);
    QCOMPARE(c.toMap().value("totalAmount").toMap(),
             (QVariantMap{{"rm", "100"}, {"value", "10000"}}));
}

void TestFsCounters::blockFields()
{
    FsOperationCounters c;
    QVERIFY(c.setRawData(FULL_BLOCK));
    // The bytes are 04 03 02 01, so reading them in the opposite order would give 0x04030201 and
    // fail here.
    QCOMPARE(c.count(), 0x01020304u);
    // The getters are listed in the order of the sums in the block, from byte 4 in steps of 6. As
    // every sum is different, two swapped or shifted fields cannot pass.
    const QList<qint64> values{
        c.totalAmount().value(), c.cash().value(),    c.card().value(),      c.prepay().value(),
        c.postpay().value(),     c.barter().value(),  c.vat20().value(),     c.vat10().value(),
        c.vat0().value(),        c.vatNone().value(), c.vat20_120().value(), c.vat10_110().value(),
    };
    // Six bytes of FF must widen to 281474976710655. Sign extension to 64 bits would give -1, and
    // a 32-bit step would lose the upper two bytes.
    QCOMPARE(values, (QList<qint64>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 0xFFFFFFFFFFFFLL}));
}

void TestFsCounters::blockRefused_data()
{
    QTest::addColumn<QByteArray>("data");
    // The rows sit one byte either side of the exact size, 4 + 12 * 6 = 76, so both a short and an
    // overlong block must be refused.
    QTest::newRow("75") << BLOCK.left(75);
    QTest::newRow("77") << BLOCK + zeros(1);
    QTest::newRow("empty") << QByteArray();
}

// Starts from a filled block, because on a fresh one a refusal that clears the object would look
// the same as one that keeps it. FsOperationCounters keeps its old contents; correctionBlock shows
// the opposite for its class.
void TestFsCounters::blockRefused()
{
    QFETCH(QByteArray, data);
    FsOperationCounters c;
    QVERIFY(c.setRawData(FULL_BLOCK));
    const FsOperationCounters before = c;
    QVERIFY(!c.setRawData(data));
    QCOMPARE(c, before);
    // Reads the last field directly, so the check does not rest on the comparison operator alone.
    QCOMPARE(c.vat10_110().value(), 0xFFFFFFFFFFFFLL);
}

void TestFsCounters::blockMaps()
{
    const FsOperationCounters empty;
    QCOMPARE(json(empty.toExternalMap()),
             QByteArray("{\"barter\":\"0.00\",\"card\":\"0.00\",\"cash\":\"0.00\",\"count\":0,"
                        "\"postpay\":\"0.00\",\"prepay\":\"0.00\",\"totalAmount\":\"0.00\","
                        "\"vat0\":\"0.00\",\"vat10\":\"0.00\",\"vat10_110\":\"0.00\","
                        "\"vat20\":\"0.00\",\"vat20_120\":\"0.00\",\"vatNone\":\"0.00\"}"));
    // Thirteen keys are the count and twelve sums. The short block below has seven: the count and
    // six sums, without the six VAT ones.
    QCOMPARE(empty.toMap().size(), 13);
    QCOMPARE(json(FsShortOperationCounters().toMap()),
             QByteArray("{\"barter\":{\"rm\":\"100\",\"value\":\"0\"},"
                        "\"card\":{\"rm\":\"100\",\"value\":\"0\"},"
                        "\"cash\":{\"rm\":\"100\",\"value\":\"0\"},\"count\":0,"
                        "\"postpay\":{\"rm\":\"100\",\"value\":\"0\"},"
                        "\"prepay\":{\"rm\":\"100\",\"value\":\"0\"},"
                        "\"totalAmount\":{\"rm\":\"100\",\"value\":\"0\"}}"));
    QCOMPARE(FsShortOperationCounters().toExternalMap().size(), 7);

    FsOperationCounters c;
    QVERIFY(c.setRawData(FULL_BLOCK));
    // 281474976710655 kopecks are printed with all their digits, the last two after the point. A
    // double shown with Qt's default precision would round them away.
    QCOMPARE(c.toExternalMap().value("vat10_110"), QVariant("2814749767106.55"));
    QCOMPARE(c.toExternalMap().value("count"), QVariant(0x01020304u));
}

void TestFsCounters::blockParseMap()
{
    FsOperationCounters c;
    QVERIFY(c.setRawData(FULL_BLOCK));
    FsOperationCounters back;
    // The round trip goes through toMap, where sums keep their multiplier and value. FULL_BLOCK
    // gives every field its own value, so a key that is written but not read back, or read into
    // another field, shows up.
    back.parseMap(c.toMap());
    QCOMPARE(back, c);

    // A missing sum is the number of an empty map: multiplier 0, value 0.
    back.parseMap(QVariantMap{{"count", 2}});
    // The object still held FULL_BLOCK before this call, so the count 2 and the zero sums show
    // that parseMap replaces everything and does not merge into old values.
    QCOMPARE(back.count(), 2u);
    // A fresh short block has multiplier 100, as blockMaps shows, so a block parsed from a partial
    // map is not the same as a fresh one even though its sums are zero too.
    QCOMPARE(back.totalAmount().multiplier(), 0u);
    QCOMPARE(back.totalAmount().value(), qint64(0));
    QCOMPARE(back.vat20().multiplier(), 0u);
}

void TestFsCounters::blockHtml()
{
    FsOperationCounters c;
    QVERIFY(c.setRawData(BLOCK));
    // The rows are joined by line breaks with none at the end: a trailing one would make split()
    // return a fourteenth, empty entry. With a non-zero count, zero sums are printed as well.
    const QStringList rows = c.toHtml().split('\n');
    const QStringList expected{
        row("ЧЕКОВ", "3"),
        row("НА СУММУ", "100.00"),
        row("НАЛИЧНЫМИ", "0.00"),
        row("БЕЗНАЛИЧНЫМИ", "0.00"),
        row("АВАНСОМ", "0.00"),
        row("КРЕДИТОМ", "0.00"),
        row("ИНЫМИ ОПЛАТАМИ", "0.00"),
        row("НДС 20%", "0.00"),
        row("НДС 10%", "0.00"),
        row("НДС 0%", "0.00"),
        row("БЕЗ НДС", "0.00"),
        row("НДС 20/120", "0.00"),
        row("НДС 10/110", "0.00"),
    };
    QCOMPARE(rows, expected);
    QCOMPARE(rows.first(), QStringLiteral("<tr><td align=\"left\">ЧЕКОВ</td><td "
                                          "align=\"right\">3</td></tr>"));

    // Count 0: the single count row, whatever the sums.
    c.setCount(0);
    // The total is still 100.00 here, so it is the count alone that hides the sums.
    QCOMPARE(c.toHtml(), row("ЧЕКОВ", "0"));
    FsShortOperationCounters s;
    s.setCash(FixNumber(100, 500));
    QCOMPARE(s.toHtml(), row("ЧЕКОВ", "0"));
    s.setCount(1);
    // Seven rows are the count and six sums; the short block adds no VAT rows.
    QCOMPARE(s.toHtml().split('\n').size(), 7);
}

void TestFsCounters::blockParseTlv()
{
    FsOperationCounters c;
    QVERIFY(c.setRawData(FULL_BLOCK));
    // Children without 1201: the old total does not survive.
    const Tlv children = Tlv::fromStlv(1129, {Tlv::fromVln(1136, 250), Tlv::fromVln(1139, 42),
                                              Tlv::fromVln(1183, 7), Tlv::fromVln(9999, 1)});
    // Tag 1136 fills cash, 1139 vat20 and 1183 vatNone. The unknown tag 9999 is passed over
    // without making the parse fail, and so are the missing count and total.
    QVERIFY(c.parseTlv(children.toStlvMap()));
    QCOMPARE(c.totalAmount().value(), qint64(0));
    // FULL_BLOCK's count 0x01020304 is gone as well: the fields are reset before the children are
    // read, so an absent tag means zero and not the previous value.
    QCOMPARE(c.count(), 0u);
    QCOMPARE(c.cash(), FixNumber(100, 250));
    QCOMPARE(c.vat20(), FixNumber(100, 42));
    QCOMPARE(c.vatNone(), FixNumber(100, 7));
    QCOMPARE(c.vat10_110().value(), qint64(0));

    // Only the count.
    FsOperationCounters onlyCount;
    QVERIFY(onlyCount.parseTlv(Tlv::fromStlv(1129, {Tlv::fromVln(1135, 0)}).toStlvMap()));
    Tlv count;
    // setUInt32 stores the count in four bytes. A small number made with fromVln takes fewer bytes
    // and is not read as a count, as shortCountersTlv shows.
    count.setUInt32(1135, 9);
    QVERIFY(onlyCount.parseTlv({{1135, count}}));
    QCOMPARE(onlyCount.count(), 9u);
    FsOperationCounters zero;
    zero.setCount(9);
    // Comparing with a block where just the count was set proves that all the sums stayed at their
    // defaults.
    QCOMPARE(onlyCount, zero);
}

void TestFsCounters::shortBlockPolymorphic()
{
    // Through the root, the VAT part is cleared and read as well.
    FsOperationCounters c;
    QVERIFY(c.setRawData(FULL_BLOCK));
    // The reference has the base type, so the calls below reach the VAT fields only if clear,
    // parseMap and toMap are virtual and overridden in FsOperationCounters.
    FsShortOperationCounters &root = c;
    root.clear();
    QCOMPARE(c, FsOperationCounters());
    root.parseMap(QVariantMap{{"vat10", QVariantMap{{"rm", "100"}, {"value", "5"}}}});
    QCOMPARE(c.vat10().value(), qint64(5));
    // The short class alone would return 7 keys; 13 means the derived toMap ran.
    QCOMPARE(root.toMap().size(), 13);
}

void TestFsCounters::correctionBlock()
{
    FsCorrectionOperationCounters c;
    // This block has 10 bytes: a 4-byte count and one 6-byte amount. E8 03 is 0x03E8 = 1000
    // kopecks, or 10.00.
    QVERIFY(c.setRawData(hex("02000000"
                             "e80300000000")));
    QCOMPARE(c.count(), 2u);
    QCOMPARE(c.amount(), FixNumber(100, 1000));
    QCOMPARE(json(c.toMap()),
             QByteArray("{\"amount\":{\"rm\":\"100\",\"value\":\"1000\"},\"count\":2}"));
    QCOMPARE(json(c.toExternalMap()), QByteArray("{\"amount\":\"10.00\",\"count\":2}"));
    QCOMPARE(c.toHtml(), row("ЧЕКОВ", "2") + "\n" + row("НА СУММУ", "10.00"));

    FsCorrectionOperationCounters back;
    back.parseMap(c.toMap());
    QCOMPARE(back, c);
    // A text amount is read too.
    back.parseMap(QVariantMap{{"count", 1}, {"amount", "2,5"}});
    // The comma is taken as the decimal separator, and the text is scaled to kopecks: 2,5 becomes
    // 250 with multiplier 100.
    QCOMPARE(back.amount(), FixNumber(100, 250));

    // A wrong size is refused and leaves the block cleared.
    QVERIFY(!c.setRawData(zeros(9)));
    // Callers cannot rely on the old values after a failed read here, unlike FsOperationCounters,
    // which blockRefused shows unchanged.
    QCOMPARE(c.count(), 0u);
    QCOMPARE(c.amount().value(), qint64(0));
    QCOMPARE(c.toHtml(), row("ЧЕКОВ", "0"));
}

void TestFsCounters::countersPage()
{
    FsCounters c;
    // The page has 354 bytes: a 2-byte cycle, a 4-byte count and 348 more, which are four blocks
    // of 76 and 44 bytes of corrections. The second argument is the type and is not part of the
    // data.
    QVERIFY(c.setRawData(hex("2a00"
                             "05000000")
                             + zeros(348),
                         0));
    QCOMPARE(int(c.cycle()), 42);
    QCOMPARE(c.count(), 5u);
    QCOMPARE(c.typeName(), QStringLiteral("Счетчики итогов смены"));
    const QStringList expected{
        "<p align=\"center\"><i><b>Счетчики итогов смены</b></i></p>",
        "<table align=\"center\" width=100%><tbody>",
        "<tr><td align=\"left\">СМЕНА</td><td align=\"right\">42</td></tr>",
        "<tr><td align=\"left\">ВСЕГО ЧЕКОВ</td><td align=\"right\">5</td></tr>",
        "<tr><td align=\"center\" colspan=2>ПРИХОД</td></tr>",
        "<tr><td align=\"left\">ЧЕКОВ</td><td align=\"right\">0</td></tr>",
        "<tr><td align=\"center\" colspan=2>ВОЗВРАТ ПРИХОДА</td></tr>",
        "<tr><td align=\"left\">ЧЕКОВ</td><td align=\"right\">0</td></tr>",
        "<tr><td align=\"center\" colspan=2>РАСХОД</td></tr>",
        "<tr><td align=\"left\">ЧЕКОВ</td><td align=\"right\">0</td></tr>",
        "<tr><td align=\"center\" colspan=2>ВОЗВРАТ ВОЗВРАТ РАСХОДА</td></tr>",
        "<tr><td align=\"left\">ЧЕКОВ</td><td align=\"right\">0</td></tr>",
        "<tr><td align=\"center\" colspan=2>ЧЕКИ КОРРЕКЦИИ</td></tr>",
        "<tr><td align=\"left\">ВСЕГО ЧЕКОВ</td><td align=\"right\">0</td></tr>",
        "</tbody></table><hr>",
    };
    // The record's count is 5 while each sign's own count is 0. The record's count decides whether
    // the four sign sections appear, and each block's count decides whether its sums do.
    QCOMPARE(c.toHtml(), expected.join("\n"));
    QCOMPARE(c.toExternalMap().value("type"), QVariant("cycle"));
    QCOMPARE(c.toExternalMap().value("cycle"), QVariant(42));
    QCOMPARE(c.toCycleMap(), c.toExternalMap());

    // Count 0: title, shift row, count row, corrections, end.
    c.setCount(0);
    const QStringList lines = c.toHtml().split('\n');
    // The seven lines are the title, the table opening, the shift row, the count row, the
    // corrections heading, the corrections count and the closing. Corrections are printed even
    // when the record has no receipts.
    QCOMPARE(lines.size(), 7);
    QCOMPARE(lines.at(4), heading("ЧЕКИ КОРРЕКЦИИ"));
}

void TestFsCounters::countersTotalsType()
{
    FsCounters c;
    QVERIFY(c.setRawData(hex("2a00"
                             "05000000")
                             + zeros(348),
                         1));
    QCOMPARE(int(c.type()), 1);
    QCOMPARE(c.typeName(), QStringLiteral("Счетчики итогов ФН"));
    const QStringList lines = c.toHtml().split('\n');
    QCOMPARE(lines.at(0),
             QStringLiteral("<p align=\"center\"><i><b>Счетчики итогов ФН</b></i></p>"));
    // The same two bytes that are the shift number for type 0 are labelled as a number of shifts
    // for type 1.
    QCOMPARE(lines.at(2), row("ВСЕГО СМЕН", "42"));
    // The external map names the type in words, "cycle" or "fs", while toMap keeps the number that
    // parseMap reads back.
    QCOMPARE(c.toExternalMap().value("type"), QVariant("fs"));
    QCOMPARE(c.toMap().value("type"), QVariant(1));
}

void TestFsCounters::countersRefused()
{
    FsCounters c;
    QVERIFY(c.setRawData(hex("2a00"
                             "05000000")
                             + zeros(348),
                         0));
    const FsCounters before = c;
    QVERIFY(!c.setRawData(zeros(353), 1));
    // The type is stored before the size is checked, so a refused read still changes it to 1,
    // while the cycle and the count keep their old values.
    QCOMPARE(int(c.type()), 1);
    QCOMPARE(int(c.cycle()), 42);
    QCOMPARE(c.count(), 5u);
    QVERIFY(!c.setRawData(zeros(355), 0));
    // Refused again, but type 0 was passed this time, so the object equals the first copy once
    // more.
    QCOMPARE(c, before);
}

void TestFsCounters::countersParts()
{
    // Each part at its offset: debit 6, debitRefund 82, credit 158, creditRefund 234,
    // corrections 310 (count, then debit's 10-byte block).
    QByteArray data = hex("0100"
                          "0a000000");
    data += FULL_BLOCK;
    data += BLOCK;
    data += hex("07000000") + zeros(72);
    data += hex("08000000"
                "640000000000")
            + zeros(66);
    data += hex("04000000"
                "01000000"
                "c80000000000")
            + zeros(30);
    // Guards the test data itself: 6 + 4 * 76 + 44 = 354. A wrong padding would otherwise surface
    // as a refused read or a shifted part.
    QCOMPARE(data.size(), 354);
    FsCounters c;
    QVERIFY(c.setRawData(data, 0));
    QCOMPARE(c.debit().count(), 0x01020304u);
    QCOMPARE(c.debitRefund().totalAmount().value(), qint64(10000));
    QCOMPARE(c.credit().count(), 7u);
    QCOMPARE(c.creditRefund().count(), 8u);
    QCOMPARE(c.creditRefund().totalAmount().value(), qint64(100));
    QCOMPARE(c.corrections().count(), 4u);
    QCOMPARE(c.corrections().debit().count(), 1u);
    QCOMPARE(c.corrections().debit().amount().value(), qint64(200));

    FsCorrectionCounters corr;
    // The last 44 bytes start at offset 310 and hold a 4-byte count and four 10-byte blocks. Read
    // on their own, they must give the same corrections as the full page.
    QVERIFY(corr.setRawData(data.right(44)));
    QCOMPARE(corr, c.corrections());
    QVERIFY(!corr.setRawData(data.right(43)));
    // A wrong size clears the corrections, although they held valid values a moment ago.
    QCOMPARE(corr, FsCorrectionCounters());

    c.clear();
    QCOMPARE(c, FsCounters());
}

void TestFsCounters::countersMaps()
{
    // The 228 zero bytes are the three operation blocks after debit. In the corrections, one
    // 10-byte block of zeros is skipped, so the count 1 and the sum 0x012C = 300 kopecks land in
    // debitRefund.
    QByteArray data = hex("0300"
                          "02000000")
                      + FULL_BLOCK + zeros(228)
                      + hex("01000000"
                            "00000000000000000000"
                            "01000000"
                            "2c0100000000")
                      + zeros(20);
    FsCounters c;
    QVERIFY(c.setRawData(data, 0));
    const QVariantMap map = c.toMap();
    QCOMPARE(map.keys(), (QStringList{"corrections", "count", "credit", "creditRefund", "cycle",
                                      "debit", "debitRefund", "type"}));
    FsCounters back;
    back.parseMap(map);
    QCOMPARE(back, c);
    QCOMPARE(json(c.toExternalMap().value("corrections").toMap()),
             QByteArray("{\"count\":1,\"credit\":{\"amount\":\"0.00\",\"count\":0},"
                        "\"creditRefund\":{\"amount\":\"0.00\",\"count\":0},"
                        "\"debit\":{\"amount\":\"0.00\",\"count\":0},"
                        "\"debitRefund\":{\"amount\":\"3.00\",\"count\":1}}"));
    // The second sum of FULL_BLOCK is 2 kopecks, and the text keeps the leading zeros: 0.02, not
    // 0.2.
    QCOMPARE(c.toExternalMap().value("debit").toMap().value("cash"), QVariant("0.02"));
}

void TestFsCounters::correctionCountersHtml()
{
    FsCorrectionCounters c;
    // Same bytes as the corrections in countersMaps. Just the debitRefund block has a non-zero
    // count, so it is the one section with a sum row.
    QVERIFY(c.setRawData(hex("01000000"
                             "00000000000000000000"
                             "01000000"
                             "2c0100000000")
                         + zeros(20)));
    const QStringList expected{
        heading("ЧЕКИ КОРРЕКЦИИ"),  row("ВСЕГО ЧЕКОВ", "1"),
        heading("ПРИХОД"),          row("ЧЕКОВ", "0"),
        heading("ВОЗВРАТ ПРИХОДА"), row("ЧЕКОВ", "1"),
        row("НА СУММУ", "3.00"),    heading("РАСХОД"),
        row("ЧЕКОВ", "0"),          heading("ВОЗВРАТ ВОЗВРАТ РАСХОДА"),
        row("ЧЕКОВ", "0"),
    };
    QCOMPARE(c.toHtml(), expected.join("\n"));
}

void TestFsCounters::totalCountersTlv()
{
    Tlv tlv;
    // The lengths nest: 1194 holds 38 bytes, which are 8 for the count, 18 for the debit block and
    // 12 for the corrections, tag and length fields included. Changing a child means changing the
    // length of each parent too.
    QVERIFY(tlv.setRawData(CYCLE_TOTALS_TLV));
    FsTotalCounters t;
    QVERIFY(t.parseTlv(tlv));
    // The type comes from the outer tag: 1194 gives 0 and 1157 gives 1. The corrections take type
    // 2 from their own tag 1133.
    QCOMPARE(int(t.type()), 0);
    QCOMPARE(t.count(), 7u);
    QCOMPARE(t.debit().count(), 3u);
    QCOMPARE(t.debit().totalAmount(), FixNumber(100, 10000));
    QCOMPARE(t.credit(), FsOperationCounters());
    QCOMPARE(int(t.corrections().type()), 2);
    QCOMPARE(t.corrections().count(), 2u);
    QCOMPARE(t.typeName(), QStringLiteral("Счетчики итогов смены"));

    // The same children under tag 1157 are the storage's totals.
    Tlv fsTotals(tlv);
    // Only the tag changes and the children stay, so the different type and title below can come
    // from nothing else.
    fsTotals.setTag(1157);
    QVERIFY(t.parseTlv(fsTotals));
    QCOMPARE(int(t.type()), 1);
    QCOMPARE(t.count(), 7u);
    QCOMPARE(t.typeName(), QStringLiteral("Счетчики итогов ФН"));

    // Only the count: zero blocks.
    Tlv count;
    count.setUInt32(1134, 4);
    QVERIFY(t.parseTlv(Tlv::fromStlv(1194, {count})));
    FsTotalCounters expected;
    expected.setCount(4);
    // The same object held debit and corrections from the parse before, so equality with a fresh
    // record shows that they were dropped.
    QCOMPARE(t, expected);
}

void TestFsCounters::totalCountersRefused()
{
    Tlv tlv;
    QVERIFY(tlv.setRawData(CYCLE_TOTALS_TLV));
    FsTotalCounters t;
    QVERIFY(t.parseTlv(tlv));
    tlv.setTag(1129);
    // Tag 1129 is known as a block inside the totals but is not accepted as the outer tag. The
    // refusal also empties the record filled just above.
    QVERIFY(!t.parseTlv(tlv));
    QCOMPARE(t, FsTotalCounters());

    // Maps: the external one carries no type.
    QVERIFY(t.parseTlv(Tlv::fromStlv(1157, {Tlv::fromVln(1134, 4)})));
    QVERIFY(t.toMap().contains("type"));
    QVERIFY(!t.toExternalMap().contains("type"));
    QVERIFY(!t.toExternalMap().value("corrections").toMap().contains("type"));
    QCOMPARE(t.toExternalMap().keys(), (QStringList{"corrections", "count", "credit",
                                                    "creditRefund", "debit", "debitRefund"}));
    FsTotalCounters back;
    // A count that differs from the map's shows that parseMap overwrites what was there.
    back.setCount(99);
    back.parseMap(t.toMap());
    QCOMPARE(back, t);
}

// The totals a document carries, in the counters page's own rows: the title of their kind, the
// count, each sign's rows when there are receipts, then the corrections' rows.
void TestFsCounters::totalCountersHtml()
{
    Tlv tlv;
    QVERIFY(tlv.setRawData(CYCLE_TOTALS_TLV));
    FsTotalCounters t;
    QVERIFY(t.parseTlv(tlv));
    const QStringList lines = t.toHtml().split('\n');
    QCOMPARE(lines.first(),
             QStringLiteral("<p align=\"center\"><i><b>Счетчики итогов смены</b></i></p>"));
    QCOMPARE(lines.at(1), QStringLiteral("<table align=\"center\" width=100%><tbody>"));
    // Unlike the FsCounters page, there is no shift row, so the count follows the table opening
    // directly.
    QCOMPARE(lines.at(2), row("ВСЕГО ЧЕКОВ", "7"));
    QCOMPARE(lines.at(3), heading("ПРИХОД"));
    QCOMPARE(lines.at(4), row("ЧЕКОВ", "3"));
    QCOMPARE(lines.at(5), row("НА СУММУ", "100.00"));
    QVERIFY(lines.contains(heading("ЧЕКИ (БСО) КОРРЕКЦИИ")));
    // The check above must come first: indexOf returns -1 for a missing heading, and this line
    // would then compare the title row.
    QCOMPARE(lines.at(lines.indexOf(heading("ЧЕКИ (БСО) КОРРЕКЦИИ")) + 1), row("ВСЕГО ЧЕКОВ", "2"));
    QCOMPARE(lines.last(), QStringLiteral("</tbody></table><hr>"));

    // No receipts: the title, the count, the corrections' heading and count, the end.
    FsTotalCounters empty;
    empty.setType(1);
    QCOMPARE(empty.toHtml(),
             QStringList({"<p align=\"center\"><i><b>Счетчики итогов ФН</b></i></p>",
                          "<table align=\"center\" width=100%><tbody>", row("ВСЕГО ЧЕКОВ", "0"),
                          heading("ЧЕКИ (БСО) КОРРЕКЦИИ"), row("ВСЕГО ЧЕКОВ", "0"),
                          "</tbody></table><hr>"})
                 .join('\n'));
}

void TestFsCounters::shortCountersTlv()
{
    FsShortCounters s;
    // Not sent: 1158 with the count 1144 = 5 and the credit block 1146 with 1135 = 1.
    QVERIFY(s.parseTlv(Tlv::fromStlv(
        1158, {Tlv::fromVln(1144, 5), Tlv::fromStlv(1146, {Tlv::fromVln(1135, 1)})})));
    QCOMPARE(int(s.type()), 1);
    QCOMPARE(s.typeName(), QStringLiteral("НЕПЕРЕДАНО"));
    QCOMPARE(s.count(), 0u); // a VLN of one byte is no 4-byte count
    QCOMPARE(s.credit().count(), 0u);

    Tlv count;
    count.setUInt32(1144, 5);
    Tlv one;
    one.setUInt32(1135, 1);
    // The outer tag 1133 gives type 2, and child 1233 is the creditRefund block. Both counts are
    // four bytes long now, so they are read.
    QVERIFY(s.parseTlv(Tlv::fromStlv(1133, {count, Tlv::fromStlv(1233, {one})})));
    QCOMPARE(int(s.type()), 2);
    QCOMPARE(s.typeName(), QStringLiteral("ЧЕКИ (БСО) КОРРЕКЦИИ"));
    QCOMPARE(s.count(), 5u);
    QCOMPARE(s.creditRefund().count(), 1u);
    QCOMPARE(s.debit().count(), 0u);

    QVERIFY(!s.parseTlv(Tlv::fromStlv(1129, {count})));
    // A refused tag resets the type to 0, for which typeName is empty, and clears the counts left
    // by the successful parse.
    QCOMPARE(int(s.type()), 0);
    QCOMPARE(s, FsShortCounters());
    QVERIFY(s.typeName().isEmpty());
}

void TestFsCounters::shortCountersMaps()
{
    FsShortCounters s;
    s.setType(2);
    s.setCount(3);
    FsShortOperationCounters debit;
    debit.setCount(1);
    debit.setTotalAmount(FixNumber(100, 1234));
    s.setDebit(debit);
    QCOMPARE(s.toMap().value("type"), QVariant(2));
    QVERIFY(!s.toExternalMap().contains("type"));
    QCOMPARE(s.toExternalMap().value("debit").toMap().value("totalAmount"), QVariant("12.34"));
    FsShortCounters back;
    back.parseMap(s.toMap());
    QCOMPARE(back, s);
    // An empty map is no error: it takes the type from 2 back to 0 and the count from 3 to 0.
    back.parseMap(QVariantMap());
    QCOMPARE(int(back.type()), 0);
    QCOMPARE(back.count(), 0u);
}

// Supplies main() with a QCoreApplication, so the tests need no display. The moc include has to
// stay because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_GUILESS_MAIN(TestFsCounters)
#include "tst_fscounters.moc"
