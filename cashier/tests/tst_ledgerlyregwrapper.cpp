// The registration data wrapper without a daemon: statuses set through CashboxStatusWrapper,
// the registration number made for a debug storage, the properties and their signals.

#include "data/ofdsettings.h"
#include "data/regnumber.h"
#include "support/handlerrecorder.h"
#include "support/ledgerlytestsupport.h"
#include "tests/testsupport.h"
#include "wrappers/cashboxstatuswrapper.h"
#include "wrappers/incomingregwrapper.h"
#include "wrappers/sessionwrapper.h"

#include <QApplication>
#include <QMetaMethod>
#include <QTest>

namespace {

using ledgerlytest::HandlerEventLog;

// The serial goes into the register model, the storage and the registration, and genRegNumber()
// checks the number it got against this serial and the INN together.
const QString SERIAL = QStringLiteral("0000000000123456");
// The last digit of a ten-digit INN is a check digit: the weights 2, 4, 10, 3, 5, 9, 4, 6, 8 over
// 123456789 give 279, and 279 mod 11 is 4. The "bad user INN" row ends in 0 instead and fails only
// on that.
const QString USER_INN = QStringLiteral("1234567894");

// A register with its model and serial (none when empty), its storage in phase 3 (registered
// with this serial when registered) and production or debug.
CashboxStatus statusOf(const QString &serial, bool registered, bool release, bool cycleOpen = false)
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
    fsStatus.setPhase(registered ? 3 : 1);
    fsStatus.setSerial(QStringLiteral("9999078900001234"));
    fsStatus.setCycleIsOpen(cycleOpen);
    fs.setStatus(fsStatus);
    fs.setIsRelease(release);
    // The same serial also went into the model above and goes into the registration below, so that
    // all three agree for a registered register.
    if (registered)
        fs.setCashboxSerial(serial);
    status.setFs(fs);
    if (registered) {
        RegData reg = testsupport::sampleRegistration();
        reg.setSerial(serial);
        status.setRegData(reg);
    }
    return status;
}

} // namespace

// The wrappers under test read a status and a cashier that are static and outlive each test, so a
// test sets them before it builds its wrapper and cleanup() empties them again.
class TestLedgerlyRegWrapper : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void genRegNumber_data();
    void genRegNumber();
    void operations();
    void properties();
    void fosaAndOperator();
    void statusKeepsEdits();
};

void TestLedgerlyRegWrapper::initTestCase()
{
    testsupport::useCLocale();
    ledgerlytest::useProgramNames();
}

void TestLedgerlyRegWrapper::cleanup()
{
    // QTest calls this after each data row as well as after each test function, so no row starts
    // with the register or cashier of the one before.
    CashboxStatusWrapper::setStatus(CashboxStatus());
    SessionWrapper::setCashier(Cashier());
}

void TestLedgerlyRegWrapper::genRegNumber_data()
{
    QTest::addColumn<QString>("serial");
    QTest::addColumn<bool>("registered");
    QTest::addColumn<bool>("release");
    QTest::addColumn<QString>("inn");
    // An empty text here means that the number is made; otherwise it is the whole message expected
    // from genRegNumber().
    QTest::addColumn<QString>("error");

    // This row breaks two conditions at once, a production storage and an existing registration.
    // The message expected is the one about the storage, so that check has to come first.
    QTest::newRow("production") << SERIAL << true << true << USER_INN
                                << QStringLiteral("Доступно только для МГМ");
    QTest::newRow("production, unregistered")
        << SERIAL << false << true << USER_INN << QStringLiteral("Доступно только для МГМ");
    QTest::newRow("debug, registered")
        << SERIAL << true << false << USER_INN << QStringLiteral("МГМ уже активирован");
    // From here on one condition is broken at a time, with the rest good, so the message can come
    // from that check alone.
    QTest::newRow("no serial") << QString() << false << false << USER_INN
                               << QStringLiteral("Не задан заводской номер ККТ");
    QTest::newRow("bad user INN") << SERIAL << false << false << QStringLiteral("1234567890")
                                  << QStringLiteral("Укажите корректный инн пользователя");
    QTest::newRow("empty user INN") << SERIAL << false << false << QString()
                                    << QStringLiteral("Укажите корректный инн пользователя");
    QTest::newRow("made") << SERIAL << false << false << USER_INN << QString();
}

void TestLedgerlyRegWrapper::genRegNumber()
{
    QFETCH(QString, serial);
    QFETCH(bool, registered);
    QFETCH(bool, release);
    QFETCH(QString, inn);
    QFETCH(QString, error);

    CashboxStatusWrapper::setStatus(statusOf(serial, registered, release));
    IncomingRegWrapper wrapper(nullptr);
    wrapper.setUserInn(inn);
    // A marker that no successful call would leave: a refusal must keep it. It is set before the
    // log is attached, so its own signal is not recorded.
    wrapper.setRegNumber(QStringLiteral("1"));
    HandlerEventLog log(&wrapper);
    wrapper.genRegNumber();
    if (!error.isEmpty()) {
        // The whole log is compared, so a refusal that also announced a new number would fail
        // here.
        QCOMPARE(log.joined(), QStringLiteral("error:") + error);
        QCOMPARE(wrapper.regNumber(), QStringLiteral("1"));
        return;
    }
    QCOMPARE(log.joined(), QStringLiteral("regNumberChanged"));
    QCOMPARE(wrapper.regNumber().size(), 16);
    // The number is checked together with the serial and INN it was made for; its length alone
    // would not show that it belongs to them.
    QVERIFY(RegNumber(wrapper.regNumber(), serial, inn).isValid());
    QCOMPARE(wrapper.getRegData().value("regNumber").toString(), wrapper.regNumber());
}

void TestLedgerlyRegWrapper::operations()
{
    CashboxStatusWrapper::setStatus(statusOf(SERIAL, false, true));
    IncomingRegWrapper wrapper(nullptr);
    QCOMPARE(wrapper.operationsModel().size(), 2);
    HandlerEventLog log(&wrapper);
    // The wrapper hears of a new status by itself and not necessarily within this call, hence the
    // polling below instead of a plain comparison.
    CashboxStatusWrapper::setStatus(statusOf(SERIAL, true, true));
    QTRY_COMPARE(wrapper.operationsModel().size(), 1);
    QCOMPARE(wrapper.codeOfOperation(0), 2);
    // An index past the end gives 0, which is also the code of the first registration. A caller
    // must therefore check the index against the model and not the code.
    QCOMPARE(wrapper.codeOfOperation(1), 0);
    CashboxStatusWrapper::setStatus(statusOf(SERIAL, true, true, true));
    QTRY_VERIFY(wrapper.operationsModel().isEmpty());
    QCOMPARE(wrapper.codeOfOperation(0), 0);
    QCOMPARE(log.count(QStringLiteral("operationsModelChanged")), 2);
    // With two changes of the list and two events in all, nothing else was announced, although the
    // first status change also brought a registration.
    QCOMPARE(log.events.size(), 2);
}

void TestLedgerlyRegWrapper::properties()
{
    IncomingRegWrapper wrapper(nullptr);
    // 58 notify signals, and the four of the requests.
    const QMetaObject *meta = wrapper.metaObject();
    int notify = 0;
    // Starting at the offset leaves out the inherited methods, so QObject's own signals are not
    // counted.
    for (int i = meta->methodOffset(); i < meta->methodCount(); ++i) {
        if (meta->method(i).methodType() == QMetaMethod::Signal
            && meta->method(i).name().endsWith("Changed"))
            ++notify;
    }
    // A property added to or taken from the wrapper changes this count and the one below together.
    QCOMPARE(notify, 58);
    QCOMPARE(meta->propertyCount() - meta->propertyOffset(), 58);
    // The signal's name cannot be derived from the property's here, so the loop below asks each
    // property for its notify signal instead of building the name.
    QVERIFY(meta->indexOfSignal("allowAutoCashboxForLabledCashboxChanged()") >= 0);
    QCOMPARE(
        meta->property(meta->indexOfProperty("allowAutoCashboxForLabled")).notifySignal().name(),
        QByteArray("allowAutoCashboxForLabledCashboxChanged"));

    // Each flag and reason property: one signal for a change, none for the same value, the bit
    // in the map.
    HandlerEventLog log(&wrapper);
    for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i) {
        const QMetaProperty property = meta->property(i);
        if (property.metaType() != QMetaType::fromType<bool>())
            continue;
        // Putting the flags back makes the first write of true a real change. The clear after it
        // drops the signals left by the write of false that ended the previous turn.
        wrapper.reset();
        log.clear();
        QVERIFY(property.write(&wrapper, true));
        QVERIFY(property.write(&wrapper, true));
        QVERIFY2(property.read(&wrapper).toBool(), property.name());
        // A strict-reporting-form system sets services only as well.
        const QString name = QString::fromLatin1(property.notifySignal().name());
        // One name for two writes of true: the second write must stay silent. The exception below
        // gets its extra signal twice because each write of true repeats it, changed or not.
        QStringList expected{name};
        if (name == QLatin1String("allowFosaCashboxChanged"))
            expected << QStringLiteral("allowServicesOnlyChanged")
                     << QStringLiteral("allowServicesOnlyChanged");
        QCOMPARE(log.events, expected);
        QVERIFY(property.write(&wrapper, false));
        QVERIFY2(!property.read(&wrapper).toBool(), property.name());
    }
    wrapper.setBasicToLottery(true);
    // 1048576 is 1 shifted left by 20, so exactly one reason bit is set and the loop left no other
    // behind.
    QCOMPARE(wrapper.getRegData().value("reason").toString(), QStringLiteral("1048576"));
    wrapper.setAllowPatentSystemOfTaxation(true);
    // 32 is 1 shifted left by 5, again a single bit.
    QCOMPARE(wrapper.getRegData().value("taxes").toInt(), 32);

    // Bytes compared as bytes: either letter case of the stored value is the same.
    log.clear();
    wrapper.setAdditionalParamData(QStringLiteral("0a0b"));
    wrapper.setAdditionalParamData(QStringLiteral("0A0B"));
    QCOMPARE(log.joined(), QStringLiteral("additionalParamDataChanged"));
    QCOMPARE(wrapper.additionalParamData(), QStringLiteral("0a0b"));

    // setRegData and reset say nothing.
    log.clear();
    IncomingReg reg = testsupport::sampleRegistration();
    // As neither call below signals, whoever shows these properties has to read them again after
    // it.
    wrapper.setRegData(reg.toMap());
    QCOMPARE(wrapper.address(), reg.address());
    QCOMPARE(wrapper.userInn(), reg.ownerInn());
    wrapper.reset();
    QCOMPARE(log.joined(), QString());
}

void TestLedgerlyRegWrapper::fosaAndOperator()
{
    IncomingRegWrapper wrapper(nullptr);
    HandlerEventLog log(&wrapper);
    wrapper.setFosaCashbox(false);
    QCOMPARE(log.joined(), QString());
    wrapper.setServicesOnly(true);
    wrapper.setFosaCashbox(true);
    wrapper.setFosaCashbox(true);
    // The first signal belongs to setServicesOnly(). The first setFosaCashbox(true) adds the next
    // two, and the second adds only the last, for services only.
    QCOMPARE(log.joined(), QStringLiteral("allowServicesOnlyChanged|allowFosaCashboxChanged|"
                                          "allowServicesOnlyChanged|allowServicesOnlyChanged"));
    wrapper.setFosaCashbox(false);
    // The link works one way: switching the form off does not take services only back.
    QVERIFY(wrapper.allowServicesOnly());

    // A known operator gives its short name (or its name); others leave the name.
    const QString known = OfdSettings::SUPPORTED_OFD.firstKey();
    log.clear();
    wrapper.setOfdName(QStringLiteral("Свой"));
    // This INN fails its check digit, yet it is stored and announced: the setter looks the
    // operator up and does not validate.
    wrapper.setOfdInn(QStringLiteral("1234567890"));
    QCOMPARE(wrapper.ofdName(), QStringLiteral("Свой"));
    wrapper.setOfdInn(known);
    QCOMPARE(wrapper.ofdName(), OfdSettings::SUPPORTED_OFD.value(known).shortName());
    QCOMPARE(log.joined(),
             QStringLiteral("ofdNameChanged|ofdInnChanged|ofdInnChanged|ofdNameChanged"));
    log.clear();
    // The same INN again does not even repeat the name lookup's signal.
    wrapper.setOfdInn(known);
    QCOMPARE(log.joined(), QString());
}

void TestLedgerlyRegWrapper::statusKeepsEdits()
{
    Cashier cashier;
    cashier.setId(3);
    cashier.setLogin(QStringLiteral("vera"));
    cashier.setName(QStringLiteral("Вера"));
    cashier.setInn(QStringLiteral("500100732259"));
    cashier.setPassword(QStringLiteral("pw"));
    // The cashier has to be in the session before the wrapper is built, because the wrapper takes
    // the name and INN from there.
    SessionWrapper::setCashier(cashier);
    CashboxStatusWrapper::setStatus(statusOf(SERIAL, true, true));
    IncomingRegWrapper wrapper(nullptr);
    // The registration in force with the session's cashier.
    QCOMPARE(wrapper.address(), testsupport::sampleRegistration().address());
    QCOMPARE(wrapper.cashier(), QStringLiteral("Вера"));
    QCOMPARE(wrapper.cashierInn(), QStringLiteral("500100732259"));
    wrapper.setAddress(QStringLiteral("Новый адрес"));
    CashboxStatusWrapper::setStatus(statusOf(SERIAL, true, true, true));
    // Waiting for the empty list shows that the new status has reached the wrapper. Without it the
    // address check below could pass merely because the update had not come yet.
    QTRY_VERIFY(wrapper.operationsModel().isEmpty());
    QCOMPARE(wrapper.address(), QStringLiteral("Новый адрес"));
    // reset starts again from the registration in force.
    wrapper.reset();
    QCOMPARE(wrapper.address(), testsupport::sampleRegistration().address());
}

QTEST_MAIN(TestLedgerlyRegWrapper)
#include "tst_ledgerlyregwrapper.moc"
