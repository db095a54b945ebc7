/*
 * Checks the small Fs value records: their defaults, the QVariantMap forms they write and how they
 * read such a map back. Most functions fill a record, compare the compact JSON text of toMap() and
 * toExternalMap() with a fixed string, then build a second record from the map and compare the
 * two. FsOfflineNotificationsInfo is also read from raw bytes, with both good and refused lengths.
 * The functions pass no state to one another; they share just the sample date-time and
 * sampleStatus().
 */
#include <QtTest>

#include <QJsonDocument>
#include <QTextCodec>

#include "fs/cyclestatus.h"
#include "fs/fscodecname.h"
#include "fs/fslabelscheckstate.h"
#include "fs/fslifetime.h"
#include "fs/fsmemresourceinfo.h"
#include "fs/fsnotificationsstate.h"
#include "fs/fsofflinenotificationsinfo.h"
#include "fs/fsstatus.h"
#include "fs/fstransportstate.h"
#include "fs/tlv.h"
#include "tests/testsupport.h"

namespace {

// Compact JSON with sorted keys; a null value under a key is written as null.
QByteArray json(const QVariantMap &map)
{
    // QVariantMap keeps its keys in order, so a whole record can be compared as one fixed text.
    return QJsonDocument::fromVariant(map).toJson(QJsonDocument::Compact);
}

// UTC and without milliseconds, so the ISO text is 2024-03-05T14:07:09Z in whatever time zone the
// tests run. The one-digit month, day, minute and second also show that zeros are padded.
const QDateTime SAMPLE_DT(QDate(2024, 3, 5), QTime(14, 7, 9), Qt::UTC);

// Sets the eight values that toMap() writes. Phase 3 is one that setPhase() keeps and the serial
// is not blank, so the result is complete. The spaces around the serial must be gone from the
// expected texts.
FsStatus sampleStatus()
{
    FsStatus s;
    s.setPhase(3);
    s.setCurrentDoc(2);
    s.setHasDocData(true);
    s.setCycleIsOpen(true);
    s.setWarnings(0x05);
    s.setLastDocDt(SAMPLE_DT);
    s.setSerial(QStringLiteral("  9999078900001234 "));
    s.setLastFd(77);
    return s;
}

} // namespace

// Qt Test runs the private slots in the order declared here. A slot ending in _data supplies the
// rows for the function of the same name, so the two names must stay in step.
class TestFsStatusRecords : public QObject
{
    Q_OBJECT
private slots:
    void init();

    void codecName();
    void setPhase_data();
    void setPhase();
    void statusDefault();
    void statusMaps();
    void statusSerialTrimmed();
    void statusParseMap();
    void statusEquality();
    void lifeTime();
    void lifeTimeParseMap();
    void memResource();
    void cycleStatus();
    void transportBits();
    void transportMaps();
    void notifications();
    void labelsCheckState();
    void offlineInfo();
    void offlineInfoRefused_data();
    void offlineInfoRefused();
};

// Qt Test calls this before each test function and before each data row, so a locale changed by
// one of them does not carry over to the next.
void TestFsStatusRecords::init()
{
    testsupport::useCLocale();
}

void TestFsStatusRecords::codecName()
{
    QCOMPARE(FsCodecName, QByteArray("CP866"));
    QTextCodec *codec = QTextCodec::codecForName(FsCodecName);
    // codecForName() returns null for a name it does not know. QVERIFY leaves the function in that
    // case, so the pointer is not used below.
    QVERIFY(codec);
    // The TLV texts go through the same codec: "ФН" is 94 8D in CP866.
    Tlv tlv;
    tlv.setString(1, QStringLiteral("ФН"));
    // One byte a letter: the same text in UTF-8 would be four bytes, d0a4d09d.
    QCOMPARE(tlv.value().toHex(), QByteArray("948d"));
    QCOMPARE(codec->toUnicode(tlv.value()), QStringLiteral("ФН"));
}

// The phases 1, 3, 7 and 15 are stored as given. The values 0, 2, 5 and 255 are replaced by 127,
// which stands for an invalid phase, and 127 given directly is not valid either.
void TestFsStatusRecords::setPhase_data()
{
    QTest::addColumn<int>("given");
    QTest::addColumn<int>("stored");
    QTest::addColumn<bool>("valid");
    QTest::newRow("0") << 0 << 127 << false;
    QTest::newRow("1") << 1 << 1 << true;
    QTest::newRow("2") << 2 << 127 << false;
    QTest::newRow("3") << 3 << 3 << true;
    QTest::newRow("5") << 5 << 127 << false;
    QTest::newRow("7") << 7 << 7 << true;
    QTest::newRow("15") << 15 << 15 << true;
    QTest::newRow("127") << 127 << 127 << false;
    QTest::newRow("255") << 255 << 127 << false;
}

void TestFsStatusRecords::setPhase()
{
    QFETCH(int, given);
    QFETCH(int, stored);
    QFETCH(bool, valid);
    FsStatus s;
    s.setPhase(quint8(given));
    QCOMPARE(int(s.phase()), stored);
    QCOMPARE(s.isValid(), valid);
    // Through the map the phase is tested as an int, before it is narrowed.
    QCOMPARE(int(FsStatus(QVariantMap{{"phase", given}}).phase()), stored);
    // Adding 256 leaves the low byte unchanged: 3 + 256 = 259 would become a valid 3 if it were
    // narrowed first. The expected 127 holds for all rows because the int itself is out of range.
    QCOMPARE(int(FsStatus(QVariantMap{{"phase", given + 256}}).phase()), 127);
}

void TestFsStatusRecords::statusDefault()
{
    const FsStatus s;
    QCOMPARE(int(s.phase()), 127);
    QVERIFY(!s.isValid());
    QVERIFY(!s.isComplete());
    // With an invalid phase both maps are empty, not filled with zeros, so a reader must expect
    // the keys to be absent.
    QCOMPARE(s.toMap(), QVariantMap());
    QCOMPARE(s.toExternalMap(), QVariantMap());
    QVERIFY(s.lastDocDt().isNull());
}

void TestFsStatusRecords::statusMaps()
{
    const FsStatus s = sampleStatus();
    QVERIFY(s.isComplete());
    // Flags are written as the number 1, not as true, and the warnings 0x05 as 5.
    QCOMPARE(json(s.toMap()),
             QByteArray("{\"currentDoc\":2,\"cycleIsOpen\":1,\"hasDocData\":1,"
                        "\"lastDocDt\":\"2024-03-05T14:07:09Z\",\"lastFd\":77,\"phase\":3,"
                        "\"serial\":\"9999078900001234\",\"warnings\":5}"));
    // The external form leaves out the two flags, cycleIsOpen and hasDocData, so the round trip
    // below goes through toMap().
    QCOMPARE(json(s.toExternalMap()),
             QByteArray("{\"currentDoc\":2,\"lastDocDt\":\"2024-03-05T14:07:09Z\",\"lastFd\":77,"
                        "\"phase\":3,\"serial\":\"9999078900001234\",\"warnings\":5}"));
    QCOMPARE(FsStatus(s.toMap()), s);
}

void TestFsStatusRecords::statusSerialTrimmed()
{
    FsStatus s;
    s.setPhase(1);
    s.setSerial(QStringLiteral(" \t12345 \n"));
    QCOMPARE(s.serial(), QStringLiteral("12345"));
    QVERIFY(s.isComplete());
    // A serial of blanks is trimmed to nothing. The phase is still 1, yet the status is no longer
    // complete and its map has no serial key.
    s.setSerial(QStringLiteral("   "));
    QVERIFY(s.serial().isEmpty());
    QVERIFY(!s.isComplete());
    QVERIFY(!s.toMap().contains("serial"));
}

void TestFsStatusRecords::statusParseMap()
{
    // Flags count when present and not 0; a present but unreadable date-time gives null.
    const FsStatus s(QVariantMap{{"phase", 7},
                                 {"hasDocData", "1"},
                                 {"cycleIsOpen", 0},
                                 {"lastDocDt", "not a date"},
                                 {"serial", " 42 "},
                                 {"lastFd", 4000000000u}});
    QCOMPARE(int(s.phase()), 7);
    QVERIFY(s.hasDocData());
    QVERIFY(!s.cycleIsOpen());
    QVERIFY(s.lastDocDt().isNull());
    QCOMPARE(s.serial(), QStringLiteral("42"));
    // 4000000000 is above 2147483647, the largest signed 32-bit value, so the field has to be read
    // and kept as unsigned.
    QCOMPARE(s.lastFd(), 4000000000u);

    // Parsing replaces every field.
    FsStatus filled = sampleStatus();
    // Starts from a filled record: a parser that touched just the keys it finds would leave the
    // old serial and date in place.
    filled.parseMap(QVariantMap());
    QCOMPARE(filled, FsStatus());
}

void TestFsStatusRecords::statusEquality()
{
    const FsStatus a = sampleStatus();
    FsStatus b = a;
    QCOMPARE(a, b);
    b.setLastDocDt(SAMPLE_DT.addSecs(1));
    QVERIFY(a != b);
    // Copying again undoes the changed date, so that the warnings are the one difference in the
    // next check.
    b = a;
    b.setWarnings(0);
    QVERIFY(a != b);
}

void TestFsStatusRecords::lifeTime()
{
    FsLifeTime t;
    QVERIFY(!t.isValid());
    QCOMPARE(t.toMap(), QVariantMap());
    // Unlike toMap(), the external form has its four keys even when the record is not valid. The
    // default expiredDays of -1 appears here as null.
    QCOMPARE(json(t.toExternalMap()),
             QByteArray("{\"availableRegs\":0,\"expiredDays\":null,\"expiredDt\":null,"
                        "\"regsCount\":0}"));

    // A valid date without registrations left is not valid.
    t.setExpiredDt(QDate(2026, 7, 1));
    QVERIFY(!t.isValid());
    QCOMPARE(t.toMap(), QVariantMap());
    QCOMPARE(t.toExternalMap().size(), 4);
    // value() returns an invalid QVariant for a missing key too, so this check is needed with the
    // next one to tell a null entry from an absent one.
    QVERIFY(t.toExternalMap().contains("expiredDays"));
    QVERIFY(!t.toExternalMap().value("expiredDays").isValid());

    t.setAvailableRegs(11);
    t.setRegsCount(1);
    QVERIFY(t.isValid());
    // The internal form of a valid record keeps expiredDays as the number -1.
    QCOMPARE(json(t.toMap()), QByteArray("{\"availableRegs\":11,\"expiredDays\":-1,"
                                         "\"expiredDt\":\"2026-07-01\",\"regsCount\":1}"));
    // Zero is a real number of days and must come out as 0, not as null.
    t.setExpiredDays(0);
    QCOMPARE(json(t.toExternalMap()), QByteArray("{\"availableRegs\":11,\"expiredDays\":0,"
                                                 "\"expiredDt\":\"2026-07-01\",\"regsCount\":1}"));
    QCOMPARE(FsLifeTime(t.toMap()), t);

    // A count below zero makes the record invalid just as zero does, although the date is still
    // set.
    t.setAvailableRegs(-1);
    QVERIFY(!t.isValid());
}

void TestFsStatusRecords::lifeTimeParseMap()
{
    // expiredDays: missing gives -1, present but null gives 0.
    QCOMPARE(FsLifeTime(QVariantMap()).expiredDays(), -1);
    QCOMPARE(FsLifeTime(QVariantMap{{"expiredDays", QVariant()}}).expiredDays(), 0);
    // There is no month 13 or day 40, so the date reads as null. The three registrations left are
    // not enough to make the record valid without it.
    const FsLifeTime t(QVariantMap{{"expiredDt", "2026-13-40"}, {"availableRegs", 3}});
    QVERIFY(t.expiredDt().isNull());
    QVERIFY(!t.isValid());
}

void TestFsStatusRecords::memResource()
{
    FsMemResourceInfo m;
    QCOMPARE(m.availableDocs(), 0u);
    QCOMPARE(m.freeBufSize(), 0u);
    QCOMPARE(m.labelBufFree(), -1);
    QCOMPARE(json(m.toMap()),
             QByteArray("{\"availableDocs\":0,\"freeBufSize\":0,\"labelBufFree\":null}"));
    QCOMPARE(FsMemResourceInfo(QVariantMap()).labelBufFree(), -1);
    // The default -1 is written as null, and a null under a present key reads as 0. A default
    // record therefore does not come back with the same labelBufFree, while a map without the key
    // does give -1.
    QCOMPARE(FsMemResourceInfo(m.toMap()).labelBufFree(), 0);

    m.setAvailableDocs(250000);
    m.setFreeBufSize(512);
    // Zero free is a known amount and is written as 0, which sets it apart from the null of the
    // default.
    m.setLabelBufFree(0);
    QCOMPARE(json(m.toMap()),
             QByteArray("{\"availableDocs\":250000,\"freeBufSize\":512,\"labelBufFree\":0}"));
    QCOMPARE(FsMemResourceInfo(m.toMap()), m);
}

void TestFsStatusRecords::cycleStatus()
{
    CycleStatus c;
    c.setReceipt(5);
    // The receipt follows the cycle: with no cycle set, the 5 is dropped and null is written. Once
    // the cycle is 3, even a receipt of -1 is written as it is.
    QCOMPARE(json(c.toMap()), QByteArray("{\"cycle\":null,\"opened\":0,\"receipt\":null}"));
    QCOMPARE(c.toExternalMap(), c.toMap());

    c.setCycle(3);
    c.setReceipt(-1);
    c.setOpened(true);
    QCOMPARE(json(c.toMap()), QByteArray("{\"cycle\":3,\"opened\":1,\"receipt\":-1}"));
    QCOMPARE(CycleStatus(c.toMap()), c);

    // The braces matter: with round brackets this line would declare a function instead of a
    // variable.
    const CycleStatus empty{QVariantMap()};
    QCOMPARE(empty, CycleStatus());
    // Null numbers under present keys read as 0.
    const CycleStatus nulls(CycleStatus().toMap());
    QCOMPARE(nulls.cycle(), 0);
    QCOMPARE(nulls.receipt(), 0);
}

void TestFsStatusRecords::transportBits()
{
    FsTransportState t;
    QVERIFY(!t.isConnected());
    QVERIFY(!t.hasMessageForOfd());
    t.setStatus(0x01);
    QVERIFY(t.isConnected());
    QVERIFY(!t.hasMessageForOfd());
    // 0xFE is every bit but the lowest, so the connection is bit 0 and the waiting message is read
    // from the higher bits.
    t.setStatus(0xFE);
    QVERIFY(!t.isConnected());
    QVERIFY(t.hasMessageForOfd());
}

void TestFsStatusRecords::transportMaps()
{
    FsTransportState t;
    // A null date is written as an empty text here and as null in the external form; the reading
    // flag is 0 here and false there.
    QCOMPARE(json(t.toMap()),
             QByteArray("{\"firstDocDt\":\"\",\"firstDocNumber\":0,\"messagesCount\":0,"
                        "\"ofdMessageReading\":0,\"status\":0}"));
    QCOMPARE(json(t.toExternalMap()),
             QByteArray("{\"firstDocDt\":null,\"firstDocNumber\":0,\"messagesCount\":0,"
                        "\"ofdMessageReading\":false,\"status\":0}"));
    QCOMPARE(FsTransportState(t.toMap()), t);

    t.setStatus(3);
    t.setOfdMessageReading(1);
    t.setMessagesCount(12);
    t.setFirstDocNumber(101);
    t.setFirstDocDt(SAMPLE_DT);
    QCOMPARE(json(t.toExternalMap()),
             QByteArray("{\"firstDocDt\":\"2024-03-05T14:07:09Z\",\"firstDocNumber\":101,"
                        "\"messagesCount\":12,\"ofdMessageReading\":true,\"status\":3}"));
    QCOMPARE(FsTransportState(t.toMap()), t);
    // The external form can be read back too: true becomes 1 again and the date text is the same
    // in both.
    QCOMPARE(FsTransportState(t.toExternalMap()), t);
    // A missing reading flag gives 0.
    QCOMPARE(int(FsTransportState(QVariantMap{{"status", 1}}).ofdMessageReading()), 0);
}

void TestFsStatusRecords::notifications()
{
    FsNotificationsState n;
    QCOMPARE(json(n.toMap()),
             QByteArray("{\"firstNotification\":0,\"firstNotificationDt\":\"\","
                        "\"memFullPercent\":0,\"notSendedCount\":0,\"status\":0}"));
    QCOMPARE(json(n.toExternalMap()),
             QByteArray("{\"firstNotification\":0,\"firstNotificationDt\":null,"
                        "\"memFullPercent\":0,\"notSendedCount\":0,\"status\":0}"));
    n.setStatus(2);
    n.setNotSendedCount(4);
    n.setFirstNotification(9);
    n.setFirstNotificationDt(SAMPLE_DT);
    n.setMemFullPercent(40);
    QCOMPARE(FsNotificationsState(n.toMap()), n);
    QCOMPARE(FsNotificationsState(n.toExternalMap()), n);
    // Numbers are kept in the field's width.
    const FsNotificationsState wide(QVariantMap{{"status", 0x102}, {"notSendedCount", 0x10003}});
    // The values are cut, not refused as a phase would be: 0x102 keeps its low byte, 2, and
    // 0x10003 its low 16 bits, 3.
    QCOMPARE(int(wide.status()), 2);
    QCOMPARE(int(wide.notSendedCount()), 3);
}

void TestFsStatusRecords::labelsCheckState()
{
    const FsLabelsCheckState d;
    QCOMPARE(int(d.checkState()), 1);
    // The key is spelled "notications" in the map, so anything that reads or writes this form must
    // use the same spelling.
    QCOMPARE(json(d.toMap()),
             QByteArray("{\"checkState\":1,\"flags\":0,\"notications\":0,"
                        "\"notificatedCount\":0,\"notificationState\":0,\"resultsCount\":0,"
                        "\"warning\":0}"));
    QCOMPARE(d.toExternalMap(), d.toMap());
    // Built from an empty map, checkState is 0 like every other field.
    QCOMPARE(int(FsLabelsCheckState(QVariantMap()).checkState()), 0);

    // Seven different values, so a field filled from another field's key would make the records
    // unequal.
    FsLabelsCheckState s;
    s.setCheckState(3);
    s.setNotificationState(1);
    s.setFlags(0x0F);
    s.setResultsCount(7);
    s.setNotificatedCount(5);
    s.setWarning(2);
    s.setNotications(300);
    QCOMPARE(FsLabelsCheckState(s.toMap()), s);
    QVERIFY(s != d);
}

void TestFsStatusRecords::offlineInfo()
{
    FsOfflineNotificationsInfo info;
    // Twelve bytes, little-endian, in the order 2, 4, 2 and 4 bytes: 0300 is 3, 10000000 is 16,
    // 0100 is 1 and 12000000 is 18.
    QVERIFY(info.parseFsData(QByteArray::fromHex("030010000000010012000000")));
    QCOMPARE(int(info.notSendedCount()), 3);
    QCOMPARE(info.fistNotSended(), 16u);
    QCOMPARE(int(info.sessionNotSendedCount()), 1);
    QCOMPARE(info.fistSessionNotSended(), 18u);
    QCOMPARE(json(info.toMap()), QByteArray("{\"fistNotSended\":16,\"fistSessionNotSended\":18,"
                                            "\"notSendedCount\":3,\"sessionNotSendedCount\":1}"));
    QCOMPARE(FsOfflineNotificationsInfo(info.toMap()), info);

    // Every field at its widest.
    QVERIFY(info.parseFsData(QByteArray::fromHex("ffff78563412feff01000080")));
    QCOMPARE(int(info.notSendedCount()), 0xFFFF);
    QCOMPARE(info.fistNotSended(), 0x12345678u);
    QCOMPARE(int(info.sessionNotSendedCount()), 0xFFFE);
    // The bytes 01000080 set the top bit, so a signed read would give a negative number.
    QCOMPARE(info.fistSessionNotSended(), 0x80000001u);
}

void TestFsStatusRecords::offlineInfoRefused_data()
{
    QTest::addColumn<QByteArray>("data");
    // The same bytes that offlineInfo() accepts, so the length alone is what gets the first two
    // rows refused.
    const QByteArray good = QByteArray::fromHex("030010000000010012000000");
    QTest::newRow("11 bytes") << good.left(11);
    QTest::newRow("13 bytes") << good + QByteArray(1, '\0');
    QTest::newRow("empty") << QByteArray();
}

void TestFsStatusRecords::offlineInfoRefused()
{
    QFETCH(QByteArray, data);
    FsOfflineNotificationsInfo info;
    // Values that differ from those in the good bytes. Eleven bytes hold the first three fields
    // whole, so a parser that stored them before checking the length would be caught by the
    // comparison below.
    info.setNotSendedCount(9);
    info.setFistNotSended(8);
    info.setSessionNotSendedCount(7);
    info.setFistSessionNotSended(6);
    const FsOfflineNotificationsInfo before = info;
    QVERIFY(!info.parseFsData(data));
    QCOMPARE(info, before);
}

// Runs the class under a QCoreApplication, without a GUI. The .moc include that follows is needed
// because a Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestFsStatusRecords)
#include "tst_fsstatusrecords.moc"
