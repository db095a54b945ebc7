// The cashier's operation dialogs (shift open and close, the settlement report, the storage
// close, cash in and out, clearing the debug storage, storage reports and statistics) against
// scripted daemon answers: what each button asks over HTTP, what the fields let through, how an
// answer, a failure and a held answer are shown, and a grab of every screen.

#include "client/tests/support/clienttestsupport.h"
#include "client/tests/support/fakedaemon.h"
#include "data/cashboxstatus.h"
#include "docs/xreport.h"
#include "fs/fscounters.h"
#include "support/ledgerlytestsupport.h"
#include "support/modalanswerer.h"
#include "support/shots.h"
#include "support/statussupport.h"
#include "support/typing.h"
#include "support/widgets.h"
#include "tests/testsupport.h"
#include "widgets/calcreportdialog.h"
#include "widgets/cashopsdialog.h"
#include "widgets/closefsdialog.h"
#include "widgets/cycleclosedialog.h"
#include "widgets/cycleopendialog.h"
#include "widgets/mgmclearingdialog.h"
#include "widgets/reportsdialog.h"
#include "widgets/statisticsdialog.h"
#include "wrappers/cashboxstatuswrapper.h"
#include "wrappers/sessionwrapper.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMutex>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>
#include <QTextBrowser>
#include <QTextDocument>
#include <QToolButton>
#include <QUrlQuery>

#include <memory>

namespace {

// Route names elsewhere hold just the file name, such as "cycleopen.json"; this prefix goes in
// front both when an answer is scripted and when a recorded request's path is compared, so the two
// sides can't drift apart.
const QString API = QStringLiteral("/api350/v1/");
// The logged-in cashier's data. initTestCase() puts them into the session, and the checks later
// expect the same values back: the password in the Authorization header, the name and number in
// the document a shift dialog sends.
const QString SU_PASSWORD = QStringLiteral("Pw-7fq2-secret");
const QString SU_NAME = QStringLiteral("Иванова Мария Петровна");
const QString SU_INN = QStringLiteral("500100732259");
// Long enough for the checks made while the answer is held; they wait on conditions only.
constexpr int HOLD_MS = 2500;
// An upper bound, not a delay: the waits end as soon as their condition holds, so a passing run
// doesn't spend this time. It has to stay well above HOLD_MS, or a held answer would be taken for
// one that didn't come.
constexpr int WAIT_MS = 20000;

// The process's log lines, for the time-out of quillon's request line.
QMutex linesMutex;
// Read and written under linesMutex, because Qt calls a message handler on whatever thread logs.
QStringList loggedLines;
// The handler that recordLine() replaced. It is assigned after the new one is already installed,
// so a line logged in between finds it null.
QtMessageHandler previousHandler = nullptr;

// Keeps a copy of the message and passes it on, so the usual test output still appears. The raw
// message is stored, without the type or context.
void recordLine(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    {
        // The inner scope ends the lock before the message is forwarded: a slow previous handler
        // then doesn't keep other threads waiting to log.
        QMutexLocker locker(&linesMutex);
        loggedLines << message;
    }
    if (previousHandler)
        previousHandler(type, context, message);
}

// Hands out a copy made under the lock, so a caller can take its size or cut a part from it while
// other threads go on logging. A test notes the size before an action and later reads from that
// index on.
QStringList lines()
{
    QMutexLocker locker(&linesMutex);
    return loggedLines;
}

// The values index the list in routeOf(), so a new dialog needs its route at the same position
// there and a case in makeShiftDialog(). The test tables store them as int, which is why the rows
// cast them: QtTest requires the type of the data to match the type of the column.
enum EDialog {
    DlgCycleOpen,
    DlgCycleClose,
    DlgCalcReport,
    DlgCloseFs
};

// The dialogs get no parent, which leaves the returned pointer as their sole owner; a parent would
// try to delete them as well.
std::unique_ptr<QDialog> makeShiftDialog(int kind)
{
    switch (kind) {
    case DlgCycleOpen:
        return std::make_unique<CycleOpenDialog>(nullptr);
    case DlgCycleClose:
        return std::make_unique<CycleCloseDialog>(nullptr);
    case DlgCalcReport:
        return std::make_unique<CalcReportDialog>(nullptr);
    // Covers DlgCloseFs and any unknown kind too, so an enum value added without its own case
    // would quietly test the storage close.
    default:
        return std::make_unique<CloseFsDialog>(nullptr);
    }
}

// Unlike makeShiftDialog(), this has no fallback: a kind outside 0 to 3 is out of the list's
// range.
QString routeOf(int kind)
{
    static const QStringList routes{"cycleopen.json", "cycleclose.json", "calcreport.json",
                                    "fsclose.json"};
    return routes.at(kind);
}

// A successful answer of the envelope routes (the archive routes put it under "document"), and
// a refusal with the daemon's text.
QByteArray documentAnswer(const QVariantMap &data, const QString &key = QStringLiteral("data"))
{
    return QJsonDocument(QJsonObject{{"result", 0}, {key, QJsonObject::fromVariantMap(data)}})
        .toJson(QJsonDocument::Compact);
}

QByteArray refusal(int code, const QString &message)
{
    // The failure is told by the non-zero "result" in the body; the callers still script it with
    // HTTP status 200. The text goes under "message", the key used for the shift and report
    // routes.
    return QJsonDocument(QJsonObject{{"result", code}, {"message", message}})
        .toJson(QJsonDocument::Compact);
}

// Used for the status, counters, cash and clearing routes. Given an empty map it still sends a
// "data" object, just with nothing in it.
QByteArray rawAnswer(const QVariantMap &data)
{
    return QJsonDocument(QJsonObject{{"result", 0}, {"data", QJsonObject::fromVariantMap(data)}})
        .toJson(QJsonDocument::Compact);
}

QByteArray rawRefusal(int code, const QString &descr)
{
    // Same shape as refusal() but with the text under "descr". The status, counters, cash and
    // clearing tests refuse this way, so the two helpers aren't interchangeable.
    return QJsonDocument(QJsonObject{{"result", code}, {"descr", descr}})
        .toJson(QJsonDocument::Compact);
}

// A text browser doesn't give back the HTML it was set to, so the expected HTML is run through a
// text document as well. Both sides then have tags and white space resolved by the same rules and
// can be compared as plain text.
QString plainOf(const QString &html)
{
    QTextDocument document;
    document.setHtml(html);
    return document.toPlainText();
}

// A registered register: the status that the daemon's status route gives after each request.
CashboxStatus sampleStatus()
{
    CashboxStatus status;
    // The register's serial comes from this registration and is repeated in the model and the
    // storage below, so the three parts of the status agree with one another.
    const RegData reg = testsupport::sampleRegistration();
    status.setRegData(reg);
    ModelData model;
    model.setModel(1);
    model.setSrvModel(1);
    model.setModelName(QStringLiteral("EMU-01"));
    model.setSerial(reg.serial());
    model.setVersion(QStringLiteral("350"));
    status.setModelData(model);
    FsFullStatus fs;
    fs.setCashboxSerial(reg.serial());
    fs.setIsRelease(true);
    FsStatus fsStatus;
    fsStatus.setPhase(3);
    fsStatus.setSerial(QStringLiteral("9999078900012345"));
    // The last document's number. The report dialog opens at it and takes it as the upper limit
    // for the kinds that ask by document number, hence the 7 in reportKinds_data().
    fsStatus.setLastFd(7);
    fs.setStatus(fsStatus);
    FsLifeTime life;
    life.setExpiredDt(QDate(2027, 6, 30));
    life.setAvailableRegs(28);
    // The upper limit for the report kinds that ask by registration, the 2 in reportKinds_data().
    life.setRegsCount(2);
    fs.setLifeTime(life);
    status.setFs(fs);
    CashStatusData cash;
    // In hundredths: the cash dialog shows 50075 as 500.75.
    cash.setCash(50075);
    cash.setCycleIntroductions(2);
    cash.setCycleIntroductionSumm(60075);
    status.setCash(cash);
    return status;
}

using ledgerlytest::child;

// A full left click, press and release, on the button with this object name. Looking it up as
// QAbstractButton lets the same helper serve tool buttons and push buttons.
void release(QWidget *dialog, const char *button)
{
    QTest::mouseClick(child<QAbstractButton>(dialog, button), Qt::LeftButton);
}

} // namespace

// The tests share one daemon, one session and one status held by CashboxStatusWrapper. A scripted
// answer stays in force until the same route is scripted again, and the request log keeps growing,
// so each check of requests starts from a size noted just before the action. A slot ending in
// _data supplies the rows for the slot named without it.
class TestLedgerlyShiftDialogs : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void shiftRequests_data();
    void shiftRequests();
    void fieldLimits_data();
    void fieldLimits();
    void calcReportCashier();
    void closeCounters();
    void closeWhileStopping();
    void countersNotAskedWhenDestroyed();
    void countersFailure_data();
    void countersFailure();
    void shiftFailure_data();
    void shiftFailure();
    void busyClose_data();
    void busyClose();
    void cashOperations_data();
    void cashOperations();
    void cashClose();
    void cashEnterDefault_data();
    void cashEnterDefault();
    void clearing();
    void reportKinds_data();
    void reportKinds();
    void reportEmptyStorage();
    void reportUnknownType();
    void statistics_data();
    void statistics();

private:
    // The requests after the first `from`, the status reloads left out.
    QList<FakeDaemon::Request> requestsFrom(qsizetype from) const;
    // The one request the action made, checked for su's credentials and raw=1.
    FakeDaemon::Request onlyRequest(qsizetype from);
    // A shift dialog shown, and for the close dialog its counters loaded.
    std::unique_ptr<QDialog> openSettled(int kind);

    // Its request log spans the whole run; tests slice it by index instead of clearing it.
    FakeDaemon daemon_;
    // The cashier in the session for the whole run. A test that needs another one changes a copy
    // and puts this one back.
    Cashier su_;
};

// Runs once, before the first test. The order matters: the surroundings are fixed first, then the
// daemon starts, and the client is pointed at it last, when its port is known.
void TestLedgerlyShiftDialogs::initTestCase()
{
    ledgerlytest::useProgramNames();
    // Sends the standard settings and data locations to test folders, so a run neither reads nor
    // changes the user's own.
    QStandardPaths::setTestModeEnabled(true);
    // Widgets take the default locale when they are made, so this must come before any dialog.
    // With a locale that writes a decimal comma, typing "12.34" into the amount field would not
    // give 12.34.
    QLocale::setDefault(QLocale::c());
    // Fixes local time to UTC, so times shown in the dialogs don't depend on the machine's zone.
    qputenv("TZ", "UTC");
    previousHandler = qInstallMessageHandler(recordLine);
    QVERIFY(daemon_.start());
    // The status reaches the client as a map turned into JSON. If that trip lost the address, the
    // dialogs' address checks would fail far from the cause, so it is checked here on its own.
    QCOMPARE(CashboxStatus(sampleStatus().toMap()).regData().address(),
             sampleStatus().regData().address());
    daemon_.setAnswer("GET", API + QStringLiteral("cashboxstatus.json"), 200,
                      rawAnswer(sampleStatus().toMap()));
    // Possible only after start(), since the port is asked from the running daemon.
    clienttest::setAddress(QStringLiteral("127.0.0.1"), daemon_.port());
    su_.setId(20);
    su_.setLogin(QStringLiteral("su"));
    su_.setPassword(SU_PASSWORD);
    su_.setName(SU_NAME);
    su_.setInn(SU_INN);
    su_.setPin(4711);
    // The dialogs fill their cashier fields from the session and the requests take their
    // credentials from it, so it has to be set before the first dialog is made.
    SessionWrapper::setCashier(su_);
}

// Runs before each test and each table row. Several tests leave another shared status behind, for
// example an open shift or an empty storage, and without this the next one would start from it.
void TestLedgerlyShiftDialogs::init()
{
    CashboxStatusWrapper::setStatus(sampleStatus());
}

// The index counts the full log, reloads included, so it must come from daemon_.requests().size()
// and not from the size of an earlier result. With a log of a POST, a status reload and a counters
// GET, from = 1 gives just the counters GET. An index at or past the end gives an empty list.
QList<FakeDaemon::Request> TestLedgerlyShiftDialogs::requestsFrom(qsizetype from) const
{
    QList<FakeDaemon::Request> found;
    // One copy for the whole loop, so a request arriving meanwhile can't change what is being
    // walked.
    const QList<FakeDaemon::Request> all = daemon_.requests();
    for (qsizetype i = from; i < all.size(); ++i) {
        if (!all.at(i).path.endsWith(QStringLiteral("cashboxstatus.json")))
            found << all.at(i);
    }
    return found;
}

// Call it once the action is over: a request that comes later would escape the count. Status
// reloads are already left out, so they don't break the rule of exactly one.
FakeDaemon::Request TestLedgerlyShiftDialogs::onlyRequest(qsizetype from)
{
    const QList<FakeDaemon::Request> found = requestsFrom(from);
    // A failed check marks the test failed; the caller's comparisons then show what came.
    const auto check = [](bool ok, const char *what) {
        // QVERIFY can't be used here, because on failure it returns without a value and this
        // function must return a request. Calling qVerify directly records the failure and goes
        // on.
        QTest::qVerify(ok, what, "", __FILE__, __LINE__);
    };
    check(found.size() == 1, "exactly one request");
    // value(0) yields an empty request when none came, where at(0) would be out of range.
    const FakeDaemon::Request request = found.value(0);
    // Basic authorization is the Base64 form of "login:password", built here from the same
    // constants the session was given.
    check(request.header("Authorization")
              == "Basic " + (QStringLiteral("su:") + SU_PASSWORD).toUtf8().toBase64(),
          "su's Basic credentials");
    check(QUrlQuery(request.query).queryItemValue(QStringLiteral("raw")) == QStringLiteral("1"),
          "raw=1");
    return request;
}

// Returns a dialog ready for its own operation. Callers note the log size after this call, so the
// counters request made on opening isn't mistaken for the one their click makes.
std::unique_ptr<QDialog> TestLedgerlyShiftDialogs::openSettled(int kind)
{
    const qsizetype from = daemon_.requests().size();
    auto dialog = makeShiftDialog(kind);
    dialog->show();
    // Of the four, the shift close is the one that asks something on opening. Both conditions are
    // needed: right after show() the dialog is still enabled because its request hasn't gone out
    // yet, so waiting for "enabled" alone would end at once. When the time runs out the dialog is
    // returned all the same, and the caller's checks fail.
    if (kind == DlgCycleClose) {
        QDeadlineTimer deadline(WAIT_MS);
        while (!deadline.hasExpired() && (requestsFrom(from).isEmpty() || !dialog->isEnabled()))
            QTest::qWait(10);
    }
    return dialog;
}

// The flags are compared as an ordered list, so a row with both must name silent before brief. The
// close that prints is the one case with the longer time-out, 60000; the silent close goes back to
// 30000.
void TestLedgerlyShiftDialogs::shiftRequests_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("button");
    QTest::addColumn<bool>("brief");
    QTest::addColumn<QStringList>("flags");
    QTest::addColumn<int>("timeout");

    const QStringList none;
    const QStringList silent{QStringLiteral("silent=1")};
    const QStringList brief{QStringLiteral("brief=1")};
    const QStringList both{QStringLiteral("silent=1"), QStringLiteral("brief=1")};
    QTest::newRow("open print") << int(DlgCycleOpen) << "tbPrint" << false << none << 30000;
    QTest::newRow("open silent") << int(DlgCycleOpen) << "tbSilentPrint" << false << silent
                                 << 30000;
    QTest::newRow("close print") << int(DlgCycleClose) << "tbPrint" << false << none << 60000;
    QTest::newRow("close print brief") << int(DlgCycleClose) << "tbPrint" << true << brief << 60000;
    QTest::newRow("close silent") << int(DlgCycleClose) << "tbSilentPrint" << false << silent
                                  << 30000;
    QTest::newRow("close silent brief")
        << int(DlgCycleClose) << "tbSilentPrint" << true << both << 30000;
    QTest::newRow("calc print") << int(DlgCalcReport) << "tbPrint" << false << none << 30000;
    QTest::newRow("calc print brief") << int(DlgCalcReport) << "tbPrint" << true << brief << 30000;
    QTest::newRow("calc silent brief")
        << int(DlgCalcReport) << "tbSilentPrint" << true << both << 30000;
    QTest::newRow("close storage") << int(DlgCloseFs) << "tbPrint" << false << none << 30000;
}

// Each button's request: the route, the flags in the query, the body {"document": m} with the
// ten keys of the shift-bound request, and quillon's time-out in its log line. A success relays
// the answer's data and closes the dialog.
void TestLedgerlyShiftDialogs::shiftRequests()
{
    QFETCH(int, kind);
    QFETCH(QString, button);
    QFETCH(bool, brief);
    QFETCH(QStringList, flags);
    QFETCH(int, timeout);

    // The answer's data, expected back whole from documentCreated. After the trip through JSON the
    // numbers may have another numeric type, which the comparison allows for because QVariant
    // compares numbers by value.
    const QVariantMap document{{"type", 2}, {"fd", 8}, {"cycle", 4}, {"fiscalSign", "3127749122"}};
    daemon_.setAnswer("POST", API + routeOf(kind), 200, documentAnswer(document));
    // Needed by the close rows, whose dialog loads its counters before openSettled() returns.
    daemon_.setAnswer("GET", API + QStringLiteral("cyclecounters.json"), 200,
                      rawAnswer({{"type", 0}, {"cycle", 4}, {"count", 3}}));
    auto dialog = openSettled(kind);
    // The string form of the signal is used because the pointer is a plain QDialog, while
    // documentCreated belongs to the concrete dialogs.
    QSignalSpy created(dialog.get(), SIGNAL(documentCreated(QVariantMap)));
    if (brief)
        QTest::mouseClick(child<QCheckBox>(dialog.get(), "cbBrief"), Qt::LeftButton);
    child<QLineEdit>(dialog.get(), "leAdditionalParam")->setText(QStringLiteral("Реквизит"));
    // Typed key by key so that the field's input check applies. The mixed case is deliberate: the
    // request further down is expected to carry "0a1b" for the typed "0A1b".
    QTest::keyClicks(child<QLineEdit>(dialog.get(), "leAdditionalParamData"),
                     QStringLiteral("0A1b"));
    // One picture per dialog, taken in the row without extra options. The shift close has its
    // pictures taken in closeCounters().
    if (QTest::currentDataTag() == QByteArrayLiteral("open print"))
        QVERIFY(ledgerlytest::shot(dialog.get(), QStringLiteral("cycleopen")));
    if (QTest::currentDataTag() == QByteArrayLiteral("calc print"))
        QVERIFY(ledgerlytest::shot(dialog.get(), QStringLiteral("calcreport")));
    if (QTest::currentDataTag() == QByteArrayLiteral("close storage"))
        QVERIFY(ledgerlytest::shot(dialog.get(), QStringLiteral("closefs")));

    // Both marks are taken just before the click, so the counters request of the close dialog and
    // its log line stay outside the slices.
    const qsizetype from = daemon_.requests().size();
    const qsizetype linesFrom = lines().size();
    release(dialog.get(), button.toLatin1().constData());
    QTRY_VERIFY_WITH_TIMEOUT(!dialog->isVisible(), WAIT_MS);
    QCOMPARE(created.size(), 1);
    QCOMPARE(created.first().first().toMap(), document);

    const FakeDaemon::Request request = onlyRequest(from);
    QCOMPARE(request.method, QByteArray("POST"));
    QCOMPARE(request.path, API + routeOf(kind));
    QStringList query = request.query.split(QLatin1Char('&'));
    // onlyRequest() has already checked raw=1. It and the external id are removed so that what is
    // left must equal the row's flags exactly; an unexpected parameter fails the comparison.
    query.removeAll(QStringLiteral("raw=1"));
    // The shift's open and close go under an external id of their own, the reports under none.
    const QStringList ids = query.filter(QRegularExpression(QStringLiteral("^externalid=.")));
    QCOMPARE(ids.size(), kind == DlgCycleOpen || kind == DlgCycleClose ? 1 : 0);
    for (const QString &id : ids)
        query.removeAll(id);
    QCOMPARE(query.isEmpty() ? QStringList() : query, flags);
    // Compared as a whole map, so a missing key and an extra one both fail. The empty header,
    // footer and text must be sent as empty strings, not left out. For the settlement report,
    // which has no cashier fields, the first two values come from the session.
    const QVariantMap m{
        {"cashier", SU_NAME},
        {"cashierInn", SU_INN},
        {"additionalParam", QStringLiteral("Реквизит")},
        {"additionalData", QStringLiteral("0a1b")},
        {"ownerName", QStringLiteral("ООО Ромашка")},
        {"address", QStringLiteral("г. Москва, ул. Тверская, 1")},
        {"place", QStringLiteral("Магазин")},
        {"header", QString()},
        {"footer", QString()},
        {"ctext", QString()},
    };
    QCOMPARE(QJsonDocument::fromJson(request.body).object().toVariantMap(),
             QVariantMap({{"document", m}}));

    // The last log line since the click that starts a request and names this route. Filtering by
    // route skips the status reload's line; if nothing matches, the string stays empty and the
    // check below fails.
    QString execLine;
    const QStringList logged = lines().mid(linesFrom);
    for (const QString &line : logged) {
        if (line.startsWith(QStringLiteral("exec 0x")) && line.contains(routeOf(kind)))
            execLine = line;
    }
    QVERIFY2(execLine.endsWith(QStringLiteral("timeout %1").arg(timeout)), qPrintable(execLine));
}

// A shift close answered as the daemon stops: the status asked after it is refused, and the
// shift's state shown is the one the close's answer tells, closed (the main window's state
// label and sale actions follow the shared status); the rest of the status stays as it was.
void TestLedgerlyShiftDialogs::closeWhileStopping()
{
    const CashboxStatus open = ledgerlytest::withShiftOpen(sampleStatus(), 4, 1);
    CashboxStatusWrapper::setStatus(open);
    // A second observer of the shared status, apart from the dialog. It stands for another part of
    // the program that must learn of the close without asking the daemon.
    CashboxStatusWrapper shown(nullptr);
    QVERIFY(shown.cycleIsOpen());
    QVERIFY(!shown.cycleOpenedHours().isEmpty());

    const QVariantMap document{{"type", 5}, {"fd", 13}, {"cycle", 4}, {"fiscalSign", "3127749122"}};
    daemon_.setAnswer("POST", API + routeOf(DlgCycleClose), 200, documentAnswer(document));
    daemon_.setAnswer("GET", API + QStringLiteral("cyclecounters.json"), 200,
                      rawAnswer({{"type", 0}, {"cycle", 4}, {"count", 3}}));
    // Opened while the daemon still answers normally, so the counters load and just the status
    // reload after the close meets the refusal.
    auto dialog = openSettled(DlgCycleClose);
    // From here on the daemon serves no request.
    daemon_.setAnswer("GET", API + QStringLiteral("cashboxstatus.json"), 200,
                      rawRefusal(15, QStringLiteral("Сервис еще не запущен")));
    // A failed check returns from the test at once. The guard still puts the good status answer
    // back, so later tests don't get the refusal.
    const auto restore = qScopeGuard([this]() {
        daemon_.setAnswer("GET", API + QStringLiteral("cashboxstatus.json"), 200,
                          rawAnswer(sampleStatus().toMap()));
    });
    // Created after the dialog has settled, so what it records comes from the close and not from
    // the opening.
    QSignalSpy changed(&shown, &CashboxStatusWrapper::cycleIsOpenChanged);
    release(dialog.get(), "tbPrint");
    QTRY_VERIFY_WITH_TIMEOUT(!dialog->isVisible(), WAIT_MS);
    // The dialog closing and the status changing are separate events that may come in either
    // order, so each gets its own wait.
    QTRY_VERIFY_WITH_TIMEOUT(!changed.isEmpty(), WAIT_MS);
    QVERIFY(!shown.cycleIsOpen());
    QVERIFY(shown.cycleOpenedHours().isEmpty());
    const CashboxStatus after = CashboxStatusWrapper::status();
    QVERIFY(!after.cycleIsOpen());
    // Just the shift's state is taken over from the answer. The last document number stays 7
    // although the answer names document 13.
    QCOMPARE(after.fs().status().phase(), 3);
    QCOMPARE(after.fs().status().lastFd(), quint32(7));
    QCOMPARE(after.regData().address(), open.regData().address());
}

// The settlement report is left out because its form has no cashier fields to limit;
// calcReportCashier() covers that.
void TestLedgerlyShiftDialogs::fieldLimits_data()
{
    QTest::addColumn<int>("kind");
    QTest::newRow("open") << int(DlgCycleOpen);
    QTest::newRow("close") << int(DlgCycleClose);
    QTest::newRow("storage") << int(DlgCloseFs);
}

// What the fields let through: a long name is cut to 64 at filling, the INN field takes digits
// only and no 13th, the value field hex digits only and no 65th.
void TestLedgerlyShiftDialogs::fieldLimits()
{
    QFETCH(int, kind);
    // A copy with a name of 70 letters, 6 more than the field keeps. Login and password stay the
    // same, so the credentials check in onlyRequest() still holds.
    Cashier longName = su_;
    longName.setName(QString(70, QChar(0x0416)));
    SessionWrapper::setCashier(longName);
    auto dialog = openSettled(kind);
    // Put back as soon as the dialog is built. A later failed check then can't leave the long name
    // in the session, and the name in the request has to come from the form, since the session no
    // longer holds it.
    SessionWrapper::setCashier(su_);
    QCOMPARE(child<QLineEdit>(dialog.get(), "leCashier")->text(), QString(64, QChar(0x0416)));

    QLineEdit *inn = child<QLineEdit>(dialog.get(), "leCashierInn");
    inn->clear();
    // Fourteen keys: the letter is dropped, which leaves thirteen digits, and the last of them
    // finds the field full at twelve.
    QTest::keyClicks(inn, QStringLiteral("50a01007322591"));
    QCOMPARE(inn->text(), QStringLiteral("500100732259"));

    QLineEdit *data = child<QLineEdit>(dialog.get(), "leAdditionalParamData");
    // The "g" isn't a hex digit and is dropped. The field keeps the case as typed; lower case
    // appears in the request.
    QTest::keyClicks(data, QStringLiteral("aBg"));
    QCOMPARE(data->text(), QStringLiteral("aB"));
    data->clear();
    QTest::keyClicks(data, QString(65, QLatin1Char('f')));
    QCOMPARE(data->text(), QString(64, QLatin1Char('f')));

    // The cut name is what the request carries.
    const qsizetype from = daemon_.requests().size();
    // Refused on purpose: the dialog stays open, and what it sent can still be read from the log.
    daemon_.setAnswer("POST", API + routeOf(kind), 200, refusal(1, QStringLiteral("нет")));
    ledgerlytest::ModalAnswerer answerer;
    // Arranged before the click, because a modal box waits for an answer and nobody is there to
    // press its button.
    answerer.press(QMessageBox::Ok);
    release(dialog.get(), "tbPrint");
    QVERIFY(answerer.waitDone());
    QTRY_VERIFY_WITH_TIMEOUT(dialog->isEnabled(), WAIT_MS);
    const QVariantMap m = QJsonDocument::fromJson(onlyRequest(from).body)
                              .object()
                              .toVariantMap()
                              .value("document")
                              .toMap();
    QCOMPARE(m.value("cashier").toString(), QString(64, QChar(0x0416)));
    QCOMPARE(m.value("additionalData").toString(), QString(64, QLatin1Char('f')));
}

// The settlement report's form has no cashier rows: its request carries the logged-in cashier.
void TestLedgerlyShiftDialogs::calcReportCashier()
{
    CalcReportDialog dialog(nullptr);
    // findChild() returns null for a name that isn't there, which is what is expected here.
    QVERIFY(!dialog.findChild<QLineEdit *>(QStringLiteral("leCashier")));
    QVERIFY(!dialog.findChild<QLineEdit *>(QStringLiteral("leCashierInn")));
    // Address and place are filled from the shared status when the dialog is made; it doesn't have
    // to be shown for that.
    QCOMPARE(child<QLineEdit>(&dialog, "leAddress")->text(),
             QStringLiteral("г. Москва, ул. Тверская, 1"));
    QCOMPARE(child<QLineEdit>(&dialog, "lePlace")->text(), QStringLiteral("Магазин"));
}

// The counters are asked for once the event loop runs, the dialog is disabled while the answer
// is held, and then shows them.
void TestLedgerlyShiftDialogs::closeCounters()
{
    const QVariantMap counters{{"type", 0}, {"cycle", 12}, {"count", 31}};
    // The hold makes the loading state last long enough to be checked and photographed.
    daemon_.setAnswer("GET", API + QStringLiteral("cyclecounters.json"), 200, rawAnswer(counters),
                      HOLD_MS);
    const qsizetype from = daemon_.requests().size();
    CycleCloseDialog dialog(nullptr);
    dialog.show();
    // Checked before any events run, so a request made by the constructor or by show() itself
    // isn't what the dialog relies on.
    QVERIFY(requestsFrom(from).isEmpty());
    // The dialog must be seen disabled first. It is enabled right after show(), so the later wait
    // for "enabled" would otherwise pass before the loading had begun.
    QTRY_VERIFY_WITH_TIMEOUT(!dialog.isEnabled(), WAIT_MS);
    QVERIFY(ledgerlytest::shot(&dialog, QStringLiteral("cycleclose-loading")));
    QTRY_VERIFY_WITH_TIMEOUT(dialog.isEnabled(), WAIT_MS);
    const FakeDaemon::Request request = onlyRequest(from);
    QCOMPARE(request.path, API + QStringLiteral("cyclecounters.json"));
    FsCounters expected;
    // The expected text is built with the same class from the same map. The test is about the
    // dialog showing the answer it got, not about the wording of the counters.
    expected.parseMap(counters);
    QCOMPARE(child<QTextBrowser>(&dialog, "textBrowser")->toPlainText(),
             plainOf(expected.toHtml()));
    QVERIFY(ledgerlytest::shot(&dialog, QStringLiteral("cycleclose")));
    // The same answer without the hold, so tests that open this dialog later aren't slowed down.
    daemon_.setAnswer("GET", API + QStringLiteral("cyclecounters.json"), 200, rawAnswer(counters));
}

// Both dialogs put off their counters request until the event loop runs. Here they are destroyed
// before that, and the pending request has to vanish with them instead of running on a dead
// dialog.
void TestLedgerlyShiftDialogs::countersNotAskedWhenDestroyed()
{
    const qsizetype from = daemon_.requests().size();
    {
        CycleCloseDialog dialog(nullptr);
        StatisticsDialog statistics(true, nullptr);
    }
    // Runs the event loop long enough for a leftover request to be sent and recorded; without it
    // the check would pass trivially.
    QTest::qWait(300);
    QVERIFY(requestsFrom(from).isEmpty());
}

void TestLedgerlyShiftDialogs::countersFailure_data()
{
    QTest::addColumn<bool>("statistics");
    QTest::addColumn<QString>("title");
    // The shift statistics and the shift close ask the same counters route, so one scripted
    // refusal serves both rows.
    QTest::newRow("shift close") << false << QStringLiteral("Закрытие смены");
    QTest::newRow("statistics") << true << QStringLiteral("Статистика за смену?");
}

// A failed counters request: one box titled with the dialog's title, the text area empty, the
// dialog enabled for its own operation.
void TestLedgerlyShiftDialogs::countersFailure()
{
    QFETCH(bool, statistics);
    QFETCH(QString, title);
    const QString text = QStringLiteral("Нет связи с ККТ");
    daemon_.setAnswer("GET", API + QStringLiteral("cyclecounters.json"), 200, rawRefusal(3, text));
    ledgerlytest::ModalAnswerer answerer;
    // Set up before the dialog is shown, since the box comes from the request made on opening,
    // without any click.
    answerer.press(QMessageBox::Ok);
    std::unique_ptr<QDialog> dialog;
    if (statistics)
        dialog = std::make_unique<StatisticsDialog>(true, nullptr);
    else
        dialog = std::make_unique<CycleCloseDialog>(nullptr);
    dialog->show();
    QVERIFY(answerer.waitDone());
    QTRY_VERIFY_WITH_TIMEOUT(dialog->isEnabled(), WAIT_MS);
    // Leaves time for a second box to turn up, so that the count of one means something.
    QTest::qWait(100);
    QCOMPARE(answerer.boxes().size(), 1);
    QCOMPARE(answerer.boxes().first().title, title);
    QCOMPARE(answerer.boxes().first().text, text);
    QVERIFY(child<QTextBrowser>(dialog.get(), "textBrowser")->toPlainText().isEmpty());
    // Puts a good answer back, so the dialogs opened by later tests load their counters without a
    // box.
    daemon_.setAnswer("GET", API + QStringLiteral("cyclecounters.json"), 200,
                      rawAnswer({{"type", 0}, {"cycle", 4}, {"count", 3}}));
}

void TestLedgerlyShiftDialogs::shiftFailure_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("title");
    QTest::newRow("open") << int(DlgCycleOpen) << QStringLiteral("Открытие смены");
    QTest::newRow("close") << int(DlgCycleClose) << QStringLiteral("Закрытие смены");
    QTest::newRow("calc") << int(DlgCalcReport)
                          << QStringLiteral("Отчет о текущем состоянии расчетов");
    QTest::newRow("storage") << int(DlgCloseFs) << QStringLiteral("Закрытие архива ФН");
}

// A refusal: one critical box with the dialog's title and the daemon's text; its Ok leaves the
// dialog open, enabled and as it was.
void TestLedgerlyShiftDialogs::shiftFailure()
{
    QFETCH(int, kind);
    QFETCH(QString, title);
    // The tags are there to show that the daemon's text reaches the box unchanged: it is compared
    // character by character, so stripping or escaping them would fail.
    const QString text = QStringLiteral("Смена уже открыта <b>не</b> здесь");
    daemon_.setAnswer("POST", API + routeOf(kind), 200, refusal(4, text));
    auto dialog = openSettled(kind);
    QCOMPARE(dialog->windowTitle(), title);
    QSignalSpy created(dialog.get(), SIGNAL(documentCreated(QVariantMap)));
    // The field is changed before the refusal so that "as it was" can be seen. A form filled anew
    // would show the registered place again instead of "Kiosk 2".
    QLineEdit *place = child<QLineEdit>(dialog.get(), "lePlace");
    place->clear();
    QTest::keyClicks(place, QStringLiteral("Kiosk 2"));

    ledgerlytest::ModalAnswerer answerer;
    answerer.press(QMessageBox::Ok);
    release(dialog.get(), "tbPrint");
    QVERIFY(answerer.waitDone());
    QTRY_VERIFY_WITH_TIMEOUT(dialog->isEnabled(), WAIT_MS);
    QCOMPARE(answerer.boxes().size(), 1);
    QCOMPARE(answerer.boxes().first().title, title);
    QCOMPARE(answerer.boxes().first().text, text);
    QCOMPARE(answerer.boxes().first().buttons, QStringList{QStringLiteral("OK")});
    QVERIFY(dialog->isVisible());
    QCOMPARE(place->text(), QStringLiteral("Kiosk 2"));
    // A refusal must not be relayed as a document.
    QCOMPARE(created.size(), 0);
}

void TestLedgerlyShiftDialogs::busyClose_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("button");
    // This row goes through the silent button and the others through the printing one, so both are
    // tried while busy.
    QTest::newRow("open") << int(DlgCycleOpen) << "tbSilentPrint";
    QTest::newRow("close") << int(DlgCycleClose) << "tbPrint";
    QTest::newRow("calc") << int(DlgCalcReport) << "tbPrint";
    QTest::newRow("storage") << int(DlgCloseFs) << "tbPrint";
}

// While the answer is held the window's close leaves the dialog open and disabled; the answer
// still relays the document and closes it.
void TestLedgerlyShiftDialogs::busyClose()
{
    QFETCH(int, kind);
    QFETCH(QString, button);
    const QVariantMap document{{"type", 5}, {"fd", 9}};
    daemon_.setAnswer("POST", API + routeOf(kind), 200, documentAnswer(document), HOLD_MS);
    auto dialog = openSettled(kind);
    QSignalSpy created(dialog.get(), SIGNAL(documentCreated(QVariantMap)));
    release(dialog.get(), button.toLatin1().constData());
    // Checked with no event loop run in between: the click itself has to disable the dialog, or a
    // quick second click could start the operation twice.
    QVERIFY(!dialog->isEnabled());
    QVERIFY(ledgerlytest::shot(dialog.get(), QStringLiteral("busy-")
                                                 + QString::fromLatin1(QTest::currentDataTag())));
    // close() returns false when the dialog refuses it. reject() is the separate way out that the
    // Escape key takes, so each is tried and neither may hide or enable the dialog.
    QVERIFY(!dialog->close());
    dialog->reject();
    QVERIFY(dialog->isVisible());
    QVERIFY(!dialog->isEnabled());
    // Now the answer arrives and closes the dialog, which shows that the refused attempts didn't
    // cancel the operation.
    QTRY_VERIFY_WITH_TIMEOUT(!dialog->isVisible(), WAIT_MS);
    QCOMPARE(created.size(), 1);
    QCOMPARE(created.first().first().toMap(), document);
}

void TestLedgerlyShiftDialogs::cashOperations_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("route");
    QTest::addColumn<bool>("fails");
    QTest::newRow("introduction") << "pbIntroduction"
                                  << "introduction.json" << false;
    QTest::newRow("payout") << "pbPayout"
                            << "payout.json" << false;
    QTest::newRow("payout refused") << "pbPayout"
                                    << "payout.json" << true;
}

// The dialog opens with the shared status's drawer; 12.34 goes out as 1234 hundredths, and the
// dialog closes after the answer, after its one box when it failed.
void TestLedgerlyShiftDialogs::cashOperations()
{
    QFETCH(QString, button);
    QFETCH(QString, route);
    QFETCH(bool, fails);
    const QString text = QStringLiteral("Не достаточно наличных в кассе!");
    // A success needs no data here, so an empty map is enough.
    daemon_.setAnswer("GET", API + route, 200, fails ? rawRefusal(80, text) : rawAnswer({}));
    CashOpsDialog dialog(nullptr);
    dialog.show();
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Операции с наличностью"));
    QDoubleSpinBox *amount = child<QDoubleSpinBox>(&dialog, "dsbCash");
    QCOMPARE(amount->value(), 500.75);
    QVERIFY(child<QTextBrowser>(&dialog, "textBrowser")->toPlainText().contains("500.75"));
    if (!fails && button == QStringLiteral("pbIntroduction"))
        QVERIFY(ledgerlytest::shot(&dialog, QStringLiteral("cashops")));
    // Selecting first makes the typed amount replace the 500.75 instead of being added to it.
    amount->selectAll();
    QTest::keyClicks(amount, QStringLiteral("12.34"));
    QCOMPARE(amount->value(), 12.34);

    const qsizetype from = daemon_.requests().size();
    ledgerlytest::ModalAnswerer answerer;
    if (fails)
        answerer.press(QMessageBox::Ok);
    release(&dialog, button.toLatin1().constData());
    // Holds for the refused row as well: this dialog closes after a failure, while the shift
    // dialogs stay open.
    QTRY_VERIFY_WITH_TIMEOUT(!dialog.isVisible(), WAIT_MS);
    QVERIFY(answerer.waitDone());
    const FakeDaemon::Request request = onlyRequest(from);
    QCOMPARE(request.method, QByteArray("GET"));
    QCOMPARE(request.path, API + route);
    QCOMPARE(QUrlQuery(request.query).queryItemValue(QStringLiteral("cash")),
             QStringLiteral("1234"));
    // The success rows arrange no button press and must show no box at all.
    QCOMPARE(answerer.boxes().size(), fails ? 1 : 0);
    if (fails) {
        QCOMPARE(answerer.boxes().first().title, QStringLiteral("Операции с наличностью"));
        QCOMPARE(answerer.boxes().first().text, text);
    }
}

// Leaving by the Close button sends nothing. The short wait gives a request started by mistake
// time to reach the log.
void TestLedgerlyShiftDialogs::cashClose()
{
    const qsizetype from = daemon_.requests().size();
    CashOpsDialog dialog(nullptr);
    dialog.show();
    QTest::mouseClick(
        child<QDialogButtonBox>(&dialog, "buttonBox")->button(QDialogButtonBox::Close),
        Qt::LeftButton);
    QVERIFY(!dialog.isVisible());
    QTest::qWait(100);
    QVERIFY(requestsFrom(from).isEmpty());
}

void TestLedgerlyShiftDialogs::cashEnterDefault_data()
{
    // Where the keys are when Enter comes, and the operation it makes (none: the dialog closes).
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("route");
    QTest::newRow("amount") << "dsbCash"
                            << "introduction.json";
    QTest::newRow("cash in button") << "pbIntroduction"
                                    << "introduction.json";
    QTest::newRow("payout button") << "pbPayout"
                                   << "payout.json";
    // An empty route stands for "no request"; the test ends early on it.
    QTest::newRow("close button") << "close" << QString();
}

// The one button drawn as the default is the one Enter presses: "Внесение" while the keys are in
// the amount, as the dialog opens; a button that has the keys while it has them.
void TestLedgerlyShiftDialogs::cashEnterDefault()
{
    QFETCH(QString, keys);
    QFETCH(QString, route);
    // Both operations are scripted in each row, so pressing the wrong one shows up as a wrong path
    // and not as an unanswered request.
    for (const char *operation : {"introduction.json", "payout.json"})
        daemon_.setAnswer("GET", API + QLatin1String(operation), 200, rawAnswer({}));
    CashOpsDialog dialog(nullptr);
    dialog.show();
    // The keys below are sent to the window and go on to the widget with the focus, and the
    // application has a focus widget just while one of its windows is active.
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    auto *amount = child<QDoubleSpinBox>(&dialog, "dsbCash");
    auto *box = child<QDialogButtonBox>(&dialog, "buttonBox");
    QVERIFY(amount && box);
    QVERIFY(amount->isAncestorOf(QApplication::focusWidget()));
    // Nothing is selected first, unlike in cashOperations(). The value becomes 12.34 only if the
    // dialog opens with its amount ready to be overwritten.
    ledgerlytest::typeText(dialog.windowHandle(), QStringLiteral("12.34"));
    QCOMPARE(amount->value(), 12.34);
    // With the focus in the amount, Enter is expected to press the cash-in button; otherwise the
    // button that has the focus.
    QPushButton *pressed = keys == QLatin1String("close") ? box->button(QDialogButtonBox::Close)
                           : keys == QLatin1String("dsbCash")
                               ? child<QPushButton>(&dialog, "pbIntroduction")
                               : child<QPushButton>(&dialog, keys);
    QVERIFY(pressed);
    if (keys != QLatin1String("dsbCash"))
        pressed->setFocus(Qt::TabFocusReason);
    // Collects each button marked as default, the button box's own included. Comparing with a list
    // of one fails both when none is marked and when two are.
    QStringList drawnDefault;
    for (const QPushButton *button : dialog.findChildren<QPushButton *>()) {
        if (button->isDefault())
            drawnDefault << button->text();
    }
    QCOMPARE(drawnDefault, QStringList{pressed->text()});
    QVERIFY(ledgerlytest::shot(&dialog, QStringLiteral("cashops-enter-") + keys));

    const qsizetype from = daemon_.requests().size();
    // Sent to the window and not to the button, so that focus and default decide who gets it, as
    // for a real key press.
    QTest::keyClick(dialog.windowHandle(), Qt::Key_Return);
    QTRY_VERIFY_WITH_TIMEOUT(!dialog.isVisible(), WAIT_MS);
    if (route.isEmpty()) {
        QVERIFY(requestsFrom(from).isEmpty());
        return;
    }
    const FakeDaemon::Request request = onlyRequest(from);
    QCOMPARE(request.path, API + route);
    QCOMPARE(QUrlQuery(request.query).queryItemValue(QStringLiteral("cash")),
             QStringLiteral("1234"));
}

// Two quick presses clear once; success accepts the dialog without a box; a failure shows the
// daemon's text and leaves the dialog enabled.
void TestLedgerlyShiftDialogs::clearing()
{
    // The half-second hold keeps the first request pending while the second click is made.
    daemon_.setAnswer("GET", API + QStringLiteral("fsclean.json"), 200, rawAnswer({}), 500);
    {
        MgmClearingDialog dialog(nullptr);
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Очистить МГМ"));
        const QString warning = child<QLabel>(&dialog, "label")->text();
        QVERIFY(warning.contains(QStringLiteral("МГМ нельзя использовать в боевом контуре!")));
        QVERIFY(warning.contains(QStringLiteral(" font-weight:700; color:#ff0000;")));
        const qsizetype from = daemon_.requests().size();
        ledgerlytest::ModalAnswerer answerer;
        // exec() doesn't return until the dialog closes, so the clicks must be arranged beforehand
        // and run inside its own event loop.
        answerer.runOn<MgmClearingDialog>([](MgmClearingDialog *w) {
            LEDGERLY_HAS_CHILDREN(QPushButton, w, {"pbClean"});
            ledgerlytest::shot(w, QStringLiteral("mgmclearing"));
            QPushButton *clean = w->findChild<QPushButton *>(QStringLiteral("pbClean"));
            QTest::mouseClick(clean, Qt::LeftButton);
            QTest::mouseClick(clean, Qt::LeftButton);
        });
        QCOMPARE(dialog.exec(), int(QDialog::Accepted));
        QVERIFY(answerer.waitDone());
        QCOMPARE(answerer.boxes().size(), 0);
        // onlyRequest() demands exactly one request, which proves that the second click sent
        // nothing.
        QCOMPARE(onlyRequest(from).path, API + QStringLiteral("fsclean.json"));
    }
    const QString text = QStringLiteral("Ошибка №1535");
    // 0x5FF is 1535 in decimal, the number in the text. The new answer has no hold.
    daemon_.setAnswer("GET", API + QStringLiteral("fsclean.json"), 200, rawRefusal(0x5FF, text));
    MgmClearingDialog dialog(nullptr);
    dialog.show();
    ledgerlytest::ModalAnswerer answerer;
    answerer.press(QMessageBox::Ok);
    release(&dialog, "pbClean");
    QVERIFY(answerer.waitDone());
    QCOMPARE(answerer.boxes().size(), 1);
    // The box has a title of its own, different from the window's.
    QCOMPARE(answerer.boxes().first().title, QStringLiteral("Очистка МГМ"));
    QCOMPARE(answerer.boxes().first().text, text);
    QTRY_VERIFY_WITH_TIMEOUT(dialog.isEnabled(), WAIT_MS);
    QVERIFY(dialog.isVisible());
}

void TestLedgerlyShiftDialogs::reportKinds_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("label");
    QTest::addColumn<int>("maximum");
    QTest::addColumn<QString>("route");
    QTest::addColumn<QString>("query");
    // The number in the query equals the maximum because choosing a kind moves the field to its
    // upper limit. The two registration kinds share a route and differ by short=1 alone.
    QTest::newRow("document") << 0 << "Номер ФД" << 7 << "findfsdoc.json"
                              << "fd=7";
    QTest::newRow("ticket") << 1 << "Номер ФД" << 7 << "ofdticket.json"
                            << "fd=7";
    QTest::newRow("tlv") << 2 << "Номер ФД" << 7 << "fiscaldoc.json"
                         << "fd=7";
    QTest::newRow("registration") << 3 << "Номер по порядку" << 2 << "regdoc.json"
                                  << "number=2&short=1";
    QTest::newRow("registration tlv") << 4 << "Номер по порядку" << 2 << "regdoc.json"
                                      << "number=2";
}

// Each kind's label, range and request; the reload button reads without printing, the print
// button prints. The dialog opens on the document by number at the last document.
void TestLedgerlyShiftDialogs::reportKinds()
{
    QFETCH(int, index);
    QFETCH(QString, label);
    QFETCH(int, maximum);
    QFETCH(QString, route);
    QFETCH(QString, query);
    // A refusal serves well here: the request is recorded all the same, and the box gives a clear
    // sign that the answer has been handled.
    daemon_.setAnswer("GET", API + route, 200,
                      refusal(6, QStringLiteral("В ФН нет такого документа")));
    ReportsDialog dialog(nullptr);
    dialog.show();
    QComboBox *kind = child<QComboBox>(&dialog, "cbReportType");
    QSpinBox *number = child<QSpinBox>(&dialog, "sbReportParam");
    QCOMPARE(kind->currentIndex(), 0);
    QCOMPARE(kind->currentText(), QStringLiteral("Документ по номеру"));
    QCOMPARE(number->value(), 7);
    QCOMPARE(number->maximum(), 7);
    kind->setFocus();
    // Each Down key moves one kind further, so the change goes through the combo box as a user's
    // would. Index 0 presses nothing and checks the state on opening.
    for (int i = 0; i < index; ++i)
        QTest::keyClick(kind, Qt::Key_Down);
    QCOMPARE(kind->currentIndex(), index);
    QCOMPARE(child<QLabel>(&dialog, "lParamName")->text(), label);
    QCOMPARE(number->minimum(), 1);
    QCOMPARE(number->maximum(), maximum);
    QCOMPARE(number->value(), maximum);
    // A status change moves nothing; only a change of kind does.
    CashboxStatus later = sampleStatus();
    FsFullStatus fs = later.fs();
    FsStatus st = fs.status();
    // Raises the last document from 7 to 40 in the shared status while the dialog is open; the
    // limit must still be the old one afterwards.
    st.setLastFd(40);
    fs.setStatus(st);
    later.setFs(fs);
    CashboxStatusWrapper::setStatus(later);
    QCoreApplication::processEvents();
    QCOMPARE(number->maximum(), maximum);

    for (const char *button : {"tbReload", "tbPrint"}) {
        const qsizetype from = daemon_.requests().size();
        ledgerlytest::ModalAnswerer answerer;
        answerer.press(QMessageBox::Ok);
        release(&dialog, button);
        QVERIFY(answerer.waitDone());
        QTRY_VERIFY_WITH_TIMEOUT(dialog.isEnabled(), WAIT_MS);
        const FakeDaemon::Request request = onlyRequest(from);
        QCOMPARE(request.path, API + route);
        QStringList items = request.query.split(QLatin1Char('&'));
        items.removeAll(QStringLiteral("raw=1"));
        // removeAll() returns how many it removed, so one call both tests for the flag and strips
        // it before the rest is compared.
        const bool silent = items.removeAll(QStringLiteral("silent=1")) > 0;
        QCOMPARE(silent, QByteArray(button) == "tbReload");
        QCOMPARE(items.join(QLatin1Char('&')), query);
        QCOMPARE(answerer.boxes().first().title, QStringLiteral("Печать отчета"));
        QCOMPARE(answerer.boxes().first().text, QStringLiteral("В ФН нет такого документа"));
    }
    if (index == 0)
        QVERIFY(ledgerlytest::shot(&dialog, QStringLiteral("reports")));
}

// An empty storage collapses the range: 0 is what a request sends.
void TestLedgerlyShiftDialogs::reportEmptyStorage()
{
    // Replaces the sample status that init() has just set. It must come before the dialog, which
    // reads its limits on opening.
    CashboxStatusWrapper::setStatus(CashboxStatus());
    daemon_.setAnswer("GET", API + QStringLiteral("findfsdoc.json"), 200,
                      refusal(23, QStringLiteral("ККТ не фискализирована")));
    ReportsDialog dialog(nullptr);
    dialog.show();
    QSpinBox *number = child<QSpinBox>(&dialog, "sbReportParam");
    QCOMPARE(number->maximum(), 0);
    QCOMPARE(number->value(), 0);
    const qsizetype from = daemon_.requests().size();
    ledgerlytest::ModalAnswerer answerer;
    answerer.press(QMessageBox::Ok);
    release(&dialog, "tbReload");
    QVERIFY(answerer.waitDone());
    // Tells "fd=0" from a request that leaves the parameter out because it is zero.
    QVERIFY(QUrlQuery(onlyRequest(from).query).hasQueryItem(QStringLiteral("fd")));
    QCOMPARE(QUrlQuery(onlyRequest(from).query).queryItemValue(QStringLiteral("fd")),
             QStringLiteral("0"));
}

// An answer of a type no document class knows leaves the area empty, without a box; a known
// one shows its HTML, for a receipt and for a document as TLV.
void TestLedgerlyShiftDialogs::reportUnknownType()
{
    ReportsDialog dialog(nullptr);
    dialog.show();
    QTextBrowser *browser = child<QTextBrowser>(&dialog, "textBrowser");
    ledgerlytest::ModalAnswerer answerer;
    daemon_.setAnswer("GET", API + QStringLiteral("findfsdoc.json"), 200,
                      documentAnswer({{"type", 77}, {"fd", 7}}, QStringLiteral("document")));
    release(&dialog, "tbReload");
    QTRY_VERIFY_WITH_TIMEOUT(dialog.isEnabled(), WAIT_MS);
    // The area was empty before as well, so the wait gives a late text or box the chance to appear
    // before both are ruled out.
    QTest::qWait(100);
    QVERIFY(browser->toPlainText().isEmpty());
    QCOMPARE(answerer.boxes().size(), 0);

    daemon_.setAnswer(
        "GET", API + QStringLiteral("ofdticket.json"), 200,
        documentAnswer({{"docNumber", 7}, {"dt", "2026-03-04T10:20:00"}, {"sign", "0a0b0c"}},
                       QStringLiteral("document")));
    QComboBox *kind = child<QComboBox>(&dialog, "cbReportType");
    kind->setFocus();
    // One step down from the first kind selects the receipt, which has its own route.
    QTest::keyClick(kind, Qt::Key_Down);
    release(&dialog, "tbReload");
    QTRY_VERIFY_WITH_TIMEOUT(!browser->toPlainText().isEmpty(), WAIT_MS);
    QVERIFY2(browser->toPlainText().contains(QStringLiteral("ФД 7")),
             qPrintable(browser->toPlainText()));
    // The date arrives as 2026-03-04T10:20:00 and is shown with the day first and without the
    // seconds.
    QVERIFY(browser->toPlainText().contains(QStringLiteral("04.03.2026 10:20")));
    QVERIFY(ledgerlytest::shot(&dialog, QStringLiteral("reports-ticket")));

    const QVariantMap tlv{{"type", 2}, {"docNumber", 7}, {"cycle", 3}};
    daemon_.setAnswer("GET", API + QStringLiteral("fiscaldoc.json"), 200,
                      documentAnswer(tlv, QStringLiteral("document")));
    QTest::keyClick(kind, Qt::Key_Down);
    QCOMPARE(kind->currentIndex(), 2);
    release(&dialog, "tbReload");
    QTRY_VERIFY_WITH_TIMEOUT(!browser->toPlainText().isEmpty(), WAIT_MS);
    QVERIFY2(!browser->toPlainText().contains(QStringLiteral("ФПО")),
             qPrintable(browser->toPlainText()));
    QVERIFY(ledgerlytest::shot(&dialog, QStringLiteral("reports-tlv")));
}

// Each scope, shift or storage, has its own pair of routes, and the brief rows repeat the plain
// ones to show that the check box changes just the request.
void TestLedgerlyShiftDialogs::statistics_data()
{
    QTest::addColumn<bool>("isCycle");
    QTest::addColumn<bool>("brief");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("counters");
    QTest::addColumn<QString>("report");
    QTest::addColumn<int>("type");
    QTest::newRow("shift") << true << false << "Статистика за смену?"
                           << "cyclecounters.json"
                           << "xreport.json" << int(fdf::DocCycleStatistics);
    QTest::newRow("shift brief") << true << true << "Статистика за смену?"
                                 << "cyclecounters.json"
                                 << "xreport.json" << int(fdf::DocCycleStatistics);
    QTest::newRow("storage") << false << false << "Статистика по ФН"
                             << "fscounters.json"
                             << "fsreport.json" << int(fdf::DocFsStatistics);
    QTest::newRow("storage brief") << false << true << "Статистика по ФН"
                                   << "fscounters.json"
                                   << "fsreport.json" << int(fdf::DocFsStatistics);
}

// The kind's counters on opening; the print asks the kind's report, brief when checked, and the
// text area and htmlReportCreated hold the report's HTML.
void TestLedgerlyShiftDialogs::statistics()
{
    QFETCH(bool, isCycle);
    QFETCH(bool, brief);
    QFETCH(QString, title);
    QFETCH(QString, counters);
    QFETCH(QString, report);
    QFETCH(int, type);
    const QVariantMap countersMap{{"type", isCycle ? 0 : 1}, {"cycle", 5}, {"count", 17}};
    daemon_.setAnswer("GET", API + counters, 200, rawAnswer(countersMap));
    const QVariantMap reportMap{{"type", type}, {"cycle", 5}, {"fd", 21}};
    daemon_.setAnswer("POST", API + report, 200, documentAnswer(reportMap));
    // The report is scripted for both methods, and the test compares the path and query but not
    // the method.
    daemon_.setAnswer("GET", API + report, 200, documentAnswer(reportMap));
    // Taken before the dialog is made, so that its counters request falls inside the slice.
    const qsizetype from = daemon_.requests().size();
    StatisticsDialog dialog(isCycle, nullptr);
    QSignalSpy created(&dialog, &StatisticsDialog::htmlReportCreated);
    QCOMPARE(dialog.windowTitle(), title);
    dialog.show();
    QTextBrowser *browser = child<QTextBrowser>(&dialog, "textBrowser");
    FsCounters expectedCounters;
    expectedCounters.parseMap(countersMap);
    QTRY_COMPARE_WITH_TIMEOUT(browser->toPlainText(), plainOf(expectedCounters.toHtml()), WAIT_MS);
    QTRY_VERIFY_WITH_TIMEOUT(dialog.isEnabled(), WAIT_MS);
    QCOMPARE(onlyRequest(from).path, API + counters);
    if (!brief)
        QVERIFY(ledgerlytest::shot(&dialog, isCycle ? QStringLiteral("statistics-shift")
                                                    : QStringLiteral("statistics-storage")));

    if (brief)
        QTest::mouseClick(child<QCheckBox>(&dialog, "cbBrief"), Qt::LeftButton);
    // A new mark, which leaves the counters request out of the check on the report.
    const qsizetype reportFrom = daemon_.requests().size();
    release(&dialog, "tbPrint");
    // The signal is waited for, not the closing: this dialog stays open after its report.
    QTRY_COMPARE_WITH_TIMEOUT(created.size(), 1, WAIT_MS);
    QTRY_VERIFY_WITH_TIMEOUT(dialog.isEnabled(), WAIT_MS);
    const FakeDaemon::Request request = onlyRequest(reportFrom);
    QCOMPARE(request.path, API + report);
    // Compares presence with the row's value, so the plain rows also prove that the flag isn't
    // sent.
    QCOMPARE(request.query.split(QLatin1Char('&')).contains(QStringLiteral("brief=1")), brief);
    XReport expected{fdf::DocType(type), nullptr};
    expected.parseMap(reportMap);
    // The signal carries the HTML itself and is compared exactly. The browser rewrites what it is
    // given, so there just the plain text is compared.
    QCOMPARE(created.first().first().toString(), expected.toHtml());
    QCOMPARE(browser->toPlainText(), plainOf(expected.toHtml()));
    if (!brief)
        QVERIFY(ledgerlytest::shot(&dialog, isCycle ? QStringLiteral("statistics-xreport")
                                                    : QStringLiteral("statistics-fsreport")));
}

// Supplies main() with a QApplication, which widgets need. The moc file is included below because
// the class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(TestLedgerlyShiftDialogs)
#include "tst_ledgerlyshiftdialogs.moc"
