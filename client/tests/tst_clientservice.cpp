// The client library's service API against the real daemon and emulator (DaemonFixture): the
// routes it takes, the answers it reads, what it refuses to send, link failures and time-outs,
// and what its log and the daemon's log never hold.

#include "client/tests/support/clienttestsupport.h"
#include "data/cashier.h"
#include "docs/cycleclosedoc.h"
#include "faketcpserver.h"
#include "tests/harness/daemonfixture.h"
#include "tests/shiftreceiptroutes.h"
#include "tests/testsupport.h"
#include "utils/loggermanager.h"

#include <QCoreApplication>
#include <QDir>
#include <QNetworkProxyFactory>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// Upper bound for each poll on a daemon log or an emulator journal; the polls end as soon as their
// condition holds, so a large value costs time only when a test fails.
constexpr int WAIT_MS = 30000;
// Link failures share the code ErrServiceAccess, so the text alone tells the caller whether the
// outcome is unknown (this one) or the service could not be used (NO_ACCESS).
const QString NO_ANSWER = QStringLiteral("Нет ответа от сервиса, результат операции неизвестен");
const QString NO_ACCESS = QStringLiteral("Ошибка доступ к сервису");

// Takes a plain int so that data rows can carry raw numbers, including 0x2004, which is not an
// operation at all.
CoreTransaction transaction(int operation, const QVariantMap &params = {})
{
    CoreTransaction t;
    t.setOperation(CoreApiConst::RemoteCommand(operation));
    t.setParams(params);
    return t;
}

QJsonObject emulatorState(const DaemonFixture &fx)
{
    return fx.emulatorCommand({{QStringLiteral("cmd"), QStringLiteral("state")}})
        .value(QStringLiteral("state"))
        .toObject();
}

// JSON numbers are doubles, which hold every quint32 exactly. A missing key reads as 0.
quint32 lastDocument(const DaemonFixture &fx)
{
    return quint32(emulatorState(fx).value(QStringLiteral("lastDocument")).toDouble());
}

} // namespace

// Qt Test runs the slots in declaration order, and they share one daemon, one client and one
// client log. The order therefore matters: login() must have run before secretsStayOutOfLogs()
// looks for its log line, and that slot stays last so that it sees what the others wrote. Tests
// that need a special register state, or that stop the daemon, start a fixture of their own and
// aim the client back at the shared one when done.
class TestClientService : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void status();
    void login();
    void routes_data();
    void routes();
    void nothingSent_data();
    void nothingSent();
    void noProxy();
    void exportOnline();
    void exportOffline();
    void timeOutAndStoppedDaemon();
    void secretsStayOutOfLogs();

private:
    // Works on a copy, so the caller's transaction keeps no cashier. It needs the fixture that
    // initTestCase() creates.
    CoreTransaction asSu(CoreTransaction t) const
    {
        t.setCashierLogin(fx_->suLogin());
        t.setCashierPassword(fx_->suPassword());
        return t;
    }
    // The address is not tied to api_ or to one test: it stays in force until the next call, so a
    // test that aims elsewhere has to return to *fx_ for those that follow.
    void pointAt(const DaemonFixture &fx)
    {
        clienttest::setAddress(QStringLiteral("127.0.0.1"), fx.port());
    }
    // Waits for the access record of the request and gives it; empty when none came.
    static QString waitAccess(const DaemonFixture &fx, const QString &path, const QString &query)
    {
        const QDeadlineTimer deadline(WAIT_MS);
        for (;;) {
            const QStringList records = clienttest::accessRecords(fx.daemonLog(), path, query);
            // The log is read before the deadline is tested, so it is looked at once more after
            // the last pause. An older request with the same path and query matches too; a caller
            // that needs a new record has to compare counts, as nothingSent() does.
            if (!records.isEmpty())
                return records.last();
            if (deadline.hasExpired())
                return QString();
            // Keeps the event loop running between reads, which a plain sleep would not do.
            QTest::qWait(DaemonFixture::POLL_MS);
        }
    }

    QTemporaryDir logDir_;
    std::unique_ptr<DaemonFixture> fx_;
    clienttest::RecordingApi api_;
    // Log text gathered for secretsStayOutOfLogs(). Local fixtures are gone by then, so their logs
    // have to be copied here while they still exist.
    QStringList secretLogs_;
};

void TestClientService::initTestCase()
{
    testsupport::useCLocale();
    QCoreApplication::setOrganizationName(QStringLiteral("kelvo"));
    QCoreApplication::setApplicationName(QStringLiteral("tst_clientservice"));
    QVERIFY(logDir_.isValid());
    LoggerManager::setDebugOuts(LoggerManager::DebugOutFile);
    // The log is opened at debug level before any request is made, so the later search for secrets
    // covers the most detailed output too.
    QVERIFY(LoggerManager::initLog(logDir_.path(), 1, QtDebugMsg));
    fx_ = std::make_unique<DaemonFixture>();
    DaemonFixture::Options options;
    // Options take effect in prepare(), so they are set before it. The routes below need a
    // register that is already registered.
    options.fiscalised = true;
    QVERIFY2(fx_->prepare(options), qPrintable(fx_->error()));
    QVERIFY2(fx_->start(), qPrintable(fx_->error()));
    pointAt(*fx_);
}

void TestClientService::cleanupTestCase()
{
    // The fixture is torn down while the log is still open.
    fx_.reset();
    LoggerManager::releaseLog();
}

void TestClientService::status()
{
    const int before = int(api_.statuses().size());
    const CoreApiResult r = api_.loadCashboxStatus(false);
    QCOMPARE(int(r.result()), 0);
    QVERIFY(!r.uid().isEmpty());
    // One status call must deliver exactly one status: neither none nor a duplicate.
    QCOMPARE(api_.statuses().size(), before + 1);
    QCOMPARE(api_.statuses().last().modelData().serial(), fx_->serial());
    QVERIFY(
        !waitAccess(*fx_, QStringLiteral("/api350/v1/cashboxstatus.json"), QStringLiteral("raw=1"))
             .isEmpty());

    QCOMPARE(int(api_.loadCashboxStatus(true).result()), 0);
    QCOMPARE(api_.statuses().last().modelData().serial(), fx_->serial());
    QCOMPARE(api_.loadModelData(false).serial(), fx_->serial());
    QCOMPARE(api_.loadModelData(true).serial(), fx_->serial());

    // The model record through exec: the open status route without a cashier, the model route
    // with one.
    const CoreApiResult open = api_.exec(transaction(CoreApiConst::OpGetModelData));
    QCOMPARE(int(open.result()), 0);
    QCOMPARE(ModelData(open.data()).serial(), fx_->serial());
    const CoreApiResult withSu = api_.exec(asSu(transaction(CoreApiConst::OpGetModelData)));
    QCOMPARE(int(withSu.result()), 0);
    QCOMPARE(ModelData(withSu.data()).serial(), fx_->serial());
    // Both answers carry the same serial, so only the access record proves that the request with a
    // cashier took the model route.
    QVERIFY(
        !waitAccess(*fx_, QStringLiteral("/api350/v1/cashboxserial.json"), QStringLiteral("raw=1"))
             .isEmpty());
}

void TestClientService::login()
{
    const CoreApiResult r = api_.exec(asSu(transaction(CoreApiConst::OpCheckLogin)));
    QCOMPARE(int(r.result()), 0);
    const Cashier su(r.data());
    QVERIFY(su.isValid());
    // The login answer carries the password and the PIN back to the client, which makes this
    // exchange the one most likely to leak them into a log.
    QCOMPARE(su.password(), fx_->suPassword());
    QCOMPARE(su.pin(), fx_->suPin());

    CoreTransaction wrong = asSu(transaction(CoreApiConst::OpCheckLogin));
    wrong.setCashierPassword(fx_->suPassword() + QStringLiteral("x"));
    const CoreApiResult refused = api_.exec(wrong);
    // A wrong password and a missing cashier both give 14, so the texts have to be compared as
    // well.
    QCOMPARE(int(refused.result()), 14);
    // The daemon's Latin text, read back as its Russian message.
    QCOMPARE(refused.descr(), QStringLiteral("Неверный пароль"));

    const CoreApiResult nobody = api_.exec(transaction(CoreApiConst::OpCheckLogin));
    QCOMPARE(int(nobody.result()), 14);
    QCOMPARE(nobody.descr(), QStringLiteral("Доступ запрещен"));
}

// One registered register, the rows in order: the shift is opened by the second row.
void TestClientService::routes_data()
{
    // The print and brief columns are seen again in the query: print = false adds silent=1 and
    // brief = true adds brief=1. The code column is the result expected from the call, and
    // inRecord is a fragment that the access record must contain.
    QTest::addColumn<int>("operation");
    QTest::addColumn<QVariantMap>("params");
    QTest::addColumn<bool>("print");
    QTest::addColumn<bool>("brief");
    QTest::addColumn<quint32>("code");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("query");
    // "key=value" of the data, "key" for a key that must be there, "cashiers" for su listed.
    QTest::addColumn<QString>("check");
    QTest::addColumn<QString>("inRecord");

    CycleCloseIncoming close;
    close.setCashier(QStringLiteral("СИС. АДМИН"));
    close.setDoBankSettlement(true);
    const QVariantMap savedCashier{
        {"id", 3},     {"login", "k3"},   {"name", QStringLiteral("Кассир")}, {"password", "Kp9x"},
        {"pin", 7777}, {"permissions", 1}};

    QTest::newRow("0x2001 names") << 0x2001 << QVariantMap() << true << false << quint32(0)
                                  << "availablecashiernames.json"
                                  << "raw=1"
                                  << "cashiers"
                                  << "";
    QTest::newRow("0x2007 shift open")
        << 0x2007 << QVariantMap() << true << false << quint32(0) << "cycleopen.json"
        << "raw=1" << QStringLiteral("cashier=СИС. АДМИН") << "";
    QTest::newRow("0x2016 receipt") << 0x2016 << testsupport::sampleReceiptDocument() << false
                                    << false << quint32(0) << "receipt.json"
                                    << "raw=1&silent=1"
                                    << "docNumber"
                                    << "{\"document\":";
    // The amount given as text is turned into hundredths: "12.34" becomes cash=1234. In the next
    // row the map already holds 1234 in its value, which goes out unscaled, so both forms must
    // give the same query.
    QTest::newRow("0x2028 text") << 0x2028 << QVariantMap{{"cash", "12.34"}} << true << false
                                 << quint32(0) << "introduction.json"
                                 << "raw=1&cash=1234"
                                 << ""
                                 << "";
    QTest::newRow("0x2028 map") << 0x2028
                                << QVariantMap{{"cash", QVariantMap{{"rm", 100}, {"value", 1234}}}}
                                << true << false << quint32(0) << "introduction.json"
                                << "raw=1&cash=1234"
                                << ""
                                << "";
    // The type parameter picks the route and is not sent in the query: 0 goes to
    // cyclecounters.json, 1 in the next row to fscounters.json. The type in the answer confirms
    // the choice.
    QTest::newRow("0x200D shift") << 0x200D << QVariantMap{{"type", 0}} << true << false
                                  << quint32(0) << "cyclecounters.json"
                                  << "raw=1"
                                  << "type=0"
                                  << "";
    QTest::newRow("0x200D storage")
        << 0x200D << QVariantMap{{"type", 1}} << true << false << quint32(0) << "fscounters.json"
        << "raw=1"
        << "type=1"
        << "";
    QTest::newRow("0x2021 x-report")
        << 0x2021 << QVariantMap() << true << false << quint32(0) << "xreport.json"
        << "raw=1"
        << "type=201"
        << "";
    QTest::newRow("0x2010 document")
        << 0x2010 << QVariantMap{{"fd", 1}} << true << false << quint32(0) << "findfsdoc.json"
        << "raw=1&fd=1"
        << "type=1"
        << "";
    // The client adds short=1 on its own; the parameters hold only the number.
    QTest::newRow("0x2013 registration")
        << 0x2013 << QVariantMap{{"number", 1}} << true << false << quint32(0) << "regdoc.json"
        << "raw=1&number=1&short=1"
        << "type"
        << "";
    // The command is refused with code 1, yet the request is still logged, so its record must show
    // the new cashier's password masked.
    QTest::newRow("0x2006 save cashier")
        << 0x2006 << savedCashier << true << false << quint32(1) << "savecashier.json"
        << "raw=1"
        << ""
        << "\"password\":\"***\"";
    QTest::newRow("0x201C remove cashier") << 0x201C << QVariantMap{{"cashierId", 3}} << true
                                           << false << quint32(1) << "removecashier.json"
                                           << "raw=1&cashierid=3"
                                           << ""
                                           << "";
    QTest::newRow("0x201D self-test")
        << 0x201D << QVariantMap() << true << false << quint32(0) << "selftest.json"
        << "raw=1"
        << ""
        << "";
    // Must stay the last row, since it closes the shift that the rows before it work in.
    QTest::newRow("0x2008 shift close")
        << 0x2008 << close.toMap() << false << true << quint32(0) << "cycleclose.json"
        << "raw=1&silent=1&brief=1"
        << ""
        << "{\"document\":";
}

void TestClientService::routes()
{
    QFETCH(int, operation);
    QFETCH(QVariantMap, params);
    QFETCH(bool, print);
    QFETCH(bool, brief);
    QFETCH(quint32, code);
    QFETCH(QString, path);
    QFETCH(QString, query);
    QFETCH(QString, check);
    QFETCH(QString, inRecord);

    CoreTransaction t = asSu(transaction(operation, params));
    t.setPrintResult(print);
    t.setBriefReceipt(brief);
    t.setTimeout(60000);
    const CoreApiResult r = api_.exec(t);
    // Compared by hand rather than with QCOMPARE so that a failure prints the service's own
    // message.
    QVERIFY2(quint32(r.result()) == code, qPrintable(r.descr()));
    if (code == 1)
        QCOMPARE(r.descr(), QStringLiteral("Команда не поддерживается"));

    const QVariantMap data = r.data();
    // The check forms are told apart in this order: the word "cashiers", then a pair with '=',
    // then a bare key. An empty check leaves the data untested, and only the code and the access
    // record count.
    if (check == QLatin1String("cashiers")) {
        QStringList logins;
        for (const QVariant &c : data.value(QStringLiteral("cashiers")).toList())
            logins << c.toMap().value(QStringLiteral("login")).toString();
        QVERIFY2(logins.contains(QStringLiteral("su")), qPrintable(logins.join(',')));
    } else if (check.contains(QLatin1Char('='))) {
        const QString key = check.section(QLatin1Char('='), 0, 0);
        // Values are compared as text, so "type=0" expects a number 0 to read as "0"; a missing
        // key gives an empty string and fails. The expected part is everything after the first
        // '='.
        QCOMPARE(data.value(key).toString(), check.section(QLatin1Char('='), 1));
    } else if (!check.isEmpty()) {
        QVERIFY2(data.contains(check), qPrintable(QStringList(data.keys()).join(',')));
    }

    // The record may reach the log after the client has its answer, hence a wait and not a single
    // read.
    const QString record = waitAccess(*fx_, QStringLiteral("/api350/v1/") + path, query);
    QVERIFY2(!record.isEmpty(), qPrintable(path + '?' + query));
    if (!inRecord.isEmpty())
        QVERIFY2(record.contains(inRecord), qPrintable(record));
    secretLogs_ << record;
}

void TestClientService::nothingSent_data()
{
    // Port -1 stands for the fixture's real port, while 0 is passed on as it is. Rows with -1 and
    // a usable host could reach the daemon, so there the refusal has to come from the client
    // itself.
    QTest::addColumn<int>("operation");
    QTest::addColumn<QVariantMap>("params");
    QTest::addColumn<QString>("login");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    QTest::addColumn<quint32>("code");
    QTest::addColumn<QString>("descr");
    // 0x2004 is no operation of the daemon: no route carries it.
    QTest::newRow("no route") << 0x2004 << QVariantMap() << "su"
                              << "127.0.0.1" << -1 << quint32(1) << "Команда не поддерживается";
    QTest::newRow("cash text") << 0x2028 << QVariantMap{{"cash", "x"}} << "su"
                               << "127.0.0.1" << -1 << quint32(2) << "Некорректный формат суммы";
    QTest::newRow("no cash") << 0x2029 << QVariantMap() << "su"
                             << "127.0.0.1" << -1 << quint32(2) << "Некорректный формат суммы";
    // Basic credentials are split at the first colon: login "a:b" with password "pw" would be read
    // as login "a" and password "b:pw".
    QTest::newRow("colon in login")
        << 0x2021 << QVariantMap() << "a:b"
        << "127.0.0.1" << -1 << quint32(4) << "Некорректные данные кассира";
    QTest::newRow("blank host") << 0x2003 << QVariantMap() << ""
                                << "  " << -1 << quint32(0x10000001) << "Ошибка доступ к сервису";
    QTest::newRow("port 0") << 0x2003 << QVariantMap() << ""
                            << "127.0.0.1" << 0 << quint32(0x10000001) << "Ошибка доступ к сервису";
}

void TestClientService::nothingSent()
{
    QFETCH(int, operation);
    QFETCH(QVariantMap, params);
    QFETCH(QString, login);
    QFETCH(QString, host);
    QFETCH(int, port);
    QFETCH(quint32, code);
    QFETCH(QString, descr);

    // Every earlier answer is in the log once a status request's new record is.
    const auto statusRecords = [this]() {
        return clienttest::accessRecords(fx_->daemonLog(),
                                         QStringLiteral("/api350/v1/cashboxstatus.json"),
                                         QStringLiteral("raw=1"))
            .size();
    };
    // The total below is only a valid baseline once the log has caught up; a late record of an
    // earlier request would otherwise look like one sent by this row. Counts are used because
    // older status records match the same path and query.
    const qsizetype statusBefore = statusRecords();
    QCOMPARE(int(api_.loadCashboxStatus(false).result()), 0);
    QTRY_VERIFY_WITH_TIMEOUT(statusRecords() > statusBefore, WAIT_MS);
    const int records = clienttest::accessCount(fx_->daemonLog());

    clienttest::setAddress(host, port < 0 ? fx_->port() : quint16(port));
    CoreTransaction t = transaction(operation, params);
    t.setCashierLogin(login);
    t.setCashierPassword(QStringLiteral("pw"));
    const CoreApiResult r = api_.exec(t);
    // Restored before the checks: a failed QCOMPARE leaves the function at once, and the next
    // tests would inherit a blank host or port 0.
    pointAt(*fx_);
    QCOMPARE(quint32(r.result()), code);
    QCOMPARE(r.descr(), descr);
    // The count is not limited to a path, so a request on an unexpected route would show up as
    // well.
    QCOMPARE(clienttest::accessCount(fx_->daemonLog()), records);
}

void TestClientService::noProxy()
{
    FakeTcpServer proxy;
    QVERIFY(proxy.start());
    const QByteArray address = "http://127.0.0.1:" + QByteArray::number(proxy.port());
    // Both spellings are set before Qt is told to use the system's proxy settings, so a client
    // that followed them would connect to the fake server.
    qputenv("http_proxy", address);
    qputenv("HTTP_PROXY", address);
    QNetworkProxyFactory::setUseSystemConfiguration(true);
    const CoreApiResult r = api_.exec(asSu(transaction(CoreApiConst::OpXReport)));
    // Undone before the checks, so that a failure here does not leave later tests with the proxy
    // settings.
    QNetworkProxyFactory::setUseSystemConfiguration(false);
    qunsetenv("http_proxy");
    qunsetenv("HTTP_PROXY");
    QCOMPARE(int(r.result()), 0);
    // The successful result shows that the request reached the daemon, and the zero shows that it
    // did not go through the proxy.
    QCOMPARE(proxy.connectionCount(), 0);
}

void TestClientService::exportOnline()
{
    CoreTransaction t = asSu(transaction(CoreApiConst::OpGetOfflineNotifications));
    t.setExternalId(QStringLiteral("X1"));
    const CoreApiResult r = api_.exec(t);
    // The shared register has nothing to export, and this must come back as the daemon's code and
    // text, not as an empty file.
    QCOMPARE(quint32(r.result()), quint32(0x508));
    QCOMPARE(r.descr(), QStringLiteral("В ФН нет уведомлений для выгрузки"));
}

void TestClientService::exportOffline()
{
    // The records are binary and differ in length and filler. Zero bytes and ff fe do not survive
    // handling as text, so a conversion on the way would change the file.
    const QByteArray record1 = QByteArray::fromHex("00410001") + QByteArray(300, '\x11');
    const QByteArray record2 = QByteArray::fromHex("0102fffe") + QByteArray(1500, '\x22');
    DaemonFixture fx;
    DaemonFixture::Options options;
    options.state = [&](EmuState &state) {
        EmuRegistrationData reg;
        reg.mode = 0x02; // offline
        // The archive state replaces the prepared one as a whole. The model and the cashiers are
        // carried over first, because the fixture's su login is used against this state below.
        EmuState archive = EmuState::archiveFixture(reg);
        archive.model = state.model;
        archive.cashiers = state.cashiers;
        for (const QByteArray &bytes : {record1, record2}) {
            EmuStorage::Message m;
            // The list size grows with each append, so the messages are numbered 41 and 42.
            m.number = quint32(archive.storage.offline.size() + 41);
            m.dt = QDateTime::currentDateTime();
            m.bytes = bytes;
            archive.storage.offline.append(m);
        }
        state = archive;
    };
    QVERIFY2(fx.prepare(options), qPrintable(fx.error()));
    QVERIFY2(fx.start(), qPrintable(fx.error()));
    pointAt(fx);

    CoreTransaction t = transaction(CoreApiConst::OpGetOfflineNotifications);
    t.setCashierLogin(fx.suLogin());
    t.setCashierPassword(fx.suPassword());
    t.setExternalId(QStringLiteral("X1"));
    const CoreApiResult r = api_.exec(t);
    QVERIFY2(r.isOk(), qPrintable(r.descr()));
    QCOMPARE(r.data(), QVariantMap({{"fileName", "X1"}}));
    const QString folder = fx.dataDir() + QStringLiteral("/offline");
    QFile file(folder + QStringLiteral("/X1"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The records follow each other in list order with nothing between them: 304 + 1504 = 1808
    // bytes.
    QCOMPARE(file.readAll(), record1 + record2);

    // As a file name ".." would mean the parent folder. The export has to be refused, and the
    // folder must still hold only the first file.
    t.setExternalId(QStringLiteral(".."));
    const CoreApiResult bad = api_.exec(t);
    QCOMPARE(quint32(bad.result()), quint32(CoreApiConst::ErrServiceAccess));
    QCOMPARE(bad.descr(), NO_ACCESS);
    QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList{QStringLiteral("X1")});
    secretLogs_ << fx.daemonLog();
    pointAt(*fx_);
}

void TestClientService::timeOutAndStoppedDaemon()
{
    // A fixture of its own, because this test slows the emulator down and finally stops the
    // daemon.
    DaemonFixture fx;
    DaemonFixture::Options options;
    // With the shift already open, the receipt is the only document expected, which is what the
    // check for before + 1 relies on.
    options.cycleOpen = true;
    QVERIFY2(fx.prepare(options), qPrintable(fx.error()));
    QVERIFY2(fx.start(), qPrintable(fx.error()));
    pointAt(fx);
    const quint32 before = lastDocument(fx);
    // Holds back the emulator's reply to command 0x16 for 5000, well beyond the client's time-out
    // of 1000 set below, so the client gives up while the receipt is still in progress.
    QVERIFY(fx.addEmulatorFault(QStringLiteral("first-byte-delay=5000@0x16")));

    CoreTransaction t = transaction(CoreApiConst::OpReceipt, testsupport::sampleReceiptDocument());
    t.setCashierLogin(fx.suLogin());
    t.setCashierPassword(fx.suPassword());
    t.setTimeout(1000);
    const CoreApiResult r = api_.exec(t);
    QCOMPARE(quint32(r.result()), quint32(CoreApiConst::ErrServiceAccess));
    QCOMPARE(r.descr(), NO_ANSWER);
    // The reply to the receipt's 0x16 frame: an outgoing frame with the request's id.
    const auto replied = [](const QStringList &journal) {
        const QStringList requests = journal.filter(QStringLiteral(" in frame code=0x0016 "));
        if (requests.isEmpty())
            return false;
        // The id is the fifth space-separated field of the journal line. It is searched with a
        // space on both sides, so that 12 does not match 112. The empty check above is needed
        // because last() must not be called on an empty list.
        const QString id = requests.last().section(QLatin1Char(' '), 4, 4);
        return !journal.filter(QStringLiteral(" out frame "))
                    .filter(QLatin1Char(' ') + id + QLatin1Char(' '))
                    .isEmpty();
    };
    // Together these two checks prove that the time-out fell in the middle of the operation: the
    // command had reached the emulator, but its reply had not left.
    QVERIFY(!fx.journal().filter(QStringLiteral(" in frame code=0x0016 ")).isEmpty());
    QVERIFY(!replied(fx.journal()));
    // Once the reply is out, the daemon has made the one receipt it was asked for.
    QVERIFY(fx.waitJournal(replied, WAIT_MS));
    // Exactly one record is expected: the daemon finishes the request after the client has gone,
    // and the client must not send it again, since a repeat could make a second receipt.
    QTRY_COMPARE_WITH_TIMEOUT(clienttest::accessRecords(fx.daemonLog(),
                                                        QStringLiteral("/api350/v1/receipt.json"),
                                                        QStringLiteral("raw=1"))
                                  .size(),
                              1, WAIT_MS);
    QCOMPARE(lastDocument(fx), before + 1);
    // The daemon must not repeat the command towards the register either.
    QCOMPARE(fx.journal().filter(QStringLiteral(" in frame code=0x0016 ")).size(), 1);
    secretLogs_ << fx.daemonLog();

    fx.stopDaemon();
    // Nothing listens on the port any more, so the request cannot have been carried out, and the
    // text is NO_ACCESS, not NO_ANSWER.
    const CoreApiResult stopped = api_.exec(transaction(CoreApiConst::OpGetStatus));
    QCOMPARE(quint32(stopped.result()), quint32(CoreApiConst::ErrServiceAccess));
    QCOMPARE(stopped.descr(), NO_ACCESS);
    pointAt(*fx_);
}

void TestClientService::secretsStayOutOfLogs()
{
    QStringList logs = secretLogs_;
    logs << fx_->daemonLog();
    QDirIterator it(logDir_.path(), QDir::Files, QDirIterator::Subdirectories);
    int own = 0;
    while (it.hasNext()) {
        QFile file(it.next());
        QVERIFY(file.open(QIODevice::ReadOnly));
        logs << QString::fromUtf8(file.readAll());
        ++own;
    }
    // Without a client log file the search below would pass with nothing to search. The next check
    // goes further and demands the line of the login request, the exchange that carries the
    // secrets.
    QVERIFY(own > 0);
    QVERIFY2(logs.join('\n').contains(QLatin1String("exec 0x2002 GET /api350/v1/login.json")),
             qPrintable(logs.last().left(2000)));
    // The credentials as they appear in a Basic authorization header. A search for the plain
    // password would miss them in this form.
    const QString basic = QString::fromLatin1(
        (fx_->suLogin() + QLatin1Char(':') + fx_->suPassword()).toUtf8().toBase64());
    // The PIN's digits alone could turn up by chance in other numbers, so they count only after
    // the word "pin" with up to four non-word characters between: pin=N has one, "pin":"N" has
    // three.
    const QRegularExpression pin(QStringLiteral("pin\\W{0,4}%1").arg(fx_->suPin()),
                                 QRegularExpression::CaseInsensitiveOption);
    for (const QString &log : logs) {
        QVERIFY(!log.contains(fx_->suPassword()));
        QVERIFY(!log.contains(basic));
        QVERIFY(!pin.match(log).hasMatch());
    }
}

// Runs on a QCoreApplication, which gives the requests and waits an event loop without needing a
// display.
QTEST_GUILESS_MAIN(TestClientService)
#include "tst_clientservice.moc"
