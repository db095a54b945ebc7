#include <QtTest>

#include "cfg/apiconfig.h"
#include "cfg/apiconfigstore.h"
#include "utils/appdirectories.h"

#include <QTcpServer>

#include <csignal>

namespace {

const QString DAEMON = QStringLiteral(TOLVADAEMON_PATH);

// Every file below a folder, relative to it.
QStringList filesBelow(const QString &folder)
{
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(folder).relativeFilePath(it.next());
    return files;
}

} // namespace

// The daemon executable itself: its two answers before it starts, and its stop on a signal.
class TestDaemonProcess : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void answersBeforeStarting_data();
    void answersBeforeStarting();
    void stopsOnSignal_data();
    void stopsOnSignal();
    void takenHttpPortEnds();

private:
    // The daemon's log, all of its files.
    static QString readLog();
    QString dataHome_;
    QString configHome_;
};

void TestDaemonProcess::initTestCase()
{
    dataHome_ = qEnvironmentVariable("XDG_DATA_HOME");
    configHome_ = qEnvironmentVariable("XDG_CONFIG_HOME");
    QVERIFY(!dataHome_.isEmpty());
    QVERIFY(!configHome_.isEmpty());
    QVERIFY(QFileInfo(DAEMON).isExecutable());
}

void TestDaemonProcess::answersBeforeStarting_data()
{
    QTest::addColumn<QString>("argument");
    QTest::addColumn<QString>("start");
    QTest::newRow("version") << "--version"
                             << "tolvadaemon 1.2.3\n";
    QTest::newRow("help") << "--help"
                          << "Usage: tolvadaemon";
}

void TestDaemonProcess::answersBeforeStarting()
{
    QFETCH(QString, argument);
    QFETCH(QString, start);
    QDir(dataHome_).removeRecursively();
    QDir(configHome_).removeRecursively();

    QProcess daemon;
    daemon.start(DAEMON, {argument});
    QVERIFY(daemon.waitForFinished(30000));
    QCOMPARE(daemon.exitStatus(), QProcess::NormalExit);
    QCOMPARE(daemon.exitCode(), 0);
    QVERIFY(QString::fromUtf8(daemon.readAllStandardOutput()).startsWith(start));
    // Nothing was created: no folder, no database, no log.
    QVERIFY(filesBelow(dataHome_).isEmpty());
    QVERIFY(filesBelow(configHome_).isEmpty());
}

void TestDaemonProcess::stopsOnSignal_data()
{
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGINT") << int(SIGINT);
    QTest::newRow("SIGHUP") << int(SIGHUP);
}

void TestDaemonProcess::stopsOnSignal()
{
    QFETCH(int, signal);
    QDir(dataHome_).removeRecursively();
    QDir(configHome_).removeRecursively();
    {
        // Neither HTTP nor discovery, so that no port is taken.
        AppDirectories dirs;
        ApiConfig config;
        config.setOptions(0);
        ApiConfigStore().save(config);
    }
    QProcess daemon;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    daemon.setProcessEnvironment(env);
    daemon.start(DAEMON, {});
    QVERIFY(daemon.waitForStarted(30000));
    const QString watcherDb = AppDirectories().workDir() + QStringLiteral("/watcher/w_4.db");
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(watcherDb), 30000);
    QVERIFY(daemon.state() == QProcess::Running);

    ::kill(pid_t(daemon.processId()), signal);
    QVERIFY(daemon.waitForFinished(60000));
    QCOMPARE(daemon.exitStatus(), QProcess::NormalExit);
    QCOMPARE(daemon.exitCode(), 0);
    // The orderly shutdown ran: the log was closed.
    QString log;
    const QString logs = AppDirectories().logsPath();
    for (const QString &name : QDir(logs).entryList({QStringLiteral("*.log")}, QDir::Files)) {
        QFile file(logs + QLatin1Char('/') + name);
        if (file.open(QIODevice::ReadOnly))
            log += QString::fromUtf8(file.readAll());
    }
    QVERIFY(log.contains(QStringLiteral("Start logging")));
    QVERIFY(log.contains(QStringLiteral("Stop logging")));
}

QString TestDaemonProcess::readLog()
{
    QString log;
    const QString logs = AppDirectories().logsPath();
    for (const QString &name : QDir(logs).entryList({QStringLiteral("*.log")}, QDir::Files)) {
        QFile file(logs + QLatin1Char('/') + name);
        if (file.open(QIODevice::ReadOnly))
            log += QString::fromUtf8(file.readAll());
    }
    return log;
}

void TestDaemonProcess::takenHttpPortEnds()
{
    // A port another program listens on: the daemon says so, on its error output and in its
    // log, and ends with its own status instead of running on without HTTP.
    QDir(dataHome_).removeRecursively();
    QDir(configHome_).removeRecursively();
    QTcpServer taken;
    QVERIFY(taken.listen(QHostAddress::LocalHost, 0));
    {
        AppDirectories dirs;
        ApiConfig config;
        config.setOptions(1);
        config.setHttpPort(taken.serverPort());
        config.setHttpAddress(QStringLiteral("127.0.0.1"));
        ApiConfigStore().save(config);
    }
    QProcess daemon;
    daemon.start(DAEMON, {});
    QVERIFY(daemon.waitForStarted(30000));
    // Within seconds: well before the bound of this wait, which only keeps a fault from
    // hanging the test.
    QElapsedTimer clock;
    clock.start();
    QVERIFY(daemon.waitForFinished(60000));
    qInfo() << "ended after" << clock.elapsed() << "ms";
    QCOMPARE(daemon.exitStatus(), QProcess::NormalExit);
    QCOMPARE(daemon.exitCode(), 3);
    const QString where = QStringLiteral("127.0.0.1 ") + QString::number(taken.serverPort());
    const QString error = QString::fromLocal8Bit(daemon.readAllStandardError());
    QVERIFY2(error.contains(where) && error.contains(QStringLiteral("already in use")),
             qPrintable(error));
    const QString log = readLog();
    QVERIFY2(log.contains(QStringLiteral("HTTP server cannot listen on ") + where),
             qPrintable(log));
    // It ended before the register side started, and closed its log.
    QVERIFY(log.contains(QStringLiteral("Stop logging")));
}

QTEST_GUILESS_MAIN(TestDaemonProcess)
#include "tst_daemonprocess.moc"
