#ifndef DAEMONFIXTURE_H
#define DAEMONFIXTURE_H

#include "data/cashier.h"
#include "emustate.h"
#include "registeremulator.h"
#include "tests/harness/portreservation.h"
#include "tests/harness/spawnedprocess.h"
#include "tests/rawhttpclient.h"
#include "tests/sqltestsupport.h"
#include "tests/testsupport.h"
#include "utils/appdirectories.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QLocalSocket>
#include <QMap>
#include <QPair>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QVariantList>

#include <csignal>
#include <cstdio>
#include <functional>
#include <memory>

// The daemon executable and the register emulator as child processes, the way a till runs
// them, for the tests that need the whole program:
// - a temporary folder of its own that becomes the children's XDG_DATA_HOME and
//   XDG_CONFIG_HOME ("api.cfg" with a free port on 127.0.0.1, "core.conf" naming the
//   emulator's link as the register's port);
// - the emulator's state seed (unregistered or registered storage, cashier 20 "su" with a
//   password made for this run) and its faults;
// - a client on raw sockets (exact headers, keep-alive, pipelining);
// - readers of the emulator's journal and print journal, of the daemon's log and of the
//   SQLite files of the data folder;
// - the emulator changed while it runs (emulatorCommand), the daemon stopped by a signal,
//   killed and started again on the same emulator.
//
//     DaemonFixture fx;
//     QVERIFY2(fx.prepare(), qPrintable(fx.error()));
//     QVERIFY2(fx.start(), qPrintable(fx.error()));
//     const DaemonFixture::Reply r = fx.get("/cashboxversion.json");
//     QCOMPARE(r.status, 200);
//
// The children need no display: QT_QPA_PLATFORM is removed from their environment. Every wait
// has a safety limit only; nothing here measures speed. The fixture needs no part of the
// daemon's library (the tests of the client library link it beside quillon): a registered
// storage is made by the seed program tolvadaemonseed, run as a child.
class DaemonFixture
{
public:
    // The children's process: QProcess, or under the race detector a process started with
    // posix_spawn (see SpawnedProcess).
#if defined(__SANITIZE_THREAD__)
    using ChildProcess = SpawnedProcess;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
    using ChildProcess = SpawnedProcess;
#else
    using ChildProcess = QProcess;
#endif
#else
    using ChildProcess = QProcess;
#endif

    static constexpr int START_TIMEOUT_MS = 60000;
    static constexpr int STOP_TIMEOUT_MS = 30000;
    // A start that keeps writing its log (a storage read, a document restored) has its wait
    // for the ready answer renewed, up to this many times START_TIMEOUT_MS in all.
    static constexpr int START_RENEWALS = 4;
    // What the daemon itself gives its steps of an orderly stop, once its log tells that the
    // step began: the register thread its request under way (three minutes and a second),
    // then the shutdown its three worker threads (30 s each) and the last answers (2 s).
    static constexpr int REGISTER_STOP_MS = 3 * 60000 + 1000;
    static constexpr int SHUTDOWN_MS = 3 * 30000 + 2000;
    static constexpr int POLL_MS = 50;
    static constexpr int SU_ID = Cashier::SUPER_USER_ID;
    // Where the serial number sits in the model record: after the 2-byte model and the 4-byte
    // service model.
    static constexpr int MODEL_SERIAL_OFFSET = 6;
    static constexpr int MODEL_SERIAL_SIZE = 20;
    // The HTTP bit of the "options" of "api.cfg" (the daemon's ApiConfig).
    static constexpr qint32 API_OPTION_HTTP = 0x01;

    struct Options
    {
        // Faults the emulator starts with ("--fault"), see RegisterEmulator::parseFault.
        QStringList faults;
        // More arguments of the emulator.
        QStringList emulatorArguments;
        // A storage registered with the sample registration, and its shift 1 open.
        bool fiscalised = false;
        bool cycleOpen = false;
        // The "options" of "api.cfg": HTTP only by default, since the discovery ports are fixed
        // and tests run side by side.
        qint32 apiOptions = API_OPTION_HTTP;
        // Changes the emulator's state before it is written (after the seed above).
        std::function<void(EmuState &)> state;
        // More variables of the daemon's environment (not the emulator's), "NAME=value".
        QStringList daemonEnvironment;
        // Runs once the files are written and before any child starts, e.g. to put settings
        // into the data folder (dataDir()); false stops prepare().
        std::function<bool(DaemonFixture &)> beforeStart;
    };

    // An answer as it came over the line.
    struct Reply : httptest::Response
    {
        QJsonObject json() const { return QJsonDocument::fromJson(body).object(); }
    };

    DaemonFixture() = default;
    ~DaemonFixture()
    {
        // A failed test shows how the daemon ended; one that died by itself shows it in
        // stopDaemon() below. The folder with its output is removed after this.
        if (QTest::currentTestFailed() && daemonRunning())
            printDaemonOutputTail(QStringLiteral("the test failed"));
        if (daemon_)
            stopDaemon(SIGTERM);
        stopEmulator();
        stopOtherEmulator();
    }
    DaemonFixture(const DaemonFixture &) = delete;
    DaemonFixture &operator=(const DaemonFixture &) = delete;

    QString error() const
    {
        return error_;
    }

    // The folders, "api.cfg", "core.conf" and the emulator's state. False with error().
    bool prepare()
    {
        return prepare(Options());
    }
    bool prepare(const Options &options)
    {
        options_ = options;
        if (!dir_.isValid())
            return fail(QStringLiteral("no temporary folder"));
        QDir root(dir_.path());
        dataHome_ = root.filePath(QStringLiteral("data"));
        configHome_ = root.filePath(QStringLiteral("config"));
        emuDir_ = root.filePath(QStringLiteral("emu"));
        dataDir_ = dataHome_ + QStringLiteral("/kelvo/fr/tolvadaemon");
        if (!makePathWithPermissions(dataDir_ + QStringLiteral("/cfg"))
            || !QDir().mkpath(configHome_) || !QDir().mkpath(emuDir_))
            return fail(QStringLiteral("cannot create the folders"));
        port_ = portReservation_.reserve();
        if (port_ == 0)
            return fail(QStringLiteral("no free port"));
        suPassword_ = randomText(12);
        // Four digits that no test text uses and no number of the logs: the years lie below,
        // the operation codes (8193 and up, logged as numbers) above.
        suPin_ = 5000 + int(QRandomGenerator::global()->bounded(3000));
        serial_ = testsupport::sampleRegistration().serial();

        QSettings api(dataDir_ + QStringLiteral("/cfg/api.cfg"), QSettings::IniFormat);
        api.beginGroup(QStringLiteral("API_CONFIG"));
        api.setValue(QStringLiteral("options"), options.apiOptions);
        api.setValue(QStringLiteral("httpPort"), port_);
        api.setValue(QStringLiteral("httpAddress"), QStringLiteral("127.0.0.1"));
        api.setValue(QStringLiteral("udpAnswerAddress"), QStringLiteral("127.0.0.1"));
        api.endGroup();
        api.sync();
        const QString corePath = dataDir_ + QStringLiteral("/cfg/core.conf");
        QSettings core(corePath, QSettings::IniFormat);
        core.beginGroup(QStringLiteral("CORE"));
        core.setValue(QStringLiteral("defaultFrPortName"), linkPath());
        core.setValue(QStringLiteral("initialSuPassword"), suPassword_);
        core.endGroup();
        core.sync();
        QFile::setPermissions(corePath, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        if (api.status() != QSettings::NoError || core.status() != QSettings::NoError)
            return fail(QStringLiteral("cannot write the configuration"));

        if (!seedState())
            return false;
        if (options.beforeStart && !options.beforeStart(*this))
            return fail(error_.isEmpty() ? QStringLiteral("the start hook failed") : error_);
        prepared_ = true;
        return true;
    }

    // The emulator, then the daemon; waits until the daemon answers with the register's data.
    bool start()
    {
        return startEmulator() && startDaemon();
    }

    // Starts again what is down of the emulator and the daemon, as start() does: a program
    // whose functions share one daemon calls it from init(), so that a function that failed
    // between a kill and its next start leaves the next function a running daemon. Nothing to
    // start before prepare().
    bool restartIfDown()
    {
        if (!prepared_)
            return true;
        if (emulator_ && emulator_->state() != QProcess::Running)
            stopProcess(emulator_);
        if (daemon_ && daemon_->state() != QProcess::Running) {
            printDaemonOutputTail(QStringLiteral("the daemon had ended"));
            killDaemon();
        }
        return startEmulator() && (daemon_ || startDaemon());
    }

    bool startEmulator()
    {
        if (!prepared_)
            return fail(QStringLiteral("prepare() first"));
        if (emulator_)
            return true;
        QStringList faults;
        for (const QString &fault : options_.faults)
            faults << QStringLiteral("--fault") << fault;
        return launchEmulator(emulator_, emuDir_, faults + options_.emulatorArguments);
    }

    // A second register behind the same link path, as when another device takes the port's
    // name (an adapter plugged back, two registers swapping their device names): it starts on
    // the state given, with its state, journal, print journal and control files in a folder of
    // its own (otherEmulatorDir()), and the link points at it from then on; the first one, when
    // it runs, keeps its pseudo-terminal but is no longer found on the link path.
    bool startOtherEmulator(const EmuState &state)
    {
        if (!prepared_)
            return fail(QStringLiteral("prepare() first"));
        if (otherEmulator_)
            return fail(QStringLiteral("the other emulator runs already"));
        const QDir dir(otherEmulatorDir());
        // A register of its own: the journals of one started before are gone.
        QFile::remove(dir.filePath(QStringLiteral("journal.log")));
        QFile::remove(dir.filePath(QStringLiteral("print.log")));
        if (!QDir().mkpath(otherEmulatorDir())
            || !state.save(dir.filePath(QStringLiteral("state.json"))))
            return fail(QStringLiteral("cannot write the other emulator's state"));
        return launchEmulator(otherEmulator_, otherEmulatorDir(), {});
    }
    void stopOtherEmulator()
    {
        stopProcess(otherEmulator_);
    }
    // Ends the other register at once: the link path stays as it is, also when the own
    // register has taken it back meanwhile.
    void killOtherEmulator()
    {
        killProcess(otherEmulator_);
    }
    bool emulatorRunning() const
    {
        return emulator_ != nullptr;
    }
    QString otherEmulatorDir() const
    {
        return QDir(emuDir_).filePath(QStringLiteral("other"));
    }
    QJsonObject otherEmulatorCommand(const QJsonObject &command) const
    {
        return emulatorCommandAt(QDir(otherEmulatorDir()).filePath(QStringLiteral("control")),
                                 command);
    }
    QStringList otherJournal() const
    {
        return linesOf(QDir(otherEmulatorDir()).filePath(QStringLiteral("journal.log")));
    }
    // The state of a storage other than the seed's, registered with
    // testsupport::otherRegistration() (another storage serial, registration number and
    // e-mail) and its shift 1 open, for startOtherEmulator(); false with error().
    bool otherStorageState(EmuState &state)
    {
        // The seed's own register takes a link in the folder it is given: not the link path.
        if (!QDir().mkpath(otherEmulatorDir()))
            return fail(QStringLiteral("cannot create the other emulator's folder"));
        return runSeed({QStringLiteral("--cycle-open"), QStringLiteral("--other")}, state,
                       otherEmulatorDir())
               && finishState(state);
    }

    // Starts the daemon (again, after a stop or a kill) on the same emulator and waits until it
    // answers cashboxstatus.json with result 0 and the register's serial.
    bool startDaemon()
    {
        return launchDaemon() && waitUntilReady();
    }

    // Starts the daemon without waiting for its link, e.g. to send requests while it starts.
    bool launchDaemon()
    {
        if (!prepared_)
            return fail(QStringLiteral("prepare() first"));
        if (daemon_)
            return fail(QStringLiteral("the daemon runs already"));
        daemon_ = std::make_unique<ChildProcess>();
        QProcessEnvironment environment = childEnvironment();
        for (const QString &variable : options_.daemonEnvironment) {
            const qsizetype equals = variable.indexOf(QLatin1Char('='));
            if (equals > 0)
                environment.insert(variable.left(equals), variable.mid(equals + 1));
        }
        daemon_->setProcessEnvironment(environment);
        daemon_->setStandardOutputFile(daemonOutputPath(), QIODevice::Append);
        daemon_->setStandardErrorFile(daemonOutputPath(), QIODevice::Append);
        daemon_->start(QStringLiteral(TOLVADAEMON_PATH), {});
        if (!daemon_->waitForStarted(START_TIMEOUT_MS)) {
            killDaemon();
            return fail(QStringLiteral("the daemon did not start: ") + daemonOutput());
        }
        return true;
    }

    // Waits until the running daemon answers as startDaemon() requires; kills it when it does
    // not within ms. A daemon that has written to its log meanwhile is still starting (on a
    // loaded machine a storage read or a restored document takes long): its wait is renewed,
    // up to START_RENEWALS times ms in all.
    bool waitUntilReady(int ms = START_TIMEOUT_MS)
    {
        const auto failStart = [this](const QString &text) {
            killDaemon();
            return fail(text + daemonOutput());
        };
        if (!daemon_)
            return fail(QStringLiteral("the daemon does not run"));
        const QDeadlineTimer last(qint64(ms) * START_RENEWALS);
        QDeadlineTimer deadline(ms);
        LogMark mark = logMark();
        for (;;) {
            if (daemon_->state() != QProcess::Running)
                return failStart(QStringLiteral("the daemon ended: "));
            if (isReady())
                return true;
            if (deadline.hasExpired() && !last.hasExpired() && !logSince(mark).isEmpty()) {
                mark = logMark();
                deadline.setRemainingTime(ms);
            }
            if (deadline.hasExpired()) {
                // What the daemon answered last and the ends of its logs and the emulator's,
                // read before the daemon is killed, tell where the start stopped.
                const Reply last = get("/api350/v1/cashboxstatus.json", {}, false);
                const QString story = QStringLiteral("last answer %1 %2\n")
                                          .arg(last.status)
                                          .arg(QString::fromUtf8(last.body.left(400)))
                                      + logTails() + QStringLiteral("emulator: ")
                                      + emulatorOutput().right(1500)
                                      + QStringLiteral("\ndaemon output: ");
                return failStart(QStringLiteral("the daemon is not ready: ") + story);
            }
            QThread::msleep(POLL_MS);
        }
    }

    // Sends the signal and waits for the end; the exit code, -1 for a crash or no end. The wait
    // follows the stop as the daemon's log tells it: timeoutMs until the stop has begun, then
    // what the daemon gives each of its steps (REGISTER_STOP_MS, SHUTDOWN_MS) from the line that
    // tells the step began, so that a stop that waits for the register's request under way (a
    // shift opening with the keys server) ends on a loaded machine as on an idle one.
    int stopDaemon(int signal = SIGTERM, int timeoutMs = STOP_TIMEOUT_MS)
    {
        if (!daemon_)
            return -1;
        // Never a pid of 0 or less: kill() would signal the whole process group.
        const qint64 pid = daemon_->processId();
        if (daemon_->state() != QProcess::Running || pid <= 0) {
            printDaemonOutputTail(QStringLiteral("the daemon had ended"));
            killDaemon();
            return -1;
        }
        static const QList<QPair<QString, int>> steps = {
            {QStringLiteral("STOPPING: no more requests taken"), REGISTER_STOP_MS},
            {QStringLiteral("STOPPING: register thread done"), SHUTDOWN_MS}};
        const LogMark mark = logMark();
        ::kill(pid_t(pid), signal);
        QDeadlineTimer deadline(timeoutMs);
        int step = 0;
        bool ended = false;
        while (!(ended = daemon_->waitForFinished(POLL_MS)) && !deadline.hasExpired()) {
            const QString stop = logSince(mark);
            for (; step < steps.size() && stop.contains(steps.at(step).first); ++step)
                deadline.setRemainingTime(qMax(timeoutMs, steps.at(step).second));
        }
        int code = -1;
        if (ended) {
            if (daemon_->exitStatus() == QProcess::NormalExit)
                code = daemon_->exitCode();
        } else {
            daemon_->kill();
            daemon_->waitForFinished(STOP_TIMEOUT_MS);
        }
        daemon_.reset();
        return code;
    }

    // Ends the daemon at once, as a power cut would: no shutdown runs.
    void killDaemon()
    {
        if (!daemon_)
            return;
        daemon_->kill();
        daemon_->waitForFinished(STOP_TIMEOUT_MS);
        daemon_.reset();
    }

    bool daemonRunning() const
    {
        return daemon_ && daemon_->state() == QProcess::Running;
    }
    qint64 daemonPid() const
    {
        return daemon_ ? daemon_->processId() : 0;
    }

    void stopEmulator()
    {
        stopProcess(emulator_);
    }
    // Ends the emulator at once, as a register pulled off its port: what it signed stays in
    // its state file, a reply it holds never goes out.
    void killEmulator()
    {
        killProcess(emulator_);
    }

    quint16 port() const
    {
        return port_;
    }
    // <XDG_DATA_HOME>/kelvo/fr/tolvadaemon of the children.
    QString dataDir() const
    {
        return dataDir_;
    }
    QString dataHome() const
    {
        return dataHome_;
    }
    QString configHome() const
    {
        return configHome_;
    }
    // The register's port: the emulator's link.
    QString linkPath() const
    {
        return QDir(emuDir_).filePath(QStringLiteral("ttyFR0"));
    }
    QString statePath() const
    {
        return QDir(emuDir_).filePath(QStringLiteral("state.json"));
    }
    QString journalPath() const
    {
        return QDir(emuDir_).filePath(QStringLiteral("journal.log"));
    }
    QString printJournalPath() const
    {
        return QDir(emuDir_).filePath(QStringLiteral("print.log"));
    }
    QString controlPath() const
    {
        return QDir(emuDir_).filePath(QStringLiteral("control"));
    }
    // The register's serial number (model record and registration).
    QString serial() const
    {
        return serial_;
    }

    QString suLogin() const
    {
        return QStringLiteral("su");
    }
    QString suPassword() const
    {
        return suPassword_;
    }
    int suPin() const
    {
        return suPin_;
    }
    QByteArray suAuth() const
    {
        return httptest::basic(suLogin(), suPassword_);
    }

    // One request on a connection of its own. With auth the su's "Authorization" header is sent
    // (unless the headers name one); every request carries "Host" and, with a body,
    // "Content-Length" unless the headers give them.
    Reply request(const QByteArray &method, const QByteArray &path,
                  const QList<QPair<QByteArray, QByteArray>> &headers = {},
                  const QByteArray &body = QByteArray(), bool auth = true) const
    {
        const QList<Reply> replies = raw(requestBytes(method, path, headers, body, auth), 1);
        return replies.isEmpty() ? Reply() : replies.first();
    }
    Reply get(const QByteArray &path, const QList<QPair<QByteArray, QByteArray>> &headers = {},
              bool auth = true) const
    {
        return request("GET", path, headers, QByteArray(), auth);
    }
    Reply post(const QByteArray &path, const QByteArray &body,
               const QList<QPair<QByteArray, QByteArray>> &headers = {}, bool auth = true) const
    {
        QList<QPair<QByteArray, QByteArray>> all = headers;
        if (!hasHeader(all, "Content-Type"))
            all.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/json")));
        return request("POST", path, all, body, auth);
    }
    Reply post(const QByteArray &path, const QJsonObject &body,
               const QList<QPair<QByteArray, QByteArray>> &headers = {}, bool auth = true) const
    {
        return post(path, QJsonDocument(body).toJson(QJsonDocument::Compact), headers, auth);
    }

    // The bytes of one request as request() sends them, for raw().
    QByteArray requestBytes(const QByteArray &method, const QByteArray &path,
                            const QList<QPair<QByteArray, QByteArray>> &headers = {},
                            const QByteArray &body = QByteArray(), bool auth = true) const
    {
        QByteArray out = method + ' ' + path + " HTTP/1.1\r\n";
        if (!hasHeader(headers, "Host"))
            out += "Host: 127.0.0.1:" + QByteArray::number(port_) + "\r\n";
        if (auth && !hasHeader(headers, "Authorization"))
            out += "Authorization: " + suAuth() + "\r\n";
        if (!body.isEmpty() && !hasHeader(headers, "Content-Length"))
            out += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
        for (const auto &h : headers)
            out += h.first + ": " + h.second + "\r\n";
        return out + "\r\n" + body;
    }

    // Writes the bytes on one new connection and reads count answers from it, in order; fewer
    // when the connection ends or an answer does not come.
    QList<Reply> raw(const QByteArray &bytes, int count = 1) const
    {
        httptest::RawClient client;
        QList<Reply> replies;
        if (!client.connectTo(port_))
            return replies;
        client.send(bytes);
        for (int i = 0; i < count; ++i) {
            Reply reply;
            if (!client.read(reply))
                break;
            replies << reply;
        }
        return replies;
    }

    // Sends one command to the running emulator (see EmuControl) and gives its answer; an
    // empty object when the emulator cannot be reached.
    QJsonObject emulatorCommand(const QJsonObject &command) const
    {
        return emulatorCommandAt(controlPath(), command);
    }
    // The same for the usual commands; true when the emulator took them.
    bool addEmulatorFault(const QString &fault) const
    {
        return emulatorCommand({{QStringLiteral("cmd"), QStringLiteral("addFault")},
                                {QStringLiteral("fault"), fault}})
            .value(QStringLiteral("ok"))
            .toBool();
    }
    bool clearEmulatorFaults() const
    {
        return emulatorCommand({{QStringLiteral("cmd"), QStringLiteral("clearFaults")}})
            .value(QStringLiteral("ok"))
            .toBool();
    }

    // The emulator's journal, a line an entry (RegisterEmulator::JournalEntry::toLine).
    QStringList journal() const
    {
        return linesOf(journalPath());
    }
    // The codes of the frames the register received, in order.
    QList<quint16> requestCodes() const
    {
        QList<quint16> codes;
        for (const QString &line : journal()) {
            const QStringList parts = line.split(QLatin1Char(' '));
            if (parts.size() > 3 && parts.at(1) == QLatin1String("in")
                && parts.at(2) == QLatin1String("frame")
                && parts.at(3).startsWith(QLatin1String("code="))) {
                codes << quint16(parts.at(3).mid(5).toUInt(nullptr, 16));
            }
        }
        return codes;
    }
    // Waits until the journal satisfies the predicate; false when it does not within ms.
    bool waitJournal(const std::function<bool(const QStringList &)> &predicate,
                     int ms = START_TIMEOUT_MS) const
    {
        const QDeadlineTimer deadline(ms);
        while (!predicate(journal())) {
            if (deadline.hasExpired())
                return false;
            QThread::msleep(POLL_MS);
        }
        return true;
    }
    // Whether the register's reply to the first frame of the command it received from the
    // journal's entry from on has gone out (or was withheld by a fault): the command has run,
    // whatever fault its reply met and whether or not a clear of the faults came first.
    static bool replied(const QStringList &journal, qsizetype from, quint16 code)
    {
        const QString received =
            QStringLiteral(" in frame code=0x%1 ").arg(code, 4, 16, QLatin1Char('0'));
        for (qsizetype i = from; i < journal.size(); ++i) {
            if (!journal.at(i).contains(received))
                continue;
            const qsizetype at = journal.at(i).indexOf(QLatin1String(" id="));
            const QString id = journal.at(i).mid(at, 15);
            for (qsizetype j = i + 1; j < journal.size(); ++j) {
                if (journal.at(j).contains(QLatin1String(" out frame "))
                    && journal.at(j).contains(id))
                    return true;
            }
            return false;
        }
        return false;
    }

    // What the printer printed, a line an entry (see EmuDevice::printJournal).
    QStringList printJournal() const
    {
        return linesOf(printJournalPath());
    }

    // Every log file of the daemon, in the order of their names.
    QString daemonLog() const
    {
        QString text;
        QDir logs(dataDir_ + QStringLiteral("/logs"));
        for (const QString &name : logs.entryList(QDir::Files, QDir::Name)) {
            QFile file(logs.filePath(name));
            if (file.open(QIODevice::ReadOnly))
                text += QString::fromUtf8(file.readAll());
        }
        return text;
    }
    // The sizes of the daemon's log files at a moment, for logSince().
    using LogMark = QMap<QString, qint64>;
    LogMark logMark() const
    {
        LogMark mark;
        const QDir logs(dataDir_ + QStringLiteral("/logs"));
        for (const QFileInfo &file : logs.entryInfoList(QDir::Files, QDir::Name))
            mark.insert(file.fileName(), file.size());
        return mark;
    }
    // What the daemon's logs gained after the mark: the bytes after each file's mark (all of a
    // file made since, or cut and begun again), decoded only then, so that a mark in bytes
    // never cuts the text at a character count.
    QString logSince(const LogMark &mark) const
    {
        QString text;
        const QDir logs(dataDir_ + QStringLiteral("/logs"));
        for (const QFileInfo &info : logs.entryInfoList(QDir::Files, QDir::Name)) {
            qint64 from = mark.value(info.fileName(), 0);
            if (info.size() == from)
                continue;
            if (info.size() < from)
                from = 0;
            QFile file(info.filePath());
            if (file.open(QIODevice::ReadOnly) && file.seek(from))
                text += QString::fromUtf8(file.readAll());
        }
        return text;
    }

    // The connections to the daemon's port that the daemon still holds open (its socket
    // established, or closed by the client and not yet by the daemon; accepted or waiting to
    // be), from the kernel's table of TCP sockets; -1 when the table cannot be read.
    int heldConnections() const
    {
        QFile table(QStringLiteral("/proc/net/tcp"));
        if (!table.open(QIODevice::ReadOnly))
            return -1;
        // The daemon's end, 127.0.0.1 and its port as the table prints them.
        const QByteArray local =
            "0100007F:" + QByteArray::number(port_, 16).rightJustified(4, '0').toUpper();
        int count = 0;
        table.readLine();
        for (const QByteArray &line : table.readAll().split('\n')) {
            const QList<QByteArray> fields = line.simplified().split(' ');
            // 01 established, 08 closed by the peer and waiting for the daemon's close.
            if (fields.size() > 3 && fields.at(1) == local
                && (fields.at(3) == "01" || fields.at(3) == "08"))
                ++count;
        }
        return count;
    }
    // Waits until the daemon holds no connection of a client; false when it still does after
    // ms.
    bool waitConnectionsReleased(int ms = START_TIMEOUT_MS) const
    {
        const QDeadlineTimer deadline(ms);
        while (heldConnections() != 0) {
            if (deadline.hasExpired())
                return false;
            QThread::msleep(POLL_MS);
        }
        return true;
    }

    // What the daemon wrote to its standard output and error, over all its runs.
    QString daemonOutput() const
    {
        return QString::fromUtf8(readFile(daemonOutputPath()));
    }
    // The last lines of each file in the daemon's log folders.
    QString logTails() const
    {
        QString text;
        QDirIterator it(dataDir_, {QStringLiteral("*.log"), QStringLiteral("*.txt")}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            const QStringList lines = QString::fromUtf8(readFile(path)).split(QLatin1Char('\n'));
            text += QStringLiteral("== ") + path + QLatin1Char('\n')
                    + lines.mid(qMax<qsizetype>(0, lines.size() - 60)).join(QLatin1Char('\n'))
                    + QLatin1Char('\n');
        }
        return text;
    }
    // Prints to the test's log why and the end of what the daemon wrote to its standard
    // output and error: a sanitizer's report from its beginning, else the last lines. The
    // output's file lies in the fixture's folder, which is removed with it.
    void printDaemonOutputTail(const QString &why) const
    {
        static constexpr int TAIL_LINES = 40;
        static constexpr int REPORT_LINES = 400;
        const QString output = daemonOutput();
        const qsizetype report = output.lastIndexOf(
            QRegularExpression(QStringLiteral("^(WARNING|ERROR): [A-Za-z]+Sanitizer"),
                               QRegularExpression::MultilineOption));
        QStringList lines = output.mid(qMax<qsizetype>(0, report)).split(QLatin1Char('\n'));
        const int keep = report >= 0 ? REPORT_LINES : TAIL_LINES;
        lines = lines.mid(qMax<qsizetype>(0, lines.size() - keep));
        QString status;
        if (daemon_ && daemon_->state() != QProcess::Running)
            status = daemon_->exitStatus() == QProcess::NormalExit
                         ? QStringLiteral(", its exit code %1").arg(daemon_->exitCode())
                         : QStringLiteral(", it ended by a signal");
        // Straight to the standard error: a test may route Qt's messages into a log file.
        const QString text = QStringLiteral("DaemonFixture: %1%2; the end of its output:\n%3\n")
                                 .arg(why, status, lines.join(QLatin1Char('\n')));
        std::fputs(text.toLocal8Bit().constData(), stderr);
        std::fflush(stderr);
    }

    QString emulatorOutput() const
    {
        return QString::fromUtf8(readFile(QDir(emuDir_).filePath(QStringLiteral("emu.err"))));
    }

    // The path of a file of the data folder: relative to it, or else the first file of that
    // name below it.
    QString dataFile(const QString &name) const
    {
        const QString direct = QDir(dataDir_).filePath(name);
        if (QFileInfo::exists(direct))
            return direct;
        QDirIterator it(dataDir_, {QFileInfo(name).fileName()}, QDir::Files,
                        QDirIterator::Subdirectories);
        return it.hasNext() ? it.next() : QString();
    }
    // Every row of the statement on a SQLite file of the data folder (see dataFile), read on a
    // read-only connection of its own; empty with error() set when it fails.
    QList<QVariantList> sqlRows(const QString &file, const QString &sql)
    {
        const QString path = dataFile(file);
        if (path.isEmpty()) {
            fail(QStringLiteral("no file %1").arg(file));
            return {};
        }
        testsupport::RawDb db(path, true);
        QString sqlError;
        const QList<QVariantList> rows = db.rows(sql, &sqlError);
        if (!sqlError.isEmpty())
            fail(sqlError);
        return rows;
    }

    // Runs the function with this process's data location set to the children's (the daemon's
    // own classes then read and write the daemon's files, e.g. settings into the configuration
    // database from Options::beforeStart), then sets it back. Keep no database connection of
    // that folder open beyond the call.
    template<typename Function>
    auto inDataLocation(Function function) const
    {
        struct Restore
        {
            QByteArray data = qgetenv("XDG_DATA_HOME");
            QByteArray config = qgetenv("XDG_CONFIG_HOME");
            ~Restore()
            {
                qputenv("XDG_DATA_HOME", data);
                qputenv("XDG_CONFIG_HOME", config);
            }
        } restore;
        qputenv("XDG_DATA_HOME", dataHome_.toUtf8());
        qputenv("XDG_CONFIG_HOME", configHome_.toUtf8());
        return function();
    }

    // The su's record in the register's cashier table.
    Cashier suCashier() const
    {
        Cashier su;
        su.setId(SU_ID);
        su.setLogin(suLogin());
        su.setName(QStringLiteral("СИС. АДМИН"));
        su.setPassword(suPassword_);
        su.setPin(suPin_);
        su.setPermissions(Cashier::Permissions::fromInt(Cashier::ALL_PERMISSIONS));
        return su;
    }

private:
    bool fail(const QString &text)
    {
        error_ = text;
        return false;
    }

    static QString randomText(int size)
    {
        static const char ALPHABET[] = "abcdefghijkmnpqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789";
        QString text;
        for (int i = 0; i < size; ++i)
            text += QLatin1Char(
                ALPHABET[QRandomGenerator::global()->bounded(int(sizeof ALPHABET) - 1)]);
        return text;
    }

    static QByteArray readFile(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // The complete lines of a file another process appends to: a last line still being
    // written (no line end yet) is left for the next read.
    static QStringList linesOf(const QString &path)
    {
        QByteArray bytes = readFile(path);
        bytes.truncate(bytes.lastIndexOf('\n') + 1);
        return QString::fromUtf8(bytes).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    static bool hasHeader(const QList<QPair<QByteArray, QByteArray>> &headers,
                          const QByteArray &name)
    {
        for (const auto &h : headers) {
            if (h.first.compare(name, Qt::CaseInsensitive) == 0)
                return true;
        }
        return false;
    }

    QString daemonOutputPath() const
    {
        return QDir(dir_.path()).filePath("daemon.out");
    }

    QProcessEnvironment childEnvironment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), dataHome_);
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), configHome_);
        return env;
    }

    // The register answers with result 0 and its serial: the daemon listens and its link is up.
    bool isReady() const
    {
        const Reply r = get("/api350/v1/cashboxstatus.json", {}, false);
        if (r.status != 200)
            return false;
        const QJsonObject body = r.json();
        return body.value(QStringLiteral("result")).toInt(-1) == 0
               && body.value(QStringLiteral("status"))
                          .toObject()
                          .value(QStringLiteral("model"))
                          .toObject()
                          .value(QStringLiteral("serial"))
                          .toString()
                      == serial_;
    }

    // The emulator's state file: a registered storage made by the seed program when asked for,
    // the model record with the serial and the su in the cashier table.
    bool seedState()
    {
        EmuState state;
        if (options_.fiscalised || options_.cycleOpen) {
            QStringList args;
            if (options_.cycleOpen)
                args << QStringLiteral("--cycle-open");
            if (!runSeed(args, state, emuDir_))
                return false;
        }
        if (!finishState(state))
            return false;
        if (options_.state)
            options_.state(state);
        if (!state.save(statePath()))
            return fail(QStringLiteral("cannot write the emulator's state"));
        return true;
    }

    // The model record with the register's serial number.
    QByteArray modelRecord() const
    {
        EmuDevice device;
        QByteArray field = serial_.toLatin1().left(MODEL_SERIAL_SIZE);
        field.append(QByteArray(MODEL_SERIAL_SIZE - field.size(), '\0'));
        device.model.replace(MODEL_SERIAL_OFFSET, MODEL_SERIAL_SIZE, field);
        return device.model;
    }

    // A registered storage made by the seed program with the arguments given, its register on
    // a link in the folder.
    bool runSeed(const QStringList &extra, EmuState &state, const QString &folder)
    {
        const QString seedPath = QDir(folder).filePath(QStringLiteral("seed.json"));
        QStringList args = {QStringLiteral("--dir"),   folder,
                            QStringLiteral("--model"), QString::fromLatin1(modelRecord().toHex()),
                            QStringLiteral("--out"),   seedPath};
        args << extra;
        ChildProcess seed;
        seed.setProcessEnvironment(childEnvironment());
        seed.setProcessChannelMode(QProcess::MergedChannels);
        seed.start(QStringLiteral(TOLVADAEMONSEED_PATH), args);
        if (!seed.waitForFinished(START_TIMEOUT_MS) || seed.exitStatus() != QProcess::NormalExit
            || seed.exitCode() != 0 || !QFileInfo::exists(seedPath)) {
            seed.kill();
            seed.waitForFinished(STOP_TIMEOUT_MS);
            return fail(QStringLiteral("the seed failed: ")
                        + QString::fromUtf8(seed.readAll()).trimmed());
        }
        QString error;
        state = EmuState::load(seedPath, &error);
        QFile::remove(seedPath);
        return error.isEmpty() || fail(QStringLiteral("the seed's state: ") + error);
    }

    // The register's model record and the su in the cashier table.
    bool finishState(EmuState &state)
    {
        state.model = modelRecord();
        state.cashiers.insert(SU_ID, suCashier().toCatalogRecord());
        return true;
    }

    // Starts tolvaemu on the link path with its files in the folder and waits until its
    // control answers.
    bool launchEmulator(std::unique_ptr<ChildProcess> &process, const QString &folder,
                        const QStringList &extra)
    {
        const QDir dir(folder);
        const QString control = dir.filePath(QStringLiteral("control"));
        QStringList args = {
            QStringLiteral("--link"),          linkPath(),
            QStringLiteral("--state"),         dir.filePath(QStringLiteral("state.json")),
            QStringLiteral("--journal"),       dir.filePath(QStringLiteral("journal.log")),
            QStringLiteral("--print-journal"), dir.filePath(QStringLiteral("print.log")),
            QStringLiteral("--control"),       control};
        args << extra;
        process = std::make_unique<ChildProcess>();
        process->setProcessEnvironment(childEnvironment());
        process->setStandardOutputFile(dir.filePath(QStringLiteral("emu.out")));
        process->setStandardErrorFile(dir.filePath(QStringLiteral("emu.err")));
        process->start(QStringLiteral(TOLVAEMU_PATH), args);
        const QDeadlineTimer deadline(START_TIMEOUT_MS);
        bool started = process->waitForStarted(START_TIMEOUT_MS);
        while (started
               && !emulatorCommandAt(control, {{QStringLiteral("cmd"), QStringLiteral("ping")}})
                       .value(QStringLiteral("ok"))
                       .toBool()) {
            started = process->state() == QProcess::Running && !deadline.hasExpired();
            QThread::msleep(POLL_MS);
        }
        if (!started) {
            stopProcess(process);
            return fail(QStringLiteral("the emulator is not ready: ")
                        + QString::fromUtf8(readFile(dir.filePath(QStringLiteral("emu.out")))
                                            + readFile(dir.filePath(QStringLiteral("emu.err")))));
        }
        return true;
    }

    void stopProcess(std::unique_ptr<ChildProcess> &process)
    {
        if (!process)
            return;
        process->terminate();
        if (!process->waitForFinished(STOP_TIMEOUT_MS)) {
            process->kill();
            process->waitForFinished(STOP_TIMEOUT_MS);
        }
        process.reset();
    }

    void killProcess(std::unique_ptr<ChildProcess> &process)
    {
        if (!process)
            return;
        process->kill();
        process->waitForFinished(STOP_TIMEOUT_MS);
        process.reset();
    }

    static QJsonObject emulatorCommandAt(const QString &control, const QJsonObject &command)
    {
        QLocalSocket socket;
        socket.connectToServer(control);
        if (!socket.waitForConnected(httptest::WAIT_MS))
            return QJsonObject();
        socket.write(QJsonDocument(command).toJson(QJsonDocument::Compact) + '\n');
        if (!socket.waitForBytesWritten(httptest::WAIT_MS))
            return QJsonObject();
        while (!socket.canReadLine()) {
            if (!socket.waitForReadyRead(httptest::WAIT_MS))
                return QJsonObject();
        }
        return QJsonDocument::fromJson(socket.readLine()).object();
    }

    QTemporaryDir dir_;
    Options options_;
    bool prepared_ = false;
    QString dataHome_;
    QString configHome_;
    QString dataDir_;
    QString emuDir_;
    testsupport::PortReservation portReservation_;
    quint16 port_ = 0;
    QString suPassword_;
    int suPin_ = 0;
    QString serial_;
    std::unique_ptr<ChildProcess> emulator_;
    std::unique_ptr<ChildProcess> otherEmulator_;
    std::unique_ptr<ChildProcess> daemon_;
    QString error_;
};

#endif // DAEMONFIXTURE_H
