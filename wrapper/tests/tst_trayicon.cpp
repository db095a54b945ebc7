// The tray icon in the test process, offscreen: the enabled state of the menu's entries for
// each program that runs, the service tool's and the cashier program's start and stop entries
// (the copies of wrapchild beside the test), "Выход", and the menu grabbed into a PNG.
#include "msgcapture.h"
#include "proctestsupport.h"
#include "srvmanifest/srvwrapper.h"
#include "trayicon.h"

#include <QAction>
#include <QApplication>
#include <QFontInfo>
#include <QMenu>
#include <QSignalSpy>
#include <QtTest>

#include <csignal>
#include <memory>

namespace {

// Upper limit in milliseconds for each wait. The waits return as soon as their condition holds, so
// only a failing test takes this long.
const int WAIT_MS = 20000;

// The path is absolute, so it can be compared with the target of /proc/PID/exe and does not depend
// on the working directory.
QString besideTest(const QString &name)
{
    return QCoreApplication::applicationDirPath() + QLatin1Char('/') + name;
}

// Folder and file name go in separately: the exe path is the test's folder without "wrapchild" at
// its end.
ExeInstance daemonRecord()
{
    ExeInstance record;
    record.setName(QStringLiteral("wrapchild"));
    record.setExePath(QCoreApplication::applicationDirPath());
    return record;
}

// Finds the process through the QObject tree, as the first QProcess below the wrapper. Gives 0 for
// a null wrapper, for one without a QProcess and for a process that is not running.
qint64 pidOf(BaseSrvWrapper *wrapper)
{
    const QList<QProcess *> processes =
        wrapper ? wrapper->findChildren<QProcess *>() : QList<QProcess *>();
    return processes.isEmpty() ? 0 : processes.first()->processId();
}

// The kernel ends each argument with a NUL. These become spaces and the last one is trimmed, so a
// program started without arguments reads as its bare path. Empty when the process is gone.
QString argumentsOf(qint64 pid)
{
    QFile file(QStringLiteral("/proc/%1/cmdline").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromLocal8Bit(file.readAll()).replace(QChar(0), QLatin1Char(' ')).trimmed();
}

} // namespace

class TestTrayIcon : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void iconAndHeader();
    void enabledStates_data();
    void enabledStates();
    void serviceToolAndCashierStartedBesideTheWrapper();
    void stopCashierEndsEveryProcessOfItsFile();
    void exitStopsAllAndEndsTheLoop();
    void menuPicture();

private:
    // The enabled states of entries 2 to 7, as "1" and "0".
    static QString states(const TrayIcon &tray);

    // Keeps the kill lines (one a process of the machine) out of the test's output.
    std::unique_ptr<MsgCapture> quiet_;
};

void TestTrayIcon::initTestCase()
{
    // Checked up front: a failure here keeps Qt Test from running the test functions, where a
    // missing program would only show as a timeout.
    for (const QString &name : {"wrapchild", "tolvaservice", "ledgerly"})
        QVERIFY2(QFileInfo(besideTest(name)).isExecutable(), qPrintable(name));
    // Programs started by the tests inherit this process's environment, so a value left over from
    // the calling shell would reach them.
    qunsetenv("WRAPCHILD_MODE");
    quiet_ = std::make_unique<MsgCapture>();
}

// Runs after each test function and each data row, failed ones too, so that no test begins while
// programs of the one before are still children of this process.
void TestTrayIcon::cleanup()
{
    for (const QString &name : {"wrapchild", "tolvaservice", "ledgerly"})
        QTRY_VERIFY_WITH_TIMEOUT(
            proctest::childrenOf(QCoreApplication::applicationPid(), besideTest(name)).isEmpty(),
            WAIT_MS);
}

// One character an entry, in pairs of start and stop: service, service tool, cashier program.
// "010010" means that only "stop service" and "start cashier program" are enabled.
QString TestTrayIcon::states(const TrayIcon &tray)
{
    QString out;
    for (const QAction *action :
         {tray.startServiceAction(), tray.stopServiceAction(), tray.startUtilAction(),
          tray.stopUtilAction(), tray.startCuiAction(), tray.stopCuiAction()})
        out += action->isEnabled() ? QLatin1Char('1') : QLatin1Char('0');
    return out;
}

void TestTrayIcon::iconAndHeader()
{
    TrayIcon tray;
    QVERIFY(!tray.isVisible());
    QCOMPARE(tray.toolTip(), QStringLiteral("Запуск приложений для касс Lumo-FR (v 1.2.3)"));
    QCOMPARE(QImage(QStringLiteral(":/icons/logo.png")).size(), QSize(48, 50));
    QVERIFY(!tray.icon().isNull());
    QCOMPARE(tray.contextMenu(), tray.menu());
    // Without a parent the menu is not deleted through Qt's object tree.
    QVERIFY(tray.menu()->parent() == nullptr);

    // Separators are written as "-", so the comparison covers the grouping and the order as well
    // as the texts.
    QStringList texts;
    for (const QAction *action : tray.menu()->actions())
        texts << (action->isSeparator() ? QStringLiteral("-") : action->text());
    QCOMPARE(texts,
             QStringList({"Kelvo Lumo-FR v1.2.3", "-", "Запустить сервис", "Остановить сервис", "-",
                          "Запустить сервисную программу", "Остановить сервисную программу", "-",
                          "Запустить интерфейс ККТ", "Остановить интерфейс ККТ", "-", "Выход"}));
    const QFont header = tray.headerAction()->font();
    QVERIFY(header.bold());
    QCOMPARE(header.weight(), QFont::Bold);
    QVERIFY(header.underline());
    QCOMPARE(header.styleHint(), QFont::Monospace);
    // A font set in points reports a pixel size of -1, so QFontInfo is asked for the size really
    // used. With a base of 12 pixels the header must have 24.
    const int base = QFontInfo(QAction().font()).pixelSize();
    QVERIFY(base > 0);
    QCOMPARE(header.pixelSize(), 2 * base);
    QVERIFY(tray.headerAction()->isEnabled());
    QVERIFY(tray.exitAction()->isEnabled());
    // Choosing the header does nothing.
    tray.headerAction()->trigger();
    // Both supervisors are null until their start entry is first used, so this shows that the
    // header started neither program.
    QVERIFY(!tray.utilWrapper() && !tray.cuiWrapper());
}

// The rows state one rule: the daemon and the service tool exclude each other, so while one runs
// neither can be started, and the cashier program depends on neither. With the service tool
// running, "000110" leaves its own stop and the cashier's start.
void TestTrayIcon::enabledStates_data()
{
    QTest::addColumn<QString>("running"); // daemon, util, cui, none or nomanifest
    QTest::addColumn<QString>("states");
    QTest::newRow("daemon running") << "daemon"
                                    << "010010";
    QTest::newRow("service tool running") << "util"
                                          << "000110";
    QTest::newRow("cashier program running") << "cui"
                                             << "101001";
    QTest::newRow("nothing running") << "none"
                                     << "101010";
    QTest::newRow("no valid manifest entry") << "nomanifest"
                                             << "101010";
}

void TestTrayIcon::enabledStates()
{
    QFETCH(QString, running);
    QFETCH(QString, states);
    TrayIcon tray;
    // Stays null in the "nomanifest" row, and that null is what setService() then gets. The row
    // expects the same states as "none".
    QPointer<BaseSrvWrapper> daemon;
    if (running != QLatin1String("nomanifest"))
        daemon = createSrvWrapper(daemonRecord(), &tray);
    tray.setService(daemon);
    if (running == QLatin1String("daemon"))
        daemon->start(true);
    else if (running == QLatin1String("util"))
        tray.startUtilAction()->trigger();
    else if (running == QLatin1String("cui"))
        tray.startCuiAction()->trigger();
    // The class name is needed in the call: the local variable fetched above hides the member
    // function of the same name.
    QTRY_COMPARE_WITH_TIMEOUT(TestTrayIcon::states(tray), states, WAIT_MS);
    if (running == QLatin1String("nomanifest")) {
        tray.startServiceAction()->trigger(); // does nothing
        QCOMPARE(TestTrayIcon::states(tray), states);
    }
    if (running == QLatin1String("daemon")) {
        // "Остановить сервис" enables both start entries again.
        tray.stopServiceAction()->trigger();
        // Compared without a wait: the entries must be up to date by the time trigger() returns.
        QCOMPARE(TestTrayIcon::states(tray), QStringLiteral("101010"));
    }
    // cleanup() waits for the row's programs to be gone, so the row leaves through exitApp() while
    // the tray still exists.
    tray.exitApp();
}

void TestTrayIcon::serviceToolAndCashierStartedBesideTheWrapper()
{
    TrayIcon tray;
    tray.startUtilAction()->trigger();
    tray.startCuiAction()->trigger();
    BaseSrvWrapper *util = tray.utilWrapper();
    BaseSrvWrapper *cui = tray.cuiWrapper();
    QVERIFY(util && cui);
    QVERIFY(util->isRunning() && cui->isRunning());
    QCOMPARE(util->exeInstance().fullPath(), besideTest(QStringLiteral("tolvaservice")));
    QCOMPARE(cui->exeInstance().fullPath(), besideTest(QStringLiteral("ledgerly")));
    // Read while both programs run, since a QProcess reports 0 once its process has ended.
    const qint64 utilPid = pidOf(util);
    const qint64 cuiPid = pidOf(cui);
    // These two checks also guard the kills below. For a pid of 0 the link target would be empty
    // and the test would end here, whereas kill() with 0 signals the test's whole process group.
    QCOMPARE(QFileInfo(QStringLiteral("/proc/%1/exe").arg(utilPid)).symLinkTarget(),
             besideTest(QStringLiteral("tolvaservice")));
    QCOMPARE(QFileInfo(QStringLiteral("/proc/%1/exe").arg(cuiPid)).symLinkTarget(),
             besideTest(QStringLiteral("ledgerly")));
    // No arguments. A process that has only just been started may not show its command line
    // yet under load: read it until it does.
    QTRY_COMPARE_WITH_TIMEOUT(argumentsOf(cuiPid), besideTest(QStringLiteral("ledgerly")), WAIT_MS);
    QTRY_COMPARE_WITH_TIMEOUT(argumentsOf(utilPid), besideTest(QStringLiteral("tolvaservice")),
                              WAIT_MS);
    QCOMPARE(states(tray), QStringLiteral("000101"));
    // Ended by themselves: never started again, and their entries come back.
    QSignalSpy utilStarted(util, &BaseSrvWrapper::started);
    // The spies are attached after the first start, so they count further starts only.
    QSignalSpy cuiStarted(cui, &BaseSrvWrapper::started);
    ::kill(pid_t(utilPid), SIGKILL);
    ::kill(pid_t(cuiPid), SIGKILL);
    QTRY_VERIFY_WITH_TIMEOUT(!util->isRunning() && !cui->isRunning(), WAIT_MS);
    // A restart that must not happen cannot be waited for, so a fixed time is given in which it
    // would show.
    QTest::qWait(300);
    QCOMPARE(utilStarted.count() + cuiStarted.count(), 0);
    QCOMPARE(states(tray), QStringLiteral("101010"));
    // A later start reuses the supervisor.
    tray.startCuiAction()->trigger();
    // The same pointer as before: the supervisor outlives its process and is not created anew.
    QCOMPARE(tray.cuiWrapper(), cui);
    QVERIFY(cui->isRunning());
    tray.exitApp();
}

void TestTrayIcon::stopCashierEndsEveryProcessOfItsFile()
{
    TrayIcon tray;
    tray.startCuiAction()->trigger();
    QProcess other;
    // This second cashier process belongs to the test and not to the tray, and must end all the
    // same, because it runs the same file. The service tool started below is the counterpart that
    // must survive.
    other.start(besideTest(QStringLiteral("ledgerly")), {});
    QVERIFY(other.waitForStarted(WAIT_MS));
    QProcess tool;
    tool.start(besideTest(QStringLiteral("tolvaservice")), {});
    QVERIFY(tool.waitForStarted(WAIT_MS));
    tray.stopCuiAction()->trigger();
    QVERIFY(!tray.cuiWrapper()->isRunning());
    QVERIFY(proctest::ended(other, WAIT_MS));
    QCOMPARE(tool.state(), QProcess::Running);
    // The service tool is still running here, yet its stop entry is off: a process started outside
    // the tray does not count as its own.
    QCOMPARE(states(tray), QStringLiteral("101010"));
    tool.kill();
    tool.waitForFinished(WAIT_MS);
}

void TestTrayIcon::exitStopsAllAndEndsTheLoop()
{
    TrayIcon tray;
    QPointer<BaseSrvWrapper> daemon = createSrvWrapper(daemonRecord(), &tray);
    tray.setService(daemon);
    daemon->start(true);
    // The service tool cannot be started from the menu while the daemon runs, so it is started
    // through its slot's supervisor after a stop of the daemon.
    tray.stopServiceAction()->trigger();
    tray.startUtilAction()->trigger();
    // Started through the supervisor, because the running service tool has disabled the start
    // entry. This way all three run at once, which the entries alone do not allow.
    daemon->start(true);
    tray.startCuiAction()->trigger();
    QVERIFY(daemon->isRunning() && tray.utilWrapper()->isRunning()
            && tray.cuiWrapper()->isRunning());
    // The timer fires only once exec() below is running, so the exit entry finds a loop to end.
    // Triggered directly before exec(), its quit would be lost and exec() would not return.
    QTimer::singleShot(0, tray.exitAction(), &QAction::trigger);
    QCOMPARE(QCoreApplication::exec(), 0);
    QVERIFY(!daemon->isRunning());
    QVERIFY(!tray.utilWrapper()->isRunning());
    QVERIFY(!tray.cuiWrapper()->isRunning());
}

void TestTrayIcon::menuPicture()
{
    TrayIcon tray;
    // popup() returns at once, whereas exec() would block until the menu is closed.
    tray.menu()->popup(QPoint(0, 0));
    QVERIFY(QTest::qWaitForWindowExposed(tray.menu()));
    const QPixmap picture = tray.menu()->grab();
    QVERIFY(!picture.isNull());
    // Written beside the test program under a fixed name, so each run replaces the picture of the
    // last.
    const QString path = QCoreApplication::applicationDirPath() + QStringLiteral("/tray-menu.png");
    QVERIFY(picture.save(path));
    qInfo().noquote() << "menu picture:" << path;
    // The header is drawn larger than the entries under it.
    const int headerHeight = tray.menu()->actionGeometry(tray.headerAction()).height();
    QVERIFY(headerHeight > tray.menu()->actionGeometry(tray.exitAction()).height());
    tray.menu()->close();
}

// The menu is a widget and needs the QApplication that this macro creates. The moc include after
// it is required because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TestTrayIcon)
#include "tst_trayicon.moc"
