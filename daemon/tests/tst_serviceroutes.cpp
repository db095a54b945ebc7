// The registration and service routes over loopback against the real register thread and the
// register emulator on a pseudo-terminal: what the routes send to the register and answer, the
// form checks that refuse a request before it reaches the register, and what the log holds.
#include "data/incomingreg.h"
#include "data/ofdsettings.h"
#include "tests/harness/workerharness.h"
#include "tests/httptestsupport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using namespace httptest;

namespace {

const QString SU_LOGIN = QStringLiteral("su");
// The password itself holds a colon. HTTP Basic joins login and password with a colon, so the
// server has to split at the first one, into "su" and "Su:Pass-1". A split at the last colon would
// look for a login "su:Su" and fail the requests that send() makes by default.
const QString SU_PASSWORD = QStringLiteral("Su:Pass-1");
const int SU_PIN = 73915;
const QString CLERK_LOGIN = QStringLiteral("nina");
const QString CLERK_PASSWORD = QStringLiteral("Kl-4410");
// login() searches the log for these digits as plain text, so the value must not turn up there by
// chance, in a port, a size or a time.
const int CLERK_PIN = 60291;
constexpr int CLERK_ID = 2;

const QString DENIED_RIGHTS = QStringLiteral("Доступ запрещен. Не достаточно прав");
const QString UNSUPPORTED = QStringLiteral("Команда не поддерживается");

// A body that is not JSON, or whose top level is an array, gives an empty object here. A missing
// "result" then reads as 0 through toInt(), the same as success, which is why the checks for
// success use toInt(-1).
QJsonObject jsonOf(const Response &response)
{
    return QJsonDocument::fromJson(response.body).object();
}

QByteArray authHeader(const QString &login, const QString &password,
                      const QByteArray &name = "Authorization")
{
    return name + ": " + basic(login, password) + "\r\n";
}

QByteArray suHeader()
{
    return authHeader(SU_LOGIN, SU_PASSWORD);
}

// Builds the raw bytes of one HTTP/1.1 request. The extra text goes in as it is, so it must be
// empty or consist of whole header lines ending in CRLF; one without the ending would run into the
// next header.
QByteArray request(const QByteArray &method, const QByteArray &path, const QByteArray &body,
                   const QByteArray &extra)
{
    QByteArray bytes = method + ' ' + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + extra;
    // Null and empty bodies differ. QByteArray() sends no Content-Type or Content-Length line,
    // while QByteArray("") sends "Content-Length: 0". The test rows rely on both: a POST without a
    // body and a POST with an empty one are separate cases.
    if (!body.isNull())
        bytes += "Content-Type: application/json\r\nContent-Length: "
                 + QByteArray::number(body.size()) + "\r\n";
    return bytes + "\r\n" + body;
}

QByteArray jsonBody(const QVariantMap &map)
{
    return QJsonDocument(QJsonObject::fromVariantMap(map)).toJson(QJsonDocument::Compact);
}

// The sample registration as a client sends it, with the cashier who registers.
QVariantMap sampleDocument()
{
    IncomingReg reg = testsupport::sampleRegistration();
    reg.setCashier(QStringLiteral("Кассир su"));
    return reg.toExternalMap();
}

// The operator settings with every one of their 13 keys, the servers on the loopback address.
QVariantMap loopbackOfd()
{
    // The three ports differ from each other, and so do the interval and the two timeouts, so a
    // daemon that mixed up two of these fields would fail the comparison in ofdSettings(). The INN
    // decides which names the daemon puts in place of the two given here.
    return {
        {"inn", testsupport::sampleRegistration().ofdInn()},
        {"addr", "127.0.0.1"},
        {"port", 19081},
        {"interval", 12000},
        {"url", "http://127.0.0.1/check"},
        {"name", "Оператор"},
        {"sname", "ОФД"},
        {"labelsAddr", "127.0.0.1"},
        {"labelsPort", 19082},
        {"keysAddr", "127.0.0.1"},
        {"keysPort", 19083},
        {"testTout", 15000},
        {"keysTout", 16000},
    };
}

} // namespace

// One HTTP server lives for the whole run, while restart() can replace the register worker and
// emulator behind it. Qt Test runs the slots in the order of their declaration, and a passing test
// hands its register on to the next. preprintRegistration() needs an unregistered storage and so
// must stay ahead of registration(), which leaves a registered one behind.
class TestServiceRoutes : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void preprintRegistration();
    void registrationForm_data();
    void registrationForm();

    void unauthenticated_data();
    void unauthenticated();
    void fullClear_data();
    void fullClear();
    void login();
    void selfTest();
    void answers_data();
    void answers();
    void cashiers();
    // These two register the storage, each on a register of its own.
    void registration();
    void ofdSettings();

private:
    // A new register worker and emulator, the storage registered or not.
    bool restart(bool registered);
    // Sends as su unless extra is given. A request without a log-in has to pass an empty
    // QByteArray for extra; leaving the argument out logs su in.
    Response send(const QByteArray &method, const QByteArray &path,
                  const QByteArray &body = QByteArray(), const QByteArray &extra = suHeader())
    {
        return RawClient::request(port_, request(method, path, body, extra));
    }
    // Brings the link up, so that the journal shows only what follows.
    void settle()
    {
        // The status route answers 200 without a log-in, so this exchange involves no cashier.
        // Commands that the worker sends while connecting land in the journal before it is
        // cleared; otherwise the tests that expect an empty requestCodes() would count them.
        QCOMPARE(send("GET", "/api350/v1/cashboxstatus.json", QByteArray(), QByteArray()).status,
                 200);
        h_->clearJournal();
    }

    std::unique_ptr<WorkerHarness> h_;
    std::unique_ptr<HttpServerThread> server_;
    quint16 port_ = 0;
};

void TestServiceRoutes::initTestCase()
{
    server_ = std::make_unique<HttpServerThread>();
    QVERIFY(server_->startServer());
    port_ = server_->port();
}

void TestServiceRoutes::init()
{
    // True for the first test and after a failed one. Otherwise the register, its log and its
    // journal still hold what the previous test left, so tests that look at them clear them first.
    if (!h_)
        QVERIFY(restart(false));
}

// Returns false instead of using QVERIFY, which would leave just this function. The caller wraps
// the call in its own QVERIFY, and that ends the test.
bool TestServiceRoutes::restart(bool registered)
{
    // The old harness must be gone before the new one is built. The assignment alone would
    // construct the new one first and destroy the old one after it, with both alive for a while.
    h_.reset();
    h_ = std::make_unique<WorkerHarness>();
    if (!h_->prepare(0)) {
        qWarning("%s", qPrintable(h_->error()));
        return false;
    }
    Cashier::Permissions clerkRights;
    clerkRights |= Cashier::Receipts;
    h_->setCashiers(
        {WorkerHarness::cashier(Cashier::SUPER_USER_ID, SU_LOGIN, SU_PASSWORD, SU_PIN,
                                Cashier::Permissions::fromInt(Cashier::ALL_PERMISSIONS)),
         WorkerHarness::cashier(CLERK_ID, CLERK_LOGIN, CLERK_PASSWORD, CLERK_PIN, clerkRights)});
    // The configuration database as the daemon creates it when it starts.
    bool ok = h_->setOfdServer(19081) && (!registered || h_->registerStorage());
    // The chain stops at the first failure. With registered false, registerStorage() is skipped
    // and ok depends on setOfdServer() alone; with true, the storage is registered after the
    // server is set. The worker starts last, and not at all if the preparation failed.
    if (!ok)
        qWarning("%s", qPrintable(h_->error()));
    return ok && h_->startWorker();
}

void TestServiceRoutes::cleanup()
{
    // A failed test may leave the register in any state: the next one starts afresh.
    if (QTest::currentTestFailed())
        h_.reset();
}

void TestServiceRoutes::cleanupTestCase()
{
    h_.reset();
    server_.reset();
}

void TestServiceRoutes::registration()
{
    QVERIFY(restart(false));
    // A "document" that is no object reaches the register thread as empty parameters.
    const Response empty =
        send("POST", "/api350/v1/registrate.json", QByteArray("{\"document\": \"x\"}"));
    // An operation that fails still answers HTTP status 200; the failure is the nonzero result in
    // the body. Here the parameters are refused before 0xA3, the command that the successful
    // registration below sends once.
    QCOMPARE(empty.status, 200);
    QVERIFY(jsonOf(empty).value("result").toInt() != 0);
    QVERIFY(h_->requests(0xA3).isEmpty());

    const QVariantMap sent = sampleDocument();
    // The extra key "x" beside the document must be ignored: the answer holds document and result
    // and nothing else.
    const Response r =
        send("POST", "/api350/v1/registrate.json", jsonBody({{"document", sent}, {"x", 1}}));
    QCOMPARE(r.status, 200);
    const QJsonObject body = jsonOf(r);
    QVERIFY2(body.keys() == QStringList({"document", "result"}), r.body.constData());
    QCOMPARE(body.value("result").toInt(-1), 0);
    const QJsonObject document = body.value("document").toObject();
    QCOMPARE(document.value("type").toInt(), 1);
    QCOMPARE(document.value("regNumber").toString(), sent.value("regNumber").toString());
    QCOMPARE(h_->emu().state().phase, quint8(3));
    // The journal was not cleared since restart(), so this count covers both requests: none from
    // the empty document, one from the real one.
    QCOMPARE(h_->requests(0xA3).size(), 1);
}

void TestServiceRoutes::preprintRegistration()
{
    settle();
    const QVariantMap sent = sampleDocument();
    const Response r =
        send("POST", "/api350/v1/preprintregistration.json?raw=1", jsonBody({{"document", sent}}));
    QCOMPARE(r.status, 200);
    const QJsonObject body = jsonOf(r);
    QCOMPARE(body.value("result").toInt(-1), 0);
    // The internal form: the mode as a word, not as named booleans.
    const QJsonObject document = body.value("document").toObject();
    QVERIFY(document.contains("flags"));
    QCOMPARE(document.value("regNumber").toString(), sent.value("regNumber").toString());
    // Printed, and nothing reached the storage.
    QVERIFY(h_->requests(0xA2).isEmpty());
    QVERIFY(h_->requests(0xA3).isEmpty());
    // This is the first test and init() built its register unregistered, so phase 3 could come
    // from this request alone.
    QVERIFY(h_->emu().state().phase != quint8(3));
}

void TestServiceRoutes::registrationForm_data()
{
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("result");

    for (const QByteArray path : {"registrate.json", "preprintregistration.json"}) {
        const auto row = [&path](const char *name) -> QTestData & {
            return QTest::addRow("%s %s", path.constData(), name) << path;
        };
        // A wrong method gives 404 even when, as with PUT, the body is a valid document: the
        // method decides before the form does.
        row("GET") << QByteArray("GET") << QByteArray() << 404 << 33554836;
        row("PUT") << QByteArray("PUT") << jsonBody({{"document", sampleDocument()}}) << 404
                   << 33554836;
        // Text that cannot be read as a JSON object or array gives 400. A bare number or string
        // falls here too, as QJsonDocument takes no scalar at the top level.
        row("empty") << QByteArray("POST") << QByteArray("") << 400 << 33554832;
        row("number") << QByteArray("POST") << QByteArray("5") << 400 << 33554832;
        row("text") << QByteArray("POST") << QByteArray("\"document\"") << 400 << 33554832;
        row("broken") << QByteArray("POST") << QByteArray("{\"document\": {") << 400 << 33554832;
        // Readable JSON without a document at its top level gives 406. An array is refused this
        // way even when its one element has a "document" key.
        row("array") << QByteArray("POST") << QByteArray("[]") << 406 << 33554838;
        row("array of one") << QByteArray("POST") << QByteArray("[{\"document\": {}}]") << 406
                            << 33554838;
        row("no document") << QByteArray("POST") << QByteArray("{\"doc\": {}}") << 406 << 33554838;
    }
}

void TestServiceRoutes::registrationForm()
{
    QFETCH(QByteArray, path);
    QFETCH(QByteArray, method);
    QFETCH(QByteArray, body);
    QFETCH(int, status);
    QFETCH(int, result);

    settle();
    const Response r = send(method, "/api350/v1/" + path, body);
    QCOMPARE(r.status, status);
    QCOMPARE(jsonOf(r).value("result").toInt(), result);
    // Only the frame's log-in reached the register.
    for (const quint16 code : h_->requestCodes())
        QVERIFY2(code != 0xA2 && code != 0x07 && code != 0xA3, qPrintable(QString::number(code)));
}

void TestServiceRoutes::unauthenticated_data()
{
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QByteArray>("body");

    // With a log-in, GET registrate.json gets 404, as registrationForm() expects. The same request
    // here must get 401, which shows that the log-in is checked before the method and the form.
    const QByteArray document = jsonBody({{"document", sampleDocument()}});
    const QList<std::tuple<QByteArray, QByteArray, QByteArray>> rows = {
        {"POST", "registrate.json", document},
        {"GET", "registrate.json", QByteArray()},
        {"POST", "preprintregistration.json", document},
        {"GET", "login.json", QByteArray()},
        {"GET", "login.json?raw=1", QByteArray()},
        {"GET", "getdataforreceipt.json", QByteArray()},
        {"GET", "fsclean.json", QByteArray()},
        {"POST", "savecashier.json", "{\"cashier\": {}}"},
        {"GET", "loadcashiers.json", QByteArray()},
        {"GET", "removecashier.json?cashierid=2", QByteArray()},
        {"GET", "printnotprinted.json", QByteArray()},
        {"GET", "loadofdcfg.json", QByteArray()},
        {"GET", "selftest.json", QByteArray()},
        {"POST", "saveofdcfg.json", jsonBody({{"ofd", loopbackOfd()}})},
        {"PUT", "saveofdcfg.json", QByteArray()},
    };
    for (const auto &[method, path, body] : rows)
        QTest::addRow("%s %s", method.constData(), path.constData()) << method << path << body;
}

void TestServiceRoutes::unauthenticated()
{
    QFETCH(QByteArray, method);
    QFETCH(QByteArray, path);
    QFETCH(QByteArray, body);

    settle();
    const QByteArray lowerScheme =
        "Authorization: " + basic(SU_LOGIN, SU_PASSWORD).toLower() + "\r\n";
    for (const QByteArray &extra : {QByteArray(), lowerScheme}) {
        const Response r = send(method, "/api350/v1/" + path, body, extra);
        QCOMPARE(r.status, 401);
        QCOMPARE(r.header("WWW-Authenticate"), QByteArray("Basic realm=\"qtzb_Xa4Lp9RwEc2T:\""));
        QCOMPARE(jsonOf(r), QJsonObject({{"message", "DOSTUP ZAPRESCHEN"}, {"result", 33554833}}));
    }
    // Checked after both passes: not even a command of the log-in operation may have gone out.
    // registrationForm(), where the log-in succeeds, can ask no more than the absence of certain
    // codes.
    QCOMPARE(h_->requestCodes(), QList<quint16>());
}

void TestServiceRoutes::fullClear_data()
{
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QByteArray>("extra");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("status");
    QTest::addColumn<QJsonObject>("answer");

    const QJsonObject unauthorized{{"message", "Unauthorized"}, {"result", 33554833}};
    const QJsonObject unsupported{{"message", UNSUPPORTED}, {"result", 1}};
    QTest::newRow("no header") << QByteArray("GET") << QByteArray() << QByteArray() << 401
                               << unauthorized;
    QTest::newRow("empty header") << QByteArray("GET") << QByteArray("Authorization: \r\n")
                                  << QByteArray() << 401 << unauthorized;
    // The scheme name is matched with its case, so "basic" is refused, whereas the header's own
    // name may come in lower case, as a row below shows.
    QTest::newRow("lower-case scheme")
        << QByteArray("GET") << QByteArray("Authorization: basic eDp5\r\n") << QByteArray() << 401
        << unauthorized;
    QTest::newRow("other scheme") << QByteArray("GET")
                                  << QByteArray("Authorization: Bearer eDp5\r\n") << QByteArray()
                                  << 401 << unauthorized;
    // Any credentials of the Basic kind reach the register thread, which does nothing.
    QTest::newRow("unknown cashier")
        << QByteArray("GET") << QByteArray("Authorization: Basic eDp5\r\n") << QByteArray() << 200
        << unsupported;
    QTest::newRow("header name in lower case")
        << QByteArray("GET") << QByteArray("authorization: Basic eDp5\r\n") << QByteArray() << 200
        << unsupported;
    QTest::newRow("su") << QByteArray("GET") << suHeader() << QByteArray() << 200 << unsupported;
    QTest::newRow("no colon") << QByteArray("GET") << QByteArray("Authorization: Basic eA==\r\n")
                              << QByteArray() << 200 << unsupported;
    // Other methods need no log-in either: the worker answers them by their form. A body is
    // no route's to take without a log-in: it is refused at the head.
    QTest::newRow("POST not JSON") << QByteArray("POST") << QByteArray() << QByteArray("x") << 404
                                   << QJsonObject{{"message", "Not Found"}, {"result", 33554836}};
    QTest::newRow("POST JSON") << QByteArray("POST") << QByteArray() << QByteArray("{}") << 404
                               << QJsonObject{{"message", "Not Found"}, {"result", 33554836}};
    // QByteArray() is null, so request() sends no Content-Length line. Unlike the two POST rows
    // above, this one gets as far as the check of the form, hence 400 and not 404.
    QTest::newRow("POST without a body")
        << QByteArray("POST") << QByteArray() << QByteArray() << 400
        << QJsonObject{{"message", "Bad Request"}, {"result", 33554832}};
    QTest::newRow("PUT") << QByteArray("PUT") << QByteArray() << QByteArray() << 404
                         << QJsonObject{{"message", "Not Found"}, {"result", 33554836}};
}

void TestServiceRoutes::fullClear()
{
    QFETCH(QByteArray, method);
    QFETCH(QByteArray, extra);
    QFETCH(QByteArray, body);
    QFETCH(int, status);
    QFETCH(QJsonObject, answer);

    settle();
    const Response r = send(method, "/api350/v1/fullclear.json", body, extra);
    QCOMPARE(r.status, status);
    QCOMPARE(jsonOf(r), answer);
    // Checks both directions: the challenge header comes with 401 and is missing from the 200, 400
    // and 404 answers.
    QCOMPARE(r.hasHeader("WWW-Authenticate"), status == 401);
    if (status == 401)
        QCOMPARE(r.header("WWW-Authenticate"), QByteArray("Basic realm=\"qtzb_Xa4Lp9RwEc2T:\""));
    // No log-in runs for it, and the full clear itself sends the register nothing.
    QCOMPARE(h_->requestCodes(), QList<quint16>());
}

void TestServiceRoutes::login()
{
    settle();
    h_->log().clear();
    const Response r =
        send("GET", "/api350/v1/login.json", QByteArray(), authHeader(CLERK_LOGIN, CLERK_PASSWORD));
    QCOMPARE(r.status, 200);
    QJsonObject body = jsonOf(r);
    // keys() returns the names in alphabetical order, so expected lists have to be written sorted.
    // The comparison also fails on an extra key, such as a password beside the cashier.
    QCOMPARE(body.keys(), QStringList({"cashier", "result"}));
    QCOMPARE(body.value("result").toInt(-1), 0);
    const QJsonObject cashier = body.value("cashier").toObject();
    QVERIFY(!cashier.contains("password"));
    QCOMPARE(cashier.value("login").toString(), CLERK_LOGIN);
    QCOMPARE(cashier.value("id").toInt(), CLERK_ID);
    const QJsonObject rights = cashier.value("permissions").toObject();
    QCOMPARE(rights.size(), 13);
    for (auto it = rights.begin(); it != rights.end(); ++it)
        QVERIFY2(it.value().isBool(), qPrintable(it.key()));
    QCOMPARE(rights.value("Receipts").toBool(), true);
    QCOMPARE(rights.value("Settings").toBool(), false);
    // Searches the raw bytes, which catches the password under whatever key it might appear, not
    // just under "password" as above.
    QVERIFY(!r.body.contains(CLERK_PASSWORD.toUtf8()));

    // The raw form: the record of the log-in operation itself.
    const Response raw = send("GET", "/api350/v1/login.json?RAW=1", QByteArray(),
                              authHeader(CLERK_LOGIN, CLERK_PASSWORD));
    // RAW in capitals must work as raw does: the parameter name is matched without regard to case.
    QCOMPARE(raw.status, 200);
    body = jsonOf(raw);
    QCOMPARE(body.keys(), QStringList({"data", "descr", "result", "uid"}));
    const QJsonObject record = body.value("data").toObject();
    QCOMPARE(record.value("login").toString(), CLERK_LOGIN);
    QCOMPARE(record.value("permissions").toInt(), int(Cashier::Receipts));
    // The raw answer does carry the password and the PIN, the PIN as text. This gives the log
    // check below its point: a record of this answer has to leave both out.
    QCOMPARE(record.value("password").toString(), CLERK_PASSWORD);
    QCOMPARE(record.value("pin").toString(), QString::number(CLERK_PIN));

    // The access log holds both answers, without the password or the PIN at any depth.
    QVERIFY(!h_->log().matching(QRegularExpression(QStringLiteral("login\\.json"))).isEmpty());
    // The check above proves that the log has lines for these requests, so an empty match here
    // means the secrets were left out and not that logging was off. escape() makes the search
    // literal whatever characters a secret has.
    for (const QString &secret : {CLERK_PASSWORD, QString::number(CLERK_PIN)}) {
        const QStringList lines =
            h_->log().matching(QRegularExpression(QRegularExpression::escape(secret)));
        QVERIFY2(lines.isEmpty(), qPrintable(lines.join('\n')));
    }
}

void TestServiceRoutes::selfTest()
{
    settle();
    h_->log().clear();
    const QRegularExpression page(QStringLiteral("Self test page blocks"));
    const Response r = send("GET", "/api350/v1/selftest.json");
    QCOMPARE(r.status, 200);
    QCOMPARE(jsonOf(r), QJsonObject({{"result", 0}}));
    // The self-test read the whole storage status once (its first command is the storage
    // number) and laid out its page once.
    QCOMPARE(h_->requestCodes().count(0x31), 1);
    QCOMPARE(h_->log().matching(page).size(), 1);

    // The storage refusing the status: the failure in the envelope, status 200, no page.
    h_->clearJournal();
    h_->log().clear();
    constexpr quint16 REFUSED = 0x235;
    // The emulator answers 0x31 with this code once: the clerk's run below succeeds without the
    // script being taken back. 0x235 appears as 565 in the answer's "result".
    h_->fixture().script(0x31, REFUSED);
    const Response refused = send("GET", "/api350/v1/selftest.json");
    QCOMPARE(refused.status, 200);
    QCOMPARE(jsonOf(refused),
             QJsonObject({{"message", CoreApiResult::errorText(CoreApiConst::ErrorCode(REFUSED))},
                          {"result", REFUSED}}));
    QCOMPARE(h_->requestCodes().count(0x31), 1);
    QVERIFY(h_->log().matching(page).isEmpty());
    // A cashier without any right may run it: it asks for the log-in only.
    const Response clerk = send("GET", "/api350/v1/selftest.json?raw=1", QByteArray(),
                                authHeader(CLERK_LOGIN, CLERK_PASSWORD));
    QCOMPARE(clerk.status, 200);
    QCOMPARE(jsonOf(clerk).value("result").toInt(-1), 0);
    QCOMPARE(jsonOf(clerk).keys(), QStringList({"data", "descr", "result", "uid"}));
}

void TestServiceRoutes::answers_data()
{
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("status");
    QTest::addColumn<QJsonObject>("answer");

    const QJsonObject badRequest{{"message", "Bad Request"}, {"result", 33554832}};
    const QJsonObject notFound{{"message", "Not Found"}, {"result", 33554836}};
    const QJsonObject unsupported{{"message", UNSUPPORTED}, {"result", 1}};
    const QJsonObject denied{{"message", DENIED_RIGHTS}, {"result", 14}};

    QTest::newRow("receipt data") << QByteArray("GET") << QByteArray("getdataforreceipt.json")
                                  << QByteArray() << 200 << denied;
    // A cashier is present in this row and the next, once as an object and once as text. Both get
    // past the form check and end in "unsupported": the form asks for the key, not for its type.
    QTest::newRow("save cashier") << QByteArray("POST") << QByteArray("savecashier.json")
                                  << jsonBody({{"cashier", QVariantMap{{"login", "vera"},
                                                                       {"password", "Vv-1"}}}})
                                  << 200 << unsupported;
    QTest::newRow("save cashier, text")
        << QByteArray("POST") << QByteArray("savecashier.json")
        << QByteArray("{\"cashier\": \"vera\"}") << 200 << unsupported;
    // Without a "cashier" key at the top level the answer is 400, also for an array. The
    // registration routes give 406 in these cases.
    QTest::newRow("save cashier, none") << QByteArray("POST") << QByteArray("savecashier.json")
                                        << QByteArray("{}") << 400 << badRequest;
    QTest::newRow("save cashier, array") << QByteArray("POST") << QByteArray("savecashier.json")
                                         << QByteArray("[{\"cashier\": {}}]") << 400 << badRequest;
    QTest::newRow("save cashier, not JSON") << QByteArray("POST") << QByteArray("savecashier.json")
                                            << QByteArray("x") << 400 << badRequest;
    QTest::newRow("save cashier, empty") << QByteArray("POST") << QByteArray("savecashier.json")
                                         << QByteArray("") << 400 << badRequest;
    QTest::newRow("save cashier, GET")
        << QByteArray("GET") << QByteArray("savecashier.json") << QByteArray() << 404 << notFound;
    QTest::newRow("save OFD, none") << QByteArray("POST") << QByteArray("saveofdcfg.json")
                                    << QByteArray("{\"cashier\": {}}") << 400 << badRequest;
    QTest::newRow("save OFD, GET")
        << QByteArray("GET") << QByteArray("saveofdcfg.json") << QByteArray() << 404 << notFound;
    QTest::newRow("remove cashier")
        << QByteArray("GET") << QByteArray("removecashier.json?cashierid=2") << QByteArray() << 200
        << unsupported;
    QTest::newRow("load OFD, POST") << QByteArray("POST") << QByteArray("loadofdcfg.json")
                                    << QByteArray("{}") << 404 << notFound;
    QTest::newRow("login, POST not JSON")
        << QByteArray("POST") << QByteArray("login.json") << QByteArray("x") << 400 << badRequest;
    QTest::newRow("login, DELETE")
        << QByteArray("DELETE") << QByteArray("login.json") << QByteArray() << 404 << notFound;
}

void TestServiceRoutes::answers()
{
    QFETCH(QByteArray, method);
    QFETCH(QByteArray, path);
    QFETCH(QByteArray, body);
    QFETCH(int, status);
    QFETCH(QJsonObject, answer);

    // The log must start empty for each row, since several rows use the same path and an older
    // line would satisfy the check for the URL.
    h_->log().clear();
    const Response r = send(method, "/api350/v1/" + path, body);
    QCOMPARE(r.status, status);
    QCOMPARE(jsonOf(r), answer);
    // The route's own line with the URL.
    QVERIFY(h_->log().contains(QStringLiteral("/api350/v1/") + QString::fromUtf8(path)));
    // "Vv-1" is the password that the "save cashier" row sends in its body, while the su password
    // goes along encoded in the header. Neither may show up in the log.
    QVERIFY(!h_->log().contains(QStringLiteral("Vv-1")));
    QVERIFY(!h_->log().contains(SU_PASSWORD));
}

void TestServiceRoutes::ofdSettings()
{
    // The operator settings are kept only for a registered register.
    QVERIFY(restart(true));
    const QVariantMap sent = loopbackOfd();
    const Response saved = send("POST", "/api350/v1/saveofdcfg.json", jsonBody({{"ofd", sent}}));
    QCOMPARE(saved.status, 200);
    const QJsonObject body = jsonOf(saved);
    QVERIFY2(body.keys() == QStringList({"ofd", "result"}), saved.body.constData());
    QCOMPARE(body.value("result").toInt(-1), 0);
    // The names come from the list of known operators, by the INN; the rest is kept as sent.
    QJsonObject answered = body.value("ofd").toObject();
    // Counted before the two names are taken out, so name and sname must be present even though
    // their text is not compared.
    QCOMPARE(answered.size(), 13);
    answered.remove("name");
    answered.remove("sname");
    QVariantMap kept = sent;
    kept.remove("name");
    kept.remove("sname");
    QCOMPARE(answered, QJsonObject::fromVariantMap(kept));

    const Response loaded = send("GET", "/api350/v1/loadofdcfg.json");
    QCOMPARE(loaded.status, 200);
    QCOMPARE(jsonOf(loaded), body);

    // The settings reached the register thread's own copy.
    QCOMPARE(InternalObjectSorage::getOfdSettings().address(), QStringLiteral("127.0.0.1"));

    // A cashier without the right is refused and changes nothing.
    QVariantMap other = sent;
    // One changed address is enough to tell the copies apart: had the refused request been stored,
    // the next load would differ from body.
    other.insert("addr", "127.0.0.2");
    const Response refused = send("POST", "/api350/v1/saveofdcfg.json", jsonBody({{"ofd", other}}),
                                  authHeader(CLERK_LOGIN, CLERK_PASSWORD));
    QCOMPARE(jsonOf(refused), QJsonObject({{"message", DENIED_RIGHTS}, {"result", 14}}));
    QCOMPARE(jsonOf(send("GET", "/api350/v1/loadofdcfg.json")), body);
    const Response raw = send("GET", "/api350/v1/loadofdcfg.json?raw=1");
    QCOMPARE(jsonOf(raw).value("data").toObject(), body.value("ofd").toObject());
}

void TestServiceRoutes::cashiers()
{
    const Response all = send("GET", "/api350/v1/loadcashiers.json");
    QCOMPARE(all.status, 200);
    QJsonObject body = jsonOf(all);
    QCOMPARE(body.keys(), QStringList({"cashiers", "result"}));
    QCOMPARE(body.value("result").toInt(-1), 0);
    QCOMPARE(body.value("cashiers").toArray().size(), 2);

    // The parameter name is accepted with capitals too: were it ignored, the list would hold both
    // cashiers instead of one.
    const Response one = send("GET", "/api350/v1/loadcashiers.json?CashierId=2");
    body = jsonOf(one);
    const QJsonArray list = body.value("cashiers").toArray();
    QCOMPARE(list.size(), 1);
    QCOMPARE(list.first().toObject().value("login").toString(), CLERK_LOGIN);

    // Without the right.
    const Response refused = send("GET", "/api350/v1/loadcashiers.json", QByteArray(),
                                  authHeader(CLERK_LOGIN, CLERK_PASSWORD));
    QCOMPARE(jsonOf(refused), QJsonObject({{"message", DENIED_RIGHTS}, {"result", 14}}));
    // su gets "unsupported" for removing and saving, as answers_data() lists, while the clerk gets
    // the refusal for rights. So the rights are checked before the operation is looked at, and
    // even before the missing cashierid matters.
    const Response remove = send("GET", "/api350/v1/removecashier.json", QByteArray(),
                                 authHeader(CLERK_LOGIN, CLERK_PASSWORD));
    QCOMPARE(jsonOf(remove), QJsonObject({{"message", DENIED_RIGHTS}, {"result", 14}}));
    const Response save =
        send("POST", "/api350/v1/savecashier.json", QByteArray("{\"cashier\": {}}"),
             authHeader(CLERK_LOGIN, CLERK_PASSWORD));
    QCOMPARE(jsonOf(save), QJsonObject({{"message", DENIED_RIGHTS}, {"result", 14}}));
}

QTEST_GUILESS_MAIN(TestServiceRoutes)
#include "tst_serviceroutes.moc"
