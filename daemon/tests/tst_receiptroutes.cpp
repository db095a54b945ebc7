// The shift, report and receipt routes over loopback against the real register thread and the
// register emulator on a pseudo-terminal: what reaches the register for each route, the
// envelopes of the answers, and the requests that never reach it.
#include "tests/harness/workerharness.h"
#include "tests/httptestsupport.h"
#include "tests/shiftreceiptroutes.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using namespace httptest;

namespace {

// The colon inside the password matters. Basic credentials join user and password with a colon,
// giving "su:Su:Pass-1", and the user part ends at the first one. A reader that split at the last
// colon would turn down the requests that suHeader signs.
const QString SU_PASSWORD = QStringLiteral("Su:Pass-1");
// Name expected in a shift document when the request names no cashier. It has to match what the
// harness's cashier yields for the login "su".
const QString SU_NAME = QStringLiteral("Кассир su");

// A body that is not a JSON object gives an empty object here instead of an error, so a broken
// answer shows up as missing keys in the checks that follow.
QJsonObject jsonOf(const Response &response)
{
    return QJsonDocument::fromJson(response.body).object();
}

QByteArray suHeader()
{
    return "Authorization: " + basic(QStringLiteral("su"), SU_PASSWORD) + "\r\n";
}

// Builds the request by hand, so a test controls the method, the path, the body and whether
// credentials are present. The path is used as it stands: a query string must already be part of
// it.
QByteArray requestBytes(const QByteArray &method, const QByteArray &path,
                        const QByteArray &body = QByteArray(), bool auth = true)
{
    QByteArray bytes = method + ' ' + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    if (auth)
        bytes += suHeader();
    // A POST states its length even when it has no body, so the empty-body rows send
    // "Content-Length: 0". For other methods the two headers appear just when there is a body, as
    // with the GET that reports() sends with "{}".
    if (!body.isEmpty() || method == "POST")
        bytes += "Content-Type: application/json\r\nContent-Length: "
                 + QByteArray::number(body.size()) + "\r\n";
    // Each header line above already ends in CRLF, so this extra pair makes the blank line that
    // ends the headers. Without it the server would go on reading the body as headers.
    return bytes + "\r\n" + body;
}

// Hands out a map by value, so a test may insert or overwrite fields without changing what the
// next test gets.
QVariantMap receiptDocument()
{
    return testsupport::sampleReceiptDocument();
}

// Nested maps and lists are converted along with the top level. The result is UTF-8, where a
// Cyrillic letter takes two bytes, so requestBytes must count the length on these bytes and not on
// the text.
QByteArray jsonBytes(const QVariantMap &map)
{
    return QJsonDocument(QJsonObject::fromVariantMap(map)).toJson(QJsonDocument::Compact);
}

// Puts the receipt under the "document" key, where the POST routes look for it.
// receiptWithoutDocument sends the same fields without this wrapper and expects a refusal.
QByteArray receiptBody()
{
    return jsonBytes({{"document", receiptDocument()}});
}

// The commands of the printer: text, raw bytes, cut, image, bar code, QR code.
bool isPrintCode(quint16 code)
{
    // Both ends belong to the range, which makes six codes for the six commands named above.
    // calcReportRawSilent relies on it to tell that nothing was sent to the printer.
    return code >= 0x1C3 && code <= 0x1C8;
}

} // namespace

// The tests share one worker, one server and one emulator, and Qt Test runs the slots in the order
// of declaration. State carries over: the shift opened in initTestCase is needed by the receipts,
// the tests that close it open it again, and the drawer holds what earlier tests put in. Moving or
// adding a test that changes the shift affects those after it.
class TestReceiptRoutes : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void withoutCredentials_data();
    void withoutCredentials();
    void notServed_data();
    void notServed();
    void badBody_data();
    void badBody();
    void receiptAndItsRepeat();
    void correctionAndLabelCheck();
    void receiptWithoutDocument_data();
    void receiptWithoutDocument();
    void negativeSums_data();
    void negativeSums();
    void cash_data();
    void cash();
    void payoutOverDrawer();
    void labelSession();
    void rawRecord();
    void cycleCloseAndOpen();
    void postedCashierStays();
    void calcReportRawSilent();
    void reports_data();
    void reports();
    void noCredentialLogged();

private:
    // Sends one request to the shared server and returns its answer. Credentials go along unless
    // auth is false. It needs port_, so it works just after initTestCase has started the server.
    Response send(const QByteArray &method, const QByteArray &path,
                  const QByteArray &body = QByteArray(), bool auth = true)
    {
        return RawClient::request(port_, requestBytes(method, path, body, auth));
    }

    // Declared before server_, so that by the reverse order of destruction the server goes first
    // even if cleanupTestCase did not run.
    std::unique_ptr<WorkerHarness> h_;
    std::unique_ptr<HttpServerThread> server_;
    quint16 port_ = 0;
};

// Registers the storage and opens the shift directly through the fixture, then starts the worker,
// then the server. The order matters: the worker has to find a registered storage with an open
// shift at its start, and the server needs a worker behind it. A failed check here makes Qt Test
// skip the test functions, so they need not check the setup again.
void TestReceiptRoutes::initTestCase()
{
    h_ = std::make_unique<WorkerHarness>();
    QVERIFY2(h_->prepare(0), qPrintable(h_->error()));
    // The cashier holds all permissions, so a refusal in these tests comes from the request itself
    // and not from a missing right.
    h_->setCashiers(
        {WorkerHarness::cashier(Cashier::SUPER_USER_ID, QStringLiteral("su"), SU_PASSWORD, 1,
                                Cashier::Permissions::fromInt(Cashier::ALL_PERMISSIONS))});
    // Registered for marked goods (bit 4 of the extended mode), so that a label session runs.
    FsWrapper &fr = *h_->fixture().fr;
    // One moment serves both the registration and the shift opening, so the shift cannot appear to
    // start before the registration.
    const QDateTime now = QDateTime::currentDateTime();
    const RegData reg = testsupport::sampleRegistration();
    qint32 number = 0;
    quint32 sign = 0;
    quint16 cycle = 0;
    QCOMPARE(fr.registrationStart(0, 4, false), fs::REP_OK);
    QCOMPARE(fr.sendDocumentStlv(FrFixture::registrationRecords(reg)), fs::REP_OK);
    QCOMPARE(fr.registrationCommit(now, Inn(reg.ownerInn()),
                                   RegNumber(reg.regNumber(), reg.serial(), reg.ownerInn()),
                                   reg.taxes(), 0, 0x10, Inn(reg.ofdInn()), number, sign),
             fs::REP_OK);
    QCOMPARE(fr.cycleOpenStart(now, false), fs::REP_OK);
    QCOMPARE(fr.cycleOpenCommit(cycle, number, sign), fs::REP_OK);
    // The shift status (0x10) tells the shift just opened.
    EmuState state = h_->emu().state();
    // The change is made on a copy and takes effect through setState below. The worker is not
    // running yet, so nothing else can alter the state between the two calls.
    state.storage.cycleNumber = 1;
    h_->emu().setState(state);
    QVERIFY(h_->startWorker());
    server_ = std::make_unique<HttpServerThread>();
    QVERIFY(server_->startServer());
    port_ = server_->port();
    // Bring the link up, so that each test's journal shows only what it sent.
    QCOMPARE(RawClient::request(port_, get("/api350/v1/cashboxstatus.json")).status, 200);
}

void TestReceiptRoutes::cleanupTestCase()
{
    // The server goes first because its routes hand their requests to the worker that the harness
    // owns.
    server_.reset();
    h_.reset();
}

void TestReceiptRoutes::init()
{
    // Just the journal is emptied. The document count, the drawer, the print record and the log go
    // on growing, which is why tests read a starting value and compare with that.
    h_->clearJournal();
}

void TestReceiptRoutes::withoutCredentials_data()
{
    // The shared table supplies the columns "method" and "path", which the test fetches by these
    // names. Its paths are complete, so the test adds no prefix, unlike the tables below.
    testsupport::addShiftReceiptRouteRows();
}

void TestReceiptRoutes::withoutCredentials()
{
    QFETCH(QByteArray, method);
    QFETCH(QByteArray, path);
    // An amount and a good receipt go along on every route, so the missing credentials are the one
    // thing left to refuse.
    const Response r = send(method, path + "?cash=100", receiptBody(), false);
    QCOMPARE(r.status, 401);
    QCOMPARE(r.header("WWW-Authenticate"), QByteArray("Basic realm=\"qtzb_Xa4Lp9RwEc2T:\""));
    const QJsonObject body = jsonOf(r);
    QCOMPARE(body.value("message").toString(), QStringLiteral("DOSTUP ZAPRESCHEN"));
    QCOMPARE(body.value("result").toInt(), 33554833);
    // Stricter than the later tests, which rule out particular codes: here no command at all may
    // have reached the register.
    QVERIFY(h_->requestCodes().isEmpty());
}

// Each row takes the name of an existing route and a method that it does not serve. Receipt,
// correction and label check are POST routes, cash in and out are GET routes, and the shift and
// settlement routes take both.
void TestReceiptRoutes::notServed_data()
{
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QByteArray>("path");
    QTest::newRow("GET receipt") << QByteArray("GET") << QByteArray("receipt.json");
    QTest::newRow("GET correction") << QByteArray("GET") << QByteArray("correction.json");
    QTest::newRow("GET labelcheck") << QByteArray("GET") << QByteArray("labelcheck.json");
    QTest::newRow("POST introduction") << QByteArray("POST") << QByteArray("introduction.json");
    QTest::newRow("POST payout") << QByteArray("POST") << QByteArray("payout.json");
    QTest::newRow("PUT receipt") << QByteArray("PUT") << QByteArray("receipt.json");
    QTest::newRow("DELETE payout") << QByteArray("DELETE") << QByteArray("payout.json?cash=1");
    QTest::newRow("PUT cycleopen") << QByteArray("PUT") << QByteArray("cycleopen.json");
    QTest::newRow("DELETE cycleclose") << QByteArray("DELETE") << QByteArray("cycleclose.json");
    QTest::newRow("PUT calcreport") << QByteArray("PUT") << QByteArray("calcreport.json");
}

void TestReceiptRoutes::notServed()
{
    QFETCH(QByteArray, method);
    QFETCH(QByteArray, path);
    // The request has credentials and a full body, so the method is what leads to the 404. The
    // answer is the same "Not Found" envelope as for a path that does not exist, not a 405.
    const Response r = send(method, "/api350/v1/" + path, receiptBody());
    QCOMPARE(r.status, 404);
    QCOMPARE(jsonOf(r).value("message").toString(), QStringLiteral("Not Found"));
    QCOMPARE(jsonOf(r).value("result").toInt(), 33554836);
    // 0x15 starts a receipt, 0x1A3 puts cash in and 0x1A4 takes it out: the commands these routes
    // would have sent if the method had been let through.
    QVERIFY(!h_->requestCodes().contains(0x15));
    QVERIFY(!h_->requestCodes().contains(0x1A3));
    QVERIFY(!h_->requestCodes().contains(0x1A4));
}

void TestReceiptRoutes::badBody_data()
{
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("receipt, x") << QByteArray("receipt.json?externalid=bad-1") << QByteArray("x");
    QTest::newRow("receipt, empty") << QByteArray("receipt.json") << QByteArray();
    // A bare 5 is a JSON value but neither an object nor an array, so QJsonDocument does not
    // accept it. An array does parse, and gets past this check in receiptWithoutDocument.
    QTest::newRow("receipt, a number") << QByteArray("receipt.json") << QByteArray("5");
    // The opening {"document": takes 12 bytes, so 20 bytes end inside the inner object with both
    // braces still open.
    QTest::newRow("correction, cut short")
        << QByteArray("correction.json") << receiptBody().left(20);
    QTest::newRow("session, x") << QByteArray("startlabelschecksession.json") << QByteArray("x");
    QTest::newRow("cycleclose, x") << QByteArray("cycleclose.json") << QByteArray("x");
    QTest::newRow("calcreport, empty") << QByteArray("calcreport.json") << QByteArray();
}

void TestReceiptRoutes::badBody()
{
    QFETCH(QByteArray, path);
    QFETCH(QByteArray, body);
    // Taken before the request because earlier tests have already made documents, so no fixed
    // number could be expected here.
    const quint32 before = h_->emu().state().lastDocument;
    const Response r = send("POST", "/api350/v1/" + path, body);
    // A body that cannot be parsed is an HTTP error. A body that parses but is refused by the
    // register thread gets status 200 with a nonzero result, as the tests below expect.
    QCOMPARE(r.status, 400);
    QCOMPARE(jsonOf(r).value("message").toString(), QStringLiteral("Bad Request"));
    QCOMPARE(jsonOf(r).value("result").toInt(), 33554832);
    QCOMPARE(h_->emu().state().lastDocument, before);
    QVERIFY(!h_->requestCodes().contains(0x15));
    QVERIFY(!h_->requestCodes().contains(0x11));
    QVERIFY(!h_->requestCodes().contains(0x13));
}

// Sends the external id R1 three times: the first request makes a receipt, the second gets that
// same receipt back without a new document, and the third asks for another operation under the id
// and is refused.
void TestReceiptRoutes::receiptAndItsRepeat()
{
    const Response r = send("POST", "/api350/v1/receipt.json?externalid=R1", receiptBody());
    QCOMPARE(r.status, 200);
    const QJsonObject body = jsonOf(r);
    // The default of -1 keeps a missing or non-numeric result from passing as success, since a
    // plain toInt() would give 0.
    QCOMPARE(body.value("result").toInt(-1), 0);
    QVERIFY(!body.contains("message"));
    const QJsonObject document = body.value("document").toObject();
    const quint32 number = h_->emu().state().lastDocument;
    QCOMPARE(quint32(document.value("docNumber").toInt()), number);
    QCOMPARE(document.value("externalId").toString(), QStringLiteral("R1"));
    // The sign travels as text, unlike the document number. It is an unsigned 32-bit value and may
    // exceed 2147483647, the largest int that toInt() could return.
    QCOMPARE(document.value("fiscalCode").toString().toUInt(),
             h_->emu().state().archive.documents.last().fiscalSign);

    // indexOf gives -1 for a code that was not sent, so the start is checked against 0 first and
    // the close then against the start. The slice between the two leaves the close out and must
    // hold at least one 0x07, which carries the receipt's records.
    const QList<quint16> codes = h_->requestCodes();
    const int start = int(codes.indexOf(0x15));
    const int close = int(codes.indexOf(0x16));
    QVERIFY(start >= 0);
    QVERIFY(close > start);
    QVERIFY(codes.mid(start, close - start).contains(0x07));

    // Without this the 0x15 of the first receipt would still be in the journal and the check below
    // would fail.
    h_->clearJournal();
    const Response again = send("POST", "/api350/v1/receipt.json?externalid=R1", receiptBody());
    QCOMPARE(again.status, 200);
    // The whole document is compared, so the repeat has to give back each field as it was first
    // answered and not just the number.
    QCOMPARE(jsonOf(again).value("document").toObject(), document);
    QCOMPARE(h_->emu().state().lastDocument, number);
    QVERIFY(!h_->requestCodes().contains(0x15));

    // The external id belongs to the receipt: a shift close under it is refused.
    const Response close64 = send("GET", "/api350/v1/cycleclose.json?externalid=R1");
    QCOMPARE(close64.status, 200);
    QCOMPARE(jsonOf(close64).value("result").toInt(), 64);
    QCOMPARE(jsonOf(close64).value("message").toString(),
             QStringLiteral("Документ с таким externalId уже существует"));
    QCOMPARE(h_->emu().state().lastDocument, number);
}

void TestReceiptRoutes::correctionAndLabelCheck()
{
    QVariantMap correction = receiptDocument();
    // The correction reason is the one addition that turns the sample receipt into a correction;
    // items and payment stay the same.
    correction.insert("correctionReason",
                      QVariantMap{{"date", "2024-03-01"}, {"isIndependent", true}});
    const Response r =
        send("POST", "/api350/v1/correction.json", jsonBytes({{"document", correction}}));
    QCOMPARE(r.status, 200);
    QCOMPARE(jsonOf(r).value("result").toInt(-1), 0);
    // A correction is its own document type, 31, and starts with 0x17 where a receipt starts with
    // 0x15. The two journal checks below tell the paths apart.
    QCOMPARE(jsonOf(r).value("document").toObject().value("type").toInt(), 31);
    QVERIFY(h_->requestCodes().contains(0x17));
    QVERIFY(!h_->requestCodes().contains(0x15));

    // The label check reads the posted document: without a label it is refused there.
    const Response label = send("POST", "/api350/v1/labelcheck.json",
                                jsonBytes({{"document", QVariantMap{{"label", QString()}}}}));
    QCOMPARE(label.status, 200);
    // The object is compared as a whole, so the refusal may not carry a "document" key or any
    // other extra field.
    QCOMPARE(jsonOf(label), QJsonObject({{"message", QStringLiteral("В запросе нет марки")},
                                         {"result", int(CoreApiConst::ErrNoLabel)}}));
    QVERIFY(!h_->requestCodes().contains(0xB1));
}

// These bodies are all valid JSON, so they pass the check that badBody fails, but none has an
// object under "document".
void TestReceiptRoutes::receiptWithoutDocument_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("fields at the top") << jsonBytes(receiptDocument());
    QTest::newRow("an array") << QByteArray("[]");
    QTest::newRow("a text") << QByteArray("{\"document\": \"receipt\"}");
    QTest::newRow("a list") << QByteArray("{\"document\": [1, 2]}");
}

void TestReceiptRoutes::receiptWithoutDocument()
{
    // Empty parameters reach the register thread, which refuses them before the storage.
    QFETCH(QByteArray, body);
    const Response r = send("POST", "/api350/v1/receipt.json", body);
    QCOMPARE(r.status, 200);
    const QJsonObject json = jsonOf(r);
    // Here the plain toInt() is the strict form: a missing result reads as 0 and fails the check.
    QVERIFY(json.value("result").toInt() != 0);
    QVERIFY(!json.value("message").toString().isEmpty());
    QVERIFY(!h_->requestCodes().contains(0x15));
}

void TestReceiptRoutes::negativeSums_data()
{
    // The sample: one item of 100.00 paid with 150.00 in cash.
    QTest::addColumn<QString>("route");
    QTest::addColumn<QVariantMap>("document");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("message");
    const QVariantMap sample = receiptDocument();
    const QString negative = QStringLiteral("Сумма не может быть отрицательной: %1");
    // The map comes in by value and a changed copy goes out, so the sample stays as it was and
    // calls can be nested to set several keys.
    auto with = [](QVariantMap map, const QString &key, const QVariant &value) {
        map.insert(key, value);
        return map;
    };
    // Changes one field of the sample's first item and puts that item back as the whole list, so
    // each row differs from a good receipt in a single value.
    auto itemWith = [&](const QString &key, const QVariant &value) {
        QVariantMap item = sample.value("operations").toList().first().toMap();
        item.insert(key, value);
        return with(sample, "operations", QVariantList{item});
    };
    // The payments add up to 1100.00 - 1000.00 = 100.00, exactly the item's price. A check of the
    // total alone would let this through, so each payment has to be checked for its sign.
    QTest::newRow("card -1000.00, cash 1100.00")
        << "receipt" << with(with(sample, "cash", "1100.00"), "card", "-1000.00") << 2
        << negative.arg("card");
    // One hundredth below zero is the nearest refused value, and the message has to name the field
    // that holds it.
    for (const char *key : {"cash", "card", "prepay", "postpay", "barter"})
        QTest::newRow(qPrintable(QStringLiteral("%1 -0.01").arg(key)))
            << "receipt" << with(sample, key, "-0.01") << 2 << negative.arg(key);
    QTest::newRow("price -100.00") << "receipt" << itemWith("price", "-100.00") << 35
                                   << QStringLiteral("Некорректное знаечение цены");
    QTest::newRow("quantity -1") << "receipt" << itemWith("quantity", "-1") << 37
                                 << QStringLiteral("Не указано количество товара");
    const QVariantMap correction = with(
        sample, "correctionReason", QVariantMap{{"date", "2024-03-01"}, {"isIndependent", true}});
    QTest::newRow("correction, card -0.01")
        << "correction" << with(correction, "card", "-0.01") << 2 << negative.arg("card");

    // Each sum fits 64 bits, what is added of them does not: refused rather than signed
    // wrapped (two items of the largest sum and one of 0.03 would make a total of 0.01).
    const QString largest = QStringLiteral("92233720368547758.07");
    const QString badSum = QStringLiteral("Некорректный формат суммы: %1");
    QVariantMap item = sample.value("operations").toList().first().toMap();
    const auto priced = [&item](const QString &price) {
        QVariantMap priced = item;
        priced.insert("price", price);
        return priced;
    };
    // Twice 2^63 - 1 plus 3 is 2^64 + 1, which wraps to 1, that is 0.01. The cash is set to the
    // same 0.01, so with wrapped sums the receipt would look correctly paid.
    const QVariantMap wrapped = with(
        with(sample, "operations", QVariantList{priced(largest), priced(largest), priced("0.03")}),
        "cash", "0.01");
    QTest::newRow("items' total past 64 bits") << "receipt" << wrapped << 2 << badSum.arg("amount");
    QTest::newRow("correction, items' total past 64 bits")
        << "correction" << with(wrapped, "correctionReason", correction.value("correctionReason"))
        << 2 << badSum.arg("amount");
    // The prices add up to just 2.00, so the overflow can come from nothing but the two VAT
    // amounts, and the message names the VAT sum instead of the total.
    QVariantMap taxed = priced("1.00");
    taxed.insert("costVat", largest);
    QTest::newRow("VAT sum past 64 bits")
        << "receipt" << with(sample, "operations", QVariantList{taxed, taxed}) << 2
        << badSum.arg("vat20");
    // The largest cash sum fits by itself; adding one hundredth by card makes 2^63. The message
    // names the payment whose addition went past the limit.
    QTest::newRow("payments past 64 bits")
        << "receipt" << with(with(sample, "cash", largest), "card", "0.01") << 2
        << badSum.arg("card");
}

void TestReceiptRoutes::negativeSums()
{
    QFETCH(QString, route);
    QFETCH(QVariantMap, document);
    QFETCH(int, code);
    QFETCH(QString, message);
    const Response r =
        send("POST", "/api350/v1/" + route.toUtf8() + ".json", jsonBytes({{"document", document}}));
    QCOMPARE(r.status, 200);
    QCOMPARE(jsonOf(r), QJsonObject({{"message", message}, {"result", code}}));
    // Nothing of it reached the storage.
    for (const quint16 sent : h_->requestCodes())
        QVERIFY2(sent != 0x15 && sent != 0x17 && sent != 0x07 && sent != 0x16,
                 qPrintable(QString::number(sent, 16)));
}

// The amount in the query is a whole number of hundredths: 12345 means 123.45. An empty frame
// marks a row that must be refused with nothing sent.
void TestReceiptRoutes::cash_data()
{
    QTest::addColumn<QByteArray>("query");
    QTest::addColumn<QByteArray>("frame");
    QTest::newRow("hundredths") << QByteArray("cash=12345") << QByteArray("3930000000000000");
    // The parameter's name is matched without regard to case, and the 5 stands for 0.05.
    QTest::newRow("key in capitals") << QByteArray("CASH=5") << QByteArray("0500000000000000");
    // Refused before the register: no operation of 0.00 made of what cannot be read.
    QTest::newRow("a fraction is refused") << QByteArray("cash=12.5") << QByteArray();
    QTest::newRow("missing is refused") << QByteArray() << QByteArray();
}

void TestReceiptRoutes::cash()
{
    QFETCH(QByteArray, query);
    QFETCH(QByteArray, frame);
    const Response r = send("GET", "/api350/v1/introduction.json?" + query);
    QCOMPARE(r.status, 200);
    const QList<QByteArray> sent = h_->requests(0x1A3);
    if (frame.isEmpty()) {
        QCOMPARE(jsonOf(r),
                 QJsonObject({{"message", QStringLiteral("Некорректный формат суммы: cash")},
                              {"result", 2}}));
        QVERIFY(sent.isEmpty());
        return;
    }
    QCOMPARE(jsonOf(r), QJsonObject({{"result", 0}}));
    // The amount is the last 8 bytes of the command, little-endian.
    QCOMPARE(sent.size(), 1);
    // 12345 is 0x3039, so the low byte 39 comes first, then 30, then six zero bytes. What precedes
    // these 8 bytes is not compared.
    QCOMPARE(sent.first().right(8).toHex(), frame);
}

void TestReceiptRoutes::payoutOverDrawer()
{
    // Read from the emulator because the cash tests above have added to the drawer. One hundredth
    // more than it holds is refused with 80 and changes nothing; the exact content may be taken
    // and leaves 0.
    const qint64 drawer = h_->emu().device().cash;
    const Response r = send("GET", "/api350/v1/payout.json?cash=" + QByteArray::number(drawer + 1));
    QCOMPARE(r.status, 200);
    QCOMPARE(jsonOf(r), QJsonObject({{"message", QStringLiteral("Не достаточно наличных в кассе!")},
                                     {"result", 80}}));
    QCOMPARE(h_->emu().device().cash, drawer);

    const Response out = send("GET", "/api350/v1/payout.json?cash=" + QByteArray::number(drawer));
    QCOMPARE(jsonOf(out), QJsonObject({{"result", 0}}));
    QCOMPARE(h_->emu().device().cash, qint64(0));
}

// The same answer comes in two shapes: GET puts the fields beside "result", POST puts them under
// "document". Flattening the POST answer must give the GET answer, so two sessions started in a
// row have to report the same values.
void TestReceiptRoutes::labelSession()
{
    const Response get = send("GET", "/api350/v1/startlabelschecksession.json");
    QCOMPARE(get.status, 200);
    const QJsonObject getBody = jsonOf(get);
    QCOMPARE(getBody.value("result").toInt(-1), 0);
    QVERIFY(!getBody.contains("document"));

    const Response post = send("POST", "/api350/v1/startlabelschecksession.json", "{}");
    QCOMPARE(post.status, 200);
    const QJsonObject postBody = jsonOf(post);
    QCOMPARE(postBody.value("result").toInt(-1), 0);
    QVERIFY(postBody.value("document").isObject());
    QJsonObject flattened = postBody.value("document").toObject();
    flattened.insert("result", 0);
    QCOMPARE(flattened, getBody);
}

void TestReceiptRoutes::rawRecord()
{
    // The parameter's name is again read in either case, but the value has to be 1: "raw=true"
    // below gets the ordinary answer. QJsonObject::keys() is sorted, so the expected list is in
    // alphabetical order.
    const Response raw = send("GET", "/api350/v1/introduction.json?cash=1&Raw=1");
    QCOMPARE(jsonOf(raw).keys(), QStringList({"data", "descr", "result", "uid"}));
    QCOMPARE(jsonOf(raw).value("result").toInt(-1), 0);
    const Response notRaw = send("GET", "/api350/v1/introduction.json?cash=1&raw=true");
    QCOMPARE(jsonOf(notRaw), QJsonObject({{"result", 0}}));
}

// The close has to come first because the shared shift is open, and the opening after it gives the
// later tests an open shift again. A GET names no cashier, so the name of the authenticated one
// goes into both documents.
void TestReceiptRoutes::cycleCloseAndOpen()
{
    const Response close = send("GET", "/api350/v1/cycleclose.json");
    QCOMPARE(close.status, 200);
    QCOMPARE(jsonOf(close).value("result").toInt(-1), 0);
    QCOMPARE(jsonOf(close).value("document").toObject().value("cashier").toString(), SU_NAME);
    QVERIFY(h_->requestCodes().contains(0x13));

    h_->clearJournal();
    const Response open = send("GET", "/api350/v1/cycleopen.json");
    QCOMPARE(open.status, 200);
    const QJsonObject body = jsonOf(open);
    QCOMPARE(body.value("result").toInt(-1), 0);
    QCOMPARE(body.value("document").toObject().value("cashier").toString(), SU_NAME);
    QVERIFY(h_->requestCodes().contains(0x11));
}

void TestReceiptRoutes::postedCashierStays()
{
    // A cashier named in the posted document takes precedence over the one who signed the request.
    const QByteArray named = jsonBytes({{"document", QVariantMap{{"cashier", "Петров П."}}}});
    const Response close = send("POST", "/api350/v1/cycleclose.json", named);
    QCOMPARE(jsonOf(close).value("result").toInt(-1), 0);
    QCOMPARE(jsonOf(close).value("document").toObject().value("cashier").toString(),
             QStringLiteral("Петров П."));
    // An array gives an empty record: no cashier at all.
    const Response open = send("POST", "/api350/v1/cycleopen.json", "[]");
    QCOMPARE(jsonOf(open).value("result").toInt(-1), 0);
    QVERIFY(jsonOf(open).value("document").toObject().value("cashier").toString().isEmpty());
}

// Raw changes the shape of the answer and silent keeps the printer out of it, but the report is
// still made: the document number grows by one. Printing is checked twice, by the commands sent
// and by the emulator's own print record.
void TestReceiptRoutes::calcReportRawSilent()
{
    const quint32 before = h_->emu().state().lastDocument;
    const int printed = int(h_->emu().device().printJournal.size());
    const Response r = send("GET", "/api350/v1/calcreport.json?raw=1&silent=1");
    QCOMPARE(r.status, 200);
    const QJsonObject body = jsonOf(r);
    // Two keys here, while a raw cash operation in rawRecord also has "descr" and "uid".
    QCOMPARE(body.keys(), QStringList({"data", "result"}));
    QCOMPARE(body.value("result").toInt(-1), 0);
    QCOMPARE(h_->emu().state().lastDocument, before + 1);
    for (const quint16 code : h_->requestCodes())
        QVERIFY2(!isPrintCode(code), qPrintable(QString::number(code, 16)));
    QCOMPARE(int(h_->emu().device().printJournal.size()), printed);
}

void TestReceiptRoutes::reports_data()
{
    QTest::addColumn<QByteArray>("path");
    QTest::newRow("xreport") << QByteArray("xreport.json");
    QTest::newRow("fsreport") << QByteArray("fsreport.json");
}

void TestReceiptRoutes::reports()
{
    // Whatever the register thread answers, it comes back in the document envelope.
    QFETCH(QByteArray, path);
    for (const QByteArray &method : {QByteArray("GET"), QByteArray("POST")}) {
        const Response r = send(method, "/api350/v1/" + path, "{}");
        QCOMPARE(r.status, 200);
        const QJsonObject body = jsonOf(r);
        // Has to come before the next check, where a missing result would read as 0 and be taken
        // for success.
        QVERIFY(body.contains("result"));
        QVERIFY(body.value("result").toInt() == 0 ? body.contains("document")
                                                  : body.contains("message"));
    }
}

// Places a different secret in each spot a request can carry one: document fields and query
// parameters, over GET and POST. They share the prefix "Leak-77", so one search finds any of them,
// and the last two digits tell which one got through.
void TestReceiptRoutes::noCredentialLogged()
{
    h_->log().clear();
    QVariantMap document = receiptDocument();
    document.insert("cashierPassword", "Leak-7731");
    document.insert("pin", "Leak-7732");
    send("POST", "/api350/v1/receipt.json?externalid=L1&pin=Leak-7733",
         jsonBytes({{"document", document}}));
    send("POST", "/api350/v1/cycleclose.json?externalid=L2&password=Leak-7734",
         jsonBytes({{"document", QVariantMap{{"password", "Leak-7735"}}}}));
    send("GET", "/api350/v1/introduction.json?externalid=L3&cash=1&pin=Leak-7736");
    const QString log = h_->log().all().join(QLatin1Char('\n'));
    // Finding the three ids shows that the requests were logged. Without this an empty log would
    // pass the checks for secrets below.
    for (const char *id : {"L1", "L2", "L3"})
        QVERIFY2(log.contains(QLatin1String(id)), id);
    QVERIFY(!log.contains(QStringLiteral("Leak-77")));
    QVERIFY(!log.contains(SU_PASSWORD));
    // basic() returns the scheme and the encoded pair, so mid(6) drops "Basic " and the search is
    // for the encoded credentials alone, which would give the password away just as well.
    QVERIFY(!log.contains(QString::fromLatin1(basic("su", SU_PASSWORD).mid(6))));
}

QTEST_GUILESS_MAIN(TestReceiptRoutes)
#include "tst_receiptroutes.moc"
