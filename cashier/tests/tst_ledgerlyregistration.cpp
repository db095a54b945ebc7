// The registration and OFD settings dialogs against the real daemon and the register
// emulator: a first registration of a debug storage, a re-registration, one refused with the
// shift open, the OFD settings saved and read back, and no password in any log.

#include "data/regnumber.h"
#include "support/cashierdaemon.h"
#include "support/ledgerlytestsupport.h"
#include "support/modalanswerer.h"
#include "support/ofdrecord.h"
#include "support/shots.h"
#include "support/typing.h"
#include "support/widgets.h"
#include "tests/testsupport.h"
#include "widgets/fiscalizationdialog.h"
#include "widgets/lastticketwidget.h"
#include "widgets/ofdsettingsdialog.h"
#include "widgets/serverconfigbox.h"
#include "wrappers/cashboxstatuswrapper.h"
#include "wrappers/ofdsettingswrapper.h"
#include "wrappers/sessionwrapper.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <QTextBrowser>
#include <QToolButton>

namespace {

using ledgerlytest::CashierDaemon;
using ledgerlytest::child;
using ledgerlytest::clickBox;
using ledgerlytest::formState;
using ledgerlytest::ModalAnswerer;
using ledgerlytest::showTab;
using ledgerlytest::typeInto;

// An upper bound, not a delay: the waits that use it poll and end as soon as their condition
// holds.
constexpr int REGISTRATION_WAIT_MS = 60000;
// Typed into the form and also handed to the RegNumber check, so both sides must keep using this
// one constant.
const QString USER_INN = QStringLiteral("7707083893");

// The entries of the operation combo box in their shown order; the callers compare whole lists, so
// an extra or reordered entry fails them too.
QStringList operations(QWidget *dialog)
{
    return ledgerlytest::items(child<QComboBox>(dialog, "cbOperation"));
}

// Counts the log lines for one operation with one result. The numbers go into the pattern in
// decimal, so 0x200B with result 24 looks for lines ending in "PROCESSED <digits> / 8203/24". The
// log is read anew on each call, and no match gives 0.
int processed(CashierDaemon &daemon, int operation, int result)
{
    // MultilineOption lets $ match at the end of each line; without it just the end of the whole
    // log would count. The $ also keeps result 2 from matching a line that ends in 24.
    const QRegularExpression line(
        QStringLiteral("PROCESSED \\d+ / %1/%2$").arg(operation).arg(result),
        QRegularExpression::MultilineOption);
    int count = 0;
    auto it = line.globalMatch(daemon.fx().daemonLog());
    while (it.hasNext()) {
        it.next();
        ++count;
    }
    return count;
}

// What the daemon's own route answers for the OFD settings.
QVariantMap storedOfd(CashierDaemon &daemon)
{
    // An answer without a "data" object yields an empty map rather than an error, so a failed read
    // shows up as missing keys in the comparisons.
    return daemon.fx()
        .get("/api350/v1/loadofdcfg.json?raw=1")
        .json()
        .value(QStringLiteral("data"))
        .toObject()
        .toVariantMap();
}

// Waits until the dialog's wrapper has its first answer.
bool loaded(OfdSettingsDialog &dialog)
{
    // The spy sees only signals emitted after it is made, so call this right after show(), before
    // anything else runs the event loop. An answer that came earlier would be missed and the wait
    // would end in false after 15 seconds.
    auto *wrapper = dialog.findChild<OfdSettingsWrapper *>();
    QSignalSpy reloaded(wrapper, &OfdSettingsWrapper::reloaded);
    return reloaded.wait(15000);
}

ServerConfigBox *serverBox(QWidget *dialog, const char *name)
{
    return child<ServerConfigBox>(dialog, name);
}

} // namespace

// Qt Test runs initTestCase once, then the tests in declared order with cleanup after each. Every
// test starts a daemon of its own, so what could leak from one to the next is process-wide: the
// status and cashier held by the wrappers, and the program log.
class TestLedgerlyRegistration : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void firstRegistration();
    void reRegistration();
    void shiftOpenRefused();
    void ofdRoundTrip();
    void ofdUnregistered();

private:
    bool start(CashierDaemon &daemon, const CashierDaemon::Options &options);
    void checkNoSecret(CashierDaemon &daemon);
};

void TestLedgerlyRegistration::initTestCase()
{
    testsupport::useCLocale();
    ledgerlytest::useProgramNames();
    ledgerlytest::openProgramLog();
    initLedgerlyResources();
}

// Runs after a failed test as well. The status and the cashier are static state that outlives the
// test's daemon; without the reset the next test would begin with the register and login of the
// previous one.
void TestLedgerlyRegistration::cleanup()
{
    CashboxStatusWrapper::setStatus(CashboxStatus());
    SessionWrapper::setCashier(Cashier());
}

bool TestLedgerlyRegistration::start(CashierDaemon &daemon, const CashierDaemon::Options &options)
{
    // Login is tried only once the daemon has started. The error is printed here because the
    // caller's QVERIFY would show no more than the failed expression.
    if (!daemon.start(options) || !daemon.loginSu()) {
        qWarning().noquote() << daemon.error();
        return false;
    }
    return true;
}

// The check macros return from this helper alone, not from the test that calls it, so the tests
// call it as their last step.
void TestLedgerlyRegistration::checkNoSecret(CashierDaemon &daemon)
{
    const QString password = daemon.fx().suPassword();
    const QStringList logs{ledgerlytest::readAll(ledgerlytest::programLogPath()),
                           daemon.fx().daemonLog()};
    // An empty result means nothing was found; comparing with QString() instead of using a plain
    // QVERIFY makes a failure print what the search returned.
    QCOMPARE(ledgerlytest::secretInLogs(logs, password, daemon.fx().suPin()), QString());
    // HTTP Basic authentication carries login:password in Base64, where a search for the plain
    // password finds nothing: "a:b", for example, becomes "YTpi". The encoded pair is therefore
    // searched for separately.
    const QString credentials = QString::fromLatin1(
        QString(daemon.fx().suLogin() + QLatin1Char(':') + password).toUtf8().toBase64());
    for (const QString &log : logs)
        QVERIFY(!log.contains(credentials));
}

void TestLedgerlyRegistration::firstRegistration()
{
    CashierDaemon daemon;
    CashierDaemon::Options options;
    options.debugStorage = true;
    QVERIFY(start(daemon, options));
    // A wrapper made on the spot sees the status already, because it is shared through the class
    // and not kept per object.
    QVERIFY(CashboxStatusWrapper(nullptr).isDebug());

    FiscalizationDialog dialog(nullptr);
    // Made before the click on pbFiscalize, since a spy records nothing from before its creation.
    QSignalSpy created(&dialog, &FiscalizationDialog::documentCreated);
    // The last-document dock's view, connected as the main window connects it.
    LastTicketWidget lastDocument(nullptr);
    connect(&dialog, &FiscalizationDialog::documentCreated, &lastDocument,
            &LastTicketWidget::onDocumentCreated);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Регистрация"));
    QCOMPARE(operations(&dialog),
             QStringList({QStringLiteral("Первичная регистрация"), QStringLiteral("Замена ФН")}));
    clickBox(child<QCheckBox>(&dialog, "cbOffline"));
    typeInto(child<QLineEdit>(&dialog, "leUserInn"), USER_INN);
    typeInto(child<QLineEdit>(&dialog, "leUser"), QStringLiteral("ООО Василёк"));
    typeInto(child<QLineEdit>(&dialog, "leAddress"), QStringLiteral("г. Тверь, ул. Советская, 5"));
    typeInto(child<QLineEdit>(&dialog, "lePlace"), QStringLiteral("Касса 1"));
    clickBox(child<QCheckBox>(&dialog, "cbSimpleProfit"));
    // The click fills leRnm. The INN is typed before it, because the number is checked below
    // against the register's serial and that same INN.
    QTest::mouseClick(child<QToolButton>(&dialog, "tbRnm"), Qt::LeftButton);
    const QString rnm = child<QLineEdit>(&dialog, "leRnm")->text();
    QVERIFY(RegNumber(rnm, daemon.fx().serial(), USER_INN).isValid());
    QVERIFY(ledgerlytest::shot(&dialog, QStringLiteral("first_registration")));

    // An unexpected box is answered, so that a failure shows its text and does not hang.
    ModalAnswerer answerer;
    answerer.press(QMessageBox::Ok);
    QTest::mouseClick(child<QPushButton>(&dialog, "pbFiscalize"), Qt::LeftButton);
    // Either outcome ends the wait: the document signal or a message box. With the signal alone, a
    // refusal would sit out the full minute before failing.
    QTRY_VERIFY_WITH_TIMEOUT(created.size() == 1 || !answerer.boxes().isEmpty(),
                             REGISTRATION_WAIT_MS);
    // value(0) gives a default box when the list is empty, where first() would not be allowed, so
    // the message can be built even when the check passes.
    QVERIFY2(answerer.boxes().isEmpty(), qPrintable(answerer.boxes().value(0).text));
    // Polled, because the dialog may close only after it has emitted the signal.
    QTRY_VERIFY(!dialog.isVisible());
    // The signal's first argument carries the document as a map. Its type is 1 for a first
    // registration, while reRegistration expects 11.
    const QVariantMap document = created.first().first().toMap();
    QCOMPARE(document.value(QStringLiteral("type")).toInt(), 1);
    // Read whole: a value wider than the dock shows elided, whole in its tooltip.
    const QString shown =
        ledgerlytest::pageText(child<QTextBrowser>(&lastDocument, "textBrowser")->document());
    QVERIFY2(shown.contains(rnm), qPrintable(shown));
    lastDocument.resize(420, 600);
    lastDocument.show();
    QVERIFY(ledgerlytest::shot(&lastDocument, QStringLiteral("registration_document")));

    QCOMPARE(daemon.emulatorState().value(QStringLiteral("phase")).toInt(), 3);
    const QList<quint16> codes = daemon.fx().requestCodes();
    // 0xA2 must have been sent, and 0xA3 after it. With codes A3, A2 begin is 1 and the second
    // search, starting there, returns -1, which fails the comparison. begin is verified first
    // because a negative start would count from the end of the list.
    const qsizetype begin = codes.indexOf(0xA2);
    QVERIFY(begin >= 0);
    QVERIFY(codes.indexOf(0xA3, begin) > begin);

    // Never shown: the title and the operations are expected right after construction, from the
    // status that the registration has changed.
    FiscalizationDialog again(nullptr);
    QCOMPARE(again.windowTitle(), QStringLiteral("Перерегистрация"));
    QCOMPARE(operations(&again), QStringList{QStringLiteral("Перерегистрация")});
    checkNoSecret(daemon);
}

void TestLedgerlyRegistration::reRegistration()
{
    CashierDaemon daemon;
    CashierDaemon::Options options;
    options.fiscalised = true;
    QVERIFY(start(daemon, options));
    QVERIFY(daemon.saveLoopbackOfd());
    // Asks the emulator afresh on each call. A missing key anywhere on the path gives an empty
    // array and so 0, not an error.
    const auto registrations = [&daemon] {
        return daemon.emulatorState()
            .value("archive")
            .toObject()
            .value("registrations")
            .toArray()
            .size();
    };
    const qsizetype before = registrations();

    // Built after the daemon is up and logged in, since the operations offered depend on the
    // register's status.
    FiscalizationDialog dialog(nullptr);
    QSignalSpy created(&dialog, &FiscalizationDialog::documentCreated);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QCOMPARE(operations(&dialog), QStringList{QStringLiteral("Перерегистрация")});
    QVERIFY(child<QWidget>(&dialog, "tabReasons")->isEnabled());
    // The check box is on this tab, which has to be the current page before a real click can reach
    // it.
    QVERIFY(showTab(&dialog, "tabReasons"));
    clickBox(child<QCheckBox>(&dialog, "cbAddressChange"));

    ModalAnswerer answerer;
    answerer.press(QMessageBox::Ok);
    QTest::mouseClick(child<QPushButton>(&dialog, "pbFiscalize"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(created.size() == 1 || !answerer.boxes().isEmpty(),
                             REGISTRATION_WAIT_MS);
    QVERIFY2(answerer.boxes().isEmpty(), qPrintable(answerer.boxes().value(0).text));
    QTRY_VERIFY(!dialog.isVisible());
    QCOMPARE(registrations(), before + 1);
    // Together with the line above this fixes the start at 1: the fiscalised register comes with
    // one registration, and the dialog adds exactly one.
    QCOMPARE(registrations(), 2);
    QCOMPARE(created.first().first().toMap().value(QStringLiteral("type")).toInt(), 11);
}

void TestLedgerlyRegistration::shiftOpenRefused()
{
    CashierDaemon daemon;
    CashierDaemon::Options options;
    options.fiscalised = true;
    // The shift is open before the dialog exists, so the dialog is built for a register in that
    // state.
    options.cycleOpen = true;
    QVERIFY(start(daemon, options));

    FiscalizationDialog dialog(nullptr);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // No operation is offered, yet the button is still clicked below: the refusal under test is
    // the daemon's own.
    QVERIFY(operations(&dialog).isEmpty());
    QVERIFY(child<QWidget>(&dialog, "tabReasons")->isEnabled());
    QVERIFY(showTab(&dialog, "tabReasons"));
    clickBox(child<QCheckBox>(&dialog, "cbOfdChange"));
    // Taken after the reason is ticked, so the later comparison also proves that the refusal keeps
    // the user's choice.
    const QStringList before = formState(&dialog);

    ModalAnswerer answerer;
    answerer.press(QMessageBox::Ok);
    QTest::mouseClick(child<QPushButton>(&dialog, "pbFiscalize"), Qt::LeftButton);
    QVERIFY(answerer.waitDone(REGISTRATION_WAIT_MS));
    // Polled, since the form may become enabled again only after the box has been closed.
    QTRY_VERIFY(dialog.isEnabled());
    QCOMPARE(answerer.boxes().size(), 1);
    QCOMPARE(answerer.boxes().first().title, QStringLiteral("Регистрация/перерегистрация"));
    // The daemon's refusal for a register with its shift open (24), as it words it.
    QCOMPARE(answerer.boxes().first().text,
             QStringLiteral("Перед перерегистрации ККТ необходимо закрыть смену"));
    QVERIFY(dialog.isVisible());
    QCOMPARE(formState(&dialog), before);
    // The refusal comes before the register is asked to begin: 0xA2, which firstRegistration
    // expects among the codes, must be absent here.
    QVERIFY(!daemon.fx().requestCodes().contains(0xA2));
    // Exactly one, so a repeated request after the refusal would fail as well.
    QCOMPARE(processed(daemon, 0x200B, 24), 1);
}

void TestLedgerlyRegistration::ofdRoundTrip()
{
    CashierDaemon daemon;
    CashierDaemon::Options options;
    options.fiscalised = true;
    QVERIFY(start(daemon, options));

    // The operator of the registration: the INN cannot change on a registered register.
    const QString inn = testsupport::sampleRegistration().ofdInn();
    {
        // The inner block destroys this dialog and its wrapper before the fresh one is made, so
        // the second reading cannot lean on the first dialog's objects.
        OfdSettingsDialog dialog(nullptr);
        dialog.show();
        QVERIFY(loaded(dialog));
        QTRY_VERIFY(dialog.isEnabled());
        auto *wrapper = dialog.findChild<OfdSettingsWrapper *>();
        QVERIFY(!wrapper->innEnabled());
        // One successful read for opening the dialog; the save is counted below under its own
        // operation, 0x201A.
        QCOMPARE(processed(daemon, 0x2019, 0), 1);
        QCOMPARE(child<QLineEdit>(&dialog, "leOfdInn")->text(), inn);
        // Every server on loopback before the save, so that the daemon reaches nobody.
        const struct
        {
            const char *box;
            const char *service;
        } servers[] = {{"gbOfd", "ofd"}, {"gbOism", "labels"}, {"gbOkp", "keys"}};
        for (const auto &server : servers) {
            ServerConfigBox *box = serverBox(&dialog, server.box);
            // The spaces around the address are deliberate: after the save the wrapper and the
            // fresh dialog must give it without them.
            typeInto(box->findChild<QLineEdit *>(QStringLiteral("leHost")),
                     QStringLiteral(" 127.0.0.1 "));
            auto *port = box->findChild<QSpinBox *>(QStringLiteral("sbPort"));
            port->setFocus();
            // Selecting the old value makes the typed digits replace it; otherwise they would be
            // inserted into the number already there.
            port->selectAll();
            QTest::keyClicks(port, QString::number(daemon.fakesPort(server.service)));
        }
        auto *keysTimeout =
            serverBox(&dialog, "gbOkp")->findChild<QSpinBox *>(QStringLiteral("sbTout"));
        keysTimeout->setFocus();
        keysTimeout->selectAll();
        // What becomes of this value is checked against DEFAULT_KEYS_TIMEOUT in three places: the
        // wrapper after the save, the fresh dialog and the daemon's stored record.
        QTest::keyClicks(keysTimeout, "500");

        ModalAnswerer answerer;
        answerer.press(QMessageBox::Ok);
        QTest::mouseClick(child<QToolButton>(&dialog, "tbApply"), Qt::LeftButton);
        QVERIFY(answerer.waitDone());
        QCOMPARE(answerer.boxes().first().text, QStringLiteral("Успешно!"));
        // The success box alone is not enough: the daemon's log must show one save with result 0.
        QCOMPARE(processed(daemon, 0x201A, 0), 1);
        // The properties are the daemon's answer: the saved record as its route reads it.
        QCOMPARE(ledgerlytest::recordOf(*wrapper).toMap(),
                 ledgerlytest::recordOf(OfdSettings(storedOfd(daemon))).toMap());
        QCOMPARE(wrapper->address(), QStringLiteral("127.0.0.1"));
        QCOMPARE(wrapper->keysTimeout(), OfdSettings::DEFAULT_KEYS_TIMEOUT);
        QVERIFY(ledgerlytest::shot(&dialog, QStringLiteral("ofd_saved")));
    }

    // A fresh dialog reads back what was saved.
    OfdSettingsDialog fresh(nullptr);
    fresh.show();
    QVERIFY(loaded(fresh));
    QTRY_VERIFY(fresh.isEnabled());
    QCOMPARE(child<QLineEdit>(&fresh, "leOfdInn")->text(), inn);
    QCOMPARE(serverBox(&fresh, "gbOfd")->host(), QStringLiteral("127.0.0.1"));
    // The ports come from this daemon's own fakes, so they are asked for again here and not
    // written as constants.
    QCOMPARE(serverBox(&fresh, "gbOfd")->port(), int(daemon.fakesPort("ofd")));
    QCOMPARE(serverBox(&fresh, "gbOism")->port(), int(daemon.fakesPort("labels")));
    QCOMPARE(serverBox(&fresh, "gbOkp")->port(), int(daemon.fakesPort("keys")));
    QCOMPARE(serverBox(&fresh, "gbOkp")->timeout(), OfdSettings::DEFAULT_KEYS_TIMEOUT);
    // The daemon's own route gives the same record.
    const QVariantMap stored = storedOfd(daemon);
    auto *wrapper = fresh.findChild<OfdSettingsWrapper *>();
    QCOMPARE(ledgerlytest::recordOf(*wrapper).toMap(),
             ledgerlytest::recordOf(OfdSettings(stored)).toMap());
    QCOMPARE(stored.value("keysTout").toInt(), OfdSettings::DEFAULT_KEYS_TIMEOUT);
    checkNoSecret(daemon);
}

void TestLedgerlyRegistration::ofdUnregistered()
{
    CashierDaemon daemon;
    // Default options: unlike the other OFD test, the register is not set as fiscalised.
    QVERIFY(start(daemon, {}));
    QVERIFY(daemon.saveLoopbackOfd());
    // Read before the dialog opens and then used as the expected record, so the form is compared
    // with the daemon's answer and not with fixed values.
    const QVariantMap answered = storedOfd(daemon);
    OfdSettingsDialog dialog(nullptr);
    dialog.show();
    QVERIFY(loaded(dialog));
    auto *wrapper = dialog.findChild<OfdSettingsWrapper *>();
    // The opposite of ofdRoundTrip, where the registered register locks the INN.
    QVERIFY(wrapper->innEnabled());
    // The cleared record, although a loopback record is saved.
    QVERIFY(answered.value("inn").toString().isEmpty());
    // Trimmed because a cleared address may still consist of spaces; the host comparison below
    // trims it in the same way.
    QVERIFY(answered.value("addr").toString().trimmed().isEmpty());
    QCOMPARE(ledgerlytest::recordOf(*wrapper).toMap(),
             ledgerlytest::recordOf(OfdSettings(answered)).toMap());
    QCOMPARE(child<QLineEdit>(&dialog, "leOfdInn")->text(), answered.value("inn").toString());
    QCOMPARE(serverBox(&dialog, "gbOfd")->host(), answered.value("addr").toString().trimmed());
    QCOMPARE(serverBox(&dialog, "gbOfd")->port(), answered.value("port").toInt());
    QCOMPARE(serverBox(&dialog, "gbOkp")->host(), answered.value("keysAddr").toString());
}

// Supplies main() with the application object that the widgets need. The moc file is included
// below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestLedgerlyRegistration)
#include "tst_ledgerlyregistration.moc"
