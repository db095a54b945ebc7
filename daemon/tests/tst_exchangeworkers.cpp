/*
 * Runs two exchange workers end to end: they take waiting messages from an emulated storage, send
 * them to fake TCP servers and hand the answers' tickets back. A test fills the emulator's queues
 * through prepare(), points the process-wide settings at a server and then drives a worker. The
 * consumer records the commands the worker issues, and that list of type codes is compared first;
 * bytes received, connection counts and the emulator's final state back it up. prepare() has to
 * come before the worker runs, since it creates the consumer that takes the commands.
 */
#include <QtTest>

#include <QTemporaryDir>

#include "data/ofdsettings.h"
#include "emuframe.h"
#include "fakenotifyserver.h"
#include "fakeofdserver.h"
#include "faketcpserver.h"
#include "fs/fsfullstatus.h"
#include "processing/internalobjectsorage.h"
#include "processing/ofdworker.h"
#include "processing/oismworker.h"
#include "processing/processingqueue.h"
#include "registeremulator.h"
#include "tests/exchangeconsumer.h"
#include "tests/harness/logcapture.h"
#include "tests/testsupport.h"
#include "utils/abstractworkerthread.h"

#include <memory>

using testsupport::hex;
using Types = QList<int>;

namespace {

const QString HOST = QStringLiteral("127.0.0.1");
// The emulated storage's number, as it stands in every header.
const QByteArray FS_NUMBER = "0000000000000001";
// Eight constant bytes open every container. With the 16 digits of the storage number, two length
// bytes, two flag bytes and two CRC bytes they make the 30-byte header that containers() relies
// on.
const QByteArray OFD_HEAD = hex("2a 08 41 0a 81 a2 01 20");
const QByteArray NOTIFY_HEAD = hex("dd 80 ca a1 82 a2 00 01");

// Low byte first: 1100 is 0x044C and becomes 4c 04. Only the lower 16 bits survive, so a larger
// value would wrap.
QByteArray le16(int value)
{
    return QByteArray(1, char(value & 0xFF)) + QByteArray(1, char((value >> 8) & 0xFF));
}

// A server's answer: the header of the kind, announcing announced body bytes (the body's size
// when negative), flags 0 and so no CRC, then the body.
QByteArray answer(const QByteArray &head, const QByteArray &body, int announced = -1)
{
    // The four zero bytes are the flags and the CRC field. An announced value that differs from
    // the body's size gives a deliberately inconsistent answer, such as 100 announced over 50
    // bytes.
    return head + FS_NUMBER + le16(announced < 0 ? int(body.size()) : announced)
           + hex("00 00 00 00") + body;
}

// What the workers send: the kind's constants, the storage number, the body length, flags
// 16 00 and the CRC over the 28 header bytes and the body, then the body.
QByteArray sentContainer(const QByteArray &head, const QByteArray &body)
{
    // At this point the header is 8 + 16 + 2 + 2 = 28 bytes long. The CRC is computed over these
    // bytes and the body, then placed between them, so it never covers itself.
    const QByteArray header = head + FS_NUMBER + le16(int(body.size())) + hex("16 00");
    return header + le16(EmuFrame::crc16(header + body)) + body;
}

// Hex text keeps a failed QCOMPARE readable, where raw binary bytes would not be.
QList<QByteArray> hexList(const QList<QByteArray> &list)
{
    QList<QByteArray> out;
    for (const QByteArray &bytes : list)
        out << bytes.toHex();
    return out;
}

// The containers back to back in what a server received, each cut at its length field.
QList<QByteArray> containers(const QByteArray &received)
{
    QList<QByteArray> out;
    int offset = 0;
    // Fewer than 30 remaining bytes cannot hold a header, so the length field at offsets 24 and 25
    // is read only when it is there.
    while (received.size() - offset >= 30) {
        const int length = quint8(received.at(offset + 24)) | quint8(received.at(offset + 25)) << 8;
        out << received.mid(offset, 30 + length);
        offset += 30 + length;
    }
    // Leftover bytes become an entry of their own instead of being dropped. If a length field
    // points past the end, offset overshoots and an empty entry is added, so in both cases a
    // comparison with the expected list fails.
    if (offset != received.size())
        out << received.mid(offset);
    return out;
}

// Byte i is i * 7 + seed modulo 256: pattern(5, 1) is 01 08 0f 16 1d. As 7 is odd, the sequence
// repeats only after 256 bytes, so shifted or lost bytes show up, and different seeds tell
// messages apart.
QByteArray pattern(int size, int seed)
{
    QByteArray out(size, '\0');
    for (int i = 0; i < size; ++i)
        out[i] = char(i * 7 + seed);
    return out;
}

// The first address and port are the operator's, used by OfdWorker; the labels pair is the one
// OismWorker connects to.
OfdSettings settings(const QString &address, quint16 port, const QString &labelsAddress,
                     quint16 labelsPort)
{
    OfdSettings s;
    s.setAddress(address);
    s.setPort(port);
    s.setLabelsAddress(labelsAddress);
    s.setLabelsPort(labelsPort);
    // The smallest socket wait, so that a silent server costs one second.
    s.setQueryInterval(1000);
    return s;
}

// A command without this parameter also reads as false, so a false result is meaningful only
// together with the check of the command's type.
bool connectedParam(const ExchangeConsumer::Taken &t)
{
    return t.cmd.params().value(QStringLiteral("connected")).toBool();
}

} // namespace

// One instance runs all the tests. The TCP server lives for the whole run, while the emulator, its
// directory and the consumer are replaced for each test or data row.
class TestExchangeWorkers : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void ofdPass();
    void sendDuringPass();
    void ofdNoConnection_data();
    void ofdNoConnection();
    void ofdAnswers_data();
    void ofdAnswers();
    void forgedAnswers_data();
    void forgedAnswers();
    void exec_data();
    void exec();
    void oismPass();
    void oismNoPass_data();
    void oismNoPass();
    void ofdWorkerOnItsThread_data();
    void ofdWorkerOnItsThread();

private:
    // The storage's queues and connection flag, then the consumer on a fresh cached status.
    void prepare(const QList<QByteArray> &ofdMessages, const QList<QByteArray> &notifications,
                 bool storageConnected, const ExchangeConsumer::Hook &hook = {});
    EmuStorage storage() const { return emu_->state().storage; }
    quint16 serverPort(const QString &kind) const;

    // Shared by all tests, so its connection count keeps growing. Tests therefore take the count
    // beforehand and compare against it, not against zero.
    FakeTcpServer server_;
    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<RegisterEmulator> emu_;
    // Empty after init(); prepare() creates it, because the consumer must start on an emulator
    // whose queues are already filled.
    std::unique_ptr<ExchangeConsumer> consumer_;
    QString link_;
};

void TestExchangeWorkers::initTestCase()
{
    testsupport::useCLocale();
    QString error;
    QVERIFY2(server_.start(&error), qPrintable(error));
}

void TestExchangeWorkers::init()
{
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    link_ = QDir(dir_->path()).filePath(QStringLiteral("ttyFR0"));
    emu_ = std::make_unique<RegisterEmulator>();
    QString error;
    QVERIFY2(emu_->startThread(link_, &error), qPrintable(error));
    // Status and settings are static and outlive a test, so both are put back here; otherwise one
    // test's values would leak into the next.
    InternalObjectSorage::setFsFullStatus(FsFullStatus());
    InternalObjectSorage::setOfdSettings(settings(HOST, server_.port(), HOST, server_.port()));
}

// Teardown runs against the order of creation: the consumer uses the link, the emulator serves it,
// and the directory contains it.
void TestExchangeWorkers::cleanup()
{
    consumer_.reset();
    emu_.reset();
    dir_.reset();
    // A command left in the queue would be picked up by the next test's consumer, so a leftover
    // fails the test that caused it.
    QCOMPARE(ProcessingQueue().count(), 0);
}

void TestExchangeWorkers::cleanupTestCase()
{
    server_.stop();
}

void TestExchangeWorkers::prepare(const QList<QByteArray> &ofdMessages,
                                  const QList<QByteArray> &notifications, bool storageConnected,
                                  const ExchangeConsumer::Hook &hook)
{
    EmuState state = emu_->state();
    quint32 number = 1;
    // Numbers run on across both queues, starting at 1: three operator messages get 1, 2 and 3,
    // and a notification added after them would get 4.
    const auto add = [&number](QList<EmuStorage::Message> &queue, const QByteArray &bytes) {
        EmuStorage::Message m;
        m.number = number++;
        m.bytes = bytes;
        queue << m;
    };
    for (const QByteArray &bytes : ofdMessages)
        add(state.storage.ofdQueue, bytes);
    for (const QByteArray &bytes : notifications)
        add(state.storage.notifications, bytes);
    state.storage.connected = storageConnected;
    // The state is in place before the consumer starts, so whatever it reads at startup already
    // matches the test.
    emu_->setState(state);
    consumer_ = std::make_unique<ExchangeConsumer>(link_, hook);
    QVERIFY(consumer_->startAndWait());
    // Drops the traffic of the consumer's own startup, so that journal checks see only what came
    // after it.
    emu_->clearJournal();
}

// Lets the data tables name a port by its role. "zero" has no branch of its own: it, like any
// other unknown word, gives 0.
quint16 TestExchangeWorkers::serverPort(const QString &kind) const
{
    if (kind == QLatin1String("server"))
        return server_.port();
    if (kind == QLatin1String("closed"))
        return FakeTcpServer::closedPort();
    return 0;
}

void TestExchangeWorkers::ofdPass()
{
    // The first two lengths fit in one byte; 1100 needs both bytes of the length field, which
    // checks their order.
    const QList<QByteArray> messages{pattern(5, 1), pattern(40, 2), pattern(1100, 3)};
    prepare(messages, {}, false);
    FakeOfdServer ofd;
    QString error;
    QVERIFY2(ofd.start(&error), qPrintable(error));
    InternalObjectSorage::setOfdSettings(settings(HOST, ofd.port(), HOST, 0));

    // The worker stays on the test's thread, so send() is a plain call that has finished its pass
    // when it returns, and the results can be compared without waiting.
    OfdWorker worker;
    worker.start();
    worker.send();

    const QList<ExchangeConsumer::Taken> taken = consumer_->taken();
    // Type 2 reports the connection, first open and at the end closed. In between, each message
    // costs a 3 before the exchange with the server and a 5 carrying the ticket, so three messages
    // give 3, 5 three times.
    QCOMPARE(consumer_->types(), (Types{2, 3, 5, 3, 5, 3, 5, 2}));
    QVERIFY(connectedParam(taken.first()));
    QVERIFY(!connectedParam(taken.last()));
    for (const ExchangeConsumer::Taken &t : taken) {
        QVERIFY(t.issued);
        if (t.cmd.type() == OfdFsCmd::TYPE_OFD_TICKET)
            QCOMPARE(t.cmd.ticket().toHex(), FakeOfdServer::TICKET.toHex());
    }

    QList<QByteArray> expected;
    for (const QByteArray &m : messages)
        expected << sentContainer(OFD_HEAD, m).toHex();
    QCOMPARE(hexList(containers(ofd.received())), expected);
    QCOMPARE(ofd.requests().size(), 3);
    QVERIFY(ofd.allValid());
    // One connection for the pass, dropped at its end.
    QCOMPARE(ofd.connectionCount(), 1);
    // The server may notice the closed socket only after send() has returned, hence the retrying
    // comparison.
    QTRY_COMPARE(ofd.disconnectionCount(), 1);
    const EmuStorage after = storage();
    QVERIFY(after.ofdQueue.isEmpty());
    // These are the numbers prepare() handed out, so every ticket reached its own message and in
    // queue order.
    QCOMPARE(after.ticketed, (QList<quint32>{1, 2, 3}));
    QVERIFY(!after.connected);
}

void TestExchangeWorkers::sendDuringPass()
{
    // The first pass posts a send to the worker while it waits for its first command, and its
    // ticket is refused once, so the message is still waiting when it ends: the second pass
    // must start after the first one and send it again.
    OfdWorker worker;
    // The hook runs for every command taken, but exchange(true) returns false only the first time,
    // so exactly one extra send is posted. The queued connection keeps it from running inside the
    // hook; it waits for the worker's event processing.
    std::atomic<bool> posted{false};
    prepare({pattern(12, 4)}, {}, false, [&worker, &posted](const OfdFsCmd &) {
        if (!posted.exchange(true))
            QMetaObject::invokeMethod(&worker, &OfdWorker::send, Qt::QueuedConnection);
    });
    // 0x26 is the command that writes the operator's ticket. Scripting it after prepare() leaves
    // the consumer's startup untouched.
    emu_->setScripted(0x26, RegisterEmulator::Scripted{0x502, QByteArray(), true, 0});
    FakeOfdServer ofd;
    QString error;
    QVERIFY2(ofd.start(&error), qPrintable(error));
    InternalObjectSorage::setOfdSettings(settings(HOST, ofd.port(), HOST, 0));

    worker.start();
    worker.send();

    // Both passes ran before the first send returned, one after the other.
    const QList<ExchangeConsumer::Taken> taken = consumer_->taken();
    // The neighbouring 2, 2 in the middle is the first pass closing and the second opening. A pass
    // nested in the other would put its opening 2 before the first one's closing.
    QCOMPARE(consumer_->types(), (Types{2, 3, 5, 2, 2, 3, 5, 2}));
    QCOMPARE(taken.size(), 8);
    // Indexes 0, 3, 4 and 7 are the four type 2 commands; open, closed, open, closed proves the
    // passes did not overlap.
    QCOMPARE(QList<bool>({connectedParam(taken.at(0)), connectedParam(taken.at(3)),
                          connectedParam(taken.at(4)), connectedParam(taken.at(7))}),
             QList<bool>({true, false, true, false}));
    QVERIFY(storage().ofdQueue.isEmpty());
    // Each pass opened its own connection and dropped it.
    QCOMPARE(ofd.requests().size(), 2);
    QCOMPARE(ofd.connectionCount(), 2);
    QTRY_COMPARE(ofd.disconnectionCount(), 2);
}

// The types column lists the commands expected from the pass. An empty list means that the storage
// is not even told of a connection attempt.
void TestExchangeWorkers::ofdNoConnection_data()
{
    QTest::addColumn<int>("messages");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("port");
    QTest::addColumn<bool>("storageConnected");
    QTest::addColumn<Types>("types");

    QTest::newRow("empty address") << 1 << QString() << "server" << false << Types{};
    QTest::newRow("blank address") << 1 << QStringLiteral("  ") << "server" << false << Types{};
    QTest::newRow("port 0") << 1 << HOST << "zero" << false << Types{};
    // The attempt fails before any command is issued: the storage is told of a connection only
    // once there is one.
    QTest::newRow("nothing listens") << 1 << HOST << "closed" << false << Types{};
    // A connection the storage holds as open is reported closed at the end of the pass.
    QTest::newRow("empty address, storage holds the connection open")
        << 1 << QString() << "server" << true << Types{2};
    QTest::newRow("nothing waiting, storage holds the connection open")
        << 0 << HOST << "server" << true << Types{2};
    QTest::newRow("nothing waiting") << 0 << HOST << "server" << false << Types{};
}

void TestExchangeWorkers::ofdNoConnection()
{
    QFETCH(int, messages);
    QFETCH(QString, address);
    QFETCH(QString, port);
    QFETCH(bool, storageConnected);
    QFETCH(Types, types);

    QList<QByteArray> queue;
    for (int i = 0; i < messages; ++i)
        queue << pattern(10, i);
    prepare(queue, {}, storageConnected);
    InternalObjectSorage::setOfdSettings(settings(address, serverPort(port), HOST, 0));
    // The server is ready to answer, so a pass that wrongly reached it would complete and show in
    // the commands, the connection count and the queue.
    server_.answerAtOnce(answer(OFD_HEAD, hex("7e")));
    const int connections = server_.connectionCount();

    OfdWorker worker;
    worker.start();
    worker.send();

    QCOMPARE(consumer_->types(), types);
    if (!types.isEmpty())
        QVERIFY(!connectedParam(consumer_->taken().last()));
    QCOMPARE(server_.connectionCount(), connections);
    QCOMPARE(storage().ofdQueue.size(), messages);
    // Holds for the rows that begin with an open flag too, because the closing type 2 command
    // clears it.
    QVERIFY(!storage().connected);
}

void TestExchangeWorkers::ofdAnswers_data()
{
    QTest::addColumn<QString>("reply");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<Types>("types");
    // The ticket the storage is given; none when no type 5 goes out.
    QTest::addColumn<QByteArray>("ticket");

    const QByteArray half = pattern(50, 9);
    QTest::newRow("header announcing no body")
        << "answer" << answer(OFD_HEAD, QByteArray()) << Types{2, 3, 2} << QByteArray();
    // Collecting stops after 9999 ms; the 50 bytes are no whole answer and reach no storage.
    QTest::newRow("100 body bytes announced, 50 sent")
        << "answer" << answer(OFD_HEAD, half, 100) << Types{2, 3, 2} << QByteArray();
    QTest::newRow("foreign header")
        << "answer" << answer(NOTIFY_HEAD, hex("7e 7f")) << Types{2, 3, 2} << QByteArray();
    QTest::newRow("fewer than 30 bytes")
        << "answer" << QByteArray(20, '\x2a') << Types{2, 3, 2} << QByteArray();
    // 30 header bytes and 50 body bytes, 80 in all. ofdAnswers() cuts this one into pieces, and
    // the result must equal an answer that arrived at once.
    const QByteArray whole = answer(OFD_HEAD, half);
    QTest::newRow("in segments") << "segments" << whole << Types{2, 3, 5, 2} << half;
    QTest::newRow("silent") << "silent" << QByteArray() << Types{2, 3, 2} << QByteArray();
    QTest::newRow("closed by the server")
        << "close" << QByteArray() << Types{2, 3, 2} << QByteArray();
}

void TestExchangeWorkers::ofdAnswers()
{
    QFETCH(QString, reply);
    QFETCH(QByteArray, bytes);
    QFETCH(Types, types);
    QFETCH(QByteArray, ticket);

    prepare({pattern(8, 5)}, {}, false);
    // The segments cut the 80-byte answer at 3, 26 and 46: inside the constant bytes, right after
    // the length field, and 16 bytes into the body. The worker has to put the header together from
    // pieces before it can know how much body to expect.
    if (reply == QLatin1String("silent"))
        server_.neverAnswer();
    else if (reply == QLatin1String("close"))
        server_.closeOnRequest();
    else if (reply == QLatin1String("segments"))
        server_.answerInSegments({{0, bytes.left(3)},
                                  {200, bytes.mid(3, 23)},
                                  {200, bytes.mid(26, 20)},
                                  {200, bytes.mid(46)}});
    else
        server_.answerAtOnce(bytes);

    OfdWorker worker;
    worker.start();
    worker.send();

    QCOMPARE(consumer_->types(), types);
    const QList<ExchangeConsumer::Taken> taken = consumer_->taken();
    // This loop proves nothing when no ticket command was issued; whether one was is settled by
    // the comparison of types above.
    for (const ExchangeConsumer::Taken &t : taken) {
        if (t.cmd.type() == OfdFsCmd::TYPE_OFD_TICKET)
            QCOMPARE(t.cmd.ticket().toHex(), ticket.toHex());
    }
    // A message whose ticket was written leaves the queue; any other stays for a later pass.
    QCOMPARE(storage().ofdQueue.size(), ticket.isEmpty() ? 1 : 0);
    QVERIFY(!storage().connected);
}

// Each reason is only the start of the logged text, as the test searches for it within the log.
// The lengths follow from the 12-byte body used there: 13 announced against 12 present, or 12
// announced against 10 left after the cut.
void TestExchangeWorkers::forgedAnswers_data()
{
    using EForgery = FakeSessionServer::EForgery;
    QTest::addColumn<bool>("oism");
    QTest::addColumn<int>("forgery");
    QTest::addColumn<QString>("reason");
    const struct
    {
        EForgery forgery;
        const char *name;
        QString reason;
    } forgeries[] = {
        {EForgery::Signature, "another signature",
         QStringLiteral("another signature or S-version: 00 01 02 03")},
        {EForgery::Crc, "crc does not check", QStringLiteral("crc computed")},
        {EForgery::Length, "length disagrees", QStringLiteral("body length 13 announced, 12")},
        {EForgery::OtherStorage, "another storage",
         QStringLiteral("fiscal storage number %1, own %2")
             .arg(FakeSessionServer::OTHER_STORAGE, QString::fromLatin1(FS_NUMBER))},
        {EForgery::CutShort, "body cut short", QStringLiteral("body length 12 announced, 10")},
    };
    // Every forgery makes two rows, one for each worker, so five forgeries give ten rows and both
    // workers must refuse on the same grounds.
    for (const auto &f : forgeries) {
        QTest::addRow("operator, %s", f.name) << false << int(f.forgery) << f.reason;
        QTest::addRow("marking, %s", f.name) << true << int(f.forgery) << f.reason;
    }
}

void TestExchangeWorkers::forgedAnswers()
{
    // The server forges its first answer: the pass ends with the reason logged, nothing reaches
    // the storage's ticket command, and the next pass sends the message again and writes the
    // sound answer.
    QFETCH(bool, oism);
    QFETCH(int, forgery);
    QFETCH(QString, reason);
    const QByteArray message = pattern(9, 4);
    // The message goes into the queue of the worker under test and the other queue stays empty, so
    // waiting() counts just this one.
    prepare(oism ? QList<QByteArray>() : QList<QByteArray>{message},
            oism ? QList<QByteArray>{message} : QList<QByteArray>(), false);
    std::unique_ptr<FakeSessionServer> server;
    if (oism)
        server = std::make_unique<FakeNotifyServer>();
    else
        server = std::make_unique<FakeOfdServer>();
    QString error;
    QVERIFY2(server->start(&error), qPrintable(error));
    // Twelve body bytes, so that a cut leaves ten.
    const QByteArray ticket = pattern(12, 6);
    server->setAnswerBody(ticket);
    server->forgeAnswers(FakeSessionServer::EForgery(forgery));
    // The marking row still needs a usable operator address, since without one its pass does not
    // start. The shared server fills that place.
    InternalObjectSorage::setOfdSettings(oism ? settings(HOST, server_.port(), HOST, server->port())
                                              : settings(HOST, server->port(), HOST, 0));
    // The two kinds of ticket are written by different storage commands: 0xBF for notifications,
    // 0x26 for operator messages.
    const quint16 ticketCode = oism ? 0xBF : 0x26;
    // Counts the ticket commands that reached the emulator as frames, which catches a write even
    // if the consumer's list were to miss it.
    const auto ticketFrames = [this, ticketCode]() {
        int count = 0;
        for (const RegisterEmulator::JournalEntry &e : emu_->journal())
            count += e.kind == QLatin1String("frame") && e.code == ticketCode ? 1 : 0;
        return count;
    };
    const auto waiting = [this, oism]() {
        return oism ? storage().notifications.size() : storage().ofdQueue.size();
    };

    LogCapture log;
    OfdWorker ofd;
    OismWorker marking;
    if (oism) {
        marking.start();
        marking.send();
    } else {
        ofd.start();
        ofd.send();
    }
    // The marking pass has no type 2 commands around it, so a refused answer leaves a lone 6,
    // against 2, 3, 2 for the operator.
    QCOMPARE(consumer_->types(), oism ? Types{6} : (Types{2, 3, 2}));
    QCOMPARE(ticketFrames(), 0);
    QCOMPARE(waiting(), 1);
    QVERIFY2(log.contains(QStringLiteral("ANSWER REFUSED: ") + reason),
             qPrintable(log.matching(QRegularExpression(QStringLiteral("REFUSED"))).join('\n')));

    if (oism)
        marking.send();
    else
        ofd.send();
    // The consumer's list keeps growing over both passes: 6 and then 6, 8, or 2, 3, 2 and then 2,
    // 3, 5, 2. That puts the ticket command at index 2 or 5.
    QCOMPARE(consumer_->types(), oism ? (Types{6, 6, 8}) : (Types{2, 3, 2, 2, 3, 5, 2}));
    QCOMPARE(consumer_->taken().at(oism ? 2 : 5).cmd.ticket().toHex(), ticket.toHex());
    QCOMPARE(waiting(), 0);
    // The same message both times, under the storage's own number.
    const QList<FakeSessionServer::Request> sent = server->requests();
    QCOMPARE(sent.size(), 2);
    // The whole containers are compared, header and CRC included, so the retry must repeat the
    // first request byte for byte.
    QCOMPARE(sent.first().raw.toHex(), sent.last().raw.toHex());
    QCOMPARE(sent.first().fsNumber, QString::fromLatin1(FS_NUMBER));
    QCOMPARE(sent.first().body.toHex(), message.toHex());
}

void TestExchangeWorkers::exec_data()
{
    QTest::addColumn<bool>("oism");
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("registerFails");
    QTest::addColumn<quint32>("error");
    QTest::addColumn<Types>("taken");

    // A type the worker does not accept is answered with 0x501 straight away; the empty taken list
    // shows that the command never reached the consumer.
    QTest::newRow("type 0") << false << 0 << 0 << quint32(0x501) << Types{};
    QTest::newRow("type 9") << false << 9 << 0 << quint32(0x501) << Types{};
    QTest::newRow("marking worker, type 9") << true << 9 << 0 << quint32(0x501) << Types{};
    QTest::newRow("transport state") << false << 1 << 0 << quint32(0) << Types{1};
    QTest::newRow("marking worker, transport state") << true << 1 << 0 << quint32(0) << Types{1};
    // The register thread fails the transaction before any command: its code is the error.
    QTest::newRow("refused by the register thread") << false << 4 << 14 << quint32(14) << Types{4};
}

// Calls exec() directly, without start() or send(), so a single command is seen apart from any
// pass.
void TestExchangeWorkers::exec()
{
    QFETCH(bool, oism);
    QFETCH(int, type);
    QFETCH(int, registerFails);
    QFETCH(quint32, error);
    QFETCH(Types, taken);

    prepare({pattern(3, 1), pattern(3, 2)}, {}, false);
    // 0 stands for no failure here, as the transport state rows expect error 0; only the last row
    // makes the register side refuse, with code 14.
    consumer_->failWith(CoreApiConst::ErrorCode(registerFails));
    const OfdFsCmd cmd{quint8(type)};
    OfdWorker ofd;
    OismWorker marking;
    const FsOfdResponse response = oism ? marking.exec(cmd) : ofd.exec(cmd);

    QCOMPARE(response.error(), error);
    // The response carries the command it belongs to, for refused types as well.
    QCOMPARE(response.cmd().type(), quint8(type));
    QCOMPARE(consumer_->types(), taken);
    for (const ExchangeConsumer::Taken &t : consumer_->taken())
        QVERIFY(t.issued);
    // Both queued messages must be counted, so the expected count is tied to the two patterns
    // given to prepare().
    if (type == OfdFsCmd::TYPE_TRANSPORT_STATE) {
        QCOMPARE(response.transport().messagesCount(), quint16(2));
        QVERIFY(response.transport().hasMessageForOfd());
    }
}

void TestExchangeWorkers::oismPass()
{
    const QList<QByteArray> notifications{pattern(7, 6), pattern(300, 7)};
    prepare({}, notifications, false);
    FakeNotifyServer notify;
    QString error;
    QVERIFY2(notify.start(&error), qPrintable(error));
    // The operator's own server is not reached.
    InternalObjectSorage::setOfdSettings(settings(HOST, server_.port(), HOST, notify.port()));
    const int operatorConnections = server_.connectionCount();

    OismWorker worker;
    worker.start();
    worker.send();

    // Each notification costs a 6 and then an 8 with its ticket. No type 2 frames the pass, unlike
    // the operator's.
    QCOMPARE(consumer_->types(), (Types{6, 8, 6, 8}));
    for (const ExchangeConsumer::Taken &t : consumer_->taken()) {
        QVERIFY(t.issued);
        if (t.cmd.type() == OfdFsCmd::TYPE_OISM_TICKET)
            QCOMPARE(t.cmd.ticket().toHex(), FakeNotifyServer::TICKET.toHex());
    }
    QList<QByteArray> expected;
    for (const QByteArray &n : notifications)
        expected << sentContainer(NOTIFY_HEAD, n).toHex();
    QCOMPARE(hexList(containers(notify.received())), expected);
    QVERIFY(notify.allValid());
    QCOMPARE(notify.connectionCount(), 1);
    QTRY_COMPARE(notify.disconnectionCount(), 1);
    QCOMPARE(server_.connectionCount(), operatorConnections);
    QVERIFY(storage().notifications.isEmpty());
    // The storage is never told about this connection.
    QVERIFY(!storage().connected);
    // Without this check the loop below would pass on an empty journal and prove nothing.
    QVERIFY(!emu_->journal().isEmpty());
    for (const RegisterEmulator::JournalEntry &e : emu_->journal())
        QVERIFY(e.code != 0x21);
}

void TestExchangeWorkers::oismNoPass_data()
{
    QTest::addColumn<int>("notifications");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("labelsAddress");
    QTest::addColumn<QString>("labelsPort");

    QTest::newRow("empty labels address") << 1 << HOST << QString() << "server";
    QTest::newRow("labels port 0") << 1 << HOST << HOST << "zero";
    QTest::newRow("nothing listens at the labels port") << 1 << HOST << HOST << "closed";
    // The marking pass is gated by the operator settings, whatever its own address.
    QTest::newRow("empty operator address") << 1 << QString() << HOST << "server";
    QTest::newRow("no notification waiting") << 0 << HOST << HOST << "server";
}

void TestExchangeWorkers::oismNoPass()
{
    QFETCH(int, notifications);
    QFETCH(QString, address);
    QFETCH(QString, labelsAddress);
    QFETCH(QString, labelsPort);

    QList<QByteArray> queue;
    for (int i = 0; i < notifications; ++i)
        queue << pattern(10, i);
    // An operator message and an open connection flag are set up on purpose: a marking pass that
    // touched either would change them, and the last two checks would fail.
    prepare({pattern(4, 1)}, queue, true);
    InternalObjectSorage::setOfdSettings(
        settings(address, server_.port(), labelsAddress, serverPort(labelsPort)));
    server_.answerAtOnce(answer(NOTIFY_HEAD, hex("5a")));
    const int connections = server_.connectionCount();

    OismWorker worker;
    worker.start();
    worker.send();

    // Unlike the operator's pass, this one issues no closing type 2 even though the storage holds
    // a connection open.
    QCOMPARE(consumer_->types(), Types{});
    QCOMPARE(server_.connectionCount(), connections);
    QCOMPARE(storage().notifications.size(), notifications);
    // Neither the operator's queue nor the storage's connection flag is the marking pass's.
    QCOMPARE(storage().ofdQueue.size(), 1);
    QVERIFY(storage().connected);
}

void TestExchangeWorkers::ofdWorkerOnItsThread_data()
{
    QTest::addColumn<bool>("woken");
    QTest::newRow("woken by a queued send") << true;
    // The first timed pass comes one interval after the start.
    QTest::newRow("pass timer") << false;
}

void TestExchangeWorkers::ofdWorkerOnItsThread()
{
    // As the daemon runs it: the worker on its own thread.
    QFETCH(bool, woken);
    // Everything the worker reads, the queue and then the settings, is set before the thread
    // starts, because from then on a pass may begin at any time.
    prepare({pattern(16, 8)}, {}, false);
    FakeOfdServer ofd;
    QString error;
    QVERIFY2(ofd.start(&error), qPrintable(error));
    InternalObjectSorage::setOfdSettings(settings(HOST, ofd.port(), HOST, 0));
    auto *worker = new OfdWorker();
    AbstractWorkerThread thread(worker);
    thread.start();
    // Delivered once the thread has started the worker and runs its event loop.
    if (woken)
        QMetaObject::invokeMethod(worker, &OfdWorker::send, Qt::QueuedConnection);

    // The pass now runs on another thread, so the result is polled for. The one expected list
    // serves both rows, whether a queued send or the timer began the pass.
    QTRY_COMPARE_WITH_TIMEOUT(consumer_->types(), (Types{2, 3, 5, 2}), 30000);
    thread.quit();
    // Waiting for the thread to end makes sure that the worker is finished before the storage is
    // read and the local objects go away.
    QVERIFY(thread.wait(30000));
    QVERIFY(storage().ofdQueue.isEmpty());
}

// Provides the event loop that sockets, timers and queued calls need, without a GUI. The moc file
// is included below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestExchangeWorkers)
#include "tst_exchangeworkers.moc"
