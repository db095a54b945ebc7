/*
 * Checks how the wrapper takes queued messages out of an emulated storage in blocks, hands tickets
 * back to it, and does the same work through execOfdCmd. A test puts a message into the emulator's
 * storage or scripts the answer to one command code, calls the wrapper, then compares the returned
 * values and the emulator's journal of command codes and payloads. The journal matters as much as
 * the result, because a reading that was started has to be closed by the right command. init() and
 * cleanup() restart the link around every test function and data row, so scripted answers, queues
 * and the journal do not carry over.
 */
#include <QtTest>

#include "fs/fsofdresponse.h"
#include "fs/ofdfscmd.h"
#include "tests/emulinkfixture.h"
#include "tests/testsupport.h"

using testsupport::hex;

namespace {

using Codes = QList<quint16>;

// The command codes of one reading family: start, block, end, cancel.
struct Family
{
    quint16 start;
    quint16 block;
    quint16 end;
    quint16 cancel;
};

// The values follow the field order of Family, not numeric order: in both families the end code is
// one higher than the cancel code.
const Family OFD{0x22, 0x23, 0x25, 0x24};
const Family OISM{0xBB, 0xBC, 0xBE, 0xBD};

// Fills byte i with the low eight bits of i * 7 + 3, so the content can be rebuilt from the size
// alone. It starts 03 0a 11; index 36 gives 255, and index 37 gives 262, which is kept as 6. Size
// 0 gives an empty array.
QByteArray pattern(int size)
{
    QByteArray out(size, '\0');
    for (int i = 0; i < size; ++i)
        out[i] = char(i * 7 + 3);
    return out;
}

EmuStorage::Message message(quint32 number, const QByteArray &bytes)
{
    EmuStorage::Message m;
    m.number = number;
    // A fixed date keeps the message independent of the clock.
    m.dt = QDateTime(QDate(2026, 3, 1), QTime(10, 20));
    m.bytes = bytes;
    return m;
}

} // namespace

// All tests share one link fixture. QtTest calls init() and cleanup() around each data row as
// well, so a row must prepare everything it needs itself.
class TestFrOfd : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void reading_data();
    void reading();
    void ticket_data();
    void ticket();
    void ticketEmptiesTheQueue();
    void notificationTicket_data();
    void notificationTicket();
    void execOfdCmdInvalidType_data();
    void execOfdCmdInvalidType();
    void execOfdCmd();

private:
    EmuLinkFixture link_;
};

void TestFrOfd::initTestCase()
{
    testsupport::useCLocale();
}

void TestFrOfd::init()
{
    // When this check fails, QtTest does not run the test function, so the tests can use link_
    // without checking it again.
    QVERIFY(link_.start());
}

void TestFrOfd::cleanup()
{
    link_.stop();
}

void TestFrOfd::reading_data()
{
    QTest::addColumn<bool>("notification");
    QTest::addColumn<int>("size");
    // What the emulator does to a block: the index of the block command that fails (0x502) or
    // answers empty or oversized data, -1 for none.
    QTest::addColumn<QString>("blockFault");
    QTest::addColumn<int>("faultAt");
    // The code the wrapper must return. It can differ from what the emulator answered: 0x5FF
    // stands in rows where the answer itself reports success.
    QTest::addColumn<quint16>("result");
    // Bytes left in the output afterwards, checked for failed readings too.
    QTest::addColumn<int>("kept");
    // Payloads expected in the block commands, in the order they are sent, including the one that
    // fails.
    QTest::addColumn<QList<QByteArray>>("blocks");
    QTest::addColumn<bool>("cancelled");
    // A block request is two 16-bit numbers, low byte first: the offset and the length. For 2500
    // bytes that gives 0 and 1024, 1024 and 1024, then 2048 and 452 (c4 01 is 0x01C4), the last
    // block being cut to what remains.
    const QList<QByteArray> three{hex("00 00 00 04"), hex("00 04 00 04"), hex("00 08 c4 01")};
    for (const bool notification : {false, true}) {
        const char *family = notification ? "notification: " : "ofd: ";
        // The family prefix keeps the row names distinct, since both passes of the loop add the
        // same five names.
        const auto row = [family](const char *name) -> QTestData & {
            return QTest::newRow(qPrintable(QLatin1String(family) + QLatin1String(name)));
        };
        row("2500 bytes") << notification << 2500 << QString() << -1 << quint16(0) << 2500 << three
                          << false;
        // With nothing to fetch no block command is sent, yet the reading is still closed with the
        // end command.
        row("total 0") << notification << 0 << QString() << -1 << quint16(0) << 0
                       << QList<QByteArray>() << false;
        // The failure hits index 1, so two requests are sent, the first 1024 bytes stay in the
        // output, and the storage's own code is returned after the cancel.
        row("second block fails") << notification << 2500 << QStringLiteral("fail") << 1
                                  << quint16(0x502) << 1024 << three.mid(0, 2) << true;
        // Success without data brings no progress, so the reading is given up after one request.
        row("empty block") << notification << 2500 << QStringLiteral("empty") << 0 << quint16(0x5FF)
                           << 0 << three.mid(0, 1) << true;
        // The request asks for the announced 1000 bytes (e8 03 is 0x03E8) but 1100 arrive. The
        // reading fails with 0x5FF and is cancelled, while the output keeps all 1100 bytes.
        row("more than announced")
            << notification << 1000 << QStringLiteral("long") << 0 << quint16(0x5FF) << 1100
            << QList<QByteArray>{hex("00 00 e8 03")} << true;
    }
}

void TestFrOfd::reading()
{
    QFETCH(bool, notification);
    QFETCH(int, size);
    QFETCH(QString, blockFault);
    QFETCH(int, faultAt);
    QFETCH(quint16, result);
    QFETCH(int, kept);
    QFETCH(QList<QByteArray>, blocks);
    QFETCH(bool, cancelled);
    const Family family = notification ? OISM : OFD;
    const QByteArray bytes = pattern(size);
    link_.storage([&](EmuStorage &s) {
        QList<EmuStorage::Message> &queue = notification ? s.notifications : s.ofdQueue;
        // Placed at the front, so that this message is the one to be read.
        queue.prepend(message(9, bytes));
        if (blockFault.isEmpty())
            return;
        EmuStorage::Failure f;
        // Number of block commands answered normally before the fault: 1 lets the first block
        // through and spoils the second.
        f.skip = faultAt;
        // Only "fail" carries an error code. The other two faults report success and differ in the
        // data: "empty" leaves it unset, "long" sets 1100 bytes.
        f.result = blockFault == QLatin1String("fail") ? 0x502 : 0;
        if (blockFault == QLatin1String("long"))
            f.data = pattern(1100);
        s.failures.insert(family.block, f);
    });
    // Old content in the output must be dropped, even when the message has no bytes.
    QByteArray read = "stale";
    const fs::RepCode code =
        notification ? link_.fr().readNotification(read) : link_.fr().readMessageForOfd(read);
    QCOMPARE(code, fs::RepCode(result));
    QCOMPARE(read.size(), kept);
    // The oversized answer is left out because bytes holds just 1000 of the 1100 bytes kept, so
    // left(kept) could not match.
    if (blockFault != QLatin1String("long"))
        QCOMPARE(read, bytes.left(kept));
    QCOMPARE(link_.requests(family.block), blocks);
    // One start, one block code per request and one closing code; the failing second block, for
    // example, gives 22 23 23 24 for the first family. The whole journal is compared, so any extra
    // command fails the row.
    Codes expected{family.start};
    for (int i = 0; i < blocks.size(); ++i)
        expected << family.block;
    expected << (cancelled ? family.cancel : family.end);
    QCOMPARE(link_.codes(), expected);
}

void TestFrOfd::ticket_data()
{
    QTest::addColumn<quint16>("replyCode");
    QTest::addColumn<QByteArray>("replyData");
    QTest::addColumn<quint16>("result");
    QTest::addColumn<quint8>("fsCode");
    QTest::addColumn<quint8>("ofdCode");
    QTest::addColumn<QByteArray>("record");
    QTest::addColumn<QByteArray>("dump");
    // A record is a tag and a length, two bytes each with the low byte first, then the value: b4
    // 07 is tag 1972, 02 00 is length 2.
    const QByteArray tlv = hex("b4 07 02 00 aa bb");
    // On success the first byte of the answer is the code for gotOfd and the rest is the record.
    QTest::newRow("accepted") << quint16(0) << (hex("07") + tlv) << quint16(0) << quint8(0)
                              << quint8(7) << tlv << QByteArray();
    // With 0x520 the single byte goes to gotFs instead, and gotOfd stays 0.
    QTest::newRow("refused by the storage")
        << quint16(0x520) << hex("02") << quint16(0x520) << quint8(2) << quint8(0) << QByteArray()
        << QByteArray();
    // Only the ticket answer is scripted. The five dump bytes are the emulator's own answer to
    // command 0x35, which the wrapper sends after 0x503.
    QTest::newRow("storage error fetches the dump")
        << quint16(0x503) << QByteArray() << quint16(0x503) << quint8(0) << quint8(0)
        << QByteArray() << hex("01 02 03 04 05");
    // Both 0 and 0x520 require a leading byte. When it is absent, 0x5FF replaces the answered
    // code, even if that was already an error.
    QTest::newRow("accepted without data")
        << quint16(0) << QByteArray() << quint16(0x5FF) << quint8(0) << quint8(0) << QByteArray()
        << QByteArray();
    QTest::newRow("refused without data") << quint16(0x520) << QByteArray() << quint16(0x5FF)
                                          << quint8(0) << quint8(0) << QByteArray() << QByteArray();
}

void TestFrOfd::ticket()
{
    QFETCH(quint16, replyCode);
    QFETCH(QByteArray, replyData);
    QFETCH(quint16, result);
    QFETCH(quint8, fsCode);
    QFETCH(quint8, ofdCode);
    QFETCH(QByteArray, record);
    QFETCH(QByteArray, dump);
    link_.script(0x26, replyCode, replyData);
    // No row expects 9, record 1000 or "stale", so an output the call fails to reset is noticed.
    quint8 gotFs = 9;
    quint8 gotOfd = 9;
    Tlv tlv = Tlv::fromUInt8(1000, 1);
    QByteArray gotDump = "stale";
    const QByteArray ticketBytes = hex("01 02 03");
    QCOMPARE(link_.fr().sendOfdTicket(ticketBytes, gotFs, gotOfd, tlv, gotDump),
             fs::RepCode(result));
    QCOMPARE(gotFs, fsCode);
    QCOMPARE(gotOfd, ofdCode);
    QCOMPARE(tlv.toRawData(), record);
    QCOMPARE(gotDump, dump);
    QCOMPARE(link_.requests(0x26), QList<QByteArray>{ticketBytes});
    // The dump command may be sent only in the row that expects a dump.
    QCOMPARE(link_.codes().contains(0x35), !dump.isEmpty());
}

// Runs the whole exchange on the emulator's own answers instead of scripted ones: queue state,
// reading, ticket, then queue state again.
void TestFrOfd::ticketEmptiesTheQueue()
{
    QList<quint32> hooked;
    // This is a copy of the emulator's state, so the edits below take effect with setState().
    EmuState state = link_.emu().state();
    state.storage.commitDocument(5, QDateTime(QDate(2026, 3, 1), QTime(9, 0)), pattern(40));
    state.storage.ticketOfdCode = 0;
    // The hook writes to a local list, so no ticket may be sent once this function has returned.
    state.storage.onTicket = [&hooked](quint32 number) { hooked << number; };
    link_.emu().setState(state);

    std::optional<FsTransportState> transport;
    QCOMPARE(link_.fr().getTransportState(transport), fs::RepCode(0));
    QVERIFY(transport->hasMessageForOfd());
    QCOMPARE(transport->messagesCount(), quint16(1));
    QCOMPARE(transport->firstDocNumber(), 5u);

    QByteArray read;
    QCOMPARE(link_.fr().readMessageForOfd(read), fs::RepCode(0));
    QCOMPARE(read, pattern(40));
    quint8 fsCode = 0;
    quint8 ofdCode = 0;
    Tlv tlv;
    QByteArray dump;
    QCOMPARE(link_.fr().sendOfdTicket(hex("aa"), fsCode, ofdCode, tlv, dump), fs::RepCode(0));
    QCOMPARE(tlv.tag(), quint16(1972));

    // The accepted ticket takes document 5 off the queue, and both the storage's list and the hook
    // see its number exactly once.
    QVERIFY(link_.storage().ofdQueue.isEmpty());
    QCOMPARE(link_.storage().ticketed, QList<quint32>{5});
    QCOMPARE(hooked, QList<quint32>{5});
    QCOMPARE(link_.fr().getTransportState(transport), fs::RepCode(0));
    QVERIFY(!transport->hasMessageForOfd());
    QCOMPARE(transport->messagesCount(), quint16(0));
}

void TestFrOfd::notificationTicket_data()
{
    QTest::addColumn<quint16>("replyCode");
    QTest::addColumn<QByteArray>("replyData");
    QTest::addColumn<quint16>("result");
    QTest::addColumn<quint8>("status");
    // The first byte is the status. The lone 11 after it yields no record, so the list is empty.
    QTest::newRow("accepted") << quint16(0) << hex("00 11") << quint16(0) << quint8(0);
    QTest::newRow("refused") << quint16(0x520) << hex("03") << quint16(0x520) << quint8(3);
    QTest::newRow("accepted without data")
        << quint16(0) << QByteArray() << quint16(0x5FF) << quint8(0);
    QTest::newRow("refused without data")
        << quint16(0x520) << QByteArray() << quint16(0x5FF) << quint8(0);
    // The status byte is read just for 0 and 0x520, so the 04 is ignored here. Unlike the ticket
    // sent with 0x26, 0x503 brings no dump request: the journal holds 0xBF alone.
    QTest::newRow("other code") << quint16(0x503) << hex("04") << quint16(0x503) << quint8(0);
}

void TestFrOfd::notificationTicket()
{
    QFETCH(quint16, replyCode);
    QFETCH(QByteArray, replyData);
    QFETCH(quint16, result);
    QFETCH(quint8, status);
    link_.script(0xBF, replyCode, replyData);
    quint8 got = 9;
    // Starts with a record in it, because the call must empty the list whatever the result.
    Tlv::Stlv list{Tlv::fromUInt8(1000, 1)};
    QCOMPARE(link_.fr().sendNotificationTicket(hex("bb"), got, list), fs::RepCode(result));
    QCOMPARE(got, status);
    QVERIFY(list.isEmpty());
    QCOMPARE(link_.codes(), Codes{0xBF});
}

void TestFrOfd::execOfdCmdInvalidType_data()
{
    QTest::addColumn<quint8>("type");
    QTest::newRow("0") << quint8(0);
    QTest::newRow("9") << quint8(9);
}

void TestFrOfd::execOfdCmdInvalidType()
{
    QFETCH(quint8, type);
    const FsOfdResponse response = link_.fr().execOfdCmd(OfdFsCmd(type));
    // The type is refused before anything is sent, hence the empty journal. The response still
    // carries the command it was asked to run.
    QCOMPARE(response.error(), 0x501u);
    QCOMPARE(response.cmd().type(), type);
    QVERIFY(response.data().isEmpty());
    QCOMPARE(link_.codes(), Codes());
}

// Passes one command type after another through the same storage. The order matters: message 3,
// queued here, is what the state query reports and what the later read returns.
void TestFrOfd::execOfdCmd()
{
    FsWrapper &fr = link_.fr();
    link_.storage([](EmuStorage &s) { s.ofdQueue << message(3, hex("0a 0b 0c")); });

    // The exchange state, and a storage error that brings the dump.
    FsOfdResponse response = fr.execOfdCmd(OfdFsCmd(OfdFsCmd::TYPE_TRANSPORT_STATE));
    QCOMPARE(response.error(), 0u);
    QCOMPARE(response.transport().firstDocNumber(), 3u);
    link_.script(0x20, 0x503);
    response = fr.execOfdCmd(OfdFsCmd(OfdFsCmd::TYPE_TRANSPORT_STATE));
    QCOMPARE(response.error(), 0x503u);
    QCOMPARE(response.errorDump(), hex("01 02 03 04 05"));
    // The failed query must leave a default transport state, not the one that the previous query
    // reported.
    QCOMPARE(response.transport(), FsTransportState());

    OfdFsCmd connect(OfdFsCmd::TYPE_SET_CONNECTED);
    connect.setConnected(true);
    QCOMPARE(fr.execOfdCmd(connect).error(), 0u);
    QVERIFY(link_.storage().connected);

    response = fr.execOfdCmd(OfdFsCmd(OfdFsCmd::TYPE_READ_OFD_MESSAGE));
    QCOMPARE(response.error(), 0u);
    QCOMPARE(response.ofdMessage(), hex("0a 0b 0c"));

    OfdFsCmd ticketCmd(OfdFsCmd::TYPE_OFD_TICKET);
    ticketCmd.setTicket(hex("77"));
    // Code 7, followed by a record with tag 1972, length 1 and value 01.
    link_.script(0x26, 0, hex("07 b4 07 01 00 01"));
    response = fr.execOfdCmd(ticketCmd);
    QCOMPARE(response.error(), 0u);
    QCOMPARE(response.ticketResult().ofdCode(), quint8(7));
    QCOMPARE(response.ticketResult().ofdMessage().toRawData(), hex("b4 07 01 00 01"));
    QCOMPARE(link_.requests(0x26).last(), hex("77"));

    OfdFsCmd oismTicket(OfdFsCmd::TYPE_OISM_TICKET);
    oismTicket.setTicket(hex("88"));
    link_.script(0xBF, 0x520, hex("04"));
    response = fr.execOfdCmd(oismTicket);
    QCOMPARE(response.error(), 0x520u);
    // For this ticket type the status byte of a refusal is reported as ofdCode().
    QCOMPARE(response.ticketResult().ofdCode(), quint8(4));
    QVERIFY(response.ticketResult().oismProps().isEmpty());

    // Clears the codes of the steps above, so the final comparison sees the two cancels alone, one
    // from each family.
    link_.emu().clearJournal();
    QCOMPARE(fr.execOfdCmd(OfdFsCmd(OfdFsCmd::TYPE_CANCEL_OFD_MESSAGE)).error(), 0u);
    QCOMPARE(fr.execOfdCmd(OfdFsCmd(OfdFsCmd::TYPE_CANCEL_OISM_MESSAGE)).error(), 0u);
    QCOMPARE(link_.codes(), (Codes{0x24, 0xBD}));
}

// The class with Q_OBJECT is declared in this .cpp file, so its moc output has to be included
// here.
QTEST_GUILESS_MAIN(TestFrOfd)
#include "tst_frofd.moc"
