/*
 * Drives the service tool's window by simulated clicks and key presses and checks what comes out
 * at both ends: the message boxes, panes and widget states on one side, the requests and state
 * held by the register emulator on the other. For every test row the emulator is started on a
 * fresh link before the window is built, because the window finds that link through an environment
 * variable. Most tests then open the port, prepare the emulator's answer, start catching boxes and
 * press a button by its object name. Since the replies come over a terminal, results are polled up
 * to a shared time limit. Two tests need another process: the start-up test runs the built tool
 * itself, and the first-geometry test runs itself again on a screen of a given size.
 */
#include <QtTest>

#include "fr/frwrapper.h"
#include "registeremulator.h"
#include "rootwidget.h"
#include "servicetestsupport.h"
#include "tests/harness/offscreenchild.h"
#include "tests/testsupport.h"
#include "widgets/portform.h"
#include "widgets/settingswidget.h"

#include <QApplication>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QToolButton>

#include <sys/stat.h>
#include <unistd.h>

using Entry = RegisterEmulator::JournalEntry;
using servicetest::BoxCatcher;
using servicetest::child;
using servicetest::saveGrab;
using testsupport::hex;

namespace {

// Upper limit for one polled wait, in milliseconds. The QTRY macros return as soon as their
// condition holds, so a large value costs time just when a test is about to fail; it must stay
// well above the 1500 ms reply delay used in busyState.
const int WAIT_MS = 10000;

} // namespace

// The service tool's window against the emulator over a real pseudo-terminal.
class TestServiceWindow : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs initTestCase once, and init and cleanup around every data row, so no row sees
    // the emulator state, journal or scripted answers of another.
    void initTestCase();
    void init();
    void cleanup();

    // A slot ending in _data fills the table for the slot of the same name, which then runs once
    // per row; the pairing is by name, so both have to be renamed together.
    void startUp_data();
    void startUp();
    void title();
    void cancelDocument();
    void cancelWithoutPort();
    void busyState();
    void portForm();
    void extraPorts();
    void status_data();
    void status();
    void statusFailures_data();
    void statusFailures();
    void regDataOrdinal();
    void fullStatusFailingHalfWay_data();
    void fullStatusFailingHalfWay();
    void cleanStorage_data();
    void cleanStorage();
    void settingsPaper_data();
    void settingsPaper();
    void settingsRounding();
    void settingsClock();
    void settingsSerial();
    void reports_data();
    void reports();
    void reportsNumberAndCash();
    void fitsSmallScreen_data();
    void fitsSmallScreen();
    void firstGeometry_data();
    void firstGeometry();
    void grabs();

private:
    // The window with the emulator's link chosen and "Открыть" pressed.
    void openWindow();
    // The payloads of the requests with this command code that the emulator has received so far,
    // oldest first. Commands that carry the cashier and password start with five bytes for them,
    // which is why many checks look at mid(5); others, such as 0x44 and 0x60, start with their own
    // data.
    QList<QByteArray> requests(quint16 code) const;
    QStringList printJournal() const;
    // Sets the result code and data the emulator gives for a command. With the default empty data,
    // a result of 0 stands for a success that brings nothing back, which settingsRounding relies
    // on.
    void script(quint16 code, quint16 result, const QByteArray &data = QByteArray());
    void press(QWidget *root, const char *name);

    // Holds both the emulator's link and the print journal, so it has to outlive the emulator and
    // the window. The members are declared in that order, and destruction in reverse order matches
    // what cleanup does by hand.
    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<RegisterEmulator> emu_;
    std::unique_ptr<RootWidget> window_;
    QString link_;
};

void TestServiceWindow::initTestCase()
{
    // The locale is fixed before any widget exists, so numbers and dates do not depend on the
    // settings of the machine running the tests.
    testsupport::useCLocale();
    // The version is set here because the window puts it in its title; title() expects exactly
    // this string in brackets.
    QCoreApplication::setApplicationVersion(QStringLiteral("1.2.3"));
    // Queued signals can carry a type only when it is registered with the meta-object system, and
    // the name given must match the one used in the signal's signature.
    qRegisterMetaType<FsReq>("FsReq");
    qRegisterMetaType<FsRep>("FsRep");
}

void TestServiceWindow::init()
{
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    link_ = QDir(dir_->path()).filePath(QStringLiteral("ttyFR0"));
    emu_ = std::make_unique<RegisterEmulator>();
    QString error;
    // The emulator runs in its own thread, so it can answer while the test's thread is inside a
    // click or a message box.
    QVERIFY2(emu_->startThread(link_, &error), qPrintable(error));
    QVERIFY(emu_->setPrintJournalFile(QDir(dir_->path()).filePath(QStringLiteral("print.txt"))));
    // Has to be set before a window or PortForm is built, as the tests then look the link up in
    // the port list straight after construction. A pseudo-terminal link in a temporary folder is
    // not a port the system would list by itself.
    qputenv(PortForm::EXTRA_PORTS_VARIABLE, link_.toLocal8Bit());
}

// Takes things down in the reverse order of their use: the window lets go of the port first, then
// the emulator ends, and last the folder with the link and journal is removed. The variable is
// dropped so that it cannot name a link that is gone.
void TestServiceWindow::cleanup()
{
    window_.reset();
    emu_.reset();
    dir_.reset();
    qunsetenv(PortForm::EXTRA_PORTS_VARIABLE);
}

// Builds the window after init has published the link, selects the link by its text and presses
// the open button. The enabled close button is the sign that the port form took the port; no
// request has to be answered for that.
void TestServiceWindow::openWindow()
{
    window_ = std::make_unique<RootWidget>();
    window_->show();
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    auto *port = child<QComboBox>(window_.get(), "cbPort");
    const int index = port->findText(link_);
    QVERIFY(index >= 0);
    port->setCurrentIndex(index);
    press(window_.get(), "pbOpen");
    QVERIFY(child<QPushButton>(window_.get(), "pbClose")->isEnabled());
}

// Clicks a button wherever it sits, bringing its tab page to the front first. A widget on a hidden
// page is not visible and could not be clicked. If the click opens a message box, the call returns
// after that box is closed, so a BoxCatcher has to exist beforehand.
void TestServiceWindow::press(QWidget *root, const char *name)
{
    QAbstractButton *button = child<QAbstractButton>(root, name);
    QWidget *tab = button->parentWidget();
    // A tab page is recognised by its grandparent: QTabWidget keeps its pages in an inner stacked
    // widget, so page, stack, tab widget is the chain looked for. Reaching a direct child of root
    // without a match gives null, meaning that the button lies outside the tabs and no page is
    // switched.
    while (tab && !qobject_cast<QTabWidget *>(tab->parentWidget()->parentWidget()))
        tab = tab->parentWidget() == root ? nullptr : tab->parentWidget();
    if (tab)
        child<QTabWidget>(root, "tabWidget")->setCurrentWidget(tab);
    // The window disables parts of itself while a command runs, and a click on a disabled button
    // does nothing. Waiting here lets a test press one button after another without its own pause.
    QTRY_VERIFY_WITH_TIMEOUT(button->isEnabled() && button->isVisible(), WAIT_MS);
    QTest::mouseClick(button, Qt::LeftButton);
}

QList<QByteArray> TestServiceWindow::requests(quint16 code) const
{
    return servicetest::requests(*emu_, code);
}

// Reads the journal anew at every call, so it can be polled while the emulator is still writing. A
// file that cannot be opened gives an empty list, which a polling caller takes as nothing printed
// yet.
QStringList TestServiceWindow::printJournal() const
{
    QFile file(QDir(dir_->path()).filePath(QStringLiteral("print.txt")));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

void TestServiceWindow::script(quint16 code, quint16 result, const QByteArray &data)
{
    servicetest::script(*emu_, code, result, data);
}

void TestServiceWindow::startUp_data()
{
    // Mode 0 means that the folder is not made beforehand; any other value is the permission set
    // on it before the tool starts. The linked row puts a symbolic link in the folder's place
    // instead.
    QTest::addColumn<bool>("linked");
    QTest::addColumn<int>("mode");
    QTest::newRow("fresh temporary folder") << false << 0;
    QTest::newRow("own folder open to all") << false << 0777;
    QTest::newRow("kelvotolva a symbolic link") << true << 0;
}

// Checks where the tool puts its log and with which permissions. A missing folder is made and an
// own folder that is too open is narrowed, both ending at 0700, while a symbolic link is left
// alone and a second folder with the user's id in its name is used.
void TestServiceWindow::startUp()
{
    QFETCH(bool, linked);
    QFETCH(int, mode);
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    const QString shared = tmp.filePath(QStringLiteral("kelvotolva"));
    const QString elsewhere = tmp.filePath(QStringLiteral("elsewhere"));
    QString folder = shared;
    if (mode != 0) {
        QVERIFY(QDir().mkpath(shared));
        // The mode is set by chmod because the permissions given by mkpath depend on the process's
        // umask, and 0777 would usually come out narrower.
        QCOMPARE(::chmod(QFile::encodeName(shared).constData(), mode_t(mode)), 0);
    }
    if (linked) {
        QVERIFY(QDir().mkpath(elsewhere));
        QCOMPARE(::chmod(QFile::encodeName(elsewhere).constData(), 0755), 0);
        QVERIFY(QFile::link(elsewhere, shared));
        // For user id 1000 this gives kelvotolva-1000 beside the link.
        folder = shared + QStringLiteral("-%1").arg(::getuid());
    }
    QProcess tool;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // TMPDIR moves the tool's temporary folder into this row's own one, so the real shared folder
    // is neither read nor changed, and the offscreen platform lets the tool start without a
    // display.
    env.insert(QStringLiteral("TMPDIR"), tmp.path());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    tool.setProcessEnvironment(env);
    tool.start(QStringLiteral(TOLVASERVICE_PATH), {});
    QVERIFY(tool.waitForStarted());
    const QString logName = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd_"))
                            + QStringLiteral("КЕЛЬВО ТОЛВА СЕРВИС.log");
    QFile log(QDir(folder).filePath(logName));
    // Opens the file again for every poll, since the tool creates it some time after starting.
    // Until then the result is empty and the wait goes on.
    const auto logText = [&log] {
        QFile file(log.fileName());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    QTRY_VERIFY_WITH_TIMEOUT(logText().contains("Start logging"), WAIT_MS);
    // The tool is a window program that would keep running, so it is ended once the log shows it
    // got far enough. The permissions are looked at afterwards, when nothing changes them any
    // more.
    tool.kill();
    tool.waitForFinished();

    struct stat info
    {};
    // lstat does not follow links, so a symbolic link at this path would fail the directory check,
    // where stat would report the link's target. The mask 07777 also takes in the set-id and
    // sticky bits, so the mode has to be exactly 0700.
    QCOMPARE(::lstat(QFile::encodeName(folder).constData(), &info), 0);
    QVERIFY(S_ISDIR(info.st_mode));
    QCOMPARE(int(info.st_mode & 07777), 0700);
    QCOMPARE(::stat(QFile::encodeName(log.fileName()).constData(), &info), 0);
    QCOMPARE(int(info.st_mode & 07777), 0600);
    if (linked) {
        // The link's target is left as it was: neither filled nor narrowed.
        QVERIFY(QDir(elsewhere).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
        QCOMPARE(::stat(QFile::encodeName(elsewhere).constData(), &info), 0);
        QCOMPARE(int(info.st_mode & 07777), 0755);
    }
}

void TestServiceWindow::title()
{
    RootWidget window;
    QCOMPARE(window.windowTitle(), QStringLiteral("Кельво ТОЛВА СЕРВИС [1.2.3]"));
    // The window is never shown here, so isVisible would be false for any of its children.
    // isVisibleTo asks whether the bar would appear along with the window, which is what tells a
    // hidden bar apart.
    QVERIFY(!child<QProgressBar>(&window, "progressBar")->isVisibleTo(&window));
}

// Follows one command through success and failure, and checks the exchange log as well as the box.
// The catcher collects boxes over the whole test, so the second answer is found at index 1.
void TestServiceWindow::cancelDocument()
{
    openWindow();
    BoxCatcher boxes;
    auto *log = child<QTextBrowser>(window_.get(), "tbLog");
    press(window_.get(), "pbCancelDoc");
    QTRY_COMPARE_WITH_TIMEOUT(boxes.boxes.size(), 1, WAIT_MS);
    QCOMPARE(boxes.boxes.at(0), QStringLiteral("Отмена открытого документа / Успешно!"));
    QCOMPARE(requests(0x06).size(), 1);
    const QString html = log->toHtml();
    // Searching the HTML for the colours checks the order of the log rows: a blue one has to come
    // before the first red one.
    const int blue = html.indexOf(QStringLiteral("#0000ff"));
    const int red = html.indexOf(QStringLiteral("#ff0000"));
    QVERIFY2(blue >= 0 && red > blue, qPrintable(html));
    // The command code is logged low byte first, so 0x0006 appears as 06 00.
    QVERIFY(log->toPlainText().contains(QStringLiteral("06 00")));
    // The log has to follow its newest rows, so the scroll bar must be at its end after the
    // exchange.
    QCOMPARE(log->verticalScrollBar()->value(), log->verticalScrollBar()->maximum());

    // The same command now gets an error result, which must change both the box's text and its
    // icon.
    script(0x06, 0x0235);
    press(window_.get(), "pbCancelDoc");
    QTRY_COMPARE_WITH_TIMEOUT(boxes.boxes.size(), 2, WAIT_MS);
    QCOMPARE(boxes.boxes.at(1),
             QStringLiteral("Отмена открытого документа / Ошибка отмены открытого документа"));
    QCOMPARE(boxes.icons.at(1), QMessageBox::Critical);

    press(window_.get(), "pbCleanLog");
    QVERIFY(log->toPlainText().isEmpty());
}

// No port is opened in this window, so the emulator takes no part. The command still has to end in
// the ordinary error box, with the code of the failure written to the log.
void TestServiceWindow::cancelWithoutPort()
{
    qunsetenv(PortForm::EXTRA_PORTS_VARIABLE);
    RootWidget window;
    window.show();
    BoxCatcher boxes;
    press(&window, "pbCancelDoc");
    QTRY_COMPARE_WITH_TIMEOUT(boxes.boxes.size(), 1, WAIT_MS);
    QCOMPARE(boxes.boxes.at(0),
             QStringLiteral("Отмена открытого документа / Ошибка отмены открытого документа"));
    QVERIFY(child<QTextBrowser>(&window, "tbLog")
                ->toPlainText()
                .contains(QStringLiteral("Ошибка 01fd")));
}

void TestServiceWindow::busyState()
{
    openWindow();
    RegisterEmulator::Fault fault;
    // The emulator holds the first byte of its reply for 1500 ms. With the probe firing every 50
    // ms there is room for about thirty looks at the busy window.
    QVERIFY(RegisterEmulator::parseFault(QStringLiteral("first-byte-delay=1500"), fault));
    emu_->addFault(fault);
    BoxCatcher boxes;
    auto *bar = child<QProgressBar>(window_.get(), "progressBar");
    // The press returns once its box is closed: what the window showed meanwhile is taken
    // while the emulator holds its reply.
    QString busy;
    QTimer probe;
    connect(&probe, &QTimer::timeout, this, [&] {
        // Just the first look with the progress bar visible is kept; later ticks leave the text
        // and the picture as they are.
        if (!bar->isVisible() || !busy.isEmpty())
            return;
        QWidget *w = window_.get();
        // Booleans are written as 0 or 1, so one string comparison covers five widgets and a
        // failure shows all of their states at once. The tabs, port form and cancel button must be
        // locked, while the last two stay usable during an exchange.
        busy = QStringLiteral("tabs %1 port %2 cancel %3 firmware %4 clean %5")
                   .arg(child<QTabWidget>(w, "tabWidget")->isEnabled())
                   .arg(child<PortForm>(w, "wPort")->isEnabled())
                   .arg(child<QPushButton>(w, "pbCancelDoc")->isEnabled())
                   .arg(child<QPushButton>(w, "pbFirware")->isEnabled())
                   .arg(child<QPushButton>(w, "pbCleanLog")->isEnabled());
        saveGrab(w, QStringLiteral("servicewindow-busy.png"));
    });
    probe.start(50);
    press(window_.get(), "pbCancelDoc");
    QTRY_COMPARE_WITH_TIMEOUT(boxes.boxes.size(), 1, WAIT_MS);
    QCOMPARE(busy, QStringLiteral("tabs 0 port 0 cancel 0 firmware 1 clean 1"));
    // The bar may still be visible for a moment after the box is closed, so its end is polled. The
    // tabs must be usable again by then.
    QTRY_VERIFY_WITH_TIMEOUT(!bar->isVisible(), WAIT_MS);
    QVERIFY(child<QTabWidget>(window_.get(), "tabWidget")->isEnabled());
}

// Checks the default cashier and password, how the password is masked, and that typed values reach
// the head of the next request. Reloading the port list must also close the port.
void TestServiceWindow::portForm()
{
    openWindow();
    auto *cashier = child<QSpinBox>(window_.get(), "sbCashier");
    auto *pin = child<QSpinBox>(window_.get(), "sbPassword");
    QCOMPARE(cashier->value(), 20);
    QCOMPARE(pin->value(), 58);
    QCOMPARE(pin->findChild<QLineEdit *>()->echoMode(), QLineEdit::Password);
    QVERIFY(!pin->findChild<QLineEdit *>()->displayText().contains(QLatin1Char('5')));

    // Selecting the old value first makes the typed digits replace it instead of being added to 20
    // or 58.
    cashier->setFocus();
    cashier->selectAll();
    QTest::keyClicks(cashier, "7");
    pin->setFocus();
    pin->selectAll();
    QTest::keyClicks(pin, "12345");
    BoxCatcher boxes;
    // The error answer makes this print end in a box, which gives the test a definite point to
    // wait for; what matters here is the request that was sent.
    script(0x105, 0x508);
    child<QComboBox>(window_.get(), "cbReportType")->setCurrentIndex(2);
    press(window_.get(), "pbPrint");
    QTRY_COMPARE_WITH_TIMEOUT(boxes.boxes.size(), 1, WAIT_MS);
    const QList<QByteArray> sent = requests(0x105);
    QCOMPARE(sent.size(), 1);
    // The head is one byte of cashier and four bytes of password, low byte first: 7 is 07, and
    // 12345 is 0x3039, sent as 39 30 00 00.
    QCOMPARE(sent.at(0).left(5), hex("07 39 30 00 00"));

    press(window_.get(), "tbReload");
    QVERIFY(child<QPushButton>(window_.get(), "pbOpen")->isEnabled());
    QVERIFY(!child<QPushButton>(window_.get(), "pbClose")->isEnabled());
}

void TestServiceWindow::extraPorts()
{
    const QString missing = QDir(dir_->path()).filePath(QStringLiteral("missing"));
    // The variable holds several paths separated by colons. A path that does not exist must be
    // left out, and one that does is put after the ports already listed.
    qputenv(PortForm::EXTRA_PORTS_VARIABLE, (link_ + QLatin1Char(':') + missing).toLocal8Bit());
    PortForm form;
    auto *ports = child<QComboBox>(&form, "cbPort");
    QVERIFY(ports->findText(link_) >= 0);
    QCOMPARE(ports->findText(missing), -1);
    QCOMPARE(ports->itemText(ports->count() - 1), link_);

    FsWrapper wrapper;
    form.setFsWrapper(&wrapper);
    QTest::mouseClick(child<QPushButton>(&form, "pbOpen"), Qt::LeftButton);
    QVERIFY(wrapper.isOpen());
    QCOMPARE(wrapper.portName(), ports->currentText());
    // Picking another port must close the open one, so that the wrapper is never open on a name
    // the form no longer shows. Where the emulator's link is the sole entry there is nothing to
    // switch to and this step is skipped.
    if (ports->count() > 1) {
        ports->setCurrentIndex(ports->currentIndex() == 0 ? 1 : 0);
        QVERIFY(!wrapper.isOpen());
        QVERIFY(child<QPushButton>(&form, "pbOpen")->isEnabled());
    }
    // With nothing listed, "Открыть" opens a link on an empty name.
    ports->clear();
    // Emptying the list also changes the current port, so the wrapper is closed by that. The open
    // state after the next press shows that isOpen does not depend on a usable device name.
    QVERIFY(!wrapper.isOpen());
    QTest::mouseClick(child<QPushButton>(&form, "pbOpen"), Qt::LeftButton);
    QVERIFY(wrapper.isOpen());
    QCOMPARE(wrapper.portName(), QString());
}

void TestServiceWindow::status_data()
{
    QTest::addColumn<QByteArray>("button");
    QTest::addColumn<QString>("shown");
    // An empty second column means that any added text will do; a filled one must also appear in
    // the pane.
    QTest::newRow("serial") << QByteArray("pbGetSerial") << QString();
    QTest::newRow("firmware") << QByteArray("pbFirmware") << QStringLiteral("Версия ПО: ");
    QTest::newRow("storage") << QByteArray("pbStatus") << QString();
    QTest::newRow("shift") << QByteArray("pbCycle") << QString();
    QTest::newRow("shift counters") << QByteArray("pbCycleCounters") << QString();
    QTest::newRow("storage counters") << QByteArray("pbFiscCounters") << QString();
    QTest::newRow("full status") << QByteArray("pbFullFsStatus") << QString();
    QTest::newRow("cash") << QByteArray("pbCashboxCash") << QString();
}

// Presses one status button and expects its answer under the text already in the pane, with no box
// on success.
void TestServiceWindow::status()
{
    QFETCH(QByteArray, button);
    QFETCH(QString, shown);
    openWindow();
    BoxCatcher boxes;
    auto *browser = child<QTextBrowser>(child<QWidget>(window_.get(), "tabStatus"), "textBrowser");
    // The marker is six characters long, so a size above 6 means that something was added.
    // setPlainText leaves the cursor at the start; moving it to the end puts text inserted at the
    // cursor after the marker.
    browser->setPlainText(QStringLiteral("before"));
    browser->moveCursor(QTextCursor::End);
    press(window_.get(), button.constData());
    QTRY_VERIFY_WITH_TIMEOUT(browser->toPlainText().size() > 6, WAIT_MS);
    QVERIFY(boxes.boxes.isEmpty());
    QVERIFY(browser->toPlainText().startsWith(QStringLiteral("before")));
    if (!shown.isEmpty())
        QVERIFY(browser->toPlainText().contains(shown));
    press(window_.get(), "pbClean");
    QVERIFY(browser->toPlainText().isEmpty());
}

void TestServiceWindow::statusFailures_data()
{
    QTest::addColumn<QByteArray>("button");
    QTest::addColumn<quint16>("code");
    // The expected box as the catcher records it: title, slash, text. The code is the request that
    // gets the error result, and it has to be one that the row's button really sends.
    QTest::addColumn<QString>("box");
    QTest::newRow("serial") << QByteArray("pbGetSerial") << quint16(0x131)
                            << QStringLiteral("Чтение ЗН ККТ / Ошибка чтения ЗН ККТ");
    QTest::newRow("firmware") << QByteArray("pbFirmware") << quint16(0x133)
                              << QStringLiteral(
                                     "Чтение версии ПО ККТ / Ошибка чтения версии ПО ККТ");
    QTest::newRow("storage") << QByteArray("pbStatus") << quint16(0x30)
                             << QStringLiteral("Чтение состояния ФН / Ошибка чтения состояния ФН");
    QTest::newRow("shift") << QByteArray("pbCycle") << quint16(0x10)
                           << QStringLiteral(
                                  "Чтение состояния смены ФН / Ошибка чтения состояния смены ФН");
    QTest::newRow("counters") << QByteArray("pbFiscCounters") << quint16(0x36)
                              << QStringLiteral(
                                     "Чтение счетчиков ККТ / Ошибка чтения счетчиков ККТ");
    QTest::newRow("registration")
        << QByteArray("pbRegData") << quint16(0x32)
        << QStringLiteral(
               "Запрос параметров регистрации/перерегистрации ККТ / ККТ не активирована");
    QTest::newRow("cash") << QByteArray("pbCashboxCash") << quint16(0x1A2)
                          << QStringLiteral("Чтение информации о наличности / Ошибка чтения "
                                            "информации о наличности");
    QTest::newRow("clean") << QByteArray("pbCleanFs") << quint16(0x60)
                           << QStringLiteral("Ошибка очистки МГМ / Ошибка очистки мгм");
}

void TestServiceWindow::statusFailures()
{
    QFETCH(QByteArray, button);
    QFETCH(quint16, code);
    QFETCH(QString, box);
    openWindow();
    // The answer is set after the port is open and before the press, so that the failure meets the
    // request sent by the button.
    script(code, 0x0235);
    BoxCatcher boxes;
    press(window_.get(), button.constData());
    QTRY_COMPARE_WITH_TIMEOUT(boxes.boxes.size(), 1, WAIT_MS);
    QCOMPARE(boxes.boxes.at(0), box);
    QCOMPARE(boxes.icons.at(0), QMessageBox::Critical);
    if (code == 0x10) // the shift button asks the dates also after a failure
        QTRY_COMPARE_WITH_TIMEOUT(requests(0x100).size(), 1, WAIT_MS);
}

// Reads the registration data from a filled archive. The ordinal in the follow-up requests has to
// come from the answer to 0x32, so the expected value is the number of registrations in the
// emulator's state.
void TestServiceWindow::regDataOrdinal()
{
    emu_->setState(EmuState::archiveFixture());
    openWindow();
    BoxCatcher boxes;
    press(window_.get(), "pbRegData");
    QTRY_VERIFY_WITH_TIMEOUT(!requests(0x32).isEmpty(), WAIT_MS);
    // The tabs are enabled before the work as well as after it. Waiting first for a sign that the
    // work has begun, and then a little longer, keeps the enabled check below from passing too
    // early.
    QTRY_VERIFY_WITH_TIMEOUT(!child<QPushButton>(window_.get(), "pbRegData")->isEnabled()
                                 || !requests(0x44).isEmpty() || !boxes.boxes.isEmpty(),
                             WAIT_MS);
    QTest::qWait(100);
    QTRY_VERIFY_WITH_TIMEOUT(child<QTabWidget>(window_.get(), "tabWidget")->isEnabled(), WAIT_MS);
    // Every registration-parameter read names the ordinal 0x32 reported: the latest.
    QVERIFY(!requests(0x44).isEmpty());
    for (const QByteArray &data : requests(0x44)) {
        // These requests have no cashier and password head, so the ordinal is byte 0 of three. The
        // cast to quint8 avoids a negative number for values above 127 where char is signed.
        QCOMPARE(data.size(), 3);
        QCOMPARE(quint8(data.at(0)), quint8(emu_->state().archive.registrations.size()));
    }
    QVERIFY(boxes.boxes.isEmpty());
}

void TestServiceWindow::fullStatusFailingHalfWay_data()
{
    QTest::addColumn<quint16>("failing");
    // The commands that must each have been sent once, ending with the failing one; next is the
    // command that would have followed. In the first row 0x31, 0x3A and 0x30 succeed, 0x32 fails,
    // and 0x3B must not be sent.
    QTest::addColumn<QList<quint16>>("asked");
    QTest::addColumn<quint16>("next");
    QTest::newRow("lifetime, fourth step")
        << quint16(0x32) << QList<quint16>{0x31, 0x3A, 0x30, 0x32} << quint16(0x3B);
    QTest::newRow("version, sixth step")
        << quint16(0x33) << QList<quint16>{0x31, 0x3A, 0x30, 0x32, 0x3B, 0x33} << quint16(0x3F);
}

// The full status is read by a chain of commands. A failure in the middle must stop the chain with
// a single box, yet leave the part already read in the pane.
void TestServiceWindow::fullStatusFailingHalfWay()
{
    QFETCH(quint16, failing);
    QFETCH(QList<quint16>, asked);
    QFETCH(quint16, next);
    openWindow();
    script(failing, 0x0235);
    BoxCatcher boxes;
    auto *browser = child<QTextBrowser>(window_.get(), "textBrowser");
    press(window_.get(), "pbFullFsStatus");
    QTRY_COMPARE_WITH_TIMEOUT(boxes.boxes.size(), 1, WAIT_MS);
    QCOMPARE(boxes.boxes.at(0), QStringLiteral("Чтение состояния ФН / Ошибка чтения состояния ФН"));
    // The number, versions and status read before the failing step are shown, and the red
    // error row with the failing command's code under them.
    const QString shown = browser->toPlainText();
    QVERIFY2(shown.contains(emu_->state().serial), qPrintable(shown));
    QVERIFY2(shown.contains(QStringLiteral("Ошибка получения статуса:")), qPrintable(shown));
    QVERIFY2(browser->toHtml().contains(QStringLiteral("#ff0000")), qPrintable(browser->toHtml()));
    for (const quint16 code : asked)
        QCOMPARE(requests(code).size(), 1);
    QVERIFY(requests(next).isEmpty());
    // The code goes into the picture's name in base 16, so 0x32 gives
    // servicewindow-full-status-0x32.png and the rows do not overwrite each other.
    QVERIFY(saveGrab(window_.get(),
                     QStringLiteral("servicewindow-full-status-0x%1.png").arg(failing, 0, 16)));
}

void TestServiceWindow::cleanStorage_data()
{
    QTest::addColumn<int>("versionType");
    QTest::addColumn<QString>("box");
    QTest::newRow("debug storage") << 0 << QStringLiteral("Очистка МГМ / Успешно");
    QTest::newRow("production storage")
        << 1 << QStringLiteral("Ошибка очистки МГМ / Ошибка очистки мгм");
}

// Sends the same cleaning request to both kinds of storage. The emulator carries it out for
// version type 0 and refuses it for 1, so the two rows check opposite outcomes in the box and in
// the state.
void TestServiceWindow::cleanStorage()
{
    QFETCH(int, versionType);
    QFETCH(QString, box);
    EmuState state = EmuState::archiveFixture();
    state.storage.versionType = quint8(versionType);
    emu_->setState(state);
    // Counted before the press, to show afterwards that a refusal left the archive as it was.
    const int documents = state.archive.documents.size();
    openWindow();
    BoxCatcher boxes;
    press(window_.get(), "pbCleanFs");
    QTRY_COMPARE_WITH_TIMEOUT(boxes.boxes.size(), 1, WAIT_MS);
    QCOMPARE(boxes.boxes.at(0), box);
    QCOMPARE(requests(0x60), QList<QByteArray>{hex("16")});
    const EmuState after = emu_->state();
    QCOMPARE(int(after.storage.versionType), versionType);
    // The serial number and version type must survive the cleaning in both rows, while phase and
    // documents change for the debug storage alone.
    QCOMPARE(after.serial, state.serial);
    if (versionType == 0) {
        QCOMPARE(boxes.icons.at(0), QMessageBox::Information);
        QCOMPARE(after.phase, quint8(1));
        QVERIFY(after.archive.documents.isEmpty());
    } else {
        QCOMPARE(boxes.icons.at(0), QMessageBox::Critical);
        QCOMPARE(after.archive.documents.size(), documents);
        QCOMPARE(after.phase, state.phase);
    }
}

void TestServiceWindow::settingsPaper_data()
{
    // The stored byte, the width shown for it and the byte written back. The rows sit on both
    // sides of the boundary: 60 still shows as 60 mm and 61 already as 80 mm, so a value in
    // between is written back as one of the two widths.
    QTest::addColumn<int>("byte");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<int>("written");
    QTest::newRow("0") << 0 << QStringLiteral("60 мм") << 60;
    QTest::newRow("60") << 60 << QStringLiteral("60 мм") << 60;
    QTest::newRow("61") << 61 << QStringLiteral("80 мм") << 80;
    QTest::newRow("80") << 80 << QStringLiteral("80 мм") << 80;
}

void TestServiceWindow::settingsPaper()
{
    QFETCH(int, byte);
    QFETCH(QString, shown);
    QFETCH(int, written);
    openWindow();
    EmuDevice device = emu_->device();
    // Setting 1 of the printer is a single byte here. It is replaced after the window is open,
    // which is early enough because the value is read on the button press.
    device.printerSettings[1] = QByteArray(1, char(byte));
    emu_->setDevice(device);
    BoxCatcher boxes;
    press(window_.get(), "pbReadPrinterSettings");
    auto *width = child<QComboBox>(window_.get(), "cbPaperWidth");
    // The box may show the expected width before anything is read, so the request itself is waited
    // for first.
    QTRY_VERIFY_WITH_TIMEOUT(!requests(0x1C1).isEmpty(), WAIT_MS);
    QTRY_COMPARE_WITH_TIMEOUT(width->currentText(), shown, WAIT_MS);
    QTRY_VERIFY_WITH_TIMEOUT(child<QTabWidget>(window_.get(), "tabWidget")->isEnabled(), WAIT_MS);
    press(window_.get(), "pbWritePrinterSettings");
    QTRY_COMPARE_WITH_TIMEOUT(boxes.boxes.size(), 1, WAIT_MS);
    QCOMPARE(boxes.boxes.at(0), QStringLiteral("Запись настроек печати в ККТ / Успешно!"));
    const QByteArray sent = requests(0x1C2).value(0);
    // Behind the five-byte head come the setting's number and its value. For the row with 61 that
    // is 01 50, as 80 is 0x50.
    QCOMPARE(sent.mid(5), QByteArray(1, char(1)) + char(written));
}

// Covers two failing reads and then a rounding value that the list does not have. The box count
// tells the steps apart: both failed reads add a box, the successful read adds none, and the write
// adds the third.
void TestServiceWindow::settingsRounding()
{
    openWindow();
    BoxCatcher boxes;
    press(window_.get(), "pbReadFrSettings");
    QTRY_COMPARE_WITH_TIMEOUT(boxes.boxes.size(), 1, WAIT_MS);
    QCOMPARE(boxes.boxes.at(0), QStringLiteral("Чтение настроек ФР / Ошибка чтения настроек ФР"));
    // Result 0 with no data: a reply that reports success but lacks the settings must be shown as
    // a read error.
    script(0x1C1, 0);
    press(window_.get(), "pbReadPrinterSettings");
    QTRY_COMPARE_WITH_TIMEOUT(boxes.boxes.size(), 2, WAIT_MS);
    QCOMPARE(boxes.boxes.at(1),
             QStringLiteral("Чтение настроек печати из ККТ / Ошибка чтения настроек печати"));

    EmuDevice device = emu_->device();
    device.frSettings[1] = QByteArray(1, char(2));
    emu_->setDevice(device);
    auto *round = child<QComboBox>(window_.get(), "cbRoundType");
    press(window_.get(), "pbReadFrSettings");
    // The value 2 has no entry in the list, so the selection is cleared to index -1 instead of
    // keeping the earlier choice.
    QTRY_COMPARE_WITH_TIMEOUT(round->currentIndex(), -1, WAIT_MS);
    QTRY_VERIFY_WITH_TIMEOUT(child<QTabWidget>(window_.get(), "tabWidget")->isEnabled(), WAIT_MS);
    press(window_.get(), "pbWriteFrSettings");
    QTRY_COMPARE_WITH_TIMEOUT(boxes.boxes.size(), 3, WAIT_MS);
    // After the head come the setting's number and the index as one byte; -1 in eight bits is FF.
    QCOMPARE(requests(0x141).value(0).mid(5), hex("01 FF"));
}

// Reads the register's clock into the editor and writes it back. The two minutes allowed leave
// room for the time between the reading and the comparison.
void TestServiceWindow::settingsClock()
{
    openWindow();
    BoxCatcher boxes;
    auto *edit = child<QDateTimeEdit>(window_.get(), "dateTimeEdit");
    press(window_.get(), "pbFromCashbox");
    QTRY_VERIFY_WITH_TIMEOUT(!requests(0x103).isEmpty(), WAIT_MS);
    QTRY_VERIFY_WITH_TIMEOUT(child<QTabWidget>(window_.get(), "tabWidget")->isEnabled(), WAIT_MS);
    const QDateTime shown = edit->dateTime();
    QVERIFY(qAbs(shown.secsTo(QDateTime::currentDateTime())) < 120);
    press(window_.get(), "pbToCashbox");
    QTRY_COMPARE_WITH_TIMEOUT(boxes.boxes.size(), 1, WAIT_MS);
    QCOMPARE(boxes.boxes.at(0), QStringLiteral("Запись даты в ККТ / Успешно!"));
    const QByteArray sent = requests(0x104).value(0);
    // Five bytes of head and four of seconds; the length is checked before the number is read at
    // offset 5.
    QVERIFY(sent.size() >= 9);
    // The register counts local wall-clock seconds: the value read comes back unchanged.
    QDateTime wall = shown;
    // Changing the time spec keeps the clock reading and alters just its meaning. For example,
    // 01:00 local time on 1 January 1970 gives 3600 in every time zone, where converting to UTC
    // would shift it by the zone's offset.
    wall.setTimeSpec(Qt::UTC);
    QCOMPARE(qFromLittleEndian<quint32>(sent.constData() + 5), quint32(wall.toSecsSinceEpoch()));
}

// Checks that busy and iddle come as a pair around a serial write, also when nothing is sent. The
// counts noted with the signals show that iddle follows the closing of the box.
void TestServiceWindow::settingsSerial()
{
    openWindow();
    auto *settings = child<SettingsWidget>(window_.get(), "tabSettings");
    BoxCatcher boxes;
    // Each signal notes the serial writes the register got and the boxes shown so far.
    QStringList order;
    const auto note = [&](const QString &name) {
        order << QStringLiteral("%1 %2 %3")
                     .arg(name)
                     .arg(requests(0x13F).size())
                     .arg(boxes.boxes.size());
    };
    connect(settings, &SettingsWidget::busy, this, [&] { note(QStringLiteral("busy")); });
    connect(settings, &SettingsWidget::iddle, this, [&] { note(QStringLiteral("iddle")); });
    press(window_.get(), "pbWriteSerial");
    QTRY_COMPARE_WITH_TIMEOUT(boxes.boxes.size(), 1, WAIT_MS);
    QCOMPARE(boxes.boxes.at(0), QStringLiteral("Запись ЗН ККТ / Ошибка записи ЗН ККТ"));
    QVERIFY(requests(0x13F).isEmpty());
    // An empty serial is turned down in the window: the write count stays 0, and the box count
    // goes from 0 to 1 between the two signals.
    QTRY_COMPARE_WITH_TIMEOUT(order, QStringList({"busy 0 0", "iddle 0 1"}), WAIT_MS);

    auto *serial = child<QLineEdit>(window_.get(), "leSerial");
    serial->setFocus();
    QTest::keyClicks(serial, "1234567");
    press(window_.get(), "pbWriteSerial");
    QTRY_COMPARE_WITH_TIMEOUT(boxes.boxes.size(), 2, WAIT_MS);
    QCOMPARE(boxes.boxes.at(1), QStringLiteral("Запись ЗН ККТ / Успешно!"));
    // The serial is sent as plain text after the head, one byte per digit.
    QCOMPARE(requests(0x13F).value(0).mid(5), QByteArray("1234567"));
    // The first two notes belong to the refused attempt. In this pair the write count rises from 0
    // to 1 and the box count from 1 to 2.
    QTRY_COMPARE_WITH_TIMEOUT(order.mid(2), QStringList({"busy 0 1", "iddle 1 2"}), WAIT_MS);
}

void TestServiceWindow::reports_data()
{
    // The index in the report list, the command it leads to, the payload behind the head and the
    // journal line expected from the emulator. The payloads begin with 1 because the test leaves
    // the number field as it is; for the document commands it takes four bytes, low byte first.
    QTest::addColumn<int>("kind");
    QTest::addColumn<quint16>("code");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QString>("printed");
    QTest::newRow("document") << 0 << quint16(0x40) << hex("01 00 00 00 01")
                              << QStringLiteral("document:1");
    // No journal line is given for this row, so it is checked by its request alone, and a box is
    // not ruled out.
    QTest::newRow("ticket") << 1 << quint16(0x41) << hex("01 00 00 00 01") << QString();
    QTest::newRow("tlv document") << 2 << quint16(0x105) << hex("01 00 00 00")
                                  << QStringLiteral("document:1");
    QTest::newRow("registration") << 3 << quint16(0x43) << hex("01 01")
                                  << QStringLiteral("registration:1");
    QTest::newRow("registration tlv")
        << 4 << quint16(0x106) << hex("01") << QStringLiteral("registration-tlv:1");
}

// Prints one kind of report from a filled archive and compares the request and the journal. For
// kind 2 the print is then repeated with an error result.
void TestServiceWindow::reports()
{
    QFETCH(int, kind);
    QFETCH(quint16, code);
    QFETCH(QByteArray, data);
    QFETCH(QString, printed);
    emu_->setState(EmuState::archiveFixture());
    openWindow();
    BoxCatcher boxes;
    child<QComboBox>(window_.get(), "cbReportType")->setCurrentIndex(kind);
    press(window_.get(), "pbPrint");
    QTRY_COMPARE_WITH_TIMEOUT(requests(code).size(), 1, WAIT_MS);
    QCOMPARE(requests(code).at(0).mid(5), data);
    if (code == 0x106) {
        // The dump in the pane blanks the password bytes.
        QTRY_VERIFY_WITH_TIMEOUT(child<QTextBrowser>(window_.get(), "tbLog")
                                     ->toPlainText()
                                     .contains(QStringLiteral("14 00 00 00 00 01")),
                                 WAIT_MS);
    }
    QTRY_VERIFY_WITH_TIMEOUT(child<QTabWidget>(window_.get(), "tabWidget")->isEnabled(), WAIT_MS);
    if (!printed.isEmpty()) {
        QTRY_VERIFY_WITH_TIMEOUT(printJournal().contains(printed), WAIT_MS);
        QVERIFY2(boxes.boxes.isEmpty(), qPrintable(boxes.boxes.join(QLatin1Char('\n'))));
    }
    if (kind == 2) {
        script(0x105, 0x508);
        press(window_.get(), "pbPrint");
        QTRY_VERIFY_WITH_TIMEOUT(!boxes.boxes.isEmpty(), WAIT_MS);
        // The last box is compared, and its two spaces after the slash are part of the expected
        // string, since the box's text itself begins with a space.
        QCOMPARE(
            boxes.boxes.last(),
            QStringLiteral("Печать Отчета /  Ошибка печати документа в TLV формате по номеру"));
    }
}

// Checks how the number's range follows the report type, and how an amount of money is put into a
// request.
void TestServiceWindow::reportsNumberAndCash()
{
    openWindow();
    auto *number = child<QSpinBox>(window_.get(), "sbDocNumber");
    auto *type = child<QComboBox>(window_.get(), "cbReportType");
    number->setValue(100);
    type->setCurrentIndex(3);
    // The registration type limits the number to 72, so 100 is cut down. Going back to a document
    // type raises the maximum to 300000 but does not bring 100 back.
    QCOMPARE(number->value(), 72);
    QCOMPARE(child<QLabel>(window_.get(), "lDocNumber")->text(),
             QStringLiteral("Порядковый номер"));
    type->setCurrentIndex(0);
    QCOMPARE(number->value(), 72);
    QCOMPARE(number->maximum(), 300000);

    auto *amount = child<QDoubleSpinBox>(window_.get(), "dsbAmount");
    amount->setValue(12.34);
    BoxCatcher boxes;
    press(window_.get(), "pbIntroduction");
    QTRY_COMPARE_WITH_TIMEOUT(requests(0x1A3).size(), 1, WAIT_MS);
    // The head holds the defaults, 20 as 14 and 58 as 3A 00 00 00. The amount 12.34 goes as
    // hundredths, 1234 or 0x04D2, in eight bytes with the low byte first: D2 04 and six zeros.
    QCOMPARE(requests(0x1A3).at(0), hex("14 3A 00 00 00 D2 04 00 00 00 00 00 00"));
}

void TestServiceWindow::fitsSmallScreen_data()
{
    QTest::addColumn<QSize>("screen");
    QTest::newRow("1366x768") << QSize(1366, 768);
    QTest::newRow("1024x768") << QSize(1024, 768);
}

// On a 768-pixel screen, less a title bar and a bottom panel, the window fits with its log
// pane in view, and every button of every tab is reached by scrolling the tab pages.
void TestServiceWindow::fitsSmallScreen()
{
    QFETCH(QSize, screen);
    // Takes 64 pixels off for the title bar and panel, leaving 704 of the 768.
    const QSize available(screen.width(), screen.height() - 64);
    openWindow();
    QVERIFY2(window_->height() <= available.height(),
             qPrintable(QString::number(window_->height())));
    // A window cannot be made smaller than its minimum, so the larger of hint and set minimum is
    // compared in both directions before resizing; otherwise the resize would stop short.
    const QSize least = window_->minimumSizeHint().expandedTo(window_->minimumSize());
    QVERIFY2(least.width() <= available.width() && least.height() <= available.height(),
             qPrintable(QStringLiteral("%1x%2").arg(least.width()).arg(least.height())));
    window_->resize(available);
    QTRY_COMPARE(window_->size(), available);

    const QRect inWindow = window_->rect();
    // Gives a widget's rectangle in window coordinates, so that widgets with different parents can
    // be compared with the window and the scroll view.
    const auto shown = [this](QWidget *w) {
        return QRect(w->mapTo(window_.get(), QPoint(0, 0)), w->size());
    };
    auto *log = child<QTextBrowser>(window_.get(), "tbLog");
    QVERIFY(log->isVisible());
    QVERIFY2(inWindow.contains(shown(log)) && log->height() >= 100,
             qPrintable(QStringLiteral("log pane %1 px high").arg(log->height())));

    auto *tabs = child<QTabWidget>(window_.get(), "tabWidget");
    auto *area = child<QScrollArea>(window_.get(), "scrollArea");
    // Names the pages by tab index, for messages and picture files. A new tab needs its name here
    // at the same position, as the loop runs over all the tabs.
    const QStringList names = {"status", "catalogs", "settings", "reports", "print"};
    for (int i = 0; i < tabs->count(); ++i) {
        tabs->setCurrentIndex(i);
        QTest::qWait(20);
        // The view as the page is laid out at this size (a scroll bar across comes and goes
        // with the width the window had before).
        const QRect view = shown(area->viewport());
        QVERIFY(inWindow.contains(view));
        const QList<QAbstractButton *> buttons = tabs->widget(i)->findChildren<QAbstractButton *>();
        QVERIFY(!buttons.isEmpty());
        for (QAbstractButton *button : buttons) {
            // A button hidden within its own page cannot be scrolled to and is passed over. The
            // check is made against the page, so it does not depend on the window around it.
            if (!button->isVisibleTo(tabs->widget(i)))
                continue;
            // Scrolls with no margin, just far enough for the button to fit. A button larger than
            // the view would fail the check that follows.
            area->ensureWidgetVisible(button, 0, 0);
            QVERIFY2(view.contains(shown(button)),
                     qPrintable(names.at(i) + QLatin1Char(' ') + button->objectName()));
        }
        // The last button may have scrolled the tab bar out of view; it is brought back so that
        // the picture shows which page is open.
        area->ensureWidgetVisible(tabs->tabBar(), 0, 0);
        QVERIFY(saveGrab(window_.get(), QStringLiteral("servicewindow-%1x%2-%3.png")
                                            .arg(screen.width())
                                            .arg(screen.height())
                                            .arg(names.at(i))));
    }
}

void TestServiceWindow::firstGeometry_data()
{
    QTest::addColumn<QSize>("screen");
    // Whether the form keeps its full size. Its width of 1054 fits into 1366 but not into 1024;
    // the height of 600 fits on both screens, so the second row still expects it.
    QTest::addColumn<bool>("kept");
    QTest::newRow("1366x768") << QSize(1366, 768) << true;
    QTest::newRow("1024x768") << QSize(1024, 768) << false;
}

// The window as it first shows on a screen of the row's size: the form's 1054 x 600 where that
// fits, else fitted, frame and all, into the screen's available area. The screen is the
// platform's own: this program runs the row again in a child on an offscreen screen of that
// size, and the child makes the checks.
void TestServiceWindow::firstGeometry()
{
    QFETCH(QSize, screen);
    QFETCH(bool, kept);
    const QByteArray childMark = QByteArrayLiteral("TOLVASERVICE_TEST_SCREEN");
    // The variable marks the child process. This branch has to return before the call below, or
    // the child would start a child of its own.
    if (qEnvironmentVariableIsSet(childMark.constData())) {
        // Makes sure that the child really got the screen asked for; otherwise the geometry checks
        // would pass or fail for the wrong reason.
        QCOMPARE(QGuiApplication::primaryScreen()->size(), screen);
        RootWidget window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The frame is compared, not just the window's contents, because the title bar and borders
        // have to fit into the available area too.
        const QRect area = window.screen()->availableGeometry();
        const QRect frame = window.frameGeometry();
        QVERIFY2(area.contains(frame), qPrintable(QStringLiteral("frame %1,%2 %3x%4 on %5x%6")
                                                      .arg(frame.x())
                                                      .arg(frame.y())
                                                      .arg(frame.width())
                                                      .arg(frame.height())
                                                      .arg(area.width())
                                                      .arg(area.height())));
        if (kept)
            QCOMPARE(window.size(), QSize(1054, 600));
        else
            QCOMPARE(window.height(), 600);
        QVERIFY(saveGrab(&window, QStringLiteral("servicewindow-first-%1x%2.png")
                                      .arg(screen.width())
                                      .arg(screen.height())));
        return;
    }
    // Waits up to 60 seconds, as starting a process and its window takes longer than one exchange.
    // An empty string means that the child's checks passed; anything else becomes the failure
    // message.
    const QString failed = testsupport::runOnOffscreenScreen(
        QStringLiteral("TestServiceWindow"), QStringLiteral("firstGeometry"), screen, QString(),
        childMark.constData(), 6 * WAIT_MS);
    QVERIFY2(failed.isEmpty(), qPrintable(failed));
}

// Saves one picture of the window as opened and one for every tab, all at the form's own size, so
// that they can be compared from run to run.
void TestServiceWindow::grabs()
{
    openWindow();
    window_->resize(1054, 600);
    auto *tabs = child<QTabWidget>(window_.get(), "tabWidget");
    QVERIFY(saveGrab(window_.get(), QStringLiteral("servicewindow.png")));
    const QStringList names = {"status", "catalogs", "settings", "reports", "print"};
    for (int i = 0; i < tabs->count(); ++i) {
        tabs->setCurrentIndex(i);
        // Runs the event loop briefly so that the newly chosen page is laid out before it is
        // grabbed.
        QTest::qWait(20);
        QVERIFY(saveGrab(window_.get(), QStringLiteral("servicewindow-%1.png").arg(names.at(i))));
    }
}

// Supplies main with a QApplication, which the widgets need. The moc file is included after it
// because a class with Q_OBJECT is declared in this source and not in a header.
QTEST_MAIN(TestServiceWindow)
#include "tst_servicewindow.moc"
