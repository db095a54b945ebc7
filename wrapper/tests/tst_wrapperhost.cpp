// The wrapper as a program: the test host (the wrapper's main and library, whose manifest
// names wrapchild) with its own data folder. The control port on 127.0.0.1:65101 and its
// commands, a second instance, the signals and their exit codes, "--help" and
// "--kill-children".
#include "proctestsupport.h"
#include "srvroot.h"
#include "tests/procstatus.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QProcess>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

#include <arpa/inet.h>
#include <atomic>
#include <csignal>
#include <memory>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

const QString HOST = QStringLiteral(WRAPPERHOST_PATH);
const QString WRAPCHILD = QStringLiteral(WRAPCHILD_PATH);
// Safety limits only.
const int WAIT_MS = 40000;
// Longer than the wrapper's 1000 ms wait for a command.
const int SILENCE_MS = 1500;

// One test host in a data folder of its own.
class Host
{
public:
    explicit Host(const QString &root)
        : root_(root)
    {}
    ~Host()
    {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished(WAIT_MS);
        }
    }

    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // No display: the wrapper runs offscreen by itself.
        for (const char *name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
            env.remove(QString::fromLatin1(name));
        env.insert(QStringLiteral("XDG_DATA_HOME"), root_ + QStringLiteral("/data"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), root_ + QStringLiteral("/config"));
        env.insert(QStringLiteral("WRAPCHILD_MODE"), QStringLiteral("sleep"));
        return env;
    }

    void start(const QStringList &arguments = {})
    {
        process_.setProcessEnvironment(environment());
        process_.start(HOST, arguments);
        process_.waitForStarted(WAIT_MS);
    }

    // The supervised wrapchild, once there is exactly one; 0 when none comes.
    qint64 waitChild(qint64 other = 0)
    {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < WAIT_MS && process_.state() == QProcess::Running) {
            const QList<qint64> children = proctest::childrenOf(process_.processId(), WRAPCHILD);
            if (children.size() == 1 && children.first() != other)
                return children.first();
            QTest::qWait(20);
        }
        return 0;
    }
    QList<qint64> children() const { return proctest::childrenOf(process_.processId(), WRAPCHILD); }

    // The exit code, -2 when it did not end.
    int waitExit()
    {
        if (!process_.waitForFinished(WAIT_MS))
            return -2;
        return process_.exitStatus() == QProcess::NormalExit ? process_.exitCode() : -3;
    }

    QString log() const
    {
        QString text;
        QDir logs(dataRoot() + QStringLiteral("/logs"));
        for (const QString &name : logs.entryList(QDir::Files, QDir::Name)) {
            QFile file(logs.filePath(name));
            if (file.open(QIODevice::ReadOnly))
                text += QString::fromUtf8(file.readAll());
        }
        return text;
    }
    QString dataRoot() const { return root_ + QStringLiteral("/data/kelvo/fr/tolvadaemonwrapper"); }
    QProcess &process() { return process_; }

private:
    QString root_;
    QProcess process_;
};

// Sends the bytes on a new connection and gives what comes back: all of it once "READY" is
// there, or whatever came within the silence.
QByteArray command(const QByteArray &bytes, int waitMs)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, SrvRoot::GUARD_PORT);
    if (!socket.waitForConnected(WAIT_MS))
        return "<no connection>";
    if (!bytes.isEmpty()) {
        socket.write(bytes);
        socket.waitForBytesWritten(WAIT_MS);
    }
    QByteArray answer;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < waitMs && answer.size() < 5) {
        if (socket.waitForReadyRead(100))
            answer += socket.readAll();
    }
    // Nothing more comes after the answer.
    if (socket.waitForReadyRead(300))
        answer += socket.readAll();
    return answer;
}

// Open descriptors of a process.
int descriptorsOf(qint64 pid)
{
    return int(QDir(QStringLiteral("/proc/%1/fd").arg(pid))
                   .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System)
                   .size());
}

// Sends up to total bytes to the control port on a thread of its own, as fast as the wrapper
// takes them, until the wrapper closes the connection. Gives the bytes it got through.
class LongCommand
{
public:
    explicit LongCommand(qint64 total)
    {
        thread_ = std::thread([this, total] {
            const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_port = htons(SrvRoot::GUARD_PORT);
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            if (fd >= 0
                && ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0) {
                const std::vector<char> block(1024 * 1024, 'S');
                while (sent_ < total) {
                    const ssize_t n = ::send(fd, block.data(), block.size(), MSG_NOSIGNAL);
                    if (n <= 0)
                        break;
                    sent_ += n;
                }
            }
            if (fd >= 0)
                ::close(fd);
            done_ = true;
        });
    }
    ~LongCommand() { thread_.join(); }
    bool done() const { return done_; }
    qint64 sent() const { return sent_; }

private:
    std::atomic<qint64> sent_{0};
    std::atomic<bool> done_{false};
    std::thread thread_;
};

// Connections to the control port that never send a byte, on a thread of their own: each one the
// wrapper closes is opened again at once, so that they keep taking the places it has.
class SilentConnections
{
public:
    explicit SilentConnections(int count)
    {
        thread_ = std::thread([this, count] {
            std::vector<int> fds(size_t(count), -1);
            while (!stop_) {
                for (int &fd : fds) {
                    if (fd < 0) {
                        fd = openOne();
                        continue;
                    }
                    pollfd closed{fd, POLLIN, 0};
                    char byte = 0;
                    if (::poll(&closed, 1, 0) > 0 && ::recv(fd, &byte, 1, MSG_DONTWAIT) <= 0) {
                        ::close(fd);
                        fd = openOne();
                        ++reopened_;
                    }
                }
                ::poll(nullptr, 0, 10);
            }
            for (const int fd : fds) {
                if (fd >= 0)
                    ::close(fd);
            }
        });
    }
    ~SilentConnections()
    {
        stop_ = true;
        thread_.join();
    }
    int reopened() const { return reopened_; }

private:
    static int openOne()
    {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(SrvRoot::GUARD_PORT);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
            ::close(fd);
            return -1;
        }
        return fd;
    }

    std::atomic<bool> stop_{false};
    std::atomic<int> reopened_{0};
    std::thread thread_;
};

} // namespace

class TestWrapperHost : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void listensOnLoopbackOnly();
    void ignoredInput_data();
    void ignoredInput();
    void commands();
    void heldConnections();
    void silentConnectionsGiveWay();
    void secondInstance();
    void stopSignals_data();
    void stopSignals();
    void helpTouchesNothing_data();
    void helpTouchesNothing();
    void killChildrenFirst();

private:
    std::unique_ptr<QTemporaryDir> dir_;
};

void TestWrapperHost::init()
{
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
}

void TestWrapperHost::listensOnLoopbackOnly()
{
    Host host(dir_->path());
    host.start();
    QVERIFY(host.waitChild() != 0);
    // 65101 is 0xFE4D; 127.0.0.1 is 0100007F in the kernel's table. State 0A is LISTEN.
    QStringList listening;
    for (const QString &table :
         {QStringLiteral("/proc/net/tcp"), QStringLiteral("/proc/net/tcp6")}) {
        QFile file(table);
        QVERIFY(file.open(QIODevice::ReadOnly));
        for (const QByteArray &line : file.readAll().split('\n')) {
            const QList<QByteArray> fields = line.simplified().split(' ');
            if (fields.size() > 3 && fields.at(1).endsWith(":FE4D") && fields.at(3) == "0A")
                listening << QString::fromLatin1(fields.at(1));
        }
    }
    QCOMPARE(listening, QStringList{QStringLiteral("0100007F:FE4D")});
    // The guard's line goes to the log, which opens after the port is taken; none on the
    // terminal.
    QTRY_VERIFY_WITH_TIMEOUT(host.log().contains(QStringLiteral("0 127.0.0.1 65101")), WAIT_MS);
    const QByteArray terminal = host.process().readAllStandardError();
    QVERIFY2(!terminal.contains("127.0.0.1 65101"), terminal.constData());
}

void TestWrapperHost::ignoredInput_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("lower case") << QByteArray("stop_all\r\n");
    QTest::newRow("junk") << QByteArray("\x01\x02GET / HTTP/1.1\r\n\r\n");
    QTest::newRow("command and more") << QByteArray("STOP_ALL now");
    QTest::newRow("silence") << QByteArray();
}

void TestWrapperHost::ignoredInput()
{
    QFETCH(QByteArray, bytes);
    Host host(dir_->path());
    host.start();
    const qint64 child = host.waitChild();
    QVERIFY(child != 0);
    QCOMPARE(command(bytes, SILENCE_MS), QByteArray());
    // Still served afterwards, the same child running.
    QCOMPARE(host.children(), QList<qint64>{child});
    QCOMPARE(host.process().state(), QProcess::Running);
    ::kill(pid_t(host.process().processId()), SIGTERM);
    QCOMPARE(host.waitExit(), 0);
}

void TestWrapperHost::commands()
{
    Host host(dir_->path());
    host.start();
    const qint64 first = host.waitChild();
    QVERIFY(first != 0);

    QCOMPARE(command("STOP_ALL\r\n", WAIT_MS), QByteArray("READY"));
    QVERIFY(!proctest::alive(first));
    QTest::qWait(300);
    QVERIFY(host.children().isEmpty());
    // With nothing running it is answered all the same.
    QCOMPARE(command("STOP_ALL", WAIT_MS), QByteArray("READY"));

    QCOMPARE(command("  START_ALL\n", WAIT_MS), QByteArray("READY"));
    const qint64 second = host.waitChild();
    QVERIFY(second != 0);
    QCOMPARE(host.children().size(), 1);

    QCOMPARE(command("RESTART_ALL", WAIT_MS), QByteArray("READY"));
    const qint64 third = host.waitChild(second);
    QVERIFY(third != 0);
    QVERIFY(!proctest::alive(second));
    QCOMPARE(host.children(), QList<qint64>{third});

    ::kill(pid_t(host.process().processId()), SIGTERM);
    QCOMPARE(host.waitExit(), 0);
    QTRY_VERIFY_WITH_TIMEOUT(!proctest::alive(third), WAIT_MS);
}

// 1000 connections held open, more coming all the while, and a command of 100 MB: the
// wrapper's descriptors and memory stay bounded, and a killed child is started again at once
// while they last. Once they are gone, a command is answered as before.
void TestWrapperHost::heldConnections()
{
    constexpr int HELD = 1000;
    constexpr qint64 COMMAND_BYTES = 100 * 1024 * 1024;
    // The wrapper's own descriptors, its open control connections and those it is closing.
    constexpr int DESCRIPTOR_SLACK = 2 * SrvRoot::MAX_CONTROL_CONNECTIONS + 16;
    constexpr qint64 MEMORY_SLACK_KB = 32 * 1024;
    Host host(dir_->path());
    host.start();
    const qint64 first = host.waitChild();
    QVERIFY(first != 0);
    const qint64 wrapper = host.process().processId();
    const int descriptors = descriptorsOf(wrapper);
    const qint64 resident = procstatus::statusKb(wrapper, "VmRSS");
    int mostDescriptors = descriptors;
    qint64 mostResident = resident;
    const auto sample = [&] {
        mostDescriptors = qMax(mostDescriptors, descriptorsOf(wrapper));
        mostResident = qMax(mostResident, procstatus::statusKb(wrapper, "VmRSS"));
    };

    std::vector<std::unique_ptr<QTcpSocket>> held;
    const auto holdMore = [&](int count) {
        for (int i = 0; i < count; ++i) {
            held.push_back(std::make_unique<QTcpSocket>());
            held.back()->connectToHost(QHostAddress::LocalHost, SrvRoot::GUARD_PORT);
        }
    };
    // The long command first, so that it is among the connections the wrapper takes.
    LongCommand longCommand(COMMAND_BYTES);
    QTRY_VERIFY_WITH_TIMEOUT(longCommand.sent() > 0 || longCommand.done(), WAIT_MS);
    holdMore(HELD);
    QElapsedTimer clock;
    clock.start();
    while (!longCommand.done() && clock.elapsed() < WAIT_MS) {
        holdMore(10);
        sample();
        QTest::qWait(20);
    }
    QVERIFY2(longCommand.done(), "the long command is still being taken");

    ::kill(pid_t(first), SIGKILL);
    qint64 second = 0;
    clock.restart();
    while (second == 0 && clock.elapsed() < WAIT_MS) {
        holdMore(10);
        sample();
        const QList<qint64> children = host.children();
        if (children.size() == 1 && children.first() != first)
            second = children.first();
        else
            QTest::qWait(20);
    }
    QVERIFY2(second != 0, "the killed child was not started again");
    sample();
    QVERIFY2(mostDescriptors <= descriptors + DESCRIPTOR_SLACK,
             qPrintable(QStringLiteral("%1 descriptors, %2 at the start")
                            .arg(mostDescriptors)
                            .arg(descriptors)));
    QVERIFY2(
        mostResident <= resident + MEMORY_SLACK_KB,
        qPrintable(
            QStringLiteral("%1 kB resident, %2 kB at the start").arg(mostResident).arg(resident)));
    QVERIFY2(longCommand.sent() < COMMAND_BYTES,
             qPrintable(QString::number(longCommand.sent()) + " bytes taken"));

    // Until the wrapper has closed the last of them, a command may find the port full.
    held.clear();
    QTRY_COMPARE_WITH_TIMEOUT(command("STOP_ALL", SILENCE_MS), QByteArray("READY"), WAIT_MS);
    QTRY_VERIFY_WITH_TIMEOUT(!proctest::alive(second), WAIT_MS);
    ::kill(pid_t(wrapper), SIGTERM);
    QCOMPARE(host.waitExit(), 0);
}

// The control port's places all taken by connections that send nothing, each opened again as
// soon as it is closed: a command still finds a place, the oldest silent one giving way.
void TestWrapperHost::silentConnectionsGiveWay()
{
    Host host(dir_->path());
    host.start();
    const qint64 first = host.waitChild();
    QVERIFY(first != 0);
    const qint64 wrapper = host.process().processId();
    const int descriptors = descriptorsOf(wrapper);
    SilentConnections silent(SrvRoot::MAX_CONTROL_CONNECTIONS);
    QTRY_VERIFY_WITH_TIMEOUT(
        descriptorsOf(wrapper) >= descriptors + SrvRoot::MAX_CONTROL_CONNECTIONS, WAIT_MS);
    QCOMPARE(command("START_ALL", WAIT_MS), QByteArray("READY"));
    QVERIFY(host.waitChild(first) != 0);
    QVERIFY(!proctest::alive(first));
    ::kill(pid_t(wrapper), SIGTERM);
    QCOMPARE(host.waitExit(), 0);
}

void TestWrapperHost::secondInstance()
{
    Host first(dir_->path());
    first.start();
    const qint64 child = first.waitChild();
    QVERIFY(child != 0);
    Host second(dir_->path());
    second.start();
    QCOMPARE(second.waitExit(), 255);
    const QString errors = QString::fromUtf8(second.process().readAllStandardError());
    QVERIFY2(errors.contains(QStringLiteral("The service is already running!")),
             qPrintable(errors));
    QVERIFY2(errors.contains(QStringLiteral("STOP")), qPrintable(errors));
    // The second touched nothing: the first's child runs on, unrestarted.
    QCOMPARE(first.children(), QList<qint64>{child});
    ::kill(pid_t(first.process().processId()), SIGTERM);
    QCOMPARE(first.waitExit(), 0);
}

void TestWrapperHost::stopSignals_data()
{
    QTest::addColumn<int>("signal");
    QTest::addColumn<int>("code");
    QTest::newRow("SIGTERM") << int(SIGTERM) << 0;
    QTest::newRow("SIGINT") << int(SIGINT) << 0;
    QTest::newRow("SIGHUP") << int(SIGHUP) << 0;
    QTest::newRow("SIGSEGV") << int(SIGSEGV) << 5;
    QTest::newRow("SIGILL") << int(SIGILL) << 6;
    QTest::newRow("SIGFPE") << int(SIGFPE) << 7;
    QTest::newRow("SIGABRT") << int(SIGABRT) << 8;
}

void TestWrapperHost::stopSignals()
{
    QFETCH(int, signal);
    QFETCH(int, code);
    Host host(dir_->path());
    host.start();
    const qint64 child = host.waitChild();
    QVERIFY(child != 0);
    ::kill(pid_t(host.process().processId()), signal);
    QCOMPARE(host.waitExit(), code);
    if (code == 0)
        QVERIFY(host.log().contains(QStringLiteral("Stop logging")));
    QCOMPARE(signalExitCode(signal), code);
    // The child's own end follows the SIGTERM it got.
    QTRY_VERIFY_WITH_TIMEOUT(!proctest::alive(child), WAIT_MS);
}

void TestWrapperHost::helpTouchesNothing_data()
{
    QTest::addColumn<QString>("option");
    QTest::addColumn<QString>("lead");
    QTest::newRow("--help") << "--help"
                            << "Usage: tolvadaemonwrapper [--help | --version | --kill-children]\n";
    QTest::newRow("--version") << "--version"
                               << "tolvadaemonwrapper 1.2.3\n";
}

void TestWrapperHost::helpTouchesNothing()
{
    QFETCH(QString, option);
    QFETCH(QString, lead);
    QProcess own;
    own.start(WRAPCHILD, {});
    QVERIFY(own.waitForStarted(WAIT_MS));
    Host host(dir_->path());
    // Even beside "--kill-children", nothing is ended.
    host.start({SrvRoot::KILL_CHILDREN, option});
    QCOMPARE(host.waitExit(), 0);
    const QString usage = QString::fromUtf8(host.process().readAllStandardOutput());
    QVERIFY2(usage.startsWith(lead), qPrintable(usage));
    QVERIFY(!QFileInfo::exists(dir_->filePath(QStringLiteral("data"))));
    QTest::qWait(200);
    QCOMPARE(own.state(), QProcess::Running);
    own.kill();
    own.waitForFinished(WAIT_MS);
}

void TestWrapperHost::killChildrenFirst()
{
    QProcess own;
    own.start(WRAPCHILD, {});
    QVERIFY(own.waitForStarted(WAIT_MS));
    const qint64 ownPid = own.processId();
    Host host(dir_->path());
    host.start({SrvRoot::KILL_CHILDREN});
    const qint64 child = host.waitChild();
    QVERIFY(child != 0);
    // Gone by the time the supervised one runs.
    QVERIFY(!proctest::alive(ownPid));
    QVERIFY(proctest::ended(own, WAIT_MS));
    QCOMPARE(own.exitCode(), SIGKILL);
    ::kill(pid_t(host.process().processId()), SIGTERM);
    QCOMPARE(host.waitExit(), 0);
}

QTEST_GUILESS_MAIN(TestWrapperHost)
#include "tst_wrapperhost.moc"
