/*
 * Checks a receipt item from the inside out: the bytes of its records, reading them back, cost
 * arithmetic at the edge of 64 bits, the order of the validity checks, and reading from and
 * writing to maps. Most tests take the valid item of VALID_JSON, change one thing and look at the
 * error code and text that follow. Expected bytes are written by hand, so that writer and reader
 * cannot agree on the same mistake. The default locale is set once at the start, and a test that
 * switches it has to put it back itself.
 */
#include <QtTest>

#include "data/receiptoperation.h"
#include "data/simplereceiptoperation.h"
#include "tests/testsupport.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <functional>
#include <limits>
#include <memory>

// Records below are written out by hand: tag and length little-endian, then the value; texts in
// CP866. Tags: 1059 23 04, 1212 BC 04, 1030 06 04, 1214 BE 04, 1199 AF 04, 1079 37 04,
// 1043 13 04, 1023 FF 03, 2108 3C 08, 1222 C6 04, 1226 CA 04, 1224 C8 04, 1198 AE 04,
// 1200 B0 04, 1162 8A 04.
// 1234567894 is a made-up taxpayer number with a correct check digit.
namespace {

using testsupport::money;
using testsupport::tags;
using testsupport::useCLocale;

// The check digit matters: a number with a wrong one is refused by the agent checks and written as
// zeros in the record.
const QString INN10 = QStringLiteral("1234567894");

// {"quantity":"1","name":"Tea","price":"10","type":1,"paymentType":4,"vatRate":1}
const char *const TEA_HEX = "23042f00"
                            "bc04010001" // 1212 commodity
                            "06040300546561" // 1030 "Tea"
                            "be04010004" // 1214 full payment
                            "af04010001" // 1199 20%
                            "37040200e803" // 1079 1000 kopecks
                            "13040200e803" // 1043 1000 kopecks
                            "ff03040005a08601" // 1023 five decimals, 100000
                            "3c08010000"; // 2108 pieces

// Ends the program on bad text, because that is a mistake in the test data and not a result.
// QVERIFY could not be used here: it leaves with a plain return, and this function has to return a
// map.
QVariantMap json(const char *text)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray(text), &error);
    if (error.error != QJsonParseError::NoError)
        qFatal("bad JSON in test data: %s", text);
    return doc.object().toVariantMap();
}

// Passes all checks as it stands. It gives no cost, so the cost is computed: 33.33 x 3 = 99.99, a
// figure several tests build on.
const char *const VALID_JSON = R"({"quantity":"3","name":"Tea","price":"33.33","type":1,
                                   "paymentType":4,"vatRate":1})";

// Takes the quantity in hundred-thousandths: 300000 is 3 and 50000 is 0.5.
FixNumber qty(qint64 scaled)
{
    return FixNumber(100000, scaled);
}

// Unwraps the item record into its child records and stops the run if the outer tag is another
// one, since nothing after that would make sense.
Tlv::Stlv records(const SimpleReceiptOperation &item)
{
    const Tlv record = item.toTlv();
    if (record.tag() != SimpleReceiptOperation::TAG)
        qFatal("not an item record");
    return record.toStlv();
}

// Returns the first record with the tag and an empty Tlv if there is none. Tests for absence
// therefore look at the list of tags instead.
Tlv child(const Tlv::Stlv &list, quint16 tag)
{
    for (const Tlv &tlv : list) {
        if (tlv.tag() == tag)
            return tlv;
    }
    return Tlv();
}

ProviderData provider()
{
    ProviderData data;
    data.setName(QStringLiteral("ИП Иванов"));
    data.setPhones({QStringLiteral("+79001234567")});
    return data;
}

using MapEdit = std::function<void(QVariantMap &)>;

// One edit per step of isValid, in the order of the steps, each breaking only its own step.
const QList<MapEdit> &stepBreaks()
{
    // The position in this list ties an edit to the row, code and message of the same index in
    // isValidStepOrder_data, so a new step has to be added to all of them at the same place.
    static const QList<MapEdit> breaks = {
        [](QVariantMap &m) { m.insert("price", 10); },
        [](QVariantMap &m) { m.remove("type"); },
        [](QVariantMap &m) { m.insert("paymentType", 8); },
        [](QVariantMap &m) { m.insert("quantity", "0"); },
        [](QVariantMap &m) { m.insert("name", "  "); },
        [](QVariantMap &m) { m.insert("vatRate", 13); },
        [](QVariantMap &m) { m.insert("agentFlag", 2); },
        [](QVariantMap &m) { m.insert("countryCode", "643"); },
        [](QVariantMap &m) {
            // The step for industry requisites comes last, and its message is written by the
            // property itself and not by the item.
            m.insert("industryProperties",
                     QVariantList{QVariantMap{{"fedId", "99"}, {"value", "x"}}});
        },
    };
    return breaks;
}

} // namespace

// Slots ending in _data supply the rows for the test of the same name, which then runs once for
// each row with a new item of its own.
class TstReceiptItem : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void defaults();
    void goldenRecord();
    void quantityFvln_data();
    void quantityFvln();
    void tlvConditionalRecords();
    void tlvReadBack();
    void unknownChildTag();

    void calcCost_data();
    void calcCost();
    void checkSumsTolerance_data();
    void checkSumsTolerance();
    void overflowIsInvalid();

    void isValidStepOrder_data();
    void isValidStepOrder();
    void agentChecks_data();
    void agentChecks();
    void originChecks_data();
    void originChecks();

    void refusedSums_data();
    void refusedSums();
    void refusedSumForgottenBySetter();
    void mapReading();
    void integerKeys_data();
    void integerKeys();
    void mapRoundTrip();
    void externalMap();

    void priceSetters();
    void quantitySteps();
    void quantityStepsNearLimit_data();
    void quantityStepsNearLimit();
    void quantityBeyondCost_data();
    void quantityBeyondCost();
    void vatSums();
    void derivedOverridesTakePart();
};

void TstReceiptItem::initTestCase()
{
    // Runs once, before the first test, and not before each one. externalMap, which switches to a
    // Russian locale, therefore goes back to this one by itself.
    useCLocale();
}

void TstReceiptItem::defaults()
{
    SimpleReceiptOperation item;
    // A new item counts as one piece, and quantities have five decimals: 1 is 100000 at 100000.
    QCOMPARE(item.quantity().multiplier(), 100000u);
    QCOMPARE(item.quantity().value(), 100000);
    QCOMPARE(item.paymentType(), fdf::ItemPaymentType::FullPayment);
    // price() reads as 0.00 without a price, so hasPrice() is needed to tell no price from a price
    // of zero.
    QVERIFY(!item.hasPrice());
    QCOMPARE(item.price().multiplier(), 100u);
    QCOMPARE(item.price().value(), 0);

    item.setName(QStringLiteral("x"));
    item.clean();
    QCOMPARE(item.quantity().multiplier(), 100000u);
    // A cleaned item has quantity 0 and not 1. Reading starts from a cleaned item, so a quantity
    // that is not supplied cannot pass for one piece.
    QCOMPARE(item.quantity().value(), 0);
    // The payment method goes back to full payment, the same as in a new item.
    QCOMPARE(item.paymentType(), fdf::ItemPaymentType::FullPayment);
    QVERIFY(item.name().isEmpty());
}

void TstReceiptItem::goldenRecord()
{
    const SimpleReceiptOperation item(
        json(R"({"quantity":"1","name":"Tea","price":"10","type":1,"paymentType":4,"vatRate":1})"));
    // The length 2f00 is 47 bytes: four one-byte records of 5, the name of 7, two sums of 6 and
    // the quantity of 8. The cost record is there although the map gives no cost.
    QCOMPARE(item.toTlv().toRawData().toHex(), QByteArray(TEA_HEX));
    QVERIFY(item.isValid());
}

void TstReceiptItem::quantityFvln_data()
{
    QTest::addColumn<QVariant>("quantity");
    QTest::addColumn<QByteArray>("hex");
    // The value starts with the number of decimals, 05, then the number in as few little-endian
    // bytes as it needs: 150000 is 0x0249f0, written f04902.
    QTest::newRow("text 1.5") << QVariant(QStringLiteral("1.5")) << QByteArray("ff03040005f04902");
    // The same quantity in the form that toMap writes, with multiplier and value; it must give the
    // same bytes as the text.
    QTest::newRow("map 150000 at 100000")
        << QVariant(QVariantMap{{"rm", 100000}, {"value", 150000}})
        << QByteArray("ff03040005f04902");
    // A comma is accepted as the decimal sign. 0.001 is 100 hundred-thousandths, which fits one
    // byte, so the length is 2.
    QTest::newRow("comma 0,001") << QVariant(QStringLiteral("0,001")) << QByteArray("ff0302000564");
}

void TstReceiptItem::quantityFvln()
{
    QFETCH(QVariant, quantity);
    QFETCH(QByteArray, hex);
    QVariantMap map = json(VALID_JSON);
    // Replaces the quantity of 3, so the row's own value is the one written.
    map.insert("quantity", quantity);
    const SimpleReceiptOperation item(map);
    // The raw data includes tag and length, which is how a wrong number of bytes shows.
    QCOMPARE(child(records(item), 1023).toRawData().toHex(), hex);
}

void TstReceiptItem::tlvConditionalRecords()
{
    // An advance may go without a name, and then carries no 1030.
    SimpleReceiptOperation advance(json(VALID_JSON));
    advance.setName(QString());
    advance.setPaymentType(fdf::ItemPaymentType::Advance);
    // The name record is left out for this payment method when the name is empty.
    QVERIFY(!tags(records(advance)).contains(1030));
    // Back to a method that needs a name, with the name still empty.
    advance.setPaymentType(fdf::ItemPaymentType::FullPayment);
    // An empty name is still written (and refused by isValid first).
    QVERIFY(advance.toTlv().value().toHex().startsWith("bc04010001"
                                                       "06040000"
                                                       "be04010004"));

    // No agent: no agent records, whatever data the item holds.
    SimpleReceiptOperation item(json(VALID_JSON));
    // The item now holds data for all the agent records, so leaving them out is the work of the
    // agent flag alone.
    item.setProviderData(provider());
    item.setProviderInn(INN10);
    item.setAgentData(AgentData(QVariantMap{{"agentPhones", QStringList{"+79001234567"}}}));
    // Four tags: the flag, the supplier's number, the supplier's data and the agent's data.
    for (quint16 tag : {1222, 1226, 1224, 1223})
        QVERIFY(!tags(records(item)).contains(tag));
    // Two bits are no agent kind either.
    item.setAgentFlag(fdf::ItemPayAgentFlag(3));
    // 3 sets the bits 1 and 2 together. Just one kind is allowed, so the flag counts as none, and
    // its own record is dropped too.
    QVERIFY(!tags(records(item)).contains(1222));

    // An attorney: flag, supplier number and data, never agent data.
    item.setAgentFlag(fdf::ItemPayAgentFlag::Attorney);
    Tlv::Stlv list = records(item);
    // The attorney bit is 16, written as the byte 10 in hex.
    QCOMPARE(child(list, 1222).toRawData().toHex(), QByteArray("c604010010"));
    // The number has a fixed width of twelve: ten digits and two blanks, 2020, at the end.
    QCOMPARE(child(list, 1226).toRawData().toHex(), QByteArray("ca040c00313233343536373839342020"));
    // The length 1d is 29 bytes: the name in 1225 takes 4 + 9 and the phone in 1171 takes 4 + 12.
    QCOMPARE(child(list, 1224).toRawData().toHex(),
             QByteArray("c8041d00c9040900888f2088a2a0adaea293040c002b3739303031323334353637"));
    // The agent data set above is still in the item, but this kind of agent does not write it.
    QVERIFY(!tags(list).contains(1223));
    const QList<quint16> order = tags(list);
    // The supplier's number comes before the supplier's data although its tag is the higher one,
    // so the records must not be sorted by tag.
    QVERIFY(order.indexOf(1222) < order.indexOf(1226));
    QVERIFY(order.indexOf(1226) < order.indexOf(1224));
    // A supplier number that is not valid goes as twelve zeros.
    item.setProviderInn(QStringLiteral("123"));
    QCOMPARE(child(records(item), 1226).value(), QByteArray("000000000000"));

    // Origin only when both parts are given.
    item.setCountryCode(QStringLiteral("643"));
    // The country alone writes nothing, because the declaration belongs to it.
    QVERIFY(!tags(records(item)).contains(1230));
    item.setDeclarationNumber(QStringLiteral("10702070/010124/0000001"));
    list = records(item);
    QCOMPARE(child(list, 1230).toString(), QStringLiteral("643"));
    QCOMPARE(child(list, 1231).toString(), QStringLiteral("10702070/010124/0000001"));

    // An unknown unit is written as pieces; 255 as it is.
    item.setUnit(fdf::ItemUnit(7));
    QCOMPARE(child(records(item), 2108).toRawData().toHex(), QByteArray("3c08010000"));
    item.setUnit(fdf::ItemUnit::OtherUnit);
    // 255 is a value of its own for other units and must not fall back to pieces as 7 does.
    QCOMPARE(child(records(item), 2108).toRawData().toHex(), QByteArray("3c080100ff"));

    // The VAT sums never go to the storage.
    item.setPriceVat(money(555));
    item.setCostVat(money(1666));
    // The reader does accept both tags, as tlvReadBack shows; writing and reading differ here on
    // purpose.
    QVERIFY(!tags(records(item)).contains(1198));
    QVERIFY(!tags(records(item)).contains(1200));
}

void TstReceiptItem::tlvReadBack()
{
    SimpleReceiptOperation original(json(VALID_JSON));
    original.setAgentFlag(fdf::ItemPayAgentFlag::Attorney);
    original.setProviderInn(INN10);
    original.setProviderData(provider());
    original.setExciseTax(money(150));
    original.setCountryCode(QStringLiteral("643"));
    original.setDeclarationNumber(QStringLiteral("10702070/010124/0000001"));
    original.setUnit(fdf::ItemUnit::Kilogram);
    original.setAdditionalParam(QStringLiteral("доп"));
    // Checked before writing, so that a failure further down points to the records and not to the
    // data.
    QVERIFY(original.isValid());

    Tlv::Stlv list = records(original);
    // The VAT sums as a storage archive may carry them.
    Tlv priceVat;
    // At 20% the computed sums would be close to 5.56 and 16.67. The figures 589 and 1768 differ
    // from both, so they can come from nowhere but these records.
    priceVat.setRawData(QByteArray::fromHex("ae0402004d02")); // 1198 589
    Tlv costVat;
    costVat.setRawData(QByteArray::fromHex("b0040200e806")); // 1200 1768
    list.append(priceVat);
    list.append(costVat);

    SimpleReceiptOperation item;
    // Reading must replace whatever the item held before.
    item.setName(QStringLiteral("stale"));
    item.parseTlvList(list);
    QCOMPARE(item.name(), QStringLiteral("Tea"));
    QCOMPARE(item.quantity().multiplier(), 100000u);
    QCOMPARE(item.quantity().value(), 300000);
    QCOMPARE(item.price().value(), 3333);
    // 33.33 x 3, the cost that the writer computed and put into 1043.
    QCOMPARE(item.cost().value(), 9999);
    QCOMPARE(item.type(), fdf::ReceiptOperationType::Commodity);
    QCOMPARE(item.paymentType(), fdf::ItemPaymentType::FullPayment);
    QCOMPARE(item.vatRate(), fdf::VatRate::Vat20);
    QCOMPARE(item.agentFlag(), fdf::ItemPayAgentFlag::Attorney);
    // The two blanks after a ten-digit number are gone.
    QCOMPARE(item.providerInn(), INN10);
    // The supplier's data has to come back as a set value, not just as a flag without content.
    QVERIFY(item.providerData().has_value());
    QCOMPARE(item.providerData()->name(), provider().name());
    QCOMPARE(item.exciseTax(), std::optional<FixNumber>(money(150)));
    QCOMPARE(item.countryCode(), QStringLiteral("643"));
    QCOMPARE(item.declarationNumber(), QStringLiteral("10702070/010124/0000001"));
    QCOMPARE(item.unit(), fdf::ItemUnit::Kilogram);
    QCOMPARE(item.additionalParam(), QStringLiteral("доп"));
    // Given VAT sums win over the computed ones.
    QCOMPARE(item.priceVat().value(), 589);
    QCOMPARE(item.costVat().value(), 1768);
    // Valid with 17.68 as the VAT on 99.99, where the rate gives about 16.67: a given VAT sum that
    // differs is accepted.
    QVERIFY(item.isValid());

    // Without 1023 the quantity stays at the cleaned 0.
    Tlv::Stlv noQuantity;
    for (const Tlv &tlv : list) {
        if (tlv.tag() != 1023)
            noQuantity.append(tlv);
    }
    // The same item is read again: its earlier quantity of 3 must be gone, not carried over.
    item.parseTlvList(noQuantity);
    QCOMPARE(item.quantity().multiplier(), 100000u);
    QCOMPARE(item.quantity().value(), 0);
}

void TstReceiptItem::unknownChildTag()
{
    SimpleReceiptOperation item(json(VALID_JSON));
    const SimpleReceiptOperation before = item;
    Tlv unknown;
    // 8a04 is 1162, a tag the plain item does not read, followed by the length 2 and the bytes
    // abcd.
    unknown.setRawData(QByteArray::fromHex("8a040200abcd"));
    // The test fails if this warning does not come, so tag and value in hex have to be logged just
    // like this.
    QTest::ignoreMessage(QtWarningMsg, "UNKNOWN TAG 1162 abcd");
    item.parseChildTlv(unknown);
    // An unknown record is reported and otherwise ignored; it changes no field.
    QVERIFY(item == before);
}

void TstReceiptItem::calcCost_data()
{
    // Prices are in kopecks, quantities in hundred-thousandths. The cost is price x quantity /
    // 100000, rounded to whole kopecks with exact halves going to the even neighbour.
    QTest::addColumn<qint64>("price");
    QTest::addColumn<qint64>("quantity");
    QTest::addColumn<qint64>("cost");

    QTest::newRow("33.33 x 3") << qint64(3333) << qint64(300000) << qint64(9999);
    // 1000 x 33300 / 100000 = 333, with nothing to round.
    QTest::newRow("10.00 x 0.333") << qint64(1000) << qint64(33300) << qint64(333);
    // 2.50001 kopecks is just over the half and goes up to 3; an exact 2.5 would go to 2.
    QTest::newRow("0.01 x 2.50001, above the half") << qint64(1) << qint64(250001) << qint64(3);
    // 5 x 50000 / 100000 = 2.5, an exact half, goes down to the even 2.
    QTest::newRow("0.05 x 0.5, half to even 0.02") << qint64(5) << qint64(50000) << qint64(2);
    // 7.5 goes up to the even 8. Together with the row above it rules out rounding halves in one
    // fixed direction.
    QTest::newRow("0.15 x 0.5, half to even 0.08") << qint64(15) << qint64(50000) << qint64(8);
    QTest::newRow("0.01 x 2.49999, below the half") << qint64(1) << qint64(249999) << qint64(2);
    QTest::newRow("0 x 5") << qint64(0) << qint64(500000) << qint64(0);
    // -7.5 becomes -8, the mirror image of 7.5, so the sign does not change the rounding.
    QTest::newRow("-0.15 x 0.5, as the magnitude") << qint64(-15) << qint64(50000) << qint64(-8);
    // Products beyond 64 bits whose cost still fits.
    QTest::newRow("wide 10^10 roubles x 100000")
        << qint64(1000000000000) << qint64(10000000000) << qint64(100000000000000000);
    // The product is about 5 x 10^19, beyond a signed 64-bit number, and the exact cost ends in
    // 0.5. The half must still be seen after the wide division, and the even neighbour is the
    // lower one.
    QTest::newRow("wide half to even, down")
        << qint64(1000000000000001) << qint64(50000) << qint64(500000000000000);
    // Ends in 1.5, so the even neighbour is the upper one, 2.
    QTest::newRow("wide half to even, up")
        << qint64(1000000000000003) << qint64(50000) << qint64(500000000000002);
    // The exact cost is 4611778252147756451.258. A double cannot hold that many digits, so
    // arithmetic in floating point would miss the last ones.
    QTest::newRow("wide max x 0.50001")
        << std::numeric_limits<qint64>::max() << qint64(50001) << qint64(4611778252147756451);
    // The product is 100000 times the largest number and yet the cost is that number itself, so
    // the overflow test must look at the quotient and not at the product.
    QTest::newRow("wide max x 1") << std::numeric_limits<qint64>::max() << qint64(100000)
                                  << std::numeric_limits<qint64>::max();
}

void TstReceiptItem::calcCost()
{
    QFETCH(qint64, price);
    QFETCH(qint64, quantity);
    QFETCH(qint64, cost);
    SimpleReceiptOperation item;
    // The optional form of the setter is used because the plain one drops a negative price, and
    // one row has such a price.
    item.setPrice(std::optional<FixNumber>(money(price)));
    item.setQuantity(qty(quantity));
    bool ok = false;
    const FixNumber computed = item.calcCost(&ok);
    // A cost of 0 is a proper result, as in the row 0 x 5, so failure is told by ok and not by the
    // value.
    QVERIFY(ok);
    QCOMPARE(computed.multiplier(), 100u);
    QCOMPARE(computed.value(), cost);
    // Without a given cost the cost is the computed one.
    QCOMPARE(item.cost().value(), cost);
}

void TstReceiptItem::checkSumsTolerance_data()
{
    // The computed cost is 99.99. A given cost may differ from it by one kopeck either way, so
    // 99.98 to 100.00 pass and the next values on both sides fail.
    QTest::addColumn<qint64>("cost");
    QTest::addColumn<bool>("valid");
    QTest::newRow("99.97") << qint64(9997) << false;
    QTest::newRow("99.98") << qint64(9998) << true;
    QTest::newRow("99.99") << qint64(9999) << true;
    QTest::newRow("100.00") << qint64(10000) << true;
    QTest::newRow("100.01") << qint64(10001) << false;
}

void TstReceiptItem::checkSumsTolerance()
{
    QFETCH(qint64, cost);
    QFETCH(bool, valid);
    SimpleReceiptOperation item(json(VALID_JSON));
    item.setCost(money(cost));
    CoreApiConst::ErrorCode code = CoreApiConst::Ok;
    QString message;
    QCOMPARE(item.checkSums(code, message), valid);
    // The full check must come to the same verdict, which shows that it runs the sums check and
    // hands on its code and text.
    QCOMPARE(item.isValid(code, message), valid);
    if (!valid) {
        QCOMPARE(int(code), 35);
        // The text is compared as a whole, including the blank at its end.
        QCOMPARE(message, QStringLiteral("Некорректное стоимости предмета расчета "));
    } else {
        QCOMPARE(int(code), 0);
        // Success leaves no text behind.
        QVERIFY(message.isEmpty());
    }
}

void TstReceiptItem::overflowIsInvalid()
{
    SimpleReceiptOperation item(json(VALID_JSON));
    item.setPrice(money(std::numeric_limits<qint64>::max()));
    // 1.00001 pieces at the largest price is just over what 64 bits can hold.
    item.setQuantity(qty(100001));
    bool ok = true;
    // On overflow the value is 0 and ok turns false. Without the flag the item would look as if it
    // cost nothing.
    QCOMPARE(item.calcCost(&ok).value(), 0);
    QVERIFY(!ok);
    CoreApiConst::ErrorCode code = CoreApiConst::Ok;
    QString message;
    // The item gives no cost here, so the refusal comes from the failed computation itself.
    QVERIFY(!item.isValid(code, message));
    QCOMPARE(int(code), 35);
    QCOMPARE(message, QStringLiteral("Некорректное стоимости предмета расчета "));
    // A given cost does not hide it.
    item.setCost(money(std::numeric_limits<qint64>::max()));
    // The given cost is compared with the computed one, and without a computed one there is
    // nothing to accept it by.
    QVERIFY(!item.isValid(code, message));
    QCOMPARE(int(code), 35);
    // One unit fits.
    item.setQuantity(qty(100000));
    // With one piece the computed cost is the largest number, equal to the one given above, so the
    // item passes.
    QVERIFY(item.isValid(code, message));
}

void TstReceiptItem::isValidStepOrder_data()
{
    // Each row breaks its own step and every step after it: the first broken step must answer.
    QTest::addColumn<int>("firstBroken");
    // The code alone would not name the step, since 38 and 1304 occur more than once; the message
    // tells them apart.
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("message");

    // These three lists and stepBreaks() are matched by index, so they must keep the same order
    // and length.
    const QStringList rows = {"0 sum format", "1 type",  "2 payment method", "3 sums",    "4 name",
                              "5 VAT rate",   "6 agent", "7 origin",         "8 industry"};
    // The price in the wrong format answers first with 2, ahead of even a missing type.
    const QList<int> codes = {2, 38, 38, 37, 38, 43, 39, 1304, 1304};
    const QStringList messages = {
        "Некорректный формат суммы: price",
        "Реквизит 1212 (признак предмета расчета) отсутствует или содержит некорректное "
        "значение",
        "Реквизит 1214 (признак способа расчета) отсутствует или содержит некорректное значение",
        "Не указано количество товара",
        "Реквизит 1030 (наименование предмета расчета) не может быть пустым",
        "Не указан реквизит 1199 (ставка НДС) отсутствует или содержит некорректное значение",
        "Не хватает реквизита 1223 (данные агента)",
        "Реквизит 1231 (номер декларации на товар)  не может быть пустым",
        QString(), // the industry requisite's own text
    };
    for (int i = 0; i < rows.size(); ++i)
        QTest::newRow(qPrintable(rows.at(i))) << i << codes.at(i) << messages.at(i);
    // One past the last edit: the loop in the test then breaks nothing, and the valid item must
    // give code 0 and no text.
    QTest::newRow("all pass") << int(stepBreaks().size()) << 0 << QString();
}

void TstReceiptItem::isValidStepOrder()
{
    QFETCH(int, firstBroken);
    QFETCH(int, code);
    QFETCH(QString, message);

    QVariantMap map = json(VALID_JSON);
    // Row 3, for example, applies the edits 3 to 8. If a later check ran ahead of the sums check,
    // its code would appear instead of 37.
    for (int i = firstBroken; i < stepBreaks().size(); ++i)
        stepBreaks().at(i)(map);
    const SimpleReceiptOperation item(map);

    // Code and text start with leftovers, because isValid has to overwrite both, also when the
    // item is valid.
    CoreApiConst::ErrorCode gotCode = CoreApiConst::ErrBadTagValue;
    QString gotMessage = QStringLiteral("stale");
    const bool valid = item.isValid(gotCode, gotMessage);
    QCOMPARE(valid, code == 0);
    // The short form without arguments has to agree with the long one.
    QCOMPARE(item.isValid(), valid);
    QCOMPARE(int(gotCode), code);
    // In the last row the industry property is the one thing wrong. Its text is taken from the
    // property instead of being repeated in the table.
    if (firstBroken == stepBreaks().size() - 1) {
        CoreApiConst::ErrorCode ownCode = CoreApiConst::Ok;
        QString ownMessage;
        QVERIFY(!item.industryProperties().constFirst().isValid(false, ownCode, ownMessage));
        QCOMPARE(gotMessage, ownMessage);
    } else {
        QCOMPARE(gotMessage, message);
    }
}

void TstReceiptItem::agentChecks_data()
{
    QTest::addColumn<int>("flag");
    QTest::addColumn<bool>("withAgentData");
    QTest::addColumn<QString>("providerInn");
    QTest::addColumn<bool>("withProvider");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("message");

    const QString noInn = QStringLiteral("Не корректное значение реквизита 1226 (ИНН поставщика)");
    QTest::newRow("no agent") << 0 << false << QString() << false << 0 << QString();
    // 3 combines two kinds and is treated as no agent, so nothing about an agent is asked for.
    QTest::newRow("two bits count as no agent")
        << 3 << false << QString() << false << 0 << QString();
    // 16 is the attorney. Such an agent needs the supplier's number and data but no agent data.
    QTest::newRow("attorney without agent data") << 16 << false << INN10 << true << 0 << QString();
    // For 2 the agent data is required, and it is asked for before anything about the supplier.
    QTest::newRow("bank subagent without agent data")
        << 2 << false << INN10 << true << 39
        << QStringLiteral("Не хватает реквизита 1223 (данные агента)");
    // Agent data is given here and the item is still refused with 39. The text is left empty in
    // the table, which makes the test skip comparing it.
    QTest::newRow("commission agent with agent data")
        << 32 << true << INN10 << true << 39 << QString();
    // The agent data is complete, so the check gets as far as the supplier's number: 40 for the
    // number, 41 for the data.
    QTest::newRow("pay agent, supplier number missing")
        << 4 << true << QString() << true << 40 << noInn;
    // Ten digits but the wrong last one: the first nine ask for the check digit 4, as in INN10. A
    // number of the right length is not enough.
    QTest::newRow("pay agent, supplier number wrong")
        << 4 << true << "1234567890" << true << 40 << noInn;
    QTest::newRow("pay agent, no supplier data")
        << 4 << true << INN10 << false << 41
        << QStringLiteral("Не хватает реквизита 1224 (данные поставщика)");
    QTest::newRow("pay agent complete") << 4 << true << INN10 << true << 0 << QString();
}

void TstReceiptItem::agentChecks()
{
    QFETCH(int, flag);
    QFETCH(bool, withAgentData);
    QFETCH(QString, providerInn);
    QFETCH(bool, withProvider);
    QFETCH(int, code);
    QFETCH(QString, message);

    SimpleReceiptOperation item(json(VALID_JSON));
    // The cast lets a row use a combination such as 3 that is no single kind.
    item.setAgentFlag(fdf::ItemPayAgentFlag(flag));
    if (withAgentData) {
        item.setAgentData(
            AgentData(QVariantMap{{"agentPhones", QStringList{"+79001234567"}},
                                  {"paysOperatorPhones", QStringList{"+74950000000"}}}));
    }
    item.setProviderInn(providerInn);
    if (withProvider)
        item.setProviderData(provider());

    CoreApiConst::ErrorCode gotCode = CoreApiConst::Ok;
    QString gotMessage;
    // The agent check is called directly first, so a wrong code points to it and not to an earlier
    // step of isValid.
    QCOMPARE(item.checkAgentData(gotCode, gotMessage), code == 0);
    QCOMPARE(int(gotCode), code);
    if (!message.isEmpty())
        QCOMPARE(gotMessage, message);
    // Everything else in the item is valid, so the full check has to give the same answer.
    QCOMPARE(item.isValid(), code == 0);
}

void TstReceiptItem::originChecks_data()
{
    QTest::addColumn<QString>("country");
    QTest::addColumn<QString>("declaration");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("message");
    // A country made of a blank counts as not given, so there is nothing to complain about.
    QTest::newRow("neither") << " "
                             << "" << 0 << QString();
    QTest::newRow("both") << "643"
                          << "10702070/010124/0000001" << 0 << QString();
    // One part without the other is refused; the record writer would leave both out in that case.
    QTest::newRow("no declaration")
        << "643"
        << "" << 1304
        << QStringLiteral("Реквизит 1231 (номер декларации на товар)  не может быть пустым");
    // Four characters, one over the limit of three. The length of the country is what gets
    // reported although the declaration is given.
    QTest::newRow("country too long")
        << "6430"
        << "1" << 1304
        << QStringLiteral("Реквизит 1230 (код страны происхождения товара)  не может содержать "
                          "больше 3 символов");
    // 33 characters, one over the limit of 32.
    QTest::newRow("declaration too long")
        << "643" << QString(33, QLatin1Char('1')) << 1304
        << QStringLiteral("Реквизит 1231 (номер декларации на товар)  не может содержать "
                          "больше 32 символов");
}

void TstReceiptItem::originChecks()
{
    QFETCH(QString, country);
    QFETCH(QString, declaration);
    QFETCH(int, code);
    QFETCH(QString, message);
    SimpleReceiptOperation item(json(VALID_JSON));
    item.setCountryCode(country);
    item.setDeclarationNumber(declaration);
    testsupport::verifyValidity(item, code, message);
}

void TstReceiptItem::refusedSums_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("message");
    // Says whether the test also looks at the value that was read. This works for quantity and
    // price, the two keys the test can look up.
    QTest::addColumn<bool>("valueIsZero");

    // Numbers are refused even when whole: a sum has to come as text or as a map with multiplier
    // and value.
    QTest::newRow("quantity as a JSON number")
        << QByteArray(R"({"quantity":2,"name":"Tea","price":"10","type":1,"paymentType":4,
                         "vatRate":1})")
        << QStringLiteral("Некорректный формат суммы: quantity") << true;
    QTest::newRow("price as a JSON number")
        << QByteArray(R"({"quantity":"2","name":"Tea","price":10.5,"type":1,"paymentType":4,
                         "vatRate":1})")
        << QStringLiteral("Некорректный формат суммы: price") << true;
    QTest::newRow("cost not a number")
        << QByteArray(R"({"quantity":"2","name":"Tea","price":"10","cost":"20 руб",
                         "type":1,"paymentType":4,"vatRate":1})")
        << QStringLiteral("Некорректный формат суммы: cost") << false;
    // The VAT of the cost is optional and is not compared with the other sums, so without the list
    // of refused keys the item would be valid with a VAT of 0.00.
    QTest::newRow("VAT of the cost as a number, would pass as 0.00")
        << QByteArray(R"({"quantity":"2","name":"Tea","price":"10","costVat":3.33,
                         "type":1,"paymentType":4,"vatRate":1})")
        << QStringLiteral("Некорректный формат суммы: costVat") << false;
    // The text names all refused keys. priceVat comes first although the body has exciseTax before
    // it, so the order is that of the reading code.
    QTest::newRow("two keys, in reading order")
        << QByteArray(R"({"quantity":"2","name":"Tea","price":"10","exciseTax":true,
                         "priceVat":[1],"type":1,"paymentType":4,"vatRate":1})")
        << QStringLiteral("Некорректный формат суммы: priceVat, exciseTax") << false;
}

void TstReceiptItem::refusedSums()
{
    QFETCH(QByteArray, body);
    QFETCH(QString, message);
    QFETCH(bool, valueIsZero);

    const QVariantMap map = json(body.constData());
    SimpleReceiptOperation item;
    CoreApiConst::ErrorCode error = CoreApiConst::Ok;
    item.parseMap(map, &error);
    // parseMap already reports the refusal, so a caller can stop without running the checks.
    QCOMPARE(int(error), 2);
    CoreApiConst::ErrorCode code = CoreApiConst::Ok;
    QString gotMessage;
    QVERIFY(!item.isValid(code, gotMessage));
    // The item remembers the refused keys, and isValid answers with the same code later on.
    QCOMPARE(int(code), 2);
    QCOMPARE(gotMessage, message);
    if (valueIsZero) {
        // The refused value reads as 0.00.
        const QString key = message.section(QStringLiteral(": "), 1);
        const FixNumber value = key == QLatin1String("quantity") ? item.quantity() : item.price();
        // A refused quantity is at 100 and not at the usual 100000, a sign that it was never read
        // as a quantity.
        QCOMPARE(value.multiplier(), 100u);
        QCOMPARE(value.value(), 0);
    }
    // The constructor from the map remembers the same.
    QVERIFY(!SimpleReceiptOperation(map).isValid());
}

void TstReceiptItem::refusedSumForgottenBySetter()
{
    SimpleReceiptOperation item(json(R"({"quantity":2,"name":"Tea","price":"10","type":1,
                                         "paymentType":4,"vatRate":1})"));
    QCOMPARE(item.badSumKeys(), QStringList{"quantity"});
    // Setting a proper quantity takes its key off the list, so an item read badly can be put right
    // without reading it again.
    item.setQuantity(qty(200000));
    QVERIFY(item.badSumKeys().isEmpty());
    QVERIFY(item.isValid());

    // A missing quantity is no format fault: it is no quantity.
    CoreApiConst::ErrorCode error = CoreApiConst::Ok;
    // A warning that mentions the key is expected; the exact wording is left open.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("quantity"));
    item.parseMap(json(R"({"name":"Tea","price":"10","type":1,"paymentType":4,"vatRate":1})"),
                  &error);
    // Reading reports 2 here as well, but the checks below answer 37: the key was absent, not
    // malformed.
    QCOMPARE(int(error), 2);
    CoreApiConst::ErrorCode code = CoreApiConst::Ok;
    QString message;
    QVERIFY(!item.isValid(code, message));
    QCOMPARE(int(code), 37);
    // An absent quantity is left at 100 and so fails the rule that quantities have five decimals.
    QCOMPARE(item.quantity().multiplier(), 100u);

    // A clean read reports no error.
    item.parseMap(json(VALID_JSON), &error);
    // The variable still held 2 from the read before, so this shows that success is written and
    // not just left unsaid.
    QCOMPARE(int(error), 0);
}

void TstReceiptItem::mapReading()
{
    // One body with many forms of input at once: a map, blanks, a comma, a number as text, a wrong
    // type of value, an empty map and an unknown key.
    const SimpleReceiptOperation item(json(R"({
        "quantity": {"rm": 100000, "value": 150000}, "name": "  Tea  ", "price": " 12,5 ",
        "type": 300, "vatRate": "2", "unit": 11, "additionalParam": " p ",
        "providerInn": " 1234567894 ", "agentData": "text", "providerData": {},
        "industryProperties": [{}, {"fedId": "1", "date": "2024-03-05", "docNumber": "1",
                                    "value": "v"}],
        "unknown": 1})"));
    QCOMPARE(item.quantity().multiplier(), 100000u);
    QCOMPARE(item.quantity().value(), 150000);
    QCOMPARE(item.name(), QStringLiteral("Tea"));
    QCOMPARE(item.price().multiplier(), 100u);
    // Blanks are cut, the comma is taken as the decimal sign, and one decimal is filled up to two:
    // 12,5 gives 1250 kopecks.
    QCOMPARE(item.price().value(), 1250);
    QVERIFY(!item.exciseTax().has_value());
    // 300 is no byte: it is not cut to 44 but read as 0 and refused.
    QCOMPARE(int(item.type()), 0);
    // A text of digits is as good as a number for the keys that hold small whole numbers.
    QCOMPARE(item.vatRate(), fdf::VatRate::Vat10);
    // No payment method in the map is none, not the default.
    QCOMPARE(int(item.paymentType()), 0);
    QCOMPARE(item.unit(), fdf::ItemUnit::Kilogram);
    QCOMPARE(item.additionalParam(), QStringLiteral("p"));
    // The supplier's number keeps its blanks, unlike name and additional text.
    QCOMPARE(item.providerInn(), QStringLiteral(" 1234567894 "));
    // A text where a map is expected gives no agent data, and an empty map gives no supplier data.
    QVERIFY(!item.agentData().has_value());
    QVERIFY(!item.providerData().has_value());
    // The empty entry is dropped, so it cannot make the item invalid later.
    QCOMPARE(item.industryProperties().size(), 1);
    QCOMPARE(item.industryProperties().constFirst().value(), QStringLiteral("v"));
    QVERIFY(item.badSumKeys().isEmpty());

    CoreApiConst::ErrorCode code = CoreApiConst::Ok;
    QString message;
    QVERIFY(!item.isValid(code, message));
    // A type that is given but does not fit a byte answers 11. A type left out altogether answers
    // 38, see isValidStepOrder_data.
    QCOMPARE(int(code), 11);
    QCOMPARE(message,
             QStringLiteral("Некорректное значение реквизита 'признак предмета расчета' (1212)"));

    // No unit in the map is pieces.
    QCOMPARE(SimpleReceiptOperation(json(VALID_JSON)).unit(), fdf::ItemUnit::Piece);
}

// Whole numbers 0 to 255, as JSON numbers or texts of digits, are kept; a fraction or a value
// outside a byte is refused with the key's code instead of being cut to its low byte.
void TstReceiptItem::integerKeys_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("message");

    // The VAT rate keeps its own code, 43, and this text for any bad value; the other keys share
    // code 11 and one pattern.
    const QString vat = QStringLiteral(
        "Не указан реквизит 1199 (ставка НДС) отсутствует или содержит некорректное значение");
    // Builds the common text from the name and tag of the requisite, so that the rows do not
    // repeat it.
    const auto bad = [](const char *name, int tag) {
        return QStringLiteral("Некорректное значение реквизита '%1' (%2)")
            .arg(QString::fromUtf8(name))
            .arg(tag);
    };
    QTest::newRow("vatRate 1") << "vatRate" << QVariant(1) << 0 << QString();
    QTest::newRow("vatRate \"1\"") << "vatRate" << QVariant("1") << 0 << QString();
    // A fractional type with a whole value is accepted, since JSON does not tell 1 from 1.0.
    QTest::newRow("vatRate 1.0") << "vatRate" << QVariant(1.0) << 0 << QString();
    QTest::newRow("vatRate 1.5") << "vatRate" << QVariant(1.5) << 43 << vat;
    QTest::newRow("vatRate \"1.5\"") << "vatRate" << QVariant("1.5") << 43 << vat;
    // The low byte of 258 is 2, a valid rate, so cutting it would quietly change the tax.
    QTest::newRow("vatRate 258") << "vatRate" << QVariant(258) << 43 << vat;
    // Cut to its low byte, 257 would pass as type 1.
    QTest::newRow("type 257") << "type" << QVariant(257) << 11
                              << bad("признак предмета расчета", 1212);
    // As a byte -1 would turn into 255, so the lower bound needs its own row.
    QTest::newRow("type -1") << "type" << QVariant(-1) << 11
                             << bad("признак предмета расчета", 1212);
    QTest::newRow("paymentType 4.5")
        << "paymentType" << QVariant(4.5) << 11 << bad("признак способа расчета", 1214);
    // The low byte of 256 is 0, which would read as no agent and hide the mistake completely.
    QTest::newRow("agentFlag \"256\"")
        << "agentFlag" << QVariant("256") << 11 << bad("признак агента по предмету расчета", 1222);
    // The top of the range and at the same time a unit of its own, so it must pass.
    QTest::newRow("unit 255") << "unit" << QVariant(255) << 0 << QString();
    QTest::newRow("unit 1000") << "unit" << QVariant(1000) << 11
                               << bad("мера количества предмета расчета", 2108);
    // No number at all is no byte either: neither read as 1 nor as 0.
    QTest::newRow("vatRate true") << "vatRate" << QVariant(true) << 43 << vat;
    QTest::newRow("paymentType false")
        << "paymentType" << QVariant(false) << 11 << bad("признак способа расчета", 1214);
    QTest::newRow("unit \"abc\"") << "unit" << QVariant("abc") << 11
                                  << bad("мера количества предмета расчета", 2108);
    // An empty text is a value that was given and is no number, unlike a missing key, which means
    // pieces.
    QTest::newRow("unit \"\"") << "unit" << QVariant("") << 11
                               << bad("мера количества предмета расчета", 2108);
    QTest::newRow("agentFlag \"abc\"")
        << "agentFlag" << QVariant("abc") << 11 << bad("признак агента по предмету расчета", 1222);
    // As a double this text would round to exactly 1, so it has to be judged by its characters.
    QTest::newRow("type \"1.0000000000000001\"")
        << "type" << QVariant("1.0000000000000001") << 11 << bad("признак предмета расчета", 1212);
    // A list is refused as a whole; its single 0 is not picked out.
    QTest::newRow("unit [0]") << "unit" << QVariant(QVariantList{0}) << 11
                              << bad("мера количества предмета расчета", 2108);
    // A JSON null is no value given, as a missing key.
    QTest::newRow("unit null") << "unit" << QVariant::fromValue(nullptr) << 0 << QString();
}

void TstReceiptItem::integerKeys()
{
    QFETCH(QString, key);
    QFETCH(QVariant, value);
    QFETCH(int, code);
    QFETCH(QString, message);
    QVariantMap map = json(VALID_JSON);
    map.insert(key, value);
    const SimpleReceiptOperation item(map);
    CoreApiConst::ErrorCode got = CoreApiConst::Ok;
    QString text;
    // One key is changed in a valid item, so code and text can come from nothing else.
    QCOMPARE(item.isValid(got, text), code == 0);
    QCOMPARE(int(got), code);
    QCOMPARE(text, message);
}

void TstReceiptItem::mapRoundTrip()
{
    SimpleReceiptOperation item(json(VALID_JSON));
    item.setCost(money(9999));
    // The VAT sums are given in full so that the comparison below covers stored values and not
    // ones computed again.
    item.setPriceVat(std::optional<FixNumber>(money(556)));
    item.setCostVat(std::optional<FixNumber>(money(1667)));
    item.setAdditionalParam(QStringLiteral("доп"));
    item.setAgentFlag(fdf::ItemPayAgentFlag::PayAgent);
    item.setAgentData(AgentData(QVariantMap{{"agentPhones", QStringList{"+79001234567"}},
                                            {"paysOperatorPhones", QStringList{"+74950000000"}}}));
    item.setProviderData(provider());
    item.setProviderInn(INN10);
    item.setExciseTax(money(100));
    item.setCountryCode(QStringLiteral("643"));
    item.setDeclarationNumber(QStringLiteral("10702070/010124/0000001"));
    item.setUnit(fdf::ItemUnit::Liter);
    item.setCode(ProductCode(ProductCode::Ean13, QStringLiteral("4601234567893")));
    IndustryProperty property;
    property.setFedId(QStringLiteral("1"));
    property.setDocDt(QDate(2024, 3, 5));
    property.setDocNumber(QStringLiteral("7"));
    property.setValue(QStringLiteral("v"));
    item.setIndustryProperties({property});
    // A pay agent needs agent data, supplier data and a correct number, which is why all three are
    // set.
    QVERIFY(item.isValid());

    const QVariantMap map = item.toMap();
    QCOMPARE(map.value("price").toMap(), money(3333).toMap());
    QCOMPARE(map.value("vatRate").toInt(), 1);
    const SimpleReceiptOperation back(map);
    // Compares all that the equality of items covers, so a key that toMap or the reader leaves out
    // shows here.
    QVERIFY(back == item);

    // Without an agent kind the agent keys go.
    item.setAgentFlag(fdf::ItemPayAgentFlag(3));
    // The item itself still holds the agent data; it is just the map that leaves it out.
    const QVariantMap noAgent = item.toMap();
    for (const char *key : {"agentFlag", "agentData", "providerData", "providerInn"})
        QVERIFY2(!noAgent.contains(key), key);
    // The item rebuilt from that map has lost the agent data, so it cannot equal the one that
    // still has it.
    QVERIFY(SimpleReceiptOperation(noAgent) != item);

    // Enumerations out of range are left out; no name gives no key.
    SimpleReceiptOperation bare;
    bare.setVatRate(fdf::VatRate(13));
    bare.setType(fdf::ReceiptOperationType(28));
    bare.setPaymentType(fdf::ItemPaymentType(0));
    bare.setUnit(fdf::ItemUnit(7));
    const QVariantMap bareMap = bare.toMap();
    // The quantity is left because a new item starts with one piece; nothing else in the item has
    // a value worth a key.
    QCOMPARE(bareMap.keys(), QStringList{"quantity"});
}

void TstReceiptItem::externalMap()
{
    const SimpleReceiptOperation item(
        json(R"({"quantity":"2","name":"Tea","price":"10","type":1,"paymentType":4,"vatRate":1})"));
    const QVariantMap map = item.toExternalMap();
    // Quantities are shown with all five decimals, sums with two.
    QCOMPARE(map.value("quantity").toString(), QStringLiteral("2.00000"));
    QCOMPARE(map.value("price").toString(), QStringLiteral("10.00"));
    QCOMPARE(map.value("cost").toString(), QStringLiteral("20.00"));
    // The VAT is contained in the cost: 20.00 x 20 / 120 = 3.33. For the price, 10.00 x 20 / 120
    // gives 1.67.
    QCOMPARE(map.value("costVat").toString(), QStringLiteral("3.33"));
    QCOMPARE(map.value("priceVat").toString(), QStringLiteral("1.67"));
    QCOMPARE(map.value("name").toString(), QStringLiteral("Tea"));
    QCOMPARE(map.value("type").toInt(), 1);
    QCOMPARE(map.value("unit").toInt(), 0);
    QVERIFY(!map.contains("exciseTax"));

    SimpleReceiptOperation unnamed;
    unnamed.setExciseTax(money(5));
    const QVariantMap other = unnamed.toExternalMap();
    QVERIFY(other.contains("name"));
    // The external map keeps the name key with a null value, while toMap leaves the key out.
    QVERIFY(other.value("name").isNull());
    // No price is shown as 0.00 here, so this map does not tell it from a price of zero.
    QCOMPARE(other.value("price").toString(), QStringLiteral("0.00"));
    QCOMPARE(other.value("exciseTax").toString(), QStringLiteral("0.05"));

    // The decimal point follows the default locale.
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    const QVariantMap russian = item.toExternalMap();
    // Put back before the comparison: a failing QCOMPARE leaves the function at once, and the
    // later tests would then run with a comma.
    useCLocale();
    QCOMPARE(russian.value("cost").toString(), QStringLiteral("20,00"));
}

void TstReceiptItem::priceSetters()
{
    SimpleReceiptOperation item;
    item.setPrice(money(100));
    QVERIFY(item.hasPrice());
    // The plain setter takes a price at 100 and not below zero. Anything else removes the price
    // that was there instead of keeping the old one.
    item.setPrice(FixNumber(1000, qint64(1000)));
    QVERIFY(!item.hasPrice());
    item.setPrice(money(100));
    item.setPrice(money(-1));
    QVERIFY(!item.hasPrice());
    // The optional form keeps anything, and the checks judge it.
    item.setPrice(std::optional<FixNumber>(money(-1)));
    QVERIFY(item.hasPrice());
    item.setType(fdf::ReceiptOperationType::Commodity);
    item.setName(QStringLiteral("Tea"));
    CoreApiConst::ErrorCode code = CoreApiConst::Ok;
    QString message;
    // The negative price is kept by the optional form and judged here: 35 for a bad price, 34
    // below for none at all.
    QVERIFY(!item.checkSums(code, message));
    QCOMPARE(int(code), 35);
    QCOMPARE(message, QStringLiteral("Некорректное знаечение цены"));
    item.setPrice(std::optional<FixNumber>());
    QVERIFY(!item.checkSums(code, message));
    QCOMPARE(int(code), 34);
    QCOMPARE(message, QStringLiteral("Не указана цена товара"));
    item.setPrice(money(0));
    // A price of 0 is allowed, for the check asks whether a price was given and whether it is
    // negative.
    QVERIFY(item.checkSums(code, message));

    // The quantity must be at five decimals.
    item.setQuantity(FixNumber(1000, qint64(1000)));
    // 1000 at 1000 is one piece as well, but the scale is wrong and that alone is enough for 37.
    QVERIFY(!item.checkSums(code, message));
    QCOMPARE(int(code), 37);

    item.setCost(money(100));
    QCOMPARE(item.cost().value(), 100);
    item.setCost(FixNumber(1000, qint64(100)));
    // A cost at another scale takes back the cost set before, just as the plain price setter does.
    QVERIFY(!item.toMap().contains("cost"));
    // Without a given cost the cost is the product: 2.50 x 3 = 7.50.
    item.setPrice(money(250));
    item.setQuantity(qty(300000));
    QCOMPARE(item.cost().multiplier(), 100u);
    QCOMPARE(item.cost().value(), 750);
}

namespace {

// A derived item as the marked item is one: its own price and unit, and its own child records.
class DerivedItem : public SimpleReceiptOperation
{
public:
    using SimpleReceiptOperation::setPrice;
    using SimpleReceiptOperation::SimpleReceiptOperation;

    // The item reports a price although the base class holds none, to find code that reads the
    // field instead of asking the method.
    bool hasPrice() const override { return true; }
    FixNumber price() const override { return FixNumber(100, qint64(500)); }
    fdf::ItemUnit unit() const override { return fdf::ItemUnit::Gram; }
    void clean() override
    {
        // Counts after the base class has done its work, so the override adds to the cleaning and
        // does not replace it.
        SimpleReceiptOperation::clean();
        ++cleaned;
    }
    void parseChildTlv(const Tlv &tlv) override
    {
        // Notes the tag before handing the record on, so the list shows the order in which records
        // arrive.
        seen.append(tlv.tag());
        SimpleReceiptOperation::parseChildTlv(tlv);
    }

    int cleaned = 0;
    QList<quint16> seen;
};

} // namespace

void TstReceiptItem::derivedOverridesTakePart()
{
    QVariantMap map = json(VALID_JSON);
    // Without a price in the map the 5.00 below can come from the override alone.
    map.remove("price");
    DerivedItem item(map);
    // The constructor read the map with the base class alone.
    QCOMPARE(item.cleaned, 0);
    // 5.00 x 3 pieces = 15.00.
    QCOMPARE(item.calcCost().value(), 1500);
    QVERIFY(item.isValid());
    const Tlv::Stlv list = records(item);
    // The writer asks price() too, and the cost record follows from it.
    QCOMPARE(child(list, 1079).toVln(), 500);
    QCOMPARE(child(list, 1043).toVln(), 1500);
    // The record carries the unit field; the maps ask the item.
    QCOMPARE(child(list, 2108).toUInt8(), quint8(0));
    // Gram has the number 10.
    QCOMPARE(item.toMap().value("unit").toInt(), 10);
    QCOMPARE(item.toExternalMap().value("unit").toInt(), 10);
    QCOMPARE(item.toExternalMap().value("price").toString(), QStringLiteral("5.00"));
    QCOMPARE(item.toExternalMap().value("cost").toString(), QStringLiteral("15.00"));

    item.parseTlvList(list);
    // Reading records calls the overridden clean(), and does so once; a second call could throw
    // away what was read.
    QCOMPARE(item.cleaned, 1);
    // Every record goes through the override, in the order of the list.
    QCOMPARE(item.seen, tags(list));
}

void TstReceiptItem::quantitySteps()
{
    SimpleReceiptOperation item;
    // One piece minus one would be nothing, so the step is not taken and the quantity stays at 1.
    item.decQuantity();
    QCOMPARE(item.quantity().value(), 100000);
    item.setQuantity(qty(150000));
    item.decQuantity();
    QCOMPARE(item.quantity().value(), 50000);
    // 0.5 is less than one step and stays as well: a step down never leads to zero or below.
    item.decQuantity();
    QCOMPARE(item.quantity().value(), 50000);
    QVERIFY(item.incQuantity());
    QCOMPARE(item.quantity().value(), 150000);
    QCOMPARE(item.quantity().multiplier(), 100000u);
}

void TstReceiptItem::quantityStepsNearLimit_data()
{
    QTest::addColumn<QString>("quantity");
    QTest::addColumn<bool>("up");
    QTest::addColumn<bool>("stepped");
    QTest::addColumn<qint64>("after");

    // The largest quantity is 9223372036854775807 hundred-thousandths, that is
    // 92233720368547.75807.
    const qint64 max = std::numeric_limits<qint64>::max();
    const qint64 min = std::numeric_limits<qint64>::min();
    // Adding 100000 lands exactly on the largest number, so the limit itself still belongs to the
    // range.
    QTest::newRow("up from the last whole step") << "92233720368546.75807" << true << true << max;
    // One more would be 92233720368548, above the limit. The step is refused and the quantity
    // stays, where an unchecked addition would overflow.
    QTest::newRow("up beyond 64 bits")
        << "92233720368547" << true << false << qint64(9223372036854700000);
    QTest::newRow("up from the largest") << "92233720368547.75807" << true << false << max;
    QTest::newRow("down from the largest")
        << "92233720368547.75807" << false << true << qint64(9223372036854675807);
    // Subtracting from the smallest number would overflow at the other end; quantities below one
    // step are turned away before that.
    QTest::newRow("down from the smallest") << "-92233720368547.75808" << false << false << min;
    QTest::newRow("down from a large negative")
        << "-92233720368547" << false << false << qint64(-9223372036854700000);
}

void TstReceiptItem::quantityStepsNearLimit()
{
    QFETCH(QString, quantity);
    QFETCH(bool, up);
    QFETCH(bool, stepped);
    QFETCH(qint64, after);
    QVariantMap map = json(VALID_JSON);
    map.insert("quantity", quantity);
    SimpleReceiptOperation item;
    // Starts with an error so that the 0 expected below has to be written by parseMap.
    CoreApiConst::ErrorCode error = CoreApiConst::ErrUnsupportedCommand;
    item.parseMap(map, &error);
    QCOMPARE(int(error), 0);
    // The steps return whether the quantity was changed.
    QCOMPARE(up ? item.incQuantity() : item.decQuantity(), stepped);
    QCOMPARE(item.quantity().multiplier(), 100000u);
    QCOMPARE(item.quantity().value(), after);
    // A step never makes a refused quantity valid.
    CoreApiConst::ErrorCode code = CoreApiConst::Ok;
    QString message;
    // Negative quantities can be read from a map and are refused by the checks, before and after
    // the attempted step.
    if (after < 0) {
        QVERIFY(!item.isValid(code, message));
        QCOMPARE(int(code), 37);
    }
}

void TstReceiptItem::quantityBeyondCost_data()
{
    QTest::addColumn<QString>("quantity");
    QTest::addColumn<QString>("price");
    QTest::addColumn<int>("code");

    QTest::newRow("largest quantity at 1.00") << "92233720368547"
                                              << "1.00" << 0;
    // 92233720368547 x 100000 kopecks is 9223372036854700000, just under the 64-bit limit.
    QTest::newRow("largest quantity, cost just fits") << "92233720368547"
                                                      << "1000.00" << 0;
    // One kopeck more on the price adds 92233720368547 to that cost and takes it over the limit.
    QTest::newRow("largest quantity, cost beyond 64 bits") << "92233720368547"
                                                           << "1000.01" << 35;
    QTest::newRow("top quantity, cost beyond 64 bits") << "92233720368547.75807"
                                                       << "1000.01" << 35;
}

void TstReceiptItem::quantityBeyondCost()
{
    QFETCH(QString, quantity);
    QFETCH(QString, price);
    QFETCH(int, code);
    QVariantMap map = json(VALID_JSON);
    map.insert("quantity", quantity);
    map.insert("price", price);
    // The plain and the labelled item have to answer alike, so the limit must hold in both
    // classes.
    for (const bool marked : {false, true}) {
        std::unique_ptr<SimpleReceiptOperation> item;
        if (marked)
            item = std::make_unique<ReceiptOperation>(map);
        else
            item = std::make_unique<SimpleReceiptOperation>(map);
        CoreApiConst::ErrorCode result = CoreApiConst::ErrUnsupportedCommand;
        QString message;
        QCOMPARE(item->isValid(result, message), code == 0);
        QCOMPARE(int(result), code);
    }
}

void TstReceiptItem::vatSums()
{
    SimpleReceiptOperation item;
    item.setCost(money(10000));
    item.setVatRate(fdf::VatRate::Vat0);
    // At the 0% rate the sum reported is the whole cost, 100.00, and not a tax of 0; the text
    // stays empty so that it is not shown as tax.
    QCOMPARE(item.costVat().value(), 10000);
    QVERIFY(item.costVatText().isEmpty());
    item.setCostVat(std::optional<FixNumber>(money(1667)));
    item.setVatRate(fdf::VatRate::NoVat);
    // Without VAT the text is empty even though a VAT sum was given: the rate decides first.
    QVERIFY(item.costVatText().isEmpty());
    item.setVatRate(fdf::VatRate::Vat20);
    // With a rate that has a tax the given 16.67 is shown, the same figure that was hidden a step
    // before.
    QCOMPARE(item.costVatText(), QStringLiteral("16.67"));

    // No rate: the mark of a sum without VAT; nothing to tax gives 0.
    SimpleReceiptOperation none;
    none.setCost(money(1000));
    // -1 is a mark and not a sum, so callers have to check for it before adding it up.
    QCOMPARE(none.costVat().value(), -1);
    none.setCost(money(0));
    // A cost of 0 gives 0 and not the mark, even without a rate.
    QCOMPARE(none.costVat().value(), 0);

    const SimpleReceiptOperation copy = item;
    // A copy has to carry the given cost and VAT with it; the two values below are looked at
    // directly, in case the comparison itself passes over them.
    QVERIFY(copy == item);
    QCOMPARE(copy.cost().value(), 10000);
    QCOMPARE(copy.costVat().value(), 1667);
}

// Runs without a display. The moc output follows because the Q_OBJECT class is defined in a source
// file.
QTEST_GUILESS_MAIN(TstReceiptItem)
#include "tst_receiptitem.moc"
