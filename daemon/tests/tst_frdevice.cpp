#include <QtTest>

#include "data/cashier.h"
#include "data/cashstatusdata.h"
#include "data/modeldata.h"
#include "fr/frwrapper.h"
#include "registeremulator.h"
#include "tests/testsupport.h"

using Entry = RegisterEmulator::JournalEntry;
using testsupport::hex;

namespace {

QStringList captured;

void captureHandler(QtMsgType, const QMessageLogContext &, const QString &message)
{
    captured << message;
}

// The requests of one command the register received, in order.
QList<QByteArray> requests(const QList<Entry> &journal, quint16 code)
{
    QList<QByteArray> out;
    for (const Entry &e : journal) {
        if (e.direction == QLatin1String("in") && e.kind == QLatin1String("frame")
            && e.code == code)
            out << e.data;
    }
    return out;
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
    void printerStatus();
    void onlySent();

private:
    QTemporaryDir dir_;
    std::unique_ptr<RegisterEmulator> emu_;
    std::unique_ptr<FsWrapper> fr_;
};

void TestFrDevice::initTestCase()
{
    testsupport::useCLocale();
    QVERIFY(dir_.isValid());
}

void TestFrDevice::init()
{
    const QString link = dir_.filePath(QStringLiteral("ttyFR0"));
    emu_ = std::make_unique<RegisterEmulator>();
    QString error;
    QVERIFY2(emu_->startThread(link, &error), qPrintable(error));
    fr_ = std::make_unique<FsWrapper>();
    QVERIFY(fr_->open(link));
}

void TestFrDevice::cleanup()
{
    fr_.reset();
    emu_.reset();
}

void TestFrDevice::writeSerial_data()
{
    QTest::addColumn<QString>("serial");
    QTest::addColumn<quint16>("result");
    QTest::addColumn<QByteArray>("sent");
    QTest::newRow("blanks around") << " 12345678 " << quint16(0) << hex("31 32 33 34 35 36 37 38");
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
    fr_->setCashier(3);
    fr_->setPassword(7);
    QCOMPARE(fr_->writeSerial(serial), fs::RepCode(result));
    const QList<QByteArray> sentRequests = requests(emu_->journal(), 0x13F);
    if (sent.isEmpty()) {
        QVERIFY(sentRequests.isEmpty());
        return;
    }
    QCOMPARE(sentRequests.size(), 1);
    QCOMPARE(sentRequests.first(), hex("03 07 00 00 00") + sent);
    QCOMPARE(emu_->device().serial, QByteArray("12345678"));
}

void TestFrDevice::writeDtPrefix_data()
{
    QTest::addColumn<int>("password");
    QTest::addColumn<QByteArray>("prefix");
    QTest::newRow("password 0 takes the fallback") << 0 << hex("ff 03 7e 1c 5a");
    QTest::newRow("password 7") << 7 << hex("03 07 00 00 00");
}

void TestFrDevice::writeDtPrefix()
{
    QFETCH(int, password);
    QFETCH(QByteArray, prefix);
    fr_->setCashier(3);
    fr_->setPassword(password);
    const QDateTime clock(QDate(2026, 3, 1), QTime(22, 13, 20), Qt::LocalTime);
    QCOMPARE(fr_->writeDt(clock), fs::RepCode(0));
    const QList<QByteArray> sent = requests(emu_->journal(), 0x104);
    QCOMPARE(sent.size(), 1);
    // 2026-03-01 22:13:20 counted as UTC.
    QCOMPARE(sent.first(), prefix + hex("00 ba a4 69"));
}

void TestFrDevice::clockRoundTrip()
{
    // The register's count 1772403200 reads 2026-03-01 22:13:20 as UTC.
    EmuDevice device = emu_->device();
    QVERIFY(device.clockOffset == 0);
    RegisterEmulator::Scripted reply;
    reply.data = hex("00 ba a4 69");
    emu_->setScripted(0x103, reply);
    QDateTime clock;
    QCOMPARE(fr_->readDt(clock), fs::RepCode(0));
    QCOMPARE(clock.timeSpec(), Qt::LocalTime);
    QCOMPARE(clock.date(), QDate(2026, 3, 1));
    QCOMPARE(clock.time(), QTime(22, 13, 20));
    QCOMPARE(fr_->writeDt(clock), fs::RepCode(0));
    QCOMPARE(requests(emu_->journal(), 0x104).first().mid(5), hex("00 ba a4 69"));

    // Against the emulated clock: set a wall-clock time, read back the same wall-clock time.
    const QDateTime set(QDate(2030, 7, 15), QTime(9, 30, 0), Qt::LocalTime);
    QCOMPARE(fr_->writeDt(set), fs::RepCode(0));
    QCOMPARE(fr_->readDt(clock), fs::RepCode(0));
    QCOMPARE(clock.date(), set.date());
    QVERIFY(qAbs(clock.time().secsTo(set.time())) < 3600);
}

void TestFrDevice::cycleDts()
{
    EmuDevice device = emu_->device();
    device.cycleOpen = 1772403200;
    device.cycleClose = 0;
    emu_->setDevice(device);
    QDateTime open(QDateTime::currentDateTime());
    QDateTime close(QDateTime::currentDateTime());
    QCOMPARE(fr_->readCycleDts(open, close), fs::RepCode(0));
    QCOMPARE(open, QDateTime(QDate(2026, 3, 1), QTime(22, 13, 20), Qt::UTC));
    QCOMPARE(open.timeSpec(), Qt::UTC);
    QVERIFY(close.isNull());
    QCOMPARE(requests(emu_->journal(), 0x100).first(), QByteArray());

    // A short reply reads only the bytes it holds.
    RegisterEmulator::Scripted reply;
    reply.data = hex("00 ba a4 69 01");
    emu_->setScripted(0x100, reply);
    QCOMPARE(fr_->readCycleDts(open, close), fs::RepCode(0));
    QVERIFY(open.isValid());
    QVERIFY(close.isNull());
}

void TestFrDevice::identity()
{
    ModelData model;
    QCOMPARE(fr_->readModelData(model), fs::RepCode(0));
    QCOMPARE(model.model(), quint16(7));
    QCOMPARE(model.modelName(), QStringLiteral("EMU-01"));
    QCOMPARE(model.version(), QStringLiteral("010"));

    RegisterEmulator::Scripted shortModel;
    shortModel.data = QByteArray(65, 'x');
    emu_->setScripted(0x131, shortModel);
    QCOMPARE(fr_->readModelData(model), fs::RepCode(0x1FC));
    QCOMPARE(model, ModelData());

    EmuDevice device = emu_->device();
    device.firmware = hex("01 02 03");
    device.dsnValue = -2;
    device.deviceSerial = "SN-77";
    emu_->setDevice(device);
    QString text;
    quint32 versionCode = 0;
    qint64 value = 0;
    QByteArray serial("old");
    QCOMPARE(fr_->readDsn(text, versionCode, value, serial), fs::RepCode(0));
    QCOMPARE(text, QStringLiteral("1.2.3"));
    QCOMPARE(versionCode, 0x010203u);
    QCOMPARE(value, qint64(-2));
    QCOMPARE(serial, QByteArray("SN-77"));

    // A short reply: the bytes missing read as 0, the serial is empty.
    RegisterEmulator::Scripted shortDsn;
    shortDsn.data = hex("04 05 06 07");
    emu_->setScripted(0x132, shortDsn);
    QCOMPARE(fr_->readDsn(text, versionCode, value, serial), fs::RepCode(0));
    QCOMPARE(text, QStringLiteral("4.5.6"));
    QCOMPARE(value, qint64(0));
    QVERIFY(serial.isEmpty());
}

void TestFrDevice::firmwareVersionSize()
{
    QString version(QStringLiteral("old"));
    QCOMPARE(fr_->readFirmwareVersion(version), fs::RepCode(0));
    QCOMPARE(version, QStringLiteral("2.10.200"));

    RegisterEmulator::Scripted reply;
    reply.data = hex("02 0a c8 00");
    emu_->setScripted(0x133, reply);
    QCOMPARE(fr_->readFirmwareVersion(version), fs::RepCode(0x1FC));
    QVERIFY(version.isEmpty());
}

void TestFrDevice::cashierTableKeepsSecretsOutOfTheLog()
{
    fr_->setCashier(255);
    fr_->setPassword(int(0x5A1C7E03));
    captured.clear();
    const QtMessageHandler previous = qInstallMessageHandler(captureHandler);
    QList<QByteArray> records;
    for (int i = 1; i <= EmuDevice::CASHIER_COUNT; ++i) {
        QByteArray record;
        const fs::RepCode code = fr_->readDirectory(1, quint8(i), record);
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
    fr_->setCashier(0);
    fr_->setPassword(0);
    QByteArray record;
    QCOMPARE(fr_->readDirectory(1, 1, record), fs::RepCode(0));
    QCOMPARE(requests(emu_->journal(), 0x101).last(), hex("00 00 00 00 00 01 01"));
}

void TestFrDevice::catalogueIndexOutside()
{
    QByteArray record("old");
    QCOMPARE(fr_->readDirectory(1, 21, record), fs::RepCode(0x508));
    QVERIFY(record.isEmpty());
    QCOMPARE(fr_->readDirectory(1, 0, record), fs::RepCode(0x508));

    fr_->setCashier(1);
    fr_->setPassword(2);
    const QByteArray written = EmuDevice::cashierRecord(5).replace(13, 7, "petrova");
    QCOMPARE(fr_->writeDirectory(1, written), fs::RepCode(0));
    QCOMPARE(requests(emu_->journal(), 0x102).first(), hex("01 02 00 00 00 01") + written);
    QCOMPARE(fr_->readDirectory(1, 5, record), fs::RepCode(0));
    QCOMPARE(record, written);
}

void TestFrDevice::settings()
{
    fr_->setCashier(2);
    fr_->setPassword(9);
    QByteArray value("old");
    QCOMPARE(fr_->readFrSettings(4, value), fs::RepCode(0x508));
    QVERIFY(value.isEmpty());
    QCOMPARE(fr_->writeFrSettings(4, hex("0a 0b")), fs::RepCode(0));
    QCOMPARE(fr_->writePrinterSettings(4, hex("0c")), fs::RepCode(0));
    QCOMPARE(fr_->readFrSettings(4, value), fs::RepCode(0));
    QCOMPARE(value, hex("0a 0b"));
    QCOMPARE(fr_->readPrinterSettings(4, value), fs::RepCode(0));
    QCOMPARE(value, hex("0c"));
    const QList<Entry> journal = emu_->journal();
    QCOMPARE(requests(journal, 0x141).first(), hex("02 09 00 00 00 04 0a 0b"));
    QCOMPARE(requests(journal, 0x1C2).first(), hex("02 09 00 00 00 04 0c"));
    QCOMPARE(requests(journal, 0x140).first(), hex("02 09 00 00 00 04"));
    QCOMPARE(requests(journal, 0x1C1).first(), hex("02 09 00 00 00 04"));
}

void TestFrDevice::cash()
{
    fr_->setCashier(3);
    fr_->setPassword(7);
    QCOMPARE(fr_->cashIn(FixNumber(100, 150.25)), fs::RepCode(0));
    QCOMPARE(requests(emu_->journal(), 0x1A3).first(),
             hex("03 07 00 00 00") + hex("b1 3a 00 00 00 00 00 00"));
    QCOMPARE(fr_->cashOut(testsupport::money(5025)), fs::RepCode(0));
    // More than the drawer holds: the register refuses, the caller shows it as 0x50.
    QCOMPARE(fr_->cashOut(testsupport::money(10001)), fs::RepCode(0x128));

    CashStatusData cash;
    QCOMPARE(fr_->readCashStatus(cash), fs::RepCode(0));
    CashStatusData expected;
    expected.parseFsData(hex("0100 b13a000000000000 0100 a113000000000000"
                             "0100 b13a000000000000 0100 a113000000000000"
                             "1027000000000000"));
    QCOMPARE(cash, expected);

    // A failed read leaves every count and sum at 0; a short reply reads what it holds.
    RegisterEmulator::Scripted failed;
    failed.result = 0x501;
    emu_->setScripted(0x1A2, failed);
    QCOMPARE(fr_->readCashStatus(cash), fs::RepCode(0x501));
    QCOMPARE(cash, CashStatusData());
    RegisterEmulator::Scripted shortReply;
    shortReply.data = hex("02 00 05");
    emu_->setScripted(0x1A2, shortReply);
    QCOMPARE(fr_->readCashStatus(cash), fs::RepCode(0));
    expected = CashStatusData();
    expected.parseFsData(hex("02 00"));
    QCOMPARE(cash, expected);
}

void TestFrDevice::printerStatus()
{
    QCOMPARE(fr_->getPrinterStatus(), fs::RepCode(0));
    EmuDevice device = emu_->device();
    device.printerStatus = 0x1C3;
    emu_->setDevice(device);
    QCOMPARE(fr_->getPrinterStatus(), fs::RepCode(0x1C3));
    QCOMPARE(requests(emu_->journal(), 0x1C0).first(), QByteArray());
}

void TestFrDevice::onlySent()
{
    fr_->setCashier(3);
    fr_->setPassword(7);
    QCOMPARE(fr_->send1B1(2, hex("aa bb")), fs::RepCode(0));
    QCOMPARE(fr_->send1B2(-1), fs::RepCode(0));
    const QList<Entry> journal = emu_->journal();
    QCOMPARE(requests(journal, 0x1B1).first(), hex("03 07 00 00 00 02 aa bb"));
    QCOMPARE(requests(journal, 0x1B2).first(), hex("03 07 00 00 00 ff ff ff ff"));
}

QTEST_GUILESS_MAIN(TestFrDevice)
#include "tst_frdevice.moc"
