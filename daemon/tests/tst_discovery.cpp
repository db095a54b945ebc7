// UDP discovery on the real ports of loopback: requests to 18093, answers to 18095 (pointed at
// 127.0.0.1 by "udpAnswerAddress"). The answers of one socket leave in order, so once the
// answer to the last real request has come, every earlier datagram has been handled: the
// count of answers then tells which requests were answered.
#include "processing/internalobjectsorage.h"
#include "tests/harness/childbind.h"
#include "tests/harness/discoveryportslock.h"
#include "tests/httptestsupport.h"
#include "tolvadaemonroot.h"
#include "utils/appdirectories.h"

#include <QFile>
#include <QNetworkDatagram>
#include <QTest>
#include <QUdpSocket>

#include <atomic>

#include <unistd.h>

using namespace httptest;

namespace {

constexpr quint16 REQUEST_PORT = 18093;
constexpr quint16 ANSWER_PORT = 18095;

ModelData validModel()
{
    ModelData model;
    model.setModel(7);
    model.setSrvModel(2);
    model.setModelName(QStringLiteral("TOLVA-7"));
    model.setSerial(QStringLiteral("0000000000123456"));
    model.setVersion(QStringLiteral("012"));
    return model;
}

std::atomic<int> datagramsLogged{0};
QStringList datagramLines;

void countDatagramLines(QtMsgType type, const QMessageLogContext &, const QString &text)
{
    if (type == QtWarningMsg && text.startsWith(QLatin1String("UDP datagram"))) {
        datagramLines << text;
        ++datagramsLogged;
    }
}

using testsupport::AccountNotTaken;
using testsupport::bindInChild;
using testsupport::Bound;
using testsupport::PortInUse;

} // namespace

class TestDiscovery : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void answersRequests();
    void silentWithoutModelData();
    void offLeavesPortUnbound();
    void datagramLoggedEscapedAndCut();
    void portNotSharedWithOtherAccounts_data();
    void portNotSharedWithOtherAccounts();
    void startedAgainTakesThePortAtOnce();

private:
    // Sends the datagrams, then one real request, and returns every answer received until
    // the answer to that last request.
    QList<QByteArray> exchange(const QList<QByteArray> &datagrams, int expected);

    int argc_ = 0;
    // Taken first and let go of last: the fixed ports are the machine's.
    testsupport::DiscoveryPortsLock discoveryPorts_;
    QUdpSocket listener_;
};

void TestDiscovery::initTestCase()
{
    QVERIFY2(discoveryPorts_.acquire(), qPrintable(discoveryPorts_.error()));
    QVERIFY(listener_.bind(QHostAddress::LocalHost, ANSWER_PORT, QAbstractSocket::ShareAddress));
}

void TestDiscovery::init()
{
    writeApiConfig("[API_CONFIG]\noptions=3\nhttpPort=8123\nudpAnswerAddress=127.0.0.1\n");
    InternalObjectSorage::setModelData(validModel());
    while (listener_.hasPendingDatagrams())
        listener_.receiveDatagram();
}

QList<QByteArray> TestDiscovery::exchange(const QList<QByteArray> &datagrams, int expected)
{
    QUdpSocket sender;
    for (const QByteArray &datagram : datagrams)
        sender.writeDatagram(datagram, QHostAddress::LocalHost, REQUEST_PORT);
    QList<QByteArray> answers;
    // The comparison of the answers tells a short count; the wait's own result adds nothing.
    (void)QTest::qWaitFor(
        [&]() {
            while (listener_.hasPendingDatagrams())
                answers.append(listener_.receiveDatagram().data());
            return answers.size() >= expected;
        },
        WAIT_MS);
    return answers;
}

void TestDiscovery::answersRequests()
{
    TolvaDaemonRoot root(argc_, nullptr);
    root.startUdp();

    const QByteArray answer = "{\"cashbox350autoconf\":{\"http\":8123,\"model\":7,\"modelName\":"
                              "\"TOLVA-7\",\"serial\":\"0000000000123456\",\"srvModel\":2,"
                              "\"version\":\"012\"}}";
    QCOMPARE(exchange({"  SearchCashbox350 hello\n"}, 1), QList<QByteArray>{answer});

    // Not requests: one letter short, a zero byte before the word, another word. Then two
    // real requests in one burst, the last one closing the exchange.
    const QList<QByteArray> answers =
        exchange({"searchcashbox35", QByteArray("\0searchcashbox350", 17), "hello",
                  "SEARCHCASHBOX350", "\tsearchcashbox350\0junk"},
                 2);
    QCOMPARE(answers, (QList<QByteArray>{answer, answer}));
    QVERIFY(!listener_.hasPendingDatagrams());
}

void TestDiscovery::silentWithoutModelData()
{
    TolvaDaemonRoot root(argc_, nullptr);
    root.startUdp();
    InternalObjectSorage::resetModelData();
    datagramsLogged = 0;
    const QtMessageHandler previous = qInstallMessageHandler(&countDatagramLines);
    QUdpSocket sender;
    sender.writeDatagram("searchcashbox350", QHostAddress::LocalHost, REQUEST_PORT);
    // Handled (and logged) without an answer while the model data is not valid.
    QTRY_VERIFY_WITH_TIMEOUT(datagramsLogged.load() == 1, WAIT_MS);
    qInstallMessageHandler(previous);
    InternalObjectSorage::setModelData(validModel());
    QCOMPARE(exchange({"searchcashbox350"}, 1).size(), 1);
    QVERIFY(!listener_.hasPendingDatagrams());
}

void TestDiscovery::offLeavesPortUnbound()
{
    // Read from the daemon's own socket, not by binding the port: another program on the
    // machine may hold 18093 as well.
    const auto sockets = [](const TolvaDaemonRoot &root) {
        return root.findChildren<QUdpSocket *>();
    };
    writeApiConfig("[API_CONFIG]\noptions=1\n");
    TolvaDaemonRoot root(argc_, nullptr);
    root.startUdp();
    QVERIFY(sockets(root).isEmpty());

    // Switched on again, the port is taken. The file differs in size as well: settings read
    // within the same tick of the file clock from a file of the same size come from the cache.
    writeApiConfig("[API_CONFIG]\noptions=2\nhttpPort=8088\n");
    root.startUdp();
    QCOMPARE(sockets(root).size(), 1);
    QCOMPARE(sockets(root).first()->state(), QAbstractSocket::BoundState);
    QCOMPARE(sockets(root).first()->localPort(), REQUEST_PORT);
    root.stopUdp();
    QVERIFY(sockets(root).isEmpty());
}

void TestDiscovery::datagramLoggedEscapedAndCut()
{
    TolvaDaemonRoot root(argc_, nullptr);
    root.startUdp();
    datagramsLogged = 0;
    datagramLines.clear();
    const QtMessageHandler previous = qInstallMessageHandler(&countDatagramLines);
    // A line break cannot forge a log line, and a datagram of 60 000 bytes adds about 2 KB.
    const QByteArray forged = "searchcashbox350\nLOGIN su accepted\r\x01";
    const QByteArray large = "searchcashbox350" + QByteArray(60000 - 16, 'q');
    const QList<QByteArray> answers = exchange({forged, large}, 2);
    QTRY_VERIFY_WITH_TIMEOUT(datagramsLogged.load() == 2, WAIT_MS);
    qInstallMessageHandler(previous);
    QCOMPARE(answers.size(), 2);

    QCOMPARE(datagramLines.size(), 2);
    QVERIFY2(datagramLines.at(0).startsWith(
                 QLatin1String("UDP datagram searchcashbox350\\nLOGIN su accepted\\r\\x01 ")),
             qPrintable(datagramLines.at(0)));
    QVERIFY(!datagramLines.at(0).contains(QLatin1Char('\n')));
    const QString cut = QStringLiteral("UDP datagram searchcashbox350") + QString(2048 - 16, 'q')
                        + QChar(0x2026) + QStringLiteral("(60000 bytes) ");
    QVERIFY2(datagramLines.at(1).startsWith(cut), qPrintable(datagramLines.at(1).right(80)));
    QVERIFY(datagramLines.at(1).size() < 2200);
}

void TestDiscovery::portNotSharedWithOtherAccounts_data()
{
    QTest::addColumn<bool>("otherAccount");
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("reuseAddress");
    QTest::addColumn<bool>("reusePort");
    QTest::addColumn<int>("outcome");
    const QString any4 = QStringLiteral("0.0.0.0");
    const QString loopback = QStringLiteral("127.0.0.1");
    const QString any6 = QStringLiteral("::");
    // Whatever the options, a process of another account cannot bind the port beside the
    // daemon, so none takes its requests.
    QTest::newRow("other account, any IPv4, SO_REUSEADDR")
        << true << any4 << true << false << int(PortInUse);
    QTest::newRow("other account, any IPv4, SO_REUSEPORT")
        << true << any4 << false << true << int(PortInUse);
    QTest::newRow("other account, any IPv4, both")
        << true << any4 << true << true << int(PortInUse);
    QTest::newRow("other account, loopback, SO_REUSEADDR")
        << true << loopback << true << false << int(PortInUse);
    QTest::newRow("other account, loopback, both")
        << true << loopback << true << true << int(PortInUse);
    QTest::newRow("other account, any IPv6, SO_REUSEADDR")
        << true << any6 << true << false << int(PortInUse);
    QTest::newRow("other account, any IPv6, both")
        << true << any6 << true << true << int(PortInUse);
    // The daemon's own account shares it through SO_REUSEPORT alone, as a daemon started again
    // does.
    QTest::newRow("own account, any IPv4, SO_REUSEADDR")
        << false << any4 << true << false << int(PortInUse);
    QTest::newRow("own account, any IPv4, SO_REUSEPORT")
        << false << any4 << false << true << int(Bound);
}

void TestDiscovery::portNotSharedWithOtherAccounts()
{
    QFETCH(bool, otherAccount);
    QFETCH(QString, address);
    QFETCH(bool, reuseAddress);
    QFETCH(bool, reusePort);
    QFETCH(int, outcome);
    if (otherAccount && ::geteuid() != 0)
        QSKIP("a process of another account needs a test run as root to switch to nobody");
    TolvaDaemonRoot root(argc_, nullptr);
    QString error;
    QVERIFY2(root.takeUdp(&error), qPrintable(error));
    const int got = bindInChild(REQUEST_PORT, otherAccount, address, reuseAddress, reusePort);
    QVERIFY2(got != AccountNotTaken, "the child could not become nobody");
    QCOMPARE(got, outcome);
    // The daemon answers requests as before.
    QCOMPARE(exchange({"searchcashbox350"}, 1).size(), 1);
}

// A daemon started again binds the port at once, also beside one that is still ending, and
// answers once the other is gone; so does one started after both.
void TestDiscovery::startedAgainTakesThePortAtOnce()
{
    auto ending = std::make_unique<TolvaDaemonRoot>(argc_, nullptr);
    QString error;
    QVERIFY2(ending->takeUdp(&error), qPrintable(error));
    auto again = std::make_unique<TolvaDaemonRoot>(argc_, nullptr);
    QVERIFY2(again->takeUdp(&error), qPrintable(error));
    ending.reset();
    QCOMPARE(exchange({"searchcashbox350"}, 1).size(), 1);
    again.reset();
    TolvaDaemonRoot third(argc_, nullptr);
    QVERIFY2(third.takeUdp(&error), qPrintable(error));
    QCOMPARE(exchange({"searchcashbox350"}, 1).size(), 1);
    QVERIFY(!listener_.hasPendingDatagrams());
}

QTEST_GUILESS_MAIN(TestDiscovery)
#include "tst_discovery.moc"
