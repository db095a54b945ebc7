/*
 * Sends operations to the worker as one cashier and compares the answer with what the emulator
 * received, what it now holds and what the watcher database recorded. Each test builds its own
 * harness: prepare registers the storage and by default opens shift 1 directly through the
 * fixture, start adds the worker and empties the journal, and run sends one operation and waits
 * for its result. Tests that need a setting, a server or a storage state call prepare themselves,
 * make the change, and start the worker after it. Since cleanup drops the harness, document
 * numbers start again from DOCS_BEFORE wherever the shift is opened.
 */
#include "cfg/coreconfigstore.h"
#include "cfg/receiptconfigdata.h"
#include "data/receiptoperation.h"
#include "db/docsdb.h"
#include "docs/basedoc.h"
#include "fakekeysserver.h"
#include "fakeofdserver.h"
#include "tests/harness/workerharness.h"
#include "utils/cp866.h"
#include "utils/formatutils.h"
#include "utils/productcodecreator.h"

#include <QTest>
#include <QThreadPool>

#include <memory>

using namespace CoreApiConst;
using testsupport::hex;

namespace {

const QString LOGIN = QStringLiteral("anna");
const QString PASSWORD = QStringLiteral("Tz-4417x");
// Long enough that a chance match in the log is unlikely. verifyNoSecretsLogged also looks for its
// four bytes, so a new value here means new byte strings there.
const int PIN = 73951846;

const Cashier::Permissions ALL = Cashier::Permissions::fromInt(Cashier::ALL_PERMISSIONS);

// Registered for marked goods: bit 4 of the extended mode byte.
constexpr quint8 EXT_MODE_LABLED = 0x10;

// Documents of the sample registration and shift 1 made before the worker starts.
constexpr quint32 DOCS_BEFORE = 2;

// The quantity is 1, so the price is also the item's total, and receiptParams can use one amount
// for both the item and the payment.
QVariantMap item(const QString &price)
{
    return {{"name", QStringLiteral("Хлеб")},
            {"price", price},
            {"quantity", "1"},
            {"vatRate", 1},
            {"type", 1},
            {"paymentType", 4}};
}

// An income receipt of one item paid in cash.
QVariantMap receiptParams(const QString &amount = QStringLiteral("100.00"), int paymentAttr = 1)
{
    // The amount goes into the item and into the cash, so the receipt is paid exactly. paymentAttr
    // 1 is an income and 2 its return, which needs a permission of its own.
    return {{"paymentAttr", paymentAttr},
            {"tax", 1},
            {"cashier", QStringLiteral("Иванов")},
            {"operations", QVariantList{item(amount)}},
            {"cash", amount}};
}

// Used twice and must stay the same in both: the receipt's item is built from it, and
// labelsRefusedWithTag lists it among the codes that the storage has checked.
const char LABLED_CODE[] = "010460000000001721ABCDE";

// A receipt whose only item is a marked item with a check result.
QVariantMap labledReceiptParams()
{
    LabelCheckResult result;
    result.setLabelCode(ProductCodeCreator().create(QString::fromLatin1(LABLED_CODE)));
    result.setMode(1);
    result.setActualStatus(fdf::LpsMeasuredSold);
    result.setLct2100(fdf::LctCheck88);
    result.setClFlags(CheckLabelFlags(ClfLabelChecked | ClfLabelValid));
    // The operation is built from the plain item, gets the check result, and is written back with
    // toMap, so the request has the marked item in the form in which the worker reads it.
    ReceiptOperation marked(item(QStringLiteral("100.00")));
    marked.setLabelCheckResult(result);
    QVariantMap params = receiptParams();
    // The plain list is emptied as the item moves to the marked list. Left in place, it would
    // double the total to 200.00 against 100.00 in cash.
    params.insert("operations", QVariantList());
    params.insert("labledOperations", QVariantList{marked.toMap()});
    return params;
}

int countOf(const QList<quint16> &codes, quint16 code)
{
    // QCOMPARE wants both sides of one type, and the count of a QList is wider than int in Qt 6.
    return int(codes.count(code));
}

} // namespace

// The shift-bound fiscal operations of the register thread, run through the worker against the
// emulator: receipts and their lost or refused close, the repeat of a request, the marking
// hand-over, shift open and close, the settlement report, cash in and out and the label session.
class TestReceiptsController : public QObject
{
    Q_OBJECT

private slots:
    // Runs after each test, also after a failed one, so that the worker and the emulator of one
    // test do not live on into the next.
    void cleanup();

    void receipt();
    void receiptReachesOfd();
    void maxAmount_data();
    void maxAmount();
    void returnNeedsItsPermission();
    void invalidReceiptSendsNothing();
    void labelsRefusedWithTag();
    void lostClose();
    void refusedClose();
    void closeAfterStorageMovedOn();
    void lostCloseAfterUnreadStatus();
    void sameExternalId();
    void externalIdOfAnotherOperation();
    void cycleCloseAndOpen();
    void cycleOpenWithStatusError();
    void cycleOpenRenewsKeysFirst();
    void cycleCloseSendsLabelFlags();
    void readBackFails();
    void calcReport();
    void cash_data();
    void cash();
    void cleanLabels();
    void checkLabelRefusedByValidation();
    void correction();
    void superUserHoldsEveryRight_data();
    void superUserHoldsEveryRight();

private:
    // Prepares the harness with the test cashier; the storage registered (with marked goods
    // when labled), shift 1 open when openCycle. The worker is not started.
    bool prepare(Cashier::Permissions permissions, bool openCycle = true, bool labled = false);
    bool start(Cashier::Permissions permissions = ALL, bool openCycle = true, bool labled = false);
    CoreApiResult run(quint32 operation, const QVariantMap &params = QVariantMap(),
                      const QString &externalId = QString());
    quint32 lastDocument() const;
    // Neither the cashier's password nor the PIN (as a number or as the bytes of a command) is
    // in the log.
    void verifyNoSecretsLogged();
    // The watcher row of the external id; status -1 without one.
    WhatcherDb::Data watcherRow(const QString &externalId) const;

    // Null between tests; prepare makes a new one, so no other helper may be called before it.
    std::unique_ptr<WorkerHarness> h_;
};

// Returns bool because the QVERIFY macros return without a value and cannot be used here. Each
// storage step runs just when the one before gave REP_OK, so the code reported at the end is that
// of the first failure.
bool TestReceiptsController::prepare(Cashier::Permissions permissions, bool openCycle, bool labled)
{
    h_ = std::make_unique<WorkerHarness>();
    if (!h_->prepare(0)) {
        qWarning("%s", qPrintable(h_->error()));
        return false;
    }
    h_->setCashiers({WorkerHarness::cashier(1, LOGIN, PASSWORD, PIN, permissions)});
    FsWrapper &fr = *h_->fixture().fr;
    const QDateTime now = QDateTime::currentDateTime();
    const RegData reg = testsupport::sampleRegistration();
    const Tlv::Stlv records = FrFixture::registrationRecords(reg);
    qint32 number = 0;
    quint32 sign = 0;
    fs::RepCode code = fr.registrationStart(0, 4, false);
    if (code == fs::REP_OK)
        code = fr.sendDocumentStlv(records);
    if (code == fs::REP_OK)
        code = fr.registrationCommit(
            now, Inn(reg.ownerInn()), RegNumber(reg.regNumber(), reg.serial(), reg.ownerInn()),
            reg.taxes(), 0, labled ? EXT_MODE_LABLED : 0, Inn(reg.ofdInn()), number, sign);
    // The registration is document 1 and the opening document 2, which makes DOCS_BEFORE. With
    // openCycle false there is one document and no open shift.
    if (code == fs::REP_OK && openCycle) {
        quint16 cycle = 0;
        code = fr.cycleOpenStart(now, false);
        if (code == fs::REP_OK)
            code = fr.cycleOpenCommit(cycle, number, sign);
    }
    if (code != fs::REP_OK) {
        qWarning("registration failed: 0x%x", code);
        return false;
    }
    if (openCycle) {
        // The shift status (0x10) tells the shift just opened.
        EmuState state = h_->emu().state();
        state.storage.cycleNumber = 1;
        h_->emu().setState(state);
    }
    return true;
}

// For tests that need nothing changed between the preparation and the worker's start. If prepare
// fails, the worker is not started.
bool TestReceiptsController::start(Cashier::Permissions permissions, bool openCycle, bool labled)
{
    if (!prepare(permissions, openCycle, labled) || !h_->startWorker())
        return false;
    // The first request waits for the start-up; the journal then holds only what follows.
    run(OpGetModelData);
    h_->clearJournal();
    return true;
}

CoreApiResult TestReceiptsController::run(quint32 operation, const QVariantMap &params,
                                          const QString &externalId)
{
    // Signs the request as the test cashier. An empty external id is not set on the transaction at
    // all, so such a request is not tied to an earlier one.
    CoreTransaction tr = WorkerHarness::request(operation, params, LOGIN, PASSWORD);
    if (!externalId.isEmpty())
        tr.setExternalId(externalId);
    return h_->run(tr);
}

quint32 TestReceiptsController::lastDocument() const
{
    return h_->emu().state().lastDocument;
}

// -1 stands for a row that is not there, which tells a request whose row was removed from one that
// finished or failed with its row kept.
WhatcherDb::Data TestReceiptsController::watcherRow(const QString &externalId) const
{
    WhatcherDb db;
    WhatcherDb::Data data;
    if (!db.getIncoming(externalId, data))
        data.status = -1;
    return data;
}

void TestReceiptsController::verifyNoSecretsLogged()
{
    // Joined with line breaks, so a match cannot arise from the end of one line and the start of
    // the next. The login must be found, or an empty log would pass.
    const QString log = h_->log().all().join(QLatin1Char('\n'));
    // The logged request maps are there, without their credentials.
    QVERIFY(log.contains(LOGIN));
    QVERIFY(!log.contains(PASSWORD));
    QVERIFY(!log.contains(QString::number(PIN)));
    // The PIN as a command carries it: 73951846 is 0x04686A66, so its bytes from the lowest are 66
    // 6A 68 04. The line below looks for the same bytes printed with spaces.
    QVERIFY(!log.contains(QStringLiteral("666a6804"), Qt::CaseInsensitive));
    QVERIFY(!log.contains(QStringLiteral("66 6a 68 04"), Qt::CaseInsensitive));
}

void TestReceiptsController::cleanup()
{
    h_.reset();
}

// Follows one good receipt to every place it leaves a trace: the journal, the answer, the watcher
// row, the document archive and the hand-over to the operator's exchange.
void TestReceiptsController::receipt()
{
    QVERIFY(start());
    const CoreApiResult result = run(OpReceipt, receiptParams(), QStringLiteral("r-1"));
    QCOMPARE(int(result.result()), 0);

    const QList<quint16> codes = h_->requestCodes();
    const int start = int(codes.indexOf(0x15));
    const int close = int(codes.indexOf(0x16));
    QVERIFY(start >= 0);
    QVERIFY(close > start);
    QVERIFY(countOf(codes.mid(start, close - start), 0x07) >= 1);
    // These commands belong to the paths where something went wrong: 0xB3 clears the marking, 0x06
    // cancels an open document and 0x40 looks one up after a lost reply. A receipt that goes well
    // sends none of them.
    QCOMPARE(countOf(codes, 0xB3), 0);
    QCOMPARE(countOf(codes, 0x06), 0);
    QCOMPARE(countOf(codes, 0x40), 0);

    const QVariantMap data = result.data();
    for (const char *key : {"docNumber", "fiscalCode", "dt", "fsNumber", "externalId"})
        QVERIFY2(data.contains(QLatin1String(key)), key);
    QCOMPARE(data.value("docNumber").toUInt(), DOCS_BEFORE + 1);
    QCOMPARE(data.value("externalId").toString(), QStringLiteral("r-1"));
    QCOMPARE(data.value("fiscalCode").toUInt(),
             h_->emu().state().archive.documents.last().fiscalSign);

    QCOMPARE(watcherRow(QStringLiteral("r-1")).status, int(WhatcherDb::StatusFinished));
    // The archive is written by a task of the global thread pool after the answer. Loading before
    // that task is done could find no document.
    QThreadPool::globalInstance()->waitForDone();
    DocsDb archive(testsupport::sampleRegistration().regNumber());
    // loadDocument gives a pointer that the caller owns, null when there is no such document, so
    // it is checked before use.
    std::unique_ptr<BaseDoc> saved(archive.loadDocument(DOCS_BEFORE + 1));
    QVERIFY(saved);
    QCOMPARE(saved->externalId(), QStringLiteral("r-1"));
    QCOMPARE(saved->docNumber(), DOCS_BEFORE + 1);
    QVERIFY(h_->sendToOfdCount() >= 1);
    verifyNoSecretsLogged();
}

// With the exchange workers running, the receipt's document goes from the storage to the
// operator's server in one container, and the operator's ticket empties the storage's queue.
void TestReceiptsController::receiptReachesOfd()
{
    FakeOfdServer server;
    QString error;
    QVERIFY2(server.start(&error), qPrintable(error));
    QVERIFY(prepare(ALL));
    QVERIFY2(h_->setOfdServer(server.port()), qPrintable(h_->error()));
    // The registration and the shift's opening are taken as sent: only the receipt waits.
    EmuState state = h_->emu().state();
    // With the registration and the opening still queued, three documents would go to the server
    // and the check for a single request would fail.
    state.storage.ofdQueue.clear();
    h_->emu().setState(state);
    // The exchange workers are started here and not in the other tests, where nothing should take
    // documents from the queue.
    QVERIFY(h_->startWorker(WorkerHarness::WithExchange));
    run(OpGetModelData);

    const CoreApiResult result = run(OpReceipt, receiptParams(), QStringLiteral("r-ofd"));
    QCOMPARE(int(result.result()), 0);
    // The documents are keyed by number, and value() gives an empty one for a number that is
    // missing. The emptiness check below keeps two empty texts from comparing as equal.
    const QByteArray document = h_->emu().state().archive.documents.value(DOCS_BEFORE + 1).records;
    QVERIFY(!document.isEmpty());

    // Generous limits: they bound a wait, they measure nothing.
    QTRY_VERIFY_WITH_TIMEOUT(!server.requests().isEmpty(), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(h_->emu().state().storage.ofdQueue.isEmpty(), 30000);
    // Read after the queue is empty, so the count takes in whatever was sent until the ticket was
    // accepted: one container, not repeated.
    const QList<FakeSessionServer::Request> requests = server.requests();
    QCOMPARE(requests.size(), 1);
    QVERIFY(requests.first().valid);
    QCOMPARE(requests.first().fsNumber, h_->emu().state().serial);
    QCOMPARE(requests.first().body.toHex(), document.toHex());
    // The workers stop before the server goes.
    h_.reset();
}

// The limit itself is still allowed: 1000.00 passes and one hundredth more is refused.
void TestReceiptsController::maxAmount_data()
{
    QTest::addColumn<QString>("amount");
    QTest::addColumn<int>("code");

    QTest::newRow("above") << QStringLiteral("1000.01") << int(ErrReceiptTotalTooLarge);
    QTest::newRow("equal") << QStringLiteral("1000.00") << 0;
}

void TestReceiptsController::maxAmount()
{
    QFETCH(QString, amount);
    QFETCH(int, code);

    QVERIFY(prepare(ALL));
    {
        // The store's scope ends before the worker starts, so the limit is in place when the
        // worker reads its settings.
        CoreConfigStore store;
        ReceiptConfigData config;
        // 100000 hundredths make 1000.00, the sum that the refusal's text has to show.
        config.setMaxAmount(FixNumber(100, 100000));
        store.setReceiptConfig(config);
    }
    QVERIFY(h_->startWorker());
    run(OpGetModelData);
    h_->clearJournal();

    const CoreApiResult result = run(OpReceipt, receiptParams(amount));
    QCOMPARE(int(result.result()), code);
    if (code != 0) {
        QCOMPARE(result.descr(),
                 QStringLiteral("Превышена максимальная сумма по чеку (разрешено 1000.00)"));
        QCOMPARE(countOf(h_->requestCodes(), 0x15), 0);
    } else {
        QCOMPARE(countOf(h_->requestCodes(), 0x16), 1);
    }
}

void TestReceiptsController::returnNeedsItsPermission()
{
    // The cashier may make receipts, so the refusal comes from the kind of receipt and not from
    // the operation. It is decided before the register gets the start of a document.
    QVERIFY(start(Cashier::Receipts));
    // Return of income.
    const CoreApiResult result = run(OpReceipt, receiptParams(QStringLiteral("100.00"), 2));
    QCOMPARE(int(result.result()), int(ErrAccessDenied));
    QCOMPARE(result.descr(), QStringLiteral("Доступ запрещен. Не достаточно прав"));
    QCOMPARE(countOf(h_->requestCodes(), 0x15), 0);
}

void TestReceiptsController::invalidReceiptSendsNothing()
{
    QVERIFY(start());
    QVariantMap params = receiptParams();
    params.insert("paymentAttr", 9);
    const CoreApiResult result = run(OpReceipt, params, QStringLiteral("bad-1"));
    QVERIFY(result.result() != Ok);
    QVERIFY(!result.descr().isEmpty());
    QCOMPARE(countOf(h_->requestCodes(), 0x15), 0);
    // The row of a request that made nothing is gone.
    QCOMPARE(watcherRow(QStringLiteral("bad-1")).status, -1);
}

void TestReceiptsController::labelsRefusedWithTag()
{
    QVERIFY(start(ALL, true, true));
    // The storage checked the item's code before, as it refuses a code it never checked.
    EmuState state = h_->fixture().emu->state();
    state.storage.checkedCodes << QByteArray(LABLED_CODE);
    h_->fixture().emu->setState(state);
    // 0x50B with the rejected tag 1009 (F1 03).
    h_->fixture().script(0xB7, 0x50B, hex("f103"));
    // The script answers the marking command with an error and two bytes of data. F1 03 is 0x03F1
    // from its low byte, or 1009, and the worker adds this tag to the error's text.
    const CoreApiResult result = run(OpReceipt, labledReceiptParams(), QStringLiteral("m-1"));
    QCOMPARE(int(result.result()), 0x50B);
    QVERIFY2(result.descr().endsWith(QStringLiteral(" [ТЭГ: 1009]")), qPrintable(result.descr()));

    // The order is the point here. The refused 0xB7 comes after 0x1B7, and the two commands
    // straight after it are 0x06, which cancels the receipt, and 0xB3, which clears the marking.
    // Without them the storage would keep an open document and the labels of a receipt that was
    // not made.
    const QList<quint16> codes = h_->requestCodes();
    const int b7 = int(codes.lastIndexOf(0xB7));
    QVERIFY(int(codes.indexOf(0x1B7)) >= 0);
    QVERIFY(b7 > int(codes.indexOf(0x1B7)));
    QCOMPARE(codes.mid(b7 + 1, 2), (QList<quint16>{0x06, 0xB3}));
    QCOMPARE(countOf(codes, 0x16), 0);
    QCOMPARE(lastDocument(), DOCS_BEFORE);
}

// The emulator carries out the close but its reply is lost. The receipt is signed, so the worker
// has to find document 3 in the archive and answer with it. Reporting a failure would lead the
// client to sell the same goods twice.
void TestReceiptsController::lostClose()
{
    QVERIFY(start());
    RegisterEmulator::Fault fault;
    QVERIFY(RegisterEmulator::parseFault(QStringLiteral("silent-after=0x16"), fault));
    h_->emu().addFault(fault);

    const CoreApiResult result = run(OpReceipt, receiptParams(), QStringLiteral("lost-1"));
    QCOMPARE(int(result.result()), 0);
    const quint32 expected = DOCS_BEFORE + 1;
    QCOMPARE(lastDocument(), expected);
    QCOMPARE(result.data().value("docNumber").toUInt(), expected);
    QCOMPARE(result.data().value("fiscalCode").toUInt(),
             h_->emu().state().archive.documents.last().fiscalSign);

    const QList<quint16> codes = h_->requestCodes();
    const int close = int(codes.indexOf(0x16));
    const int find = int(codes.indexOf(0x40));
    QVERIFY(close >= 0);
    QVERIFY(find > close);
    // After the cashier prefix: the number, then the print flag.
    QCOMPARE(FormatUtils::bytesToUInt32(h_->requests(0x40).first().right(5).left(4)), expected);
    // The shift status is read again once the document has been found. The search begins at the
    // lookup, so a 0x10 from before the close does not count.
    QVERIFY(int(codes.indexOf(0x10, find)) > find);
    // No cancel may be sent: the receipt is already signed and counted.
    QCOMPARE(countOf(codes, 0x06), 0);
    QCOMPARE(watcherRow(QStringLiteral("lost-1")).status, int(WhatcherDb::StatusFinished));
}

// The opposite of lostClose: the close is answered with an error and nothing is signed. The
// receipt is cancelled, the document count stays as it was, and the external id is given up.
void TestReceiptsController::refusedClose()
{
    QVERIFY(start());
    h_->fixture().script(0x16, 0x502);
    const CoreApiResult result = run(OpReceipt, receiptParams(), QStringLiteral("refused-1"));
    QCOMPARE(int(result.result()), 0x502);
    QCOMPARE(lastDocument(), DOCS_BEFORE);
    const QList<quint16> codes = h_->requestCodes();
    const int close = int(codes.indexOf(0x16));
    // The status after the close shows the receipt still open: never signed, it is cancelled,
    // and nothing is looked up in the archive.
    const int status = int(codes.indexOf(0x30, close));
    QVERIFY(status > close);
    QVERIFY(int(codes.indexOf(0x06, status)) > status);
    // The search starts at the close and must find nothing. With the receipt still open there is
    // no document that a lookup could return.
    QCOMPARE(int(codes.indexOf(0x40, close)), -1);
    QCOMPARE(watcherRow(QStringLiteral("refused-1")).status, -1);
}

// Numbers in this test: 2 documents at the start, 3 is the receipt the worker knows, 4 is added
// behind its back, and the next receipt is 5. A worker that counted by itself would expect 4 and
// could answer with the wrong document.
void TestReceiptsController::closeAfterStorageMovedOn()
{
    QVERIFY(start());
    QCOMPARE(int(run(OpReceipt, receiptParams(), QStringLiteral("known")).result()), 0);
    // The storage signs a document the worker never learns of: its cached last number lags.
    EmuState state = h_->emu().state();
    EmuDocument unknown = state.archive.documents.last();
    unknown.number = state.lastDocument + 1;
    // An easily told sign: if the worker took the unknown document for its own, the answer would
    // carry 777.
    unknown.fiscalSign = 777;
    state.archive.documents.insert(unknown.number, unknown);
    state.lastDocument = unknown.number;
    h_->emu().setState(state);

    // The close's reply names the document after it: taken, never the unknown one.
    const CoreApiResult result = run(OpReceipt, receiptParams(), QStringLiteral("after"));
    QCOMPARE(int(result.result()), 0);
    QCOMPARE(lastDocument(), unknown.number + 1);
    QCOMPARE(result.data().value("docNumber").toUInt(), unknown.number + 1);
    QCOMPARE(result.data().value("fiscalCode").toUInt(),
             h_->emu().state().archive.documents.last().fiscalSign);
    QCOMPARE(watcherRow(QStringLiteral("after")).status, int(WhatcherDb::StatusFinished));
}

void TestReceiptsController::lostCloseAfterUnreadStatus()
{
    QVERIFY(start());
    RegisterEmulator::Fault fault;
    QVERIFY(RegisterEmulator::parseFault(QStringLiteral("silent-after=0x16"), fault));
    // The close's reply is lost, and neither the lookup nor the status after it answers: the
    // storage signed the receipt, the worker cannot know.
    h_->emu().addFault(fault);
    // Each of these answers serves one command. They are used up by the first receipt, so the
    // lookup for the second one works again.
    h_->fixture().script(0x40, 0x502);
    h_->fixture().script(0x30, 0x502);
    // The answer is the lost link of the close itself, not the 0x502 from the failed attempts to
    // find out more.
    QCOMPARE(int(run(OpReceipt, receiptParams(), QStringLiteral("unread")).result()),
             int(fs::REP_NO_LINK));
    QCOMPARE(lastDocument(), DOCS_BEFORE + 1);

    // The next close is lost too: the lookup asks for the document after that one.
    h_->emu().addFault(fault);
    // The worker was not told that document 3 exists, yet it has to ask for 4 now. Counting from
    // the last number it knew for certain, 2, it would look up 3 and return the first receipt as
    // the answer to the second.
    const CoreApiResult result = run(OpReceipt, receiptParams(), QStringLiteral("next"));
    QCOMPARE(int(result.result()), 0);
    QCOMPARE(lastDocument(), DOCS_BEFORE + 2);
    QCOMPARE(result.data().value("docNumber").toUInt(), DOCS_BEFORE + 2);
    QCOMPARE(result.data().value("fiscalCode").toUInt(),
             h_->emu().state().archive.documents.last().fiscalSign);
}

void TestReceiptsController::sameExternalId()
{
    QVERIFY(start());
    const CoreApiResult first = run(OpReceipt, receiptParams(), QStringLiteral("same-1"));
    QCOMPARE(int(first.result()), 0);
    const CoreApiResult again = run(OpReceipt, receiptParams(), QStringLiteral("same-1"));
    QCOMPARE(int(again.result()), 0);
    QCOMPARE(again.data().value("docNumber"), first.data().value("docNumber"));
    QCOMPARE(again.data().value("fiscalCode"), first.data().value("fiscalCode"));
    QCOMPARE(lastDocument(), DOCS_BEFORE + 1);
    // The journal is not emptied between the two requests, so a single 0x15 covers both: the
    // repeat was answered from what was stored.
    QCOMPARE(countOf(h_->requestCodes(), 0x15), 1);
}

void TestReceiptsController::externalIdOfAnotherOperation()
{
    QVERIFY(start());
    QCOMPARE(int(run(OpReceipt, receiptParams(), QStringLiteral("shared-1")).result()), 0);
    // An id is tied to its operation as well as to its document. Answering the shift close with
    // the stored receipt would tell the client that the shift is closed while it is still open.
    const CoreApiResult close = run(OpCloseCycle, QVariantMap(), QStringLiteral("shared-1"));
    QCOMPARE(int(close.result()), int(ErrDuplicateExternalId));
    QCOMPARE(close.descr(), QStringLiteral("Документ с таким externalId уже существует"));
    QCOMPARE(countOf(h_->requestCodes(), 0x13), 0);
    QCOMPARE(lastDocument(), DOCS_BEFORE + 1);
}

void TestReceiptsController::cycleCloseAndOpen()
{
    QVERIFY(start());
    const CoreApiResult close = run(OpCloseCycle, {{"cashier", QStringLiteral("Иванов")}});
    QCOMPARE(int(close.result()), 0);
    // Type 5 is the close of a shift and type 2 below its opening. They take the next two numbers,
    // 3 and 4.
    QCOMPARE(close.data().value("type").toInt(), 5);
    QCOMPARE(close.data().value("docNumber").toUInt(), DOCS_BEFORE + 1);
    QVERIFY(close.data().contains("warnings"));
    QVERIFY(close.data().contains("incorrectLabelsFlags"));
    QVERIFY(!h_->emu().state().cycleOpen);
    // No flags recorded for the shift: neither 2112 nor 2113 goes out.
    const QByteArray sent = h_->requests(0x07).join();
    // Tags are written from the low byte: 2112 is 0x0840, sent as 40 08, and 2113 is 0x0841, sent
    // as 41 08. The records of the whole close are joined, so it does not matter which command
    // would have held them.
    QVERIFY(!sent.contains(hex("4008")));
    QVERIFY(!sent.contains(hex("4108")));

    h_->clearJournal();
    const CoreApiResult open = run(OpOpenCycle, {{"cashier", QStringLiteral("Иванов")}});
    QCOMPARE(int(open.result()), 0);
    QCOMPARE(open.data().value("type").toInt(), 2);
    QCOMPARE(open.data().value("docNumber").toUInt(), DOCS_BEFORE + 2);
    QVERIFY(h_->emu().state().cycleOpen);
    const QList<quint16> codes = h_->requestCodes();
    QVERIFY(codes.indexOf(0x11) < codes.indexOf(0x12));
    // The document is read back after the commit.
    QVERIFY(int(codes.indexOf(0x45)) > int(codes.indexOf(0x12)));
    // A second opening is refused as already open, with the shift left as it is.
    QCOMPARE(int(run(OpOpenCycle).result()), int(ErrCycleAlreadyOpen));
    verifyNoSecretsLogged();
}

void TestReceiptsController::cycleOpenWithStatusError()
{
    // A storage whose notifications state cannot be read: the stored status keeps that error.
    QVERIFY(prepare(ALL, false, true));
    RegisterEmulator::Scripted failing;
    failing.result = 0x50E;
    // The error has to stay for repeated reads: the one at start-up leaves it in the stored
    // status, and a later read must not clear it before the opening is asked for.
    failing.once = false;
    h_->emu().setScripted(0xBA, failing);
    QVERIFY(h_->startWorker());
    run(OpGetModelData);
    h_->clearJournal();

    const CoreApiResult result = run(OpOpenCycle);
    // The opening gives back the stored error and stops before 0x11, so no shift document is begun
    // on a storage whose state is unknown.
    QCOMPARE(int(result.result()), 0x50E);
    QCOMPARE(countOf(h_->requestCodes(), 0x11), 0);
}

// The shift is left closed by prepare, because the renewal belongs to the opening. The local
// server gives a valid keys answer, and the journal shows that the renewal is reported on paper
// before the shift document starts.
void TestReceiptsController::cycleOpenRenewsKeysFirst()
{
    FakeKeysServer server;
    QVERIFY(server.start());
    server.setMode(FakeSessionServer::EMode::Answer);
    server.setAnswerBody(FakeKeysServer::KEYS_ANSWER);
    QVERIFY(prepare(ALL, false));
    EmuState state = h_->emu().state();
    state.storage.keysStatus = 1;
    // The storage keeps the address as CP866 text in the form host:port. The port is known once
    // the server has started, so this cannot be set earlier.
    state.storage.keysAddress = cp866::encode(QStringLiteral("127.0.0.1:%1").arg(server.port()));
    h_->emu().setState(state);
    QVERIFY(h_->startWorker());
    run(OpGetModelData);
    h_->clearJournal();

    QCOMPARE(int(run(OpOpenCycle).result()), 0);
    const QList<quint16> codes = h_->requestCodes();
    // 0x1C3 prints text and 0x1C5 cuts the paper. The notice is cut off before 0x11 begins the
    // opening, so it is a slip of its own and not the head of the shift document.
    const int print = int(codes.indexOf(0x1C3));
    const int cut = int(codes.indexOf(0x1C5));
    const int start = int(codes.indexOf(0x11));
    QVERIFY(print >= 0);
    QVERIFY(cut > print);
    QVERIFY(start > cut);
    // Line spacing 0, centred, font 2, bold.
    const QByteArray line = hex("00010201")
                            + cp866::encode(QStringLiteral("Обновление ключей проверки КМ прошло "
                                                           "успешно!"));
    // The command holds more than the line, so it is searched and not compared whole. The text is
    // looked for in CP866, the encoding in which it goes to the printer.
    QVERIFY(h_->requests(0x1C3).first().contains(line));
}

void TestReceiptsController::cycleCloseSendsLabelFlags()
{
    QVERIFY(start());
    {
        // What the label checker records for shift 1 after a storage verdict 1.
        WhatcherDb db;
        // The flags are kept by shift number, and the 1 has to match the number that prepare set
        // in the storage. Under another number the close would find nothing to send.
        QVERIFY(db.update2112(fdf::IncorrectLabelsFlag(2), 1));
    }
    QCOMPARE(int(run(OpCloseCycle).result()), 0);
    // 2112 (40 08), one byte, 2; no 2113 (41 08).
    QVERIFY(h_->requests(0x07).join().contains(hex("4008010002")));
    // No flags were recorded for 2113, so the record is left out altogether instead of being sent
    // with a zero.
    QVERIFY(!h_->requests(0x07).join().contains(hex("4108")));
}

// The close succeeds, but reading the new document back does not. The result is an error, yet the
// answer names the document by number, sign, time and storage serial, so the client can tell that
// the shift was closed.
void TestReceiptsController::readBackFails()
{
    QVERIFY(start());
    h_->fixture().script(0x45, 0x508);
    const CoreApiResult result = run(OpCloseCycle, QVariantMap(), QStringLiteral("close-1"));
    QCOMPARE(int(result.result()), 0x508);
    QCOMPARE(lastDocument(), DOCS_BEFORE + 1);
    const QVariantMap data = result.data();
    QCOMPARE(data.value("docNumber").toUInt(), DOCS_BEFORE + 1);
    QCOMPARE(data.value("fiscalCode").toUInt(),
             h_->emu().state().archive.documents.last().fiscalSign);
    QVERIFY(!data.value("dt").toString().isEmpty());
    QCOMPARE(data.value("fsNumber").toString(), h_->emu().state().serial);
    // The row stays, marked as failed, because a document exists. When nothing was made, as in
    // refusedClose, the row is removed.
    QCOMPARE(watcherRow(QStringLiteral("close-1")).status, int(WhatcherDb::StatusFailed));
}

void TestReceiptsController::calcReport()
{
    // The right to reports is enough for the settlement report, although it makes a fiscal
    // document.
    QVERIFY(start(Cashier::Reports));
    const CoreApiResult result = run(OpCalcReport);
    QCOMPARE(int(result.result()), 0);
    QCOMPARE(result.data().value("type").toInt(), 21);
    QVERIFY(result.data().contains("notSendedDocs"));
    QVERIFY(result.data().contains("offlineMode"));
    const QList<quint16> codes = h_->requestCodes();
    // 0x18 begins the report and 0x19 completes it. Since indexOf gives -1 for a missing code, the
    // first one is checked against 0 before the two are compared.
    QVERIFY(int(codes.indexOf(0x18)) >= 0);
    QVERIFY(codes.indexOf(0x19) > codes.indexOf(0x18));
}

void TestReceiptsController::cash_data()
{
    QTest::addColumn<uint>("operation");
    QTest::addColumn<QVariantMap>("params");
    QTest::addColumn<int>("code");
    QTest::addColumn<QByteArray>("amount");

    // Here the amount is text in roubles with a fraction, "123.45", while the HTTP route takes
    // whole hundredths. An empty byte string in the last column marks a row that must be refused
    // before anything is sent.
    const QVariantMap good{{"cash", "123.45"}};
    // 12345 as a little-endian i64.
    const QByteArray bytes = hex("3930000000000000");
    QTest::newRow("in") << uint(OpCashIn) << good << 0 << bytes;
    // The emulator's drawer is empty: its 0x128 is answered as 80.
    QTest::newRow("out") << uint(OpCashOut) << good << int(ErrNotEnoughCash) << bytes;
    QTest::newRow("in, no cash") << uint(OpCashIn) << QVariantMap() << int(ErrBadSumFormat)
                                 << QByteArray();
    // A numeric value is refused even though it could be converted: the amount has to come as
    // text.
    QTest::newRow("in, a number") << uint(OpCashIn) << QVariantMap{{"cash", 5}}
                                  << int(ErrBadSumFormat) << QByteArray();
    QTest::newRow("out, a bad text") << uint(OpCashOut) << QVariantMap{{"cash", "12,3x"}}
                                     << int(ErrBadSumFormat) << QByteArray();
    // Neither an operation of nothing nor one that moves the drawer the other way.
    QTest::newRow("in, zero") << uint(OpCashIn) << QVariantMap{{"cash", "0.00"}}
                              << int(ErrBadSumFormat) << QByteArray();
    QTest::newRow("out, negative") << uint(OpCashOut) << QVariantMap{{"cash", "-5.00"}}
                                   << int(ErrBadSumFormat) << QByteArray();
    // 1.005 is 100.5 hundredths. It is refused instead of being rounded to either side.
    QTest::newRow("in, below a kopeck")
        << uint(OpCashIn) << QVariantMap{{"cash", "1.005"}} << int(ErrBadSumFormat) << QByteArray();
}

void TestReceiptsController::cash()
{
    QFETCH(uint, operation);
    QFETCH(QVariantMap, params);
    QFETCH(int, code);
    QFETCH(QByteArray, amount);

    // The right to close a shift also covers putting cash in and taking it out.
    QVERIFY(start(Cashier::CycleClose));
    const CoreApiResult result = run(operation, params);
    QCOMPARE(int(result.result()), code);
    QVERIFY(result.data().isEmpty());
    const quint16 command = operation == OpCashIn ? 0x1A3 : 0x1A4;
    const QList<QByteArray> sent = h_->requests(command);
    if (amount.isEmpty()) {
        QCOMPARE(result.descr(), QStringLiteral("Некорректный формат суммы: cash"));
        QVERIFY(sent.isEmpty());
        // Both directions are ruled out, so a refused amount cannot have gone out under the other
        // command either.
        QCOMPARE(countOf(h_->requestCodes(), 0x1A3) + countOf(h_->requestCodes(), 0x1A4), 0);
    } else {
        QCOMPARE(sent.size(), 1);
        // The amount is the last 8 bytes. The row "out" checks them as well: that command does
        // reach the register, and the refusal comes from there.
        QCOMPARE(sent.first().right(8).toHex(), amount.toHex());
    }
    verifyNoSecretsLogged();
}

// The storage is registered for marked goods, and a single 0xB3 is the whole exchange for clearing
// the labels. Nothing comes back but the result.
void TestReceiptsController::cleanLabels()
{
    QVERIFY(start(ALL, true, true));
    const CoreApiResult result = run(OpCleanLabels);
    QCOMPARE(int(result.result()), 0);
    QVERIFY(result.data().isEmpty());
    QCOMPARE(h_->requestCodes().count(0xB3), 1);
}

void TestReceiptsController::checkLabelRefusedByValidation()
{
    // The right to return corrections is enough to ask for a label check. Without a fitting right
    // the answer would be a denied access and not the missing label.
    QVERIFY(start(Cashier::ReturnCorrections, true, true));
    const CoreApiResult result = run(OpCheckLabel, {{"label", QString()}});
    QCOMPARE(int(result.result()), int(ErrNoLabel));
    QCOMPARE(result.descr(), QStringLiteral("В запросе нет марки"));
    QCOMPARE(countOf(h_->requestCodes(), 0xB1), 0);
}

void TestReceiptsController::correction()
{
    QVERIFY(start(Cashier::Corrections));
    QVariantMap params = receiptParams();
    // The reason is what makes these receipt parameters a correction. The document then starts
    // with 0x17 but is closed with the same 0x16 as a receipt.
    params.insert("correctionReason", QVariantMap{{"date", "2024-03-01"}, {"isIndependent", true}});
    const CoreApiResult result = run(OpCorrection, params);
    QCOMPARE(int(result.result()), 0);
    QCOMPARE(result.data().value("type").toInt(), 31);
    const QList<quint16> codes = h_->requestCodes();
    QVERIFY(int(codes.indexOf(0x17)) >= 0);
    QCOMPARE(countOf(codes, 0x15), 0);
    QVERIFY(codes.indexOf(0x16) > codes.indexOf(0x17));
    // A receipt is not a correction's permission.
    QCOMPARE(int(run(OpReceipt, receiptParams()).result()), int(ErrAccessDenied));
}

void TestReceiptsController::superUserHoldsEveryRight_data()
{
    QTest::addColumn<uint>("operation");
    QTest::addColumn<QVariantMap>("params");
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("type");

    QVariantMap correction = receiptParams();
    correction.insert("correctionReason",
                      QVariantMap{{"date", "2024-03-01"}, {"isIndependent", true}});
    // The last column is the expected document type: 3 for a receipt and 31 for a correction. A 0
    // means that no document is made and the type is not checked.
    QTest::newRow("receipt") << uint(OpReceipt) << receiptParams() << 0 << 3;
    QTest::newRow("correction") << uint(OpCorrection) << correction << 0 << 31;
    // Past the access check the label check refuses the request itself.
    QTest::newRow("label check") << uint(OpCheckLabel) << QVariantMap{{"label", QString()}}
                                 << int(ErrNoLabel) << 0;
}

void TestReceiptsController::superUserHoldsEveryRight()
{
    QFETCH(uint, operation);
    QFETCH(QVariantMap, params);
    QFETCH(int, code);
    QFETCH(int, type);

    // Cashier 20 "su" whose stored rights hold "Reports" only: su holds every right, for the
    // receipt rules as for the rights of the table.
    QVERIFY(prepare(Cashier::Reports, true, true));
    const QString su = QStringLiteral("su");
    // Replaces the cashier that prepare has set, and has to come before the worker's start. The
    // helper run() signs as that earlier cashier, so this test builds its requests itself, the
    // first one included.
    h_->setCashiers({WorkerHarness::cashier(20, su, PASSWORD, PIN, Cashier::Reports)});
    QVERIFY(h_->startWorker());
    h_->run(WorkerHarness::request(OpGetModelData, {}, su, PASSWORD));

    const CoreApiResult result = h_->run(WorkerHarness::request(operation, params, su, PASSWORD));
    // Shows the refusal's text on failure, which tells a denied access from an error in the
    // request.
    QVERIFY2(int(result.result()) == code, qPrintable(result.descr()));
    if (type != 0)
        QCOMPARE(result.data().value("type").toInt(), type);
}

// Runs the tests with a QCoreApplication, so no display is needed. The moc file has to follow the
// class because a class with Q_OBJECT is declared in this source and not in a header.
QTEST_GUILESS_MAIN(TestReceiptsController)
#include "tst_receiptscontroller.moc"
