// The receipt, shift, cash, report, archive and registration requests of the cashier program
// against the real daemon (DaemonFixture), su logged in through LoginHandler: the life of a
// register from unregistered to a closed storage, then the archive fixture's documents and its
// offline export. Each handler keeps the pairs it handled: their transactions give the flags
// and time-outs, the daemon's access lines the requests.

#include "client/tests/support/clienttestsupport.h"
#include "data/receipt.h"
#include "handlers/fiscalizationhandler.h"
#include "handlers/loginhandler.h"
#include "handlers/receipthandler.h"
#include "handlers/reportscorehandler.h"
#include "support/handlerrecorder.h"
#include "support/ledgerlytestsupport.h"
#include "tests/harness/daemonfixture.h"
#include "tests/testsupport.h"
#include "utils/runtimeuisettings.h"
#include "wrappers/calcreportincomingwrapper.h"
#include "wrappers/cashboxstatuswrapper.h"
#include "wrappers/cyclecloseincomingwrapper.h"
#include "wrappers/cycleopenincomingwrapper.h"
#include "wrappers/fscloseincomingwrapper.h"
#include "wrappers/incomingregwrapper.h"
#include "wrappers/sessionwrapper.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QJsonArray>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

namespace {

using ledgerlytest::HandlerEventLog;
using ledgerlytest::Recording;

// An upper limit and not a delay: the waits below return as soon as their condition holds.
constexpr int WAIT_MS = 60000;
// login() takes this name in the session as its sign of success, and the wrappers later offer it
// as the cashier.
const QString SU_NAME = QStringLiteral("СИС. АДМИН");
const QString ADDRESS = QStringLiteral("г. Москва, ул. Тверская, 1");
const QString NO_NOTIFICATIONS = QStringLiteral("В ФН нет уведомлений для выгрузки");

// Two offline notification records, as the daemon's export tests queue them.
const QByteArray RECORD_1 = QByteArray::fromHex("00410001") + QByteArray(300, '\x11');
// The two records differ in header, filler and length, 304 and 1504 bytes, so a swapped, cut or
// repeated record would show in the exported file of 1808 bytes.
const QByteArray RECORD_2 = QByteArray::fromHex("0102fffe") + QByteArray(1500, '\x22');

// The tests' sample registration as the registration wrapper sends it, with su as cashier.
QVariantMap registrationMap()
{
    IncomingReg reg = testsupport::sampleRegistration();
    reg.setCashier(SU_NAME);
    return reg.toMap();
}

// A receipt's map of one item, tax system 1, no payment.
QVariantMap receiptMap(const QString &itemName = QStringLiteral("Товар"))
{
    // An empty item name leaves the list empty, which is how refusedReceipt() gets a receipt
    // without items. The payment sums are missing because the handler takes them as arguments of
    // its own.
    QVariantList items;
    if (!itemName.isEmpty())
        items << QVariantMap{{"name", itemName}, {"price", "100.00"}, {"quantity", "1"},
                             {"vatRate", 1},     {"type", 1},         {"paymentType", 4}};
    return {{"tax", 1}, {"cashier", SU_NAME}, {"operations", items}};
}

// The count is the total since the handler was built and not the number of new pairs, so a test
// with several requests passes 1, 2, 3 and so on.
template<typename Handler>
bool waitPairs(const Recording<Handler> &handler, int count)
{
    // QTest::qWait() runs the event loop while it waits, and the replies need that loop to arrive;
    // a plain sleep would never see them.
    QDeadlineTimer deadline(WAIT_MS);
    while (handler.pairs.size() < count && !deadline.hasExpired())
        QTest::qWait(10);
    // Equality also fails the wait when more pairs came than were asked for, such as a request
    // sent twice.
    return handler.pairs.size() == count;
}

// The fiscal documents go under an external id of their own: their records carry one besides
// the query items compared.
QString idKeyOf(const QString &path)
{
    static const QStringList documents = {
        QStringLiteral("/receipt.json"),      QStringLiteral("/correction.json"),
        QStringLiteral("/introduction.json"), QStringLiteral("/payout.json"),
        QStringLiteral("/cycleopen.json"),    QStringLiteral("/cycleclose.json")};
    return documents.contains(path) ? QStringLiteral("externalid") : QString();
}

// The count covers the whole log of the running daemon and not just the calling test, so an
// expected 1 also says that no earlier test sent this request.
int accessLines(const DaemonFixture &fx, const QString &path, const QString &query)
{
    return int(clienttest::accessRecords(fx.daemonLog(), path, query, idKeyOf(path)).size());
}

// The access record of the request, its body included, or an empty text.
QString lastAccess(const DaemonFixture &fx, const QString &path, const QString &query)
{
    const QStringList records =
        clienttest::accessRecords(fx.daemonLog(), path, query, idKeyOf(path));
    // Several requests may share a route and query, and the newest is the one a test has just
    // sent. With no record at all the empty text makes isPost() false instead of failing on an
    // empty list.
    return records.isEmpty() ? QString() : records.last();
}

// quillon gives a body, and its Content-Type, to a POST only.
bool isPost(const QString &record)
{
    // HTTP header names are not case-sensitive, so neither search is.
    return record.contains(QLatin1String("application/json"), Qt::CaseInsensitive)
           && record.contains(QLatin1String("Content-Length"), Qt::CaseInsensitive);
}

} // namespace

// The slots run in the order they are declared and hand one register on: registration() needs it
// unregistered, openCycle() needs it registered, the receipts need the open shift, and closeFs()
// ends its life. closeFs() then swaps in the archive fixture for the tests after it. A slot moved
// or run alone therefore does not find the state it expects.
class TestLedgerlyRequests : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    // Fixture U, in this order.
    void exportBeforeRegistration();
    void refusedRegistration();
    void registration();
    void workWrappers();
    void openCycle();
    void receipts();
    void refusedReceipt();
    void cash();
    void reports();
    void closeCycle();
    void closeFs();

    // Fixture A.
    void archiveDocuments();
    void offlineExport();

    // Stays last, since it searches the log texts that the tests above have collected.
    void logsHoldNoSecret();

private:
    bool login(DaemonFixture &fx);

    // u_ lives from initTestCase() to closeFs(), which releases it and creates a_. The tests that
    // use a_ check first that it exists, because closeFs() may have failed before that point.
    std::unique_ptr<DaemonFixture> u_;
    std::unique_ptr<DaemonFixture> a_;
    // Log texts saved before a daemon is stopped or its fixture released, kept for
    // logsHoldNoSecret().
    QStringList daemonLogs_;
    // su's password and PIN of each fixture.
    QList<QPair<QString, int>> secrets_;
};

// Points the client at this fixture's port and logs su in. The result lands in the shared session,
// where every later wrapper and handler finds it, so logging in to a second fixture moves all
// later requests to that daemon.
bool TestLedgerlyRequests::login(DaemonFixture &fx)
{
    clienttest::setAddress(QStringLiteral("127.0.0.1"), fx.port());
    LoginHandler handler(nullptr);
    // The spy has to exist before the login starts, or a quick answer would be missed.
    QSignalSpy loginned(&handler, &LoginHandler::loginned);
    handler.login(fx.suLogin(), fx.suPassword());
    return loginned.wait(WAIT_MS) && SessionWrapper::cashier().name() == SU_NAME;
}

void TestLedgerlyRequests::initTestCase()
{
    testsupport::useCLocale();
    ledgerlytest::useProgramNames();
    ledgerlytest::openProgramLog();
    // Settings left by an earlier run would already hold a last tax system, and receipts() could
    // then find its line without having written it.
    QFile::remove(QDir(QStandardPaths::writableLocation(QStandardPaths::ConfigLocation))
                      .filePath(QStringLiteral("Kelvo/ledgerly.conf")));
    u_ = std::make_unique<DaemonFixture>();
    // When prepare() fails, start() is not tried and error() still tells of the first failure.
    QVERIFY2(u_->prepare() && u_->start(), qPrintable(u_->error()));
    secrets_ << qMakePair(u_->suPassword(), u_->suPin());
    QVERIFY(login(*u_));
}

void TestLedgerlyRequests::cleanupTestCase()
{
    // Normally already empty here, as closeFs() released it; resetting an empty pointer does
    // nothing. After an early failure this is where the first fixture ends.
    u_.reset();
    a_.reset();
    LoggerManager::releaseLog();
}

void TestLedgerlyRequests::exportBeforeRegistration()
{
    DaemonFixture &fx = *u_;
    Recording<ReportsCoreHandler> handler;
    HandlerEventLog log(&handler);
    handler.offlineReports();
    QVERIFY(waitPairs(handler, 1));
    // A reference into the handler's list, which holds only while no further pair is added. The
    // tests that send more requests copy the transaction instead.
    const CoreTransaction &t = handler.pairs.at(0).first;
    QCOMPARE(int(t.operation()), int(CoreApiConst::OpGetOfflineNotifications));
    // No registration in the status: the serial part is empty.
    QVERIFY2(QRegularExpression(QStringLiteral("^offline_[0-9]{8}_[0-9]{9}_\\.bin$"))
                 .match(t.externalId())
                 .hasMatch(),
             qPrintable(t.externalId()));
    QCOMPARE(quint32(handler.pairs.at(0).second.result()), quint32(0x508));
    // The error from this class and again from the base; no success.
    QCOMPARE(log.joined(), QStringList({"busy", "busy", "error:" + NO_NOTIFICATIONS, "idle",
                                        "error:" + NO_NOTIFICATIONS, "idle"})
                               .join(QLatin1Char('|')));
    QCOMPARE(accessLines(fx, QStringLiteral("/offlineNotifications.bin"),
                         QStringLiteral("raw=1&externalid=") + t.externalId()),
             1);
    QVERIFY(handler.offlineReportsPath().startsWith(QLatin1String("file://")));
    // The path is a URL of the program's own folder, with the scheme in front and a slash at the
    // end, so that a file name can be appended as it is.
    QCOMPARE(handler.offlineReportsPath(), QStringLiteral("file://")
                                               + AppDirectories().offlineNotifications()
                                               + QStringLiteral("/"));
}

void TestLedgerlyRequests::refusedRegistration()
{
    DaemonFixture &fx = *u_;
    IncomingRegWrapper wrapper(nullptr);
    QCOMPARE(
        wrapper.operationsModel(),
        QVariantList({QVariantMap{{"name", QStringLiteral("Первичная регистрация")}, {"code", 0}},
                      QVariantMap{{"name", QStringLiteral("Замена ФН")}, {"code", 1}}}));
    // Both ends of the range are tried. The 0 for a wrong index equals the code of the first
    // registration, so the code alone does not tell them apart.
    QCOMPARE(wrapper.codeOfOperation(-1), 0);
    QCOMPARE(wrapper.codeOfOperation(1), 1);
    QCOMPARE(wrapper.codeOfOperation(2), 0);
    // The edited request starts with su's name.
    QCOMPARE(wrapper.cashier(), SU_NAME);

    // No registration number and INN: the validator refuses, only error comes, nothing is sent.
    HandlerEventLog log(&wrapper);
    const int access = clienttest::accessCount(fx.daemonLog());
    wrapper.preprint();
    wrapper.fiscalize();
    QCOMPARE(log.events.size(), 2);
    // "error:" is six characters long, so a longer entry means that the message itself is not
    // empty.
    QVERIFY2(log.events.at(0).startsWith(QLatin1String("error:")) && log.events.at(0).size() > 6,
             qPrintable(log.joined()));
    QCOMPARE(log.events.at(1), log.events.at(0));
    // Leaves a wrongly sent request time to reach the daemon's log; comparing at once would pass
    // even if one were on its way.
    QTest::qWait(200);
    QCOMPARE(clienttest::accessCount(fx.daemonLog()), access);
}

void TestLedgerlyRequests::registration()
{
    DaemonFixture &fx = *u_;
    IncomingRegWrapper wrapper(nullptr);
    Recording<FiscalizationHandler> handler;
    // The wrapper only validates the edited data and emits a signal; the handler does the sending.
    // Without these two connections preprint() and fiscalize() would send nothing.
    connect(&wrapper, &IncomingRegWrapper::needPreprint, &handler, &FiscalizationHandler::preprint);
    connect(&wrapper, &IncomingRegWrapper::needFiscalize, &handler,
            &FiscalizationHandler::fiscalize);
    HandlerEventLog log(&handler);
    wrapper.setRegData(registrationMap());
    QCOMPARE(wrapper.address(), ADDRESS);

    wrapper.preprint();
    QVERIFY(waitPairs(handler, 1));
    // A copy, because the second request below adds to the list and may move its elements.
    const CoreTransaction preprint = handler.pairs.at(0).first;
    QCOMPARE(int(preprint.operation()), int(CoreApiConst::OpPrintPreRegReport));
    // 0 means that the handler sets no time-out of its own and leaves it to the client library;
    // the registration itself asks for 60000 further down.
    QCOMPARE(preprint.timeout(), 0);
    QVERIFY(preprint.printResult());
    QCOMPARE(log.joined(), QStringLiteral("busy|idle|successPreprint"));
    QCOMPARE(accessLines(fx, QStringLiteral("/preprintregistration.json"), QStringLiteral("raw=1")),
             1);
    QVERIFY(isPost(
        lastAccess(fx, QStringLiteral("/preprintregistration.json"), QStringLiteral("raw=1"))));

    log.clear();
    wrapper.fiscalize();
    QVERIFY(waitPairs(handler, 2));
    const CoreTransaction fiscalize = handler.pairs.at(1).first;
    QCOMPARE(int(fiscalize.operation()), int(CoreApiConst::OpFiscalize));
    QCOMPARE(fiscalize.timeout(), 60000);
    QVERIFY(fiscalize.printResult());
    QVERIFY(!fiscalize.briefReceipt());
    // The same handler follows with documentCreated only for the registration: the trial print
    // above ended in successPreprint and no document.
    QCOMPARE(log.joined(), QStringLiteral("busy|idle|documentCreated|fiscalized"));
    QCOMPARE(log.maps.value("documentCreated").value("type").toInt(), 1);
    QCOMPARE(accessLines(fx, QStringLiteral("/registrate.json"), QStringLiteral("raw=1")), 1);

    // Registered, shift closed: one operation, re-registration.
    QTRY_VERIFY_WITH_TIMEOUT(wrapper.operationsModel().size() == 1, WAIT_MS);
    QCOMPARE(wrapper.codeOfOperation(0), 2);
    QCOMPARE(wrapper.operationsModel().first().toMap().value("name").toString(),
             QStringLiteral("Перерегистрация"));
}

void TestLedgerlyRequests::workWrappers()
{
    // Nothing is set by hand: the cashier comes from the session of the login, and the address,
    // place and owner from the registration made in the test before.
    CycleCloseIncomingWrapper close(nullptr);
    QCOMPARE(close.cashier(), SU_NAME);
    QCOMPARE(close.address(), ADDRESS);
    QCOMPARE(close.place(), testsupport::sampleRegistration().place());
    QCOMPARE(close.ownerName(), testsupport::sampleRegistration().ownerName());
    QVERIFY(!close.doBankSettlement());
    QVERIFY(!close.bankSettlementErrorIsCycleClosingError());
    QVERIFY(!close.canChangeOwnerName());
    QVERIFY(close.canChangeAddress() && close.canChangePlace());

    HandlerEventLog log(&close);
    close.setOwnerName(QStringLiteral("Другой"));
    // setProperty() returns true because the property can be written, not because the value was
    // taken. The owner's name stays that of the registration, and no signal comes.
    QVERIFY(close.setProperty("ownerName", QStringLiteral("Другой")));
    QCOMPARE(close.ownerName(), testsupport::sampleRegistration().ownerName());
    QCOMPARE(log.joined(), QString());

    // The bank flags: stored and announced on a change only, left out of the map.
    close.setDoBankSettlement(true);
    close.setDoBankSettlement(true);
    close.setBankSettlementErrorIsCycleClosingError(true);
    QCOMPARE(
        log.joined(),
        QStringLiteral("doBankSettlementChanged|bankSettlementErrorIsCycleClosingErrorChanged"));
    // The count pins the fields of the request, so one added to or dropped from the map shows
    // here.
    QCOMPARE(close.toMap().keys().size(), 10);

    // Upper-case hexadecimal of the stored bytes is stored and announced again; the same text in
    // lower case is not.
    log.clear();
    close.setAdditionalData(QStringLiteral("0a0b"));
    // The getter gives the stored bytes in lower case, "0a0b", and the setter compares with that
    // text. "0A0B" therefore counts as a change although the bytes are equal, while the third call
    // finds its own text. IncomingRegWrapper compares the bytes and ignores both.
    close.setAdditionalData(QStringLiteral("0A0B"));
    close.setAdditionalData(QStringLiteral("0a0b"));
    QCOMPARE(log.joined(), QStringLiteral("additionalDataChanged|additionalDataChanged"));
    QCOMPARE(close.additionalData(), QStringLiteral("0a0b"));
    QCOMPARE(close.toMap().value("additionalData").toString(), QStringLiteral("0a0b"));

    // reset fills the request afresh and announces every field.
    log.clear();
    close.setAddress(QStringLiteral("Другой адрес"));
    close.reset();
    QCOMPARE(close.address(), ADDRESS);
    QCOMPARE(close.additionalData(), QString());
    // The first addressChanged belongs to setAddress() and the other seven to reset(). The reset
    // of IncomingRegWrapper, in contrast, announces nothing.
    QCOMPARE(log.joined(), QStringLiteral("addressChanged|cashierChanged|cashierInnChanged|"
                                          "additionalParamChanged|additionalDataChanged|"
                                          "ownerNameChanged|addressChanged|placeChanged"));
}

void TestLedgerlyRequests::openCycle()
{
    DaemonFixture &fx = *u_;
    CycleOpenIncomingWrapper open(nullptr);
    const QVariantMap map = open.toMap();
    QCOMPARE(map.value("cashier").toString(), SU_NAME);
    QCOMPARE(map.value("address").toString(), ADDRESS);
    QCOMPARE(map.value("additionalParam").toString(), QString());

    // Built while the shift is still closed, so that its list can only become empty by following
    // the status change that the opening brings.
    IncomingRegWrapper reg(nullptr);
    Recording<ReportsCoreHandler> handler;
    HandlerEventLog log(&handler);
    handler.openCycle(map);
    QVERIFY(waitPairs(handler, 1));
    QVERIFY(handler.pairs.at(0).first.printResult());
    // The first busy comes from the slot and the second from startTask. idle precedes the results,
    // so a receiver of cycleOpened finds the handler free again.
    QCOMPARE(log.joined(), QStringLiteral("busy|busy|idle|documentCreated|cycleOpened"));
    QCOMPARE(log.maps.value("documentCreated").value("cashier").toString(), SU_NAME);
    const QString access =
        lastAccess(fx, QStringLiteral("/cycleopen.json"), QStringLiteral("raw=1"));
    // The request's fields go inside a "document" object and not at the top level of the body.
    QVERIFY2(isPost(access) && access.contains("{\"document\":"), qPrintable(access));
    // The shift open: no registration operation.
    QTRY_VERIFY_WITH_TIMEOUT(reg.operationsModel().isEmpty(), WAIT_MS);
    QCOMPARE(reg.codeOfOperation(0), 0);
}

void TestLedgerlyRequests::receipts()
{
    DaemonFixture &fx = *u_;
    Recording<ReceiptHandler> handler;
    HandlerEventLog log(&handler);
    QSignalSpy skip(&handler, &ReceiptHandler::skipPrintChanged);

    // 150.0 in cash is handed over for one item of 100.00. The sum reaches the daemon as text with
    // two decimals, "150.00", as the check of the body below shows.
    handler.receipt(1, receiptMap(), 150.0, 0, 0, 0, 0);
    QVERIFY(waitPairs(handler, 1));
    const CoreTransaction cash = handler.pairs.at(0).first;
    QCOMPARE(int(cash.operation()), int(CoreApiConst::OpReceipt));
    QCOMPARE(cash.timeout(), 60000);
    QVERIFY(cash.printResult());
    QVERIFY(!cash.briefReceipt());
    QCOMPARE(log.joined(), QStringLiteral("busy|busy|idle|documentCreated|success"));
    QVERIFY(log.maps.value("documentCreated").value("docNumber").toInt() > 0);
    QCOMPARE(accessLines(fx, QStringLiteral("/receipt.json"), QStringLiteral("raw=1")), 1);
    const QString receiptAccess =
        lastAccess(fx, QStringLiteral("/receipt.json"), QStringLiteral("raw=1"));
    QVERIFY2(receiptAccess.contains(QLatin1String("\"cash\":\"150.00\"")),
             qPrintable(receiptAccess));
    // The options word belongs to the correction further down; a plain receipt must go without it.
    QVERIFY2(!receiptAccess.contains(QLatin1String("\"options\"")), qPrintable(receiptAccess));
    // The handler remembers the tax system of the receipt's map, here 1, and it must already be in
    // the file and not just in memory.
    QVERIFY(
        ledgerlytest::readAll(QDir(QStandardPaths::writableLocation(QStandardPaths::ConfigLocation))
                                  .filePath(QStringLiteral("Kelvo/ledgerly.conf")))
            .contains(QLatin1String("[UI_RUNTIME]\nlastTaxSys=1\n")));

    // A card sum through the bank terminal waits for the terminal.
    handler.receipt(1, receiptMap(), 0, 100.0, 0, 0, 0, true);
    QVERIFY(waitPairs(handler, 2));
    // Three times the 60000 of a receipt without the terminal, since the customer has to deal with
    // the card in between.
    QCOMPARE(handler.pairs.at(1).first.timeout(), 180000);
    QVERIFY2(handler.pairs.at(1).second.isOk(), qPrintable(handler.pairs.at(1).second.descr()));

    // The flag as it stood when the request started.
    handler.setSkipPrint(true);
    handler.setSkipPrint(true);
    QCOMPARE(skip.count(), 1);
    handler.receiptFast(1, receiptMap(), 100.0, 0);
    // Changed back while the request is still running. The transaction must remain silent, which
    // shows that the flag was read at the start and not when the request ended.
    handler.setSkipPrint(false);
    QVERIFY(waitPairs(handler, 3));
    QVERIFY(!handler.pairs.at(2).first.printResult());
    QCOMPARE(handler.pairs.at(2).first.timeout(), 60000);
    QCOMPARE(accessLines(fx, QStringLiteral("/receipt.json"), QStringLiteral("raw=1&silent=1")), 1);

    // The correction: its own route, the client library's time-out, the options word.
    log.clear();
    handler.correction(1, receiptMap(), 100.0, 0, 0, 0, 0);
    QVERIFY(waitPairs(handler, 4));
    const CoreTransaction correction = handler.pairs.at(3).first;
    QCOMPARE(int(correction.operation()), int(CoreApiConst::OpCorrection));
    QCOMPARE(correction.timeout(), 0);
    // The options are looked for twice, in the transaction's parameters and below in the body that
    // the daemon received.
    QVERIFY(correction.params().contains(QStringLiteral("options")));
    const QString correctionAccess =
        lastAccess(fx, QStringLiteral("/correction.json"), QStringLiteral("raw=1"));
    QVERIFY2(isPost(correctionAccess) && correctionAccess.contains(QLatin1String("\"options\":")),
             qPrintable(correctionAccess));
    // The outcome of the correction is left open: the test asks only that the handler became busy
    // and free again, and does not name a success signal.
    QCOMPARE(log.events.first(), QStringLiteral("busy"));
    QVERIFY(log.events.contains(QStringLiteral("idle")));
}

void TestLedgerlyRequests::refusedReceipt()
{
    DaemonFixture &fx = *u_;
    // Sets a different tax system first, so that the 2 found afterwards must have been written by
    // the refused receipt.
    RuntimeUiSettings(nullptr).setLastTaxSys(fdf::TaxPatent);
    Recording<ReceiptHandler> handler;
    HandlerEventLog log(&handler);
    // Earlier receipts have left records with the same route and query, so the count is compared
    // with this one and not with zero.
    const int before = accessLines(fx, QStringLiteral("/receipt.json"), QStringLiteral("raw=1"));
    QVariantMap empty = receiptMap(QString());
    empty.insert(QStringLiteral("tax"), 2);
    handler.receipt(1, empty, 100.0, 0, 0, 0, 0);
    // Compared without waiting, so the refusal has to come within the call itself. There is a
    // single busy because the request never gets as far as startTask.
    QCOMPARE(log.joined(), QStringLiteral("busy|idle|error:Чек не содержит ни одного предмета "
                                          "расчета"));
    // The tax system is remembered even though the receipt was refused, so it is stored before the
    // items are checked.
    QCOMPARE(int(RuntimeUiSettings(nullptr).lastTaxSys()), 2);
    QTest::qWait(200);
    QVERIFY(handler.pairs.isEmpty());
    QCOMPARE(accessLines(fx, QStringLiteral("/receipt.json"), QStringLiteral("raw=1")), before);
}

void TestLedgerlyRequests::cash()
{
    DaemonFixture &fx = *u_;
    Recording<ReportsCoreHandler> handler;
    HandlerEventLog log(&handler);
    handler.introduction(FixNumber(100, qint64(1234)));
    QVERIFY(waitPairs(handler, 1));
    QCOMPARE(log.joined(), QStringLiteral("busy|busy|idle|cashOpSuccess"));
    // The second argument of FixNumber goes into the query as it is, as the whole number 1234
    // without a decimal point.
    QCOMPARE(
        accessLines(fx, QStringLiteral("/introduction.json"), QStringLiteral("raw=1&cash=1234")),
        1);

    // More than the drawer holds: the error, then the dialog closes all the same.
    log.clear();
    handler.payout(FixNumber(100, qint64(99999999)));
    QVERIFY(waitPairs(handler, 2));
    // cashOpSuccess follows even the error, so a receiver learns from it that the operation is
    // over and not that the money was moved.
    QCOMPARE(log.joined(), QStringLiteral("busy|busy|error:Не достаточно наличных в кассе!|idle|"
                                          "cashOpSuccess"));
    QCOMPARE(accessLines(fx, QStringLiteral("/payout.json"), QStringLiteral("raw=1&cash=99999999")),
             1);
}

void TestLedgerlyRequests::reports()
{
    DaemonFixture &fx = *u_;
    Recording<ReportsCoreHandler> handler;
    HandlerEventLog log(&handler);
    handler.xReport();
    QVERIFY(waitPairs(handler, 1));
    // xReport() without arguments asks for the brief form, which appears as brief=1 in the query;
    // fsReport(false) below leaves that item out.
    QVERIFY(handler.pairs.at(0).first.briefReceipt());
    QCOMPARE(log.joined(), QStringLiteral("busy|busy|idle|documentCreated|xReportSuccess"));
    QVERIFY2(log.texts.value("xReportSuccess").contains(QStringLiteral("Статистика за смену")),
             qPrintable(log.texts.value("xReportSuccess").left(3000)));
    QCOMPARE(accessLines(fx, QStringLiteral("/xreport.json"), QStringLiteral("raw=1&brief=1")), 1);

    log.clear();
    handler.fsReport(false);
    QVERIFY(waitPairs(handler, 2));
    QVERIFY(!handler.pairs.at(1).first.briefReceipt());
    // Both reports end in xReportSuccess, so only the text that comes with the signal tells them
    // apart. The check below looks for the heading of the storage statistics.
    QCOMPARE(log.joined(), QStringLiteral("busy|busy|idle|documentCreated|xReportSuccess"));
    QVERIFY(log.texts.value("xReportSuccess").contains(QStringLiteral("Статистика ФН")));
    QCOMPARE(accessLines(fx, QStringLiteral("/fsreport.json"), QStringLiteral("raw=1")), 1);

    // Two arguments print; here silent.
    log.clear();
    CalcReportIncomingWrapper calc(nullptr);
    handler.calcReport(calc.toMap(), false, true);
    QVERIFY(waitPairs(handler, 3));
    // The third argument of calcReport() switches printing off, and silent=1 in the query below is
    // the same choice as the daemon sees it.
    QVERIFY(!handler.pairs.at(2).first.printResult());
    QCOMPARE(log.joined(), QStringLiteral("busy|busy|idle|documentCreated|calcReportReady"));
    QVERIFY(isPost(
        lastAccess(fx, QStringLiteral("/calcreport.json"), QStringLiteral("raw=1&silent=1"))));
}

void TestLedgerlyRequests::closeCycle()
{
    DaemonFixture &fx = *u_;
    Recording<ReportsCoreHandler> handler;
    HandlerEventLog log(&handler);
    CycleCloseIncomingWrapper close(nullptr);
    close.setDoBankSettlement(true);
    const QVariantMap m4 = close.toMap();
    QVERIFY(!m4.contains(QStringLiteral("doBankSettlement")));
    // The map does not carry the bank settlement flag set above. The second argument asks for the
    // brief form: true gives brief=1, and false in the silent call below leaves it out.
    handler.closeCycle(m4, true);
    QVERIFY(waitPairs(handler, 1));
    const CoreTransaction t = handler.pairs.at(0).first;
    QCOMPARE(t.timeout(), 60000);
    QVERIFY(t.briefReceipt() && t.printResult());
    QCOMPARE(log.joined(), QStringLiteral("busy|busy|idle|documentCreated|cycleClosed"));
    QVERIFY(isPost(
        lastAccess(fx, QStringLiteral("/cycleclose.json"), QStringLiteral("raw=1&brief=1"))));

    // The silent form on the closed shift: the busy signal of startTask only, the refusal.
    log.clear();
    // The shift was closed a moment ago, so the daemon refuses this second closing. That is
    // intended: it shows the path of an error in the silent form.
    handler.closeCycleSilent(m4, false);
    QVERIFY(waitPairs(handler, 2));
    const CoreTransaction silent = handler.pairs.at(1).first;
    QVERIFY(!silent.printResult() && !silent.briefReceipt());
    QCOMPARE(silent.timeout(), 0);
    QVERIFY(!handler.pairs.at(1).second.isOk());
    // Exactly three events, so neither documentCreated nor cycleClosed slips in after the refusal.
    QCOMPARE(log.events.size(), 3);
    QCOMPARE(log.events.at(0), QStringLiteral("busy"));
    // The expected text is taken from the reply itself, so the test does not depend on how the
    // daemon words the refusal.
    QCOMPARE(log.events.at(1), QStringLiteral("error:") + handler.pairs.at(1).second.descr());
    QCOMPARE(log.events.at(2), QStringLiteral("idle"));
    QCOMPARE(accessLines(fx, QStringLiteral("/cycleclose.json"), QStringLiteral("raw=1&silent=1")),
             1);
}

void TestLedgerlyRequests::closeFs()
{
    DaemonFixture &fx = *u_;
    Recording<ReportsCoreHandler> handler;
    HandlerEventLog log(&handler);
    // No exchange runs here: the operator's queue is emptied, as if every document had gone,
    // while the daemon is stopped, and the daemon started again on the same register.
    daemonLogs_ << fx.daemonLog();
    fx.stopDaemon();
    const QJsonObject sent{{"storage", QJsonObject{{"ofdQueue", QJsonArray()}}}};
    // The emulator still takes commands while the daemon is stopped, which allows the queue to be
    // changed without the daemon holding an older picture of it.
    QVERIFY(fx.emulatorCommand({{"cmd", "state"}, {"set", sent}}).value("ok").toBool());
    // No new login follows: the session made in initTestCase() goes on with the restarted daemon.
    QVERIFY2(fx.startDaemon(), qPrintable(fx.error()));
    FsCloseIncomingWrapper wrapper(nullptr);
    handler.closeFs(wrapper.toMap());
    QVERIFY(waitPairs(handler, 1));
    QVERIFY(handler.pairs.at(0).first.printResult());
    QVERIFY(!handler.pairs.at(0).first.briefReceipt());
    QCOMPARE(log.joined(), QStringLiteral("busy|busy|idle|documentCreated|fsClosed"));
    QVERIFY(isPost(lastAccess(fx, QStringLiteral("/fsclose.json"), QStringLiteral("raw=1"))));
    daemonLogs_ << fx.daemonLog();
    // The log text has to be saved before this, because the fixture it is read from ends here.
    u_.reset();

    // The archive fixture in offline mode with two notifications, for the cases below.
    a_ = std::make_unique<DaemonFixture>();
    DaemonFixture::Options options;
    options.state = [](EmuState &state) {
        EmuRegistrationData reg;
        reg.mode = 0x02;
        EmuState archive = EmuState::archiveFixture(reg);
        // The model and the cashiers of the state passed in are carried over. The assignment at
        // the end replaces the whole state and would otherwise lose them, and the login below
        // needs a cashier that this fixture knows.
        archive.model = state.model;
        archive.cashiers = state.cashiers;
        const QDateTime now = QDateTime::currentDateTime();
        // The order of the list matters: offlineExport() expects record 41 and then record 42 in
        // the file.
        archive.storage.offline = {{41, now, RECORD_1}, {42, now, RECORD_2}};
        state = archive;
    };
    QVERIFY2(a_->prepare(options) && a_->start(), qPrintable(a_->error()));
    secrets_ << qMakePair(a_->suPassword(), a_->suPin());
    // From here on the client's address and the session belong to the second daemon, so the tests
    // below need no login of their own.
    QVERIFY(login(*a_));
}

void TestLedgerlyRequests::archiveDocuments()
{
    QVERIFY(a_);
    DaemonFixture &fx = *a_;
    Recording<ReportsCoreHandler> handler;
    HandlerEventLog log(&handler);

    // The second argument is the silent form: true gives silent=1 and no printing, while the rows
    // below pass false and print.
    handler.findDoc(4, true);
    QVERIFY(waitPairs(handler, 1));
    QVERIFY(!handler.pairs.at(0).first.printResult());
    QCOMPARE(log.joined(), QStringLiteral("busy|busy|idle|reportIsReady|findDocSuccess"));
    QCOMPARE(log.maps.value("findDocSuccess").value("docNumber").toInt(), 4);
    QCOMPARE(
        accessLines(fx, QStringLiteral("/findfsdoc.json"), QStringLiteral("raw=1&silent=1&fd=4")),
        1);

    // The four slots share one signature, so a table of member pointers can drive them through the
    // same checks.
    struct Row
    {
        void (ReportsCoreHandler::*slot)(qint32, bool);
        qint32 number;
        const char *path;
        const char *query;
        const char *success;
    };
    const Row rows[] = {
        {&ReportsCoreHandler::ofdTicket, 3, "/ofdticket.json", "raw=1&fd=3", "ofdTicketSuccess"},
        {&ReportsCoreHandler::tlvDoc, 3, "/fiscaldoc.json", "raw=1&fd=3", "tlvDocSuccess"},
        {&ReportsCoreHandler::regDocFromFs, 1, "/regdoc.json", "raw=1&number=1&short=1",
         "regDocFromFsSuccess"},
        {&ReportsCoreHandler::regTlvDocFromFs, 1, "/regdoc.json", "raw=1&number=1",
         "regTlvDocFromFsSuccess"},
    };
    // Starts at 1 because the handler already holds the pair of findDoc() above; each row then
    // waits for one more.
    int count = 1;
    for (const Row &row : rows) {
        log.clear();
        (handler.*row.slot)(row.number, false);
        QVERIFY(waitPairs(handler, ++count));
        QVERIFY(handler.pairs.last().first.printResult());
        QCOMPARE(log.joined(),
                 QStringLiteral("busy|busy|idle|reportIsReady|") + QLatin1String(row.success));
        QVERIFY(!log.maps.value(QLatin1String(row.success)).isEmpty());
        // The last two rows use the same route and differ only in short=1. The count of 1 for
        // "raw=1&number=1" holds because the whole query is compared; a search for a part of it
        // would also find the row before.
        QCOMPARE(accessLines(fx, QLatin1String(row.path), QLatin1String(row.query)), 1);
    }

    log.clear();
    handler.findDoc(99);
    QVERIFY(waitPairs(handler, ++count));
    // Four events and no more: a document that is not found brings neither reportIsReady nor
    // findDocSuccess.
    QCOMPARE(log.events.size(), 4);
    QCOMPARE(log.events.mid(0, 2), QStringList({"busy", "busy"}));
    QVERIFY(log.events.at(2).startsWith(QLatin1String("error:")));
    QCOMPARE(log.events.at(3), QStringLiteral("idle"));
}

void TestLedgerlyRequests::offlineExport()
{
    QVERIFY(a_);
    DaemonFixture &fx = *a_;
    Recording<ReportsCoreHandler> handler;
    HandlerEventLog log(&handler);
    // The serial of the name comes from the shared status.
    QTRY_COMPARE_WITH_TIMEOUT(CashboxStatusWrapper::status().regData().serial(), fx.serial(),
                              WAIT_MS);
    // The external id takes up the serial when the request starts, so the wait above has to come
    // first; otherwise the name could end with an empty serial, as it does before registration.
    handler.offlineReports();
    QVERIFY(waitPairs(handler, 1));
    const QString id = handler.pairs.at(0).first.externalId();
    // The serial is escaped because it becomes part of the pattern, where a special character in
    // it would change the match.
    QVERIFY2(QRegularExpression(QStringLiteral("^offline_[0-9]{8}_[0-9]{9}_%1\\.bin$")
                                    .arg(QRegularExpression::escape(fx.serial())))
                 .match(id)
                 .hasMatch(),
             qPrintable(id));
    QVERIFY2(handler.pairs.at(0).second.isOk(), qPrintable(handler.pairs.at(0).second.descr()));
    QCOMPARE(handler.pairs.at(0).second.data().value("fileName").toString(), id);
    // idle comes twice, as in the refused export of the first fixture, and the success signal only
    // after both.
    QCOMPARE(log.joined(), QStringLiteral("busy|busy|idle|idle|offlineReportsSaved"));
    QFile file(fx.dataDir() + QStringLiteral("/offline/") + id);
    QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(file.fileName()));
    // The file is the two records one after the other, 304 and 1504 bytes, with nothing before,
    // between or after them.
    QCOMPARE(file.readAll(), RECORD_1 + RECORD_2);

    // A serial that would lead out of the daemon's folder stays a name inside it.
    CashboxStatus status = CashboxStatusWrapper::status();
    RegData reg = status.regData();
    reg.setSerial(QStringLiteral("../../x"));
    status.setRegData(reg);
    CashboxStatusWrapper::setStatus(status);
    log.clear();
    handler.offlineReports();
    QVERIFY(waitPairs(handler, 2));
    // The program passes the serial on unchanged in the external id, so what becomes of the name
    // is decided on the way to the daemon and by the daemon itself.
    QVERIFY(handler.pairs.at(1).first.externalId().endsWith(QLatin1String("_../../x.bin")));
    // quillon sends the "/" percent-encoded, which the daemon keeps as a plain name in its
    // folder; the notifications are gone, so nothing is written at all.
    QVERIFY(!handler.pairs.at(1).second.isOk());
    QCOMPARE(log.count(QStringLiteral("offlineReportsSaved")), 0);
    QVERIFY(log.events.contains(QStringLiteral("error:") + handler.pairs.at(1).second.descr()));
    QCOMPARE(QDir(fx.dataDir()).entryList({QStringLiteral("*.bin")}, QDir::Files), QStringList());
    // Both folders are looked at: the data folder must hold no export, and its offline folder just
    // the file of the first export.
    QCOMPARE(QDir(fx.dataDir() + QStringLiteral("/offline")).entryList(QDir::Files),
             QStringList({id}));
    daemonLogs_ << fx.daemonLog();
}

void TestLedgerlyRequests::logsHoldNoSecret()
{
    QVERIFY(a_);
    const QString program = ledgerlytest::readAll(ledgerlytest::programLogPath());
    // The masked password shows that requests with a password were logged at all; without it the
    // searches below could pass on a log that holds nothing.
    QVERIFY(program.contains(QLatin1String("\"password\": \"***\"")));
    // One pair for each fixture, so a fixture that forgot to add its own would be noticed here.
    QCOMPARE(secrets_.size(), 2);
    // The saved texts cover the first daemon before and after its restart and the second after its
    // export; the second daemon's current log and the program's own are added.
    const QStringList logs = QStringList(daemonLogs_) << a_->daemonLog() << program;
    for (const auto &secret : std::as_const(secrets_)) {
        // A PIN is a short number that may turn up by chance in a sum or a time, so it counts only
        // right after the word "pin" with at most four other characters between. In "pin": 1234
        // there are three: the quote, the colon and the space.
        const QRegularExpression pin(QStringLiteral("pin\\W{0,4}%1").arg(secret.second),
                                     QRegularExpression::CaseInsensitiveOption);
        for (const QString &log : std::as_const(logs)) {
            QVERIFY(!log.contains(secret.first));
            QVERIFY(!pin.match(log).hasMatch());
        }
    }
}

QTEST_MAIN(TestLedgerlyRequests)
#include "tst_ledgerlyrequests.moc"
