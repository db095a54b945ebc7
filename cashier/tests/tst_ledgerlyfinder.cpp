// Daemon discovery of the cashier program on the real ports of loopback: requests to 18093,
// answers to 18095. The target of the requests is the setting "DISCOVERY/broadcastAddress",
// set to 127.0.0.1 here. Against the real daemon (DaemonFixture with discovery on) and against
// a test responder for the answers the daemon never gives.

#include "support/ledgerlytestsupport.h"
#include "tests/harness/daemonfixture.h"
#include "tests/testsupport.h"
#include "utils/cashboxfinder.h"

#include <QApplication>
#include <QHostAddress>
#include <QNetworkDatagram>
#include <QRegularExpression>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>
#include <QUdpSocket>

#include <memory>

namespace {

constexpr int WAIT_MS = 20000;

// Stands in for daemons: records each request that reaches 127.0.0.1:18093 and answers it with
// the scripted datagrams, to 127.0.0.1:18095.
class Responder : public QObject
{
public:
    Responder()
    {
        bound = socket.bind(QHostAddress::LocalHost, CashboxFinder::REQUEST_PORT,
                            QUdpSocket::ShareAddress | QUdpSocket::ReuseAddressHint);
        connect(&socket, &QUdpSocket::readyRead, this, [this] {
            while (socket.hasPendingDatagrams()) {
                received << socket.receiveDatagram().data();
                if (events)
                    *events << QStringLiteral("datagram");
                for (const QByteArray &answer : std::as_const(answers))
                    socket.writeDatagram(answer, QHostAddress::LocalHost,
                                         CashboxFinder::ANSWER_PORT);
            }
        });
    }

    QUdpSocket socket;
    bool bound = false;
    QList<QByteArray> received;
    QList<QByteArray> answers;
    QStringList *events = nullptr;
};

// The finder's signals in the order they came.
class FinderEvents : public QObject
{
public:
    explicit FinderEvents(CashboxFinder *finder)
    {
        connect(finder, &CashboxFinder::started, this, [this] { events << "started"; });
        connect(finder, &CashboxFinder::finished, this, [this] { events << "finished"; });
        connect(finder, &CashboxFinder::cashboxesChanged, this, [this] { events << "changed"; });
        connect(finder, &CashboxFinder::sendProgressRange, this, [this](int from, int to) {
            events << QStringLiteral("range %1 %2").arg(from).arg(to);
        });
        connect(finder, &CashboxFinder::sendProgressValue, this,
                [this](int value) { events << QStringLiteral("value %1").arg(value); });
    }
    int count(const QString &event) const { return int(events.count(event)); }

    QStringList events;
};

QByteArray autoconf(const QByteArray &inner)
{
    return "{\"cashbox350autoconf\": " + inner + "}";
}

QVariantMap entryAt(const CashboxFinder &finder, int i)
{
    return finder.cashboxes().value(i).toMap();
}

} // namespace

class TestLedgerlyFinder : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void defaults();
    void requestsAndProgress();
    void answers();
    void oddAnswers();
    void againAfterRelease();
    void realDaemon();
};

void TestLedgerlyFinder::initTestCase()
{
    testsupport::useCLocale();
    ledgerlytest::useProgramNames();
    QSettings settings;
    settings.setValue(QStringLiteral("DISCOVERY/broadcastAddress"), QStringLiteral("127.0.0.1"));
}

void TestLedgerlyFinder::defaults()
{
    QCOMPARE(CashboxFinder::REQUEST, QByteArray("searchcashbox350"));
    QCOMPARE(CashboxFinder::DEFAULT_BROADCAST_ADDRESS, QStringLiteral("255.255.255.255"));
    CashboxFinder finder;
    QVERIFY(finder.cashboxes().isEmpty());
    QCOMPARE(finder.property("cashboxes"), QVariant(QVariantList()));
    // Released without a search: the full progress and finished all the same.
    FinderEvents e(&finder);
    finder.release();
    QCOMPARE(e.events, QStringList({"value 60000", "finished"}));
}

void TestLedgerlyFinder::requestsAndProgress()
{
    Responder responder;
    QVERIFY(responder.bound);
    CashboxFinder finder;
    FinderEvents e(&finder);
    responder.events = &e.events;
    finder.init();
    QCOMPARE(e.events, QStringList({"started", "range 0 60000", "value 0"}));
    // A second init while searching: nothing.
    finder.init();
    QCOMPARE(e.events.size(), 3);
    QTRY_VERIFY_WITH_TIMEOUT(responder.received.size() >= 3, WAIT_MS);
    finder.release();
    QCOMPARE(e.events.mid(e.events.size() - 2), QStringList({"value 60000", "finished"}));

    // One request per send, each exactly the 16 bytes, none before the first send.
    for (const QByteArray &datagram : std::as_const(responder.received))
        QCOMPARE(datagram, QByteArray("searchcashbox350"));
    QStringList sends = e.events.filter(QRegularExpression("^value [1-9]"));
    sends.removeLast();
    QCOMPARE(sends.mid(0, 3), QStringList({"value 1000", "value 2000", "value 3000"}));
    QCOMPARE(responder.received.size(), sends.size());
    const int firstSend = int(e.events.indexOf("value 1000"));
    QCOMPARE(e.events.indexOf("datagram"), firstSend + 1);
    QCOMPARE(e.count("started"), 1);
}

void TestLedgerlyFinder::answers()
{
    Responder responder;
    QVERIFY(responder.bound);
    responder.answers = {autoconf("{\"http\": 8088, \"serial\": \"0001\", \"ip\": \"10.0.0.9\"}"),
                         autoconf("{\"http\": 8089}"), autoconf("{\"serial\": \"0002\"}")};
    CashboxFinder finder;
    FinderEvents e(&finder);
    finder.init();
    QTRY_COMPARE_WITH_TIMEOUT(finder.cashboxes().size(), 3, WAIT_MS);
    // The daemons answer every request; each is listed and reported once.
    QTRY_VERIFY_WITH_TIMEOUT(responder.received.size() >= 2, WAIT_MS);
    QTest::qWait(200);
    QCOMPARE(finder.cashboxes().size(), 3);
    QCOMPARE(e.count("changed"), 3);
    QCOMPARE(entryAt(finder, 0),
             QVariantMap({{"http", 8088}, {"serial", "0001"}, {"ip", "127.0.0.1"}}));
    QCOMPARE(entryAt(finder, 1), QVariantMap({{"http", 8089}, {"ip", "127.0.0.1"}}));
    // Without "http": an empty value, keyed with port 0.
    const QVariantMap bare = entryAt(finder, 2);
    QCOMPARE(bare.value("serial"), QVariant("0002"));
    QVERIFY(bare.contains("http"));
    QVERIFY(bare.value("http").isNull());
    QCOMPARE(bare.value("http").toInt(), 0);

    // cleanAndInit while searching: the list starts again, the search runs on.
    finder.cleanAndInit();
    QCOMPARE(e.count("started"), 1);
    QVERIFY(finder.cashboxes().isEmpty());
    QCOMPARE(e.count("changed"), 4);
    QTRY_COMPARE_WITH_TIMEOUT(finder.cashboxes().size(), 3, WAIT_MS);
    finder.release();
    QCOMPARE(finder.cashboxes().size(), 3);
}

void TestLedgerlyFinder::oddAnswers()
{
    Responder responder;
    QVERIFY(responder.bound);
    responder.answers = {"not json", "[1, 2]", "{\"other\": 1}", autoconf("\"x\"")};
    CashboxFinder finder;
    QSignalSpy changed(&finder, &CashboxFinder::cashboxesChanged);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("not JSON.*not json"));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("no cashbox350autoconf.*\\[1, 2\\]"));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("no cashbox350autoconf.*other"));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("found"));
    finder.init();
    QTRY_COMPARE_WITH_TIMEOUT(finder.cashboxes().size(), 1, WAIT_MS);
    finder.release();
    QCOMPARE(changed.count(), 1);
    // A value of another kind than an object: only the address and an empty "http".
    const QVariantMap entry = entryAt(finder, 0);
    QCOMPARE(entry.keys(), QStringList({"http", "ip"}));
    QCOMPARE(entry.value("ip"), QVariant("127.0.0.1"));
    QVERIFY(entry.value("http").isNull());
}

// A new search without clean keeps the list and does not report the same daemons again; an
// answer from an address without an IPv4 form is listed as 0.0.0.0.
void TestLedgerlyFinder::againAfterRelease()
{
    Responder responder;
    QVERIFY(responder.bound);
    responder.answers = {autoconf("{\"http\": 8088}")};
    QUdpSocket six;
    const bool hasSix = six.bind(QHostAddress::LocalHostIPv6, 0);
    CashboxFinder finder;
    QSignalSpy changed(&finder, &CashboxFinder::cashboxesChanged);
    finder.init();
    QTRY_COMPARE_WITH_TIMEOUT(finder.cashboxes().size(), 1, WAIT_MS);
    finder.release();
    const int requests = int(responder.received.size());
    finder.init();
    QTRY_VERIFY_WITH_TIMEOUT(responder.received.size() > requests, WAIT_MS);
    if (hasSix) {
        six.writeDatagram(autoconf("{\"http\": 8088}"), QHostAddress::LocalHostIPv6,
                          CashboxFinder::ANSWER_PORT);
        QTRY_COMPARE_WITH_TIMEOUT(finder.cashboxes().size(), 2, WAIT_MS);
        QCOMPARE(entryAt(finder, 1).value("ip"), QVariant("0.0.0.0"));
    }
    QTest::qWait(200);
    finder.release();
    QCOMPARE(finder.cashboxes().size(), hasSix ? 2 : 1);
    QCOMPARE(changed.count(), hasSix ? 2 : 1);
}

void TestLedgerlyFinder::realDaemon()
{
    DaemonFixture fx;
    DaemonFixture::Options options;
    // HTTP and discovery; the daemon answers to 127.0.0.1:18095.
    options.apiOptions = 3;
    QVERIFY2(fx.prepare(options), qPrintable(fx.error()));
    QVERIFY2(fx.start(), qPrintable(fx.error()));
    CashboxFinder finder;
    FinderEvents e(&finder);
    finder.init();
    QTRY_VERIFY_WITH_TIMEOUT(e.count("value 3000") == 1 && !finder.cashboxes().isEmpty(), WAIT_MS);
    // The answers to the third request have time to come in.
    QTest::qWait(300);
    finder.release();
    QCOMPARE(finder.cashboxes().size(), 1);
    QCOMPARE(e.count("changed"), 1);
    const QVariantMap entry = entryAt(finder, 0);
    QCOMPARE(entry.value("ip"), QVariant("127.0.0.1"));
    QCOMPARE(entry.value("http").toInt(), int(fx.port()));
    QCOMPARE(entry.value("serial").toString(), fx.serial());
}

QTEST_MAIN(TestLedgerlyFinder)
#include "tst_ledgerlyfinder.moc"
