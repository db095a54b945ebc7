/*
 * Checks how FsReq and FsRep build, parse, copy and decode protocol frames, along with the fs::
 * helpers for packed dates. Frames come from the fixed GOLDEN bytes or from the emulator's
 * EmuFrame, and need no running link. Parsing leaves a result that the decoders honour first:
 * after a checksum error they return it unchanged, whatever the payload. After a good parse the
 * payload length is judged, and for the status record its content too. The result numbers are 0
 * for success, 1 wrong start byte, 2 too short, 3 wrong length, 4 checksum mismatch, 5 refused
 * status content and 0xFF nothing parsed yet.
 */
#include <QtTest>

#include "emuframe.h"
#include "fr/frmsg.h"
#include "tests/testsupport.h"

namespace {

using testsupport::hex;

// A reply frame built by the emulator's codec, which shares no code with the frame classes.
FsRep reply(quint16 code, const QByteArray &data)
{
    // The frame is complete and its checksum is right, so an error from a decoder called on it
    // comes from the payload.
    return FsRep(EmuFrame::encode(code, 0x11223344u, data));
}

// Start byte 04, length 06 00, code 30 00, id 04 03 02 01, checksum 9B 7B, with length, code and
// id low byte first. The length counts code, id and data, here 2 + 4 + 0, but not the start byte,
// itself or the checksum.
const QByteArray GOLDEN = hex("04 06 00 30 00 04 03 02 01 9B 7B");

} // namespace

class TestFrMsg : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void goldenFrame();
    void bigFrame();
    void parseFaults_data();
    void parseFaults();
    void everyChangedByteIsCaught();
    void copiesAndEquality();
    void requestDefaults();
    void registrationStart();
    void metaTypes();
    void dates();
    void ffdVersions_data();
    void ffdVersions();
    void textDecoders();
    void numberDecoders();
    void decodersKeepParseResult();
    void storageStatus_data();
    void storageStatus();
    void recordDecoders();
};

void TestFrMsg::initTestCase()
{
    testsupport::useCLocale();
}

void TestFrMsg::goldenFrame()
{
    FsRep rep(GOLDEN);
    QCOMPARE(int(rep.parsingRes()), int(fs::RepParsingOk));
    QCOMPARE(rep.code(), quint16(0x30));
    QCOMPARE(rep.id(), 0x01020304u);
    QVERIFY(!rep.hasData());
    QVERIFY(rep.isValid());

    FsReq req(0x30);
    QCOMPARE(req.toRawData().size(), 11);
    QCOMPARE(int(req.setRawData(GOLDEN)), 0);
    // Loading a raw frame into a request takes over its id as well, which is why the same bytes
    // come back.
    QCOMPARE(req.toRawData(), GOLDEN);
    QCOMPARE(req.expectedLen(), quint16(30));
}

void TestFrMsg::bigFrame()
{
    const QByteArray data(1024, '\x5A');
    const QByteArray raw = FsReq(0x07, data).toRawData();
    // Eleven bytes surround the data: 1 start, 2 length, 2 code, 4 id and 2 checksum. The length
    // field holds 1024 + 6 = 1030, or 0x0406, sent as 06 04.
    QCOMPARE(raw.size(), 1035);
    QCOMPARE(raw.left(5), hex("04 06 04 07 00"));
    EmuFrame frame;
    QCOMPARE(int(frame.decode(raw)), int(EmuFrame::Ok));
    QCOMPARE(frame.data, data);

    // The largest payload fills the 16-bit length field: 0xFFFF less 6 bytes of code and id leaves
    // 65529. One byte more gives an empty array rather than a wrapped length, so an empty result
    // means the request cannot be sent.
    QCOMPARE(FsReq(0x07, QByteArray(FsMsg::MAX_DATA_SIZE, 'x')).toRawData().mid(1, 2),
             hex("FF FF"));
    QVERIFY(FsReq(0x07, QByteArray(FsMsg::MAX_DATA_SIZE + 1, 'x')).toRawData().isEmpty());
}

void TestFrMsg::parseFaults_data()
{
    QTest::addColumn<QByteArray>("raw");
    QTest::addColumn<int>("result");

    QByteArray changedLength = GOLDEN;
    changedLength[1] = 0x07;
    QByteArray changedCode = GOLDEN;
    changedCode[3] = 0x31;
    QByteArray wrongStart = GOLDEN;
    wrongStart[0] = 0x05;

    // Five bytes are too few to go on to the length check, whatever they contain; the two short
    // rows at the end show the limit, with result 2 for five bytes and 3 for six.
    QTest::newRow("5 bytes from 0x04") << GOLDEN.left(5) << 2;
    QTest::newRow("11 bytes from 0x05") << wrongStart << 1;
    // The field now says 7 while code and id make 6. This is found before the checksum is looked
    // at, hence 3 and not 4.
    QTest::newRow("length byte") << changedLength << 3;
    QTest::newRow("code byte") << changedCode << 4;
    // Here the length agrees with the frame size, 1 + 2 + 2 + 2 = 7, but 2 cannot hold both a code
    // and an id, so it is still refused.
    QTest::newRow("length 2 in 7 bytes") << hex("04 02 00 30 00 11 22") << 3;
    QTest::newRow("length 0 in 5 bytes") << hex("04 00 00 30 00") << 2;
    QTest::newRow("length 1 in 6 bytes") << hex("04 01 00 30 00 01") << 3;
}

void TestFrMsg::parseFaults()
{
    QFETCH(QByteArray, raw);
    QFETCH(int, result);
    FsRep rep;
    // Preset to a value that none of the frames carries, to see whether a refused frame overwrites
    // it.
    rep.setRepCode(0x1FD);
    QCOMPARE(int(rep.setRawData(raw)), result);
    QCOMPARE(int(rep.parsingRes()), result);
    QVERIFY(!rep.isValid());
    // Result 4 is left out because by then the fields have been read: the "code byte" row has
    // replaced the preset with its own code.
    if (result != 4) {
        // The preset code survives a frame refused before its code was read.
        QCOMPARE(rep.repCode(), fs::RepCode(0x1FD));
        QVERIFY(rep.data().isEmpty());
    }
}

void TestFrMsg::everyChangedByteIsCaught()
{
    const QByteArray good = EmuFrame::encode(0x30, 0x01020304u, hex("01 02 03 04 05"));
    // The start byte and the two checksum bytes are skipped, leaving indexes 1 to 13 of 16.
    // Changing index 1 or 2 breaks the length, for instance 0x0B becomes 0x4B, and gives 3; a
    // change further on is caught by the checksum.
    for (int i = 1; i < good.size() - 2; ++i) {
        QByteArray bad = good;
        bad[i] = char(bad.at(i) ^ 0x40);
        const int expected = (i == 1 || i == 2) ? 3 : 4;
        QCOMPARE(int(FsRep(bad).parsingRes()), expected);
    }
    // On a CRC mismatch the frame's own fields are kept.
    QByteArray bad = good;
    bad[good.size() - 1] = char(bad.at(good.size() - 1) ^ 1);
    const FsRep rep(bad);
    QCOMPARE(int(rep.parsingRes()), 4);
    QCOMPARE(rep.code(), quint16(0x30));
    QCOMPARE(rep.data(), hex("01 02 03 04 05"));
}

void TestFrMsg::copiesAndEquality()
{
    FsReq req(0x30);
    QVERIFY(req.setRawData(GOLDEN) == fs::RepParsingOk);
    // Copy construction resets the id to 0 but keeps the rest, while assignment below keeps the id
    // too. Passing a message by value therefore loses its id.
    const FsReq copy(req);
    QCOMPARE(copy.id(), 0u);
    QCOMPARE(copy.expectedLen(), quint16(30));
    FsReq assigned;
    // Kept apart from the declaration on purpose: "FsReq assigned = req" would call the copy
    // constructor and drop the id.
    assigned = req;
    QCOMPARE(assigned.id(), 0x01020304u);
    QVERIFY(copy == req);
    QVERIFY(FsReq(0x30) != FsReq(0x31));

    const FsRep a(EmuFrame::encode(0x00, 1, hex("AA")));
    const FsRep b(EmuFrame::encode(0x00, 2, hex("AA")));
    // Equality ignores the id: these two replies differ in nothing else.
    QVERIFY(a == b);
    FsRep c;
    c = a;
    QCOMPARE(c.id(), 1u);
    QCOMPARE(FsRep(a).id(), 0u);
    QCOMPARE(int(FsRep(a).parsingRes()), 0);

    FsRep preset;
    preset.setRepCode(0x1FD);
    // The code is shown as four lowercase hex digits, padded with zeros.
    QCOMPARE(preset.errorText(), QStringLiteral("Ошибка 01fd"));
}

void TestFrMsg::requestDefaults()
{
    const FsReq req;
    QCOMPARE(req.code(), quint16(0x7F));
    QCOMPARE(req.expectedLen(), quint16(0));
    QVERIFY(req.isValid());
    const FsRep rep;
    QCOMPARE(rep.code(), quint16(0x7F));
    // 0xFF stands for a reply that has not parsed anything, so it is not valid, whereas a default
    // request is.
    QCOMPARE(int(rep.parsingRes()), 0xFF);
    QVERIFY(!rep.isValid());
    QCOMPARE(FsReq(0x3F).expectedLen(), quint16(48));
    QCOMPARE(FsReq(0xA3, hex("01")).expectedLen(), quint16(8));
    QCOMPARE(FsReq(0x07).expectedLen(), quint16(0));

    FsReq stamped(0x30);
    const quint32 id = stamped.generateId();
    QCOMPARE(stamped.id(), id);
    // Requests made within one millisecond still get ids of their own: the register takes a
    // repeated id as a resend and would not run the second request.
    quint32 before = id;
    for (int i = 0; i < 1000; ++i) {
        const quint32 next = FsReq(0x30).generateId();
        // The signed difference keeps the order right when the 32-bit counter wraps: from
        // 0xFFFFFFFF to 0 it is 1, still above zero.
        QVERIFY2(qint32(next - before) > 0, qPrintable(QString::number(i)));
        before = next;
    }
}

void TestFrMsg::registrationStart()
{
    const FsReq req(quint8(2), quint8(4), quint8(1), quint8(7), 0x0A0B0C0Du);
    QCOMPARE(req.code(), quint16(0xA2));
    // The payload order differs from the argument order: the fourth argument comes first, then the
    // fifth as four bytes with the low one first, then the first three as given.
    QCOMPARE(req.data(), hex("07 0D 0C 0B 0A 02 04 01"));
    QCOMPARE(req.expectedLen(), quint16(0));
}

void TestFrMsg::metaTypes()
{
    qRegisterMetaType<FsReq>("FsReq");
    qRegisterMetaType<FsRep>("FsRep");
    QVERIFY(QMetaType::fromName("FsReq").isValid());
    QVERIFY(QMetaType::fromName("FsRep").isValid());
    const QVariant v = QVariant::fromValue(FsReq(0x31));
    // The code is what can be compared here; value() returns a copy, and copying resets the id.
    QCOMPARE(v.value<FsReq>().code(), quint16(0x31));
}

void TestFrMsg::dates()
{
    // Five bytes: year less 2000, month, day, hour, minute. 2024 becomes 0x18 and 14:07 becomes 0E
    // 07.
    QCOMPARE(fs::toFsDateTime(QDateTime(QDate(2024, 3, 5), QTime(14, 7))), hex("18 03 05 0E 07"));
    // A date in the year 2000 is treated like a missing one and gives no bytes; toFsDate does the
    // same below.
    QVERIFY(fs::toFsDateTime(QDateTime(QDate(2000, 1, 1), QTime(0, 0))).isEmpty());
    QVERIFY(fs::toFsDateTime(QDateTime()).isEmpty());
    QCOMPARE(fs::fromFsDateTime(hex("18 03 05 0E 07")), QDateTime(QDate(2024, 3, 5), QTime(14, 7)));
    QVERIFY(fs::fromFsDateTime(hex("18 03 05 0E")).isNull());
    QVERIFY(fs::fromFsDateTime(hex("18 03 05 0E 07 00")).isNull());
    // The length is right but 0x83 is month 131, so the result is an invalid date instead of one
    // with the high bit dropped.
    QVERIFY(!fs::fromFsDateTime(hex("18 83 05 0E 07")).isValid());
    QCOMPARE(fs::fromFsDate(hex("18 03 05")), QDate(2024, 3, 5));
    QVERIFY(fs::fromFsDate(hex("18 03")).isNull());
    QCOMPARE(fs::toFsDate(QDate(2024, 3, 5)), hex("18 03 05"));
    // The flag adds two zero bytes, the hour and minute of midnight, which makes the date as long
    // as a packed date-time.
    QCOMPARE(fs::toFsDate(QDate(2024, 3, 5), true), hex("18 03 05 00 00"));
    QVERIFY(fs::toFsDate(QDate(2000, 12, 31)).isEmpty());
}

void TestFrMsg::ffdVersions_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<int>("result");
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("second");
    // A second byte of 2 comes back as 0 and the call still succeeds, while the 3 in the next row
    // comes back unchanged.
    QTest::newRow("01 02") << hex("01 02") << 0 << 1 << 0;
    QTest::newRow("04 03") << hex("04 03") << 0 << 4 << 3;
    // On a wrong length both outputs are set to 0, replacing the 9 they start with in the test.
    QTest::newRow("short") << hex("04") << 3 << 0 << 0;
}

void TestFrMsg::ffdVersions()
{
    QFETCH(QByteArray, data);
    QFETCH(int, result);
    QFETCH(int, first);
    QFETCH(int, second);
    quint8 a = 9;
    quint8 b = 9;
    QCOMPARE(int(reply(0, data).getFfdVersions(a, b)), result);
    QCOMPARE(int(a), first);
    QCOMPARE(int(b), second);
}

void TestFrMsg::textDecoders()
{
    QString number;
    // The number must be exactly 16 bytes. Two leading spaces make 18, and they are not trimmed to
    // make it fit.
    QCOMPARE(int(reply(0, QByteArray("  9999078900001234")).getFsNumber(number)), 3);
    QCOMPARE(int(reply(0, QByteArray("9999078900001234")).getFsNumber(number)), 0);
    QCOMPARE(number, QStringLiteral("9999078900001234"));

    QString version;
    bool type = false;
    // The reply is 17 bytes: text padded with zeros to 16, here 7 + 9, then a byte that sets the
    // bool. The padding must not end up in the string.
    QByteArray v = QByteArray("fn v2.1") + QByteArray(9, '\0') + QByteArray(1, '\0');
    QCOMPARE(int(reply(0, v).getFsVersion(version, type)), 0);
    QCOMPARE(version, QStringLiteral("fn v2.1"));
    QVERIFY(!type);
    v[16] = 1;
    QCOMPARE(int(reply(0, v).getFsVersion(version, type)), 0);
    QVERIFY(type);

    QString release;
    QCOMPARE(int(reply(0, QByteArray(47, 'r')).getFsRelease(release)), 3);
    // Text of 3 bytes and 45 zeros makes the 48 bytes required; the 47 above are refused even
    // though they are all text.
    QCOMPARE(int(reply(0, QByteArray("rel") + QByteArray(45, '\0')).getFsRelease(release)), 0);
    QCOMPARE(release, QStringLiteral("rel"));
}

void TestFrMsg::numberDecoders()
{
    quint32 days = 0;
    QCOMPARE(int(reply(0, hex("2C 01")).getUInt16(days)), 0);
    QCOMPARE(days, 300u);
    QCOMPARE(int(reply(0, hex("2C 01 00")).getUInt16(days)), 3);
    // A failure leaves the largest 32-bit value, which no 16-bit reply can produce, so it cannot
    // be mistaken for a real number.
    QCOMPARE(days, 0xFFFFFFFFu);

    qint32 doc = -1;
    quint32 sign = 1;
    // Eight bytes are needed, two 32-bit numbers with the low byte first. A ninth is ignored,
    // unlike the strict length in getUInt16.
    QCOMPARE(int(reply(0, hex("07 00 00 00 44 33 22 11 99")).getDocResult(doc, sign)), 0);
    QCOMPARE(doc, 7);
    QCOMPARE(sign, 0x11223344u);
    QCOMPARE(int(reply(0, hex("07 00 00 00 44 33 22")).getDocResult(doc, sign)), 3);
    // A short reply sets the document number to 0, replacing the 7 read just before.
    QCOMPARE(doc, 0);

    QByteArray data;
    QCOMPARE(int(reply(0, hex("01 02 03")).getData(data)), 0);
    QCOMPARE(data, hex("01 02 03"));
}

void TestFrMsg::decodersKeepParseResult()
{
    // The last argument spoils the checksum. The payload 04 03 is one that getFfdVersions accepts
    // in a good frame, so the 4 below comes from parsing alone.
    QByteArray raw = EmuFrame::encode(0, 5, hex("04 03"), 0, true);
    const FsRep bad(raw);
    QCOMPARE(int(bad.parsingRes()), 4);
    quint8 a = 9;
    quint8 b = 9;
    QCOMPARE(int(bad.getFfdVersions(a, b)), 4);
    QCOMPARE(int(a), 0);
    QByteArray data = "x";
    QCOMPARE(int(bad.getData(data)), 4);
    QVERIFY(data.isEmpty());
    QString text = "x";
    QCOMPARE(int(bad.getFsNumber(text)), 4);
    QVERIFY(text.isEmpty());
    quint32 value = 0;
    QCOMPARE(int(bad.getUInt16(value)), 4);
    // A reply that never parsed hands back 0xFF in the same way.
    QCOMPARE(int(FsRep().getData(data)), 0xFF);
}

namespace {

// A 0x30 payload: phase, current document, document data, shift open, warnings, last document
// date-time, serial number, last document number.
QByteArray statusPayload(char phase, const QByteArray &dt, const QByteArray &serial, quint32 last)
{
    QByteArray p;
    p.append(phase);
    p.append(hex("00 00 01 00"));
    p.append(dt);
    p.append(serial);
    // Low byte first, whatever the byte order of the host: 7 becomes 07 00 00 00. The parts add up
    // to 1 + 4 + 5 + 16 + 4 = 30 bytes.
    for (int i = 0; i < 4; ++i)
        p.append(char((last >> (8 * i)) & 0xFF));
    return p;
}

} // namespace

void TestFrMsg::storageStatus_data()
{
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<int>("result");

    const QByteArray dt = hex("18 03 05 0E 07");
    const QByteArray serial("9999078900001234");
    const QByteArray good = statusPayload(3, dt, serial, 7);
    QTest::newRow("fiscal mode") << good << 0;
    // The length is checked for an exact 30, so one byte less or more gives 3. The rows with 5
    // have the right length but content that is refused.
    QTest::newRow("29 bytes") << good.left(29) << 3;
    QTest::newRow("31 bytes") << (good + hex("00")) << 3;
    QTest::newRow("phase 0x02") << statusPayload(2, dt, serial, 7) << 5;
    QTest::newRow("blank serial") << statusPayload(3, dt, QByteArray(16, ' '), 7) << 5;
    // A zero date is accepted when the last document number is 0, as in the next row, because
    // nothing has been dated yet. With document 7 it contradicts the number.
    QTest::newRow("zero date, document 7") << statusPayload(3, QByteArray(5, '\0'), serial, 7) << 5;
    QTest::newRow("zero date, no document")
        << statusPayload(1, QByteArray(5, '\0'), serial, 0) << 0;
}

void TestFrMsg::storageStatus()
{
    QFETCH(QByteArray, payload);
    QFETCH(int, result);
    // Starts filled, so a refused payload has to empty it.
    std::optional<FsStatus> status = FsStatus();
    QCOMPARE(int(reply(0, payload).getFsStatus(status)), result);
    QCOMPARE(status.has_value(), result == 0);
    if (result == 0) {
        QCOMPARE(status->serial(), QStringLiteral("9999078900001234"));
        QVERIFY(status->cycleIsOpen());
    }
    // The same payload under a spoiled checksum gives 4 in each row, also where length or content
    // would give 3 or 5, and clears a status that was just read.
    QCOMPARE(int(FsRep(EmuFrame::encode(0, 1, payload, 0, true)).getFsStatus(status)), 4);
    QVERIFY(!status.has_value());
}

void TestFrMsg::recordDecoders()
{
    std::optional<FsTransportState> transport;
    QCOMPARE(
        int(reply(0, hex("03 01 05 00 09 00 00 00 18 03 05 0E 07")).getTransportState(transport)),
        0);
    QCOMPARE(transport->messagesCount(), quint16(5));
    QCOMPARE(transport->firstDocNumber(), 9u);
    QCOMPARE(transport->firstDocDt(), QDateTime(QDate(2024, 3, 5), QTime(14, 7)));
    // A 14th byte does not fail the call: the counters are still read, but the date comes back
    // null. One byte too few, as below, is an error.
    QCOMPARE(int(reply(0, hex("03 01 05 00 09 00 00 00 18 03 05 0E 07 00"))
                     .getTransportState(transport)),
             0);
    QCOMPARE(transport->messagesCount(), quint16(5));
    QVERIFY(transport->firstDocDt().isNull());
    QCOMPARE(int(reply(0, hex("03 01 05 00 09 00 00 00 18 03 05 0E")).getTransportState(transport)),
             3);
    QVERIFY(!transport.has_value());

    std::optional<FsMemResourceInfo> mem;
    QCOMPARE(int(reply(0, hex("10 00 00 00 20 00 00 00")).getMemResource(mem)), 0);
    QCOMPARE(mem->availableDocs(), 16u);
    // The ninth byte is optional, and -1 means it was not there. It is read when the reply is
    // exactly nine bytes long; with ten the result is -1 again.
    QCOMPARE(mem->labelBufFree(), -1);
    QCOMPARE(int(reply(0, hex("10 00 00 00 20 00 00 00 30")).getMemResource(mem)), 0);
    QCOMPARE(mem->labelBufFree(), 0x30);
    QCOMPARE(int(reply(0, hex("10 00 00 00 20 00 00 00 30 40")).getMemResource(mem)), 0);
    QCOMPARE(mem->labelBufFree(), -1);

    std::optional<CycleStatus> cycle;
    // One byte for open, then two 16-bit numbers, low byte first: 0C 00 is 12 and 22 00 is 34.
    QCOMPARE(int(reply(0, hex("01 0C 00 22 00")).getFsCycle(cycle)), 0);
    QVERIFY(cycle->opened());
    QCOMPARE(cycle->cycle(), 12);
    QCOMPARE(cycle->receipt(), 34);
    QCOMPARE(int(reply(0, hex("01 0C 00 22")).getFsCycle(cycle)), 3);
    QVERIFY(!cycle.has_value());

    std::optional<FsLifeTime> life;
    // Three bytes of date, 1A 06 1E for 30 June 2026, then 0B and 01 as the two counts.
    QCOMPARE(int(reply(0, hex("1A 06 1E 0B 01")).getFsLifeTime(life)), 0);
    QCOMPARE(life->expiredDt(), QDate(2026, 6, 30));
    QCOMPARE(life->availableRegs(), 11);
    QCOMPARE(life->regsCount(), 1);
    // These five bytes hold no number of days, so the field reads -1.
    QCOMPARE(life->expiredDays(), -1);
    QCOMPARE(int(reply(0, hex("1A 06 1E 0B")).getFsLifeTime(life)), 3);
    QVERIFY(!life.has_value());
}

// Builds a main() with a QCoreApplication, so no display is needed. The include below it is
// required because the Q_OBJECT class is declared in a source file.
QTEST_GUILESS_MAIN(TestFrMsg)
#include "tst_frmsg.moc"
