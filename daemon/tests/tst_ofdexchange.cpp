/*
 * Checks the command sent to the exchange, the answer to it and the ticket result inside that
 * answer, mainly by turning them into variant maps and back. A command becomes a transaction whose
 * parameters are its map; an answer embeds the command's map, an error number and optional data,
 * and travels as the data of a result. Tests compare compact JSON where the exact written form
 * matters and rebuilt objects where nothing may get lost. Types outside 1 to 8 are followed
 * through each step, since they write an empty command map and yield no usable transaction or
 * answer.
 */
#include <QtTest>

#include <QJsonDocument>

#include "fs/fsofdresponse.h"
#include "fs/ofdfscmd.h"
#include "fs/ticketresult.h"
#include "tests/testsupport.h"

using testsupport::hex;

namespace {

// JSON objects write their keys sorted and the compact form has no spaces, so the expected bytes
// can be spelled out in a test.
QByteArray json(const QVariantMap &map)
{
    return QJsonDocument::fromVariant(map).toJson(QJsonDocument::Compact);
}

// Takes a plain variant; one that holds no map becomes an empty map and prints as {}. The
// attribute keeps the compiler quiet when no call selects this overload.
[[maybe_unused]] QByteArray json(const QVariant &value)
{
    return json(value.toMap());
}

// Type 2 with its parameter set, the filled command that the equality, transaction and answer
// tests start from.
OfdFsCmd connectedCmd()
{
    OfdFsCmd cmd(2);
    cmd.setConnected(true);
    return cmd;
}

// Fills every part of the result, including the highest 16-bit tag, 65535, with an empty value.
// Tests also start from it to show that reading clears what was there before.
TicketResult sampleTicketResult()
{
    TicketResult result;
    result.setFsCode(0x14);
    result.setOfdCode(0xFE);
    result.setOfdMessage(Tlv::fromBytes(1, hex("ab")));
    result.setOismProps({Tlv::fromBytes(2106, hex("0102")), Tlv::fromBytes(65535, QByteArray())});
    return result;
}

} // namespace

class TestOfdExchange : public QObject
{
    Q_OBJECT
private slots:
    void init();

    void commandMap_data();
    void commandMap();
    void commandGroups_data();
    void commandGroups();
    void parseCommand_data();
    void parseCommand();
    void commandParams();
    void transaction();
    void invalidTransaction();

    void answerMap();
    void invalidAnswer();
    void failedAnswerIsStillResultOk();
    void setError_data();
    void setError();
    void answerData();
    void parseAnswer();
    void answerRoundTrip_data();
    void answerRoundTrip();

    void ticketResultMap();
    void ticketResultParse_data();
    void ticketResultParse();
    void ticketResultRoundTrip_data();
    void ticketResultRoundTrip();
};

// QTest calls init() before each test function and again for each data row, so every run starts
// with the same locale setup.
void TestOfdExchange::init()
{
    testsupport::useCLocale();
}

void TestOfdExchange::commandMap_data()
{
    QTest::addColumn<OfdFsCmd>("cmd");
    QTest::addColumn<QByteArray>("expected");

    OfdFsCmd ticket(5);
    ticket.setTicket(hex("0a 0b ff"));
    OfdFsCmd disconnected(2);
    // False is written as 0 rather than left out, so a disconnect can be told from a command
    // without parameters.
    disconnected.setConnected(false);
    OfdFsCmd invalidWithParams(9);
    invalidWithParams.setConnected(true);

    QTest::newRow("connected") << connectedCmd()
                               << QByteArray(R"({"cmd":2,"params":{"connected":1}})");
    QTest::newRow("disconnected") << disconnected
                                  << QByteArray(R"({"cmd":2,"params":{"connected":0}})");
    QTest::newRow("no params") << OfdFsCmd(1) << QByteArray(R"({"cmd":1})");
    QTest::newRow("ticket") << ticket << QByteArray(R"({"cmd":5,"params":{"ticket":"0a0bff"}})");
    QTest::newRow("type 0") << OfdFsCmd() << QByteArray("{}");
    QTest::newRow("type 9") << OfdFsCmd(9) << QByteArray("{}");
    // An invalid type suppresses the whole map, parameters included, not just the cmd entry.
    QTest::newRow("type 9 with params") << invalidWithParams << QByteArray("{}");
}

void TestOfdExchange::commandMap()
{
    QFETCH(OfdFsCmd, cmd);
    QFETCH(QByteArray, expected);
    QCOMPARE(json(cmd.toMap()), expected);
}

// Valid types run from 1 to 8. The rows stand on the edges of the groups: 2 and 5 for the first, 6
// and 8 for the second; type 1 is valid but belongs to neither.
void TestOfdExchange::commandGroups_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<bool>("ofd");
    QTest::addColumn<bool>("oism");

    QTest::newRow("0") << 0 << false << false << false;
    QTest::newRow("1") << 1 << true << false << false;
    QTest::newRow("2") << 2 << true << true << false;
    QTest::newRow("5") << 5 << true << true << false;
    QTest::newRow("6") << 6 << true << false << true;
    QTest::newRow("8") << 8 << true << false << true;
    QTest::newRow("9") << 9 << false << false << false;
    QTest::newRow("255") << 255 << false << false << false;
}

void TestOfdExchange::commandGroups()
{
    QFETCH(int, type);
    QFETCH(bool, valid);
    QFETCH(bool, ofd);
    QFETCH(bool, oism);

    // Braces are needed: with round brackets the line would declare a function taking a quint8.
    // The explicit cast also avoids a narrowing error from int.
    const OfdFsCmd cmd{quint8(type)};
    QCOMPARE(cmd.isValid(), valid);
    QCOMPARE(cmd.isOfdCmd(), ofd);
    QCOMPARE(cmd.isOismCmd(), oism);
}

void TestOfdExchange::parseCommand_data()
{
    QTest::addColumn<QVariantMap>("map");
    QTest::addColumn<int>("type");
    QTest::addColumn<QVariantMap>("params");
    QTest::addColumn<bool>("connected");

    const QString cmd = QStringLiteral("cmd");
    const QString params = QStringLiteral("params");
    const QVariantMap connected5{{QStringLiteral("connected"), 5}};

    QTest::newRow("empty") << QVariantMap() << 0 << QVariantMap() << false;
    // The type keeps the low 8 bits without a range check: 257 - 256 = 1.
    QTest::newRow("low 8 bits") << QVariantMap{{cmd, 257}} << 1 << QVariantMap() << false;
    // Parameters are read even without a type, and any non-zero number, here 5, counts as
    // connected.
    QTest::newRow("no cmd") << QVariantMap{{params, connected5}} << 0 << connected5 << true;
    QTest::newRow("connected 5") << QVariantMap{{cmd, 2}, {params, connected5}} << 2 << connected5
                                 << true;
    QTest::newRow("json number") << QVariantMap{{cmd, 3.0}} << 3 << QVariantMap() << false;
}

void TestOfdExchange::parseCommand()
{
    QFETCH(QVariantMap, map);
    QFETCH(int, type);
    QFETCH(QVariantMap, params);
    QFETCH(bool, connected);

    const OfdFsCmd cmd(map);
    // Cast to int because QCOMPARE wants both sides of one type, and the column holds int.
    QCOMPARE(int(cmd.type()), type);
    QCOMPARE(cmd.params(), params);
    QCOMPARE(cmd.connected(), connected);

    // Reading overwrites both fields.
    OfdFsCmd reread = connectedCmd();
    // Type 7 and the connected parameter are both leftovers that parseMap() has to wipe before the
    // two commands can be equal.
    reread.setType(7);
    reread.parseMap(map);
    QCOMPARE(reread, cmd);
}

void TestOfdExchange::commandParams()
{
    OfdFsCmd cmd(5);
    // Without parameters the readers fall back to false and an empty ticket.
    QVERIFY(!cmd.connected());
    QVERIFY(cmd.ticket().isEmpty());

    cmd.setConnected(true);
    cmd.setParams(QVariantMap{{QStringLiteral("connected"), 1}, {QStringLiteral("x"), 2}});
    // setTicket() replaces the whole parameter map, so an empty ticket leaves no parameters at
    // all, not even the unrelated x.
    cmd.setTicket(QByteArray());
    QVERIFY(cmd.params().isEmpty());
    QVERIFY(!cmd.connected());
    QVERIFY(cmd.ticket().isEmpty());

    cmd.setConnected(true);
    cmd.setTicket(hex("00 01 fe"));
    // The earlier connected entry is gone: of the two setters, the last one called decides what
    // the command carries.
    QCOMPARE(cmd.params().keys(), QStringList{QStringLiteral("ticket")});
    QCOMPARE(cmd.ticket(), hex("00 01 fe"));
    // A ticket in upper case is read as well.
    cmd.setParams({{QStringLiteral("ticket"), QStringLiteral("00AB")}});
    QCOMPARE(cmd.ticket(), hex("00ab"));

    // Equality looks at both the type and the parameters, so each of the two is varied once.
    QVERIFY(connectedCmd() == connectedCmd());
    QVERIFY(connectedCmd() != OfdFsCmd(2));
    QVERIFY(OfdFsCmd(2) != OfdFsCmd(3));
}

void TestOfdExchange::transaction()
{
    const OfdFsCmd cmd = connectedCmd();
    const CoreTransaction t = cmd.toTransaction();
    // The command's type does not show in the operation code; it travels in the parameters, from
    // which the receiving side rebuilds the command.
    QCOMPARE(quint32(t.operation()), 0x200Fu);
    QCOMPARE(t.params(), cmd.toMap());
    QCOMPARE(json(t.params()), QByteArray(R"({"cmd":2,"params":{"connected":1}})"));
    QVERIFY(!t.uid().trimmed().isEmpty());
    QVERIFY(t.cashierLogin().isEmpty());
    QVERIFY(t.cashierPassword().isEmpty());
    QVERIFY(t.externalId().isEmpty());
    QVERIFY(t.clientId().isEmpty());
    // With no external or client id set, the transaction id is the uid.
    QCOMPARE(t.transactionId(), t.uid());
    QVERIFY(!t.toExt());
    QVERIFY(t.printResult());
    QVERIFY(!t.briefReceipt());
    // Every transaction is followed by a uid of its own.
    QVERIFY(cmd.toTransaction().uid() != t.uid());
    // The register side reads the command back from the parameters.
    QCOMPARE(OfdFsCmd(t.params()), cmd);
}

// An invalid command yields a default transaction with operation 0, so a caller can recognise it
// before sending.
void TestOfdExchange::invalidTransaction()
{
    // The casts give the braced list a single element type, which the loop needs to deduce it.
    for (quint8 type : {quint8(0), quint8(9), quint8(200)}) {
        const CoreTransaction t = OfdFsCmd(type).toTransaction();
        QCOMPARE(int(t.operation()), 0);
        QCOMPARE(t, CoreTransaction());
    }
}

// A new answer has error 0, which is written out, and no data, whose key is left out. toResult()
// passes the same map on as its data.
void TestOfdExchange::answerMap()
{
    const FsOfdResponse answer(connectedCmd());
    QCOMPARE(answer.cmd(), connectedCmd());
    QCOMPARE(answer.error(), 0u);
    QVERIFY(answer.data().isEmpty());
    QCOMPARE(json(answer.toMap()),
             QByteArray(R"({"cmd":{"cmd":2,"params":{"connected":1}},"error":0})"));

    const CoreApiResult result = answer.toResult();
    QCOMPARE(int(result.result()), 0);
    QVERIFY(result.descr().isEmpty());
    QCOMPARE(result.data(), answer.toMap());
}

void TestOfdExchange::invalidAnswer()
{
    const FsOfdResponse answer{OfdFsCmd(9)};
    // The embedded command is written as an empty map, so the original type 9 is lost and reading
    // it back gives 0. The result then carries code 0x501 and no data.
    QCOMPARE(json(answer.toMap()), QByteArray(R"({"cmd":{},"error":0})"));
    const CoreApiResult result = answer.toResult();
    QCOMPARE(int(result.result()), 0x501);
    QVERIFY(result.data().isEmpty());

    // Read back, the command has type 0.
    const FsOfdResponse back(answer.toMap());
    QCOMPARE(int(back.cmd().type()), 0);

    // What the exchange thread answers itself for a command it does not send.
    FsOfdResponse refused{OfdFsCmd(0)};
    refused.setError(quint32(CoreApiConst::ErrFsUnknownCommand));
    // The named constant has to equal 0x501, the same code toResult() gives for an invalid
    // command.
    QCOMPARE(refused.error(), 0x501u);
    QCOMPARE(int(refused.toResult().result()), 0x501);
    QVERIFY(refused.toResult().data().isEmpty());
}

// A storage error stays inside the answer while the outer result remains 0, so callers must look
// at the error field as well. The number appears in decimal: 0x503 is 1283.
void TestOfdExchange::failedAnswerIsStillResultOk()
{
    FsOfdResponse answer{OfdFsCmd(3)};
    answer.setError(fs::RepCode(0x503));
    // An empty message is still recorded, which is why the expected JSON holds ofdMessage with an
    // empty string.
    answer.setOfdMessage(QByteArray());
    answer.setErrorDump(hex("dead"));
    const CoreApiResult result = answer.toResult();
    QCOMPARE(int(result.result()), 0);
    QCOMPARE(json(result.data()),
             QByteArray(R"({"cmd":{"cmd":3},"data":{"errorDump":"dead","ofdMessage":""},)"
                        R"("error":1283})"));
    QCOMPARE(FsOfdResponse(result.data()), answer);
}

// Two overloads are compared. The one for reply codes converts some values, 0x128 to 0x50, and
// leaves others such as 0x1FD alone; the one for plain numbers stores what it is given.
void TestOfdExchange::setError_data()
{
    QTest::addColumn<bool>("replyCode");
    QTest::addColumn<quint32>("code");
    QTest::addColumn<quint32>("stored");

    QTest::newRow("reply 0x128") << true << 0x128u << 0x50u;
    QTest::newRow("reply 0x1FD") << true << 0x1FDu << 0x1FDu;
    QTest::newRow("reply 0x520") << true << 0x520u << 0x520u;
    QTest::newRow("reply 0") << true << 0u << 0u;
    QTest::newRow("unsigned 0x128") << false << 0x128u << 0x128u;
    QTest::newRow("unsigned 5") << false << 5u << 5u;
    QTest::newRow("unsigned large") << false << 0x20000001u << 0x20000001u;
}

void TestOfdExchange::setError()
{
    QFETCH(bool, replyCode);
    QFETCH(quint32, code);
    QFETCH(quint32, stored);

    FsOfdResponse answer{OfdFsCmd(1)};
    // The argument's type picks the overload, so the cast in each branch decides whether the code
    // is converted.
    if (replyCode)
        answer.setError(fs::RepCode(code));
    else
        answer.setError(quint32(code));
    QCOMPARE(answer.error(), stored);
    // Reading back must store the number without converting it again, or the plain 0x128 would
    // return as 0x50.
    QCOMPARE(FsOfdResponse(answer.toMap()).error(), stored);
}

void TestOfdExchange::answerData()
{
    FsOfdResponse answer{OfdFsCmd(1)};
    // Entries that were not set read as default objects or empty arrays, so no presence check is
    // needed before asking.
    QCOMPARE(answer.transport(), FsTransportState());
    QVERIFY(answer.ofdMessage().isEmpty());
    QVERIFY(answer.errorDump().isEmpty());
    QCOMPARE(answer.ticketResult(), TicketResult());

    FsTransportState transport;
    transport.setStatus(3);
    transport.setMessagesCount(7);
    transport.setFirstDocNumber(42);
    transport.setFirstDocDt(QDateTime(QDate(2024, 3, 4), QTime(9, 30), Qt::LocalTime));
    answer.setTransport(transport);
    QCOMPARE(answer.transport(), transport);
    // The transport state is kept as a nested map rather than as an object, which lets the data go
    // through JSON.
    QCOMPARE(answer.data().value(QStringLiteral("transport")).toMap(), transport.toMap());

    answer.setOfdMessage(hex("01 02 0a"));
    QCOMPARE(answer.data().value(QStringLiteral("ofdMessage")), QVariant(QStringLiteral("01020a")));
    QCOMPARE(answer.ofdMessage(), hex("01 02 0a"));
    answer.setOfdMessage(QByteArray());
    QVERIFY(answer.data().contains(QStringLiteral("ofdMessage")));
    // The stored value is an empty string, not an invalid variant, so the key with its empty text
    // is written out.
    QCOMPARE(answer.data().value(QStringLiteral("ofdMessage")), QVariant(QString()));
    QVERIFY(answer.ofdMessage().isEmpty());

    answer.setErrorDump(hex("ff 00"));
    QCOMPARE(answer.data().value(QStringLiteral("errorDump")), QVariant(QStringLiteral("ff00")));
    QCOMPARE(answer.errorDump(), hex("ff 00"));
    answer.setErrorDump(QByteArray());
    // An empty error dump removes its key, whereas an empty message keeps one. Code that tests for
    // the presence of either key depends on this difference.
    QVERIFY(!answer.data().contains(QStringLiteral("errorDump")));

    answer.setTicketResult(sampleTicketResult());
    QCOMPARE(answer.ticketResult(), sampleTicketResult());

    answer.setData(QVariantMap());
    // Once the data map is empty, toMap() drops the data key altogether.
    QVERIFY(!answer.toMap().contains(QStringLiteral("data")));
}

void TestOfdExchange::parseAnswer()
{
    FsOfdResponse answer{connectedCmd()};
    answer.setError(quint32(0x503));
    answer.setOfdMessage(hex("01"));

    // Every field is overwritten, present or not.
    answer.parseMap(QVariantMap());
    QCOMPARE(int(answer.cmd().type()), 0);
    QVERIFY(answer.cmd().params().isEmpty());
    QCOMPARE(answer.error(), 0u);
    QVERIFY(answer.data().isEmpty());

    const FsOfdResponse fromJson(
        QJsonDocument::fromJson(R"({"cmd":{"cmd":5},"error":1312,"data":{"ticketResult":)"
                                R"({"fsCode":0,"ofdCode":1,"ofdMessage":"01000100ab"}}})")
            .toVariant()
            .toMap());
    QCOMPARE(int(fromJson.cmd().type()), 5);
    // The error is decimal in the JSON: 1312 is 0x520.
    QCOMPARE(fromJson.error(), 0x520u);
    QCOMPARE(int(fromJson.ticketResult().ofdCode()), 1);
    // The record is hex of tag, length and value, with both numbers low byte first: 0100 is tag 1,
    // 0100 is length 1, and ab is the value.
    QCOMPARE(fromJson.ticketResult().ofdMessage(), Tlv::fromBytes(1, hex("ab")));
}

// One row per command type from 1 to 8, with differing mixes of ticket, message, dump, transport
// and error.
void TestOfdExchange::answerRoundTrip_data()
{
    QTest::addColumn<FsOfdResponse>("answer");

    FsTransportState transport;
    transport.setStatus(1);
    transport.setMessagesCount(2);
    FsOfdResponse type1{OfdFsCmd(1)};
    type1.setTransport(transport);
    type1.setErrorDump(hex("0102"));
    type1.setError(fs::RepCode(0x503));
    QTest::newRow("1") << type1;

    QTest::newRow("2") << FsOfdResponse(connectedCmd());

    FsOfdResponse type3{OfdFsCmd(3)};
    type3.setOfdMessage(hex("a1 b2 c3"));
    QTest::newRow("3") << type3;

    FsOfdResponse type4{OfdFsCmd(4)};
    type4.setError(fs::RepCode(0x1FD));
    QTest::newRow("4") << type4;

    OfdFsCmd ticket5(5);
    ticket5.setTicket(hex("10 20 30"));
    FsOfdResponse type5{ticket5};
    type5.setTicketResult(sampleTicketResult());
    type5.setErrorDump(hex("ee"));
    // The reply code is converted when set, so the answer already holds 0x50 when the round trip
    // begins.
    type5.setError(fs::RepCode(0x128));
    QTest::newRow("5") << type5;

    FsOfdResponse type6{OfdFsCmd(6)};
    // Covers the key with an empty text, which must come back as present for the two answers to be
    // equal.
    type6.setOfdMessage(QByteArray());
    QTest::newRow("6") << type6;

    QTest::newRow("7") << FsOfdResponse(OfdFsCmd(7));

    OfdFsCmd ticket8(8);
    ticket8.setTicket(hex("ff"));
    FsOfdResponse type8{ticket8};
    TicketResult refused;
    refused.setOfdCode(3);
    type8.setTicketResult(refused);
    type8.setError(quint32(0x520));
    QTest::newRow("8") << type8;
}

void TestOfdExchange::answerRoundTrip()
{
    QFETCH(FsOfdResponse, answer);
    QCOMPARE(FsOfdResponse(answer.toMap()), answer);
    // This path works because each row has a valid type; for an invalid one the result's data
    // would be empty.
    QCOMPARE(FsOfdResponse(answer.toResult().data()), answer);
    // Through the text form the map may take between threads or processes.
    const FsOfdResponse viaJson(QJsonDocument::fromJson(json(answer.toMap())).toVariant().toMap());
    // Compares through typed accessors, which do not depend on the numeric type JSON gives back
    // inside the raw maps.
    QCOMPARE(viaJson.cmd().type(), answer.cmd().type());
    QCOMPARE(viaJson.error(), answer.error());
    QCOMPARE(viaJson.ofdMessage(), answer.ofdMessage());
    QCOMPARE(viaJson.cmd().ticket(), answer.cmd().ticket());
}

void TestOfdExchange::ticketResultMap()
{
    const TicketResult defaults;
    // Both codes are written even when 0, while an empty message and an empty property list leave
    // no key.
    QCOMPARE(json(defaults.toMap()), QByteArray(R"({"fsCode":0,"ofdCode":0})"));

    // The codes appear in decimal, 0x14 as 20 and 0xFE as 254. The message is one hex record with
    // tag and length inside, whereas each property is split into a tag and a value.
    QCOMPARE(json(sampleTicketResult().toMap()),
             QByteArray(R"({"fsCode":20,"ofdCode":254,"ofdMessage":"01000100ab",)"
                        R"("oismProps":[{"tag":2106,"value":"0102"},{"tag":65535,"value":""}]})"));
    const QVariantList props =
        sampleTicketResult().toMap().value(QStringLiteral("oismProps")).toList();
    // JSON text would not show which integer type holds the tag, so the variant itself is
    // inspected.
    QCOMPARE(props.value(1).toMap().value(QStringLiteral("tag")).typeId(), QMetaType::UInt);

    // A record of tag 0 is not written, even with a value.
    TicketResult tagless;
    tagless.setOfdMessage(Tlv::fromBytes(0, hex("01")));
    QVERIFY(!tagless.toMap().contains(QStringLiteral("ofdMessage")));
}

void TestOfdExchange::ticketResultParse_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("fsCode");
    QTest::addColumn<int>("ofdCode");
    QTest::addColumn<Tlv>("message");
    QTest::addColumn<QList<quint16>>("propTags");

    QTest::newRow("empty") << QByteArray("{}") << 0 << 0 << Tlv() << QList<quint16>();
    // Codes keep their low 8 bits: 257 becomes 1 and 511 becomes 255.
    QTest::newRow("low 8 bits") << QByteArray(R"({"fsCode":257,"ofdCode":511})") << 1 << 255
                                << Tlv() << QList<quint16>();
    // Read as tag 0f00 = 15, length 0200 = 2 and value 01 ff.
    QTest::newRow("message") << QByteArray(R"({"ofdMessage":"0f00020001ff"})") << 0 << 0
                             << Tlv::fromBytes(15, hex("01ff")) << QList<quint16>();
    // The length says 2 but no value bytes follow, so the record is dropped as a whole. The next
    // row has one byte too many for its length and is dropped as well.
    QTest::newRow("short message")
        << QByteArray(R"({"ofdMessage":"0f000200"})") << 0 << 0 << Tlv() << QList<quint16>();
    QTest::newRow("long message") << QByteArray(R"({"ofdMessage":"0f00010001ff"})") << 0 << 0
                                  << Tlv() << QList<quint16>();
    // The tag wraps to 16 bits, 65537 - 65536 = 1, and the property is kept instead of being
    // skipped.
    QTest::newRow("tag 65537") << QByteArray(R"({"oismProps":[{"tag":65537,"value":"aa"}]})") << 0
                               << 0 << Tlv() << QList<quint16>{1};
    // Order and repeated tags are preserved, and a property without a value is accepted.
    QTest::newRow("props in order")
        << QByteArray(R"({"oismProps":[{"tag":3},{"tag":2,"value":"01"},{"tag":3}]})") << 0 << 0
        << Tlv() << QList<quint16>{3, 2, 3};
}

void TestOfdExchange::ticketResultParse()
{
    QFETCH(QByteArray, text);
    QFETCH(int, fsCode);
    QFETCH(int, ofdCode);
    QFETCH(Tlv, message);
    QFETCH(QList<quint16>, propTags);

    // Starts from a filled result: reading overwrites every field.
    TicketResult result = sampleTicketResult();
    result.parseMap(QJsonDocument::fromJson(text).toVariant().toMap());
    QCOMPARE(int(result.fsCode()), fsCode);
    QCOMPARE(int(result.ofdCode()), ofdCode);
    QCOMPARE(result.ofdMessage(), message);
    QCOMPARE(testsupport::tags(result.oismProps()), propTags);
    // Applies to one row only: its value must survive although its tag was cut. Comparing with a
    // QByteArray compares the text; two plain char pointers would compare addresses.
    if (QTest::currentDataTag() == QByteArrayLiteral("tag 65537"))
        QCOMPARE(result.oismProps().first().value(), hex("aa"));
}

void TestOfdExchange::ticketResultRoundTrip_data()
{
    QTest::addColumn<TicketResult>("result");

    QTest::newRow("default") << TicketResult();
    QTest::newRow("full") << sampleTicketResult();
    // An empty record is not written, and its absence reads back as an empty record, so the result
    // still matches.
    TicketResult noMessage = sampleTicketResult();
    noMessage.setOfdMessage(Tlv());
    QTest::newRow("empty record") << noMessage;
    // A record with a tag but no value does count as present: it must be written and must not come
    // back as an empty record.
    TicketResult emptyValue;
    emptyValue.setOfdMessage(Tlv::fromBytes(1, QByteArray()));
    QTest::newRow("record without value") << emptyValue;
}

void TestOfdExchange::ticketResultRoundTrip()
{
    QFETCH(TicketResult, result);
    QCOMPARE(TicketResult(result.toMap()), result);
    // The whole result can be compared even after JSON, because reading turns the numbers into
    // typed fields first.
    QCOMPARE(TicketResult(QJsonDocument::fromJson(json(result.toMap())).toVariant().toMap()),
             result);
    // The inequality operator is called on equal objects, which checks that it agrees with
    // equality.
    QVERIFY(!(TicketResult(result.toMap()) != result));
}

QTEST_GUILESS_MAIN(TestOfdExchange)

#include "tst_ofdexchange.moc"
