/*
 * Drives the marking calls of the fr() object, commands 0xB0 to 0xBA plus 0x1B7, against an
 * emulated storage and checks both ends: the bytes that arrived there and the values handed back.
 * The usual path is to prepare the answer with storage() or script(), make the call, compare the
 * return code and outputs, then read the journal with requests(). script() fixes the code and
 * payload of a command's reply, while storage() changes the state the emulator answers from.
 * Outputs are often preset to odd values such as 77 or 99, so one that was not written shows up.
 */
#include <QtTest>

#include "data/productcode.h"
#include "fs/fslabelscheckstate.h"
#include "fs/fsnotificationsstate.h"
#include "tests/emulinkfixture.h"
#include "tests/testsupport.h"
#include "utils/labelcode.h"

using testsupport::hex;

namespace {

using Codes = QList<quint16>;

// The one failure code here after which two reply bytes are read as a tag; in handOver_data the
// same bytes under 0x502 give tag 0.
const quint16 REJECTED = 0x50B;

} // namespace

// One emulator link serves the whole class and is restarted around each run of a test. A slot
// ending in _data fills the table for the slot of the same name without that ending, so the two
// must be renamed together.
class TestFrMarking : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void b1Request_data();
    void b1Request();
    void b1FromLabelCode();
    void b1Reply_data();
    void b1Reply();
    void b0_data();
    void b0();
    void b2_data();
    void b2();
    void b5();
    void b6_data();
    void b6();
    void b6EchoesServerAnswer();
    void handOver_data();
    void handOver();
    void labelsCheckState();
    void notificationsState_data();
    void notificationsState();

private:
    EmuLinkFixture link_;
};

void TestFrMarking::initTestCase()
{
    testsupport::useCLocale();
}

void TestFrMarking::init()
{
    // Qt Test calls init before each test function and again for each data row. Several tests
    // compare the journal with a list of exactly one request, so nothing from an earlier row may
    // be left at this point.
    QVERIFY(link_.start());
}

void TestFrMarking::cleanup()
{
    // Also runs after a failed test, because a failed QCOMPARE merely returns from the test
    // function; the next init therefore starts from a stopped link.
    link_.stop();
}

void TestFrMarking::b1Request_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("size");
    QTest::addColumn<quint16>("result");
    // The request sent, without the code bytes: head and tail; empty when nothing goes.
    QTest::addColumn<QByteArray>("head");
    QTest::addColumn<QByteArray>("tail");
    // The length travels in a single byte, so 255 (0xFF) is the longest code that can be sent. One
    // byte more is refused with 0x33 before anything goes out.
    QTest::newRow("255 bytes") << 1 << 255 << quint16(0) << hex("01 ff") << QByteArray();
    QTest::newRow("256 bytes") << 1 << 256 << quint16(0x33) << QByteArray() << QByteArray();
    // Types 4 and 2 end the request with the two position bytes, 0x11 and 0x22. Type 3 is given
    // the same arguments but leaves them out.
    QTest::newRow("type 4 adds the positions")
        << 4 << 30 << quint16(0) << hex("04 1e") << hex("11 22");
    QTest::newRow("type 2 adds the positions")
        << 2 << 30 << quint16(0) << hex("02 1e") << hex("11 22");
    QTest::newRow("type 3 without positions")
        << 3 << 30 << quint16(0) << hex("03 1e") << QByteArray();
}

void TestFrMarking::b1Request()
{
    QFETCH(int, type);
    QFETCH(int, size);
    QFETCH(quint16, result);
    QFETCH(QByteArray, head);
    QFETCH(QByteArray, tail);
    const QByteArray code(size, 'A');
    fdf::LabelCodeCheckFsResult verdict;
    fdf::LabelCodeCheckFsStatus status;
    QCOMPARE(link_.fr().b1(fdf::LabelCodeType(type), code, 0x11, 0x22, verdict, status),
             fs::RepCode(result));
    // An empty head marks the refused code. codes() has to be empty too, which rules out a command
    // of any other kind as well.
    if (head.isEmpty()) {
        QCOMPARE(link_.codes(), Codes());
        return;
    }
    QCOMPARE(link_.requests(0xB1), QList<QByteArray>{head + code + tail});
    // Type and length take two bytes in front of the code: 2 + 30 + 2 = 34 for type 4, and 2 + 30
    // = 32 for type 3.
    QCOMPARE(link_.requests(0xB1).first().size(), size + 2 + tail.size());
}

void TestFrMarking::b1FromLabelCode()
{
    const QString t92 = QString(88, QLatin1Char('x'));
    // The literals are split after \x1d because a hex escape swallows all hex digits that follow,
    // so "\x1d91EE10" would be read as one character. The first separator sits at index 21, which
    // puts "91EE10" at 22, the second separator at 28 and "92" at 29.
    const QString raw = QStringLiteral("010460000000000121abc\x1d")
                        + QStringLiteral("91EE10\x1d"
                                         "92")
                        + t92;
    LabelCode withGroups(raw, ProductCode::Gs1M, QStringLiteral("04600000000001abc"));
    withGroups.setT91(QStringLiteral("EE10"));
    withGroups.setT92(t92);
    fdf::LabelCodeCheckFsResult verdict;
    fdf::LabelCodeCheckFsStatus status;
    QCOMPARE(link_.fr().b1(withGroups, verdict, status), fs::RepCode(0));
    const QByteArray sent = link_.requests(0xB1).value(0);
    // Type 2 (88 characters of check part), the raw code, then the indexes of "91EE10" (22)
    // and of "92" with its value (29).
    QCOMPARE(sent.left(2), QByteArray::fromHex("02") + char(raw.size()));
    // The raw text has 22 + 6 + 1 + 2 + 88 = 119 characters, so the length byte in front of it is
    // 0x77.
    QCOMPARE(sent.mid(2, raw.size()), raw.toLatin1());
    QCOMPARE(sent.right(2), hex("16 1d"));

    // Without group 91 the position is 0.
    withGroups.setT91(QString());
    // Without this, value(0) below would return the first request again. The raw text has not
    // changed, so the second position stays 0x1D.
    link_.emu().clearJournal();
    QCOMPARE(link_.fr().b1(withGroups, verdict, status), fs::RepCode(0));
    QCOMPARE(link_.requests(0xB1).value(0).right(2), hex("00 1d"));
}

void TestFrMarking::b1Reply_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<quint16>("result");
    QTest::addColumn<int>("verdict");
    QTest::addColumn<int>("status");
    // A reply is exactly two bytes, verdict then status. Any other length here is refused as a
    // whole: 0F alone gives verdict 0, not 0x0F.
    QTest::newRow("two bytes") << hex("0f 02") << quint16(0) << 0x0F << 2;
    QTest::newRow("one byte") << hex("0f") << quint16(0x5FF) << 0 << 0;
    QTest::newRow("three bytes") << hex("0f 02 00") << quint16(0x5FF) << 0 << 0;
}

void TestFrMarking::b1Reply()
{
    QFETCH(QByteArray, reply);
    QFETCH(quint16, result);
    QFETCH(int, verdict);
    QFETCH(int, status);
    // The prepared answer is stored under the code itself, so this key has to match the code
    // passed to b1 below.
    link_.storage([reply](EmuStorage &s) { s.verdicts.insert("CODE", reply); });
    fdf::LabelCodeCheckFsResult gotVerdict;
    fdf::LabelCodeCheckFsStatus gotStatus;
    QCOMPARE(link_.fr().b1(fdf::LctShortCode, "CODE", 0, 0, gotVerdict, gotStatus),
             fs::RepCode(result));
    QCOMPARE(int(gotVerdict), verdict);
    QCOMPARE(int(gotStatus), status);
}

void TestFrMarking::b0_data()
{
    QTest::addColumn<quint16>("replyCode");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<quint16>("result");
    QTest::addColumn<bool>("flag");
    // Code 0x501 is turned into success with the flag cleared, whereas 0x502 in the last row is
    // passed on to the caller.
    QTest::newRow("unknown to the storage")
        << quint16(0x501) << QByteArray() << quint16(0) << false;
    QTest::newRow("pending") << quint16(0) << hex("01") << quint16(0) << true;
    QTest::newRow("none pending") << quint16(0) << hex("00") << quint16(0) << false;
    QTest::newRow("two bytes") << quint16(0) << hex("01 00") << quint16(0x5FF) << false;
    QTest::newRow("other error") << quint16(0x502) << QByteArray() << quint16(0x502) << false;
}

void TestFrMarking::b0()
{
    QFETCH(quint16, replyCode);
    QFETCH(QByteArray, reply);
    QFETCH(quint16, result);
    QFETCH(bool, flag);
    link_.script(0xB0, replyCode, reply);
    // Starts as true so that the rows expecting false, failures included, show that b0 wrote the
    // flag.
    bool got = true;
    QCOMPARE(link_.fr().b0(got), fs::RepCode(result));
    QCOMPARE(got, flag);
    // The single zero byte matters: getLabelsCheckState sends the same command with no data and
    // expects a different reply.
    QCOMPARE(link_.requests(0xB0), QList<QByteArray>{hex("00")});
}

void TestFrMarking::b2_data()
{
    QTest::addColumn<quint8>("mode");
    QTest::addColumn<quint16>("replyCode");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<quint32>("value");
    // The value changes when three things hold together: mode 1, reply code 0 and a data byte
    // present. A missing byte is not an error, so the call returns 0 with 77 still in place and
    // the return code alone cannot tell the caller.
    QTest::newRow("mode 1 takes the byte") << quint8(1) << quint16(0) << hex("04") << 4u;
    QTest::newRow("mode 1 without data") << quint8(1) << quint16(0) << QByteArray() << 77u;
    QTest::newRow("mode 0 keeps the value") << quint8(0) << quint16(0) << hex("04") << 77u;
    QTest::newRow("failure keeps the value") << quint8(1) << quint16(0x502) << hex("04") << 77u;
}

void TestFrMarking::b2()
{
    QFETCH(quint8, mode);
    QFETCH(quint16, replyCode);
    QFETCH(QByteArray, reply);
    QFETCH(quint32, value);
    link_.script(0xB2, replyCode, reply);
    quint32 got = 77;
    QCOMPARE(link_.fr().b2(mode, got), fs::RepCode(replyCode));
    QCOMPARE(got, value);
    QCOMPARE(link_.requests(0xB2), QList<QByteArray>{QByteArray(1, char(mode))});
}

void TestFrMarking::b5()
{
    // Records are written as tag, length and value, the first two low byte first. Tag 2106 is
    // 0x083A, giving 3a 08 01 00 01, and 2000 is 0x07D0, giving d0 07 02 00 aa bb.
    const Tlv::Stlv records{Tlv::fromUInt8(2106, 1), Tlv::fromBytes(2000, hex("aa bb"))};
    QByteArray request = "stale";
    QCOMPARE(link_.fr().b5(QDateTime(QDate(2026, 3, 1), QTime(22, 13)), records, request),
             fs::RepCode(0));
    // The old content "stale" must be replaced, not extended. These four bytes are what the
    // emulator answers when nothing is scripted.
    QCOMPARE(request, hex("5a 5a 00 01"));
    QCOMPARE(link_.fr().b5(QDateTime(), records, request), fs::RepCode(0));
    const QByteArray raw = hex("3a 08 01 00 01 d0 07 02 00 aa bb");
    // The date goes before the records as five bytes: 2026 is 0x1A, then 03 01, and 22:13 is 16
    // 0d. A null QDateTime adds no bytes. The outer parentheses stop the comma between the list
    // items from splitting the macro's arguments.
    QCOMPARE(link_.requests(0xB5), (QList<QByteArray>{hex("1a 03 01 16 0d") + raw, raw}));
    // The failing reply carries a byte on purpose: it must not reach the output, which ends up
    // empty.
    link_.script(0xB5, 0x502, hex("01"));
    QCOMPARE(link_.fr().b5(QDateTime(), records, request), fs::RepCode(0x502));
    QVERIFY(request.isEmpty());
}

void TestFrMarking::b6_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<quint16>("result");
    QTest::addColumn<int>("status");
    QTest::addColumn<QList<quint16>>("tags");
    // The first byte is a signed status, so FE reads as -2 and 0F as 15. Records follow it, for
    // example 0a 08 is 0x080A, tag 2058.
    QTest::newRow("FE only") << hex("fe") << quint16(0) << -2 << QList<quint16>();
    QTest::newRow("status and two records") << hex("0f 0a 08 01 00 01 0b 08 02 00 01 02")
                                            << quint16(0) << 15 << QList<quint16>{2058, 2059};
    // The second record announces nine bytes of value but one is left. It is dropped, the first
    // record is kept and the call still succeeds.
    QTest::newRow("broken tail left out")
        << hex("01 0a 08 01 00 01 0b 08 09 00 01") << quint16(0) << 1 << QList<quint16>{2058};
    QTest::newRow("empty") << QByteArray() << quint16(0x5FF) << 0 << QList<quint16>();
}

void TestFrMarking::b6()
{
    QFETCH(QByteArray, reply);
    QFETCH(quint16, result);
    QFETCH(int, status);
    QFETCH(QList<quint16>, tags);
    link_.storage([reply](EmuStorage &s) { s.b6Answer = reply; });
    // Both outputs start filled. Even the empty reply has to leave status 0 and no records, so
    // neither 99 nor tag 1000 may survive.
    int got = 99;
    Tlv::Stlv records{Tlv::fromUInt8(1000, 1)};
    QCOMPARE(link_.fr().b6(hex("01 02 03"), got, records), fs::RepCode(result));
    QCOMPARE(got, status);
    QCOMPARE(testsupport::tags(records), tags);
    QCOMPARE(link_.requests(0xB6), QList<QByteArray>{hex("01 02 03")});
}

// The emulator's stand-in for a storage that judges the server's answer: the word the fake
// label server put first is the result word.
void TestFrMarking::b6EchoesServerAnswer()
{
    link_.storage([](EmuStorage &s) { s.b6Echo = true; });
    int got = 0;
    Tlv::Stlv records;
    QCOMPARE(link_.fr().b6(hex("07 0a 08 01 00 01"), got, records), fs::RepCode(0));
    QCOMPARE(got, 7);
    QCOMPARE(testsupport::tags(records), QList<quint16>{2058});
    // An empty request is echoed as an empty reply, which has no status byte and so ends like the
    // "empty" row of b6_data.
    QCOMPARE(link_.fr().b6(QByteArray(), got, records), fs::RepCode(0x5FF));
}

void TestFrMarking::handOver_data()
{
    QTest::addColumn<QString>("form");
    QTest::addColumn<quint16>("replyCode");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<quint16>("result");
    QTest::addColumn<quint16>("tag");
    // Each form gets the same four outcomes, 16 rows in total. Tag 1035 is 0x040B, sent as 0b 04,
    // and is reported when the code is 0x50B and both bytes are present; otherwise the tag is 0.
    const char *forms[] = {"mode1", "mode2", "mode3", "operation"};
    for (const char *form : forms) {
        const QString name = QLatin1String(form);
        QTest::newRow(qPrintable(name + QLatin1String(" accepted")))
            << name << quint16(0) << QByteArray() << quint16(0) << quint16(0);
        QTest::newRow(qPrintable(name + QLatin1String(" rejected tag 1035")))
            << name << REJECTED << hex("0b 04") << REJECTED << quint16(1035);
        QTest::newRow(qPrintable(name + QLatin1String(" rejected with one byte")))
            << name << REJECTED << hex("0b") << REJECTED << quint16(0);
        QTest::newRow(qPrintable(name + QLatin1String(" other error")))
            << name << quint16(0x502) << hex("0b 04") << quint16(0x502) << quint16(0);
    }
}

void TestFrMarking::handOver()
{
    QFETCH(QString, form);
    QFETCH(quint16, replyCode);
    QFETCH(QByteArray, reply);
    QFETCH(quint16, result);
    QFETCH(quint16, tag);
    const Tlv code = Tlv::fromBytes(2000, hex("41 42"));
    const Tlv item = Tlv::fromStlv(1059, {Tlv::fromUInt8(1214, 4)});
    const Tlv::Stlv check{Tlv::fromUInt8(2106, 5), Tlv::fromUInt8(2110, 1)};
    FsWrapper &fr = link_.fr();
    quint16 got = 99;
    quint16 command = 0xB7;
    QByteArray sent;
    // The reply must be scripted for the command that the form is going to send, so this choice
    // has to agree with the branches below.
    link_.script(form == QLatin1String("operation") ? 0x1B7 : 0xB7, replyCode, reply);
    fs::RepCode code1 = 0;
    if (form == QLatin1String("mode1")) {
        code1 = fr.b7Mode1(code, got);
        // The three modes share one command and are told apart by the first byte, 01, 02 or 03,
        // followed by the records.
        sent = hex("01 d0 07 02 00 41 42");
    } else if (form == QLatin1String("mode2")) {
        code1 = fr.b7Mode2(item, got);
        // Tag 1059 (0x0423) is a container: its length 5 covers the nested record 1214, two bytes
        // of tag, two of length and one of value.
        sent = hex("02 23 04 05 00 be 04 01 00 04");
    } else if (form == QLatin1String("mode3")) {
        code1 = fr.b7Mode3(check, got);
        sent = hex("03 3a 08 01 00 05 3e 08 01 00 01");
    } else {
        // This form has its own command and no mode byte. Code, item and check simply follow one
        // another: 6 + 9 + 10 = 25 bytes.
        command = 0x1B7;
        code1 = fr.b7ForOperation(code, item, check, got);
        sent = hex("d0 07 02 00 41 42 23 04 05 00 be 04 01 00 04 3a 08 01 00 05 3e 08 01 00 01");
    }
    QCOMPARE(code1, fs::RepCode(result));
    QCOMPARE(got, tag);
    QCOMPARE(link_.requests(command), QList<QByteArray>{sent});
}

void TestFrMarking::labelsCheckState()
{
    // The first six bytes differ so that swapped fields would show. The last two form one number,
    // low byte first: 07 01 is 0x0107.
    link_.storage([](EmuStorage &s) { s.labelsState = hex("01 02 03 04 05 06 07 01"); });
    FsLabelsCheckState state;
    QCOMPARE(link_.fr().getLabelsCheckState(state), fs::RepCode(0));
    QCOMPARE(state.checkState(), quint8(1));
    QCOMPARE(state.notificationState(), quint8(2));
    QCOMPARE(state.flags(), 3u);
    QCOMPARE(state.resultsCount(), quint8(4));
    QCOMPARE(state.notificatedCount(), quint8(5));
    QCOMPARE(state.warning(), quint8(6));
    QCOMPARE(state.notications(), quint16(0x0107));
    QCOMPARE(link_.requests(0xB0), QList<QByteArray>{QByteArray()});

    // One byte short. state still holds the values read above, so the comparison with a default
    // object shows that a failure resets it.
    link_.script(0xB0, 0, hex("01 02 03 04 05 06 07"));
    QCOMPARE(link_.fr().getLabelsCheckState(state), fs::RepCode(0x5FF));
    QCOMPARE(state, FsLabelsCheckState());
}

void TestFrMarking::notificationsState_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<quint16>("result");
    // The layout adds up to 1 + 2 + 4 + 5 + 1 = 13 bytes: status, count, document number, date
    // with time, percent. The length must match exactly, as the next two rows show.
    QTest::newRow("13 bytes") << hex("02 03 00 0a 00 00 00 1a 03 01 16 0d 28") << quint16(0);
    QTest::newRow("12 bytes") << hex("02 03 00 0a 00 00 00 1a 03 01 16 0d") << quint16(0x5FF);
    QTest::newRow("14 bytes") << hex("02 03 00 0a 00 00 00 1a 03 01 16 0d 28 00") << quint16(0x5FF);
}

void TestFrMarking::notificationsState()
{
    QFETCH(QByteArray, reply);
    QFETCH(quint16, result);
    link_.script(0xBA, 0, reply);
    // Starts filled, so a refused reply has to empty it.
    std::optional<FsNotificationsState> state = FsNotificationsState();
    QCOMPARE(link_.fr().getNotificationsState(state), fs::RepCode(result));
    QCOMPARE(state.has_value(), result == 0);
    // Refused replies end here, since reading through an empty optional is undefined behaviour.
    if (!state)
        return;
    QCOMPARE(state->status(), quint8(2));
    QCOMPARE(state->notSendedCount(), quint16(3));
    QCOMPARE(state->firstNotification(), 10u);
    QCOMPARE(state->firstNotificationDt(), QDateTime(QDate(2026, 3, 1), QTime(22, 13)));
    QCOMPARE(state->memFullPercent(), quint8(40));
}

QTEST_GUILESS_MAIN(TestFrMarking)
#include "tst_frmarking.moc"
