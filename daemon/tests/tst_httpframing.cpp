// Where the connection guard's framing finds the end of a request: heads, declared bodies and
// chunked ones, fed whole and a few bytes at a time, the refusals with their statuses, and the
// work done on a body of many small chunks. Then the guard in front of a real HTTP server over
// loopback: the server serves exactly the requests the guard framed, each in its own hand-over,
// in order, and none of a head the two could read otherwise nor any after a request that asks
// for the close; its answers reach the client byte for byte as written, whatever their bodies
// hold. Then the guard with a head check of the test's own, which refuses bodies and runs log-ins
// of its own, and its connection cap shared between addresses. No test function may make the
// guard move outside its table of stages.
#include "tests/handoverserver.h"
#include "tests/rawhttpclient.h"
#include "workers/httpbasics.h"
#include "workers/httprequestframing.h"

#include <QDeadlineTimer>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTest>

#include <functional>
#include <memory>

namespace {

constexpr qint64 MAX_HEAD = 65536;
constexpr qint64 MAX_BODY = 1048576;

using State = HttpRequestFraming::State;

// Feeds the bytes in pieces of the step (all at once for 0) and gives the last state.
State feed(HttpRequestFraming &framing, const QByteArray &bytes, int step)
{
    if (step <= 0)
        return framing.advance(bytes);
    QByteArray held;
    State state = State::Incomplete;
    for (qsizetype at = 0; at < bytes.size() && state == State::Incomplete; at += step) {
        held += bytes.mid(at, step);
        state = framing.advance(held);
    }
    return state;
}

const QByteArray POST_CHUNKED = "POST /p HTTP/1.1\r\nHost: h\r\nTransfer-Encoding: chunked\r\n\r\n";
const QByteArray CONTINUE = "HTTP/1.1 100 Continue\r\n\r\n";

// Turns the event loop (the server runs on the test's thread) until done, for at most 30 s.
bool waitUntil(const std::function<bool()> &done)
{
    const QDeadlineTimer deadline(30000);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

// Has the server listen through the guard with the check, connects the client to it, and
// gathers into bytes what it answers.
bool connectGathering(HandOverServer &server, const HttpHeadCheck &check, QTcpSocket &client,
                      QByteArray &bytes)
{
    const quint16 port = server.listenGuarded(check);
    if (port == 0)
        return false;
    client.connectToHost(QHostAddress::LocalHost, port);
    if (!client.waitForConnected(5000))
        return false;
    QObject::connect(&client, &QTcpSocket::readyRead, &client,
                     [&bytes, &client] { bytes += client.readAll(); });
    return true;
}

QStringList servedOf(const HandOverServer &server)
{
    QStringList seen;
    for (const HandOverServer::Served &request : server.served())
        seen << QString::fromUtf8(request.method + ' ' + request.target + ' ' + request.body);
    return seen;
}

} // namespace

class TestHttpFraming : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void requests_data();
    void requests();
    void resetForTheNextRequest();
    void manySmallChunksScannedOnce();
    void serverReadsAsFramed_data();
    void serverReadsAsFramed();
    void answersAsWritten_data();
    void answersAsWritten();
    void headCheck_data();
    void headCheck();
    void headAndOldExpect_data();
    void headAndOldExpect();
    void refusedHeads_data();
    void refusedHeads();
    void connectionCapShared();

private:
    std::unique_ptr<StageFaultWatch> stageFaults_;
};

void TestHttpFraming::initTestCase()
{
    // After the test's own message handler is in place, so that every message still reaches it.
    stageFaults_ = std::make_unique<StageFaultWatch>();
}

void TestHttpFraming::cleanup()
{
    const QStringList faults = stageFaults_->take();
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
}

void TestHttpFraming::requests_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("state");
    QTest::addColumn<qint64>("length"); // Complete: the request's length; Refused: the status

    const QByteArray get = "GET /a HTTP/1.1\r\nHost: h\r\n\r\n";
    QTest::newRow("head only") << get << int(State::Complete) << qint64(get.size());
    QTest::newRow("head and the next")
        << get + "GET /b" << int(State::Complete) << qint64(get.size());
    QTest::newRow("head incomplete")
        << get.left(get.size() - 1) << int(State::Incomplete) << qint64(0);
    const QByteArray post = "POST /p HTTP/1.1\r\nContent-Length: 5\r\n\r\nhello";
    QTest::newRow("declared body") << post + "GET" << int(State::Complete) << qint64(post.size());
    QTest::newRow("declared body short") << post.chopped(1) << int(State::Incomplete) << qint64(0);
    QTest::newRow("length twice, differing")
        << QByteArray("POST / HTTP/1.1\r\nContent-Length: 1\r\ncontent-length: 2\r\n\r\nab")
        << int(State::Refused) << qint64(400);
    const QByteArray spaced =
        "POST / HTTP/1.0\r\nContent-Length: \t1 \r\nX-A:\r\nX-B: \xd0\xaf\r\n\r\na";
    QTest::newRow("blanks around a value, HTTP/1.0")
        << spaced + "GET" << int(State::Complete) << qint64(spaced.size());
    QTest::newRow("length not a number")
        << QByteArray("POST / HTTP/1.1\r\nContent-Length: -1\r\n\r\n") << int(State::Refused)
        << qint64(400);
    QTest::newRow("declared body too large")
        << QByteArray("POST / HTTP/1.1\r\nContent-Length: 1048577\r\n\r\n") << int(State::Refused)
        << qint64(413);
    QTest::newRow("100 header lines")
        << httptest::headOfLines("/", 100, "a") << int(State::Complete)
        << qint64(httptest::headOfLines("/", 100, "a").size());
    QTest::newRow("101 header lines")
        << httptest::headOfLines("/", 101, "a") << int(State::Refused) << qint64(431);
    QTest::newRow("head too large")
        << QByteArray("GET /") + QByteArray(MAX_HEAD, 'a') << int(State::Refused) << qint64(431);

    // Heads that a parser could read otherwise: the framing refuses them rather than guess.
    for (const auto &[name, head] : httptest::ambiguousHeads("hello"))
        QTest::newRow(name) << head << int(State::Refused) << qint64(400);

    const QByteArray chunked = POST_CHUNKED + "5;name=x\r\nhello\r\n 3 \r\nabc\r\n0\r\n\r\n";
    QTest::newRow("chunked") << chunked + "GET" << int(State::Complete) << qint64(chunked.size());
    QTest::newRow("chunked with a trailer") << POST_CHUNKED + "1\r\na\r\n0\r\nT: 1\r\n\r\n"
                                            << int(State::Refused) << qint64(400);
    QTest::newRow("chunked, no last chunk") << POST_CHUNKED + "5\r\nhello\r\n"
                                            << int(State::Incomplete) << qint64(0);
    QTest::newRow("chunk size not hexadecimal") << POST_CHUNKED + "5x\r\nhello\r\n"
                                                << int(State::Refused) << qint64(400);
    QTest::newRow("chunk size empty") << POST_CHUNKED + "\r\n"
                                      << int(State::Refused) << qint64(400);
    QTest::newRow("chunk size negative") << POST_CHUNKED + "-1\r\n"
                                         << int(State::Refused) << qint64(400);
    // Sizes that would overflow a 64-bit sum are refused as soon as they pass the limit.
    QTest::newRow("chunk size 7fffffffffffffff") << POST_CHUNKED + "1\r\na\r\n7fffffffffffffff\r\n"
                                                 << int(State::Refused) << qint64(413);
    QTest::newRow("chunk size of 40 digits") << POST_CHUNKED + QByteArray(40, 'f') + "\r\n"
                                             << int(State::Refused) << qint64(413);
    QTest::newRow("chunks beyond the body limit")
        << POST_CHUNKED + "80000\r\n" + QByteArray(0x80000, 'a') + "\r\n80001\r\n"
        << int(State::Refused) << qint64(413);
    QTest::newRow("chunk framing beyond its limit")
        << POST_CHUNKED + QByteArray(MAX_HEAD + 2 * MAX_BODY, ' ') << int(State::Refused)
        << qint64(413);
}

void TestHttpFraming::requests()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, state);
    QFETCH(qint64, length);

    // The same answer whole and a byte or seven at a time.
    for (const int step : {0, 1, 7}) {
        if (step == 1 && bytes.size() > 100000)
            continue;
        HttpRequestFraming framing(MAX_HEAD, MAX_BODY);
        QCOMPARE(int(feed(framing, bytes, step)), state);
        if (state == int(State::Complete))
            QCOMPARE(framing.length(), length);
        else if (state == int(State::Refused))
            QCOMPARE(qint64(framing.refusal()), length);
    }
}

void TestHttpFraming::resetForTheNextRequest()
{
    HttpRequestFraming framing(MAX_HEAD, MAX_BODY);
    const QByteArray first = POST_CHUNKED + "1\r\na\r\n0\r\n\r\n";
    const QByteArray second = "GET / HTTP/1.1\r\nExpect: 100-continue\r\n\r\n";
    QByteArray held = first + second;
    QCOMPARE(framing.advance(held), State::Complete);
    QVERIFY(framing.chunked());
    QCOMPARE(framing.length(), qint64(first.size()));
    held.remove(0, framing.length());
    framing.reset();
    QCOMPARE(framing.advance(held), State::Complete);
    QVERIFY(!framing.chunked());
    QVERIFY(framing.expectsContinue());
    QCOMPARE(framing.contentLength(), qint64(-1));
    QCOMPARE(framing.length(), qint64(second.size()));

    // Of HTTP/1.0 the expectation is not taken: such a client knows no interim answer.
    framing.reset();
    QCOMPARE(framing.advance("GET / HTTP/1.0\r\nExpect: 100-continue\r\n\r\n"), State::Complete);
    QVERIFY(!framing.expectsContinue());
    QVERIFY(framing.closesConnection());
}

void TestHttpFraming::manySmallChunksScannedOnce()
{
    // 200 000 chunks of one byte, arriving 60 bytes at a time: each byte is looked at a bounded
    // number of times, not once per arrival.
    QByteArray body;
    for (int i = 0; i < 200000; ++i)
        body += "1\r\na\r\n";
    const QByteArray request = POST_CHUNKED + body + "0\r\n\r\n";
    HttpRequestFraming framing(MAX_HEAD, MAX_BODY);
    QCOMPARE(feed(framing, request, 60), State::Complete);
    QCOMPARE(framing.length(), qint64(request.size()));
    QVERIFY2(
        framing.scanned() <= 2 * request.size(),
        qPrintable(
            QStringLiteral("%1 bytes scanned for %2").arg(framing.scanned()).arg(request.size())));
}

void TestHttpFraming::serverReadsAsFramed_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("served"); // "METHOD target body", in order
    QTest::addColumn<QList<int>>("statuses");
    QTest::addColumn<bool>("closes"); // the guard ends the connection after these answers

    const QByteArray first = "GET /first HTTP/1.1\r\nHost: x\r\n\r\n";
    // The last, of HTTP/1.0, asks for the close.
    QTest::newRow("pipelined, every framing")
        << first + "POST /b HTTP/1.1\r\ncontent-length:5\r\n\r\nhello" + POST_CHUNKED
               + "2\r\nhe\r\n3;x=1\r\nllo\r\n0\r\n\r\n"
               + "GET /d?x=1 HTTP/1.0\r\nX-A:\t v \r\nX-B: \xd0\xaf\r\nX-C:\r\n\r\n"
        << QStringList{"GET /first ", "POST /b hello", "POST /p hello", "GET /d?x=1 "}
        << QList<int>{200, 200, 200, 200} << true;
    // After the answer to a request that asks for the close, nothing more is read.
    QTest::newRow("close, a request behind")
        << first + "GET /close HTTP/1.1\r\nHost: x\r\nConnection: keep-alive, Close\r\n\r\n" + first
        << QStringList{"GET /first ", "GET /close "} << QList<int>{200, 200} << true;
    QTest::newRow("HTTP/1.0, a request behind")
        << first + "GET /old HTTP/1.0\r\n\r\n" + first << QStringList{"GET /first ", "GET /old "}
        << QList<int>{200, 200} << true;
    QTest::newRow("HTTP/1.0 kept alive, a request behind")
        << first + "GET /kept HTTP/1.0\r\nConnection: Keep-Alive\r\n\r\n" + first
        << QStringList{"GET /first ", "GET /kept ", "GET /first "} << QList<int>{200, 200, 200}
        << false;
    // Trailer fields are read apart by parsers: refused, and nothing after them is served.
    QTest::newRow("chunked with a trailer")
        << first + POST_CHUNKED + "5\r\nhello\r\n0\r\nT: 1\r\n\r\n" + first
        << QStringList{"GET /first "} << QList<int>{200, 400} << true;

    // The smuggled request stands as the body: it is never served, and nothing after it.
    const QByteArray smuggled = "GET /smuggled HTTP/1.1\r\nHost: x\r\n\r\n";
    // As many header lines as the server reads: both read the body that is a request as the
    // body. One more, and the server would read the head without its headers: refused.
    QTest::newRow("100 header lines")
        << first + httptest::headOfLines("/many", 100, smuggled) + first
        << QStringList{"GET /first ", "POST /many " + QString::fromLatin1(smuggled), "GET /first "}
        << QList<int>{200, 200, 200} << false;
    QTest::newRow("101 header lines")
        << first + httptest::headOfLines("/many", 101, smuggled) + first
        << QStringList{"GET /first "} << QList<int>{200, 431} << true;
    // The server would take the connection to another protocol after its answer.
    QTest::newRow("upgrade, a request behind")
        << first
               + "GET /up HTTP/1.1\r\nHost: x\r\nConnection: Upgrade\r\nUpgrade: websocket\r\n\r\n"
               + first
        << QStringList{"GET /first "} << QList<int>{200, 400} << true;
    for (const auto &[name, head] : httptest::ambiguousHeads(smuggled))
        QTest::newRow(name) << first + head + smuggled << QStringList{"GET /first "}
                            << QList<int>{200, 400} << true;
}

void TestHttpFraming::serverReadsAsFramed()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, served);
    QFETCH(QList<int>, statuses);
    QFETCH(bool, closes);

    HandOverServer server;
    const quint16 port = server.listenGuarded();
    QVERIFY(port != 0);
    auto *guard = qobject_cast<HttpConnectionGuard *>(server.servers().value(0));
    QVERIFY(guard);

    // Whole, and a byte at a time.
    for (const int step : {0, 1}) {
        server.clear();
        QTcpSocket client;
        client.connectToHost(QHostAddress::LocalHost, port);
        QVERIFY(client.waitForConnected(5000));
        // Each piece goes out as it is written, not gathered for the acknowledgement.
        client.setSocketOption(QAbstractSocket::LowDelayOption, 1);
        // What comes back is read as it comes (a closed socket drops what it held): the guard
        // may close before the last byte is written.
        QByteArray answers;
        QObject::connect(&client, &QTcpSocket::readyRead, &client,
                         [&answers, &client] { answers += client.readAll(); });
        const int piece = step > 0 ? step : int(bytes.size());
        for (qsizetype at = 0;
             at < bytes.size() && client.state() == QAbstractSocket::ConnectedState; at += piece) {
            client.write(bytes.mid(at, piece));
            client.flush();
            QCoreApplication::processEvents();
        }
        // Every answer the row expects, then, for a refused head, the end of the connection.
        static const QRegularExpression statusLine(QStringLiteral("HTTP/1\\.1 (\\d{3}) "));
        QList<int> got;
        const QDeadlineTimer deadline(30000);
        while (!deadline.hasExpired()
               && (got.size() < statuses.size()
                   || (closes && client.state() != QAbstractSocket::UnconnectedState))) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            got.clear();
            for (const auto &match : statusLine.globalMatch(QString::fromLatin1(answers)))
                got << match.captured(1).toInt();
        }
        QVERIFY2(got == statuses, answers.constData());
        QCOMPARE(client.state() == QAbstractSocket::UnconnectedState, closes);
        client.abort();
        QTRY_COMPARE_WITH_TIMEOUT(guard->connectionCount(), 0, 30000);

        QCOMPARE(servedOf(server), served);
        QCOMPARE(server.unguarded(), 0);
    }
}

void TestHttpFraming::answersAsWritten_data()
{
    QTest::addColumn<QByteArray>("body");

    for (const auto &[name, body] : httptest::answerLikeBodies())
        QTest::newRow(name) << body;
}

void TestHttpFraming::answersAsWritten()
{
    // The client waits for "100 Continue" before its body, as it asked, and the server writes
    // one of its own as it reads the request: exactly one reaches the client. Then the answer
    // with the body as the route wrote it, and the answer to the pipelined request that asks
    // for the close, with "Connection: close" after its status line; the request behind it is
    // never read.
    QFETCH(QByteArray, body);

    HandOverServer server;
    const quint16 port = server.listenGuarded();
    QVERIFY(port != 0);
    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, port);
    QVERIFY(client.waitForConnected(5000));
    QByteArray answers;
    QObject::connect(&client, &QTcpSocket::readyRead, &client,
                     [&answers, &client] { answers += client.readAll(); });
    const QByteArray length = QByteArray::number(body.size());
    client.write("POST /echo HTTP/1.1\r\nHost: x\r\nExpect: 100-continue\r\nContent-Length: "
                 + length + "\r\n\r\n");
    QVERIFY2(waitUntil([&answers] { return answers.size() >= CONTINUE.size(); }),
             answers.constData());
    client.write(body + "GET /last HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n"
                 + "GET /never HTTP/1.1\r\nHost: x\r\n\r\n");
    QVERIFY2(waitUntil([&client] { return client.state() == QAbstractSocket::UnconnectedState; }),
             answers.constData());
    QCOMPARE(answers, CONTINUE + "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: "
                          + length + "\r\n\r\n" + body
                          + "HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Type: text/plain\r\n"
                            "Content-Length: 6\r\n\r\n/last ");
    QCOMPARE(servedOf(server), QStringList({"POST /echo " + QString::fromLatin1(body),
                                            QStringLiteral("GET /last ")}));
    QCOMPARE(server.unguarded(), 0);
}

void TestHttpFraming::headCheck_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("header"); // the answer's "Allow" or "WWW-Authenticate"
    QTest::addColumn<QString>("served"); // "METHOD target body", empty when none was
    QTest::addColumn<int>("logIns"); // the log-ins the check ran

    const QByteArray body = "Content-Length: 5\r\n\r\nhello";
    const QByteArray challenge = "Basic realm=\"qtzb_Xa4Lp9RwEc2T:\"";
    QTest::newRow("no route") << "POST /none HTTP/1.1\r\n" + body << 404 << QByteArray()
                              << QString() << 0;
    QTest::newRow("method not served")
        << "POST /get HTTP/1.1\r\n" + body << 405 << QByteArray("GET") << QString() << 0;
    QTest::newRow("no body, no check") << QByteArray("GET /none HTTP/1.1\r\n\r\n") << 200
                                       << QByteArray() << QStringLiteral("GET /none ") << 0;
    QTest::newRow("body taken") << "POST /open HTTP/1.1\r\n" + body << 200 << QByteArray()
                                << QStringLiteral("POST /open hello") << 0;
    QTest::newRow("log-in without credentials")
        << "POST /login HTTP/1.1\r\n" + body << 401 << challenge << QString() << 0;
    QTest::newRow("log-in refused")
        << "POST /login HTTP/1.1\r\nAuthorization: Basic YmFkOmJhZA==\r\n" + body << 401
        << challenge << QString() << 1;
    QTest::newRow("log-in accepted")
        << "POST /login HTTP/1.1\r\nAuthorization: Basic Z29vZDpnb29k\r\n" + body << 200
        << QByteArray() << QStringLiteral("POST /login hello") << 1;
}

void TestHttpFraming::headCheck()
{
    // The guard alone, with a head check of the test's own: a refused body is answered at the
    // head and never counted, a log-in runs before the body and only with credentials.
    QFETCH(QByteArray, bytes);
    QFETCH(int, status);
    QFETCH(QByteArray, header);
    QFETCH(QString, served);
    QFETCH(int, logIns);

    int ran = 0;
    qint64 mostInFlight = 0;
    HttpConnectionGuard *guard = nullptr;
    HttpHeadCheck check;
    check.bodyRefusal = [&](const HttpHead &head, QByteArray &allow) {
        mostInFlight = qMax(mostInFlight, guard ? guard->bodiesInFlight() : 0);
        if (head.path == QLatin1String("/none"))
            return 404;
        if (head.path == QLatin1String("/get")) {
            allow = "GET";
            return 405;
        }
        return 0;
    };
    check.needsLogIn = [](const HttpHead &head) { return head.path == QLatin1String("/login"); };
    check.logIn = [&ran](const HttpHead &head, GuardedHttpSocket *) {
        ++ran;
        return head.authorization == "Basic Z29vZDpnb29k"
                   ? CoreApiResult(CoreApiConst::Ok)
                   : CoreApiResult(CoreApiConst::ErrAccessDenied, QStringLiteral("Not here"));
    };
    HandOverServer server;
    const quint16 port = server.listenGuarded(check);
    QVERIFY(port != 0);
    guard = qobject_cast<HttpConnectionGuard *>(server.servers().value(0));
    QVERIFY(guard);

    // The server runs on the test's thread: the client's waits turn its event loop.
    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, port);
    QVERIFY(client.waitForConnected(5000));
    QByteArray answer;
    QObject::connect(&client, &QTcpSocket::readyRead, &client,
                     [&answer, &client] { answer += client.readAll(); });
    client.write(bytes);
    static const QRegularExpression length(QStringLiteral("\r\nContent-Length: (\\d+)\r\n"),
                                           QRegularExpression::CaseInsensitiveOption);
    const auto whole = [&answer]() {
        const qsizetype end = answer.indexOf("\r\n\r\n");
        const auto match = length.match(QString::fromLatin1(answer.left(end + 2)));
        return end > 0 && match.hasMatch() && answer.size() >= end + 4 + match.captured(1).toInt();
    };
    QVERIFY2(waitUntil(whole), answer.constData());
    const qsizetype end = answer.indexOf("\r\n\r\n");
    const QList<QByteArray> lines = answer.left(end).split('\n');
    QCOMPARE(lines.first().split(' ').value(1).toInt(), status);
    const QByteArray name = status == 405 ? "allow: " : "www-authenticate: ";
    QByteArray value;
    for (const QByteArray &line : lines) {
        if (line.toLower().startsWith(name))
            value = line.mid(name.size()).trimmed();
    }
    QCOMPARE(value, header);
    if (status == 401 && logIns > 0)
        QVERIFY2(answer.mid(end).contains("\"message\": \"Not here\""), answer.constData());
    QCOMPARE(ran, logIns);
    QCOMPARE(servedOf(server), served.isEmpty() ? QStringList() : QStringList{served});
    QCOMPARE(mostInFlight, qint64(0));
    QCOMPARE(guard->bodiesInFlight(), qint64(0));
}

void TestHttpFraming::headAndOldExpect_data()
{
    QTest::addColumn<QByteArray>("head"); // sent first
    QTest::addColumn<QByteArray>("rest"); // sent once the guard has read the head
    QTest::addColumn<QByteArray>("wire"); // every byte the client gets
    QTest::addColumn<QStringList>("served");

    const QByteArray next = "GET /next HTTP/1.1\r\nHost: x\r\n\r\n";
    const QByteArray nextAnswer =
        "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 6\r\n\r\n/next ";
    // The server reads the GET of the target: the head of its answer, "Content-Length" of the
    // body "/first " included, and nothing of that body; the request behind is answered whole.
    QTest::newRow("HEAD, a route with GET, a request behind")
        << QByteArray("HEAD /first HTTP/1.1\r\nHost: x\r\n\r\n" + next) << QByteArray()
        << "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 7\r\n\r\n" + nextAnswer
        << QStringList{"GET /first ", "GET /next "};
    QTest::newRow("HEAD, a route without GET, a request behind")
        << QByteArray("HEAD /post HTTP/1.1\r\nHost: x\r\n\r\n" + next) << QByteArray()
        << "HTTP/1.1 405 Method Not Allowed\r\nContent-Type: application/json\r\nAllow: POST, "
           "OPTIONS\r\nContent-Length: "
               + QByteArray::number(HttpBasics::errorJson(405, QString()).size()) + "\r\n\r\n"
               + nextAnswer
        << QStringList{"GET /next "};
    QTest::newRow("HEAD asking for the close")
        << QByteArray("HEAD /first HTTP/1.0\r\n\r\n" + next) << QByteArray()
        << QByteArray("HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Type: text/plain\r\n"
                      "Content-Length: 7\r\n\r\n")
        << QStringList{"GET /first "};
    // HTTP/1.0 knows no interim answer: the expectation is ignored, by the guard and in the
    // server's own "100 Continue", and the body is read as the server reads it.
    const QByteArray oldPost =
        "POST /echo HTTP/1.0\r\nExpect: 100-continue\r\nContent-Length: 5\r\n\r\n";
    const QByteArray oldAnswer = "HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Type: "
                                 "text/plain\r\nContent-Length: 5\r\n\r\nhello";
    QTest::newRow("HTTP/1.0 expecting 100, body at once")
        << oldPost + "hello" << QByteArray() << oldAnswer << QStringList{"POST /echo hello"};
    QTest::newRow("HTTP/1.0 expecting 100, body after a pause")
        << oldPost << QByteArray("hello") << oldAnswer << QStringList{"POST /echo hello"};
}

void TestHttpFraming::headAndOldExpect()
{
    QFETCH(QByteArray, head);
    QFETCH(QByteArray, rest);
    QFETCH(QByteArray, wire);
    QFETCH(QStringList, served);

    int headsRead = 0;
    HttpHeadCheck check;
    // Called for a head that declares a body, once it has been read.
    check.bodyRefusal = [&headsRead](const HttpHead &, QByteArray &) {
        ++headsRead;
        return 0;
    };
    check.headRefusal = [](const HttpHead &head, QByteArray &allow) {
        if (head.path != QLatin1String("/post"))
            return 0;
        allow = "POST, OPTIONS";
        return 405;
    };
    HandOverServer server;
    QTcpSocket client;
    QByteArray answers;
    QVERIFY(connectGathering(server, check, client, answers));
    client.write(head);
    if (!rest.isEmpty()) {
        // The guard has read the head and awaits the body; what it wrote then has gone out
        // before the body follows.
        QVERIFY(waitUntil([&headsRead] { return headsRead == 1; }));
        for (int turn = 0; turn < 5; ++turn)
            QCoreApplication::processEvents();
        QCOMPARE(answers, QByteArray());
        client.write(rest);
    }
    QVERIFY2(waitUntil([&] {
                 return answers.size() >= wire.size()
                        && (!wire.contains("Connection: close")
                            || client.state() == QAbstractSocket::UnconnectedState);
             }),
             answers.constData());
    // Nothing more comes on a connection kept open: turn the loop once more and look.
    QCoreApplication::processEvents();
    QCOMPARE(answers, wire);
    QVERIFY(!answers.contains(" 100 "));
    QCOMPARE(servedOf(server), served);
    QCOMPARE(server.unguarded(), 0);
}

void TestHttpFraming::refusedHeads_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("message"); // of the error body the head's length is that of

    const QByteArray body = "Content-Length: 5\r\n\r\nhello";
    QTest::newRow("401, a body without credentials")
        << "HEAD /login HTTP/1.1\r\nHost: x\r\n" + body << 401
        << CoreApiResult(CoreApiConst::ErrAccessDenied).descr();
    QTest::newRow("401, a body with refused credentials")
        << "HEAD /login HTTP/1.1\r\nAuthorization: Basic YmFkOmJhZA==\r\n" + body << 401
        << QStringLiteral("Not here");
    QTest::newRow("413, a body above the limit")
        << "HEAD /open HTTP/1.1\r\nHost: x\r\nContent-Length: " + QByteArray::number(MAX_BODY + 1)
               + "\r\n\r\n"
        << 413 << QString();
    QTest::newRow("431, a header line of 70000 bytes")
        << "HEAD /open HTTP/1.1\r\nX-Long: " + QByteArray(70000, 'a') + "\r\n\r\n"
        << 431 << QString();
    QTest::newRow("400, a header line without its colon")
        << QByteArray("HEAD /open HTTP/1.1\r\nNo colon\r\n\r\n") << 400 << QString();
}

void TestHttpFraming::refusedHeads()
{
    // The guard's own refusal of a HEAD is the head of its error answer, "Content-Length" that
    // of the body a GET would get, and nothing after it, as every answer to a HEAD: the
    // connection's next bytes could otherwise be read as the next answer. Then it closes.
    QFETCH(QByteArray, bytes);
    QFETCH(int, status);
    QFETCH(QString, message);

    HttpHeadCheck check;
    check.needsLogIn = [](const HttpHead &head) { return head.path == QLatin1String("/login"); };
    check.logIn = [](const HttpHead &, GuardedHttpSocket *) {
        return CoreApiResult(CoreApiConst::ErrAccessDenied, QStringLiteral("Not here"));
    };
    HandOverServer server;
    QTcpSocket client;
    QByteArray answer;
    QVERIFY(connectGathering(server, check, client, answer));
    client.write(bytes);
    QVERIFY2(waitUntil([&client] { return client.state() == QAbstractSocket::UnconnectedState; }),
             answer.constData());
    answer += client.readAll();

    const qsizetype end = answer.indexOf("\r\n\r\n");
    QVERIFY2(end > 0, answer.constData());
    QCOMPARE(answer.mid(end + 4), QByteArray());
    const QList<QByteArray> lines = answer.left(end).split('\n');
    QCOMPARE(lines.first().split(' ').value(1).toInt(), status);
    QByteArray length;
    for (const QByteArray &line : lines) {
        if (line.toLower().startsWith("content-length:"))
            length = line.mid(int(qstrlen("content-length:"))).trimmed();
    }
    QCOMPARE(length, QByteArray::number(HttpBasics::errorJson(status, message).size()));
    QCOMPARE(servedOf(server), QStringList());
}

void TestHttpFraming::connectionCapShared()
{
    // Four places, three for one address: at the cap a connection from an address that holds
    // fewer than the one holding most takes the place of that one's connection idle longest;
    // one from the address holding most is closed at accept.
    HttpConnectionGuard::Limits limits;
    limits.maxConnections = 4;
    limits.maxConnectionsPerAddress = 3;
    HandOverServer server;
    const quint16 port = server.listenGuarded(HttpHeadCheck(), limits);
    QVERIFY(port != 0);
    auto *guard = qobject_cast<HttpConnectionGuard *>(server.servers().value(0));
    QVERIFY(guard);

    const auto open = [port](const QString &from) {
        auto client = std::make_unique<httptest::RawClient>();
        client->socket().bind(QHostAddress(from));
        client->connectTo(port);
        return client;
    };
    const auto waitCount = [guard](int count) {
        return waitUntil([guard, count] { return guard->connectionCount() == count; });
    };
    // The server runs on the test's thread: the test's waits turn its event loop. Each
    // connection is taken before the next is made, so that their idle times are in order.
    std::vector<std::unique_ptr<httptest::RawClient>> first;
    for (int i = 0; i < 3; ++i) {
        first.push_back(open(QStringLiteral("127.0.0.1")));
        QVERIFY(waitCount(i + 1));
    }
    auto other = open(QStringLiteral("127.0.0.2"));
    QVERIFY(waitCount(4));

    auto closedAtAccept = open(QStringLiteral("127.0.0.1"));
    auto third = open(QStringLiteral("127.0.0.3"));
    // The earliest of 127.0.0.1 made room; the refused one and it are closed.
    const QDeadlineTimer deadline(30000);
    while ((first.front()->socket().state() != QAbstractSocket::UnconnectedState
            || closedAtAccept->socket().state() != QAbstractSocket::UnconnectedState)
           && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        first.front()->socket().waitForReadyRead(20);
        closedAtAccept->socket().waitForReadyRead(20);
    }
    QCOMPARE(first.front()->socket().state(), QAbstractSocket::UnconnectedState);
    QCOMPARE(closedAtAccept->socket().state(), QAbstractSocket::UnconnectedState);
    QCOMPARE(guard->connectionCount(), 4);
    QCOMPARE(first.at(1)->socket().state(), QAbstractSocket::ConnectedState);
    QCOMPARE(other->socket().state(), QAbstractSocket::ConnectedState);
    QCOMPARE(third->socket().state(), QAbstractSocket::ConnectedState);
}

QTEST_GUILESS_MAIN(TestHttpFraming)
#include "tst_httpframing.moc"
