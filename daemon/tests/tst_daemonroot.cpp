// The daemon root's start of HTTP and of the worker threads, in process: what "api.cfg" asks
// for decides whether a server exists and where it listens; a failed listen is logged as
// critical; the worker threads start once and stop on shutdown.
#include "tests/harness/portreservation.h"
#include "tests/httptestsupport.h"
#include "tolvadaemonroot.h"
#include "utils/abstractworkerthread.h"
#include "utils/appdirectories.h"
#include "utils/startoptions.h"
#include "workers/httpconnectionguard.h"

#include <QFile>
#include <QHttpServer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

using namespace httptest;

class TestDaemonRoot : public QObject
{
    Q_OBJECT

private slots:
    void httpFromConfig_data();
    void httpFromConfig();
    void httpListenFailureLogged();
    void workersStartOnceAndStop();
    void reloadToTakenPortKeepsServer();
    void startOnTakenPortEnds();

private:
    int argc_ = 0;
};

void TestDaemonRoot::httpFromConfig_data()
{
    QTest::addColumn<QByteArray>("settings");
    QTest::addColumn<bool>("server");
    QTest::addColumn<QString>("address");

    QTest::newRow("HTTP bit clear") << QByteArray("options=2\n") << false << QString();
    QTest::newRow("port 0") << QByteArray("options=3\nhttpPort=0\n") << false << QString();
    QTest::newRow("loopback only")
        << QByteArray("options=1\nhttpAddress=127.0.0.1\n") << true << QStringLiteral("127.0.0.1");
    // Any: "::" where the machine has IPv6, else "0.0.0.0".
    QTest::newRow("every address") << QByteArray("options=1\n") << true << QString();
}

void TestDaemonRoot::httpFromConfig()
{
    QFETCH(QByteArray, settings);
    QFETCH(bool, server);
    QFETCH(QString, address);

    testsupport::PortReservation reservation;
    const QByteArray port = QByteArray::number(reservation.reserve());
    QByteArray content = "[API_CONFIG]\n" + settings;
    if (!settings.contains("httpPort"))
        content += "httpPort=" + port + "\n";
    writeApiConfig(content);

    TolvaDaemonRoot root(argc_, nullptr);
    root.startHttp();
    const QList<QHttpServer *> servers = root.findChildren<QHttpServer *>();
    QCOMPARE(servers.size(), server ? 1 : 0);
    if (!server)
        return;
    const QList<QTcpServer *> listening = servers.first()->servers();
    QCOMPARE(listening.size(), 1);
    QVERIFY(listening.first()->isListening());
    const QString bound = listening.first()->serverAddress().toString();
    if (address.isEmpty())
        QVERIFY2(bound == QLatin1String("::") || bound == QLatin1String("0.0.0.0"),
                 qPrintable(bound));
    else
        QCOMPARE(bound, address);
    QCOMPARE(QByteArray::number(listening.first()->serverPort()), port);
    QVERIFY(qobject_cast<HttpConnectionGuard *>(listening.first()));
}

void TestDaemonRoot::httpListenFailureLogged()
{
    QTcpServer taken;
    QVERIFY(taken.listen(QHostAddress::LocalHost, 0));
    writeApiConfig("[API_CONFIG]\noptions=1\nhttpAddress=127.0.0.1\nhttpPort="
                   + QByteArray::number(taken.serverPort()) + "\n");
    LogCapture log;
    TolvaDaemonRoot root(argc_, nullptr);
    root.startHttp();
    bool critical = false;
    for (const LogCapture::Line &line : log.lines())
        critical = critical
                   || (line.type == QtCriticalMsg && line.text.contains(QStringLiteral("127.0.0.1"))
                       && line.text.contains(QString::number(taken.serverPort())));
    QVERIFY(critical);
    // No server is left that listens nowhere.
    QVERIFY(!root.findChild<QHttpServer *>());

    writeApiConfig("[API_CONFIG]\noptions=1\nhttpAddress=not-an-address\n");
    log.clear();
    root.startHttp();
    QCOMPARE(log.containing(QStringLiteral("not-an-address")).size(), 1);
}

void TestDaemonRoot::workersStartOnceAndStop()
{
    writeApiConfig("[API_CONFIG]\noptions=0\n");
    TolvaDaemonRoot root(argc_, nullptr);
    root.startAfterExec();
    QList<AbstractWorkerThread *> threads = root.findChildren<AbstractWorkerThread *>();
    QCOMPARE(threads.size(), 3);
    QVERIFY(root.findChildren<QHttpServer *>().isEmpty());
    // Run again, it starts no second set.
    root.startAfterExec();
    QCOMPARE(root.findChildren<AbstractWorkerThread *>(), threads);

    QList<QPointer<QThread>> watched;
    for (AbstractWorkerThread *thread : threads)
        watched.append(thread);
    root.shutdown();
    for (const QPointer<QThread> &thread : watched)
        QVERIFY(!thread || thread->isFinished());
}

void TestDaemonRoot::reloadToTakenPortKeepsServer()
{
    // The HTTP settings taken again with a port another program holds: the server before goes
    // on listening where it did, and the reload says why it failed. Then a port that is free
    // is taken, and the same port again (a limit changed) as well.
    testsupport::PortReservation reservation;
    const quint16 port = reservation.reserve();
    const QByteArray settings = "[API_CONFIG]\noptions=1\nhttpAddress=127.0.0.1\nhttpPort=";
    writeApiConfig(settings + QByteArray::number(port) + "\n");
    TolvaDaemonRoot root(argc_, nullptr);
    QString error;
    QVERIFY2(root.takeHttp(&error), qPrintable(error));
    QHttpServer *before = root.findChild<QHttpServer *>();
    QVERIFY(before);

    QTcpServer taken;
    QVERIFY(taken.listen(QHostAddress::LocalHost, 0));
    writeApiConfig(settings + QByteArray::number(taken.serverPort()) + "\nmaxConnections=7\n");
    LogCapture log;
    QVERIFY(!root.takeHttp(&error));
    QVERIFY2(error.contains(QStringLiteral("127.0.0.1 ") + QString::number(taken.serverPort()))
                 && error.contains(QStringLiteral("already in use")),
             qPrintable(error));
    QCOMPARE(log.containing(QStringLiteral("HTTP server cannot listen on")).size(), 1);
    QCOMPARE(root.findChildren<QHttpServer *>(), QList<QHttpServer *>{before});
    QCOMPARE(before->servers().size(), 1);
    QCOMPARE(before->servers().first()->serverPort(), port);
    // It still answers there (the root, whose answer needs no register).
    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, port);
    client.write("GET / HTTP/1.1\r\nHost: x\r\n\r\n");
    QByteArray answer;
    QTRY_VERIFY_WITH_TIMEOUT((answer += client.readAll()).contains("\r\n\r\n"), WAIT_MS);
    QVERIFY2(answer.startsWith("HTTP/1.1 404 "), answer.constData());
    const auto *guard = qobject_cast<HttpConnectionGuard *>(before->servers().first());
    QVERIFY(guard);
    QCOMPARE(guard->limits().maxConnections, HttpConnectionGuard::Limits().maxConnections);

    // The same port with other limits: taken again.
    writeApiConfig(settings + QByteArray::number(port) + "\nmaxConnections=7\n\n");
    QVERIFY2(root.takeHttp(&error), qPrintable(error));
    QTRY_COMPARE(root.findChildren<QHttpServer *>().size(), 1);
    const auto *again =
        qobject_cast<HttpConnectionGuard *>(root.findChild<QHttpServer *>()->servers().value(0));
    QVERIFY(again);
    QCOMPARE(again->serverPort(), port);
    QCOMPARE(again->limits().maxConnections, 7);
}

void TestDaemonRoot::startOnTakenPortEnds()
{
    // At the start, the event loop ends with the daemon's own status and no worker starts.
    QTcpServer taken;
    QVERIFY(taken.listen(QHostAddress::LocalHost, 0));
    writeApiConfig("[API_CONFIG]\noptions=1\nhttpAddress=127.0.0.1\nhttpPort="
                   + QByteArray::number(taken.serverPort()) + "\n");
    TolvaDaemonRoot root(argc_, nullptr);
    QTimer::singleShot(0, &root, &TolvaDaemonRoot::startAfterExec);
    QCOMPARE(QCoreApplication::exec(), startoptions::EXIT_HTTP_UNAVAILABLE);
    QVERIFY(root.findChildren<AbstractWorkerThread *>().isEmpty());
    QVERIFY(!root.findChild<QHttpServer *>());
}

QTEST_GUILESS_MAIN(TestDaemonRoot)
#include "tst_daemonroot.moc"
