/*
 * Runs a ProcessingDataWrapper against an emulated register and checks it by the command codes the
 * register receives as well as by the values returned. Before a test, init() wipes the data
 * directory, empties the static InternalObjectSorage, starts the fixture and builds the wrapper on
 * the fixture's register. A test then shapes the emulator by copying its device or state, changing
 * the copy and setting it back. codesOf() brackets a call, so a value served from the storage
 * shows up as codes that are absent from the list.
 */
#include <QtTest>

#include "cfg/coreconfigdb.h"
#include "db/docsdb.h"
#include "docs/cycleopendoc.h"
#include "fs/fsfullstatus.h"
#include "processing/internalobjectsorage.h"
#include "processing/printdocwatcher.h"
#include "processing/processingdatawrapper.h"
#include "tests/frfixture.h"
#include "tests/testsupport.h"
#include "utils/appdirectories.h"
#include "utils/networkinterfaces.h"
#include "utils/watcherdb.h"

namespace {

using Codes = QList<quint16>;

const QDateTime REG_DT(QDate(2026, 3, 1), QTime(9, 0), Qt::LocalTime);

// A cashier record of the register's table (345 bytes).
QByteArray cashierRecord(int id, const QByteArray &login, const QByteArray &name)
{
    // The buffer starts zero-filled and replace() swaps equal lengths, so the record keeps its
    // size. The name starts at byte 13, the login at 269 and the password at 301; a login longer
    // than 32 bytes (301 - 269) would be overwritten by the password.
    QByteArray record(Cashier::CATALOG_RECORD_SIZE, '\0');
    record[0] = char(id);
    qToLittleEndian(quint32(0x41), record.data() + 1); // permissions
    qToLittleEndian(quint32(1000 + id), record.data() + 5); // PIN
    record.replace(13, name.size(), name);
    record.replace(269, login.size(), login);
    // The password follows from the id: id 2 gives "pw2", which the lookup by login and password
    // relies on.
    const QByteArray password = "pw" + QByteArray::number(id);
    record.replace(301, password.size(), password);
    return record;
}

QNetworkAddressEntry entry(const QString &address)
{
    QNetworkAddressEntry e;
    e.setIp(QHostAddress(address));
    return e;
}

NetworkInterfaceInfo interface(const QString &name, bool loopback, const QStringList &addresses)
{
    NetworkInterfaceInfo info;
    info.name = name;
    // Up unless the caller clears the flag afterwards, as the "eth1" entry of
    // localAddresses_data() does.
    info.up = true;
    info.loopback = loopback;
    info.type = loopback ? QNetworkInterface::Loopback : QNetworkInterface::Ethernet;
    for (const QString &address : addresses)
        info.addresses << entry(address);
    return info;
}

// Forgets every value the wrapper caches between tests.
void clearStorage()
{
    InternalObjectSorage::clearCashiers();
    InternalObjectSorage::resetModelData();
    InternalObjectSorage::resetDeviceStatus();
    InternalObjectSorage::resetRegData();
    InternalObjectSorage::resetFsFullStatus(ProcessingDataWrapper::FS_STATUS_ALL);
    // Replaces the whole status after the reset by mask, so that an error code stored by a test
    // does not reach the next one.
    InternalObjectSorage::setFsFullStatus(FsFullStatus());
    InternalObjectSorage::resetOfdSettings();
}

} // namespace

class TestProcessingDataWrapper : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void firstAndSecondStatus();
    void clockCorrection_data();
    void clockCorrection();
    void cashiersLaterEntryWins();
    void cashiersAllFailing();
    void localAddresses_data();
    void localAddresses();
    void storedErrorRereadsAll();
    void regDataReload();
    void ofdOfUnregisteredRegister();
    void saveDocumentSignalsFirst();

private:
    // The codes the call sends, in order.
    template<typename Call>
    Codes codesOf(Call call)
    {
        // Codes sent by start-up and preparation are dropped here; the list returned holds those
        // of this call alone.
        fx_.emu->clearJournal();
        call();
        return fx_.codes();
    }
    void setCashierTable(const QList<QByteArray> &records);

    QString dataHome_;
    QTemporaryDir dir_;
    // Declared before data_ because members are destroyed in reverse order: the wrapper is built
    // on a raw pointer to the fixture's register and has to go first.
    FrFixture fx_;
    std::unique_ptr<ProcessingDataWrapper> data_;
};

void TestProcessingDataWrapper::initTestCase()
{
    testsupport::useCLocale();
    dataHome_ = qEnvironmentVariable("XDG_DATA_HOME");
    // init() removes this directory recursively, and QDir of an empty string means the current
    // directory. A failure here keeps the tests from running, so set XDG_DATA_HOME to a throwaway
    // directory.
    QVERIFY(!dataHome_.isEmpty());
    QVERIFY(dir_.isValid());
}

void TestProcessingDataWrapper::init()
{
    QDir(dataHome_).removeRecursively();
    AppDirectories dirs;
    QVERIFY(WhatcherDbDbInitializer::initializeDatabase());
    clearStorage();
    NetworkInterfaces::setProvider({});
    // start() reports a failure as text; an empty string means success.
    const QString error = fx_.start(dir_.path());
    QVERIFY2(error.isEmpty(), qPrintable(error));
    data_ = std::make_unique<ProcessingDataWrapper>(fx_.fr.get());
}

void TestProcessingDataWrapper::cleanup()
{
    // Undoes init() in reverse: the wrapper goes while its register still exists, then the fixture
    // stops. The empty provider drops the interface list that localAddresses() installs.
    data_.reset();
    fx_.stop();
    NetworkInterfaces::setProvider({});
}

void TestProcessingDataWrapper::setCashierTable(const QList<QByteArray> &records)
{
    EmuDevice device = fx_.emu->device();
    // Replaces table 1 as a whole. An empty list leaves it without records, which makes each read
    // of a cashier fail.
    device.catalogues.insert(1, records);
    fx_.emu->setDevice(device);
}

void TestProcessingDataWrapper::firstAndSecondStatus()
{
    QCOMPARE(fx_.registerStorage(REG_DT), fs::REP_OK);
    // What the storage part and the registration read send by themselves, on a fresh status.
    const Codes storageCodes = codesOf([this] {
        FsFullStatus status;
        fx_.fr->getFullFsStatus(status, fs::RegFlags(), RegistrationFlags1290());
    });
    const Codes regCodes = codesOf([this] {
        RegData reg;
        fx_.fr->readRegData(1, reg);
    });
    QVERIFY(!storageCodes.isEmpty());
    QVERIFY(!regCodes.isEmpty());

    CashboxStatus status;
    const Codes first = codesOf([&] { status = data_->getCashboxStatus(); });
    // The two middle parts are measured by calling the register directly, so the test pins the
    // order of the parts without fixing what they send. The lone 0x32 comes before the
    // registration is read; regDataReload() shows that it is all that is sent when there is none.
    QCOMPARE(first, Codes({0x132, 0x1C0, 0x131}) + storageCodes + Codes{0x32} + regCodes
                        + Codes({0x1A2, 0x103}));
    QVERIFY(status.dt().isValid());
    QCOMPARE(status.regData().regNumber(), testsupport::sampleRegistration().regNumber());
    // The serial number is compared as the hex of its ASCII bytes: "0123456789" becomes
    // "30313233343536373839".
    QCOMPARE(status.dev().dsn(), QString::fromLatin1(QByteArray("0123456789").toHex()));
    QCOMPARE(status.dev().hw(), status.dev().dsn());
    QCOMPARE(status.dev().printerStatus(), 0);

    // The second status takes the values behind 0x131, 0x132 and 0x1C0 from the storage, while the
    // last two codes are sent again.
    const Codes second = codesOf([&] { data_->getCashboxStatus(); });
    for (quint16 code : {0x131, 0x132, 0x1C0})
        QVERIFY2(!second.contains(code), qPrintable(QString::number(code, 16)));
    QCOMPARE(second.mid(second.size() - 2), Codes({0x1A2, 0x103}));
}

void TestProcessingDataWrapper::clockCorrection_data()
{
    // Signed seconds: positive when the register is behind the host, negative when it is ahead.
    // The rows bracket a limit of about 300 s on both sides.
    QTest::addColumn<qint64>("behind");
    QTest::addColumn<bool>("corrected");
    // The register counts whole seconds and the host's clock moves on meanwhile, so the rows
    // keep clear of the limit on the side where a second boundary could carry them over it.
    QTest::newRow("301 s behind") << qint64(301) << true;
    QTest::newRow("299 s behind") << qint64(299) << false;
    QTest::newRow("302 s ahead") << qint64(-302) << true;
    QTest::newRow("299 s ahead") << qint64(-299) << false;
}

void TestProcessingDataWrapper::clockCorrection()
{
    QFETCH(qint64, behind);
    QFETCH(bool, corrected);
    data_->getCashboxStatus();
    EmuDevice device = fx_.emu->device();
    // The offset has the opposite sign: 301 s behind is an offset of -301, and 302 s ahead, given
    // as -302, is +302.
    device.clockOffset = -behind;
    fx_.emu->setDevice(device);

    CashboxStatus status;
    const Codes codes = codesOf([&] { status = data_->getCashboxStatus(); });
    if (corrected) {
        // A correction adds 0x104 and a second 0x103 after the usual closing 0x103.
        QCOMPARE(codes.mid(codes.size() - 3), Codes({0x103, 0x104, 0x103}));
        // The status has to carry the time read after the correction; the earlier reading would be
        // at least 300 s off and miss the 60 s margin.
        QVERIFY(qAbs(status.dt().secsTo(QDateTime::currentDateTime())) < 60);
    } else {
        QCOMPARE(codes.last(), quint16(0x103));
        QVERIFY(!codes.contains(0x104));
    }
}

void TestProcessingDataWrapper::cashiersLaterEntryWins()
{
    setCashierTable({cashierRecord(1, "ivanov", "Иванов"), QByteArray(345, '\0'),
                     cashierRecord(2, "petrov", "Петров"), cashierRecord(1, "sidorov", "Сидоров")});
    const QMap<qint32, Cashier> cashiers = data_->getCashiers();
    // Four records give two cashiers: the zero-filled one adds no key 0, and the last record
    // replaces the first because both have id 1.
    QCOMPARE(cashiers.keys(), QList<qint32>({1, 2}));
    QCOMPARE(cashiers.value(1).login(), QStringLiteral("sidorov"));

    Cashier cashier;
    QVERIFY(data_->getCashier(QStringLiteral("petrov"), QStringLiteral("pw2"), cashier));
    QCOMPARE(cashier.id(), 2);
    // Both records of id 1 have the password "pw1", so it is the replaced login that makes this
    // fail. A failed lookup also resets the output, which still held petrov from the call before.
    QVERIFY(!data_->getCashier(QStringLiteral("ivanov"), QStringLiteral("pw1"), cashier));
    QCOMPARE(cashier, Cashier());
    // The table was read as cashier 255.
    QCOMPARE(fx_.fr->cashier(), 255);
    // at() returns a char, which may be signed; without the cast 0xFF would be compared as 255
    // with -1.
    QCOMPARE(fx_.requests(0x101).first().at(0), char(0xFF));
}

void TestProcessingDataWrapper::cashiersAllFailing()
{
    setCashierTable({});
    // One call covers one message, and an expected message that does not appear fails the test, so
    // exactly one is needed for each of the 20 failing reads.
    for (int i = 0; i < 20; ++i)
        QTest::ignoreMessage(QtCriticalMsg, "Ошибка чтения данных кассира: 1288");
    const Codes codes = codesOf([&] { QVERIFY(data_->getCashiers().isEmpty()); });
    // A failed read does not end the loop: 20 requests go out. The parentheses matter, as
    // Codes{20, 0x101} would be a list of two codes.
    QCOMPARE(codes, Codes(20, 0x101));
    QVERIFY(!InternalObjectSorage::hasCashiers());

    // Nothing is stored, so the next lookup reads the table again.
    setCashierTable({cashierRecord(4, "kozlov", "Козлов")});
    Cashier cashier;
    QVERIFY(data_->getCashier(4, cashier));
    QCOMPARE(cashier.login(), QStringLiteral("kozlov"));
}

void TestProcessingDataWrapper::localAddresses_data()
{
    QTest::addColumn<QList<NetworkInterfaceInfo>>("interfaces");
    QTest::addColumn<QString>("addresses");

    NetworkInterfaceInfo down = interface(QStringLiteral("eth1"), false, {"10.1.1.1"});
    down.up = false;
    QTest::newRow("loopback and link-local")
        << QList<NetworkInterfaceInfo>{interface(QStringLiteral("lo"), true, {"127.0.0.1"}),
                                       interface(QStringLiteral("eth0"), false, {"169.254.1.1"})}
        << QString();
    QTest::newRow("two interfaces") << QList<NetworkInterfaceInfo>{
        interface(QStringLiteral("eth0"), false, {"10.0.0.5", "fe80::1"}), down,
        interface(QStringLiteral("wlan0"), false,
                  {"127.0.0.2",
                   "192.168.1.2"})} << "10.0.0.5,192.168.1.2";
}

void TestProcessingDataWrapper::localAddresses()
{
    QFETCH(QList<NetworkInterfaceInfo>, interfaces);
    QFETCH(QString, addresses);
    // Captured by value because the provider stays installed after this function returns, until
    // cleanup() replaces it.
    NetworkInterfaces::setProvider([interfaces] { return interfaces; });
    QCOMPARE(ProcessingDataWrapper::localIpv4Addresses(), addresses);
    QCOMPARE(data_->getDeviceStatus().ipAddress(), addresses);
}

void TestProcessingDataWrapper::storedErrorRereadsAll()
{
    QCOMPARE(fx_.registerStorage(REG_DT), fs::REP_OK);
    QVERIFY(data_->getRegData(false).isValid());
    // This first update fills the status, so the next one measures a complete re-read, not a first
    // read.
    data_->updateFsStatus(ProcessingDataWrapper::FS_STATUS_ALL);
    const Codes complete =
        codesOf([this] { data_->updateFsStatus(ProcessingDataWrapper::FS_STATUS_ALL); });
    // With nothing missing, mask 0 reads nothing of the storage status.
    QCOMPARE(codesOf([this] { data_->updateFsStatus(0); }), Codes());

    FsFullStatus failed = InternalObjectSorage::getFsFullStatus();
    failed.setError(CoreApiConst::ErrorCode(0x502));
    InternalObjectSorage::setFsFullStatus(failed);
    // A stored error makes mask 0 behave like FS_STATUS_ALL: the same codes in the same order,
    // after which the stored error is 0 again.
    QCOMPARE(codesOf([this] { data_->updateFsStatus(0); }), complete);
    QCOMPARE(InternalObjectSorage::getFsFullStatus().error(), 0);
}

void TestProcessingDataWrapper::regDataReload()
{
    // No registration: the stored copy stays as it was.
    EmuState state = fx_.emu->state();
    state.storage.regsMade = 0;
    fx_.emu->setState(state);
    const Codes none = codesOf([this] { QVERIFY(!data_->getRegData(true).isValid()); });
    QCOMPARE(none, Codes{0x32});

    QCOMPARE(fx_.registerStorage(REG_DT), fs::REP_OK);
    state = fx_.emu->state();
    state.storage.regsMade = 1;
    fx_.emu->setState(state);
    QVERIFY(data_->getRegData(false).isValid());
    // Without the reload flag a valid stored copy is enough, and the register is not asked at all.
    QVERIFY(codesOf([this] { data_->getRegData(false); }).isEmpty());
    // A reload reads the latest registration again.
    const Codes reload = codesOf([this] { QVERIFY(data_->getRegData(true).isValid()); });
    QCOMPARE(reload.first(), quint16(0x32));
    QVERIFY(reload.size() > 1);
}

void TestProcessingDataWrapper::ofdOfUnregisteredRegister()
{
    OfdSettings stored;
    stored.setAddress(QStringLiteral("127.0.0.1"));
    stored.setPort(7777);
    // Makes sure the settings start out valid, so that the two checks below can only be met by
    // getOfd() rejecting them and clearing the stored copy as well.
    QVERIFY(stored.isValid());
    InternalObjectSorage::setOfdSettings(stored);
    QVERIFY(!data_->getOfd().isValid());
    QVERIFY(!InternalObjectSorage::getOfdSettings().isValid());
}

void TestProcessingDataWrapper::saveDocumentSignalsFirst()
{
    const RegData reg = testsupport::sampleRegistration();
    // Puts the registration straight into the storage, so none has to be made on the emulator. Its
    // number also selects the documents database, which has to exist before saveDocument().
    InternalObjectSorage::setRegData(reg);
    QVERIFY(DocsDBDbInitializer::initializeDatabase(reg.regNumber()));

    auto doc = std::make_unique<CycleOpenDoc>();
    doc->setDocNumber(41);
    doc->setFiscalCode(123456);
    doc->setDt(REG_DT);
    doc->setFsNumber(QStringLiteral("9999078900001234"));
    doc->setCycle(3);
    doc->setRegNumber(reg.regNumber());
    doc->setOwnerInn(reg.ownerInn());
    doc->setOwnerName(reg.ownerName());
    doc->setFfd(4);

    int emitted = 0;
    // Starts as true so that a signal that never comes cannot pass for a document not yet
    // archived.
    bool archivedAtSignal = true;
    connect(data_.get(), &ProcessingDataWrapper::sendToOfd, this, [&] {
        ++emitted;
        DocsDb db(reg.regNumber());
        std::unique_ptr<BaseDoc> found(db.loadDocument(41));
        archivedAtSignal = found != nullptr;
    });
    CoreTransaction tr =
        testsupport::transaction(QStringLiteral("ext-41"), CoreApiConst::OpOpenCycle, {});
    data_->saveDocument(doc.get(), tr);
    // The document is destroyed before the pool is waited for: the archiving must not depend on
    // the caller's object once saveDocument() has returned.
    doc.reset();
    QCOMPARE(emitted, 1);
    QVERIFY(!archivedAtSignal);

    // Archiving ends on the global thread pool, so the database is read only after the pool has
    // run dry.
    QThreadPool::globalInstance()->waitForDone();
    DocsDb db(reg.regNumber());
    std::unique_ptr<BaseDoc> found(db.loadDocument(41));
    QVERIFY(found);
    // The external id comes from the transaction; the document itself was not given one.
    QCOMPARE(found->externalId(), QStringLiteral("ext-41"));
    QCOMPARE(found->type(), CycleOpenDoc::DOC_TYPE);
}

QTEST_GUILESS_MAIN(TestProcessingDataWrapper)
#include "tst_processingdatawrapper.moc"
