// Discovery flooded while the running daemon serves HTTP: datagrams arrive on the discovery
// port at about 20 000 a second (requests and other datagrams, from one source) for some
// seconds, and meanwhile the status route and su's receipts are answered within their usual
// time plus FLOOD_BOUND_MS; the daemon's log grows by a few discovery lines a second, and the
// answers it sends stay within their bound for one source. Binds the fixed discovery ports.
#include "tests/harness/daemonfixture.h"
#include "tests/harness/discoveryportslock.h"
#include "tests/shiftreceiptroutes.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QNetworkDatagram>
#include <QTest>
#include <QUdpSocket>

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr quint16 REQUEST_PORT = 18093;
constexpr quint16 ANSWER_PORT = 18095;
constexpr int WAIT_MS = 30000;
// What a flood may add to a request's usual time, whatever its rate.
constexpr qint64 FLOOD_BOUND_MS = 1500;
constexpr int FLOOD_RATE = 20000;
constexpr int FLOOD_MS = 4000;
// The daemon's bounds: answers to one source a second, and discovery lines a second (those
// of single datagrams and answers, and the line that counts the rest).
constexpr int ANSWERS_PER_SOURCE = 4;
constexpr int LINES_PER_SECOND = 5 + 1;
const QByteArray STATUS = "/api350/v1/cashboxstatus.json";

// Sends datagrams to the discovery port at the rate until stopped, from a thread of its own:
// every other one a request, the rest other bytes.
class Flood
{
public:
    Flood()
        : thread_([this] { run(); })
    {}
    ~Flood() { stop(); }
    void stop()
    {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
    }
    qint64 sent() const { return sent_; }

private:
    void run()
    {
        const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
        if (fd < 0)
            return;
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(REQUEST_PORT);
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const QByteArray request = "searchcashbox350";
        const QByteArray other = "0123456789abcdef";
        const auto start = std::chrono::steady_clock::now();
        while (!stop_) {
            const auto elapsed = std::chrono::duration_cast<std::chrono::microseconds>(
                                     std::chrono::steady_clock::now() - start)
                                     .count();
            const qint64 due = elapsed * FLOOD_RATE / 1000000;
            while (sent_ < due && !stop_) {
                const QByteArray &bytes = sent_ % 2 == 0 ? request : other;
                // A full socket buffer drops the datagram: it counts as sent all the same.
                ::sendto(fd, bytes.constData(), size_t(bytes.size()), MSG_DONTWAIT,
                         reinterpret_cast<const sockaddr *>(&to), sizeof to);
                ++sent_;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ::close(fd);
    }

    std::atomic<bool> stop_{false};
    std::atomic<qint64> sent_{0};
    std::thread thread_;
};

} // namespace

class TestDiscoveryFlood : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void floodLeavesHttpServed();

private:
    // The milliseconds of the status request and of a receipt, both checked to succeed.
    qint64 statusMs();
    qint64 receiptMs();
    int answersReceived();

    testsupport::DiscoveryPortsLock discoveryPorts_;
    QUdpSocket listener_;
    std::unique_ptr<DaemonFixture> fx_;
};

void TestDiscoveryFlood::initTestCase()
{
    QLocale::setDefault(QLocale::c());
    QVERIFY2(discoveryPorts_.acquire(), qPrintable(discoveryPorts_.error()));
    QVERIFY(listener_.bind(QHostAddress::LocalHost, ANSWER_PORT, QAbstractSocket::ShareAddress));
    fx_ = std::make_unique<DaemonFixture>();
    DaemonFixture::Options options;
    options.fiscalised = true;
    options.cycleOpen = true;
    // HTTP and discovery; the answers go to 127.0.0.1.
    options.apiOptions = 3;
    QVERIFY2(fx_->prepare(options), qPrintable(fx_->error()));
    QVERIFY2(fx_->start(), qPrintable(fx_->error()));
}

void TestDiscoveryFlood::cleanupTestCase()
{
    fx_.reset();
}

qint64 TestDiscoveryFlood::statusMs()
{
    QElapsedTimer clock;
    clock.start();
    const DaemonFixture::Reply reply = fx_->get(STATUS, {}, false);
    const qint64 ms = clock.elapsed();
    if (reply.status != 200 || reply.json().value("result").toInt(-1) != 0)
        return -1;
    return ms;
}

qint64 TestDiscoveryFlood::receiptMs()
{
    const QJsonObject body{{QStringLiteral("document"),
                            QJsonObject::fromVariantMap(testsupport::sampleReceiptDocument())}};
    QElapsedTimer clock;
    clock.start();
    const DaemonFixture::Reply reply = fx_->post("/api350/v1/receipt.json?silent=1", body);
    const qint64 ms = clock.elapsed();
    if (reply.status != 200 || reply.json().value("result").toInt(-1) != 0)
        return -1;
    return ms;
}

int TestDiscoveryFlood::answersReceived()
{
    int answers = 0;
    while (listener_.hasPendingDatagrams()) {
        if (listener_.receiveDatagram().data().contains("cashbox350autoconf"))
            ++answers;
    }
    return answers;
}

void TestDiscoveryFlood::floodLeavesHttpServed()
{
    // The usual times, without a flood. The status comes first: the register's model data the
    // answers need is there once it has been read.
    qint64 usual = 0;
    for (int i = 0; i < 3; ++i) {
        const qint64 status = statusMs();
        const qint64 receipt = receiptMs();
        QVERIFY(status >= 0 && receipt >= 0);
        usual = qMax(usual, qMax(status, receipt));
    }
    // Discovery answers before the flood.
    QUdpSocket asker;
    asker.writeDatagram("searchcashbox350", QHostAddress::LocalHost, REQUEST_PORT);
    QTRY_VERIFY_WITH_TIMEOUT(listener_.hasPendingDatagrams(), WAIT_MS);
    QCOMPARE(answersReceived(), 1);

    const DaemonFixture::LogMark mark = fx_->logMark();
    QElapsedTimer clock;
    clock.start();
    qint64 slowest = 0;
    int requests = 0;
    {
        Flood flood;
        while (clock.elapsed() < FLOOD_MS) {
            const qint64 status = statusMs();
            const qint64 receipt = receiptMs();
            QVERIFY2(status >= 0 && receipt >= 0, "a request failed under the flood");
            slowest = qMax(slowest, qMax(status, receipt));
            requests += 2;
        }
        flood.stop();
        qInfo().noquote() << "sent" << flood.sent() << "datagrams in" << clock.elapsed() << "ms;"
                          << requests << "requests, the slowest" << slowest << "ms, usual" << usual
                          << "ms";
        QVERIFY(flood.sent() > FLOOD_RATE);
    }
    const qint64 floodMs = clock.elapsed();
    QVERIFY2(slowest <= usual + FLOOD_BOUND_MS,
             qPrintable(QStringLiteral("%1 ms against %2 ms").arg(slowest).arg(usual)));

    // The line that counts what was not logged one by one comes within a second of the last.
    const int seconds = int(floodMs / 1000) + 2;
    QDeadlineTimer deadline(WAIT_MS);
    QString log;
    while (!(log = fx_->logSince(mark)).contains(QStringLiteral("not logged one by one"))
           && !deadline.hasExpired())
        QTest::qWait(50);
    QVERIFY2(log.contains(QStringLiteral("not logged one by one")), qPrintable(log.right(2000)));
    const int lines = int(log.count(QStringLiteral("UDP ")));
    qInfo() << lines << "discovery lines in the log";
    QVERIFY2(lines <= seconds * LINES_PER_SECOND, qPrintable(QString::number(lines)));
    // One source: its answers at most a few a second.
    const int answers = answersReceived();
    qInfo() << answers << "answers";
    QVERIFY(answers >= 1);
    QVERIFY2(answers <= seconds * ANSWERS_PER_SOURCE, qPrintable(QString::number(answers)));
}

QTEST_GUILESS_MAIN(TestDiscoveryFlood)
#include "tst_discoveryflood.moc"
