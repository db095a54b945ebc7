// The running daemon under hostile load and bad input, over real HTTP on loopback: floods of
// requests against the bound of waiting ones, requests whose clients go once they wait for the
// register, status requests sharing one read, the time-outs and caps of connections (short
// settings in "api.cfg"), chunk sizes, heads that hide a request in their body (refused, the
// hidden request never served, also from clients that go at once), outside input in the logs,
// deep and long print markup in print jobs and receipt headers, and control characters in
// upload names.
#include "tests/harness/daemonfixture.h"
#include "tests/shiftreceiptroutes.h"

#include <QJsonDocument>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSettings>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>
#include <vector>

namespace {

using Reply = DaemonFixture::Reply;

constexpr int WAIT_MS = 30000;
const QByteArray STATUS = "/api350/v1/cashboxstatus.json";
const QByteArray COUNTERS = "/api350/v1/fscounters.json";
const QByteArray FULL_CLEAR = "/api350/v1/fullclear.json";
// A route that takes a body, after su's log-in: a body that is no JSON is answered 400.
const QByteArray SAVE_CASHIER = "/api350/v1/savecashier.json";
// Stands for su's credentials in the rows' bytes.
const QByteArray SU_AUTH = "<su>";

const QJsonObject BUSY{{QStringLiteral("message"), QStringLiteral("Service Unavailable")},
                       {QStringLiteral("result"), 33554935}};

// Puts the keys into the "API_CONFIG" group of the fixture's "api.cfg".
bool writeApiKeys(DaemonFixture &fx, const QVariantMap &keys)
{
    QSettings api(fx.dataDir() + QStringLiteral("/cfg/api.cfg"), QSettings::IniFormat);
    api.beginGroup(QStringLiteral("API_CONFIG"));
    for (auto it = keys.cbegin(); it != keys.cend(); ++it)
        api.setValue(it.key(), it.value());
    api.endGroup();
    api.sync();
    return api.status() == QSettings::NoError;
}

// A connection of the test's own, which may stay open, half-written.
std::unique_ptr<QTcpSocket> openConnection(quint16 port)
{
    auto socket = std::make_unique<QTcpSocket>();
    socket->connectToHost(QHostAddress::LocalHost, port);
    if (!socket->waitForConnected(WAIT_MS))
        return nullptr;
    return socket;
}

void write(QTcpSocket &socket, const QByteArray &bytes)
{
    socket.write(bytes);
    socket.waitForBytesWritten(WAIT_MS);
}

// Whether the daemon closed the connection, waiting up to ms for it.
bool closedByDaemon(QTcpSocket &socket, int ms = WAIT_MS)
{
    if (socket.state() == QAbstractSocket::UnconnectedState)
        return true;
    QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired()) {
        socket.waitForReadyRead(50);
        socket.readAll();
        if (socket.state() == QAbstractSocket::UnconnectedState)
            return true;
    }
    return false;
}

// The log lines that carry the text, each trimmed.
QStringList linesWith(const QString &log, const QString &text)
{
    QStringList out;
    for (const QString &line : log.split(QLatin1Char('\n'))) {
        if (line.contains(text))
            out << line.trimmed();
    }
    return out;
}

// Plain text, not a pattern: the log holds thousands of lines by now.
int countOf(const QString &text, const QString &part)
{
    return int(text.count(part));
}

// The frames with the code the register received from the journal's entry from on.
int framesFrom(const QStringList &journal, qsizetype from, quint16 code)
{
    const QString frame =
        QStringLiteral(" in frame code=0x%1 ").arg(code, 4, 16, QLatin1Char('0')).toLower();
    int count = 0;
    for (qsizetype i = from; i < journal.size(); ++i)
        count += journal.at(i).contains(frame) ? 1 : 0;
    return count;
}

// Each status read asks for the register's clock once.
constexpr quint16 CLOCK_READ = 0x103;
constexpr quint16 RECEIPT_START = 0x15;
constexpr quint16 COUNTERS_READ = 0x36;

// Waits, by the clock and at most ms, until the daemon's log satisfies the predicate. Each look
// reads every log file whole, which takes long once the earlier rows have filled them: a limit
// counted in tries, as QTRY_* count, would stretch with it.
bool waitForLog(const DaemonFixture &fx, const std::function<bool(const QString &)> &ready,
                int ms = WAIT_MS)
{
    const QDeadlineTimer deadline(ms);
    while (!ready(fx.daemonLog())) {
        if (deadline.hasExpired())
            return false;
        QTest::qWait(DaemonFixture::POLL_MS);
    }
    return true;
}

QByteArray receiptBody()
{
    return QJsonDocument(QJsonObject{{"document", QJsonObject::fromVariantMap(
                                                      testsupport::sampleReceiptDocument())}})
        .toJson(QJsonDocument::Compact);
}

// A status request with the fixture's credentials, its query tagged so that its access line is
// found.
QByteArray smuggledRequest(const DaemonFixture &fx, const QString &tag)
{
    return "GET " + STATUS + "?tag=" + tag.toUtf8()
           + " HTTP/1.1\r\nHost: x\r\nAuthorization: " + fx.suAuth() + "\r\n\r\n";
}

QByteArray deepMarkup(int depth)
{
    return QByteArray("[b]").repeated(depth) + "x";
}

} // namespace

class TestDaemonLoad : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void floodOfStatusRequests();
    void heldRequestsBound();
    void loginLoggedEscaped();
    void longQueriesCutInTheLogs();
    void markupOpenElementsBounded();
    void receiptWithDeepHeader();
    void restoreWithDeepHeader();
    void receiptOfAGoneClient();
    void defaultBodiesInFlight();
    void uploadNameWithControlCharacter_data();
    void uploadNameWithControlCharacter();

    void timeouts_data();
    void timeouts();
    void connectionCap();
    void bodiesInFlight();
    void chunkSizeBeyondTheLimit_data();
    void chunkSizeBeyondTheLimit();
    void manySmallChunks();
    void ambiguousHeadsRefused_data();
    void ambiguousHeadsRefused();
    void smuggledRequestsClosedAtRandom();

    void routedStatusRequestsAbandoned();
    void concurrentStatusRequestsShareARead();
    void receiptOfAClientGoneBeforeOrAfterItsStart_data();
    void receiptOfAClientGoneBeforeOrAfterItsStart();

private:
    // The daemon with short time-outs and small caps, started on first use.
    DaemonFixture &bounded();
    // Counter requests on connections of their own, sent while the register holds its reply
    // to the first of them; empty when that does not come about.
    std::vector<std::unique_ptr<httptest::RawClient>> heldRequests(int count);
    // A counter request is refused with 503 while the register still holds.
    void refusedAtOnce();

    std::unique_ptr<DaemonFixture> fx_;
    std::unique_ptr<DaemonFixture> bounded_;
};

void TestDaemonLoad::initTestCase()
{
    QLocale::setDefault(QLocale::c());
    fx_ = std::make_unique<DaemonFixture>();
    DaemonFixture::Options options;
    options.fiscalised = true;
    options.cycleOpen = true;
    // Its rows load the whole daemon from 127.0.0.1: one address may take all of it.
    options.beforeStart = [](DaemonFixture &fx) {
        return writeApiKeys(
            fx, {{"maxWaitingRequestsPerAddress", 64}, {"maxConnectionsPerAddress", 256}});
    };
    QVERIFY2(fx_->prepare(options), qPrintable(fx_->error()));
    QVERIFY2(fx_->start(), qPrintable(fx_->error()));
    // su logs in once, as a cashier does at the start of the day: the register has accepted
    // its credentials, whose requests may then take the places kept for such.
    QCOMPARE(fx_->get("/api350/v1/login.json").status, 200);
}

void TestDaemonLoad::init()
{
    // The functions share the daemons: one that a failed function left down (killed, and the
    // function ended before its start) is started again, so that the failure stays its own.
    QVERIFY(fx_);
    QVERIFY2(fx_->restartIfDown(), qPrintable(fx_->error()));
    if (bounded_)
        QVERIFY2(bounded_->restartIfDown(), qPrintable(bounded_->error()));
}

void TestDaemonLoad::cleanupTestCase()
{
    bounded_.reset();
    fx_.reset();
}

DaemonFixture &TestDaemonLoad::bounded()
{
    if (!bounded_) {
        bounded_ = std::make_unique<DaemonFixture>();
        DaemonFixture::Options options;
        options.beforeStart = [](DaemonFixture &fx) {
            return writeApiKeys(fx, {{"headTimeout", 1},
                                     {"bodyTimeout", 3},
                                     {"idleTimeout", 3},
                                     {"maxConnections", 40},
                                     {"maxConnectionsPerAddress", 40},
                                     {"maxBodiesInFlight", 1572864}});
        };
        if (!bounded_->prepare(options) || !bounded_->start())
            qWarning().noquote() << "bounded daemon:" << bounded_->error();
    }
    return *bounded_;
}

void TestDaemonLoad::floodOfStatusRequests()
{
    // 3000 status requests one after another, none of their answers read, each connection
    // closed at once: the daemon stays up and refuses what is over its bound.
    const QByteArray request = fx_->requestBytes("GET", STATUS, {}, QByteArray(), false);
    for (int i = 0; i < 3000; ++i) {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, fx_->port());
        QVERIFY(socket.waitForConnected(WAIT_MS));
        socket.write(request);
        socket.waitForBytesWritten(WAIT_MS);
        socket.close();
    }
    QTRY_COMPARE_WITH_TIMEOUT(fx_->get(STATUS, {}, false).status, 200, WAIT_MS);
    const Reply status = fx_->get(STATUS, {}, false);
    QCOMPARE(status.json().value("result").toInt(-1), 0);

    static const QRegularExpression busy(QStringLiteral("cashboxstatus\\.json 503 \\d+"));
    QVERIFY2(fx_->daemonLog().count(busy) > 0, "no request was refused with 503");
}

std::vector<std::unique_ptr<httptest::RawClient>> TestDaemonLoad::heldRequests(int count)
{
    // The register holds its first reply to the counters (0x36): the requests wait for it.
    std::vector<std::unique_ptr<httptest::RawClient>> clients;
    if (!fx_->addEmulatorFault(QStringLiteral("first-byte-delay=4000@0x36")))
        return clients;
    const qsizetype before = fx_->journal().size();
    for (int i = 0; i < count; ++i) {
        clients.push_back(std::make_unique<httptest::RawClient>());
        if (!clients.back()->connectTo(fx_->port()))
            return {};
        clients.back()->send(fx_->requestBytes("GET", COUNTERS));
    }
    const bool held = fx_->waitJournal([before](const QStringList &journal) {
        for (qsizetype i = before; i < journal.size(); ++i) {
            if (journal.at(i).contains(QLatin1String("in frame code=0x0036")))
                return true;
        }
        return false;
    });
    return held ? std::move(clients) : std::vector<std::unique_ptr<httptest::RawClient>>();
}

void TestDaemonLoad::refusedAtOnce()
{
    const qsizetype asked = fx_->journal().size();
    const Reply refused = fx_->get(COUNTERS);
    QCOMPARE(refused.status, 503);
    QCOMPARE(refused.json(), BUSY);
    const QStringList journal = fx_->journal();
    for (qsizetype i = asked; i < journal.size(); ++i)
        QVERIFY2(!journal.at(i).contains(QLatin1String("first-byte-delay")),
                 "the register answered before the refusal");
}

void TestDaemonLoad::heldRequestsBound()
{
    // With 64 requests waiting, the 65th is answered at once, without asking the register.
    auto clients = heldRequests(64);
    QCOMPARE(int(clients.size()), 64);
    refusedAtOnce();

    // Two clients go while they wait: they are not answered, and count once.
    const QLatin1String gone("not answered, its client has gone");
    const qsizetype goneBefore = fx_->daemonLog().count(gone);
    clients.front().reset();
    clients.back().reset();
    for (auto &client : clients) {
        if (!client)
            continue;
        Reply reply;
        QVERIFY(client->read(reply));
        QCOMPARE(reply.status, 200);
    }
    QTRY_COMPARE_WITH_TIMEOUT(fx_->daemonLog().count(gone), goneBefore + 2, WAIT_MS);

    // The bound is whole again: 64 wait, the 65th is refused.
    clients = heldRequests(64);
    QCOMPARE(int(clients.size()), 64);
    refusedAtOnce();
    for (auto &client : clients) {
        Reply reply;
        QVERIFY(client->read(reply));
        QCOMPARE(reply.status, 200);
    }
    QVERIFY(fx_->clearEmulatorFaults());
}

void TestDaemonLoad::loginLoggedEscaped()
{
    // A line break in a Basic login name cannot write a line of its own.
    const QByteArray forged =
        httptest::basic(QStringLiteral("x\nLOGIN su accepted\r"), QStringLiteral("wrong"));
    const Reply r = fx_->get(COUNTERS, {{"Authorization", forged}});
    QCOMPARE(r.status, 401);
    QCOMPARE(fx_->get("/coreversion.json", {}, false).status, 200);

    const QString log = fx_->daemonLog();
    QVERIFY(log.contains(QLatin1String("LOGIN x\\nLOGIN su accepted\\r")));
    const QStringList lines = log.split(QLatin1Char('\n'));
    for (qsizetype i = 1; i < lines.size(); ++i)
        QVERIFY2(!lines.at(i).trimmed().startsWith(QLatin1String("LOGIN su accepted")),
                 qPrintable(lines.mid(i - 3, 4).join(QLatin1Char('|'))));
}

void TestDaemonLoad::longQueriesCutInTheLogs()
{
    const QStringList logsBefore =
        QDir(fx_->dataDir() + QStringLiteral("/logs")).entryList(QDir::Files, QDir::Name);
    QVERIFY(!logsBefore.isEmpty());
    QMap<QString, QByteArray> firstLines;
    for (const QString &name : logsBefore) {
        QFile file(fx_->dataDir() + QStringLiteral("/logs/") + name);
        QVERIFY(file.open(QIODevice::ReadOnly));
        firstLines.insert(name, file.readLine());
    }

    // One request: what the logs take of its query is cut at 2048 characters.
    const QByteArray path = FULL_CLEAR + "?q=" + QByteArray(60000, 'q');
    QCOMPARE(fx_->get(path, {}, false).status, 401);
    QCOMPARE(fx_->get("/coreversion.json", {}, false).status, 200);
    // In the main log and in the access log.
    QStringList lines;
    int files = 0;
    for (const QString &name : logsBefore) {
        QFile file(fx_->dataDir() + QStringLiteral("/logs/") + name);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QStringList found =
            linesWith(QString::fromUtf8(file.readAll()), QStringLiteral("fullclear.json?q=q"));
        files += found.isEmpty() ? 0 : 1;
        lines += found;
    }
    QVERIFY2(files >= 2, qPrintable(logsBefore.join(QLatin1Char(' '))));
    static const QRegularExpression cut(QStringLiteral("q\u2026\\(600\\d\\d bytes\\)"));
    for (const QString &line : lines) {
        QVERIFY2(line.size() < 2300, qPrintable(line.right(100)));
        QVERIFY2(line.contains(cut), qPrintable(line.right(100)));
    }

    // 900 of them fill no day's file: its earlier lines stay.
    QByteArray burst;
    for (int i = 0; i < 100; ++i)
        burst += fx_->requestBytes("GET", path, {}, QByteArray(), false);
    for (int round = 0; round < 9; ++round) {
        const QList<Reply> replies = fx_->raw(burst, 100);
        QCOMPARE(replies.size(), 100);
        QCOMPARE(replies.last().status, 401);
    }
    QCOMPARE(fx_->get("/coreversion.json", {}, false).status, 200);
    for (auto it = firstLines.cbegin(); it != firstLines.cend(); ++it) {
        QFile file(fx_->dataDir() + QStringLiteral("/logs/") + it.key());
        QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(it.key()));
        QCOMPARE(file.readLine(), it.value());
        QVERIFY2(file.size() < 16 * 1048576, qPrintable(it.key()));
    }
}

void TestDaemonLoad::markupOpenElementsBounded()
{
    const qsizetype printed = fx_->printJournal().size();
    const Reply r = fx_->request("POST", "/api350/v1/print/job.bb", {}, deepMarkup(65));
    QCOMPARE(r.status, 200);
    QCOMPARE(r.json(), QJsonObject({{QStringLiteral("result"), 0}}));
    QCOMPARE(fx_->printJournal().mid(printed),
             QStringList({QStringLiteral("text:[b]x"), QStringLiteral("cut")}));
}

void TestDaemonLoad::receiptWithDeepHeader()
{
    // A receipt whose header nests 100 000 tags: printed, archived and answered once, and the
    // daemon starts again cleanly after it.
    QVariantMap document = testsupport::sampleReceiptDocument();
    document.insert(QStringLiteral("header"), QString::fromLatin1(deepMarkup(100000)));
    const QJsonObject body{{"document", QJsonObject::fromVariantMap(document)}};
    const qsizetype printed = fx_->printJournal().size();
    const Reply r = fx_->post("/api350/v1/receipt.json?externalid=DEEP1", body);
    QCOMPARE(r.status, 200);
    QCOMPARE(r.json().value("result").toInt(-1), 0);
    const QJsonObject answer = r.json().value("document").toObject();
    const int number = answer.value("docNumber").toInt();
    QVERIFY(number > 0);
    QCOMPARE(fx_->printJournal().mid(printed),
             QStringList{QStringLiteral("document:%1").arg(number)});

    const QString db = testsupport::sampleRegistration().regNumber() + QStringLiteral(".db");
    const QList<QVariantList> rows = fx_->sqlRows(
        db, QStringLiteral("select count(*) from documents where fd = %1").arg(number));
    QVERIFY2(!rows.isEmpty(), qPrintable(fx_->error()));
    QCOMPARE(rows.first().value(0).toLongLong(), 1);

    const Reply again = fx_->post("/api350/v1/receipt.json?externalid=DEEP1", body);
    QCOMPARE(again.status, 200);
    QCOMPARE(again.json().value("document").toObject().value("docNumber").toInt(), number);

    QCOMPARE(fx_->stopDaemon(), 0);
    QVERIFY2(fx_->startDaemon(), qPrintable(fx_->error()));
    QCOMPARE(fx_->get(STATUS, {}, false).status, 200);
    const QList<QVariantList> after = fx_->sqlRows(
        db, QStringLiteral("select count(*) from documents where fd = %1").arg(number));
    QVERIFY(!after.isEmpty());
    QCOMPARE(after.first().value(0).toLongLong(), 1);
}

void TestDaemonLoad::restoreWithDeepHeader()
{
    // The daemon dies after the storage signed a receipt with the deep header: the next start
    // restores it, printout and all, archives it once and answers its repeat.
    QVariantMap document = testsupport::sampleReceiptDocument();
    document.insert(QStringLiteral("header"), QString::fromLatin1(deepMarkup(100000)));
    const QByteArray body =
        QJsonDocument(QJsonObject{{"document", QJsonObject::fromVariantMap(document)}})
            .toJson(QJsonDocument::Compact);
    const QByteArray path = "/api350/v1/receipt.json?externalid=DEEP2";
    const qsizetype before = fx_->journal().size();
    QVERIFY(fx_->addEmulatorFault(QStringLiteral("first-byte-delay=5000@0x16")));
    httptest::RawClient client;
    QVERIFY(client.connectTo(fx_->port()));
    client.send(fx_->requestBytes("POST", path, {{"Content-Type", "application/json"}}, body));
    QVERIFY(fx_->waitJournal(
        [before](const QStringList &journal) {
            return !journal.mid(before).filter(QStringLiteral(" in frame code=0x0016 ")).isEmpty();
        },
        WAIT_MS));
    fx_->killDaemon();
    QVERIFY(fx_->clearEmulatorFaults());
    // The storage has signed once the register's reply has gone out: held, or at once when the
    // clear came before the register took the fault.
    QVERIFY2(fx_->waitJournal(
                 [before](const QStringList &journal) {
                     return DaemonFixture::replied(journal, before, 0x16);
                 },
                 WAIT_MS),
             "the register did not answer the close");

    QVERIFY2(fx_->startDaemon(), qPrintable(fx_->error()));
    const Reply r = fx_->post(path, body);
    QCOMPARE(r.status, 200);
    QCOMPARE(r.json().value("result").toInt(-1), 0);
    const int number = r.json().value("document").toObject().value("docNumber").toInt();
    QVERIFY(number > 0);
    const QString db = testsupport::sampleRegistration().regNumber() + QStringLiteral(".db");
    const QList<QVariantList> rows = fx_->sqlRows(
        db, QStringLiteral("select count(*) from documents where externalId = 'DEEP2'"));
    QVERIFY2(!rows.isEmpty(), qPrintable(fx_->error()));
    QCOMPARE(rows.first().value(0).toLongLong(), 1);

    QCOMPARE(fx_->stopDaemon(), 0);
    QVERIFY2(fx_->startDaemon(), qPrintable(fx_->error()));
    QCOMPARE(fx_->get(STATUS, {}, false).status, 200);
}

void TestDaemonLoad::receiptOfAGoneClient()
{
    // The client goes while its receipt is being signed: nothing is answered to it, and the
    // receipt is still made, archived once and answered to its repeat.
    const QByteArray path = "/api350/v1/receipt.json?externalid=GONE1";
    const QByteArray body =
        QJsonDocument(QJsonObject{{"document", QJsonObject::fromVariantMap(
                                                   testsupport::sampleReceiptDocument())}})
            .toJson(QJsonDocument::Compact);
    const QLatin1String gone("not answered, its client has gone");
    const qsizetype goneBefore = fx_->daemonLog().count(gone);
    const qsizetype before = fx_->journal().size();
    QVERIFY(fx_->addEmulatorFault(QStringLiteral("first-byte-delay=2000@0x16")));
    {
        httptest::RawClient client;
        QVERIFY(client.connectTo(fx_->port()));
        client.send(fx_->requestBytes("POST", path, {{"Content-Type", "application/json"}}, body));
        QVERIFY(fx_->waitJournal(
            [before](const QStringList &journal) {
                return !journal.mid(before)
                            .filter(QStringLiteral(" in frame code=0x0016 "))
                            .isEmpty();
            },
            WAIT_MS));
    }
    QTRY_COMPARE_WITH_TIMEOUT(fx_->daemonLog().count(gone), goneBefore + 1, WAIT_MS);
    QVERIFY(fx_->clearEmulatorFaults());

    const Reply r = fx_->post(path, body);
    QCOMPARE(r.status, 200);
    QCOMPARE(r.json().value("result").toInt(-1), 0);
    const QString db = testsupport::sampleRegistration().regNumber() + QStringLiteral(".db");
    const QList<QVariantList> rows = fx_->sqlRows(
        db, QStringLiteral("select count(*) from documents where externalId = 'GONE1'"));
    QVERIFY2(!rows.isEmpty(), qPrintable(fx_->error()));
    QCOMPARE(rows.first().value(0).toLongLong(), 1);
}

void TestDaemonLoad::defaultBodiesInFlight()
{
    // 16 bodies of 1 MiB - 1, all but their last byte received, fill the default 16 MiB: the
    // bytes of a 17th are refused, and pass once one of them has gone.
    const QByteArray head = "POST " + SAVE_CASHIER
                            + " HTTP/1.1\r\nContent-Length: 1048575\r\nAuthorization: "
                            + fx_->suAuth() + "\r\nExpect: 100-continue\r\n\r\n";
    std::vector<std::unique_ptr<QTcpSocket>> holding;
    for (int i = 0; i < 16; ++i) {
        holding.push_back(openConnection(fx_->port()));
        QVERIFY(holding.back());
        write(*holding.back(), head);
        QVERIFY(holding.back()->waitForReadyRead(WAIT_MS));
        QCOMPARE(holding.back()->readAll(), QByteArray("HTTP/1.1 100 Continue\r\n\r\n"));
        write(*holding.back(), QByteArray(1048574, 'b'));
    }
    // The daemon reads the held bodies as they come: a 17th is refused once they are in.
    const QByteArray more = fx_->requestBytes("POST", SAVE_CASHIER, {}, QByteArray(1000, 'b'));
    QTRY_COMPARE_WITH_TIMEOUT(fx_->raw(more).value(0).status, 503, WAIT_MS);
    const QList<Reply> refused = fx_->raw(more);
    QCOMPARE(refused.size(), 1);
    QCOMPARE(refused.first().status, 503);
    QCOMPARE(refused.first().json(), BUSY);
    QTRY_VERIFY_WITH_TIMEOUT(fx_->daemonLog().contains(QLatin1String(
                                 "HTTP body refused: 16777184 bytes of bodies in flight")),
                             WAIT_MS);

    // Once one has gone a body of the same length is taken whole: the route reads it and
    // finds no JSON in it.
    holding.front()->abort();
    const QByteArray body(1048575, 'b');
    QTRY_COMPARE_WITH_TIMEOUT(fx_->post(SAVE_CASHIER, body).status, 400, WAIT_MS);
}

void TestDaemonLoad::uploadNameWithControlCharacter_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QString>("stored");
    QTest::newRow("zero byte") << QByteArray("x%00.png") << QStringLiteral("x");
    QTest::newRow("line feed") << QByteArray("y%0A.png") << QStringLiteral("y");
    QTest::newRow("escape") << QByteArray("z%1B.png") << QStringLiteral("z");
}

void TestDaemonLoad::uploadNameWithControlCharacter()
{
    QFETCH(QByteArray, name);
    QFETCH(QString, stored);
    const QByteArray path = "/api350/v1/images/" + name;
    QCOMPARE(fx_->request("POST", path, {}, "png").status, 400);
    QCOMPARE(fx_->get(path).status, 404);
    const QDir images(fx_->dataDir() + QStringLiteral("/images"));
    QVERIFY(!images.exists(stored));
    QVERIFY(images.entryList(QDir::Files).filter(stored).isEmpty());
}

void TestDaemonLoad::timeouts_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("logged");
    QTest::newRow("nothing sent") << QByteArray() << QStringLiteral("no whole request head");
    QTest::newRow("head not ended") << QByteArray("GET /coreversion.json HTTP/1.1\r\nHost: a")
                                    << QStringLiteral("no whole request head");
    QTest::newRow("body not sent") << "POST " + SAVE_CASHIER + " HTTP/1.1\r\nAuthorization: "
                                          + SU_AUTH + "\r\nContent-Length: 10\r\n\r\n12"
                                   << QStringLiteral("no whole request body");
    QTest::newRow("idle after an answer")
        << QByteArray("GET /coreversion.json HTTP/1.1\r\nHost: a\r\n\r\n")
        << QStringLiteral("idle");
}

void TestDaemonLoad::timeouts()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, logged);
    DaemonFixture &fx = bounded();
    const auto socket = openConnection(fx.port());
    QVERIFY(socket);
    if (!bytes.isEmpty())
        write(*socket, QByteArray(bytes).replace(SU_AUTH, fx.suAuth()));
    QVERIFY(closedByDaemon(*socket));
    QTRY_VERIFY_WITH_TIMEOUT(
        fx.daemonLog().contains(QStringLiteral("after its time-out: ") + logged), WAIT_MS);
}

void TestDaemonLoad::connectionCap()
{
    // 40 connections at once: the 41st is closed at accept, and once they have gone requests
    // are served again.
    DaemonFixture &fx = bounded();
    std::vector<std::unique_ptr<QTcpSocket>> open;
    for (int i = 0; i < 40; ++i) {
        open.push_back(openConnection(fx.port()));
        QVERIFY(open.back());
    }
    const auto refused = openConnection(fx.port());
    QVERIFY(refused);
    QVERIFY(closedByDaemon(*refused, 5000));
    QTRY_VERIFY_WITH_TIMEOUT(fx.daemonLog().contains(QLatin1String(
                                 "HTTP connection refused: 40 connections open, 1 refused")),
                             WAIT_MS);
    open.clear();
    QTRY_COMPARE_WITH_TIMEOUT(fx.get("/coreversion.json", {}, false).status, 200, WAIT_MS);
}

void TestDaemonLoad::bodiesInFlight()
{
    // 1.5 MiB of bodies in flight: 999 999 bytes of a body are being received, so one of
    // 600 000 more is refused; once the first has gone it passes. The held body counts once the
    // daemon has read it, and only until its body time-out (3 s) ends the connection: on loaded
    // cores a round can end before the refusal came, and then a new one begins.
    constexpr int ROUNDS = 5;
    DaemonFixture &fx = bounded();
    const QByteArray body(600000, 'b');
    std::unique_ptr<QTcpSocket> holding;
    Reply refused;
    for (int round = 0; round < ROUNDS && refused.status != 503; ++round) {
        holding = openConnection(fx.port());
        QVERIFY(holding);
        write(*holding, "POST " + SAVE_CASHIER + " HTTP/1.1\r\nContent-Length: 1000000\r\n"
                            + "Authorization: " + fx.suAuth() + "\r\nExpect: 100-continue\r\n\r\n");
        QVERIFY(holding->waitForReadyRead(WAIT_MS));
        QCOMPARE(holding->readAll(), QByteArray("HTTP/1.1 100 Continue\r\n\r\n"));
        write(*holding, QByteArray(999999, 'b'));
        do
            refused = fx.post(SAVE_CASHIER, body);
        while (refused.status != 503 && !closedByDaemon(*holding, 50));
    }
    QCOMPARE(refused.status, 503);
    QCOMPARE(refused.json(), BUSY);

    holding->abort();
    QTRY_COMPARE_WITH_TIMEOUT(fx.post(SAVE_CASHIER, body).status, 400, WAIT_MS);
}

void TestDaemonLoad::chunkSizeBeyondTheLimit_data()
{
    QTest::addColumn<QByteArray>("chunks");
    QTest::newRow("7fffffffffffffff") << QByteArray("1\r\na\r\n7fffffffffffffff\r\n");
    QTest::newRow("ffffffffffffffffff") << QByteArray("ffffffffffffffffff\r\n");
    QTest::newRow("100001") << QByteArray("100001\r\n");
}

void TestDaemonLoad::chunkSizeBeyondTheLimit()
{
    QFETCH(QByteArray, chunks);
    DaemonFixture &fx = bounded();
    const QList<Reply> replies =
        fx.raw("POST " + SAVE_CASHIER + " HTTP/1.1\r\nAuthorization: " + fx.suAuth()
               + "\r\nTransfer-Encoding: chunked\r\n\r\n" + chunks);
    QCOMPARE(replies.size(), 1);
    QCOMPARE(replies.first().status, 413);
    QCOMPARE(replies.first().json(),
             QJsonObject({{"message", "Payload Too Large"}, {"result", 0x2000000 | 413}}));
}

void TestDaemonLoad::manySmallChunks()
{
    // 200 000 chunks of one byte in writes of 60 bytes: read through, and answered (by the
    // route, which finds no JSON in them).
    DaemonFixture &fx = *fx_;
    QByteArray bytes = "POST " + SAVE_CASHIER + " HTTP/1.1\r\nAuthorization: " + fx.suAuth()
                       + "\r\nTransfer-Encoding: chunked\r\n\r\n";
    for (int i = 0; i < 200000; ++i)
        bytes += "1\r\na\r\n";
    bytes += "0\r\n\r\n";
    httptest::RawClient client;
    QVERIFY(client.connectTo(fx.port()));
    for (qsizetype at = 0; at < bytes.size(); at += 60)
        client.send(bytes.mid(at, 60));
    Reply reply;
    QVERIFY(client.read(reply));
    QCOMPARE(reply.status, 400);
}

void TestDaemonLoad::ambiguousHeadsRefused_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("tag");
    // The body is a request of its own, with the credentials that would have it served and
    // logged: a head that a parser reads otherwise than the guard would let it through.
    int row = 0;
    for (const auto &[name, head] : httptest::ambiguousHeads(
             smuggledRequest(*fx_, QStringLiteral("smuggled-%1").arg(++row)))) {
        QTest::newRow(name) << head + smuggledRequest(*fx_, QStringLiteral("after-%1").arg(row))
                            << QStringLiteral("%1").arg(row);
    }
}

void TestDaemonLoad::ambiguousHeadsRefused()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, tag);
    httptest::RawClient client;
    QVERIFY(client.connectTo(fx_->port()));
    client.send(bytes);
    Reply reply;
    QVERIFY(client.read(reply));
    QCOMPARE(reply.status, 400);
    QCOMPARE(reply.json(), QJsonObject({{"message", "Bad Request"}, {"result", 0x2000000 | 400}}));
    QVERIFY2(client.waitClosed(), "the connection stayed open");
    QVERIFY2(client.unread().isEmpty(), client.unread().constData());

    // A request after them is served and logged; neither of them ever is.
    const QString probe = QStringLiteral("probe-") + tag;
    QCOMPARE(fx_->raw(smuggledRequest(*fx_, probe)).value(0).status, 200);
    QVERIFY2(waitForLog(*fx_, [&](const QString &log) { return log.contains(probe); }),
             "the probe's access line did not come");
    const QString log = fx_->daemonLog();
    QVERIFY(!log.contains(QStringLiteral("smuggled-") + tag + QLatin1Char(' ')));
    QVERIFY(!log.contains(QStringLiteral("after-") + tag + QLatin1Char(' ')));
}

void TestDaemonLoad::smuggledRequestsClosedAtRandom()
{
    // 500 connections that each send a head the guard refuses, whose body is a status request,
    // and close at a random moment from 0 to 100 ms: the daemon stays up and answers.
    // Credentials the register takes: a hidden request that were served would wait for the
    // register's status read when its client goes.
    const QByteArray hidden = "GET /api350/v1/cashboxstatus.json HTTP/1.1\r\nHost: x\r\n"
                              "Authorization: "
                              + fx_->suAuth() + "\r\n\r\n";
    const QByteArray bytes = "POST /nothing HTTP/1.1\r\nHost: x\r\nX Y: 1\r\nContent-Length: "
                             + QByteArray::number(hidden.size()) + "\r\n\r\n" + hidden;
    // Each status read takes a while, as on a register at its line speed.
    QVERIFY(fx_->addEmulatorFault(QStringLiteral("first-byte-delay=20@0x0103:persistent")));
    constexpr int TOTAL = 500;
    constexpr int ROUND = 50;
    for (int done = 0; done < TOTAL; done += ROUND) {
        std::vector<std::unique_ptr<QTcpSocket>> sockets;
        int closed = 0;
        for (int i = 0; i < ROUND; ++i) {
            sockets.push_back(std::make_unique<QTcpSocket>());
            QTcpSocket *socket = sockets.back().get();
            QObject::connect(socket, &QTcpSocket::connected, socket, [socket, &bytes, &closed] {
                socket->write(bytes);
                QTimer::singleShot(QRandomGenerator::global()->bounded(101), socket,
                                   [socket, &closed] {
                                       socket->abort();
                                       ++closed;
                                   });
            });
            socket->connectToHost(QHostAddress::LocalHost, fx_->port());
        }
        QTRY_COMPARE_WITH_TIMEOUT(closed, ROUND, WAIT_MS);
    }
    QVERIFY(fx_->clearEmulatorFaults());
    QVERIFY(fx_->daemonRunning());
    QTRY_COMPARE_WITH_TIMEOUT(fx_->get(STATUS, {}, false).status, 200, WAIT_MS);
    QCOMPARE(fx_->get(STATUS).json().value("result").toInt(-1), 0);
    QVERIFY(fx_->daemonRunning());
}

void TestDaemonLoad::routedStatusRequestsAbandoned()
{
    // 3000 status requests, each on a connection of its own, whose clients go once their
    // requests have been read and routed. Sent in rounds: a round's requests, then a request
    // that does not wait for the register; the daemon takes connections and their bytes in
    // order, so once that one is answered every request of the round waits for the register,
    // and the round's clients go. Each status read is held for 2 s, as a slow register's would
    // take: the register reads a few times in the whole burst, not once a request.
    constexpr int TOTAL = 3000;
    constexpr int ROUND = 24;
    const QByteArray request = fx_->requestBytes("GET", STATUS, {}, QByteArray(), false);
    const QByteArray probe = fx_->requestBytes("GET", "/coreversion.json", {}, QByteArray(), false);
    const QString answeredLine = QStringLiteral("/api350/v1/cashboxstatus.json 200 ");
    const QString refusedLine = QStringLiteral("/api350/v1/cashboxstatus.json 503 ");
    const QString goneLine = QStringLiteral("not answered, its client has gone: http://127.0.0.1:%1"
                                            "/api350/v1/cashboxstatus.json\n")
                                 .arg(fx_->port());
    const auto accessLines = [&](const QString &log) {
        return countOf(log, answeredLine) + countOf(log, refusedLine);
    };
    const QString logBefore = fx_->daemonLog();
    const qsizetype journalBefore = fx_->journal().size();
    QVERIFY(fx_->addEmulatorFault(QStringLiteral("first-byte-delay=2000@0x103:persistent")));

    QElapsedTimer burst;
    burst.start();
    for (int sent = 0; sent < TOTAL; sent += ROUND) {
        std::vector<std::unique_ptr<QTcpSocket>> round;
        for (int i = sent; i < qMin(TOTAL, sent + ROUND); ++i) {
            round.push_back(openConnection(fx_->port()));
            QVERIFY(round.back());
            write(*round.back(), request);
        }
        const QList<Reply> answered = fx_->raw(probe);
        QCOMPARE(answered.size(), 1);
        for (auto &socket : round)
            socket->close();
    }
    const qint64 burstMs = burst.elapsed();
    QVERIFY(fx_->clearEmulatorFaults());

    // Every request has its access line, each client that went with the 503 it had: none was
    // refused for the bound, all were routed.
    const int accessBefore = accessLines(logBefore);
    QTRY_COMPARE_WITH_TIMEOUT(accessLines(fx_->daemonLog()), accessBefore + TOTAL, WAIT_MS);
    const QString log = fx_->daemonLog();
    const int answered = countOf(log, answeredLine) - countOf(logBefore, answeredLine);
    const int gone = countOf(log, goneLine) - countOf(logBefore, goneLine);
    QCOMPARE(answered + gone, TOTAL);
    QVERIFY2(gone > TOTAL / 2, qPrintable(QStringLiteral("%1 gone").arg(gone)));

    // A fresh status request is answered within 5 s.
    httptest::RawClient fresh;
    QVERIFY(fresh.connectTo(fx_->port()));
    fresh.send(request);
    QVERIFY2(fresh.socket().waitForReadyRead(5000), "no status answer within 5 s of the burst");
    Reply status;
    QVERIFY(fresh.read(status));
    QCOMPARE(status.status, 200);
    QCOMPARE(status.json().value("result").toInt(-1), 0);
    const int reads = framesFrom(fx_->journal(), journalBefore, CLOCK_READ);
    qInfo().noquote() << TOTAL << "requests routed in" << burstMs << "ms:" << gone << "gone,"
                      << answered << "answered," << reads << "status reads";
    QVERIFY2(reads >= 1 && reads <= 10, qPrintable(QStringLiteral("%1 status reads").arg(reads)));

    // A receipt right after is made and answered.
    const Reply receipt =
        fx_->post("/api350/v1/receipt.json?externalid=AFTER-BURST", receiptBody());
    QCOMPARE(receipt.status, 200);
    QCOMPARE(receipt.json().value("result").toInt(-1), 0);
    QVERIFY(receipt.json().value("document").toObject().value("docNumber").toInt() > 0);
}

void TestDaemonLoad::concurrentStatusRequestsShareARead()
{
    // 20 status requests at once, all kept, while the first one's read is held: one read
    // answers them all, each with its own answer.
    const QByteArray request = fx_->requestBytes("GET", STATUS, {}, QByteArray(), false);
    const qsizetype before = fx_->journal().size();
    QVERIFY(fx_->addEmulatorFault(QStringLiteral("first-byte-delay=3000@0x103")));
    std::vector<std::unique_ptr<httptest::RawClient>> clients;
    clients.push_back(std::make_unique<httptest::RawClient>());
    QVERIFY(clients.back()->connectTo(fx_->port()));
    clients.back()->send(request);
    QVERIFY(fx_->waitJournal(
        [before](const QStringList &journal) {
            return framesFrom(journal, before, CLOCK_READ) > 0;
        },
        WAIT_MS));
    for (int i = 1; i < 20; ++i) {
        clients.push_back(std::make_unique<httptest::RawClient>());
        QVERIFY(clients.back()->connectTo(fx_->port()));
        clients.back()->send(request);
    }
    QJsonObject first;
    for (auto &client : clients) {
        Reply reply;
        QVERIFY(client->read(reply));
        QCOMPARE(reply.status, 200);
        QCOMPARE(reply.json().value("result").toInt(-1), 0);
        const QJsonObject status = reply.json().value("status").toObject();
        QVERIFY(!status.isEmpty());
        if (first.isEmpty())
            first = status;
        QCOMPARE(status, first);
    }
    QVERIFY(fx_->clearEmulatorFaults());
    const int reads = framesFrom(fx_->journal(), before, CLOCK_READ);
    QVERIFY2(reads >= 1 && reads <= 2, qPrintable(QStringLiteral("%1 status reads").arg(reads)));
}

void TestDaemonLoad::receiptOfAClientGoneBeforeOrAfterItsStart_data()
{
    QTest::addColumn<QByteArray>("externalId");
    QTest::addColumn<bool>("started");
    // The register is busy with another request's counters read: the receipt's client goes
    // while its log-in waits in the queue. Nothing of it runs; the id stays free.
    QTest::newRow("before its start") << QByteArray("GONE-EARLY") << false;
    // The client goes once the register was told to start the receipt (0x15): it is made.
    QTest::newRow("after its start") << QByteArray("GONE-LATE") << true;
}

void TestDaemonLoad::receiptOfAClientGoneBeforeOrAfterItsStart()
{
    QFETCH(QByteArray, externalId);
    QFETCH(bool, started);
    const QByteArray path = "/api350/v1/receipt.json?externalid=" + externalId;
    const QString url =
        QStringLiteral("http://127.0.0.1:%1").arg(fx_->port()) + QString::fromLatin1(path);
    const QString refused = url + QStringLiteral(" 503 ");
    const QString logins = QStringLiteral(" / 8194/");
    const QString receipts = QStringLiteral(" / 8214/");
    const QString gone = QStringLiteral("not answered, its client has gone: ") + url + '\n';
    const QString logBefore = fx_->daemonLog();
    const int goneBefore = countOf(logBefore, gone);
    const qsizetype before = fx_->journal().size();
    const auto sent = [before](quint16 code) {
        return [before, code](const QStringList &journal) {
            return framesFrom(journal, before, code) > 0;
        };
    };

    // The register is held inside a command until the faults are cleared: before the receipt,
    // in the counters read (0x36) of a request of its own; or in the receipt's start.
    httptest::RawClient holder;
    if (!started) {
        QVERIFY(fx_->addEmulatorFault(QStringLiteral("hold=40000@0x36")));
        QVERIFY(holder.connectTo(fx_->port()));
        holder.send(fx_->requestBytes("GET", COUNTERS));
        QVERIFY2(fx_->waitJournal(sent(COUNTERS_READ), WAIT_MS), "the counters were not read");
    } else {
        QVERIFY(fx_->addEmulatorFault(QStringLiteral("hold=20000@0x15")));
    }
    {
        httptest::RawClient client;
        QVERIFY(client.connectTo(fx_->port()));
        client.send(
            fx_->requestBytes("POST", path, {{"Content-Type", "application/json"}}, receiptBody()));
        if (started) {
            QVERIFY2(fx_->waitJournal(sent(RECEIPT_START), WAIT_MS), "no receipt was started");
        } else {
            // Its log-in comes before its body is taken, so no route has it yet. The daemon
            // takes connections and their bytes in order: once a request that does not wait
            // for the register is answered, the receipt's log-in waits in the queue.
            const QList<Reply> answered =
                fx_->raw(fx_->requestBytes("GET", "/coreversion.json", {}, QByteArray(), false));
            QCOMPARE(answered.size(), 1);
            QCOMPARE(answered.first().status, 200);
        }
    }
    QVERIFY2(waitForLog(*fx_, [&](const QString &log) { return countOf(log, gone) > goneBefore; }),
             "the daemon did not see the client go");
    QVERIFY(fx_->clearEmulatorFaults());
    if (!started) {
        Reply counters;
        QVERIFY(holder.read(counters));
        QCOMPARE(counters.status, 200);
        // A request queued now runs after anything left of the receipt: none of it ran.
        QCOMPARE(fx_->get(STATUS, {}, false).status, 200);
        QCOMPARE(framesFrom(fx_->journal(), before, RECEIPT_START), 0);
    }
    const QString logGone = fx_->daemonLog();
    QCOMPARE(countOf(logGone, gone) - goneBefore, 1);
    QCOMPARE(countOf(logGone, refused) - countOf(logBefore, refused), 1);
    // One log-in ran until now: the holder's, or the receipt's own once it had begun.
    QCOMPARE(countOf(logGone, logins) - countOf(logBefore, logins), 1);

    // The repeat: made now, or answered with the receipt made for the client that went.
    const Reply r = fx_->post(path, receiptBody());
    QCOMPARE(r.status, 200);
    QCOMPARE(r.json().value("result").toInt(-1), 0);
    QVERIFY(r.json().value("document").toObject().value("docNumber").toInt() > 0);
    const QString db = testsupport::sampleRegistration().regNumber() + QStringLiteral(".db");
    const QList<QVariantList> rows =
        fx_->sqlRows(db, QStringLiteral("select count(*) from documents where externalId = '%1'")
                             .arg(QString::fromLatin1(externalId)));
    QVERIFY2(!rows.isEmpty(), qPrintable(fx_->error()));
    QCOMPARE(rows.first().value(0).toLongLong(), 1);
    QCOMPARE(framesFrom(fx_->journal(), before, RECEIPT_START), 1);
    // Before its start the request never ran; after it, it ran to its end.
    const QString log = fx_->daemonLog();
    const int runs = started ? 2 : 1;
    QCOMPARE(countOf(log, logins) - countOf(logBefore, logins), 2);
    QCOMPARE(countOf(log, receipts) - countOf(logBefore, receipts), runs);
}

QTEST_GUILESS_MAIN(TestDaemonLoad)
#include "tst_daemonload.moc"
