// The registration dialog against the scripted daemon: the form as the register's state sets
// it, the fields and the working copy, the checks before anything is sent, the requests the
// two buttons send, the registration number button, refusals and the busy state.

#include "client/tests/support/clienttestsupport.h"
#include "client/tests/support/fakedaemon.h"
#include "data/regnumber.h"
#include "support/ledgerlytestsupport.h"
#include "support/modalanswerer.h"
#include "support/shots.h"
#include "support/typing.h"
#include "support/widgets.h"
#include "tests/testsupport.h"
#include "widgets/fiscalizationdialog.h"
#include "wrappers/cashboxstatuswrapper.h"
#include "wrappers/incomingregwrapper.h"
#include "wrappers/sessionwrapper.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QMutex>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

namespace {

using ledgerlytest::child;
using ledgerlytest::clickBox;
using ledgerlytest::formState;
using ledgerlytest::ModalAnswerer;
using ledgerlytest::showTab;
using ledgerlytest::typeInto;

// The cases put a made-up status both into the shared wrapper and into the fake daemon's status
// answer, build a dialog over it and drive that with clicks and keys. They then compare three
// views of the outcome: the widgets, the map of the IncomingRegWrapper found inside the dialog,
// and the requests the daemon kept. One daemon and one list of log lines serve the whole run and
// both keep growing, so a case that counts requests does so from an index taken at its start. The
// cashier is set before a case and cleared, together with the status, after it.
const QString SERIAL = QStringLiteral("0000000000123456");
// The tenth digit is a check digit: the first nine weighted by 2, 4, 10, 3, 5, 9, 4, 6, 8 sum to
// 279, and 279 mod 11 is 4. The same digits ending in 0 therefore make the wrong number of
// rnmButton_data().
const QString USER_INN = QStringLiteral("1234567894");
const QString OTHER_INN = QStringLiteral("7704211201");
const QString STORED_BOX_ID = QStringLiteral("A-17");
const QString BOX_TITLE = QStringLiteral("Регистрация/перерегистрация");
const QString REGISTRATE = QStringLiteral("/api350/v1/registrate.json");
const QString PREPRINT = QStringLiteral("/api350/v1/preprintregistration.json");
const QString STATUS = QStringLiteral("/api350/v1/cashboxstatus.json");

// The lines quillon writes, for its per-request line with the time-out.
QMutex linesMutex;
// Guarded by linesMutex, since messages may come from any thread. It is not emptied between cases:
// submits() expects exactly one line per route, which holds because no earlier slot sends either
// request.
QStringList lines;
QtMessageHandler previousHandler = nullptr;

// Installed as Qt's message handler by initTestCase().
void keepLine(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    {
        // The lock ends with this block, before the previous handler runs. QMutex is not
        // recursive, so a message logged from inside that handler would otherwise deadlock here.
        QMutexLocker locker(&linesMutex);
        lines << message;
    }
    if (previousHandler)
        previousHandler(type, context, message);
}

// Takes a filtered copy under the lock, so the caller can go on reading it while other threads
// log. A line has to contain both "exec " and the path.
QStringList execLines(const QString &path)
{
    QMutexLocker locker(&linesMutex);
    return lines.filter(QStringLiteral("exec ")).filter(path);
}

// Travels through the data tables as an int and is cast back in the test, which spares registering
// the enum with the meta-type system.
enum class Storage {
    Debug,
    Production
};

// A register with its model (serial empty for none), its storage debug or production, in
// phase 3 with the registration kept in the status when registered. The stored registration
// (kept even before a registration, as after a storage change) carries an operator, a box id
// in automatic mode and the single tax on imputed income.
CashboxStatus statusOf(bool registered, Storage storage, bool cycleOpen = false,
                       const QString &serial = SERIAL)
{
    CashboxStatus status;
    ModelData model;
    model.setModel(1);
    model.setSrvModel(1);
    model.setModelName(QStringLiteral("EMU-01"));
    model.setSerial(serial);
    model.setVersion(QStringLiteral("350"));
    status.setModelData(model);
    FsFullStatus fs;
    FsStatus fsStatus;
    // The phase, the release flag and the shift flag are what the rows of operations_data() vary;
    // the model and the registration stay the same apart from the serial.
    fsStatus.setPhase(registered ? 3 : 1);
    fsStatus.setSerial(QStringLiteral("9999078900012345"));
    fsStatus.setCycleIsOpen(cycleOpen);
    fs.setStatus(fsStatus);
    fs.setIsRelease(storage == Storage::Production);
    // An unregistered storage carries no register serial, so the setter is skipped rather than
    // given an empty value.
    if (registered)
        fs.setCashboxSerial(serial);
    status.setFs(fs);
    RegData reg = testsupport::sampleRegistration();
    reg.setSerial(serial);
    reg.setAutoMode(true);
    reg.setBoxId(STORED_BOX_ID);
    // Three bits on purpose: the form shows TaxEnvd ticked, while the requests must go out with
    // the other two.
    reg.setTaxes(fdf::TaxOsn | fdf::TaxPatent | fdf::TaxEnvd);
    status.setRegData(reg);
    return status;
}

QByteArray json(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// The registration travels under "document". A body that is not JSON or lacks the key gives an
// empty object, so a malformed request shows up as a failed comparison in the caller.
QJsonObject bodyDocument(const FakeDaemon::Request &request)
{
    return QJsonDocument::fromJson(request.body)
        .object()
        .value(QStringLiteral("document"))
        .toObject();
}

} // namespace

class TestLedgerlyFiscalDialog : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void operations_data();
    void operations();
    void offlineAndAuto();
    void submits();
    void checks_data();
    void checks();
    void rnmButton_data();
    void rnmButton();
    void rnmValidator();
    void refusedKeepsForm();
    void busyRefusesClose();

private:
    // The shared status, and the daemon's status answer that every request's reload reads.
    void useStatus(const CashboxStatus &status);
    QList<FakeDaemon::Request> requestsSince(int from, const QString &path) const;

    FakeDaemon daemon_;
};

void TestLedgerlyFiscalDialog::initTestCase()
{
    testsupport::useCLocale();
    // Test mode moves the standard paths away from the user's own, so a run does not touch real
    // settings or data.
    QStandardPaths::setTestModeEnabled(true);
    ledgerlytest::useProgramNames();
    initLedgerlyResources();
    // The handler found here is kept and called on from keepLine(), so messages still reach the
    // test's output.
    previousHandler = qInstallMessageHandler(keepLine);
    QVERIFY(daemon_.start());
    // Has to follow the start, because the port is asked of the running daemon.
    clienttest::setAddress(QStringLiteral("127.0.0.1"), daemon_.port());
}

// Runs before each data row as well as before each plain case. The name is what the form's cashier
// field and the request body must show, and the login with the password makes up the Authorization
// header that submits() compares.
void TestLedgerlyFiscalDialog::init()
{
    Cashier su;
    su.setId(20);
    su.setLogin(QStringLiteral("su"));
    su.setName(QStringLiteral("СИС. АДМИН"));
    su.setPassword(QStringLiteral("su-secret-7"));
    SessionWrapper::setCashier(su);
}

void TestLedgerlyFiscalDialog::cleanup()
{
    // Runs after a failed case too, so a status or a cashier left behind cannot decide the next
    // one.
    CashboxStatusWrapper::setStatus(CashboxStatus());
    SessionWrapper::setCashier(Cashier());
}

void TestLedgerlyFiscalDialog::useStatus(const CashboxStatus &status)
{
    // The answer is set before the shared status: a reload started from then on reads the same
    // status instead of replacing it with an older one.
    daemon_.setAnswer("GET", STATUS, 200,
                      json({{"result", 0}, {"data", QJsonObject::fromVariantMap(status.toMap())}}));
    CashboxStatusWrapper::setStatus(status);
}

QList<FakeDaemon::Request> TestLedgerlyFiscalDialog::requestsSince(int from,
                                                                   const QString &path) const
{
    QList<FakeDaemon::Request> out;
    // One copy of the list is walked, so requests arriving meanwhile do not disturb the loop. When
    // from equals the size, the result is empty.
    const QList<FakeDaemon::Request> all = daemon_.requests();
    for (int i = from; i < all.size(); ++i) {
        if (all.at(i).path == path)
            out << all.at(i);
    }
    return out;
}

void TestLedgerlyFiscalDialog::operations_data()
{
    // The title and the reasons tab follow the registration alone. The offered operations depend
    // on the shift as well, and the number button is shown for an unregistered register with debug
    // storage.
    QTest::addColumn<bool>("registered");
    QTest::addColumn<int>("storage");
    QTest::addColumn<bool>("cycleOpen");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QStringList>("items");
    QTest::addColumn<bool>("reasonsEnabled");
    QTest::addColumn<bool>("rnmShown");

    const QStringList first{QStringLiteral("Первичная регистрация"), QStringLiteral("Замена ФН")};
    QTest::newRow("not fiscalised, debug")
        << false << int(Storage::Debug) << false << QStringLiteral("Регистрация") << first << false
        << true;
    QTest::newRow("not fiscalised, production")
        << false << int(Storage::Production) << false << QStringLiteral("Регистрация") << first
        << false << false;
    QTest::newRow("fiscalised, shift closed")
        << true << int(Storage::Debug) << false << QStringLiteral("Перерегистрация")
        << QStringList{QStringLiteral("Перерегистрация")} << true << false;
    // With the shift open the box is empty, yet the title and the enabled reasons stay those of a
    // registered register.
    QTest::newRow("fiscalised, shift open")
        << true << int(Storage::Production) << true << QStringLiteral("Перерегистрация")
        << QStringList() << true << false;
}

void TestLedgerlyFiscalDialog::operations()
{
    QFETCH(bool, registered);
    QFETCH(int, storage);
    QFETCH(bool, cycleOpen);
    QFETCH(QString, title);
    QFETCH(QStringList, items);
    QFETCH(bool, reasonsEnabled);
    QFETCH(bool, rnmShown);

    useStatus(statusOf(registered, Storage(storage), cycleOpen));
    FiscalizationDialog dialog(nullptr);
    dialog.show();
    // isVisible() below is true only when the parents are shown as well, so the dialog has to be
    // on screen before its button is asked.
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QCOMPARE(dialog.windowTitle(), title);
    auto *operation = child<QComboBox>(&dialog, "cbOperation");
    QStringList shown;
    for (int i = 0; i < operation->count(); ++i)
        shown << operation->itemText(i);
    QCOMPARE(shown, items);
    auto *reasons = child<QWidget>(&dialog, "tabReasons");
    QCOMPARE(reasons->isEnabled(), reasonsEnabled);
    QCOMPARE(child<QToolButton>(&dialog, "tbRnm")->isVisible(), rnmShown);
    auto *fsChange = child<QCheckBox>(&dialog, "cbFsChange");
    // The working copy is a child object of the dialog, which lets the test see what the form has
    // written without sending anything.
    auto *wrapper = dialog.findChild<IncomingRegWrapper *>();
    if (!registered) {
        QVERIFY(!fsChange->isChecked());
        QVERIFY(!wrapper->reasonFsChange());
        // The storage change enables the reasons and ticks its own; the first entry undoes both.
        operation->setFocus();
        // A key rather than setCurrentIndex(), so the box also emits activated(), as it does for a
        // user.
        QTest::keyClick(operation, Qt::Key_Down);
        QCOMPARE(operation->currentIndex(), 1);
        QVERIFY(reasons->isEnabled());
        QVERIFY(fsChange->isChecked());
        // The storage change is the lowest bit of the reason number: 1 after this step and 0 once
        // the first entry is chosen again.
        QCOMPARE(wrapper->getRegData().value("reason").toUInt(), 1u);
        QTest::keyClick(operation, Qt::Key_Up);
        QVERIFY(!reasons->isEnabled());
        QVERIFY(!fsChange->isChecked());
        QCOMPARE(wrapper->getRegData().value("reason").toUInt(), 0u);
    }
    // "ЕНВД" shows what is stored and cannot be clicked.
    auto *envd = child<QCheckBox>(&dialog, "cbSingleOnImputedProfit");
    QVERIFY(envd->isChecked());
    QVERIFY(!envd->isEnabled());
    QCOMPARE(child<QLineEdit>(&dialog, "leCashier")->text(), QStringLiteral("СИС. АДМИН"));

    // One row is enough for the pictures. The box stands at its first entry after the steps above,
    // so a single key press reaches the storage change again.
    if (QByteArray(QTest::currentDataTag()) == "not fiscalised, debug") {
        // The storage change, so that every tab is open.
        QTest::keyClick(operation, Qt::Key_Down);
        const char *tabs[] = {"tabMainData", "tabAdditional", "tabReasons"};
        for (const char *tab : tabs) {
            QVERIFY(showTab(&dialog, tab));
            QVERIFY(ledgerlytest::shot(&dialog, QStringLiteral("registration_") + tab));
        }
    }

    // A new status changes the wrapper's operations, not the form filled once.
    const QStringList before = formState(&dialog);
    // Both flags are flipped so that the list must change: the production row without registration
    // goes from two operations to none, and the row with the open shift from none to two.
    useStatus(statusOf(!registered, Storage(storage), !cycleOpen));
    // Waiting for the wrapper first gives the comparisons below their meaning: the new status has
    // arrived by then, and the form still shows the old one.
    QTRY_VERIFY(wrapper->operationsModel().size() != items.size());
    QCOMPARE(operation->count(), items.size());
    QCOMPARE(formState(&dialog), before);
}

// Ticks and clears the two boxes that empty other fields, and reads the widgets and the working
// copy after each click, since either could change without the other.
void TestLedgerlyFiscalDialog::offlineAndAuto()
{
    useStatus(statusOf(false, Storage::Debug));
    FiscalizationDialog dialog(nullptr);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    auto *wrapper = dialog.findChild<IncomingRegWrapper *>();
    auto *ofdInn = child<QLineEdit>(&dialog, "leOfdInn");
    auto *ofdName = child<QLineEdit>(&dialog, "leOfdName");
    auto *email = child<QLineEdit>(&dialog, "leEmail");
    auto *fns = child<QLineEdit>(&dialog, "leFns");
    // A copy of the registration the form was filled from, used as the expected values once the
    // box is cleared.
    const RegData stored = CashboxStatusWrapper::status().regData();
    QCOMPARE(ofdInn->text(), stored.ofdInn());

    // Typed values differ from the stored ones, so that the return of the stored ones later can be
    // told from a mere restoring of what stood in the fields.
    typeInto(ofdName, QStringLiteral("Набранный оператор"));
    typeInto(email, QStringLiteral("typed@example.org"));
    QCOMPARE(wrapper->email(), QStringLiteral("typed@example.org"));

    auto *offline = child<QCheckBox>(&dialog, "cbOffline");
    clickBox(offline);
    QVERIFY(offline->isChecked());
    // The object name goes with the failure, as a bare check in a loop would not tell which field
    // it was.
    for (QLineEdit *edit : {ofdInn, ofdName, email, fns}) {
        QVERIFY2(edit->text().isEmpty(), qPrintable(edit->objectName()));
        QVERIFY2(!edit->isEnabled(), qPrintable(edit->objectName()));
    }
    // The map is fetched anew after each click and not kept from before, because it is a value and
    // does not follow the wrapper.
    QVariantMap map = wrapper->getRegData();
    for (const char *key : {"ofdInn", "ofdName", "email", "ftsSite"})
        QVERIFY2(map.value(key).toString().isEmpty(), key);
    // The flags share one number: offline adds 2 and automatic mode adds 1. The box for automatic
    // mode is ticked here too, so the bit is masked out instead of comparing the whole number.
    QCOMPARE(map.value("flags").toUInt() & 2u, 2u);

    // Cleared: the stored registration's values come back, not the typed ones.
    clickBox(offline);
    QCOMPARE(ofdInn->text(), stored.ofdInn());
    QCOMPARE(ofdName->text(), stored.ofdName());
    QCOMPARE(email->text(), stored.email());
    QCOMPARE(fns->text(), stored.ftsSite());
    QVERIFY(ofdInn->isEnabled() && ofdName->isEnabled() && email->isEnabled() && fns->isEnabled());
    map = wrapper->getRegData();
    QCOMPARE(map.value("ofdName").toString(), stored.ofdName());
    QCOMPARE(map.value("email").toString(), stored.email());
    QCOMPARE(map.value("flags").toUInt() & 2u, 0u);

    auto *autoMode = child<QCheckBox>(&dialog, "cbAuto");
    auto *boxId = child<QLineEdit>(&dialog, "leBoxId");
    QVERIFY(autoMode->isChecked());
    QCOMPARE(boxId->text(), STORED_BOX_ID);
    // Clearing automatic mode empties and locks the box id in the form and in the working copy,
    // and drops bit 1. Ticking it again must bring A-17 back from the stored registration.
    clickBox(autoMode);
    QVERIFY(boxId->text().isEmpty());
    QVERIFY(!boxId->isEnabled());
    QVERIFY(wrapper->boxId().isEmpty());
    QCOMPARE(wrapper->getRegData().value("flags").toUInt() & 1u, 0u);
    clickBox(autoMode);
    QCOMPARE(boxId->text(), STORED_BOX_ID);
    QCOMPARE(wrapper->boxId(), STORED_BOX_ID);
    QVERIFY(boxId->isEnabled());
}

void TestLedgerlyFiscalDialog::submits()
{
    useStatus(statusOf(false, Storage::Debug));
    // The contents are arbitrary: what counts is that documentCreated hands over this same
    // document.
    const QJsonObject document{{"type", 1}, {"fiscalDocNumber", 1}, {"regNumber", "x"}};
    daemon_.setAnswer("POST", PREPRINT, 200, json({{"result", 0}, {"document", QJsonObject()}}));
    daemon_.setAnswer("POST", REGISTRATE, 200, json({{"result", 0}, {"document", document}}));
    // Requests of earlier cases stay in the daemon's list, and counting starts after them.
    const int from = daemon_.requests().size();

    FiscalizationDialog dialog(nullptr);
    QSignalSpy created(&dialog, &FiscalizationDialog::documentCreated);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    auto *wrapper = dialog.findChild<IncomingRegWrapper *>();
    typeInto(child<QLineEdit>(&dialog, "leEmail"), QStringLiteral("none"));
    // The button fills in a number made for this serial and taxpayer number, so the checks before
    // sending pass. Without a valid number both buttons would stop at a message box.
    QTest::mouseClick(child<QToolButton>(&dialog, "tbRnm"), Qt::LeftButton);
    QVERIFY(RegNumber(child<QLineEdit>(&dialog, "leRnm")->text(), SERIAL, USER_INN).isValid());

    // A preview: sent with the default time-out, then the dialog is open, enabled and silent.
    ModalAnswerer answerer;
    // The answerer has no press queued here: it stands by to prove that neither the preview nor
    // the registration brings up a box.
    QTest::mouseClick(child<QPushButton>(&dialog, "pbPreprint"), Qt::LeftButton);
    QTRY_COMPARE(requestsSince(from, PREPRINT).size(), 1);
    // The daemon has the request before the dialog has the answer, so the return to the enabled
    // state needs a wait of its own.
    QTRY_VERIFY(dialog.isEnabled());
    QTRY_COMPARE(execLines(PREPRINT).size(), 1);
    // Milliseconds: 30 s for the preview, against the 60 s that the registration gets further
    // down.
    QVERIFY2(execLines(PREPRINT).first().endsWith(QStringLiteral("timeout 30000")),
             qPrintable(execLines(PREPRINT).first()));
    QVERIFY(dialog.isVisible());
    QVERIFY(answerer.boxes().isEmpty());
    // A preview answered with result 0 creates no document, so the signal must stay silent.
    QCOMPARE(created.size(), 0);

    // The registration: one request with the working copy, without the imputed-income bit
    // that the form still shows ticked.
    QTest::mouseClick(child<QPushButton>(&dialog, "pbFiscalize"), Qt::LeftButton);
    // The signal marks the end of the request; the list of sent requests is read after it and is
    // complete by then.
    QTRY_COMPARE(created.size(), 1);
    const QList<FakeDaemon::Request> sent = requestsSince(from, REGISTRATE);
    QCOMPARE(sent.size(), 1);
    const QJsonObject body = bodyDocument(sent.first());
    QStringList keys = body.keys();
    // The full set of keys, so a field that is added or lost fails the test. Both lists are sorted
    // because the order carries no meaning.
    QStringList expected{"flags",     "address",    "ofdInn",          "ownerInn",
                         "cashier",   "boxId",      "regNumber",       "ofdName",
                         "ownerName", "ftsSite",    "taxes",           "email",
                         "place",     "cashierInn", "additionalParam", "additionalParamData",
                         "extFlags",  "reason"};
    expected.sort();
    keys.sort();
    QCOMPARE(keys, expected);
    // The working copy is read after the sending. Equality shows that the imputed-income bit left
    // the copy itself and not merely the body, although the box still shows it.
    QCOMPARE(body, QJsonObject::fromVariantMap(wrapper->getRegData()));
    QCOMPARE(body.value("taxes").toInt(), int(fdf::TaxOsn | fdf::TaxPatent));
    QCOMPARE(body.value("email").toString(), QStringLiteral("none"));
    QCOMPARE(body.value("cashier").toString(), QStringLiteral("СИС. АДМИН"));
    QVERIFY(child<QCheckBox>(&dialog, "cbSingleOnImputedProfit")->isChecked());
    // The preview drops the bit in the same way, so the printed sheet and the registration agree.
    QCOMPARE(bodyDocument(requestsSince(from, PREPRINT).first()).value("taxes").toInt(),
             int(fdf::TaxOsn | fdf::TaxPatent));
    QTRY_COMPARE(execLines(REGISTRATE).size(), 1);
    QVERIFY2(execLines(REGISTRATE).first().endsWith(QStringLiteral("timeout 60000")),
             qPrintable(execLines(REGISTRATE).first()));
    // Compared as JSON, which puts the numbers of the variant map and those of the expected
    // document into one form.
    QCOMPARE(QJsonObject::fromVariantMap(created.first().first().toMap()), document);
    QTRY_VERIFY(!dialog.isVisible());
    QVERIFY(answerer.boxes().isEmpty());
    // HTTP Basic: the login and the password joined by a colon, in Base64, taken from the cashier
    // that init() set.
    const QByteArray auth = sent.first().header("Authorization");
    QCOMPARE(auth, "Basic " + QByteArray("su:su-secret-7").toBase64());
}

void TestLedgerlyFiscalDialog::checks_data()
{
    // An empty reason ticks nothing and an empty typedRnm leaves the stored number in its field.
    QTest::addColumn<bool>("registered");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<QString>("typedRnm");
    QTest::addColumn<QString>("message");

    const QString stored = testsupport::sampleRegistration().regNumber();
    // Made for the same serial and taxpayer number, so it passes as a number. It fails because the
    // register is already registered under another one.
    const QString otherValid = RegNumber(SERIAL, USER_INN, 42).value();
    QTest::newRow("fiscalised, no reason")
        << true << QString() << QString() << QStringLiteral("Укажите причины перерегистрации");
    // One digit short. The field keeps such an unfinished number, so it is the button's check that
    // has to stop it.
    QTest::newRow("15 digits") << false << QString() << QStringLiteral("000000000103477")
                               << QStringLiteral("Некорректный РНМ");
    // A reason is ticked here, otherwise the missing reason of the first row could be reported in
    // place of the number.
    QTest::newRow("another valid number")
        << true << QStringLiteral("cbOfdChange") << otherValid
        << QStringLiteral("Некорректный РНМ. ККТ зарегистрирована с ") + stored;
}

void TestLedgerlyFiscalDialog::checks()
{
    QFETCH(bool, registered);
    QFETCH(QString, reason);
    QFETCH(QString, typedRnm);
    QFETCH(QString, message);

    useStatus(statusOf(registered, Storage::Debug));
    const int from = daemon_.requests().size();
    FiscalizationDialog dialog(nullptr);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    if (!typedRnm.isEmpty())
        typeInto(child<QLineEdit>(&dialog, "leRnm"), typedRnm);
    // Confirms that the field took the text as typed. Had its validator dropped a digit, the
    // message below would belong to a different number.
    QCOMPARE(child<QLineEdit>(&dialog, "leRnm")->text(),
             typedRnm.isEmpty() ? testsupport::sampleRegistration().regNumber() : typedRnm);
    if (!reason.isEmpty()) {
        // The box can be clicked only while its tab is in front; the main tab is brought back
        // afterwards.
        QVERIFY(showTab(&dialog, "tabReasons"));
        clickBox(child<QCheckBox>(&dialog, qPrintable(reason)));
        QVERIFY(showTab(&dialog, "tabMainData"));
    }
    // Both buttons run the same checks, and neither sends anything.
    for (const char *button : {"pbFiscalize", "pbPreprint"}) {
        // A new answerer for each button keeps the count at one box per click. The press is queued
        // before the click, so the modal box finds its answer waiting.
        ModalAnswerer answerer;
        answerer.press(QMessageBox::Ok);
        QTest::mouseClick(child<QPushButton>(&dialog, button), Qt::LeftButton);
        QVERIFY(answerer.waitDone());
        QCOMPARE(answerer.boxes().size(), 1);
        QCOMPARE(answerer.boxes().first().title, BOX_TITLE);
        QCOMPARE(answerer.boxes().first().text, message);
        QCOMPARE(answerer.boxes().first().buttons, QStringList{QStringLiteral("OK")});
        QVERIFY(dialog.isEnabled());
    }
    QVERIFY(requestsSince(from, REGISTRATE).isEmpty());
    QVERIFY(requestsSince(from, PREPRINT).isEmpty());
}

void TestLedgerlyFiscalDialog::rnmButton_data()
{
    QTest::addColumn<QString>("serial");
    QTest::addColumn<bool>("toProduction");
    QTest::addColumn<QString>("inn");
    QTest::addColumn<QString>("message");

    // The dialog opens on debug storage, as the button would not be shown otherwise, and the
    // storage turns production before the click.
    QTest::newRow("turned production")
        << SERIAL << true << USER_INN << QStringLiteral("Доступно только для МГМ");
    QTest::newRow("no serial") << QString() << false << USER_INN
                               << QStringLiteral("Не задан заводской номер ККТ");
    // Ten digits of the right shape with a check digit of 0 where the sum gives 4.
    QTest::newRow("wrong check digits") << SERIAL << false << QStringLiteral("1234567890")
                                        << QStringLiteral("Укажите корректный инн пользователя");
    // An empty message stands for success.
    QTest::newRow("made") << SERIAL << false << USER_INN << QString();
}

void TestLedgerlyFiscalDialog::rnmButton()
{
    QFETCH(QString, serial);
    QFETCH(bool, toProduction);
    QFETCH(QString, inn);
    QFETCH(QString, message);

    useStatus(statusOf(false, Storage::Debug, false, serial));
    FiscalizationDialog dialog(nullptr);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    auto *rnm = child<QLineEdit>(&dialog, "leRnm");
    auto *button = child<QToolButton>(&dialog, "tbRnm");
    QVERIFY(button->isVisible());
    typeInto(child<QLineEdit>(&dialog, "leUserInn"), inn);
    // Kept to show that a refused click leaves the number as it was.
    const QString before = rnm->text();
    // Changes the shared status under the open dialog. The button is still shown then, so its
    // click has to look at the current storage rather than at the one the form was built for.
    if (toProduction)
        CashboxStatusWrapper::setStatus(statusOf(false, Storage::Production, false, serial));

    ModalAnswerer answerer;
    // A press is queued only when a box is due; in the successful row any box at all is an error.
    if (!message.isEmpty())
        answerer.press(QMessageBox::Ok);
    QTest::mouseClick(button, Qt::LeftButton);
    if (message.isEmpty()) {
        // The new number must satisfy three parties: the check against the serial and taxpayer
        // number, the validator of the field, and the working copy that will be sent.
        QVERIFY(RegNumber(rnm->text(), serial, inn).isValid());
        QVERIFY(rnm->hasAcceptableInput());
        QCOMPARE(dialog.findChild<IncomingRegWrapper *>()->regNumber(), rnm->text());
        QVERIFY(answerer.boxes().isEmpty());
        return;
    }
    QVERIFY(answerer.waitDone());
    QCOMPARE(answerer.boxes().size(), 1);
    QCOMPARE(answerer.boxes().first().title, BOX_TITLE);
    QCOMPARE(answerer.boxes().first().text, message);
    QCOMPARE(rnm->text(), before);
}

void TestLedgerlyFiscalDialog::rnmValidator()
{
    useStatus(statusOf(false, Storage::Debug));
    FiscalizationDialog dialog(nullptr);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    auto *rnm = child<QLineEdit>(&dialog, "leRnm");
    auto *userInn = child<QLineEdit>(&dialog, "leUserInn");
    // Same serial and same third argument, so the two numbers differ through the taxpayer number
    // alone.
    const QString forUser = RegNumber(SERIAL, USER_INN, 77).value();
    const QString forOther = RegNumber(SERIAL, OTHER_INN, 77).value();
    // Equal numbers would make the rest of the case pass without proving anything.
    QVERIFY(forUser != forOther);

    typeInto(rnm, forOther);
    // The keys arrive one at a time. Fifteen digits are accepted as unfinished, and the last one
    // is refused because it completes a number that does not fit the taxpayer.
    QCOMPARE(rnm->text(), forOther.left(15));
    typeInto(rnm, forUser);
    QCOMPARE(rnm->text(), forUser);
    QCOMPARE(dialog.findChild<IncomingRegWrapper *>()->regNumber(), forUser);

    // From here the two numbers change places: the validator has to follow the taxpayer number now
    // in the form, not the one it started with.
    typeInto(userInn, OTHER_INN);
    typeInto(rnm, forUser);
    QCOMPARE(rnm->text(), forUser.left(15));
    typeInto(rnm, forOther);
    QCOMPARE(rnm->text(), forOther);
}

void TestLedgerlyFiscalDialog::refusedKeepsForm()
{
    useStatus(statusOf(true, Storage::Production));
    const QString refusal = QStringLiteral("Отказ: ФН не отвечает");
    // The refusal comes with HTTP status 200 and a nonzero result, so it is recognised from the
    // body, and its message must reach the box unchanged.
    daemon_.setAnswer("POST", REGISTRATE, 200, json({{"result", 10}, {"message", refusal}}));
    const int from = daemon_.requests().size();
    FiscalizationDialog dialog(nullptr);
    QSignalSpy created(&dialog, &FiscalizationDialog::documentCreated);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    auto *wrapper = dialog.findChild<IncomingRegWrapper *>();
    typeInto(child<QLineEdit>(&dialog, "lePlace"), QStringLiteral("Новое место"));
    QVERIFY(showTab(&dialog, "tabReasons"));
    clickBox(child<QCheckBox>(&dialog, "cbAddressChange"));
    const QStringList before = formState(&dialog);
    // What was typed; the button itself clears the imputed-income bit before it sends.
    QVariantMap typed = wrapper->getRegData();
    // Before the click the working copy still has all three bits. The expected map gets the
    // reduced value so that the later comparison covers every other field as it was typed.
    QCOMPARE(typed.value("taxes").toInt(), int(fdf::TaxOsn | fdf::TaxPatent | fdf::TaxEnvd));
    typed.insert("taxes", int(fdf::TaxOsn | fdf::TaxPatent));

    ModalAnswerer answerer;
    answerer.press(QMessageBox::Ok);
    QTest::mouseClick(child<QPushButton>(&dialog, "pbFiscalize"), Qt::LeftButton);
    // Checked right after the click, before the answer is handled: the dialog must be locked from
    // the start so that a second click cannot send again.
    QVERIFY(!dialog.isEnabled());
    QVERIFY(answerer.waitDone());
    QTRY_VERIFY(dialog.isEnabled());
    QCOMPARE(answerer.boxes().size(), 1);
    QCOMPARE(answerer.boxes().first().title, BOX_TITLE);
    QCOMPARE(answerer.boxes().first().text, refusal);
    // One request in total, so a refusal is not followed by another attempt.
    QCOMPARE(requestsSince(from, REGISTRATE).size(), 1);
    QVERIFY(dialog.isVisible());
    QCOMPARE(formState(&dialog), before);
    QCOMPARE(wrapper->getRegData(), typed);
    QCOMPARE(created.size(), 0);
}

void TestLedgerlyFiscalDialog::busyRefusesClose()
{
    useStatus(statusOf(true, Storage::Production));
    const QJsonObject document{{"type", 11}, {"fiscalDocNumber", 9}};
    // The answer is held for 1.5 s, which leaves time for the attempts to close while the request
    // is running.
    daemon_.setAnswer("POST", REGISTRATE, 200, json({{"result", 0}, {"document", document}}), 1500);
    FiscalizationDialog dialog(nullptr);
    QSignalSpy created(&dialog, &FiscalizationDialog::documentCreated);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QVERIFY(showTab(&dialog, "tabReasons"));
    // A registered register needs a reason, or the click would end at the check and nothing would
    // be busy.
    clickBox(child<QCheckBox>(&dialog, "cbOfdChange"));
    QTest::mouseClick(child<QPushButton>(&dialog, "pbFiscalize"), Qt::LeftButton);
    QVERIFY(!dialog.isEnabled());
    QVERIFY(ledgerlytest::shot(&dialog, QStringLiteral("registration_busy")));
    // Three ways out are tried: the window's close, the dialog's reject() and the Escape key,
    // which reaches a dialog by its own route.
    dialog.close();
    dialog.reject();
    QTest::keyClick(&dialog, Qt::Key_Escape);
    QVERIFY(dialog.isVisible());
    // The attempts must not cancel anything either: the document still arrives, and the dialog
    // then closes by itself.
    QTRY_COMPARE(created.size(), 1);
    QCOMPARE(QJsonObject::fromVariantMap(created.first().first().toMap()), document);
    QTRY_VERIFY(!dialog.isVisible());
}

// Creates a QApplication, which the widgets need. The moc file is included because the class with
// Q_OBJECT is declared in this source file.
QTEST_MAIN(TestLedgerlyFiscalDialog)
#include "tst_ledgerlyfiscaldialog.moc"
