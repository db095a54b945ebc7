// Daemon discovery of the cashier program on the real ports of loopback: requests to 18093,
// answers to 18095. The target of the requests is the setting "DISCOVERY/broadcastAddress",
// set to 127.0.0.1 here. Against the real daemon (DaemonFixture with discovery on) and against
// a test responder for the answers the daemon never gives.

#include "support/ledgerlytestsupport.h"
#include "tests/harness/childbind.h"
#include "tests/harness/daemonfixture.h"
#include "tests/harness/discoveryportslock.h"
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
#include <vector>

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

// Starts a daemon with HTTP and discovery on, which answers to 127.0.0.1:18095.
bool startSearchedDaemon(DaemonFixture &fx)
{
    DaemonFixture::Options options;
    options.apiOptions = 3;
    return fx.prepare(options) && fx.start();
}

// Keeps the warnings written while it lives, in place of the test's own handler.
class WarningLog
{
public:
    WarningLog()
    {
        current_ = this;
        previous_ = qInstallMessageHandler(
            [](QtMsgType type, const QMessageLogContext &, const QString &text) {
                if (type == QtWarningMsg && current_)
                    current_->lines << text;
            });
    }
    ~WarningLog()
    {
        qInstallMessageHandler(previous_);
        current_ = nullptr;
    }
    int containing(const QString &word) const { return int(lines.filter(word).size()); }

    QStringList lines;

private:
    static inline WarningLog *current_ = nullptr;
    QtMessageHandler previous_ = nullptr;
};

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
    void spoofedFlood();
    void realDaemon();
    void answerPortNotShared();
    void answerPortTaken();

private:
    // The fixed ports are the machine's: no other test program binds them meanwhile.
    testsupport::DiscoveryPortsLock discoveryPorts_;
};

void TestLedgerlyFinder::initTestCase()
{
    QVERIFY2(discoveryPorts_.acquire(), qPrintable(discoveryPorts_.error()));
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

// 2000 answers, each naming a daemon of its own, from many source ports and with a serial of
// 3000 characters: the list stops at its cap, and the log holds one line a listed daemon, each
// cut, and one line for the rest.
void TestLedgerlyFinder::spoofedFlood()
{
    constexpr int ANSWERS = 2000;
    constexpr int SENDERS = 40;
    // Sent a batch at a time, each batch closed by a marker the finder logs as not JSON, so
    // that no answer is lost to a full receive buffer.
    constexpr int BATCH = 20;
    std::vector<std::unique_ptr<QUdpSocket>> senders;
    for (int i = 0; i < SENDERS; ++i) {
        senders.push_back(std::make_unique<QUdpSocket>());
        QVERIFY(senders.back()->bind(QHostAddress::LocalHost, 0));
    }
    const QByteArray serial(3000, 'S');
    CashboxFinder finder;
    QSignalSpy changed(&finder, &CashboxFinder::cashboxesChanged);
    WarningLog log;
    finder.init();
    for (int sent = 0; sent < ANSWERS; sent += BATCH) {
        for (int i = sent; i < sent + BATCH; ++i) {
            const QByteArray answer = autoconf("{\"http\": " + QByteArray::number(10000 + i)
                                               + ", \"serial\": \"" + serial + "\"}");
            QCOMPARE(
                senders.at(size_t(i % SENDERS))
                    ->writeDatagram(answer, QHostAddress::LocalHost, CashboxFinder::ANSWER_PORT),
                qint64(answer.size()));
        }
        const QByteArray marker = "batch " + QByteArray::number(sent);
        senders.front()->writeDatagram(marker, QHostAddress::LocalHost, CashboxFinder::ANSWER_PORT);
        QTRY_VERIFY2_WITH_TIMEOUT(log.containing(QString::fromLatin1(marker)) == 1,
                                  marker.constData(), WAIT_MS);
    }
    finder.release();

    QCOMPARE(finder.cashboxes().size(), CashboxFinder::MAX_CASHBOXES);
    QCOMPARE(changed.count(), CashboxFinder::MAX_CASHBOXES);
    QCOMPARE(entryAt(finder, 0).value("http").toInt(), 10000);
    QCOMPARE(entryAt(finder, CashboxFinder::MAX_CASHBOXES - 1).value("http").toInt(),
             10000 + CashboxFinder::MAX_CASHBOXES - 1);
    QCOMPARE(log.containing("discovery: found"), CashboxFinder::MAX_CASHBOXES);
    QCOMPARE(log.containing("discovery: list full"), 1);
    QCOMPARE(log.containing("discovery: not JSON"), ANSWERS / BATCH);
    for (const QString &line : std::as_const(log.lines)) {
        QVERIFY2(line.size() < 2 * 2048 + 200, qPrintable(line.left(200)));
        QVERIFY2(!line.contains(QLatin1Char('\n')), qPrintable(line.left(200)));
    }
    const QStringList found = log.lines.filter("discovery: found");
    QVERIFY2(found.first().contains(QStringLiteral("\u2026(")), qPrintable(found.first()));
}

void TestLedgerlyFinder::realDaemon()
{
    DaemonFixture fx;
    QVERIFY2(startSearchedDaemon(fx), qPrintable(fx.error()));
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

// While a search runs, a process of another account cannot bind the answer port beside it,
// whatever its address and options, so it takes none of the answers: the search lists its
// daemon.
void TestLedgerlyFinder::answerPortNotShared()
{
    if (::geteuid() != 0)
        QSKIP("a process of another account needs a test run as root to switch to nobody");
    DaemonFixture fx;
    QVERIFY2(startSearchedDaemon(fx), qPrintable(fx.error()));
    CashboxFinder finder;
    finder.init();
    const struct
    {
        const char *address;
        bool reuseAddress;
        bool reusePort;
    } tries[] = {{"0.0.0.0", true, false},
                 {"0.0.0.0", true, true},
                 {"127.0.0.1", true, true},
                 {"::", true, true}};
    for (const auto &t : tries) {
        const int got = testsupport::bindInChild(CashboxFinder::ANSWER_PORT, true, t.address,
                                                 t.reuseAddress, t.reusePort);
        QVERIFY2(got == testsupport::PortInUse,
                 qPrintable(QStringLiteral("%1 SO_REUSEADDR %2 SO_REUSEPORT %3: outcome %4")
                                .arg(t.address)
                                .arg(t.reuseAddress)
                                .arg(t.reusePort)
                                .arg(got)));
    }
    QTRY_VERIFY_WITH_TIMEOUT(!finder.cashboxes().isEmpty(), WAIT_MS);
    finder.release();
    QCOMPARE(finder.cashboxes().size(), 1);
    QCOMPARE(entryAt(finder, 0).value("http").toInt(), int(fx.port()));
}

// The answer port held by a socket that shares it with none: the search says why it could not
// bind, and its requests still go.
void TestLedgerlyFinder::answerPortTaken()
{
    QUdpSocket holder;
    QVERIFY(holder.bind(QHostAddress::AnyIPv4, CashboxFinder::ANSWER_PORT,
                        QUdpSocket::DontShareAddress));
    Responder responder;
    QVERIFY(responder.bound);
    CashboxFinder finder;
    QTest::ignoreMessage(QtWarningMsg, "discovery: cannot bind answer port 18095 The bound "
                                       "address is already in use");
    finder.init();
    QTRY_VERIFY_WITH_TIMEOUT(!responder.received.isEmpty(), WAIT_MS);
    finder.release();
}

QTEST_MAIN(TestLedgerlyFinder)
#include "tst_ledgerlyfinder.moc"
