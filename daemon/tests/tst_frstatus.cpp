/*
 * Checks how the full status summary is collected from an emulated storage: which commands are
 * sent, in what order, which failures stop the refresh, and which parts are read again later. Most
 * tests call fiscalStorage() first, adjust the phase or script one failing command, run
 * getFullFsStatus() and compare the journal of codes with the summary. The remaining tests check
 * single requests and the counters. The link is restarted for each data row, and the process-wide
 * registration cache is reset with it.
 */
#include <QtTest>

#include "fs/fscounters.h"
#include "fs/fsfullstatus.h"
#include "processing/internalobjectsorage.h"
#include "tests/emulinkfixture.h"
#include "tests/testsupport.h"

using testsupport::hex;

namespace {

using Codes = QList<quint16>;

const QString CASHBOX_SERIAL = QStringLiteral("0000000000123456");
// The code scripted for a failing command, so a test can tell it from errors the wrapper sets
// itself.
const quint16 FS_FAILURE = 0x502;

// A registration in the process-wide cache, which the refresh must not consult: the flags its
// caller passes decide alone.
void cacheRegistration(bool offline, bool marked)
{
    RegData reg;
    reg.setOfflineMode(offline);
    reg.extFlags().setLabledProducts(marked);
    InternalObjectSorage::setRegData(reg);
}

} // namespace

// The status object is local to each test, so what one refresh leaves behind reaches another only
// where a test calls it repeatedly.
class TestFrStatus : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void refreshOrder_data();
    void refreshOrder();
    void refreshOfCompleteSummary();
    void refreshInErrorRereadsFirstParts();
    void refreshStops_data();
    void refreshStops();
    void refreshTolerates_data();
    void refreshTolerates();
    void versionTypeFlag_data();
    void versionTypeFlag();
    void requests_data();
    void requests();
    void counters();
    void countersOfWrongSize();

private:
    // Phase 3 (fiscal mode) with a register serial in the registration.
    void fiscalStorage();

    EmuLinkFixture link_;
};

void TestFrStatus::initTestCase()
{
    testsupport::useCLocale();
}

void TestFrStatus::init()
{
    QVERIFY(link_.start());
}

void TestFrStatus::cleanup()
{
    link_.stop();
    // The cache belongs to the process and outlives the link, so a registration left here would
    // reach the next test.
    InternalObjectSorage::resetRegData();
}

void TestFrStatus::fiscalStorage()
{
    // Works on a copy of the state, which takes effect with setState() below.
    EmuState state = link_.emu().state();
    state.phase = 3;
    // One registration whose records hold the register serial (1013, 16 bytes).
    EmuRegistration registration;
    registration.docNumber = 1;
    // The header is f5 03 for tag 1013 and 10 00 for length 16, both low byte first. The length is
    // fixed here, so the serial must stay at 16 characters.
    registration.records = QByteArray::fromHex("f5031000") + CASHBOX_SERIAL.toLatin1();
    state.archive.registrations.append(registration);
    link_.emu().setState(state);
}

void TestFrStatus::refreshOrder_data()
{
    QTest::addColumn<quint8>("phase");
    QTest::addColumn<bool>("offlineFlag");
    QTest::addColumn<quint32>("flags1290");
    QTest::addColumn<bool>("cachedOffline");
    QTest::addColumn<bool>("cachedMarked");
    QTest::addColumn<Codes>("codes");
    // These ten commands are expected in both phases used here. Phase 3 adds 0x20 and 0x44, and
    // 0xBA follows when the flags passed in contain 0x100 and not the offline mode.
    const Codes base{0x31, 0x3A, 0x30, 0x32, 0x3B, 0x33, 0x3F, 0x3D, 0x10, 0x100};
    QTest::newRow("fiscal, online, marked goods")
        << quint8(3) << false << 0x100u << false << true << (base + Codes{0x20, 0x44, 0xBA});
    QTest::newRow("offline mode flag")
        << quint8(3) << true << 0x100u << false << true << (base + Codes{0x20, 0x44});
    QTest::newRow("no marked goods in the flags")
        << quint8(3) << false << 0x20u << false << true << (base + Codes{0x20, 0x44});
    // Here and in the next row the cache contradicts the arguments, and the codes must still match
    // the first row.
    QTest::newRow("cached registration offline is not asked")
        << quint8(3) << false << 0x100u << true << true << (base + Codes{0x20, 0x44, 0xBA});
    QTest::newRow("cached registration without marked goods is not asked")
        << quint8(3) << false << 0x100u << false << false << (base + Codes{0x20, 0x44, 0xBA});
    QTest::newRow("not fiscal") << quint8(1) << false << 0x100u << false << true << base;
}

void TestFrStatus::refreshOrder()
{
    QFETCH(quint8, phase);
    QFETCH(bool, offlineFlag);
    QFETCH(quint32, flags1290);
    QFETCH(bool, cachedOffline);
    QFETCH(bool, cachedMarked);
    QFETCH(Codes, codes);
    // Has to come before the row's phase is set, because it sets phase 3 itself.
    fiscalStorage();
    EmuState state = link_.emu().state();
    state.phase = phase;
    link_.emu().setState(state);
    cacheRegistration(cachedOffline, cachedMarked);

    FsFullStatus status;
    const fs::RegFlags flags = offlineFlag ? fs::RegFlags(fs::RegFlag::Offline) : fs::RegFlags();
    QCOMPARE(link_.fr().getFullFsStatus(status, flags, RegistrationFlags1290(flags1290)),
             fs::RepCode(0));
    QCOMPARE(link_.codes(), codes);
    QCOMPARE(status.error(), 0);
    QCOMPARE(status.serial(), QStringLiteral("0000000000000001"));
    QCOMPARE(status.version(), QStringLiteral("emu-fs-1.0"));
    QCOMPARE(status.release(), QStringLiteral("EMU FS RELEASE 1"));
    QCOMPARE(status.lifeTime().expiredDays(), 1000);
    QCOMPARE(status.supportedFfd(), quint8(4));
    QVERIFY(status.hasMemResource());
    QVERIFY(status.hasCycle());
    // The payload is a date and time in five bytes. value(0) gives an empty array if the command
    // was not sent, so the check fails instead of reading past the list.
    QCOMPARE(link_.requests(0x3B).value(0).size(), 5);
    if (codes.contains(0x44)) {
        // The registration made (1), then tag 1013.
        QCOMPARE(link_.requests(0x44), QList<QByteArray>{hex("01 f5 03")});
        QCOMPARE(status.cashboxSerial(), CASHBOX_SERIAL);
        QVERIFY(status.hasTransport());
    }
    // The notification part is present exactly when 0xBA was expected.
    QCOMPARE(status.hasNotifications(), codes.contains(0xBA));
}

void TestFrStatus::refreshOfCompleteSummary()
{
    fiscalStorage();
    // The days fail on the first refresh and stay -1; everything else goes on.
    link_.script(0x3B, FS_FAILURE);
    FsFullStatus status;
    const RegistrationFlags1290 marked(0x100);
    QCOMPARE(link_.fr().getFullFsStatus(status, fs::RegFlags(), marked), fs::RepCode(0));
    QCOMPARE(status.lifeTime().expiredDays(), -1);
    QVERIFY(link_.codes().contains(0xBA));
    QCOMPARE(status.error(), 0);

    link_.emu().clearJournal();
    // The scripted failure is used up, so the second refresh asks for the one part still absent,
    // the days, and gets 1000.
    QCOMPARE(link_.fr().getFullFsStatus(status, fs::RegFlags(), marked), fs::RepCode(0));
    QCOMPARE(link_.codes(), Codes{0x3B});
    QCOMPARE(status.lifeTime().expiredDays(), 1000);

    // Now every part is there, so the refresh succeeds without sending a command.
    link_.emu().clearJournal();
    QCOMPARE(link_.fr().getFullFsStatus(status, fs::RegFlags(), marked), fs::RepCode(0));
    QCOMPARE(link_.codes(), Codes());
}

void TestFrStatus::refreshInErrorRereadsFirstParts()
{
    fiscalStorage();
    FsFullStatus status;
    const RegistrationFlags1290 marked(0x100);
    QCOMPARE(link_.fr().getFullFsStatus(status, fs::RegFlags(), marked), fs::RepCode(0));
    // An error set on a complete summary makes the next refresh distrust the first ten parts,
    // though all of them are filled.
    status.setError(fs::RepCode(0x1FD));
    link_.emu().clearJournal();
    QCOMPARE(link_.fr().getFullFsStatus(status, fs::RegFlags(), marked), fs::RepCode(0));
    // The exchange, register serial and notification parts are there: not read again.
    QCOMPARE(link_.codes(), (Codes{0x31, 0x3A, 0x30, 0x32, 0x3B, 0x33, 0x3F, 0x3D, 0x10, 0x100}));
    // A successful refresh clears the error.
    QCOMPARE(status.error(), 0);
}

void TestFrStatus::refreshStops_data()
{
    QTest::addColumn<quint16>("failing");
    // What status.error() must hold afterwards. It is separate from the returned code, which is
    // FS_FAILURE in every row.
    QTest::addColumn<int>("error");
    QTest::addColumn<Codes>("codes");
    // The error a summary carries before it has been read. Failures of 0x33 and 0x3F are returned
    // but leave this value in place.
    const int unread = CoreApiConst::ErrEmptyFsStatus;
    // In each row the list of codes ends with the failing command: nothing may be sent after it.
    QTest::newRow("0x31 stores its code") << quint16(0x31) << int(FS_FAILURE) << Codes{0x31};
    QTest::newRow("0x30 stores its code")
        << quint16(0x30) << int(FS_FAILURE) << Codes{0x31, 0x3A, 0x30};
    QTest::newRow("0x33 keeps the stored error")
        << quint16(0x33) << unread << Codes{0x31, 0x3A, 0x30, 0x32, 0x3B, 0x33};
    QTest::newRow("0x3F keeps the stored error")
        << quint16(0x3F) << unread << Codes{0x31, 0x3A, 0x30, 0x32, 0x3B, 0x33, 0x3F};
    QTest::newRow("0x10 stores its code")
        << quint16(0x10) << int(FS_FAILURE)
        << Codes{0x31, 0x3A, 0x30, 0x32, 0x3B, 0x33, 0x3F, 0x3D, 0x10};
    QTest::newRow("0x20 stores its code")
        << quint16(0x20) << int(FS_FAILURE)
        << Codes{0x31, 0x3A, 0x30, 0x32, 0x3B, 0x33, 0x3F, 0x3D, 0x10, 0x100, 0x20};
}

void TestFrStatus::refreshStops()
{
    QFETCH(quint16, failing);
    QFETCH(int, error);
    QFETCH(Codes, codes);
    fiscalStorage();
    link_.script(failing, FS_FAILURE);
    FsFullStatus status;
    QCOMPARE(link_.fr().getFullFsStatus(status, fs::RegFlags(), RegistrationFlags1290(0x100)),
             fs::RepCode(FS_FAILURE));
    QCOMPARE(link_.codes(), codes);
    QCOMPARE(status.error(), error);
}

// Failures that do not stop the refresh or mark the summary as failed. The returned code is that
// of the last command, so a failure shows there only if nothing succeeded after it.
void TestFrStatus::refreshTolerates_data()
{
    QTest::addColumn<quint16>("failing");
    QTest::addColumn<quint8>("phase");
    QTest::addColumn<quint32>("flags1290");
    QTest::addColumn<quint16>("result");
    QTest::addColumn<Codes>("codes");
    const Codes base{0x31, 0x3A, 0x30, 0x32, 0x3B, 0x33, 0x3F, 0x3D, 0x10, 0x100};
    // Phase 1 ends the refresh with 0x100, so its failure is what the caller gets.
    QTest::newRow("0x100 last") << quint16(0x100) << quint8(1) << 0u << FS_FAILURE << base;
    QTest::newRow("0x44 last") << quint16(0x44) << quint8(3) << 0u << FS_FAILURE
                               << (base + Codes{0x20, 0x44});
    // The success of 0xBA follows the failure of 0x44, so the result is 0 although the register
    // serial is absent.
    QTest::newRow("0x44, then 0xBA")
        << quint16(0x44) << quint8(3) << 0x100u << quint16(0) << (base + Codes{0x20, 0x44, 0xBA});
}

void TestFrStatus::refreshTolerates()
{
    QFETCH(quint16, failing);
    QFETCH(quint8, phase);
    QFETCH(quint32, flags1290);
    QFETCH(quint16, result);
    QFETCH(Codes, codes);
    fiscalStorage();
    EmuState state = link_.emu().state();
    state.phase = phase;
    link_.emu().setState(state);
    link_.script(failing, FS_FAILURE);
    FsFullStatus status;
    QCOMPARE(link_.fr().getFullFsStatus(status, fs::RegFlags(), RegistrationFlags1290(flags1290)),
             fs::RepCode(result));
    QCOMPARE(link_.codes(), codes);
    QCOMPARE(status.error(), 0);
    // Holds in all rows: either 0x44 failed, or phase 1 did not ask for it.
    QVERIFY(status.cashboxSerial().isEmpty());
}

void TestFrStatus::versionTypeFlag_data()
{
    QTest::addColumn<quint8>("typeByte");
    QTest::addColumn<bool>("release");
    // Zero alone means a debug storage; any other value, tried here with 1 and 7, counts as a
    // release.
    QTest::newRow("type byte 0: debug storage") << quint8(0) << false;
    QTest::newRow("type byte 1") << quint8(1) << true;
    QTest::newRow("type byte 7") << quint8(7) << true;
}

void TestFrStatus::versionTypeFlag()
{
    QFETCH(quint8, typeByte);
    QFETCH(bool, release);
    link_.storage([typeByte](EmuStorage &s) { s.versionType = typeByte; });
    QString version;
    bool type = false;
    QCOMPARE(link_.fr().getFsVersion(version, type), fs::RepCode(0));
    QCOMPARE(type, release);
    FsFullStatus status;
    // The result is not compared, since this test is about the type flag reaching the summary.
    link_.fr().getFullFsStatus(status, fs::RegFlags(), RegistrationFlags1290());
    QCOMPARE(status.isRelease(), release);
}

void TestFrStatus::requests_data()
{
    QTest::addColumn<quint16>("code");
    QTest::addColumn<QByteArray>("sent");
    QTest::newRow("0x21 connected") << quint16(0x21) << hex("01");
    QTest::newRow("0x24 cancel") << quint16(0x24) << QByteArray();
    QTest::newRow("0x36 type 1") << quint16(0x36) << hex("01");
    // Year since 2000, month, day, hour and minute, one byte each: 26, 3, 1, 22, 13 for 2026-03-01
    // 22:13.
    QTest::newRow("0x3B date") << quint16(0x3B) << hex("1a 03 01 16 0d");
    QTest::newRow("0x35 dump") << quint16(0x35) << QByteArray();
}

void TestFrStatus::requests()
{
    QFETCH(quint16, code);
    QFETCH(QByteArray, sent);
    FsWrapper &fr = link_.fr();
    // Cashier and password are set, yet the expected payloads contain neither.
    fr.setCashier(3);
    fr.setPassword(7);
    FsCounters counters;
    QByteArray dump;
    quint32 days = 0;
    // A new data row needs a case here, because without one no call is made and the final
    // comparison finds no request.
    switch (code) {
    case 0x21:
        QCOMPARE(fr.setConnectionStatus(true), fs::RepCode(0));
        QVERIFY(link_.storage().connected);
        break;
    case 0x24:
        QCOMPARE(fr.cancelMessageReading(), fs::RepCode(0));
        break;
    case 0x36:
        QCOMPARE(fr.getCounters(1, counters), fs::RepCode(0));
        break;
    case 0x3B:
        QCOMPARE(fr.getExpiredDays(days, QDateTime(QDate(2026, 3, 1), QTime(22, 13))),
                 fs::RepCode(0));
        QCOMPARE(days, 1000u);
        break;
    case 0x35:
        QCOMPARE(fr.getErrorDump(dump), fs::RepCode(0));
        QCOMPARE(dump, hex("01 02 03 04 05"));
        break;
    }
    // Compares the full list, so the command must have been sent exactly once.
    QCOMPARE(link_.requests(code), QList<QByteArray>{sent});
}

void TestFrStatus::counters()
{
    link_.storage([](EmuStorage &s) {
        // Type 1 is counted as debit and type 2 as debit refund: 12345 + 655 makes 13000 over two
        // receipts, and the third receipt adds 100 to the refunds.
        s.addReceipt(1, 12345);
        s.addReceipt(1, 655);
        s.addReceipt(2, 100);
    });
    FsCounters counters;
    QCOMPARE(link_.fr().getCounters(0, counters), fs::RepCode(0));
    QCOMPARE(counters.type(), quint8(0));
    QCOMPARE(counters.count(), 3u);
    QCOMPARE(counters.debit().count(), 2u);
    QCOMPARE(counters.debit().totalAmount(), testsupport::money(13000));
    QCOMPARE(counters.debitRefund().count(), 1u);
    QCOMPARE(counters.debitRefund().totalAmount(), testsupport::money(100));
    QCOMPARE(counters.credit().count(), 0u);
}

void TestFrStatus::countersOfWrongSize()
{
    link_.storage([](EmuStorage &s) { s.addReceipt(1, 500); });
    FsCounters counters;
    // Fills the object first, so that the failed call below has old values to remove.
    QCOMPARE(link_.fr().getCounters(0, counters), fs::RepCode(0));
    QCOMPARE(counters.count(), 1u);
    // The answer reports success but its 353 bytes are not a size the wrapper accepts, so it
    // returns 0x5FD.
    link_.script(0x36, 0, QByteArray(353, '\x01'));
    QCOMPARE(link_.fr().getCounters(1, counters), fs::RepCode(0x5FD));
    // After the failure the counters must equal an empty object that carries the requested type 1;
    // the receipt counted before must be gone.
    FsCounters cleared;
    cleared.setType(1);
    QCOMPARE(counters, cleared);
}

QTEST_GUILESS_MAIN(TestFrStatus)
#include "tst_frstatus.moc"
