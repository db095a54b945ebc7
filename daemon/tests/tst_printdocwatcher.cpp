/*
 * Checks the journal that ties a request's external id to the fiscal document made for it, and how
 * an interrupted request is settled afterwards. A request gets a row in the docs table, and the
 * row's status moves on as the document is started, answered and finished. When a row was left
 * unfinished, find and restore look its document up in the storage, compare the two, and either
 * complete and archive the row or drop it. The watcher runs against the emulated storage of
 * FrFixture and a fake host, while RawDb reads and changes rows behind its back. The fixture has
 * to be started before the watcher is built and stopped after it is gone.
 */
#include <QtTest>

#include "data/cashstatusdata.h"
#include "data/coreapiresult.h"
#include "data/coretransaction.h"
#include "docs/basedoc.h"
#include "frfixture.h"
#include "print/textprinterdocument.h"
#include "processing/docwatcherhost.h"
#include "processing/docwatcherscope.h"
#include "processing/operationtable.h"
#include "processing/printdocwatcher.h"
#include "tests/sqltestsupport.h"
#include "tests/testsupport.h"
#include "utils/appdirectories.h"
#include "utils/fixnumber.h"
#include "utils/watcherdb.h"

namespace {

// A fixed time for the documents made in the storage. Rows get the time of recording, so tests
// that expect a match set the row's dt to fit this value.
const QDateTime DOC_DT(QDate(2026, 3, 1), QTime(10, 15), Qt::LocalTime);
// The text form in which the tests write the dt column: local time to the second, with no offset.
const QString DT_FORMAT = QStringLiteral("yyyy-MM-ddTHH:mm:ss");

// Opens the watcher's own database file directly, so a test can see a row as stored and put it in
// a state that the watcher's methods would not produce.
class RawDb : public testsupport::RawDb
{
public:
    RawDb()
        : testsupport::RawDb(WhatcherDb::filePath())
    {}
};

// Registration data and a document archive that records what it is given.
class FakeHost : public DocWatcherHost
{
public:
    RegData watcherRegData() const override { return reg; }
    QString watcherFsNumber() const override { return fsNumber; }
    bool saveWatchedDocument(BaseDoc &doc, const QString &externalId,
                             const QString &clientId) override
    {
        // The order is document type, document number, external id, client id. The expected lists
        // in the tests and the positions read in isWatchedDocumentArchived depend on it.
        saved << QStringList{QString::number(doc.type()), QString::number(doc.docNumber()),
                             externalId, clientId};
        return true;
    }
    // A match on either the number or the external id counts as archived; the second argument is
    // ignored. Clearing saved therefore makes the host forget its documents, which restoreReceipt
    // uses.
    bool isWatchedDocumentArchived(quint32 docNumber, const QString &,
                                   const QString &externalId) override
    {
        for (const QStringList &entry : std::as_const(saved)) {
            if (entry.value(1) == QString::number(docNumber) || entry.value(2) == externalId)
                return true;
        }
        return false;
    }

    // One entry for each save in call order, so comparing the whole list also catches a document
    // archived twice.
    QList<QStringList> saved;
    // The storage the link has now.
    RegData reg = testsupport::sampleRegistration();
    QString fsNumber = QStringLiteral("9999078900012345");
};

// Opens a shift unless told otherwise, which suits the tests where the kind of operation does not
// matter.
CoreTransaction transaction(const QString &externalId,
                            CoreApiConst::RemoteCommand operation = CoreApiConst::OpOpenCycle)
{
    return testsupport::transaction(externalId, operation, {{"cashier", "Иванов"}});
}

// The status of the row of an external id; -1 when there is none.
int rowStatus(const QString &externalId)
{
    // Reads the database afresh at each call. The statuses seen in these tests run from 0 to 4, so
    // -1 cannot be mistaken for one of them.
    const QList<QVariantList> rows = RawDb().rows(
        QStringLiteral("select status from docs where externalId = '%1'").arg(externalId));
    return rows.isEmpty() ? -1 : rows.first().value(0).toInt();
}

} // namespace

class TestPrintDocWatcher : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void scopeStates();
    void scopeDestroyed_data();
    void scopeDestroyed();
    void duplicateIdKeepsFirstRow();
    void scopeOnlyForKeptDocuments_data();
    void scopeOnlyForKeptDocuments();
    void checkNotPrinted_data();
    void checkNotPrinted();
    void restoreShiftOpen_data();
    void restoreShiftOpen();
    void restoreReceipt();
    void restoreShiftCloseNeedsDrawer();
    void restoreMissingDocument();
    void otherStorageRowWaits_data();
    void otherStorageRowWaits();
    void findNeverRecorded();
    void restoreLastOlderRow();
    void sameAmount_data();
    void sameAmount();

private:
    QTemporaryDir dir_;
    QString dataHome_;
    FrFixture fx_;
    FakeHost host_;
    // Declared last and so destroyed first: it holds pointers to the host and to the fixture's
    // device.
    std::unique_ptr<PrintDocWatcher> watcher_;
};

void TestPrintDocWatcher::initTestCase()
{
    testsupport::useCLocale();
    // init deletes a folder below this path before every test, so the run must be given a data
    // home of its own. When initTestCase fails, Qt Test runs none of the test functions.
    dataHome_ = qEnvironmentVariable("XDG_DATA_HOME");
    QVERIFY(!dataHome_.isEmpty());
    QVERIFY(dir_.isValid());
}

void TestPrintDocWatcher::init()
{
    // Drops the database of the previous test, so the same external ids can be used again without
    // being refused as duplicates.
    QDir(dataHome_ + "/kelvo").removeRecursively();
    AppDirectories dirs;
    QVERIFY(WhatcherDbDbInitializer::initializeDatabase());
    // start returns an error text, which is empty on success.
    const QString error = fx_.start(dir_.path());
    QVERIFY2(error.isEmpty(), qPrintable(error));
    fx_.fr->setCashier(3);
    fx_.fr->setPassword(0x04030201);
    host_.saved.clear();
    // otherStorageRowWaits changes both the registration and the serial, so they are set back
    // here. The serial is taken from the registration to make the two agree.
    host_.reg = testsupport::sampleRegistration();
    host_.fsNumber = host_.reg.fsNumber();
    watcher_ = std::make_unique<PrintDocWatcher>(fx_.fr.get(), &host_);
}

void TestPrintDocWatcher::cleanup()
{
    // The watcher goes before the device it points to.
    watcher_.reset();
    fx_.stop();
}

// Walks one row through its normal life: 0 recorded, 1 started in the storage, 2 answered, 4
// finished without error. Finishing with an error gives 3 instead, as restoreLastOlderRow shows.
void TestPrintDocWatcher::scopeStates()
{
    const CoreTransaction tr = transaction(QStringLiteral("ext-1"));
    DocWatcherScope scope(watcher_.get(), tr, 5);
    QVERIFY(scope.initDocument());
    QCOMPARE(rowStatus("ext-1"), 0);
    QVERIFY(scope.startFs());
    QCOMPARE(rowStatus("ext-1"), 1);
    // The scope was opened for document 5, but the storage may give another number; update takes
    // over the real one, here 7.
    QVERIFY(scope.update(7, {{"docNumber", 7}}, TextPrinterDocument()));
    QCOMPARE(scope.docNumber(), 7);
    QCOMPARE(rowStatus("ext-1"), 2);
    QVERIFY(scope.finalize(CoreApiConst::ErrorCode(0)));
    QCOMPARE(rowStatus("ext-1"), 4);
    QVERIFY(!watcher_->hasNotPrinted());
}

// Before startFs nothing was asked of the storage, so a scope that ends there removes its row.
// After startFs a document may exist, and the row must stay so that it can be restored.
void TestPrintDocWatcher::scopeDestroyed_data()
{
    QTest::addColumn<bool>("started");
    QTest::addColumn<int>("status");
    QTest::newRow("before startFs") << false << -1;
    QTest::newRow("after startFs") << true << 1;
}

void TestPrintDocWatcher::scopeDestroyed()
{
    QFETCH(bool, started);
    QFETCH(int, status);
    {
        // The inner block ends the scope's life, so its destructor has run before the status is
        // read.
        DocWatcherScope scope(watcher_.get(), transaction("ext-1"), 5);
        QVERIFY(scope.initDocument());
        if (started)
            QVERIFY(scope.startFs());
    }
    QCOMPARE(rowStatus("ext-1"), status);
}

// The external id alone decides: the second request is refused although it is for a different
// operation.
void TestPrintDocWatcher::duplicateIdKeepsFirstRow()
{
    DocWatcherScope first(watcher_.get(), transaction("ext-1"), 5);
    QVERIFY(first.initDocument());
    QVERIFY(first.startFs());
    {
        DocWatcherScope second(watcher_.get(), transaction("ext-1", CoreApiConst::OpReceipt), 5);
        QVERIFY(!second.initDocument());
        const CoreApiResult result = second.errorResult();
        QCOMPARE(int(result.result()), 64);
        QCOMPARE(result.descr(), QStringLiteral("Документ с таким externalId уже существует"));
    }
    // The refused scope is gone by now. Its destructor must not delete the row, which belongs to
    // the first scope.
    QCOMPARE(rowStatus("ext-1"), 1);
}

void TestPrintDocWatcher::scopeOnlyForKeptDocuments_data()
{
    QTest::addColumn<quint32>("operation");
    // The rows come from the operation table itself, so an operation added there is covered
    // without a change here.
    for (const OperationRow &row : OperationTable::rows())
        QTest::newRow(qPrintable(QString::number(row.operation, 16))) << row.operation;
}

void TestPrintDocWatcher::scopeOnlyForKeptDocuments()
{
    // A scope makes a row only for an operation whose row of the table keeps its document
    // under its id: a controller that opened one for any other would make nothing.
    QFETCH(quint32, operation);
    const bool keeps = OperationTable::row(operation).keepsDocument();
    const CoreTransaction tr =
        transaction(QStringLiteral("ext-1"), CoreApiConst::RemoteCommand(operation));
    DocWatcherScope scope(watcher_.get(), tr, 5);
    QCOMPARE(scope.initDocument(), keeps);
    // Read while the scope is still alive; its destructor would remove a row that never reached
    // startFs, and the result would be -1 in both cases.
    QCOMPARE(rowStatus("ext-1"), keeps ? 0 : -1);
    if (!keeps)
        QCOMPARE(int(scope.errorResult().result()), int(CoreApiConst::ErrInternalStorage));
}

// A recorded receipt is reported even after it has finished without error, while a recorded
// cash-in is not reported.
void TestPrintDocWatcher::checkNotPrinted_data()
{
    QTest::addColumn<int>("operation");
    QTest::addColumn<bool>("finished");
    QTest::addColumn<bool>("expected");
    QTest::newRow("receipt") << int(CoreApiConst::OpReceipt) << false << true;
    QTest::newRow("finished receipt") << int(CoreApiConst::OpReceipt) << true << true;
    QTest::newRow("cash in") << 0x2028 << false << false;
}

void TestPrintDocWatcher::checkNotPrinted()
{
    QFETCH(int, operation);
    QFETCH(bool, finished);
    QFETCH(bool, expected);
    const CoreTransaction tr = transaction("ext-1", CoreApiConst::RemoteCommand(operation));
    QVERIFY(watcher_->initDocument(tr, 3));
    if (finished)
        QVERIFY(watcher_->finalize("ext-1", CoreApiConst::ErrorCode(0)));
    QCOMPARE(watcher_->checkNotPrinted(tr), expected);
    // The same operation under an id that was not recorded is not reported.
    QVERIFY(!watcher_->checkNotPrinted(transaction("ext-2", CoreApiConst::OpReceipt)));
}

// The row's time may differ from the document's by up to 90 seconds either way, the limit
// included: 90 still matches and 91 does not.
void TestPrintDocWatcher::restoreShiftOpen_data()
{
    QTest::addColumn<int>("seconds");
    QTest::newRow("90 s") << 90;
    QTest::newRow("-90 s") << -90;
    QTest::newRow("91 s") << 91;
    QTest::newRow("-91 s") << -91;
}

void TestPrintDocWatcher::restoreShiftOpen()
{
    QFETCH(int, seconds);
    QCOMPARE(fx_.registerAndOpenCycle(DOC_DT), fs::RepCode(0));
    PFsArchiveReportBase archived;
    // Registering and opening the shift leaves the opening as document 2, which is also of type 2.
    // The scope below is opened for that number.
    QCOMPARE(fx_.fr->findDocument(2, archived, {}, false), fs::RepCode(0));
    QCOMPARE(int(archived->type()), 2);

    const CoreTransaction tr = transaction("ext-1");
    DocWatcherScope scope(watcher_.get(), tr, 2);
    QVERIFY(scope.initDocument());
    QVERIFY(scope.startFs());
    // The row's time is derived from the archived document and not from the clock, so the
    // difference is exactly the tested number of seconds.
    const QString rowDt = archived->docDt().addSecs(seconds).toString(DT_FORMAT);
    QCOMPARE(RawDb().exec(
                 QStringLiteral("update docs set dt = '%1' where externalId = 'ext-1'").arg(rowDt)),
             QString());

    CoreApiResult result;
    TextPrinterDocument printable;
    const bool same = qAbs(seconds) <= 90;
    // The row stopped at status 1, so find has to settle it from the storage before it can answer.
    QCOMPARE(watcher_->find(tr, result, printable), same);
    if (same) {
        QCOMPARE(int(result.result()), 1000);
        QCOMPARE(result.data().value("docNumber").toInt(), 2);
        QCOMPARE(rowStatus("ext-1"), 2);
        QVERIFY(!printable.isEmpty());
        QCOMPARE(host_.saved, (QList<QStringList>{{"2", "2", "ext-1", "client-1"}}));
        // The rebuilt data are stored for the repeated request.
        CoreApiResult again;
        // This form takes no printable document. It answers from the row, and the data must equal
        // those rebuilt a moment ago.
        QVERIFY(watcher_->find(tr, again));
        QCOMPARE(again.data(), result.data());
    } else {
        // A document made at another time is not this request's. The row is deleted and nothing is
        // archived, so the next find has no row to answer from and reports 66 as well.
        QCOMPARE(int(watcher_->lastError()), 66);
        QCOMPARE(rowStatus("ext-1"), -1);
        QVERIFY(host_.saved.isEmpty());
        QVERIFY(!watcher_->find(tr, result));
        QCOMPARE(int(result.result()), 66);
        QCOMPARE(result.descr(), QStringLiteral("Нет запрашиваемых данных"));
    }
}

// Restores a receipt from the archive: the result must carry the number, sign, receipt number and
// shift that the storage gave it.
void TestPrintDocWatcher::restoreReceipt()
{
    QCOMPARE(fx_.registerAndOpenCycle(DOC_DT), fs::RepCode(0));
    FrFixture::MadeReceipt made;
    // 15025 hundredths is 150.25, the amount the request below asks for. The two must agree for
    // the receipt to be recognised as its own.
    QCOMPARE(fx_.makeReceipt(DOC_DT, testsupport::money(15025), made), fs::RepCode(0));
    const qint32 number = made.number;

    // The request asked for 150.25 in one item; its document reached the storage, then the
    // daemon stopped before it learnt the number.
    const QVariantMap item{{"name", QStringLiteral("Хлеб")},
                           {"price", "150.25"},
                           {"quantity", "1"},
                           {"vatRate", 1},
                           {"type", 1},
                           {"paymentType", 4}};
    const CoreTransaction tr = testsupport::transaction("ext-r", CoreApiConst::OpReceipt,
                                                        {{"paymentAttr", 1},
                                                         {"tax", 1},
                                                         {"cashier", QStringLiteral("Иванов")},
                                                         {"operations", QVariantList{item}},
                                                         {"cash", "150.25"}});
    DocWatcherScope scope(watcher_.get(), tr, number);
    QVERIFY(scope.initDocument());
    QVERIFY(scope.startFs());
    // Without this the row would keep the time of the test run, far outside the 90 seconds allowed
    // around DOC_DT.
    QCOMPARE(RawDb().exec(QStringLiteral("update docs set dt = '%1' where externalId = 'ext-r'")
                              .arg(DOC_DT.toString(DT_FORMAT))),
             QString());

    CoreApiResult result;
    TextPrinterDocument printable;
    QVERIFY(watcher_->find(tr, result, printable));
    QCOMPARE(int(result.result()), 1000);
    QCOMPARE(result.data().value("docNumber").toInt(), number);
    QCOMPARE(result.data().value("fiscalCode").toUInt(), made.sign);
    QCOMPARE(result.data().value("receipt").toInt(), int(made.receiptNumber));
    QCOMPARE(result.data().value("cycle").toInt(), 1);
    QCOMPARE(rowStatus("ext-r"), 2);
    QVERIFY(!printable.isEmpty());
    QCOMPARE(host_.saved,
             (QList<QStringList>{{"3", QString::number(number), "ext-r", "client-1"}}));

    // The row is answered, not done. Had a kill cut its archive save short, the next restore
    // archives the document from the row's map; once archived, never again.
    const QList<QStringList> archived = host_.saved;
    // Emptying the list puts the host in the state it would have after a lost save: the row is at
    // status 2, but the archive does not know the document.
    host_.saved.clear();
    CoreApiResult stored;
    QVERIFY(watcher_->restore(tr, stored, printable));
    QCOMPARE(host_.saved, archived);
    // Now isWatchedDocumentArchived finds the entry, so the list must not grow.
    QVERIFY(watcher_->restore(tr, stored, printable));
    QCOMPARE(host_.saved, archived);
    QCOMPARE(rowStatus("ext-r"), 2);

    // The stored internal map, answered in either form.
    const RegData reg = testsupport::sampleRegistration();
    // Asked for the internal form, answerMap returns the map unchanged.
    QCOMPARE(PrintDocWatcher::answerMap(stored.data(), false, reg), stored.data());
    // The external form keeps number and time but differs as a whole; the fiscal code, for one, is
    // expected as the decimal text of the sign.
    const QVariantMap external = PrintDocWatcher::answerMap(stored.data(), true, reg);
    QCOMPARE(external.value("docNumber").toInt(), number);
    QCOMPARE(external.value("fiscalCode").toString(), QString::number(made.sign));
    QVERIFY(external.value("dt").toString() == stored.data().value("dt").toString());
    QVERIFY(external != stored.data());
}

// The answer to a shift close also contains the state of the cash drawer, which is read from the
// device and not from the archived document. A failure of that read must therefore not complete
// the row.
void TestPrintDocWatcher::restoreShiftCloseNeedsDrawer()
{
    QCOMPARE(fx_.registerAndOpenCycle(DOC_DT), fs::RepCode(0));
    // Puts 43.21 in the drawer, so the comparison at the end does not pass on an empty one.
    QCOMPARE(fx_.fr->cashIn(testsupport::money(4321)), fs::RepCode(0));
    QCOMPARE(fx_.fr->cycleCloseStart(DOC_DT, false), fs::RepCode(0));
    quint16 cycle = 0;
    qint32 number = 0;
    quint32 sign = 0;
    quint32 flag = 0;
    QCOMPARE(fx_.fr->cycleCloseCommit(cycle, number, sign, flag), fs::RepCode(0));
    const CoreTransaction tr = transaction("ext-c", CoreApiConst::OpCloseCycle);
    DocWatcherScope scope(watcher_.get(), tr, number);
    QVERIFY(scope.initDocument());
    QVERIFY(scope.startFs());
    QCOMPARE(RawDb().exec(QStringLiteral("update docs set dt = '%1' where externalId = 'ext-c'")
                              .arg(DOC_DT.toString(DT_FORMAT))),
             QString());

    // The drawer cannot be read: nothing is answered or archived, the row waits.
    fx_.script(0x1A2, 0x02);
    CoreApiResult result;
    TextPrinterDocument printable;
    // The failure code of the drawer read is passed on as the result. The row keeps status 1,
    // which lets the same call be tried again.
    QVERIFY(!watcher_->find(tr, result, printable));
    QCOMPARE(int(result.result()), 0x02);
    QCOMPARE(rowStatus("ext-c"), 1);
    QVERIFY(host_.saved.isEmpty());

    // The next restore reads it, and the close carries the drawer.
    QVERIFY(watcher_->find(tr, result, printable));
    QCOMPARE(int(result.result()), 1000);
    QCOMPARE(result.data().value("docNumber").toInt(), number);
    CashStatusData drawer;
    // Read directly from the device to get the expected value for the map in the answer.
    QCOMPARE(fx_.fr->readCashStatus(drawer), fs::RepCode(0));
    QCOMPARE(result.data().value("cashStatus").toMap(), drawer.toMap());
    QCOMPARE(drawer.cash().value(), qint64(4321));
    QCOMPARE(rowStatus("ext-c"), 2);
    QCOMPARE(host_.saved,
             (QList<QStringList>{{"5", QString::number(number), "ext-c", "client-1"}}));
}

void TestPrintDocWatcher::restoreMissingDocument()
{
    // The document the storage would make next: it has not made it.
    const qint32 next = qint32(fx_.emu->state().lastDocument + 1);
    const CoreTransaction tr = transaction("ext-1");
    QVERIFY(watcher_->initDocument(tr, next));
    CoreApiResult result;
    TextPrinterDocument printable;
    QVERIFY(!watcher_->restore(tr, result, printable));
    QCOMPARE(int(watcher_->lastError()), 66);
    QCOMPARE(watcher_->lastErrorText(), QStringLiteral("Нет запрашиваемых данных"));
    QCOMPARE(rowStatus("ext-1"), -1);

    // A storage whose last document lies below the one before the row's cannot tell that it
    // never signed it: the row stays.
    QVERIFY(watcher_->initDocument(tr, next + 2));
    QVERIFY(!watcher_->restore(tr, result, printable));
    QCOMPARE(int(watcher_->lastError()), int(CoreApiConst::ErrFsExchange));
    QCOMPARE(rowStatus("ext-1"), 0);
    // Frees the external id, which could not be recorded again while its row exists.
    QVERIFY(watcher_->remove("ext-1"));

    // Any other failed lookup keeps the row for a later try.
    QVERIFY(watcher_->initDocument(tr, next));
    // The scripted error makes the lookup itself fail. That says nothing about whether the
    // document exists, so the row must survive with its status unchanged.
    fx_.script(0x40, 0x128);
    QVERIFY(!watcher_->restore(tr, result, printable));
    QCOMPARE(int(watcher_->lastError()), 80);
    QCOMPARE(rowStatus("ext-1"), 0);
}

// A row belongs to another storage when the serial or the registration number is known on both
// sides and differs. The last three cases pin down the exceptions.
void TestPrintDocWatcher::otherStorageRowWaits_data()
{
    QTest::addColumn<int>("operation");
    // The storage when the row is recorded and when it is restored: serial, registration.
    QTest::addColumn<QStringList>("recorded");
    QTest::addColumn<QStringList>("now");
    QTest::addColumn<bool>("other");
    const QString fs1 = QStringLiteral("9999078900012345");
    const QString fs2 = QStringLiteral("9999078900054321");
    const QString reg1 = QStringLiteral("0000000001034770");
    const QString reg2 = QStringLiteral("0000000002034771");
    QTest::newRow("same storage") << int(CoreApiConst::OpReceipt) << QStringList{fs1, reg1}
                                  << QStringList{fs1, reg1} << false;
    QTest::newRow("another storage")
        << int(CoreApiConst::OpReceipt) << QStringList{fs1, reg1} << QStringList{fs2, reg2} << true;
    // The serial alone is not enough: after a new registration the row counts as another
    // storage's.
    QTest::newRow("same serial, another registration")
        << int(CoreApiConst::OpReceipt) << QStringList{fs1, reg1} << QStringList{fs1, reg2} << true;
    // A registration changes the registration number itself, so for this operation a new number on
    // the same serial is expected.
    QTest::newRow("registration on the same storage")
        << int(CoreApiConst::OpFiscalize) << QStringList{fs1, reg1} << QStringList{fs1, reg2}
        << false;
    // The row has neither value recorded, so there is nothing to tell it apart by and it is asked
    // of the storage at hand.
    QTest::newRow("row of an older daemon")
        << int(CoreApiConst::OpReceipt) << QStringList{QString(), QString()}
        << QStringList{fs2, reg2} << false;
    QTest::newRow("registration not known now")
        << int(CoreApiConst::OpReceipt) << QStringList{fs1, reg1} << QStringList{fs1, QString()}
        << false;
    QTest::newRow("storage not known now")
        << int(CoreApiConst::OpOpenCycle) << QStringList{fs1, reg1} << QStringList{QString(), reg1}
        << false;
}

// Records a row under one identity, changes what the host reports, and restores. A row of this
// storage is looked up and dropped; a row of another one is refused until its own storage is back.
void TestPrintDocWatcher::otherStorageRowWaits()
{
    QFETCH(int, operation);
    QFETCH(QStringList, recorded);
    QFETCH(QStringList, now);
    QFETCH(bool, other);
    host_.fsNumber = recorded.at(0);
    host_.reg.setRegNumber(recorded.at(1));
    const CoreTransaction tr =
        transaction("ext-1", CoreApiConst::RemoteCommand(quint32(operation)));
    // The document number is one the emulator has not reached. Wherever the storage is really
    // asked, the answer is 66 and the row disappears, which tells the two paths apart.
    QVERIFY(watcher_->initDocument(tr, qint32(fx_.emu->state().lastDocument + 1)));
    QVERIFY(watcher_->startFs("ext-1"));
    host_.fsNumber = now.at(0);
    host_.reg.setRegNumber(now.at(1));

    // The journal holds what the emulator has received; an unchanged size later proves that a
    // refused restore sent it nothing.
    const qsizetype sent = fx_.emu->journal().size();
    // A row of another storage does not count as unfinished work here, so it does not hold up the
    // current one.
    QCOMPARE(watcher_->hasUnfinished(), !other);
    CoreApiResult result;
    TextPrinterDocument printable;
    QVERIFY(!watcher_->restore(tr, result, printable));
    if (!other) {
        // Asked of the storage, which has no such document: the row goes.
        QCOMPARE(int(watcher_->lastError()), 66);
        QCOMPARE(rowStatus("ext-1"), -1);
        return;
    }
    // The row waits for its own storage, which alone can tell whether it signed: nothing is
    // asked of this one, and the row and its repeat answer the refusal.
    QCOMPARE(int(watcher_->lastError()), int(CoreApiConst::ErrHasNotPrintedDocument));
    QCOMPARE(result.descr(),
             QStringLiteral("Незавершенный документ сделан на другом ФН (%1). Подключите этот ФН")
                 .arg(recorded.at(0)));
    QCOMPARE(rowStatus("ext-1"), 1);
    QCOMPARE(fx_.emu->journal().size(), sent);
    CoreApiResult repeat;
    // find returns true because the refusal is stored in the row as its answer. The true says that
    // there is an answer, not that the document was made.
    QVERIFY(watcher_->find(tr, repeat));
    QCOMPARE(int(repeat.result()), int(CoreApiConst::ErrHasNotPrintedDocument));

    // A row of this storage after it is the one a restore takes; the other row stays.
    const CoreTransaction own =
        transaction("ext-2", CoreApiConst::RemoteCommand(quint32(operation)));
    // Gets the same document number as the waiting row. The two can share it because they belong
    // to different storages.
    QVERIFY(watcher_->initDocument(own, qint32(fx_.emu->state().lastDocument + 1)));
    QVERIFY(watcher_->startFs("ext-2"));
    QVERIFY(watcher_->hasUnfinished());
    QString restored;
    // False since the storage has no such document, yet the id is still filled in, so the caller
    // knows which row was settled.
    QVERIFY(!watcher_->restoreLast(restored));
    QCOMPARE(restored, QStringLiteral("ext-2"));
    QCOMPARE(rowStatus("ext-2"), -1);
    QCOMPARE(rowStatus("ext-1"), 1);
    // The row of ext-1 is still there at status 1, but with the present storage it is not counted.
    QVERIFY(!watcher_->hasUnfinished());

    // Its storage back: the restore asks it.
    host_.fsNumber = recorded.at(0);
    host_.reg.setRegNumber(recorded.at(1));
    QVERIFY(watcher_->hasUnfinished());
    QVERIFY(!watcher_->restore(tr, result, printable));
    QCOMPARE(int(watcher_->lastError()), 66);
    QCOMPARE(rowStatus("ext-1"), -1);
}

void TestPrintDocWatcher::findNeverRecorded()
{
    CoreApiResult result;
    QVERIFY(!watcher_->find(transaction("ext-9"), result));
    QCOMPARE(int(result.result()), 66);
    QCOMPARE(result.descr(), QStringLiteral("Нет запрашиваемых данных"));
    // An id without a row puts 66 in the result but leaves lastError at 0, unlike a restore that
    // looked for a document and did not find it.
    QCOMPARE(int(watcher_->lastError()), 0);
}

// Rows that finished with an error still wait to be printed, and a newer row that finished well
// must not hide them.
void TestPrintDocWatcher::restoreLastOlderRow()
{
    QVERIFY(watcher_->initDocument(transaction("old"), 3));
    // A non-zero code moves the row to status 3 and not to 4, so hasNotPrinted goes on reporting
    // it.
    QVERIFY(watcher_->finalize("old", CoreApiConst::ErrorCode(12)));
    QCOMPARE(rowStatus("old"), 3);
    QVERIFY(watcher_->initDocument(transaction("new"), 4));
    QVERIFY(watcher_->finalize("new", CoreApiConst::ErrorCode(0)));
    QVERIFY(watcher_->hasNotPrinted());

    // Filled beforehand to show that restoreLast overwrites the id when it finds a row and clears
    // it when it finds none.
    QString id = QStringLiteral("stale");
    QVERIFY(watcher_->restoreLast(id));
    QCOMPARE(id, QStringLiteral("old"));
    QVERIFY(watcher_->finalize(id, CoreApiConst::ErrorCode(0)));
    QVERIFY(!watcher_->hasNotPrinted());

    // Both rows are at status 4 by now, so there is nothing to restore: the call fails with 63 and
    // empties the id.
    QVERIFY(!watcher_->restoreLast(id));
    QVERIFY(id.isEmpty());
    QCOMPARE(int(watcher_->lastError()), 63);
}

// Amounts may differ by one hundredth in either direction. Against 12.34, which is 1234
// hundredths, 1233 and 1235 match while 1232 and 1236 do not.
void TestPrintDocWatcher::sameAmount_data()
{
    QTest::addColumn<qint64>("archived");
    QTest::addColumn<bool>("same");
    QTest::newRow("equal") << qint64(1234) << true;
    QTest::newRow("1 above") << qint64(1235) << true;
    QTest::newRow("1 below") << qint64(1233) << true;
    QTest::newRow("2 above") << qint64(1236) << false;
    QTest::newRow("2 below") << qint64(1232) << false;
}

void TestPrintDocWatcher::sameAmount()
{
    QFETCH(qint64, archived);
    QFETCH(bool, same);
    // The request has its amount as decimal text and the archive as a count of hundredths, so the
    // comparison has to bring both to one scale.
    const QVariantMap incoming{{"amount", "12.34"}};
    QCOMPARE(PrintDocWatcher::isSameAmount(FixNumber(100, archived), incoming), same);
}

QTEST_GUILESS_MAIN(TestPrintDocWatcher)
#include "tst_printdocwatcher.moc"
