// The cashier program's request handlers against the real daemon (DaemonFixture): the login,
// the counters, the status and service requests, and what reaches the logs.

#include "client/cashboxconnectioncfg.h"
#include "client/tests/support/clienttestsupport.h"
#include "client/tests/support/fakedaemon.h"
#include "handlers/approothandler.h"
#include "handlers/loginhandler.h"
#include "support/ledgerlydaemon.h"
#include "support/ledgerlytestsupport.h"
#include "tests/harness/daemonfixture.h"
#include "tests/testsupport.h"
#include "wrappers/cashboxstatuswrapper.h"
#include "wrappers/sessionwrapper.h"

#include <QApplication>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

namespace {

// A case starts a request, waits in the event loop for the handler's signals and compares their
// order as text. The cases depend on their order: login() leaves a valid cashier in the shared
// session, the next three send their requests with it, and logsHoldNoSecret() then searches what
// those requests wrote to disk. The last two point the client at a fake daemon with huge answers,
// measure how much the program's log grows, and set the address back to the real one.
constexpr int WAIT_MS = 60000;

// The signals of a handler in the order they came, with their arguments as text.
class Recorder : public QObject
{
public:
    // Connected before the request starts, so the first busy is caught too. The recorder is the
    // context of the connections, which therefore end with it.
    explicit Recorder(BaseCoreHandler *handler)
    {
        connect(handler, &BaseCoreHandler::showBusy, this,
                [this](bool busy) { events << (busy ? "busy" : "idle"); });
        connect(handler, &BaseCoreHandler::error, this,
                [this](const QString &text) { events << "error:" + text; });
        connect(handler, &BaseCoreHandler::cycleCountersLoaded, this, [this](const QVariantMap &m) {
            events << "cycle";
            counters = m;
        });
        connect(handler, &BaseCoreHandler::fsCountersLoaded, this, [this](const QVariantMap &m) {
            events << "fs";
            counters = m;
        });
    }
    // At least that many, as a request may bring further signals between two looks.
    bool idleCount(int count) const { return events.count(QStringLiteral("idle")) >= count; }
    QStringList events;
    // Holds the latest map of either kind; its "type" tells which, 0 for the shift and 1 for the
    // storage.
    QVariantMap counters;
};

} // namespace

class TestLedgerlyHandlers : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void login();
    void counters();
    void statusAndService();
    void productionClean();
    void logsHoldNoSecret();
    void longTextsCut();
    void longListBounded();
    void cleanupTestCase();

private:
    QString programLog() const { return ledgerlytest::readAll(ledgerlytest::programLogPath()); }

    std::unique_ptr<DaemonFixture> fx_;
};

void TestLedgerlyHandlers::initTestCase()
{
    testsupport::useCLocale();
    ledgerlytest::useProgramNames();
    // Opened before the daemon and the handlers start, so the log searched later covers the run
    // from its beginning.
    ledgerlytest::openProgramLog();
    QVERIFY2(ledgerlytest::startRegisteredDaemon(fx_), qPrintable(fx_->error()));
}

void TestLedgerlyHandlers::cleanupTestCase()
{
    fx_.reset();
    LoggerManager::releaseLog();
}

void TestLedgerlyHandlers::login()
{
    // One wrapper is made before the handler and one after it, to show that a login reaches both
    // whatever the order of creation.
    SessionWrapper before(nullptr);
    LoginHandler handler(nullptr);
    SessionWrapper after(nullptr);
    QSignalSpy beforeSpy(&before, &SessionWrapper::cashierChanged);
    QSignalSpy afterSpy(&after, &SessionWrapper::cashierChanged);
    QStringList events;
    // The size is taken at the moment of the signal, which tells the emptied list from the loaded
    // one.
    connect(&handler, &LoginHandler::cashiersModelChanged, this, [&events, &handler]() {
        events << QStringLiteral("model:%1").arg(handler.cashiersModel().size());
    });
    connect(&handler, &BaseCoreHandler::showBusy, this,
            [&events](bool busy) { events << (busy ? "busy" : "idle"); });
    connect(&handler, &BaseCoreHandler::error, this,
            [&events](const QString &text) { events << "error:" + text; });
    connect(&handler, &LoginHandler::loginned, this, [&events]() { events << "loginned"; });

    // Valid connection settings: the list loads by itself, 200 ms after construction.
    QTRY_VERIFY_WITH_TIMEOUT(events.contains(QStringLiteral("idle")), WAIT_MS);
    // The list is emptied first (model:0) and then filled with the one cashier (model:1), before
    // the busy state ends.
    QCOMPARE(events, QStringList({"busy", "model:0", "busy", "model:1", "idle"}));
    const QVariantMap su{{QStringLiteral("login"), QStringLiteral("su")},
                         {QStringLiteral("name"), QStringLiteral("СИС. АДМИН")}};
    QCOMPARE(handler.cashiersModel(), QVariantList{su});

    events.clear();
    handler.login(QStringLiteral("su"), fx_->suPassword());
    QTRY_VERIFY_WITH_TIMEOUT(events.contains(QStringLiteral("idle")), WAIT_MS);
    // The success signal follows the end of the busy state, so a slot that opens a window on it
    // finds the handler idle.
    QCOMPARE(events, QStringList({"busy", "busy", "idle", "loginned"}));
    QCOMPARE(SessionWrapper::cashier().login(), QStringLiteral("su"));
    QVERIFY(SessionWrapper::cashier().isValid());
    QCOMPARE(beforeSpy.count(), 1);
    QCOMPARE(afterSpy.count(), 1);
    QCOMPARE(after.cashierName(), QStringLiteral("СИС. АДМИН"));

    events.clear();
    // A failed login also drops the cashier who was logged in before, which is why the case has to
    // log in once more at its end.
    handler.login(QStringLiteral("su"), QStringLiteral("wrong"));
    QTRY_VERIFY_WITH_TIMEOUT(events.contains(QStringLiteral("idle")), WAIT_MS);
    QCOMPARE(events, QStringList({"busy", "busy", "error:Неверный пароль", "idle"}));
    QVERIFY(!SessionWrapper::cashier().isValid());

    // Logged in again for the requests of the other cases.
    events.clear();
    handler.login(QStringLiteral("su"), fx_->suPassword());
    // Waits for the last signal of the sequence rather than for idle, so the session is filled
    // when the next case begins.
    QTRY_VERIFY_WITH_TIMEOUT(events.contains(QStringLiteral("loginned")), WAIT_MS);
}

void TestLedgerlyHandlers::counters()
{
    ledgerlytest::PlainHandler handler(nullptr);
    Recorder record(&handler);
    handler.getCycleCounters();
    // The counters come after idle, so idle alone would end the wait too early; the fourth event
    // is the one that carries them.
    QTRY_VERIFY_WITH_TIMEOUT(record.idleCount(1) && record.events.size() >= 4, WAIT_MS);
    QCOMPARE(record.events.join(QLatin1Char('|')), QStringLiteral("busy|busy|idle|cycle"));
    QCOMPARE(record.counters.value(QStringLiteral("type")).toInt(), 0);
    QCOMPARE(record.counters.value(QStringLiteral("cycle")).toInt(), 1);
    // The daemon's own access log confirms that the request asked for the raw form.
    QVERIFY(!clienttest::accessRecords(fx_->daemonLog(), QStringLiteral("/cyclecounters.json"),
                                       QStringLiteral("raw=1"))
                 .isEmpty());

    record.events.clear();
    handler.getFsCounters();
    QTRY_VERIFY_WITH_TIMEOUT(record.events.size() >= 4, WAIT_MS);
    QCOMPARE(record.events.join(QLatin1Char('|')), QStringLiteral("busy|busy|idle|fs"));
    QCOMPARE(record.counters.value(QStringLiteral("type")).toInt(), 1);
}

void TestLedgerlyHandlers::statusAndService()
{
    // Asked of the daemon directly, which gives the header an expected value that did not pass
    // through the code under test.
    const QJsonObject daemonStatus = fx_->get("/api350/v1/cashboxstatus.json", {}, false).json();
    const QString modelName = daemonStatus.value(QStringLiteral("status"))
                                  .toObject()
                                  .value(QStringLiteral("model"))
                                  .toObject()
                                  .value(QStringLiteral("modelName"))
                                  .toString();
    QVERIFY2(!modelName.isEmpty(), QJsonDocument(daemonStatus).toJson().constData());

    AppRootHandler handler(nullptr);
    CashboxStatusWrapper status(nullptr);
    Recorder record(&handler);
    QSignalSpy headers(&handler, &AppRootHandler::appHeaderChanged);
    QSignalSpy statuses(&status, &CashboxStatusWrapper::statusChanged);
    handler.reloadStatus();
    // The reload reports idle twice, so the first one is not yet its end.
    QTRY_VERIFY_WITH_TIMEOUT(record.idleCount(2), WAIT_MS);
    QCOMPARE(record.events, QStringList({"busy", "busy", "idle", "idle"}));
    QCOMPARE(handler.appHeader(), modelName + QStringLiteral(" ") + fx_->serial());
    // One header signal per status signal. Both counts are polled because the two objects may be
    // told at different moments.
    QTRY_COMPARE(headers.count(), statuses.count());
    QCOMPARE(headers.last().first().toString(), handler.appHeader());
    // Holds thanks to the cashier left by login().
    QVERIFY(handler.loginned());
    QVERIFY(!handler.dsn().isEmpty());
    QCOMPARE(handler.sdcardPath(), QStringLiteral("file:///storage/sdcard1"));
    QVERIFY(handler.firmwareTestText().isEmpty());

    // The self-test through its route, then the status reload; successTest after the idle.
    const auto selfTests = [this]() {
        return clienttest::accessRecords(fx_->daemonLog(), QStringLiteral("/selftest.json"),
                                         QStringLiteral("raw=1"));
    };
    const auto statusReloads = [this]() {
        return clienttest::accessRecords(fx_->daemonLog(), QStringLiteral("/cashboxstatus.json"),
                                         QStringLiteral("raw=1"));
    };
    const int testsBefore = int(selfTests().size());
    const int statusBefore = int(statusReloads().size());
    connect(&handler, &AppRootHandler::successTest, &record,
            [&record]() { record.events << QStringLiteral("tested"); });
    record.events.clear();
    handler.selfTest();
    QTRY_VERIFY_WITH_TIMEOUT(record.idleCount(1) && record.events.size() >= 4, WAIT_MS);
    QCOMPARE(record.events, QStringList({"busy", "busy", "idle", "tested"}));
    // The reload goes out after the self-test, and its record may come later than the handler's
    // signals, hence a wait of its own.
    QTRY_COMPARE_WITH_TIMEOUT(statusReloads().size(), statusBefore + 1, WAIT_MS);
    QCOMPARE(selfTests().size(), testsBefore + 1);
    QVERIFY2(selfTests().last().contains(QLatin1String("\"result\":0,")),
             qPrintable(selfTests().last()));

    // The storage refusing its number: the daemon's description of the code in the error.
    constexpr int REFUSED = 0x235;
    // Makes the register answer command 0x31 with the error a single time, so later calls get the
    // normal answer again.
    QVERIFY(fx_->emulatorCommand({{QStringLiteral("cmd"), QStringLiteral("script")},
                                  {QStringLiteral("command"), 0x31},
                                  {QStringLiteral("result"), REFUSED},
                                  {QStringLiteral("once"), true}})
                .value(QStringLiteral("ok"))
                .toBool());
    record.events.clear();
    handler.selfTest();
    QTRY_VERIFY_WITH_TIMEOUT(record.idleCount(1) && record.events.size() >= 4, WAIT_MS);
    QTRY_COMPARE_WITH_TIMEOUT(selfTests().size(), testsBefore + 2, WAIT_MS);
    const QString refused = selfTests().last();
    // The program asks for the raw form: the description travels as "descr".
    const QRegularExpression message(QStringLiteral("\"descr\":\"([^\"]+)\""));
    const QRegularExpressionMatch answered = message.match(refused);
    // The daemon writes the code in decimal: 0x235 is 2*256 + 3*16 + 5 = 565.
    QVERIFY2(answered.hasMatch() && refused.contains(QLatin1String("\"result\":565,")),
             qPrintable(refused));
    // The description sent by the daemon must equal the text the client has for the same code.
    QCOMPARE(answered.captured(1), CoreApiResult::errorText(CoreApiConst::ErrorCode(REFUSED)));
    QCOMPARE(record.events, QStringList({"busy", "busy", "idle",
                                         "error:Ошибка тестирования: " + answered.captured(1)}));

    // Nothing left unprinted.
    QSignalSpy printed(&handler, &AppRootHandler::successNotPrinted);
    record.events.clear();
    handler.printNotPrinted();
    QTRY_VERIFY_WITH_TIMEOUT(record.idleCount(1), WAIT_MS);
    // An empty answer is reported as an error, and the success signal stays silent.
    QCOMPARE(record.events,
             QStringList({"busy", "busy", "idle", "error:Нет запрашиваемых данных"}));
    QCOMPARE(printed.count(), 0);
}

void TestLedgerlyHandlers::productionClean()
{
    // The emulator's storage is a production one: the daemon refuses to clear it.
    AppRootHandler handler(nullptr);
    Recorder record(&handler);
    QSignalSpy cleaned(&handler, &AppRootHandler::successClean);
    handler.fsClean();
    QTRY_VERIFY_WITH_TIMEOUT(record.idleCount(1), WAIT_MS);
    QCOMPARE(record.events.size(), 4);
    QCOMPARE(record.events.mid(0, 3), QStringList({"busy", "busy", "idle"}));
    // "error:" takes 6 characters, so a longer text means that a reason was given. Its wording is
    // left open.
    QVERIFY2(record.events.at(3).startsWith(QLatin1String("error:"))
                 && record.events.at(3).size() > 6,
             qPrintable(record.events.at(3)));
    QCOMPARE(cleaned.count(), 0);
}

void TestLedgerlyHandlers::logsHoldNoSecret()
{
    const QByteArray password = fx_->suPassword().toUtf8();
    const QByteArray pin = QByteArray::number(fx_->suPin());
    // The credentials as they stand in the Authorization header. Logging that header would give
    // the password away as surely as the plain text.
    const QByteArray basic = QByteArray("su:" + password).toBase64();
    // The tried login has a line of its own; the maps show "***" for the credentials.
    const QRegularExpression triedLogin(QStringLiteral("LoginHandler::login\\([^\n]*\\)\n +su\n"));
    // These three checks come first: they show that the login was in fact logged, without which
    // finding no secret would prove nothing.
    QVERIFY(programLog().contains(triedLogin));
    QVERIFY(programLog().contains(QLatin1String("\"password\": \"***\"")));
    QVERIFY(programLog().contains(QLatin1String("\"login\": \"su\"")));
    // Both data roots: the program's and the daemon's.
    const QString ownRoot = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    // The fixture's own "core.conf" gives the daemon su's first password: that file is the
    // test's, not one the programs wrote.
    const QString seedSettings =
        QFileInfo(fx_->dataDir() + QStringLiteral("/cfg/core.conf")).absoluteFilePath();
    for (const QString &root : {ownRoot, fx_->dataHome()}) {
        for (const QByteArray &secret : {password, basic}) {
            QStringList found = ledgerlytest::filesHolding(root, secret);
            found.removeAll(seedSettings);
            // Joined into one string, so that a failure names the files.
            QCOMPARE(found.join(QLatin1Char('|')), QString());
        }
    }
    // The PIN is four digits, which any file may hold by chance: looked for as a map value.
    for (const QString &root : {ownRoot, fx_->dataHome()}) {
        // Both spacings, for indented and for compact JSON.
        for (const QByteArray &form : {QByteArray("\"pin\": ") + pin, QByteArray("\"pin\":") + pin})
            QCOMPARE(ledgerlytest::filesHolding(root, form).join(QLatin1Char('|')), QString());
    }
}

// Answers no daemon gives, with a cashier's name of 300 000 characters: the log takes each text
// cut at 2048 characters with its size, not whole.
void TestLedgerlyHandlers::longTextsCut()
{
    FakeDaemon fake;
    QString error;
    QVERIFY2(fake.start(&error), qPrintable(error));
    // The letter takes two bytes in UTF-8, so the name has 600 000 bytes. That is the size the cut
    // mark must give, since it counts bytes and not characters.
    const QByteArray name = QString(300000, QChar(0x42F)).toUtf8();
    const QByteArray names =
        R"({"result":0,"uid":"u","descr":"","data":{"cashiers":[{"login":"su",)"
        R"("name":")"
        + name + R"("}]}})";
    const QByteArray cashier = R"({"result":0,"uid":"u","descr":"","data":{"id":20,"login":"su",)"
                               R"("name":")"
                               + name + R"(","password":"Pw1","permissions":8191,"pin":5000}})";
    // Set for both methods, so the case does not depend on which one the client uses.
    for (const QByteArray &method : {QByteArray("GET"), QByteArray("POST")}) {
        fake.setAnswer(method, QStringLiteral("/api350/v1/availablecashiernames.json"), 200, names);
        fake.setAnswer(method, QStringLiteral("/api350/v1/login.json"), 200, cashier);
    }
    clienttest::setAddress(QStringLiteral("127.0.0.1"), fake.port());
    const qint64 before = QFileInfo(ledgerlytest::programLogPath()).size();
    {
        // The block ends the handler before the address is set back, so no request of this handler
        // goes to the real daemon.
        LoginHandler handler(nullptr);
        QSignalSpy loginned(&handler, &LoginHandler::loginned);
        QTRY_COMPARE_WITH_TIMEOUT(handler.cashiersModel().size(), 1, WAIT_MS);
        handler.login(QStringLiteral("su"), QStringLiteral("Pw1"));
        QTRY_COMPARE_WITH_TIMEOUT(loginned.count(), 1, WAIT_MS);
    }
    clienttest::setAddress(QStringLiteral("127.0.0.1"), fx_->port());
    const QString log = programLog();
    const QString cut = QStringLiteral("\u2026(%1 bytes)").arg(name.size());
    // At least three places logged the name, each with its own cut.
    QVERIFY2(log.count(cut) >= 3, qPrintable(QString::number(log.count(cut))));
    // One letter more than the limit: a longer run anywhere in the log would be a text that was
    // not cut at 2048.
    QVERIFY(!log.contains(QString(2049, QChar(0x42F))));
    // Each logged copy of the name costs at most its cut.
    const qint64 grown = QFileInfo(ledgerlytest::programLogPath()).size() - before;
    // A cut copy takes about 4 KiB (2048 letters of two bytes), so several fit into 64 KiB, while
    // a single whole name of 600 000 bytes would not.
    QVERIFY2(grown < 64 * 1024, qPrintable(QString::number(grown)));
}

// An answer no daemon gives, of 262 140 small entries (just under the client's 8 MiB): the
// log takes the value within 64 KiB, its first entries and the size of the whole.
void TestLedgerlyHandlers::longListBounded()
{
    FakeDaemon fake;
    QString error;
    QVERIFY2(fake.start(&error), qPrintable(error));
    constexpr int ENTRIES = 262140;
    QByteArray names = R"({"result":0,"uid":"u","descr":"","data":{"cashiers":[)";
    names.reserve(8 * 1024 * 1024);
    // An entry has 24 bytes and a comma, about 6.55 million bytes in all. No single text in it is
    // long, so cutting texts one by one would not shorten the log here.
    for (int i = 0; i < ENTRIES; ++i)
        names += (i > 0 ? "," : "") + QByteArray(R"({"login":"c","name":"n"})");
    names += "]}}";
    // Guards the case itself: a larger answer would run into the client's limit before the log's.
    QVERIFY(names.size() < 8 * 1024 * 1024);
    for (const QByteArray &method : {QByteArray("GET"), QByteArray("POST")})
        fake.setAnswer(method, QStringLiteral("/api350/v1/availablecashiernames.json"), 200, names);
    clienttest::setAddress(QStringLiteral("127.0.0.1"), fake.port());
    // The offset from which the new part of the log is read, and the base for its growth.
    const qint64 before = QFileInfo(ledgerlytest::programLogPath()).size();
    {
        LoginHandler handler(nullptr);
        QTRY_COMPARE_WITH_TIMEOUT(handler.cashiersModel().size(), ENTRIES, WAIT_MS);
    }
    clienttest::setAddress(QStringLiteral("127.0.0.1"), fx_->port());
    // The answer's entry may come after the handler has gone (a request's lines are written
    // on its pool thread): what the log gained since is read until the entry's line has ended.
    static const QRegularExpression cut(QStringLiteral("\u2026\\((\\d+) bytes\\)"));
    QString log;
    QRegularExpressionMatch match;
    // Reads everything gained since the offset anew at each poll. The newline after the mark is
    // required because a half-written line would give too small an entry.
    const auto entryWritten = [&]() {
        log = ledgerlytest::readFrom(ledgerlytest::programLogPath(), before);
        match = cut.match(log);
        return match.hasMatch() && log.indexOf(QLatin1Char('\n'), match.capturedEnd()) >= 0;
    };
    QTRY_VERIFY2_WITH_TIMEOUT(entryWritten(), "the long list was not cut", WAIT_MS);
    // The whole would have taken some 30 MB of log.
    QVERIFY2(match.captured(1).toLongLong() > 16 * 1024 * 1024, qPrintable(match.captured(0)));
    // The answer's entry, from its time to the next entry's, within 64 KiB; the request's few
    // lines beside it.
    const qsizetype mark = log.indexOf(match.captured(0));
    // Entries start on a new line with a bracket. The search goes back from the mark to the
    // "cashiers" key and from there to the entry's start, so a bracket inside the list cannot be
    // taken for it.
    const qsizetype start =
        log.lastIndexOf(QLatin1String("\n["), log.lastIndexOf(QLatin1String("\"cashiers\""), mark));
    qsizetype end = log.indexOf(QLatin1String("\n["), mark);
    // No later entry has been written, so this one reaches to the end of the log.
    if (end < 0)
        end = log.size();
    QVERIFY(start >= 0);
    // Measured in UTF-8 bytes, as in the file; the length of a QString would count the mark's
    // ellipsis as one instead of three.
    const qint64 entry = log.mid(start, end - start).toUtf8().size();
    QVERIFY2(entry <= 64 * 1024, qPrintable(QString::number(entry)));
    const qint64 grown = QFileInfo(ledgerlytest::programLogPath()).size() - before;
    // 64 KiB for the entry and 16 KiB for the remaining lines of the request.
    QVERIFY2(grown < 80 * 1024, qPrintable(QString::number(grown)));
}

QTEST_MAIN(TestLedgerlyHandlers)
#include "tst_ledgerlyhandlers.moc"
