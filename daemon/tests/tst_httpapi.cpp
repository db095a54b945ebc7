// The HTTP API over real loopback connections: the request frame (log-in, CORS, error bodies,
// access log), the status and version routes, route registration and the connection guard
// (body limit, interim answers, pipelining), which no test function may make move outside its
// table of stages. The register thread is a stand-in that answers canned results.
#include "tests/handoverserver.h"
#include "tests/httptestsupport.h"
#include "utils/formatutils.h"
#include "utils/transliteration.h"
#include "workers/basehttpworker.h"
#include "workers/cashboxstatushttpworker.h"
#include "workers/httpreasonphrases.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTest>

using namespace httptest;

namespace {

// A body that is not a JSON object gives an empty object, so the checks that follow fail on
// missing keys. Callers read "result" with toInt(-1) because a missing key would otherwise read as
// 0, the value of success.
QJsonObject jsonOf(const Response &response)
{
    return QJsonDocument::fromJson(response.body).object();
}

const QByteArray CORS_CREDENTIALS = "Access-Control-Allow-Credentials";
const QByteArray CORS_METHODS = "Access-Control-Allow-Methods";
const QByteArray CORS_HEADERS = "Access-Control-Allow-Headers";

// A failed QCOMPARE in here returns from this helper alone. The failure is recorded, but the
// calling test function goes on with its next line.
void verifyCors(const Response &r)
{
    QCOMPARE(r.header(CORS_CREDENTIALS), QByteArray("true"));
    QCOMPARE(r.header(CORS_METHODS), QByteArray("GET, POST, OPTIONS"));
    QCOMPARE(r.header(CORS_HEADERS),
             QByteArray("DNT,X-CustomHeader,Keep-Alive,User-Agent,X-Requested-With,"
                        "If-Modified-Since,Cache-Control,Content-Type,Content-Range,Range,"
                        "Authorization"));
    // The origin header must stay absent, although the other three are sent.
    QVERIFY(!r.hasHeader("Access-Control-Allow-Origin"));
}

} // namespace

// One register, one server and one port serve all the test functions. The register's list of taken
// transactions keeps growing from one function to the next, so a function either notes
// takenCount() before its request or looks at the end of the list, and does not rely on absolute
// positions.
class TestHttpApi : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();

    void coreVersion();
    void statusWithoutLogIn();
    void statusRaw();
    void logInRefused_data();
    void logInRefused();
    void logInAnyHeaderCase();
    void countersCarryCashierAndFlags();
    void cashierNamesAtTopLevel();
    void htmlPages();
    void optionsAnywhere_data();
    void optionsAnywhere();
    void notFound_data();
    void notFound();
    void bodyLimit_data();
    void bodyLimit();
    void continueWithinLimit();
    void pipelinedInOrder();
    void accessLogMasksSecrets();

    void errorJsonBodies_data();
    void errorJsonBodies();
    void transliteration_data();
    void transliteration();
    void reasonPhrases();
    void queryFlags_data();
    void queryFlags();

private:
    // Declared before the server, so it is destroyed after it.
    CannedRegister register_;
    HttpServerThread server_;
    quint16 port_ = 0;
    // Held by pointer because the watch has to be created in initTestCase(), later than this
    // object itself.
    std::unique_ptr<StageFaultWatch> stageFaults_;
};

void TestHttpApi::initTestCase()
{
    QLocale::setDefault(QLocale::c());
    // After the test's own message handler is in place, so that every message still reaches it.
    // A function's LogCapture takes the messages while it lives.
    stageFaults_ = std::make_unique<StageFaultWatch>();
    // The register runs before the server starts, so the first request that needs it finds it
    // ready. The port is read last, once startServer() has succeeded.
    register_.start();
    QVERIFY(server_.startServer());
    port_ = server_.port();
}

void TestHttpApi::cleanupTestCase()
{
    register_.stop();
}

// Runs after each test function and each data row, so a stage fault is charged to the one that
// caused it, even if its own checks passed.
void TestHttpApi::cleanup()
{
    const QStringList faults = stageFaults_->take();
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
}

void TestHttpApi::coreVersion()
{
    // Compared again at the end: the version is answered without a transaction reaching the
    // register.
    const int before = register_.takenCount();
    const Response r = RawClient::request(port_, get("/coreversion.json"));
    QCOMPARE(r.status, 200);
    QCOMPARE(r.header("Content-Type"), QByteArray("application/json"));
    verifyCors(r);
    // Indented, keys sorted.
    QVERIFY(r.body.startsWith("{\n    \"coreVersion\": {\n        \"buildDt\": \""));
    const QJsonObject body = jsonOf(r);
    // QJsonObject::keys() is sorted, so this comparison also proves that there are no further keys
    // at the top level.
    QCOMPARE(body.keys(), QStringList({"coreVersion", "result"}));
    QCOMPARE(body.value("result").toInt(-1), 0);
    const QJsonObject version = body.value("coreVersion").toObject();
    QCOMPARE(version.value("ffd").toString(), QStringLiteral("1.2"));
    // The shared date-time form writes a zero offset (under UTC) as "Z".
    static const QRegularExpression iso(
        QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d(Z|[+-]\\d\\d:\\d\\d)$"));
    QVERIFY2(iso.match(version.value("buildDt").toString()).hasMatch(),
             qPrintable(version.value("buildDt").toString()));
    // The pattern above checks the shape of the text; this checks that it is the build time
    // itself, in the form the shared formatter gives.
    QCOMPARE(version.value("buildDt").toString(),
             FormatUtils::dtToFullIsoStr(CashboxStatusHttpWorker::buildDateTime()));
    QVERIFY(CashboxStatusHttpWorker::buildDateTime().isValid());
    QCOMPARE(register_.takenCount(), before);
}

void TestHttpApi::statusWithoutLogIn()
{
    const Response r = RawClient::request(port_, get("/api350/v1/cashboxstatus.json"));
    QCOMPARE(r.status, 200);
    verifyCors(r);
    const QJsonObject body = jsonOf(r);
    QCOMPARE(body.value("result").toInt(-1), 0);
    QCOMPARE(body.value("status").toObject().value("model").toObject().value("serial").toString(),
             CannedRegister::SERIAL);
    // request() has already read the answer, so the last transaction taken belongs to this call.
    // No log-in is expected before it, since the route is open.
    const CoreTransaction last = register_.taken().last();
    QCOMPARE(last.operation(), CoreApiConst::OpGetStatus);
    QVERIFY(last.toExt());
}

void TestHttpApi::statusRaw()
{
    const Response r = RawClient::request(port_, get("/api350/v1/cashboxstatus.json?RAW=1"));
    QCOMPARE(r.status, 200);
    const QJsonObject body = jsonOf(r);
    // With the flag set, the answer has the keys data, descr, result and uid and no "status", and
    // the transaction asks for the internal form. The key is given in capitals to show that its
    // case does not matter.
    QCOMPARE(body.keys(), QStringList({"data", "descr", "result", "uid"}));
    QVERIFY(!register_.taken().last().toExt());
    // "true" is no number: the flag stays clear.
    const Response notRaw =
        RawClient::request(port_, get("/api350/v1/cashboxstatus.json?raw=true"));
    QVERIFY(jsonOf(notRaw).contains("status"));
}

// The first column is a whole header line without its line end, or empty for no header at all. The
// last column tells whether the refusal comes from the server alone or from the register after a
// password check.
void TestHttpApi::logInRefused_data()
{
    QTest::addColumn<QByteArray>("authorization");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("reachesRegister");

    QTest::newRow("no header") << QByteArray() << "DOSTUP ZAPRESCHEN" << false;
    // The lower-case header name is accepted, as logInAnyHeaderCase() shows, so it is the scheme
    // "basic" that gets this row refused; it must be spelled "Basic".
    QTest::newRow("lower-case scheme")
        << "authorization: " + basic("su", CannedRegister::PASSWORD).replace("Basic", "basic")
        << "DOSTUP ZAPRESCHEN" << false;
    QTest::newRow("other scheme") << QByteArray("Authorization: Bearer abc") << "DOSTUP ZAPRESCHEN"
                                  << false;
    // Well-formed credentials go to the register, which decides on them; hence a different message
    // and one more transaction.
    QTest::newRow("wrong password")
        << "Authorization: " + basic("su", "nope") << "NEVERNYJ PAROL'" << true;
    // Without a colon the whole text is login and password.
    QTest::newRow("no colon") << "Authorization: Basic " + QByteArray("su").toBase64()
                              << "NEVERNYJ PAROL'" << true;
}

void TestHttpApi::logInRefused()
{
    QFETCH(QByteArray, authorization);
    QFETCH(QString, message);
    QFETCH(bool, reachesRegister);

    const int before = register_.takenCount();
    // The line end is added only to a real header. On its own it would be a blank line and end the
    // request head too early.
    const QByteArray extra = authorization.isEmpty() ? QByteArray() : authorization + "\r\n";
    const Response r = RawClient::request(port_, get("/cashboxversion.json", extra));
    QCOMPARE(r.status, 401);
    QCOMPARE(r.header("WWW-Authenticate"), QByteArray("Basic realm=\"qtzb_Xa4Lp9RwEc2T:\""));
    QCOMPARE(r.header("Content-Type"), QByteArray("application/json"));
    QVERIFY(!r.hasHeader(CORS_CREDENTIALS));
    QVERIFY(!r.hasHeader(CORS_METHODS));
    const QJsonObject body = jsonOf(r);
    QCOMPARE(body.value("message").toString(), message);
    // The result is 33554432 plus the HTTP status: 33554432 + 401 = 33554833. The other error
    // bodies in these tests follow the same sum.
    QCOMPARE(body.value("result").toInt(), 33554833);
    // A refused log-in adds one transaction at most: the command itself must not follow it.
    QCOMPARE(register_.takenCount(), before + (reachesRegister ? 1 : 0));
    if (reachesRegister)
        QCOMPARE(register_.taken().last().operation(), CoreApiConst::OpCheckLogin);
    // The text "su" has no colon to split at, so it arrives both as the login and as the password.
    if (QByteArray(QTest::currentDataTag()) == "no colon") {
        QCOMPARE(register_.taken().last().cashierLogin(), QStringLiteral("su"));
        QCOMPARE(register_.taken().last().cashierPassword(), QStringLiteral("su"));
    }
}

void TestHttpApi::logInAnyHeaderCase()
{
    const QByteArray credentials = basic(CannedRegister::LOGIN, CannedRegister::PASSWORD);
    const Response r = RawClient::request(
        port_, get("/cashboxversion.json", "authorization: " + credentials + "\r\n"));
    QCOMPARE(r.status, 200);
    verifyCors(r);
    const QJsonObject body = jsonOf(r);
    QCOMPARE(body.keys(), QStringList({"modelData", "result"}));
    QCOMPARE(body.value("result").toInt(-1), 0);
    QCOMPARE(body.value("modelData").toObject().keys(),
             QStringList({"model", "modelName", "serial", "srvModel", "version"}));
    QCOMPARE(body.value("modelData").toObject().value("serial").toString(), CannedRegister::SERIAL);
    // The log-in ran first, with the password whole (it holds a colon) and the internal form.
    const QList<CoreTransaction> taken = register_.taken();
    // The request made two transactions, the log-in and then the command, so the log-in is the
    // last but one.
    const CoreTransaction login = taken.at(taken.size() - 2);
    QCOMPARE(login.operation(), CoreApiConst::OpCheckLogin);
    // The password holds a colon itself, so the credentials have to be split at the first colon
    // and not at a later one.
    QCOMPARE(login.cashierPassword(), CannedRegister::PASSWORD);
    QVERIFY(!login.toExt());
    QCOMPARE(login.uid().size(), 28);

    // The same answer under the second path, and for a POST.
    const Response serial = RawClient::request(
        port_, get("/api350/v1/cashboxserial.json", "AUTHORIZATION: " + credentials + "\r\n"));
    // The bodies are compared byte for byte, which works because nothing in this answer changes
    // from one request to the next.
    QCOMPARE(serial.body, r.body);
    const Response post =
        RawClient::request(port_, "POST /cashboxversion.json HTTP/1.1\r\nHost: x\r\nAuthorization: "
                                      + credentials + "\r\nContent-Length: 2\r\n\r\n{}");
    QCOMPARE(post.body, r.body);
}

// Follows the cashier and the query flags from the URL into the transaction. The external id is
// percent-decoded and trimmed, so "%20e-1%20" arrives as "e-1", and silent=TRUE turns printing
// off.
void TestHttpApi::countersCarryCashierAndFlags()
{
    const QByteArray auth =
        "Authorization: " + basic(CannedRegister::LOGIN, CannedRegister::PASSWORD) + "\r\n";
    const Response fs = RawClient::request(
        port_, get("/api350/v1/fscounters.json?ExternalId=%20e-1%20&silent=TRUE", auth));
    QCOMPARE(fs.status, 200);
    QCOMPARE(jsonOf(fs).value("fsCounters").toObject().value("type").toInt(-1), 1);
    const CoreTransaction t = register_.taken().last();
    QCOMPARE(t.operation(), CoreApiConst::OpGetCounters);
    QCOMPARE(t.cashierLogin(), CannedRegister::LOGIN);
    QCOMPARE(t.cashierPassword(), CannedRegister::PASSWORD);
    QCOMPARE(t.externalId(), QStringLiteral("e-1"));
    QVERIFY(!t.printResult());
    QVERIFY(t.toExt());

    const Response cycle =
        RawClient::request(port_, get("/api350/v1/cyclecounters.json?raw=1", auth));
    QCOMPARE(QJsonDocument::fromJson(cycle.body).object().keys(),
             QStringList({"data", "descr", "result", "uid"}));
    // Both counter routes send the same kind of command and differ in its type: 0 for the cycle
    // and 1 for the fs counters above.
    QCOMPARE(register_.taken().last().params().value("type").toInt(), 0);
    QVERIFY(!register_.taken().last().toExt());
}

// This route needs no log-in, so the transaction has an empty cashier. It asks for the internal
// form, yet its list is placed directly under "cashiers", beside the result.
void TestHttpApi::cashierNamesAtTopLevel()
{
    const Response r = RawClient::request(port_, get("/api350/v1/availablecashiernames.json"));
    QCOMPARE(r.status, 200);
    const QJsonObject body = jsonOf(r);
    QCOMPARE(body.keys(), QStringList({"cashiers", "result"}));
    QCOMPARE(body.value("cashiers").toArray().size(), 1);
    const CoreTransaction t = register_.taken().last();
    QCOMPARE(t.operation(), CoreApiConst::OpGetCashierNames);
    QVERIFY(t.cashierLogin().isEmpty());
    QVERIFY(!t.toExt());
}

void TestHttpApi::htmlPages()
{
    const QByteArray auth =
        "Authorization: " + basic(CannedRegister::LOGIN, CannedRegister::PASSWORD) + "\r\n";
    const Response serial =
        RawClient::request(port_, get("/api350/v1/cashboxserial.html?raw=1", auth));
    QCOMPARE(serial.status, 200);
    QCOMPARE(serial.header("Content-Type"), QByteArray("text/html"));
    // HTML answers go without the CORS headers that the JSON ones have.
    QVERIFY(!serial.hasHeader(CORS_CREDENTIALS));
    // The page is compared with the one the canned status builds, so the test holds no copy of the
    // markup.
    QCOMPARE(QString::fromUtf8(serial.body), CannedRegister::status().modelData().toHtml(true));
    const Response status = RawClient::request(port_, get("/api350/v1/cashboxstatus.html", auth));
    QCOMPARE(status.status, 200);
    QVERIFY(status.body.startsWith("<html><head>"));
    // The HTML routes need a log-in.
    QCOMPARE(RawClient::request(port_, get("/api350/v1/cashboxstatus.html")).status, 401);
}

void TestHttpApi::optionsAnywhere_data()
{
    QTest::addColumn<QByteArray>("path");
    QTest::newRow("root route") << QByteArray("/cashboxversion.json");
    QTest::newRow("authenticated route") << QByteArray("/api350/v1/fscounters.json");
    QTest::newRow("open route") << QByteArray("/api350/v1/cashboxstatus.json");
}

// OPTIONS is answered before any log-in or command: the authenticated route gives 200 with no
// credentials, the register sees nothing and the access log gets no line.
void TestHttpApi::optionsAnywhere()
{
    QFETCH(QByteArray, path);
    // The capture must exist before the request is sent, otherwise a line logged for it would be
    // missed.
    LogCapture log;
    const int before = register_.takenCount();
    const Response r =
        RawClient::request(port_, "OPTIONS " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    QCOMPARE(r.status, 200);
    QVERIFY(r.body.isEmpty());
    verifyCors(r);
    QCOMPARE(register_.takenCount(), before);
    QVERIFY(log.category("access").isEmpty());
}

void TestHttpApi::notFound_data()
{
    QTest::addColumn<QByteArray>("path");
    QTest::newRow("server root") << QByteArray("/");
    QTest::newRow("unknown API name") << QByteArray("/api350/v1/nosuch.json");
    QTest::newRow("unknown root name") << QByteArray("/nosuch");
}

void TestHttpApi::notFound()
{
    QFETCH(QByteArray, path);
    // A client of its own instead of RawClient::request(), because two requests have to go over
    // the same connection.
    RawClient client;
    QVERIFY(client.connectTo(port_));
    client.send(get(path));
    Response r;
    QVERIFY(client.read(r));
    QCOMPARE(r.status, 404);
    // An unknown path gets an empty body, unlike the refusals that carry a JSON message.
    QVERIFY(r.body.isEmpty());
    QVERIFY(!r.hasHeader(CORS_CREDENTIALS));
    // The connection stays usable.
    client.send(get("/coreversion.json"));
    QVERIFY(client.read(r));
    QCOMPARE(r.status, 200);
}

// The limit is 1 MiB, 1048576 bytes. The rows cover a declared length, which can be refused from
// the head alone, and chunked bodies, whose size is known only as they arrive.
void TestHttpApi::bodyLimit_data()
{
    QTest::addColumn<QByteArray>("head");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("status");

    // A route that takes a body once its log-in is good; one served without a log-in takes none.
    const QByteArray post = "POST /cashboxversion.json HTTP/1.1\r\nHost: x\r\nAuthorization: "
                            + basic(CannedRegister::LOGIN, CannedRegister::PASSWORD) + "\r\n";
    // 2097152 is 2 * 1024 * 1024. The body is not sent, so the test would wait in vain if the
    // server read it before answering.
    QTest::newRow("declared 2 MiB, body not sent") << post + "Content-Length: 2097152\r\n\r\n"
                                                   << QByteArray() << 413;
    // 1048577 is the limit plus one. The first answer read must be the 413, not an interim 100
    // asking for the body.
    QTest::newRow("one byte over the limit")
        << post + "Content-Length: 1048577\r\nExpect: 100-continue\r\n\r\n"
        << QByteArray() << 413;
    QTest::newRow("1000 bytes") << post + "Content-Length: 1000\r\n\r\n"
                                << QByteArray(1000, 'a') << 200;
    // 600000 bytes, with the size line in hex as 927c0. One such chunk is within the limit and two
    // make 1200000, so the sizes have to be added up across chunks.
    QByteArray chunk = QByteArray::number(600000, 16) + "\r\n" + QByteArray(600000, 'b') + "\r\n";
    QTest::newRow("chunked over the limit") << post + "Transfer-Encoding: chunked\r\n\r\n"
                                            << chunk + chunk + "0\r\n\r\n"
                                            << 413;
    QTest::newRow("chunked within the limit") << post + "Transfer-Encoding: chunked\r\n\r\n"
                                              << QByteArray("5\r\nhello\r\n0\r\n\r\n") << 200;
}

void TestHttpApi::bodyLimit()
{
    QFETCH(QByteArray, head);
    QFETCH(QByteArray, body);
    QFETCH(int, status);

    RawClient client;
    QVERIFY(client.connectTo(port_));
    client.send(head);
    // An empty body column means that the head alone must bring the answer.
    if (!body.isEmpty())
        client.send(body);
    Response r;
    QVERIFY(client.read(r));
    QCOMPARE(r.status, status);
    if (status == 413) {
        QCOMPARE(r.body, QByteArray("{\n    \"message\": \"Payload Too Large\",\n"
                                    "    \"result\": 33554845\n}\n"));
        QCOMPARE(r.header("Content-Type"), QByteArray("application/json"));
        // After a 413 the connection has to close: the rest of the body may still be on its way
        // and could not be told from a new request.
        QVERIFY(client.waitClosed());
    } else {
        QCOMPARE(jsonOf(r).value("result").toInt(-1), 0);
    }
}

// The client holds its body back until the interim answer arrives. A server that waited for the
// body first would leave both sides waiting.
void TestHttpApi::continueWithinLimit()
{
    RawClient client;
    QVERIFY(client.connectTo(port_));
    client.send("POST /cashboxversion.json HTTP/1.1\r\nHost: x\r\nAuthorization: "
                + basic(CannedRegister::LOGIN, CannedRegister::PASSWORD)
                + "\r\nContent-Length: 4\r\nExpect: 100-continue\r\n\r\n");
    Response interim;
    QVERIFY(client.read(interim));
    QCOMPARE(interim.status, 100);
    QCOMPARE(interim.reason, QByteArray("Continue"));
    // Four bytes, as declared: the two spaces fill up the length and are harmless after JSON.
    client.send("{}  ");
    Response r;
    QVERIFY(client.read(r));
    QCOMPARE(r.status, 200);
    QCOMPARE(jsonOf(r).value("result").toInt(-1), 0);
}

// Shows that a second request on a connection waits for the first answer, while other connections
// are still served. The register is told to hold the status command, which keeps the first answer
// open for as long as the test needs.
void TestHttpApi::pipelinedInOrder()
{
    register_.hold(CoreApiConst::OpGetStatus);
    const int before = register_.takenCount();

    RawClient pipelined;
    QVERIFY(pipelined.connectTo(port_));
    // Both requests go out in a single send, without waiting for an answer in between.
    pipelined.send(get("/api350/v1/cashboxstatus.json")
                   + get("/api350/v1/availablecashiernames.json"));
    // Waits until the status command has really reached the register; without this the counts
    // below would depend on timing.
    QVERIFY(register_.waitTaken(before + 1));

    // Another connection is served while the first answer is held; the second request of
    // the pipelined connection has not reached the register.
    const Response other = RawClient::request(port_, get("/coreversion.json"));
    QCOMPARE(other.status, 200);
    QCOMPARE(register_.takenCount(), before + 1);

    // The release must come before the reads, because the first answer cannot arrive while its
    // command is held.
    register_.release();
    Response first, second;
    QVERIFY(pipelined.read(first));
    QVERIFY(pipelined.read(second));
    // Replaces the held command so that later status requests are not kept waiting. It stands
    // ahead of the checks below, since a failing check leaves the function at once.
    register_.hold(CoreApiConst::RemoteCommand(0));
    QVERIFY(jsonOf(first).contains("status"));
    QVERIFY(jsonOf(second).contains("cashiers"));
    // Skips what earlier functions left in the list, so that just the two pipelined commands
    // remain, in the order they were taken.
    const QList<CoreTransaction> taken = register_.taken().mid(before);
    QCOMPARE(taken.size(), 2);
    QCOMPARE(taken.at(0).operation(), CoreApiConst::OpGetStatus);
    QCOMPARE(taken.at(1).operation(), CoreApiConst::OpGetCashierNames);
}

void TestHttpApi::accessLogMasksSecrets()
{
    LogCapture log;
    const QByteArray credentials = basic(CannedRegister::LOGIN, CannedRegister::PASSWORD);
    // The secrets sit at different depths and in different types: a text, a number and a text
    // inside a list.
    const QByteArray body =
        R"({"document": {"password": "Zq7Kp3", "pin": 4321, "list": [{"pin": "9876"}]}})";
    const Response r = RawClient::request(
        port_, "POST /cashboxversion.json?x=1 HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: "
                   + credentials + "\r\nContent-Type: application/json\r\nContent-Length: "
                   + QByteArray::number(body.size()) + "\r\n\r\n" + body);
    QCOMPARE(r.status, 200);

    const QList<LogCapture::Line> access = log.category("access");
    QCOMPARE(access.size(), 1);
    QCOMPARE(access.first().type, QtWarningMsg);
    const QString line = access.first().text;
    QVERIFY2(line.contains("/cashboxversion.json?x=1 200 "), qPrintable(line));
    QVERIFY(line.contains("Content-Type"));
    QVERIFY(!line.contains("Authorization", Qt::CaseInsensitive));
    // The logged body is written anew, compact and with sorted keys. The number 4321 turns into
    // the text "***", so not even its type or length can be read from the log.
    QVERIFY(line.contains(R"({"document":{"list":[{"pin":"***"}],"password":"***","pin":"***"}})"));
    QVERIFY(line.contains("\"modelData\""));
    // Searches the whole capture, not just the access lines. mid(6) drops the "Basic " in front,
    // which leaves the encoded credentials to look for.
    for (const QString &secret :
         {QStringLiteral("Zq7Kp3"), QStringLiteral("4321"), QStringLiteral("9876"),
          QString::fromLatin1(credentials.mid(6)), CannedRegister::PASSWORD})
        QVERIFY2(log.containing(secret).isEmpty(), qPrintable(secret));
}

// These rows need no connection, since errorJson() is called directly. An empty message asks for
// the standard phrase of the status, while a given text takes its place and is put into Latin
// letters.
void TestHttpApi::errorJsonBodies_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QByteArray>("json");

    QTest::newRow("404 phrase") << 404 << QString()
                                << QByteArray("{\n    \"message\": \"Not Found\",\n"
                                              "    \"result\": 33554836\n}\n");
    QTest::newRow("502 phrase") << 502 << QString()
                                << QByteArray("{\n    \"message\": \"Bad Gateway\",\n"
                                              "    \"result\": 33554934\n}\n");
    QTest::newRow("401 Russian text")
        << 401 << QStringLiteral("Доступ запрещен")
        << QByteArray("{\n    \"message\": \"DOSTUP ZAPRESCHEN\",\n    \"result\": 33554833\n}\n");
    // 425 has no entry in the phrase table, so the message is empty, but the key is still there
    // and the result is still 33554432 + 425 = 33554857.
    QTest::newRow("no phrase") << 425 << QString()
                               << QByteArray("{\n    \"message\": \"\",\n"
                                             "    \"result\": 33554857\n}\n");
}

void TestHttpApi::errorJsonBodies()
{
    QFETCH(int, status);
    QFETCH(QString, message);
    QFETCH(QByteArray, json);
    QCOMPARE(BaseHttpWorker::errorJson(status, message), json);
}

// The second column is what toLatin() gives and the third what toLatin1() gives. They differ just
// where a character has no place in Latin-1.
void TestHttpApi::transliteration_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("latin");
    QTest::addColumn<QString>("errorMessage");

    QTest::newRow("lower-case Cyrillic")
        << QStringLiteral("Неверный пароль") << QStringLiteral("NEVERNYJ PAROL'")
        << QStringLiteral("NEVERNYJ PAROL'");
    // One letter can become several: ё gives JO and щ gives SCH. № becomes # and the hard sign an
    // apostrophe, and lower-case Cyrillic comes out in capitals.
    QTest::newRow("multi-letter and sign")
        << QStringLiteral("ёж щука №5 Юля ъ") << QStringLiteral("JOZH SCHUKA #5 JULJA '")
        << QStringLiteral("JOZH SCHUKA #5 JULJA '");
    // ö and ß exist in Latin-1 and stay as they are, in their own case. Ω and ї pass through
    // toLatin() unchanged and become question marks in toLatin1().
    QTest::newRow("Latin kept, outside Latin-1 as ?")
        << QStringLiteral("Größe Ω ї") << QStringLiteral("Größe Ω ї")
        << QStringLiteral("Größe ? ?");
}

void TestHttpApi::transliteration()
{
    QFETCH(QString, text);
    QFETCH(QString, latin);
    QFETCH(QString, errorMessage);
    QCOMPARE(transliteration::toLatin(text), latin);
    QCOMPARE(transliteration::toLatin1(text), errorMessage);
    // Reads the message back out of an error body, to show that errorJson() uses the Latin-1 form
    // and not the plain toLatin() one.
    const QJsonObject body = QJsonDocument::fromJson(BaseHttpWorker::errorJson(400, text)).object();
    QCOMPARE(body.value("message").toString(), errorMessage);
}

void TestHttpApi::reasonPhrases()
{
    QCOMPARE(HttpReasonPhrases::map().size(), 59);
    QCOMPARE(HttpReasonPhrases::phrase(302), QStringLiteral("Found"));
    QCOMPARE(HttpReasonPhrases::phrase(413), QStringLiteral("Payload Too Large"));
    QCOMPARE(HttpReasonPhrases::phrase(422), QStringLiteral("Unprocessable Entity"));
    QCOMPARE(HttpReasonPhrases::phrase(511), QStringLiteral("Network Authentication Required"));
    // Codes without an entry, both inside and between the used ranges, must give an empty phrase
    // and not that of a neighbour.
    for (const int missing : {103, 306, 418, 425, 509})
        QVERIFY2(HttpReasonPhrases::phrase(missing).isEmpty(),
                 qPrintable(QString::number(missing)));
    // The keys come in ascending order, so the first and the last are the bounds of the table.
    const QList<int> codes = HttpReasonPhrases::map().keys();
    QCOMPARE(codes.first(), 100);
    QCOMPARE(codes.last(), 511);
}

// Two flags arrive inverted: raw clears toExt and silent clears printResult, so both columns are
// true when nothing is asked for. brief is passed on as it is.
void TestHttpApi::queryFlags_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("externalId");
    QTest::addColumn<bool>("toExt");
    QTest::addColumn<bool>("printResult");
    QTest::addColumn<bool>("brief");

    QTest::newRow("none") << QString() << QString() << true << true << false;
    // silent takes the word "true" in any case as well as a number, whereas for raw the word does
    // not count, as statusRaw() shows.
    QTest::newRow("keys in any case") << "ExternalId=%20a%20&RAW=1&Silent=TRUE&BRIEF=5"
                                      << "a" << false << false << true;
    // Any number other than 0 sets a flag, so silent=5 works like silent=1, and raw=0 is the same
    // as leaving raw out.
    QTest::newRow("silent 5, raw 0") << "silent=5&raw=0" << QString() << true << false << false;
    QTest::newRow("silent 0, brief no")
        << "silent=0&brief=no" << QString() << true << true << false;
    // A key with a blank value counts as not given, and an external id made of spaces is trimmed
    // to an empty one.
    QTest::newRow("blank values") << "silent=&externalid=%20%20&brief=" << QString() << true << true
                                  << false;
    // The two spellings are one key, so raw=0 replaces the earlier raw=1 and the external form
    // stays on.
    QTest::newRow("later key wins") << "raw=1&RAW=0" << QString() << true << true << false;
}

void TestHttpApi::queryFlags()
{
    QFETCH(QString, query);
    QFETCH(QString, externalId);
    QFETCH(bool, toExt);
    QFETCH(bool, printResult);
    QFETCH(bool, brief);

    // The counters route copies every query flag into its request.
    const QByteArray auth =
        "Authorization: " + basic(CannedRegister::LOGIN, CannedRegister::PASSWORD) + "\r\n";
    const QByteArray path =
        "/api350/v1/cyclecounters.json" + (query.isEmpty() ? QByteArray() : "?" + query.toLatin1());
    // The 200 shows that the log-in went through, so the last transaction taken is the counters
    // command and not the password check before it.
    QCOMPARE(RawClient::request(port_, get(path, auth)).status, 200);
    const CoreTransaction t = register_.taken().last();
    QCOMPARE(t.externalId(), externalId);
    QCOMPARE(t.toExt(), toExt);
    QCOMPARE(t.printResult(), printResult);
    QCOMPARE(t.briefReceipt(), brief);
}

// A QCoreApplication is enough here: the sockets and threads need Qt's core, but no window system.
QTEST_GUILESS_MAIN(TestHttpApi)
#include "tst_httpapi.moc"
