/*
 * Drives the fake session servers over loopback TCP and checks both sides: what a server records
 * about a request and which bytes come back. Requests are built with FakeSessionServer::container,
 * the socket is opened with connectTo once the server has started, and exchange sends a request
 * and collects its answer through the daemon's session reader. Tests that expect no answer write
 * to the socket directly and wait on the server's records or the socket state. Each test makes its
 * own server, so no recorded request carries over. The last test uses no sockets and hands the
 * default tickets to the emulated storage.
 */
#include <QtTest>

#include <QLoggingCategory>
#include <QTcpSocket>

#include "fakekeysserver.h"
#include "fakelabelserver.h"
#include "fakenotifyserver.h"
#include "fakeofdserver.h"
#include "tests/emulinkfixture.h"
#include "tests/testsupport.h"
#include "utils/sessionmessage.h"

#include <memory>

using testsupport::hex;
using EKind = FakeSessionServer::EKind;
using EMode = FakeSessionServer::EMode;

// Lets the kind travel through the test data columns, which look values up by meta-type. The macro
// has to stand outside any namespace.
Q_DECLARE_METATYPE(FakeSessionServer::EKind)

namespace {

// Must match FS_NUMBER_HEX digit for digit, one ASCII byte each: 9 is 39, and the closing 2345 is
// 32333435.
const QString FS_NUMBER = QStringLiteral("9999078900012345");
// The storage number as it stands in a header.
const char FS_NUMBER_HEX[] = "39393939303738393030303132333435";
// An upper bound in milliseconds for events that should happen; a passing wait ends as soon as its
// event comes.
const int WAIT_MS = 10000;

std::unique_ptr<FakeSessionServer> makeServer(EKind kind)
{
    switch (kind) {
    case EKind::Ofd:
        return std::make_unique<FakeOfdServer>();
    case EKind::Notify:
        return std::make_unique<FakeNotifyServer>();
    case EKind::LabelTest:
        return std::make_unique<FakeLabelServer>();
    // Leaves the switch for the return below, so every path yields a server and no default label
    // hides an unhandled kind from compiler warnings.
    case EKind::Keys:
        break;
    }
    return std::make_unique<FakeKeysServer>();
}

// A header written out: constants, number, body length, flags and CRC as given.
QByteArray header(const char *constants, const char *lengthFlagsCrc)
{
    // Gives 30 bytes: 8 of constants, 16 of number, then 2 each for length, flags and CRC. Nothing
    // is computed, so a header can be wrong on purpose: "0200 1600 0000" is length 2, flags 0x0016
    // and a zero CRC, low byte first.
    return hex(constants) + hex(FS_NUMBER_HEX) + hex(lengthFlagsCrc);
}

} // namespace

// A slot ending in _data fills the rows for the test of the same name, which Qt Test then runs
// once per row.
class TestFakeServers : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void answersEachKind_data();
    void answersEachKind();
    void refusesBadContainer_data();
    void refusesBadContainer();
    void modes_data();
    void modes();
    void silent();
    void refused();
    void answersInTurn();
    void requestInPieces();
    void ticketsTakenByEmulator();

private:
    // Connects a client to the server, or fails the test.
    bool connectTo(QTcpSocket &socket, const FakeSessionServer &server);
    // The answer to one request, collected by the daemon's own reader.
    // A short answer is collected until limitMs.
    QByteArray exchange(QTcpSocket &socket, const QByteArray &request, int limitMs = WAIT_MS);

    // QLoggingCategory keeps the pointer to its name rather than a copy, so the name has to
    // outlive it, as a literal does.
    QLoggingCategory category_{"fakeservers"};
};

void TestFakeServers::initTestCase()
{
    QLocale::setDefault(QLocale::c());
}

bool TestFakeServers::connectTo(QTcpSocket &socket, const FakeSessionServer &server)
{
    socket.connectToHost(QHostAddress::LocalHost, server.port());
    // A timeout or a refused connection only gives false here; the test stops because the caller
    // wraps the call in QVERIFY.
    return socket.waitForConnected(WAIT_MS);
}

QByteArray TestFakeServers::exchange(QTcpSocket &socket, const QByteArray &request, int limitMs)
{
    socket.write(request);
    socket.flush();
    // Two limits apply: the first bytes may take up to WAIT_MS, and limitMs covers only the
    // collecting after that. An empty result here means nothing arrived in time.
    if (!socket.waitForReadyRead(WAIT_MS))
        return QByteArray();
    return session::readSessionMessage(&socket, limitMs, category_);
}

void TestFakeServers::answersEachKind_data()
{
    QTest::addColumn<EKind>("kind");
    QTest::addColumn<QByteArray>("constants");
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("ofd") << EKind::Ofd << hex("2a08410a 81a2 0120") << FakeOfdServer::TICKET;
    QTest::newRow("notify") << EKind::Notify << hex("dd80caa1 82a2 0001")
                            << FakeNotifyServer::TICKET;
    // The constants equal those of the notify row, so these two kinds differ here only in the body
    // they answer with.
    QTest::newRow("label test") << EKind::LabelTest << hex("dd80caa1 82a2 0001") << hex("0f");
    QTest::newRow("keys") << EKind::Keys << hex("dd80caa1 82a1 0001")
                          << FakeKeysServer::KEYS_ANSWER;
}

// A container of the kind, flags 0x0016, is recorded with its body and answered in a container
// of the same kind that repeats the storage number.
void TestFakeServers::answersEachKind()
{
    QFETCH(EKind, kind);
    QFETCH(QByteArray, constants);
    QFETCH(QByteArray, body);
    const std::unique_ptr<FakeSessionServer> server = makeServer(kind);
    QVERIFY(server->start());
    QTcpSocket socket;
    QVERIFY(connectTo(socket, *server));

    const QByteArray request = FakeSessionServer::container(kind, FS_NUMBER, hex("a1 a2 a3"));
    // The builder's output is held against literal bytes first, so a mistake shared by builder and
    // server cannot cancel itself out. Bytes 24 and 25 are the body length, low byte first: three
    // bytes give 03 00.
    QCOMPARE(request.left(24), constants + hex(FS_NUMBER_HEX));
    QCOMPARE(request.mid(24, 4), hex("0300 1600"));
    const QByteArray answer = exchange(socket, request);

    const QList<FakeSessionServer::Request> got = server->requests();
    QCOMPARE(got.size(), 1);
    QVERIFY(got.first().valid);
    QCOMPARE(got.first().body, hex("a1 a2 a3"));
    QCOMPARE(got.first().fsNumber, FS_NUMBER);
    QCOMPARE(got.first().raw, request);

    QCOMPARE(answer.size(), 30 + body.size());
    QCOMPARE(answer.left(24), constants + hex(FS_NUMBER_HEX));
    // The high length byte is fixed at 00, so this comparison holds only for answer bodies of up
    // to 255 bytes.
    QCOMPARE(answer.mid(24, 4), QByteArray(1, char(body.size())) + hex("00 1600"));
    QCOMPARE(answer.mid(30), body);
    // Covers the CRC at bytes 28 and 29, which the slices above leave out.
    QVERIFY(FakeSessionServer::inspect(kind, answer).valid);
}

void TestFakeServers::refusesBadContainer_data()
{
    QTest::addColumn<EKind>("kind");
    QTest::addColumn<QByteArray>("request");
    const QByteArray good = FakeSessionServer::container(EKind::Ofd, FS_NUMBER, hex("01 02"));
    QByteArray badCrc = good;
    // Offset 31 is the second body byte, behind the 30-byte header. It turns from 02 into 42 while
    // the length and the CRC stay as built.
    badCrc[31] = char(badCrc.at(31) ^ 0x40);
    QTest::newRow("flags 0x0014, no CRC")
        << EKind::Ofd << FakeSessionServer::container(EKind::Ofd, FS_NUMBER, hex("01 02"), 0x14);
    QTest::newRow("flags 0x0015, header CRC")
        << EKind::Ofd << FakeSessionServer::container(EKind::Ofd, FS_NUMBER, hex("01 02"), 0x15);
    QTest::newRow("body changed after the CRC") << EKind::Ofd << badCrc;
    QTest::newRow("CRC field zero")
        << EKind::Ofd << header("2a08410a 81a2 0120", "0200 1600 0000") + hex("01 02");
    // The constants of these two kinds differ in a single byte, 82a2 against 82a1, so the check
    // has to compare all of them to tell the kinds apart.
    QTest::newRow("label header at the keys server")
        << EKind::Keys << FakeSessionServer::container(EKind::LabelTest, FS_NUMBER, hex("01"));
    QTest::newRow("keys header at the label server")
        << EKind::LabelTest << FakeSessionServer::container(EKind::Keys, FS_NUMBER, hex("01"));
}

// What fails the check is recorded as invalid, and the server drops the connection unanswered.
void TestFakeServers::refusesBadContainer()
{
    QFETCH(EKind, kind);
    QFETCH(QByteArray, request);
    const std::unique_ptr<FakeSessionServer> server = makeServer(kind);
    QVERIFY(server->start());
    QTcpSocket socket;
    QVERIFY(connectTo(socket, *server));
    socket.write(request);
    socket.flush();
    // The macro runs the event loop between its checks, which lets the client socket notice that
    // the server closed.
    QTRY_COMPARE_WITH_TIMEOUT(socket.state(), QAbstractSocket::UnconnectedState, WAIT_MS);
    // Bytes sent before the close would still be readable now, so an empty buffer proves there was
    // no answer.
    QVERIFY(socket.readAll().isEmpty());
    const QList<FakeSessionServer::Request> got = server->requests();
    QCOMPARE(got.size(), 1);
    QVERIFY(!got.first().valid);
    QVERIFY(!server->allValid());
}

void TestFakeServers::modes_data()
{
    QTest::addColumn<EMode>("mode");
    QTest::addColumn<QByteArray>("answer");
    // Counts from 1 to 100 so that each position has its own value and a shifted body cannot
    // compare equal.
    QByteArray announced;
    for (int i = 1; i <= 100; ++i)
        announced.append(char(i));
    const QByteArray ticketAnswer =
        FakeSessionServer::container(EKind::Ofd, FS_NUMBER, FakeOfdServer::TICKET);
    QTest::newRow("answer") << EMode::Answer << ticketAnswer;
    // Expects the same bytes as a plain answer, since the reader has to join whatever pieces it
    // gets.
    QTest::newRow("segments") << EMode::Segments << ticketAnswer;
    // The header of the 100-byte body, its CRC over all of it, and the first 50 bytes.
    QTest::newRow("partial")
        << EMode::Partial
        << FakeSessionServer::container(EKind::Ofd, FS_NUMBER, announced).left(80);
    QTest::newRow("empty body") << EMode::EmptyBody
                                << FakeSessionServer::container(EKind::Ofd, FS_NUMBER,
                                                                QByteArray());
    // Three bytes with no container around them, the same ones modes() gives to setRawAnswer.
    QTest::newRow("raw") << EMode::Raw << hex("01 02 03");
}

void TestFakeServers::modes()
{
    QFETCH(EMode, mode);
    QFETCH(QByteArray, answer);
    FakeOfdServer server;
    QVERIFY(server.start());
    server.setMode(mode);
    server.setRawAnswer(hex("01 02 03"));
    QTcpSocket socket;
    QVERIFY(connectTo(socket, server));
    // Short answers are complete once the bytes have come, which the limit allows for.
    const bool shortAnswer = mode == EMode::Partial || mode == EMode::Raw;
    // Neither short answer can fill a message: Partial announces 100 bytes and sends 50, and Raw
    // is shorter than a header. The reader therefore uses up its whole limit, which is why these
    // rows get 500 ms instead of 10 seconds.
    const QByteArray got =
        exchange(socket, FakeSessionServer::container(EKind::Ofd, FS_NUMBER, hex("aa")),
                 shortAnswer ? 500 : WAIT_MS);
    QCOMPARE(got, answer);
    // 0x64 is 100, the full announced length, although only 50 body bytes follow.
    if (mode == EMode::Partial)
        QCOMPARE(got.mid(24, 4), hex("6400 1600"));
    if (mode == EMode::EmptyBody)
        QCOMPARE(got.mid(24, 4), hex("0000 1600"));
}

void TestFakeServers::silent()
{
    FakeLabelServer server;
    QVERIFY(server.start());
    server.setMode(EMode::Silent);
    QTcpSocket socket;
    QVERIFY(connectTo(socket, server));
    socket.write(FakeSessionServer::container(EKind::LabelTest, FS_NUMBER, hex("aa")));
    socket.flush();
    // Waiting for the record first shows that the request arrived, so the silence checked next is
    // not just a slow delivery.
    QTRY_COMPARE_WITH_TIMEOUT(server.requests().size(), 1, WAIT_MS);
    QVERIFY(server.allValid());
    // Here the timeout is the expected result and is always spent in full, so it is kept short.
    QVERIFY(!socket.waitForReadyRead(200));
    // waitForReadyRead also returns false when the peer closes, so the state is what tells silence
    // from a drop.
    QCOMPARE(socket.state(), QAbstractSocket::ConnectedState);
}

// Refused keeps the port; answering again listens on it once more.
void TestFakeServers::refused()
{
    FakeKeysServer server;
    // Set before start(), so that the port takes no connection in between.
    server.setMode(EMode::Refused);
    QVERIFY(server.start());
    const quint16 port = server.port();
    QVERIFY(port != 0);
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    QVERIFY(!socket.waitForConnected(WAIT_MS));
    // A timeout would make waitForConnected fail as well; only this error shows an active refusal.
    QCOMPARE(socket.error(), QAbstractSocket::ConnectionRefusedError);
    QCOMPARE(server.connectionCount(), 0);

    // Changing the mode is enough to listen again, without another start(), and a client holding
    // the old port number can still connect.
    server.setMode(EMode::Answer);
    QCOMPARE(server.port(), port);
    QTcpSocket again;
    QVERIFY(connectTo(again, server));
    QCOMPARE(
        exchange(again, FakeSessionServer::container(EKind::Keys, FS_NUMBER, hex("bb"))).mid(30),
        FakeKeysServer::KEYS_ANSWER);
}

// Three requests on one connection get the bodies in turn; the last one stays.
void TestFakeServers::answersInTurn()
{
    FakeKeysServer server;
    QVERIFY(server.start());
    server.setAnswerBodies({hex("01"), hex("02 02")});
    QTcpSocket socket;
    QVERIFY(connectTo(socket, server));
    QList<QByteArray> bodies;
    for (int i = 0; i < 3; ++i) {
        // The request bodies are 00, 01 and 02, so the record at index 2 can be checked for its
        // place as well as its presence.
        bodies << exchange(socket, FakeSessionServer::container(EKind::Keys, FS_NUMBER,
                                                                QByteArray(1, char(i))))
                      .mid(30);
    }
    QCOMPARE(bodies, (QList<QByteArray>{hex("01"), hex("02 02"), hex("02 02")}));
    QCOMPARE(server.requests().size(), 3);
    QCOMPARE(server.requests().at(2).body, hex("02"));
    socket.disconnectFromHost();
    // The server learns of the close some time after the client asks for it, hence the wait.
    QTRY_COMPARE_WITH_TIMEOUT(server.disconnectionCount(), 1, WAIT_MS);
    // Still 1 after the disconnect: the count is of connections made, and all three requests
    // shared one.
    QCOMPARE(server.connectionCount(), 1);
}

// A request that arrives in pieces is framed by its header; two in one write are two requests.
void TestFakeServers::requestInPieces()
{
    FakeNotifyServer server;
    QVERIFY(server.start());
    QTcpSocket socket;
    QVERIFY(connectTo(socket, server));
    const QByteArray first = FakeSessionServer::container(EKind::Notify, FS_NUMBER, hex("11 22"));
    // Ten bytes end inside the header, two bytes into the storage number, so the length field has
    // not arrived yet.
    socket.write(first.left(10));
    socket.flush();
    // Without this wait TCP could deliver both writes together, and the split would go untested.
    QTRY_COMPARE_WITH_TIMEOUT(server.received().size(), 10, WAIT_MS);
    QCOMPARE(server.requests().size(), 0);
    const QByteArray second = FakeSessionServer::container(EKind::Notify, FS_NUMBER, hex("33"));
    socket.write(first.mid(10) + second);
    socket.flush();
    QTRY_COMPARE_WITH_TIMEOUT(server.requests().size(), 2, WAIT_MS);
    QCOMPARE(server.requests().at(0).body, hex("11 22"));
    QCOMPARE(server.requests().at(1).body, hex("33"));
    QVERIFY(server.allValid());
}

// The default answers of the operator and notification servers are tickets the emulated
// storage takes, each removing the head of its queue.
void TestFakeServers::ticketsTakenByEmulator()
{
    EmuLinkFixture link;
    QVERIFY(link.start());
    link.storage([](EmuStorage &s) {
        // Two documents are queued so that the test can tell removal of the head, number 7, from
        // emptying the queue.
        s.commitDocument(7, QDateTime::currentDateTime(), hex("01 02"));
        s.commitDocument(8, QDateTime::currentDateTime(), hex("03 04"));
        s.notifications << EmuStorage::Message{3, QDateTime::currentDateTime(), hex("05")};
    });
    quint8 fsCode = 0;
    quint8 ofdCode = 0;
    Tlv tlv;
    QByteArray dump;
    QCOMPARE(link.fr().sendOfdTicket(FakeOfdServer::TICKET, fsCode, ofdCode, tlv, dump),
             fs::RepCode(0));
    quint8 status = 0;
    Tlv::Stlv list;
    QCOMPARE(link.fr().sendNotificationTicket(FakeNotifyServer::TICKET, status, list),
             fs::RepCode(0));
    // A copy taken after both tickets, so the checks below all look at one state.
    const EmuStorage storage = link.storage();
    QCOMPARE(storage.ticketed, QList<quint32>{7});
    QCOMPARE(storage.ofdQueue.size(), 1);
    QVERIFY(storage.notifications.isEmpty());
    // The ticket must reach the storage exactly once and byte for byte as the server would send
    // it.
    QCOMPARE(link.requests(0x26), QList<QByteArray>{FakeOfdServer::TICKET});
    QCOMPARE(link.requests(0xBF), QList<QByteArray>{FakeNotifyServer::TICKET});
    link.stop();
}

QTEST_GUILESS_MAIN(TestFakeServers)
#include "tst_fakeservers.moc"
