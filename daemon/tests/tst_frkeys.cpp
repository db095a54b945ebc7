/*
 * Checks the wrapper's calls for keys and offline notifications against an emulated register, from
 * request bytes to return code and output arguments. The table-driven tests prepare one answer for
 * a command, make the call and compare the decoded outputs with the row. Outputs start from marker
 * values such as 9 or "stale", so that a written or cleared output can be told from one left
 * alone. The last test runs a whole export over the emulator's own storage instead of prepared
 * answers. The link is started before and stopped after each data row, so the request lists are
 * compared whole.
 */
#include <QtTest>

#include "fs/fsofflinenotificationsinfo.h"
#include "tests/emulinkfixture.h"
#include "tests/testsupport.h"

using testsupport::hex;

namespace {

using Codes = QList<quint16>;

EmuStorage::Message notification(quint32 number, const QByteArray &bytes)
{
    EmuStorage::Message m;
    m.number = number;
    m.bytes = bytes;
    return m;
}

} // namespace

class TestFrKeys : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void keysAddress_data();
    void keysAddress();
    void keysData();
    void writeKeysData_data();
    void writeKeysData();
    void offlineState_data();
    void offlineState();
    void beginNotification_data();
    void beginNotification();
    void readBlock_data();
    void readBlock();
    void unconfirmed_data();
    void unconfirmed();
    void exportRun();

private:
    // Shared by the tests but restarted for each row: the exact request lists compared below leave
    // no room for a request of an earlier row.
    EmuLinkFixture link_;
};

void TestFrKeys::initTestCase()
{
    testsupport::useCLocale();
}

void TestFrKeys::init()
{
    // Qt Test calls this before each data row and skips the row's test function when the check
    // fails, so no test runs on a link that did not start.
    QVERIFY(link_.start());
}

void TestFrKeys::cleanup()
{
    link_.stop();
}

void TestFrKeys::keysAddress_data()
{
    QTest::addColumn<bool>("wantStatus");
    QTest::addColumn<quint16>("replyCode");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<quint16>("result");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("address");
    const QString stale = QStringLiteral("stale");
    QTest::newRow("status") << true << quint16(0) << hex("02") << quint16(0) << 2 << stale;
    // The status reply must be exactly one byte. With two, the call reports 0x5FF and leaves the
    // status at its marker 9.
    QTest::newRow("status of 2 bytes")
        << true << quint16(0) << hex("02 00") << quint16(0x5FF) << 9 << stale;
    QTest::newRow("status unknown")
        << true << quint16(0x501) << QByteArray() << quint16(0x501) << 9 << stale;
    // The length 5 is given because the constructor would otherwise stop at the zero byte, and the
    // reply would lose the "cd" that the decoder has to ignore.
    QTest::newRow("address cut at the zero byte") << false << quint16(0) << QByteArray("ab\0cd", 5)
                                                  << quint16(0) << 9 << QStringLiteral("ab");
    QTest::newRow("address without a zero byte") << false << quint16(0) << QByteArray("keys:1")
                                                 << quint16(0) << 9 << QStringLiteral("keys:1");
    // Each byte is one CP866 letter: 8a, ab, ee and e7 decode to the four letters of the expected
    // word, and 00 ends the text.
    QTest::newRow("address in CP866") << false << quint16(0) << hex("8a ab ee e7 00") << quint16(0)
                                      << 9 << QStringLiteral("Ключ");
}

void TestFrKeys::keysAddress()
{
    QFETCH(bool, wantStatus);
    QFETCH(quint16, replyCode);
    QFETCH(QByteArray, reply);
    QFETCH(quint16, result);
    QFETCH(int, status);
    QFETCH(QString, address);
    link_.script(0xD7, replyCode, reply);
    // No row's reply carries 9, so finding it afterwards proves that the call did not touch the
    // status.
    fs::KeysStatus gotStatus = 9;
    QString gotAddress = QStringLiteral("stale");
    QCOMPARE(link_.fr().getKeysAddress(wantStatus, gotStatus, gotAddress), fs::RepCode(result));
    QCOMPARE(int(gotStatus), status);
    QCOMPARE(gotAddress, address);
    // One request goes out, and its single byte chooses the answer: 00 asks for the status, 01 for
    // the address.
    QCOMPARE(link_.requests(0xD7), QList<QByteArray>{wantStatus ? hex("00") : hex("01")});
}

void TestFrKeys::keysData()
{
    QByteArray request = "stale";
    QCOMPARE(link_.fr().getKeysData(QDateTime(QDate(2026, 3, 1), QTime(22, 13)), request),
             fs::RepCode(0));
    // Nothing is scripted here, so this is the emulator's own answer. It must replace the marker
    // text completely.
    QCOMPARE(request, hex("4b 45 59 53 00 01"));
    // The time travels as one byte per part, the year without its century: 2026 is 1a (26), then
    // month 03, day 01, hour 16 (22) and minute 0d (13).
    QCOMPARE(link_.requests(0xD0), QList<QByteArray>{hex("1a 03 01 16 0d")});
}

void TestFrKeys::writeKeysData_data()
{
    QTest::addColumn<quint16>("replyCode");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<quint16>("result");
    QTest::addColumn<int>("detail");
    QTest::addColumn<int>("answerCode");
    QTest::addColumn<QString>("text");
    QTest::newRow("accepted") << quint16(0) << QByteArray() << quint16(0) << 0 << 0 << QString();
    QTest::newRow("refused with a detail")
        << quint16(0x520) << hex("04") << quint16(0x520) << 4 << 0 << QString();
    // The code 0x520 promises a detail byte. Without it the reply is malformed and the result
    // becomes 0x5FF, unlike 0x523 below, which is kept even when its data is missing.
    QTest::newRow("refused without data")
        << quint16(0x520) << QByteArray() << quint16(0x5FF) << 0 << 0 << QString();
    // All numbers are sent low byte first: 2c 01 is the answer code 300, 02 00 the text length 2,
    // and the two bytes after it are the CP866 text.
    QTest::newRow("service error") << quint16(0x523) << hex("2c 01 02 00 8a ab") << quint16(0x523)
                                   << 0 << 300 << QStringLiteral("Кл");
    // The length says 65535 but three bytes follow: the text is cut to what has arrived, and the
    // call keeps the register's code.
    QTest::newRow("service error, length past the end")
        << quint16(0x523) << hex("2c 01 ff ff 8a ab ee") << quint16(0x523) << 0 << 300
        << QStringLiteral("Клю");
    QTest::newRow("service error without data")
        << quint16(0x523) << QByteArray() << quint16(0x523) << 0 << 0 << QString();
    QTest::newRow("unknown answer")
        << quint16(0x524) << QByteArray() << quint16(0x524) << 0 << 0 << QString();
    // For a code other than 0x520 and 0x523 the data is not interpreted: the byte 09 does not show
    // up as the detail.
    QTest::newRow("other code") << quint16(0x502) << hex("09") << quint16(0x502) << 0 << 0
                                << QString();
}

void TestFrKeys::writeKeysData()
{
    QFETCH(quint16, replyCode);
    QFETCH(QByteArray, reply);
    QFETCH(quint16, result);
    QFETCH(int, detail);
    QFETCH(int, answerCode);
    QFETCH(QString, text);
    // The answer is queued in the emulated storage, not scripted for the command as in the other
    // tables.
    link_.storage([&](EmuStorage &s) { s.keysRun << qMakePair(replyCode, reply); });
    // No row expects these markers back, so the call has to set or clear the three outputs on
    // success and on failure alike.
    quint8 gotDetail = 9;
    quint16 gotCode = 9;
    QString gotText = QStringLiteral("stale");
    QCOMPARE(link_.fr().writeKeysData(hex("a1 a2"), gotDetail, gotCode, gotText),
             fs::RepCode(result));
    QCOMPARE(int(gotDetail), detail);
    QCOMPARE(int(gotCode), answerCode);
    QCOMPARE(gotText, text);
    QCOMPARE(link_.requests(0xD1), QList<QByteArray>{hex("a1 a2")});
}

void TestFrKeys::offlineState_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<quint16>("result");
    // Four numbers, low byte first, of 2, 4, 2 and 4 bytes: 3, 10, 2 and 11. One byte less makes
    // the whole reply invalid.
    QTest::newRow("12 bytes") << hex("03 00 0a 00 00 00 02 00 0b 00 00 00") << quint16(0);
    QTest::newRow("11 bytes") << hex("03 00 0a 00 00 00 02 00 0b 00 00") << quint16(0x5FF);
}

void TestFrKeys::offlineState()
{
    QFETCH(QByteArray, reply);
    QFETCH(quint16, result);
    link_.script(0xD3, 0, reply);
    FsOfflineNotificationsInfo state;
    // A leftover that must be gone even after a failed call, where the expected object is a
    // default one.
    state.setNotSendedCount(77);
    QCOMPARE(link_.fr().getOfflineNotificationsState(1, state), fs::RepCode(result));
    FsOfflineNotificationsInfo expected;
    if (result == 0) {
        expected.setNotSendedCount(3);
        expected.setFistNotSended(10);
        expected.setSessionNotSendedCount(2);
        expected.setFistSessionNotSended(11);
    }
    QCOMPARE(state, expected);
    QCOMPARE(link_.requests(0xD3), QList<QByteArray>{hex("01")});
}

void TestFrKeys::beginNotification_data()
{
    QTest::addColumn<quint16>("replyCode");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<quint16>("result");
    QTest::addColumn<int>("length");
    QTest::addColumn<quint32>("number");
    // The length is 00 05, low byte first, so 0x0500 or 1280; the number 0c 00 00 00 is 12.
    QTest::newRow("length and number")
        << quint16(0) << hex("00 05 0c 00 00 00") << quint16(0) << 1280 << 12u;
    // The length is complete but the number is not. The call still succeeds, with the number read
    // as 0.
    QTest::newRow("short reply") << quint16(0) << hex("00 05 0c") << quint16(0) << 1280 << 0u;
    QTest::newRow("none left") << quint16(0x508) << QByteArray() << quint16(0x508) << 0 << 0u;
}

void TestFrKeys::beginNotification()
{
    QFETCH(quint16, replyCode);
    QFETCH(QByteArray, reply);
    QFETCH(quint16, result);
    QFETCH(int, length);
    QFETCH(quint32, number);
    link_.script(0xD4, replyCode, reply);
    quint16 gotLength = 9;
    quint32 gotNumber = 9;
    QCOMPARE(link_.fr().beginOfflineNotification(0, gotLength, gotNumber), fs::RepCode(result));
    QCOMPARE(int(gotLength), length);
    QCOMPARE(gotNumber, number);
}

void TestFrKeys::readBlock_data()
{
    QTest::addColumn<quint16>("replyCode");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<quint16>("result");
    QTest::addColumn<QByteArray>("block");
    QTest::addColumn<int>("tag");
    QTest::newRow("block") << quint16(0) << hex("01 02 03") << quint16(0) << hex("01 02 03") << 0;
    // With this code the data is the tag the register rejected: 0b 04 is 0x040B, or 1035. One byte
    // is too little for a tag and gives 0.
    QTest::newRow("rejected tag") << quint16(0x50B) << hex("0b 04") << quint16(0x50B)
                                  << QByteArray() << 1035;
    QTest::newRow("rejected, one byte")
        << quint16(0x50B) << hex("0b") << quint16(0x50B) << QByteArray() << 0;
}

void TestFrKeys::readBlock()
{
    QFETCH(quint16, replyCode);
    QFETCH(QByteArray, reply);
    QFETCH(quint16, result);
    QFETCH(QByteArray, block);
    QFETCH(int, tag);
    link_.script(0xD5, replyCode, reply);
    QByteArray got = "stale";
    quint16 gotTag = 9;
    QCOMPARE(link_.fr().readOfflineNotificationBlock(1024, 512, got, gotTag), fs::RepCode(result));
    QCOMPARE(got, block);
    QCOMPARE(int(gotTag), tag);
    // Offset and size go out as two 16-bit numbers, low byte first: 1024 is 00 04 and 512 is 00
    // 02.
    QCOMPARE(link_.requests(0xD5), QList<QByteArray>{hex("00 04 00 02")});
}

void TestFrKeys::unconfirmed_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<int>("count");
    QTest::addColumn<quint32>("number");
    QTest::newRow("count and number") << hex("02 00 0c 00 00 00") << 2 << 12u;
    // A reply too short for the count gives zeros with a successful code; bytes after the sixth,
    // as in the next row, are ignored.
    QTest::newRow("one byte") << hex("02") << 0 << 0u;
    QTest::newRow("longer") << hex("02 00 0c 00 00 00 ff") << 2 << 12u;
}

void TestFrKeys::unconfirmed()
{
    QFETCH(QByteArray, reply);
    QFETCH(int, count);
    QFETCH(quint32, number);
    link_.script(0xD6, 0, reply);
    quint16 gotCount = 9;
    quint32 gotNumber = 9;
    QCOMPARE(link_.fr().getUnconfirmedNotifications(gotCount, gotNumber), fs::RepCode(0));
    QCOMPARE(int(gotCount), count);
    QCOMPARE(gotNumber, number);
    QCOMPARE(link_.requests(0xD6), QList<QByteArray>{hex("00")});
}

void TestFrKeys::exportRun()
{
    // Two offline notifications: read the first in blocks, confirm it, then none is left.
    QByteArray first(1500, '\x5a');
    // The notifications are served in the order they are added, 5 before 6.
    link_.storage([&](EmuStorage &s) {
        s.offline << notification(5, first) << notification(6, hex("01 02"));
    });
    FsWrapper &fr = link_.fr();
    quint16 length = 0;
    quint32 number = 0;
    QCOMPARE(fr.beginOfflineNotification(0, length, number), fs::RepCode(0));
    QCOMPARE(int(length), 1500);
    QCOMPARE(number, 5u);
    QByteArray block;
    quint16 tag = 0;
    QCOMPARE(fr.readOfflineNotificationBlock(0, 1024, block, tag), fs::RepCode(0));
    QCOMPARE(block.size(), 1024);
    // The rest of the first notification: 1500 - 1024 = 476 bytes.
    QCOMPARE(fr.readOfflineNotificationBlock(1024, 476, block, tag), fs::RepCode(0));
    QCOMPARE(block.size(), 476);
    // The argument 1 moves on to the next notification, although 5 is not confirmed yet. A second
    // call with 1 runs past the last one and gets 0x508.
    QCOMPARE(fr.beginOfflineNotification(1, length, number), fs::RepCode(0));
    QCOMPARE(number, 6u);
    QCOMPARE(fr.beginOfflineNotification(1, length, number), fs::RepCode(0x508));

    QCOMPARE(fr.confirmOfflineNotification(5, 0xABCD), fs::RepCode(0));
    // The byte 01 makes this a confirmation, where 00 asks for the count. The number 5 follows in
    // four bytes and the tag 0xABCD in two, both low byte first.
    QCOMPARE(link_.requests(0xD6), QList<QByteArray>{hex("01 05 00 00 00 cd ab")});
    QCOMPARE(link_.storage().confirmations, (QList<QPair<quint32, quint16>>{{5, 0xABCD}}));
    quint16 count = 0;
    QCOMPARE(fr.getUnconfirmedNotifications(count, number), fs::RepCode(0));
    // The confirmation took 5 out of the count, so one is left and 6 is now the first unconfirmed
    // number.
    QCOMPARE(int(count), 1);
    QCOMPARE(number, 6u);
}

// The test needs no GUI, so a core application is enough. The .moc file is included below because
// the Q_OBJECT class is declared in this source file.
QTEST_GUILESS_MAIN(TestFrKeys)
#include "tst_frkeys.moc"
