/*
 * Checks receipt documents through their ways in and out: built from a Receipt, saved as rows and
 * restored, turned into maps and read back, filled from TLV records. The correction classes take
 * the same paths with a correction reason on top. Many tests start from fill(), whose figures
 * their expectations repeat, so a value changed there has to be changed in those tests too. The
 * default locale belongs to the whole process; init() sets it again before each test because some
 * tests switch it.
 */
#include <QtTest>

#include "data/coreregdata.h"
#include "data/receipt.h"
#include "data/receiptoperation.h"
#include "data/simplereceiptoperation.h"
#include "docs/receiptdoc.h"
#include "tests/testsupport.h"

#include <memory>

using testsupport::hex;
using testsupport::money;
using testsupport::rowNames;
using testsupport::rowValue;

namespace {

using Sum = BaseReceiptDoc::Sum;

// Collects the warnings logged while it lives.
class WarningCapture
{
public:
    // Starts with an empty list because the list is shared by all captures: with two alive at
    // once, the second would wipe what the first had collected.
    WarningCapture()
    {
        lines().clear();
        // The handler that was active is kept for the destructor to put back; otherwise later
        // tests would go on logging into the list.
        previous_ = qInstallMessageHandler(&WarningCapture::handle);
    }
    ~WarningCapture() { qInstallMessageHandler(previous_); }
    static QStringList &lines()
    {
        // Static because the message handler is a plain function with no object to reach. The list
        // also outlives the capture.
        static QStringList captured;
        return captured;
    }

private:
    // Replaces the earlier handler and passes nothing on to it, so messages of other kinds are
    // dropped while a capture lives.
    static void handle(QtMsgType type, const QMessageLogContext &, const QString &message)
    {
        if (type == QtWarningMsg)
            lines() << message;
    }
    QtMessageHandler previous_ = nullptr;
};

// Price and quantity are texts on purpose: given as numbers they would be refused by the item
// checks.
QVariantMap item(const QString &name, const QString &price = QStringLiteral("10.00"))
{
    return {{"name", name}, {"price", price}, {"quantity", "1"},
            {"vatRate", 1}, {"type", 1},      {"paymentType", 4}};
}

// Gives class and name of the items in list order, so one comparison covers count, order and kind:
// fill() yields S:A, L:B, S:C.
QStringList names(const BaseReceiptDoc::Operations &operations)
{
    QStringList result;
    for (const auto &operation : operations) {
        // A labelled item is a SimpleReceiptOperation as well, so the real class of the object has
        // to be asked; the pointer type does not tell.
        const bool labled = dynamic_cast<const ReceiptOperation *>(operation.data()) != nullptr;
        result << (labled ? QStringLiteral("L:") : QStringLiteral("S:")) + operation->name();
    }
    return result;
}

// -1 stands for an unset sum.
Sum sum(qint64 kopecks)
{
    // Any negative number gives the unset sum, so a data row cannot ask for a negative one.
    return kopecks < 0 ? Sum() : Sum(money(kopecks));
}

qint64 kopecksOf(const Sum &value)
{
    // Drops the multiplier: 20580 at 1000 and 20580 at 100 look the same here, so tests that care
    // about the scale compare the multiplier too.
    return value ? value->value() : -1;
}

// A receipt document with a value in most fields: plain, labelled, plain items.
void fill(BaseReceiptDoc &doc)
{
    // Document number, fiscal code, date and storage number get no saved row, yet they do go into
    // the QR text.
    doc.setDocNumber(12);
    doc.setFiscalCode(345678);
    doc.setDt(QDateTime(QDate(2024, 3, 5), QTime(14, 7)));
    doc.setFsNumber(QStringLiteral("1234567890123456"));
    doc.setReceiptNumber(26);
    doc.setPaymentAttr(1);
    doc.setTax(2);
    // In the saved rows these figures turn up in hex: 12345 as 3039, cash 10000 as 2710, change 55
    // as 37.
    doc.setAmount(money(12345));
    doc.setCash(money(10000));
    doc.setChange(money(55));
    doc.setCard(money(2400));
    doc.setVat20(money(2058));
    doc.setVat22_122(money(7));
    doc.setUserParam(ReceiptAdditionalUserParam(QVariantMap{{"name", "n"}, {"value", "v"}}));
    doc.setBuyerPhone(QStringLiteral("+70000000000"));
    doc.setOwnerEmail(QStringLiteral("shop@example.org"));
    // The labelled item stands between two plain ones so that order tests can tell rows, which
    // keep A, B, C, from maps, which give B, A, C.
    doc.setOperations(
        {QSharedPointer<SimpleReceiptOperation>(new SimpleReceiptOperation(item("A"))),
         QSharedPointer<SimpleReceiptOperation>(new ReceiptOperation(item("B"))),
         QSharedPointer<SimpleReceiptOperation>(new SimpleReceiptOperation(item("C")))});
    // Must differ from 255, which stands for no result and leaves no row.
    doc.setLabelsCheckResult(5);
    doc.setCashier(QStringLiteral("Иванов"));
}

// Takes the value without its own tag and length; records nested inside the value have theirs
// written out in the hex.
Tlv record(quint16 tag, const char *valueHex)
{
    return Tlv::fromBytes(tag, hex(valueHex));
}

} // namespace

// Qt Test fills the table from the slot with _data behind the test's name and then runs the test
// once for each row, so the two names have to change together.
class TestReceiptDoc : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void defaultsAndClean();
    void createDocFromReceipt_data();
    void createDocFromReceipt();
    void changeRule_data();
    void changeRule();
    void fromReceipt();

    void savedRows();
    void savedRowsRestore();
    void savedRowsBad();
    void mapRoundTrip();
    void parseMapMissingKeys();
    void externalMap();
    void qrCodeText_data();
    void qrCodeText();
    void tlvRecords();
    void setRegData();

    void correctionTlv_data();
    void correctionTlv();
    void correctionBasis();
    void correctionRows();
    void correctionMaps();
};

void TestReceiptDoc::init()
{
    // Qt Test calls init before every test function and every data row. externalMap and qrCodeText
    // leave another default locale behind, and without this call the sum texts of later tests
    // would come out with a comma.
    testsupport::useCLocale();
}

void TestReceiptDoc::defaultsAndClean()
{
    ReceiptDoc doc;
    QCOMPARE(doc.type(), 3);
    QCOMPARE(FosaDoc().type(), 4);
    // 0x80 marks a payment attribute that was not set. A map without the key gives 0 instead, see
    // parseMapMissingKeys.
    QCOMPARE(doc.paymentAttr(), quint8(0x80));
    QCOMPARE(doc.labelsCheckResult(), quint8(255));
    QCOMPARE(doc.amount(), money(0));
    // The amount is a plain sum that starts at 0, while cash, change and the VAT sums are optional
    // and start unset; the two states are saved differently.
    QVERIFY(!doc.cash() && !doc.change() && !doc.vat22_122());

    // Everything is filled first, so a field that clean() forgets keeps its value and shows up
    // below.
    fill(doc);
    doc.clean();
    // The type belongs to the class, not to the content, so cleaning leaves it alone.
    QCOMPARE(doc.type(), 3);
    QCOMPARE(doc.receiptNumber(), quint16(0));
    QCOMPARE(doc.paymentAttr(), quint8(0x80));
    QCOMPARE(doc.tax(), quint8(0));
    // Multiplier and value are checked apart: a zero left at another scale would make later sums
    // read wrongly.
    QCOMPARE(doc.amount().multiplier(), quint32(100));
    QCOMPARE(doc.amount().value(), qint64(0));
    QVERIFY(!doc.cash() && !doc.change() && !doc.card() && !doc.vat20() && !doc.vat22_122());
    QVERIFY(!doc.userParam());
    QVERIFY(doc.operations().isEmpty());
    QVERIFY(doc.buyerPhone().isEmpty() && doc.ownerEmail().isEmpty() && doc.cashier().isEmpty());
    QCOMPARE(doc.labelsCheckResult(), quint8(255));
    QCOMPARE(doc.docNumber(), quint32(0));
}

void TestReceiptDoc::createDocFromReceipt_data()
{
    QTest::addColumn<bool>("fosa");
    QTest::addColumn<bool>("correction");
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("className");

    QTest::newRow("receipt") << false << false << 3 << "ReceiptDoc";
    QTest::newRow("form") << true << false << 4 << "FosaDoc";
    // The correction types are the plain types with a 1 behind them: 3 gives 31 and 4 gives 41.
    QTest::newRow("correction") << false << true << 31 << "CorrectionDoc";
    QTest::newRow("correction on a form") << true << true << 41 << "CorrectionFosaDoc";
}

void TestReceiptDoc::createDocFromReceipt()
{
    QFETCH(bool, fosa);
    QFETCH(bool, correction);
    QFETCH(int, type);
    QFETCH(QString, className);

    // The reason is set in every row, also for plain receipts, so the correction flag alone
    // decides which class is made.
    CorrectionReason reason;
    reason.setDate(QDate(2024, 3, 1));
    reason.setDocNumber(QStringLiteral("12"));
    Receipt receipt;
    receipt.setFosa(fosa);
    receipt.setCorrection(correction);
    receipt.setPaymentAttr(fdf::PaymentIncome);
    receipt.setAmount(Sum(money(75000)));
    receipt.setCorrectionReason(reason);
    QCOMPARE(receipt.docType(), type);

    // The document becomes a child of this object and is deleted with it, which is why nothing
    // here deletes doc.
    QObject parent;
    BaseReceiptDoc *doc = BaseReceiptDoc::createDocFromReceipt(receipt, &parent);
    QVERIFY(doc);
    QCOMPARE(doc->parent(), &parent);
    // The meta object names the exact class; a cast would also accept a derived one.
    QCOMPARE(QString::fromLatin1(doc->metaObject()->className()), className);
    QCOMPARE(doc->type(), type);
    QCOMPARE(doc->amount(), money(75000));
    // The cast has to succeed for CorrectionFosaDoc too, so that class must go on deriving from
    // CorrectionDoc.
    auto *corrected = qobject_cast<CorrectionDoc *>(doc);
    QCOMPARE(corrected != nullptr, correction);
    if (corrected)
        QCOMPARE(corrected->correctionReason(), reason);

    // Without a parent the caller alone owns it.
    std::unique_ptr<BaseReceiptDoc> own(BaseReceiptDoc::createDocFromReceipt(receipt, nullptr));
    QVERIFY(own);
    QVERIFY(!own->parent());
    QCOMPARE(own->type(), type);
}

void TestReceiptDoc::changeRule_data()
{
    // For income the cash in the document is what the card leaves open, at least 0, and the rest
    // of the cash is change. For 750.00 paid with 1000.00 in cash that is 750.00 and 250.00.
    QTest::addColumn<int>("paymentAttr");
    QTest::addColumn<qint64>("cash");
    QTest::addColumn<qint64>("card");
    QTest::addColumn<qint64>("docCash");
    QTest::addColumn<qint64>("docChange");

    // An income receipt of 750.00 unless the row says otherwise; -1 is unset.
    QTest::newRow("cash only") << 1 << 100000LL << -1LL << 75000LL << 25000LL;
    // The card covers 600.00 of 750.00, so 150.00 is paid in cash and 50.00 of the 200.00 goes
    // back.
    QTest::newRow("card and cash") << 1 << 20000LL << 60000LL << 15000LL << 5000LL;
    // The card alone exceeds the total. The cash part stops at 0 and is not negative, and the
    // change is the 100.00 of cash without the 50.00 overpaid by card.
    QTest::newRow("card covers it") << 1 << 10000LL << 80000LL << 0LL << 10000LL;
    // No change leaves the sum unset and not 0.
    QTest::newRow("exact cash") << 1 << 75000LL << -1LL << 75000LL << -1LL;
    // The split applies to income; a return keeps the cash as given and gets no change.
    QTest::newRow("return") << 2 << 100000LL << -1LL << 100000LL << -1LL;
    // Without cash both sums stay unset, even though the card pays everything.
    QTest::newRow("no cash") << 1 << -1LL << 75000LL << -1LL << -1LL;
}

void TestReceiptDoc::changeRule()
{
    QFETCH(int, paymentAttr);
    QFETCH(qint64, cash);
    QFETCH(qint64, card);
    QFETCH(qint64, docCash);
    QFETCH(qint64, docChange);

    Receipt receipt;
    receipt.setPaymentAttr(fdf::PaymentType(paymentAttr));
    receipt.setAmount(Sum(money(75000)));
    receipt.setCash(sum(cash));
    receipt.setCard(sum(card));

    std::unique_ptr<BaseReceiptDoc> doc(BaseReceiptDoc::createDocFromReceipt(receipt, nullptr));
    QVERIFY(doc);
    QCOMPARE(kopecksOf(doc->cash()), docCash);
    QCOMPARE(kopecksOf(doc->change()), docChange);
    QCOMPARE(kopecksOf(doc->card()), card);
    // kopecksOf looks at the value alone, so the scale of the computed cash needs its own check.
    if (doc->cash())
        QCOMPARE(doc->cash()->multiplier(), quint32(100));
}

void TestReceiptDoc::fromReceipt()
{
    Receipt receipt;
    receipt.setPaymentAttr(fdf::PaymentIncome);
    receipt.setTax(fdf::TaxUsnIncome);
    receipt.setHeader(QStringLiteral("head"));
    receipt.setCtext(QStringLiteral("free"));
    receipt.setCashier(QStringLiteral("Петров"));
    receipt.setPlace(QStringLiteral("Касса 2"));
    receipt.setBuyerPhone(QStringLiteral("+70000000000"));
    receipt.setPrepay(money(500));
    receipt.setVat10(money(91));
    // Items of 100.00 and 20.00 and no amount on the receipt: the document has to come to 120.00.
    receipt.addOperation(SimpleReceiptOperation(item("A", QStringLiteral("100.00"))));
    receipt.addOperation(ReceiptOperation(item("B", QStringLiteral("20.00"))));
    receipt.setLabelsCheckResult(3);
    // Called once the items are in, since the VAT sums are taken from them.
    receipt.calcVats();

    ReceiptDoc doc;
    // Both texts are set beforehand to show two rules: the footer is replaced even by an empty
    // one, the cashier is kept.
    doc.setFooter(QStringLiteral("old footer"));
    doc.setCashier(QStringLiteral("Иванов"));
    doc.parseFromReceipt(receipt);

    QCOMPARE(doc.header(), QStringLiteral("head"));
    // Header, footer and ctext follow the request, empty ones included.
    QVERIFY(doc.footer().isEmpty());
    QCOMPARE(doc.ctext(), QStringLiteral("free"));
    QCOMPARE(doc.paymentAttr(), quint8(1));
    QCOMPARE(doc.tax(), quint8(fdf::TaxUsnIncome));
    // The total of the items when the request gives none.
    QCOMPARE(doc.amount(), money(12000));
    QCOMPARE(kopecksOf(doc.prepay()), 500LL);
    // A stated VAT sum wins, the others come from the items (both at 20%).
    QCOMPARE(kopecksOf(doc.vat10()), 91LL);
    QCOMPARE(kopecksOf(doc.vat20()), kopecksOf(receipt.vat20()));
    // Needed beside the comparison above: two unset sums would both read as -1 and pass as equal.
    QVERIFY(doc.vat20());
    QVERIFY(!doc.vat0());
    QCOMPARE(doc.buyerPhone(), QStringLiteral("+70000000000"));
    QCOMPARE(doc.labelsCheckResult(), quint8(3));
    // The same item objects as the request's.
    QCOMPARE(doc.operations().size(), 2);
    // The pointers are compared, not the contents. Receipt and document share the items, so a
    // change to an item through one shows in the other.
    QCOMPARE(doc.operations().at(0).data(), receipt.operations().at(0).data());
    QCOMPARE(doc.operations().at(1).data(), receipt.operations().at(1).data());
    // A text already there stays; an empty one takes the request's.
    QCOMPARE(doc.cashier(), QStringLiteral("Иванов"));
    QCOMPARE(doc.place(), QStringLiteral("Касса 2"));
}

void TestReceiptDoc::savedRows()
{
    ReceiptDoc doc;
    doc.setAmount(money(12345));
    doc.setReceiptNumber(26);
    // A row is a map with a single entry, the field name and its text.
    QVariantList rows = doc.savedFields();
    // These four rows are written even when the value is 0 or unset; the other fields appear once
    // they hold something.
    QCOMPARE(rowNames(rows), QStringList({"paymentAttr", "tax", "receipt", "amount"}));
    // Numbers are saved in hex without a prefix: 0x80 as 80, receipt 26 as 1a, 12345 kopecks as
    // 3039.
    QCOMPARE(rowValue(rows, "paymentAttr"), QStringLiteral("80"));
    QCOMPARE(rowValue(rows, "tax"), QStringLiteral("0"));
    QCOMPARE(rowValue(rows, "receipt"), QStringLiteral("1a"));
    QCOMPARE(rowValue(rows, "amount"), QStringLiteral("3039"));

    fill(doc);
    rows = doc.savedFields();
    // The order of the rows is part of the check. Plain and labelled items are mixed as in the
    // document, because the restore takes their order from the rows.
    QCOMPARE(
        rowNames(rows),
        QStringList({"paymentAttr", "tax", "receipt", "amount", "change", "cash", "card", "vat20",
                     "vat22_122", "userParam", "buyerPhone", "ownerEmail", "operation",
                     "labledOperation", "operation", "labelsCheckResult", "cashier"}));
    QCOMPARE(rowValue(rows, "cash"), QStringLiteral("2710"));
    QCOMPARE(rowValue(rows, "change"), QStringLiteral("37"));
    QCOMPARE(rowValue(rows, "userParam"), QStringLiteral("{\"name\":\"n\",\"value\":\"v\"}"));
    QCOMPARE(rowValue(rows, "labelsCheckResult"), QStringLiteral("5"));
    QCOMPARE(rowValue(rows, "cashier"), QStringLiteral("Иванов"));
}

void TestReceiptDoc::savedRowsRestore()
{
    ReceiptDoc doc;
    fill(doc);
    // An amount with another multiplier is stored by its scaled value alone.
    doc.setVat20(FixNumber(1000, qint64(20580)));

    ReceiptDoc back;
    back.setSavedFields(doc.savedFields());
    QCOMPARE(back.receiptNumber(), quint16(26));
    QCOMPARE(back.paymentAttr(), quint8(1));
    QCOMPARE(back.tax(), quint8(2));
    QCOMPARE(back.amount().multiplier(), quint32(100));
    QCOMPARE(back.amount().value(), qint64(12345));
    QCOMPARE(kopecksOf(back.cash()), 10000LL);
    QCOMPARE(kopecksOf(back.change()), 55LL);
    QCOMPARE(kopecksOf(back.card()), 2400LL);
    // A row has no place for the multiplier: 20580 at 1000 comes back as 20580 at 100, so a sum
    // keeps its meaning only if it was at 100 when saved.
    QCOMPARE(back.vat20()->multiplier(), quint32(100));
    QCOMPARE(back.vat20()->value(), qint64(20580));
    QCOMPARE(kopecksOf(back.vat22_122()), 7LL);
    // Unset sums left no row and have to come back unset, not as 0.
    QVERIFY(!back.vat10() && !back.prepay());
    QCOMPARE(back.userParam()->toMap(), doc.userParam()->toMap());
    QCOMPARE(back.buyerPhone(), doc.buyerPhone());
    QCOMPARE(back.ownerEmail(), doc.ownerEmail());
    QCOMPARE(back.labelsCheckResult(), quint8(5));
    QCOMPARE(back.cashier(), doc.cashier());
    // The items in the order in which they were saved.
    QCOMPARE(names(back.operations()), QStringList({"S:A", "L:B", "S:C"}));
    // The names above cover class and order; this compares the content of the labelled item.
    QCOMPARE(back.operations().at(1)->toMap(), doc.operations().at(1)->toMap());

    // labelsCheckResult 255 leaves no row and restores as 255.
    doc.setLabelsCheckResult(255);
    QVERIFY(!rowNames(doc.savedFields()).contains("labelsCheckResult"));
    // A new document, because back already holds the result 5.
    ReceiptDoc unchecked;
    unchecked.setSavedFields(doc.savedFields());
    QCOMPARE(unchecked.labelsCheckResult(), quint8(255));
}

void TestReceiptDoc::savedRowsBad()
{
    ReceiptDoc doc;
    // Readable rows stand behind unreadable ones to show that a bad row is skipped and does not
    // stop the rest. The reason row means nothing to a plain receipt.
    doc.setSavedFields({QVariantMap{{"amount", "zz"}}, QVariantMap{{"userParam", "{broken"}},
                        QVariantMap{{"operation", "not json"}},
                        QVariantMap{{"labledOperation", "{\"name\":\"B\"}"}},
                        QVariantMap{{"nonsense", "1"}},
                        QVariantMap{{"correctionReason", "{\"date\":\"2024-03-01\"}"}},
                        QVariantMap{{"buyerPhone", " +7 "}}});
    QCOMPARE(doc.amount(), money(0));
    QVERIFY(!doc.userParam());
    // The unreadable item row adds no empty item, while a labelled item with nothing but a name is
    // taken: restoring does not judge completeness.
    QCOMPARE(names(doc.operations()), QStringList({"L:B"}));
    // Row texts are taken unchanged.
    QCOMPARE(doc.buyerPhone(), QStringLiteral(" +7 "));
}

void TestReceiptDoc::mapRoundTrip()
{
    ReceiptDoc doc;
    fill(doc);
    doc.setVat5(money(1));
    doc.setBuyerInfo(BuyerInfo(QVariantMap{{"name", "Иванов"}}));
    IndustryProperty property(
        QVariantMap{{"fedId", "001"}, {"date", "2024-03-01"}, {"docNumber", "7"}, {"value", "x"}});
    doc.setIndustryProperties({property});
    const QVariantMap map = doc.toMap();
    // Inside the internal map a sum is a map of its own, so the multiplier survives; the external
    // map gives texts instead.
    QCOMPARE(map.value("amount").toMap(), money(12345).toMap());
    // A and C go into one list and B into another, which is why their order among each other is
    // lost in a map.
    QCOMPARE(map.value("operations").toList().size(), 2);
    QCOMPARE(map.value("labledOperations").toList().size(), 1);
    // The QR text is derived from other fields and belongs to the external map.
    QVERIFY(!map.contains("qr"));
    QVERIFY(!map.contains("vat10"));

    // Reading a map starts from a cleaned document: nothing is appended to what was there.
    ReceiptDoc back;
    fill(back);
    // A sum that the map does not carry, to see that reading clears it.
    back.setVat10(money(1));
    back.parseMap(map);
    QCOMPARE(back.toMap(), map);
    // Labelled items come first after a map.
    QCOMPARE(names(back.operations()), QStringList({"L:B", "S:A", "S:C"}));
    QVERIFY(!back.vat10());
    // The document number travels in the map although it has no saved row.
    QCOMPARE(back.docNumber(), quint32(12));
    QCOMPARE(back.industryProperties().size(), 1);

    // The map of a receipt can be read into a form: the type stays that of the reading object.
    FosaDoc form;
    form.parseMap(map);
    QCOMPARE(form.type(), 4);
    QCOMPARE(form.amount(), money(12345));
}

void TestReceiptDoc::parseMapMissingKeys()
{
    ReceiptDoc doc;
    fill(doc);
    // A sum may also come as decimal text. Blanks around a text are cut here, whereas saved rows
    // are taken as they are.
    doc.parseMap({{"vat7", "1.50"}, {"buyerPhone", "  +70000000000 "}});
    // A missing key reads as 0 and not as the 0x80 of a new document.
    QCOMPARE(doc.paymentAttr(), quint8(0));
    QCOMPARE(doc.tax(), quint8(0));
    QCOMPARE(doc.receiptNumber(), quint16(0));
    QCOMPARE(doc.labelsCheckResult(), quint8(255));
    QCOMPARE(kopecksOf(doc.vat7()), 150LL);
    QVERIFY(!doc.vat5() && !doc.vat20() && !doc.vat22_122() && !doc.cash() && !doc.change());
    QCOMPARE(doc.buyerPhone(), QStringLiteral("+70000000000"));
    QVERIFY(doc.operations().isEmpty());
}

void TestReceiptDoc::externalMap()
{
    ReceiptDoc doc;
    fill(doc);
    doc.setBuyerInfo(BuyerInfo(QVariantMap{{"name", "Иванов"}}));
    const QVariantMap ext = doc.toExternalMap();
    // Sums become texts with two decimals: 12345 gives 123.45 and 7 gives 0.07.
    QCOMPARE(ext.value("amount"), QVariant(QStringLiteral("123.45")));
    QCOMPARE(ext.value("cash"), QVariant(QStringLiteral("100.00")));
    QCOMPARE(ext.value("vat22_122"), QVariant(QStringLiteral("0.07")));
    QCOMPARE(ext.value("receipt"), QVariant(26));
    QCOMPARE(ext.value("buyerInfo").toMap(), doc.buyerInfo()->toExternalMap());
    QCOMPARE(ext.value("qr").toString(), doc.qrCodeText());
    QCOMPARE(ext.value("labledOperations").toList().value(0).toMap(),
             doc.operations().at(1)->toExternalMap());
    QVERIFY(!ext.contains("vat10"));

    // Sum texts follow the default locale; the QR text does not.
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    const QVariantMap ru = doc.toExternalMap();
    QCOMPARE(ru.value("amount"), QVariant(QStringLiteral("123,45")));
    // The QR text is read by machines, so its decimal point must not depend on the locale.
    QVERIFY(ru.value("qr").toString().contains(QStringLiteral("&s=123.45&")));

    // An empty document still has a QR text.
    QVERIFY(ReceiptDoc().toExternalMap().contains("qr"));

    // A copy read back from the storage has one only with its payment attribute (1054).
    WarningCapture warnings;
    ReceiptDoc copy;
    // The value is little-endian: 32cd is 0xcd32, that is 52530 kopecks.
    copy.parseTlvList({record(1020, "32cd")}, false); // amount 525.30
    copy.setIsCopy(true);
    QVERIFY(!copy.toExternalMap().contains("qr"));
    // A second list adds to the document without cleaning it, so the amount read before is still
    // there in the QR text below.
    copy.parseTlvList({record(1054, "01")}, false);
    QCOMPARE(copy.toExternalMap().value("qr").toString(),
             QStringLiteral("t=&s=525.30&fn=&i=0&fp=0&n=1"));
}

void TestReceiptDoc::qrCodeText_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::newRow("C") << QLocale::c();
    QTest::newRow("comma decimal") << QLocale(QLocale::Russian, QLocale::Russia);
    // This locale would also put points between the thousands, which the QR text must not contain.
    QTest::newRow("comma and grouping") << QLocale(QLocale::German, QLocale::Germany);
}

void TestReceiptDoc::qrCodeText()
{
    QFETCH(QLocale, locale);
    QLocale::setDefault(locale);
    // Makes sure the row's locale has really taken effect; otherwise the test would pass without
    // testing anything.
    QCOMPARE(QLocale().decimalPoint() == QStringLiteral(","), locale != QLocale::c());

    ReceiptDoc doc;
    // The 9 seconds are there to be dropped: the QR text stops at the minute.
    doc.setDt(QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9)));
    doc.setAmount(money(150000));
    // The blanks at the end stand for padding and must not reach the QR text.
    doc.setFsNumber(QStringLiteral("1234567890123456  "));
    doc.setDocNumber(12);
    doc.setFiscalCode(345678);
    doc.setPaymentAttr(1);
    QCOMPARE(doc.qrCodeText(),
             QStringLiteral("t=20240305T1407&s=1500.00&fn=1234567890123456&i=12&fp=345678&n=1"));

    doc.setAmount(money(123456789));
    // The largest 32-bit number; printed as a signed one it would come out as -1.
    doc.setFiscalCode(4294967295u);
    doc.setPaymentAttr(2);
    QCOMPARE(
        doc.qrCodeText(),
        QStringLiteral("t=20240305T1407&s=1234567.89&fn=1234567890123456&i=12&fp=4294967295&n=2"));
}

void TestReceiptDoc::tlvRecords()
{
    // Numbers are little-endian, so 3930 is 0x3039 or 12345. Nested records repeat the pattern of
    // tag, length and value: 0604 0400 is tag 1030 with four bytes.
    const QList<Tlv> records{
        record(1020, "3930"), // amount 123.45
        record(1031, "1027"), // cash 100.00
        record(1042, "1a000000"), // receipt 26
        record(1054, "01"), record(1055, "02"),
        record(1008, "202b3730303030303030303030 20"), // " +70000000000 "
        // Item "Milk" with a product code: labelled.
        record(1059, "0604 0400 4d696c6b 8b04 0300 010203"),
        // Item "Tea" without: plain.
        record(1059, "0604 0300 546561"),
        // 1115 with the 5% slot alone: 1119 {1199 = 7, 1120 = 5.00}.
        record(1115, "5f04 0b00 af04 0100 07 6004 0200 f401"), record(2107, "0f"),
        record(1021, "88a2a0adaea2"), // "Иванов" in CP866
    };
    ReceiptDoc doc;
    doc.setVat7(money(3));
    WarningCapture warnings;
    doc.parseTlvList(records, false);

    QCOMPARE(doc.amount(), money(12345));
    QCOMPARE(kopecksOf(doc.cash()), 10000LL);
    QCOMPARE(doc.receiptNumber(), quint16(26));
    QCOMPARE(doc.paymentAttr(), quint8(1));
    QCOMPARE(doc.tax(), quint8(2));
    QCOMPARE(doc.buyerPhone(), QStringLiteral("+70000000000"));
    QCOMPARE(doc.labelsCheckResult(), quint8(15));
    QCOMPARE(doc.cashier(), QStringLiteral("Иванов"));
    QCOMPARE(names(doc.operations()), QStringList({"L:Milk", "S:Tea"}));
    // Found two levels down, in 1120 inside 1119 inside 1115: f401 is 0x01f4, that is 500 kopecks.
    QCOMPARE(kopecksOf(doc.vat5()), 500LL);
    // An empty slot leaves its sum as it was.
    QCOMPARE(kopecksOf(doc.vat7()), 3LL);
    QVERIFY(!doc.vat5_105() && !doc.vat22() && !doc.vat20());

    const QStringList &lines = WarningCapture::lines();
    // An item logs one warning named after its kind, so the log shows which class was chosen.
    QCOMPARE(lines.filter(QStringLiteral("LABLED OPERATION")).size(), 1);
    QCOMPARE(lines.filter(QStringLiteral("SIMPLE OPERATION")).size(), 1);
    // Personal data must stay out of the log. The digits are searched without the plus sign, and
    // warnings are all the capture collects.
    for (const QString &line : lines)
        QVERIFY2(!line.contains(QStringLiteral("70000000000")), qPrintable(line));
}

void TestReceiptDoc::setRegData()
{
    RegData reg = testsupport::sampleRegistration();
    reg.setBoxId(QStringLiteral("BOX-1"));

    ReceiptDoc doc;
    doc.setOwnerEmail(QStringLiteral("old@example.org"));
    doc.setFtsSite(QStringLiteral("old.site"));
    // Email and site are taken over even with false; the device number goes in because it was
    // empty.
    doc.setRegData(reg, false);
    QCOMPARE(doc.ownerEmail(), reg.email());
    QCOMPARE(doc.ftsSite(), reg.ftsSite());
    QCOMPARE(doc.boxId(), QStringLiteral("BOX-1"));
    QCOMPARE(doc.ownerInn(), reg.ownerInn());

    // A device number already there stays, whatever overwrite says.
    reg.setBoxId(QStringLiteral("BOX-2"));
    reg.setEmail(QStringLiteral("new@example.org"));
    doc.setRegData(reg, true);
    QCOMPARE(doc.boxId(), QStringLiteral("BOX-1"));
    QCOMPARE(doc.ownerEmail(), QStringLiteral("new@example.org"));
}

void TestReceiptDoc::correctionTlv_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<bool>("independent");

    QTest::newRow("00: own initiative") << hex("00") << true;
    // The byte and the flag run in opposite directions: 0 means independent, 1 means by order.
    QTest::newRow("01: by order") << hex("01") << false;
}

void TestReceiptDoc::correctionTlv()
{
    QFETCH(QByteArray, value);
    QFETCH(bool, independent);

    CorrectionDoc doc;
    CorrectionReason reason;
    // Starts from the opposite value, so a record that is not read cannot pass unnoticed.
    reason.setIsIndependent(!independent);
    doc.setCorrectionReason(reason);
    doc.parseFromTlv(Tlv::fromBytes(1173, value));
    QCOMPARE(doc.correctionReason().isIndependent(), independent);
}

void TestReceiptDoc::correctionBasis()
{
    CorrectionFosaDoc doc;
    CorrectionReason reason;
    // Tag 1174 carries date and number but not this flag, so the flag must survive the reading.
    reason.setIsIndependent(true);
    reason.setDocNumber(QStringLiteral("old"));
    doc.setCorrectionReason(reason);
    const QVariantMap before = doc.toMap();

    // 1174 {1178 = 2024-03-01 00:00 UTC, 1179 = " 12 "}.
    doc.parseTlvList({record(1174, "9a04 0400 801ae165 9b04 0400 20313220")}, false);
    // 801ae165 is 0x65e11a80, or 1709251200 seconds since 1970, midnight UTC on that day.
    QCOMPARE(doc.correctionReason().date(), QDate(2024, 3, 1));
    QCOMPARE(doc.correctionReason().docNumber(), QStringLiteral("12"));
    QVERIFY(doc.correctionReason().isIndependent());
    QVariantMap after = doc.toMap();
    // The reason is the one entry allowed to change; the rest of both maps has to match.
    after.remove("correctionReason");
    QVariantMap expected = before;
    expected.remove("correctionReason");
    QCOMPARE(after, expected);

    // The receipt's own tags still reach the receipt's reader.
    doc.parseFromTlv(record(1020, "3930"));
    QCOMPARE(doc.amount(), money(12345));
}

void TestReceiptDoc::correctionRows()
{
    CorrectionDoc doc;
    fill(doc);
    QVariantList rows = doc.savedFields();
    QCOMPARE(rowNames(rows).last(), QStringLiteral("correctionReason"));
    // The row is written even for an untouched reason. The date stays as an empty text, while an
    // empty number leaves no key.
    QCOMPARE(rows.last().toMap().value("correctionReason").toString(),
             QStringLiteral("{\"date\":\"\",\"isIndependent\":false}"));

    CorrectionReason reason;
    reason.setDate(QDate(2024, 3, 1));
    reason.setDocNumber(QStringLiteral("12"));
    doc.setCorrectionReason(reason);
    rows = doc.savedFields();
    QCOMPARE(rowNames(rows).last(), QStringLiteral("correctionReason"));

    CorrectionFosaDoc back;
    // Rows do not name the class, so those of a correction receipt can be read into a correction
    // on a form.
    back.setSavedFields(rows);
    QCOMPARE(back.correctionReason(), reason);
    QCOMPARE(back.amount(), money(12345));
    QCOMPARE(names(back.operations()), QStringList({"S:A", "L:B", "S:C"}));

    // A reason row that is not JSON changes nothing.
    back.setSavedField(QStringLiteral("correctionReason"), QStringLiteral("not json"));
    QCOMPARE(back.correctionReason(), reason);
    // Comparing all rows shows that the refused one left the other fields alone as well.
    QCOMPARE(back.savedFields(), rows);
}

void TestReceiptDoc::correctionMaps()
{
    CorrectionDoc doc;
    const QVariantMap defaultReason{{"date", ""}, {"isIndependent", false}};
    QCOMPARE(doc.type(), 31);
    QCOMPARE(CorrectionFosaDoc().type(), 41);
    // The key is there without a reason having been set, unlike the optional sums.
    QCOMPARE(doc.toMap().value("correctionReason").toMap(), defaultReason);
    QCOMPARE(doc.toExternalMap().value("correctionReason").toMap(), defaultReason);
    QVERIFY(doc.toExternalMap().contains("qr"));

    fill(doc);
    CorrectionReason reason;
    reason.setDate(QDate(2024, 3, 1));
    reason.setIsIndependent(true);
    doc.setCorrectionReason(reason);
    const QVariantMap map = doc.toMap();
    QCOMPARE(map.value("correctionReason").toMap(), reason.toMap());
    QCOMPARE(doc.toExternalMap().value("correctionReason").toMap(), reason.toMap());

    CorrectionFosaDoc back;
    back.parseMap(map);
    QCOMPARE(back.correctionReason(), reason);
    QCOMPARE(back.type(), 41);
    QCOMPARE(names(back.operations()), QStringList({"L:B", "S:A", "S:C"}));

    // A map without a reason gives the default one, and its maps still carry it.
    back.parseMap(QVariantMap{{"amount", "1.00"}});
    // The reason read from the earlier map must not live on when the next map has none.
    QCOMPARE(back.correctionReason(), CorrectionReason());
    QCOMPARE(back.toMap().value("correctionReason").toMap(), defaultReason);
    QCOMPARE(back.amount(), money(100));
}

// Runs on a core application without a display. The moc output has to be included below because
// the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(TestReceiptDoc)

#include "tst_receiptdoc.moc"
