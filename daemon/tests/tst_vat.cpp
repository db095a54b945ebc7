/*
 * Checks VAT arithmetic and the reading and writing of VAT records at three levels: a single rate,
 * one rate with its sum, and the set of such sums for rates 7 to 12. Most checks are table driven:
 * a function ending in _data fills rows, and its namesake fetches one row per run. The helpers at
 * the top build records byte by byte, so expected bytes do not come from the writer under test and
 * a writer and reader that share a mistake cannot hide it. Each test function builds its own
 * objects, and only the constant records are shared between them.
 */
#include <QtTest>

#include "data/tax.h"
#include "tests/testsupport.h"

// Record layouts below are written out by hand: tag and length little-endian, then the value.
//   1119 (5F 04) holds 1199 (AF 04) with the rate byte and 1120 (60 04) with the VLN sum.
//   1115 (5B 04) holds one 1119 per rate.
namespace {

// The name gives the rate byte, not the percentage: byte 7 is the 5% rate. The length 0B is 11,
// made of 5 bytes for 1199 and 6 for 1120, whose value F4 01 is 0x01F4 = 500.
const QByteArray VAT7_500 = QByteArray::fromHex("5f040b00af0401000760040200f401");
// Byte 0C is rate 12. A zero sum still takes one byte, so the length is 5 + 5 = 10.
const QByteArray VAT12_0 = QByteArray::fromHex("5f040a00af0401000c6004010000");

// Stops the whole run on a malformed record: a mistake in the test data must not pass for a parser
// result.
Tlv fromRaw(const QByteArray &raw)
{
    Tlv tlv;
    if (!tlv.setRawData(raw))
        qFatal("bad raw record in test data");
    return tlv;
}

Tlv fromHex(const char *hex)
{
    return fromRaw(QByteArray::fromHex(hex));
}

// A 1119 record of a rate and a raw VLN sum.
QByteArray vatAmountRecord(quint8 rate, const QByteArray &vln)
{
    // The high length bytes here are fixed at zero, so a value must stay under 256 bytes. An
    // eight-byte sum, the longest used here, gives 5 + 4 + 8 = 17.
    QByteArray value = QByteArray::fromHex("af040100") + char(rate) + QByteArray::fromHex("6004")
                       + char(vln.size()) + char(0) + vln;
    return QByteArray::fromHex("5f04") + char(value.size()) + char(0) + value;
}

// Joins complete 1119 records in the order given and puts the 1115 header before them. Order and
// repeats are kept, which the parsing test relies on. The one-byte length again limits the joined
// children to 255 bytes.
Tlv amountsRecord(const QList<QByteArray> &children)
{
    QByteArray value;
    for (const QByteArray &child : children)
        value += child;
    return fromRaw(QByteArray::fromHex("5b04") + char(value.size()) + char(0) + value);
}

// The cast does no range check, which lets tests pass numbers such as 0, 13 and 255 that are not
// among the rates 1 to 12.
fdf::VatRate toRate(int r)
{
    return static_cast<fdf::VatRate>(r);
}

} // namespace

// Qt Test finds the tests through the private slots and runs them in the order declared. A slot
// ending in _data is not a test but supplies rows to the slot of the same name, so the two must be
// renamed together.
class TestVat : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test reserves this name and calls the slot once, before the first test.
    void initTestCase();

    void table_data();
    void table();
    void invalidRates_data();
    void invalidRates();

    void vatOf_data();
    void vatOf();

    void vatToTlv_data();
    void vatToTlv();
    void vatParseTlv_data();
    void vatParseTlv();

    void amountRateAndKey();
    void amountValidation_data();
    void amountValidation();
    void updateAmount_data();
    void updateAmount();
    void amountToTlv();
    void amountParseTlv();

    void amountsSetAmount();
    void amountsSlots();
    void amountsToTlv();
    void amountsToTlvEmptyOrInvalid();
    void amountsParseTlv();
    void amountsParseWrongTag();
};

void TestVat::initTestCase()
{
    testsupport::useCLocale();
}

void TestVat::table_data()
{
    QTest::addColumn<int>("rate");
    QTest::addColumn<QString>("name");
    // Percentages are in hundredths, so 2000 is 20%. Qt Test requires each value streamed into a
    // row to have exactly its column's type, hence the u suffixes here and the LL suffixes in
    // later tables.
    QTest::addColumn<uint>("percent");
    QTest::addColumn<int>("receiptTag");
    QTest::addColumn<int>("totalsTag");
    QTest::addColumn<QString>("key");

    // Rates 1 to 6 each have their own receipt and totals tags and no key.
    QTest::newRow("20%") << 1 << "НДС 20%" << 2000u << 1102 << 1139 << "";
    QTest::newRow("10%") << 2 << "НДС 10%" << 1000u << 1103 << 1140 << "";
    QTest::newRow("20/120") << 3 << "НДС 20/120" << 2000u << 1106 << 1141 << "";
    QTest::newRow("10/110") << 4 << "НДС 10/110" << 1000u << 1107 << 1142 << "";
    QTest::newRow("0%") << 5 << "НДС 0%" << 0u << 1104 << 1143 << "";
    QTest::newRow("no VAT") << 6 << "" << 0u << 1105 << 1183 << "";
    // Rates 7 to 12 share receipt tag 1119, so there the tag alone cannot tell the rate. They have
    // no totals tag, shown as 0, and each has a key.
    QTest::newRow("5%") << 7 << "НДС 5%" << 500u << 1119 << 0 << "vat5";
    QTest::newRow("7%") << 8 << "НДС 7%" << 700u << 1119 << 0 << "vat7";
    QTest::newRow("5/105") << 9 << "НДС 5/105" << 500u << 1119 << 0 << "vat5_105";
    QTest::newRow("7/107") << 10 << "НДС 7/107" << 700u << 1119 << 0 << "vat7_107";
    QTest::newRow("22%") << 11 << "НДС 22%" << 2200u << 1119 << 0 << "vat22";
    QTest::newRow("22/122") << 12 << "НДС 22/122" << 2200u << 1119 << 0 << "vat22_122";
}

void TestVat::table()
{
    QFETCH(int, rate);
    QFETCH(QString, name);
    QFETCH(uint, percent);
    QFETCH(int, receiptTag);
    QFETCH(int, totalsTag);
    QFETCH(QString, key);

    const Vat vat(toRate(rate));
    QVERIFY(vat.isValid());
    QCOMPARE(int(vat.rate()), rate);
    QCOMPARE(vat.name(), name);
    QCOMPARE(vat.percent(), percent);
    QCOMPARE(int(vat.receiptTag()), receiptTag);
    QCOMPARE(int(vat.totalsTag()), totalsTag);
    QVERIFY(vat == Vat(toRate(rate)));
    // The expression picks a different valid rate for each row: 1 gives 2, and 12 wraps round to
    // 1.
    QVERIFY(vat != Vat(toRate(rate % 12 + 1)));

    const ReceiptsVatAmount entry(quint8(rate), FixNumber(100, 0));
    QCOMPARE(entry.rateKey(), key);
    // Only rates with a key can be turned into a key and back. An empty key leads to rate 0, which
    // amountRateAndKey() checks.
    if (!key.isEmpty())
        QCOMPARE(int(ReceiptsVatAmount(key, FixNumber()).rate()), rate);
}

void TestVat::invalidRates_data()
{
    QTest::addColumn<int>("rate");
    QTest::newRow("0") << 0;
    QTest::newRow("13") << 13;
    QTest::newRow("255") << 255;
}

// A number outside 1 to 12 is not kept: the object falls back to None, with an empty name and zero
// tags.
void TestVat::invalidRates()
{
    QFETCH(int, rate);
    const Vat vat(toRate(rate));
    QCOMPARE(vat.rate(), fdf::VatRate::None);
    QVERIFY(!vat.isValid());
    // An invalid rate equals nothing, not even another one built from the same number. Testing
    // both operators keeps them consistent with each other.
    QVERIFY(!(vat == Vat(toRate(rate))));
    QVERIFY(vat != Vat());
    QCOMPARE(vat.name(), QString());
    QCOMPARE(vat.percent(), 0u);
    QCOMPARE(int(vat.receiptTag()), 0);
    QCOMPARE(int(vat.totalsTag()), 0);
    // The amount is positive on purpose: a valid rate would write it, so the empty records below
    // can only come from the rate.
    const FixNumber amount(100, 500);
    QCOMPARE(vat.toTlv(&amount), Tlv());
    QCOMPARE(vat.toTotalsTlv(&amount), Tlv());
}

void TestVat::vatOf_data()
{
    QTest::addColumn<int>("rate");
    QTest::addColumn<uint>("multiplier");
    QTest::addColumn<qlonglong>("value");
    QTest::addColumn<uint>("resultMultiplier");
    QTest::addColumn<qlonglong>("resultValue");

    // 100.00 at every rate.
    QTest::newRow("20% of 100") << 1 << 100u << 10000LL << 100u << 1667LL;
    // The tax is taken out of a sum that already includes it: 100.00 * 10 / 110 = 9.0909, which
    // gives 909 kopecks.
    QTest::newRow("10% of 100") << 2 << 100u << 10000LL << 100u << 909LL;
    QTest::newRow("20/120 of 100") << 3 << 100u << 10000LL << 100u << 1667LL;
    QTest::newRow("10/110 of 100") << 4 << 100u << 10000LL << 100u << 909LL;
    // Rates 5 and 6 have no tax to take out, so the result is the whole paid sum and not zero.
    QTest::newRow("0% of 100") << 5 << 100u << 10000LL << 100u << 10000LL;
    QTest::newRow("no VAT of 100") << 6 << 100u << 10000LL << 100u << 10000LL;
    QTest::newRow("5% of 100") << 7 << 100u << 10000LL << 100u << 476LL;
    QTest::newRow("7% of 100") << 8 << 100u << 10000LL << 100u << 654LL;
    QTest::newRow("5/105 of 100") << 9 << 100u << 10000LL << 100u << 476LL;
    QTest::newRow("7/107 of 100") << 10 << 100u << 10000LL << 100u << 654LL;
    QTest::newRow("22% of 100") << 11 << 100u << 10000LL << 100u << 1803LL;
    QTest::newRow("22/122 of 100") << 12 << 100u << 10000LL << 100u << 1803LL;

    // The paid sum itself keeps its multiplier.
    QTest::newRow("0% keeps multiplier") << 5 << 1000u << 12345LL << 1000u << 12345LL;
    QTest::newRow("no VAT keeps multiplier") << 6 << 1u << 7LL << 1u << 7LL;
    // Other rates give kopecks whatever the amount's multiplier: 12.345 * 20 / 120 = 2.0575.
    QTest::newRow("20/120 of 12.345") << 3 << 1000u << 12345LL << 100u << 206LL;
    // 1.00 * 20 / 120 = 0.1667, which rounds up to 17 kopecks.
    QTest::newRow("20% of 1.00") << 1 << 100u << 100LL << 100u << 17LL;
    // 0.01 * 22 / 122 is about 0.0018, so the tax rounds down to nothing. This is a true zero,
    // unlike the -0.01 that marks a missing result.
    QTest::newRow("22% of 0.01") << 11 << 100u << 1LL << 100u << 0LL;
    // The guide's examples: the double's shortest text is rounded, an exact half to the even
    // kopeck; the factor of 20% leaves 1.05, 0.09 and 0.45 just below their halves.
    QTest::newRow("20/120 of 1.05, 0.175") << 3 << 100u << 105LL << 100u << 18LL;
    // 0.005 lies halfway between 0 and 1 kopeck, and the even one is 0. In the row above, 17.5
    // goes to 18 by the same rule.
    QTest::newRow("20/120 of 0.03, 0.005") << 3 << 100u << 3LL << 100u << 0LL;
    // Rates 1 and 3 agree on 100.00 but not here: 1.05 gives 17 at 20% and 18 at 20/120. Merging
    // the two calculations would break this row.
    QTest::newRow("20% of 1.05, 0.17499999999999996") << 1 << 100u << 105LL << 100u << 17LL;
    QTest::newRow("20% of 0.09, 0.014999999999999996") << 1 << 100u << 9LL << 100u << 1LL;
    QTest::newRow("20% of 0.45, 0.07499999999999998") << 1 << 100u << 45LL << 100u << 7LL;

    // Zero at any rate, also without one.
    QTest::newRow("zero at 20%") << 1 << 100u << 0LL << 100u << 0LL;
    // Multiplier 1000 becomes 100 here, although 0% keeps the multiplier of a positive sum. Zero
    // is therefore answered before the rate is looked at, which is also why the next row gives 0
    // and not -0.01.
    QTest::newRow("zero at 0%") << 5 << 1000u << 0LL << 100u << 0LL;
    QTest::newRow("zero without rate") << 0 << 100u << 0LL << 100u << 0LL;

    // No VAT sum exists: -0.01.
    QTest::newRow("no rate") << 0 << 100u << 10000LL << 100u << -1LL;
    QTest::newRow("rate 13") << 13 << 100u << 10000LL << 100u << -1LL;
    QTest::newRow("negative at 20%") << 1 << 100u << -100LL << 100u << -1LL;
    // A negative sum is refused even at 0%, where a positive sum would be passed through
    // unchanged.
    QTest::newRow("negative at 0%") << 5 << 100u << -100LL << 100u << -1LL;
}

void TestVat::vatOf()
{
    QFETCH(int, rate);
    QFETCH(uint, multiplier);
    QFETCH(qlonglong, value);
    QFETCH(uint, resultMultiplier);
    QFETCH(qlonglong, resultValue);

    const FixNumber result = Vat(toRate(rate)).vatOf(FixNumber(multiplier, qint64(value)));
    // Multiplier and value are compared separately, so a result of equal worth but on another
    // scale, such as 1000 and 16670 for 100 and 1667, still fails.
    QCOMPARE(result.multiplier(), resultMultiplier);
    QCOMPARE(result.value(), qint64(resultValue));
}

void TestVat::vatToTlv_data()
{
    QTest::addColumn<int>("rate");
    QTest::addColumn<bool>("hasAmount");
    QTest::addColumn<qlonglong>("value");
    QTest::addColumn<QByteArray>("receipt");
    QTest::addColumn<QByteArray>("totals");

    QTest::newRow("20% 5.00") << 1 << true << 500LL << QByteArray("4e040200f401")
                              << QByteArray("73040200f401");
    // A null amount still gives a record, with a zero sum in one byte.
    QTest::newRow("20% null") << 1 << false << 0LL << QByteArray("4e04010000")
                              << QByteArray("7304010000");
    QTest::newRow("no VAT 300") << 6 << true << 300LL << QByteArray("510402002c01")
                                << QByteArray("9f0402002c01");
    // Rate 7 writes a nested 1119 record to the receipt. It has no totals tag, so the totals
    // record stays empty.
    QTest::newRow("5% 5.00") << 7 << true << 500LL << VAT7_500.toHex() << QByteArray();
    QTest::newRow("5% null") << 7 << false << 0LL << QByteArray("5f040a00af040100076004010000")
                             << QByteArray();
    // A negative sum writes nothing at all, not a record with the rate alone.
    QTest::newRow("5% -5.00") << 7 << true << -500LL << QByteArray() << QByteArray();
    QTest::newRow("22/122 0") << 12 << true << 0LL << VAT12_0.toHex() << QByteArray();
}

void TestVat::vatToTlv()
{
    QFETCH(int, rate);
    QFETCH(bool, hasAmount);
    QFETCH(qlonglong, value);
    QFETCH(QByteArray, receipt);
    QFETCH(QByteArray, totals);

    const FixNumber amount(100, qint64(value));
    const Vat vat(toRate(rate));
    // The null pointer is the case of no amount given. The value column is ignored in those rows.
    const Tlv tlv = vat.toTlv(hasAmount ? &amount : nullptr);
    QCOMPARE(tlv.toRawData().toHex(), receipt);
    if (receipt.isEmpty())
        QCOMPARE(tlv, Tlv());
    const Tlv totalsTlv = vat.toTotalsTlv(hasAmount ? &amount : nullptr);
    QCOMPARE(totalsTlv.toRawData().toHex(), totals);
    if (totals.isEmpty())
        QCOMPARE(totalsTlv, Tlv());
}

void TestVat::vatParseTlv_data()
{
    QTest::addColumn<QByteArray>("raw");
    QTest::addColumn<int>("rate");

    // Both arrays are in rate order, so index i belongs to rate i + 1. That is why 1106 and 1107
    // come before 1104.
    const int receiptTags[] = {1102, 1103, 1106, 1107, 1104, 1105};
    const int totalsTags[] = {1139, 1140, 1141, 1142, 1143, 1183};
    for (int i = 0; i < 6; ++i) {
        for (int tag : {receiptTags[i], totalsTags[i]}) {
            QByteArray raw;
            // Writes the tag low byte first, then length 1 and a zero value: 1102 is 0x044E, so
            // the bytes are 4E 04 01 00 00. The explicit size 3 is needed because the literal
            // contains zero bytes, at which a plain append would stop.
            raw.append(char(tag & 0xff)).append(char(tag >> 8)).append("\x01\x00\x00", 3);
            QTest::addRow("tag %d", tag) << raw << i + 1;
        }
    }
    QTest::newRow("1119 rate 7") << VAT7_500 << 7;
    QTest::newRow("1119 rate 9") << vatAmountRecord(9, QByteArray::fromHex("3930")) << 9;
    QTest::newRow("1119 rate 12") << VAT12_0 << 12;
    // Rate 3 is valid in itself but has its own tag 1106, so inside 1119 it is not accepted and
    // reads as 0.
    QTest::newRow("1119 rate 3") << vatAmountRecord(3, QByteArray::fromHex("00")) << 0;
    QTest::newRow("1120 alone") << QByteArray::fromHex("60040200f401") << 0;
    // The length 0F is 15, the full size of the nested 1119 record. A single rate is not looked
    // for inside the 1115 container.
    QTest::newRow("1115") << QByteArray::fromHex("5b040f00") + VAT7_500 << 0;
}

void TestVat::vatParseTlv()
{
    QFETCH(QByteArray, raw);
    QFETCH(int, rate);

    // Starting from a real rate shows that parsing an unsuitable record resets the rate and does
    // not just leave it alone.
    Vat vat(fdf::VatRate::Vat20);
    vat.parseTlv(fromRaw(raw));
    QCOMPARE(int(vat.rate()), rate);
}

void TestVat::amountRateAndKey()
{
    ReceiptsVatAmount entry;
    QCOMPARE(int(entry.rate()), 0);
    QCOMPARE(entry.amount().multiplier(), 100u);
    QCOMPARE(entry.amount().value(), qint64(0));
    QVERIFY(!entry.isValid());

    // The byte form stores anything; the rate form only rates 7 to 12.
    entry.setRate(quint8(3));
    QCOMPARE(int(entry.rate()), 3);
    QCOMPARE(entry.rateKey(), QString());
    QCOMPARE(entry.setRate(fdf::VatRate::Vat7_107), fdf::VatRate::Vat7_107);
    QCOMPARE(entry.rateKey(), QStringLiteral("vat7_107"));
    // An unsuitable rate does not leave the former 7/107 in place: the stored rate becomes 0, and
    // the return value reports None.
    QCOMPARE(entry.setRate(fdf::VatRate::Vat20), fdf::VatRate::None);
    QCOMPARE(int(entry.rate()), 0);

    // Rate 1 has no key, so a key that merely looks right is treated like an empty one and gives
    // rate 0.
    QCOMPARE(int(ReceiptsVatAmount(QStringLiteral("vat20"), FixNumber()).rate()), 0);
    QCOMPARE(int(ReceiptsVatAmount(QString(), FixNumber()).rate()), 0);

    const ReceiptsVatAmount byKey(QStringLiteral("vat22"), FixNumber(1000, 1500));
    QCOMPARE(byKey, ReceiptsVatAmount(11, FixNumber(1000, 1500)));
    QVERIFY(byKey != ReceiptsVatAmount(12, FixNumber(1000, 1500)));
    // The rate is the same and only the amount differs, 1.500 against 1.51, so equality has to
    // take in both parts.
    QVERIFY(byKey != ReceiptsVatAmount(11, FixNumber(100, 151)));

    ReceiptsVatAmount cleaned = byKey;
    cleaned.clean();
    QCOMPARE(cleaned, ReceiptsVatAmount());
}

void TestVat::amountValidation_data()
{
    QTest::addColumn<int>("rate");
    QTest::addColumn<qlonglong>("value");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("message");

    const QString badRate =
        QStringLiteral("Значение реквизита 1199 в составе 1119 может быть 7, 8, 9, 10, 11 или 12");
    const QString negative = QStringLiteral("Значение реквизита 1120 не может быть меньше 0");
    QTest::newRow("rate 7") << 7 << 500LL << 0 << QString();
    QTest::newRow("rate 12 zero") << 12 << 0LL << 0 << QString();
    QTest::newRow("rate 6") << 6 << 500LL << 43 << badRate;
    QTest::newRow("rate 13") << 13 << 500LL << 43 << badRate;
    // Both the rate and the sum are wrong here. The rate is checked first, so its code 43 is
    // reported and not code 2.
    QTest::newRow("rate 0 negative") << 0 << -1LL << 43 << badRate;
    QTest::newRow("negative") << 8 << -1LL << 2 << negative;
}

void TestVat::amountValidation()
{
    QFETCH(int, rate);
    QFETCH(qlonglong, value);
    QFETCH(int, code);
    QFETCH(QString, message);

    const ReceiptsVatAmount entry(quint8(rate), FixNumber(100, qint64(value)));
    QCOMPARE(entry.isValid(), code == 0);
    testsupport::verifyValidity(entry, code, message);
}

void TestVat::updateAmount_data()
{
    QTest::addColumn<uint>("heldMultiplier");
    QTest::addColumn<qlonglong>("heldValue");
    QTest::addColumn<uint>("givenMultiplier");
    QTest::addColumn<qlonglong>("givenValue");
    QTest::addColumn<uint>("multiplier");
    QTest::addColumn<qlonglong>("value");

    // A positive held amount keeps its multiplier; the given amount is brought to it.
    QTest::newRow("2.50 into 1.000") << 1000u << 1000LL << 100u << 250LL << 1000u << 2500LL;
    // 2.505 is 250.5 hundredths and gives 250, while 2.515 in the next row is 251.5 and gives 252:
    // exact halves go to the even neighbour.
    QTest::newRow("2.505 into 1.00") << 100u << 100LL << 1000u << 2505LL << 100u << 250LL;
    QTest::newRow("2.515 into 1.00") << 100u << 100LL << 1000u << 2515LL << 100u << 252LL;
    QTest::newRow("same multiplier") << 100u << 100LL << 100u << 777LL << 100u << 777LL;
    // Nothing positive held: the given amount replaces it whole.
    QTest::newRow("zero held") << 1000u << 0LL << 100u << 250LL << 100u << 250LL;
    QTest::newRow("negative held") << 1000u << -5LL << 100u << 250LL << 100u << 250LL;
}

void TestVat::updateAmount()
{
    QFETCH(uint, heldMultiplier);
    QFETCH(qlonglong, heldValue);
    QFETCH(uint, givenMultiplier);
    QFETCH(qlonglong, givenValue);
    QFETCH(uint, multiplier);
    QFETCH(qlonglong, value);

    ReceiptsVatAmount entry(7, FixNumber(heldMultiplier, qint64(heldValue)));
    entry.updateAmount(FixNumber(givenMultiplier, qint64(givenValue)));
    QCOMPARE(entry.amount().multiplier(), multiplier);
    QCOMPARE(entry.amount().value(), qint64(value));
    // Updating the amount must leave the rate alone.
    QCOMPARE(int(entry.rate()), 7);
}

void TestVat::amountToTlv()
{
    QCOMPARE(ReceiptsVatAmount(7, FixNumber(100, 500)).toTlv().toRawData(), VAT7_500);
    QCOMPARE(ReceiptsVatAmount(12, FixNumber(100, 0)).toTlv().toRawData(), VAT12_0);
    // The scaled value is written as it is held.
    QCOMPARE(ReceiptsVatAmount(9, FixNumber(1000, 12345)).toTlv().toRawData(),
             vatAmountRecord(9, QByteArray::fromHex("3930")));
    // Only a valid entry is written. A negative sum and a rate outside 7 to 12 each give an empty
    // record, not a partial one.
    QCOMPARE(ReceiptsVatAmount(7, FixNumber(100, -500)).toTlv(), Tlv());
    QCOMPARE(ReceiptsVatAmount(2, FixNumber(100, 500)).toTlv(), Tlv());
}

void TestVat::amountParseTlv()
{
    ReceiptsVatAmount entry;
    entry.parseTlv(fromRaw(VAT7_500));
    QCOMPARE(entry, ReceiptsVatAmount(7, FixNumber(100, 500)));
    QCOMPARE(entry.amount().multiplier(), 100u);

    // An unknown child is skipped with a warning; the others still count.
    QTest::ignoreMessage(QtWarningMsg, "UNSUPPORTED TAG 1121");
    // The children are 1199 with rate 0A = 10, the unknown 1121, and 1120 with 39 30, which is
    // 0x3039 = 12345. The entry still holds the previous record, so this also shows that old
    // contents are overwritten.
    entry.parseTlv(fromHex("5f041000af0401000a6104010001600402003930"));
    QCOMPARE(entry, ReceiptsVatAmount(10, FixNumber(100, 12345)));

    // A rate outside 7 to 12 reads as 0; a negative sum is kept as read.
    entry.parseTlv(fromRaw(vatAmountRecord(1, QByteArray::fromHex("f401"))));
    QCOMPARE(int(entry.rate()), 0);
    QCOMPARE(entry.amount().value(), qint64(500));
    // The eight bytes are little-endian two's complement for -5, so the sum is read as a signed
    // number. Parsing accepts it, and the validity check below is what rejects it.
    entry.parseTlv(fromRaw(vatAmountRecord(8, QByteArray::fromHex("fbffffffffffffff"))));
    QCOMPARE(int(entry.rate()), 8);
    QCOMPARE(entry.amount().value(), qint64(-5));
    QVERIFY(!entry.isValid());

    // Another tag only cleans.
    entry.parseTlv(fromHex("60040200f401"));
    QCOMPARE(entry, ReceiptsVatAmount());
}

void TestVat::amountsSetAmount()
{
    ReceiptsVatAmounts amounts;
    QVERIFY(amounts.isEmpty());
    // A set with no sums counts as invalid, so isValid() also tells that there is something to
    // write.
    QVERIFY(!amounts.isValid());

    // The slot is still empty, so the entry is created with the given rate and takes over the
    // given multiplier.
    amounts.setAmount(7, FixNumber(100, 250));
    QVERIFY(amounts.vat5().has_value());
    QCOMPARE(amounts.vat5()->amount().multiplier(), 100u);
    QCOMPARE(amounts.vat5()->amount().value(), qint64(250));
    QCOMPARE(int(amounts.vat5()->rate()), 7);

    // A filled slot keeps its multiplier.
    amounts.setVat7(ReceiptsVatAmount(8, FixNumber(1000, 1000)));
    amounts.setAmount(8, FixNumber(100, 250));
    QCOMPARE(amounts.vat7()->amount().multiplier(), 1000u);
    QCOMPARE(amounts.vat7()->amount().value(), qint64(2500));

    // Rates without a slot change nothing.
    const ReceiptsVatAmounts before = amounts;
    // Rates 1 and 6 are real rates without a slot here, and 13 is no rate at all. All three are
    // ignored silently.
    amounts.setAmount(1, FixNumber(100, 100));
    amounts.setAmount(6, FixNumber(100, 100));
    amounts.setAmount(13, FixNumber(100, 100));
    QCOMPARE(amounts, before);

    amounts.clean();
    QVERIFY(amounts.isEmpty());
    QCOMPARE(amounts, ReceiptsVatAmounts());
}

void TestVat::amountsSlots()
{
    ReceiptsVatAmounts amounts;
    // Each rate gets its own sum, 700 for rate 7 up to 1200 for rate 12, so two slots mixed up
    // would show.
    for (int r = 7; r <= 12; ++r)
        amounts.setAmount(quint8(r), FixNumber(100, r * 100));
    // The list follows rate order, so index i must hold rate 7 + i.
    const QList<ReceiptsVatAmounts::Slot> entries = {amounts.vat5(),     amounts.vat7(),
                                                     amounts.vat5_105(), amounts.vat7_107(),
                                                     amounts.vat22(),    amounts.vat22_122()};
    for (int i = 0; i < entries.size(); ++i) {
        QVERIFY(entries[i].has_value());
        QCOMPARE(*entries[i], ReceiptsVatAmount(quint8(7 + i), FixNumber(100, (7 + i) * 100)));
    }
    QVERIFY(amounts.isValid());

    ReceiptsVatAmounts other = amounts;
    QCOMPARE(other, amounts);
    other.setVat22(std::nullopt);
    QVERIFY(!other.vat22().has_value());
    QVERIFY(other != amounts);
    // The slot is filled again but one kopeck off, so comparing sets must look at the sums and not
    // only at which slots are filled.
    other.setVat22(ReceiptsVatAmount(11, FixNumber(100, 1101)));
    QVERIFY(other != amounts);
    other.setVat22(ReceiptsVatAmount(11, FixNumber(100, 1100)));
    QCOMPARE(other, amounts);
}

void TestVat::amountsToTlv()
{
    ReceiptsVatAmounts amounts;
    // Filled out of order; written in slot order.
    amounts.setAmount(12, FixNumber(100, 0));
    amounts.setAmount(7, FixNumber(100, 500));
    // Rate 7 comes first although it was set last. The length 1D is 29, the 15 bytes of the first
    // record plus the 14 of the second.
    QCOMPARE(amounts.toTlv().toRawData().toHex(), QByteArray("5b041d00"
                                                             "5f040b00af0401000760040200f401"
                                                             "5f040a00af0401000c6004010000"));
}

void TestVat::amountsToTlvEmptyOrInvalid()
{
    ReceiptsVatAmounts amounts;
    // An empty set gives an empty record, not a 1115 header of zero length.
    QCOMPARE(amounts.toTlv(), Tlv());

    // One bad slot spoils the whole record.
    amounts.setAmount(7, FixNumber(100, 500));
    // The setter stores the entry without checking it, so a bad sum shows up only in isValid() and
    // toTlv(). The good 5% sum is not written either.
    amounts.setVat22(ReceiptsVatAmount(11, FixNumber(100, -1)));
    QVERIFY(!amounts.isValid());
    QCOMPARE(amounts.toTlv(), Tlv());
    // Here the sum is fine but rate 3 is not one of 7 to 12, which blocks the record in the same
    // way.
    amounts.setVat22(ReceiptsVatAmount(3, FixNumber(100, 1)));
    QCOMPARE(amounts.toTlv(), Tlv());
}

void TestVat::amountsParseTlv()
{
    ReceiptsVatAmounts amounts;
    amounts.parseTlv(amountsRecord({
        vatAmountRecord(7, QByteArray::fromHex("64")), // 1.00, replaced below
        vatAmountRecord(3, QByteArray::fromHex("64")), // no slot: dropped
        vatAmountRecord(9, QByteArray::fromHex("fbffffffffffffff")), // negative: dropped
        vatAmountRecord(12, QByteArray::fromHex("2c01")),
        vatAmountRecord(7, QByteArray::fromHex("c800")),
    }));
    // The later record for rate 7 wins: C8 is 200, and the earlier 100 is neither kept nor added.
    QCOMPARE(amounts.vat5(), ReceiptsVatAmounts::Slot(ReceiptsVatAmount(7, FixNumber(100, 200))));
    QCOMPARE(amounts.vat22_122(),
             ReceiptsVatAmounts::Slot(ReceiptsVatAmount(12, FixNumber(100, 300))));
    // Slot 9 stays empty because its sum was negative. A single entry would keep such a sum when
    // parsed, but the set drops it, so one bad child does not make the whole set invalid.
    QVERIFY(!amounts.vat7().has_value());
    QVERIFY(!amounts.vat5_105().has_value());
    QVERIFY(!amounts.vat7_107().has_value());
    QVERIFY(!amounts.vat22().has_value());

    // What was written reads back the same.
    ReceiptsVatAmounts copy;
    // The round trip is exact because the sums here use multiplier 100, the one that parsing gives
    // them. The record itself does not carry a multiplier.
    copy.parseTlv(amounts.toTlv());
    QCOMPARE(copy, amounts);
}

void TestVat::amountsParseWrongTag()
{
    ReceiptsVatAmounts amounts;
    amounts.setAmount(7, FixNumber(100, 500));
    amounts.setAmount(10, FixNumber(100, 700));
    // A 1119 record is accepted only as a child of 1115, not in its place. The old sums are
    // cleared all the same, so a failed parse leaves no stale data.
    amounts.parseTlv(fromRaw(VAT7_500));
    QVERIFY(amounts.isEmpty());

    amounts.setAmount(7, FixNumber(100, 500));
    // The set is filled again first, otherwise it would already be empty and the check would prove
    // nothing.
    amounts.parseTlv(Tlv());
    QVERIFY(amounts.isEmpty());
}

// Supplies main() with a QCoreApplication, so no display is needed. The moc output is included
// below because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_GUILESS_MAIN(TestVat)
#include "tst_vat.moc"
