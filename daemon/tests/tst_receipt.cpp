/*
 * Checks how a receipt is read from a request map, computed, validated, compared with a repeat and
 * turned into tagged binary records. Most tests start from body, a map that is valid as it stands,
 * and change a key or two through with, without or withFirst, so that a different result points at
 * the change. The map goes through the Receipt constructor, then to isValid or toTlv along with a
 * registration from reg, which supplies the mode, the taxation systems and the fallback address
 * and place. Validation rows hold an error code and message; the record tests compare tags and raw
 * bytes.
 */
#include <QtTest>

#include "data/receipt.h"
#include "data/receiptoperation.h"
#include "data/regdata.h"
#include "data/simplereceiptoperation.h"
#include "docs/cycleclosedoc.h"
#include "tests/testsupport.h"
#include "utils/productcodecreator.h"

using CoreApiConst::ErrorCode;

namespace {

using testsupport::hex;
using testsupport::money;
using testsupport::tags;
using testsupport::useCLocale;

// Joins the raw bytes of the records from index from up to, but not including, to; a negative to
// means the end of the list. The range is not checked against the list size, so callers compare
// the tags first.
QByteArray raw(const Tlv::Stlv &list, int from = 0, int to = -1)
{
    QByteArray bytes;
    if (to < 0)
        to = int(list.size());
    for (int i = from; i < to; ++i)
        bytes += list.at(i).toRawData();
    return bytes;
}

// Returns the first record with the tag, or null when there is none. The pointer leads into the
// list, so it is good only while the list lives; a call on a temporary must use it within the same
// expression.
const Tlv *find(const Tlv::Stlv &list, quint16 tag)
{
    for (const Tlv &tlv : list) {
        if (tlv.tag() == tag)
            return &tlv;
    }
    return nullptr;
}

// Ten digits whose last one is a check digit: the first nine, weighted 2 4 10 3 5 9 4 6 8, add up
// to 267, and 267 mod 11 is 3.
const QString VALID_INN = QStringLiteral("7707083893");
// Begins with a space while the texts it is joined to end with one, so the expected messages hold
// two spaces in a row. The comparison is exact, and both must stay.
const QString NOT_EMPTY = QStringLiteral(" не может быть пустым");

// Price and quantity are texts because a JSON number is not taken as a sum, see parseSums. The
// defaults give one piece at VAT rate 1, which is 20%.
QVariantMap item(const QString &price, int vatRate = 1,
                 const QString &name = QStringLiteral("Хлеб"))
{
    return {{"name", name},       {"price", price}, {"quantity", "1"},
            {"vatRate", vatRate}, {"type", 1},      {"paymentType", 4}};
}

// A valid income receipt of one item of 100.00 at 20% paid in cash.
QVariantMap body()
{
    return {{"paymentAttr", 1},
            {"tax", 1},
            {"cashier", QStringLiteral("Иванов")},
            {"operations", QVariantList{item("100.00")}},
            {"cash", "100.00"}};
}

// The map is taken by value, so the caller's map stays as it was and calls can be nested. The
// inner call is applied first; for the same key the outer one wins.
QVariantMap with(QVariantMap map, const QString &key, const QVariant &value)
{
    map.insert(key, value);
    return map;
}

QVariantMap without(QVariantMap map, const QString &key)
{
    map.remove(key);
    return map;
}

// The map with the key of the first element of the list under listKey set to the value.
QVariantMap withFirst(QVariantMap map, const QString &listKey, const QString &key,
                      const QVariant &value)
{
    // Lists and maps come out of a QVariant as copies, so the changed element has to be put back
    // into the list and the list into the map. The list must have at least one element.
    QVariantList list = map.value(listKey).toList();
    QVariantMap first = list.first().toMap();
    first.insert(key, value);
    list[0] = first;
    map.insert(listKey, list);
    return map;
}

// The sample registration with general and simplified taxation, online, with address, place,
// owner and a sender e-mail of its own.
RegData reg(quint32 modeFlags = 0)
{
    RegData r = testsupport::sampleRegistration();
    // Flags of 0 mean neither automatic nor offline mode, which is where the cashier and the
    // buyer's contact are checked.
    r.setFlags(modeFlags);
    // The accepted values of tax follow from these two systems: rows with tax 1 or 2 pass, and 3,
    // 4 and 8 are refused.
    r.setTaxes(fdf::TaxOsn | fdf::TaxUsnIncome);
    // Record 1117 carries this address when the buyer gave a contact, see tlvRows.
    r.setEmail(QStringLiteral("shop@example.ru"));
    return r;
}

// A receipt that sets every record a request can give it: two plain items and a marked one,
// the texts, the sub-records and a card payment.
QVariantMap sameContentBase()
{
    QVariantMap plain = item("100.00");
    plain.insert("unit", 0);
    plain.insert("productCode",
                 ProductCode(ProductCode::Ean13, QStringLiteral("4601234567893")).toMap());
    QVariantMap labled = item("10.00");
    labled.insert(
        "productCode",
        ProductCode(ProductCode::Gs10, QStringLiteral("010460000000001721ABCDE")).toMap());
    QVariantMap map = body();
    map.insert("operations", QVariantList{plain, item("5.00", 2, QStringLiteral("Соль"))});
    map.insert("labledOperations", QVariantList{labled});
    // Covers all three items: 100.00 + 5.00 + 10.00. The card payment of 45.50 further down is a
    // detail record and not part of the payment sums.
    map.insert("cash", "115.00");
    map.insert("cashierInn", VALID_INN);
    map.insert("address", QStringLiteral("Москва"));
    map.insert("place", QStringLiteral("Касса 1"));
    map.insert("additionalParam", "x");
    map.insert("buyerPhone", "+79001234567");
    map.insert("boxId", "B1");
    map.insert("userParam", QVariantMap{{"name", "n"}, {"value", "v"}});
    map.insert("buyerInfo", QVariantMap{{"name", QStringLiteral("Иванов")}, {"inn", VALID_INN}});
    map.insert("industryProperties",
               QVariantList{QVariantMap{
                   {"fedId", "030"}, {"date", "2024-01-01"}, {"docNumber", "1"}, {"value", "x"}}});
    map.insert("cardPayments",
               QVariantList{QVariantMap{
                   {"amount", "45.50"}, {"wayType", 1}, {"ids", "id"}, {"additional", "a"}}});
    return map;
}

} // namespace

// QtTest runs the private slots as tests. A slot ending in _data fills the table for the slot of
// the same name, which then runs once per row.
class TestReceipt : public QObject
{
    Q_OBJECT

private slots:
    void clientRecords();
    // QtTest calls this one before all the others wherever it stands in the list.
    void initTestCase();

    void defaults();
    void docType_data();
    void docType();
    void positiveSumSetters();
    void change_data();
    void change();
    void computedVat();
    void itemList();
    void copiesShareItems();
    void labelPredicates();

    void parseSums();
    void parseItemsOrder();
    void parseDocumentWrapper();
    void parseSkipsEmpty();
    void mapRoundTrip();
    void externalMap();

    void validation_data();
    void validation();
    void validationModes_data();
    void validationModes();
    void validationMarked();
    void sameFiscalContent_data();
    void sameFiscalContent();

    void tlvIncomeGolden();
    void tlvRows();
    void tlvVatAmounts();
    void labledOperationsTlvs();
    void timeZone();
};

void TestReceipt::initTestCase()
{
    useCLocale();
}

// Pins the values a receipt has before anything is set, which differ from those read out of a map:
// an absent attribute in a map gives 0, not 0x80.
void TestReceipt::defaults()
{
    const Receipt r;
    QCOMPARE(r.paymentAttr(), quint8(0x80));
    QCOMPARE(r.docType(), 3);
    QCOMPARE(r.count(), 0);
    QCOMPARE(r.amount().multiplier(), quint32(100));
    QCOMPARE(r.amount().value(), qint64(0));
    // 0xFF means no check has been made: record 2107 is left out for it and sent for a result of
    // 0, see tlvRows.
    QCOMPARE(r.labelsCheckResult(), quint8(0xFF));
    QVERIFY(!r.cash());
    QVERIFY(!r.vat20());
    // With no cash set the change is a plain zero sum and not an empty value.
    QCOMPARE(r.change().value(), qint64(0));

    // clean brings a filled receipt back to the defaults.
    Receipt filled(body());
    filled.setLabelsCheckResult(1);
    filled.clean();
    QVERIFY(filled == Receipt());
    QCOMPARE(filled.paymentAttr(), quint8(0x80));
}

// The two flags are independent and select one of four document types.
void TestReceipt::docType_data()
{
    QTest::addColumn<bool>("fosa");
    QTest::addColumn<bool>("correction");
    QTest::addColumn<int>("type");
    QTest::newRow("receipt") << false << false << 3;
    QTest::newRow("fosa") << true << false << 4;
    QTest::newRow("correction") << false << true << 31;
    QTest::newRow("fosa correction") << true << true << 41;
}

void TestReceipt::docType()
{
    QFETCH(bool, fosa);
    QFETCH(bool, correction);
    QFETCH(int, type);
    Receipt r;
    r.setFosa(fosa);
    r.setCorrection(correction);
    QCOMPARE(r.docType(), type);
    QCOMPARE(r.testOption(ReceiptOption::Fosa), fosa);
    QCOMPARE(r.isCorrection(), correction);
}

// The setter that takes a plain number stores only positive sums with a multiplier of 100 and
// leaves the field empty otherwise. The one that takes an optional stores what it gets.
void TestReceipt::positiveSumSetters()
{
    Receipt r;
    // 10500 at a multiplier of 1000 is 10.50, the same money as 1050 at 100, and is still not
    // taken: the scale itself has to match.
    r.setCash(FixNumber(1000, qint64(10500)));
    QVERIFY(!r.cash());
    r.setCash(money(0));
    QVERIFY(!r.cash());
    r.setCash(money(-100));
    QVERIFY(!r.cash());
    r.setCash(money(1050));
    QVERIFY(r.cash());
    QCOMPARE(r.cash()->value(), qint64(1050));
    // The optional form stores what it is given, zero included.
    r.setCard(Receipt::Sum(money(0)));
    QVERIFY(r.card());
    // An empty optional is the way to unset a sum.
    r.setCard(Receipt::Sum());
    QVERIFY(!r.card());
}

// The total is 100.00 in all rows, from the single item of body.
void TestReceipt::change_data()
{
    QTest::addColumn<int>("attr");
    QTest::addColumn<QString>("cash");
    QTest::addColumn<QString>("card");
    QTest::addColumn<qint64>("change");
    // The card pays 30.00, which leaves 70.00 for cash; of the 100.00 handed over 30.00 goes back.
    QTest::newRow("cash covers the rest") << 1 << "100.00"
                                          << "30.00" << qint64(3000);
    // The card alone exceeds the total, so no cash is needed and all 50.00 of it is change. The
    // 20.00 too much on the card does not add to it.
    QTest::newRow("card covers all, cash is change") << 1 << "50.00"
                                                     << "120.00" << qint64(5000);
    QTest::newRow("exact") << 1 << "100.00"
                           << "" << qint64(0);
    // On a return the surplus is not change; validation refuses such a receipt instead.
    QTest::newRow("return of income") << 2 << "150.00"
                                      << "" << qint64(0);
    QTest::newRow("no cash") << 1 << ""
                             << "100.00" << qint64(0);
}

void TestReceipt::change()
{
    QFETCH(int, attr);
    QFETCH(QString, cash);
    QFETCH(QString, card);
    QFETCH(qint64, change);
    // The cash of body is removed first, so an empty cell in the table means an absent key and not
    // an empty text.
    QVariantMap map = without(with(body(), "paymentAttr", attr), "cash");
    if (!cash.isEmpty())
        map.insert("cash", cash);
    if (!card.isEmpty())
        map.insert("card", card);
    const Receipt r(map);
    QCOMPARE(r.change().multiplier(), quint32(100));
    QCOMPARE(r.change().value(), change);
}

// VAT of a rate is the sum over the items at that rate. An item's own costVat is used where it has
// one: 3.33 + 1.67 = 5.00.
void TestReceipt::computedVat()
{
    QVariantMap first = item("20.00");
    first.insert("costVat", "3.33");
    QVariantMap second = item("10.00");
    second.insert("costVat", "1.67");
    // Rate 8 is 7% included in the price and no costVat is given, so the tax is worked out: 50.00
    // * 7 / 107 = 3.271, rounded to 3.27.
    QVariantMap third = item("50.00", 8);
    const Receipt r(with(body(), "operations", QVariantList{first, second, third}));
    QVERIFY(r.vat20());
    QCOMPARE(r.vat20()->value(), qint64(500));
    // 50.00 at 7%: 3.27.
    QVERIFY(r.vat7());
    QCOMPARE(r.vat7()->value(), qint64(327));
    // A rate without items gives an empty value rather than zero. givenVat sees only sums set
    // explicitly, so the computed 20% does not show there.
    QVERIFY(!r.vat10());
    QVERIFY(!r.givenVat(fdf::VatRate::Vat20));

    // A given sum wins over the computed one.
    const Receipt given(with(with(body(), "operations", QVariantList{first}), "vat20", "3.00"));
    QCOMPARE(given.vat20()->value(), qint64(300));
}

// Items are addressed by index. Adding and setting return the index used, or -1 when it is out of
// range; removing returns how many items are left.
void TestReceipt::itemList()
{
    Receipt r;
    SimpleReceiptOperation op(item("10.00"));
    QCOMPARE(r.addOperation(op), 0);
    QCOMPARE(r.setOperation(op, 1), 1); // index count() appends
    QCOMPARE(r.count(), 2);
    QCOMPARE(r.setOperation(op, 3), -1);
    QCOMPARE(r.setOperation(op, -1), -1);
    QCOMPARE(r.count(), 2);
    // An index outside the list gives a null pointer, so a caller has to check it before use.
    QVERIFY(r[-1].isNull());
    QVERIFY(r[2].isNull());
    QVERIFY(!r[1].isNull());

    // An item passed through its base class keeps its own class.
    ReceiptOperation marked(item("5.00"));
    const SimpleReceiptOperation &asBase = marked;
    QCOMPARE(r.setOperation(asBase, 0), 0);
    QVERIFY(r[0].dynamicCast<ReceiptOperation>());
    QCOMPARE(r.simpleOperations().size(), 1);
    // The first flag asks for marked items that have a check result, the second for those without
    // one. This item has none.
    QCOMPARE(r.labledOperations(false, true).size(), 1);
    QCOMPARE(r.labledOperations(true, false).size(), 0);

    // The marked item replaced the first one: 5.00 + 10.00.
    QCOMPARE(r.amount().value(), qint64(1500));
    // The argument is the index of the item, whose quantity grows by one piece. A piece is stored
    // as 100000, so two read 200000 and the total becomes 5.00 + 20.00.
    r.addQuantity(1);
    QCOMPARE(r[1]->quantity().value(), qint64(200000));
    QCOMPARE(r.amount().value(), qint64(2500));
    r.subQuantity(1);
    r.addQuantity(5); // ignored
    QCOMPARE(r[1]->quantity().value(), qint64(100000));

    // An index out of range removes nothing, so the count comes back unchanged.
    QCOMPARE(r.removeOpearation(-1), 2);
    QCOMPARE(r.removeOpearation(2), 2);
    QCOMPARE(r.removeOpearation(0), 1);
    // The marked item stood first; after its removal the plain one has moved down to index 0.
    QVERIFY(!r[0].dynamicCast<ReceiptOperation>());
}

// Copying a receipt copies the pointers to its items and not the items, so a change of quantity
// through one copy is seen in the other.
void TestReceipt::copiesShareItems()
{
    Receipt a(body());
    Receipt b = a;
    QVERIFY(a == b);
    b.addQuantity(0);
    QCOMPARE(a[0]->quantity().value(), qint64(200000));
    QCOMPARE(a.amount().value(), qint64(20000));

    // Equal contents in distinct item objects do not make equal receipts.
    QVERIFY(Receipt(body()) != Receipt(body()));
    // A field of the receipt itself is not shared: it changes in one copy only, and then the two
    // differ.
    b.setCtext(QStringLiteral("x"));
    QVERIFY(a != b);
}

// containsLabels needs a marked item, the option, a document that is no strict-reporting form and
// an income or income-return attribute. mayBeLabled already turns false for the form alone.
void TestReceipt::labelPredicates()
{
    QVariantMap map = body();
    map.insert("labledOperations", QVariantList{item("5.00")});
    map.insert("options", int(ReceiptOption::LabledProducts));
    Receipt r(map);
    QVERIFY(r.mayBeLabled());
    QVERIFY(r.containsLabels());

    r.setFosa(true);
    QVERIFY(!r.mayBeLabled());
    QVERIFY(!r.containsLabels());
    r.setFosa(false);
    // The same items stop counting as marked on an expense and count again on a return of income,
    // so the answer has to follow the attribute.
    r.setPaymentAttr(fdf::PaymentExpense);
    QVERIFY(!r.containsLabels());
    r.setPaymentAttr(fdf::PaymentIncomeReturn);
    QVERIFY(r.containsLabels());

    // Marked items are told apart by their check result, the checked ones shared with the
    // receipt.
    ReceiptOperation checked(item("7.00", 1, "checked"));
    LabelCheckResult result;
    result.setLabelCode(ProductCodeCreator().create(QStringLiteral("010460000000001721ABCDE")));
    checked.setLabelCheckResult(result);
    QVERIFY(checked.hasLabelCheckResult());
    // Lands at index 2, after the marked item at 0 and the plain one at 1.
    r.addOperation(checked);
    const QList<Receipt::LabledOperationPtr> withResult = r.labledOperations(true, false);
    QCOMPARE(withResult.size(), 1);
    // Compares pointers: the list holds the receipt's own item and not a copy of it.
    QVERIFY(withResult.first() == r[2]);
    QCOMPARE(r.labledOperations(false, true).size(), 1);
    QCOMPARE(r.labledOperations(true, true).size(), 2);
    QVERIFY(r.labledOperations(false, false).isEmpty());
    // The checked item goes first, so that the marked one still at index 0 is the only one left
    // that can make containsLabels true.
    r.removeOpearation(2);

    // Removing the marked item must not leave a stale answer behind.
    r.removeOpearation(0);
    QVERIFY(!r.containsLabels());
    r.addOperation(ReceiptOperation(item("5.00")));
    QVERIFY(r.containsLabels());
}

// Sums are read from text or from a map. Anything else leaves its key in badSumKeys, and isValid
// refuses the receipt with a list of such keys.
void TestReceipt::parseSums()
{
    // A comma is taken as the decimal separator, and one decimal place is enough: 150,5 is 15050
    // kopecks.
    Receipt r(with(body(), "cash", "150,5"));
    QCOMPARE(r.cash()->value(), qint64(15050));
    QVERIFY(r.badSumKeys().isEmpty());

    // A JSON number is not a sum: the field holds 0.00 and the receipt is refused.
    r = Receipt(with(body(), "cash", 150.5));
    // The field is set even though it could not be read, so the value alone does not show the
    // failure; badSumKeys does.
    QVERIFY(r.cash());
    QCOMPARE(r.cash()->value(), qint64(0));
    QCOMPARE(r.badSumKeys(), QStringList{"cash"});
    ErrorCode err = CoreApiConst::Ok;
    QString msg;
    QVERIFY(!r.isValid(reg(), err, msg));
    QCOMPARE(err, CoreApiConst::ErrBadSumFormat);
    QCOMPARE(msg, QStringLiteral("Некорректный формат суммы: cash"));
    // Setting the field again makes it readable.
    r.setCash(money(20000));
    // The receipt is valid again, which shows that setting the field also took its key off the
    // list. 200.00 in cash against 100.00 is fine, the rest being change.
    QVERIFY(r.isValid(reg(), err, msg));

    // The map form of a sum is read too.
    r = Receipt(with(body(), "card", money(2500).toMap()));
    QCOMPARE(r.card()->value(), qint64(2500));

    // An absent attribute reads as 0, not as the unset marker.
    QCOMPARE(Receipt(without(body(), "paymentAttr")).paymentAttr(), quint8(0));
    // A value beyond a byte is not cut to its low byte (0x102 to 2): it reads as 0, refused.
    const Receipt wide(with(body(), "paymentAttr", 0x102));
    // The low byte of 0x102 would be 2, a legal attribute, and the receipt would turn into a
    // return of income.
    QCOMPARE(wide.paymentAttr(), quint8(0));
    QVERIFY(!wide.isValid(reg(), err, msg));
    QCOMPARE(err, CoreApiConst::ErrBadTagValue);
    QCOMPARE(msg, QStringLiteral("Некорректное значение реквизита 'признак расчета' (1054)"));
}

// Marked items come before plain ones whatever the keys' order in the map, and each list keeps its
// own order. Code that addresses items by index depends on this.
void TestReceipt::parseItemsOrder()
{
    QVariantMap map = body();
    map.insert("operations", QVariantList{item("1.00", 1, "a"), item("2.00", 1, "b")});
    map.insert("labledOperations", QVariantList{item("3.00", 1, "m")});
    const Receipt r(map);
    QCOMPARE(r.count(), 3);
    QVERIFY(r[0].dynamicCast<ReceiptOperation>());
    QCOMPARE(r[0]->name(), QStringLiteral("m"));
    QCOMPARE(r[1]->name(), QStringLiteral("a"));
    QCOMPARE(r[2]->name(), QStringLiteral("b"));
}

void TestReceipt::parseDocumentWrapper()
{
    // Base fields wrapped in "document" are read from there; the receipt's own keys stay outside.
    QVariantMap map = without(body(), "cashier");
    // The attribute stands in both places with different values; the outer 1 is read and the 3 in
    // the wrapper is not. The cashier's name is trimmed.
    map.insert("document", QVariantMap{{"cashier", " Петров "}, {"paymentAttr", 3}});
    const Receipt r(map);
    QCOMPARE(r.cashier(), QStringLiteral("Петров"));
    QCOMPARE(r.paymentAttr(), quint8(1));
    QCOMPARE(r.count(), 1);
}

// Empty maps, empty lists and a false flag read as if the key were absent, and writing the receipt
// leaves those keys out again.
void TestReceipt::parseSkipsEmpty()
{
    QVariantMap map = body();
    map.insert("operations", QVariantList{QVariantMap(), item("1.00")});
    map.insert("industryProperties", QVariantList{QVariantMap()});
    map.insert("internetPayment", false);
    map.insert("cardPayments", QVariantList());
    map.insert("buyerInfo", QVariantMap());
    const Receipt r(map);
    QCOMPARE(r.count(), 1);
    QVERIFY(r.industryProperties().isEmpty());
    QVERIFY(!r.internetPayment());
    QVERIFY(!r.cardPayments());
    QVERIFY(!r.buyerInfo());

    // A map that listed empty keys would grow with each pass through it, and a computed VAT sum
    // written here would come back as a given one.
    const QVariantMap written = r.toMap();
    QVERIFY(!written.contains("internetPayment"));
    QVERIFY(!written.contains("labledOperations"));
    QVERIFY(!written.contains("cardPayments"));
    // VAT computed from the items is not a given sum.
    QVERIFY(!written.contains("vat20"));
    QVERIFY(!Receipt().toMap().contains("operations"));

    // The internet flag arrives as a number from older clients.
    QVERIFY(Receipt(with(body(), "internetPayment", 1)).internetPayment());
}

// Sets nearly every key, writes the receipt to a map, reads it back and compares field by field.
// The sums differ from one another so that two swapped keys cannot go unnoticed.
void TestReceipt::mapRoundTrip()
{
    QVariantMap map = body();
    map.insert("options", int(ReceiptOption::Correction | ReceiptOption::LabledProducts));
    map.insert("card", "10.00");
    map.insert("prepay", "1.00");
    map.insert("postpay", "2.00");
    map.insert("barter", "3.00");
    map.insert("amount", "100.00");
    // The order is that of the VAT rates 1 to 12. The loop below numbers the sums by it, so vat5,
    // the seventh, gets 7.00 and vat7_107, the tenth, gets 10.00.
    const char *vatKeys[] = {"vat20", "vat10", "vat0",     "vatNone",  "vat20_120", "vat10_110",
                             "vat5",  "vat7",  "vat5_105", "vat7_107", "vat22",     "vat22_122"};
    int n = 1;
    for (const char *key : vatKeys)
        map.insert(key, QString::number(n++) + ".00");
    map.insert("userParam", QVariantMap{{"name", "n"}, {"value", "v"}});
    map.insert("buyerInfo", QVariantMap{{"name", "Иванов"}, {"inn", VALID_INN}});
    map.insert("operationalParam",
               QVariantMap{{"code", 1}, {"dt", "2024-03-05T14:07:09+03:00"}, {"data", "d"}});
    map.insert("correctionReason", QVariantMap{{"date", "2024-03-01"}, {"isIndependent", true}});
    map.insert("industryProperties",
               QVariantList{QVariantMap{
                   {"fedId", "030"}, {"date", "2024-01-01"}, {"docNumber", "1"}, {"value", "x"}}});
    map.insert("buyerPhone", " +79001234567 ");
    map.insert("boxId", "A1");
    map.insert("labledOperations", QVariantList{item("3.00", 1, "m")});
    map.insert("internetPayment", true);
    map.insert("cardPayments",
               QVariantList{QVariantMap{{"amount", money(1000).toMap()}, {"wayType", 1}}});

    const Receipt r(map);
    QCOMPARE(r.buyerPhone(), QStringLiteral("+79001234567"));
    QVERIFY(r.vat5());
    QCOMPARE(r.vat5()->value(), qint64(700));
    QCOMPARE(r.vat7_107()->value(), qint64(1000));

    // The receipts cannot be compared as a whole, since equality looks at the item pointers and
    // these are new objects. Hence the comparison field by field.
    const Receipt back(r.toMap());
    QCOMPARE(back.options(), r.options());
    QCOMPARE(back.paymentAttr(), r.paymentAttr());
    QCOMPARE(back.tax(), r.tax());
    QCOMPARE(back.amount(), r.amount());
    QCOMPARE(back.cash(), r.cash());
    QCOMPARE(back.card(), r.card());
    QCOMPARE(back.prepay(), r.prepay());
    QCOMPARE(back.postpay(), r.postpay());
    QCOMPARE(back.barter(), r.barter());
    // Asks for the given sum and not through the accessors such as vat20, which fall back on the
    // sum computed from the items and could hide a lost key.
    for (int rate = 1; rate <= 12; ++rate) {
        QVERIFY2(back.givenVat(fdf::VatRate(rate)), qPrintable(QString::number(rate)));
        QCOMPARE(back.givenVat(fdf::VatRate(rate)), r.givenVat(fdf::VatRate(rate)));
    }
    QCOMPARE(back.userParam(), r.userParam());
    QCOMPARE(back.buyerInfo(), r.buyerInfo());
    QCOMPARE(back.operationalParam(), r.operationalParam());
    QCOMPARE(back.correctionReason(), r.correctionReason());
    QCOMPARE(back.industryProperties(), r.industryProperties());
    QCOMPARE(back.boxId(), r.boxId());
    QCOMPARE(back.internetPayment(), true);
    QCOMPARE(back.cardPayments(), r.cardPayments());
    QCOMPARE(back.cashier(), r.cashier());
    QCOMPARE(back.count(), 2);
    QVERIFY(back[0].dynamicCast<ReceiptOperation>());
    // Both sides are cast to the marked class so that its own comparison is used and not that of
    // the base.
    QVERIFY(*back[0].dynamicCast<ReceiptOperation>() == *r[0].dynamicCast<ReceiptOperation>());
    QVERIFY(*back[1] == *r[1]);
    QCOMPARE(back.toMap(), r.toMap());
    // The internal form writes the flag as the number 1, while toExternalMap writes true. Both are
    // read back.
    QCOMPARE(r.toMap().value("internetPayment"), QVariant(1));
}

// The external form leaves out the options and writes sums as text, with marked and plain items
// under keys of their own.
void TestReceipt::externalMap()
{
    QVariantMap map = body();
    map.insert("options", int(ReceiptOption::LabledProducts));
    map.insert("internetPayment", true);
    map.insert("vat5", "1.50");
    map.insert("labledOperations", QVariantList{item("3.00", 1, "m")});
    const Receipt r(map);
    const QVariantMap ext = r.toExternalMap();
    QVERIFY(!ext.contains("options"));
    QCOMPARE(ext.value("cash"), QVariant("100.00"));
    QCOMPARE(ext.value("vat5"), QVariant("1.50"));
    QCOMPARE(ext.value("internetPayment"), QVariant(true));
    QCOMPARE(ext.value("operations").toList().size(), 1);
    QCOMPARE(ext.value("labledOperations").toList().size(), 1);

    // The client library sends the external form; it reads back to the same receipt.
    const Receipt back(ext);
    QCOMPARE(back.cash(), r.cash());
    QCOMPARE(back.givenVat(fdf::VatRate::Vat5), r.givenVat(fdf::VatRate::Vat5));
    QCOMPARE(back.internetPayment(), true);
    QCOMPARE(back.count(), 2);
    // The options were not sent, so a receipt read from the external form has none, even where the
    // one it came from did.
    QCOMPARE(back.options(), ReceiptOptions());
}

// A code of 0 means the receipt is valid, a positive one is the exact error and -1 stands for any
// error. A message of * accepts any text that is not empty. Each row is checked against the
// registration reg gives for online mode.
void TestReceipt::validation_data()
{
    QTest::addColumn<QVariantMap>("map");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("message");

    const QVariantMap ok = body();
    // Marked goods of 5.00 on top of the 100.00 make the cash too small. The rows that use this
    // map still expect 1330, so the check for marked goods comes before that of the payments.
    const QVariantMap marked = with(ok, "labledOperations", QVariantList{item("5.00")});
    // Here the marked item is the only one and costs exactly what is paid, so nothing but the
    // marking can decide the result.
    const QVariantMap markedOk = with(with(ok, "operations", QVariantList{}), "labledOperations",
                                      QVariantList{item("100.00")});
    const int labled = int(ReceiptOption::LabledProducts);
    const QString badAttr =
        QStringLiteral("Некорректное значение реквизита 'признак расчета' (1054)");
    const QString badTax =
        QStringLiteral("Указана неправильная система налогообложения (тег 1055)");
    const QString overpaid = QStringLiteral("Сумма оплат по чеку больше суммы чека");
    const QString underpaid = QStringLiteral("Сумма оплат по чеку меньше суммы чека");
    const QString contact =
        QStringLiteral("Реквизит 'телефон или электронный адрес покупателя' (1008) ");
    // Only the two rows with an industry property use this one: it is ignored without marked items
    // and refused with them.
    const QVariantMap badProperty = QVariantMap{{"fedId", "999"}, {"value", "x"}};

    QTest::newRow("valid") << ok << 0 << QString();
    QTest::newRow("no paymentAttr") << without(ok, "paymentAttr") << 11 << badAttr;
    QTest::newRow("paymentAttr 5") << with(ok, "paymentAttr", 5) << 11 << badAttr;
    QTest::newRow("no items") << without(ok, "operations") << 45
                              << QStringLiteral("Чек не содержит ни одного предмета расчета");
    QTest::newRow("marked, expense")
        << with(with(marked, "options", labled), "paymentAttr", 3) << 1330
        << QStringLiteral("Маркированные товары не поддерживаются в чеках расхода и возврата "
                          "расхода");
    QTest::newRow("marked, not registered")
        << marked << 1330 << QStringLiteral("Маркированные товары не поддерживаются");
    QTest::newRow("bad item") << with(ok, "operations",
                                      QVariantList{without(item("1.00"), "price")})
                              << 34 << QStringLiteral("Не указана цена товара");
    QTest::newRow("tax 8") << with(ok, "tax", 8) << 48 << badTax;
    QTest::newRow("tax 4 not registered") << with(ok, "tax", 4) << 48 << badTax;
    // 3 is 1 and 2 together. Each is accepted alone, but a receipt names one taxation system.
    QTest::newRow("tax 3") << with(ok, "tax", 3) << 48 << badTax;
    QTest::newRow("tax 2") << with(ok, "tax", 2) << 0 << QString();
    QTest::newRow("no cashier") << without(ok, "cashier") << 11
                                << QStringLiteral("Реквизит 'Кассир' (1021) ") + NOT_EMPTY;
    // All digits and of the right length, so only the check digit can give it away: the weighted
    // sum is 279, 279 mod 11 is 4, and the last digit is 0.
    QTest::newRow("bad cashier inn")
        << with(ok, "cashierInn", "1234567890") << 11
        << QStringLiteral(
               "Реквизит 'ИНН кассира' (1203) содержит некорректное значение: 1234567890");
    QTest::newRow("cashier inn") << with(ok, "cashierInn", VALID_INN) << 0 << QString();
    QTest::newRow("internet, no contact")
        << with(ok, "internetPayment", true) << 11 << contact + NOT_EMPTY;
    // The word none is a legal contact on an ordinary receipt but not for an internet payment,
    // which needs a real one.
    QTest::newRow("internet, none") << with(with(ok, "internetPayment", true), "buyerPhone", "none")
                                    << 11 << contact + QStringLiteral(" имеет некорректный формат");
    // The word is recognised with spaces around it and in any case.
    QTest::newRow("none") << with(ok, "buyerPhone", " NONE ") << 0 << QString();
    QTest::newRow("phone") << with(ok, "buyerPhone", "+79001234567") << 0 << QString();
    QTest::newRow("e-mail") << with(ok, "buyerPhone", "a@b.ru") << 0 << QString();
    QTest::newRow("bad contact") << with(ok, "buyerPhone", "12345") << 11
                                 << contact + QStringLiteral(" имеет некорректный формат");
    // The limit is 16 characters; this row and the next stand on either side of it.
    QTest::newRow("additional param 17")
        << with(ok, "additionalParam", QString(17, 'a')) << 11
        << QStringLiteral("Реквизит 'Дополнительный реквизит чека' (1192)  не может содержать "
                          "больше 16 символов");
    QTest::newRow("additional param 16")
        << with(ok, "additionalParam", QString(16, 'a')) << 0 << QString();
    QTest::newRow("correction without basis")
        << with(ok, "options", int(ReceiptOption::Correction)) << 50
        << QStringLiteral("Чек не содержит основания для коррекции (1174) ");
    QTest::newRow("correction basis")
        << with(with(ok, "options", int(ReceiptOption::Correction)), "correctionReason",
                QVariantMap{{"date", "2024-03-01"}, {"isIndependent", true}})
        << 0 << QString();

    // Payments against the total of 100.00.
    QTest::newRow("card over total") << with(ok, "card", "110.00") << 47 << overpaid;
    // 30.00 + 60.00 is 90.00, short of the total.
    QTest::newRow("short") << with(with(ok, "cash", "30.00"), "card", "60.00") << 46 << underpaid;
    QTest::newRow("card exactly the total")
        << with(without(ok, "cash"), "card", "100.00") << 0 << QString();
    // Payments other than cash may not exceed the total even by one kopeck, because only cash can
    // be given back as change.
    QTest::newRow("prepayment one kopeck over")
        << with(without(ok, "cash"), "prepay", "100.01") << 47 << overpaid;
    // 50.00 + 60.00 is 110.00, but the card stays below the total, so the 10.00 over is change and
    // the receipt is valid.
    QTest::newRow("cash change") << with(with(ok, "cash", "50.00"), "card", "60.00") << 0
                                 << QString();
    // There is no change on a return, so here cash has to match the total exactly in both
    // directions.
    QTest::newRow("return over total")
        << with(with(ok, "paymentAttr", 2), "cash", "110.00") << 47 << overpaid;
    QTest::newRow("return short") << with(with(ok, "paymentAttr", 2), "cash", "90.00") << 46
                                  << underpaid;
    QTest::newRow("expense exact") << with(ok, "paymentAttr", 3) << 0 << QString();
    // The given total is compared with the items in whole units: 100.99 counts as 100 and agrees
    // with the items' 100.00, while 101.00 in the next row does not.
    QTest::newRow("total in whole units")
        << with(with(ok, "amount", "100.99"), "cash", "100.99") << 0 << QString();
    QTest::newRow("total differs")
        << with(with(ok, "amount", "101.00"), "cash", "101.00") << 49
        << QStringLiteral("Сумма оплат по чеку не равна суммам стоимостей предметов расчета");

    // A sum below zero would reach the storage as a huge unsigned number: refused with the code
    // of a bad sum, naming the field. Zero stays a sum like any other.
    const QString negative = QStringLiteral("Сумма не может быть отрицательной: %1");
    // 1100.00 - 1000.00 equals the total, so the payments balance and only the check of the sign
    // can refuse this receipt.
    QTest::newRow("card negative, cash above the total")
        << with(with(ok, "cash", "1100.00"), "card", "-1000.00") << 2 << negative.arg("card");
    // One kopeck below zero in every field in turn; the message has to name the field that was
    // sent.
    for (const char *key : {"cash", "card", "prepay", "postpay", "barter", "amount", "vat20"})
        QTest::newRow(qPrintable(QStringLiteral("%1 -0.01").arg(key)))
            << with(ok, key, "-0.01") << 2 << negative.arg(key);
    // Sums that fit one by one, added past 64 bits: refused naming the sum, never wrapped.
    const QString largest = QStringLiteral("92233720368547758.07");
    // The same code 2 covers sums that cannot be added up; the name in the text tells which sum it
    // was.
    const QString badSum = QStringLiteral("Некорректный формат суммы: %1");
    // The largest sum is 2^63 - 1 kopecks. Twice that plus 3 is 2^64 + 1, which would wrap round
    // to 1 kopeck and match the cash of 0.01 exactly.
    QTest::newRow("items' total past 64 bits")
        << with(with(ok, "operations", QVariantList{item(largest), item(largest), item("0.03")}),
                "cash", "0.01")
        << 2 << badSum.arg("amount");
    // At the largest sum the total fits (no 2), but the register's receipt command carries
    // five bytes of it: refused as a total too large, and signed at the most it carries.
    const QString tooLarge =
        QStringLiteral("Превышена максимальная сумма по чеку (разрешено 10995116277.75)");
    QTest::newRow("items' total at the largest sum")
        << with(with(ok, "operations", QVariantList{item("92233720368547758.00"), item("0.07")}),
                "cash", largest)
        << 71 << tooLarge;
    // Five bytes hold up to 2^40 - 1 = 1099511627775 kopecks, or 10995116277.75. This total is
    // 2^40 and would need a sixth byte.
    QTest::newRow("total a kopeck above the register's") << with(
        with(ok, "operations", QVariantList{item("10995116277.76")}), "cash", "10995116277.76")
                                                         << 71 << tooLarge;
    // The two items add up to exactly 10995116277.75, so the limit itself is allowed.
    QTest::newRow("total at the register's largest")
        << with(with(ok, "operations", QVariantList{item("10995116277.00"), item("0.75")}), "cash",
                "10995116277.75")
        << 0 << QString();
    // A VAT sum is part of what was paid at its rate: no more than the items at it.
    QTest::newRow("vat20 above the items at 20%")
        << with(ok, "vat20", "100.01") << 2 << badSum.arg("vat20");
    // There are no items at 10%, so the most that can be given is zero and a single kopeck is too
    // much.
    QTest::newRow("vat10 without an item at 10%")
        << with(ok, "vat10", "0.01") << 2 << badSum.arg("vat10");
    // The upper bound is the items' whole cost and not the tax the rate would give: 100.00 passes
    // although 20% included in 100.00 is 16.67.
    QTest::newRow("vat20 the items' whole cost") << with(ok, "vat20", "100.00") << 0 << QString();
    // No VAT is given for the receipt here. The overflow arises in adding up the items' own sums
    // at the rate, and the message names that rate's key.
    QTest::newRow("VAT sum past 64 bits")
        << with(ok, "operations",
                QVariantList{with(item("1.00"), "costVat", largest),
                             with(item("1.00"), "costVat", largest)})
        << 2 << badSum.arg("vat20");
    // Cash alone is at the limit and the next kopeck passes it. The message names the prepayment,
    // the sum that no longer fitted.
    QTest::newRow("payments past 64 bits")
        << with(with(ok, "cash", largest), "prepay", "0.01") << 2 << badSum.arg("prepay");
    QTest::newRow("card 0.00") << with(ok, "card", "0.00") << 0 << QString();
    QTest::newRow("barter 0.00") << with(ok, "barter", "0.00") << 0 << QString();
    QTest::newRow("item price negative") << with(ok, "operations", QVariantList{item("-1.00")})
                                         << 35 << QStringLiteral("Некорректное знаечение цены");
    QTest::newRow("item quantity negative")
        << with(ok, "operations", QVariantList{with(item("100.00"), "quantity", "-1")}) << 37
        << QStringLiteral("Не указано количество товара");
    // With the price at zero the negative cost is the only thing wrong. Cost and excise are
    // reported as sums, with code 2 and their key, whereas a bad price or quantity has an item
    // code of its own.
    QTest::newRow("item cost negative") << with(
        with(ok, "operations", QVariantList{with(item("0.00"), "cost", "-0.01")}), "cash", "0.00")
                                        << 2 << negative.arg("cost");
    QTest::newRow("item excise negative")
        << with(ok, "operations", QVariantList{with(item("100.00"), "exciseTax", "-1.00")}) << 2
        << negative.arg("exciseTax");
    // An item may cost nothing, and a payment of 0.00 covers it.
    QTest::newRow("free item") << with(with(ok, "operations", QVariantList{item("0.00")}), "cash",
                                       "0.00")
                               << 0 << QString();
    // The basis for the correction is in place, so the row shows that corrections are held to the
    // same rule on negative sums.
    QTest::newRow("correction, cash negative")
        << with(with(with(ok, "options", int(ReceiptOption::Correction)), "correctionReason",
                     QVariantMap{{"date", "2024-03-01"}, {"isIndependent", true}}),
                "cash", "-100.00")
        << 2 << negative.arg("cash");

    // Sub-records are checked by their own validators.
    QTest::newRow("buyer without name")
        << with(ok, "buyerInfo", QVariantMap{{"inn", VALID_INN}}) << 1304 << QString("*");
    QTest::newRow("user param without value")
        << with(ok, "userParam", QVariantMap{{"name", "n"}}) << -1 << QString("*");
    QTest::newRow("operational param without time")
        << with(ok, "operationalParam", QVariantMap{{"code", 1}, {"data", "d"}}) << -1
        << QString("*");
    // A card payment record has to be above zero, unlike the receipt's card sum, for which 0.00 is
    // accepted.
    QTest::newRow("card payment of 0")
        << with(ok, "cardPayments", QVariantList{QVariantMap{{"amount", "0.00"}, {"wayType", 1}}})
        << 1304 << QString("*");
    // A card payment is signed as sent or not at all, never rounded to kopecks.
    const auto cardOf = [&ok](const char *amount) {
        return with(ok, "cardPayments",
                    QVariantList{QVariantMap{{"amount", amount}, {"wayType", 1}}});
    };
    // The third decimal is not zero, so kopecks cannot hold the amount. In 45.500 the extra digit
    // carries nothing and the row after this one passes.
    QTest::newRow("card payment of 45.505")
        << cardOf("45.505") << 2 << QStringLiteral("Некорректный формат суммы: cardPayments");
    QTest::newRow("card payment of 45.500") << cardOf("45.500") << 0 << QString();
    QTest::newRow("industry property, no marked items")
        << with(ok, "industryProperties", QVariantList{badProperty}) << 0 << QString();
    QTest::newRow("industry property, marked items")
        << with(with(markedOk, "options", labled), "industryProperties", QVariantList{badProperty})
        << -1 << QString("*");
    // The same map without the bad property is valid, so the refusal in the row above comes from
    // that property alone.
    QTest::newRow("marked items") << with(markedOk, "options", labled) << 0 << QString();
}

void TestReceipt::validation()
{
    QFETCH(QVariantMap, map);
    QFETCH(int, code);
    QFETCH(QString, message);

    const Receipt r(map);
    // Both outputs start with leftovers, so a valid receipt passes only if isValid resets the code
    // to 0 and empties the message.
    ErrorCode err = CoreApiConst::ErrUnset;
    QString msg = QStringLiteral("stale");
    const bool valid = r.isValid(reg(), err, msg);
    // The short form without outputs must reach the same verdict as the full one.
    QCOMPARE(r.isValid(reg()), valid);
    if (code == 0) {
        QVERIFY2(valid, qPrintable(QString::number(err) + " " + msg));
        QCOMPARE(int(err), 0);
        QVERIFY(msg.isEmpty());
        return;
    }
    QVERIFY(!valid);
    if (code > 0)
        QCOMPARE(int(err), code);
    else
        QVERIFY(err != CoreApiConst::Ok);
    if (message == QLatin1String("*"))
        QVERIFY(!msg.isEmpty());
    else
        QCOMPARE(msg, message);
}

// The last columns describe the registration: its box number, and whether it has an address and a
// place. Online rows have a mode of 0.
void TestReceipt::validationModes_data()
{
    QTest::addColumn<QVariantMap>("map");
    QTest::addColumn<quint32>("mode");
    QTest::addColumn<QString>("regBoxId");
    QTest::addColumn<bool>("regAddress");
    QTest::addColumn<bool>("regPlace");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("message");

    const QVariantMap ok = body();
    const quint32 autoMode = IncomingReg::AutoMode;
    const quint32 offline = IncomingReg::OfflineMode;

    // In automatic mode no cashier is needed, and the bad INN is not looked at either. The box
    // number comes from the registration.
    QTest::newRow("auto: no cashier, registered box")
        << without(with(ok, "cashierInn", "bad"), "cashier") << autoMode << "B1" << true << true
        << 0 << QString();
    QTest::newRow("auto: no box id")
        << without(ok, "cashier") << autoMode << "" << true << true << 11
        << QStringLiteral("Реквизит 'Номер автомата' (1036) ") + NOT_EMPTY;
    // The receipt's own box number is enough when the registration has none.
    QTest::newRow("auto: box id") << with(ok, "boxId", "A1") << autoMode << "" << true << true << 0
                                  << QString();
    // Offline the contact is not checked, neither its format nor the demand for a real one that an
    // internet payment makes. The place is given because such a payment needs its own.
    QTest::newRow("offline: any contact")
        << with(with(with(ok, "buyerPhone", "???"), "internetPayment", true), "place", "web")
        << offline << "" << true << true << 0 << QString();
    QTest::newRow("no address anywhere")
        << ok << 0u << "" << false << true << 11
        << QStringLiteral("Реквизит 'Адресс расчетов' (1009) ") + NOT_EMPTY;
    // The receipt's own address makes up for the one missing from the registration; either of the
    // two will do.
    QTest::newRow("own address") << with(ok, "address", "Тверская, 1") << 0u << "" << false << true
                                 << 0 << QString();
    QTest::newRow("no place anywhere")
        << ok << 0u << "" << true << false << 11
        << QStringLiteral("Реквизит 'Место расчетов' (1187) ") + NOT_EMPTY;
    // The registration does have a place, but for an internet payment it does not count: the
    // receipt has to name its own.
    QTest::newRow("internet needs own place")
        << with(with(ok, "internetPayment", true), "buyerPhone", "a@b.ru") << 0u << "" << true
        << true << 11 << QStringLiteral("Реквизит 'Место расчетов' (1187) ") + NOT_EMPTY;
    QTest::newRow("internet with place") << with(
        with(with(ok, "internetPayment", true), "buyerPhone", "a@b.ru"), "place", "shop.example.ru")
                                         << 0u << "" << true << true << 0 << QString();
}

void TestReceipt::validationModes()
{
    QFETCH(QVariantMap, map);
    QFETCH(quint32, mode);
    QFETCH(QString, regBoxId);
    QFETCH(bool, regAddress);
    QFETCH(bool, regPlace);
    QFETCH(int, code);
    QFETCH(QString, message);

    RegData r = reg(mode);
    r.setBoxId(regBoxId);
    // The registration from reg has both texts, so they are blanked only for the rows that ask for
    // it.
    if (!regAddress)
        r.setAddress(QString());
    if (!regPlace)
        r.setPlace(QString());
    const Receipt receipt(map);
    testsupport::verifyValidity([&](auto &err, auto &msg) { return receipt.isValid(r, err, msg); },
                                code, message);
}

void TestReceipt::validationMarked()
{
    // A strict-reporting form takes no marked goods even on a register registered for them.
    QVariantMap map = with(body(), "labledOperations", QVariantList{item("5.00")});
    // The option for marked goods is set, so the strict-reporting flag is the only reason left for
    // the refusal.
    map.insert("options", int(ReceiptOption::Fosa | ReceiptOption::LabledProducts));
    const Receipt fosa(map);
    QVERIFY(!fosa.containsLabels());
    ErrorCode err = CoreApiConst::Ok;
    QString msg;
    QVERIFY(!fosa.isValid(reg(), err, msg));
    QCOMPARE(int(err), 1330);

    // An empty item pointer is refused with the item parse error.
    Receipt broken(body());
    Receipt::Operations items = broken.operations();
    // The null pointer is appended after a good item, so validation has to test each pointer
    // before it reads the item.
    items.append(Receipt::OperationPtr());
    broken.setOperations(items);
    QVERIFY(!broken.isValid(reg(), err, msg));
    QCOMPARE(err, CoreApiConst::ErrItemParse);
}

// A repeat is the first request only when every record it would sign is the same, whatever the
// form of its texts; one record otherwise is another request.
void TestReceipt::sameFiscalContent_data()
{
    QTest::addColumn<QVariantMap>("other");
    QTest::addColumn<bool>("same");

    // Each row is this map with one thing changed. The lambdas below take it by reference but pass
    // it on by value, so no row affects the next.
    const QVariantMap first = sameContentBase();
    const auto inItem = [&first](const QString &key, const QVariant &value) {
        return withFirst(first, "operations", key, value);
    };
    const auto marked = [&first](const QString &key, const QVariant &value) {
        return withFirst(first, "labledOperations", key, value);
    };
    const auto card = [&first](const QString &key, const QVariant &value) {
        return withFirst(first, "cardPayments", key, value);
    };

    QTest::newRow("the same") << first << true;
    // 100,0 and 115.000 are the sums of the first receipt written otherwise, and the tax comes as
    // text; after parsing nothing differs.
    QTest::newRow("texts of another form")
        << with(with(inItem("price", "100,0"), "tax", "1"), "cash", "115.000") << true;
    QTest::newRow("quantity and card amount of another form")
        << withFirst(inItem("quantity", "1.000"), "cardPayments", "amount", "45.500") << true;
    // The value 100 at an rm of 1 is the same price as the text 100.00.
    QTest::newRow("price in the map form")
        << inItem("price", QVariantMap{{"rm", "1"}, {"value", "100"}}) << true;

    QTest::newRow("taxation system") << with(first, "tax", 2) << false;
    QTest::newRow("payment attribute") << with(first, "paymentAttr", 2) << false;
    QTest::newRow("cash") << with(first, "cash", "99.00") << false;
    // The first receipt gives no VAT sum, so the computed one is signed, 16.67 for the item at
    // 20%. The given 16.00 would be signed in its place.
    QTest::newRow("VAT sum given") << with(first, "vat20", "16.00") << false;
    QTest::newRow("cashier") << with(first, "cashier", QStringLiteral("Петров")) << false;
    QTest::newRow("cashier's INN") << with(first, "cashierInn", "500100732259") << false;
    QTest::newRow("address") << with(first, "address", QStringLiteral("Тверь")) << false;
    QTest::newRow("place") << with(first, "place", QStringLiteral("Касса 2")) << false;
    QTest::newRow("additional requisite") << with(first, "additionalParam", "y") << false;
    QTest::newRow("buyer's contact") << with(first, "buyerPhone", "+79007654321") << false;
    QTest::newRow("automatic device") << with(first, "boxId", "B2") << false;
    QTest::newRow("internet payment") << with(first, "internetPayment", true) << false;
    QTest::newRow("user's requisite")
        << with(first, "userParam", QVariantMap{{"name", "n"}, {"value", "w"}}) << false;
    QTest::newRow("buyer") << with(
        first, "buyerInfo", QVariantMap{{"name", QStringLiteral("Петров")}, {"inn", VALID_INN}})
                           << false;
    QTest::newRow("industry requisite")
        << withFirst(first, "industryProperties", "value", "z") << false;
    QTest::newRow("card payment amount") << card("amount", "45.51") << false;
    QTest::newRow("card payment way") << card("wayType", 2) << false;
    QTest::newRow("card payment ids") << card("ids", "other") << false;
    QTest::newRow("card payment details") << card("additional", "other") << false;
    QTest::newRow("item name") << inItem("name", QStringLiteral("Батон")) << false;
    QTest::newRow("item payment method") << inItem("paymentType", 1) << false;
    QTest::newRow("item type") << inItem("type", 2) << false;
    QTest::newRow("item VAT rate") << inItem("vatRate", 2) << false;
    QTest::newRow("item unit") << inItem("unit", 11) << false;
    QTest::newRow("item agent flag") << inItem("agentFlag", 4) << false;
    QTest::newRow("item additional requisite") << inItem("additionalParam", "q") << false;
    QTest::newRow("item excise") << inItem("exciseTax", "1.00") << false;
    QTest::newRow("item product code") << inItem(
        "productCode", ProductCode(ProductCode::Ean13, QStringLiteral("4600000000015")).toMap())
                                       << false;
    // The two marking codes differ in their last character only.
    QTest::newRow("marked item's marking code")
        << marked("productCode",
                  ProductCode(ProductCode::Gs10, QStringLiteral("010460000000001721ABCDF")).toMap())
        << false;
    QTest::newRow("an item more") << with(
        first, "operations", first.value("operations").toList() + QVariantList{item("1.00")})
                                  << false;
    // The items, their number and the total are the same; only the list the marked item came in
    // differs, and with it the way it is sent.
    QTest::newRow("the marked item as a plain one")
        << with(with(first, "labledOperations", QVariantList{}), "operations",
                first.value("operations").toList() + first.value("labledOperations").toList())
        << false;
}

void TestReceipt::sameFiscalContent()
{
    QFETCH(QVariantMap, other);
    QFETCH(bool, same);
    // Both receipts are built from maps, so their items are distinct objects and the equality
    // operator would call them different even in the rows where the content is the same.
    const Receipt first(sameContentBase());
    const Receipt repeat(other);
    QCOMPARE(first.hasSameFiscalContent(repeat), same);
    // The answer must not depend on which of the two receipts is asked.
    QCOMPARE(repeat.hasSameFiscalContent(first), same);
}

// Compares the records byte by byte. Each one is a two-byte tag and a two-byte length, low byte
// first, and then the value: 1055 is 0x041F and is written 1F04.
void TestReceipt::tlvIncomeGolden()
{
    // 150.00 is handed over for 100.00, so the cash record has to show what stays in the till.
    // Leaving out the cashier keeps 1021 out of the list.
    const Receipt r(with(without(body(), "cashier"), "cash", "150.00"));
    const Tlv::Stlv list = r.toTlv(reg());
    QCOMPARE(tags(list),
             (QList<quint16>{1059, 1055, 1031, 1081, 1215, 1216, 1217, 1102, 1009, 1187}));
    // Takes the seven records after the item. Numbers go low byte first without leading zero
    // bytes: 10000 is 0x2710, written 1027, and 1667 is 0x0683, written 8306. A zero still takes
    // one byte.
    QCOMPARE(raw(list, 1, 8), hex("1F04 0100 01" // 1055 tax: general
                                  "0704 0200 1027" // 1031 cash kept: 100.00
                                  "3904 0100 00" // 1081 card
                                  "BF04 0100 00" // 1215 prepayment
                                  "C004 0100 00" // 1216 postpayment
                                  "C104 0100 00" // 1217 counter-provision
                                  "4E04 0200 8306")); // 1102 VAT 20%: 16.67
    // The registration's address and place stand in for the receipt's empty ones.
    QCOMPARE(list.at(8).toString(), reg().address());
    QCOMPARE(list.at(9).toString(), QStringLiteral("Магазин"));
}

void TestReceipt::tlvRows()
{
    // Paid by card alone: cash 0 is still sent.
    Receipt card(with(without(body(), "cash"), "card", "100.00"));
    Tlv::Stlv list = card.toTlv(reg());
    // Payment records are sent even for kinds that were not used, so an absent sum goes out as
    // zero.
    QCOMPARE(find(list, 1031)->toVln(), qint64(0));
    QCOMPARE(find(list, 1081)->toVln(), qint64(10000));
    QVERIFY(!find(list, 2107));
    // 0 is a real result here and has to be sent; only the initial 0xFF keeps the record out.
    card.setLabelsCheckResult(0);
    QCOMPARE(find(card.toTlv(reg()), 2107)->toUInt8(), quint8(0));

    // Cashier with INN, buyer contact "none", owner name from the receipt.
    QVariantMap map = body();
    map.insert("cashierInn", VALID_INN);
    map.insert("buyerPhone", "NONE");
    map.insert("ownerName", "ИП Петров");
    map.insert("additionalParam", "ap");
    map.insert("internetPayment", true);
    RegData noOwner = reg();
    // With the owner's name gone from the registration, the one in the receipt is used for 1048.
    noOwner.setOwnerName(QString());
    list = Receipt(map).toTlv(noOwner);
    // Skips the item, the tax system, the five payment records and the VAT record, eight in all,
    // to compare only those that follow.
    QCOMPARE(tags(list).mid(8),
             (QList<quint16>{1009, 1187, 1048, 1021, 1203, 1008, 1117, 1192, 1125}));
    QCOMPARE(find(list, 1048)->toString(), QStringLiteral("ИП Петров"));
    // The field is 12 bytes wide, so a ten-digit INN is filled up with two spaces.
    QCOMPARE(find(list, 1203)->value(), QByteArray("7707083893  "));
    // The buyer's contact goes out in the case it was sent in, while the sender's address in 1117
    // becomes a lower-case none to go with it.
    QCOMPARE(find(list, 1008)->toString(), QStringLiteral("NONE"));
    QCOMPARE(find(list, 1117)->toString(), QStringLiteral("none"));
    map.insert("buyerPhone", "+79001234567");
    QCOMPARE(find(Receipt(map).toTlv(noOwner), 1117)->toString(), noOwner.email());

    // Automatic mode: no cashier; the box number only when the registration has none.
    map.insert("boxId", "A1");
    RegData autoReg = reg(IncomingReg::AutoMode);
    // Cashier and INN are still in the map, so it is the mode of the registration that keeps both
    // records out.
    list = Receipt(map).toTlv(autoReg);
    QVERIFY(!find(list, 1021));
    QVERIFY(!find(list, 1203));
    QCOMPARE(find(list, 1036)->toString(), QStringLiteral("A1"));
    autoReg.setBoxId(QStringLiteral("B1"));
    // Once the registration has a number, the receipt's own is no longer sent.
    QVERIFY(!find(Receipt(map).toTlv(autoReg), 1036));
    // Offline: no buyer contact.
    QVERIFY(!find(Receipt(map).toTlv(reg(IncomingReg::OfflineMode)), 1008));

    // Correction basis only on a correction receipt, with its kind.
    const QVariantMap basis{{"date", "2024-03-01"}, {"docNumber", "12"}, {"isIndependent", false}};
    QVariantMap correction = with(body(), "options", int(ReceiptOption::Correction));
    // toTlv does not check the receipt first: a correction without a basis, which isValid refuses,
    // simply gets neither record.
    list = Receipt(correction).toTlv(reg());
    QVERIFY(!find(list, 1174));
    QVERIFY(!find(list, 1173));
    correction.insert("correctionReason", basis);
    list = Receipt(correction).toTlv(reg());
    QVERIFY(find(list, 1174));
    // A basis that is not independent is sent as kind 1.
    QCOMPARE(find(list, 1173)->toUInt8(), quint8(1));
    QVERIFY(!find(Receipt(with(body(), "correctionReason", basis)).toTlv(reg()), 1174));

    // Marked items travel by their own command.
    QVariantMap marked = without(body(), "operations");
    // The marked item is the only one, so no 1059 record is written and the list begins with the
    // tax system.
    marked.insert("labledOperations", QVariantList{item("100.00")});
    QCOMPARE(Receipt(marked).toTlv(reg()).first().tag(), quint16(1055));
}

void TestReceipt::tlvVatAmounts()
{
    // VAT only at rates 7 to 12: a zero 1104 goes first, then 1115.
    Tlv::Stlv list =
        Receipt(with(body(), "operations", QVariantList{item("100.00", 7)})).toTlv(reg());
    QList<quint16> t = tags(list);
    QVERIFY(!t.contains(1102));
    // Tag 1115 wraps a record 1119, which holds the rate and the sum. The tax is 100.00 * 5 / 105
    // = 4.76, or 476 = 0x01DC, written DC01. The inner records take 5 + 6 = 11 bytes (0B) and,
    // with the 4-byte header of 1119, 15 (0F).
    QCOMPARE(t.mid(7, 2), (QList<quint16>{1104, 1115}));
    QCOMPARE(list.at(7).toRawData(), hex("5004 0100 00"));
    // 100.00 at 5%: 4.76 in record 1119 (rate 1199, sum 1120).
    QCOMPARE(list.at(8).toRawData(), hex("5B04 0F00 5F04 0B00 AF04 0100 07 6004 0200 DC01"));

    // With rate 1 as well, no 1104.
    list = Receipt(with(body(), "operations", QVariantList{item("50.00"), item("50.00", 7)}))
               .toTlv(reg());
    t = tags(list);
    // Two items stand in front now, so the VAT records start at index 8 and not 7. The order by
    // tag is kept, the 20% sum before the wrapped one.
    QCOMPARE(t.mid(8, 2), (QList<quint16>{1102, 1115}));
    QVERIFY(!t.contains(1104));

    // A given sum is sent instead of the computed one.
    list = Receipt(with(body(), "vat20", "10.00")).toTlv(reg());
    // The item would give 16.67; the 10.00 set in the receipt goes out instead.
    QCOMPARE(find(list, 1102)->toVln(), qint64(1000));
}

// Checks the records that go with the command for marked items. They leave out payments and VAT
// and add the industry properties, the buyer's INN, a number passed by the caller and the time
// zone.
void TestReceipt::labledOperationsTlvs()
{
    QVariantMap map = body();
    map.insert("industryProperties",
               QVariantList{QVariantMap{
                   {"fedId", "030"}, {"date", "2024-01-01"}, {"docNumber", "1"}, {"value", "x"}}});
    map.insert("buyerInfo", QVariantMap{{"name", "Иванов"}, {"inn", VALID_INN}});
    const Tlv::Stlv list = Receipt(map).labledOperationsTlvs(reg(), 0x01020304);
    QCOMPARE(tags(list), (QList<quint16>{1261, 1228, 1055, 1009, 2040, 1011}));
    // The INN is filled up to 12 bytes with spaces (2020), as the cashier's is.
    QCOMPARE(raw(list, 1, 3), hex("CC04 0C00 37373037303833383933 2020" // 1228 buyer INN
                                  "1F04 0100 01")); // 1055
    QCOMPARE(list.at(3).toString(), reg().address());
    // The four different bytes of the number show the order: 0x01020304 is written low byte first.
    QCOMPARE(list.at(4).toRawData(), hex("F807 0400 04030201"));

    // Without a valid buyer INN, and with both addresses empty, 1009 is still sent.
    RegData noAddress = reg();
    noAddress.setAddress(QString());
    const Tlv::Stlv bare = Receipt(body()).labledOperationsTlvs(noAddress, 7);
    // Without industry properties and without a buyer the first two records are missing, while
    // 1009 stays in the list with a length of 0.
    QCOMPARE(tags(bare), (QList<quint16>{1055, 1009, 2040, 1011}));
    QCOMPARE(bare.at(1).toRawData(), hex("F103 0000"));
}

void TestReceipt::timeZone()
{
    // The test runs once per zone; the zone names the expected number.
    const QByteArray zone = qgetenv("TZ");
    // The number is the offset from UTC less one: Moscow at +3 gives 2, Vladivostok at +10 gives 9
    // and Kaliningrad at +2 gives 1. UTC itself is the exception and gives 2, the same as Moscow.
    const QMap<QByteArray, int> expected{
        {"UTC", 2}, {"Europe/Moscow", 2}, {"Asia/Vladivostok", 9}, {"Europe/Kaliningrad", 1}};
    // On a machine where TZ is unset or names another zone the test is skipped and not failed.
    if (!expected.contains(zone))
        QSKIP("zone without a known number");
    const Tlv::Stlv list = Receipt(body()).labledOperationsTlvs(reg(), 1);
    QCOMPARE(list.last().toRawData(), QByteArray(hex("F303 0100")) + char(expected.value(zone)));
    QCOMPARE(int(Receipt::timeZoneNumber()), expected.value(zone));
}

// The bank record and the shift-close flags are the cashier program's own: off at first and
// out of every map form.
void TestReceipt::clientRecords()
{
    Receipt receipt(body());
    // Taken before the bank record is set, so that both later comparisons show the record leaving
    // the map unchanged.
    const QVariantMap map = receipt.toMap();
    QVERIFY(!receipt.usePosFeature());
    // A bank record without the terminal option does not switch the feature on; having a record is
    // not enough.
    ReceiptBankIncoming bank;
    receipt.setIBank(bank);
    QVERIFY(!receipt.usePosFeature());
    bank.setOptions(ReceiptBankIncoming::UsePosTerminal);
    receipt.setIBank(bank);
    QVERIFY(receipt.usePosFeature());
    QCOMPARE(receipt.toMap(), map);
    QCOMPARE(receipt.toExternalMap(), Receipt(body()).toExternalMap());
    // toMap is virtual: the base reaches the receipt's own form.
    const BaseWorkIncoming &base = receipt;
    QCOMPARE(base.toMap(), map);
    // clean removes the bank record as well, though no map comparison could have shown it was
    // there.
    receipt.clean();
    QVERIFY(!receipt.iBank().has_value());

    CycleCloseIncoming close;
    QVERIFY(!close.doBankSettlement());
    QVERIFY(!close.bankSettlementErrorIsCycleClosingError());
    // The same check for closing a shift: the map is taken with both flags off and must be equal
    // once they are on.
    const QVariantMap closeMap = close.toMap();
    close.setDoBankSettlement(true);
    close.setBankSettlementErrorIsCycleClosingError(true);
    QVERIFY(close.doBankSettlement());
    QVERIFY(close.bankSettlementErrorIsCycleClosingError());
    QCOMPARE(close.toMap(), closeMap);
}

// Runs with a core application object and no GUI, so the tests need no display.
QTEST_GUILESS_MAIN(TestReceipt)
#include "tst_receipt.moc"
