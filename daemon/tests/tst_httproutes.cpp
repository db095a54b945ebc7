// The status and version routes over loopback against the real register thread and the
// register emulator on a pseudo-terminal: what the routes answer from real register data,
// and that a refused log-in sends no frame to the register.
#include "tests/harness/workerharness.h"
#include "tests/httptestsupport.h"

#include <QDeadlineTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using namespace httptest;

namespace {

// The password itself holds a colon, so the decoded credentials read "su:Su:Pass-1" and only a
// split at the first colon gives the right pair. wrongPassword() sends the piece between the two
// colons.
const QString SU_PASSWORD = QStringLiteral("Su:Pass-1");

// A body that is not a JSON object gives an empty object here. The checks therefore read "result"
// with toInt(-1): a missing code shows as -1 and cannot pass for the success code 0.
QJsonObject jsonOf(const Response &response)
{
    return QJsonDocument::fromJson(response.body).object();
}

// Gives a whole header line with its CRLF, ready to be put among a request's headers. The name is
// a parameter so that a test can send it in another letter case.
QByteArray suHeader(const QByteArray &name = "Authorization")
{
    return name + ": " + basic(QStringLiteral("su"), SU_PASSWORD) + "\r\n";
}

} // namespace

// The test functions share one harness and one server, started once. QtTest runs the slots in the
// order of their declaration, and what one leaves in the journal stays for the next, so a test
// that reads the journal has to clear it first.
class TestHttpRoutes : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void statusWithoutLogIn();
    void versionWithLogIn();
    void refusedLogInSendsNoFrame();
    void wrongPassword();
    void cashierNames();
    void counters();
    void headAnswers();

private:
    std::unique_ptr<WorkerHarness> h_;
    // Declared after the harness, so that it is also destroyed before it if cleanupTestCase() does
    // not run.
    std::unique_ptr<HttpServerThread> server_;
    quint16 port_ = 0;
};

// The worker is started before the server, so that a register thread is there when the first
// request comes in. A failed check returns at once, and QtTest then runs none of the test
// functions.
void TestHttpRoutes::initTestCase()
{
    h_ = std::make_unique<WorkerHarness>();
    QVERIFY2(h_->prepare(0), qPrintable(h_->error()));
    // Just one cashier, with every permission: cashierNames() counts on the single entry, and
    // suHeader() logs in with the same name and password.
    h_->setCashiers(
        {WorkerHarness::cashier(Cashier::SUPER_USER_ID, QStringLiteral("su"), SU_PASSWORD, 1,
                                Cashier::Permissions::fromInt(Cashier::ALL_PERMISSIONS))});
    QVERIFY(h_->startWorker());
    server_ = std::make_unique<HttpServerThread>();
    QVERIFY(server_->startServer());
    port_ = server_->port();
}

void TestHttpRoutes::cleanupTestCase()
{
    // The server goes first, so that no route can still be using the worker while the harness is
    // torn down.
    server_.reset();
    h_.reset();
}

void TestHttpRoutes::statusWithoutLogIn()
{
    const Response r = RawClient::request(port_, get("/api350/v1/cashboxstatus.json"));
    QCOMPARE(r.status, 200);
    const QJsonObject body = jsonOf(r);
    QCOMPARE(body.value("result").toInt(-1), 0);
    QCOMPARE(body.value("status").toObject().value("model").toObject().value("serial").toString(),
             testsupport::sampleRegistration().serial());

    const Response raw = RawClient::request(port_, get("/api350/v1/cashboxstatus.json?RAW=1"));
    // QJsonObject::keys() is sorted, so the expected list has to be in alphabetical order,
    // whatever the order in the body.
    QCOMPARE(jsonOf(raw).keys(), QStringList({"data", "descr", "result", "uid"}));
    QCOMPARE(jsonOf(raw).value("uid").toString().size(), 28);
}

void TestHttpRoutes::versionWithLogIn()
{
    // The header name is sent in lower case, since HTTP header names do not depend on case. The
    // request further down uses the usual spelling and another path, and must get the same body
    // byte for byte.
    const Response r =
        RawClient::request(port_, get("/cashboxversion.json", suHeader("authorization")));
    QCOMPARE(r.status, 200);
    const QJsonObject body = jsonOf(r);
    QCOMPARE(body.keys(), QStringList({"modelData", "result"}));
    QCOMPARE(body.value("result").toInt(-1), 0);
    const QJsonObject model = body.value("modelData").toObject();
    QCOMPARE(model.keys(), QStringList({"model", "modelName", "serial", "srvModel", "version"}));
    QCOMPARE(model.value("serial").toString(), testsupport::sampleRegistration().serial());
    QCOMPARE(RawClient::request(port_, get("/api350/v1/cashboxserial.json", suHeader())).body,
             r.body);
}

void TestHttpRoutes::refusedLogInSendsNoFrame()
{
    // Bring the link up first, so that the journal shows only what follows.
    QCOMPARE(RawClient::request(port_, get("/api350/v1/cashboxstatus.json")).status, 200);
    h_->clearJournal();
    // Two refusals: no header at all, and the right login and password under the scheme word
    // "basic" in lower case. Unlike the header's name, the scheme's spelling counts here.
    for (const QByteArray &extra :
         {QByteArray(),
          "Authorization: " + basic("su", SU_PASSWORD).replace("Basic", "basic") + "\r\n"}) {
        const Response r = RawClient::request(port_, get("/cashboxversion.json", extra));
        QCOMPARE(r.status, 401);
        QCOMPARE(jsonOf(r).value("message").toString(), QStringLiteral("DOSTUP ZAPRESCHEN"));
    }
    // An empty journal after both requests shows that the refusal came before any exchange with
    // the register.
    QVERIFY(h_->requestCodes().isEmpty());
}

void TestHttpRoutes::wrongPassword()
{
    // "Su" is what a split at every colon would leave of the real password, so a log-in that cut
    // the password short would let this request through.
    const Response r = RawClient::request(
        port_, get("/cashboxversion.json", "Authorization: " + basic("su", "Su") + "\r\n"));
    QCOMPARE(r.status, 401);
    QCOMPARE(r.header("WWW-Authenticate"), QByteArray("Basic realm=\"qtzb_Xa4Lp9RwEc2T:\""));
    QCOMPARE(jsonOf(r).value("message").toString(), QStringLiteral("NEVERNYJ PAROL'"));
    QCOMPARE(jsonOf(r).value("result").toInt(), 33554833);
}

void TestHttpRoutes::cashierNames()
{
    const Response r = RawClient::request(port_, get("/api350/v1/availablecashiernames.json"));
    QCOMPARE(r.status, 200);
    const QJsonObject body = jsonOf(r);
    QCOMPARE(body.value("result").toInt(-1), 0);
    const QJsonArray cashiers = body.value("cashiers").toArray();
    QCOMPARE(cashiers.size(), 1);
    QCOMPARE(cashiers.first().toObject().value("login").toString(), QStringLiteral("su"));
    // Searches the raw bytes and not one field, so the word is found at any depth of the answer.
    QVERIFY(!r.body.contains("password"));
}

void TestHttpRoutes::counters()
{
    const Response fs = RawClient::request(port_, get("/api350/v1/fscounters.json", suHeader()));
    QCOMPARE(fs.status, 200);
    QCOMPARE(jsonOf(fs).value("result").toInt(-1), 0);
    QVERIFY(jsonOf(fs).contains("fsCounters"));
    const Response cycle =
        RawClient::request(port_, get("/api350/v1/cyclecounters.json", suHeader()));
    QCOMPARE(jsonOf(cycle).value("result").toInt(-1), 0);
    QVERIFY(jsonOf(cycle).contains("cycleCounters"));
    // Without a log-in the frame refuses before any transaction.
    QCOMPARE(RawClient::request(port_, get("/api350/v1/fscounters.json")).status, 401);
}

void TestHttpRoutes::headAnswers()
{
    // A HEAD is answered with the head its GET gets, "Content-Length" included, and no body;
    // one to a route without GET with 405 and "Allow", and so is one to a route that needs a
    // log-in, whose GET would run a register operation (a shift's open makes a document). The
    // connection goes on: the GET behind them is answered whole, right after their heads.
    RawClient client;
    QVERIFY(client.connectTo(port_));
    // All four requests leave in one write, so the answers come back to back and have to be told
    // apart in the order of the requests.
    client.send("HEAD /api350/v1/cashboxstatus.json HTTP/1.1\r\nHost: x\r\n\r\n"
                "HEAD /api350/v1/receipt.json HTTP/1.1\r\nHost: x\r\n"
                + suHeader() + "\r\nHEAD /api350/v1/cycleopen.json HTTP/1.1\r\nHost: x\r\n"
                + suHeader() + "\r\nGET /api350/v1/cashboxstatus.json HTTP/1.1\r\nHost: x\r\n\r\n");
    QByteArray wire;
    QList<Response> heads;
    QByteArray body;
    // Parses everything received so far from the start on each call, so a partial answer needs no
    // saved state. Since a HEAD has no body, the next head begins right after the blank line; a
    // body sent by mistake would spoil the next status line.
    const auto parse = [&]() {
        heads.clear();
        qsizetype at = 0;
        for (int i = 0; i < 4; ++i) {
            const qsizetype end = wire.indexOf("\r\n\r\n", at);
            if (end < 0)
                return false;
            Response head;
            const QList<QByteArray> lines = wire.mid(at, end - at).split('\n');
            head.status = lines.first().split(' ').value(1).toInt();
            // Splitting at the line feed leaves a carriage return on each line, which trimmed()
            // takes off the value.
            for (qsizetype l = 1; l < lines.size(); ++l) {
                const qsizetype colon = lines.at(l).indexOf(':');
                head.headers.append(
                    {lines.at(l).left(colon).trimmed(), lines.at(l).mid(colon + 1).trimmed()});
            }
            heads.append(head);
            at = end + 4;
        }
        body = wire.mid(at);
        // "At least" ends the wait even when too much has arrived; the exact comparison of the
        // sizes below then reports the surplus.
        return body.size() >= heads.last().header("Content-Length").toLongLong();
    };
    const QDeadlineTimer deadline(WAIT_MS);
    while (!parse() && !deadline.hasExpired()) {
        // Bytes already buffered are taken first, because waitForReadyRead() waits for new ones.
        // The short wait lets the loop look at the deadline again.
        if (client.socket().bytesAvailable() > 0 || client.socket().waitForReadyRead(100))
            wire += client.socket().readAll();
    }
    QVERIFY2(parse(), wire.constData());
    QCOMPARE(heads.at(0).status, 200);
    QCOMPARE(heads.at(1).status, 405);
    QCOMPARE(heads.at(1).header("Allow"), QByteArray("POST, OPTIONS"));
    QCOMPARE(heads.at(2).status, 405);
    // The route does list GET, yet its HEAD is refused: "Allow" names the route's methods, and
    // HEAD is not among them.
    QCOMPARE(heads.at(2).header("Allow"), QByteArray("GET, POST, OPTIONS"));
    QCOMPARE(heads.at(3).status, 200);
    QCOMPARE(body.size(), heads.at(3).header("Content-Length").toLongLong());
    QCOMPARE(jsonOf(Response{200, {}, {}, body}).value("result").toInt(-1), 0);
    // The HEAD's length is its GET's: the status is the same in both.
    QCOMPARE(heads.at(0).header("Content-Length"), heads.at(3).header("Content-Length"));
    QCOMPARE(heads.at(0).header("Content-Type"), QByteArray("application/json"));
}

QTEST_GUILESS_MAIN(TestHttpRoutes)
#include "tst_httproutes.moc"
