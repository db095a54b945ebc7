/*
 * Tests the marked receipt item: how it derives a price from a pack or part price and a fraction,
 * how a held label check result overrides or resets its own fields, and which error code and text
 * its validation gives. The same item is then sent through its internal map, its external map and
 * its TLV records, and compared after reading back. Most tests start from one valid item and apply
 * a small change, often a function stored in a table row. Several repeat a call through a plain
 * item reference to prove that the virtual methods lead to the marked item's rules.
 */
#include <QtTest>

#include "data/receiptoperation.h"
#include "tests/testsupport.h"
#include "utils/productcodecreator.h"

#include <limits>

// Records below are written out by hand: tag and length little-endian, then the value. Tags:
// 1059 23 04, 1212 BC 04, 1030 06 04, 1214 BE 04, 1199 AF 04, 1079 37 04, 1043 13 04,
// 1023 FF 03, 1163 8B 04, 1291 0B 05, 1293 0D 05, 1294 0E 05, 1300 14 05, 1302 16 05,
// 1304 18 05, 2000 D0 07, 2007 D7 07, 2100 34 08, 2101 35 08, 2102 36 08, 2106 3A 08,
// 2108 3C 08, 2110 3E 08, 2115 43 08.
namespace {

using testsupport::money;
using testsupport::useCLocale;

// 1212 = 1, 1030 "Tea", 1214 = 4, 1199 = 1, 1079 = 1000, 1043 = 1000, 1023 = 1.00000
const char *const HEAD_HEX = "bc04010001"
                             "06040300546561"
                             "be04010004"
                             "af04010001"
                             "37040200e803"
                             "13040200e803"
                             "ff03040005a08601";

// A GS1 code without 91 and 92: the recogniser makes it a product code of type 1304 holding the
// whole text.
const QString TRADE_MARK = QStringLiteral("010460000000001721ABCDE");
// These are the fourteen digits that follow the leading 01 in TRADE_MARK, without the serial part.
const QString GS1_PRODUCT = QStringLiteral("04600000000017");

using ErrorCode = CoreApiConst::ErrorCode;

// The argument counts hundred-thousandths: 100000 is one piece, 250000 is 2.5.
FixNumber pieces(qint64 scaled)
{
    return FixNumber(100000, scaled);
}

// Nothing is checked here, so the tests can build fractions such as 1/0 or 3/2 on purpose.
QuantityFraction fraction(qint64 nominator, qint64 denominator)
{
    QuantityFraction f;
    f.setNominator(nominator);
    f.setDenominator(denominator);
    return f;
}

LabelCode markingCode()
{
    return ProductCodeCreator().create(TRADE_MARK);
}

// Quantity, unit and fraction stay unset. Handing this result to an item therefore resets the item
// to one whole piece, and tests that need other values add them to the result or set them on the
// item afterwards. The two flags together have the value 3.
LabelCheckResult checkResult()
{
    LabelCheckResult result;
    result.setLabelCode(markingCode());
    result.setMode(1);
    result.setActualStatus(fdf::LpsMeasuredSold);
    result.setLct2100(fdf::LctCheck88);
    result.setClFlags(CheckLabelFlags(ClfLabelChecked | ClfLabelValid));
    return result;
}

// An item that passes every check of the plain item: "Tea", 1 piece at 10.00, commodity, full
// payment, VAT 20%.
ReceiptOperation validItem()
{
    // The cost is not set, so it follows from price and quantity: 10.00 for one piece. A test that
    // clears the price, or sets a cost of its own, breaks exactly one rule of an otherwise valid
    // item.
    ReceiptOperation item;
    item.setName(QStringLiteral("Tea"));
    item.setQuantity(pieces(100000));
    item.setPrice(money(1000));
    item.setType(fdf::ReceiptOperationType::Commodity);
    item.setPaymentType(fdf::ItemPaymentType::FullPayment);
    item.setVatRate(fdf::VatRate::Vat20);
    return item;
}

} // namespace

// These declarations let the types travel through QVariant, which the test table uses for its
// columns. The macro has to stand at global scope, outside the unnamed namespace above.
Q_DECLARE_METATYPE(std::optional<FixNumber>)
Q_DECLARE_METATYPE(std::optional<QuantityFraction>)
Q_DECLARE_METATYPE(std::function<void(ReceiptOperation &)>)

class TestMarkedItem : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this slot once before the first test, which puts the locale call ahead of the
    // tests that compare sums as text, such as 66.67.
    void initTestCase();

    // A slot ending in _data fills the table for the slot of the same name, which then runs once
    // per row.
    void price_data();
    void price();
    void priceOverflow_data();
    void priceOverflow();
    void setPriceForPack();

    void unitAndCheckResult();
    void setLabelCheckResult();

    void isValid_data();
    void isValid();
    void checkSumsLeavesQuantity();

    void mapRoundTrip_data();
    void mapRoundTrip();
    void mapKeys();
    void parseMapValues();
    void externalMap();

    void markingRecords_data();
    void markingRecords();
    void readBack();
    void labelData();

    void valueSemantics();
};

void TestMarkedItem::initTestCase()
{
    useCLocale();
}

void TestMarkedItem::price_data()
{
    // The first four columns are the item's inputs; an empty optional means the value was not
    // given. A row with hasPrice false expects a price of 0 rather than an error. Shares are
    // rounded to whole kopecks: 10000 * 2 / 3 = 6666.67 gives 6667.
    QTest::addColumn<std::optional<FixNumber>>("basePrice");
    QTest::addColumn<std::optional<FixNumber>>("pack");
    QTest::addColumn<std::optional<FixNumber>>("part");
    QTest::addColumn<std::optional<QuantityFraction>>("fraction");
    QTest::addColumn<bool>("hasPrice");
    QTest::addColumn<qint64>("kopecks");

    const std::optional<FixNumber> none;
    const std::optional<QuantityFraction> noFraction;
    QTest::newRow("pack 100.00 1/3") << none << std::optional(money(10000)) << none
                                     << std::optional(fraction(1, 3)) << true << qint64(3333);
    QTest::newRow("pack 100.00 2/3") << none << std::optional(money(10000)) << none
                                     << std::optional(fraction(2, 3)) << true << qint64(6667);
    // 30 / 4 = 7.5 and 10 / 4 = 2.5 are exact halves. They go to the even neighbour, 8 and 2, so
    // always rounding up would fail the second row and always rounding down the first.
    QTest::newRow("pack 0.30 1/4, half to odd")
        << none << std::optional(money(30)) << none << std::optional(fraction(1, 4)) << true
        << qint64(8);
    QTest::newRow("pack 0.10 1/4, half to even")
        << none << std::optional(money(10)) << none << std::optional(fraction(1, 4)) << true
        << qint64(2);
    // 0.0257... lies above the half: rounding looks at the whole remainder.
    QTest::newRow("pack 0.18 1/7") << none << std::optional(money(18)) << none
                                   << std::optional(fraction(1, 7)) << true << qint64(3);
    // 100.005 is 100.00 at two decimals before the share is taken.
    QTest::newRow("pack at 3 decimals")
        << none << std::optional(FixNumber(1000, qint64(100005))) << none
        << std::optional(fraction(1, 2)) << true << qint64(5000);
    // Three whole roubles become 300 kopecks before the share is taken, and half of that is 150.
    QTest::newRow("pack at 0 decimals") << none << std::optional(FixNumber(1, qint64(3))) << none
                                        << std::optional(fraction(1, 2)) << true << qint64(150);
    // With the part price the result would be 1 kopeck, so 5000 shows that the pack price is
    // preferred.
    QTest::newRow("pack wins over part")
        << none << std::optional(money(10000)) << std::optional(money(1))
        << std::optional(fraction(1, 2)) << true << qint64(5000);
    // A part price is multiplied by the nominator alone: 1250 * 3 = 3750. The denominator does not
    // divide it.
    QTest::newRow("part price 12.50 at 3/10")
        << none << none << std::optional(money(1250)) << std::optional(fraction(3, 10)) << true
        << qint64(3750);
    // An explicit price is returned as it is. The pack price and fraction, which would give 3333,
    // are ignored.
    QTest::newRow("given price wins")
        << std::optional(money(500)) << std::optional(money(10000)) << none
        << std::optional(fraction(1, 3)) << true << qint64(500);
    // This row and the next two hold fractions that are no proper share: nothing, more than a
    // whole, and a zero denominator. None of them yields a price, even where both a pack and a
    // part price are given.
    QTest::newRow("fraction 0/2") << none << std::optional(money(10000)) << none
                                  << std::optional(fraction(0, 2)) << false << qint64(0);
    QTest::newRow("fraction 3/2") << none << std::optional(money(10000)) << none
                                  << std::optional(fraction(3, 2)) << false << qint64(0);
    QTest::newRow("fraction 1/0") << none << std::optional(money(10000))
                                  << std::optional(money(100)) << std::optional(fraction(1, 0))
                                  << false << qint64(0);
    QTest::newRow("no fraction") << none << std::optional(money(10000)) << none << noFraction
                                 << false << qint64(0);
    QTest::newRow("fraction without prices")
        << none << none << none << std::optional(fraction(1, 2)) << false << qint64(0);
}

void TestMarkedItem::price()
{
    QFETCH(std::optional<FixNumber>, basePrice);
    QFETCH(std::optional<FixNumber>, pack);
    QFETCH(std::optional<FixNumber>, part);
    QFETCH(std::optional<QuantityFraction>, fraction);
    QFETCH(bool, hasPrice);
    QFETCH(qint64, kopecks);

    // No quantity is set on this item, and the last comparison relies on that counting as one
    // piece.
    ReceiptOperation item;
    item.setPrice(basePrice);
    item.setPriceForPack(pack);
    item.setPriceForUnit(part);
    item.setFraction(fraction);

    QCOMPARE(item.hasPrice(), hasPrice);
    const FixNumber p = item.price();
    // The multiplier is checked in each row, so a price always comes back in kopecks, even from a
    // pack price with 0 or 3 decimals or when there is no price at all.
    QCOMPARE(p.multiplier(), quint32(100));
    QCOMPARE(p.value(), kopecks);
    // The cost of one piece follows the derived price through the virtual price.
    QCOMPARE(item.cost().value(), kopecks);
}

void TestMarkedItem::priceOverflow_data()
{
    QTest::addColumn<std::optional<FixNumber>>("pack");
    QTest::addColumn<std::optional<FixNumber>>("part");
    QTest::addColumn<QuantityFraction>("fraction");

    // Both rows overflow at a different step. The pack price fails when roubles are scaled by 100;
    // the part price is already in kopecks and fails when max / 2 is multiplied by 3.
    const qint64 max = std::numeric_limits<qint64>::max();
    const std::optional<FixNumber> none;
    // Whole roubles beyond what kopecks at 64 bits can hold.
    QTest::newRow("pack") << std::optional(FixNumber(1, max)) << none << fraction(1, 2);
    QTest::newRow("part") << none << std::optional(money(max / 2)) << fraction(3, 4);
}

void TestMarkedItem::priceOverflow()
{
    QFETCH(std::optional<FixNumber>, pack);
    QFETCH(std::optional<FixNumber>, part);
    QFETCH(QuantityFraction, fraction);

    ReceiptOperation item = validItem();
    // The valid item has a price of its own that would win, so it must be emptied before the pack
    // or part price can matter.
    item.setPrice(std::optional<FixNumber>());
    item.setPriceForPack(pack);
    item.setPriceForUnit(part);
    item.setFraction(fraction);

    // An overflow does not count as a missing price: hasPrice stays true while the value falls to
    // 0. Validation then reports a bad unit price, not the "no price" error of an item without
    // any.
    QVERIFY(item.hasPrice());
    QCOMPARE(item.price().value(), qint64(0));
    ErrorCode code = CoreApiConst::Ok;
    QString text;
    QVERIFY(!item.isValid(code, text));
    QCOMPARE(code, CoreApiConst::ErrBadItemUnitPrice);
    QCOMPARE(text, QStringLiteral("Некорректное знаечение цены"));
}

void TestMarkedItem::setPriceForPack()
{
    ReceiptOperation item;
    // An unset pack price reads as zero money, so the getter alone cannot tell unset from 0.00.
    // The checks below look for the map key instead.
    QCOMPARE(item.priceForPack(), money(0));
    item.setPriceForPack(money(1234));
    QCOMPARE(item.priceForPack().value(), qint64(1234));
    // The plain FixNumber form takes only non-negative values in kopecks. Another multiplier, even
    // for the same sum of 12.34, empties the field and does not keep the earlier value.
    item.setPriceForPack(FixNumber(1000, qint64(12340)));
    QCOMPARE(item.toMap().contains("priceForPack"), false);
    // A good value goes in first, so the missing key below proves that -1 removed it.
    item.setPriceForPack(money(1234));
    item.setPriceForPack(money(-1));
    QCOMPARE(item.toMap().contains("priceForPack"), false);
    // The optional form stores anything.
    item.setPriceForPack(std::optional(FixNumber(1000, qint64(12340))));
    QCOMPARE(item.priceForPack().multiplier(), quint32(1000));
}

void TestMarkedItem::unitAndCheckResult()
{
    ReceiptOperation item;
    LabelCheckResult result = checkResult();
    result.setUnit(fdf::ItemUnit::Gram);
    item.setLabelCheckResult(result);
    // The own unit has to be set after the result, because storing a result overwrites it. Gram
    // still wins here, since the held result names a known unit.
    item.setUnit(fdf::ItemUnit::Piece);
    QCOMPARE(item.unit(), fdf::ItemUnit::Gram);

    // 5 is not a known unit, so the result has no say and the item's own unit shows through.
    result.setUnit(fdf::ItemUnit(5));
    item.setLabelCheckResult(result);
    item.setUnit(fdf::ItemUnit::Liter);
    QCOMPARE(item.unit(), fdf::ItemUnit::Liter);

    // The flags follow the held result whatever the own word says.
    item.setCheckLabelFlags(CheckLabelFlags(ClfStatusChecked));
    QCOMPARE(item.checkLabelFlags(), CheckLabelFlags(ClfLabelChecked | ClfLabelValid));
    // Dropping the result uncovers the own flags, which setCheckLabelFlags changed meanwhile.
    item.setLabelCheckResult(std::nullopt);
    QCOMPARE(item.checkLabelFlags(), CheckLabelFlags(ClfStatusChecked));
    QVERIFY(!item.hasLabelCheckResult());
    QVERIFY(!item.isLabled());

    // A held result with an empty code does not count as a check result.
    item.setLabelCheckResult(LabelCheckResult());
    QVERIFY(!item.hasLabelCheckResult());
    // A product code alone is enough to make the item labelled, even though the result held here
    // does not count.
    item.setCode(ProductCode(ProductCode::Ean13, QStringLiteral("4600000000017")));
    QVERIFY(item.isLabled());
    item.setLabelCheckResult(checkResult());
    QVERIFY(item.hasLabelCheckResult());
}

void TestMarkedItem::setLabelCheckResult()
{
    ReceiptOperation item;
    // Three pieces, litres, a fraction and a flag are all unlike the defaults, so a reset by the
    // empty optional would be noticed.
    item.setQuantity(pieces(300000));
    item.setUnit(fdf::ItemUnit::Liter);
    item.setFraction(fraction(1, 3));
    item.setCheckLabelFlags(CheckLabelFlags(ClfStatusValid));

    // Passing no result clears only the result; quantity, unit and fraction are left alone.
    item.setLabelCheckResult(std::nullopt);
    QCOMPARE(item.quantity(), pieces(300000));
    QCOMPARE(item.unit(), fdf::ItemUnit::Liter);
    QCOMPARE(item.fraction(), std::optional(fraction(1, 3)));

    // A result without quantity, unit or fraction resets them to one piece.
    item.setLabelCheckResult(checkResult());
    QCOMPARE(item.quantity().multiplier(), quint32(100000));
    QCOMPARE(item.quantity().value(), qint64(100000));
    // The qualified call reads the unit stored in the item itself. A normal call would go through
    // the marked item's version, which prefers the unit of the held result.
    QCOMPARE(static_cast<const SimpleReceiptOperation &>(item).SimpleReceiptOperation::unit(),
             fdf::ItemUnit::Piece);
    QVERIFY(!item.fraction());
    // Storing the result had also copied its flags into the item's own word, replacing
    // ClfStatusValid, so they outlive the result.
    item.setLabelCheckResult(std::nullopt);
    QCOMPARE(item.checkLabelFlags(), CheckLabelFlags(ClfLabelChecked | ClfLabelValid));

    LabelCheckResult result = checkResult();
    // Values that the result does carry replace the item's own: 250000 is 2.5 pieces.
    result.setQuantity(pieces(250000));
    result.setUnit(fdf::ItemUnit::Kilogram);
    result.setFraction(fraction(1, 2));
    item.setLabelCheckResult(result);
    QCOMPARE(item.quantity(), pieces(250000));
    QCOMPARE(item.unit(), fdf::ItemUnit::Kilogram);
    QCOMPARE(item.fraction(), std::optional(fraction(1, 2)));
}

void TestMarkedItem::isValid_data()
{
    // Each row changes a valid item and names the expected error code, with 0 for valid. The texts
    // are compared letter by letter, so they must match the messages in the code as they stand.
    QTest::addColumn<std::function<void(ReceiptOperation &)>>("change");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("text");

    using Change = std::function<void(ReceiptOperation &)>;
    // Storing the result also resets the quantity to one piece, which a fraction requires. Any
    // other quantity or unit must be set after this call or it is lost.
    const auto withResult = [](ReceiptOperation &item) {
        LabelCheckResult result = checkResult();
        result.setFraction(fraction(1, 2));
        item.setLabelCheckResult(result);
    };

    QTest::newRow("valid") << Change([](ReceiptOperation &) {}) << 0 << QString();
    QTest::newRow("valid with fraction") << Change(withResult) << 0 << QString();
    // The map holds a number where a sum is expected as text. parseMap remembers the key, and
    // validation later names it in its message.
    QTest::newRow("sum given as a number") << Change([](ReceiptOperation &item) {
        QVariantMap map = item.toMap();
        map.insert("priceForPack", 100);
        item.parseMap(map);
    }) << 2 << QStringLiteral("Некорректный формат суммы: priceForPack");
    // The type is refused by the rules of the plain item, which the marked item applies as well.
    QTest::newRow("plain item check")
        << Change([](ReceiptOperation &item) { item.setType(fdf::ReceiptOperationType(28)); }) << 38
        << QStringLiteral("Реквизит 1212 (признак предмета расчета) отсутствует или содержит "
                          "некорректное значение");
    QTest::newRow("no price") << Change([](ReceiptOperation &item) {
        item.setPrice(std::optional<FixNumber>());
    }) << 34 << QStringLiteral("Не указана цена товара");
    // 10.00 for one piece makes 1000 kopecks, so a cost of 1002 is refused.
    QTest::newRow("cost off by two kopecks")
        << Change([](ReceiptOperation &item) { item.setCost(money(1002)); }) << 35
        << QStringLiteral("Некорректное стоимости предмета расчета ");
    QTest::newRow("quantity 0") << Change([](ReceiptOperation &item) {
        item.setQuantity(pieces(0));
    }) << 37 << QStringLiteral("Не указано количество товара");
    // The lambda takes withResult by value because it runs later, when this function and its
    // locals are gone.
    QTest::newRow("quantity 2 with fraction") << Change([withResult](ReceiptOperation &item) {
        withResult(item);
        item.setQuantity(pieces(200000));
    }) << 37 << QStringLiteral("Если задано дробное количетво, то количество должно быть равно 1");
    // The quantity is wrong here too, yet the unit error is expected: with a fraction the unit is
    // checked before the quantity.
    QTest::newRow("unit 11 with fraction")
        << Change([withResult](ReceiptOperation &item) {
               withResult(item);
               item.setQuantity(pieces(200000));
               item.setUnit(fdf::ItemUnit::Kilogram);
           })
        << 42
        << QStringLiteral("У казан некорректный код единицы измерения товара. для дробного "
                          "количества должен быть 0 (штуки)");
    // A product code of this marking type demands a check result; without one the item is refused.
    QTest::newRow("marking product code without result") << Change([](ReceiptOperation &item) {
        item.setCode(ProductCode(ProductCode::Gs1M, GS1_PRODUCT));
    }) << 53 << QStringLiteral("Не задана марка для проверки");
    QTest::newRow("bad product code type")
        << Change([](ReceiptOperation &item) { item.setCode(ProductCode(1399, GS1_PRODUCT)); })
        << 1304 << QStringLiteral("Некорректный тип кода товара");
    // A result with an empty code is refused with the same code 53 as a missing result, and only
    // the longer text tells the two apart.
    QTest::newRow("result with empty code")
        << Change([](ReceiptOperation &item) {
               item.setCode(ProductCode(ProductCode::Gs1M, GS1_PRODUCT));
               item.setLabelCheckResult(LabelCheckResult());
           })
        << 53
        << QStringLiteral("Не задана марка для проверки или пришел некорректный результат "
                          "проверки");
    // Code 1304 is also used for a bad product code type, so again the text makes the difference.
    QTest::newRow("own unit 5")
        << Change([](ReceiptOperation &item) { item.setUnit(fdf::ItemUnit(5)); }) << 1304
        << QStringLiteral("Реквизит 2108 ( мера количества предмета расчета) отсутствует или "
                          "имеет некорректное значение");
}

void TestMarkedItem::isValid()
{
    QFETCH(std::function<void(ReceiptOperation &)>, change);
    QFETCH(int, code);
    QFETCH(QString, text);

    ReceiptOperation item = validItem();
    change(item);
    QCOMPARE(item.isValid(), code == 0);
    // Through the plain item's interface the marked item's rules hold.
    const SimpleReceiptOperation &plain = item;
    QCOMPARE(plain.isValid(), code == 0);
    testsupport::verifyValidity(item, code, text);
}

void TestMarkedItem::checkSumsLeavesQuantity()
{
    ReceiptOperation item = validItem();
    item.setQuantity(pieces(0));
    // The preset values show that a successful check writes neither the code nor the text.
    ErrorCode code = CoreApiConst::ErrUnset;
    QString text = QStringLiteral("untouched");
    // The marked item's sums check skips the quantity; a zero quantity is caught by isValid
    // instead, with code 37.
    QVERIFY(item.checkSums(code, text));
    QCOMPARE(code, CoreApiConst::ErrUnset);
    QCOMPARE(text, QStringLiteral("untouched"));
    // The plain item would refuse it.
    SimpleReceiptOperation plain = item;
    QVERIFY(!plain.checkSums(code, text));
    QCOMPARE(code, CoreApiConst::ErrBadItemQuantity);
}

void TestMarkedItem::mapRoundTrip_data()
{
    QTest::addColumn<std::function<void(ReceiptOperation &)>>("change");
    using Change = std::function<void(ReceiptOperation &)>;

    QTest::newRow("plain") << Change([](ReceiptOperation &) {});
    // The price is emptied so that it must be derived again after reading: 100.00 * 1/3 = 33.33.
    QTest::newRow("pack and fraction") << Change([](ReceiptOperation &item) {
        item.setPrice(std::optional<FixNumber>());
        item.setPriceForPack(money(10000));
        item.setFraction(fraction(1, 3));
    });
    // The given price of 10.00 stays in force here; the part price and the fraction only have to
    // survive the trip.
    QTest::newRow("part price") << Change([](ReceiptOperation &item) {
        item.setPriceForUnit(money(1250));
        item.setFraction(fraction(3, 10));
    });
    QTest::newRow("own flags, control code, unit, product code")
        << Change([](ReceiptOperation &item) {
               item.setCheckLabelFlags(CheckLabelFlags(ClfLabelChecked | ClfStatusChecked));
               item.setControlCode(QStringLiteral("0427"));
               item.setUnit(fdf::ItemUnit::Liter);
               item.setCode(ProductCode(ProductCode::Ean13, QStringLiteral("4600000000017")));
           });
    // The time is in UTC, and skipB is set because the comparison of items ignores it and the test
    // has to check it separately.
    QTest::newRow("check result") << Change([](ReceiptOperation &item) {
        LabelCheckResult result = checkResult();
        result.setQuantity(pieces(100000));
        result.setUnit(fdf::ItemUnit::Piece);
        result.setFraction(fraction(1, 2));
        result.setReqDt(QDateTime(QDate(2024, 3, 5), QTime(10, 20, 30), Qt::UTC));
        item.setLabelCheckResult(result);
        item.setPriceForPack(money(999));
        item.setSkipB(true);
    });
}

void TestMarkedItem::mapRoundTrip()
{
    QFETCH(std::function<void(ReceiptOperation &)>, change);
    ReceiptOperation item = validItem();
    change(item);

    const ReceiptOperation read(item.toMap());
    QCOMPARE(read, item);
    QCOMPARE(read.skipB(), item.skipB());
    // Comparing the maps as well covers what the equality operator leaves out, such as skipB.
    QCOMPARE(read.toMap(), item.toMap());
    QCOMPARE(read.isValid(), item.isValid());

    // The same through the virtual parseMap of the plain interface.
    ReceiptOperation again;
    // Reading through the plain reference must still fill the marked fields, so parseMap has to
    // stay virtual with the same signature.
    SimpleReceiptOperation &plain = again;
    CoreApiConst::ErrorCode err = CoreApiConst::ErrUnset;
    plain.parseMap(item.toMap(), &err);
    QCOMPARE(again, item);
}

void TestMarkedItem::mapKeys()
{
    // Nothing of the marked item set: only the plain item's keys.
    ReceiptOperation item = validItem();
    QVariantMap map = item.toMap();
    // The qualified call builds the map the plain item would write. Equality with it means that
    // unset marked fields add no keys.
    QCOMPARE(map,
             static_cast<const SimpleReceiptOperation &>(item).SimpleReceiptOperation::toMap());
    // Unit 0, the piece, is written like any other known unit; only an unknown one such as 5 is
    // left out.
    QCOMPARE(map.value("unit").toInt(), 0);
    item.setUnit(fdf::ItemUnit(5));
    QVERIFY(!item.toMap().contains("unit"));
    QVERIFY(!item.toExternalMap().contains("unit"));

    // The check result's unit stands for the item's.
    LabelCheckResult result = checkResult();
    result.setUnit(fdf::ItemUnit::Kilogram);
    item.setLabelCheckResult(result);
    // The own unit is set to an unknown value last, so the 11 in the map can come only from the
    // held result.
    item.setUnit(fdf::ItemUnit(5));
    map = item.toMap();
    QCOMPARE(map.value("unit").toInt(), 11);
    // ClfLabelChecked and ClfLabelValid together give 3; the item itself was never given flags
    // directly.
    QCOMPARE(map.value("checkLabelFlags").toInt(), 3);
    QCOMPARE(map.value("labelCheckResult").toMap(), result.toMap());

    // An invalid fraction is kept but not written.
    item.setFraction(fraction(0, 1));
    item.setSkipB(true);
    map = item.toMap();
    QVERIFY(!map.contains("fraction"));
    // skipB is stored as the number 1, not as true, and stays out of the external map.
    QCOMPARE(map.value("skipB"), QVariant(1));
    QVERIFY(!item.toExternalMap().contains("skipB"));
}

void TestMarkedItem::parseMapValues()
{
    QVariantMap map = validItem().toMap();
    // The number is refused as a sum, while the text "1,5" with a comma is read as 1.50, that is
    // 150 kopecks.
    map.insert("priceForPack", 100);
    map.insert("priceForPart", QStringLiteral("1,5"));
    map.insert("fraction", QVariantMap{{"nominator", 0}, {"denominator", 1}});
    map.insert("checkLabelFlags", 15);
    map.insert("crc", QStringLiteral("1234"));
    // The text "0" reads as false. Further down the number 2 reads as true and is written back as
    // 1.
    map.insert("skipB", QStringLiteral("0"));

    // The last price read decides what the pointer reports.
    ErrorCode err = CoreApiConst::ErrUnset;
    ReceiptOperation item;
    item.parseMap(map, &err);
    // The pack price is bad, but the part price is read after it and succeeds, so the pointer ends
    // at Ok. The bad key is still listed in badSumKeys, which callers need to consult.
    QCOMPARE(err, CoreApiConst::Ok);
    QCOMPARE(item.priceForPack(), money(0));
    QCOMPARE(item.priceForUnit(), std::optional(money(150)));
    QCOMPARE(item.fraction(), std::optional(fraction(0, 1)));
    QCOMPARE(item.checkLabelFlags(), CheckLabelFlags::fromInt(15));
    QCOMPARE(item.controlCode(), QStringLiteral("1234"));
    QVERIFY(!item.skipB());
    QCOMPARE(item.badSumKeys(), QStringList{"priceForPack"});

    // Without the good part price nothing replaces the error of the pack price, and the pointer
    // now reports it.
    map.remove("priceForPart");
    map.insert("skipB", 2);
    item.parseMap(map, &err);
    QCOMPARE(err, CoreApiConst::ErrBadSumFormat);
    QVERIFY(item.skipB());
    QCOMPARE(item.toMap().value("skipB"), QVariant(1));
    // Setting the field again clears the remembered bad key.
    item.setPriceForPack(money(100));
    QCOMPARE(item.badSumKeys(), QStringList());

    // A check result read from the map does not change the item's quantity, unit or flags.
    LabelCheckResult result = checkResult();
    // Five pieces and litres differ from the item's one piece, so any copying by parseMap would
    // show. This is the difference from setLabelCheckResult, which does overwrite the item's
    // fields.
    result.setQuantity(pieces(500000));
    result.setUnit(fdf::ItemUnit::Liter);
    map = validItem().toMap();
    map.insert("labelCheckResult", result.toMap());
    item.parseMap(map);
    QVERIFY(item.hasLabelCheckResult());
    QCOMPARE(item.labelCheckResult()->quantity(), std::optional(pieces(500000)));
    QCOMPARE(item.quantity(), pieces(100000));
    QCOMPARE(static_cast<const SimpleReceiptOperation &>(item).SimpleReceiptOperation::unit(),
             fdf::ItemUnit::Piece);
    // The own unit is still the piece, but unit() answers with that of the held result.
    QCOMPARE(item.unit(), fdf::ItemUnit::Liter);
}

void TestMarkedItem::externalMap()
{
    ReceiptOperation item = validItem();
    item.setPrice(std::optional<FixNumber>());
    item.setPriceForPack(money(10000));
    // The pack price wins over this one: 10000 * 2 / 3 gives 66.67, while the part price would
    // give 25.00.
    item.setPriceForUnit(money(1250));
    item.setFraction(fraction(2, 3));
    LabelCheckResult result = checkResult();
    result.setQuantity(pieces(100000));
    item.setLabelCheckResult(result);
    // Storing a result without a fraction has just cleared the fraction. It has to be set again,
    // or no price could be derived.
    item.setFraction(fraction(2, 3));

    const QVariantMap map = item.toExternalMap();
    QCOMPARE(map.value("priceForPack"), QVariant(QStringLiteral("100.00")));
    QCOMPARE(map.value("priceForPart"), QVariant(QStringLiteral("12.50")));
    QCOMPARE(map.value("price"), QVariant(QStringLiteral("66.67")));
    QCOMPARE(map.value("cost"), QVariant(QStringLiteral("66.67")));
    QCOMPARE(map.value("fraction").toMap(), fraction(2, 3).toMap());
    // The nested result is written in its external form too, so its quantity is text with five
    // decimals.
    QCOMPARE(map.value("labelCheckResult").toMap(), result.toExternalMap());
    QCOMPARE(map.value("labelCheckResult").toMap().value("quantity"),
             QVariant(QStringLiteral("1.00000")));
}

void TestMarkedItem::markingRecords_data()
{
    QTest::addColumn<std::function<void(ReceiptOperation &)>>("change");
    // Each expected value opens with tag 1059 and the length of all that follows. HEAD_HEX covers
    // 42 bytes, so the first row has 42 + 8 + 5 = 55, written 3700. The leading QByteArray is
    // needed because HEAD_HEX is a bare pointer, which + cannot join to a literal.
    QTest::addColumn<QByteArray>("hex");
    using Change = std::function<void(ReceiptOperation &)>;

    // No check result, no product code: 1163 {1300 ""}, then 2108 = 0.
    QTest::newRow("no result, no code") << Change([](ReceiptOperation &) {})
                                        << QByteArray("23043700") + HEAD_HEX
                                               + "8b04040014050000"
                                                 "3c08010000";
    // No check result: the own product code, then the own unit.
    QTest::newRow("no result, own code") << Change([](ReceiptOperation &item) {
        // The 13 digits are written as ASCII inside 1302, which sits inside 1163. The total is 42
        // + 21 + 5 = 68, or 44 in hex.
        item.setCode(ProductCode(ProductCode::Ean13, QStringLiteral("4600000000017")));
        item.setUnit(fdf::ItemUnit::Kilogram);
    })
                                         << QByteArray("23044400") + HEAD_HEX
                                                + "8b04110016050d0034363030303030303030303137"
                                                  "3c0801000b";
    // Result with unit 11 and fraction 1/2: 2108 = 11, 1291 {1293 = 1, 1294 = 2}, 2102 = 1,
    // then the result's code; the own product code and industry records stay out.
    QTest::newRow("result with unit")
        << Change([](ReceiptOperation &item) {
               // The own code and the industry property are set only to prove that they are left
               // out once a result with a code is held. 42 + 5 + 14 + 5 + 31 = 97, or 61 in hex.
               item.setCode(ProductCode(ProductCode::Ean13, QStringLiteral("4600000000017")));
               IndustryProperty property;
               property.setFedId(QStringLiteral("030"));
               property.setDocDt(QDate(2024, 3, 5));
               property.setDocNumber(QStringLiteral("1"));
               property.setValue(QStringLiteral("x"));
               item.setIndustryProperties({property});
               LabelCheckResult result = checkResult();
               result.setUnit(fdf::ItemUnit::Kilogram);
               result.setFraction(fraction(1, 2));
               item.setLabelCheckResult(result);
           })
        << QByteArray("23046100") + HEAD_HEX + "3c0801000b"
               + "0b050a000d050100010e05010002"
                 "3608010001"
               + "8b041b00180517003031303436303030303030303030313732314142434445";
    // Result without unit: 2102 = 1, the result's code, then the own unit (5 is none: 0).
    QTest::newRow("result without unit")
        << Change([](ReceiptOperation &item) {
               // The result goes first, since storing it resets unit and fraction. The fraction
               // set afterwards produces no 1291, because the result itself has no unit. 42 + 5 +
               // 31 + 5 = 83, or 53 in hex.
               item.setLabelCheckResult(checkResult());
               item.setUnit(fdf::ItemUnit(5));
               item.setFraction(fraction(1, 2));
           })
        << QByteArray("23045300") + HEAD_HEX + "3608010001"
               + "8b041b00180517003031303436303030303030303030313732314142434445"
                 "3c08010000";
}

void TestMarkedItem::markingRecords()
{
    QFETCH(std::function<void(ReceiptOperation &)>, change);
    QFETCH(QByteArray, hex);

    ReceiptOperation item = validItem();
    change(item);
    // The comparison covers raw bytes, so the order of the records counts as much as their
    // content.
    QCOMPARE(item.toTlv().toRawData().toHex(), hex);
    // The same record through the plain item's interface.
    const SimpleReceiptOperation &plain = item;
    QCOMPARE(plain.toTlv().toRawData().toHex(), hex);
}

void TestMarkedItem::readBack()
{
    // A stored record with the marking children the storage keeps: 2106 = 3, 2115 "0427",
    // 1291 {1293 = 1, 1294 = 2}, 2108 = 0, 1163 {1304 "010460000000001721ABCDE"}.
    const QByteArray raw =
        QByteArray::fromHex(QByteArray("23046900") + HEAD_HEX + "3a08010003" + "4308040030343237"
                            + "0b050a000d050100010e05010002"
                              "3c08010000"
                            + "8b041b00180517003031303436303030303030303030313732314142434445");
    Tlv stored;
    // The raw bytes must be accepted before toStlv can split the container into the child records
    // that parseTlvList takes.
    QVERIFY(stored.setRawData(raw));
    ReceiptOperation item;
    item.parseTlvList(stored.toStlv());

    // The 3 read from 2106 becomes the own flags, as no check result is held.
    QCOMPARE(item.checkLabelFlags(), CheckLabelFlags(ClfLabelChecked | ClfLabelValid));
    QCOMPARE(item.controlCode(), QStringLiteral("0427"));
    QCOMPARE(item.fraction(), std::optional(fraction(1, 2)));
    QCOMPARE(item.unit(), fdf::ItemUnit::Piece);
    // The 1304 inside 1163 comes back as the item's own product code. Reading records does not
    // rebuild a check result, so the item is labelled by this code alone.
    QCOMPARE(item.productCode(), std::optional(ProductCode(ProductCode::Gs10, TRADE_MARK)));
    QCOMPARE(item.name(), QStringLiteral("Tea"));
    QCOMPARE(item.price(), money(1000));
    QVERIFY(!item.labelCheckResult());
    QVERIFY(!item.hasLabelCheckResult());
    QVERIFY(item.isLabled());

    // Written again without a check result: the own code and unit, no 1291.
    QCOMPARE(item.toTlv().toRawData().toHex(),
             QByteArray("23044e00") + HEAD_HEX
                 + "8b041b00180517003031303436303030303030303030313732314142434445" + "3c08010000");
}

void TestMarkedItem::labelData()
{
    ReceiptOperation item = validItem();
    // Without a check result the marking data is an empty Tlv and the list of result records is
    // empty, not an error.
    QCOMPARE(item.labelDataTlv(), Tlv());
    QVERIFY(item.labelCheckResultTlvs().isEmpty());

    // 2000 the code's bytes, 2100 = 2, 2101 the product id taken from the code, 2110 = 2.
    item.setLabelCheckResult(checkResult());
    // Two records of 27 bytes, the 23-character code with its header, and two of 5 bytes make 64,
    // or 40 in hex.
    QCOMPARE(item.labelDataTlv().toRawData().toHex(),
             QByteArray("d7074000"
                        "d00717003031303436303030303030303030313732314142434445"
                        "3408010002"
                        "350817003031303436303030303030303030313732314142434445"
                        "3e08010002"));
    const Tlv::Stlv results = item.labelCheckResultTlvs();
    // The item passes on the result's own records unchanged, in the same order; the one at index 1
    // is 2106 with the flags 3.
    QCOMPARE(results, checkResult().toTlv());
    QCOMPARE(results.size(), 5);
    QCOMPARE(results.at(1).toRawData().toHex(), QByteArray("3a08010003"));

    // A result whose code is empty: no marking data, but the result's records still go.
    item.setLabelCheckResult(LabelCheckResult());
    QCOMPARE(item.labelDataTlv(), Tlv());
    QCOMPARE(item.labelCheckResultTlvs().size(), 5);
}

void TestMarkedItem::valueSemantics()
{
    ReceiptOperation item = validItem();
    item.setPrice(std::optional<FixNumber>());
    item.setPriceForPack(money(10000));
    item.setPriceForUnit(money(100));
    item.setFraction(fraction(1, 3));
    item.setLabelCheckResult(checkResult());
    // Repeated because storing the result, which has no fraction, cleared the one set above.
    item.setFraction(fraction(1, 3));
    item.setControlCode(QStringLiteral("0427"));
    item.setSkipB(true);

    ReceiptOperation copy(item);
    QCOMPARE(copy, item);
    QVERIFY(copy.skipB());
    copy.setSkipB(false);
    QCOMPARE(copy, item); // skipB takes no part
    // One differing control code is enough to make two items unequal.
    copy.setControlCode(QStringLiteral("0428"));
    QVERIFY(copy != item);

    ReceiptOperation moved(std::move(copy));
    QCOMPARE(moved.controlCode(), QStringLiteral("0428"));
    QVERIFY(moved.labelCheckResult());
    // Moving a std::optional leaves its source holding a value, so the empty result and fraction
    // here come from the item's own move constructor.
    QVERIFY(!copy.labelCheckResult()); // NOLINT(bugprone-use-after-move)
    QVERIFY(!copy.fraction()); // NOLINT(bugprone-use-after-move)

    // Move assignment exchanges the optionals and the control code.
    ReceiptOperation target;
    // This value marks the target's old content: finding it in the source afterwards proves that
    // the two were exchanged, not just copied over.
    target.setControlCode(QStringLiteral("1111"));
    ReceiptOperation source(item);
    target = std::move(source);
    QCOMPARE(target, item);
    QCOMPARE(source.controlCode(), QStringLiteral("1111")); // NOLINT(bugprone-use-after-move)
    QVERIFY(!source.labelCheckResult()); // NOLINT(bugprone-use-after-move)

    ReceiptOperation assigned;
    assigned = item;
    QCOMPARE(assigned, item);
    // The pack price of 100.00 at 1/3 gives 3333 kopecks, so assignment carried the fields the
    // price is derived from. The part price of 1.00 would give 100.
    QCOMPARE(assigned.price(), money(3333));
}

QTEST_GUILESS_MAIN(TestMarkedItem)
#include "tst_markeditem.moc"
