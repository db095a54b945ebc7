/*
 * Drives a blocking socket wrapper against a scripted local server and checks the bytes it
 * returns, how long it waits and the state it leaves. A test first tells the shared server how to
 * answer, then connects a fresh wrapper and gives sendMsg a read function, usually one that calls
 * session::readSessionMessage. A message handler installed at the start collects the wrapper's log
 * lines, and the number of "timeout " lines tells a wait that ran out from one ended by data or by
 * a close.
 */
#include <QtTest>

#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QTcpSocket>

#include "faketcpserver.h"
#include "tests/testsupport.h"
#include "utils/sessionmessage.h"
#include "utils/syncsocketwrapper.h"

using Segment = FakeTcpServer::Segment;

namespace {

// The wrappers, category_ and the filter in captureHandler share this name. With another name in
// the filter, timeoutTicks would stay at 0 whatever the wrapper logged.
const char *const CATEGORY = "ofd";
const QByteArray REQUEST = QByteArrayLiteral("request bytes");

// The lines of the wrapper's category, kept for the test to look at; others go on as before.
QStringList categoryLines;
QtMessageHandler previousHandler = nullptr;

// Qt calls this for every message once it is installed. The category may be null, so it is tested
// before the comparison.
void captureHandler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (context.category && qstrcmp(context.category, CATEGORY) == 0) {
        categoryLines.append(message);
        return;
    }
    if (previousHandler)
        previousHandler(type, context, message);
}

// Counts the expired waits since categoryLines was last cleared. The prefix ends in a space, so a
// longer word that starts with "timeout" is not counted.
int timeoutTicks()
{
    int ticks = 0;
    for (const QString &line : std::as_const(categoryLines))
        ticks += line.startsWith(QLatin1String("timeout ")) ? 1 : 0;
    return ticks;
}

// A session answer: a header announcing announced body bytes, then sent body bytes.
QByteArray answer(int announced, int sent)
{
    // The header is 30 bytes: 8 fixed ones, 16 characters '0' (0x30, not zero bytes), 2 for the
    // length and 4 more. The length goes low byte first, so 100 becomes 64 00 at offsets 24 and
    // 25.
    QByteArray header = QByteArray::fromHex("2A08410A81A20120") + QByteArray(16, '0');
    header.append(char(announced & 0xFF)).append(char(announced >> 8));
    header.append(QByteArray::fromHex("16000000"));
    QByteArray body(sent, '\0');
    // A counting pattern makes lost, repeated or swapped body bytes show up in the comparison.
    for (int i = 0; i < sent; ++i)
        body[i] = char(i);
    return header + body;
}

} // namespace

class TestSyncSocket : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void waitTimeout_data();
    void waitTimeout();
    void neverConnected();
    void refused();
    void answered();
    void silentServerEndsAtTimeout();
    void closedByServer();
    void answeredThenClosed_data();
    void answeredThenClosed();
    void readFunction_data();
    void readFunction();
    void readFunctionNullSocket();

private:
    // One server serves all tests and keeps its last script, so a test that connects to it sets
    // its own answer first.
    FakeTcpServer server_;
    QLoggingCategory category_{CATEGORY};
};

void TestSyncSocket::initTestCase()
{
    testsupport::useCLocale();
    previousHandler = qInstallMessageHandler(captureHandler);
    QString error;
    QVERIFY2(server_.start(&error), qPrintable(error));
}

void TestSyncSocket::init()
{
    // Runs before each test function and each data row, so ticks of an earlier case are not
    // counted in the next.
    categoryLines.clear();
}

void TestSyncSocket::cleanupTestCase()
{
    server_.stop();
    qInstallMessageHandler(previousHandler);
}

void TestSyncSocket::waitTimeout_data()
{
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("stored");

    // Anything under 1000 ms is replaced by 10000, not raised to 1000; 1000 itself is the lowest
    // value kept.
    QTest::newRow("0") << 0 << 10000;
    QTest::newRow("-5") << -5 << 10000;
    QTest::newRow("999") << 999 << 10000;
    QTest::newRow("1000") << 1000 << 1000;
    QTest::newRow("45000") << 45000 << 45000;
}

void TestSyncSocket::waitTimeout()
{
    QFETCH(int, value);
    QFETCH(int, stored);

    SyncSocketWrapper wrapper(CATEGORY);
    QCOMPARE(wrapper.waitTimeout(), 30000);
    wrapper.setWaitTimeout(value);
    QCOMPARE(wrapper.waitTimeout(), stored);
}

void TestSyncSocket::neverConnected()
{
    SyncSocketWrapper wrapper(CATEGORY);
    QVERIFY(!wrapper.isConnected());
    QCOMPARE(wrapper.state(), QAbstractSocket::UnconnectedState);
    bool called = false;
    // The read function would return "x", so both the empty result and the flag show that it was
    // not called without a connection.
    const QByteArray got = wrapper.sendMsg(REQUEST, [&called](QTcpSocket *) {
        called = true;
        return QByteArray("x");
    });
    QVERIFY(got.isEmpty());
    QVERIFY(!called);
    QVERIFY(wrapper.disconnectFromHost());
}

void TestSyncSocket::refused()
{
    const quint16 port = FakeTcpServer::closedPort();
    QVERIFY(port != 0);
    SyncSocketWrapper wrapper(CATEGORY);
    wrapper.setWaitTimeout(5000);
    QVERIFY(!wrapper.connectToHost(QStringLiteral("127.0.0.1"), port));
    QCOMPARE(wrapper.state(), QAbstractSocket::UnconnectedState);
    QVERIFY(wrapper.disconnectFromHost());
}

void TestSyncSocket::answered()
{
    const QByteArray reply = answer(3, 3);
    server_.answerAtOnce(reply);
    SyncSocketWrapper wrapper(CATEGORY);
    wrapper.setWaitTimeout(5000);
    QVERIFY(wrapper.connectToHost(QStringLiteral("127.0.0.1"), server_.port()));
    QVERIFY(wrapper.isConnected());
    // The server may still hold requests from earlier connections. Only what follows this snapshot
    // is compared with REQUEST.
    const QByteArray before = server_.received();

    const QByteArray got = wrapper.sendMsg(REQUEST, [this](QTcpSocket *socket) {
        return session::readSessionMessage(socket, 5000, category_);
    });
    QCOMPARE(got.toHex(), reply.toHex());
    QTRY_COMPARE(server_.received().mid(before.size()), REQUEST);

    // A second exchange on the same connection, then the close.
    const QByteArray second = answer(1, 1);
    // This answer is shorter than the first, 31 bytes against 33, so a leftover of the first
    // exchange cannot pass for it.
    server_.answerAtOnce(second);
    QCOMPARE(wrapper
                 .sendMsg(REQUEST,
                          [this](QTcpSocket *socket) {
                              return session::readSessionMessage(socket, 5000, category_);
                          })
                 .toHex(),
             second.toHex());
    QVERIFY(wrapper.disconnectFromHost());
    QCOMPARE(wrapper.state(), QAbstractSocket::UnconnectedState);
}

void TestSyncSocket::silentServerEndsAtTimeout()
{
    server_.neverAnswer();
    SyncSocketWrapper wrapper(CATEGORY);
    // The shortest time-out the wrapper accepts; 999 would turn into 10 seconds.
    wrapper.setWaitTimeout(1000);
    QVERIFY(wrapper.connectToHost(QStringLiteral("127.0.0.1"), server_.port()));
    // Drops whatever connecting logged, so that the count below belongs to sendMsg alone.
    categoryLines.clear();

    bool called = false;
    QElapsedTimer clock;
    clock.start();
    const QByteArray got = wrapper.sendMsg(REQUEST, [&called](QTcpSocket *) {
        called = true;
        return QByteArray("x");
    });
    const qint64 ms = clock.elapsed();
    QVERIFY(got.isEmpty());
    QVERIFY(!called);
    QVERIFY2(ms >= 1000, qPrintable(QString::number(ms)));
    // The first tick of the timer already finds the time-out passed: one tick, not two.
    QCOMPARE(timeoutTicks(), 1);
    // An expired wait leaves the connection open; closing it is up to the caller.
    QVERIFY(wrapper.isConnected());
}

void TestSyncSocket::closedByServer()
{
    server_.closeOnRequest();
    SyncSocketWrapper wrapper(CATEGORY);
    // Far longer than the close needs, so a wait that missed the close would run on and log a
    // tick.
    wrapper.setWaitTimeout(30000);
    QVERIFY(wrapper.connectToHost(QStringLiteral("127.0.0.1"), server_.port()));
    const QByteArray got = wrapper.sendMsg(REQUEST, [this](QTcpSocket *socket) {
        return session::readSessionMessage(socket, 5000, category_);
    });
    QVERIFY(got.isEmpty());
    // The close ended the wait, not the time-out.
    QCOMPARE(timeoutTicks(), 0);
    QCOMPARE(wrapper.state(), QAbstractSocket::UnconnectedState);
    QVERIFY(wrapper.disconnectFromHost());
}

void TestSyncSocket::answeredThenClosed_data()
{
    QTest::addColumn<QByteArray>("reply");

    QTest::newRow("whole message") << answer(3, 3);
    // Four bytes are announced and three sent, so 33 bytes must come back although the message is
    // incomplete.
    QTest::newRow("one body byte fewer than announced") << answer(4, 3);
    QTest::newRow("header alone") << answer(5, 0);
}

// A peer that writes its answer and closes at once: the bytes come with the end of the
// connection, and whatever of them arrived is the answer, handed to the read function whole.
void TestSyncSocket::answeredThenClosed()
{
    QFETCH(QByteArray, reply);

    server_.answerAndClose(reply);
    SyncSocketWrapper wrapper(CATEGORY);
    wrapper.setWaitTimeout(30000);
    QVERIFY(wrapper.connectToHost(QStringLiteral("127.0.0.1"), server_.port()));
    const QByteArray got = wrapper.sendMsg(REQUEST, [this](QTcpSocket *socket) {
        return session::readSessionMessage(socket, 30000, category_);
    });
    QCOMPARE(got.toHex(), reply.toHex());
    // Neither wait ran to its time-out: the bytes and the close ended them.
    QCOMPARE(timeoutTicks(), 0);
    QVERIFY(wrapper.disconnectFromHost());
    QCOMPARE(wrapper.state(), QAbstractSocket::UnconnectedState);
}

void TestSyncSocket::readFunction_data()
{
    QTest::addColumn<QList<Segment>>("segments");
    QTest::addColumn<int>("limit");
    QTest::addColumn<QByteArray>("expected");
    QTest::addColumn<int>("minMs");

    const QByteArray whole = answer(100, 100);
    // The parts are 20, 50 and 60 bytes. The two pauses of 200 ms add up to the 400 ms that
    // reading must take at least.
    QTest::newRow("130 bytes in three segments 200 ms apart")
        << QList<Segment>{{0, whole.left(20)}, {200, whole.mid(20, 50)}, {200, whole.mid(70)}}
        << 5000 << whole << 400;
    // Byte 25 is the first of the two length bytes, so the reader must wait for the second before
    // it knows the body size.
    QTest::newRow("header split inside the length field")
        << QList<Segment>{{0, whole.left(25)}, {100, whole.mid(25)}} << 5000 << whole << 100;
    const QByteArray half = answer(100, 50);
    // Nothing more comes after 80 bytes and the connection stays open, so the limit of 1000 ms
    // ends the read and the partial message is returned.
    QTest::newRow("100 announced, 50 sent") << QList<Segment>{{0, half}} << 1000 << half << 1000;
    const QByteArray empty = answer(0, 0);
    QTest::newRow("header with no body") << QList<Segment>{{0, empty}} << 5000 << empty << 0;
    // The message is 32 bytes long; the five of "extra" must not be in the result.
    QTest::newRow("bytes after the message stay unread")
        << QList<Segment>{{0, answer(2, 2) + QByteArray("extra")}} << 5000 << answer(2, 2) << 0;
    QTest::newRow("late answer within the wait")
        << QList<Segment>{{300, whole}} << 5000 << whole << 300;
}

void TestSyncSocket::readFunction()
{
    QFETCH(QList<Segment>, segments);
    QFETCH(int, limit);
    QFETCH(QByteArray, expected);
    QFETCH(int, minMs);

    server_.answerInSegments(segments);
    SyncSocketWrapper wrapper(CATEGORY);
    // This bounds the wrapper's own wait, while limit bounds the read function; the two are set
    // apart from each other.
    wrapper.setWaitTimeout(5000);
    QVERIFY(wrapper.connectToHost(QStringLiteral("127.0.0.1"), server_.port()));
    QElapsedTimer clock;
    clock.start();
    const QByteArray got = wrapper.sendMsg(REQUEST, [this, limit](QTcpSocket *socket) {
        return session::readSessionMessage(socket, limit, category_);
    });
    const qint64 ms = clock.elapsed();
    QCOMPARE(got.size(), expected.size());
    QCOMPARE(got.toHex(), expected.toHex());
    // Loopback timers may round down by a millisecond.
    QVERIFY2(ms >= minMs - 5, qPrintable(QString::number(ms)));
}

void TestSyncSocket::readFunctionNullSocket()
{
    QVERIFY(session::readSessionMessage(nullptr, 1000, category_).isEmpty());
}

QTEST_GUILESS_MAIN(TestSyncSocket)
#include "tst_syncsocket.moc"
