// The cashier program's start: in this process through runLedgerlyRoot (the test cases run
// inside its event loop, after init and startUi; the login at the start is answered as su
// against the daemon fixture), and the program itself as a child process.

#include "client/tests/support/clienttestsupport.h"
#include "ledgerlyroot.h"
#include "support/ledgerlytestsupport.h"
#include "tests/harness/daemonfixture.h"
#include "widgets/ledgerlymainwindow.h"
#include "widgets/logindialog.h"

#include <QApplication>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QDirIterator>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTranslator>

#include <cstdio>
#include <cstdlib>
#include <memory>

class TestLedgerlyRoot : public QObject
{
    Q_OBJECT

private slots:
    void mainWindow();
    void identityAndLog();
    void translators();
    void secondRun();
    void childProcess();
};

void TestLedgerlyRoot::mainWindow()
{
    LedgerlyMainWindow *window = nullptr;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *w = qobject_cast<LedgerlyMainWindow *>(widget))
            window = w;
    }
    QVERIFY(window);
    QVERIFY(!window->parent());
    QVERIFY(QTest::qWaitForWindowExposed(window));
    QTRY_VERIFY(window->isMaximized());
    QCOMPARE(window->windowTitle(), QString());
    QCOMPARE(QGuiApplication::applicationDisplayName(),
             QStringLiteral("Кассовый терминал Кельво [Версия 1.2.3]"));
    QVERIFY(!QApplication::windowIcon().isNull());
    QVERIFY(ledgerlytest::saveGrab(window, QStringLiteral("main-window.png")));
}

void TestLedgerlyRoot::identityAndLog()
{
    QCOMPARE(QCoreApplication::applicationName(), QStringLiteral("ledgerly"));
    QCOMPARE(QCoreApplication::organizationName(), QStringLiteral("Kelvo"));
    QCOMPARE(QCoreApplication::organizationDomain(), QStringLiteral("kelvo.invalid"));
    QCOMPARE(QCoreApplication::applicationVersion(), QStringLiteral("1.2.3"));
    QCOMPARE(AppDirectories::rootPattern(), QStringLiteral("%1/kelvo/ledgerly/"));
    QTRY_VERIFY(ledgerlytest::readAll(ledgerlytest::programLogPath())
                    .contains(QLatin1String("ledgerly Kelvo kelvo.invalid")));
}

void TestLedgerlyRoot::translators()
{
    // One translator a name; under the tests' C locale none loads (Qt's own translations are
    // shipped in Russian only, the program's own not at all), so none is installed.
    const QList<QTranslator *> translators = LedgerlyRoot::instance()->findChildren<QTranslator *>(
        QString(), Qt::FindDirectChildrenOnly);
    QCOMPARE(translators.size(), 4);
    for (const QTranslator *translator : translators)
        QVERIFY(translator->isEmpty());
    QCOMPARE(QCoreApplication::translate("CashboxStatusWrapper", "%1 ч"), QStringLiteral("%1 ч"));
}

void TestLedgerlyRoot::secondRun()
{
    QVERIFY(LedgerlyRoot::instance());
    int argc = 1;
    char name[] = "ledgerly";
    char *argv[] = {name, nullptr};
    QCOMPARE(runLedgerlyRoot(argc, argv, "ledgerly"), -1);
    QVERIFY(LedgerlyRoot::instance());
    // Still one main window (its menus count as top-level widgets too).
    int windows = 0;
    for (QWidget *widget : QApplication::topLevelWidgets())
        windows += qobject_cast<LedgerlyMainWindow *>(widget) ? 1 : 0;
    QCOMPARE(windows, 1);
}

void TestLedgerlyRoot::childProcess()
{
    QTemporaryDir home;
    QVERIFY(home.isValid());
    const QString data = home.filePath(QStringLiteral("data"));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_DATA_HOME"), data);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    QProcess program;
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.start(QStringLiteral(LEDGERLY_PATH), QStringList());
    QVERIFY2(program.waitForStarted(), qPrintable(program.errorString()));
    const QString log = data + QStringLiteral("/kelvo/ledgerly/logs/")
                        + QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"))
                        + QStringLiteral("_ledgerly.log");
    QTRY_VERIFY_WITH_TIMEOUT(ledgerlytest::readAll(log).contains(QLatin1String("1.2.3")), 30000);
    const QString text = ledgerlytest::readAll(log);
    QVERIFY2(text.contains(QLatin1String("ledgerly Kelvo kelvo.invalid")), qPrintable(text));
    QCOMPARE(program.state(), QProcess::Running);
    program.kill();
    QVERIFY(program.waitForFinished());
    QVERIFY(!QFileInfo::exists(data + QStringLiteral("/kelvo/fr")));
}

// The tests run once the program's event loop has started; their result ends the loop.
static int testResult = -1;
static int testArgc = 0;
static char **testArgv = nullptr;

static std::unique_ptr<DaemonFixture> daemonFixture;
static constexpr int SHOWN_MS = 120000;

// Logs su in once the login dialog lists the daemon's cashiers.
static bool answerLogin(LoginDialog *dialog)
{
    auto *cashiers = dialog->findChild<QComboBox *>(QStringLiteral("cbCashier"));
    auto *password = dialog->findChild<QLineEdit *>(QStringLiteral("lePassword"));
    auto *login = dialog->findChild<QPushButton *>(QStringLiteral("pbLogin"));
    if (!cashiers || !password || !login || !dialog->isEnabled())
        return false;
    for (int i = 0; i < cashiers->count(); ++i) {
        if (cashiers->itemData(i).toMap().value(QStringLiteral("login"))
            == daemonFixture->suLogin()) {
            cashiers->setCurrentIndex(i);
            QTest::keyClicks(password, daemonFixture->suPassword());
            QTest::mouseClick(login, Qt::LeftButton);
            return true;
        }
    }
    return false;
}

// The first timer runs inside the login dialog's loop, before the handler's first reload: the
// daemon starts and the stored address points at it. The tests run once the login is done
// and the main window is shown, which is after its constructor has returned: a loop the
// constructor runs after the login (a request waited for) must not start them, or the window
// is not shown yet and the exit they end with is lost when the program's own loop starts.
static void startTests()
{
    QTimer::singleShot(0, []() {
        daemonFixture = std::make_unique<DaemonFixture>();
        if (!daemonFixture->prepare() || !daemonFixture->start()) {
            std::fprintf(stderr, "FAIL: daemon fixture: %s\n", qPrintable(daemonFixture->error()));
            QCoreApplication::exit(1);
            return;
        }
        clienttest::setAddress(QStringLiteral("127.0.0.1"), daemonFixture->port());
        auto *driver = new QTimer(QCoreApplication::instance());
        auto loggingIn = std::make_shared<bool>(false);
        QObject::connect(driver, &QTimer::timeout, [driver, loggingIn]() {
            static QDeadlineTimer deadline;
            if (auto *dialog = qobject_cast<LoginDialog *>(QApplication::activeModalWidget())) {
                if (!*loggingIn) {
                    *loggingIn = answerLogin(dialog);
                    deadline.setRemainingTime(SHOWN_MS);
                }
                return;
            }
            if (!*loggingIn || QApplication::activeModalWidget())
                return;
            bool shown = false;
            for (QWidget *widget : QApplication::topLevelWidgets())
                shown =
                    shown || (qobject_cast<LedgerlyMainWindow *>(widget) && widget->isVisible());
            if (!shown) {
                if (!deadline.hasExpired())
                    return;
                // The constructor's loop may still run: an exit from here could be lost.
                std::fprintf(stderr, "FAIL: no main window shown within %d ms of the login\n",
                             SHOWN_MS);
                std::_Exit(1);
            }
            driver->stop();
            TestLedgerlyRoot tests;
            testResult = QTest::qExec(&tests, testArgc, testArgv);
            daemonFixture.reset();
            QCoreApplication::exit(testResult);
        });
        driver->start(50);
    });
}

int main(int argc, char *argv[])
{
    testArgc = argc;
    testArgv = argv;
    qAddPreRoutine(startTests);
    int programArgc = 1;
    char name[] = "ledgerly";
    char *programArgv[] = {name, nullptr};
    const int result = runLedgerlyRoot(programArgc, programArgv, "ledgerly");
    if (LedgerlyRoot::instance()) {
        std::fprintf(stderr, "FAIL: the root outlived runLedgerlyRoot\n");
        return 1;
    }
    if (result != testResult) {
        std::fprintf(stderr, "FAIL: runLedgerlyRoot gave %d, not the loop's %d\n", result,
                     testResult);
        return 1;
    }
    return testResult;
}

#include "tst_ledgerlyroot.moc"
