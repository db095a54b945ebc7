/*
 * Checks four message containers that share one 30-byte header layout, both when they write a
 * message and when they read one. Outgoing containers are built from flags, number and body, and
 * serialize() turns them into bytes; received ones are built from the own storage number and raw
 * bytes. Reading has two levels: parse() takes the body and returns a verdict on the header and
 * CRC, while building from bytes also compares the length field and the storage number and hands
 * on no body after a refusal. Two factories let table rows name the class to run against.
 */
#include <QtTest>

#include "fs/keysmsgcontainer.h"
#include "fs/labelnotifycontainer.h"
#include "fs/labeltestcontainer.h"
#include "fs/ofdmsgcontainer.h"
#include "tests/testsupport.h"
#include "utils/crc.h"

#include <memory>

using testsupport::hex;

namespace {

const QString NUMBER = QStringLiteral("0000000000000001");
// The same number as it stands in header bytes 8 to 23: fifteen times 30 for "0", then 31 for "1".
const char *const NUMBER_HEX = "30303030303030303030303030303031";
// "9999078900001234" in Latin-1.
const char *const OTHER_NUMBER_HEX = "39393939303738393030303031323334";

// Stands in a data row for the container class to build. A new value needs a case in both
// outgoing() and received(), or they return nullptr and the tests dereference it.
enum Kind {
    Ofd,
    Keys,
    LabelTest,
    LabelNotify
};

// Uses the three-argument constructor, whose bytes are made later by serialize(). Returning the
// base class lets one test body serve all four classes.
std::unique_ptr<BaseMsgContainer> outgoing(Kind kind, quint16 flags, const QString &number,
                                           const QByteArray &body)
{
    switch (kind) {
    case Ofd:
        return std::make_unique<OfdMsgContainer>(flags, number, body);
    case Keys:
        return std::make_unique<KeysMsgContainer>(flags, number, body);
    case LabelTest:
        return std::make_unique<LabelTestContainer>(flags, number, body);
    case LabelNotify:
        return std::make_unique<LabelNotifyContainer>(flags, number, body);
    }
    // Reached only by a value outside the enumeration. The switch has no default, so a compiler
    // can warn when an enumerator lacks its case.
    return nullptr;
}

// Uses the two-argument constructor: the own storage number and the raw message, which is read
// during construction, so the verdict and body can be asked for at once. Passing an empty array
// gives a container on which a test then calls parse() itself.
std::unique_ptr<BaseMsgContainer> received(Kind kind, const QString &number, const QByteArray &data)
{
    switch (kind) {
    case Ofd:
        return std::make_unique<OfdMsgContainer>(number, data);
    case Keys:
        return std::make_unique<KeysMsgContainer>(number, data);
    case LabelTest:
        return std::make_unique<LabelTestContainer>(number, data);
    case LabelNotify:
        return std::make_unique<LabelNotifyContainer>(number, data);
    }
    return nullptr;
}

} // namespace

// Makes the type known to the metatype system that QTest columns and QFETCH work through. The
// macro must stand at global scope, hence its place after the unnamed namespace.
Q_DECLARE_METATYPE(Kind)

class TestMsgContainers : public QObject
{
    Q_OBJECT

private slots:
    void serialize_data();
    void serialize();
    void serializeRefused_data();
    void serializeRefused();
    void roundTrip_data();
    void roundTrip();
    void parseShort();
    void parseTakesEveryByteAfterHeader();
    void parseChecks_data();
    void parseChecks();
    void receivedKeepsOwnNumber();
    void receivedRefused_data();
    void receivedRefused();
};

// Header offsets are 0 signature, 4 S-version, 6 P-version, 8 number, 24 length, 26 flags and 28
// CRC; the body starts at 30. Length, flags and CRC go low byte first, so 0300 is 3 and 1600 is
// 0x0016. The two lowest flag bits choose what the CRC covers: 0 nothing, 1 the header, 2 header
// and body.
void TestMsgContainers::serialize_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<int>("flags");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("expected");

    // Constants, "0000000000000001", length, flags, CRC, body.
    QTest::newRow("ofd header and body")
        << Ofd << 0x0016 << hex("010203")
        << hex("2A08410A 81A2 0120 30303030303030303030303030303031 0300 1600 8AEB 010203");
    // The body is sent here too; the flag only ends the CRC's coverage after the first 28 bytes.
    QTest::newRow("ofd header only")
        << Ofd << 0x0015 << hex("010203")
        << hex("2A08410A 81A2 0120 30303030303030303030303030303031 0300 1500 3253 010203");
    QTest::newRow("ofd no crc")
        << Ofd << 0x0014 << hex("010203")
        << hex("2A08410A 81A2 0120 30303030303030303030303030303031 0300 1400 0000 010203");
    // Both bits set: sent as header and body.
    QTest::newRow("ofd bits 0 and 1")
        << Ofd << 0x0017 << hex("010203")
        << hex("2A08410A 81A2 0120 30303030303030303030303030303031 0300 1700 DB41 010203");
    // An empty body still gets a CRC, computed over the 28 header bytes alone.
    QTest::newRow("keys empty body")
        << Keys << 0x0016 << QByteArray()
        << hex("DD80CAA1 82A1 0001 30303030303030303030303030303031 0000 1600 F018");
    // Both label classes write identical bytes, so a header cannot tell one from the other. The
    // keys class shares their signature and differs in the S-version, 82A1 against 82A2.
    QTest::newRow("label test empty body")
        << LabelTest << 0x0016 << QByteArray()
        << hex("DD80CAA1 82A2 0001 30303030303030303030303030303031 0000 1600 EDB7");
    QTest::newRow("label notify empty body")
        << LabelNotify << 0x0016 << QByteArray()
        << hex("DD80CAA1 82A2 0001 30303030303030303030303030303031 0000 1600 EDB7");
}

void TestMsgContainers::serialize()
{
    QFETCH(Kind, kind);
    QFETCH(int, flags);
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, expected);

    const auto container = outgoing(kind, quint16(flags), NUMBER, body);
    const QByteArray bytes = container->serialize();
    // Compared as spaced hex so that a mismatch can be read byte by byte.
    QCOMPARE(bytes.toHex(' '), expected.toHex(' '));
    QCOMPARE(container->bodyLength(), quint16(body.size()));
    // The computed CRC goes into the returned bytes only; serialize() does not store it in the
    // container.
    QCOMPARE(container->crc(), quint16(0));
}

// serialize() refuses by returning an empty array, hence the expected size of 0. The number must
// fill its 16 bytes exactly, and the body size must fit the 16-bit length field: 65535 is the last
// that does, while 65536 would wrap to 0.
void TestMsgContainers::serializeRefused_data()
{
    QTest::addColumn<QString>("number");
    QTest::addColumn<int>("bodySize");
    QTest::addColumn<int>("expectedSize");

    QTest::newRow("15 characters") << QStringLiteral("000000000000001") << 3 << 0;
    QTest::newRow("17 characters") << QStringLiteral("00000000000000001") << 3 << 0;
    QTest::newRow("empty number") << QString() << 3 << 0;
    QTest::newRow("body 65536") << NUMBER << 65536 << 0;
    QTest::newRow("body 65535 fits") << NUMBER << 65535 << 30 + 65535;
}

void TestMsgContainers::serializeRefused()
{
    QFETCH(QString, number);
    QFETCH(int, bodySize);
    QFETCH(int, expectedSize);

    const OfdMsgContainer container(0x0016, number, QByteArray(bodySize, '\x5A'));
    const QByteArray bytes = container.serialize();
    QCOMPARE(bytes.size(), expectedSize);
    // The length field sits at 4 + 2 + 2 + 16 = 24, and ffff is 65535.
    if (expectedSize > 0)
        QCOMPARE(bytes.mid(24, 2).toHex(), QByteArray("ffff"));
}

// Four classes times three flag values make 12 rows, named like "ofd 0014". Flags with both low
// bits set are left out because serialize() writes them but parse() refuses them.
void TestMsgContainers::roundTrip_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<int>("flags");

    const QList<QPair<Kind, const char *>> kinds = {
        {Ofd, "ofd"}, {Keys, "keys"}, {LabelTest, "label test"}, {LabelNotify, "label notify"}};
    for (const auto &kind : kinds) {
        for (int flags : {0x0014, 0x0015, 0x0016})
            QTest::addRow("%s %04x", kind.second, flags) << kind.first << flags;
    }
}

void TestMsgContainers::roundTrip()
{
    QFETCH(Kind, kind);
    QFETCH(int, flags);

    // Mixes a zero byte, high bytes and 30, which also fills the number field, so treating the
    // body as text or searching for its start would spoil it.
    const QByteArray body = hex("00 01 02 FE FF 30");
    const QByteArray bytes = outgoing(kind, quint16(flags), NUMBER, body)->serialize();
    const auto back = received(kind, NUMBER, QByteArray());
    QVERIFY(back->parse(bytes));
    QCOMPARE(back->body(), body);
    QCOMPARE(back->flags(), quint16(flags));
    QCOMPARE(back->bodyLength(), quint16(body.size()));
}

void TestMsgContainers::parseShort()
{
    OfdMsgContainer container(0x0016, NUMBER, hex("010203"));
    const QByteArray header =
        hex("2A08410A 81A2 0120 30303030303030303030303030303031 0000 0000 0000");
    // One byte less than a header is refused before anything is stored, so the old body and flags
    // remain.
    QVERIFY(!container.parse(header.left(29)));
    QCOMPARE(container.body(), hex("010203"));
    QCOMPARE(container.flags(), quint16(0x0016));

    // Exactly the header: an empty body.
    QVERIFY(container.parse(header));
    // A successful parse replaces the earlier body 010203 even when no bytes follow the header.
    QVERIFY(container.body().isEmpty());

    // Built from fewer than 30 bytes: nothing to hand on.
    const OfdMsgContainer fromShort(NUMBER, header.left(10));
    QVERIFY(fromShort.body().isEmpty());
}

void TestMsgContainers::parseTakesEveryByteAfterHeader()
{
    // The length field says 2, five bytes follow; flags 0, so no CRC is checked.
    const QByteArray data =
        hex("2A08410A 81A2 0120") + hex(OTHER_NUMBER_HEX) + hex("0200 0000 0000 0102030405");
    OfdMsgContainer container(NUMBER, QByteArray());
    QVERIFY(container.parse(data));
    // The body is cut by position, while bodyLength() reports the field as received. parse() does
    // not compare the two; that happens on construction, where 3 announced and 2 present is
    // refused.
    QCOMPARE(container.body(), hex("0102030405"));
    QCOMPARE(container.bodyLength(), quint16(2));
}

// The accepted column is what parse() returns, the own column what isOwnHeader() says; a wrong CRC
// turns only the first one false. These messages carry a number other than the container's and
// still pass, since parse() does not compare it.
void TestMsgContainers::parseChecks_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<bool>("own");

    // The keys signature with S-version 82 A2, flags 0x0016, CRC over header and body AA BB.
    const QByteArray label =
        hex("DD80CAA1 82A2 0001") + hex(OTHER_NUMBER_HEX) + hex("0200 1600 EED9 AABB");
    QTest::newRow("label answer, label test") << LabelTest << label << true << true;
    QTest::newRow("label answer, label notify") << LabelNotify << label << true << true;
    // The signature is the one the keys class uses, so this refusal rests on the S-version alone.
    QTest::newRow("label answer, keys") << Keys << label << false << false;
    QTest::newRow("label answer, ofd") << Ofd << label << false << false;

    QByteArray badBody = label;
    // The last body byte changes from BB to BC while the stored CRC stays.
    badBody[badBody.size() - 1] = char(0xBC);
    QTest::newRow("body crc wrong") << LabelTest << badBody << false << true;

    // An OFD header with another P-version, flags 1: the CRC covers the 28 header bytes.
    const QByteArray ofd =
        hex("2A08410A 81A2 0999") + hex(OTHER_NUMBER_HEX) + hex("0000 0100 25B1");
    QTest::newRow("ofd header crc, any p-version") << Ofd << ofd << true << true;
    QByteArray badHeaderCrc = ofd;
    // Byte 29 is the high half of the CRC field, so 25 B1, read as 0xB125, becomes 0xB225.
    badHeaderCrc[29] = char(0xB2);
    QTest::newRow("header crc wrong") << Ofd << badHeaderCrc << false << true;

    // Bits 0 and 1 both set: refused whatever the CRC.
    const QByteArray both =
        hex("2A08410A 81A2 0120") + hex(OTHER_NUMBER_HEX) + hex("0000 0300 0000");
    QTest::newRow("flags 3 refused") << Ofd << both << false << true;
    const QByteArray none =
        hex("2A08410A 81A2 0120") + hex(OTHER_NUMBER_HEX) + hex("0000 0000 1234");
    QTest::newRow("flags 0, crc field ignored") << Ofd << none << true << true;
}

void TestMsgContainers::parseChecks()
{
    QFETCH(Kind, kind);
    QFETCH(QByteArray, data);
    QFETCH(bool, accepted);
    QFETCH(bool, own);

    const auto container = received(kind, NUMBER, QByteArray());
    QCOMPARE(container->parse(data), accepted);
    // The body is taken whatever the header's verdict.
    QCOMPARE(container->body(), data.mid(30));
    QCOMPARE(container->isOwnHeader(), own);
}

void TestMsgContainers::receivedKeepsOwnNumber()
{
    // One body byte and flags 0, so no CRC has to be computed for the message to be accepted.
    const QByteArray data = hex("DD80CAA1 82A1 0001") + hex(NUMBER_HEX) + hex("0100 0000 0000 77");
    const KeysMsgContainer container(NUMBER, data);
    QVERIFY(container.accepted());
    QVERIFY(container.refusal().isEmpty());
    QCOMPARE(container.fsNumber(), NUMBER);
    QCOMPARE(container.body(), hex("77"));
    QCOMPARE(container.sVersion(), hex("82A1"));
    QCOMPARE(container.pVersion(), hex("0001"));
    // A foreign header leaves nothing to hand on.
    const OfdMsgContainer foreign(NUMBER, data);
    QVERIFY(!foreign.accepted());
    QVERIFY(foreign.body().isEmpty());
    QCOMPARE(foreign.fsNumber(), NUMBER);
}

void TestMsgContainers::receivedRefused_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<QByteArray>("data");
    // The start of the reason, empty when the message is taken.
    QTest::addColumn<QString>("reason");

    // Flags 0x0016, CRC over header and body AA BB, for the own storage.
    const QByteArray label = hex("DD80CAA1 82A2 0001") + hex(NUMBER_HEX) + hex("0200 1600");
    // The CRC field after the 28 header bytes: CRC-16/CCITT-FALSE over them and the body.
    const auto withCrc = [](const QByteArray &head, const QByteArray &body) {
        // Static, so one object is built on the first call and reused by later rows.
        static const Crc<quint16> crc;
        // Header and body are joined without the CRC field between them, because the checksum
        // skips its own two bytes.
        const QByteArray covered = head + body;
        const quint16 value =
            crc.calc(reinterpret_cast<const uchar *>(covered.constData()), int(covered.size()));
        return head + QByteArray(1, char(value & 0xFF)) + QByteArray(1, char(value >> 8)) + body;
    };
    QTest::newRow("sound") << LabelNotify << withCrc(label, hex("AABB")) << QString();
    // Flags 0: no CRC asked for, none checked.
    QTest::newRow("sound, no crc")
        << Ofd << hex("2A08410A 81A2 0120") + hex(NUMBER_HEX) + hex("0100 0000 0000 7E")
        << QString();
    QTest::newRow("fewer than 30 bytes") << Ofd << hex("2A08410A 81A2") << "fewer than 30 bytes";
    // The CRC is right, which leaves the signature as the cause. The reason quotes the first six
    // bytes, signature and S-version together.
    QTest::newRow("another signature")
        << Ofd
        << withCrc(hex("00010203 81A2 0120") + hex(NUMBER_HEX) + hex("0200 1600"), hex("AABB"))
        << "another signature or S-version: 00 01 02 03 81 a2";
    QTest::newRow("crc does not check")
        << LabelNotify << label + hex("EFBE AABB") << "crc computed";
    // The CRC is computed with the length of 3 already in the header, so only the length check can
    // object.
    QByteArray longer = hex("DD80CAA1 82A2 0001") + hex(NUMBER_HEX) + hex("0300 1600");
    QTest::newRow("length announces more, crc right")
        << LabelTest << withCrc(longer, hex("AABB")) << "body length 3 announced, 2 received";
    // The whole message has 30 + 2 = 32 bytes and loses its last one. The CRC covered that byte as
    // well, yet the reason reported is the length.
    QTest::newRow("cut short") << LabelNotify << withCrc(label, hex("AABB")).left(31)
                               << "body length 2 announced, 1 received";
    // Signature, length and CRC all fit; the number alone decides, and the reason names both the
    // received and the own one.
    QTest::newRow("another storage, crc right")
        << Keys
        << withCrc(hex("DD80CAA1 82A1 0001") + hex(OTHER_NUMBER_HEX) + hex("0200 1600"),
                   hex("AABB"))
        << "fiscal storage number 9999078900001234, own 0000000000000001";
    QTest::newRow("flags 3") << Ofd
                             << hex("2A08410A 81A2 0120") + hex(NUMBER_HEX) + hex("0000 0300 0000")
                             << "flags 0003";
}

void TestMsgContainers::receivedRefused()
{
    QFETCH(Kind, kind);
    QFETCH(QByteArray, data);
    QFETCH(QString, reason);

    const auto container = received(kind, NUMBER, data);
    QCOMPARE(container->accepted(), reason.isEmpty());
    // Only the start is compared, so a row such as "crc computed" need not spell out what follows.
    // On a failure the full text is printed.
    QVERIFY2(container->refusal().startsWith(reason), qPrintable(container->refusal()));
    if (reason.isEmpty())
        QCOMPARE(container->body(), data.mid(30));
    else
        QVERIFY(container->body().isEmpty());
    // Taken again, a sound message leaves its body, whatever came before.
    const QByteArray sound = outgoing(kind, 0x0016, NUMBER, hex("0102"))->serialize();
    // Reuses the container that may just have refused a message: take() must replace the body and
    // clear the earlier refusal.
    QVERIFY(container->take(sound));
    QCOMPARE(container->body(), hex("0102"));
    QVERIFY(container->refusal().isEmpty());
}

QTEST_GUILESS_MAIN(TestMsgContainers)
#include "tst_msgcontainers.moc"
