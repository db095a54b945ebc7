/*
 * Drives the register wrapper against an emulated register and checks both ends of a command: the
 * code and values the wrapper hands back, and the request bytes found in the emulator's journal.
 * QtTest calls init() and cleanup() around every test function and data row, so the fixture is
 * started and stopped for a single case. Tests that compare a request prefix set cashier and
 * password first, since the prefix is one cashier byte followed by the password as four
 * little-endian bytes. Replies are scripted by command number, while device fields change through
 * a copy taken with device() and put back with setDevice().
 */
#include <QtTest>

#include "data/cashier.h"
#include "data/cashstatusdata.h"
#include "data/modeldata.h"
#include "fr/frwrapper.h"
#include "tests/frfixture.h"
#include "tests/testsupport.h"

using Entry = RegisterEmulator::JournalEntry;
using Fixture = FrFixture;
using testsupport::hex;

namespace {

// Filled by captureHandler and kept between tests, so a test has to clear it before installing the
// handler, or it would search older messages too.
QStringList captured;

void captureHandler(QtMsgType, const QMessageLogContext &, const QString &message)
{
    captured << message;
}

} // namespace

class TestFrDevice : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void writeSerial_data();
    void writeSerial();
    void writeDtPrefix_data();
    void writeDtPrefix();
    void clockRoundTrip();
    void cycleDts();
    void identity();
    void firmwareVersionSize();
    void cashierTableKeepsSecretsOutOfTheLog();
    void catalogueIndexOutside();
    void settings();
    void cash();
    void cashPastTheDrawersSums();
    void printerStatus();
    void onlySent();

private:
    QTemporaryDir dir_;
    FrFixture fx_;
};

void TestFrDevice::initTestCase()
{
    testsupport::useCLocale();
    QVERIFY(dir_.isValid());
}

void TestFrDevice::init()
{
    const QString error = fx_.start(dir_.path());
    QVERIFY2(error.isEmpty(), qPrintable(error));
}

void TestFrDevice::cleanup()
{
    fx_.stop();
}

void TestFrDevice::writeSerial_data()
{
    QTest::addColumn<QString>("serial");
    QTest::addColumn<quint16>("result");
    QTest::addColumn<QByteArray>("sent");
    QTest::newRow("blanks around") << " 12345678 " << quint16(0) << hex("31 32 33 34 35 36 37 38");
    // An empty sent column means that the wrapper must refuse the serial itself, with 0x116 and
    // without a request. Nine digits are one more than the eight accepted in the row above.
    QTest::newRow("nine digits") << "123456789" << quint16(0x116) << QByteArray();
    QTest::newRow("zero") << "0" << quint16(0x116) << QByteArray();
    QTest::newRow("letter") << "12a4" << quint16(0x116) << QByteArray();
    QTest::newRow("empty") << "  " << quint16(0x116) << QByteArray();
    QTest::newRow("sign") << "+123" << quint16(0x116) << QByteArray();
}

void TestFrDevice::writeSerial()
{
    QFETCH(QString, serial);
    QFETCH(quint16, result);
    QFETCH(QByteArray, sent);
    fx_.fr->setCashier(3);
    fx_.fr->setPassword(7);
    QCOMPARE(fx_.fr->writeSerial(serial), fs::RepCode(result));
    const QList<QByteArray> sentRequests = fx_.requests(0x13F);
    if (sent.isEmpty()) {
        QVERIFY(sentRequests.isEmpty());
        return;
    }
    QCOMPARE(sentRequests.size(), 1);
    // Cashier 3 is the byte 03 and password 7 is 07 00 00 00; the digits follow as plain ASCII
    // with the blanks trimmed, "1" being 31.
    QCOMPARE(sentRequests.first(), hex("03 07 00 00 00") + sent);
    QCOMPARE(fx_.emu->device().serial, QByteArray("12345678"));
}

void TestFrDevice::writeDtPrefix_data()
{
    QTest::addColumn<int>("password");
    QTest::addColumn<QByteArray>("prefix");
    // With password 0 the cashier set by the test is replaced as well: the first byte is ff, not
    // 03.
    QTest::newRow("password 0 takes the fallback") << 0 << hex("ff 03 7e 1c 5a");
    QTest::newRow("password 7") << 7 << hex("03 07 00 00 00");
}

void TestFrDevice::writeDtPrefix()
{
    QFETCH(int, password);
    QFETCH(QByteArray, prefix);
    fx_.fr->setCashier(3);
    fx_.fr->setPassword(password);
    // The wall-clock fields are sent as if they were UTC, so the expected bytes hold in whatever
    // time zone the test runs: 1772403200 is 0x69a4ba00, low byte first 00 ba a4 69.
    const QDateTime clock(QDate(2026, 3, 1), QTime(22, 13, 20), Qt::LocalTime);
    QCOMPARE(fx_.fr->writeDt(clock), fs::RepCode(0));
    const QList<QByteArray> sent = fx_.requests(0x104);
    QCOMPARE(sent.size(), 1);
    // 2026-03-01 22:13:20 counted as UTC.
    QCOMPARE(sent.first(), prefix + hex("00 ba a4 69"));
}

void TestFrDevice::clockRoundTrip()
{
    // The register's count 1772403200 reads 2026-03-01 22:13:20 as UTC.
    EmuDevice device = fx_.emu->device();
    QVERIFY(device.clockOffset == 0);
    RegisterEmulator::Scripted reply;
    reply.data = hex("00 ba a4 69");
    // The script must serve one call only. The second readDt() below has to reach the emulated
    // clock again; a lasting script would answer 2026-03-01 instead of 2030-07-15.
    fx_.emu->setScripted(0x103, reply);
    QDateTime clock;
    QCOMPARE(fx_.fr->readDt(clock), fs::RepCode(0));
    QCOMPARE(clock.timeSpec(), Qt::LocalTime);
    QCOMPARE(clock.date(), QDate(2026, 3, 1));
    QCOMPARE(clock.time(), QTime(22, 13, 20));
    QCOMPARE(fx_.fr->writeDt(clock), fs::RepCode(0));
    QCOMPARE(fx_.requests(0x104).first().mid(5), hex("00 ba a4 69"));

    // Against the emulated clock: set a wall-clock time, read back the same wall-clock time.
    const QDateTime set(QDate(2030, 7, 15), QTime(9, 30, 0), Qt::LocalTime);
    QCOMPARE(fx_.fr->writeDt(set), fs::RepCode(0));
    QCOMPARE(fx_.fr->readDt(clock), fs::RepCode(0));
    QCOMPARE(clock.date(), set.date());
    // The emulated clock runs on between the two calls, so the time is only compared within an
    // hour; 09:30 lies far enough from midnight for the date to be compared exactly.
    QVERIFY(qAbs(clock.time().secsTo(set.time())) < 3600);
}

void TestFrDevice::cycleDts()
{
    EmuDevice device = fx_.emu->device();
    device.cycleOpen = 1772403200;
    device.cycleClose = 0;
    fx_.emu->setDevice(device);
    QDateTime open(QDateTime::currentDateTime());
    QDateTime close(QDateTime::currentDateTime());
    QCOMPARE(fx_.fr->readCycleDts(open, close), fs::RepCode(0));
    QCOMPARE(open, QDateTime(QDate(2026, 3, 1), QTime(22, 13, 20), Qt::UTC));
    // QDateTime compares instants, so the equality above would pass for a local time as well; the
    // UTC spec needs its own check.
    QCOMPARE(open.timeSpec(), Qt::UTC);
    QVERIFY(close.isNull());
    QCOMPARE(fx_.requests(0x100).first(), QByteArray());

    // A short reply reads only the bytes it holds.
    RegisterEmulator::Scripted reply;
    // The first four bytes fill open. The single byte 01 left for close is not enough for a count
    // and is dropped, not read as one second after the epoch.
    reply.data = hex("00 ba a4 69 01");
    fx_.emu->setScripted(0x100, reply);
    QCOMPARE(fx_.fr->readCycleDts(open, close), fs::RepCode(0));
    QVERIFY(open.isValid());
    QVERIFY(close.isNull());
}

void TestFrDevice::identity()
{
    ModelData model;
    QCOMPARE(fx_.fr->readModelData(model), fs::RepCode(0));
    QCOMPARE(model.model(), quint16(7));
    QCOMPARE(model.modelName(), QStringLiteral("EMU-01"));
    QCOMPARE(model.version(), QStringLiteral("010"));

    RegisterEmulator::Scripted shortModel;
    shortModel.data = QByteArray(65, 'x');
    fx_.emu->setScripted(0x131, shortModel);
    QCOMPARE(fx_.fr->readModelData(model), fs::RepCode(0x1FC));
    QCOMPARE(model, ModelData());

    EmuDevice device = fx_.emu->device();
    device.firmware = hex("01 02 03");
    device.dsnValue = -2;
    device.deviceSerial = "SN-77";
    fx_.emu->setDevice(device);
    QString text;
    quint32 versionCode = 0;
    qint64 value = 0;
    QByteArray serial("old");
    QCOMPARE(fx_.fr->readDsn(text, versionCode, value, serial), fs::RepCode(0));
    QCOMPARE(text, QStringLiteral("1.2.3"));
    QCOMPARE(versionCode, 0x010203u);
    QCOMPARE(value, qint64(-2));
    QCOMPARE(serial, QByteArray("SN-77"));

    // A short reply: the bytes missing read as 0, the serial is empty.
    RegisterEmulator::Scripted shortDsn;
    // The first three bytes make "4.5.6"; the 07 after them must not turn up in value, which reads
    // 0. The serial filled by the read above shows that the call empties it.
    shortDsn.data = hex("04 05 06 07");
    fx_.emu->setScripted(0x132, shortDsn);
    QCOMPARE(fx_.fr->readDsn(text, versionCode, value, serial), fs::RepCode(0));
    QCOMPARE(text, QStringLiteral("4.5.6"));
    QCOMPARE(value, qint64(0));
    QVERIFY(serial.isEmpty());
}

void TestFrDevice::firmwareVersionSize()
{
    QString version(QStringLiteral("old"));
    QCOMPARE(fx_.fr->readFirmwareVersion(version), fs::RepCode(0));
    QCOMPARE(version, QStringLiteral("2.10.200"));

    RegisterEmulator::Scripted reply;
    // The bytes 02 0a c8 would read 2.10.200, but a fourth byte makes the size wrong. The wrapper
    // refuses the whole reply and empties the version instead of taking the first three bytes.
    reply.data = hex("02 0a c8 00");
    fx_.emu->setScripted(0x133, reply);
    QCOMPARE(fx_.fr->readFirmwareVersion(version), fs::RepCode(0x1FC));
    QVERIFY(version.isEmpty());
}

void TestFrDevice::cashierTableKeepsSecretsOutOfTheLog()
{
    fx_.fr->setCashier(255);
    fx_.fr->setPassword(int(0x5A1C7E03));
    captured.clear();
    const QtMessageHandler previous = qInstallMessageHandler(captureHandler);
    QList<QByteArray> records;
    for (int i = 1; i <= EmuDevice::CASHIER_COUNT; ++i) {
        QByteArray record;
        const fs::RepCode code = fx_.fr->readDirectory(1, quint8(i), record);
        // A failed check would leave the function at once, with captureHandler still installed, so
        // the loop only breaks here and the record count is checked after the old handler is back.
        if (code != fs::REP_OK)
            break;
        records << record;
    }
    qInstallMessageHandler(previous);
    QCOMPARE(records.size(), EmuDevice::CASHIER_COUNT);
    QCOMPARE(records.at(2), EmuDevice::cashierRecord(3));
    Cashier cashier;
    QVERIFY(cashier.parse(records.at(2)));
    QCOMPARE(cashier.name(), QStringLiteral("cashier3"));

    const QString log = captured.join(QLatin1Char('\n'));
    for (int i = 1; i <= EmuDevice::CASHIER_COUNT; ++i) {
        const QByteArray record = EmuDevice::cashierRecord(i);
        QVERIFY2(!log.contains(QString::fromLatin1(record.mid(301, 8).replace('\0', ""))),
                 "a cashier password reached the log");
        QVERIFY2(!log.contains(QString::fromLatin1(record.mid(5, 4).toHex(' '))),
                 "a cashier PIN reached the log");
    }
    QVERIFY(!log.contains(QStringLiteral("03 7e 1c 5a")));

    // Cashier 0 and password 0 go as they are.
    fx_.fr->setCashier(0);
    fx_.fr->setPassword(0);
    QByteArray record;
    QCOMPARE(fx_.fr->readDirectory(1, 1, record), fs::RepCode(0));
    // last() picks the newest request, as the loop above left its own in the journal. Unlike
    // writeDt(), readDirectory() has no fallback for password 0: five zero bytes go out, then
    // table 1 and index 1.
    QCOMPARE(fx_.requests(0x101).last(), hex("00 00 00 00 00 01 01"));
}

void TestFrDevice::catalogueIndexOutside()
{
    QByteArray record("old");
    QCOMPARE(fx_.fr->readDirectory(1, 21, record), fs::RepCode(0x508));
    QVERIFY(record.isEmpty());
    QCOMPARE(fx_.fr->readDirectory(1, 0, record), fs::RepCode(0x508));

    fx_.fr->setCashier(1);
    fx_.fr->setPassword(2);
    const QByteArray written = EmuDevice::cashierRecord(5).replace(13, 7, "petrova");
    // writeDirectory() takes no index. The request carries only the table number and the record,
    // and reading index 5 back shows that the register finds the place from the record itself.
    QCOMPARE(fx_.fr->writeDirectory(1, written), fs::RepCode(0));
    QCOMPARE(fx_.requests(0x102).first(), hex("01 02 00 00 00 01") + written);
    QCOMPARE(fx_.fr->readDirectory(1, 5, record), fs::RepCode(0));
    QCOMPARE(record, written);
}

void TestFrDevice::settings()
{
    fx_.fr->setCashier(2);
    fx_.fr->setPassword(9);
    QByteArray value("old");
    QCOMPARE(fx_.fr->readFrSettings(4, value), fs::RepCode(0x508));
    QVERIFY(value.isEmpty());
    QCOMPARE(fx_.fr->writeFrSettings(4, hex("0a 0b")), fs::RepCode(0));
    QCOMPARE(fx_.fr->writePrinterSettings(4, hex("0c")), fs::RepCode(0));
    QCOMPARE(fx_.fr->readFrSettings(4, value), fs::RepCode(0));
    QCOMPARE(value, hex("0a 0b"));
    QCOMPARE(fx_.fr->readPrinterSettings(4, value), fs::RepCode(0));
    QCOMPARE(value, hex("0c"));
    const QList<Entry> journal = fx_.emu->journal();
    QCOMPARE(Fixture::requests(journal, 0x141).first(), hex("02 09 00 00 00 04 0a 0b"));
    QCOMPARE(Fixture::requests(journal, 0x1C2).first(), hex("02 09 00 00 00 04 0c"));
    QCOMPARE(Fixture::requests(journal, 0x140).first(), hex("02 09 00 00 00 04"));
    QCOMPARE(Fixture::requests(journal, 0x1C1).first(), hex("02 09 00 00 00 04"));
}

void TestFrDevice::cash()
{
    fx_.fr->setCashier(3);
    fx_.fr->setPassword(7);
    // 150.25 at a scale of 100 is 15025, or 0x3ab1, sent as eight little-endian bytes after the
    // prefix.
    QCOMPARE(fx_.fr->cashIn(FixNumber(100, 150.25)), fs::RepCode(0));
    QCOMPARE(fx_.requests(0x1A3).first(), hex("03 07 00 00 00") + hex("b1 3a 00 00 00 00 00 00"));
    QCOMPARE(fx_.fr->cashOut(testsupport::money(5025)), fs::RepCode(0));
    // More than the drawer holds: the register refuses, the caller shows it as 0x50.
    QCOMPARE(fx_.fr->cashOut(testsupport::money(10001)), fs::RepCode(0x128));

    CashStatusData cash;
    QCOMPARE(fx_.fr->readCashStatus(cash), fs::RepCode(0));
    CashStatusData expected;
    // One cash-in of 15025 and one cash-out of 5025 appear in two identical blocks of 2-byte
    // counts and 8-byte sums, followed by the 10000 left. The refused cash-out has no trace in
    // them.
    expected.parseFsData(hex("0100 b13a000000000000 0100 a113000000000000"
                             "0100 b13a000000000000 0100 a113000000000000"
                             "1027000000000000"));
    QCOMPARE(cash, expected);

    // A failed read leaves every count and sum at 0; a short reply reads what it holds.
    RegisterEmulator::Scripted failed;
    failed.result = 0x501;
    fx_.emu->setScripted(0x1A2, failed);
    QCOMPARE(fx_.fr->readCashStatus(cash), fs::RepCode(0x501));
    QCOMPARE(cash, CashStatusData());
    RegisterEmulator::Scripted shortReply;
    // 02 00 is a whole count; the lone 05 is only part of an eight-byte sum and must be dropped,
    // so the reply equals one without it.
    shortReply.data = hex("02 00 05");
    fx_.emu->setScripted(0x1A2, shortReply);
    QCOMPARE(fx_.fr->readCashStatus(cash), fs::RepCode(0));
    expected = CashStatusData();
    expected.parseFsData(hex("02 00"));
    QCOMPARE(cash, expected);
}

// Two cash-ins whose sum passes the drawer's 64-bit sums: the second is refused as a parameter
// the register cannot take, and the drawer stays as the first left it.
void TestFrDevice::cashPastTheDrawersSums()
{
    // 2^62 fits a signed 64-bit sum, but twice that is 2^63, one more than the largest value.
    // Little-endian, 2^62 is seven zero bytes and 40.
    const qint64 half = qint64(1) << 62;
    QCOMPARE(fx_.fr->cashIn(testsupport::money(half)), fs::RepCode(0));
    CashStatusData before;
    QCOMPARE(fx_.fr->readCashStatus(before), fs::RepCode(0));
    QCOMPARE(fx_.fr->cashIn(testsupport::money(half)), fs::RepCode(0x509));
    CashStatusData after;
    QCOMPARE(fx_.fr->readCashStatus(after), fs::RepCode(0));
    QCOMPARE(after, before);
    CashStatusData expected;
    expected.parseFsData(hex("0100 0000000000000040 0000 0000000000000000"
                             "0100 0000000000000040 0000 0000000000000000"
                             "0000000000000040"));
    QCOMPARE(after, expected);
}

void TestFrDevice::printerStatus()
{
    QCOMPARE(fx_.fr->getPrinterStatus(), fs::RepCode(0));
    EmuDevice device = fx_.emu->device();
    device.printerStatus = 0x1C3;
    fx_.emu->setDevice(device);
    QCOMPARE(fx_.fr->getPrinterStatus(), fs::RepCode(0x1C3));
    QCOMPARE(fx_.requests(0x1C0).first(), QByteArray());
}

void TestFrDevice::onlySent()
{
    fx_.fr->setCashier(3);
    fx_.fr->setPassword(7);
    QCOMPARE(fx_.fr->send1B1(2, hex("aa bb")), fs::RepCode(0));
    // -1 goes as four ff bytes, a 32-bit value, whereas the 2 above takes a single byte before the
    // data.
    QCOMPARE(fx_.fr->send1B2(-1), fs::RepCode(0));
    const QList<Entry> journal = fx_.emu->journal();
    QCOMPARE(Fixture::requests(journal, 0x1B1).first(), hex("03 07 00 00 00 02 aa bb"));
    QCOMPARE(Fixture::requests(journal, 0x1B2).first(), hex("03 07 00 00 00 ff ff ff ff"));
}

QTEST_GUILESS_MAIN(TestFrDevice)
#include "tst_frdevice.moc"
