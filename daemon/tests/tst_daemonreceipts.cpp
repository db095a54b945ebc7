// The shift, receipt and cash routes of the daemon executable against the register emulator,
// both as child processes, with the fake operator server on loopback: what the register signs,
// what the archive and the print watcher keep, what reaches the operator, and a receipt whose
// daemon was killed after the register signed it.
#include "data/coreapiconst.h"
#include "docs/basedoc.h"
#include "docs/calcreportdoc.h"
#include "fakeofdserver.h"
#include "tests/daemonshift.h"

#include <QJsonArray>
#include <QRegularExpression>
#include <QTest>

#include <future>
#include <memory>

namespace {

using namespace daemonshift;
using Reply = DaemonFixture::Reply;

// The cashier the reply to opening a shift is expected to name; shift() compares it as a whole
// text.
const QString SU_NAME = QStringLiteral("СИС. АДМИН");
// Generous: bounds a wait, measures nothing.
constexpr int WAIT_MS = 60000;

// The message that comes with result 2. The place takes the key of the request that was refused,
// so a row also proves which key the daemon blamed: "price", "cash", "vat20" and so on.
const QString BAD_SUM = QStringLiteral("Некорректный формат суммы: %1");

// Paths to signed records: none, an item's price, a card payment's amount.
const QList<quint16> NO_RECORD;
// Tags from the outside in, as signedValue() walks them: record 1059 of the document, then 1079
// nested in it.
const QList<quint16> PRICE{1059, 1079};
// Three levels deep: 1082 lies in 1235, which lies in 1234.
const QList<quint16> CARD_AMOUNT{1234, 1235, 1082};

// The sample receipt with a reason for the correction added. Its item and payment stay those of
// the receipt, so the same changes and the same expected sums serve both routes.
QVariantMap correctionDocument()
{
    QVariantMap document = testsupport::sampleReceiptDocument();
    document.insert("correctionReason",
                    QVariantMap{{"date", "2024-03-01"}, {"isIndependent", true}});
    return document;
}

// The document with the key of its one item set to the value.
QVariantMap withItem(QVariantMap document, const QString &key, const QVariant &value)
{
    // toList() and toMap() give copies, so the changed item has to go back into the list and the
    // list back into the document; without either step the document would keep its old item. The
    // list must not be empty, as first() and items[0] need an element.
    QVariantList items = document.value("operations").toList();
    QVariantMap item = items.first().toMap();
    item.insert(key, value);
    items[0] = item;
    document.insert("operations", items);
    return document;
}

// The counterpart of withItem() for a key of the document itself. The document is taken by value,
// so the caller's stays unchanged and calls can be nested to change several keys; a key that is
// already there is replaced.
QVariantMap with(QVariantMap document, const QString &key, const QVariant &value)
{
    document.insert(key, value);
    return document;
}

// Wraps the document as the routes take it. The type of a value survives the conversion: 1.5 is
// sent as a number, true as a boolean and "1" as a text, which the rows of requestValues() depend
// on.
QJsonObject bodyOf(const QVariantMap &document)
{
    return {{"document", QJsonObject::fromVariantMap(document)}};
}

// The value of the record at the path of tags (a record, then one of its nested records, ...);
// -1 when there is none.
qint64 signedValue(const Tlv::Stlv &records, const QList<quint16> &path)
{
    // The path must hold at least one tag, since first() is called on it; requestValues() skips
    // the call for an empty one.
    for (const Tlv &record : records) {
        if (record.tag() != path.first())
            continue;
        // The first record with the tag decides, later ones of the same tag are not looked at. For
        // {1059, 1079} the first 1059 is opened and searched with the path {1079}, whose number is
        // returned; when that 1059 has no 1079 the result is -1, even if a second 1059 has one.
        return path.size() == 1 ? record.toVln() : signedValue(record.toStlv(), path.mid(1));
    }
    return -1;
}

// The commands of the printer: text, raw bytes, cut, image, bar code, QR code.
bool isPrintCode(quint16 code)
{
    // Both ends belong to the range, which makes six codes.
    return code >= 0x1C3 && code <= 0x1C8;
}

} // namespace

// The test functions share one daemon, register and operator, and Qt Test runs them in the order
// of their declaration, so documents, drawer and external ids carry over from one to the next.
// Hence the checks compare with a state taken just before a request, and the functions use ids of
// their own. settlementReportTotals() and killedAfterSigning() need exact totals or a kill, so
// they start a set of their own.
class TestDaemonReceipts : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();

    void withoutCredentials_data();
    void withoutCredentials();
    void receipt();
    void repeatWithAnotherBody_data();
    void repeatWithAnotherBody();
    void requestValues_data();
    void requestValues();
    void cash();
    void cashRefused_data();
    void cashRefused();
    void cashRepeatAfterClose_data();
    void cashRepeatAfterClose();
    void shift();
    void settlementReportTotals();
    void killedAfterSigning();

private:
    // The codes of the frames the register received since the mark.
    QList<quint16> codesSince(int mark) const { return fx_->requestCodes().mid(mark); }
    // The number of frames received so far, to be taken before the request under test. With 40
    // codes at the mark and 43 later, codesSince(40) gives the last three; with none added it
    // gives an empty list.
    int mark() const { return int(fx_->requestCodes().size()); }

    // Holds the fixture and the operator server; the two pointers below are borrowed from it and
    // must not be deleted here.
    ShiftDaemon shift_;
    FakeOfdServer *ofd_ = nullptr;
    DaemonFixture *fx_ = nullptr;
};

void TestDaemonReceipts::initTestCase()
{
    // An empty text means success. When this check fails Qt Test runs none of the test functions,
    // so none of them meets the pointers while they are still null.
    const QString error = shift_.start();
    QVERIFY2(error.isEmpty(), qPrintable(error));
    fx_ = shift_.fx.get();
    ofd_ = shift_.ofd.get();
}

void TestDaemonReceipts::cleanupTestCase()
{
    // Ends what initTestCase() started, after the last test function has run.
    shift_.stop();
}

void TestDaemonReceipts::withoutCredentials_data()
{
    // The rows come from the shared test support and must fill the two columns the test fetches,
    // method and path, both as QByteArray.
    testsupport::addShiftReceiptRouteRows();
}

void TestDaemonReceipts::withoutCredentials()
{
    QFETCH(QByteArray, method);
    QFETCH(QByteArray, path);
    // Taken before the request, so that the last check covers whatever the request could have
    // caused.
    const int before = mark();
    const QByteArray body = QJsonDocument(receiptBody()).toJson(QJsonDocument::Compact);
    // Each route gets an amount and a receipt body, whether it reads them or not, so that the
    // refusal cannot come from missing input. The last argument leaves the credentials out.
    const Reply r = fx_->request(method, path + "?cash=100", {}, body, false);
    QCOMPARE(r.status, 401);
    QCOMPARE(r.header("WWW-Authenticate"), QByteArray("Basic realm=\"qtzb_Xa4Lp9RwEc2T:\""));
    QCOMPARE(r.json(), QJsonObject({{"message", "DOSTUP ZAPRESCHEN"}, {"result", 33554833}}));
    // The refusal is made in front of the register: not even a status query may have reached it.
    QCOMPARE(codesSince(before), QList<quint16>());
}

void TestDaemonReceipts::receipt()
{
    // Both counts are taken before the request, since the checks below are about what this one
    // receipt adds to a register and an operator that other functions use too.
    const int before = mark();
    const int ofdBefore = int(ofd_->requests().size());
    const Reply r = fx_->post("/api350/v1/receipt.json?externalid=R1", receiptBody());
    QCOMPARE(r.status, 200);
    // The default of -1 keeps a missing result, or one that is no number, from being read as the 0
    // of success.
    QCOMPARE(r.json().value("result").toInt(-1), 0);
    const QJsonObject document = r.json().value("document").toObject();
    const quint32 number = quint32(document.value("docNumber").toInt());
    // The number in the answer is held against the register's own last document, not against
    // another value of the daemon.
    QCOMPARE(number, lastDocument(*fx_));
    QCOMPARE(document.value("externalId").toString(), QStringLiteral("R1"));
    QCOMPARE(document.value("fiscalCode").toString().toUInt(), fiscalSignOf(*fx_, number));

    const QList<quint16> codes = codesSince(before);
    // indexOf() gives -1 for a code that is missing. The check on start catches that for 0x15;
    // close > start catches both a missing 0x16 and one that came too early.
    const int start = int(codes.indexOf(0x15));
    const int close = int(codes.indexOf(0x16));
    QVERIFY(start >= 0);
    QVERIFY(close > start);
    // The part searched begins at 0x15 and ends before 0x16, so a 0x07 outside the two does not
    // count.
    QVERIFY(codes.mid(start, close - start).contains(0x07));

    QCOMPARE(archiveCount(*fx_, QStringLiteral("fd = %1").arg(number)), 1);
    // The document goes to the operator apart from the answer to the client, so its arrival has to
    // be waited for. The exact count after the wait then shows that it was sent once.
    QTRY_VERIFY_WITH_TIMEOUT(int(ofd_->requests().size()) > ofdBefore, WAIT_MS);
    QCOMPARE(int(ofd_->requests().size()), ofdBefore + 1);
    QVERIFY(ofd_->requests().last().valid);
    // The operator got the very bytes the archive keeps. Both sides are hex texts and toHex()
    // writes small letters, so the archive has to keep them in small letters as well.
    QCOMPARE(QString::fromLatin1(ofd_->requests().last().body.toHex()),
             archivedDocument(*fx_, number).value("records").toString());

    // The same request again: the first answer, and nothing signed.
    const Reply again = fx_->post("/api350/v1/receipt.json?externalid=R1", receiptBody());
    QCOMPARE(again.status, 200);
    QCOMPARE(again.json().value("result").toInt(-1), 0);
    // The whole document is compared, not just its number, so a repeat may not differ in any key.
    QCOMPARE(again.json().value("document").toObject(), document);
    QCOMPARE(lastDocument(*fx_), number);

    // The id belongs to a receipt, so closing the shift under it is another request: it gets 64
    // instead of the receipt's answer, and the unchanged document number shows that the shift was
    // not closed.
    const Reply close64 = fx_->get("/api350/v1/cycleclose.json?externalid=R1");
    QCOMPARE(close64.status, 200);
    QCOMPARE(close64.json(),
             QJsonObject({{"message", QStringLiteral("Документ с таким externalId уже существует")},
                          {"result", 64}}));
    QCOMPARE(lastDocument(*fx_), number);

    // A body that is no JSON is refused with status 400, unlike the wrong values in
    // requestValues(), which get 200 and a result of their own.
    const int beforeBad = mark();
    const Reply bad = fx_->post("/api350/v1/receipt.json?externalid=R3", QByteArray("x"));
    QCOMPARE(bad.status, 400);
    QCOMPARE(bad.json(), QJsonObject({{"message", "Bad Request"}, {"result", 33554832}}));
    // Just 0x15 is ruled out here; the register may still have been asked other things meanwhile.
    QVERIFY(!codesSince(beforeBad).contains(0x15));
    QCOMPARE(lastDocument(*fx_), number);
    // No row was made for R3, so the refused request does not use up its id.
    QVERIFY(fx_->sqlRows(QStringLiteral("w_4.db"),
                         QStringLiteral("select id from docs where externalId = 'R3'"))
                .isEmpty());
    // Counted again at the end: neither the repeat nor the two refused requests filed the receipt
    // a second time.
    QCOMPARE(archiveCount(*fx_, QStringLiteral("fd = %1").arg(number)), 1);
}

// A request under the id of a signed one that would sign something else is no repeat: refused
// 64, nothing signed or printed; the same content in another text still answers the first.
void TestDaemonReceipts::repeatWithAnotherBody_data()
{
    // A row sends three documents under one id: first is signed, other must be refused, and same
    // has the content of first in other texts and must get the first answer.
    QTest::addColumn<QByteArray>("route");
    QTest::addColumn<QVariantMap>("first");
    QTest::addColumn<QVariantMap>("other");
    QTest::addColumn<QVariantMap>("same");

    const QVariantMap receipt = testsupport::sampleReceiptDocument();
    // "100,0" is 100.00 with a comma and one decimal, and "1.000" is a quantity of 1. A comparison
    // of the texts would take this for another receipt; a comparison of the values does not.
    const QVariantMap sameReceipt =
        withItem(withItem(receipt, "price", "100,0"), "quantity", "1.000");
    QTest::newRow("receipt, price")
        << QByteArray("receipt") << receipt << withItem(receipt, "price", "99.00") << sameReceipt;
    QTest::newRow("receipt, item")
        << QByteArray("receipt") << receipt << withItem(receipt, "name", QStringLiteral("Молоко"))
        << sameReceipt;
    // The total stays at 100.00 and just moves from cash to card, so comparing totals alone would
    // miss the difference.
    QTest::newRow("receipt, payment")
        << QByteArray("receipt") << receipt << with(with(receipt, "cash", "0.00"), "card", "100.00")
        << sameReceipt;
    QTest::newRow("receipt, payment attribute")
        << QByteArray("receipt") << receipt << with(receipt, "paymentAttr", 3) << sameReceipt;
    QTest::newRow("receipt, taxation system")
        << QByteArray("receipt") << receipt << with(receipt, "tax", 32) << sameReceipt;
    QTest::newRow("receipt, payment method")
        << QByteArray("receipt") << receipt << withItem(receipt, "paymentType", 1) << sameReceipt;
    // The first document of this row carries a marking code as well, so that the rows differ in
    // its data and not in its presence. The same code has to be added to sameReceipt too, or that
    // document would really be another one.
    const QVariantMap code{{"type", 1302}, {"data", "4601234567893"}};
    QTest::newRow("receipt, marking code")
        << QByteArray("receipt") << withItem(receipt, "productCode", code)
        << withItem(receipt, "productCode", QVariantMap{{"type", 1302}, {"data", "4600000000015"}})
        << withItem(sameReceipt, "productCode", code);
    const QVariantMap correction = correctionDocument();
    // A third decimal of 0 adds nothing, so this is still the price of the first document.
    const QVariantMap sameCorrection = withItem(correction, "price", "100.000");
    QTest::newRow("correction, taxation system")
        << QByteArray("correction") << correction << with(correction, "tax", 2) << sameCorrection;
    QTest::newRow("correction, price") << QByteArray("correction") << correction
                                       << withItem(correction, "price", "99.00") << sameCorrection;
    QTest::newRow("correction, item") << QByteArray("correction") << correction
                                      << withItem(correction, "vatRate", 2) << sameCorrection;
    // The items still come to 100.00; what differs is the cash that was given.
    QTest::newRow("correction, payment") << QByteArray("correction") << correction
                                         << with(correction, "cash", "120.00") << sameCorrection;
    QTest::newRow("correction, payment attribute")
        << QByteArray("correction") << correction << with(correction, "paymentAttr", 3)
        << sameCorrection;
    // The reason differs by one day of its date and in nothing else, so the parts nested in the
    // reason have to be compared too.
    QTest::newRow("correction, reason")
        << QByteArray("correction") << correction
        << with(correction, "correctionReason",
                QVariantMap{{"date", "2024-03-02"}, {"isIndependent", true}})
        << sameCorrection;
}

void TestDaemonReceipts::repeatWithAnotherBody()
{
    QFETCH(QByteArray, route);
    QFETCH(QVariantMap, first);
    QFETCH(QVariantMap, other);
    QFETCH(QVariantMap, same);
    // The function runs once for each row against the same daemon. The static counter outlives a
    // run and gives the rows the ids B1, B2 and so on; with a shared id the second row would
    // already be refused at its first document.
    static int round = 0;
    const QByteArray path =
        "/api350/v1/" + route + ".json?externalid=B" + QByteArray::number(++round);

    const Reply r = fx_->post(path, bodyOf(first));
    QCOMPARE(r.status, 200);
    QCOMPARE(r.json().value("result").toInt(-1), 0);
    const QJsonObject document = r.json().value("document").toObject();
    // Kept to prove further down that neither the refused request nor the repeat moved the
    // register on.
    const quint32 number = lastDocument(*fx_);
    QCOMPARE(quint32(document.value("docNumber").toInt()), number);

    // Both marks are taken after the first document, as its own frames and its printing would
    // otherwise be counted against the refused request.
    const int before = mark();
    const int printed = int(fx_->printJournal().size());
    const Reply refused = fx_->post(path, bodyOf(other));
    QCOMPARE(refused.status, 200);
    QCOMPARE(refused.json(),
             QJsonObject({{"message", QStringLiteral("Документ с таким externalId уже существует")},
                          {"result", 64}}));
    QCOMPARE(lastDocument(*fx_), number);
    const QList<quint16> codes = codesSince(before);
    // Queries to the register are allowed while the daemon refuses; what must not appear is 0x15
    // or 0x17.
    QVERIFY2(!codes.contains(0x15) && !codes.contains(0x17), qPrintable(QTest::toString(codes)));
    for (const quint16 code : codes)
        QVERIFY2(!isPrintCode(code), qPrintable(QString::number(code, 16)));
    // The second look at printing, from the emulator's side: its print journal did not grow by a
    // line.
    QCOMPARE(int(fx_->printJournal().size()), printed);

    // The content as first sent, in texts of another form: the first document.
    const Reply again = fx_->post(path, bodyOf(same));
    QCOMPARE(again.status, 200);
    QCOMPARE(again.json().value("result").toInt(-1), 0);
    QCOMPARE(again.json().value("document").toObject(), document);
    QCOMPARE(lastDocument(*fx_), number);
    // Three requests under one id leave one archived document.
    QCOMPARE(archiveCount(*fx_, QStringLiteral("fd = %1").arg(number)), 1);
}

// Money with more decimals than kopecks and integer keys that are no byte are refused, never
// rounded or cut; the same values in their accepted forms are signed as sent.
void TestDaemonReceipts::requestValues_data()
{
    // A result of 0 means the document is signed: amount, path and value are then checked and
    // message is not used. With another result the message is checked and the other three are left
    // at empty values.
    QTest::addColumn<QByteArray>("route");
    QTest::addColumn<QVariantMap>("document");
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("amount");
    // A record the register signed, as the path of tags to it, and its value (kopecks); an
    // empty path checks none.
    QTest::addColumn<QList<quint16>>("path");
    QTest::addColumn<qint64>("value");

    const QVariantMap receipt = testsupport::sampleReceiptDocument();
    const QVariantMap correction = correctionDocument();
    const QString vat = QStringLiteral(
        "Не указан реквизит 1199 (ставка НДС) отсутствует или содержит некорректное значение");
    const QString type =
        QStringLiteral("Некорректное значение реквизита 'признак предмета расчета' (1212)");
    // The same values go through both routes, so a check made for receipts but not for corrections
    // shows up as a failing row of its own.
    for (const auto &[route, base] : {std::pair(QByteArray("receipt"), receipt),
                                      std::pair(QByteArray("correction"), correction)}) {
        // Both have a part of a kopeck: 45.505 is 4550.5 kopecks, which could be rounded to either
        // side, and 0.001 is a tenth of one, which would become 0.
        for (const char *sum : {"45.505", "0.001"}) {
            QTest::addRow("%s: price %s", route.constData(), sum)
                << route << withItem(base, "price", sum) << 2 << BAD_SUM.arg("price") << QString()
                << NO_RECORD << qint64(0);
            QTest::addRow("%s: cash %s", route.constData(), sum)
                << route << with(base, "cash", sum) << 2 << BAD_SUM.arg("cash") << QString()
                << NO_RECORD << qint64(0);
        }
        // Three decimals, but the third is 0, so nothing would be lost: 4550 whole kopecks are
        // signed and the answer writes them as "45.50".
        QTest::addRow("%s: price 45.500", route.constData())
            << route << withItem(base, "price", "45.500") << 0 << QString() << "45.50" << PRICE
            << qint64(4550);
    }
    // Cut to a whole number this would be 1, a rate that is accepted further down, so the receipt
    // would be signed with a rate nobody sent.
    QTest::newRow("vatRate 1.5") << QByteArray("receipt") << withItem(receipt, "vatRate", 1.5) << 43
                                 << vat << QString() << NO_RECORD << qint64(0);
    // 257 is 256 + 1: kept in one byte it would turn into the accepted rate 1.
    QTest::newRow("vatRate 257") << QByteArray("receipt") << withItem(receipt, "vatRate", 257) << 43
                                 << vat << QString() << NO_RECORD << qint64(0);
    QTest::newRow("type 257") << QByteArray("receipt") << withItem(receipt, "type", 257) << 11
                              << type << QString() << NO_RECORD << qint64(0);
    // As an unsigned byte -1 would wrap round to 255.
    QTest::newRow("type -1") << QByteArray("receipt") << withItem(receipt, "type", -1) << 11 << type
                             << QString() << NO_RECORD << qint64(0);
    QTest::newRow("paymentAttr 1.5")
        << QByteArray("receipt") << with(receipt, "paymentAttr", 1.5) << 11
        << QStringLiteral("Некорректное значение реквизита 'признак расчета' (1054)") << QString()
        << NO_RECORD << qint64(0);
    // Again 256 + 1. The key belongs to the document and not to the item, hence with() and not
    // withItem().
    QTest::newRow("tax 257")
        << QByteArray("receipt") << with(receipt, "tax", 257) << 11
        << QStringLiteral("Некорректное значение реквизита 'система налогообложения' (1055)")
        << QString() << NO_RECORD << qint64(0);
    // A number sent as text is accepted like the number itself in the next row. The path is empty,
    // so of the signed document just the amount is checked.
    QTest::newRow("vatRate \"1\"") << QByteArray("receipt") << withItem(receipt, "vatRate", "1")
                                   << 0 << QString() << "100.00" << NO_RECORD << qint64(0);
    QTest::newRow("vatRate 1") << QByteArray("receipt") << withItem(receipt, "vatRate", 1) << 0
                               << QString() << "100.00" << NO_RECORD << qint64(0);

    // No number at all is no byte: neither read as 1 nor as 0.
    QTest::newRow("vatRate true") << QByteArray("receipt") << withItem(receipt, "vatRate", true)
                                  << 43 << vat << QString() << NO_RECORD << qint64(0);
    // A QVariant holding true converts to the integer 1, so the type of the value has to be looked
    // at before its number.
    QTest::newRow("paymentAttr true")
        << QByteArray("receipt") << with(receipt, "paymentAttr", true) << 11
        << QStringLiteral("Некорректное значение реквизита 'признак расчета' (1054)") << QString()
        << NO_RECORD << qint64(0);
    // A conversion that fails gives 0 in Qt, so without a check of its success this text would be
    // taken for a real 0.
    QTest::newRow("unit \"abc\"")
        << QByteArray("receipt") << withItem(receipt, "unit", "abc") << 11
        << QStringLiteral("Некорректное значение реквизита 'мера количества предмета расчета' "
                          "(2108)")
        << QString() << NO_RECORD << qint64(0);
    QTest::newRow("tax \"abc\"")
        << QByteArray("receipt") << with(receipt, "tax", "abc") << 11
        << QStringLiteral("Некорректное значение реквизита 'система налогообложения' (1055)")
        << QString() << NO_RECORD << qint64(0);

    // A card payment's amount is signed as sent or not at all.
    const auto card = [](const QVariantMap &base, const char *amount) {
        // Adds a list with one payment and leaves the sample's other keys as they are, so the
        // amount expected for the signed documents stays at 100.00 whatever the card payment says.
        return with(base, "cardPayments",
                    QVariantList{QVariantMap{{"amount", amount}, {"wayType", 1}}});
    };
    for (const auto &[route, base] : {std::pair(QByteArray("receipt"), receipt),
                                      std::pair(QByteArray("correction"), correction)}) {
        // The message names the list, "cardPayments", and not the key "amount" inside it.
        QTest::addRow("%s: card payment 45.505", route.constData())
            << route << card(base, "45.505") << 2 << BAD_SUM.arg("cardPayments") << QString()
            << NO_RECORD << qint64(0);
        // Two texts of one amount: both must be signed as 4550.
        for (const char *amount : {"45.50", "45.500"})
            QTest::addRow("%s: card payment %s", route.constData(), amount)
                << route << card(base, amount) << 0 << QString() << "100.00" << CARD_AMOUNT
                << qint64(4550);
    }

    // A price in the map form: a power of ten and a whole value, read as its text would be.
    const auto price = [&receipt](const QVariant &rm, const QVariant &value) {
        // The price is value divided by rm. Both are taken as QVariant so that rows can send them
        // as texts or as numbers.
        return withItem(receipt, "price", QVariantMap{{"rm", rm}, {"value", value}});
    };
    // The smallest power of ten: 5 / 1 is 5.00, signed as 500 kopecks. Reading value as kopecks
    // would give 0.05.
    QTest::newRow("price rm 1") << QByteArray("receipt") << price("1", "5") << 0 << QString()
                                << "5.00" << PRICE << qint64(500);
    // 45500 / 1000 is 45.50, so a divisor above 100 is accepted as long as whole kopecks come out.
    QTest::newRow("price rm 1000") << QByteArray("receipt") << price("1000", "45500") << 0
                                   << QString() << "45.50" << PRICE << qint64(4550);
    QTest::newRow("price rm 100, JSON numbers") << QByteArray("receipt") << price(100, 4550) << 0
                                                << QString() << "45.50" << PRICE << qint64(4550);
    // 45505 / 1000 is 45.505, the same half kopeck that is refused as a text.
    QTest::newRow("price rm 1000, a kopeck's fraction")
        << QByteArray("receipt") << price("1000", "45505") << 2 << BAD_SUM.arg("price") << QString()
        << NO_RECORD << qint64(0);
    // None of these is a power of ten, and 0 could not be divided by at all. 13650 / 20 would even
    // be a clean 682.50, so it is the form that is refused here and not the outcome.
    for (const char *rm : {"20", "99", "0", "300"})
        QTest::addRow("price rm %s", rm)
            << QByteArray("receipt") << price(rm, "13650") << 2 << BAD_SUM.arg("price") << QString()
            << NO_RECORD << qint64(0);
    QTest::newRow("price value abc") << QByteArray("receipt") << price("100", "abc") << 2
                                     << BAD_SUM.arg("price") << QString() << NO_RECORD << qint64(0);

    // A VAT sum is held to the items at its rate (the sample: one item of 100.00 at 20%), given
    // or made of the items' own, for receipts and corrections alike: a larger one would move the
    // storage's counters by what was never paid.
    const QList<quint16> vat20{1102};
    for (const auto &[route, base] : {std::pair(QByteArray("receipt"), receipt),
                                      std::pair(QByteArray("correction"), correction)}) {
        // The first sum is 2^63 - 1 kopecks, the most a signed 64-bit number holds, so adding to
        // it would overflow. The second is one kopeck above the item's 100.00, the nearest sum
        // that must be refused.
        for (const char *sum : {"92233720368547758.07", "100.01"})
            QTest::addRow("%s: vat20 %s", route.constData(), sum)
                << route << with(base, "vat20", sum) << 2 << BAD_SUM.arg("vat20") << QString()
                << NO_RECORD << qint64(0);
        // With no item at this rate the bound is 0, so a single kopeck is too much. The doubled
        // percent sign is needed because addRow() takes a printf format.
        QTest::addRow("%s: vat10 without an item at 10%%", route.constData())
            << route << with(base, "vat10", "0.01") << 2 << BAD_SUM.arg("vat10") << QString()
            << NO_RECORD << qint64(0);
        // The item is moved to the 0% rate first, so that vat0 has a bound of 100.00 and is
        // refused for being one kopeck above it, not for lacking an item.
        QTest::addRow("%s: vat0 above the items at 0%%", route.constData())
            << route << with(withItem(base, "vatRate", 5), "vat0", "100.01") << 2
            << BAD_SUM.arg("vat0") << QString() << NO_RECORD << qint64(0);
        // The request gives no sum for the document here, just the item's own. The refusal names
        // "vat20" all the same, as the sum made of the items is what goes over the bound.
        QTest::addRow("%s: an item's costVat above its cost", route.constData())
            << route << withItem(base, "costVat", "100.01") << 2 << BAD_SUM.arg("vat20")
            << QString() << NO_RECORD << qint64(0);
        // The bound itself is allowed: 100.00 on an item of 100.00 is signed as 10000 kopecks,
        // though 20% within that price would be 16.67.
        QTest::addRow("%s: vat20 of the whole cost", route.constData())
            << route << with(base, "vat20", "100.00") << 0 << QString() << "100.00" << vat20
            << qint64(10000);
    }
    // A sum of 0 that was sent is a value and not a missing one: 0 is signed, and not the 16.67
    // that the item would give.
    QTest::newRow("vat20 0.00") << QByteArray("receipt") << with(receipt, "vat20", "0.00") << 0
                                << QString() << "100.00" << vat20 << qint64(0);

    // The register's receipt command carries a total of five bytes: a larger one is refused
    // before any document is begun, with the receipt's own code; the largest is signed.
    const auto paidByCard = [](QVariantMap base, const char *sum) {
        // Cash is taken out so that the card pays the whole sum; the sample's cash would otherwise
        // stay beside it. The document is taken by value without const because remove() changes
        // it.
        base.remove("cash");
        return with(withItem(base, "price", sum), "card", sum);
    };
    // Five bytes hold up to 2^40 - 1 = 1099511627775 kopecks, which is the 10995116277.75 of this
    // message.
    const QString tooLarge =
        QStringLiteral("Превышена максимальная сумма по чеку (разрешено 10995116277.75)");
    for (const auto &[route, base] : {std::pair(QByteArray("receipt"), receipt),
                                      std::pair(QByteArray("correction"), correction)}) {
        // The first is 2^40 kopecks, one more than fits: cut to five bytes it would be a total of
        // 0. The last is at the limit of 64 bits, where sums made on the way could overflow before
        // the total is compared.
        for (const char *sum : {"10995116277.76", "100000000000.00", "92233720368547758.07"})
            QTest::addRow("%s: total %s", route.constData(), sum)
                << route << paidByCard(base, sum) << 71 << tooLarge << QString() << NO_RECORD
                << qint64(0);
    }
    // The expected value is 2^40 - 1, all five bytes full. Record 1081 lies directly in the
    // document, so its path has one tag.
    QTest::newRow("total 10995116277.75")
        << QByteArray("receipt") << paidByCard(receipt, "10995116277.75") << 0 << QString()
        << "10995116277.75" << QList<quint16>{1081} << qint64(1099511627775);

    // A kopeck of cash on a total whose doubles cannot tell it: the drawer keeps it (1031).
    QTest::newRow("10500000000.01 paid 10500000000.00 by card and 0.01 cash")
        << QByteArray("receipt")
        << with(with(withItem(receipt, "price", "10500000000.01"), "card", "10500000000.00"),
                "cash", "0.01")
        << 0 << QString() << "10500000000.01" << QList<quint16>{1031} << qint64(1);
}

void TestDaemonReceipts::requestValues()
{
    QFETCH(QByteArray, route);
    QFETCH(QVariantMap, document);
    QFETCH(int, result);
    QFETCH(QString, message);
    QFETCH(QString, amount);
    QFETCH(QList<quint16>, path);
    QFETCH(qint64, value);
    // Gives the rows the ids V1, V2 and so on. A shared id would make a row a repeat of an earlier
    // one and get 64 instead of its own result.
    static int round = 0;
    const QString id = QStringLiteral("V%1").arg(++round);
    const quint32 number = lastDocument(*fx_);
    const int before = mark();

    const Reply r =
        fx_->post("/api350/v1/" + route + ".json?externalid=" + id.toLatin1(), bodyOf(document));
    // Refused and signed requests both come with HTTP status 200; result tells them apart.
    QCOMPARE(r.status, 200);
    if (result != 0) {
        // The whole object is compared, so a refusal carries no document.
        QCOMPARE(r.json(), QJsonObject({{"message", message}, {"result", result}}));
        QCOMPARE(lastDocument(*fx_), number);
        // 0x15 and 0x17 are both looked for on either route, so a document begun by the wrong one
        // would be noticed too.
        QVERIFY(!codesSince(before).contains(0x15));
        QVERIFY(!codesSince(before).contains(0x17));
        QCOMPARE(watcherState(*fx_, id), -1);
        return;
    }
    QCOMPARE(r.json().value("result").toInt(-1), 0);
    const QJsonObject signedDocument = r.json().value("document").toObject();
    QCOMPARE(signedDocument.value("amount").toString(), amount);
    // Exactly one document more: the request was not signed twice, and no other document came
    // between.
    QCOMPARE(lastDocument(*fx_), number + 1);
    if (!path.isEmpty()) {
        // The archive keeps the records as hex text. Their bytes are put into an outer record so
        // that toStlv() can split them; its tag 1 plays no part, since signedValue() looks at what
        // is inside.
        const QByteArray records = QByteArray::fromHex(
            archivedDocument(*fx_, number + 1).value("records").toString().toLatin1());
        QCOMPARE(signedValue(Tlv::fromBytes(1, records).toStlv(), path), value);
    }
}

void TestDaemonReceipts::cash()
{
    const int before = mark();
    // The amount is a whole number of hundredths, so this is 123.45 and not 12345.00.
    const Reply in = fx_->get("/api350/v1/introduction.json?cash=12345");
    QCOMPARE(in.status, 200);
    QCOMPARE(in.json(), QJsonObject({{"result", 0}}));
    // 0x1A3 carries the amount as the last 8 bytes, little-endian: 12345 hundredths.
    const QStringList lines = fx_->journal().filter(QStringLiteral(" in frame code=0x01a3 "));
    // This counts over the whole journal and not from a mark, so cash() has to stay the first
    // function that sends 0x1A3 to the shared register. Later ones compare counts from before and
    // after.
    QCOMPARE(lines.size(), 1);
    // 12345 is 0x3039, so its low byte 39 comes first, then 30 and six zero bytes. The space at
    // the end of the text searched for pins the amount to the end of the data.
    QVERIFY2(lines.first().contains(QStringLiteral("3930000000000000 ")),
             qPrintable(lines.first()));
    QVERIFY(codesSince(before).contains(0x1A3));

    // One hundredth more than the drawer holds, as the register's status tells it.
    const QString drawer = fx_->get("/api350/v1/cashboxstatus.json", {}, false)
                               .json()
                               .value("status")
                               .toObject()
                               .value("cashboxCash")
                               .toObject()
                               .value("cash")
                               .toString();
    // Stays false when the text is empty or no number, which would otherwise pass as a drawer
    // holding 0.
    bool ok = false;
    // The status gives the drawer as text with two decimals: "123.45" without its point is 12345
    // hundredths, the unit the cash routes take.
    const qint64 hundredths = QString(drawer).remove(QLatin1Char('.')).toLongLong(&ok);
    // At least the amount just put in; cash receipts of earlier functions may have added more.
    QVERIFY2(ok && hundredths >= 12345, qPrintable(drawer));
    // Asking for just one hundredth more tests the limit itself. The drawer is read right before,
    // as its content depends on the functions that ran earlier.
    const Reply out = fx_->get("/api350/v1/payout.json?cash=" + QByteArray::number(hundredths + 1));
    QCOMPARE(out.status, 200);
    QCOMPARE(out.json(),
             QJsonObject(
                 {{"message", QStringLiteral("Не достаточно наличных в кассе!")}, {"result", 80}}));

    // A whole number of kopecks under an external id: made once, its repeat answers the first
    // result.
    const int made = journalCount(*fx_, QStringLiteral(" in frame code=0x01a3 "));
    // The first round makes the operation and the second repeats it. Both must answer alike, while
    // the count after the loop may grow by one alone.
    for (int i = 0; i < 2; ++i) {
        const Reply once = fx_->get("/api350/v1/introduction.json?cash=500&externalid=C500");
        QCOMPARE(once.status, 200);
        QCOMPARE(once.json(), QJsonObject({{"result", 0}}));
    }
    QCOMPARE(journalCount(*fx_, QStringLiteral(" in frame code=0x01a3 ")), made + 1);

    // The route is there for GET; with POST it answers as if it did not exist.
    const Reply post = fx_->post("/api350/v1/introduction.json?cash=1", QByteArray("{}"));
    QCOMPARE(post.status, 404);
    QCOMPARE(post.json(), QJsonObject({{"message", "Not Found"}, {"result", 33554836}}));
}

// An amount that is missing, no whole number of kopecks, or 0 or less: refused before anything
// is recorded or sent; the drawer and its counters stay as they were.
void TestDaemonReceipts::cashRefused_data()
{
    QTest::addColumn<QByteArray>("route");
    QTest::addColumn<QByteArray>("query");
    for (const char *route : {"introduction", "payout"}) {
        // "cash=" sends the key without a value and "" leaves the key out. "12.34" and "10,00" are
        // refused although prices are sent with decimals, because these routes take whole kopecks.
        for (const char *query :
             {"cash=-500", "cash=0", "cash=abc", "cash=", "", "cash=12.34", "cash=10,00"})
            QTest::addRow("%s %s", route, *query ? query : "without cash")
                << QByteArray(route) << QByteArray(query);
    }
}

void TestDaemonReceipts::cashRefused()
{
    QFETCH(QByteArray, route);
    QFETCH(QByteArray, query);
    // Returns the whole object and not just the sum, so the comparison at the end covers the
    // counters beside it too.
    const auto drawer = [this]() {
        return fx_->get("/api350/v1/cashboxstatus.json", {}, false)
            .json()
            .value("status")
            .toObject()
            .value("cashboxCash")
            .toObject();
    };
    const QJsonObject before = drawer();
    // Without this check two failed reads would both give an empty object and compare as equal.
    QVERIFY(!before.isEmpty());
    // Both commands are counted for either route, so a negative payout sent as a cash in, or the
    // other way round, would be seen.
    const auto drawerCommands = [this]() {
        return journalCount(*fx_, QStringLiteral(" in frame code=0x01a3 "))
               + journalCount(*fx_, QStringLiteral(" in frame code=0x01a4 "));
    };
    const int commands = drawerCommands();
    static int round = 0;
    const QString id = QStringLiteral("K%1").arg(++round);

    // The id comes first, so an amount can be joined with "&" and the row without one leaves no
    // loose separator behind.
    const Reply r = fx_->get("/api350/v1/" + route + ".json?externalid=" + id.toLatin1()
                             + (query.isEmpty() ? QByteArray() : "&" + query));
    QCOMPARE(r.status, 200);
    QCOMPARE(r.json(), QJsonObject({{"message", BAD_SUM.arg("cash")}, {"result", 2}}));
    QCOMPARE(drawerCommands(), commands);
    QCOMPARE(drawer(), before);
    // No row was kept under the id, so a corrected request may use it again.
    QVERIFY(fx_->sqlRows(QStringLiteral("w_4.db"),
                         QStringLiteral("select externalId from cashOperations where "
                                        "externalId = '%1'")
                             .arg(id))
                .isEmpty());
}

// A cash in or out repeated after its shift was closed answers its first result, sending
// nothing; the same id with another sum is another request.
void TestDaemonReceipts::cashRepeatAfterClose_data()
{
    // The command is the one the register would get for the route, and whose absence proves that
    // nothing was sent.
    QTest::addColumn<QByteArray>("route");
    QTest::addColumn<quint16>("command");
    QTest::newRow("cash in") << QByteArray("introduction") << quint16(0x1A3);
    QTest::newRow("cash out") << QByteArray("payout") << quint16(0x1A4);
}

void TestDaemonReceipts::cashRepeatAfterClose()
{
    QFETCH(QByteArray, route);
    QFETCH(quint16, command);
    // The next functions need the shift open, also when this one fails.
    const auto reopen = qScopeGuard([this]() { fx_->get("/api350/v1/cycleopen.json"); });
    // The route is part of the id, so the rows use closed-introduction and closed-payout and do
    // not meet each other's record.
    const QByteArray path = "/api350/v1/" + route + ".json?externalid=closed-" + route;

    // Made while the shift is open. For the payout this needs 5.00 in the drawer, which earlier
    // functions have left there.
    const Reply first = fx_->get(path + "&cash=500");
    QCOMPARE(first.json(), QJsonObject({{"result", 0}}));
    const Reply close = fx_->get("/api350/v1/cycleclose.json");
    QCOMPARE(close.json().value("result").toInt(-1), 0);

    // Taken after the close, so the command of the first request is not counted and what follows
    // must send none.
    const int before = mark();
    const Reply again = fx_->get(path + "&cash=500");
    QCOMPARE(again.status, 200);
    QCOMPARE(again.json(), QJsonObject({{"result", 0}}));
    // 501 instead of 500 under the same id: the sum is part of what makes a request the same.
    const Reply other = fx_->get(path + "&cash=501");
    QCOMPARE(other.status, 200);
    QCOMPARE(other.json(),
             QJsonObject({{"message", QStringLiteral("Документ с таким externalId уже существует")},
                          {"result", 64}}));
    QVERIFY2(!codesSince(before).contains(command),
             qPrintable(QTest::toString(codesSince(before))));

    // A new id in the closed shift is still refused as before.
    const Reply fresh =
        fx_->get("/api350/v1/" + route + ".json?externalid=fresh-" + route + "&cash=500");
    // Result 25 with an id not used before shows that the shift really is closed, so the 0 of the
    // repeat above came from the record and not from a register still taking cash.
    QCOMPARE(fresh.json().value("result").toInt(-1), 25);
    QVERIFY(!codesSince(before).contains(command));
}

void TestDaemonReceipts::shift()
{
    // Taken before the close, so that just the lines of this close are searched.
    const DaemonFixture::LogMark logMark = fx_->logMark();
    const Reply close = fx_->get("/api350/v1/cycleclose.json");
    QCOMPARE(close.status, 200);
    QCOMPARE(close.json().value("result").toInt(-1), 0);
    // A shift without marking-check flags reads as none: its close logs no critical line.
    const QString closed = QStringLiteral("PROCESSED \\d+ / %1/0").arg(CoreApiConst::OpCloseCycle);
    // The line may be written after the answer has gone out. Waiting for it first makes the next
    // check meaningful: a log read too early would hold no critical line either.
    QTRY_VERIFY_WITH_TIMEOUT(fx_->logSince(logMark).contains(QRegularExpression(closed)), WAIT_MS);
    QVERIFY2(!fx_->logSince(logMark).contains(QStringLiteral("CRITICAL")),
             qPrintable(fx_->logSince(logMark)));

    // Opens the shift closed above, which the report below then works in.
    const Reply open = fx_->get("/api350/v1/cycleopen.json");
    QCOMPARE(open.status, 200);
    // QJsonObject gives its keys sorted, so the order is fixed, and comparing the full list also
    // rules out a message.
    QCOMPARE(open.json().keys(), QStringList({"document", "result"}));
    QCOMPARE(open.json().value("result").toInt(-1), 0);
    QCOMPARE(open.json().value("document").toObject().value("cashier").toString(), SU_NAME);

    // The three values are taken after the opening, so that its document and whatever it printed
    // are not put down to the report.
    const int before = mark();
    const int printed = int(fx_->printJournal().size());
    const quint32 number = lastDocument(*fx_);
    const Reply calc = fx_->get("/api350/v1/calcreport.json?raw=1&silent=1");
    QCOMPARE(calc.status, 200);
    QCOMPARE(calc.json().keys(), QStringList({"data", "result"}));
    QCOMPARE(calc.json().value("result").toInt(-1), 0);
    // The internal form: amounts as fixed numbers, not texts.
    QVERIFY(calc.json()
                .value("data")
                .toObject()
                .value("fsCounters")
                .toObject()
                .value("credit")
                .toObject()
                .value("cash")
                .isObject());
    // A silent report is still a document: the register signs one more, and the checks after this
    // show that nothing of it was printed.
    QCOMPARE(lastDocument(*fx_), number + 1);
    for (const quint16 code : codesSince(before))
        QVERIFY2(!isPrintCode(code), qPrintable(QString::number(code, 16)));
    QCOMPARE(int(fx_->printJournal().size()), printed);

    const Reply put = fx_->request("PUT", "/api350/v1/cycleopen.json", {}, QByteArray("{}"));
    QCOMPARE(put.status, 404);
    QCOMPARE(put.json(), QJsonObject({{"message", "Not Found"}, {"result", 33554836}}));
}

// The settlement report after three receipts on a fresh register carries the storage's totals as
// the register signed them, and its page shows them.
void TestDaemonReceipts::settlementReportTotals()
{
    // The shared register has signed receipts by now, so totals that must be exactly three need a
    // fresh one.
    ShiftDaemon fresh;
    const QString error = fresh.start();
    QVERIFY2(error.isEmpty(), qPrintable(error));
    DaemonFixture &fx = *fresh.fx;
    // Three receipts of 100.00 in cash, VAT 20% 16.67 each.
    for (int i = 0; i < 3; ++i) {
        // No external id is given: with one, the second and third request would be repeats and the
        // register would sign a single receipt.
        const Reply r = fx.post("/api350/v1/receipt.json", receiptBody());
        QCOMPARE(r.status, 200);
        QCOMPARE(r.json().value("result").toInt(-1), 0);
    }
    // The raw form is what createDocFromMap() is given to rebuild the report from.
    const Reply calc = fx.get("/api350/v1/calcreport.json?raw=1&silent=1");
    QCOMPARE(calc.status, 200);
    QCOMPARE(calc.json().value("result").toInt(-1), 0);
    const QSharedPointer<BaseDoc> doc =
        BaseDoc::createDocFromMap(calc.json().value("data").toObject().toVariantMap());
    // The cast gives null when the map was read as another kind of document. The pointer looks
    // into doc and is good as long as doc lives.
    const auto *report = qobject_cast<const CalcReportDoc *>(doc.get());
    QVERIFY(report);
    const FsTotalCounters &totals = report->fsCounters();
    QCOMPARE(totals.type(), quint8(1));
    QCOMPARE(totals.count(), 3u);
    QCOMPARE(totals.debit().count(), 3u);
    // Three times 10000 kopecks.
    QCOMPARE(totals.debit().totalAmount(), testsupport::money(30000));
    QCOMPARE(totals.debit().cash(), testsupport::money(30000));
    // Three times 16.67 is 50.01. The tax on 300.00 taken at once would be 50.00, so this tells
    // added-up receipts from a tax worked out on the total.
    QCOMPARE(totals.debit().vat20(), testsupport::money(5001));
    // A sale counted under the refunds as well would show here.
    QCOMPARE(totals.debitRefund().count(), 0u);

    // The page: the storage's totals under their title, the count and the sums of the income.
    const QString html = report->toHtml();
    // The page is searched from the title on, so rows with the same captions before it cannot
    // satisfy the checks.
    const qsizetype section = html.indexOf(QStringLiteral("Счетчики итогов ФН"));
    QVERIFY2(section >= 0, qPrintable(html));
    const QString totalsHtml = html.mid(section);
    // Builds the full row with caption and value, so "3" matches a cell holding exactly 3 and not
    // a digit of some other number. The literals are UTF-8.
    const auto row = [](const char *caption, const char *value) {
        return QStringLiteral("<tr><td align=\"left\">%1</td><td align=\"right\">%2</td></tr>")
            .arg(QString::fromUtf8(caption), QString::fromUtf8(value));
    };
    for (const QString &expected :
         {row("ВСЕГО ЧЕКОВ", "3"), row("ЧЕКОВ", "3"), row("НА СУММУ", "300.00"),
          row("НАЛИЧНЫМИ", "300.00"), row("НДС 20%", "50.01")})
        QVERIFY2(totalsHtml.contains(expected), qPrintable(expected + QLatin1Char('\n') + html));
    QVERIFY2(totalsHtml.contains(QStringLiteral(">ПРИХОД<")), qPrintable(html));
}

void TestDaemonReceipts::killedAfterSigning()
{
    // Started before the fixture, because the shift is prepared with the port it listens on. Being
    // declared first, it is also destroyed after the fixture.
    FakeOfdServer ofd;
    QString error;
    QVERIFY2(ofd.start(&error), qPrintable(error));
    DaemonFixture fx;
    QVERIFY2(fx.prepare(openShift(ofd.port())), qPrintable(fx.error()));
    QVERIFY2(fx.start(), qPrintable(fx.error()));
    // Read from the register while no request is running; the receipt must become before + 1 and
    // stay there.
    const quint32 before = lastDocument(fx);
    // The receipt is signed and filed; its reply waits.
    QVERIFY(fx.addEmulatorFault(QStringLiteral("first-byte-delay=5000@0x16")));

    // The request is built as raw bytes so that it can be sent from another thread and left
    // without an answer.
    const QByteArray bytes = fx.requestBytes(
        "POST", "/api350/v1/receipt.json?externalid=R2", {{"Content-Type", "application/json"}},
        QJsonDocument(receiptBody()).toJson(QJsonDocument::Compact));
    // The answer never comes: the daemon dies first.
    std::future<QList<Reply>> pending =
        std::async(std::launch::async, [&fx, bytes]() { return fx.raw(bytes, 1); });
    // This shows just that 0x16 has arrived. That the register signed is shown by the next wait,
    // for the document number, and the kill must not come before it.
    QVERIFY(fx.waitJournal(
        [](const QStringList &journal) {
            return !journal.filter(QStringLiteral(" in frame code=0x0016 ")).isEmpty();
        },
        WAIT_MS));
    QTRY_COMPARE_WITH_TIMEOUT(lastDocument(fx), before + 1, WAIT_MS);
    // The register has signed but its reply is still held back, so the daemon dies without knowing
    // the outcome.
    fx.killDaemon();
    // wait() and not get(), as there is no answer to look at. The thread uses fx by reference and
    // has to be done with it; if a check fails earlier, the destructor of the future waits for it
    // in the same way.
    pending.wait();
    const QList<QVariantList> rows =
        fx.sqlRows(QStringLiteral("w_4.db"),
                   QStringLiteral("select status from docs where externalId = 'R2'"));
    QCOMPARE(rows.size(), 1);
    // The row outlived the kill, and with it the external id by which the daemon can find the
    // receipt again. Its status is still 1, not the 4 expected at the end.
    QCOMPARE(rows.first().value(0).toInt(), 1);
    QVERIFY(fx.clearEmulatorFaults());
    // The held reply goes out to a port nobody reads; only then does the register listen again.
    QVERIFY(fx.waitJournal(
        [](const QStringList &journal) {
            return !journal.filter(QStringLiteral("fault=first-byte-delay")).isEmpty();
        },
        WAIT_MS));

    // Just the daemon is started anew; the register keeps running with the document it has signed.
    QVERIFY2(fx.startDaemon(), qPrintable(fx.error()));
    // The client does what it can after a lost answer: it sends the same body under the same id.
    const Reply r = fx.post("/api350/v1/receipt.json?externalid=R2", receiptBody());
    QCOMPARE(r.status, 200);
    QCOMPARE(r.json().value("result").toInt(-1), 0);
    const QJsonObject document = r.json().value("document").toObject();
    QCOMPARE(quint32(document.value("docNumber").toInt()), before + 1);
    // toUInt() gives 0 for a text that is no number, so a sign of 0 on the register's side would
    // let a broken fiscalCode pass the next comparison.
    QVERIFY(fiscalSignOf(fx, before + 1) != 0);
    QCOMPARE(document.value("fiscalCode").toString().toUInt(), fiscalSignOf(fx, before + 1));

    // One receipt, archived once, its row done, sent once, nothing left unprinted.
    QCOMPARE(lastDocument(fx), before + 1);
    // Counted by id and by number: the second count would also find a copy filed without the id.
    QCOMPARE(archiveCount(fx, QStringLiteral("externalId = 'R2'")), 1);
    QCOMPARE(archiveCount(fx, QStringLiteral("fd = %1").arg(before + 1)), 1);
    const QList<QVariantList> done =
        fx.sqlRows(QStringLiteral("w_4.db"),
                   QStringLiteral("select status from docs where externalId = 'R2'"));
    QCOMPARE(done.size(), 1);
    QCOMPARE(done.first().value(0).toInt(), 4);
    QTRY_VERIFY_WITH_TIMEOUT(!ofd.requests().isEmpty(), WAIT_MS);
    // The number of requests is taken after the register's queue for the operator has emptied,
    // when no document is left that could still be sent.
    QTRY_VERIFY_WITH_TIMEOUT(
        emulatorState(fx).value("storage").toObject().value("ofdQueue").toArray().isEmpty(),
        WAIT_MS);
    QCOMPARE(int(ofd.requests().size()), 1);
    const Reply status = fx.get("/api350/v1/cashboxstatus.json", {}, false);
    // Compared as a JSON value: a missing key is undefined and not false, so it fails here, where
    // toBool() would let it pass.
    QCOMPARE(status.json().value("status").toObject().value("hasNotPrinted"), QJsonValue(false));
}

// Runs on QCoreApplication, so no display is needed, and gives the QTRY waits an event loop to
// work with.
QTEST_GUILESS_MAIN(TestDaemonReceipts)
#include "tst_daemonreceipts.moc"
