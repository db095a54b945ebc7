// The client library's connection settings, its HTTP exchange and the reading of the daemon's
// answers, against FakeTcpServer: answers that the real daemon never gives.

#include "client/httpexchange.h"
#include "client/serviceanswer.h"
#include "client/tests/support/clienttestsupport.h"
#include "faketcpserver.h"
#include "tests/procstatus.h"
#include "tests/testsupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QTest>

namespace {

// The length is taken from the body, so the two always agree. extra must consist of whole header
// lines, each with its own "\r\n", because the empty line follows it directly.
QByteArray answer(int status, const QByteArray &reason, const QByteArray &body,
                  const QByteArray &extra = QByteArray())
{
    return "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason
           + "\r\nContent-Type: application/json\r\nContent-Length: "
           + QByteArray::number(body.size()) + "\r\n" + extra + "\r\n" + body;
}

// Sets nothing beyond the operation and its parameters; a test that needs credentials, a time-out
// or an external id adds them itself.
CoreTransaction transaction(CoreApiConst::RemoteCommand operation, const QVariantMap &params = {})
{
    CoreTransaction t;
    t.setOperation(operation);
    t.setParams(params);
    return t;
}

// A plain success for tests about the exchange. The 409 and 500 rows send it too, which shows that
// the status outranks a good body.
const QByteArray RAW_OK = R"({"result":0,"uid":"x","descr":"","data":{"a":1}})";

// Shares its error code with "Ошибка доступ к сервису", so the tests must compare the text to tell
// the two apart: this one is expected once a request may have reached the service and its outcome
// cannot be known.
const QString NO_ANSWER = QStringLiteral("Нет ответа от сервиса, результат операции неизвестен");

// A body of exactly size bytes that reads as a raw answer with result 0.
QByteArray rawBodyOfSize(qint64 size)
{
    // The filler goes into "descr", which keeps the body valid JSON at any length. size must not
    // be below front and back together, or the filler is empty and the body longer than asked.
    const QByteArray front = R"({"result":0,"uid":"x","descr":")";
    const QByteArray back = R"(","data":{}})";
    return front + QByteArray(size - front.size() - back.size(), 'x') + back;
}

// The body in chunks of one byte each.
QByteArray inByteChunks(const QByteArray &body)
{
    QByteArray out = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
    // A byte costs six on the wire: "1\r\n", the byte itself and "\r\n". The 64 covers the 47
    // bytes of head and the 5 of the closing chunk, so the array does not grow while it is filled.
    out.reserve(body.size() * 6 + 64);
    for (const char c : body) {
        out += "1\r\n";
        out += c;
        out += "\r\n";
    }
    return out + "0\r\n\r\n";
}

} // namespace

// Runs the client over loopback sockets against scripted servers. server_, api_ and the stored
// settings outlive a single test, so a test that sends something sets the address first, and those
// on server_ compare connection counts before and after. Tests that stream, drop or stay silent
// use a server of their own and leave the shared one as it was.
class TestClientConnection : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    // Has to run before any test that stores an address, since it starts by checking the defaults.
    // Qt Test calls the slots in the order they are declared.
    void settingsShared();
    void settingsValidity_data();
    void settingsValidity();
    void trimmedHost();
    void statusAnswers_data();
    void statusAnswers();
    void redirectNotFollowed();
    void droppedConnection();
    void timeOut();
    void closedPort();
    void hostileAnswers_data();
    void hostileAnswers();
    void answerSizeLimit_data();
    void answerSizeLimit();
    void exportBodyNotKept();
    void credentials();
    void hooks();
    void decode_data();
    void decode();

private:
    FakeTcpServer server_;
    clienttest::RecordingApi api_;
};

void TestClientConnection::initTestCase()
{
    testsupport::useCLocale();
    // QSettings derives its file name from these two names, so they must be set before the first
    // QSettings is made, the one used below for the removal included.
    QCoreApplication::setOrganizationName(QStringLiteral("kelvo"));
    QCoreApplication::setApplicationName(QStringLiteral("tst_clientconnection"));
    // The defaults come from no file: none is left by an earlier run.
    QFile::remove(QSettings().fileName());
    QString error;
    QVERIFY2(server_.start(&error), qPrintable(error));
}

void TestClientConnection::settingsShared()
{
    // The defaults without a settings file.
    CashboxConnectionCfg first;
    QCOMPARE(first.cashboxHost(), QStringLiteral("127.0.0.1"));
    QCOMPARE(first.cashboxPort(), quint16(8088));
    QVERIFY(first.cashboxConfigIsValid());

    // The blanks are stored as they are given; trimmedHost shows that they are dropped when the
    // address is used.
    first.setCashboxHost(QStringLiteral("  10.1.2.3 "));
    first.setCashboxPort(9001);
    // A second object sees the values with no explicit save in between, so the settings are shared
    // and not held per object.
    CashboxConnectionCfg second;
    QCOMPARE(second.cashboxHost(), QStringLiteral("  10.1.2.3 "));
    QCOMPARE(second.cashboxPort(), quint16(9001));
    // Reads the stored file by group and key, so renaming either in the settings class fails here,
    // even if that class still read back its own values.
    QSettings file(QSettings().fileName(), QSettings::IniFormat);
    QCOMPARE(file.value(QStringLiteral("CASHBOX_CONNECTION/host")).toString(),
             QStringLiteral("  10.1.2.3 "));
    QCOMPARE(file.value(QStringLiteral("CASHBOX_CONNECTION/port")).toInt(), 9001);
}

void TestClientConnection::settingsValidity_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    QTest::addColumn<bool>("valid");
    // Ports 1 and 65535 are the ends of the valid range and 0 lies just outside it. A padded host
    // is valid while one made of blanks is not, as validity is judged without the surrounding
    // blanks.
    QTest::newRow("address") << "127.0.0.1" << 8088 << true;
    QTest::newRow("padded") << " 127.0.0.1 " << 1 << true;
    QTest::newRow("name") << "till-3.local" << 65535 << true;
    QTest::newRow("blank") << "  " << 8088 << false;
    QTest::newRow("empty") << "" << 8088 << false;
    QTest::newRow("port 0") << "127.0.0.1" << 0 << false;
    QTest::newRow("not a host") << "a b/c" << 8088 << false;
}

void TestClientConnection::settingsValidity()
{
    QFETCH(QString, host);
    QFETCH(int, port);
    QFETCH(bool, valid);
    clienttest::setAddress(host, quint16(port));
    QCOMPARE(CashboxConnectionCfg().cashboxConfigIsValid(), valid);
    // api_ was constructed before this address was stored, so the check also shows that it follows
    // a change of settings without being made anew.
    QCOMPARE(api_.isReady(), valid);
    if (!valid) {
        // An invalid address has to be turned down before any connection: the server's count stays
        // the same.
        const int connections = server_.connectionCount();
        const CoreApiResult r = api_.exec(transaction(CoreApiConst::OpGetStatus));
        QCOMPARE(quint32(r.result()), quint32(CoreApiConst::ErrServiceAccess));
        QCOMPARE(r.descr(), QStringLiteral("Ошибка доступ к сервису"));
        QCOMPARE(server_.connectionCount(), connections);
    }
}

void TestClientConnection::trimmedHost()
{
    clienttest::setAddress(QStringLiteral(" 127.0.0.1 "), server_.port());
    server_.answerAtOnce(answer(200, "OK", RAW_OK));
    const int connections = server_.connectionCount();
    const CoreApiResult r = api_.exec(transaction(CoreApiConst::OpGetStatus));
    QCOMPARE(int(r.result()), 0);
    QCOMPARE(server_.connectionCount(), connections + 1);
    // The Host header carries the address without its blanks, followed by the port.
    QVERIFY(server_.received().contains("Host: 127.0.0.1:" + QByteArray::number(server_.port())));
}

void TestClientConnection::statusAnswers_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<quint32>("code");
    QTest::addColumn<QString>("descr");
    QTest::newRow("200 not JSON") << answer(200, "OK", "x") << quint32(0x10000001)
                                  << "Ошибка доступ к сервису";
    QTest::newRow("200 no result")
        << answer(200, "OK", R"({"data":{}})") << quint32(0x10000001) << "Ошибка доступ к сервису";
    // Chunk sizes are hexadecimal: "a" covers the ten bytes of {"result": and "0e" the fourteen of
    // 7,"descr":"d"}. The cut between key and value fails a reader that parses chunks one by one,
    // the leading zero one that expects the shortest number.
    QTest::newRow("200 chunked") << QByteArray(
        "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
        "a\r\n{\"result\":\r\n0e\r\n7,\"descr\":\"d\"}\r\n0\r\n\r\n")
                                 << quint32(7) << "d";
    QTest::newRow("404") << answer(404, "Not Found", "") << quint32(1)
                         << "Команда не поддерживается";
    // The empty text is a marker: statusAnswers then expects the error code's own text.
    QTest::newRow("502") << answer(502, "Bad Gateway", "{}") << quint32(0x20000001) << "";
    QTest::newRow("401") << answer(401, "Unauthorized", R"({"message":"NEVERNYJ PAROL'"})")
                         << quint32(14) << "Неверный пароль";
    // The body says result 0 and the call must fail all the same, because the status is looked at
    // first.
    QTest::newRow("500") << answer(500, "Internal Server Error", RAW_OK) << quint32(0x10000001)
                         << "Ошибка доступ к сервису";
    QTest::newRow("409") << answer(409, "Conflict", RAW_OK) << quint32(0x10000001)
                         << "Ошибка доступ к сервису";
}

void TestClientConnection::statusAnswers()
{
    QFETCH(QByteArray, bytes);
    QFETCH(quint32, code);
    QFETCH(QString, descr);
    clienttest::setAddress(QStringLiteral("127.0.0.1"), server_.port());
    server_.answerAtOnce(bytes);
    const CoreApiResult r = api_.exec(transaction(CoreApiConst::OpGetStatus));
    QCOMPARE(quint32(r.result()), code);
    // An empty descr in a row does not mean an empty description: the result must then carry
    // errorText of its code, as in the 502 row.
    if (!descr.isEmpty())
        QCOMPARE(r.descr(), descr);
    else
        QCOMPARE(r.descr(), CoreApiResult::errorText(CoreApiConst::ErrorCode(code)));
}

void TestClientConnection::redirectNotFollowed()
{
    FakeTcpServer second;
    QVERIFY(second.start());
    // The target would answer with a success, so following the redirect would show both in the
    // result and in this server's connection count.
    second.answerAtOnce(answer(200, "OK", RAW_OK));
    clienttest::setAddress(QStringLiteral("127.0.0.1"), server_.port());
    server_.answerAtOnce(answer(302, "Found", "",
                                "Location: http://127.0.0.1:" + QByteArray::number(second.port())
                                    + "/api350/v1/cashboxstatus.json\r\n"));
    // The X report is used because its route takes credentials, unlike the open status route: a
    // followed redirect would hand the login to another address.
    CoreTransaction t = transaction(CoreApiConst::OpXReport);
    t.setCashierLogin(QStringLiteral("su"));
    t.setCashierPassword(QStringLiteral("pw"));
    const CoreApiResult r = api_.exec(t);
    QCOMPARE(quint32(r.result()), quint32(CoreApiConst::ErrServiceAccess));
    QCOMPARE(r.descr(), QStringLiteral("Ошибка доступ к сервису"));
    QCOMPARE(second.connectionCount(), 0);
}

void TestClientConnection::droppedConnection()
{
    // The cash route acts on a GET: a dropped connection is not tried again.
    FakeTcpServer dropping;
    QVERIFY(dropping.start());
    dropping.closeOnRequest();
    clienttest::setAddress(QStringLiteral("127.0.0.1"), dropping.port());
    // Cash-in is the telling case: sent twice, it could enter the same sum twice.
    const CoreApiResult r =
        api_.exec(transaction(CoreApiConst::OpCashIn, {{QStringLiteral("cash"), "1.00"}}));
    QCOMPARE(quint32(r.result()), quint32(CoreApiConst::ErrServiceAccess));
    QCOMPARE(r.descr(), QStringLiteral("Нет ответа от сервиса, результат операции неизвестен"));
    // Both counts are needed: the first rules out a second connection, the second a repeated
    // request on the same one.
    QCOMPARE(dropping.connectionCount(), 1);
    QCOMPARE(dropping.received().count("GET /api350/v1/introduction.json"), 1);
}

void TestClientConnection::timeOut()
{
    FakeTcpServer silent;
    QVERIFY(silent.start());
    silent.neverAnswer();
    clienttest::setAddress(QStringLiteral("127.0.0.1"), silent.port());
    CoreTransaction t = transaction(CoreApiConst::OpGetStatus);
    // The server stays silent, so the transaction's own time-out has to end the call; 300 ms keeps
    // the test short.
    t.setTimeout(300);
    const CoreApiResult r = api_.exec(t);
    QCOMPARE(quint32(r.result()), quint32(CoreApiConst::ErrServiceAccess));
    QCOMPARE(r.descr(), QStringLiteral("Нет ответа от сервиса, результат операции неизвестен"));
    QCOMPARE(silent.connectionCount(), 1);
}

void TestClientConnection::closedPort()
{
    clienttest::setAddress(QStringLiteral("127.0.0.1"), FakeTcpServer::closedPort());
    const CoreApiResult r = api_.exec(transaction(CoreApiConst::OpGetStatus));
    QCOMPARE(quint32(r.result()), quint32(CoreApiConst::ErrServiceAccess));
    // A refused connection means that nothing was sent, hence the plain access error and not the
    // text about an unknown outcome, though the code is the same.
    QCOMPARE(r.descr(), QStringLiteral("Ошибка доступ к сервису"));
}

// Answers no daemon gives, each ended within the time-out (and a second for the scheduler) with
// "no answer", the process's memory meanwhile growing by less than HOSTILE_MEMORY_KB: the
// answer cap and the reading buffer, not the size of what the server sends.
void TestClientConnection::hostileAnswers_data()
{
    QTest::addColumn<QByteArray>("head");
    QTest::addColumn<QByteArray>("piece");
    QTest::addColumn<int>("intervalMs");
    const QByteArray block(64 * 1024, 'x');
    // The size line is hexadecimal and must match the block: 0x10000 is 65536, or 64 * 1024.
    const QByteArray chunk = "10000\r\n" + block + "\r\n";
    // 314572800 is 300 * 1024 * 1024. The length is known from the head, while in the next row the
    // size shows just as the bytes arrive.
    QTest::newRow("300 MB declared")
        << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 314572800\r\n\r\n") << block << 0;
    QTest::newRow("300 MB to the end of the connection")
        << QByteArray("HTTP/1.1 200 OK\r\n\r\n") << block << 0;
    QTest::newRow("endless chunks")
        << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n") << chunk << 0;
    // A piece holds 10000 chunks in 60000 bytes, so five of every six bytes are framing and the
    // body grows slowly against what is received.
    QTest::newRow("endless one-byte chunks")
        << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n")
        << QByteArray("1\r\nx\r\n").repeated(10000) << 0;
    // The chunk's size line opens with "10;" and has no end, so no byte of body ever arrives: a
    // limit on the body alone would not stop the buffer from growing.
    QTest::newRow("endless chunk extension")
        << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n10;") << block << 0;
    QTest::newRow("endless head") << QByteArray("HTTP/1.1 200 OK\r\n")
                                  << QByteArray("X-Pad: " + block.left(1000) + "\r\n") << 0;
    // A byte every 50 ms would keep restarting a time-out that counts from the last byte received.
    // The limit must hold for the whole exchange, which here ends after some 60 bytes.
    QTest::newRow("slow head") << QByteArray("HTTP/1.1 200 OK\r\nX-Slow: ") << QByteArray("x")
                               << 50;
    // At this pace the 100000 bytes declared would take more than an hour, so the body needs the
    // same overall limit as the head.
    QTest::newRow("slow body") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n{")
                               << QByteArray(" ") << 50;
}

void TestClientConnection::hostileAnswers()
{
    QFETCH(QByteArray, head);
    QFETCH(QByteArray, piece);
    QFETCH(int, intervalMs);
    constexpr int TIMEOUT_MS = 3000;
    constexpr qint64 HOSTILE_MEMORY_KB = 64 * 1024;
    FakeTcpServer hostile;
    QVERIFY(hostile.start());
    hostile.answerStreamed(head, FakeTcpServer::Stream{piece, -1, intervalMs});
    clienttest::setAddress(QStringLiteral("127.0.0.1"), hostile.port());
    CoreTransaction t = transaction(CoreApiConst::OpGetStatus);
    t.setTimeout(TIMEOUT_MS);

    // VmHWM is the process's peak resident memory and does not fall by itself. Without the reset a
    // peak left by an earlier row would hide the growth of this one.
    QVERIFY(procstatus::resetPeak());
    const qint64 before = procstatus::statusKb(0, "VmHWM");
    QElapsedTimer clock;
    clock.start();
    const CoreApiResult r = api_.exec(t);
    const qint64 elapsed = clock.elapsed();
    // The fake server runs in this same process, so its own buffers count towards the growth as
    // well.
    const qint64 grown = procstatus::statusKb(0, "VmHWM") - before;
    QCOMPARE(quint32(r.result()), quint32(CoreApiConst::ErrServiceAccess));
    QCOMPARE(r.descr(), NO_ANSWER);
    QVERIFY2(elapsed < TIMEOUT_MS + 1000, qPrintable(QString::number(elapsed) + " ms"));
    QVERIFY2(grown < HOSTILE_MEMORY_KB, qPrintable(QString::number(grown) + " kB more"));
}

// The cap is the body's size, however it comes; a body cut into one-byte chunks is read in
// time, its bytes not scanned again per chunk.
void TestClientConnection::answerSizeLimit_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<quint32>("code");
    // The bodies are exactly the cap and one byte more, so moving the limit by a single byte in
    // either direction fails a row.
    const qint64 cap = quillon::HttpExchange::MAX_ANSWER_BYTES;
    const QByteArray atCap = rawBodyOfSize(cap);
    const QByteArray overCap = rawBodyOfSize(cap + 1);
    QTest::newRow("at the cap") << answer(200, "OK", atCap) << quint32(0);
    QTest::newRow("over the cap") << answer(200, "OK", overCap) << quint32(0x10000001);
    // There is no Content-Length here: the body ends where the connection does, and its size can
    // be counted only while reading.
    QTest::newRow("at the cap, to the end of the connection")
        << QByteArray("HTTP/1.1 200 OK\r\n\r\n" + atCap) << quint32(0);
    QTest::newRow("over the cap, to the end of the connection")
        << QByteArray("HTTP/1.1 200 OK\r\n\r\n" + overCap) << quint32(0x10000001);
    // 2 MiB of body make 12 MiB on the wire, at six bytes a chunk.
    QTest::newRow("2 MiB in one-byte chunks")
        << inByteChunks(rawBodyOfSize(2 * 1024 * 1024)) << quint32(0);
    // The first chunk is cap - 9 bytes long and fits; the second adds ten and ends one byte over
    // the cap. Checking chunks one at a time would let this through, so the limit has to apply to
    // their sum.
    QTest::newRow("over the cap in chunks") << QByteArray(
        "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
        + QByteArray::number(overCap.size() - 10, 16) + "\r\n" + overCap.left(overCap.size() - 10)
        + "\r\na\r\n" + overCap.right(10) + "\r\n0\r\n\r\n")
                                            << quint32(0x10000001);
}

void TestClientConnection::answerSizeLimit()
{
    QFETCH(QByteArray, bytes);
    QFETCH(quint32, code);
    FakeTcpServer server;
    QVERIFY(server.start());
    // Closing after the answer ends the bodies that run to the end of the connection.
    server.answerAndClose(bytes);
    clienttest::setAddress(QStringLiteral("127.0.0.1"), server.port());
    CoreTransaction t = transaction(CoreApiConst::OpGetStatus);
    // Wide on purpose: too large an answer and a time-out give the same code and text, so a short
    // limit could let the rows over the cap pass for the wrong reason.
    t.setTimeout(20000);
    const CoreApiResult r = api_.exec(t);
    QCOMPARE(quint32(r.result()), code);
    if (code != 0)
        QCOMPARE(r.descr(), NO_ANSWER);
}

// The export's file stays with the daemon: its answer is taken at any size, its bytes dropped.
void TestClientConnection::exportBodyNotKept()
{
    FakeTcpServer server;
    QVERIFY(server.start());
    // Four times the cap that ordinary answers are held to, so this passes only if the export
    // route is exempt from it.
    const qint64 size = 4 * quillon::HttpExchange::MAX_ANSWER_BYTES;
    const QByteArray block(64 * 1024, '\x5a');
    server.answerStreamed("HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n"
                          "Content-Length: "
                              + QByteArray::number(size) + "\r\n\r\n",
                          FakeTcpServer::Stream{block, size / block.size(), 0});
    clienttest::setAddress(QStringLiteral("127.0.0.1"), server.port());
    CoreTransaction t = transaction(CoreApiConst::OpGetOfflineNotifications);
    t.setCashierLogin(QStringLiteral("su"));
    t.setCashierPassword(QStringLiteral("pw"));
    t.setExternalId(QStringLiteral("E1"));
    t.setTimeout(20000);
    QVERIFY(procstatus::resetPeak());
    const qint64 before = procstatus::statusKb(0, "VmHWM");
    const CoreApiResult r = api_.exec(t);
    QCOMPARE(quint32(r.result()), quint32(0));
    // The name comes from the transaction's external id, not from anything the server sent.
    QCOMPARE(r.data(), QVariantMap({{"fileName", "E1"}}));
    // Size in kB, halved: the bound is two caps' worth of memory. Keeping the body would take
    // twice that.
    QVERIFY2(procstatus::statusKb(0, "VmHWM") - before < size / 1024 / 2,
             qPrintable(QString::number(procstatus::statusKb(0, "VmHWM") - before) + " kB more"));
}

void TestClientConnection::credentials()
{
    FakeTcpServer recording;
    QVERIFY(recording.start());
    recording.answerAtOnce(answer(200, "OK", RAW_OK));
    clienttest::setAddress(QStringLiteral("127.0.0.1"), recording.port());
    CoreTransaction open = transaction(CoreApiConst::OpGetStatus);
    open.setCashierLogin(QStringLiteral("su"));
    // The password holds a ":" on purpose: only a login with one is refused, and the header below
    // must carry "su:Pw:1" unchanged.
    open.setCashierPassword(QStringLiteral("Pw:1"));
    QCOMPARE(int(api_.exec(open).result()), 0);
    QVERIFY(!recording.received().contains("Authorization"));

    // A copy with the same login and password and another operation, so the header's presence
    // depends on the route alone.
    CoreTransaction report = open;
    report.setOperation(CoreApiConst::OpXReport);
    api_.exec(report);
    // An X report without parameters goes out as a GET, and raw=1 is its whole query.
    QVERIFY(recording.received().contains("GET /api350/v1/xreport.json?raw=1 HTTP/1.1\r\n"));
    QVERIFY(recording.received().contains("\r\nAuthorization: Basic "
                                          + QByteArray("su:Pw:1").toBase64() + "\r\n"));
}

// writeSerial hands the returned status on only on success; the loading operations always.
void TestClientConnection::hooks()
{
    FakeTcpServer server;
    QVERIFY(server.start());
    clienttest::setAddress(QStringLiteral("127.0.0.1"), server.port());
    // An object of its own, so the recorded lists start empty and their sizes can be compared as
    // plain numbers.
    clienttest::RecordingApi api;
    const QByteArray status =
        R"({"result":0,"uid":"u","descr":"","data":{"model":{"serial":"0000000000777777"}}})";
    server.answerAtOnce(answer(200, "OK", status));
    CoreTransaction t = transaction(CoreApiConst::OpGetStatus);
    QCOMPARE(int(api.writeSerial(t).result()), 0);
    QCOMPARE(api.statuses().size(), 1);
    QCOMPARE(api.statuses().last().modelData().serial(), QStringLiteral("0000000000777777"));

    server.answerAtOnce(answer(200, "OK", R"({"result":9,"uid":"u","descr":"no","data":{}})"));
    // The failure's code is returned to the caller while the list of statuses stays at one entry.
    QCOMPARE(int(api.writeSerial(t).result()), 9);
    QCOMPARE(api.statuses().size(), 1);
    // The server gives the same failing answer again. This time the hook is called, with a status
    // built from empty data, hence the empty serial below.
    QCOMPARE(int(api.loadCashboxStatus(false).result()), 9);
    QCOMPARE(api.statuses().size(), 2);
    QCOMPARE(api.statuses().last().modelData().serial(), QString());

    server.answerAtOnce(answer(200, "OK", R"({"result":0,"uid":"u","descr":"","data":{"k":1}})"));
    QCOMPARE(int(api.loadReceiptData().result()), 0);
    QCOMPARE(api.receiptData(), QList<QVariantMap>{QVariantMap({{"k", 1}})});
    QVERIFY(server.received().contains("GET /api350/v1/getdataforreceipt.json?raw=1 "));
}

void TestClientConnection::decode_data()
{
    QTest::addColumn<int>("status");
    // "form" travels as an int and decode casts it back to the enum.
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("form");
    QTest::addColumn<QString>("key");
    QTest::addColumn<quint32>("code");
    QTest::addColumn<QString>("descr");
    QTest::addColumn<QVariantMap>("data");
    using F = quillon::AnswerForm;
    const QVariantMap a{{"a", 1}};
    QTest::newRow("raw") << 200
                         << QByteArray(R"({"result":3,"uid":"u","descr":"t","data":{"a":1}})")
                         << int(F::Raw) << "" << quint32(3) << "t" << a;
    // Cutting 0.5 down to an integer would give 0, a success; it must count as no result at all.
    // The next row asks the same of the text "0".
    QTest::newRow("raw fraction") << 200 << QByteArray(R"({"result":0.5,"data":{}})") << int(F::Raw)
                                  << "" << quint32(0x10000001) << "Ошибка доступ к сервису"
                                  << QVariantMap();
    QTest::newRow("raw text result")
        << 200 << QByteArray(R"({"result":"0"})") << int(F::Raw) << "" << quint32(0x10000001)
        << "Ошибка доступ к сервису" << QVariantMap();
    QTest::newRow("array") << 200 << QByteArray("[0]") << int(F::Raw) << "" << quint32(0x10000001)
                           << "Ошибка доступ к сервису" << QVariantMap();
    // The body has no "message", and the description is then empty rather than a failure to
    // decode.
    QTest::newRow("envelope") << 200 << QByteArray(R"({"result":0,"data":{"a":1}})")
                              << int(F::Envelope) << "data" << quint32(0) << "" << a;
    QTest::newRow("envelope failure")
        << 200 << QByteArray(R"({"result":17,"message":"m"})") << int(F::Envelope) << "document"
        << quint32(17) << "m" << QVariantMap();
    QTest::newRow("external key") << 200 << QByteArray(R"({"result":0,"status":{"a":1}})")
                                  << int(F::External) << "status" << quint32(0) << "" << a;
    // With an empty key the data is the whole object except "result", so {"result":0,"a":1} yields
    // {"a":1}.
    QTest::newRow("external top") << 200 << QByteArray(R"({"result":0,"a":1})") << int(F::External)
                                  << "" << quint32(0) << "" << a;
    QTest::newRow("file 204") << 204 << QByteArray() << int(F::File) << "" << quint32(0x508)
                              << "В ФН нет уведомлений для выгрузки" << QVariantMap();
    // The bytes are no JSON and are not read as such: for a file the status is enough, and the
    // name X1 comes from the shape that decode sets up.
    QTest::newRow("file 200") << 200 << QByteArray("\x01\x02") << int(F::File) << "" << quint32(0)
                              << "" << QVariantMap{{"fileName", "X1"}};
    QTest::newRow("file 400") << 400 << QByteArray() << int(F::File) << "" << quint32(0x10000001)
                              << "Ошибка доступ к сервису" << QVariantMap();
    QTest::newRow("401 no body") << 401 << QByteArray() << int(F::Raw) << "" << quint32(14)
                                 << "Доступ запрещен" << QVariantMap();
    // The daemon's refusals come in Latin letters; the known ones are read back in Russian,
    // any other as code 14's own text.
    const auto refused = [](const char *message) {
        // The number under "result" is the same for all refusals and matches none of the codes
        // expected, so the rows also show that a 401 does not take its code from there.
        return QJsonDocument(
                   QJsonObject{{"message", QString::fromUtf8(message)}, {"result", 33554833}})
            .toJson();
    };
    QTest::newRow("401 wrong password") << 401 << refused("NEVERNYJ PAROL'") << int(F::Raw) << ""
                                        << quint32(14) << "Неверный пароль" << QVariantMap();
    // The daemon's own refusals beyond its table; the one of a request it could not serve yet
    // keeps its code 15 and tells the cashier to repeat the operation.
    QTest::newRow("401 not started")
        << 401 << refused("SERVIS ESCHE NE ZAPUSCHEN") << int(F::Envelope) << "document"
        << quint32(15) << "Сервис еще не запущен. Повторите операцию." << QVariantMap();
    // So does the lost link: the register's cashier table did not come whole, or its port
    // could not be opened; nothing is told of the credentials.
    QTest::newRow("401 lost link")
        << 401 << refused("OSHIBKA #01fd") << int(F::Raw) << "" << quint32(0x1FD)
        << "Ошибка №01fd. Повторите операцию." << QVariantMap();
    QTest::newRow("401 unknown cashier")
        << 401 << refused("DOSTUP ZAPRESCHEN. NEVERNYJ NOMER KASSIRA ILI PAROL'") << int(F::Raw)
        << "" << quint32(14) << "Доступ запрещен. Неверный номер кассира или пароль"
        << QVariantMap();
    QTest::newRow("401 no rights")
        << 401 << refused("DOSTUP ZAPRESCHEN. NE DOSTATOCHNO PRAV") << int(F::Raw) << ""
        << quint32(14) << "Доступ запрещен. Не достаточно прав" << QVariantMap();
    QTest::newRow("401 no credentials")
        << 401 << refused("KASSIR S TAKIM LOGINOM ILI PAROLEM NE SUSCHESTVUET") << int(F::Raw) << ""
        << quint32(14) << "Кассир с таким логином или паролем не существует" << QVariantMap();
    QTest::newRow("401 table message") << 401 << refused("KKT NE GOTOVA") << int(F::Envelope)
                                       << "data" << quint32(14) << "ККТ не готова" << QVariantMap();
    // "API" is Latin in the Russian text too, so turning the message back letter by letter would
    // not give this result.
    QTest::newRow("401 Latin kept in the message")
        << 401 << refused("OSHIBKA API PRINTERA") << int(F::Raw) << "" << quint32(14)
        << "Ошибка API принтера" << QVariantMap();
    QTest::newRow("401 unknown message") << 401 << refused("Unauthorized") << int(F::Raw) << ""
                                         << quint32(14) << "Доступ запрещен" << QVariantMap();
    // Matching is exact: a message already in Russian is not recognised, and neither is a known
    // one in another case in the next row. Both fall back to the text of code 14.
    QTest::newRow("401 Russian not matched")
        << 401 << refused("Неверный пароль") << int(F::Raw) << "" << quint32(14)
        << "Доступ запрещен" << QVariantMap();
    QTest::newRow("401 case differs") << 401 << refused("Nevernyj parol'") << int(F::Raw) << ""
                                      << quint32(14) << "Доступ запрещен" << QVariantMap();
}

void TestClientConnection::decode()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(int, form);
    QFETCH(QString, key);
    QFETCH(quint32, code);
    QFETCH(QString, descr);
    QFETCH(QVariantMap, data);
    quillon::AnswerShape shape;
    shape.form = quillon::AnswerForm(form);
    shape.key = key;
    // Set for all rows, though just the file form uses it; the others would fail if the name found
    // its way into their data.
    shape.externalId = QStringLiteral("X1");
    const CoreApiResult r = quillon::decodeAnswer(status, body, shape);
    QCOMPARE(quint32(r.result()), code);
    // Compared as it stands, unlike in statusAnswers: here an empty text in a row means an empty
    // description.
    QCOMPARE(r.descr(), descr);
    QCOMPARE(r.data(), data);
}

// The tests need an event loop but no display, so a QCoreApplication is enough. The .moc include
// below is required because the Q_OBJECT class is declared in this .cpp.
QTEST_GUILESS_MAIN(TestClientConnection)
#include "tst_clientconnection.moc"
