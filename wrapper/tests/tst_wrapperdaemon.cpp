// End to end with the programs of build/bin: tolvadaemonwrapper supervising the real daemon on
// the daemon fixture's emulator and folders. The daemon answers, is started again at once
// after a kill -9, survives a second wrapper, stops and starts on the control commands, and
// leaves with the wrapper's SIGTERM.
#include "proctestsupport.h"
#include "tests/harness/daemonfixture.h"
#include "tolvadaemonroot.h"

#include <QElapsedTimer>
#include <QTcpSocket>
#include <QtTest>

#include <csignal>

namespace {

const QString WRAPPER = QStringLiteral(TOLVADAEMONWRAPPER_PATH);
const QString DAEMON = QStringLiteral(TOLVADAEMON_PATH);
// Written out here and not taken from SrvRoot::GUARD_PORT, so a change of the port must be made in
// both places. As the port is fixed, tests that use it cannot run side by side on one machine.
const quint16 GUARD_PORT = 65101;
const int WAIT_MS = 60000;

// Reads in slices of 100 ms until 5 bytes, the length of "READY", are there or the limit is over,
// and then gives what came, perhaps nothing. The text for a failed connection makes the caller's
// comparison fail with a readable reason.
QByteArray command(const QByteArray &bytes)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, GUARD_PORT);
    if (!socket.waitForConnected(WAIT_MS))
        return "<no connection>";
    socket.write(bytes);
    socket.waitForBytesWritten(WAIT_MS);
    QByteArray answer;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < WAIT_MS && answer.size() < 5) {
        if (socket.waitForReadyRead(100))
            answer += socket.readAll();
    }
    return answer;
}

// Gives the environment the process was started with, as NAME=value entries separated by NUL
// bytes, or nothing when it cannot be read.
QByteArray environOf(qint64 pid)
{
    QFile file(QStringLiteral("/proc/%1/environ").arg(pid));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// The tests share one wrapper and build on each other in the order declared: startsTheDaemon()
// records the first pid, the later tests take theirs from daemons_, and sigtermEndsAll() must stay
// last because it ends the wrapper.
class TestWrapperDaemon : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void startsTheDaemon();
    void restartsAKilledDaemon();
    void secondWrapperTouchesNothing();
    void stopAndStartCommands();
    void sigtermEndsAll();

private:
    QProcessEnvironment wrapperEnvironment() const;
    // The daemon that the wrapper runs, once it answers the status with the emulator's serial;
    // 0 when it does not within the limit. other is a pid it must not be.
    qint64 waitDaemon(qint64 other = 0);
    bool answers() const;
    QString wrapperLog() const;

    // Declared before wrapper_, so it is destroyed after it.
    DaemonFixture fx_;
    QProcess wrapper_;
    // Filled by waitDaemon() alone, each pid once and in the order seen, so the last one is the
    // newest daemon.
    QList<qint64> daemons_;
};

QProcessEnvironment TestWrapperDaemon::wrapperEnvironment() const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Removed so that the result does not depend on the desktop session in which the test is run.
    for (const char *name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
        env.remove(QString::fromLatin1(name));
    env.insert(QStringLiteral("XDG_DATA_HOME"), fx_.dataHome());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), fx_.configHome());
    return env;
}

// A missing "result" reads as -1 and so does not pass for the 0 of success. Missing objects on the
// way to the serial end in an empty string. A matching serial shows that the daemon has reached
// the fixture's emulator.
bool TestWrapperDaemon::answers() const
{
    const DaemonFixture::Reply r = fx_.get("/api350/v1/cashboxstatus.json", {}, false);
    const QJsonObject body = r.json();
    return r.status == 200 && body.value(QStringLiteral("result")).toInt(-1) == 0
           && body.value(QStringLiteral("status"))
                      .toObject()
                      .value(QStringLiteral("model"))
                      .toObject()
                      .value(QStringLiteral("serial"))
                      .toString()
                  == fx_.serial();
}

qint64 TestWrapperDaemon::waitDaemon(qint64 other)
{
    QElapsedTimer clock;
    clock.start();
    // Gives up early when the wrapper itself ends. Its state stays current because the qWait()
    // below runs the event loop.
    while (clock.elapsed() < WAIT_MS && wrapper_.state() == QProcess::Running) {
        const QList<qint64> children = proctest::childrenOf(wrapper_.processId(), DAEMON);
        // More than one child counts as not ready. After a kill, other keeps the old pid from
        // being taken for the new daemon.
        if (children.size() == 1 && children.first() != other && answers()) {
            if (!daemons_.contains(children.first()))
                daemons_ << children.first();
            return children.first();
        }
        QTest::qWait(50);
    }
    return 0;
}

// Joins the log files in the order of their names. Without the folder or a readable file the text
// is empty, so it can be used in failure messages at any time.
QString TestWrapperDaemon::wrapperLog() const
{
    QString text;
    QDir logs(fx_.dataHome() + QStringLiteral("/kelvo/fr/tolvadaemonwrapper/logs"));
    for (const QString &name : logs.entryList(QDir::Files, QDir::Name)) {
        QFile file(logs.filePath(name));
        if (file.open(QIODevice::ReadOnly))
            text += QString::fromUtf8(file.readAll());
    }
    return text;
}

void TestWrapperDaemon::initTestCase()
{
    QCOMPARE(QFileInfo(WRAPPER).absolutePath(), QFileInfo(DAEMON).absolutePath());
    QCOMPARE(QFileInfo(WRAPPER).dir().dirName(), QStringLiteral("bin"));
    QVERIFY2(fx_.prepare(), qPrintable(fx_.error()));
    // Comes before the wrapper's start, since the daemon counts as ready only when it reports the
    // emulator's serial.
    QVERIFY2(fx_.startEmulator(), qPrintable(fx_.error()));
    wrapper_.setProcessEnvironment(wrapperEnvironment());
    wrapper_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    wrapper_.start(WRAPPER, {});
    QVERIFY(wrapper_.waitForStarted(WAIT_MS));
}

// Runs after failed tests too. The wrapper first gets SIGTERM, so that it can end its daemon
// itself, and is killed only when the limit is over.
void TestWrapperDaemon::cleanupTestCase()
{
    if (wrapper_.state() != QProcess::NotRunning) {
        wrapper_.terminate();
        if (!wrapper_.waitForFinished(WAIT_MS)) {
            wrapper_.kill();
            wrapper_.waitForFinished(WAIT_MS);
        }
    }
    // The fixture stops only its own children: a daemon left over goes by its pid.
    for (const qint64 pid : daemons_) {
        // A pid may have been given to another program since it was recorded, so the executable is
        // compared before the kill. The canonical path is used because the /proc link has symbolic
        // links resolved.
        if (proctest::alive(pid)
            && QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget()
                   == QFileInfo(DAEMON).canonicalFilePath())
            ::kill(pid_t(pid), SIGKILL);
    }
}

void TestWrapperDaemon::startsTheDaemon()
{
    QCOMPARE(TolvaDaemonRoot::ORGANIZATION_DOMAIN, QStringLiteral("kelvo.invalid"));
    const qint64 daemon = waitDaemon();
    QVERIFY2(daemon != 0, qPrintable(wrapperLog()));
    // The daemon started under the wrapper's folder as its platform plugin path.
    const QList<QByteArray> env = environOf(daemon).split('\0');
    // The list compares whole entries, so a longer path that merely begins with this folder does
    // not match.
    QVERIFY(env.contains("QT_QPA_PLATFORM_PLUGIN_PATH="
                         + QFile::encodeName(QFileInfo(WRAPPER).absolutePath())));
}

void TestWrapperDaemon::restartsAKilledDaemon()
{
    // value(0) gives 0 for an empty list, and the check below then ends the test before kill()
    // could be called with 0, which would signal the test's own process group.
    const qint64 first = daemons_.value(0);
    QVERIFY(first != 0);
    ::kill(pid_t(first), SIGKILL);
    const qint64 second = waitDaemon(first);
    QVERIFY2(second != 0, qPrintable(wrapperLog()));
    QVERIFY(!proctest::alive(first));
    const QString log = wrapperLog();
    // 9 is the number of SIGKILL, the signal sent above.
    QVERIFY2(log.contains(QStringLiteral("tolvadaemon is crashed with code 9")), qPrintable(log));
}

void TestWrapperDaemon::secondWrapperTouchesNothing()
{
    QVERIFY(!daemons_.isEmpty());
    const qint64 daemon = daemons_.last();
    QProcess second;
    // The same data and config folders as the first wrapper, so the two differ in nothing but the
    // time of their start.
    second.setProcessEnvironment(wrapperEnvironment());
    second.start(WRAPPER, {});
    QVERIFY(second.waitForFinished(WAIT_MS));
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.exitCode(), 255);
    QVERIFY(second.readAllStandardError().contains("The service is already running!"));
    // The same single pid as before: the daemon was neither restarted nor joined by another.
    QCOMPARE(proctest::childrenOf(wrapper_.processId(), DAEMON), QList<qint64>{daemon});
    QVERIFY(answers());
}

void TestWrapperDaemon::stopAndStartCommands()
{
    QVERIFY(!daemons_.isEmpty());
    const qint64 daemon = daemons_.last();
    QCOMPARE(command("STOP_ALL"), QByteArray("READY"));
    // Checked without a wait: "READY" may come only after the daemon has ended.
    QVERIFY(!proctest::alive(daemon));
    // The daemon's main log (the category logs, such as the access log, aside) ends orderly.
    const QDir logs(fx_.dataDir() + QStringLiteral("/logs"));
    const QStringList mains = logs.entryList({QStringLiteral("*_tolvadaemon.log")}, QDir::Files);
    QCOMPARE(mains.size(), 1);
    QFile main(logs.filePath(mains.first()));
    QVERIFY(main.open(QIODevice::ReadOnly));
    // Trimmed, because a line break at the end of the file would make the comparison below fail.
    const QString text = QString::fromUtf8(main.readAll()).trimmed();
    QVERIFY2(text.endsWith(QStringLiteral("Stop logging")), qPrintable(text.right(500)));
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, fx_.port());
    // Here the failed connection is the expected result, so the limit is much shorter than
    // WAIT_MS.
    QVERIFY(!socket.waitForConnected(2000));

    QCOMPARE(command("START_ALL"), QByteArray("READY"));
    QVERIFY(waitDaemon(daemon) != 0);
}

void TestWrapperDaemon::sigtermEndsAll()
{
    ::kill(pid_t(wrapper_.processId()), SIGTERM);
    QVERIFY(wrapper_.waitForFinished(WAIT_MS));
    QCOMPARE(wrapper_.exitStatus(), QProcess::NormalExit);
    QCOMPARE(wrapper_.exitCode(), 0);
    // Covers each daemon seen, the killed and the stopped ones too. It polls, as the last daemon
    // may end a little after the wrapper.
    for (const qint64 pid : daemons_)
        QTRY_VERIFY_WITH_TIMEOUT(!proctest::alive(pid), WAIT_MS);
    QVERIFY(wrapperLog().contains(QStringLiteral("Stop logging")));
}

// Processes and sockets need only a QCoreApplication, so this test runs without any display
// platform.
QTEST_GUILESS_MAIN(TestWrapperDaemon)
#include "tst_wrapperdaemon.moc"
