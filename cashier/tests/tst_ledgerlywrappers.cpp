// The shared register status and session of the cashier program, its runtime settings, the
// base handling of results and the self-test page, without a daemon.

#include "handlers/approothandler.h"
#include "handlers/basecorehandler.h"
#include "support/ledgerlytestsupport.h"
#include "tests/testsupport.h"
#include "utils/hostinterfaces.h"
#include "utils/runtimeuisettings.h"
#include "wrappers/cashboxstatuswrapper.h"
#include "wrappers/sessionwrapper.h"

#include <QApplication>
#include <QMetaMethod>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>
#include <QTextBrowser>
#include <QThread>
#include <QtConcurrent/QtConcurrentRun>

#include <memory>

namespace {

// Counts the signals an object emits, and the threads it emits them on.
class SignalCounter : public QObject
{
public:
    // The parameter accepts a plain QObject, but the connection below casts it unchecked, so the
    // source must be a CashboxStatusWrapper. Create the counter before the change to be counted,
    // as earlier emissions are not seen.
    explicit SignalCounter(QObject *source)
    {
        const QMetaObject *meta = source->metaObject();
        // Starting at methodOffset() leaves out inherited signals such as destroyed() and
        // objectNameChanged(), which would otherwise enter total().
        for (int i = meta->methodOffset(); i < meta->methodCount(); ++i) {
            const QMetaMethod method = meta->method(i);
            if (method.methodType() != QMetaMethod::Signal)
                continue;
            // The key is the bare name without parameters, so a second signal of the same name
            // would replace the first one's spy.
            const QByteArray name = method.name();
            // The "2" is the prefix the SIGNAL() macro puts before a signature; QSignalSpy's
            // string constructor expects it.
            auto *spy = new QSignalSpy(source, QByteArray("2") + method.methodSignature());
            spies_.insert(name, std::shared_ptr<QSignalSpy>(spy));
        }
        QObject::connect(static_cast<CashboxStatusWrapper *>(source),
                         &CashboxStatusWrapper::statusChanged, this,
                         [this]() { threads_ << QThread::currentThread(); });
    }
    // The name must be that of a signal declared by the source's own class: for another name the
    // lookup yields a null pointer, which is then dereferenced.
    int count(const char *name) const { return int(spies_.value(name)->count()); }
    int total() const
    {
        int sum = 0;
        for (const auto &spy : spies_)
            sum += int(spy->count());
        return sum;
    }
    QList<QThread *> threads_;

private:
    QHash<QByteArray, std::shared_ptr<QSignalSpy>> spies_;
};

// Builds a status in which the shift number is 7 whether the shift is open or not, so a test can
// tell a hidden number from one that was never there. Leaving out openDt gives an invalid date, as
// from a register that reports no opening time.
CashboxStatus statusWith(const QString &modelName, const QString &serial, bool cycleOpen,
                         const QDateTime &openDt = QDateTime())
{
    CashboxStatus status;
    ModelData model;
    model.setModel(1);
    model.setSrvModel(1);
    model.setModelName(modelName);
    model.setSerial(serial);
    model.setVersion(QStringLiteral("350"));
    status.setModelData(model);
    FsFullStatus fs;
    FsStatus fsStatus;
    fsStatus.setPhase(3);
    fsStatus.setSerial(QStringLiteral("9999078900001234"));
    fsStatus.setCycleIsOpen(cycleOpen);
    fs.setStatus(fsStatus);
    CycleStatus cycle;
    // The open flag is held both in the storage status and in the shift status; both get the same
    // value so that the two never disagree here.
    cycle.setOpened(cycleOpen);
    cycle.setCycle(7);
    fs.setCycle(cycle);
    fs.setCycleOpenDt(openDt);
    status.setFs(fs);
    return status;
}

// Apart from login and name the fields are fixed, so two cashiers made here differ in just those
// two.
Cashier cashierNamed(const QString &login, const QString &name)
{
    Cashier cashier;
    cashier.setId(3);
    cashier.setLogin(login);
    cashier.setName(name);
    cashier.setPassword(QStringLiteral("pw"));
    cashier.setPin(1234);
    cashier.setPermissions(Cashier::Permissions::fromInt(1));
    return cashier;
}

// Interfaces made here share one hardware address; a test that looks for a particular one must set
// its own.
HostInterface iface(QNetworkInterface::InterfaceType type, const QString &name, bool up)
{
    HostInterface info;
    info.type = type;
    info.name = name;
    info.humanReadableName = name;
    info.hardwareAddress = QStringLiteral("02:00:00:00:00:01");
    if (up)
        info.flags |= QNetworkInterface::IsUp | QNetworkInterface::IsRunning;
    return info;
}

// Runs the function on a thread of its own and waits for it (a pool's future may run it on the
// waiting thread).
template<typename Function>
void onOtherThread(Function function)
{
    // wait() blocks without running the caller's event loop, so whatever the function queued to
    // the calling thread is still undelivered when this returns. The session tests rely on that to
    // look at the state before delivery.
    std::unique_ptr<QThread> thread(QThread::create(function));
    thread->start();
    thread->wait();
}

} // namespace

// The status and the cashier are static and shared by the wrapper instances, so the order of the
// slots matters: Qt Test runs them as declared. What one slot sets is still there in the next
// unless it is reset, as the session tests do at their end.
class TestLedgerlyWrappers : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void statusDefaults();
    void statusRelays();
    void cycleOpenedHours_data();
    void cycleOpenedHours();
    void sessionWrapper();
    void sessionFromPoolThread();
    void runtimeSettings();
    void countersRouting_data();
    void countersRouting();
    void testText();
    void cleanupTestCase();

private:
    QString logText() const;
};

void TestLedgerlyWrappers::initTestCase()
{
    testsupport::useCLocale();
    ledgerlytest::useProgramNames();
    ledgerlytest::openProgramLog();
}

void TestLedgerlyWrappers::cleanupTestCase()
{
    // Replaces the provider installed by testText(), whose lambda refers to a local list that no
    // longer exists by now.
    HostInterfaces::setProvider({});
    LoggerManager::releaseLog();
}

QString TestLedgerlyWrappers::logText() const
{
    return ledgerlytest::readAll(ledgerlytest::programLogPath());
}

// Has to stay ahead of the slots that call setStatus(), since the status is shared and the empty
// one is not restored afterwards.
void TestLedgerlyWrappers::statusDefaults()
{
    // Before any status was set: the empty status.
    CashboxStatusWrapper wrapper(nullptr);
    QVERIFY(!wrapper.fiscalized());
    QVERIFY(wrapper.cycleNumber().isNull());
    QVERIFY(wrapper.cycleOpenedHours().isNull());
    QVERIFY(!wrapper.hasSerial());
    QCOMPARE(wrapper.lastDocNumber(), 0);
    QCOMPARE(wrapper.regsCount(), 0);
    QVERIFY(!wrapper.inAutoMode());
    QVERIFY(wrapper.serial().isEmpty());
}

void TestLedgerlyWrappers::statusRelays()
{
    CashboxStatusWrapper first(nullptr);
    CashboxStatusWrapper second(nullptr);
    SignalCounter a(&first);
    SignalCounter b(&second);

    // A new model, set from a pool thread: each instance hears once, on the GUI thread, and
    // hasSerialChanged twice.
    const CashboxStatus status = statusWith(QStringLiteral("ТЕСТ-01"), QStringLiteral("0001"), true,
                                            QDateTime::currentDateTime().addSecs(-90 * 60));
    // The status is captured by value, so the pool thread works on its own copy.
    const QFuture<void> done =
        QtConcurrent::run([status]() { CashboxStatusWrapper::setStatus(status); });
    // The QTRY macros run the event loop while they wait, which is what lets the relays queued to
    // this thread arrive.
    QTRY_VERIFY(done.isFinished());
    QTRY_COMPARE(a.count("orgAddressChanged"), 1);
    QTRY_COMPARE(b.count("orgAddressChanged"), 1);
    // Reaching a count of 1 ends the wait at once; the extra 50 ms give a surplus relay time to
    // show up before the exact counts are checked.
    QTest::qWait(50);
    for (const SignalCounter *counter : {&a, &b}) {
        QCOMPARE(counter->count("statusChanged"), 1);
        QCOMPARE(counter->count("hasSerialChanged"), 2);
        // The wrapper declares these two signals, but setting a status does not emit them, so they
        // add nothing to the total.
        QCOMPARE(counter->count("lastDocNumberChanged"), 0);
        QCOMPARE(counter->count("regsCountChanged"), 0);
        // 18 different signals once each, plus the second hasSerialChanged, make 19.
        QCOMPARE(counter->total(), 19);
        QCOMPARE(counter->threads_, QList<QThread *>{QThread::currentThread()});
    }
    QVERIFY(first.hasSerial());
    QCOMPARE(second.cycleNumber(), QStringLiteral("7"));
    // The shift was opened 90 minutes ago: 1.5 hours, rounded up to 2.
    QCOMPARE(second.cycleOpenedHours(), QStringLiteral("2 ч"));
    QCOMPARE(first.serial(), QStringLiteral("0001"));

    // The very same status again: all 18 signals still, hasSerialChanged once.
    onOtherThread([status]() { CashboxStatusWrapper::setStatus(status); });
    QTRY_COMPARE(a.count("orgAddressChanged"), 2);
    QCOMPARE(a.count("statusChanged"), 2);
    QCOMPARE(a.count("hasSerialChanged"), 3);
    // The second round adds 18 and not 19, because the serial is unchanged and the additional
    // hasSerialChanged is left out: its own count goes from 2 to 3.
    QCOMPARE(a.total(), 19 + 18);

    // Blanks as serial: no serial, though the blanks are kept.
    CashboxStatusWrapper::setStatus(
        statusWith(QStringLiteral("ТЕСТ-01"), QStringLiteral("   "), false));
    // The getters read the shared status directly, so they can be checked right after setStatus()
    // without waiting for a signal.
    QVERIFY(!first.hasSerial());
    QCOMPARE(first.serial(), QStringLiteral("   "));
    // The status still carries shift number 7, but a closed shift hides both the number and the
    // duration.
    QVERIFY(first.cycleNumber().isNull());
    QVERIFY(first.cycleOpenedHours().isNull());

    // An open shift whose open time the register did not give: no duration, not "0 м".
    CashboxStatusWrapper::setStatus(
        statusWith(QStringLiteral("ТЕСТ-01"), QStringLiteral("0001"), true));
    QCOMPARE(first.cycleNumber(), QStringLiteral("7"));
    QVERIFY(first.cycleOpenedHours().isNull());
}

// Below 60 the text is in minutes, from 60 on in whole hours rounded to the nearest: 89 minutes
// are 1.48 hours and give 1, 90 are 1.5 and give 2. The 150 row settles how halves go: 2.5 becomes
// 3, so they are not rounded to the even number. An opening time ahead of now keeps its minus sign
// and stays in minutes.
void TestLedgerlyWrappers::cycleOpenedHours_data()
{
    QTest::addColumn<int>("minutesAgo");
    QTest::addColumn<QString>("text");
    QTest::newRow("59") << 59 << QStringLiteral("59 м");
    QTest::newRow("60") << 60 << QStringLiteral("1 ч");
    QTest::newRow("89") << 89 << QStringLiteral("1 ч");
    QTest::newRow("90") << 90 << QStringLiteral("2 ч");
    QTest::newRow("150") << 150 << QStringLiteral("3 ч");
    QTest::newRow("future") << -5 << QStringLiteral("-5 м");
}

void TestLedgerlyWrappers::cycleOpenedHours()
{
    QFETCH(int, minutesAgo);
    QFETCH(QString, text);
    // A fixed "now" is passed in, so the rows at the rounding limits do not depend on the clock.
    // For the "future" row -60 * -5 puts the opening 300 seconds after it.
    const QDateTime now(QDate(2026, 3, 1), QTime(12, 0, 30));
    QCOMPARE(CashboxStatusWrapper::openedText(now.addSecs(-60 * minutesAgo), now), text);
}

void TestLedgerlyWrappers::sessionWrapper()
{
    // Holds as long as no earlier slot has left a cashier in the shared session.
    QCOMPARE(SessionWrapper::cashier(), Cashier());
    // On the heap because it is deleted halfway through, while a relay to it is still pending.
    auto *first = new SessionWrapper(nullptr);
    SessionWrapper second(nullptr);
    QVERIFY(first->cashierName().isEmpty());
    QSignalSpy firstSpy(first, &SessionWrapper::cashierChanged);
    QSignalSpy secondSpy(&second, &SessionWrapper::cashierChanged);

    const Cashier anna = cashierNamed(QStringLiteral("anna"), QStringLiteral("Анна"));
    SessionWrapper::setCashier(anna);
    // Set on the thread the wrappers live on, the cashier is announced before setCashier()
    // returns, so no event loop is needed here.
    QCOMPARE(firstSpy.count(), 1);
    QCOMPARE(secondSpy.count(), 1);
    QCOMPARE(second.cashierName(), QStringLiteral("Анна"));
    // An equal cashier changes nothing visible.
    SessionWrapper::setCashier(anna);
    QCOMPARE(firstSpy.count(), 1);
    QCOMPARE(secondSpy.count(), 1);

    // A relay queued to an object deleted before it runs emits nothing.
    onOtherThread([]() {
        SessionWrapper::setCashier(cashierNamed(QStringLiteral("boris"), QStringLiteral("Борис")));
    });
    // Still 1: the relay from the other thread is waiting in this thread's queue. Without that the
    // deletion below would come too late to test anything.
    QCOMPARE(firstSpy.count(), 1);
    int deletedEmitted = 0;
    connect(first, &SessionWrapper::cashierChanged, this,
            [&deletedEmitted]() { ++deletedEmitted; });
    delete first;
    // The second wrapper getting its signal shows that the relay was really sent and delivered;
    // the wait after it leaves room for a stray emission of the deleted one.
    QTRY_COMPARE(secondSpy.count(), 2);
    QTest::qWait(50);
    QCOMPARE(deletedEmitted, 0);
    // Puts the shared session back to the empty cashier for the slots that follow.
    SessionWrapper::setCashier(Cashier());
}

void TestLedgerlyWrappers::sessionFromPoolThread()
{
    SessionWrapper wrapper(nullptr);
    QList<QThread *> threads;
    connect(&wrapper, &SessionWrapper::cashierChanged, this,
            [&threads]() { threads << QThread::currentThread(); });
    onOtherThread([]() {
        SessionWrapper::setCashier(cashierNamed(QStringLiteral("vera"), QStringLiteral("Вера")));
    });
    // Queued: nothing before the event loop runs, then once, on the GUI thread.
    QVERIFY(threads.isEmpty());
    QTRY_COMPARE(threads.size(), 1);
    QCOMPARE(threads.first(), QThread::currentThread());
    QCOMPARE(SessionWrapper::cashier().login(), QStringLiteral("vera"));
    SessionWrapper::setCashier(Cashier());
}

// Checks the stored form as well as the value read back, since settings files must stay readable
// from one run to the next.
void TestLedgerlyWrappers::runtimeSettings()
{
    const QString file = QDir(QStandardPaths::writableLocation(QStandardPaths::ConfigLocation))
                             .filePath(QStringLiteral("Kelvo/ledgerly.conf"));
    {
        // The block ends the object's life before the file is read as raw text, so the check below
        // sees what has reached the disk.
        RuntimeUiSettings settings(nullptr);
        QCOMPARE(int(settings.lastTaxSys()), 0);
        settings.setLastTaxSys(fdf::TaxEshn);
    }
    QVERIFY2(ledgerlytest::readAll(file).contains(QLatin1String("[UI_RUNTIME]\nlastTaxSys=16")),
             qPrintable(file));
    QCOMPARE(int(RuntimeUiSettings(nullptr).lastTaxSys()), 16);
    // A stored value that is not an accepted tax system reads as 0, be it text or a number: 8 and
    // 64 are refused although they are valid integers.
    for (const QVariant &stored : {QVariant(8), QVariant(QStringLiteral("abc")), QVariant(64)}) {
        RuntimeUiSettings(nullptr).setValue(QStringLiteral("UI_RUNTIME"),
                                            QStringLiteral("lastTaxSys"), stored);
        // A new object reads the value from the settings and cannot answer from something the
        // writing one remembered.
        QCOMPARE(int(RuntimeUiSettings(nullptr).lastTaxSys()), 0);
    }
}

// A map under "cycleCounters" or "fsCounters" decides the signal and is emitted without its
// wrapper. Without these keys "type" decides, 1 for fs and 0 for cycle, and the whole map is
// passed on. An empty signal name marks the row in which the request failed.
void TestLedgerlyWrappers::countersRouting_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QVariantMap>("data");
    QTest::addColumn<QString>("signal");
    QTest::addColumn<QVariantMap>("emitted");
    const QVariantMap a{{QStringLiteral("a"), 1}};
    const QVariantMap fs{{QStringLiteral("b"), 2}};
    QTest::newRow("cycleCounters")
        << 0 << QVariantMap{{QStringLiteral("cycleCounters"), a}} << "cycle" << a;
    QTest::newRow("fsCounters") << 0 << QVariantMap{{QStringLiteral("fsCounters"), fs}} << "fs"
                                << fs;
    QTest::newRow("type 1") << 0 << QVariantMap{{QStringLiteral("type"), 1}} << "fs"
                            << QVariantMap{{QStringLiteral("type"), 1}};
    QTest::newRow("type 0")
        << 0 << QVariantMap{{QStringLiteral("type"), 0}, {QStringLiteral("cycle"), 1}} << "cycle"
        << QVariantMap{{QStringLiteral("type"), 0}, {QStringLiteral("cycle"), 1}};
    // With no key at all the result goes to the cycle signal, with an empty map.
    QTest::newRow("empty") << 0 << QVariantMap() << "cycle" << QVariantMap();
    QTest::newRow("failure") << 2 << QVariantMap{{QStringLiteral("type"), 0}} << ""
                             << QVariantMap();
}

void TestLedgerlyWrappers::countersRouting()
{
    QFETCH(int, code);
    QFETCH(QVariantMap, data);
    QFETCH(QString, signal);
    QFETCH(QVariantMap, emitted);
    ledgerlytest::PlainHandler handler(nullptr);
    // The slots write into one common list, so the comparison covers the order across different
    // signals and also catches an extra one.
    QStringList order;
    QVariantMap got;
    connect(&handler, &BaseCoreHandler::error, this,
            [&order](const QString &) { order << "error"; });
    connect(&handler, &BaseCoreHandler::showBusy, this,
            [&order](bool busy) { order << (busy ? "busy" : "idle"); });
    connect(&handler, &BaseCoreHandler::cycleCountersLoaded, this, [&](const QVariantMap &m) {
        order << "cycle";
        got = m;
    });
    connect(&handler, &BaseCoreHandler::fsCountersLoaded, this, [&](const QVariantMap &m) {
        order << "fs";
        got = m;
    });
    CoreTransaction transaction;
    transaction.setOperation(CoreApiConst::OpGetCounters);
    const CoreApiResult result(CoreApiConst::ErrorCode(code), QString(), data);
    handler.processResult(transaction, result);
    if (signal.isEmpty()) {
        // On failure the error comes before the busy state ends, and neither counters signal
        // follows.
        QCOMPARE(order, QStringList({"error", "idle"}));
    } else {
        // On success the busy state ends first and the counters come after it.
        QCOMPARE(order, QStringList({"idle", signal}));
        QCOMPARE(got, emitted);
    }
}

void TestLedgerlyWrappers::testText()
{
    AppRootHandler handler(nullptr);
    // An unregistered status with an address that is markup.
    CashboxStatus status = statusWith(QStringLiteral("ТЕСТ-01"), QStringLiteral("0001"), false);
    DeviceStatus dev;
    // Would turn bold if it were inserted as it is; the page must show it escaped.
    dev.setIpAddress(QStringLiteral("<b>1</b>"));
    status.setDev(dev);
    CashboxStatusWrapper::setStatus(status);

    QList<HostInterface> interfaces{
        iface(QNetworkInterface::Ethernet, QStringLiteral("eth0"), true),
        iface(QNetworkInterface::Wifi, QStringLiteral("wlan0"), true)};
    // The lambda holds the list by reference: assigning to interfaces further down changes what
    // the handler sees, without a new provider.
    HostInterfaces::setProvider([&interfaces]() { return interfaces; });
    const QString page = handler.testText();
    // eth0 is also up and comes first in the list, yet the Wi-Fi interface is the one named.
    QVERIFY(page.contains(QStringLiteral("<div align=\"center\">Интернет:\twlan0 (WIFI)</div>")));
    QVERIFY(!page.contains(QLatin1String("eth0")));
    QVERIFY(page.contains(QStringLiteral("<div>IP: &lt;b&gt;1&lt;/b&gt;</div>")));
    const QStringList lines = page.split(QLatin1Char('\n'));
    QCOMPARE(lines.mid(0, 3),
             QStringList({"<html><head>",
                          "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=UTF-8\">",
                          "</head><body>"}));
    QCOMPARE(lines.mid(lines.size() - 2),
             QStringList({"<h3 align=\"center\">УСПЕШНО!</h3>", "</body></html>"}));
    // Model part, heading, no registration part (not fiscalised), storage part, IP.
    const QStringList model = status.modelData().toHtml(false).split(QLatin1Char('\n'));
    // The page starts with three fixed lines, so the model part begins at index 3, its heading
    // follows at 3 + model.size() and the storage part one line later.
    QCOMPARE(lines.mid(3, model.size()), model);
    QCOMPARE(lines.at(3 + model.size()),
             QStringLiteral("<h3 align=\"center\">ТЕСТИРОВАНИЕ ПО</h3>"));
    const QStringList fs = status.fs().toHtml();
    QCOMPARE(lines.mid(4 + model.size(), fs.size()), fs);
    // The closing 5 are the Internet line, the IP line, the free space, the success heading and
    // the end tags. An unexpected registration part would make the page longer and fail here.
    QCOMPARE(lines.size(), 3 + model.size() + 1 + fs.size() + 5);
    // The numbers depend on the disk of the machine, so the form of the line is checked and not
    // its values.
    const QRegularExpression space(
        QStringLiteral("^<div align=\"center\"> Доступно (\\d+)/(\\d+) байт</div>$"));
    QVERIFY2(space.match(lines.at(lines.size() - 3)).hasMatch(),
             qPrintable(lines.at(lines.size() - 3)));

    QTextBrowser browser;
    browser.resize(640, 720);
    browser.setHtml(page);
    browser.show();
    // The picture is taken once the window is exposed; before that there may be nothing painted to
    // grab.
    QVERIFY(QTest::qWaitForWindowExposed(&browser));
    QVERIFY(ledgerlytest::saveGrab(&browser, QStringLiteral("selftest.png")));

    // None up.
    interfaces = {iface(QNetworkInterface::Ethernet, QStringLiteral("eth0"), false)};
    QVERIFY(handler.testText().contains(
        QStringLiteral("<div align=\"center\">Нет связи с Интернет</div>")));
    // Loopback flagged: skipped. Unknown: its name without a suffix and one log line.
    HostInterface loop = iface(QNetworkInterface::Loopback, QStringLiteral("lo"), true);
    loop.flags |= QNetworkInterface::IsLoopBack;
    HostInterface odd = iface(QNetworkInterface::Unknown, QStringLiteral("odd<0>"), true);
    // An address of its own lets the log lines about this interface be counted apart from those of
    // the others.
    odd.hardwareAddress = QStringLiteral("02:aa:bb:cc:dd:ee");
    interfaces = {odd, loop};
    // The log may already hold such lines, so the check is on the increase and not on the total.
    const qsizetype before = logText().count(QLatin1String("02:aa:bb:cc:dd:ee"));
    QVERIFY(handler.testText().contains(
        QStringLiteral("<div align=\"center\">Интернет:\todd&lt;0&gt;</div>")));
    QTRY_COMPARE(logText().count(QLatin1String("02:aa:bb:cc:dd:ee")), before + 1);
    // The skipped loopback interface must not be logged either.
    QVERIFY(!logText().contains(QLatin1String("\"lo\"")));
}

QTEST_MAIN(TestLedgerlyWrappers)
#include "tst_ledgerlywrappers.moc"
