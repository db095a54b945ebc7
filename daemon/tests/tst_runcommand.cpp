// The run command (scripts/run-with-emulator.sh) as the README shows it: started in a temporary
// folder on a free port, its curl lines answer what the README prints after them, date-time
// values aside; the operator settings point at the fake servers; it keeps the super user's
// password private and out of the logs, stops every program on SIGTERM and reuses its folder on
// the next run.
#include "tests/curlexamples.h"
#include "tests/harness/discoveryportslock.h"
#include "tests/harness/portreservation.h"
#include "tests/httptestsupport.h"
#include "tests/sqltestsupport.h"

#include <QDeadlineTimer>
#include <QDirIterator>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <optional>
#include <sys/stat.h>

using namespace httptest;

namespace {

const QString SOURCE_DIR = QStringLiteral(TOLVA_SOURCE_DIR);
const QString BUILD_DIR = QStringLiteral(TOLVA_BUILD_DIR);
const QString README_PORT = QStringLiteral("8088");
// Safety limits of the waits, never a measure of speed.
const int START_LIMIT_MS = 60000;
const int STOP_LIMIT_MS = 60000;
// What the run command prints once everything is up.
const QByteArray READY_LINE = "Ctrl-C stops it all";

using curlexamples::Example;
using curlexamples::shownIn;

// The heading of the README's section whose curl lines the first-receipt test runs in order.
const QString FIRST_RECEIPT_HEADING = QStringLiteral("### The first receipt by hand");

QString readmePath()
{
    return SOURCE_DIR + QStringLiteral("/README.md");
}

bool readmeSection(const QString &heading, QList<Example> &examples, QString &error)
{
    return curlexamples::section(readmePath(), heading, SOURCE_DIR, examples, error);
}

// The example whose curl line holds the URL.
bool readmeExample(const QString &urlPath, Example &example, QString &error)
{
    const QStringList lines = curlexamples::fileLines(readmePath(), error);
    const QString url = QStringLiteral("http://127.0.0.1:%1%2").arg(README_PORT, urlPath);
    for (int i = 0; i < lines.size(); ++i) {
        const QString line = lines.at(i).trimmed();
        if (!line.startsWith(QStringLiteral("$ curl ")) || !line.endsWith(url))
            continue;
        example.path = urlPath.toUtf8();
        example.su = line.contains(QStringLiteral("-u su:$(cat .run/su-password)"));
        return curlexamples::readAnswer(lines, i, urlPath, example.answer, error);
    }
    if (error.isEmpty())
        error = QStringLiteral("the README has no curl line for %1").arg(url);
    return false;
}

// The value with every date-time text, and the PIN that each run command's first run makes at
// random, replaced by a mark.
QJsonValue withoutDateTimes(const QJsonValue &value)
{
    return curlexamples::withoutChanging(value, {QStringLiteral("pin")});
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestRunCommand : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void answersAsTheReadmeSays();
    void pointsTheOperatorAtTheFakes();
    void firstReceiptByHand();
    void keepsThePasswordPrivate();
    void stopsAllOnSignal();
    void reusesItsFolder();
    void stopsOnADamagedState();
    void readmeHelpLines();
    void runsUnderTheWrapper();
    void endsWithTheProgramThatEnded_data();
    void endsWithTheProgramThatEnded();
    void talksOnlyToItsDaemon_data();
    void talksOnlyToItsDaemon();
    void endsAnEmulatorHoldingAReply();

private:
    bool startRun(QString &error, bool wrapper = false);
    void launchRun(bool wrapper, const QProcessEnvironment &extra = {});
    // The processes whose command line names this run's folder: the emulator and the fakes.
    QList<qint64> programsOfTheRun() const;
    bool stopRun();
    Response get(const Example &example) const;
    bool waitReady(QString &error);

    // The run command's daemon answers discovery on the fixed ports, which are the machine's.
    testsupport::DiscoveryPortsLock discoveryPorts_;
    QTemporaryDir dir_;
    QString runDir_;
    testsupport::PortReservation portReservation_;
    quint16 port_ = 0;
    QList<Example> examples_;
    std::unique_ptr<QProcess> run_;
    QByteArray firstPassword_;
    // What the run command printed, of every run so far.
    QByteArray output_;
};

void TestRunCommand::initTestCase()
{
    QVERIFY2(discoveryPorts_.acquire(), qPrintable(discoveryPorts_.error()));
    QVERIFY(dir_.isValid());
    runDir_ = dir_.filePath(QStringLiteral("run"));
    port_ = portReservation_.reserve();
    QVERIFY(port_ != 0);
    for (const QString &path :
         {QStringLiteral("/api350/v1/cashboxstatus.json"), QStringLiteral("/cashboxversion.json"),
          QStringLiteral("/api350/v1/login.json")}) {
        Example example;
        QString error;
        QVERIFY2(readmeExample(path, example, error), qPrintable(error));
        examples_ << example;
    }
    QVERIFY(!examples_.at(0).su);
    QVERIFY(examples_.at(1).su);
    QVERIFY(examples_.at(2).su);
    QString error;
    QVERIFY2(startRun(error), qPrintable(error));
}

void TestRunCommand::cleanupTestCase()
{
    stopRun();
}

void TestRunCommand::launchRun(bool wrapper, const QProcessEnvironment &extra)
{
    run_ = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("RUN_DIR"), runDir_);
    env.insert(QStringLiteral("RUN_HTTP_PORT"), QString::number(port_));
    env.insert(QStringLiteral("BUILD"), BUILD_DIR);
    if (wrapper)
        env.insert(QStringLiteral("RUN_WRAPPER"), QStringLiteral("1"));
    env.insert(extra);
    run_->setProcessEnvironment(env);
    run_->setProcessChannelMode(QProcess::MergedChannels);
    run_->start(QStringLiteral("bash"),
                {SOURCE_DIR + QStringLiteral("/scripts/run-with-emulator.sh")});
}

QList<qint64> TestRunCommand::programsOfTheRun() const
{
    QList<qint64> found;
    const QByteArray folder = QFile::encodeName(runDir_);
    QDirIterator procs(QStringLiteral("/proc"), QDir::Dirs | QDir::NoDotAndDotDot);
    while (procs.hasNext()) {
        const QString entry = procs.next();
        bool isPid = false;
        const qint64 pid = QFileInfo(entry).fileName().toLongLong(&isPid);
        if (isPid && readAll(entry + QStringLiteral("/cmdline")).contains(folder))
            found << pid;
    }
    return found;
}

bool TestRunCommand::startRun(QString &error, bool wrapper)
{
    launchRun(wrapper);
    if (!run_->waitForStarted(START_LIMIT_MS)) {
        error = QStringLiteral("the run command did not start");
        return false;
    }
    return waitReady(error);
}

// Until the run command has set everything up and the status answers result 0, the register
// being reached.
bool TestRunCommand::waitReady(QString &error)
{
    QElapsedTimer clock;
    clock.start();
    QByteArray printed;
    while (clock.elapsed() < START_LIMIT_MS) {
        printed += run_->readAll();
        if (run_->state() == QProcess::NotRunning) {
            output_ += printed;
            error = QStringLiteral("the run command ended: ") + QString::fromUtf8(printed);
            return false;
        }
        if (printed.contains(READY_LINE)) {
            const Response r = get(examples_.at(0));
            const QJsonObject body = QJsonDocument::fromJson(r.body).object();
            if (r.status == 200 && body.value(QStringLiteral("result")).toInt(-1) == 0) {
                output_ += printed;
                return true;
            }
        }
        QTest::qWait(100);
    }
    output_ += printed;
    error = QStringLiteral("no answer within the limit: ") + QString::fromUtf8(printed);
    return false;
}

// Stops the run command as a terminal's SIGTERM does; whether it ended with 0.
bool TestRunCommand::stopRun()
{
    if (!run_)
        return true;
    bool ok = true;
    if (run_->state() != QProcess::NotRunning) {
        ::kill(pid_t(run_->processId()), SIGTERM);
        ok = run_->waitForFinished(STOP_LIMIT_MS);
        if (!ok) {
            run_->kill();
            run_->waitForFinished(STOP_LIMIT_MS);
        }
    }
    ok = ok && run_->exitStatus() == QProcess::NormalExit && run_->exitCode() == 0;
    output_ += run_->readAll();
    run_.reset();
    return ok;
}

Response TestRunCommand::get(const Example &example) const
{
    QByteArray headers;
    if (example.su) {
        const QString password =
            QString::fromUtf8(readAll(runDir_ + QStringLiteral("/su-password")));
        headers = "Authorization: " + basic(QStringLiteral("su"), password) + "\r\n";
    }
    if (!example.body)
        return RawClient::request(port_, httptest::get(example.path, headers));
    // As curl sends it, with the content type the line names.
    return RawClient::request(
        port_, "POST " + example.path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + headers
                   + "Content-Type: " + example.contentType + "\r\nContent-Length: "
                   + QByteArray::number(example.body->size()) + "\r\n\r\n" + *example.body);
}

void TestRunCommand::answersAsTheReadmeSays()
{
    firstPassword_ = readAll(runDir_ + QStringLiteral("/su-password")).trimmed();
    for (const Example &example : examples_) {
        const Response r = get(example);
        QCOMPARE(r.status, 200);
        const QJsonDocument doc = QJsonDocument::fromJson(r.body);
        QVERIFY2(doc.isObject(), r.body.constData());
        const QJsonValue got = withoutDateTimes(doc.object());
        const QJsonValue want = withoutDateTimes(example.answer);
        if (got != want) {
            qWarning().noquote() << "README:" << QJsonDocument(want.toObject()).toJson();
            qWarning().noquote() << "answer:" << QJsonDocument(got.toObject()).toJson();
        }
        QVERIFY2(got == want, example.path.constData());
    }
    // A wrong password is refused: the password file is what the emulator's su holds.
    const Response refused = RawClient::request(
        port_, httptest::get("/cashboxversion.json",
                             "Authorization: " + basic(QStringLiteral("su"), QStringLiteral("x"))
                                 + "\r\n"));
    QCOMPARE(refused.status, 401);
}

// The operator, label-check and keys addresses that a registration takes are the fake servers
// on loopback: the current operator row of the configuration database.
void TestRunCommand::pointsTheOperatorAtTheFakes()
{
    QStringList ports;
    for (const QByteArray &line : readAll(runDir_ + QStringLiteral("/fakes.ports")).split('\n')) {
        if (!line.isEmpty())
            ports << QString::fromLatin1(line);
    }
    QCOMPARE(ports.size(), 3);
    QVERIFY(ports.at(0).startsWith(QStringLiteral("ofd ")));
    QVERIFY(ports.at(1).startsWith(QStringLiteral("labels ")));
    QVERIFY(ports.at(2).startsWith(QStringLiteral("keys ")));
    testsupport::RawDb db(runDir_ + QStringLiteral("/data/kelvo/fr/tolvadaemon/cfg/config.db"),
                          true);
    QString error;
    const QList<QVariantList> rows = db.rows(QStringLiteral("select address, port, labelAddr, "
                                                            "labelPort, keysAddr, keysPort from "
                                                            "CURRENT_OFD"),
                                             &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QCOMPARE(rows.size(), 1);
    const QVariantList &row = rows.first();
    QCOMPARE(QStringList({row.at(0).toString(), row.at(2).toString(), row.at(4).toString()}),
             QStringList({"127.0.0.1", "127.0.0.1", "127.0.0.1"}));
    QCOMPARE(QStringList({QStringLiteral("ofd ") + row.at(1).toString(),
                          QStringLiteral("labels ") + row.at(3).toString(),
                          QStringLiteral("keys ") + row.at(5).toString()}),
             ports);
}

// From the fresh folder: registration, shift, receipt, X-report and shift close as the README
// shows them, each answering result 0 with what the README prints, the documents numbered in
// order, the status registered after the registration, and the receipt at the fake operator.
void TestRunCommand::firstReceiptByHand()
{
    QList<Example> steps;
    QString error;
    QVERIFY2(readmeSection(FIRST_RECEIPT_HEADING, steps, error), qPrintable(error));
    QCOMPARE(steps.first().path, QByteArray("/api350/v1/registrate.json"));
    quint32 nextNumber = 1;
    quint32 receiptNumber = 0;
    for (const Example &step : steps) {
        const Response r = get(step);
        QCOMPARE(r.status, 200);
        const QJsonDocument doc = QJsonDocument::fromJson(r.body);
        QVERIFY2(doc.isObject(), r.body.constData());
        const QJsonObject answer = doc.object();
        QVERIFY2(answer.value(QStringLiteral("result")).toInt(-1) == 0, r.body.constData());
        if (!shownIn(withoutDateTimes(step.answer), withoutDateTimes(answer))) {
            qWarning().noquote() << "README:" << QJsonDocument(step.answer).toJson();
            qWarning().noquote() << "answer:" << r.body;
            QFAIL(step.path.constData());
        }
        const QJsonObject document = answer.value(QStringLiteral("document")).toObject();
        if (document.contains(QStringLiteral("docNumber"))) {
            QCOMPARE(quint32(document.value(QStringLiteral("docNumber")).toInt()), nextNumber);
            if (step.path.endsWith("/receipt.json"))
                receiptNumber = nextNumber;
            ++nextNumber;
        }
        if (step.path.endsWith("/registrate.json")) {
            const Response status = get(examples_.at(0));
            const QJsonObject reg = QJsonDocument::fromJson(status.body)
                                        .object()
                                        .value(QStringLiteral("status"))
                                        .toObject()
                                        .value(QStringLiteral("reg"))
                                        .toObject();
            QCOMPARE(reg.value(QStringLiteral("regNumber")).toString(),
                     QStringLiteral("0000000001034770"));
        }
    }
    // Registration, shift open, receipt and shift close.
    QCOMPARE(nextNumber, 5u);
    QVERIFY(receiptNumber != 0);
    const QByteArray delivered = ", document " + QByteArray::number(receiptNumber) + "\n";
    QTRY_VERIFY_WITH_TIMEOUT(readAll(runDir_ + QStringLiteral("/fakes.log")).contains(delivered),
                             START_LIMIT_MS);
    QVERIFY(readAll(runDir_ + QStringLiteral("/fakes.log"))
                .contains("tolvafakes: ofd got a container"));
}

void TestRunCommand::keepsThePasswordPrivate()
{
    const QString passwordFile = runDir_ + QStringLiteral("/su-password");
    struct stat info;
    QCOMPARE(::stat(QFile::encodeName(passwordFile).constData(), &info), 0);
    QCOMPARE(info.st_mode & 0777, mode_t(0600));
    const QByteArray password = firstPassword_;
    QVERIFY(password.size() >= 16);
    // No log, journal or printed line of the run holds it.
    output_ += run_->readAll();
    QVERIFY(output_.contains("run: tolvadaemon"));
    QVERIFY(!output_.contains(password));
    QDirIterator it(runDir_, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (path.endsWith(QStringLiteral(".log")))
            QVERIFY2(!readAll(path).contains(password), qPrintable(path));
    }
}

void TestRunCommand::stopsAllOnSignal()
{
    QVERIFY(run_);
    const QByteArray ports = readAll(runDir_ + QStringLiteral("/fakes.ports"));
    QVERIFY(stopRun());
    // The emulator removed its link, and nothing listens on the port any more.
    QVERIFY(!QFileInfo(runDir_ + QStringLiteral("/emulator/ttyFR0")).exists());
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port_);
    QVERIFY(!socket.waitForConnected(2000));
    // The fake servers are gone too.
    const QList<QByteArray> fakes = ports.split('\n');
    for (const QByteArray &line : fakes) {
        if (line.isEmpty())
            continue;
        QTcpSocket fake;
        fake.connectToHost(QHostAddress::LocalHost, quint16(line.split(' ').value(1).toUInt()));
        QVERIFY2(!fake.waitForConnected(2000), line.constData());
    }
}

void TestRunCommand::reusesItsFolder()
{
    QString error;
    QVERIFY2(startRun(error), qPrintable(error));
    QCOMPARE(readAll(runDir_ + QStringLiteral("/su-password")).trimmed(), firstPassword_);
    QCOMPARE(get(examples_.at(1)).status, 200);
    QVERIFY(stopRun());
    // A second run made no second password or storage.
    QCOMPARE(output_.count("a new password"), 1);
}

// A state file of the emulator cut short stops the run with the emulator's message, before
// the daemon starts: the file stays as it was, and no run goes on over a fresh storage.
void TestRunCommand::stopsOnADamagedState()
{
    const QString statePath = runDir_ + QStringLiteral("/emulator/state.json");
    const QByteArray state = readAll(statePath);
    QVERIFY(state.size() > 2);
    const QByteArray damaged = state.left(state.size() - 2);
    const auto writeState = [&statePath](const QByteArray &bytes) {
        QFile file(statePath);
        return file.open(QIODevice::WriteOnly | QIODevice::Truncate)
               && file.write(bytes) == bytes.size();
    };
    QVERIFY(writeState(damaged));
    QString error;
    const int printed = int(output_.size());
    const bool started = startRun(error);
    if (started)
        stopRun();
    else if (run_->waitForFinished(STOP_LIMIT_MS))
        output_ += run_->readAll();
    // The next runs start from the state as it was.
    const QByteArray left = readAll(statePath);
    QVERIFY(writeState(state));
    QVERIFY2(!started, "the run started over a damaged state");
    QVERIFY2(run_->state() == QProcess::NotRunning, "the run did not end");
    QCOMPARE(run_->exitStatus(), QProcess::NormalExit);
    QCOMPARE(run_->exitCode(), 1);
    run_.reset();
    QCOMPARE(left, damaged);
    const QByteArray said = output_.mid(printed);
    QVERIFY2(said.contains("tolvaemu: the state file " + QFile::encodeName(statePath)
                           + " is no state of the emulator (not JSON at line"),
             said.constData());
    QVERIFY2(said.contains("run: the emulator did not start"), said.constData());
    QVERIFY2(!said.contains("run: tolvadaemon"), said.constData());
}

// Each "$ build/bin/<program> --help" line of the README prints what the README shows under it.
void TestRunCommand::readmeHelpLines()
{
    QFile file(SOURCE_DIR + QStringLiteral("/README.md"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    static const QRegularExpression command(QStringLiteral("^    \\$ build/bin/(\\S+) --help$"));
    QStringList programs;
    for (int i = 0; i < lines.size(); ++i) {
        const QRegularExpressionMatch match = command.match(lines.at(i));
        if (!match.hasMatch())
            continue;
        QStringList shown;
        for (int j = i + 1; j < lines.size() && lines.at(j).startsWith(QStringLiteral("    ")); ++j)
            shown << lines.at(j).mid(4);
        QProcess program;
        program.start(BUILD_DIR + QStringLiteral("/bin/") + match.captured(1),
                      {QStringLiteral("--help")});
        QVERIFY2(program.waitForFinished(START_LIMIT_MS), qPrintable(match.captured(1)));
        QCOMPARE(program.exitCode(), 0);
        QCOMPARE(QString::fromUtf8(program.readAllStandardOutput()),
                 shown.join(QLatin1Char('\n')) + QLatin1Char('\n'));
        programs << match.captured(1);
    }
    QCOMPARE(programs, QStringList({"tolvadaemon", "tolvadaemonwrapper"}));
}

// RUN_WRAPPER=1: the wrapper runs the daemon of build/bin, the status answers as before, its
// children are given the emulator's link as an extra port, and a SIGTERM leaves no program of
// the run.
void TestRunCommand::runsUnderTheWrapper()
{
    QString error;
    QVERIFY2(startRun(error, true), qPrintable(error));
    QVERIFY(output_.contains("run: tolvadaemonwrapper (pid "));
    QCOMPARE(get(examples_.at(1)).status, 200);
    const QByteArray line = output_.mid(output_.lastIndexOf("run: tolvadaemonwrapper (pid "));
    const qint64 wrapperPid = line.mid(29, line.indexOf(')') - 29).toLongLong();
    QVERIFY(wrapperPid > 0);
    // The daemon is the wrapper's child.
    qint64 daemonPid = 0;
    QDirIterator procs(QStringLiteral("/proc"), QDir::Dirs | QDir::NoDotAndDotDot);
    while (procs.hasNext()) {
        const QString entry = procs.next();
        const QByteArray stat = readAll(entry + QStringLiteral("/stat"));
        const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 1 && fields.at(1).toLongLong() == wrapperPid
            && QFileInfo(entry + QStringLiteral("/exe")).symLinkTarget()
                   == BUILD_DIR + QStringLiteral("/bin/tolvadaemon"))
            daemonPid = QFileInfo(entry).fileName().toLongLong();
    }
    QVERIFY(daemonPid > 0);
    // The wrapper and the programs it starts, the tray's service tool among them, have the
    // emulator's link among their extra ports.
    const QByteArray link = QFile::encodeName(runDir_ + QStringLiteral("/emulator/ttyFR0"));
    for (const qint64 pid : {wrapperPid, daemonPid}) {
        const QList<QByteArray> environment =
            readAll(QStringLiteral("/proc/%1/environ").arg(pid)).split('\0');
        QByteArray ports;
        for (const QByteArray &variable : environment) {
            if (variable.startsWith("TOLVA_EXTRA_PORTS="))
                ports = variable.mid(int(qstrlen("TOLVA_EXTRA_PORTS=")));
        }
        QVERIFY2(ports.split(':').contains(link), ports.constData());
    }
    QVERIFY(stopRun());
    QVERIFY(!QFileInfo::exists(QStringLiteral("/proc/%1/exe").arg(wrapperPid)));
    QVERIFY(!QFileInfo::exists(QStringLiteral("/proc/%1/exe").arg(daemonPid)));
}

void TestRunCommand::endsWithTheProgramThatEnded_data()
{
    QTest::addColumn<bool>("wrapper");
    QTest::addColumn<int>("signal");
    QTest::addColumn<int>("status");
    // The request of the run command during which the daemon is killed; none: once it is up.
    QTest::addColumn<QString>("during");
    // The wrapper's tray "Выход" stops its programs and ends it with 0, as SIGTERM does.
    QTest::newRow("wrapper ends cleanly") << true << int(SIGTERM) << 0 << QString();
    QTest::newRow("daemon killed") << false << int(SIGKILL) << 128 + SIGKILL << QString();
    QTest::newRow("daemon killed before it answers")
        << false << int(SIGKILL) << 128 + SIGKILL << QStringLiteral("cashboxstatus.json");
    QTest::newRow("daemon killed while the settings are saved")
        << false << int(SIGKILL) << 128 + SIGKILL << QStringLiteral("saveofdcfg.json");
}

// The run command ends, with the status of its program, once the daemon or the wrapper ends,
// whenever that is: also before the daemon answered and while the run saves its operator
// settings. Nothing of the run is left. The cashier program started from the wrapper's tray
// finds this run's daemon.
void TestRunCommand::endsWithTheProgramThatEnded()
{
    QFETCH(bool, wrapper);
    QFETCH(int, signal);
    QFETCH(int, status);
    QFETCH(QString, during);
    QString error;
    const int printed = int(output_.size());
    const QByteArray head = wrapper ? "run: tolvadaemonwrapper (pid " : "run: tolvadaemon (pid ";
    QDir held(dir_.filePath(QStringLiteral("held")));
    if (during.isEmpty()) {
        QVERIFY2(startRun(error, wrapper), qPrintable(error));
        QSettings cashier(runDir_ + QStringLiteral("/config/Kelvo/ledgerly.conf"),
                          QSettings::IniFormat);
        QCOMPARE(cashier.value(QStringLiteral("CASHBOX_CONNECTION/host")).toString(),
                 QStringLiteral("127.0.0.1"));
        QCOMPARE(cashier.value(QStringLiteral("CASHBOX_CONNECTION/port")).toUInt(), uint(port_));
    } else {
        // A curl first on the run's PATH holds the request named until the test lets it go,
        // so that the daemon ends while the run command waits for that answer.
        QVERIFY(held.removeRecursively() && QDir().mkpath(held.path()));
        const QString curl = held.filePath(QStringLiteral("curl"));
        QFile script(curl);
        QVERIFY(script.open(QIODevice::WriteOnly));
        script.write(QStringLiteral("#!/bin/bash\n"
                                    "case \"$*\" in *%1*)\n"
                                    "    : >'%2/held'\n"
                                    "    for ((i = 0; i < 6000; i++)); do\n"
                                    "        [ -e '%2/go' ] && break; sleep 0.05\n"
                                    "    done ;;\n"
                                    "esac\n"
                                    "exec /usr/bin/curl \"$@\"\n")
                         .arg(during, held.path())
                         .toUtf8());
        script.close();
        QVERIFY(script.setPermissions(script.permissions() | QFileDevice::ExeOwner));
        QProcessEnvironment extra;
        extra.insert(QStringLiteral("PATH"),
                     held.path() + QLatin1Char(':') + qEnvironmentVariable("PATH"));
        launchRun(wrapper, extra);
        QVERIFY(run_->waitForStarted(START_LIMIT_MS));
        QDeadlineTimer deadline(START_LIMIT_MS);
        while (!QFileInfo::exists(held.filePath(QStringLiteral("held"))) && !deadline.hasExpired()
               && run_->state() != QProcess::NotRunning)
            QTest::qWait(50);
        output_ += run_->readAll();
        QVERIFY2(QFileInfo::exists(held.filePath(QStringLiteral("held"))),
                 output_.mid(printed).constData());
    }
    output_ += run_->readAll();
    const QByteArray line = output_.mid(output_.indexOf(head, printed) + head.size());
    const qint64 pid = line.left(line.indexOf(')')).toLongLong();
    QVERIFY(pid > 0);
    QCOMPARE(::kill(pid_t(pid), signal), 0);
    if (!during.isEmpty()) {
        // Gone before its request goes on.
        QDeadlineTimer deadline(STOP_LIMIT_MS);
        while (QFileInfo::exists(QStringLiteral("/proc/%1/exe").arg(pid)) && !deadline.hasExpired())
            QTest::qWait(20);
        QFile go(held.filePath(QStringLiteral("go")));
        QVERIFY(go.open(QIODevice::WriteOnly));
    }
    QVERIFY(run_->waitForFinished(STOP_LIMIT_MS));
    output_ += run_->readAll();
    const QByteArray said = output_.mid(printed);
    QCOMPARE(run_->exitStatus(), QProcess::NormalExit);
    QVERIFY2(run_->exitCode() == status, said.constData());
    run_.reset();
    QVERIFY2(said.contains(QByteArray("run: a program ended (status ") + QByteArray::number(status)
                           + ")"),
             said.constData());
    // Nothing of the run is left: the emulator removed its link, and no program of the run
    // runs (bash's "wait: no such job" left the emulator and the fakes running).
    QVERIFY(!QFileInfo(runDir_ + QStringLiteral("/emulator/ttyFR0")).exists());
    QVERIFY2(!said.contains("no such job"), said.constData());
    QCOMPARE(programsOfTheRun(), QList<qint64>());
}

void TestRunCommand::talksOnlyToItsDaemon_data()
{
    QTest::addColumn<bool>("takenAtStart");
    // Another program listens on the port before the run begins.
    QTest::newRow("held before the run") << false;
    // It takes the port once the run has started its daemon, before the daemon listens.
    QTest::newRow("taken as the daemon starts") << true;
}

// Another program that listens on the run's port, and answers every request as a daemon's
// status would, is sent nothing, su's credentials least of all: the run ends with a message
// and a status that is not 0, and nothing of it is left.
void TestRunCommand::talksOnlyToItsDaemon()
{
    QFETCH(bool, takenAtStart);
    // A run of the functions before that is still up holds the port.
    QVERIFY(stopRun());
    QTcpServer other;
    QByteArray received;
    connect(&other, &QTcpServer::newConnection, &other, [&other, &received] {
        while (QTcpSocket *socket = other.nextPendingConnection()) {
            connect(socket, &QTcpSocket::readyRead, socket, [socket, &received] {
                received += socket->readAll();
                socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n"
                              "Content-Length: 15\r\nConnection: close\r\n\r\n"
                              "{\"result\": 0}\r\n");
                socket->disconnectFromHost();
            });
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
    const int printed = int(output_.size());
    // The round whose listener came before the daemon's: at the start the daemon may listen
    // first, and the round is tried again.
    for (int round = 0; round < 5 && !other.isListening(); ++round) {
        if (!takenAtStart)
            QVERIFY(other.listen(QHostAddress::LocalHost, port_));
        launchRun(false);
        QVERIFY(run_->waitForStarted(START_LIMIT_MS));
        if (!takenAtStart)
            break;
        QDeadlineTimer deadline(START_LIMIT_MS);
        QByteArray said;
        while (!(said += run_->readAll()).contains("run: tolvadaemon (pid ")
               && run_->state() != QProcess::NotRunning && !deadline.hasExpired())
            QTest::qWait(5);
        output_ += said;
        QVERIFY2(said.contains("run: tolvadaemon (pid "), said.constData());
        if (!other.listen(QHostAddress::LocalHost, port_))
            QVERIFY(stopRun());
    }
    QVERIFY2(other.isListening(), "the daemon listened first in every round");
    QDeadlineTimer deadline(START_LIMIT_MS);
    while (run_->state() != QProcess::NotRunning && !deadline.hasExpired())
        QTest::qWait(50);
    output_ += run_->readAll();
    const QByteArray said = output_.mid(printed);
    QVERIFY2(run_->state() == QProcess::NotRunning, said.constData());
    QCOMPARE(run_->exitStatus(), QProcess::NormalExit);
    QVERIFY2(run_->exitCode() != 0, said.constData());
    run_.reset();
    QVERIFY2(received.isEmpty(), received.constData());
    if (!takenAtStart) {
        QVERIFY2(said.contains("run: port " + QByteArray::number(port_)
                               + " of 127.0.0.1 is held by another program"),
                 said.constData());
        QVERIFY2(!said.contains("run: tolvadaemon"), said.constData());
    }
    QVERIFY(!QFileInfo(runDir_ + QStringLiteral("/emulator/ttyFR0")).exists());
    QCOMPARE(programsOfTheRun(), QList<qint64>());
}

// A reply that the emulator holds (its first, for up to an hour) does not keep it past the run:
// the run's SIGTERM ends every program of it, the emulator too, and removes its link.
void TestRunCommand::endsAnEmulatorHoldingAReply()
{
    QVERIFY(stopRun());
    // This build's programs, the emulator through a script that gives it the fault and a
    // journal.
    QDir build(dir_.filePath(QStringLiteral("held-build")));
    QVERIFY(QDir().mkpath(build.filePath(QStringLiteral("bin")))
            && QDir().mkpath(build.filePath(QStringLiteral("emulator"))));
    for (const QString &program :
         {QStringLiteral("bin/tolvadaemon"), QStringLiteral("emulator/tolvafakes")})
        QVERIFY(QFile::link(BUILD_DIR + QLatin1Char('/') + program, build.filePath(program)));
    const QString journal = dir_.filePath(QStringLiteral("held-journal"));
    QFile script(build.filePath(QStringLiteral("emulator/tolvaemu")));
    QVERIFY(script.open(QIODevice::WriteOnly));
    script.write(QStringLiteral("#!/bin/bash\nexec '%1/emulator/tolvaemu' \"$@\" --fault "
                                "hold=3600000 --journal '%2'\n")
                     .arg(BUILD_DIR, journal)
                     .toUtf8());
    script.close();
    QVERIFY(script.setPermissions(script.permissions() | QFileDevice::ExeOwner));
    QProcessEnvironment extra;
    extra.insert(QStringLiteral("BUILD"), build.path());
    launchRun(false, extra);
    QVERIFY(run_->waitForStarted(START_LIMIT_MS));
    // The first command has come, and its reply is held.
    QDeadlineTimer deadline(START_LIMIT_MS);
    while (!readAll(journal).contains(" in frame ") && run_->state() != QProcess::NotRunning
           && !deadline.hasExpired())
        QTest::qWait(50);
    output_ += run_->readAll();
    QVERIFY2(readAll(journal).contains(" in frame "), output_.constData());
    QVERIFY(!readAll(journal).contains(" out frame "));
    QVERIFY2(stopRun(), output_.constData());
    QVERIFY(!QFileInfo(runDir_ + QStringLiteral("/emulator/ttyFR0")).exists());
    QCOMPARE(programsOfTheRun(), QList<qint64>());
}

QTEST_GUILESS_MAIN(TestRunCommand)
#include "tst_runcommand.moc"
