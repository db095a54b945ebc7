// The daemon executable against the register emulator, both as child processes: its files, its
// HTTP answers over loopback as a client meets them, its stop, and what its logs keep out.
#include "data/cashier.h"
#include "tests/harness/daemonfixture.h"

#include <QRegularExpression>
#include <QTest>

#include <csignal>

namespace {

using Headers = QList<QPair<QByteArray, QByteArray>>;

// The three CORS header names are looked up by both helpers below, so the checks for presence and
// for absence speak of the same set.
const QByteArray CORS_CREDENTIALS = "Access-Control-Allow-Credentials";
const QByteArray CORS_METHODS = "Access-Control-Allow-Methods";
const QByteArray CORS_HEADERS = "Access-Control-Allow-Headers";
// A refused log-in must carry this challenge byte for byte, with the quotes and the colon before
// the closing one.
const QByteArray REALM = "Basic realm=\"qtzb_Xa4Lp9RwEc2T:\"";

// Two of the values are compared whole, so the order of the methods and the spaces between them
// count. Of the allowed headers only the end is fixed: Authorization comes last after a comma, and
// the names before it may change without failing a test.
bool hasCors(const DaemonFixture::Reply &r)
{
    return r.header(CORS_CREDENTIALS) == "true" && r.header(CORS_METHODS) == "GET, POST, OPTIONS"
           && r.header(CORS_HEADERS).endsWith(",Authorization");
}

// Stricter than the negation of hasCors: a single one of the three headers left in an answer fails
// this check, whatever its value.
bool hasNoCors(const DaemonFixture::Reply &r)
{
    return !r.hasHeader(CORS_CREDENTIALS) && !r.hasHeader(CORS_METHODS)
           && !r.hasHeader(CORS_HEADERS);
}

// The records of the access log whose URL names the path. A record of the log starts with a
// line "[hh:mm:ss.zzz] LEVEL ..." and runs on over indented lines; an access record comes from
// logAccess and gives the URL, the status and the milliseconds on its third line.
QStringList accessRecords(const QString &log, const QString &path)
{
    // The multiline option lets ^ match after every line break; without it only a stamp at the
    // very start of the log would split it.
    static const QRegularExpression start(QStringLiteral("^\\[\\d\\d:\\d\\d:\\d\\d\\.\\d{3}\\] "),
                                          QRegularExpression::MultilineOption);
    QStringList out;
    // Splitting removes the matched time stamp, so a record begins with its level. Skipping empty
    // parts drops the empty piece before the first stamp.
    const QStringList records = log.split(start, Qt::SkipEmptyParts);
    for (const QString &record : records) {
        const QStringList lines = record.split(QLatin1Char('\n'));
        // The size check guards at(2), as records of other kinds may be shorter. Trimming takes
        // off the indent, which would otherwise make the first section empty. The first word is
        // the URL with its query: for "/coreversion.json?options=3" a plain request for
        // "/coreversion.json" does not match.
        if (lines.size() > 2 && lines.at(1).contains(QLatin1String("logAccess"))
            && lines.at(2).trimmed().section(QLatin1Char(' '), 0, 0).endsWith(path))
            out << record;
    }
    return out;
}

// Frames the register received after the first skip lines of the journal.
int framesAfter(const QStringList &journal, int skip)
{
    // Callers take the journal's size before they act and pass it as skip, so frames of earlier
    // tests are left out. Only lines of arriving frames count; a skip at or past the end gives 0.
    int n = 0;
    for (int i = skip; i < journal.size(); ++i) {
        if (journal.at(i).contains(QLatin1String(" in frame ")))
            ++n;
    }
    return n;
}

} // namespace

// Qt Test runs the slots in the order of their declaration, and most share one fixture with its
// daemon and emulator. A slot that stops the daemon starts it again for those that follow, and
// journal or log checks are taken relative to a mark, a size or a query of their own where earlier
// traffic could disturb them. The last two slots do not touch the shared fixture.
class TestDaemon : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();

    void dataFolder();
    void coreVersion();
    void statusWithoutCredentials();
    void refusedLogIn_data();
    void refusedLogIn();
    void logInWithoutTheCashierTable();
    void headerNameInLowerCase();
    void options_data();
    void options();
    void notFound_data();
    void notFound();
    void bodyLimit();
    void connectionClose_data();
    void connectionClose();
    void pipelinedWhileRegisterHolds();
    void secretsStayOutOfLogs();
    void stopsOnTerm();
    void versionTouchesNothing();
    void registeredSeed();

private:
    // Made in initTestCase and released in cleanupTestCase; the slots in between borrow it.
    std::unique_ptr<DaemonFixture> fx_;
};

void TestDaemon::initTestCase()
{
    testsupport::useCLocale();
    fx_ = std::make_unique<DaemonFixture>();
    // Preparing comes before starting, and a failed check returns at once, so nothing is started
    // on a half-made setup. A failure here makes Qt Test skip the test functions.
    QVERIFY2(fx_->prepare(), qPrintable(fx_->error()));
    QVERIFY2(fx_->start(), qPrintable(fx_->error()));
}

void TestDaemon::cleanupTestCase()
{
    // Released here, the fixture ends while the test run is still active, not later with the test
    // object.
    fx_.reset();
}

void TestDaemon::dataFolder()
{
    QVERIFY(!fx_->dataFile(QStringLiteral("w_4.db")).isEmpty());
    QVERIFY(!fx_->dataFile(QStringLiteral("config.db")).isEmpty());
    QVERIFY(fx_->daemonLog().contains(QStringLiteral("Start logging")));
    // The databases are real SQLite files the daemon filled.
    QVERIFY(!fx_->sqlRows(QStringLiteral("config.db"),
                          QStringLiteral("select id from cashiers where login = 'su'"))
                 .isEmpty());
}

void TestDaemon::coreVersion()
{
    // The false at the end keeps the fixture's own credentials out of the request: this route
    // answers without a log-in.
    const DaemonFixture::Reply r = fx_->get("/coreversion.json", {}, false);
    QCOMPARE(r.status, 200);
    QVERIFY(hasCors(r));
    // A key missing at any level gives an empty string here, which the pattern below then rejects.
    const QString buildDt = r.json().value("coreVersion").toObject().value("buildDt").toString();
    // The date needs seconds and a zone, either Z or an offset: 2024-05-01T10:20:30+03:00 passes,
    // the same text without its offset does not.
    QVERIFY2(QRegularExpression(
                 QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d(Z|[+-]\\d\\d:\\d\\d)$"))
                 .match(buildDt)
                 .hasMatch(),
             qPrintable(buildDt));
    // The build date varies, so it is taken from the answer itself; everything else is fixed to
    // the byte: the indent of four spaces, the order of the keys and the final line break.
    const QByteArray expected = "{\n"
                                "    \"coreVersion\": {\n"
                                "        \"buildDt\": \""
                                + buildDt.toLatin1()
                                + "\",\n"
                                  "        \"ffd\": \"1.2\"\n"
                                  "    },\n"
                                  "    \"result\": 0\n"
                                  "}\n";
    QCOMPARE(r.body, expected);
}

void TestDaemon::statusWithoutCredentials()
{
    const DaemonFixture::Reply r = fx_->get("/api350/v1/cashboxstatus.json", {}, false);
    QCOMPARE(r.status, 200);
    // The default of -1 matters: plain toInt() turns a missing result into 0, which would pass as
    // success.
    QCOMPARE(r.json().value("result").toInt(-1), 0);
    QCOMPARE(r.json().value("status").toObject().value("model").toObject().value("serial"),
             QJsonValue(fx_->serial()));

    const DaemonFixture::Reply raw = fx_->get("/api350/v1/cashboxstatus.json?RAW=1", {}, false);
    QCOMPARE(raw.status, 200);
    // QJsonObject gives its keys sorted, so this fixes the set of keys, with none extra, and says
    // nothing of their order in the body.
    QCOMPARE(raw.json().keys(), QStringList({"data", "descr", "result", "uid"}));
}

void TestDaemon::refusedLogIn_data()
{
    QTest::addColumn<Headers>("headers");
    QTest::addColumn<QString>("message");
    QTest::newRow("no header") << Headers() << "DOSTUP ZAPRESCHEN";
    // The encoded pair is well formed, yet the row expects the message of a missing header, not
    // that of a wrong password: the scheme's case decides before the credentials are looked at.
    QTest::newRow("scheme in lower case")
        << Headers{{"Authorization", "basic " + QByteArray("su:x").toBase64()}}
        << "DOSTUP ZAPRESCHEN";
    QTest::newRow("wrong password")
        << Headers{{"Authorization", httptest::basic(QStringLiteral("su"), QStringLiteral("Su1"))}}
        << "NEVERNYJ PAROL'";
}

void TestDaemon::refusedLogIn()
{
    QFETCH(Headers, headers);
    QFETCH(QString, message);
    // The journal is shared by the whole run, so its size is noted before the request.
    const int before = int(fx_->journal().size());
    const DaemonFixture::Reply r = fx_->request("GET", "/cashboxversion.json", headers, {}, false);
    QCOMPARE(r.status, 401);
    QCOMPARE(r.header("WWW-Authenticate"), REALM);
    QVERIFY(hasNoCors(r));
    QCOMPARE(r.json(), QJsonObject({{"message", message}, {"result", 33554833}}));
    // The refusal is settled without the register: not one frame may reach it, not even for the
    // wrong password.
    QCOMPARE(framesAfter(fx_->journal(), before), 0);
}

void TestDaemon::logInWithoutTheCashierTable()
{
    // The register's cashier table comes late: its first entry's reply is lost when the daemon
    // reads it at its start, and again when a log-in of that entry's cashier reads it anew. That
    // log-in is no refusal: it is answered as the lost link, which a client repeats, and it is
    // not noted as a refused one; once the table comes whole the same credentials are accepted
    // and a wrong password is refused as before.
    const QString password = QStringLiteral("Kassa-1-pw");
    Cashier kassa;
    kassa.setId(1);
    kassa.setLogin(QStringLiteral("kassa1"));
    kassa.setName(QStringLiteral("Кассир 1"));
    kassa.setPassword(password);
    kassa.setPin(1111);
    kassa.setPermissions(Cashier::Permissions::fromInt(Cashier::Receipts));
    // The emulator takes the table as JSON, from the entry's number to the bytes of its record in
    // hex.
    const QJsonObject table{{"1", QString::fromLatin1(kassa.toCatalogRecord().toHex())}};
    QVERIFY(fx_->emulatorCommand({{"cmd", "state"}, {"set", QJsonObject{{"cashiers", table}}}})
                .value("ok")
                .toBool());
    // The daemon is stopped before the fault is set, so that the read at the next start meets it
    // and not some request of the running daemon.
    QCOMPARE(fx_->stopDaemon(), 0);
    QVERIFY(fx_->addEmulatorFault(QStringLiteral("no-reply@0x101")));
    QVERIFY2(fx_->startDaemon(), qPrintable(fx_->error()));

    const Headers good{{"Authorization", httptest::basic(kassa.login(), password)}};
    // Taken before the first log-in, so the check for a noted refusal covers both the lost read
    // and the accepted repeat.
    const DaemonFixture::LogMark mark = fx_->logMark();
    // The start has used up the first fault; the read that the log-in causes needs one of its own.
    QVERIFY(fx_->addEmulatorFault(QStringLiteral("no-reply@0x101")));
    const DaemonFixture::Reply late = fx_->request("GET", "/cashboxversion.json", good, {}, false);
    QCOMPARE(late.status, 401);
    // Status and result are those of a refused log-in; only the message tells the lost link from a
    // wrong password.
    QCOMPARE(late.json(), QJsonObject({{"message", "OSHIBKA #01fd"}, {"result", 33554833}}));
    const DaemonFixture::Reply whole = fx_->request("GET", "/cashboxversion.json", good, {}, false);
    QCOMPARE(whole.status, 200);
    QCOMPARE(whole.json().value("result").toInt(-1), 0);
    QVERIFY2(!fx_->logSince(mark).contains(QStringLiteral("LOG-IN REFUSED")),
             qPrintable(fx_->logSince(mark)));

    // The login is a known one and only the password is off by a character, so the refusal comes
    // from comparing passwords.
    const Headers wrong{{"Authorization", httptest::basic(kassa.login(), password + "x")}};
    const DaemonFixture::Reply refused =
        fx_->request("GET", "/cashboxversion.json", wrong, {}, false);
    QCOMPARE(refused.status, 401);
    QCOMPARE(refused.json(), QJsonObject({{"message", "NEVERNYJ PAROL'"}, {"result", 33554833}}));
    // The line may reach the file after the answer reached the client, so the log is read again
    // until it shows up or the time runs out.
    QTRY_VERIFY_WITH_TIMEOUT(fx_->logSince(mark).contains(QStringLiteral("LOG-IN REFUSED kassa1")),
                             30000);
}

void TestDaemon::headerNameInLowerCase()
{
    // HTTP header names are case-insensitive, unlike the scheme word in refusedLogIn. The fixture
    // adds no credentials, so the lower-case header alone carries the log-in.
    const DaemonFixture::Reply r =
        fx_->request("GET", "/cashboxversion.json", {{"authorization", fx_->suAuth()}}, {}, false);
    QCOMPARE(r.status, 200);
    QCOMPARE(r.json().value("result").toInt(-1), 0);
    QCOMPARE(r.json().value("modelData").toObject().size(), 5);
}

void TestDaemon::options_data()
{
    QTest::addColumn<QByteArray>("path");
    // Each row has a query of its own, which lets options() tell its request in the access log
    // from other requests for the same path.
    QTest::newRow("open route") << QByteArray("/api350/v1/cashboxstatus.json?options=1");
    QTest::newRow("route with log-in") << QByteArray("/cashboxversion.json?options=2");
    QTest::newRow("root route") << QByteArray("/coreversion.json?options=3");
    QTest::newRow("register route") << QByteArray("/api350/v1/fscounters.json?options=4");
}

void TestDaemon::options()
{
    QFETCH(QByteArray, path);
    const int before = int(fx_->journal().size());
    // Sent without credentials even to the route that needs a log-in, as browsers send their
    // preflight requests.
    const DaemonFixture::Reply r = fx_->request("OPTIONS", path, {}, {}, false);
    QCOMPARE(r.status, 200);
    QVERIFY(r.body.isEmpty());
    QVERIFY(hasCors(r));
    // A later answer on the same thread: a line OPTIONS had logged is in the file by then.
    QCOMPARE(fx_->get("/coreversion.json", {}, false).status, 200);
    QVERIFY(accessRecords(fx_->daemonLog(), QString::fromLatin1(path)).isEmpty());
    // The register route is the telling row: a GET of it sends frames, its OPTIONS must send none.
    QCOMPARE(framesAfter(fx_->journal(), before), 0);
}

void TestDaemon::notFound_data()
{
    QTest::addColumn<QByteArray>("path");
    QTest::newRow("root") << QByteArray("/");
    QTest::newRow("unknown route") << QByteArray("/api350/v1/nosuch.json");
}

void TestDaemon::notFound()
{
    QFETCH(QByteArray, path);
    // Credentials go along here; connectionClose asks for an unknown route without them and
    // expects the same 404.
    const DaemonFixture::Reply r = fx_->get(path);
    QCOMPARE(r.status, 404);
    QVERIFY(r.body.isEmpty());
}

void TestDaemon::bodyLimit()
{
    // Only the head goes out: the answer comes before any of the body.
    httptest::RawClient client;
    QVERIFY(client.connectTo(fx_->port()));
    // The head announces 2097152 bytes (2 * 1024 * 1024) and no body follows. Together with the
    // 1000 bytes accepted below this only brackets the limit; it does not fix its exact value.
    client.send(fx_->requestBytes(
        "POST", "/cashboxversion.json",
        {{"Content-Type", "application/json"}, {"Content-Length", "2097152"}}, {}, true));
    DaemonFixture::Reply refused;
    QVERIFY(client.read(refused));
    QCOMPARE(refused.status, 413);
    // The result is 33554432 (0x2000000) plus the HTTP status: 33554432 + 413 = 33554845, just as
    // the refused log-ins have 33554432 + 401 = 33554833.
    QCOMPARE(refused.json(), QJsonObject({{"message", "Payload Too Large"}, {"result", 33554845}}));
    // The connection has to end: body bytes arriving after the refusal would otherwise be taken
    // for the next request.
    QVERIFY(client.waitClosed());

    // The text around the filler takes 14 bytes, 12 before it and 2 after, so 986 letters make a
    // body of exactly 1000.
    QByteArray small = "{\"filler\": \"" + QByteArray(1000 - 14, 'x') + "\"}";
    QCOMPARE(small.size(), 1000);
    const DaemonFixture::Reply passed = fx_->post("/cashboxversion.json", small);
    QCOMPARE(passed.status, 200);
    QCOMPARE(passed.json().value("result").toInt(-1), 0);
}

void TestDaemon::connectionClose_data()
{
    QTest::addColumn<QByteArray>("version");
    QTest::addColumn<Headers>("headers");
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("closes");

    const struct
    {
        const char *name;
        QByteArray path;
        int status;
    } answers[] = {
        {"route", "/coreversion.json", 200},
        {"no route", "/api350/v1/nosuch.json", 404},
        {"refused log-in", "/cashboxversion.json", 401},
    };
    // Three kinds of answer, each with both ways to ask for the close, make six rows; the
    // kept-alive one below is the seventh.
    for (const auto &answer : answers) {
        QTest::addRow("%s, Connection: close", answer.name)
            << QByteArray("HTTP/1.1") << Headers{{"Connection", "close"}} << answer.path
            << answer.status << true;
        QTest::addRow("%s, HTTP/1.0", answer.name)
            << QByteArray("HTTP/1.0") << Headers() << answer.path << answer.status << true;
    }
    // The counterpart: HTTP/1.0 closes by default, but a client that asks to keep the connection
    // is to keep it.
    QTest::newRow("route, HTTP/1.0 kept alive")
        << QByteArray("HTTP/1.0") << Headers{{"Connection", "keep-alive"}}
        << QByteArray("/coreversion.json") << 200 << false;
}

void TestDaemon::connectionClose()
{
    // A request that asks for the close is answered with "Connection: close", and the daemon
    // ends the connection once the answer has gone, long before its idle time-out: the request
    // pipelined behind it is never answered.
    QFETCH(QByteArray, version);
    QFETCH(Headers, headers);
    QFETCH(QByteArray, path);
    QFETCH(int, status);
    QFETCH(bool, closes);
    QByteArray bytes = fx_->requestBytes("GET", path, headers, {}, false);
    // The bytes are built as HTTP/1.1 and only the request line is rewritten; for the HTTP/1.1
    // rows the replacement changes nothing.
    bytes.replace(" HTTP/1.1\r\n", " " + version + "\r\n");
    httptest::RawClient client;
    QVERIFY(client.connectTo(fx_->port()));
    // Both requests go out in one send, so the second is already on its way when the daemon
    // decides about the connection.
    client.send(bytes + fx_->requestBytes("GET", "/coreversion.json", {}, {}, false));
    DaemonFixture::Reply r;
    QVERIFY(client.read(r));
    QCOMPARE(r.status, status);
    // On a kept connection the header must have no value at all; "keep-alive" would fail as well.
    QCOMPARE(r.header("Connection"), closes ? QByteArray("close") : QByteArray());
    if (closes) {
        QVERIFY2(client.waitClosed(), "the daemon kept the connection open");
        // Not one byte may follow the first answer, so even the start of an answer to the second
        // request is caught.
        QCOMPARE(client.unread(), QByteArray());
    } else {
        QVERIFY(client.read(r));
        QCOMPARE(r.status, 200);
    }
}

void TestDaemon::pipelinedWhileRegisterHolds()
{
    // The counters ask the register (0x36): the first reply to it is held.
    QVERIFY(fx_->addEmulatorFault(QStringLiteral("first-byte-delay=3000@0x36")));
    const int before = int(fx_->journal().size());
    httptest::RawClient client;
    QVERIFY(client.connectTo(fx_->port()));
    // One send on one connection: the second request waits behind the first while the register
    // holds its reply.
    client.send(fx_->requestBytes("GET", "/api350/v1/fscounters.json")
                + fx_->requestBytes("GET", "/api350/v1/cyclecounters.json"));
    // The other connection is tried only once the frame has reached the register; earlier, a quick
    // answer would prove nothing about the hold.
    QVERIFY(fx_->waitJournal([before](const QStringList &journal) {
        for (int i = before; i < journal.size(); ++i) {
            if (journal.at(i).contains(QLatin1String("in frame code=0x0036")))
                return true;
        }
        return false;
    }));

    // Another connection is served while the register holds its reply.
    const DaemonFixture::Reply version = fx_->get("/coreversion.json", {}, false);
    QCOMPARE(version.status, 200);
    // Read after the other answer came: if the journal shows no released delay by now, that answer
    // was given while the hold still lasted.
    const QStringList journal = fx_->journal();
    for (int i = before; i < journal.size(); ++i)
        QVERIFY2(!journal.at(i).contains(QLatin1String("first-byte-delay")), "released early");

    DaemonFixture::Reply first;
    DaemonFixture::Reply second;
    // The answers must come in the order of the requests, which the differing keys checked below
    // confirm.
    QVERIFY(client.read(first));
    QVERIFY(client.read(second));
    QCOMPARE(first.status, 200);
    QCOMPARE(second.status, 200);
    QVERIFY2(first.json().contains("fsCounters"), first.body.constData());
    QVERIFY2(second.json().contains("cycleCounters"), second.body.constData());
    // The fixture is shared, so no fault may be left for the slots that follow.
    QVERIFY(fx_->clearEmulatorFaults());
}

void TestDaemon::secretsStayOutOfLogs()
{
    // The query marks this request, so exactly one access record is expected for it among the
    // others for the same route.
    const QByteArray path = "/cashboxversion.json?probe=7";
    const QJsonObject body{{"document", QJsonObject{{"password", "Zq7Kp3"}, {"pin", 4321}}}};
    const DaemonFixture::Reply r = fx_->post(path, body);
    QCOMPARE(r.status, 200);
    // The line is written before the answer leaves; a next answer makes sure it reached the file.
    QCOMPARE(fx_->get("/coreversion.json", {}, false).status, 200);

    const QString log = fx_->daemonLog();
    const QStringList lines = accessRecords(log, QString::fromLatin1(path));
    QCOMPARE(lines.size(), 1);
    QVERIFY2(QRegularExpression(QStringLiteral("cashboxversion.json\\?probe=7 200 \\d+ "))
                 .match(lines.first())
                 .hasMatch(),
             qPrintable(lines.first()));
    // The keys stay readable and only the values are masked; the number 4321 too becomes the
    // string "***".
    QVERIFY2(lines.first().contains(
                 QLatin1String("{\"document\":{\"password\":\"***\",\"pin\":\"***\"}}")),
             qPrintable(lines.first()));
    QVERIFY(!lines.first().contains(QLatin1String("Authorization"), Qt::CaseInsensitive));
    // The credentials are looked for in each form they take: the whole header value, the encoded
    // part after the six characters of "Basic ", and the plain password.
    for (const QString &secret :
         {QStringLiteral("Zq7Kp3"), QStringLiteral("4321"), QString::fromLatin1(fx_->suAuth()),
          QString::fromLatin1(fx_->suAuth().mid(6)), fx_->suPassword()}) {
        // The search covers the whole log, not just this request's record, so "4321" must not
        // occur there even inside a longer number.
        QVERIFY2(!log.contains(secret), qPrintable(secret));
        QVERIFY2(!fx_->daemonOutput().contains(secret), qPrintable(secret));
    }
}

void TestDaemon::stopsOnTerm()
{
    // The daemon has 5000 ms to end by itself, and exit code 0 tells an orderly stop from a death
    // by the signal.
    QCOMPARE(fx_->stopDaemon(SIGTERM, 5000), 0);
    QVERIFY(fx_->daemonLog().contains(QStringLiteral("Stop logging")));
    // Started again on the same emulator, it answers as before.
    QVERIFY2(fx_->startDaemon(), qPrintable(fx_->error()));
    QCOMPARE(fx_->get("/cashboxversion.json").status, 200);
}

void TestDaemon::versionTouchesNothing()
{
    QTemporaryDir home;
    QVERIFY(home.isValid());
    QProcess daemon;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The caller's choice of a Qt platform plugin is not handed on: printing the version must work
    // without it.
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    // Both XDG folders and the home lie inside the temporary folder and are not created here, so
    // whatever the daemon made in them would show up as an entry.
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("HOME"), home.path());
    daemon.setProcessEnvironment(env);
    daemon.setWorkingDirectory(home.path());
    daemon.start(QStringLiteral(TOLVADAEMON_PATH), {QStringLiteral("--version")});
    // This is false also when the program could not be started, so the exit code below belongs to
    // a real run.
    QVERIFY(daemon.waitForFinished(DaemonFixture::STOP_TIMEOUT_MS));
    QCOMPARE(daemon.exitCode(), 0);
    QCOMPARE(daemon.readAllStandardOutput(), QByteArray("tolvadaemon 1.2.3\n"));
    // Hidden entries are listed too, or a folder such as .config would go unnoticed.
    QVERIFY(QDir(home.path())
                .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)
                .isEmpty());
}

void TestDaemon::registeredSeed()
{
    // A fixture of its own: the storage registered with the sample registration, shift 1 open,
    // and a file of the data folder written before the daemon starts.
    DaemonFixture fx;
    DaemonFixture::Options options;
    options.cycleOpen = true;
    // The hook checks that the work folder the application's own code computes in the fixture's
    // data location is the fixture's data folder; the trailing slash is part of that path.
    options.beforeStart = [](DaemonFixture &f) {
        return f.inDataLocation([] { return AppDirectories().workDir(); })
               == f.dataDir() + QLatin1Char('/');
    };
    QVERIFY2(fx.prepare(options), qPrintable(fx.error()));
    QVERIFY2(fx.start(), qPrintable(fx.error()));
    const QJsonObject status =
        fx.get("/api350/v1/cashboxstatus.json", {}, false).json().value("status").toObject();
    QCOMPARE(status.value("reg").toObject().value("regNumber").toString(),
             testsupport::sampleRegistration().regNumber());
    // Compared as a JSON value, a missing key is undefined and does not pass for false or true.
    QCOMPARE(status.value("fs").toObject().value("cycleIsOpen"), QJsonValue(true));
    QCOMPARE(fx.get("/cashboxversion.json").status, 200);
    // A kill leaves the daemon no chance to tidy up, so the start below has to cope with the data
    // folder as it was left.
    fx.killDaemon();
    QVERIFY(!fx.daemonRunning());
    QVERIFY2(fx.startDaemon(), qPrintable(fx.error()));
}

// The guiless main gives the tests a core application and its event loop without a display. The
// moc file is included after it because the class with Q_OBJECT is declared in this source file
// and not in a header.
QTEST_GUILESS_MAIN(TestDaemon)
#include "tst_daemon.moc"
