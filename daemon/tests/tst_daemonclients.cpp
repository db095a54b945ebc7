// The running daemon against hostile clients over real HTTP on loopback, with its default
// bounds: a connection that pipelines requests and never reads the answers, many connections
// and request loops from one address beside a client at another, the connections and request
// loops of several addresses beside a cashier at another, request heads that declare bodies
// they never send, bodies sent to routes that take none (and with OPTIONS, which takes none
// anywhere), one local client on both loopback addresses, and the places kept for accepted
// credentials held by cashier, whatever the spelling of its credentials.
#include "tests/harness/daemonfixture.h"
#include "tests/shiftreceiptroutes.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QPointer>
#include <QRegularExpression>
#include <QSettings>
#include <QTcpSocket>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <arpa/inet.h>
#include <atomic>
#include <fcntl.h>
#include <memory>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

using Reply = DaemonFixture::Reply;

constexpr int WAIT_MS = 30000;
const QByteArray STATUS = "/api350/v1/cashboxstatus.json";
const QByteArray FULL_CLEAR = "/api350/v1/fullclear.json";
const QByteArray CHALLENGE = "Basic realm=\"qtzb_Xa4Lp9RwEc2T:\"";

// Another client than the test's own connections, which come from 127.0.0.1: Linux routes the
// whole of 127.0.0.0/8 to the loopback, so 127.0.0.2 is a second local address.
const QHostAddress OTHER_ADDRESS(QStringLiteral("127.0.0.2"));

bool connectFrom(httptest::RawClient &client, const QHostAddress &local, quint16 port)
{
    return client.socket().bind(local) && client.connectTo(port);
}

// The daemon's resident memory in kB, from /proc; -1 when it cannot be read.
qint64 residentKb(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

// A connection on a plain socket that the test writes to and never reads from, so that no
// library reads the answers behind its back.
class UnreadConnection
{
public:
    ~UnreadConnection()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    bool connectTo(quint16 port)
    {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (fd_ < 0 || ::connect(fd_, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0)
            return false;
        return ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) | O_NONBLOCK) == 0;
    }
    // Writes what the socket takes of the bytes within ms; the count written.
    qint64 writeSome(const char *data, qint64 size, int ms)
    {
        pollfd ready{fd_, POLLOUT, 0};
        if (::poll(&ready, 1, ms) <= 0)
            return 0;
        const ssize_t sent = ::send(fd_, data, size_t(size), MSG_NOSIGNAL);
        return sent > 0 ? sent : 0;
    }
    // What has come within ms, empty when nothing has.
    QByteArray readSome(int ms)
    {
        pollfd ready{fd_, POLLIN, 0};
        if (::poll(&ready, 1, ms) <= 0)
            return QByteArray();
        QByteArray bytes(1 << 16, Qt::Uninitialized);
        const ssize_t got = ::recv(fd_, bytes.data(), size_t(bytes.size()), 0);
        bytes.resize(got > 0 ? got : 0);
        return bytes;
    }

private:
    int fd_ = -1;
};

// Request loops on a thread of their own: each connection sends its next request as soon as
// the answer to the last one has come (or, held, stays idle after its first answer), and
// connects again when it is closed (at once, or after the pause given); the statuses of the
// answers are counted, the last that is neither 200 nor 503 kept.
struct LoopOptions
{
    QHostAddress local = QHostAddress::Any; // the address the connections come from
    bool held = false;
    int reconnectMs = 0;
};

class RequestLoops : public QThread
{
public:
    using Options = LoopOptions;

    RequestLoops(quint16 port, int loops, QByteArray request, Options options = Options())
        : port_(port),
          loops_(loops),
          request_(std::move(request)),
          options_(options)
    {}
    ~RequestLoops() override
    {
        quit();
        wait();
    }

    std::atomic<int> ok{0};
    std::atomic<int> busy{0};
    std::atomic<int> other{0};
    std::atomic<int> otherStatus{0};
    std::atomic<int> connected{0};

protected:
    void run() override
    {
        QObject context;
        for (int i = 0; i < loops_; ++i)
            startLoop(&context);
        exec();
    }

private:
    // One loop on a connection of its own; a closed connection is replaced by a new one.
    void startLoop(QObject *context)
    {
        auto *socket = new QTcpSocket(context);
        auto buffer = std::make_shared<QByteArray>();
        QObject::connect(socket, &QTcpSocket::connected, socket, [this, socket]() {
            ++connected;
            socket->write(request_);
        });
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer]() {
            buffer->append(socket->readAll());
            while (takeAnswer(*buffer)) {
                if (!options_.held)
                    socket->write(request_);
            }
        });
        // Closed, or refused before it was made: the loop goes on on a new connection, once.
        const auto again = [this, socket = QPointer<QTcpSocket>(socket), context]() {
            if (!socket || socket->state() != QAbstractSocket::UnconnectedState
                || socket->property("gone").toBool())
                return;
            socket->setProperty("gone", true);
            socket->deleteLater();
            QTimer::singleShot(options_.reconnectMs, context,
                               [this, context]() { startLoop(context); });
        };
        QObject::connect(socket, &QTcpSocket::disconnected, context, again);
        QObject::connect(socket, &QTcpSocket::errorOccurred, context, again, Qt::QueuedConnection);
        if (options_.local != QHostAddress::Any)
            socket->bind(options_.local);
        socket->connectToHost(QHostAddress::LocalHost, port_);
    }

    // Counts the first whole answer of the buffer and removes it; false while there is none.
    bool takeAnswer(QByteArray &buffer)
    {
        const qsizetype headEnd = buffer.indexOf("\r\n\r\n");
        if (headEnd < 0)
            return false;
        static const QRegularExpression lengthLine(QStringLiteral("\r\ncontent-length:\\s*(\\d+)"),
                                                   QRegularExpression::CaseInsensitiveOption);
        const QString head = QString::fromLatin1(buffer.left(headEnd));
        const qsizetype length = lengthLine.match(head).captured(1).toLongLong();
        if (buffer.size() < headEnd + 4 + length)
            return false;
        const int status = head.section(QLatin1Char(' '), 1, 1).toInt();
        (status == 200 ? ok : status == 503 ? busy : other)++;
        if (status != 200 && status != 503)
            otherStatus = status;
        buffer.remove(0, headEnd + 4 + length);
        return true;
    }

    quint16 port_;
    int loops_;
    QByteArray request_;
    Options options_;
};

// The address 127.0.0.n, one of the loopback's.
QHostAddress loopback(int n)
{
    return QHostAddress(QStringLiteral("127.0.0.%1").arg(n));
}

// Loops of the request, 16 from each of 127.0.0.2 to 127.0.0.5, as many as the requests served
// at once of one address: together they take more than the places not kept for accepted
// credentials.
std::vector<std::unique_ptr<RequestLoops>> loopsOfFourAddresses(quint16 port,
                                                                const QByteArray &request)
{
    std::vector<std::unique_ptr<RequestLoops>> loops;
    for (int n = 2; n <= 5; ++n) {
        RequestLoops::Options options;
        options.local = loopback(n);
        loops.push_back(std::make_unique<RequestLoops>(port, 16, request, options));
        loops.back()->start();
    }
    return loops;
}

// The requests of the loops answered 503 so far.
int refusedOf(const std::vector<std::unique_ptr<RequestLoops>> &loops)
{
    int busy = 0;
    for (const auto &loop : loops)
        busy += loop->busy;
    return busy;
}

} // namespace

class TestDaemonClients : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void pipelinedWithoutReading();
    void idleConnectionsOfOneAddress();
    void requestLoopsOfOneAddress();
    void bodilessHeads_data();
    void bodilessHeads();
    void bodiesToRoutesWithoutOne_data();
    void bodiesToRoutesWithoutOne();
    void connectionsOfEightAddresses();
    void requestLoopsOfFourAddresses();
    void loopbackOfBothFamilies();
    void optionsBodiesRefusedAtTheHead_data();
    void optionsBodiesRefusedAtTheHead();
    void keptPlacesByCashier();

private:
    // 16 connections that keep sending the bytes (a head and all but the last byte of its
    // body, so that a body taken would stay in flight), each again a second after it is
    // closed, while su makes three receipts: each receipt is answered, each sender the status.
    void sendersLeaveReceipts(const QByteArray &bytes, int status);

    std::unique_ptr<DaemonFixture> fx_;
};

void TestDaemonClients::sendersLeaveReceipts(const QByteArray &bytes, int status)
{
    RequestLoops::Options options;
    options.held = true;
    options.reconnectMs = 1000;
    RequestLoops senders(fx_->port(), 16, bytes, options);
    senders.start();
    QTRY_VERIFY_WITH_TIMEOUT(senders.other >= 16, WAIT_MS);
    const QJsonObject body{
        {"document", QJsonObject::fromVariantMap(testsupport::sampleReceiptDocument())}};
    for (int i = 0; i < 3; ++i) {
        const Reply receipt = fx_->post("/api350/v1/receipt.json", body);
        QCOMPARE(receipt.status, 200);
        QCOMPARE(receipt.json().value("result").toInt(-1), 0);
    }
    senders.quit();
    QVERIFY(senders.wait(WAIT_MS));
    QCOMPARE(senders.otherStatus.load(), status);
    QCOMPARE(senders.ok.load() + senders.busy.load(), 0);
}

void TestDaemonClients::initTestCase()
{
    QLocale::setDefault(QLocale::c());
    fx_ = std::make_unique<DaemonFixture>();
    DaemonFixture::Options options;
    options.fiscalised = true;
    options.cycleOpen = true;
    QVERIFY2(fx_->prepare(options), qPrintable(fx_->error()));
    QVERIFY2(fx_->start(), qPrintable(fx_->error()));
}

void TestDaemonClients::init()
{
    // The functions share one daemon: it runs (started again when a failed function left it
    // down), and it has let go of every connection of the functions before, which still count
    // against their addresses' places until it has closed them.
    QVERIFY(fx_);
    QVERIFY2(fx_->restartIfDown(), qPrintable(fx_->error()));
    QVERIFY2(fx_->waitConnectionsReleased(),
             qPrintable(QStringLiteral("the daemon still holds %1 connections of the functions "
                                       "before")
                            .arg(fx_->heldConnections())));
}

void TestDaemonClients::cleanupTestCase()
{
    fx_.reset();
}

void TestDaemonClients::pipelinedWithoutReading()
{
    // One connection writes requests a thousand at a time for 30 s and reads none of the
    // answers: the daemon stops reading it, and its memory stays within 32 MiB of its start.
    // Then every request written is answered, in order, once the answers are read.
    DaemonFixture &fx = *fx_;
    const qint64 pid = fx.daemonPid();
    const qint64 start = residentKb(pid);
    QVERIFY(start > 0);
    const QByteArray one = "GET /cashboxversion.json HTTP/1.1\r\nHost: a\r\n\r\n";
    const QByteArray batch = one.repeated(1000);

    UnreadConnection connection;
    QVERIFY(connection.connectTo(fx.port()));
    qint64 written = 0;
    qint64 peak = start;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 30000) {
        const qint64 at = written % batch.size();
        written += connection.writeSome(batch.constData() + at, batch.size() - at, 100);
        peak = qMax(peak, residentKb(pid));
    }
    const qint64 requests = written / one.size();
    qInfo().noquote() << requests << "requests written; resident kB at the start" << start
                      << "at most" << peak;
    QVERIFY2(peak - start < 32 * 1024,
             qPrintable(QStringLiteral("%1 kB more than at the start").arg(peak - start)));

    // The rest of a request cut in two, then every answer.
    const qint64 rest = (one.size() - written % one.size()) % one.size();
    for (qint64 sent = 0; sent < rest;)
        sent +=
            connection.writeSome(one.constData() + one.size() - rest + sent, rest - sent, WAIT_MS);
    const qint64 expected = requests + (rest > 0 ? 1 : 0);
    const QByteArray refused = "HTTP/1.1 401 ";
    qint64 answers = 0;
    QByteArray tail;
    while (answers < expected) {
        const QByteArray bytes = connection.readSome(WAIT_MS);
        QVERIFY2(
            !bytes.isEmpty(),
            qPrintable(QStringLiteral("%1 of %2 answers, then none").arg(answers).arg(expected)));
        const QByteArray seen = tail + bytes;
        answers += seen.count(refused);
        tail = seen.right(refused.size() - 1);
    }
    QCOMPARE(answers, expected);
    QCOMPARE(fx.get("/cashboxversion.json").status, 200);
}

void TestDaemonClients::idleConnectionsOfOneAddress()
{
    // 300 idle connections from 127.0.0.1: it keeps 32 of them open, the others are closed at
    // accept; a client at another address has its status answered while they are still held
    // (before the 30 s head time-out closes any of them), within 2 s more than a status took
    // it before them (the register's own time, which grows with the machine's load).
    DaemonFixture &fx = *fx_;
    const QByteArray status = fx.requestBytes("GET", STATUS, {}, QByteArray(), false);
    QElapsedTimer clock;
    qint64 unheldMs = 0;
    {
        httptest::RawClient first;
        QVERIFY(connectFrom(first, OTHER_ADDRESS, fx.port()));
        clock.start();
        first.send(status);
        Reply reply;
        QVERIFY(first.read(reply));
        unheldMs = clock.elapsed();
        QCOMPARE(reply.status, 200);
    }

    std::vector<std::unique_ptr<httptest::RawClient>> idle;
    for (int i = 0; i < 300; ++i) {
        idle.push_back(std::make_unique<httptest::RawClient>());
        QVERIFY(idle.back()->connectTo(fx.port()));
    }
    QTRY_VERIFY_WITH_TIMEOUT(fx.daemonLog().contains(QLatin1String(
                                 "HTTP connection refused: 32 connections open from 127.0.0.1,")),
                             WAIT_MS);
    QVERIFY(idle.back()->waitClosed());

    httptest::RawClient other;
    QVERIFY(connectFrom(other, OTHER_ADDRESS, fx.port()));
    clock.start();
    other.send(status);
    Reply reply;
    QVERIFY2(other.read(reply), "no status answer for the other address");
    const qint64 heldMs = clock.elapsed();
    QVERIFY2(!fx.daemonLog().contains(QLatin1String("HTTP connection closed after its time-out")),
             "answered only once the held connections were closed");
    QVERIFY2(heldMs <= unheldMs + 2000,
             qPrintable(QStringLiteral("status in %1 ms beside the held connections, %2 ms before")
                            .arg(heldMs)
                            .arg(unheldMs)));
    QCOMPARE(reply.status, 200);
    QCOMPARE(reply.json().value("result").toInt(-1), 0);
}

void TestDaemonClients::requestLoopsOfOneAddress()
{
    // 80 loops of status requests from 127.0.0.1: 32 of them have a connection, 16 requests are
    // served at once and the others answered 503; su's log-in from another address is
    // answered every time meanwhile.
    DaemonFixture &fx = *fx_;
    RequestLoops loops(fx.port(), 80, fx.requestBytes("GET", STATUS, {}, QByteArray(), false));
    loops.start();
    QTRY_VERIFY_WITH_TIMEOUT(loops.busy > 0 && loops.ok > 0, WAIT_MS);

    for (int attempt = 0; attempt < 3; ++attempt) {
        httptest::RawClient su;
        QVERIFY(connectFrom(su, OTHER_ADDRESS, fx.port()));
        su.send(fx.requestBytes("GET", "/api350/v1/login.json"));
        Reply reply;
        QVERIFY(su.read(reply));
        QCOMPARE(reply.status, 200);
        QCOMPARE(reply.json().value("result").toInt(-1), 0);
    }
    loops.quit();
    QVERIFY(loops.wait(WAIT_MS));
    QCOMPARE(loops.other.load(), 0);
    QTRY_VERIFY_WITH_TIMEOUT(fx.daemonLog().count(QLatin1String("cashboxstatus.json 503")) > 0,
                             WAIT_MS);
}

void TestDaemonClients::bodilessHeads_data()
{
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QByteArray>("authorization");
    QTest::addColumn<int>("status"); // 0: held open, no answer
    QTest::addColumn<QString>("message");
    QTest::newRow("no credentials") << QByteArray("/api350/v1/receipt.json") << QByteArray() << 401
                                    << QStringLiteral("DOSTUP ZAPRESCHEN");
    QTest::newRow("wrong password")
        << QByteArray("/api350/v1/receipt.json")
        << httptest::basic(QStringLiteral("su"), QStringLiteral("wrong")) << 401
        << QStringLiteral("NEVERNYJ PAROL'");
    // A route served without a log-in takes no body.
    QTest::newRow("route without a log-in")
        << FULL_CLEAR << QByteArray() << 404 << QStringLiteral("Not Found");
}

void TestDaemonClients::bodilessHeads()
{
    // 16 heads that declare a body of 1 MiB and send none: one that needs a log-in without a
    // good one is answered 401 at once and closed; the others take nothing of the bodies'
    // budget, so su's receipt is answered.
    QFETCH(QByteArray, path);
    QFETCH(QByteArray, authorization);
    QFETCH(int, status);
    QFETCH(QString, message);
    DaemonFixture &fx = *fx_;
    QByteArray head = "POST " + path + " HTTP/1.1\r\nHost: a\r\nContent-Length: 1048576\r\n";
    if (!authorization.isEmpty())
        head += "Authorization: " + authorization + "\r\n";
    head += "\r\n";

    std::vector<std::unique_ptr<httptest::RawClient>> heads;
    for (int i = 0; i < 16; ++i) {
        heads.push_back(std::make_unique<httptest::RawClient>());
        QVERIFY(heads.back()->connectTo(fx.port()));
        heads.back()->send(head);
        if (status == 0)
            continue;
        Reply reply;
        QVERIFY(heads.back()->read(reply));
        QCOMPARE(reply.status, status);
        QCOMPARE(reply.header("WWW-Authenticate"), status == 401 ? CHALLENGE : QByteArray());
        QCOMPARE(reply.json(), QJsonObject({{"message", message}, {"result", 0x2000000 | status}}));
        QVERIFY(heads.back()->waitClosed());
    }

    const QJsonObject body{
        {"document", QJsonObject::fromVariantMap(testsupport::sampleReceiptDocument())}};
    const Reply receipt = fx.post("/api350/v1/receipt.json", body);
    QCOMPARE(receipt.status, 200);
    QCOMPARE(receipt.json().value("result").toInt(-1), 0);
}

void TestDaemonClients::bodiesToRoutesWithoutOne_data()
{
    QTest::addColumn<QByteArray>("request"); // method and target
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("allow");
    QTest::newRow("no route") << QByteArray("POST /nothing") << 404 << QByteArray();
    QTest::newRow("the root") << QByteArray("POST /") << 404 << QByteArray();
    QTest::newRow("status route") << "POST " + STATUS << 404 << QByteArray();
    // The router's patterns are expressions: this path is the version route's.
    QTest::newRow("a form of a root route")
        << QByteArray("POST /cashboxversionXjson") << 404 << QByteArray();
    QTest::newRow("GET with a body") << "GET " + STATUS << 413 << QByteArray();
}

void TestDaemonClients::bodiesToRoutesWithoutOne()
{
    // A body sent to a path whose route takes none is answered at its head, and never counted
    // among the bodies in flight: 16 connections that keep sending 1 MiB bodies (all but their
    // last byte, so that a body taken would stay in flight) leave every receipt of su's
    // answered. Each connects again a second after it is closed.
    QFETCH(QByteArray, request);
    QFETCH(int, status);
    QFETCH(QByteArray, allow);
    DaemonFixture &fx = *fx_;
    const QByteArray head = request + " HTTP/1.1\r\nHost: a\r\nContent-Length: 1048576\r\n\r\n";
    {
        httptest::RawClient client;
        QVERIFY(client.connectTo(fx.port()));
        client.send(head);
        Reply reply;
        QVERIFY2(client.read(reply), "no answer before the body");
        QCOMPARE(reply.status, status);
        QCOMPARE(reply.header("Allow"), allow);
        QCOMPARE(reply.json().value("result").toInt(), 0x2000000 | status);
        QVERIFY(client.waitClosed());
    }

    sendersLeaveReceipts(head + QByteArray(1048575, 'b'), status);
}

void TestDaemonClients::connectionsOfEightAddresses()
{
    // 40 connections from each of eight addresses, each idle after one answer, and opened again
    // when closed: they hold all 256 places. A cashier at a ninth address still has its status
    // answered, each of its connections taking the place of an idle one of the others.
    DaemonFixture &fx = *fx_;
    const QByteArray version = fx.requestBytes("GET", "/coreversion.json", {}, QByteArray(), false);
    std::vector<std::unique_ptr<RequestLoops>> holders;
    for (int n = 2; n <= 9; ++n) {
        RequestLoops::Options options;
        options.local = loopback(n);
        options.held = true;
        options.reconnectMs = 100;
        holders.push_back(std::make_unique<RequestLoops>(fx.port(), 40, version, options));
        holders.back()->start();
    }
    for (auto &holder : holders)
        QTRY_VERIFY_WITH_TIMEOUT(holder->ok >= 32, WAIT_MS);
    QTRY_VERIFY_WITH_TIMEOUT(
        fx.daemonLog().contains(QLatin1String("HTTP connection refused: 32 connections open from")),
        WAIT_MS);

    const QByteArray status = fx.requestBytes("GET", STATUS, {}, QByteArray(), false);
    int answered = 0;
    for (int i = 0; i < 20; ++i) {
        httptest::RawClient cashier;
        if (!connectFrom(cashier, loopback(10), fx.port()))
            continue;
        cashier.send(status);
        Reply reply;
        if (cashier.read(reply) && reply.status == 200
            && reply.json().value("result").toInt(-1) == 0)
            ++answered;
    }
    holders.clear();
    QVERIFY2(answered >= 19, qPrintable(QStringLiteral("%1 of 20 answered").arg(answered)));
    QVERIFY(fx.daemonLog().contains(
        QLatin1String("HTTP connection closed to make room for another address: 127.0.0.")));
}

void TestDaemonClients::requestLoopsOfFourAddresses()
{
    // 16 loops of status requests from each of four addresses, 64 in all, each as many as the
    // requests served at once: they take at most the places not kept for accepted credentials,
    // and su's log-in (accepted once before) is answered every time meanwhile.
    DaemonFixture &fx = *fx_;
    const auto login = [&fx]() {
        httptest::RawClient su;
        if (!connectFrom(su, loopback(6), fx.port()))
            return Reply();
        su.send(fx.requestBytes("GET", "/api350/v1/login.json"));
        Reply reply;
        su.read(reply);
        return reply;
    };
    QCOMPARE(login().status, 200);
    auto loops =
        loopsOfFourAddresses(fx.port(), fx.requestBytes("GET", STATUS, {}, QByteArray(), false));
    QTRY_VERIFY_WITH_TIMEOUT(refusedOf(loops) > 0, WAIT_MS);

    int answered = 0;
    for (int i = 0; i < 20; ++i) {
        const Reply reply = login();
        if (reply.status == 200 && reply.json().value("result").toInt(-1) == 0)
            ++answered;
    }
    const int busy = refusedOf(loops);
    loops.clear();
    qInfo().noquote() << busy << "status requests of the loops refused";
    QCOMPARE(answered, 20);
}

void TestDaemonClients::loopbackOfBothFamilies()
{
    // A daemon on every address: one local client counts as one address on ::1 and 127.0.0.1,
    // so that after 32 connections from ::1 the 33rd, from 127.0.0.1, is refused.
    DaemonFixture both;
    DaemonFixture::Options options;
    options.beforeStart = [](DaemonFixture &fx) {
        QSettings api(fx.dataDir() + QStringLiteral("/cfg/api.cfg"), QSettings::IniFormat);
        api.beginGroup(QStringLiteral("API_CONFIG"));
        api.setValue(QStringLiteral("httpAddress"), QString());
        api.endGroup();
        api.sync();
        return api.status() == QSettings::NoError;
    };
    QVERIFY2(both.prepare(options), qPrintable(both.error()));
    QVERIFY2(both.start(), qPrintable(both.error()));
    const QByteArray version =
        both.requestBytes("GET", "/coreversion.json", {}, QByteArray(), false);
    std::vector<std::unique_ptr<httptest::RawClient>> v6;
    for (int i = 0; i < 32; ++i) {
        v6.push_back(std::make_unique<httptest::RawClient>());
        QTcpSocket &socket = v6.back()->socket();
        socket.connectToHost(QHostAddress::LocalHostIPv6, both.port());
        QVERIFY2(socket.waitForConnected(WAIT_MS), qPrintable(socket.errorString()));
        v6.back()->send(version);
        Reply reply;
        QVERIFY(v6.back()->read(reply));
        QCOMPARE(reply.status, 200);
    }
    httptest::RawClient v4;
    QVERIFY(v4.connectTo(both.port()));
    v4.send(version);
    Reply refused;
    QVERIFY2(!v4.read(refused), "the 33rd connection was served");
    QVERIFY(v4.waitClosed());
    QTRY_VERIFY_WITH_TIMEOUT(both.daemonLog().contains(QLatin1String(
                                 "HTTP connection refused: 32 connections open from 127.0.0.1,")),
                             WAIT_MS);
}

void TestDaemonClients::optionsBodiesRefusedAtTheHead_data()
{
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<bool>("chunked");
    QTest::newRow("receipt") << QByteArray("/api350/v1/receipt.json") << false;
    QTest::newRow("receipt, chunked") << QByteArray("/api350/v1/receipt.json") << true;
    QTest::newRow("cashier") << QByteArray("/api350/v1/savecashier.json") << false;
    QTest::newRow("X report, chunked") << QByteArray("/api350/v1/xreport.json") << true;
    QTest::newRow("version at the root") << QByteArray("/cashboxversion.json") << false;
}

void TestDaemonClients::optionsBodiesRefusedAtTheHead()
{
    // OPTIONS reads no body and runs no log-in: one sent with a body to a route that needs a
    // log-in, without credentials, is refused at its head as a body to a route that takes
    // none. 16 connections that keep sending such bodies of 1 MiB - 1 (all but their last
    // byte) leave su's receipts answered; an OPTIONS without a body is answered as ever.
    QFETCH(QByteArray, path);
    QFETCH(bool, chunked);
    DaemonFixture &fx = *fx_;
    const QByteArray head = "OPTIONS " + path + " HTTP/1.1\r\nHost: a\r\n"
                            + (chunked ? QByteArray("Transfer-Encoding: chunked\r\n\r\nfffff\r\n")
                                       : QByteArray("Content-Length: 1048575\r\n\r\n"));
    {
        httptest::RawClient client;
        QVERIFY(client.connectTo(fx.port()));
        client.send(head);
        Reply reply;
        QVERIFY2(client.read(reply), "no answer before the body");
        QCOMPARE(reply.status, 413);
        QCOMPARE(reply.json(),
                 QJsonObject({{"message", "Payload Too Large"}, {"result", 0x2000000 | 413}}));
        QVERIFY(client.waitClosed());
    }

    sendersLeaveReceipts(head + QByteArray(1048574, 'b'), 413);
    if (QTest::currentTestFailed())
        return;

    const Reply preflight = fx.request("OPTIONS", path, {}, QByteArray(), false);
    QCOMPARE(preflight.status, 200);
    QCOMPARE(preflight.header("Access-Control-Allow-Methods"), QByteArray("GET, POST, OPTIONS"));
    QVERIFY(preflight.body.isEmpty());
}

void TestDaemonClients::keptPlacesByCashier()
{
    // The places kept for accepted credentials are kept by cashier. A cashier with the
    // receipts right alone logs in, then, while loops of status requests from four addresses
    // take the other places, 64 times with other spellings of its own credentials (two blanks
    // after the scheme, a zero byte and more after the password): each reads as its accepted
    // credentials and takes a kept place, and su's log-in is still answered every time.
    const QString login = QStringLiteral("kassa");
    const QString password = QStringLiteral("Pass-k3");
    DaemonFixture fx;
    DaemonFixture::Options fixtureOptions;
    fixtureOptions.state = [&login, &password](EmuState &state) {
        Cashier cashier;
        cashier.setId(3);
        cashier.setName(QStringLiteral("КАССИР"));
        cashier.setLogin(login);
        cashier.setPassword(password);
        cashier.setPin(2121);
        cashier.setPermissions(Cashier::Permissions::fromInt(Cashier::Receipts));
        state.cashiers.insert(cashier.id(), cashier.toCatalogRecord());
    };
    QVERIFY2(fx.prepare(fixtureOptions), qPrintable(fx.error()));
    QVERIFY2(fx.start(), qPrintable(fx.error()));
    const auto logIn = [&fx](int from, const QByteArray &authorization) {
        httptest::RawClient client;
        if (!connectFrom(client, loopback(from), fx.port()))
            return Reply();
        client.send(
            fx.requestBytes("GET", "/api350/v1/login.json", {{"Authorization", authorization}}));
        Reply reply;
        client.read(reply);
        return reply;
    };
    const QByteArray plain = (login + QLatin1Char(':') + password).toUtf8();
    QCOMPARE(logIn(7, "Basic " + plain.toBase64()).status, 200);
    QCOMPARE(logIn(6, fx.suAuth()).status, 200);

    auto loops =
        loopsOfFourAddresses(fx.port(), fx.requestBytes("GET", STATUS, {}, QByteArray(), false));
    QTRY_VERIFY_WITH_TIMEOUT(refusedOf(loops) > 0, WAIT_MS);

    // Sixteen at a time, as many as the kept places: each waits behind the loops' requests.
    int spelt = 0;
    for (int round = 0; round < 4; ++round) {
        std::vector<std::unique_ptr<httptest::RawClient>> clients;
        for (int i = round * 16; i < (round + 1) * 16; ++i) {
            const QByteArray value =
                i % 2 == 0 ? "Basic  " + plain.toBase64()
                           : "Basic " + (plain + '\0' + QByteArray::number(i)).toBase64();
            clients.push_back(std::make_unique<httptest::RawClient>());
            QVERIFY(connectFrom(*clients.back(), loopback(7), fx.port()));
            clients.back()->send(
                fx.requestBytes("GET", "/api350/v1/login.json", {{"Authorization", value}}));
        }
        for (auto &client : clients) {
            Reply reply;
            if (client->read(reply) && reply.status == 200
                && reply.json().value("result").toInt(-1) == 0)
                ++spelt;
        }
    }
    int answered = 0;
    for (int i = 0; i < 20; ++i) {
        const Reply reply = logIn(6, fx.suAuth());
        if (reply.status == 200 && reply.json().value("result").toInt(-1) == 0)
            ++answered;
    }
    const int busy = refusedOf(loops);
    loops.clear();
    qInfo().noquote() << busy << "status requests of the loops refused";
    QCOMPARE(spelt, 64);
    QCOMPARE(answered, 20);
}

QTEST_GUILESS_MAIN(TestDaemonClients)
#include "tst_daemonclients.moc"
