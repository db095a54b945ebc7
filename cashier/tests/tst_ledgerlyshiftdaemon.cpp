// The cashier's operation dialogs against the real daemon and the emulated register: the shift
// opened and closed, cash put in and refused, documents read back and printed, the X report,
// the debug storage cleared (and a production one refusing), an answer held by the register,
// and no log holding su's credentials.

#include "data/cashboxstatus.h"
#include "data/coreapiresult.h"
#include "fs/fscounters.h"
#include "handlers/uicashboxserviceapi.h"
#include "support/cashierdaemon.h"
#include "support/ledgerlytestsupport.h"
#include "support/modalanswerer.h"
#include "support/shots.h"
#include "support/widgets.h"
#include "widgets/cashopsdialog.h"
#include "widgets/cycleclosedialog.h"
#include "widgets/cycleopendialog.h"
#include "widgets/lastticketwidget.h"
#include "widgets/mgmclearingdialog.h"
#include "widgets/reportsdialog.h"
#include "widgets/statisticsdialog.h"
#include "wrappers/cashboxstatuswrapper.h"
#include "wrappers/sessionwrapper.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QJsonArray>
#include <QJsonObject>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTimer>
#include <QToolButton>

namespace {

// The bound of one wait in milliseconds, not of a whole test: a wait ends as soon as its condition
// holds, so a large value costs time only when something fails.
constexpr int WAIT_MS = 60000;

// A registered register, its shift open or closed.
ledgerlytest::CashierDaemon::Options registered(bool cycleOpen)
{
    // Tests that need a register without a registration pass a default Options instead; clearing()
    // takes this set and changes the storage kind in it.
    ledgerlytest::CashierDaemon::Options options;
    options.fiscalised = true;
    options.cycleOpen = cycleOpen;
    return options;
}

using ledgerlytest::child;

// Clicks a button found by its object name. A disabled button ignores the click, so a test that
// clicks again on an open dialog first waits for the dialog to be enabled.
void release(QWidget *dialog, const char *button)
{
    QTest::mouseClick(child<QAbstractButton>(dialog, button), Qt::LeftButton);
}

// The status as the program holds it after a request, loaded once by hand.
void loadStatus()
{
    // The api object ends with this function; the tests read the result from
    // CashboxStatusWrapper::status() straight after the call, which is the state the dialogs are
    // compared with.
    UiCashboxServiceApi api(nullptr);
    api.loadCashboxStatus(false);
}

// The data of the frames the register received with the code, as hexadecimal text.
QStringList framesOf(ledgerlytest::CashierDaemon &daemon, quint16 code)
{
    QStringList found;
    // The code is padded to four lower-case digits, so 0x1A3 is looked for as " in frame
    // code=0x01a3 ". The comparison is case-sensitive, and the journal's wording must stay in step
    // with it.
    const QString marker =
        QStringLiteral(" in frame code=0x%1 ").arg(code, 4, 16, QLatin1Char('0'));
    for (const QString &line : daemon.fx().journal()) {
        if (!line.contains(marker))
            continue;
        const qsizetype at = line.indexOf(QStringLiteral("data="));
        // The 5 is the length of "data="; the text from there to the next space is the payload,
        // whatever follows on the line.
        found << line.mid(at + 5).section(QLatin1Char(' '), 0, 0);
    }
    return found;
}

// Brings HTML to the text a browser widget gives back from toPlainText(), so that the two can be
// compared without regard to markup.
QString plainOf(const QString &html)
{
    QTextDocument document;
    document.setHtml(html);
    return document.toPlainText();
}

} // namespace

class TestLedgerlyShiftDaemon : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cycleOpen_data();
    void cycleOpen();
    void cycleClose();
    void cash();
    void reportsRegistered();
    void reportsUnregistered();
    void xReport();
    void clearing_data();
    void clearing();
    void heldCommit();
    // Has to stay last, and fails when run alone, since it needs the logs the other tests have
    // kept.
    void noSecretsInLogs();

private:
    bool start(ledgerlytest::CashierDaemon &daemon,
               const ledgerlytest::CashierDaemon::Options &options);

    // The daemon's log and su's password of the run, for the last check.
    void keepLog(ledgerlytest::CashierDaemon &daemon);

    // Pairs of a daemon's log and the su password that was valid for that daemon; the two must be
    // kept together, as each log is searched for its own password.
    QList<QPair<QString, QString>> daemonLogs_;
};

void TestLedgerlyShiftDaemon::initTestCase()
{
    ledgerlytest::useProgramNames();
    // Test mode moves the locations QStandardPaths gives to test directories, so it is set before
    // the program's log is opened.
    QStandardPaths::setTestModeEnabled(true);
    // A spin box without a locale of its own reads typed text by the default one. The tests type
    // amounts with a point, as in 12.34, which a locale with a decimal comma would not take as the
    // same number.
    QLocale::setDefault(QLocale::c());
    qputenv("TZ", "UTC");
    ledgerlytest::openProgramLog();
}

// Gives a bool instead of asserting, because a failed QVERIFY leaves just the function it stands
// in; the caller wraps the call in QVERIFY so that the test itself ends.
bool TestLedgerlyShiftDaemon::start(ledgerlytest::CashierDaemon &daemon,
                                    const ledgerlytest::CashierDaemon::Options &options)
{
    // The login is tried only after a successful start, so the error printed belongs to the first
    // step that failed.
    if (!daemon.start(options) || !daemon.loginSu()) {
        qWarning() << daemon.error();
        return false;
    }
    // Comes after the login, so that a test can read the shift, the cash and the last document
    // number before it opens a dialog.
    loadStatus();
    return true;
}

void TestLedgerlyShiftDaemon::keepLog(ledgerlytest::CashierDaemon &daemon)
{
    // Called at the end of a test, while its daemon still exists. A test that fails earlier
    // returns before this and adds no pair.
    daemonLogs_.append({daemon.fx().daemonLog(), daemon.fx().suPassword()});
}

void TestLedgerlyShiftDaemon::cycleOpen_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<bool>("prints");
    QTest::newRow("print") << "tbPrint" << true;
    QTest::newRow("silent") << "tbSilentPrint" << false;
}

// The shift opened on the register (0x11, then 0x12), printed or not, and the document shown in
// the last-document dock.
void TestLedgerlyShiftDaemon::cycleOpen()
{
    QFETCH(QString, button);
    QFETCH(bool, prints);
    ledgerlytest::CashierDaemon daemon;
    QVERIFY(start(daemon, registered(false)));
    QVERIFY(!CashboxStatusWrapper::status().fs().cycle().opened());
    // The print journal is judged by its growth, so its size is taken before the click.
    const qsizetype printed = daemon.fx().printJournal().size();
    CycleOpenDialog dialog(nullptr);
    QSignalSpy created(&dialog, &CycleOpenDialog::documentCreated);
    LastTicketWidget dock;
    // Connected before the click, or the dock would miss the one signal and stay empty.
    connect(&dialog, &CycleOpenDialog::documentCreated, &dock,
            &LastTicketWidget::onDocumentCreated);
    dialog.show();
    release(&dialog, button.toLatin1().constData());
    // The dialog closes by itself when the operation is done, so its hiding marks the end of the
    // request.
    QTRY_VERIFY_WITH_TIMEOUT(!dialog.isVisible(), WAIT_MS);
    QCOMPARE(created.size(), 1);
    const QVariantMap document = created.first().first().toMap();
    QVERIFY2(!document.isEmpty(), "no document");
    const QString shown =
        ledgerlytest::pageText(child<QTextBrowser>(&dock, "textBrowser")->document());
    QVERIFY2(shown.contains(document.value(QStringLiteral("fd")).toString()), qPrintable(shown));
    const QList<quint16> codes = daemon.fx().requestCodes();
    QVERIFY(codes.contains(0x11));
    // indexOf gives the first place of a code, or -1 when it is absent. The check therefore fails
    // both when 0x12 came before 0x11 and when it was not sent at all.
    QVERIFY(codes.indexOf(0x12) > codes.indexOf(0x11));
    // Compares two bools, so the silent row fails if anything was printed, just as the print row
    // fails if nothing was.
    QCOMPARE(daemon.fx().printJournal().size() > printed, prints);
    // Asks the emulator itself, so the shift is seen to be open on the register and not merely in
    // the program's held status.
    QVERIFY(daemon.emulatorState().value(QStringLiteral("cycleOpen")).toBool());
    keepLog(daemon);
}

// The counters of the current shift shown, then the shift closed on the register.
void TestLedgerlyShiftDaemon::cycleClose()
{
    ledgerlytest::CashierDaemon daemon;
    QVERIFY(start(daemon, registered(true)));
    // Read before the closing, since the expected text below is built from the number of the shift
    // still open.
    const int cycle = CashboxStatusWrapper::status().fs().cycle().cycle();
    QVERIFY(cycle > 0);
    CycleCloseDialog dialog(nullptr);
    dialog.show();
    QTextBrowser *browser = child<QTextBrowser>(&dialog, "textBrowser");
    // The dialog asks for the counters on its own once shown. Text in the browser and an enabled
    // dialog together mean it is ready for the click below.
    QTRY_VERIFY_WITH_TIMEOUT(!browser->toPlainText().isEmpty(), WAIT_MS);
    QTRY_VERIFY_WITH_TIMEOUT(dialog.isEnabled(), WAIT_MS);
    FsCounters expected;
    expected.parseMap({{"type", 0}, {"cycle", cycle}});
    // The expected object knows just the type and the shift number, so its totals would not match
    // the real ones. One line is compared: index 1, the second line of the rendered text.
    const QString shiftLine = plainOf(expected.toHtml()).split(QLatin1Char('\n')).value(1);
    QVERIFY2(browser->toPlainText().contains(shiftLine), qPrintable(browser->toPlainText()));
    QVERIFY(ledgerlytest::shot(&dialog, QStringLiteral("cycleclose-emulator")));
    release(&dialog, "tbSilentPrint");
    QTRY_VERIFY_WITH_TIMEOUT(!dialog.isVisible(), WAIT_MS);
    // The default of true makes a missing key fail the check instead of passing as a closed shift.
    QVERIFY(!daemon.emulatorState().value(QStringLiteral("cycleOpen")).toBool(true));
    keepLog(daemon);
}

// 12.34 put in reaches the register as 0x1A3 with 1234 after the cashier and password; a fresh
// dialog shows it. A payout above the drawer shows the daemon's one box and changes nothing.
void TestLedgerlyShiftDaemon::cash()
{
    ledgerlytest::CashierDaemon daemon;
    QVERIFY(start(daemon, registered(true)));
    // Amounts are whole hundredths: 12.34 is held as 1234.
    const qint64 before = CashboxStatusWrapper::status().cash().cash().value();
    {
        // The block destroys this dialog, so that the next one is built anew from the changed
        // status.
        CashOpsDialog dialog(nullptr);
        dialog.show();
        QDoubleSpinBox *amount = child<QDoubleSpinBox>(&dialog, "dsbCash");
        // Selects the amount already in the box, so that the typed one replaces it instead of
        // being added to its digits.
        amount->selectAll();
        QTest::keyClicks(amount, QStringLiteral("12.34"));
        release(&dialog, "pbIntroduction");
        QTRY_VERIFY_WITH_TIMEOUT(!dialog.isVisible(), WAIT_MS);
    }
    const QStringList frames = framesOf(daemon, 0x1A3);
    // One frame exactly: an amount sent twice would put the cash in twice.
    QCOMPARE(frames.size(), 1);
    // Cashier byte and 32-bit password, then the amount as 64-bit little-endian.
    QCOMPARE(frames.first().mid(10), QStringLiteral("d204000000000000"));
    // Read without loadStatus(), so it also shows that the operation itself brought the held
    // status up to date.
    const qint64 drawer = CashboxStatusWrapper::status().cash().cash().value();
    QCOMPARE(drawer, before + 1234);

    CashOpsDialog dialog(nullptr);
    dialog.show();
    QVERIFY(child<QTextBrowser>(&dialog, "textBrowser")
                ->toPlainText()
                .contains(FixNumber(100, drawer).toString()));
    QCOMPARE(child<QDoubleSpinBox>(&dialog, "dsbCash")->value(), double(drawer) / 100);
    QVERIFY(ledgerlytest::shot(&dialog, QStringLiteral("cashops-emulator")));
    QDoubleSpinBox *amount = child<QDoubleSpinBox>(&dialog, "dsbCash");
    amount->selectAll();
    // Asks for 100.00 more than the drawer holds, whatever that is: a drawer of 1234 gives the
    // text 112.34.
    QTest::keyClicks(amount, QString::number(double(drawer) / 100 + 100, 'f', 2));
    ledgerlytest::ModalAnswerer answerer;
    // The answer is prepared before the click, because a modal box runs its own event loop and
    // waits there until something closes it.
    answerer.press(QMessageBox::Ok);
    release(&dialog, "pbPayout");
    QVERIFY(answerer.waitDone(WAIT_MS));
    QTRY_VERIFY_WITH_TIMEOUT(!dialog.isVisible(), WAIT_MS);
    QCOMPARE(answerer.boxes().size(), 1);
    QCOMPARE(answerer.boxes().first().title, QStringLiteral("Операции с наличностью"));
    QCOMPARE(answerer.boxes().first().text, QStringLiteral("Не достаточно наличных в кассе!"));
    // Loaded afresh, so the unchanged drawer is what the daemon reports after the refusal and not
    // the value held from before.
    loadStatus();
    QCOMPARE(CashboxStatusWrapper::status().cash().cash().value(), drawer);
    keepLog(daemon);
}

// The last document read back without printing, then printed.
void TestLedgerlyShiftDaemon::reportsRegistered()
{
    ledgerlytest::CashierDaemon daemon;
    QVERIFY(start(daemon, registered(true)));
    const int last = int(CashboxStatusWrapper::status().fs().status().lastFd());
    QVERIFY(last > 0);
    ReportsDialog dialog(nullptr);
    dialog.show();
    // The dialog offers the last document by itself; the test types no number and reloads what is
    // preset.
    QCOMPARE(child<QSpinBox>(&dialog, "sbReportParam")->value(), last);
    QTextBrowser *browser = child<QTextBrowser>(&dialog, "textBrowser");
    const qsizetype printed = daemon.fx().printJournal().size();
    release(&dialog, "tbReload");
    QTRY_VERIFY_WITH_TIMEOUT(!browser->toPlainText().isEmpty(), WAIT_MS);
    QTRY_VERIFY_WITH_TIMEOUT(dialog.isEnabled(), WAIT_MS);
    QVERIFY(browser->toPlainText().contains(QString::number(last)));
    // Reading a document back must leave the print journal as it was.
    QCOMPARE(daemon.fx().printJournal().size(), printed);
    QVERIFY(ledgerlytest::shot(&dialog, QStringLiteral("reports-emulator")));
    const QString shown = browser->toPlainText();
    release(&dialog, "tbPrint");
    // The browser may still hold the text of the reload, so the wait counts on the click itself
    // having cleared it or disabled the dialog; otherwise it would end before the printing.
    QTRY_VERIFY_WITH_TIMEOUT(!browser->toPlainText().isEmpty() && dialog.isEnabled(), WAIT_MS);
    QCOMPARE(browser->toPlainText(), shown);
    QVERIFY(daemon.fx().printJournal().size() > printed);
    keepLog(daemon);
}

// Every kind on an unregistered register: the daemon's refusal in the dialog's box.
void TestLedgerlyShiftDaemon::reportsUnregistered()
{
    ledgerlytest::CashierDaemon daemon;
    QVERIFY(start(daemon, ledgerlytest::CashierDaemon::Options()));
    ReportsDialog dialog(nullptr);
    dialog.show();
    QComboBox *kind = child<QComboBox>(&dialog, "cbReportType");
    // The kinds come from the box itself, so one added to the dialog is tested without a change
    // here, and has to be refused with the same words.
    for (int index = 0; index < kind->count(); ++index) {
        kind->setCurrentIndex(index);
        // A new answerer for each kind, so that the count of one box below belongs to this kind
        // alone.
        ledgerlytest::ModalAnswerer answerer;
        answerer.press(QMessageBox::Ok);
        release(&dialog, "tbReload");
        QVERIFY(answerer.waitDone(WAIT_MS));
        QTRY_VERIFY_WITH_TIMEOUT(dialog.isEnabled(), WAIT_MS);
        QCOMPARE(answerer.boxes().size(), 1);
        QCOMPARE(answerer.boxes().first().title, QStringLiteral("Печать отчета"));
        QCOMPARE(answerer.boxes().first().text, QStringLiteral("ККТ не фискализирована"));
    }
    keepLog(daemon);
}

// The X report printed, shown and handed on.
void TestLedgerlyShiftDaemon::xReport()
{
    ledgerlytest::CashierDaemon daemon;
    QVERIFY(start(daemon, registered(true)));
    StatisticsDialog dialog(true, nullptr);
    QSignalSpy created(&dialog, &StatisticsDialog::htmlReportCreated);
    LastTicketWidget dock;
    connect(&dialog, &StatisticsDialog::htmlReportCreated, &dock,
            &LastTicketWidget::onHtmlReportCreated);
    dialog.show();
    QTextBrowser *browser = child<QTextBrowser>(&dialog, "textBrowser");
    QTRY_VERIFY_WITH_TIMEOUT(!browser->toPlainText().isEmpty() && dialog.isEnabled(), WAIT_MS);
    // Taken after the dialog's first load has ended, so that the growth checked below comes from
    // the print button.
    const qsizetype printed = daemon.fx().printJournal().size();
    release(&dialog, "tbPrint");
    QTRY_COMPARE_WITH_TIMEOUT(created.size(), 1, WAIT_MS);
    QTRY_VERIFY_WITH_TIMEOUT(dialog.isEnabled(), WAIT_MS);
    QVERIFY2(browser->toPlainText().contains(QStringLiteral("Статистика за смену")),
             qPrintable(browser->toPlainText()));
    // The signal carries HTML and the browser gives plain text, so the former is rendered before
    // they are compared.
    QCOMPARE(plainOf(created.first().first().toString()), browser->toPlainText());
    // The dock reads the same, each value it elides whole in its tooltip.
    QCOMPARE(ledgerlytest::pageText(child<QTextBrowser>(&dock, "textBrowser")->document()),
             ledgerlytest::pageText(browser->document()));
    QVERIFY(daemon.fx().printJournal().size() > printed);
    QVERIFY(ledgerlytest::shot(&dialog, QStringLiteral("xreport-emulator")));
    keepLog(daemon);
}

void TestLedgerlyShiftDaemon::clearing_data()
{
    QTest::addColumn<bool>("debug");
    QTest::newRow("debug storage") << true;
    QTest::newRow("production storage") << false;
}

// A debug storage cleared back to phase 1, still a debug storage, with su still logging in
// after a restart of both; a production one refused by the daemon without a 0x60.
void TestLedgerlyShiftDaemon::clearing()
{
    QFETCH(bool, debug);
    ledgerlytest::CashierDaemon daemon;
    ledgerlytest::CashierDaemon::Options options = registered(false);
    options.debugStorage = debug;
    QVERIFY(start(daemon, options));
    MgmClearingDialog dialog(nullptr);
    ledgerlytest::ModalAnswerer answerer;
    // Set up before exec(), which does not return until the dialog is closed; the click is made
    // from within its loop.
    answerer.runOn<MgmClearingDialog>([](MgmClearingDialog *w) {
        LEDGERLY_HAS_CHILDREN(QAbstractButton, w, {"pbClean"});
        release(w, "pbClean");
    });
    // The refusal's box, then the dialog closed by hand once it is enabled again.
    if (!debug) {
        answerer.runOn<QMessageBox>([&dialog](QMessageBox *box) {
            QVERIFY2(ledgerlytest::clickButton(box, QMessageBox::Ok),
                     qPrintable(ledgerlytest::describeWindow(box)));
            // The reject is put off until this handler has returned and the box is gone, which
            // gives the dialog time to become enabled again. With the dialog as context, the timer
            // does nothing once the dialog is destroyed.
            QTimer::singleShot(100, &dialog, &QDialog::reject);
        });
    }
    const int result = dialog.exec();
    QVERIFY(answerer.waitDone(WAIT_MS));
    if (debug) {
        QCOMPARE(result, int(QDialog::Accepted));
        QCOMPARE(answerer.boxes().size(), 0);
        const QJsonObject state = daemon.emulatorState();
        QCOMPARE(state.value(QStringLiteral("phase")).toInt(), 1);
        // The default of -1 tells a missing value from a real 0.
        QCOMPARE(state.value(QStringLiteral("storage")).toObject().value("versionType").toInt(-1),
                 0);
        // Kept before the restart and once more at the end, so the last check covers the daemon on
        // both sides of it.
        keepLog(daemon);
        QVERIFY(daemon.fx().stopDaemon() >= 0);
        daemon.fx().stopEmulator();
        QVERIFY2(daemon.fx().start(), qPrintable(daemon.fx().error()));
        // Asked over HTTP directly, without the program's own client, so the answer speaks for the
        // daemon and its stored credentials alone.
        const DaemonFixture::Reply login = daemon.fx().get("/api350/v1/login.json");
        QCOMPARE(login.status, 200);
        QCOMPARE(login.json().value(QStringLiteral("result")).toInt(-1), 0);
    } else {
        QCOMPARE(result, int(QDialog::Rejected));
        QCOMPARE(answerer.boxes().size(), 1);
        QCOMPARE(answerer.boxes().first().title, QStringLiteral("Очистка МГМ"));
        // The expected words come from the program's own table for code 0x5FF, so the test follows
        // a change of wording there.
        QCOMPARE(answerer.boxes().first().text, CoreApiResult::errorText(fs::RepCode(0x5FF)));
        QVERIFY(!daemon.fx().requestCodes().contains(0x60));
    }
    keepLog(daemon);
}

// The register holds the shift-open commit's reply: the window's close leaves the dialog open,
// and the document still arrives.
void TestLedgerlyShiftDaemon::heldCommit()
{
    ledgerlytest::CashierDaemon daemon;
    QVERIFY(start(daemon, registered(false)));
    // Must be in place before the click. It is tied to 0x12, so the 0x11 before it is answered as
    // usual and the delay falls on the commit.
    QVERIFY(daemon.fx().addEmulatorFault(QStringLiteral("first-byte-delay=3000@0x12")));
    CycleOpenDialog dialog(nullptr);
    QSignalSpy created(&dialog, &CycleOpenDialog::documentCreated);
    LastTicketWidget dock;
    connect(&dialog, &CycleOpenDialog::documentCreated, &dock,
            &LastTicketWidget::onDocumentCreated);
    dialog.show();
    release(&dialog, "tbPrint");
    // Waits until the commit has reached the register; from here until the delayed reply the
    // request is surely under way, and the checks on the open dialog have to fit into that time.
    QVERIFY(daemon.fx().waitJournal([](const QStringList &lines) {
        for (const QString &line : lines) {
            if (line.contains(QStringLiteral(" in frame code=0x0012 ")))
                return true;
        }
        return false;
    }));
    // close() gives false when the dialog refuses the close event.
    QVERIFY(!dialog.close());
    QVERIFY(dialog.isVisible());
    QVERIFY(!dialog.isEnabled());
    QVERIFY(ledgerlytest::shot(&dialog, QStringLiteral("cycleopen-held")));
    // Nothing is clicked again: the late reply alone has to finish the dialog and bring the
    // document.
    QTRY_VERIFY_WITH_TIMEOUT(!dialog.isVisible(), WAIT_MS);
    QCOMPARE(created.size(), 1);
    QVERIFY(!child<QTextBrowser>(&dock, "textBrowser")->toPlainText().isEmpty());
    QVERIFY(ledgerlytest::shot(&dock, QStringLiteral("lastdocument-held")));
    keepLog(daemon);
}

// Neither the program's log nor the daemons' hold su's password or its Basic credentials.
void TestLedgerlyShiftDaemon::noSecretsInLogs()
{
    QVERIFY(!daemonLogs_.isEmpty());
    const QString programLog = ledgerlytest::readAll(ledgerlytest::programLogPath());
    QVERIFY(!programLog.isEmpty());
    for (const auto &[log, password] : std::as_const(daemonLogs_)) {
        // An empty log would pass the search below without showing anything, so it counts as a
        // failure.
        QVERIFY(!log.isEmpty());
        QVERIFY(!password.isEmpty());
        // Basic credentials are the Base64 of login, colon and password: with the password 1, su:1
        // becomes c3U6MQ==. A search for the plain password would not find this form.
        const QString basic =
            QString::fromLatin1((QStringLiteral("su:") + password).toUtf8().toBase64());
        // The program's log is one for the whole run, so it is searched again for the password of
        // each daemon.
        for (const QString &text : {log, programLog}) {
            QVERIFY(!text.contains(password));
            QVERIFY(!text.contains(basic));
        }
    }
}

QTEST_MAIN(TestLedgerlyShiftDaemon)
#include "tst_ledgerlyshiftdaemon.moc"
