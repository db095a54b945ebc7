// The supervisor with wrapchild as its program: restarts after a normal end and after a crash
// (with the crash line), stop without restart and the kill of every process of the same file,
// the SIGKILL after the wait for a program that ignores SIGTERM, a stop that never started, a
// missing program, the output in the log and the environment the program gets.
#include "msgcapture.h"
#include "proctestsupport.h"
#include "srvmanifest/srvwrapper.h"
#include "utils/startoptions.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <memory>

namespace {

const QString WRAPCHILD = QStringLiteral(WRAPCHILD_PATH);
// An upper limit only: the waits return as soon as their condition holds.
const int WAIT_MS = 20000;

// The path is split into folder and name, as a record keeps them apart. The program therefore has
// to be called "wrapchild".
ExeInstance wrapchildRecord(const QStringList &params = {})
{
    ExeInstance record;
    record.setName(QStringLiteral("wrapchild"));
    record.setExePath(QFileInfo(WRAPCHILD).absolutePath());
    record.setParams(params);
    return record;
}

// Sets or removes a variable of this process (the programs inherit it) for one scope.
class EnvScope
{
public:
    // Whether the variable was set is kept apart from its value, because the value is empty both
    // for an unset variable and for one set to nothing.
    explicit EnvScope(const char *name)
        : name_(name),
          set_(qEnvironmentVariableIsSet(name)),
          value_(qgetenv(name))
    {}
    ~EnvScope()
    {
        if (set_)
            qputenv(name_, value_);
        else
            qunsetenv(name_);
    }
    // set("") and unset() leave different states; environment() has a row for each.
    void set(const QByteArray &value) { qputenv(name_, value); }
    void unset() { qunsetenv(name_); }

private:
    // Only the pointer is kept, so the name must outlive the scope; the callers pass literals.
    const char *name_;
    bool set_;
    QByteArray value_;
};

// A program the test starts itself, sleeping.
std::unique_ptr<QProcess> startSleeper(const QString &path)
{
    auto process = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Goes into this child's own environment, so the sleeper does not depend on what mode_ holds
    // at the time.
    env.insert(QStringLiteral("WRAPCHILD_MODE"), QStringLiteral("sleep"));
    process->setProcessEnvironment(env);
    process->start(path, {});
    // After this the process exists and processId() is usable, which the tests rely on when they
    // look it up or kill it.
    process->waitForStarted(WAIT_MS);
    return process;
}

} // namespace

// The tests steer wrapchild through environment variables, which it inherits from this process by
// way of the supervisor. They are therefore set before start(), and init() and cleanup() frame
// every test and every data row.
class TestSrvWrapper : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void normalExitRestartsSilently();
    void httpUnavailableRestartsAfterPause();
    void crashIsLoggedAndRestarted();
    void stopEndsItAndEveryProcessOfItsFile();
    void replacedFileIsStillItsOwn();
    void ignoredTermIsKilledAfterTheWait();
    void stopWithoutStartKillsNothing();
    void missingProgramIsNotStarted();
    void outputGoesToTheLog();
    void environment_data();
    void environment();

private:
    // 0 when the wrapper has no process.
    qint64 pidOf(BaseSrvWrapper *wrapper) const;

    // The scopes live from init() to cleanup(), so the variables are restored even when a check
    // ends a test early.
    std::unique_ptr<EnvScope> mode_;
    std::unique_ptr<EnvScope> code_;
    std::unique_ptr<EnvScope> delay_;
};

void TestSrvWrapper::init()
{
    mode_ = std::make_unique<EnvScope>("WRAPCHILD_MODE");
    code_ = std::make_unique<EnvScope>("WRAPCHILD_CODE");
    delay_ = std::make_unique<EnvScope>("WRAPCHILD_DELAY_MS");
    // The default for tests that need a program that keeps running; the others overwrite it. Code
    // and delay are only remembered here, not changed.
    mode_->set("sleep");
}

void TestSrvWrapper::cleanup()
{
    // Destroying the scopes gives the variables their former values. The check that follows
    // repeats until no living child runs the file, since a killed process may need a moment to go.
    mode_.reset();
    code_.reset();
    delay_.reset();
    // Nothing of this test's runs is left.
    QTRY_VERIFY_WITH_TIMEOUT(
        proctest::childrenOf(QCoreApplication::applicationPid(), WRAPCHILD).isEmpty(), WAIT_MS);
}

qint64 TestSrvWrapper::pidOf(BaseSrvWrapper *wrapper) const
{
    // Relies on the supervisor keeping its QProcess as a QObject child. The first one found is
    // taken.
    const QList<QProcess *> processes = wrapper->findChildren<QProcess *>();
    return processes.isEmpty() ? 0 : processes.first()->processId();
}

void TestSrvWrapper::normalExitRestartsSilently()
{
    mode_->set("exit");
    code_->set("0");
    delay_->set("300");
    std::unique_ptr<BaseSrvWrapper> wrapper(createSrvWrapper(wrapchildRecord(), nullptr));
    QVERIFY(!wrapper->isRunning());
    // The process object is made by start(), not together with the wrapper.
    QVERIFY(wrapper->findChildren<QProcess *>().isEmpty());
    QSignalSpy started(wrapper.get(), &BaseSrvWrapper::started);
    QSignalSpy finished(wrapper.get(), &BaseSrvWrapper::finished);
    // Two spies count their signals separately and cannot tell which came first; one list filled
    // by both signals can.
    QStringList order;
    connect(wrapper.get(), &BaseSrvWrapper::started, this, [&order] { order << "started"; });
    connect(wrapper.get(), &BaseSrvWrapper::finished, this, [&order] { order << "finished"; });
    MsgCapture capture;
    wrapper->start(true);
    // Checked before the event loop runs again, so start() itself has to bring the wrapper into
    // this state.
    QVERIFY(wrapper->isRunning());
    QTRY_VERIFY_WITH_TIMEOUT(started.count() >= 2, WAIT_MS);
    // Only the first three, as further restarts may have been added by now.
    QCOMPARE(order.mid(0, 3), QStringList({"started", "finished", "started"}));
    QCOMPARE(finished.first().first().toString(), QStringLiteral("wrapchild"));
    QCOMPARE(started.first().first().toString(), QStringLiteral("wrapchild"));
    // The capture began before the start, so it covers a whole run, the normal end and the
    // restart: none of them may log a line.
    QVERIFY2(capture.all().isEmpty(), qPrintable(capture.text()));
    // The lambdas write into order, which is destroyed before wrapper. Stopping here ends the
    // signals while the list still exists.
    wrapper->stop(true);
}

void TestSrvWrapper::httpUnavailableRestartsAfterPause()
{
    // The daemon's status for an HTTP address it cannot take: logged, started again only after
    // the pause (its port is most likely still the daemon's before).
    mode_->set("exit");
    code_->set(QByteArray::number(startoptions::EXIT_HTTP_UNAVAILABLE));
    delay_->set("100");
    std::unique_ptr<BaseSrvWrapper> wrapper(createSrvWrapper(wrapchildRecord(), nullptr));
    QSignalSpy started(wrapper.get(), &BaseSrvWrapper::started);
    QSignalSpy finished(wrapper.get(), &BaseSrvWrapper::finished);
    // The pause is measured from the child's end as the wrapper saw it, to its next start:
    // a check of the test that comes late on a loaded machine would shorten it.
    QElapsedTimer clock;
    // -1 means not measured yet.
    qint64 paused = -1;
    // The sequence is started, finished, started. The first "started" finds the clock not running
    // and is ignored, "finished" starts it, and the second "started" stores the time. Later rounds
    // change nothing: the clock is valid by then and paused is no longer negative.
    connect(wrapper.get(), &BaseSrvWrapper::finished, this, [&clock] {
        if (!clock.isValid())
            clock.start();
    });
    connect(wrapper.get(), &BaseSrvWrapper::started, this, [&clock, &paused] {
        if (clock.isValid() && paused < 0)
            paused = clock.elapsed();
    });
    MsgCapture capture;
    wrapper->start(true);
    QTRY_VERIFY_WITH_TIMEOUT(finished.count() >= 1, WAIT_MS);
    QTRY_VERIFY_WITH_TIMEOUT(started.count() >= 2, WAIT_MS);
    // The 100 ms allow for timer inaccuracy; a restart without a pause would still be far too
    // early.
    QVERIFY2(paused >= SrvWrapper::HTTP_RESTART_PAUSE_MS - 100,
             qPrintable(QString::number(paused)));
    QVERIFY2(capture.text().contains(QStringLiteral("could not take its HTTP address")),
             qPrintable(capture.text()));
    wrapper->stop(true);
}

void TestSrvWrapper::crashIsLoggedAndRestarted()
{
    mode_->set("segv");
    delay_->set("300");
    std::unique_ptr<BaseSrvWrapper> wrapper(createSrvWrapper(wrapchildRecord(), nullptr));
    QSignalSpy started(wrapper.get(), &BaseSrvWrapper::started);
    MsgCapture capture;
    wrapper->start(true);
    QTRY_VERIFY_WITH_TIMEOUT(started.count() >= 2, WAIT_MS);
    // Taken only from critical messages, so the same words logged with another type would not
    // count.
    const QStringList crashes =
        capture.find(QtCriticalMsg, QStringLiteral("wrapchild is crashed with code "));
    QVERIFY2(!crashes.isEmpty(), qPrintable(capture.text()));
    // For a process ended by a signal QProcess gives the signal's number as the exit code, on
    // Linux "code 11" here. The first line is enough, since the restarted child may have crashed
    // again.
    QCOMPARE(crashes.first(), QStringLiteral("wrapchild is crashed with code %1").arg(SIGSEGV));
    wrapper->stop(true);
}

void TestSrvWrapper::stopEndsItAndEveryProcessOfItsFile()
{
    QTemporaryDir other;
    QVERIFY(other.isValid());
    // Same file name in another folder, while the next one differs in the name too. Neither is the
    // record's file, though the contents are identical.
    const QString copy = other.filePath(QStringLiteral("wrapchild"));
    const QString renamed = other.filePath(QStringLiteral("otherchild"));
    QVERIFY(QFile::copy(WRAPCHILD, copy));
    QVERIFY(QFile::copy(WRAPCHILD, renamed));
    std::unique_ptr<BaseSrvWrapper> wrapper(createSrvWrapper(wrapchildRecord(), nullptr));
    QSignalSpy started(wrapper.get(), &BaseSrvWrapper::started);
    QSignalSpy finished(wrapper.get(), &BaseSrvWrapper::finished);
    wrapper->start(true);
    QVERIFY(wrapper->isRunning());
    // Read before the stop, because afterwards there is no process left to ask.
    const qint64 supervised = pidOf(wrapper.get());
    // Started by the test and unknown to the supervisor, so stop() can find it only by its file.
    const auto second = startSleeper(WRAPCHILD);
    const auto otherFolder = startSleeper(copy);
    const auto otherName = startSleeper(renamed);
    MsgCapture capture;
    wrapper->stop(true);
    QVERIFY(!wrapper->isRunning());
    QCOMPARE(finished.count(), 1);
    QVERIFY(!proctest::alive(supervised));
    // The second run of the same file is killed; the others live on.
    QVERIFY(proctest::ended(*second, WAIT_MS));
    // Ended by a signal, which QProcess reports as a crash with the signal number as its code.
    QCOMPARE(second->exitStatus(), QProcess::CrashExit);
    QCOMPARE(second->exitCode(), SIGKILL);
    QCOMPARE(otherFolder->state(), QProcess::Running);
    QCOMPARE(otherName->state(), QProcess::Running);
    // One warning a process looked at, with both names quoted; no crash line for an end the
    // supervisor made.
    QVERIFY(!capture.find(QtWarningMsg, QStringLiteral("\"wrapchild\" \"wrapchild\"")).isEmpty());
    // The first name is that of the process looked at, the second the record's. So "otherchild"
    // was examined and still left running.
    QVERIFY(!capture.find(QtWarningMsg, QStringLiteral("\"otherchild\" \"wrapchild\"")).isEmpty());
    QVERIFY(capture.find(QtCriticalMsg, QStringLiteral("crashed")).isEmpty());
    // And no restart.
    QTest::qWait(300);
    // Waiting with the event loop running gives a wrong restart the chance to show itself before
    // the count is compared.
    QCOMPARE(started.count(), 1);
    QVERIFY(!wrapper->isRunning());
    // cleanup() looks only for children running WRAPCHILD itself and would not notice these
    // copies, so they are ended here. The cast is needed because the loop variable points to const
    // and waitForFinished() changes the object.
    for (const auto *process : {otherFolder.get(), otherName.get()}) {
        ::kill(pid_t(process->processId()), SIGKILL);
        const_cast<QProcess *>(process)->waitForFinished(WAIT_MS);
    }
}

// A program whose file was replaced (an update) runs from "<path> (deleted)": still the record's.
void TestSrvWrapper::replacedFileIsStillItsOwn()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("wrapchild"));
    QVERIFY(QFile::copy(WRAPCHILD, path));
    // Has to run before the file is removed: the process then keeps the old file open while the
    // path leads to a new one.
    const auto old = startSleeper(path);
    // QFile::copy() does not overwrite, so the old file must go first.
    QVERIFY(QFile::remove(path));
    QVERIFY(QFile::copy(WRAPCHILD, path));
    // Makes sure that the case has really come about, otherwise the kill below would prove nothing
    // new.
    QVERIFY(QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(old->processId()))
                .endsWith(QStringLiteral(" (deleted)")));
    ExeInstance record = wrapchildRecord();
    record.setExePath(folder.path());
    MsgCapture capture;
    // Called on the record directly, without a supervisor, so only the search by file is tested.
    record.killProcess();
    QVERIFY(proctest::ended(*old, WAIT_MS));
    QCOMPARE(old->exitCode(), SIGKILL);
}

void TestSrvWrapper::ignoredTermIsKilledAfterTheWait()
{
    mode_->set("ignoreterm");
    // Built directly and not through createSrvWrapper(), whose result is the base type, to reach
    // the wait time.
    auto *wrapper = new SrvWrapper(wrapchildRecord(), this);
    QCOMPARE(wrapper->killWaitMs(), SrvWrapper::KILL_WAIT_MS);
    QCOMPARE(SrvWrapper::KILL_WAIT_MS, 30000);
    // Half a second in place of the default 30 s, set before the stop that uses it.
    wrapper->setKillWaitMs(500);
    MsgCapture capture;
    wrapper->start(true);
    // "ready" comes from the child. A stop sent earlier could reach it before it ignores SIGTERM,
    // and it would then end without the SIGKILL that is tested here.
    QTRY_VERIFY_WITH_TIMEOUT(!capture.find(QtWarningMsg, QStringLiteral("ready")).isEmpty(),
                             WAIT_MS);
    const qint64 pid = pidOf(wrapper);
    wrapper->stop(true);
    QVERIFY(!wrapper->isRunning());
    QVERIFY(!proctest::alive(pid));
    // It has the test object as parent and would otherwise live until the end of the program.
    delete wrapper;
}

void TestSrvWrapper::stopWithoutStartKillsNothing()
{
    // Runs the very file of the record, so a stop after a start would kill it.
    const auto own = startSleeper(WRAPCHILD);
    std::unique_ptr<BaseSrvWrapper> wrapper(createSrvWrapper(wrapchildRecord(), nullptr));
    MsgCapture capture;
    wrapper->stop(true);
    // Not even the warnings about processes looked at appear, so the search does not take place.
    QVERIFY(capture.all().isEmpty());
    QTest::qWait(100);
    QCOMPARE(own->state(), QProcess::Running);
    own->kill();
    own->waitForFinished(WAIT_MS);
}

void TestSrvWrapper::missingProgramIsNotStarted()
{
    ExeInstance record = wrapchildRecord();
    // The folder exists and only the file is missing, which makes the record invalid.
    record.setName(QStringLiteral("nothere"));
    QVERIFY(!record.isValid());
    std::unique_ptr<BaseSrvWrapper> wrapper(createSrvWrapper(record, nullptr));
    QSignalSpy started(wrapper.get(), &BaseSrvWrapper::started);
    MsgCapture capture;
    wrapper->start(true);
    QVERIFY(!wrapper->isRunning());
    // The start is refused before a QProcess is made, and silently.
    QVERIFY(wrapper->findChildren<QProcess *>().isEmpty());
    QCOMPARE(started.count(), 0);
    QVERIFY(capture.all().isEmpty());
}

void TestSrvWrapper::outputGoesToTheLog()
{
    mode_->set("stderr");
    EnvScope text("WRAPCHILD_TEXT");
    // Cyrillic on purpose: the text survives only if the child's bytes are decoded as UTF-8, where
    // plain ASCII would pass with many encodings.
    text.set("бумага кончилась");
    std::unique_ptr<BaseSrvWrapper> wrapper(createSrvWrapper(wrapchildRecord(), nullptr));
    MsgCapture capture;
    wrapper->start(true);
    QTRY_VERIFY_WITH_TIMEOUT(
        !capture.find(QtCriticalMsg, QStringLiteral("бумага кончилась")).isEmpty(), WAIT_MS);
    wrapper->stop(true);
}

void TestSrvWrapper::environment_data()
{
    QTest::addColumn<QByteArray>("libraryPath"); // "-" for unset
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QString>("wantLibraryPath"); // @DIR@ the program's and wrapper's folder
    QTest::addColumn<QString>("wantPath");
    QTest::newRow("both unset") << QByteArray("-") << QByteArray("-") << "@DIR@"
                                << "@DIR@";
    // The program's folder goes to the end of LD_LIBRARY_PATH but to the front of PATH: "/opt/x"
    // becomes "/opt/x:@DIR@" and "/usr/bin:/bin" becomes "@DIR@:/usr/bin:/bin".
    QTest::newRow("both set") << QByteArray("/opt/x") << QByteArray("/usr/bin:/bin")
                              << "/opt/x:@DIR@"
                              << "@DIR@:/usr/bin:/bin";
    // An empty value counts like an unset one. A leftover colon would add an empty element, which
    // both searches take as the current folder.
    QTest::newRow("both empty") << QByteArray("") << QByteArray("") << "@DIR@"
                                << "@DIR@";
}

void TestSrvWrapper::environment()
{
    QFETCH(QByteArray, libraryPath);
    QFETCH(QByteArray, path);
    QFETCH(QString, wantLibraryPath);
    QFETCH(QString, wantPath);
    const QString dir = QCoreApplication::applicationDirPath();
    // The rows use one "@DIR@" for the program's and the wrapper's folder, which works only while
    // the two are the same.
    QCOMPARE(QFileInfo(WRAPCHILD).absolutePath(), dir);
    mode_->set("print");
    EnvScope library("LD_LIBRARY_PATH");
    EnvScope pathVar("PATH");
    EnvScope plugins("QT_QPA_PLATFORM_PLUGIN_PATH");
    // A foreign value, to show that the supervisor replaces this variable and does not extend it
    // as it does the other two.
    plugins.set("/somewhere/else");
    if (libraryPath == "-")
        library.unset();
    else
        library.set(libraryPath);
    if (path == "-")
        pathVar.unset();
    else
        pathVar.set(path);
    // The blank in "a b" shows that params are passed on as separate arguments and not as one
    // command line to be split.
    std::unique_ptr<BaseSrvWrapper> wrapper(
        createSrvWrapper(wrapchildRecord({QStringLiteral("a b"), QStringLiteral("c")}), nullptr));
    MsgCapture capture;
    wrapper->start(true);
    // The last argument serves as the sign that the output has arrived; the log is split into
    // lines only after it.
    QTRY_VERIFY_WITH_TIMEOUT(capture.text().contains(QStringLiteral("ARG c")), WAIT_MS);
    const QStringList lines = capture.text().split(QLatin1Char('\n'));
    // Collects every match, so comparing with a list of one fails both for a missing variable and
    // for one printed twice.
    const auto value = [&lines](const QString &name) {
        // The line must begin with "ENV PATH=", so LD_LIBRARY_PATH is not taken for PATH.
        const QString lead = QStringLiteral("ENV ") + name + QLatin1Char('=');
        QStringList found;
        for (const QString &line : lines) {
            if (line.startsWith(lead))
                found << line.mid(lead.size());
        }
        return found;
    };
    QCOMPARE(value(QStringLiteral("QT_QPA_PLATFORM_PLUGIN_PATH")), QStringList{dir});
    QCOMPARE(value(QStringLiteral("LD_LIBRARY_PATH")),
             QStringList{QString(wantLibraryPath).replace(QStringLiteral("@DIR@"), dir)});
    QCOMPARE(value(QStringLiteral("PATH")),
             QStringList{QString(wantPath).replace(QStringLiteral("@DIR@"), dir)});
    QVERIFY(lines.contains(QStringLiteral("ARG a b")));
    wrapper->stop(true);
}

QTEST_GUILESS_MAIN(TestSrvWrapper)
#include "tst_srvwrapper.moc"
